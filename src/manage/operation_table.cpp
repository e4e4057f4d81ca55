#include "manage/operation_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "manage/array_operations.h"
#include "manage/disk_operations.h"
#include "manage/firmware.h"
#include "manage/report_operations.h"
#include "manage/spares.h"
#include "model/switches.h"

namespace {

constexpr const char* kListValue = R"(\fIlist\fR|\fB*\fR)";

// The lists and modifiers: the parser (manage.cpp) takes them by their code.
constexpr std::array kParserSwitchRows = std::to_array<ManageOperationRow>({
    {20, {"-qa", "--query-all", kManageQueryAll, "List information about all controllers, disks, and arrays\n"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kQueries, 20, nullptr, "List every controller, disk and array."}},
    {220, {"-a", "--array", kManageArray, "Array list"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 10, kListValue, "Arrays, by number (1 to 8)."}},
    {230, {"-ct", "--controller", kManageController, "Controller list"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 30, kListValue, "Controllers, by number."}},
    {240, {"-d", "--disk", kManageDisk, "Disk list"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 20, kListValue, "Disks, by number (0 to 99)."}},
    {250, {"-v", "--verbose", kManageVerbose, "Selects verbose option for --query"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 40, nullptr, R"(List arrays in detail (with
.B \-q
or
.BR \-qa ).)"}},
    {310, {"-l", "--log-number", kManageLogNumber, "SMART log number"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 50, kListValue, R"(SMART log numbers, 0 to 5 (with
.BR \-sg ).)"}},
    {320, {"-at", "--attributes", kManageAttributes, "SMART attributes"},
     ManageArgument::kNone, nullptr, nullptr,
     {ManualGroup::kListsAndModifiers, 60, nullptr, R"(SMART attribute values (with
.BR \-sg ).)"}},
});

// The families' rows as one table in the order of the option listing, each
// operation row numbered from kManageFirstOperationCode on.
template <size_t... N>
constexpr auto listing_table(const std::array<ManageOperationRow, N>&... families) {
    std::array<ManageOperationRow, (N + ...)> rows{};
    auto at = rows.begin();
    ((at = std::copy(families.begin(), families.end(), at)), ...);
    std::sort(rows.begin(), rows.end(),
              [](const ManageOperationRow& a, const ManageOperationRow& b) { return a.listed < b.listed; });
    int code = kManageFirstOperationCode;
    for (ManageOperationRow& row : rows)
        if (row.handler != nullptr) row.option.code = code++;
    return rows;
}

constexpr std::array kManageSwitchArray =
    listing_table(kReportOperationRows, kSpareOperationRows, kArrayOperationRows, kDiskOperationRows,
                  kFirmwareOperationRows, kParserSwitchRows);

// What the table must hold for the lookup, the seen table and the listing to
// work: each row a code of its own that the seen table has a flag for (or a
// repeated switch would pass as new), a list or modifier its parser code,
// no switch form twice (the lookup would only ever find the first), and no
// listing key or manual place twice (their order would be left to the sort).
template <size_t N>
constexpr bool sound(const std::array<ManageOperationRow, N>& rows) {
    for (size_t i = 0; i < N; ++i) {
        const OptionEntry& a = rows[i].option;
        if (a.code >= kSeenTableSize || a.code <= kManageOperation || a.code == kManageNoSuchSwitch)
            return false;
        if (rows[i].handler == nullptr && a.code >= kManageNoSuchSwitch) return false;
        for (size_t j = i + 1; j < N; ++j) {
            const OptionEntry& b = rows[j].option;
            const std::string_view forms[] = {a.short_switch, a.long_switch};
            for (std::string_view form : forms)
                if (form == b.short_switch || form == b.long_switch) return false;
            if (a.code == b.code || rows[i].listed == rows[j].listed) return false;
            if (rows[i].manual.group == rows[j].manual.group && rows[i].manual.place == rows[j].manual.place)
                return false;
        }
    }
    return true;
}
static_assert(sound(kManageSwitchArray), "a manage switch row breaks the table's rules");

constexpr auto kManageOptionArray = option_rows(kManageSwitchArray);

}  // namespace

const ManageOperationRow* const kManageOperations = kManageSwitchArray.data();
const int kManageOperationCount = static_cast<int>(kManageSwitchArray.size());
const OptionEntry* const kManageOptionRows = kManageOptionArray.data();
const int kManageOptionRowCount = static_cast<int>(kManageOptionArray.size());
const OptionTable kManageOptionTable = {kManageOptionArray.data(), kManageOptionRowCount,
                                        kManageNoSuchSwitch};

const ManageOperationRow* manage_operation_row(int code) {
    for (const ManageOperationRow& row : kManageSwitchArray)
        if (row.option.code == code && row.handler != nullptr) return &row;
    return nullptr;
}
