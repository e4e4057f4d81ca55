// The SCSI port's inquiry reply (the adapter bus-info layout), decoded and
// built on plain byte buffers, apart from any platform call.
//
// Layout, little-endian, offsets from the start of the buffer:
//   0          NumberOfBuses (1 byte), 3 bytes padding
//   4 + 8*b    bus b: NumberOfLogicalUnits (1), InitiatorBusId (1), 2 padding,
//              InquiryDataOffset (4, at 8 + 8*b; 0: the bus has no units)
//   entry      PathId (1), TargetId (1), Lun (1), DeviceClaimed (1),
//              InquiryDataLength (4), NextInquiryDataOffset (4; 0 ends the
//              chain), then the unit's standard INQUIRY data from offset 12.
#pragma once

#include <cstddef>
#include <cstdint>

// Room of the buffer into which the port's inquiry reply is read; a reply
// that needs more makes the request fail.
constexpr size_t kInquiryReplyRoom = 1024;

constexpr size_t kInquiryEntryHeaderBytes = 12;
constexpr size_t kInquiryDataBytes = 36;      // standard INQUIRY data, as built
constexpr size_t kInquiryVendorOffset = 20;   // INQUIRY bytes 8-15
constexpr size_t kInquiryArrayNumberOffset = 34;  // INQUIRY bytes 22-23
// The part of an entry that the decoding reads: the header and the INQUIRY
// data up to the end of the array number. An entry is read only where these
// bytes lie wholly inside the reply.
constexpr size_t kInquiryEntryReadBytes = kInquiryArrayNumberOffset + 2;

// The array number of the Velmonta unit at (path_id, target_id, lun) in the
// first `length` bytes of `buffer`, or 0 when no unit matches. Buses are
// searched in index order and entries in chain order; the first match wins.
// An offset that leaves no whole entry inside the buffer ends that chain, a
// bus table running past the buffer ends the walk, and a chain is followed
// for at most length / kInquiryEntryReadBytes entries, so a chain that
// points back on itself ends instead of looping.
int find_array_in_inquiry_data(const uint8_t* buffer, size_t length, uint8_t path_id,
                               uint8_t target_id, uint8_t lun);

// One logical unit for build_inquiry_data. Vendor and product are copied
// into the 8- and 16-character INQUIRY fields, padded with spaces; longer
// texts are cut at the field's width.
struct InquiryUnit {
    uint8_t bus;  // index into the bus table; must be below the bus count
    uint8_t path_id;
    uint8_t target_id;
    uint8_t lun;
    const char* vendor;
    const char* product;
};

// Writes the reply for `bus_count` buses holding `units` into `buffer`:
// the bus table, then each bus's entries in list order, chained, each
// entry 12 + 36 bytes. Returns the number of bytes used; 0 when the reply
// doesn't fit in `room`, when bus_count is outside 0..255, or when a unit
// names a bus outside the table (nothing useful is left in the buffer then).
size_t build_inquiry_data(int bus_count, const InquiryUnit* units, int unit_count,
                          uint8_t* buffer, size_t room);
