/*
 * Keeps the installed writer in one pointer; export_state calls it only when
 * state_export_directory returns a directory.
 */
#include "model/state_export.h"

#include "platform/environment.h"

namespace {

StateExportWriter installed_writer = nullptr;

}  // namespace

void install_state_export(StateExportWriter writer) { installed_writer = writer; }

const char* state_export_directory() {
    // Checked first, so a null writer is never called.
    if (installed_writer == nullptr) return nullptr;
    return environment_text("QZADM_TEXTFILE_DIR");
}

bool export_state(std::string* error) {
    const char* directory = state_export_directory();
    if (directory == nullptr) {
        *error = "no textfile directory";
        return false;
    }
    return installed_writer(directory, error);
}
