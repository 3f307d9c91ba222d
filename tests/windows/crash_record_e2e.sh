#!/usr/bin/env bash
# A fault in a Windows program under Wine leaves a crash record that names the module and offset of the faulting
# instruction, which the program as built (with its debug data) turns into the faulting function and line, and
# what the instruction touched.
# Usage: crash_record_e2e.sh <crash_probe.exe> <addr2line> <objdump> <source folder>
set -euo pipefail

probe=$1
addr2line=$2
objdump=$3
source_dir=$4
e2e_name=kelvor-crash-record
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/../e2e/e2e_common.sh"
# shellcheck source=tests/windows/wine_e2e_common.sh
source "$(dirname "$0")/wine_e2e_common.sh"

# 1. The probe writes to address 0x10 and ends as a crashed program does.
make_prefix
status=0
"$wine" "$probe" >"$work/probe.log" 2>&1 || status=$?
((status != 0)) || fail "the crash probe ended with 0: $(cat "$work/probe.log")"
record=$(crash_log)
[[ -n $record ]] || fail "the crash probe left no record in the crash log"

# 2. The record names the access, the module and the offset.
place=$(sed -n 's/^received signal EXCEPTION_ACCESS_VIOLATION at \(crash_probe\.exe+0x[0-9a-f]*\) (writing address 0x10)$/\1/p' "$record")
[[ -n $place ]] || fail "the record names no module, offset and written address: $(cat "$record")"

# 3. The offset is from the module's base: with the base the program was linked for, addr2line finds the line.
image_base=$("$objdump" -p "$probe" | awk '$1 == "ImageBase" { print $2 }')
address=$(printf '0x%x' $((0x$image_base + ${place#*+})))
resolved=$(cd "$source_dir" && "$addr2line" -f -C -e "$probe" "$address")
[[ $resolved == *"write_to_a_bad_address"*$'\n'*"tests/windows/support/crash_probe.cpp:10"* ]] ||
    fail "$place (address $address) resolves to: $resolved"
echo "$(tail -n 1 "$record") -> $(echo "$resolved" | tr '\n' ' ')"
