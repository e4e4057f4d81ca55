// The model rendered as the core configuration string.
//
// A query renders every group it lists, so the text is written straight
// into the caller's buffer: words copied as they are, texts looked at and
// copied sixteen bytes at a time, hex numbers all their digits at once,
// small decimals from a table, no format string parsed per record.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>  // every x86-64 processor has it
#endif

#include "sim/model.h"
#include "sim/reshape.h"

namespace qzsim {

namespace {

// The tool's tokenizer keeps at most this many characters of a text.
constexpr size_t kTokenChars = 119;

// What one record of each kind usually takes, to size the string up
// front; a longer one makes it grow.
constexpr size_t kControllerBytes = 160;
constexpr size_t kDiskBytes = 200;
constexpr size_t kLayoutBytes = 260;
constexpr size_t kElementBytes = 90;
constexpr size_t kSpareBytes = 45;

// How a byte counts in a text token: a separator makes the token
// enclosed in carets, and a caret is written as "_".
enum : uint8_t { kPlain = 0, kSeparator = 1, kCaret = 2 };
struct TokenBytes {
    uint8_t kind[256] = {};
    constexpr TokenBytes() {
        kind[static_cast<unsigned char>(' ')] = kSeparator;
        kind[static_cast<unsigned char>('\r')] = kSeparator;
        kind[static_cast<unsigned char>('\n')] = kSeparator;
        kind[static_cast<unsigned char>('^')] = kCaret;
    }
};
constexpr TokenBytes kTokenBytes;

// The longest line the text may hold: an LD: record with its 7 texts at
// kTokenChars and their carets, 13 numbers of at most 21 characters, a
// percent (at most kDoubleRoom) and about 250 characters
// of tags, and the bytes a piece may store past its own end (a hex
// number is stored as 16 digits, and the line moves on by its own). Every
// line starts by making sure this much room is free, so the pieces of a
// line are written without further checks.
constexpr size_t kDoubleRoom = 330;  // "%.2f" of a double: 309 integer digits, sign, point, decimals
constexpr size_t kStoreSlack = 16;
constexpr size_t kLineRoom = 7 * (kTokenChars + 2) + 13 * 21 + kDoubleRoom + 256 + kStoreSlack;

// How many hex digits `v` has without leading zeros (one for zero).
size_t hex_digit_count(uint64_t v) {
    return static_cast<size_t>(std::bit_width(v | 1) + 3) / 4;
}

// Writes the `count` lowest hex digits of `v` at `out`.
#if defined(__SSE2__)
// All 16 digits are made at once, one byte lane each, from the value
// moved up so that the digits wanted come first; the 16 - count bytes
// after them are stored too (kStoreSlack).
void put_hex_digits(char* out, uint64_t v, size_t count) {
    const uint64_t first_digits_first = __builtin_bswap64(v << (64 - 4 * count));
    const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(first_digits_first));
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const __m128i digits = _mm_unpacklo_epi8(high, _mm_and_si128(bytes, nibble));
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    const __m128i text = _mm_add_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')), letters);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
}
#else
// Every byte value as two lower-case hex digits, so that a number is
// written a byte at a time.
struct HexPairs {
    char pair[256][2] = {};
    constexpr HexPairs() {
        constexpr char kDigits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = kDigits[b >> 4];
            pair[b][1] = kDigits[b & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

void put_hex_digits(char* out, uint64_t v, size_t count) {
    char* end = out + count;
    for (; count >= 2; count -= 2, v >>= 8) {
        end -= 2;
        memcpy(end, kHexPairs.pair[v & 0xff], 2);
    }
    if (count == 1) end[-1] = kHexPairs.pair[v & 0xf][1];
}
#endif

// Every number below 100 in decimal, with its length: most numbers of the
// text (disk, channel and element numbers) are that small.
struct SmallNumber {
    char digits[2];
    uint8_t size;
    char unused = 0;  // four bytes an entry: one move takes it, scaled by four
};
struct SmallNumbers {
    SmallNumber number[100] = {};
    constexpr SmallNumbers() {
        for (int n = 0; n < 100; ++n) {
            if (n < 10) {
                number[n] = {{static_cast<char>('0' + n), 0}, 1, 0};
            } else {
                number[n] = {{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}, 2, 0};
            }
        }
    }
};
constexpr SmallNumbers kSmallNumbers;

// What the bytes of a text hold that the tokenizer cares about.
struct TextBytes {
    bool separator = false;
    bool caret = false;
};

#if defined(__SSE2__)
// The byte lanes of `v` that hold a separator, and those that hold a caret.
__m128i separator_lanes(__m128i v) {
    auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    return _mm_or_si128(_mm_or_si128(equal(' '), equal('\r')), equal('\n'));
}
__m128i caret_lanes(__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('^')); }

// A text of 16 bytes or more, sixteen at a time; the last block ends at
// the text's end and may overlap the one before.
TextBytes long_text_bytes(const char* s, size_t n) {
    __m128i separators = _mm_setzero_si128(), carets = _mm_setzero_si128();
    for (size_t at = 0;; at = std::min(at + 16, n - 16)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        separators = _mm_or_si128(separators, separator_lanes(v));
        carets = _mm_or_si128(carets, caret_lanes(v));
        if (at == n - 16) break;
    }
    return {_mm_movemask_epi8(separators) != 0, _mm_movemask_epi8(carets) != 0};
}
#endif

TextBytes text_bytes(const char* s, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) return long_text_bytes(s, n);
#endif
    uint8_t kinds = kPlain;
    for (size_t i = 0; i < n; ++i) kinds |= kTokenBytes.kind[static_cast<unsigned char>(s[i])];
    return {(kinds & kSeparator) != 0, (kinds & kCaret) != 0};
}

// A word of up to 8 characters, in room of 8: moved as one block, the
// bytes past it overwritten by the pieces after it (kStoreSlack).
struct ShortWord {
    char text[8];
    size_t size;
};
template <size_t N>
constexpr ShortWord short_word(const char (&w)[N]) {
    static_assert(N - 1 <= sizeof ShortWord::text);
    ShortWord s{};
    for (size_t i = 0; i + 1 < N; ++i) s.text[i] = w[i];
    s.size = N - 1;
    return s;
}

// One line of the text, written through a pointer of its own: a store
// through a char pointer may change any object, so a pointer kept in the
// writer would be read and written back around every piece, while this
// one, in a local that nothing else can reach, stays in a register. The
// writer's end moves on when the line is done.
class Line {
public:
    explicit Line(char** end) : end_(end), p_(*end) {}
    ~Line() { *end_ = p_; }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // A literal: its length is known here, so the copy is a few moves.
    template <size_t N>
    Line& word(const char (&w)[N]) {
        memcpy(p_, w, N - 1);
        p_ += N - 1;
        return *this;
    }
    // A word of the simulator's own, at most kTokenChars long.
    Line& word(std::string_view w) {
        memcpy(p_, w.data(), std::min(w.size(), kTokenChars));
        p_ += std::min(w.size(), kTokenChars);
        return *this;
    }
    Line& word(const ShortWord& w) {
        memcpy(p_, w.text, sizeof w.text);
        p_ += w.size;
        return *this;
    }
    Line& letter(char c) {
        *p_++ = c;
        return *this;
    }
    template <class Integer>
    Line& dec(Integer v) {
        if (static_cast<std::make_unsigned_t<Integer>>(v) < 100) {  // a negative one is not
            const SmallNumber& n = kSmallNumbers.number[static_cast<unsigned>(v)];
            memcpy(p_, n.digits, 2);  // a second byte after one digit is overwritten later
            p_ += n.size;
            return *this;
        }
        p_ = std::to_chars(p_, p_ + 21, v).ptr;
        return *this;
    }
    // Lower-case hex digits, no padding. The "0x" in front of them ends
    // the word before (" ID: 0x"), which is written in the same moves.
    Line& hex(uint64_t v) {
        const size_t n = hex_digit_count(v);
        put_hex_digits(p_, v, n);
        p_ += n;
        return *this;
    }
    // Lower-case hex digits, zero-padded to 12.
    Line& hex12(uint64_t v) {
        const size_t n = std::max<size_t>(hex_digit_count(v), 12);
        put_hex_digits(p_, v, n);
        p_ += n;
        return *this;
    }
    // A percent as "%.2f" writes it. A task's percent is a whole number
    // of hundredths (task_percent), which is written from integers; any
    // other value goes through snprintf. (Rounding by hand keeps the
    // process from loading the maths library for it.)
    Line& percent(double v) {
        const double scaled = v * 100;
        if (scaled >= 0 && scaled <= 10000 && !std::signbit(v)) {  // "%.2f" keeps a minus zero
            const int h = static_cast<int>(scaled + 0.5);
            const double off = scaled - h;
            if (off < 1e-6 && off > -1e-6) {
                dec(h / 100).letter('.');
                p_[0] = static_cast<char>('0' + h % 100 / 10);
                p_[1] = static_cast<char>('0' + h % 10);
                p_ += 2;
                return *this;
            }
        }
        p_ += snprintf(p_, kDoubleRoom, "%.2f", v);
        return *this;
    }

