#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/model/model.h"

namespace {

using qzsim::SimModel;

constexpr int64_t kNow = 1700000000;

SimModel model_with_disks(int count) {
    SimModel m;
    m.controllers.resize(1);
    for (int i = 1; i <= count; ++i) {
        qzsim::SimDisk d;
        d.number = i;
        d.name = "PD" + std::to_string(i);
        d.id = 0x1000 + static_cast<uint64_t>(i);
        d.size_sectors = 976773168;
        d.model = "QZ Disk 1TB";
        d.serial = "SN" + std::to_string(100000 + i);
        d.firmware = "FW1.0";
        m.disks.push_back(d);
    }
    return m;
}

std::string printed(const char* format, uint64_t v) {
    char text[64];
    snprintf(text, sizeof text, format, v);
    return text;
}

// Hex numbers of every length, plain and zero-padded to 12 digits, read
// as printf writes them.
TEST(RenderConfig, HexNumbersAsPrintfWritesThem) {
    const uint64_t values[] = {0,           1,           0xf,         0x10,
                               0xff,        0x100,       0xfff,       0x1000,
                               0xabcdef,    0xffffffff,  0x100000000, 0xffffffffffff,
                               0x1000000000000, 0x8000000000000000, UINT64_MAX,
                               0x12345,     0x1234567,   0x123456789a, 0x123456789ab,
                               0x123456789abcd, 0x123456789abcde, 0xfedcba9876543210};
    for (uint64_t v : values) {
        SimModel m = model_with_disks(1);
        m.disks[0].id = v;
        m.controllers[0].serial = v;
        const std::string text = qzsim::render_config(m, nullptr, kNow);
        EXPECT_NE(text.find(printed(" ID: 0x%" PRIx64 " NM: PD1 ", v)), std::string::npos) << text;
        EXPECT_NE(text.find(printed(" SN: %012" PRIx64 " FW: ", v)), std::string::npos) << text;
        EXPECT_NE(text.find(printed(" CSN: 0x%" PRIx64 " BB: ", v)), std::string::npos) << text;
    }
}

// A text as the tool's tokenizer reads it back: cut to 119 characters,
// carets as "_", and enclosed in carets when empty, holding a separator or
// starting with "{".
std::string token_of(const std::string& text) {
    std::string t = text.substr(0, 119);
    for (char& c : t)
        if (c == '^') c = '_';
    const bool enclose = t.empty() || t[0] == '{' || t.find_first_of(" \r\n") != std::string::npos;
    return enclose ? "^" + t + "^" : t;
}

// Texts of every length up to past the cut, plain and with a separator,
// a caret or a leading "{" at the first, a middle and the last byte; and
// with bytes around the blank that are none of these, written as they are.
TEST(RenderConfig, TextsOfEveryLengthAsTheTokenizerReadsThem) {
    const char specials[] = {'\0', ' ', '\r', '\n', '^', '{', '\t', '\x1f', '!', '\x7f', '\xa0'};
    for (size_t length = 0; length <= 125; ++length) {
        for (char special : specials) {
            for (size_t at : {size_t{0}, length / 2, length - 1}) {
                std::string name(length, 'x');
                for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + i % 26);
                if (special != '\0' && at < length) name[at] = special;
                SimModel m = model_with_disks(1);
                m.disks[0].name = name;
                const std::string text = qzsim::render_config(m, nullptr, kNow);
                EXPECT_NE(text.find(" NM: " + token_of(name) + " CD: "), std::string::npos)
                    << "length " << length << " special " << int(special) << " at " << at << "\n"
                    << text;
            }
        }
    }
}

