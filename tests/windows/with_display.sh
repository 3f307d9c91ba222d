#!/usr/bin/env bash
# Runs a command with a virtual X server of its own as DISPLAY, for Windows programs under Wine that make
# windows, which Wine cannot make without a display. Gives the command's exit code.
# Usage: with_display.sh [--screen WIDTHxHEIGHT] <command> [argument...]
set -euo pipefail

if [[ ${1:-} == --screen ]]; then
    display_size=$2
    shift 2
fi
e2e_name=kelvor-display
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/../e2e/e2e_common.sh"
start_display
status=0
"$@" || status=$?
exit "$status"
