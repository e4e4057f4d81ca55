// Test helper: the words a bash completion script offers in one variable
// (`name="word word ..."`), read from completion/ in the source tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

inline std::set<std::string> completion_words(const char* script_name, const std::string& variable) {
    const char* source = getenv("QZADM_TEST_SOURCE");
    const std::filesystem::path root =
        source != nullptr ? std::filesystem::path(source)
                          : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    std::ifstream file(root / "completion" / script_name);
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    std::smatch words;
    std::set<std::string> offered;
    if (!std::regex_search(script, words, std::regex(variable + "=\"([^\"]*)\""))) return offered;
    std::istringstream list(words[1].str());
    for (std::string word; list >> word;) offered.insert(word);
    return offered;
}
