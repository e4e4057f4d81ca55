// The manage command: reads its switches into one ManageRequest, enforces
// one operation per call and hands the request to that operation.

#include <cstdio>
#include <cstring>

#include "manage/manage.h"
#include "model/options.h"
#include "manage/operation_table.h"
#include "manage/report_operations.h"
#include "manage/request.h"
#include "model/group_context.h"
#include "model/reading_view.h"
#include "model/config_parser.h"
#include "model/queries.h"
#include "text/console.h"


namespace {

// This text is printed whole by print_manage_help and is separate from the operation rows' own
// help strings. A switch added or renamed in the tables does not change what appears here.
const char kManageHelp[] =
    "\nqzadm -M\n\n    MANAGE\n    ------\n\n"
    "    -a,   --array <list>\n"
    "             Selects arrays by number (1-8); \"*\" selects every array.\n\n"
    "    -as,  --add-spare\n"
    "             Adds the listed disks as dedicated spares of the listed arrays.\n\n"
    "    -rs,  --remove-spare\n"
    "             Removes the listed dedicated spares from the listed arrays.\n\n"
    "    -ras, --remove-all-spares\n"
    "             Removes every dedicated spare from the listed arrays.\n\n"
    "    -ags, --add-global-spare\n"
    "             Makes the listed disks global spares for every array.\n\n"
    "    -rgs, --remove-global-spare\n"
    "             Returns the listed global spares to ordinary disks.\n\n"
    "    -b,   --blink\n"
    "             Blinks the activity lights of an array's disks or of one disk\n"
    "             until a key is pressed.\n\n"
    "    -ca,  --cache-array <cache_attribute>\n"
    "             Sets the cache attributes of the listed arrays.\n\n"
    "    -cd,  --cache-disk <cache_attribute>\n"
    "             Sets the cache attributes of the listed disks.\n\n"
    "    -cbs, --check-bitmap-start\n"
    "             Starts a consistency bitmap check on the listed arrays.\n\n"
    "    -cbe, --check-bitmap-end\n"
    "             Stops a running consistency bitmap check.\n\n"
    "    -cs,  --check-start\n"
    "             Starts a consistency check on the listed arrays (redundant\n"
    "             types only).\n\n"
    "    -ce,  --check-end\n"
    "             Stops a running consistency check.\n\n"
    "    -ct,  --controller <list>\n"
    "             Selects controllers by number; \"*\" selects every controller.\n\n"
    "    -cg,  --controller-group <list>\n"
    "             Selects the controller groups the command runs on; \"*\" selects\n"
    "             every group.\n\n"
    "    -d,   --disk <list>\n"
    "             Selects disks by number (0-99); \"*\" selects every disk.\n\n"
    "    -f,   --flash <image_file.qzf>\n"
    "             Writes a firmware image into the listed controllers; with a\n"
    "             single controller no list is needed.\n\n"
    "    -gs,  --getstats\n"
    "             Prints the controller statistics.\n\n"
    "    -h,   --hide\n"
    "             Hides the listed arrays from the operating system.\n\n"
    "    -uh,  --unhide\n"
    "             Lets the operating system see the listed arrays again.\n\n"
    "    -id,  --initialize-disk\n"
    "             Initializes the listed disks; a new disk must be initialized\n"
    "             before it can hold arrays.\n\n"
    "    -n,   --name \"name\"\n"
    "             Names an array (at most 31 characters, no ^).\n\n"
    "    -p,   --priority <1..10>\n"
    "             Sets the priority of the running task of the listed arrays;\n"
    "             10 is the highest.\n\n"
    "    -ptr, --prepare-to-remove\n"
    "             Prepares the listed arrays to be removed from the system.\n\n"
    "    -q,   --query\n"
    "             Lists the selected controllers, disks and arrays.\n\n"
    "    -qa,  --query-all\n"
    "             Lists every controller, disk and array.\n\n"
    "    -v,   --verbose\n"
    "             Lists arrays in detail (with --query or --query-all).\n\n"
    "    -rcv, --recover-array\n"
    "             Attempts to force a failed array on-line again.\n\n"
    "    -rsc, --rescan\n"
    "             Rescans the SATA channels for new or removed disks.\n\n"
    "    -sg,  --smart-get\n"
    "             Prints SMART logs (--log-number 0-5) or SMART attributes\n"
    "             (--attributes) of the listed disks.\n\n"
    "    -sa,  --scan-array <on|off>\n"
    "             Turns the background scan of an array on or off.\n\n"
    "    -sp,  --smart-poll <on|off>\n"
    "             Turns SMART polling of the listed disks on or off.\n\n"
    "    -t,   --task <task_operation>\n"
    "             Pauses, resumes or removes the running task of an array.\n\n"
    "    -ul,  --unlink\n"
    "             Unlinks a copied array from its source.\n\n"
    "    -zt,  --ztrace\n"
    "             AHCI driver debugging utility.\n\n"
    "    cache_attribute:  nc (no cache), r (read), w (write), rw or wr (both)\n"
    "    task_operation:   pause, resume, remove\n\n"
    "    SYNTAX and EXAMPLES\n"
    "    -------------------\n\n"
    "    ADD SPARE\n"
    "        --add-spare --array <list> --disk <list>\n"
    "        -as -a <list> -d <list>\n"
    "        example: qzadm -M -as -a 1 -d 4 5\n\n"
    "    REMOVE SPARE\n"
    "        --remove-spare --array <list> --disk <list>\n"
    "        -rs -a <list> -d <list>\n"
    "        example: qzadm -M -rs -a 1 -d 4\n\n"
    "    REMOVE ALL SPARES\n"
    "        --remove-all-spares --array <list>\n"
    "        -ras -a <list>\n"
    "        example: qzadm -M -ras -a 1 2\n\n"
    "    ADD GLOBAL SPARE\n"
    "        --add-global-spare --disk <list>\n"
    "        -ags -d <list>\n"
    "        example: qzadm -M -ags -d 6\n\n"
    "    REMOVE GLOBAL SPARE\n"
    "        --remove-global-spare --disk <list>\n"
    "        -rgs -d <list>\n"
    "        example: qzadm -M -rgs -d 6\n\n"
    "    BLINK ARRAY or DISK\n"
    "        --blink --array <array>\n"
    "        -b -d <disk>\n"
    "        example: qzadm -M -b -a 1\n"
    "        example: qzadm -M -b -d 3\n\n"
    "    CACHE SETTINGS FOR ARRAYS\n"
    "        --cache-array <cache_attribute> --array <list>\n"
    "        -ca <cache_attribute> -a <list>\n"
    "        example: qzadm -M -ca rw -a 1\n\n"
    "    Disk cache\n"
    "        --cache-disk <cache_attribute> --disk <list>\n"
    "        -cd <cache_attribute> -d <list>\n"
    "        example: qzadm -M -cd nc -d 2 3\n\n"
    "    Disk power management\n"
    "        --set-power-management <on,off> --disk <list>\n"
    "        --get-power-management --disk <list>\n"
    "        -spm <on,off> -d <list>\n"
    "        -gpm -d <list>\n"
    "        example: qzadm -M -spm on -d 2\n\n"
    "    Disk acoustic management\n"
    "        --set-acoustic-management <on,off> --disk <list>\n"
    "        --get-acoustic-management --disk <list>\n"
    "        -sam <on,off> -d <list>\n"
    "        -gam -d <list>\n"
    "        example: qzadm -M -gam -d *\n\n"
    "    CHECK BITMAP START\n"
    "        --check-bitmap-start --array <list>\n"
    "        -cbs -a <list>\n"
    "        example: qzadm -M -cbs -a 1\n\n"
    "    CHECK BITMAP STOP\n"
    "        --check-bitmap-end --array <list>\n"
    "        -cbe -a <list>\n"
    "        example: qzadm -M -cbe -a 1\n\n"
    "    CONSISTENCY CHECK START\n"
    "        --check-start --array <list>\n"
    "        -cs -a <list>\n"
    "        example: qzadm -M -cs -a 2\n\n"
    "    CONSISTENCY CHECK STOP\n"
    "        --check-end --array <list>\n"
    "        -ce -a <list>\n"
    "        example: qzadm -M -ce -a 2\n\n"
    "    FLASH UPDATE\n"
    "        --flash <image_file.qzf> [--controller <controller_number>]\n"
    "        -f <image_file.qzf> [-ct <controller_number>]\n"
    "        example: qzadm -M -f firmware.qzf -ct 0\n\n"
    "    GET_STATS\n"
    "        --getstats\n"
    "        -gs\n"
    "        example: qzadm -M -gs\n\n"
    "    HIDE ARRAY\n"
    "        --hide --array <list>\n"
    "        -h -a <list>\n"
    "        example: qzadm -M -h -a 3\n\n"
    "    UNHIDE ARRAY\n"
    "        --unhide --array <list>\n"
    "        -uh -a <list>\n"
    "        example: qzadm -M -uh -a 3\n\n"
    "    INITIALIZE DISK\n"
    "        --initialize-disk --disk <list>\n"
    "        -id -d <list>\n"
    "        example: qzadm -M -id -d 7\n\n"
    "    NAME ARRAY\n"
    "        --name \"name\" --array <list>\n"
    "        -n \"name\" -a <list>\n"
    "        example: qzadm -M -n \"Mail store\" -a 1\n\n"
    "    PREPARE TO REMOVE ARRAY\n"
    "        --prepare-to-remove --array <list>\n"
    "        -ptr -a <list>\n"
    "        example: qzadm -M -ptr -a 2\n\n"
    "    QUERY\n"
    "        --query [--array <list>] [--controller <list>] [--disk <list>]\n"
    "        [--verbose]\n"
    "        -q [-a <list>] [-ct <list>] [-d <list>] [-v]\n"
    "        example: qzadm -M -q -a 1 -v\n"
    "        example: qzadm -M -q -d *\n\n"
    "    QUERY ALL\n"
    "        --query-all\n"
    "        -qa\n"
    "        example: qzadm -M -qa -v\n\n"
    "    RECOVER ARRAY\n"
    "        --recover-array --array <list>\n"
    "        -rcv -a <list>\n"
    "        example: qzadm -M -rcv -a 1\n\n"
    "    RESCAN DISKS\n"
    "        --rescan\n"
    "        -rsc\n"
    "        example: qzadm -M -rsc\n\n"
    "    SCAN ARRAY\n"
    "        --scan-array <on|off> --array <array_number>\n"
    "        -sa <on|off> -a <array_number>\n"
    "        example: qzadm -M -sa on -a 1\n\n"
    "    SMART GET\n"
    "        --smart-get --disk <list> {--log-number <log_number=0..5> | --attributes}\n"
    "        -sg -d <list> {-l <log_number=0..5> | -at}\n"
    "        example: qzadm -M -sg -d 1 -l 0 1\n"
    "        example: qzadm -M -sg -d 1 -at\n\n"
    "    SMART POLL\n"
    "        --smart-poll <on|off> --disk <list>\n"
    "        -sp <on|off> -d <list>\n"
    "        example: qzadm -M -sp off -d 4\n\n"
    "    TASK CONTROL\n"
    "        --task <task_operation>  --array <array_number>\n"
    "        -t <task_operation> -a <array_number>\n"
    "        example: qzadm -M -t pause -a 1\n\n"
    "    TASK PRIORITY\n"
    "        --priority <1..10> --array <list>\n"
    "        -p <1..10> -a <list>\n"
    "        example: qzadm -M -p 10 -a 1\n\n"
    "    UNLINK ARRAY\n"
    "        --unlink --array <array_number>\n"
    "        -ul -a <array_number>\n"
    "        example: qzadm -M -ul -a 2\n\n";

// How one of the number-list switches reads and checks its numbers.
struct ListRule {
    // Printed when the switch is the last argument on the line, so nothing can follow it.
    const char* missing_message;  // no argument behind the switch
    const char* empty_message;    // first argument not a number; null: silently empty
    // Arrays and controllers allow one digit, and disks and log numbers allow two.
    int max_digits;               // for is_number_string
    const char* bad_format;       // "%s" with the argument
    // The largest number of entries the list accepts; the next entry after that is refused with
    // room_message.
    int room;
    const char* room_message;  // "%d" with the room
};

// On top of the one-digit limit, array numbers must lie within 1..8. For example, "-a 0" and "-a
// 9" both pass the digit check but fail the range check.
const ListRule kArrayListRule = {
    "-a or --array missing array list\n", "no arrays specified\n", 1,
    "invalid array number %s\n",          kManageMaxArrays,
    "array list holds at most %d arrays\n"};
// With no empty message, "-ct" followed directly by another switch leaves an empty controller list
// and still succeeds. Because an explicit list replaces the earlier one, this also discards the
// controller that -f may have chosen.
const ListRule kControllerListRule = {
    "-ct or --controller missing controller list\n", nullptr, 1,
    "controller number, bad argument <%s>\n",        kManageMaxControllers,
    "controller list holds at most %d controllers\n"};
// Two digits cover disk numbers 0..99. Each listed disk must also be found by check_disks_present
// once the whole list has been read.
const ListRule kDiskListRule = {
    "-d or --disk missing disk list\n", "no disks specified\n", 2,
    "disk number, bad argument <%s>\n", kManageMaxDisks,
    "disk list holds at most %d disks\n"};
// Two digits are allowed, but read_number_list then refuses any value above 5.
const ListRule kLogListRule = {
    "-l or --log-number missing log number\n", "no log specified\n", 2,
    "log number, bad argument <%s>\n",         kManageMaxLogs,
    "log number list holds at most %d log numbers\n"};

// Selects `operation` unless one is already selected.
int select_operation(ManageRequest* request, ManageOperation operation) {
    // query_all assigns its operation directly without coming through here. After -qa, any
    // operation switch therefore fails at this check.
    if (request->operation != nullptr) {
        qz_printf("only one command at a time please\n");
        return 0;
    }
    request->operation = operation;
    return 1;
}

// all_array_numbers writes at most kManageMaxArrays numbers and returns how many it wrote. That
// return replaces any earlier array count.
void fill_all_arrays(ManageRequest* request) {
    request->array_count = all_array_numbers(request->snapshot, request->arrays, kManageMaxArrays);
}

// Every non-Core disk record, forwards (-qa) or from the last record to the
// first (-d *).
void fill_all_disks(ManageRequest* request, bool backwards) {
    // The backwards flag is true for "-d *" and false for -qa, so the same disks come out in
    // opposite orders.
    request->disk_count =
        all_disk_numbers(request->snapshot, backwards, request->disks, kManageMaxDisks);
}

void fill_all_controllers(ManageRequest* request) {
    // Controllers are numbered by position, 0..n-1, with n capped at the request's room. For
    // example, a snapshot holding 3 controllers gives {0,1,2}.
    const int n = clamp_count(request->snapshot->controller_count, kManageMaxControllers);
    for (int i = 0; i < n; ++i) request->controllers[i] = i;
    request->controller_count = n;
}

// Reads the list behind the switch at arguments[*index] into numbers/count.
// On return *index is the last argument the list consumed. Returns 0 after
// printing the message of the first faulty entry.
//
// An explicit list replaces whatever list of its kind came before it (from
// -qa, -f or -at), just as "*" does: the list the user typed is the list
// acted on.
int read_number_list(const ListRule& rule, int code, int count, char** arguments, int* index,
                     ManageRequest* request, int* numbers, int* list_count) {
    // i is the switch's own index; the list's entries start at i+1.
    int i = *index;
    if (i + 1 >= count) {
        qz_print_text(rule.missing_message);
        return 0;
    }
    // "*" must be the very next argument and ends the list by itself. Anything after it is parsed
    // as a switch again.
    if (strcmp(arguments[i + 1], "*") == 0) {
        switch (code) {
            case kManageArray: fill_all_arrays(request); break;
            case kManageController: fill_all_controllers(request); break;
            case kManageDisk: fill_all_disks(request, true); break;
            default:
                // The default case only serves kManageLogNumber, the one other code that reaches
                // this function, and fills in logs 0..kManageMaxLogs-1.
                for (int log = 0; log < kManageMaxLogs; ++log) numbers[log] = log;
                *list_count = kManageMaxLogs;
                break;
        }
        *index = i + 1;
        return 1;
    }
    // The list runs until the first argument that read_number rejects. That argument is left
    // unconsumed so the main loop can read it as the next switch.
    int n = 0;
    while (i + 1 < count) {
        const char* argument = arguments[i + 1];
        long long value = 0;
        if (!read_number(argument, &value)) break;
        // A value that read_number accepts can still fail here. For example, "-a 9" is one digit
        // but lies outside 1..8, so bad_format is printed with "9".
        if (!is_number_string(argument, rule.max_digits) ||
            (code == kManageArray && (value < 1 || value > 8))) {
            qz_printf(rule.bad_format, argument);
            return 0;
        }
        // The range check runs before the room check. For example, "-l 0 6" stores 0 and then
        // refuses 6 with this message.
        if (code == kManageLogNumber && value > 5) {
            qz_printf("SMART logs go from 0-5, <%d> is not valid.\n", static_cast<int>(value));
            return 0;
        }
        // The check runs before storing, so exactly `room` entries fit. With a room of 8, the
        // ninth number is refused.
        if (n >= rule.room) {
            qz_printf(rule.room_message, rule.room);
            return 0;
        }
        numbers[n++] = static_cast<int>(value);
        ++i;
    }
    *list_count = n;
    *index = i;
    if (n == 0 && rule.empty_message != nullptr) {
        qz_print_text(rule.empty_message);
        return 0;
    }
    // Only explicit disk lists reach this presence check. A "*" list returned earlier, having been
    // drawn from the snapshot itself.
    if (code == kManageDisk && !check_disks_present(request->snapshot, numbers, n)) return 0;
    return 1;
}

// -p: the argument behind the switch.
int read_priority(const char* argument, ManageRequest* request) {
    // A null argument (the switch was last on the line) and an argument that is not a number both
    // get the "missing priority" message.
    long long value = 0;
    if (argument == nullptr || !read_number(argument, &value)) {
        qz_printf("missing priority\n");
        return 0;
    }
    // The range check comes before the form check, so "11" gets the range message rather than the
    // bad-argument one.
    if (value < kUserPriorityLowest || value > kUserPriorityHighest) {
        qz_printf("Priority must be between 1 and 10, with 10 being the highest\n");
        return 0;
    }
    if (!is_number_string(argument, 3)) {
        qz_printf("priority, bad argument <%s>\n", argument);
        return 0;
    }
    // Only the value converted by library_priority is stored; the user's 1..10 number is not kept
    // in the request.
    request->priority = library_priority(static_cast<int>(value));
    return 1;
}

int read_name(const char* argument, ManageRequest* request) {
    // When check_array_name refuses the name, request->name is left as it was.
    if (!check_array_name(argument, "^", "character ^ not allowed in name string\n")) return 0;
    // snprintf bounds the copy to the size of the name field.
    snprintf(request->name, sizeof request->name, "%s", argument);
    return 1;
}

// -f: a single-controller group needs no -ct; the name is kept for the
// firmware update. A name that would not fit the flash file name's room is
// refused rather than cut, since a cut name would open some other file.
int read_flash(const char* argument, ManageRequest* request) {
    // This default runs before the filename is checked, so a refused filename still leaves
    // controller 0 chosen. A -ct list given earlier (count above 0) is kept, and a -ct list given
    // later replaces this default.
    if (request->snapshot->controller_count == 1 && request->controller_count == 0) {
        request->controllers[0] = 0;
        request->controller_count = 1;
    }
    if (argument == nullptr) {
        qz_printf("missing flash filename\n");
        return 0;
    }
    // A name of exactly kFlashFileNameRoom - 1 characters still fits together with its terminator;
    // one character more is refused.
    if (strlen(argument) > kFlashFileNameRoom - 1) {
        qz_printf("flash filename limited to %d characters\n", static_cast<int>(kFlashFileNameRoom - 1));
        return 0;
    }
    snprintf(request->flash_file_name, sizeof request->flash_file_name, "%s", argument);
    return 1;
}

// The match is exact and case-sensitive over the first value_count words, and the first match
// wins. Only a match calls rule.store; a missing or unmatched argument leaves the request
// unchanged.
int read_keyword(const KeywordRule& rule, const char* argument, ManageRequest* request) {
    if (argument == nullptr) {
        qz_print_text(rule.missing_message);
        return 0;
    }
    for (int k = 0; k < rule.value_count; ++k) {
        if (strcmp(argument, rule.values[k].word) == 0) {
            rule.store(request, rule.values[k].value);
            return 1;
        }
    }
    qz_print_text(rule.wrong_message);
    return 0;
}

// A kNone row returns 1 here, but parse_manage_arguments never calls this for such rows, so their
// next argument is not consumed.
int read_operation_argument(const ManageOperationRow& row, const char* argument,
                            ManageRequest* request) {
    switch (row.argument) {
        case ManageArgument::kPriority: return read_priority(argument, request);
        case ManageArgument::kName: return read_name(argument, request);
        case ManageArgument::kFlash: return read_flash(argument, request);
        case ManageArgument::kKeyword: return read_keyword(*row.keyword, argument, request);
        case ManageArgument::kNone: break;
    }
    return 1;
}

int query_all(ManageRequest* request) {
    // Clearing verbose means a -v given before -qa is lost, while a -v given after -qa still takes
    // effect.
    request->verbose = 0;
    // Arrays or disks listed before -qa make it fail, but controllers listed before it only draw a
    // warning and are then overwritten. A list given after -qa replaces the filled list.
    if (request->array_count > 0) {
        qz_printf("don't supply array numbers with -qa option\n");
        return 0;
    }
    if (request->disk_count > 0) {
        qz_printf("don't supply disk numbers with -qa option\n");
        return 0;
    }
    if (request->controller_count > 0) qz_printf("don't supply controller numbers with -qa option\n");
    fill_all_arrays(request);
    fill_all_disks(request, false);
    fill_all_controllers(request);
    request->operation = query_operation;
    return 1;
}

// Echoes every argument with the offending one wrapped in > <. For example, a bad third argument
// prints as "a b >c<".
void print_bad_argument(int count, char** arguments, int offending) {
    qz_printf("bad argument\n");
    for (int j = 0; j < count; ++j) qz_printf(j == offending ? ">%s< " : "%s ", arguments[j]);
    qz_printf("\n");
}

}  // namespace

