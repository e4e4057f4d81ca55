// Fuzzes the SCSI port's inquiry reply decoder with arbitrary replies, and
// checks that a reply built from arbitrary units is decoded back.
//
// Input: path id, target id, lun, then the reply's bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/inquiry.h"

namespace {

// Units from the input, four bytes each (bus, path id, target id, lun),
// every one a Velmonta unit whose array number is its place in the list.
void check_round_trip(const uint8_t* data, size_t size) {
    const int bus_count = data[0] % 4 + 1;
    std::vector<InquiryUnit> units;
    std::vector<std::array<char, 17>> products(size / 4 < 40 ? size / 4 : 40);
    for (size_t i = 0; i < products.size(); ++i) {
        const uint8_t* u = data + 4 * i;
        snprintf(products[i].data(), products[i].size(), "ARRAY %02zu", i + 1);
        units.push_back({static_cast<uint8_t>(u[0] % bus_count), u[1], u[2], u[3], "VELMONTA",
                         products[i].data()});
    }
    if (units.empty()) return;
    std::vector<uint8_t> reply(kInquiryReplyRoom * 4);
    size_t used = build_inquiry_data(bus_count, units.data(), static_cast<int>(units.size()),
                                     reply.data(), reply.size());
    if (used == 0) return;
    reply.resize(used);  // exactly the reply: a read beyond it is caught
    const InquiryUnit& first = units[0];
    const int found = find_array_in_inquiry_data(reply.data(), reply.size(), first.path_id,
                                                 first.target_id, first.lun);
    if (found < 1 || found > static_cast<int>(units.size())) abort();
    const InquiryUnit& match = units[static_cast<size_t>(found - 1)];
    if (match.path_id != first.path_id || match.target_id != first.target_id ||
        match.lun != first.lun)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::vector<uint8_t> reply(data + 3, data + size);
    find_array_in_inquiry_data(reply.data(), reply.size(), data[0], data[1], data[2]);
    check_round_trip(data, size);
    return 0;
}
