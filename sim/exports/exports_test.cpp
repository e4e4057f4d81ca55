/*
 * These tests drive the exported C functions the way a client would. Each test writes a scenario,
 * makes its calls, and then reads back the scenario or the call log to see what each call consumed
 * or changed. A group with config_text runs in raw mode, and a group with controllers or disks
 * runs from the model. Scripted "results" entries override either mode, one entry per call, until
 * their list runs out. The firmware tests depend on the Init, frames and Finish order, because
 * that update is kept in process-wide state between the calls.
 */
#include "sim/exports/exports.h"
#include "sim/rules/firmware.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/sim_test_support.h"

namespace {

using qzsim::Json;
using qzsim_test::SimFixture;

// Reads a 64-bit little-endian value: the loop starts at byte 7 and shifts each lower byte in, so
// the byte at offset+7 ends up most significant. For example, byte 0x31 at the offset with seven
// zero bytes after it gives 49.
uint64_t u64_at(const uint8_t* record, size_t offset) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | record[offset + i];
    return v;
}

// The buffer starts with no terminator, so the call itself must write one. A call that does not
// answer 1 yields "<failed>", so a failure is never mistaken for text. The default size of 524288
// is large enough for the whole generated text.
std::string config_string(uint32_t group_id, int size = 524288) {
    ControllerGroup g = qzsim_test::make_group(group_id);
    std::vector<char> buffer(static_cast<size_t>(size), 'Z');
    if (KX_ApiGetCoreConfigString(&g, buffer.data(), size, 0, 0, 1) != 1) return "<failed>";
    return buffer.data();
}

// The result 7 comes straight from core_instances_result, and count is the number of groups. Group
// 3 has no machine or core_name, so it gets "." and "Core" plus its id. The long name is cut to 15
// characters. The 0x55 fill shows that records past the count stay untouched.
TEST_F(SimFixture, CoreInstancesFillTheTableFromTheGroups) {
    write_scenario(R"j({"core_instances_result": 7, "groups": [
        {"group_id": 3, "config_text": "Done:"},
        {"group_id": 5, "machine": "SRV", "core_name": "AVeryLongCoreNameIndeed", "config_text": "Done:"}]})j");
    ControllerGroup table[8];
    memset(table, 0x55, sizeof table);
    int count = -1;
    EXPECT_EQ(KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0), 7);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].group_id, 3u);
    EXPECT_STREQ(table[0].machine, ".");
    EXPECT_STREQ(table[0].core_name, "Core3");
    EXPECT_STREQ(table[1].machine, "SRV");
    EXPECT_STREQ(table[1].core_name, "AVeryLongCoreNa");  // cut to the field
    EXPECT_EQ(table[2].group_id, 0x55555555u);             // untouched

    // A table with room for one record gets one, and the count says so.
    EXPECT_EQ(KX_APIGetCoreInstances(table, 36 + 35, &count, 0, 0), 7);
    EXPECT_EQ(count, 1);
}

// The prefix may appear anywhere in the text ("MyCore7" gives 7). Digits are read up to the first
// non-digit ("Core12x" gives 12). A missing prefix, no digits, or a null argument gives 0. An
// overflowing number stops at 2147483647.
TEST(TokenNumber, ReadsTheNumberAfterThePrefix) {
    struct Case {
        const char* text;
        const char* prefix;
        int expected;
    } cases[] = {
        {"Core1", "Core", 1},  {"Core12x", "Core", 12}, {"MyCore7", "Core", 7},
        {"Core", "Core", 0},   {"Disk3", "Core", 0},    {"Core99999999999", "Core", 2147483647},
        {nullptr, "Core", 0},  {"Core1", nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KX_GetTokenNumber(c.text, c.prefix), c.expected) << (c.text ? c.text : "null");
}

// An id that is not in the scenario and a null group are handled alike. Both answer 0, write
// nothing to the caller's buffer, and leave the scenario unchanged, so group 1's scripted result 5
// is not consumed by them.
TEST_F(SimFixture, UnknownOrMissingGroupFailsWithoutChange) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:",
        "results": {"KX_ApiRescan": [{"result": 5}]}}]})j");
    const std::string before = scenario_text();
    ControllerGroup other = group(2);
    EXPECT_EQ(KX_ApiRescan(&other, 0, 1), 0);
    EXPECT_EQ(KX_ApiRescan(nullptr, 0, 1), 0);
    char buffer[16] = "keep";
    EXPECT_EQ(KX_ApiGetCoreConfigString(&other, buffer, sizeof buffer, 0, 0, 1), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(scenario_text(), before);
}

