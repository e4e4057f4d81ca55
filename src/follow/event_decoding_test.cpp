// Decoding of event messages, the event log record and the SMTP reply
// reader: the byte-level rules the end-to-end cases can't reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "follow/event_decoder.h"
#include "follow/event_log.h"
#include "follow/event_reader.h"
#include "follow/smtp_reply.h"
#include "support/capture_output.h"
#include "platform/warning.h"
#include "support/scoped_fakes.h"

namespace {

// Each row is decoded with was_cut left false and must succeed with nothing printed; only the
// first and eighth arguments are checked. The rows cover empty SEQ and FLAGS, a severity with no
// blank before it, blanks kept inside and at the end of the text, stray characters between and
// after the argument groups, and an empty NUMBER read as 0. Numbers past 32 bits are expected to
// wrap: 4294967296 reads as 0 and 4294967297 as 1.
TEST(EventDecoder, ReadsEveryField) {
    struct Row {
        const char* message;
        uint32_t number;
        int priority;
        const char* text;
        uint32_t first, last;
    };
    const Row rows[] = {
        {"1:x[2]y(1042) CR Disk failed.(3)(0)(0)(0)(0)(0)(0)(9)", 1042, 3, "Disk failed", 3, 9},
        {":[](7)VLquiet.()()()()()()()()", 7, 0, "quiet", 0, 0},
        {"9:[0](1)   LG   spaced  text .a(4294967295)b(1)(2)(3)(4)(5)(6)(4294967296) tail", 1, 4,
         "spaced  text ", 4294967295u, 0},
        {"1:[0]()  WA empty number.(1)(1)(1)(1)(1)(1)(1)(1)", 0, 2, "empty number", 1, 1},
        {"1:[0](4294967297) IN wraps.(0)(0)(0)(0)(0)(0)(0)(0)", 1, 1, "wraps", 0, 0},
    };
    for (const Row& r : rows) {
        Event e;
        CaptureOutput out;
        ASSERT_EQ(decode_event_message(r.message, &e), 1) << r.message << out.text();
        EXPECT_EQ(e.event_number, r.number) << r.message;
        EXPECT_EQ(e.priority, r.priority) << r.message;
        EXPECT_STREQ(e.text, r.text) << r.message;
        EXPECT_EQ(e.arguments[0], r.first) << r.message;
        EXPECT_EQ(e.arguments[7], r.last) << r.message;
        EXPECT_EQ(out.text(), "");
    }
}

// The 400-character text keeps only 255 characters, yet the eighth argument after the "." is still
// read, so the cut drops the text's tail and nothing else.
TEST(EventDecoder, CutsALongTextTo255) {
    std::string message = "1:[0](5) IN " + std::string(400, 'a') + ".(1)(2)(3)(4)(5)(6)(7)(8)";
    Event e;
    ASSERT_EQ(decode_event_message(message.c_str(), &e), 1);
    EXPECT_EQ(strlen(e.text), 255u);
    EXPECT_EQ(e.arguments[7], 8u);
}

// A message longer than the library's room reaches follow mode cut at
// 4095 characters: its end (the "." and the arguments) may be missing. It
// is still an event, with its number and priority, its text cut and
// marked, and the arguments it lost as 0.
TEST(EventReader, MessageCutByTheRoomIsKeptWithItsTextMarked) {
    // The head "7:x[0]x(1042) CR " is 17 characters, so the 4,060-character row reaches its "." at
    // 4,078. The 4,095 characters that arrive then end inside the arguments at
    // "(11)(12)(13)(14)(": the first reads 11, the eighth 0, and the text, cut only to 255, has no
    // mark. From 4,100 characters the "." never arrives, so the text is marked. Only rows past
    // 4,000 characters expect the warning line.
    const struct {
        const char* name;
        size_t text_length;
        uint32_t first, last;  // arguments
        bool marked;
    } rows[] = {
        {"300 characters: whole", 300, 11, 18, false},
        {"4,060 characters: the arguments cut", 4060, 11, 0, false},
        {"4,100 characters: the text cut", 4100, 0, 0, true},
        {"9,000 characters: the text cut", 9000, 0, 0, true},
    };
    for (const auto& r : rows) {
        // Static so that the capture-less fake below can refer to it.
        static std::string message;
        message = "7:x[0]x(1042) CR " + std::string(r.text_length, 'x') +
                  ".(11)(12)(13)(14)(15)(16)(17)(18)";
        ScopedFakes fakes;
        // The library writes at most 4096 units, its terminator among them.
        fakes.library->KX_ApiGetUserMessage = [](ControllerGroup*, void* buffer, int units,
                                                 uint32_t*, int) {
            auto* wide = static_cast<uint16_t*>(buffer);
            // At most units - 1 characters are written before the terminator, so with the 4096
            // units read_event passes, a longer message arrives cut at 4095.
            size_t n = std::min(message.size(), static_cast<size_t>(units) - 1);
            for (size_t i = 0; i < n; ++i) wide[i] = static_cast<uint8_t>(message[i]);
            wide[n] = 0;
            return kKxUserMessage;
        };
        // Narrows each unit to one byte. When source and destination are one buffer, as in
        // decode_message, each byte lands at or before the unit just read, so no unit is
        // overwritten before it is read.
        fakes.library->kx_w_to_s_copy = [](char* to, const void* from) {
            const auto* wide = static_cast<const uint16_t*>(from);
            size_t i = 0;
            for (; wide[i] != 0; ++i) to[i] = static_cast<char>(wide[i]);
            to[i] = '\0';
        };
        // The cut warning also goes to the system log; this fake drops it, so only the
        // standard-error copy is compared.
        fakes.host->system_log = [](int, const char*) {};
        static char landing[kMessageBufferBytes];
        Event e;
        uint32_t sequence = 0;
        ControllerGroup group{1, ".", "Core1"};
        CaptureOutput out;
        // qz_err is swapped for a temporary file around read_event so that its standard-error line
        // can be read back; the saved stream is restored before any assertion can end the
        // iteration.
        FILE* saved_err = qz_err;
        qz_err = tmpfile();
        const int result = read_event(&group, &sequence, &e, landing);
        rewind(qz_err);
        char said[512] = "";
        (void)!fread(said, 1, sizeof said - 1, qz_err);
        fclose(qz_err);
        qz_err = saved_err;
        const std::string warnings = said;
        ASSERT_EQ(result, kKxUserMessage) << r.name << ": " << out.text();
        EXPECT_EQ(out.text(), "") << r.name;
        EXPECT_EQ(e.event_number, 1042u) << r.name;
        EXPECT_EQ(e.priority, kPriorityCritical) << r.name;
        EXPECT_EQ(strlen(e.text), 255u) << r.name;
        const std::string text = e.text;
        // The mark is checked as the text's last six characters, the length of " [cut]".
        EXPECT_EQ(text.size() > 6 && text.substr(text.size() - 6) == " [cut]", r.marked) << text;
        EXPECT_EQ(e.arguments[0], r.first) << r.name;
        EXPECT_EQ(e.arguments[7], r.last) << r.name;
        EXPECT_EQ(warnings == "event 1042: message cut at 4095 characters, the room for it\n",
                  r.text_length > 4000)
            << r.name << ": " << warnings;
    }
}

// A message that ends at or before its severity fails, and so does a severity that is not one of
// the five upper-case pairs. The token read is printed after "can't parse severity", and it is
// empty when nothing follows the number.
TEST(EventDecoder, SeverityAtTheEndOfTheText) {
    const struct {
        const char* message;
        const char* printed;
    } rows[] = {{"1:[0](5)", "can't parse severity \n"},
                {"1:[0](5) I", "can't parse severity I\n"},
                {"1:[0](5) in x.", "can't parse severity in\n"}};
    for (const auto& r : rows) {
        Event e;
        CaptureOutput out;
        EXPECT_EQ(decode_event_message(r.message, &e), 0);
        EXPECT_EQ(out.text(), r.printed);
    }
}

TEST(EventDecoder, PriorityNames) {
    const char* names[] = {"Unknown", "Very Low", "Informational", "Warning", "Critical",
                           "Fatal",   "Unknown",  "Unknown"};
    // names is offset by one, so p = -1 lands on index 0; -1, 5 and 6 all give "Unknown".
    for (int p = -1; p <= 6; ++p) EXPECT_STREQ(priority_name(p), names[p + 1]) << p;
}

TEST(EventLogRecord, MessageCodeFromTheTablePriority) {
    // The rest of the table stays zeroed; entries 100 to 106 get priorities 1, 2, 3, 4, 5, 0, 6,
    // and no entry holds 107.
    KxMessageEntry table[kKxMessageTableEntries] = {};
    const uint8_t priorities[] = {1, 2, 3, 4, 5, 0, 6};
    for (int i = 0; i < 7; ++i) table[i] = {static_cast<uint16_t>(100 + i), priorities[i], {}};
    // Codes are severity << 30 | 0x01E00000 | number. For example, 100 (0x64) with priority 1
    // gives severity 1 and 0x41E00064, and 102 with priority 3 gives 2 and 0x81E00066. Priorities
    // 4 and 5 both give 3. Priorities 0 and 6 and the missing 107 leave code at 0.
    const struct {
        uint32_t number;
        uint32_t code;
        const char* printed;
    } rows[] = {
        {100, 0x41E00064u, ""},
        {101, 0x41E00065u, ""},
        {102, 0x81E00066u, ""},
        {103, 0xC1E00067u, ""},
        {104, 0xC1E00068u, ""},
        {0x10068, 0xC1E00068u, ""},  // looked up by the low 16 bits
        {105, 0, "Couldn't translate priority 0\n"},
        {106, 0, "Couldn't translate priority 6\n"},
        {107, 0, "Couldn't translate message number 107\n"},
    };
    for (const auto& r : rows) {
        uint32_t code = 0;
        CaptureOutput out;
        // The result is 1 only when a code is expected, and a failed lookup must leave *code
        // untouched at 0.
        EXPECT_EQ(event_log_message_code(r.number, table, &code), r.code != 0 ? 1 : 0) << r.number;
        EXPECT_EQ(code, r.code) << r.number;
        EXPECT_EQ(out.text(), r.printed);
    }
}

TEST(EventLogRecord, LittleEndianLayout) {
    const uint32_t arguments[8] = {1, 0x01020304u, 0xFFFFFFFFu, 0, 0, 0, 0, 0x80000000u};
    uint8_t record[kEventLogRecordSize];
    memset(record, 0xAA, sizeof record);
    // Each word is written low byte first: the code at 0 and again at 4, the count 8 at 8, and the
    // arguments from 12, so 0x01020304 lands as 04 03 02 01. The 0xAA fill shows that bytes 9 to
    // 11 come out zero.
    fill_event_log_record(0xC1E00412u, arguments, record);
    const uint8_t expected[kEventLogRecordSize] = {
        0x12, 0x04, 0xE0, 0xC1, 0x12, 0x04, 0xE0, 0xC1, 0x08, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(memcmp(record, expected, sizeof record), 0);
}

// Feeds `stream` in pieces of `step` bytes; returns what was left over
// after the first complete reply (or "<incomplete>").
std::string read_reply(const std::string& stream, size_t step, SmtpReplyReader* reader) {
    smtp_reply_begin(reader);
    size_t at = 0;
    // Feeding stops at the first complete reply. smtp_reply_feed returns how many bytes it took,
    // so `at` ends where anything after that reply starts.
    while (at < stream.size() && !reader->complete) {
        size_t n = std::min(step, stream.size() - at);
        at += smtp_reply_feed(reader, stream.data() + at, n);
    }
    return reader->complete ? stream.substr(at) : "<incomplete>";
}

TEST(SmtpReply, WholeRepliesInAnySplit) {
    const struct {
        const char* stream;
        const char* code;
        bool matches;
        const char* left;
    } rows[] = {
        {"220 ready\r\n", "220", true, ""},
        {"220-one\r\n220-two\r\n220 three\r\n250 next\r\n", "220", true, "250 next\r\n"},
        {"220\r\n", "220", true, ""},
        {"22\r\n", "220", false, ""},
        {"\r\n", "220", false, ""},
        {"554 no\r\n", "220", false, ""},
        {"250-a\n250 b\n", "250", true, ""},
        {"250-partial", "250", false, "<incomplete>"},
    };
    // Steps of 1, 3 and 4096 bytes split the lines and the CR LF pairs at different places, and
    // every row must give the same answer under each split.
    for (size_t step : {size_t{1}, size_t{3}, size_t{4096}}) {
        for (const auto& r : rows) {
            SmtpReplyReader reader;
            EXPECT_EQ(read_reply(r.stream, step, &reader), r.left) << r.stream << " step " << step;
            // Matching is asked only of a reply that completed; "250-partial" never does.
            if (reader.complete) {
                EXPECT_EQ(smtp_reply_matches(&reader, r.code), r.matches) << r.stream;
            }
        }
    }
}

}  // namespace
