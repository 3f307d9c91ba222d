#!/usr/bin/env bash
# Second starts of the desktop program under a virtual X server of its own. A start that comes while a
# hidden first start is still setting up, a few milliseconds to a third of a second after it, is handed
# over and ends with 0, and the running instance shows its window once it has one. Callers that connect
# to the instance's socket and say nothing, or trickle, hold up no start.
# Usage: second_start_e2e.sh <kelvor>
set -euo pipefail

kelvor=$1
e2e_name=kelvor-second-start
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"
start_display
use_own_folders

socket="$XDG_DATA_HOME/com.quorvane.kelvor/com.quorvane.kelvor.socket"

# Starts the program in the background; $last is its process id.
launch() {
    "$kelvor" "$@" >>"$work/kelvor.log" 2>&1 &
    last=$!
    started+=("$last")
}

either_ended() { ! running "$1" || ! running "$2"; }

# 1. Two starts, the second $1 seconds after a hidden first, with the second's arguments after it. The
#    one that claims the instance first runs on; with starts this close that is not always the one
#    started first, as the program takes longer to load than the gap. The other hands over and ends
#    with 0, and the window is shown: by the plain start itself, or by the hand-over, which for two
#    hidden starts is the only way it can appear.
start_two() {
    local delay=$1
    shift
    local case="a hidden start and \"kelvor $*\" ${delay}s after it"
    launch --hidden
    local first=$last
    sleep "$delay"
    launch "$@"
    local second=$last
    wait_until 60 either_ended "$first" "$second" || fail "$case: neither start ended"
    local ended=$first instance=$second
    running "$first" && ended=$second instance=$first
    local status=0
    wait "$ended" || status=$?
    [[ $status == 0 ]] || fail "$case: the start that handed over ended with $status: $(cat "$work/kelvor.log")"
    wait_until 60 main_window_shown || fail "$case: the window did not appear"
    running "$instance" || fail "$case: the running instance ended"
    echo "$case: the $([[ $ended == "$second" ]] && echo second || echo first) start handed over"
    stop "$instance"
    wait_until 60 main_window_hidden || fail "$case: the window stayed after its program ended"
}

for delay in 0 0.02 0.1 0.3; do
    start_two "$delay" --hidden
    start_two "$delay"
done

# 2. Callers that connect and then say nothing, or send a byte now and then and never finish, do not
#    keep a later start from handing over. Three silent callers together outlast the five seconds that
#    a start waits for its answer, were they heard one after the other.
launch --hidden
instance=$last
# The socket file may still be the one of the instance stopped last, so the callers try until the new
# instance takes them.
node -e '
const net = require("net");
const callers = [];
function call(index) {
  const caller = net.connect(process.argv[1], () => {
    callers[index] = caller;
    if (callers.filter(Boolean).length === 4) console.log("connected");
  });
  caller.on("error", () => { if (!callers[index]) setTimeout(() => call(index), 50); });
}
for (let index = 0; index < 4; index++) call(index);
setInterval(() => callers[3] && callers[3].write("x"), 200);
' "$socket" >"$work/callers.log" 2>&1 &
started+=($!)
wait_until 60 grep -q connected "$work/callers.log" || fail "the slow callers did not connect: $(cat "$work/callers.log")"
status=0
timeout 120 "$kelvor" >>"$work/kelvor.log" 2>&1 || status=$?
[[ $status == 0 ]] || fail "a start beside slow callers ended with $status: $(cat "$work/kelvor.log")"
wait_until 60 main_window_shown || fail "a start beside slow callers did not show the window"
running "$instance" || fail "the running instance ended"

echo "PASS"
