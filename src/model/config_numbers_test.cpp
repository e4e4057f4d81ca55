// The configuration text's number readers against what sscanf's "%d",
// "0x%x" and "%f" make of the same token, on the plain forms they read
// themselves and on everything they hand to the C library.
#include "model/config_numbers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/config_parser.h"

namespace {

const char* const kTokens[] = {
    "0", "7", "42", "000000012", "123456789", "999999999", "1234567890", "2147483647", "2147483648",
    "4294967296", "99999999999999999999", "-5", "+5", " 5", "\t5", "5x", "x5", "", "-", "+",
    "0x", "0x0", "0x1f", "0xAbC", "0xffffffff", "0x7fffffffffffffff", "0xffffffffffffffff",
    "0x10000000000000000", "0x00000000000000001", "0xg", "0x1g", "0x-1", "0x+1", "0x 1", "0x0x1f",
    "0X1f", "1x1f", "42.5", "0.125", "100", "99.99", "1234567", "12345678", "1234567.8", "1.",
    ".5", "0.0000001", "1e3", "-1.5", "nan", "inf", "3.4e39", "1.000000001", "7.", "00000042.5",
};

int32_t c_decimal(const char* token, bool* read) {
    int32_t value = -77;
    char* end = nullptr;
    const long v = strtol(token, &end, 10);
    *read = end != token;
    if (*read) value = static_cast<int32_t>(v);
    return value;
}

uint64_t c_hex(const char* token, bool* read) {
    *read = false;
    if (token[0] != '0' || token[1] != 'x') return 77;
    char* end = nullptr;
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
        EXPECT_EQ(memcmp(&number, &expected, sizeof number), 0) << number << " " << expected;
    }
}

// Every decimal with up to 7 digits and 0 to 3 of them after the point
// rounds to the float that strtof gives.
TEST(ConfigNumbers, PlainDecimalsRoundAsStrtof) {
    char token[16];
    for (int whole = 0; whole < 10000000; whole += 997) {
        for (int decimals = 0; decimals <= 3; ++decimals) {
            const int n = snprintf(token, sizeof token, "%d", whole);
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

// A run of 0 to 17 hex digits in both cases, ended by each byte value,
// with text behind it or with the text's end right there: read_plain_hex
// takes the leading hex digits (at most 16) as strtoull reads them.
TEST(ConfigNumbers, PlainHexStopsAtTheFirstNonDigit) {
    const std::string run = "9aF0b1C2d3E4f5A6B";
    for (size_t digits = 0; digits <= run.size(); ++digits) {
        for (int stop = 0; stop < 256; ++stop) {
            for (const bool more : {true, false}) {
                std::string text = "0x" + run.substr(0, digits) + static_cast<char>(stop);
                if (more) text += "77777777777777777";
                SCOPED_TRACE(testing::Message() << digits << " digits, stop " << stop << (more ? ", more" : ""));
                size_t taken = 0;
                while (taken < 16 && 2 + taken < text.size() && isxdigit(static_cast<unsigned char>(text[2 + taken])))
                    ++taken;
                uint64_t value = 77;
                const size_t length = read_plain_hex(text.data(), text.data() + text.size(), &value);
                ASSERT_EQ(length, taken == 0 ? 0 : taken + 2);
                if (taken > 0) {
                    ASSERT_EQ(value, strtoull(text.substr(2, taken).c_str(), nullptr, 16));
                }
            }
        }
    }
}

// Sizes and identifiers of exactly 8 or 16 digits with a blank behind them
// are read in one step: every byte value at every place of such a value,
// and every digit in both cases at every place, read by each reader as
// strtoull reads them.
using HexReader = size_t (*)(const char*, const char*, uint64_t*);

TEST(ConfigNumbers, PlainHexOfEightOrSixteenDigitsReadsEveryByte) {
    const struct {
        const char* name;
        HexReader read;
    } readers[] = {{"any width", read_hex_after_prefix},
                   {"width 8", read_hex_of_width<8>},
                   {"width 16", read_hex_of_width<16>}};
    const std::string digits = "0123456789abcdefABCDEF";
    for (const auto& reader : readers) {
        for (const size_t width : {8, 16}) {
            for (size_t at = 0; at < width; ++at) {
                for (int byte = 0; byte < 256; ++byte) {
                    std::string run = digits.substr(width == 8 ? 6 : 1, width);
                    run[at] = static_cast<char>(byte);
                    const std::string text = "0x" + run + " 77777777777777777";
                    SCOPED_TRACE(testing::Message() << reader.name << ", " << width << " digits, byte " << byte
                                                    << " at " << at);
                    size_t taken = 0;
                    while (taken < width && isxdigit(static_cast<unsigned char>(run[taken]))) ++taken;
                    uint64_t value = 77;
                    const size_t length = reader.read(text.data(), text.data() + text.size(), &value);
                    ASSERT_EQ(length, taken == 0 ? 0 : taken + 2);
                    if (taken > 0) {
                        ASSERT_EQ(value, strtoull(run.substr(0, taken).c_str(), nullptr, 16));
                    }
                }
            }
            for (size_t at = 0; at < width; ++at) {
                for (const char digit : digits) {
                    std::string run(width, '0');
                    run[at] = digit;
                    const std::string text = "0x" + run + " 7777777777777777";
                    uint64_t value = 77;
                    ASSERT_EQ(reader.read(text.data(), text.data() + text.size(), &value), width + 2)
                        << reader.name << ": " << text;
                    ASSERT_EQ(value, strtoull(run.c_str(), nullptr, 16)) << reader.name << ": " << text;
                }
            }
        }
    }
}

// The same for decimals: a run of 0 to 10 digits, at most 9 taken.
TEST(ConfigNumbers, PlainDecimalStopsAtTheFirstNonDigit) {
    const std::string run = "9081726354";
    for (size_t digits = 0; digits <= run.size(); ++digits) {
        for (int stop = 0; stop < 256; ++stop) {
            for (const bool more : {true, false}) {
                std::string text = run.substr(0, digits) + static_cast<char>(stop);
                if (more) text += "7777777777";
                SCOPED_TRACE(testing::Message() << digits << " digits, stop " << stop << (more ? ", more" : ""));
                size_t taken = 0;
                while (taken < 9 && taken < text.size() && isdigit(static_cast<unsigned char>(text[taken]))) ++taken;
                int32_t value = 77;
                ASSERT_EQ(read_plain_decimal(text.data(), text.data() + text.size(), &value), taken);
                ASSERT_EQ(value, taken == 0 ? 0 : strtol(text.substr(0, taken).c_str(), nullptr, 10));
            }
        }
    }
}

}  // namespace
