#!/usr/bin/env bash
# Checks man pages with groff, every warning enabled: a page passes only
# when groff has nothing to say about it.
#
#   scripts/check-man.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || status=1
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "man pages clean: $*"
exit "$status"
