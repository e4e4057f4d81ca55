/*
 * Tests the inquiry-reply decoder on replies that the builder makes and that are then patched at
 * chosen offsets, and checks the builder's own layout. Each Case builds a reply into a full-size
 * buffer, overwrites 4-byte fields with its patches, cuts the result to the length it names, and
 * asks the decoder for one address. run() carries a case through those steps in that order, so
 * every patch sees the built layout and every read is bounded by the cut. A hand-written reply
 * keeps both sides tied to the layout in the header rather than to each other.
 */
#include "platform/inquiry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every built entry takes 12 header bytes plus 36 INQUIRY bytes, so 48; the offset helpers below
// rely on this size.
constexpr size_t kEntry = kInquiryEntryHeaderBytes + kInquiryDataBytes;  // as built: 48

// Offsets in a built reply with `buses` buses.
constexpr size_t bus_offset_field(size_t bus) { return 8 + 8 * bus; }
// Entries start right after the bus table (4 + 8 per bus) and follow in the order the builder
// writes them, bus by bus. With one bus, entry 0 is at 12 and entry 1 at 60.
constexpr size_t entry_at(size_t buses, size_t index) { return 4 + 8 * buses + kEntry * index; }
// NextInquiryDataOffset lies 8 bytes into an entry's header; with one bus, next_field(1, 0) is 20.
constexpr size_t next_field(size_t buses, size_t index) { return entry_at(buses, index) + 8; }

// A patch is applied after building and before the reply is cut, so it may change any field the
// decoder reads, including the bus count at offset 0.
struct Patch {
    size_t offset;
    uint32_t value;  // written little-endian over 4 bytes
};

// The address asked for, in the order the decoder takes it: path id, target id, lun.
struct Query {
    uint8_t path, target, lun;
};

// One decoder case: the buses and units to build, the patches, the length handed over and the
// array number the query must give.
struct Case {
    const char* name;
    int buses;
    std::vector<InquiryUnit> units;
    std::vector<Patch> patches;
    size_t length;  // bytes handed to the decoder; 0: the whole built reply
    Query query;
    int expected;
};

// The vendor text fills all 8 vendor characters, and product characters 6-7 (INQUIRY bytes 22-23)
// hold the digits the decoder reads, so "Array 05" gives 5.
InquiryUnit velmonta(uint8_t bus, uint8_t path, uint8_t target, uint8_t lun, const char* product) {
    return {bus, path, target, lun, "VELMONTA", product};
}
// A vendor that never matches, so these units only test the passing over of entries.
InquiryUnit plain(uint8_t bus, uint8_t path, uint8_t target, uint8_t lun) {
    return {bus, path, target, lun, "ATA", "Plain Disk"};
}

// Runs one case on a heap buffer of exactly the bytes handed over, so a
// read past them is caught by the sanitizers.
int run(const Case& c) {
    // The full reply room, so every case below builds without hitting the size limit.
    std::vector<uint8_t> built(kInquiryReplyRoom);
    size_t used = build_inquiry_data(c.buses, c.units.data(), static_cast<int>(c.units.size()),
                                     built.data(), built.size());
    // A failed build is reported under the case's name, but the case still runs on whatever the
    // buffer holds.
    EXPECT_NE(used, 0u) << c.name;
    for (const Patch& p : c.patches) {
        // Writes the value little-endian: byte i takes bits 8*i..8*i+7, so 5000 becomes 0x88 0x13
        // 0x00 0x00.
        for (int i = 0; i < 4; ++i) built[p.offset + i] = static_cast<uint8_t>(p.value >> (8 * i));
    }
    // A length of 0 hands over exactly the bytes the builder used.
    size_t length = c.length ? c.length : used;
    // A copy of exactly `length` bytes, so any read past the end falls outside the heap block.
    std::vector<uint8_t> reply(built.begin(), built.begin() + static_cast<long>(length));
    return find_array_in_inquiry_data(reply.data(), reply.size(), c.query.path, c.query.target,
                                      c.query.lun);
}

