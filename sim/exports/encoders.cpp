/*
 * Moves text and numbers between the simulator's strings and the raw buffers of the exported C
 * calls. It covers bounded reads of possibly unterminated fields, NUL-terminated copies cut to the
 * caller's room, little-endian 64-bit stores, hex decoding, UTF-8 to UTF-16LE and back, and the
 * 80-byte name slots. read_create_request uses slot_name to turn a call's name tables into a
 * CreateRequest. The functions share no state.
 */
#include "sim/exports/encoders.h"

#include <algorithm>
#include <cstring>

#include "sim/exports/call_log.h"

namespace qzsim {

std::string bounded_text(const char* text, size_t room) {
    return text != nullptr ? std::string(text, strnlen(text, room)) : std::string();
}

bool copy_text(char* buffer, int64_t room, const std::string& text) {
    if (buffer == nullptr || room <= 0) return false;
    // One byte is kept for the NUL: room 1 writes only the terminator, and room 5 with "abcdef"
    // writes "abcd".
    size_t n = std::min(text.size(), static_cast<size_t>(room - 1));
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

void put_u64_le(void* record, size_t offset, uint64_t value) {
    if (record == nullptr) return;
    uint8_t* p = static_cast<uint8_t*>(record) + offset;
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_hex(void* data, int64_t room, const std::string& hex) {
    if (data == nullptr) return;
    uint8_t* p = static_cast<uint8_t*>(data);
    // Two hex digits make one output byte, and a trailing odd digit is ignored. No more than room
    // bytes are written, so "0aff1" with room 8 writes 0x0a, 0xff.
    for (size_t i = 0; i + 1 < hex.size() && static_cast<int64_t>(i / 2) < room; i += 2)
        p[i / 2] = static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
}

std::string slot_name(const char* table, int index) {
    if (table == nullptr) return "";
    const char* p = table + static_cast<size_t>(index) * kNameSlot;
    return std::string(p, strnlen(p, kNameSlot));
}

void put_wide(void* buffer, int64_t units, const std::string& text) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t used = 0;
    auto put = [&](uint16_t u) {
        out[2 * used] = static_cast<uint8_t>(u & 0xFF);
        out[2 * used + 1] = static_cast<uint8_t>(u >> 8);
        ++used;
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= text.size();
            // For a len-byte sequence the lead byte carries 7-len payload bits: 0x7F>>2 keeps 5
            // bits of 110xxxxx, >>3 keeps 4, and >>4 keeps 3.
            uint32_t v = c & (0x7F >> len);
            for (size_t k = 1; ok && k < len; ++k) {
                unsigned char cc = static_cast<unsigned char>(text[i + k]);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            // On a truncated sequence, a bad continuation byte or a value above U+10FFFF, only the
            // lead byte is consumed and cp stays U+FFFD.
            if (ok && v <= 0x10FFFF)
                cp = v;
            else
                len = 1;
        }
        i += len;
        int need = cp > 0xFFFF ? 2 : 1;
        // One unit stays reserved for the terminating zero. A character that needs a surrogate
        // pair but has room for only one unit stops the copy, so half a pair is never written.
        if (used + need > units - 1) break;
        if (cp > 0xFFFF) {
            // U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD83D and the low unit
            // 0xDE00.
            cp -= 0x10000;
            put(static_cast<uint16_t>(0xD800 | (cp >> 10)));
            put(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            put(static_cast<uint16_t>(cp));
        }
    }
    put(0);
}

void narrow_copy(char* destination, const void* wide_source) {
    if (destination == nullptr || wide_source == nullptr) return;
    // Reads stay ahead of writes (two or four bytes read per byte written),
    // so destination may be the source buffer itself.
    const uint8_t* src = static_cast<const uint8_t*>(wide_source);
    size_t in = 0, out = 0;
    for (;;) {
        uint16_t u = static_cast<uint16_t>(src[in] | (src[in + 1] << 8));
        in += 2;
        if (u == 0) break;
        // A high surrogate followed by a low one is one character, so both units are consumed and
        // a single '?' is written.
        if (u >= 0xD800 && u <= 0xDBFF) {
            uint16_t low = static_cast<uint16_t>(src[in] | (src[in + 1] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) in += 2;
        }
        destination[out++] = u < 0x80 ? static_cast<char>(u) : '?';
    }
    destination[out] = '\0';
}

bool read_create_request(int type_code, int disk_count, int spare_count, int set_count,
                         int disks_per_set, const char* disk_names, const char* spare_names,
                         int d_spare, CreateRequest* r) {
    if (disk_names == nullptr || disk_count < 1 || disk_count > 256 || spare_count < 0 ||
        spare_count > 4 || (spare_count > 0 && spare_names == nullptr))
        return false;
    r->type_code = type_code;
    r->set_count = set_count;
    r->disks_per_set = disks_per_set;
    for (int i = 0; i < disk_count; ++i) r->disks.push_back(slot_name(disk_names, i));
    for (int i = 0; i < spare_count; ++i) r->spares.push_back(slot_name(spare_names, i));
    r->d_spare = d_spare != 0;
    return true;
}

}  // namespace qzsim
