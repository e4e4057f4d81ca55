// qzfw-image: writes a firmware image of the simulated controller's format
// (sim/firmware.h), so that anyone can try an update:
//
//   qzfw-image [-v VERSION] [-m MODEL] [-s BYTES] [--corrupt] OUTPUT
//   qzfw-image --help
//
// VERSION defaults to 2.2.0.5, MODEL to QZ-8S300 (the default scenario's
// controller), BYTES (the whole image) to 262144, four frames. --corrupt
// changes one payload byte after the checksum was taken, so the controller
// answers with a checksum error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qz_stdout_check.h"
#include "sim/rules/firmware.h"

namespace {

struct Options {
    std::string version = "2.2.0.5";
    std::string model = "QZ-8S300";
    size_t bytes = 262144;
    bool corrupt = false;
    const char* output = nullptr;
};

constexpr char kUsage[] = "usage: qzfw-image [-v VERSION] [-m MODEL] [-s BYTES] [--corrupt] OUTPUT\n";

constexpr char kHelp[] =
    "\n"
    "Writes a firmware image for the simulated controller to OUTPUT, for\n"
    "qzadm -M -f OUTPUT.\n"
    "\n"
    "  -v VERSION  the image's firmware version (default 2.2.0.5)\n"
    "  -m MODEL    the controller model it fits (default QZ-8S300, the\n"
    "              default scenario's controller)\n"
    "  -s BYTES    the size of the whole image (default 262144, four frames)\n"
    "  --corrupt   spoil one byte after the checksum was taken, so that the\n"
    "              controller refuses the image\n"
    "  -h, --help  print this help\n";

int usage() {
    fprintf(stderr, "%s", kUsage);
    return 2;
}

int help() {
    printf("%s%s", kUsage, kHelp);
    return 0;
}

bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) return true;
    return false;
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "-v") == 0 && has_value) {
            o->version = argv[++i];
        } else if (strcmp(argv[i], "-m") == 0 && has_value) {
            o->model = argv[++i];
        } else if (strcmp(argv[i], "-s") == 0 && has_value) {
            char* end = nullptr;
            o->bytes = strtoull(argv[++i], &end, 10);
            if (*end != '\0' || o->bytes < qzsim::kFirmwareHeaderBytes + 1) return false;
        } else if (strcmp(argv[i], "--corrupt") == 0) {
            o->corrupt = true;
        } else if (argv[i][0] != '-' && o->output == nullptr) {
            o->output = argv[i];
        } else {
            return false;
        }
    }
    return o->output != nullptr;
}

}  // namespace

static int run(int argc, char** argv) {
    if (wants_help(argc, argv)) return help();
    Options o;
    if (!parse(argc, argv, &o)) return usage();
    std::vector<uint8_t> image = qzsim::build_firmware_image(o.version, o.model, o.bytes);
    if (o.corrupt) image[qzsim::kFirmwareHeaderBytes] ^= 0xFF;
    FILE* out = fopen(o.output, "wb");
    if (out == nullptr || fwrite(image.data(), 1, image.size(), out) != image.size() ||
        fclose(out) != 0) {
        fprintf(stderr, "qzfw-image: cannot write %s\n", o.output);
        return 1;
    }
    printf("%s: firmware %s for %s, %zu bytes, %u frames\n", o.output, o.version.c_str(),
           o.model.c_str(), image.size(), qzsim::firmware_frame_count(image.size()));
    return 0;
}

int main(int argc, char** argv) { return qz_finish_stdout("qzfw-image", run(argc, argv)); }