// A list answers with its first entry and drops it until only one entry is left, which then
// repeats and stays in the scenario. A plain string is never consumed. With size 4 the copy holds
// three characters and the terminator.
TEST_F(SimFixture, RawTextListIsConsumedOnePerCallAndTheLastRepeats) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": ["CD: 1 Done:", "CD: 2 Done:", "CD: 3 Done:"]},
                                    {"group_id": 2, "config_text": "single"}]})j");
    EXPECT_EQ(config_string(1), "CD: 1 Done:");
    EXPECT_EQ(config_string(1), "CD: 2 Done:");
    EXPECT_EQ(config_string(1), "CD: 3 Done:");
    EXPECT_EQ(config_string(1), "CD: 3 Done:");
    EXPECT_EQ(scenario()["groups"][0]["config_text"], Json::array({"CD: 3 Done:"}));
    EXPECT_EQ(config_string(2), "single");
    EXPECT_EQ(config_string(2), "single");
    // The text is cut to the buffer and always terminated.
    EXPECT_EQ(config_string(2, 4), "sin");
}

// A model-mode group gets generated text that ends with "Done:\n". A buffer of size n always
// receives the first n-1 characters and a terminator. So size 1 gives "", size whole.size() drops
// the final newline, and one byte more gives the whole text.
TEST_F(SimFixture, ModelTextIsCutToTheBufferAndTerminated) {
    write_scenario(R"j({"groups": [{"group_id": 1, "controllers": [{"number": 0}],
                                    "disks": [{"number": 1, "size_sectors": 1000}]}]})j");
    const std::string whole = config_string(1);
    ASSERT_GT(whole.size(), 40u);
    EXPECT_EQ(whole.substr(whole.size() - 6), "Done:\n");
    for (size_t size : {size_t{1}, size_t{2}, size_t{40}, whole.size(), whole.size() + 1})
        EXPECT_EQ(config_string(1, static_cast<int>(size)), whole.substr(0, size - 1)) << size;
}

// In raw mode an array missing from os_devices still answers 1, but with an empty name.
TEST_F(SimFixture, RawModeAnswersOsDevicesFromTheListOrWithNoName) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:", "os_devices": {"2": "Disk5"}}]})j");
    ControllerGroup g = group(1);
    char name[32] = "untouched";
    EXPECT_EQ(KX_ApiArrayToOsDevice(&g, 1, name), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(KX_ApiArrayToOsDevice(&g, 2, name), 1);
    EXPECT_STREQ(name, "Disk5");
}

// A name is listed under the array number's decimal text; keys that write
// a number otherwise name no array. Each group answers from its own list,
// however the calls alternate.
TEST_F(SimFixture, OsDeviceNamesAreListedUnderTheArrayNumbersText) {
    // Keys are matched by their exact decimal text. So "01", "+2", "-0" and "3 " match no array,
    // while "-3" matches -3. "2147483648" is beyond int and matches nothing. Array 12 in group 2
    // gets "" even though group 1 lists 12.
    write_scenario(R"j({"groups": [
        {"group_id": 1, "config_text": "Done:", "os_devices": {"01": "Lead", "+2": "Plus",
         "-0": "MinusZero", "3 ": "Blank", "x": "Word", "": "Empty", "2147483648": "Over",
         "0": "Zero", "-3": "Minus", "12": "Twelve", "4": "Four"}},
        {"group_id": 2, "config_text": "Done:", "os_devices": {"4": "Other"}}]})j");
    const struct {
        uint32_t group;
        int array;
        const char* name;
    } cases[] = {
        {1, 0, "Zero"}, {1, 1, ""},       {1, 2, ""},   {2, 4, "Other"}, {1, 3, ""},
        {1, -3, "Minus"}, {1, 12, "Twelve"}, {1, 4, "Four"}, {2, 12, ""},  {1, 2147483647, ""},
    };
    for (const auto& c : cases) {
        ControllerGroup g = group(c.group);
        char name[32] = "untouched";
        EXPECT_EQ(KX_ApiArrayToOsDevice(&g, c.array, name), 1);
        EXPECT_STREQ(name, c.name) << "group " << c.group << " array " << c.array;
    }
}

