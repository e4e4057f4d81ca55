// Firmware update. The image file is opened and read anew for each
// controller; the library keeps the update's state between Init, the
// frames and Finish, so the tool passes nothing but the calls themselves.

#include "manage/firmware.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/group_context.h"
#include "text/console.h"
#include "platform/host.h"
#include "platform/warning.h"
#include "platform/kx_api.h"

namespace {

constexpr int kInvalidImage = 21;
constexpr int kInvalidChecksum = 72;
constexpr int kWrongControllerType = 73;
constexpr int kApiCalledTooOften = 7;

// The image as read from its file.
struct Image {
    uint8_t* bytes = nullptr;  // kFlashImageRoom bytes from the heap
    size_t length = 0;
    char version[32] = {};
};

// Reads the whole image file into `image`; prints the reason and returns
// false when it can't be opened or read, or holds more than the image's
// room (a longer image is refused instead of being cut).
bool read_image(const char* file_name, Image* image) {
    memset(image->bytes, 0, kFlashImageRoom);
    image->length = 0;
    size_t file_size = 0;
    const char* kind = "";
    int read = host::operations.read_file(file_name, image->bytes, kFlashImageRoom, &file_size,
                                          &kind);
    if (read == host::kFileMissing) {
        qz_printf("Error: Could not open flash image file <%s>\n", file_name);
        return false;
    }
    if (read == host::kFileNotRegular) {
        qz_printf("Error: Could not read flash image file <%s>\n", file_name);
        qz_warn("%s is %s, not a regular file", file_name, kind);
        return false;
    }
    if (file_size > kFlashImageRoom) {
        qz_printf("Error: Flash image file <%s> is larger than %zu bytes\n", file_name,
                  kFlashImageRoom);
        return false;
    }
    if (file_size == 0) {
        qz_printf("Error: Could not read flash image file <%s>\n", file_name);
        return false;
    }
    image->length = file_size;
    return true;
}

void print_banner(const ManageRequest* request, Image* image) {
    kx::KX_ApiReadFirmwareFileVersion(image->bytes, image->version);
    image->version[sizeof image->version - 1] = '\0';
    qz_printf("*************************************************\n");
    qz_printf("*                                               *\n");
    qz_printf("*  WARNING! Please do not stop qzadm or reboot  *\n");
    qz_printf("*  while the update is in progress.             *\n");
    qz_printf("*                                               *\n");
    qz_printf("*************************************************\n");
    qz_printf("\nUpdating %d controller(s) with firmware version <%s>\n\n", request->controller_count,
              image->version);
}

bool all_controllers_present(const ManageRequest* request) {
    const ConfigSnapshot* s = request->snapshot;
    for (int i = 0; i < request->controller_count && i < kManageMaxControllers; ++i) {
        bool found = false;
        for (int c = 0; c < s->controller_count && c < kMaxControllers; ++c)
            found = found || s->controllers[c].number == request->controllers[i];
        if (!found) {
            qz_printf("controller %d not found\n", request->controllers[i]);
            return false;
        }
    }
    return true;
}

// What became of one controller.
enum class Outcome { kUpdated, kFailed, kStop };

// An Init refusal: a bad image or checksum stops the update, a mismatched
// image or another error only fails this controller.
Outcome init_refused(int result, const char* file_name) {
    if (result == kInvalidImage) {
        qz_printf("\tFlash Fail!\nError: Invalid flash image - %s\n", file_name);
        return Outcome::kStop;
    }
    if (result == kInvalidChecksum) {
        qz_printf("\tFlash Fail!\nError: Invalid file checksum - %s\n", file_name);
        return Outcome::kStop;
    }
    if (result == kWrongControllerType)
        qz_printf("\tFlash Fail!\nError: Specified firmware image does not match controller type\n");
    else
        qz_printf("\tFlash Fail!\nError updating flash - Error: %d\n", result);
    return Outcome::kFailed;
}

struct FrameMessage {
    int result;
    const char* text;
};

const FrameMessage kFrameMessages[] = {
    {8, "\tFlash Fail!\nError: Handle to the core is invalid\n"},
    {3, "\tFlash Fail!\nError: I/O failure writing to the controller\n"},
    {38, "\tFlash Fail!\nError: Config write command has an invalid generation number\n"},
    {kApiCalledTooOften, "\tFlash Fail!\nError: Invalid API call - called API too many times\n"},
};

void print_frame_failure(int result) {
    for (const FrameMessage& m : kFrameMessages) {
        if (m.result == result) {
            qz_print_text(m.text);
            return;
        }
    }
    qz_printf("\tFlash Fail!\nError updating flash - Error: %d\n", result);
}

// Sends every frame with its progress line; false after a failed frame.
bool send_frames(int controller, uint32_t frame_count) {
    for (uint32_t i = 0; i < frame_count; ++i) {
        const uint64_t percent = 100 * (static_cast<uint64_t>(i) + 1) / frame_count;
        qz_printf("\rUpdating Controller %d: [%d%%]", controller, static_cast<int>(percent));
        fflush(qz_out);
        const int result = kx::KX_ApiUpdateFirmwareFrame();
        if (result != kKxSuccess) {
            print_frame_failure(result);
            return false;
        }
    }
    return true;
}

// Only a Finish of 1 is a success; any other result ends the update.
bool finish_update() {
    const int result = kx::KX_ApiUpdateFirmwareFinish();
    if (result == kKxSuccess) {
        qz_printf("\tSuccess!");
        return true;
    }
    if (result == kApiCalledTooOften)
        qz_printf("\tFlash Fail!\nError: Invalid API call - called API too few times\n");
    else
        qz_printf("\tFlash Fail!\nError updating flash - Error: %d\n", result);
    return false;
}

Outcome write_image(int controller, uint64_t serial, const Image& image, const char* file_name) {
    qz_printf("\rUpdating Controller %d: [0%%]", controller);
    uint32_t frame_count = 0;
    const int init = kx::KX_ApiUpdateFirmwareInit(current_group_record(), image.bytes,
                                                  static_cast<uint32_t>(image.length), serial, 1,
                                                  &frame_count);
    if (init != kKxSuccess) return init_refused(init, file_name);
    if (!send_frames(controller, frame_count)) return Outcome::kStop;
    return finish_update() ? Outcome::kUpdated : Outcome::kStop;
}

Outcome update_controller(const ManageRequest* request, int position, Image* image) {
    const int controller = request->controllers[position];
    const uint64_t serial = kx::KX_FindControllerSerialNumber(current_group_record(), controller);
    // The image is read anew for every controller.
    if (!read_image(request->flash_file_name, image)) return Outcome::kStop;
    if (position == 0) print_banner(request, image);
    const Outcome outcome = write_image(controller, serial, *image, request->flash_file_name);
    if (outcome != Outcome::kStop) qz_printf("\n");
    return outcome;
}

struct UpdateTally {
    bool any_failed = false;
    bool any_updated = false;
};

// Works through the listed controllers; false when the update stopped.
bool update_controllers(const ManageRequest* request, Image* image, UpdateTally* tally) {
    for (int i = 0; i < request->controller_count && i < kManageMaxControllers; ++i) {
        const Outcome outcome = update_controller(request, i, image);
        if (outcome == Outcome::kStop) return false;
        if (outcome == Outcome::kFailed) tally->any_failed = true;
        if (outcome == Outcome::kUpdated) tally->any_updated = true;
    }
    return true;
}

}  // namespace

int flash_firmware(const ManageRequest* request) {
    Image image;
    image.bytes = static_cast<uint8_t*>(malloc(kFlashImageRoom));
    if (image.bytes == nullptr) return 0;
    bool walked = false;
    UpdateTally tally;
    if (request->controller_count == 0)
        qz_printf("no controller(s) specified, use --controller or -ct\n");
    else
        walked = all_controllers_present(request) && update_controllers(request, &image, &tally);
    if (walked)
        qz_printf(tally.any_failed ? "\n\nNot all Controller(s) updated successfully\n\n"
                                   : "\n\nController(s) updated successfully\n\n");
    free(image.bytes);
    // An update that reached every controller but updated none did nothing.
    return walked && tally.any_updated ? 1 : 0;
}
