/*
 * Holds the built-in scenario as a raw JSON literal and hands it out parsed and as preset text.
 * default_scenario parses the literal once, on its first call, and every later call returns that
 * same document. default_scenario_text serialises that document again instead of returning the
 * literal, so the preset file's layout follows the serializer rather than the literal's own
 * spacing. Derived sizes fit the disks: the RAID5 members take 781248512 sectors from offset 0 of
 * D3 to D5, and the RAID0 stripe on D3 and D4 starts at 781248512 and runs 99999744 sectors to
 * 881248256, under their 976773168.
 */
#include "sim/state/default_scenario.h"

namespace qzsim {

namespace {

// A small file server: a mirrored system volume, a RAID5 data array in the
// middle of a consistency check, a hidden scratch stripe in the space the
// RAID5 left free, a dedicated and a global spare, and a new disk that has
// not been initialised. Sizes are the real sector counts of such disks.
// The check's start is given relative to the moment the file is created,
// so a fresh scenario always shows it running.
const char kDefaultScenario[] = R"json({
  "format": 1,
  "core_instances_result": 1,
  "system_array": 1,
  "platform_fails": false,
  "drivers": { "qzraid.sys": "5.2.0.17", "tdraid.sys": "3.1.0.2" },
  "computer_name": "FILESERVER1",
  "event_log_device": true,
  "event_log": [],
  "groups": [
    {
      "group_id": 1,
      "machine": ".",
      "core_name": "Core1",
      "events": [],
      "results": {},
      "buffers": {},
      "stats_text": "Controller 0 (QZ-8S300) statistics\n  Uptime: 12 days 04:17:33\n  Commands: 48211967 read, 21730455 write\n  Sectors: 3851109328 read, 1530772904 write\n  Errors: 0 parity, 0 media, 2 retried\n",
      "os_devices": {},
      "seed": 20240611,
      "next_event_sequence": 1,
      "core_id": "0x2000001d2a004201",
      "controllers": [
        { "number": 0, "model": "QZ-8S300", "name": "QZ-8S300 SATA RAID Controller",
          "bus": "PCI", "bios": "2.1.0.17", "serial": "0x00005a17c0de4201",
          "max_mb": 2097119, "ports": 8, "vendor_id": "0x1d2a", "device_id": "0x0830" }
      ],
      "disks": [
        { "number": 1, "name": "D1", "id": "0x5000c5000a3b1c01", "channel": 0,
          "size_sectors": 312581808, "model": "VX160AS2", "serial": "5RA1Q0XG",
          "firmware": "3.AAD", "port_type": "0x202" },
        { "number": 2, "name": "D2", "id": "0x5000c5000a3b1c02", "channel": 1,
          "size_sectors": 312581808, "model": "VX160AS2", "serial": "5RA1Q1MB",
          "firmware": "3.AAD", "port_type": "0x202" },
        { "number": 3, "name": "D3", "id": "0x5000c5000a3b1c03", "channel": 2,
          "size_sectors": 976773168, "model": "VX500AS3-NCQ", "serial": "9QG3CZ41",
          "firmware": "KA3B", "port_type": "0x202", "smart_poll": true },
        { "number": 4, "name": "D4", "id": "0x5000c5000a3b1c04", "channel": 3,
          "size_sectors": 976773168, "model": "VX500AS3-NCQ", "serial": "9QG3D0P7",
          "firmware": "KA3B", "port_type": "0x202", "smart_poll": true },
        { "number": 5, "name": "D5", "id": "0x5000c5000a3b1c05", "channel": 4,
          "size_sectors": 976773168, "model": "VX500AS3-NCQ", "serial": "9QG3D1AA",
          "firmware": "KA3B", "port_type": "0x202", "smart_poll": true },
        { "number": 6, "name": "D6", "id": "0x5000c5000a3b1c06", "channel": 5,
          "size_sectors": 976773168, "model": "VX500AS3-NCQ", "serial": "9QG3D2TE",
          "firmware": "KA3C", "port_type": "0x202", "write_cache": false },
        { "number": 7, "name": "D7", "id": "0x5000cca00b71e207", "channel": 6,
          "size_sectors": 585937500, "model": "TR300SAS-15K", "serial": "J8W2KX0N0000",
          "firmware": "0004", "port_type": "0x10002", "global_spare": true },
        { "number": 8, "name": "D8", "id": "0x5000c5000a3b1c08", "channel": 7, "type": "Unknown",
          "size_sectors": 625142448, "model": "VX320AS1", "serial": "6VM0B8ZR",
          "firmware": "2.01", "port_type": "0x101", "write_cache": false, "read_cache": false }
      ],
      "arrays": [
        { "number": 1, "id": "0x2e5f7a1d9c3b0101", "name": "LD1", "display_name": "SYSTEM",
          "cache": "RW",
          "layouts": [
            { "raid_type": "RAID1", "first_count": 1, "second_count": 2,
              "members": [ { "disk": 1, "offset": 0, "size": 312578048 },
                           { "disk": 2, "offset": 0, "size": 312578048 } ] } ] },
        { "number": 2, "id": "0x2e5f7a1d9c3b0202", "name": "LD2", "display_name": "DATA",
          "cache": "RW", "scan": true, "spares": [6],
          "layouts": [
            { "raid_type": "RAID5", "first_count": 1, "second_count": 3,
              "members": [ { "disk": 3, "offset": 0, "size": 781248512 },
                           { "disk": 4, "offset": 0, "size": 781248512 },
                           { "disk": 5, "offset": 0, "size": 781248512 } ] } ],
          "task": { "type": "CHECK", "priority": 50, "started_ago": 600, "duration": 5400 } },
        { "number": 3, "id": "0x2e5f7a1d9c3b0303", "name": "LD3", "display_name": "SCRATCH",
          "cache": "W", "hidden": true,
          "layouts": [
            { "raid_type": "RAID0", "first_count": 2, "second_count": 1,
              "members": [ { "disk": 3, "offset": 781248512, "size": 99999744 },
                           { "disk": 4, "offset": 781248512, "size": 99999744 } ] } ] }
      ]
    }
  ]
})json";

}  // namespace

// Returns a reference to one shared document; callers copy it before changing anything.
const Json& default_scenario() {
    // A function-local static is initialised once, even when the first calls race, so the literal
    // is parsed a single time per process.
    static const Json doc = Json::parse(kDefaultScenario);
    return doc;
}

// dump(2) indents by two spaces and expands the literal's one-line objects, so the preset holds
// this text, with a final line feed, and not the literal byte for byte.
std::string default_scenario_text() { return default_scenario().dump(2) + "\n"; }

}  // namespace qzsim
