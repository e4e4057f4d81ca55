/*
 * Renders the state as Prometheus text and writes it atomically as qzadm.prom with mode 0644. The
 * export first reads every group afresh with SMART asked for.
 */
#include "stat/textfile.h"

#include "platform/output_file.h"
#include "stat/prometheus_output.h"

namespace {

constexpr char kTextfileName[] = "qzadm.prom";
constexpr unsigned kTextfileMode = 0644;

}  // namespace

bool write_stat_textfile(const char* directory, const StatState& state, std::string* error) {
    const std::string metrics = stat_prometheus(state);
    return write_file_atomically(directory, kTextfileName, metrics.data(), metrics.size(),
                                 kTextfileMode, error) != 0;
}

bool export_stat_textfile(const char* directory, std::string* error) {
    StatState state;
    StatRequest request;
    request.smart = true;  // the raw counts that the sector alert follows
    // The read's result is not checked, so the file is written whatever was read.
    read_stat_state(request, &state);
    return write_stat_textfile(directory, state, error);
}