    // A text value as one token. The tool's tokenizer splits at blanks and
    // line breaks unless the text is enclosed in carets, drops a leading
    // "{", and keeps at most 119 characters; so texts that are empty, hold
    // a separator or start with "{" are enclosed, carets (which can't be
    // enclosed) become "_", and longer texts are cut.
    //
    // The text of a std::string of less than 16 bytes is looked at and
    // copied as one block of 16: the string's storage holds at least that
    // many (capacity() + 1; short texts sit in the string's own 16-byte
    // buffer). The bytes past its end are left out of the test, and their
    // copies are overwritten by the pieces after it (kStoreSlack).
    //
    // Almost every text is written as it is: it has no caret, no "{" in
    // front and no separator, nor any other byte up to the blank, which
    // one compare finds along with the separators. Any other text takes
    // the general way, which tells the separators apart.
    [[gnu::always_inline]] Line& text(const std::string& value) {
#if defined(__SSE2__)
        const size_t n = value.size();
        if (n - 1 < 15 && value.capacity() >= 15) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data()));
            const __m128i up_to_blank = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
            const __m128i marked = _mm_or_si128(up_to_blank, caret_lanes(v));
            const unsigned in_text = (1u << n) - 1;
            if ((_mm_movemask_epi8(marked) & in_text) == 0 && value[0] != '{') {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p_), v);
                p_ += n;
                return *this;
            }
            return short_text(v, n, in_text, value[0] == '{');
        }
