// The configuration text's number readers against what sscanf's "%d",
// "0x%x" and "%f" make of the same token.
#include "model/config_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/config_parser.h"

namespace {

// Each token goes through all three readers, so decimal tokens also check the hex and float
// readers and the reverse; the set reaches past int32 and 64-bit bounds and has signs, blanks,
// trailing letters and an empty token.
const char* const kTokens[] = {
    "0", "7", "42", "000000012", "123456789", "999999999", "1234567890", "2147483647", "2147483648",
    "4294967296", "99999999999999999999", "-5", "+5", " 5", "\t5", "5x", "x5", "", "-", "+",
    "0x", "0x0", "0x1f", "0xAbC", "0xffffffff", "0x7fffffffffffffff", "0xffffffffffffffff",
    "0x10000000000000000", "0x00000000000000001", "0xg", "0x1g", "0x-1", "0x+1", "0x 1", "0x0x1f",
    "0X1f", "1x1f", "42.5", "0.125", "100", "99.99", "1234567", "12345678", "1234567.8", "1.",
    ".5", "0.0000001", "1e3", "-1.5", "nan", "inf", "3.4e39", "1.000000001", "7.", "00000042.5",
};

// The decimal reference is strtol, then a cast that narrows the long to 32 bits, so the expected
// value for a token beyond int32 range is whatever strtol and that narrowing give.
int32_t c_decimal(const char* token, bool* read) {
    // -77 matches the value the test puts in the target first, so an unread token must leave the
    // reader's target at -77.
    int32_t value = -77;
    char* end = nullptr;
    const long v = strtol(token, &end, 10);
    *read = end != token;
    if (*read) value = static_cast<int32_t>(v);
    return value;
}

uint64_t c_hex(const char* token, bool* read) {
    *read = false;
    // Only a lowercase "0x" opens a hex value: "0X1f" and "1x1f" stay unread and give 77, the hex
    // target's starting value.
    if (token[0] != '0' || token[1] != 'x') return 77;
    char* end = nullptr;
    // strtoull skips blanks, takes a sign and an optional second "0x", and clamps on overflow: "0x
    // 1" gives 1, "0x0x1f" gives 0x1f, and "0x10000000000000000" gives all ones.
    const unsigned long long v = strtoull(token + 2, &end, 16);
    *read = end != token + 2;
    return *read ? v : 77;
}

float c_float(const char* token, bool* read) {
    float value = -77.0f;
    *read = sscanf(token, "%f", &value) == 1;
    return value;
}

TEST(ConfigNumbers, ReadAsSscanfReadsThem) {
    for (const char* token : kTokens) {
        SCOPED_TRACE(token);
        // Behind the token, text that is not part of it.
        const std::string text = std::string(token) + "9 9";
        // Only the token's length is passed while the text goes on: for "42" the text is "429 9",
        // so a reader that ran past its length would give 429.
        const size_t length = strlen(token);
        bool read;
        int32_t decimal = -77;
        EXPECT_EQ(read_config_decimal(text.data(), length, &decimal), (c_decimal(token, &read), read));
        EXPECT_EQ(decimal, c_decimal(token, &read));
        uint64_t hex = 77;
        EXPECT_EQ(read_config_hex(text.data(), length, &hex), (c_hex(token, &read), read));
        EXPECT_EQ(hex, c_hex(token, &read));
        float number = -77.0f;
        EXPECT_EQ(read_config_float(text.data(), length, &number), (c_float(token, &read), read));
        const float expected = c_float(token, &read);
        // Comparing bytes lets a NaN match a NaN and tells -0 from 0, which EXPECT_EQ on floats
        // would not.
        EXPECT_EQ(memcmp(&number, &expected, sizeof number), 0) << number << " " << expected;
    }
}

// Every decimal with up to 7 digits and 0 to 3 of them after the point
// rounds to the float that strtof gives.
TEST(ConfigNumbers, PlainDecimalsRoundAsStrtof) {
    char token[16];
    // Steps of 997 visit 10031 whole values from 0 to 9999910, with one to seven digits.
    for (int whole = 0; whole < 10000000; whole += 997) {
        for (int decimals = 0; decimals <= 3; ++decimals) {
            const int n = snprintf(token, sizeof token, "%d", whole);
            // The point goes only between digits: for 1994 with 3 decimals, n is 4, "994" and its
            // NUL move right one place and the token becomes "1.994"; a 3-digit whole with 3
            // decimals stays an integer.
            if (decimals > 0 && decimals < n) {
                memmove(token + n - decimals + 1, token + n - decimals, static_cast<size_t>(decimals) + 1);
                token[n - decimals] = '.';
            }
            float value = 0.0f;
            ASSERT_TRUE(read_config_float(token, strlen(token), &value)) << token;
            ASSERT_EQ(value, strtof(token, nullptr)) << token;
        }
    }
}

// Runs of 0 to 17 hex digits behind "0x" and of 0 to 10 decimal digits,
// each with every byte value right behind it: within the token, where the
// readers read it as the C library does (a NUL there ends the value), and
// just past the token's end, where they never look.
TEST(ConfigNumbers, ReadEveryByteBehindADigitRunAsTheCLibrary) {
    // Seventeen digits are one more than a uint64 holds, so the longest run checks the clamp.
    const std::string hex_run = "9aF0b1C2d3E4f5A6B";
    const std::string decimal_run = "9081726354";
    for (int stop = 0; stop < 256; ++stop) {
        for (const bool within : {true, false}) {
            const std::string byte(1, static_cast<char>(stop));
            SCOPED_TRACE(testing::Message() << "byte " << stop << (within ? " within the token" : " past it"));
            for (size_t digits = 0; digits <= hex_run.size(); ++digits) {
                const std::string token = "0x" + hex_run.substr(0, digits) + (within ? byte : "");
                const std::string text = token + (within ? "" : byte) + "77";
                bool read;
                // The reference reads token.c_str(), so a NUL byte within the token ends the value
                // there, as it does for the C library.
                const uint64_t expected = c_hex(token.c_str(), &read);
                uint64_t hex = 77;
                ASSERT_EQ(read_config_hex(text.data(), token.size(), &hex), read) << digits << " hex digits";
                ASSERT_EQ(hex, expected) << digits << " hex digits";
            }
            for (size_t digits = 0; digits <= decimal_run.size(); ++digits) {
                const std::string token = decimal_run.substr(0, digits) + (within ? byte : "");
                const std::string text = token + (within ? "" : byte) + "77";
                bool read;
                const int32_t expected = c_decimal(token.c_str(), &read);
                int32_t decimal = -77;
                ASSERT_EQ(read_config_decimal(text.data(), token.size(), &decimal), read) << digits << " digits";
                ASSERT_EQ(decimal, expected) << digits << " digits";
                const float expected_number = c_float(token.c_str(), &read);
                float number = -77.0f;
                ASSERT_EQ(read_config_float(text.data(), token.size(), &number), read) << digits << " digits";
                ASSERT_EQ(memcmp(&number, &expected_number, sizeof number), 0) << digits << " digits";
            }
        }
    }
}

}  // namespace