// Decimal numbers around the one- and two-digit ones and at the ends of
// their range, as printf writes them.
TEST(RenderConfig, DecimalNumbersAsPrintfWritesThem) {
    const int values[] = {0, 1, 9, 10, 11, 42, 99, 100, 101, 999, 1000, -1, -9, -10, -99, -100,
                          INT32_MAX, INT32_MIN};
    for (int v : values) {
        SimModel m = model_with_disks(1);
        m.disks[0].channel = v;
        m.controllers[0].ports = v;
        const std::string text = qzsim::render_config(m, nullptr, kNow);
        char disk[64], controller[64];
        snprintf(disk, sizeof disk, " CH: %d RT: ", v);
        snprintf(controller, sizeof controller, " NP: %d VI: ", v);
        EXPECT_NE(text.find(disk), std::string::npos) << text;
        EXPECT_NE(text.find(controller), std::string::npos) << text;
    }
}

// The OSN: field of every array's LD: record, by array number.
std::vector<std::pair<int, std::string>> os_names(const std::string& text) {
    std::vector<std::pair<int, std::string>> names;
    for (size_t at = text.find("LD: "); at != std::string::npos; at = text.find("\nLD: ", at + 1)) {
        const size_t osn = text.find(" OSN: ", at) + 6;
        const std::string name = text.substr(osn, text.find(' ', osn) - osn);
        names.emplace_back(std::stoi(text.substr(text.find(" HD: ", osn) + 5)), name);
    }
    return names;
}

// The derived OS device names, counted as the arrays go by when they are
// listed by number, are what derived_os_device gives for each, in any
// order and with hidden, removed and split-off arrays among them.
TEST(RenderConfig, DerivedOsNamesInAnyArrayOrder) {
    struct Case {
        std::vector<int> numbers;
        std::vector<int> hidden, removed, awaiting;  // by number
    } cases[] = {
        {{1, 2, 3, 4}, {}, {}, {}},
        {{1, 2, 3, 4}, {2}, {}, {}},
        {{1, 2, 3, 4}, {}, {1}, {3}},
        {{1, 5, 9, 12}, {1}, {9}, {}},
        {{3, 1, 2}, {}, {}, {}},
        {{4, 2, 3, 1}, {2}, {}, {1}},
        {{1, 2, 2, 3}, {}, {}, {}},
        {{2, 1}, {}, {2}, {}},
    };
    auto in = [](const std::vector<int>& list, int n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    for (const Case& c : cases) {
        SimModel m = model_with_disks(1);
        for (int n : c.numbers) {
            qzsim::SimArray a;
            a.number = n;
            a.hidden = in(c.hidden, n);
            a.removed = in(c.removed, n);
            if (in(c.awaiting, n)) a.extra["awaiting_rescan"] = true;
            a.layouts.resize(1);
            m.arrays.push_back(a);
        }
        std::vector<std::pair<int, std::string>> expected;
        for (const qzsim::SimArray& a : m.arrays)
            if (!a.removed && !in(c.awaiting, a.number))
                expected.emplace_back(a.number, a.hidden ? "^^" : qzsim::derived_os_device(m, a));
        const std::string text = qzsim::render_config(m, nullptr, kNow);
        EXPECT_EQ(os_names(text), expected) << text;
    }
}

// The text goes straight into the caller's buffer while it fits there;
// at every size it is the whole text cut to fit, terminated, and nothing
// past the buffer is touched.
TEST(RenderConfig, EveryBufferSizeGetsTheWholeTextCut) {
    const SimModel m = model_with_disks(32);
    const std::string whole = qzsim::render_config(m, nullptr, kNow);
    ASSERT_GT(whole.size(), 4000u);  // longer than a few of the writer's longest lines
    constexpr size_t kGuard = 8;
    for (size_t size = 1; size <= whole.size() + 2; ++size) {
        std::vector<char> buffer(size + kGuard, 'Z');
        qzsim::render_config(m, nullptr, kNow, buffer.data(), size);
        const std::string expected = whole.substr(0, size - 1);
        ASSERT_EQ(std::string(buffer.data()), expected) << "size " << size;
        ASSERT_EQ(std::string(buffer.data() + size, kGuard), std::string(kGuard, 'Z'))
            << "size " << size;
    }
}

}  // namespace