#endif
        return text(std::string_view(value));
    }
    Line& text(std::string_view value) {
        const size_t n = std::min(value.size(), kTokenChars);
        if (n == 0) return word("^^");
        const TextBytes bytes = text_bytes(value.data(), n);
        const bool enclose = bytes.separator || value[0] == '{';
        if (enclose) *p_++ = '^';
        memcpy(p_, value.data(), n);
        return text_end(n, enclose, bytes.caret);
    }

private:
#if defined(__SSE2__)
    // A text of `n` bytes, 1 to 15, that is in `v` and is written with a
    // caret or a "_" (`in_text` marks its lanes).
    Line& short_text(__m128i v, size_t n, unsigned in_text, bool brace) {
        const bool enclose = (_mm_movemask_epi8(separator_lanes(v)) & in_text) != 0 || brace;
        const bool caret = (_mm_movemask_epi8(caret_lanes(v)) & in_text) != 0;
        *p_ = '^';  // kept only when enclosed
        p_ += enclose;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p_), v);
        return text_end(n, enclose, caret);
    }
#endif

    // After a text of `n` bytes copied to p_: carets become "_", and an
    // enclosed text gets its closing caret.
    Line& text_end(size_t n, bool enclose, bool caret) {
        if (caret) std::replace(p_, p_ + n, '^', '_');
        p_ += n;
        if (enclose) *p_++ = '^';
        return *this;
    }

    char** end_;  // the writer's
    char* p_;
};

// Writes the configuration text. With a caller's buffer it writes there
// directly while the longest line still fits (one byte stays for the
// terminator), and goes on in storage of its own only past that; so a
// text that fits is neither copied nor held twice.
class ConfigWriter {
public:
    // Into storage of its own, sized for `expected` bytes.
    explicit ConfigWriter(size_t expected) { own_storage(nullptr, 0, expected); }
    // Into `buffer` of `size` bytes (size >= 1).
    ConfigWriter(char* buffer, size_t size)
        : buffer_(buffer), buffer_size_(size), begin_(buffer), end_(buffer), limit_(buffer + size - 1) {}

