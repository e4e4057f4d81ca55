# Sourced by the test scripts: `stage TITLE` starts a stage, printing
# "== TITLE", and ends the one before it with the seconds it took, the
# processor seconds its programs used, and the machine's load average
# then (a busy machine explains a slow stage); `stage_end` ends the last
# one. stage_times holds a line for each stage ended, for a summary.
stage_times=()

# The processor seconds (user and system) of the programs this shell has
# waited for so far: cutime and cstime of /proc/PID/stat, in clock ticks.
children_cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d\n", ($14 + $15) / hz }' \
    "/proc/$$/stat"
}

stage_end() {
  [ -n "${stage_title:-}" ] || return 0
  local line
  line=$(printf '%5d s %6d cpu s  %s' "$((SECONDS - stage_started))" \
    "$(( $(children_cpu_seconds) - stage_cpu_started ))" "$stage_title")
  stage_times+=("$line")
  echo "-- $line (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  stage_title=""
}

stage() {
  stage_end
  stage_title=$1
  stage_started=$SECONDS
  stage_cpu_started=$(children_cpu_seconds)
  echo "== $1"
}