// Each scripted entry answers one call and is then removed. Its fields fill the call's outputs.
// max_mb is written as a 64-bit value at offset 20 of the create info and at offset 32 of the
// transform info, and a "0x" string is read as hex. "data" is hex text, so "0102ff" writes exactly
// three bytes.
TEST_F(SimFixture, ScriptedResultsReplaceTheCallAndFillItsOutputs) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:", "results": {
        "KX_ApiGetCreateInfo": [{"result": 1, "max_mb": 49}, {"result": 75}],
        "KX_ApiGetTransformInfo": [{"result": 1, "max_mb": "0x1fffdf"}],
        "KX_ApiArrayToOsDevice": [{"result": 1, "name": "Disk9"}],
        "KX_BufferPrintApiGetStats": [{"result": 1, "text": "stats\n"}],
        "KX_ApiManagePhysicalDeviceBuf": [{"result": 1, "data": "0102ff"}],
        "KX_FindControllerSerialNumber": [{"serial": "0xabc"}, {"result": 4}],
        "KX_ApiUpdateFirmwareInit": [{"result": 1, "frames": 3}],
        "KX_ApiReadFirmwareFileVersion": [{"result": 1, "version": "9.9.9"}],
        "KX_ApiGetUserMessage": [{"result": 53, "text": "1:x[0]x(1) IN Hi.(0)(0)(0)(0)(0)(0)(0)(0)"}],
        "KX_ApiRescan": [{}]}}]})j");
    ControllerGroup g = group(1);
    uint8_t info[168] = {};
    EXPECT_EQ(KX_ApiGetCreateInfo(&g, kTypeParity, 3, 0, 0, 0, 0, 0, 1, 3, nullptr, nullptr, 0, 0, 0, 0,
                                  0, 1, info),
              1);
    EXPECT_EQ(u64_at(info, 20), 49u);
    // The second entry has only a result, so 75 is returned as given.
    EXPECT_EQ(KX_ApiGetCreateInfo(&g, kTypeParity, 3, 0, 0, 0, 0, 0, 1, 3, nullptr, nullptr, 0, 0, 0, 0,
                                  0, 1, info),
              75);
    // Consumed: the third call is unscripted (raw mode: 1).
    EXPECT_EQ(KX_ApiGetCreateInfo(&g, kTypeParity, 3, 0, 0, 0, 0, 0, 1, 3, nullptr, nullptr, 0, 0, 0, 0,
                                  0, 1, info),
              1);
    uint8_t tinfo[140] = {};
    EXPECT_EQ(KX_ApiGetTransformInfo(&g, "A", kTypeParity, 3, 0, 0, 1, 0, 1, 3, nullptr, 0, 0, 0, 0, 1,
                                     tinfo),
              1);
    EXPECT_EQ(u64_at(tinfo, 32), 0x1fffdfu);
    char name[32] = {};
    EXPECT_EQ(KX_ApiArrayToOsDevice(&g, 1, name), 1);
    EXPECT_STREQ(name, "Disk9");
    char stats[64] = {};
    EXPECT_EQ(KX_BufferPrintApiGetStats(&g, stats, 4, 0, 1), 1);
    EXPECT_STREQ(stats, "stats\n");
    uint8_t data[8] = {9, 9, 9, 9};
    EXPECT_EQ(KX_ApiManagePhysicalDeviceBuf(&g, 1, "D1", 0, kDiskSmartFirstLog, data, sizeof data, 0, 1), 1);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 0xff);
    EXPECT_EQ(data[3], 9);  // only the scripted bytes are written
    // A serial entry without a result answers with the serial itself. The next entry has no
    // serial, so it answers with its result, 4.
    EXPECT_EQ(KX_FindControllerSerialNumber(&g, 0), 0xabcu);
    EXPECT_EQ(KX_FindControllerSerialNumber(&g, 0), 4u);
    uint32_t frames = 0;
    EXPECT_EQ(KX_ApiUpdateFirmwareInit(&g, "img", 3, 0xabc, 1, &frames), 1);
    EXPECT_EQ(frames, 3u);
    char version[32] = {};
    EXPECT_EQ(KX_ApiReadFirmwareFileVersion("img", version), 1);
    EXPECT_STREQ(version, "9.9.9");
    uint8_t wide[8192];
    uint32_t sequence = 0;
    // The scripted text comes back in the wide form, and converting it to narrow text returns it
    // unchanged.
    EXPECT_EQ(KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1), 53);
    char narrow[4096];
    kx_w_to_s_copy(narrow, wide);
    EXPECT_STREQ(narrow, "1:x[0]x(1) IN Hi.(0)(0)(0)(0)(0)(0)(0)(0)");
    EXPECT_EQ(KX_ApiRescan(&g, 0, 1), 1);  // an entry without "result" returns 1
    const Json after = scenario();
    // Every scripted list has been used up, so each one is left empty in the scenario.
    for (const auto& fn : after["groups"][0]["results"].items())
        EXPECT_TRUE(fn.value().empty()) << fn.key();
}