    // Starts a line: the longest line fits after it. One line at a time.
    Line line() {
        if (static_cast<size_t>(limit_ - end_) < kLineRoom) {
            const size_t used = static_cast<size_t>(end_ - begin_);
            own_storage(begin_, used, std::max(used * 2, used + kLineRoom));
        }
        return Line(&end_);
    }

    std::string take() const { return std::string(begin_, end_); }
    // Ends the text in the caller's buffer: cut to fit and terminated.
    void finish() const {
        const size_t n = std::min(static_cast<size_t>(end_ - begin_), buffer_size_ - 1);
        if (begin_ != buffer_) memcpy(buffer_, begin_, n);
        buffer_[n] = '\0';
    }

private:
    // Moves on into new storage of `capacity` bytes, with the `used` bytes
    // at `text` copied over.
    void own_storage(const char* text, size_t used, size_t capacity) {
        capacity = std::max(capacity, kLineRoom);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (used > 0) memcpy(grown.get(), text, used);
        own_ = std::move(grown);
        begin_ = own_.get();
        end_ = begin_ + used;
        limit_ = begin_ + capacity;
    }

    char* buffer_ = nullptr;  // the caller's, or null
    size_t buffer_size_ = 0;
    std::unique_ptr<char[]> own_;
    char* begin_ = nullptr;
    char* end_ = nullptr;
    char* limit_ = nullptr;  // end of the room the current storage has
};

size_t expected_size(const SimModel& model) {
    size_t bytes = 64 + model.controllers.size() * kControllerBytes +
                   (model.disks.size() + 1) * kDiskBytes;
    for (const SimArray& a : model.arrays) {
        bytes += a.spares.size() * kSpareBytes;
        for (const SimLayout& l : a.layouts)
            bytes += kLayoutBytes + l.members.size() * kElementBytes;
    }
    return bytes;
}

void render_controllers(const SimModel& model, ConfigWriter& w) {
    for (size_t i = 0; i < model.controllers.size(); ++i) {
        const SimController& c = model.controllers[i];
        w.line().word("CO: ").dec(i).word(" GE: 0x0 NM: ").text(c.name).word(" BN: ").text(c.bus).letter('\n');
        Line out = w.line();
        out.word("CD: ").dec(c.number).word(" CN: ").text(c.model).word(" CSN: 0x").hex(c.serial);
        out.word(" BB: ").text(c.bios).word(" MX: 0x").hex(c.max_mb).word(" NP: ").dec(c.ports);
        out.word(" VI: 0x").hex(c.vendor_id).word(" DI: 0x").hex(c.device_id).letter('\n');
    }
}

// The controller core reports itself as a PD record of type Core with disk
// number 0, ahead of the disks. Returns the next PD number.
int render_core(const SimModel& model, ConfigWriter& w) {
    if (model.controllers.empty()) return 0;
    const SimController& c = model.controllers[0];
    Line out = w.line();
    out.word("PD: 0 TY: Core ST: NORMAL ID: 0x").hex(model.core_id);
    out.word(" NM: QZCORE").dec(c.number);
    out.word(" CD: ").dec(c.number).word(" CH: 0 RT: 0 HD: 0 FE: 0x0 GS: N SI: 0x0 LS: 0x0 TS: 0x0");
    out.word(" MO: ").text(c.model).word(" SN: ").hex12(c.serial);
    out.word(" FW: ").text(c.bios).word(" PT: 0x0\n");
    return 1;
}

// Room for the free space of every disk: on the stack for a group that
// keeps within its limit of disks (see model_limits).
class SpaceRoom {
public:
    explicit SpaceRoom(const SimModel& model) {
        if (model.disks.size() > kOnStack) heap_.reset(new DiskSpace[model.disks.size()]);
        disk_spaces(model, data());
    }
    DiskSpace* data() { return heap_ != nullptr ? heap_.get() : stack_; }

private:
    static constexpr size_t kOnStack = 32;
    DiskSpace stack_[kOnStack];
    std::unique_ptr<DiskSpace[]> heap_;
};

