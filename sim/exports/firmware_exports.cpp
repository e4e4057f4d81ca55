// The firmware exports and the update they keep between Init, the frames
// and Finish, within one process; and the controllers' serial numbers an
// update names.
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/exports/call_engine.h"
#include "sim/exports/encoders.h"
#include "sim/exports/exports.h"
#include "sim/rules/firmware.h"

namespace qzsim {

namespace {

// Firmware update in progress: the library keeps it between Init, the
// frames and Finish, within one process.
struct FirmwareUpdate {
    bool active = false;
    int64_t group_id = -1;
    uint64_t serial = 0;
    uint32_t frames = 0;
    uint32_t done = 0;
    std::string version;
} g_firmware;

// Init's check of an image for the controller with `serial`: one that no
// controller has is refused like an image for another model.
int check_controller_image(const SimModel& model, uint64_t serial, const void* image,
                           uint32_t bytes) {
    for (const SimController& ctl : model.controllers)
        if (ctl.serial == serial)
            return check_firmware_image(static_cast<const uint8_t*>(image), bytes, ctl.model);
    return kFirmwareOtherModel;
}

// The controllers' serial numbers of a raw configuration text: the CSN:
// value of the CD: record with the given number.
uint64_t raw_controller_serial(const Json& group, int controller) {
    const Json& t = group["config_text"];
    std::string text = t.is_string() ? t.get<std::string>() : t[0].get<std::string>();
    size_t pos = 0;
    const std::string key = "CD: " + std::to_string(controller) + " ";
    while ((pos = text.find(key, pos)) != std::string::npos) {
        size_t csn = text.find("CSN: ", pos);
        if (csn == std::string::npos) return 0;
        return strtoull(text.c_str() + csn + 5, nullptr, 16);
    }
    return 0;
}

}  // namespace

}  // namespace qzsim

using namespace qzsim;

extern "C" {

uint64_t KX_FindControllerSerialNumber(ControllerGroup* g, int controller) {
    CallLog log("KX_FindControllerSerialNumber", g);
    log.arg(controller);
    uint64_t serial = 0;
    bool have_serial = false;
    int64_t result = group_call(
        log.fn(), g,
        [&](const Json& e) {
            if (e.contains("serial")) have_serial = json_u64(e["serial"], &serial);
        },
        [&](Call& c) -> int64_t {
            if (c.raw()) {
                serial = raw_controller_serial(*c.group, controller);
            } else {
                for (const SimController& ctl : c.model->controllers)
                    if (ctl.number == controller) serial = ctl.serial;
            }
            have_serial = true;
            return 0;
        });
    // The function answers with the serial number itself; a scripted entry
    // without "serial" answers with its "result".
    uint64_t answer = have_serial ? serial : static_cast<uint64_t>(result);
    log.result_u(answer);
    return answer;
}

int KX_ApiReadFirmwareFileVersion(const void* image, char* version32) {
    CallLog log("KX_ApiReadFirmwareFileVersion");
    log.null().null();
    return logged_plain_call(
        log, -1,
        [&](const Json& e) {
            if (e.contains("version")) copy_text(version32, 32, e["version"].get<std::string>());
        },
        [&](Call& c) -> int64_t {
            // In raw mode the call succeeds whatever the image holds.
            const int64_t refused = c.raw() ? 1 : 0;
            if (version32 == nullptr) return refused;
            // The caller's image buffer is at least as large as the header.
            std::string version;
            if (!firmware_image_version(static_cast<const uint8_t*>(image), &version)) {
                copy_text(version32, 32, "Unknown");
                return refused;
            }
            copy_text(version32, 32, version);
            return 1;
        });
}

int KX_ApiUpdateFirmwareInit(ControllerGroup* g, const void* image, uint32_t image_bytes,
                             uint64_t serial, int a5, uint32_t* frame_count) {
    CallLog log("KX_ApiUpdateFirmwareInit", g);
    log.null().arg_u(image_bytes).arg_u(serial).arg(a5).null();
    g_firmware = FirmwareUpdate();
    const uint32_t frames = firmware_frame_count(image_bytes);
    return logged_group_call(
        log, g,
        [&](const Json& e) {
            uint32_t n = frames;
            if (e.contains("frames")) n = static_cast<uint32_t>(e["frames"].get<int64_t>());
            if (frame_count != nullptr) *frame_count = n;
            int64_t r = e.contains("result") ? e["result"].get<int64_t>() : 1;
            if (r == 1) g_firmware = {true, g->group_id, serial, n, 0, ""};
        },
        [&](Call& c) -> int64_t {
            // Raw mode keeps no update: only the group, whose scripts the
            // frames and the finish answer from.
            if (c.raw()) {
                if (frame_count != nullptr) *frame_count = frames;
                g_firmware.group_id = g->group_id;
                return 1;
            }
            int check = check_controller_image(*c.model, serial, image, image_bytes);
            if (check != kFirmwareAccepted) return check;
            if (frame_count != nullptr) *frame_count = frames;
            std::string version;
            firmware_image_version(static_cast<const uint8_t*>(image), &version);
            g_firmware = {true, g->group_id, serial, frames, 0, version};
            return 1;
        });
}

// A frame that a script answers with 1 counts as sent. In raw mode an
// unscripted frame answers 1 and counts nothing.
int KX_ApiUpdateFirmwareFrame(void) {
    CallLog log("KX_ApiUpdateFirmwareFrame");
    return logged_plain_call(
        log, g_firmware.group_id,
        [&](const Json& e) {
            const int64_t r = e.contains("result") ? e["result"].get<int64_t>() : 1;
            if (r == 1 && g_firmware.active && g_firmware.done < g_firmware.frames)
                ++g_firmware.done;
        },
        [&](Call& c) -> int64_t {
            if (c.raw()) return 1;
            // 7: the API was called too many times.
            if (!g_firmware.active || g_firmware.done >= g_firmware.frames) return 7;
            ++g_firmware.done;
            return 1;
        });
}

int KX_ApiUpdateFirmwareFinish(void) {
    CallLog log("KX_ApiUpdateFirmwareFinish");
    return logged_plain_call(log, g_firmware.group_id, nullptr, [&](Call& c) -> int64_t {
        if (c.raw()) {
            g_firmware = FirmwareUpdate();
            return 1;
        }
        // 7: too few frame calls before the finish.
        bool complete = g_firmware.active && g_firmware.done >= g_firmware.frames;
        if (complete && c.model != nullptr && !g_firmware.version.empty()) {
            for (SimController& ctl : c.model->controllers) {
                if (ctl.serial == g_firmware.serial) {
                    ctl.bios = g_firmware.version;
                    c.model_changed = true;
                }
            }
        }
        g_firmware = FirmwareUpdate();
        return complete ? 1 : 7;
    }, Access::kChange);
}

}  // extern "C"
