// The bash completion and the manual's list of manage switches, made from
// the declarations: the build fills the templates completion/qzadm.bash.in
// and man/qzadm.8.in with them (tools/qzadm_docs.cpp), so a switch is
// named in neither file by hand.
#pragma once

#include <span>
#include <string>

#include "cli/entry.h"

// A command as the completion and the manual name it: the completion's
// word for it (its `_qzadm_switches_<name>` list) and the title of its
// section in the manual. In the order of the completion's command list.
struct DocumentedCommand {
    int code;
    const char* completion_name;
    const char* manual_title;
};

inline constexpr DocumentedCommand kDocumentedCommands[] = {
    {kCommandManage, "manage", "MANAGE OPERATIONS"}, {kCommandCreate, "create", "CREATE"},
    {kCommandCreateCopy, "copy", "CREATE COPY"},     {kCommandDelete, "delete", "DELETE"},
    {kCommandTransform, "transform", "TRANSFORM"},  {kCommandSplit, "split", "SPLIT"},
    {kCommandFollow, "follow", "FOLLOW"},
};

// The template's lines with each marker line replaced: in the completion
// "@QZADM_COMMANDS@" by the command list and "@QZADM_SWITCHES@" by every
// command's switch list; in the manual "@QZADM_MANAGE_SWITCHES@" by the
// manage switches' subsections. Other lines are kept as they are.
std::string completion_script(const std::string& template_text);
std::string manual_page(const std::string& template_text);
