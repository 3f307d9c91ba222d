#!/usr/bin/env bash
# The programs name our sources by their path in the repository and hold no folder of the machine that built
# them: fails, with the first few findings, when a program holds the source folder's absolute path.
# Usage: check_no_source_path.sh <source folder> <program> ...
set -euo pipefail

source_dir=$1
shift
status=0
for program in "$@"; do
    found=$(grep -a -o -F "$source_dir" "$program" | wc -l || true)
    if ((found > 0)); then
        echo "FAIL: $program holds the source folder $source_dir $found times, as in:" >&2
        strings -a "$program" | grep -F "$source_dir" | head -n 5 >&2
        status=1
    else
        echo "$program holds no path under $source_dir"
    fi
done
exit "$status"