void render_disks(const SimModel& model, int pd, ConfigWriter& w) {
    SpaceRoom room(model);
    const DiskSpace* const spaces = room.data();
    for (size_t i = 0; i < model.disks.size(); ++i) {
        const SimDisk& d = model.disks[i];
        const DiskSpace& space = spaces[i];
        const uint32_t features = (d.write_cache ? kFeatureWriteCache : 0u) |
                                  (d.read_cache ? kFeatureReadCache : 0u) |
                                  (d.smart_poll ? kFeatureSmartPoll : 0u);
        Line out = w.line();
        out.word("PD: ").dec(pd++).word(" TY: ").text(d.type).word(" ST: ").text(d.state);
        out.word(" ID: 0x").hex(d.id).word(" NM: ").text(d.name).word(" CD: ").dec(d.controller);
        out.word(" CH: ").dec(d.channel).word(" RT: ").dec(d.rt).word(" HD: ").dec(d.number);
        out.word(" FE: 0x").hex(features).word(" GS: ").letter(d.global_spare ? 'Y' : 'N');
        out.word(" SI: 0x").hex(d.size_sectors).word(" LS: 0x").hex(space.largest_free_sectors);
        out.word(" TS: 0x").hex(space.free_sectors).word(" MO: ").text(d.model);
        out.word(" SN: ").text(d.serial).word(" FW: ").text(d.firmware);
        out.word(" PT: 0x").hex(d.port_type).letter('\n');
    }
}

// What every layout record of an array shows alike.
struct ArrayFacts {
    // The OS device name: none for a hidden array, else the one the group
    // lists, else "Disk<derived_os_number>".
    bool hidden = false;
    const std::string* listed_os_name = nullptr;
    int derived_os_number = 0;
    const std::string* task_type = nullptr;  // null: NOT_ACTIVE
    ShortWord task_state = short_word("IDLE"), task_status = short_word("NONE");
    double percent = 0;
    int priority = 0;
    uint64_t copy_from = 0, copy_to = 0;
    uint32_t attributes = 0;
};

// `derived` is the array's derived OS device number, or -1 when it is
// still to be counted.
void array_facts(const SimModel& model, const SimArray& a, const Json* os_devices, int64_t now,
                 int derived, ArrayFacts& f) {
    f.hidden = a.hidden;
    if (!a.hidden) {
        if (os_devices != nullptr && os_devices->is_object()) {
            const auto found = os_devices->find(std::to_string(a.number));
            if (found != os_devices->end()) f.listed_os_name = &found->get_ref<const std::string&>();
        }
        if (f.listed_os_name == nullptr)
            f.derived_os_number = derived >= 0 ? derived : derived_os_device_number(model, a);
    }
    if (a.task) {
        f.task_type = &a.task->type;
        f.task_state = a.task->paused ? short_word("PAUSED") : short_word("ACTIVE");
        f.task_status = a.task->paused ? short_word("PAUSED") : short_word("RUNNING");
        f.percent = task_percent(*a.task, now);
        f.priority = a.task->priority;
        if (const SimArray* from = find_array(model, a.task->copy_from)) f.copy_from = from->id;
        if (const SimArray* to = find_array(model, a.task->copy_to)) f.copy_to = to->id;
    }
    f.attributes = (a.hidden ? kAttrHidden : 0u) | (a.scan ? kAttrScan : 0u);
}

void render_layout(const SimArray& a, const SimLayout& l, const ArrayFacts& f, int ld,
                   ConfigWriter& w) {
    Line out = w.line();
    out.word("LD: ").dec(ld).word(" ST: ").text(l.state.empty() ? a.state : l.state);
    out.word(" ID: 0x").hex(a.id).word(" NM: ").text(a.name).word(" OSN: ");
    if (f.hidden) {
        out.text(std::string_view());
    } else if (f.listed_os_name != nullptr) {
        out.text(*f.listed_os_name);
    } else {
        out.word(kDerivedOsDevicePrefix).dec(f.derived_os_number);  // never enclosed, never cut
    }
    out.word(" RT: 2 HD: ").dec(a.number).word(" SI: 0x").hex(layout_capacity(l));
    out.word(" 1ST: ").dec(l.first_count).word(" 2ND: ").dec(l.second_count);
    out.word(" CA: ").text(a.cache).word(" TY: ").text(l.raid_type);
    out.word(" GE: 0x1 TPST: ").word(f.task_state).word(" TPSI: NONE TPC: ").percent(f.percent);
    out.word(" TP: ").dec(f.priority).word(" TTY: ");
    if (f.task_type != nullptr) {
        out.text(*f.task_type);
    } else {
        out.word("NOT_ACTIVE");
    }
    out.word(" TST: ").word(f.task_status).word(" DS: ").dec(a.distributed_spare);
    out.word(" PRE: 0 AT: 0x").hex(f.attributes).word(" RC: ").dec(a.lock_count);
    out.word(" CF: 0x").hex(f.copy_from).word(" CT: 0x").hex(f.copy_to);
    out.word(" DP: ").text(a.display_name).letter('\n');
}

