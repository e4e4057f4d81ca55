#include "sim/json_reader.h"

#include <gtest/gtest.h>

#include "sim/default_scenario.h"
#include "sim/json_identical.h"

namespace {

using qzsim::Json;

TEST(PlainJson, ReadsWhatTheGeneralParserReads) {
    const char* texts[] = {
        "{}",
        " [ ] ",
        "{\"a\": 1, \"b\": -2, \"c\": 0, \"d\": -0, \"e\": 999999999999999999}",
        "{\"f\": 1.5, \"g\": -0.0, \"h\": 2e3, \"i\": 1E-2, \"j\": 0.1e+1}",
        "[true, false, null, \"\", \"x\"]",
        "{\"esc\": \"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"}",
        "{\"k\": 1, \"k\": {\"x\": [1]}, \"l\": 2}",  // repeated key: first place, last value
        "{\"z\": 1, \"a\": 2, \"m\": 3}",
        "\t\r\n{\"deep\": [[[{\"a\": [[]]}]]]}\n",
        "\"top\"",
        "17",
    };
    for (const char* text : texts) {
        Json plain;
        ASSERT_TRUE(qzsim::read_plain_json(text, 64, &plain)) << text;
        EXPECT_TRUE(qzsim::identical_json(plain, Json::parse(text))) << text;
    }
}

TEST(PlainJson, ReadsTheDefaultScenarioAsWritten) {
    const std::string text = qzsim::default_scenario().dump(2);
    Json plain;
    ASSERT_TRUE(qzsim::read_plain_json(text, 64, &plain));
    EXPECT_TRUE(qzsim::identical_json(plain, Json::parse(text)));
}

// Everything the reader declines goes to the general parser, which either
// reads it or words the error.
TEST(PlainJson, DeclinesWhatItDoesNotCover) {
    const std::string texts[] = {
        "",
        "{",
        "{\"a\": 1,}",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{a: 1}",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "1e999",
        "1234567890123456789",  // 19 digits: the general parser picks the type
        "\"\\u0041\"",
        "\"caf\xc3\xa9\"",
        "\"tab\there\"",
        "\"\\x\"",
        "\"open",
        "truex",
        "nul",
        "{} {}",
        "[1] // note",
        std::string(65, '['),
    };
    for (const std::string& text : texts) {
        Json plain;
        EXPECT_FALSE(qzsim::read_plain_json(text, 64, &plain)) << text;
    }
}

// The scenario's text checks are skipped when the reader vouches for the
// texts, so every way a control character can reach a text or key counts.
TEST(PlainJson, TellsWhetherEveryTextIsFreeOfControlCharacters) {
    const struct {
        const char* text;
        bool control_free;
    } cases[] = {
        {"{\"a\": \"plain ~ text\", \"b\": [\"\\\" \\\\ \\/\"], \"c\": 1}", true},
        {"{\"a\": \"line\\nbreak\"}", false},
        {"[\"\\t\"]", false},
        {"[\"\\b\"]", false},
        {"[\"\\f\"]", false},
        {"[\"\\r\"]", false},
        {"{\"key\\n\": 1}", false},
        {"[\"del\x7f\"]", false},
        {"{\"del\x7f\": 1}", false},
    };
    for (const auto& c : cases) {
        Json plain;
        bool control_free = !c.control_free;
        ASSERT_TRUE(qzsim::read_plain_json(c.text, 64, &plain, &control_free)) << c.text;
        EXPECT_EQ(control_free, c.control_free) << c.text;
    }
}

// Plain runs are passed over a word at a time: whatever ends a run must
// be found at any offset of a word, after a run of any length.
TEST(PlainJson, FindsWhatEndsARunAtEveryOffset) {
    const struct {
        const char* inserted;
        bool read;          // false: the reader declines the text
        bool control_free;  // when read
    } cases[] = {
        {"\\n", true, false}, {"\\\"", true, true}, {"\x7f", true, false},
        {" ", true, true}, {"~", true, true}, {"^", true, true},  // plain, at the bounds
        {"\x01", false, false}, {"\x1f", false, false}, {"\x80", false, false}, {"\xff", false, false},
    };
    for (const auto& c : cases) {
        for (size_t before = 0; before < 20; ++before) {
            const std::string text =
                "[\"" + std::string(before, 'a') + c.inserted + std::string(19 - before, 'z') + "\"]";
            Json plain;
            bool control_free = !c.control_free;
            ASSERT_EQ(qzsim::read_plain_json(text, 4, &plain, &control_free), c.read) << text;
            if (!c.read) continue;
            EXPECT_TRUE(qzsim::identical_json(plain, Json::parse(text))) << text;
            EXPECT_EQ(control_free, c.control_free) << text;
        }
    }
}

// Long runs are passed over sixteen bytes at a time: a byte that ends
// one must be found in any lane of any block, whatever came before.
TEST(PlainJson, FindsWhatEndsALongRunInEveryLane) {
    const struct {
        const char* inserted;
        bool read;
    } cases[] = {
        {"\\n", true}, {"\x7f", true}, {"\x1f", false}, {"\x80", false}, {"\xff", false},
    };
    for (const auto& c : cases) {
        for (size_t before = 0; before < 48; ++before) {
            const std::string text = "{\"k\":\"" + std::string(before, ' ') + c.inserted +
                                     std::string(47 - before, '~') + "\"}";
            Json plain;
            ASSERT_EQ(qzsim::read_plain_json(text, 4, &plain), c.read) << text;
            if (!c.read) continue;
            EXPECT_TRUE(qzsim::identical_json(plain, Json::parse(text))) << text;
        }
    }
}

TEST(PlainJson, DeclinesNestingBeyondTheGivenDepth) {
    Json plain;
    EXPECT_TRUE(qzsim::read_plain_json("[{\"a\": []}]", 3, &plain));
    EXPECT_FALSE(qzsim::read_plain_json("[{\"a\": []}]", 2, &plain));
    EXPECT_FALSE(qzsim::read_plain_json("[{\"a\": \"[[[\"}, [[]]]", 2, &plain));
}

}  // namespace
