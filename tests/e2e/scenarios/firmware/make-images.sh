#!/usr/bin/env bash
# Writes the firmware images of the end-to-end cases with the repository's
# image tool (build/qzfw-image, built by `ninja -C build qzfw-image`).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${QZFW_IMAGE:-$here/../../../../build/qzfw-image}"
cd "$here"
"$tool" -s 262144 good_4_frames.qzf
"$tool" -v 2.2.1.0 -s 150000 good_3_frames.qzf
"$tool" -m QZ-4400 other_model.qzf
"$tool" --corrupt corrupted.qzf
"$tool" -v 2.3.0.0 -s 2097152 exactly_2mib.qzf
"$tool" -s 2097153 over_2mib.qzf
printf 'not a firmware image\n' > not_an_image.qzf
: > empty.qzf