// The id of disk `number`, 0 when there is none. Disks are mostly listed
// by number from 1, so its place is looked at here before find_disk.
uint64_t disk_id(const SimModel& model, int number) {
    const size_t at = static_cast<size_t>(number) - 1;
    if (at < model.disks.size() && model.disks[at].number == number) return model.disks[at].id;
    const SimDisk* d = find_disk(model, number);
    return d != nullptr ? d->id : 0;
}

void render_elements(const SimModel& model, const SimLayout& l, ConfigWriter& w) {
    for (size_t e = 0; e < l.members.size(); ++e) {
        const SimMember& m = l.members[e];
        Line out = w.line();
        out.word("LE: ").dec(e).word(" RT: 1 HD: ").dec(m.disk);
        out.word(" ID: 0x").hex(disk_id(model, m.disk));
        out.word(" SO: 0x").hex(m.offset).word(" SS: 0x").hex(m.size).word(" DO: 0x0 DS: 0x0");
        if (!m.error.empty()) out.word(" ER: ").text(m.error);
        out.letter('\n');
    }
}

void render_spares(const SimModel& model, const SimArray& a, ConfigWriter& w) {
    for (size_t s = 0; s < a.spares.size(); ++s) {
        Line out = w.line();
        out.word("SP: ").dec(s).word(" RT: 1 HD: ").dec(a.spares[s]);
        out.word(" ID: 0x").hex(disk_id(model, a.spares[s])).letter('\n');
    }
}

// Whether the arrays are listed by number, each after a smaller one.
bool listed_by_number(const SimModel& model) {
    return std::adjacent_find(model.arrays.begin(), model.arrays.end(),
                              [](const SimArray& a, const SimArray& b) {
                                  return a.number >= b.number;
                              }) == model.arrays.end();
}

// Per array an LD: record per layout, each followed by its elements, and
// the dedicated spares after the first layout's elements.
//
// Arrays are mostly listed by number: then an array's derived OS device
// number counts the visible arrays listed before it, and is found as the
// arrays go by instead of by a pass over the group per array.
void render_arrays(const SimModel& model, const Json* os_devices, int64_t now, ConfigWriter& w) {
    const bool by_number = listed_by_number(model);
    int visible = 0;  // of the arrays before `a`
    int ld = 0;
    for (const SimArray& a : model.arrays) {
        const int derived = by_number ? visible : -1;
        visible += !a.hidden && !a.removed;
        if (a.removed) continue;           // off-line arrays are out of the configuration
        if (awaiting_rescan(a)) continue;  // a split-off half, until a rescan
        ArrayFacts facts;
        array_facts(model, a, os_devices, now, derived, facts);
        for (size_t li = 0; li < a.layouts.size(); ++li) {
            render_layout(a, a.layouts[li], facts, ld, w);
            render_elements(model, a.layouts[li], w);
            if (li == 0) render_spares(model, a, w);
        }
        ++ld;
    }
}

void render_all(const SimModel& model, const Json* os_devices, int64_t now, ConfigWriter& w) {
    render_controllers(model, w);
    render_disks(model, render_core(model, w), w);
    render_arrays(model, os_devices, now, w);
    w.line().word("Done:\n");
}

}  // namespace

std::string render_config(const SimModel& model, const Json* os_devices, int64_t now) {
    ConfigWriter w(expected_size(model));
    render_all(model, os_devices, now, w);
    return w.take();
}

void render_config(const SimModel& model, const Json* os_devices, int64_t now, char* buffer,
                   size_t size) {
    if (buffer == nullptr || size == 0) return;
    ConfigWriter w(buffer, size);
    render_all(model, os_devices, now, w);
    w.finish();
}

}  // namespace qzsim
