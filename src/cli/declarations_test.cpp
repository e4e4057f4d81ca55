// The completion script and the manual, as the build makes them from their
// templates, name every command's switches as the declarations do: the
// lists filled in from the declarations must come out whole, and what the
// manual's prose says of each command's switches must match them.
#include "cli/documents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "array/raid_levels.h"

namespace {

using Pairs = std::set<std::string>;  // "short:long"

// A file of the repository, whose top directory is three levels above
// this file unless the environment names it.
std::string source_file(const std::string& relative) {
    const char* root = getenv("QZADM_TEST_SOURCE");
    const std::string top =
        root != nullptr
            ? root
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    std::ifstream in(top + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string pair_of(const OptionEntry& row) {
    return std::string(row.short_switch) + ":" + row.long_switch;
}

Pairs declared_switches(const CommandDeclaration& c) {
    Pairs pairs;
    for (int i = 0; i < c.switches->row_count; ++i) pairs.insert(pair_of(c.switches->rows[i]));
    return pairs;
}

// The words of `name="..."` in the script, the value running over lines.
std::vector<std::string> shell_words(const std::string& script, const std::string& name) {
    const size_t at = script.find("\n" + name + "=\"");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 3;
    std::stringstream value(script.substr(start, script.find('"', start) - start));
    std::vector<std::string> words;
    for (std::string w; value >> w;) words.push_back(w);
    return words;
}

// One section of the manual, from ".SH <title>" to the next ".SH".
std::vector<std::string> manual_section(const std::string& manual, const std::string& title) {
    std::stringstream in(manual);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + title;
        else if (inside) lines.push_back(line);
    }
    return lines;
}

std::string unescaped(std::string word) {
    for (size_t at; (at = word.find("\\-")) != std::string::npos;) word.erase(at, 1);
    return word;
}

// The section's entries: ".TP" followed by `.BR \-x ", " \-\-long ...`.
Pairs manual_entries(const std::vector<std::string>& section) {
    Pairs pairs;
    const std::string comma = " \", \" ";
    for (size_t i = 1; i < section.size(); ++i) {
        const std::string& line = section[i];
        const size_t at = line.find(comma);
        if (section[i - 1] != ".TP" || line.rfind(".BR ", 0) != 0 || at == std::string::npos)
            continue;
        std::stringstream long_form(line.substr(at + comma.size()));
        std::string word;
        long_form >> word;
        pairs.insert(unescaped(line.substr(4, at - 4)) + ":" + unescaped(word));
    }
    return pairs;
}

// True when a ".B" or ".BR" line of the section names `short_form`.
bool named_in(const std::vector<std::string>& section, const std::string& short_form) {
    for (const std::string& text : section) {
        std::stringstream line(text);
        std::string macro, word;
        line >> macro >> word;
        if ((macro == ".B" || macro == ".BR") && unescaped(word).rfind(short_form, 0) == 0 &&
            (unescaped(word).size() == short_form.size() ||
             unescaped(word)[short_form.size()] == ','))
            return true;
    }
    return false;
}

bool is_level_switch(const OptionEntry& row) {
    for (const OptionEntry& level : kLevelOptions)
        if (pair_of(level) == pair_of(row)) return true;
    return false;
}

bool says_raid_types(const std::vector<std::string>& section) {
    for (const std::string& line : section)
        if (line.find("RAID types") != std::string::npos) return true;
    return false;
}

// The command switches a user can give: the runnable ones and the help.
Pairs documented_commands() {
    Pairs commands;
    for (const CommandDeclaration& c : command_declarations())
        if (c.handler != nullptr || c.option.code == kCommandHelp)
            commands.insert(pair_of(c.option));
    return commands;
}

TEST(Declarations, CompletionListsTheCommandsAndTheirSwitches) {
    const std::string script = completion_script(source_file("completion/qzadm.bash.in"));
    ASSERT_FALSE(script.empty());
    Pairs completed;
    const std::vector<std::string> words = shell_words(script, "_qzadm_commands");
    for (size_t i = 0; i + 1 < words.size(); i += 2) completed.insert(words[i] + ":" + words[i + 1]);
    EXPECT_EQ(completed, documented_commands());

    for (const DocumentedCommand& d : kDocumentedCommands) {
        const CommandDeclaration* c = find_command(d.code);
        ASSERT_NE(c, nullptr);
        const std::vector<std::string> pairs =
            shell_words(script, std::string("_qzadm_switches_") + d.completion_name);
        EXPECT_EQ(Pairs(pairs.begin(), pairs.end()), declared_switches(*c)) << d.completion_name;
    }
}

// Every entry of a command's section is a declared switch; every declared
// switch has its entry there, or is named in the section's text as taken
// from another command (a level switch by "the RAID types").
TEST(Declarations, ManualDescribesEachCommandsSwitches) {
    const std::string manual = manual_page(source_file("man/qzadm.8.in"));
    ASSERT_FALSE(manual.empty());
    EXPECT_EQ(manual_entries(manual_section(manual, "COMMANDS")), documented_commands());
    for (const DocumentedCommand& d : kDocumentedCommands) {
        const CommandDeclaration* c = find_command(d.code);
        ASSERT_NE(c, nullptr);
        const std::vector<std::string> section = manual_section(manual, d.manual_title);
        const Pairs entries = manual_entries(section);
        const Pairs declared = declared_switches(*c);
        for (const std::string& entry : entries)
            EXPECT_TRUE(declared.count(entry)) << d.manual_title << ": " << entry;
        for (int i = 0; i < c->switches->row_count; ++i) {
            const OptionEntry& row = c->switches->rows[i];
            const bool described = entries.count(pair_of(row)) || named_in(section, row.short_switch) ||
                                   (is_level_switch(row) && says_raid_types(section));
            EXPECT_TRUE(described) << d.manual_title << ": " << pair_of(row);
        }
    }
}

}  // namespace