void print_manage_help() { qz_print_text(kManageHelp); }

// Each argument is compared with each row's switch text directly, without option_lookup, so the
// duplicate tracking is not touched. The scan returns true at the first argument that is a query
// or -qa switch, wherever it appears on the line.
bool manage_asks_query(int count, char** arguments) {
    for (int i = 1; i < count; ++i)
        for (int r = 0; r < kManageOperationCount; ++r) {
            const ManageOperationRow& row = kManageOperations[r];
            const bool query = row.handler == query_operation || row.option.code == kManageQueryAll;
            if (query && is_switch(arguments[i], row.option.short_switch, row.option.long_switch))
                return true;
        }
    return false;
}

int parse_manage_arguments(int count, char** arguments, ManageRequest* request) {
    // Resets the duplicate tracking so that switches from an earlier parse are not counted against
    // this one.
    clear_seen_options();
    for (int i = 1; i < count; ++i) {
        const int code = option_lookup(&kManageOptionTable, arguments[i]);
        // A switch given twice ends the parse with 0.
        if (code == kOptionDuplicate) return 0;
        if (code == kManageNoSuchSwitch) {
            print_bad_argument(count, arguments, i);
            return 0;
        }
        // The handler is selected before the argument is read, so a second operation fails before
        // its argument is looked at.
        if (const ManageOperationRow* row = manage_operation_row(code)) {
            if (!select_operation(request, row->handler)) return 0;
            if (row->argument == ManageArgument::kNone) continue;
            // The next argument is taken even when it looks like a switch. For example, "-sp -d 3"
            // reads "-d" as the keyword and fails with the wrong-word message.
            const char* argument = i + 1 < count ? arguments[i + 1] : nullptr;
            if (!read_operation_argument(*row, argument, request)) return 0;
            // Skips the argument that was just consumed.
            ++i;
            continue;
        }
        // Codes with no case below fall to the default and change nothing in the request.
        int ok = 1;
        switch (code) {
            case kManageQueryAll: ok = query_all(request); break;
            case kManageVerbose: request->verbose = 1; break;
            case kManageArray:
                ok = read_number_list(kArrayListRule, code, count, arguments, &i, request,
                                      request->arrays, &request->array_count);
                break;
            case kManageController:
                ok = read_number_list(kControllerListRule, code, count, arguments, &i, request,
                                      request->controllers, &request->controller_count);
                break;
            case kManageDisk:
                ok = read_number_list(kDiskListRule, code, count, arguments, &i, request,
                                      request->disks, &request->disk_count);
                break;
            case kManageLogNumber:
            case kManageAttributes:
                // Either -at or one -l list may be given, not both and not twice. A second -l also
                // lands here because the first one has set log_count above 0, and an empty -l
                // fails on its own empty message.
                if (request->log_count > 0) {
                    qz_printf("can't supply attributes and log number in single SMART command\n");
                    return 0;
                }
                if (code == kManageAttributes) {
                    // -at is recorded as a one-entry log list that holds kSmartAttributesLog.
                    request->log_numbers[0] = kSmartAttributesLog;
                    request->log_count = 1;
                } else {
                    ok = read_number_list(kLogListRule, code, count, arguments, &i, request,
                                          request->log_numbers, &request->log_count);
                }
                break;
            default: break;
        }
        if (!ok) return 0;
    }
    return 1;
}

// The configuration is read into the caller's snapshot before parsing, because the list readers
// check disks and controllers against it. The parsed request then either prints the option table
// or is handed to its one operation.
int manage_command(ConfigSnapshot* snapshot, int count, char** arguments) {
    // Reading the configuration, the parse and a query listing wait on
    // nothing; every other operation may change the controller or wait.
    ReadingView view;
    read_config_snapshot(current_group_record(), snapshot);  // a failed read leaves an empty picture to check against

    // The request borrows the caller's snapshot; the list readers and the chosen handler both
    // consult it.
    ManageRequest request;
    request.snapshot = snapshot;
    if (!parse_manage_arguments(count, arguments, &request)) return 0;

    // When no operation switch was given (for example only "-a 1"), the option table is printed
    // and its result is returned instead.
    if (request.operation == nullptr) return print_option_table(kManageOptionRows, kManageOptionRowCount);
    // Only a query keeps the reading view open while its handler runs. Every other operation ends
    // the view and the command view before its handler starts.
    if (request.operation != query_operation) {
        view.end();
        end_command_view();
    }
    // The handler's return value becomes the command's result.
    return request.operation(&request);
}