// A 65546-byte image comes to 2 frames. A 20-byte image is shorter than its header and gets 21. A
// serial that no controller has gets 73, the same answer as an image for another model.
TEST_F(SimFixture, FirmwareFramesAreCountedBetweenInitAndFinish) {
    write_scenario(R"j({"groups": [{"group_id": 1, "controllers": [{"number": 0, "serial": "0x77"}]}]})j");
    ControllerGroup g = group(1);
    std::vector<uint8_t> image = qzsim::build_firmware_image("2.2.0.1", "QZ-8S300", 65536 + 10);
    char version[32] = {};
    EXPECT_EQ(KX_ApiReadFirmwareFileVersion(image.data(), version), 1);
    EXPECT_STREQ(version, "2.2.0.1");
    uint32_t frames = 0;
    EXPECT_EQ(KX_ApiUpdateFirmwareInit(&g, image.data(), 20, 0x77, 1, &frames), 21)
        << "an image shorter than its header is refused";
    EXPECT_EQ(KX_ApiUpdateFirmwareInit(&g, image.data(), image.size(), 0x78, 1, &frames), 73)
        << "no controller has the serial";
    ASSERT_EQ(KX_ApiUpdateFirmwareInit(&g, image.data(), image.size(), 0x77, 1, &frames), 1);
    ASSERT_EQ(frames, 2u);
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);
    // Finish after one frame of two answers 7 and also ends the update, which is why Init is
    // called again before the next attempt.
    EXPECT_EQ(KX_ApiUpdateFirmwareFinish(), 7) << "too few frames";
    ASSERT_EQ(KX_ApiUpdateFirmwareInit(&g, image.data(), image.size(), 0x77, 1, &frames), 1);
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);
    // The third frame is over the count, so it answers 7 and is not counted. Finish therefore
    // still sees 2 of 2 and writes the image's version into the matching controller's bios.
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 7) << "too many frames";
    EXPECT_EQ(KX_ApiUpdateFirmwareFinish(), 1);
    EXPECT_EQ(scenario()["groups"][0]["controllers"][0]["bios"], "2.2.0.1");
}

// A scripted frame of result 1 is a frame sent. In raw mode every
// unscripted firmware call answers 1, whatever came before it.
TEST_F(SimFixture, ScriptedFramesCountAndRawModeKeepsNoUpdate) {
    // In model mode a scripted frame with result 1 counts toward the active update. The second,
    // unscripted frame brings done to 2, which is why Finish succeeds.
    write_scenario(R"j({"groups": [{"group_id": 1, "controllers": [{"number": 0, "serial": "0x77"}],
        "results": {"KX_ApiUpdateFirmwareFrame": [{"result": 1}]}}]})j");
    std::vector<uint8_t> image = qzsim::build_firmware_image("2.2.0.1", "QZ-8S300", 65536 + 10);
    uint32_t frames = 0;
    ControllerGroup g = group(1);
    ASSERT_EQ(KX_ApiUpdateFirmwareInit(&g, image.data(), image.size(), 0x77, 1, &frames), 1);
    ASSERT_EQ(frames, 2u);
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);  // scripted
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);
    EXPECT_EQ(KX_ApiUpdateFirmwareFinish(), 1) << "the scripted frame counts";

    // In raw mode a non-image still answers 1. The scripted Init starts a one-frame update and the
    // scripted frame completes it. Raw Finish then clears the update, and a later unscripted frame
    // answers 1 even with no update.
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:",
        "results": {"KX_ApiUpdateFirmwareInit": [{"result": 1, "frames": 1}],
                    "KX_ApiUpdateFirmwareFrame": [{"result": 1}]}}]})j");
    char version[32] = {};
    EXPECT_EQ(KX_ApiReadFirmwareFileVersion("not an image", version), 1);
    ASSERT_EQ(KX_ApiUpdateFirmwareInit(&g, "img", 3, 0x42, 1, &frames), 1);  // scripted
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1);                              // scripted
    EXPECT_EQ(KX_ApiUpdateFirmwareFinish(), 1);
    EXPECT_EQ(KX_ApiUpdateFirmwareFrame(), 1) << "no update is kept to be sent too often";
    EXPECT_EQ(KX_ApiUpdateFirmwareFinish(), 1);
}

