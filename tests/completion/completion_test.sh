#!/usr/bin/env bash
# Drives the bash completion of qzadm as bash does (COMP_WORDS, COMP_CWORD,
# then the completion function) against the built qzadm on a scenario, and
# compares the offered words with the table below.
#
#   completion_test.sh QZADM_BINARY COMPLETION_SCRIPT
set -uo pipefail

qzadm_binary=$1
completion_script=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state
unset QZADM_LIBRARY QZADM_SIM_CALL_LOG
export QZADM_SIM_NOW=1700000000
mkdir -p "$work/bin" "$work/files"
ln -s "$qzadm_binary" "$work/bin/qzadm"
touch "$work/files/fw.qzf" "$work/files/notify.sh"

# shellcheck source=/dev/null
source "$completion_script"

failures=0

# One case: "NAME | WORDS | EXPECTED". The last of WORDS is the word being
# completed; _ stands for an empty word, @QZ@ for the built qzadm, @TMP@ for
# the scratch directory. EXPECTED lists the offered words in order.
run_case() {
    local name=$1 words=$2 expected=$3 word got
    COMP_WORDS=()
    for word in $words; do
        word=${word//@QZ@/$qzadm_binary}
        word=${word//@TMP@/$work}
        [[ $word == _ ]] && word=""
        COMP_WORDS+=("$word")
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qzadm
    got="${COMPREPLY[*]}"
    expected=${expected//@TMP@/$work}
    if [[ $got != "$expected" ]]; then
        printf 'FAIL %s\n  words:    %s\n  expected: %s\n  got:      %s\n' \
            "$name" "$words" "$expected" "$got"
        ((failures++))
    fi
}

# Runs every case of a table (read from standard input) on a fresh copy of a
# scenario ("default" for the simulator's built-in one).
run_table() {
    local scenario=$1 name words expected
    export QZADM_SIM_STATE=$work/scenario.json
    rm -f "$QZADM_SIM_STATE"
    [[ $scenario == default ]] || cp "$scenario" "$QZADM_SIM_STATE"
    while IFS='|' read -r name words expected; do
        name=$(echo $name)
        [[ -z $name || $name == \#* ]] && continue
        run_case "$name" "$(echo $words)" "$(echo $expected)"
    done
}

PATH=$work/bin:$PATH

# The default scenario: controller 0, disks 1 to 8, arrays 1 to 3.
set -f
run_table default <<'EOF'
commands                | @QZ@ _                        | -? --help -M --manage -C --create -CC --create-copy -D --delete -T --transform -S --split -F --follow -cg --controller-group
commands-by-prefix      | @QZ@ --c                      | --create --create-copy --controller-group
manage-short-prefix     | @QZ@ -M -r                    | -rs -rgs -rcv -rsc -ras
manage-long-prefix      | @QZ@ -M --check               | --check-start --check-end --check-bitmap-start --check-bitmap-end
used-switch-both-forms  | @QZ@ -M -q --array 1 -a       | -as -ags -at
manage-arrays           | @QZ@ -M -q -a _               | 1 2 3 \*
manage-disks            | @QZ@ -M -q -d _               | 1 2 3 4 5 6 7 8 \*
disk-list-goes-on       | @QZ@ -M -q -d 3 4             | 4
switch-after-list       | @QZ@ -M -q -d 3 -v            | -v
manage-controllers      | @QZ@ -M -q -ct _              | 0 \*
smart-logs              | @QZ@ -M -sg -d 1 -l _         | 0 1 2 3 4 5 \*
manage-cache-words      | @QZ@ -M -ca _                 | nc r w rw wr
create-cache-words      | @QZ@ -C -r5 -ca _             | r rw w nc
task-words              | @QZ@ -M -t _                  | pause resume remove
manage-smart-poll       | @QZ@ -M -sp _                 | on off
create-spare-disks      | @QZ@ -C -r1 -d 1 2 -sp _      | 1 2 3 4 5 6 7 8
priority                | @QZ@ -M -p 1                  | 1 10
free-value              | @QZ@ -C -r5 -s _              |
after-free-value        | @QZ@ -C -r5 -s 100 -n         | -ns -n
flash-file              | @QZ@ -M -f @TMP@/files/fw     | @TMP@/files/fw.qzf
copy-source-array       | @QZ@ -CC -a _                 | 1 2 3
copy-after-array        | @QZ@ -CC -a 1 -u              | -ul
delete-switches         | @QZ@ -D _                     | -a --array -na --no-ask -cg --controller-group
delete-arrays           | @QZ@ -D -a _                  | 1 2 3 \*
transform-array         | @QZ@ -T -r5 -a _              | 1 2 3
split-disks             | @QZ@ -S -a 1 -d _             | 1 2 3 4 5 6 7 8
follow-delay            | @QZ@ -F -d _                  |
follow-program-file     | @QZ@ -F -p @TMP@/files/no     | @TMP@/files/notify.sh
follow-switches         | @QZ@ -F -t                    | -tm
after-help              | @QZ@ -? _                     |
unknown-command         | @QZ@ -X _                     |
qzadm-from-path         | qzadm -D -a _                 | 1 2 3 \*
EOF

# Without a qzadm to ask, only the words that need none are offered. The
# PATH holds only the tools the test and the completion use, so that a qzadm
# installed on the machine (/usr/bin/qzadm from the package) is not found.
mkdir -p "$work/no-qzadm"
for tool in rm cp awk timeout; do
    ln -s "$(command -v "$tool")" "$work/no-qzadm/$tool"
done
PATH=$work/no-qzadm run_table default <<'EOF'
no-qzadm-numbers        | /nonexistent/qzadm -D -a _    | \*
no-qzadm-switches       | /nonexistent/qzadm -D -n      | -na
EOF

# Two groups: 3 (controllers 0 and 1, disks 1 and 2, array 1) and 5
# (controller 0, disks 4, 7 and 12, no array).
run_table "$here/two_groups.json" <<'EOF'
groups                  | @QZ@ -cg _                    | 3 5 \*
groups-after-command    | @QZ@ -M -q --controller-group _ | 3 5 \*
disks-of-all-groups     | @QZ@ -M -q -d _               | 1 2 4 7 12 \*
disks-of-one-group      | @QZ@ -M -q -cg 5 -d _         | 4 7 12 \*
group-before-command    | @QZ@ -cg 3 -M -q -ct _        | 0 1 \*
all-groups-quoted-star  | @QZ@ -M -q -cg \* -a _        | 1 \*
command-after-groups    | @QZ@ -cg 3 5 -D _             | -a --array -na --no-ask
EOF

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion cases passed"
