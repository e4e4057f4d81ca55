#include "cli/documents.h"

#include <algorithm>
#include <vector>

#include "manage/operation_table.h"

namespace {

// The longest line of a list in the script (the width it was first written to).
constexpr size_t kLineWidth = 86;

// `name="items"`, the items (a word, or a command's two forms, which stay
// on one line) filled into lines of at most kLineWidth columns.
std::string shell_list(const std::string& name, const std::vector<std::string>& items) {
    std::string text = name + "=\"";
    size_t line_start = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t quote = i + 1 == items.size() ? 1 : 0;
        if (i > 0 && text.size() - line_start + 1 + items[i].size() + quote > kLineWidth) {
            text += '\n';
            line_start = text.size();
        } else if (i > 0) {
            text += ' ';
        }
        text += items[i];
    }
    return text + "\"\n";
}

std::string command_list() {
    std::vector<std::string> commands;
    const OptionEntry& help = find_command(kCommandHelp)->option;
    commands.push_back(std::string(help.short_switch) + " " + help.long_switch);
    for (const DocumentedCommand& d : kDocumentedCommands) {
        const OptionEntry& option = find_command(d.code)->option;
        commands.push_back(std::string(option.short_switch) + " " + option.long_switch);
    }
    return shell_list("_qzadm_commands", commands);
}

// What the completion offers behind a manage switch, as `_qzadm_value_kind`
// names it; empty for a switch that takes no value or one the parser reads
// itself (the lists, written in the template).
std::string value_kind(const ManageOperationRow& row) {
    switch (row.argument) {
        case ManageArgument::kKeyword: {
            std::string words = "word:";
            for (int w = 0; w < row.keyword->value_count; ++w)
                words += std::string(w > 0 ? " " : "") + row.keyword->values[w].word;
            return words;
        }
        case ManageArgument::kPriority: {
            std::string words = "word:";
            for (int p = kUserPriorityLowest; p <= kUserPriorityHighest; ++p)
                words += (p > kUserPriorityLowest ? " " : "") + std::to_string(p);
            return words;
        }
        case ManageArgument::kName: return "free";
        case ManageArgument::kFlash: return "file";
        case ManageArgument::kNone: break;
    }
    return "";
}

// The case arms of `_qzadm_value_kind` for the manage switches that take a value.
std::string manage_value_kinds() {
    std::string text;
    for (int i = 0; i < kManageOperationCount; ++i) {
        const ManageOperationRow& row = kManageOperations[i];
        const std::string kind = value_kind(row);
        if (kind.empty()) continue;
        text += std::string("        manage:") + row.option.short_switch + " | manage:" +
                row.option.long_switch + ") echo \"" + kind + "\" ;;\n";
    }
    return text;
}

std::string switch_lists() {
    std::string text;
    for (const DocumentedCommand& d : kDocumentedCommands) {
        const OptionTable& table = *find_command(d.code)->switches;
        std::vector<std::string> pairs;
        for (int i = 0; i < table.row_count; ++i)
            pairs.push_back(std::string(table.rows[i].short_switch) + ":" + table.rows[i].long_switch);
        text += shell_list(std::string("_qzadm_switches_") + d.completion_name, pairs);
    }
    return text;
}

// A switch as the manual writes it: each minus sign escaped.
std::string roff_switch(const char* form) {
    std::string text;
    for (const char* c = form; *c != '\0'; ++c) text += *c == '-' ? "\\-" : std::string(1, *c);
    return text;
}

std::string manual_entry(const ManageOperationRow& row) {
    std::string text = ".TP\n.BR " + roff_switch(row.option.short_switch) + " \", \" " +
                       roff_switch(row.option.long_switch);
    if (row.manual.value != nullptr) text += std::string(" \" ") + row.manual.value + "\"";
    return text + "\n" + row.manual.text + "\n";
}

// The manage switches by subsection, each sorted by its place there.
std::string manage_switch_sections() {
    std::vector<const ManageOperationRow*> rows;
    for (int i = 0; i < kManageOperationCount; ++i) rows.push_back(&kManageOperations[i]);
    std::sort(rows.begin(), rows.end(), [](const ManageOperationRow* a, const ManageOperationRow* b) {
        if (a->manual.group != b->manual.group) return a->manual.group < b->manual.group;
        return a->manual.place < b->manual.place;
    });
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ManualGroup group = rows[i]->manual.group;
        if (i == 0 || rows[i - 1]->manual.group != group)
            text += std::string(".SS ") + kManualGroupTitles[static_cast<int>(group)] + "\n";
        text += manual_entry(*rows[i]);
    }
    return text;
}

struct Marker {
    const char* line;
    std::string (*text)();
};

std::string filled(const std::string& template_text, std::span<const Marker> markers) {
    std::string out;
    size_t at = 0;
    while (at < template_text.size()) {
        size_t end = template_text.find('\n', at);
        end = end == std::string::npos ? template_text.size() : end + 1;
        const std::string line = template_text.substr(at, end - at);
        const Marker* marker = nullptr;
        for (const Marker& m : markers)
            if (line == std::string(m.line) + "\n") marker = &m;
        out += marker != nullptr ? marker->text() : line;
        at = end;
    }
    return out;
}

}  // namespace

std::string completion_script(const std::string& template_text) {
    const Marker markers[] = {{"@QZADM_COMMANDS@", command_list},
                               {"@QZADM_SWITCHES@", switch_lists},
                               {"@QZADM_MANAGE_VALUE_KINDS@", manage_value_kinds}};
    return filled(template_text, markers);
}

std::string manual_page(const std::string& template_text) {
    const Marker markers[] = {{"@QZADM_MANAGE_SWITCHES@", manage_switch_sections}};
    return filled(template_text, markers);
}