// Each call delivers the oldest pending event, answers 53, and adds one to the sequence (5 becomes
// 6). Wide text takes two bytes per character, low byte first, so é is 0xe9 then 0. The narrow
// copy shows it as '?'. The 0xEE fill shows that the terminator is written.
TEST_F(SimFixture, UserMessagesAreDeliveredAsWideTextsInOrder) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:", "events": ["first \u00e9", "second"]}]})j");
    ControllerGroup g = group(1);
    uint8_t wide[8192];
    memset(wide, 0xEE, sizeof wide);
    uint32_t sequence = 5;
    ASSERT_EQ(KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1), 53);
    EXPECT_EQ(sequence, 6u);
    const uint8_t expected[] = {'f', 0, 'i', 0, 'r', 0, 's', 0, 't', 0, ' ', 0, 0xe9, 0, 0, 0};
    EXPECT_EQ(memcmp(wide, expected, sizeof expected), 0);
    char narrow[64];
    kx_w_to_s_copy(narrow, wide);
    EXPECT_STREQ(narrow, "first ?");

    // Cut to the room given, terminated, converted in place.
    ASSERT_EQ(KX_ApiGetUserMessage(&g, wide, 4, &sequence, 1), 53);
    kx_w_to_s_copy(reinterpret_cast<char*>(wide), wide);
    EXPECT_STREQ(reinterpret_cast<char*>(wide), "sec");

    // With no events left the call answers 1, and the scenario's list is left empty.
    EXPECT_EQ(KX_ApiGetUserMessage(&g, wide, 4096, &sequence, 1), 1) << "none pending";
    EXPECT_TRUE(scenario()["groups"][0]["events"].empty());
}

// Each logged call adds one JSON line with fn, the group id (or null), args and result. The output
// pointers passed in appear as null. A call with a null group logs group null and result 0.
TEST_F(SimFixture, CallLogWritesOneLinePerCall) {
    write_scenario(R"j({"groups": [{"group_id": 1, "config_text": "Done:"}]})j");
    enable_call_log();
    ControllerGroup g = group(1);
    ControllerGroup table[8];
    int count = 0;
    KX_APIGetCoreInstances(table, sizeof table, &count, 0, 0);
    KX_GetTokenNumber("Core1", "Core");  // not logged
    char disks[256 * 80] = {};
    char spares[4 * 80] = {};
    strcpy(disks, "D1");
    strcpy(disks + 80, "D2");
    strcpy(disks + 160, "D3");
    strcpy(disks + 240, "not listed");
    char out[132];
    // The disk count is 3, so only the first three 80-byte name slots are logged. "not listed" in
    // the fourth slot is left out, and the empty spares buffer is logged as [].
    KX_ApiCreateLogicalDevice(&g, kTypeParity, 3, 0, kCacheReadWrite, 0, 1000, 0, 1, 3, disks, spares, "", 0,
                              1, 0, 0, 0, 0, 0, out);
    char layout[64] = "LD2";
    KX_ApiDeleteLogicalDevice(&g, 1, layout, 0, 0, 1);
    KX_ApiManageSpare(&g, nullptr, 1, "D7", 1, 1, 1);
    KX_ApiSplitLogicalDevice(&g, "LD1", kTypeStripeMirror, 0, 0, 0, nullptr, 1, 1);
    KX_ApiManagePhysicalDevice(&g, 1, "D4", 0, kDiskWriteCacheOn, 1);
    // The raw text "Done:" has no "CD: 0 " record, so the serial comes back as 0.
    KX_FindControllerSerialNumber(&g, 0);
    KX_ApiUpdateFirmwareFinish();
    KX_ApiRescan(nullptr, 0, 1);
    std::vector<std::string> expected = {
        R"j({"fn":"KX_APIGetCoreInstances","group":null,"args":[null,288,null,0,0],"result":1})j",
        R"j({"fn":"KX_ApiCreateLogicalDevice","group":1,"args":[7157,3,0,3221225472,0,1000,0,1,3,["D1","D2","D3"],[],"",0,1,0,0,0,0,0,null],"result":1})j",
        R"j({"fn":"KX_ApiDeleteLogicalDevice","group":1,"args":[1,"LD2",0,0,1],"result":1})j",
        R"j({"fn":"KX_ApiManageSpare","group":1,"args":[null,1,"D7",1,1,1],"result":1})j",
        R"j({"fn":"KX_ApiSplitLogicalDevice","group":1,"args":["LD1",7158,0,0,0,null,1,1],"result":1})j",
        R"j({"fn":"KX_ApiManagePhysicalDevice","group":1,"args":[1,["D4"],0,16384,1],"result":1})j",
        R"j({"fn":"KX_FindControllerSerialNumber","group":1,"args":[0],"result":0})j",
        R"j({"fn":"KX_ApiUpdateFirmwareFinish","group":null,"args":[],"result":1})j",
        R"j({"fn":"KX_ApiRescan","group":null,"args":[0,1],"result":0})j",
    };
    EXPECT_EQ(log_lines(), expected);
}

}  // namespace
