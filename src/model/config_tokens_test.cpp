#include "model/config_tokens.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens_of(const char* text, size_t length) {
    ConfigCursor cursor{text, text + length};
    char token[kMaxTokenLength + 1];
    std::vector<std::string> tokens;
    while (next_config_token(&cursor, token) == 1) tokens.emplace_back(token);
    return tokens;
}

std::vector<std::string> tokens_of(const std::string& text) { return tokens_of(text.data(), text.size()); }

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

TEST(ConfigTokens, SplitsAsTheGrammarSays) {
    const std::string long_word(119, 'w');
    const std::string longer_word(150, 'v');
    const TokenCase cases[] = {
        {"blanks and line breaks separate", "a b\r\nc\n\n  d", {"a", "b", "c", "d"}},
        {"only separators", "  \r\n  ", {}},
        {"empty text", "", {}},
        {"tab is ordinary", "a\tb c", {"a\tb", "c"}},
        {"caret token keeps blanks", "NM: ^two words^ x", {"NM:", "two words", "x"}},
        {"caret token keeps line breaks", "^a\r\nb^", {"a\r\nb"}},
        {"two carets give an empty token", "^^ x", {"", "x"}},
        {"caret token ends at its caret", "^a^b", {"a", "b"}},
        {"unclosed caret runs to the end", "x ^open end", {"x", "open end"}},
        {"caret inside a token is ordinary", "a^b c", {"a^b", "c"}},
        {"leading brace dropped", "{x y{ z", {"x", "y{", "z"}},
        {"lone brace is an empty token", "{ a", {"", "a"}},
        {"brace then caret is ordinary", "{^a b^", {"^a", "b^"}},
        {"last token without separator", "a bc", {"a", "bc"}},
        {"119 characters kept whole", long_word + " x", {long_word, "x"}},
        {"longer token cut at 119, rest skipped", longer_word + " x", {std::string(119, 'v'), "x"}},
        {"long caret token cut at 119", "^" + longer_word + "^ x", {std::string(119, 'v'), "x"}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(tokens_of(c.text), c.tokens) << c.name;
    }
}

TEST(ConfigTokens, StopAtNulAndAtTheTextsEnd) {
    const char with_nul[] = {'a', ' ', 'b', '\0', 'c', ' ', 'd'};
    EXPECT_EQ(tokens_of(with_nul, sizeof with_nul), (std::vector<std::string>{"a", "b"}));
    // The bound alone ends the text: "abc" cut to two bytes.
    EXPECT_EQ(tokens_of("abc def", 2), (std::vector<std::string>{"ab"}));
    // An unclosed caret token ends at the bound as well.
    EXPECT_EQ(tokens_of("^abc", 3), (std::vector<std::string>{"ab"}));
}

// Tokens of 1 to 40 characters, plain and enclosed, with each byte value
// right behind their first part and with more text or the text's end
// after it: a token ends at its first stop wherever that stands, and a
// byte that stops no token (a tab, a brace, a caret in a plain token) is
// part of it.
TEST(ConfigTokens, EveryByteEndsATokenOnlyWhereItIsAStop) {
    for (const bool enclosed : {false, true}) {
        for (size_t length = 1; length <= 40; ++length) {
            for (int byte = 0; byte < 256; ++byte) {
                for (const bool more : {true, false}) {
                    const char c = static_cast<char>(byte);
                    const bool stops = enclosed ? (c == '\0' || c == '^') : (c == '\0' || c == ' ' || c == '\r' || c == '\n');
                    const std::string head(length, 'w');
                    const std::string rest = more ? "yzyzyzyzyzyzyzyzyzyz" : "";
                    const std::string text = (enclosed ? "^" : "") + head + c + rest + (more ? "^ tail" : "");
                    const std::string expected = stops ? head : head + c + rest + (more && !enclosed ? "^" : "");
                    ConfigCursor cursor{text.data(), text.data() + text.size()};
                    const char* token = nullptr;
                    size_t token_length = 0;
                    ASSERT_TRUE(next_config_view(&cursor, &token, &token_length));
                    ASSERT_EQ(std::string(token, token_length), expected)
                        << (enclosed ? "enclosed, " : "plain, ") << length << " characters, byte " << byte
                        << (more ? ", more" : "");
                }
            }
        }
    }
}

}  // namespace