TEST(FindArrayInInquiryData, Cases) {
    // A patch at offset 0 rewrites the bus count (with its padding); 200 buses would need 1604
    // bytes of table. In the two "one byte short" and "exactly at the end" cases the second entry
    // starts at 60, so lengths 95 and 96 leave its 36 read bytes one short of the reply's end or
    // ending right at it. Chains that point back end only through the decoder's limit on entries
    // followed.
    const Case cases[] = {
        {"zero buses", 0, {}, {}, 0, {0, 1, 0}, 0},
        {"zero buses, units claimed behind the header",
         1, {velmonta(0, 0, 1, 0, "Array 01")}, {{0, 0}}, 0, {0, 1, 0}, 0},
        {"match reads two digits", 1, {velmonta(0, 0, 1, 0, "Array 03")}, {}, 0, {0, 1, 0}, 3},
        {"space then digit", 1, {velmonta(0, 0, 1, 0, "Array  3")}, {}, 0, {0, 1, 0}, 3},
        {"digit then space", 1, {velmonta(0, 0, 1, 0, "Array 3 ")}, {}, 0, {0, 1, 0}, 3},
        {"two digits only, not the rest", 1, {velmonta(0, 0, 1, 0, "Array 1234567890")}, {}, 0,
         {0, 1, 0}, 12},
        {"letters give 0", 1, {velmonta(0, 0, 1, 0, "Array AB")}, {}, 0, {0, 1, 0}, 0},
        {"vendor is case-sensitive", 1, {{0, 0, 1, 0, "velmonta", "Array 01"}}, {}, 0, {0, 1, 0}, 0},
        {"vendor compared over all 8 characters", 1, {{0, 0, 1, 0, "VELMONT", "Array 01"}}, {}, 0,
         {0, 1, 0}, 0},
        {"plain disk at the address passed over, chain goes on",
         1, {plain(0, 0, 1, 0), velmonta(0, 0, 1, 0, "Array 05")}, {}, 0, {0, 1, 0}, 5},
        {"other target passed over",
         1, {velmonta(0, 0, 2, 0, "Array 02"), velmonta(0, 0, 1, 0, "Array 01")}, {}, 0,
         {0, 1, 0}, 1},
        {"other path passed over",
         1, {velmonta(0, 1, 1, 0, "Array 02"), velmonta(0, 0, 1, 0, "Array 01")}, {}, 0,
         {0, 1, 0}, 1},
        {"other lun passed over",
         1, {velmonta(0, 0, 1, 1, "Array 02"), velmonta(0, 0, 1, 0, "Array 01")}, {}, 0,
         {0, 1, 0}, 1},
        {"no unit at the address", 1, {plain(0, 0, 0, 0), velmonta(0, 0, 2, 0, "Array 02")}, {}, 0,
         {0, 1, 0}, 0},
        {"bus with offset 0 skipped",
         2, {velmonta(1, 1, 1, 0, "Array 07")}, {}, 0, {1, 1, 0}, 7},
        {"several buses and chains",
         3,
         {plain(0, 0, 0, 0), velmonta(0, 0, 1, 0, "Array 01"), plain(1, 1, 0, 0),
          velmonta(2, 2, 1, 0, "Array 02"), velmonta(2, 2, 3, 0, "Array 03")},
         {}, 0, {2, 3, 0}, 3},
        {"first match in a chain wins",
         1, {velmonta(0, 0, 1, 0, "Array 04"), velmonta(0, 0, 1, 0, "Array 05")}, {}, 0,
         {0, 1, 0}, 4},
        {"first bus wins",
         2, {velmonta(1, 0, 1, 0, "Array 06"), velmonta(0, 0, 1, 0, "Array 04")}, {}, 0,
         {0, 1, 0}, 4},
        {"bus offset outside the reply ends only that chain",
         2, {velmonta(0, 0, 1, 0, "Array 01"), velmonta(1, 0, 1, 0, "Array 02")},
         {{bus_offset_field(0), 5000}}, 0, {0, 1, 0}, 2},
        {"next offset outside the reply ends the chain",
         1, {plain(0, 0, 0, 0), velmonta(0, 0, 1, 0, "Array 01")},
         {{next_field(1, 0), 0xFFFFFFFFu}}, 0, {0, 1, 0}, 0},
        {"entry one byte short of the end is not read",
         1, {plain(0, 0, 0, 0), velmonta(0, 0, 1, 0, "Array 01")}, {},
         entry_at(1, 1) + kInquiryEntryReadBytes - 1, {0, 1, 0}, 0},
        {"entry ending exactly at the end is read",
         1, {plain(0, 0, 0, 0), velmonta(0, 0, 1, 0, "Array 01")}, {},
         entry_at(1, 1) + kInquiryEntryReadBytes, {0, 1, 0}, 1},
        {"bus table running past the reply ends the walk",
         1, {velmonta(0, 0, 1, 0, "Array 01")}, {{0, 200}}, 0, {0, 2, 0}, 0},
        {"bus table running past the reply still searches the buses inside",
         1, {velmonta(0, 0, 1, 0, "Array 01")}, {{0, 200}}, 0, {0, 1, 0}, 1},
        {"chain pointing back ends",
         1, {plain(0, 0, 0, 0), plain(0, 0, 1, 0)}, {{next_field(1, 1), entry_at(1, 0)}}, 0,
         {0, 1, 0}, 0},
        {"entry pointing at itself ends",
         1, {plain(0, 0, 1, 0)}, {{next_field(1, 0), entry_at(1, 0)}}, 0, {0, 1, 0}, 0},
        {"chain laid out backwards is still followed",
         1, {velmonta(0, 0, 1, 0, "Array 08"), plain(0, 0, 1, 0)},
         {{bus_offset_field(0), entry_at(1, 1)}, {next_field(1, 1), entry_at(1, 0)},
          {next_field(1, 0), 0}},
         0, {0, 1, 0}, 8},
    };
    // Each failing case is named in the message, since all of them run in one test.
    for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

// With length 0 or 1 not even the 4-byte bus count fits; a null buffer gives 0 here too.
TEST(FindArrayInInquiryData, EmptyOrTinyReplyGivesZero) {
    uint8_t one = 1;
    EXPECT_EQ(find_array_in_inquiry_data(&one, 0, 0, 0, 0), 0);
    EXPECT_EQ(find_array_in_inquiry_data(&one, 1, 0, 0, 0), 0);
    EXPECT_EQ(find_array_in_inquiry_data(nullptr, 100, 0, 0, 0), 0);
}

// Written byte by byte from the documented layout, independent of the
// builder, so decoder and builder can't agree on a wrong layout.
TEST(FindArrayInInquiryData, HandWrittenReply) {
    // One bus: the 4-byte count and one 8-byte bus record take bytes 0-11, and the only entry (12
    // header + 36 INQUIRY bytes) starts at 12.
    std::vector<uint8_t> reply(12 + 36, 0);
    reply[0] = 1;                         // one bus
    // Low byte of bus 0's InquiryDataOffset, which lies at 8.
    reply[8] = 12;                        // its first entry at 12
    reply[12 + 0] = 0;                    // path
    reply[12 + 1] = 4;                    // target
    reply[12 + 2] = 0;                    // lun
    // Vendor at entry byte 20, which is INQUIRY byte 8.
    memcpy(&reply[12 + 20], "VELMONTA", 8);
    memcpy(&reply[12 + 28], "Array 04", 8);  // INQUIRY product id, chars 6-7 at 34
    // Target 4 matches and reads "04" at 34-35; the same reply with target 3 matches no entry.
    EXPECT_EQ(find_array_in_inquiry_data(reply.data(), reply.size(), 0, 4, 0), 4);
    EXPECT_EQ(find_array_in_inquiry_data(reply.data(), reply.size(), 0, 3, 0), 0);
}

// The plain disk is listed first but sits on bus 1, so the builder lays out bus 0's entry first.
TEST(BuildInquiryData, WritesTheDocumentedLayout) {
    InquiryUnit units[] = {plain(1, 1, 0, 0), velmonta(0, 0, 9, 2, "Array 09")};
    uint8_t buffer[kInquiryReplyRoom];
    size_t used = build_inquiry_data(2, units, 2, buffer, sizeof buffer);
    // 4 bytes of count, 2 bus records of 8, and 2 entries of 48: 116 bytes.
    ASSERT_EQ(used, 4 + 16 + 2 * kEntry);
    EXPECT_EQ(buffer[0], 2);
    // Bus 0 holds the Velmonta unit, first after the bus table; bus 1 the plain disk.
    EXPECT_EQ(buffer[4], 1);  // units on bus 0
    // Bus 0's first entry follows the two-bus table at 4 + 16 = 20.
    EXPECT_EQ(buffer[8], 20);
    // Bus 1's entry follows bus 0's: 20 + 48 = 68.
    EXPECT_EQ(buffer[16], 68);
    const uint8_t* entry = buffer + 20;
    EXPECT_EQ(entry[0], 0);
    EXPECT_EQ(entry[1], 9);
    EXPECT_EQ(entry[2], 2);
    // InquiryDataLength gives the 36 INQUIRY bytes as built.
    EXPECT_EQ(entry[4], 36);
    EXPECT_EQ(entry[8], 0);  // end of bus 0's chain
    EXPECT_EQ(memcmp(entry + 20, "VELMONTA", 8), 0);
    // Product padded with spaces to the 16-character field.
    EXPECT_EQ(memcmp(entry + 28, "Array 09        ", 16), 0);
    // "ATA" padded with spaces to the 8-character vendor field.
    EXPECT_EQ(memcmp(buffer + 68 + 20, "ATA     ", 8), 0);
}

// Each refusal returns 0 bytes used.
TEST(BuildInquiryData, RefusesWhatItCannotBuild) {
    InquiryUnit on_bus_1[] = {plain(1, 0, 0, 0)};
    uint8_t buffer[kInquiryReplyRoom];
    // A unit on bus 1 when the table holds only bus 0.
    EXPECT_EQ(build_inquiry_data(1, on_bus_1, 1, buffer, sizeof buffer), 0u);
    // Bus counts outside 0..255 can't be held in the 1-byte count.
    EXPECT_EQ(build_inquiry_data(256, nullptr, 0, buffer, sizeof buffer), 0u);
    EXPECT_EQ(build_inquiry_data(-1, nullptr, 0, buffer, sizeof buffer), 0u);

    InquiryUnit one[] = {plain(0, 0, 0, 0)};
    // One bus and one unit need 12 + 48 = 60 bytes; 59 is refused and exactly 60 is used in full.
    EXPECT_EQ(build_inquiry_data(1, one, 1, buffer, 12 + kEntry - 1), 0u);
    EXPECT_EQ(build_inquiry_data(1, one, 1, buffer, 12 + kEntry), 12 + kEntry);
}

}  // namespace
