#!/usr/bin/env bash
# The desktop program under a virtual X server of its own, with a home and XDG folders of its own:
# the window appears centred at its size, a close request hides it, "--hidden" leaves it hidden, a second
# start hands over and ends with 0 while the first stays, a start without a display says why. Then the
# shell probe drives the command bridge from a test page in the real shell.
# Usage: shell_e2e.sh <kelvor> <shell_probe> <send_close_request> <probe page folder> <screenshot folder>
#                     <the program's picture>
set -euo pipefail

kelvor=$1
probe=$2
close_request=$3
probe_page=$4
screenshots=$5
picture=$6

e2e_name=kelvor-e2e
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"

mkdir -p "$screenshots"
# 1. An X server of the test's own on a display number that it picks itself.
start_display
# 2. A home and XDG folders of the test's own, without a session bus, as on a bare X session.
use_own_folders


start_kelvor() {
    "$kelvor" "$@" >>"$work/kelvor.log" 2>&1 &
    started+=($!)
    first=$!
}

# 3. A plain start shows the window, centred on the 1280 x 800 screen at 960 x 640.
start_kelvor
wait_until 60 main_window_shown || fail "the window did not appear: $(cat "$work/kelvor.log")"
window=$(main_window)
geometry=$(xwininfo -id "$window")
grep -q 'Height: 640' <<<"$geometry" || fail "the window is not 640 high: $geometry"
grep -q 'Absolute upper-left X:  160' <<<"$geometry" || fail "the window is not centred across: $geometry"
grep -q 'Absolute upper-left Y:  80' <<<"$geometry" || fail "the window is not centred down: $geometry"
wait_until 60 page_drawn "$window" || fail "the window stayed blank"
import -window root "$screenshots/shown.png"

# The tray icon's picture, written for the panel to read, is the program's picture pixel for pixel.
tray_picture="$XDG_CACHE_HOME/com.quorvane.kelvor/tray/com.quorvane.kelvor-tray.png"
[[ -f $tray_picture ]] || fail "the tray icon's picture was not written"
differing=$(compare -metric AE "$picture" "$tray_picture" null: 2>&1) || true
[[ $differing == 0 ]] || fail "the tray icon's picture differs from the program's in $differing pixels"

# 4. A close request hides the window; the program goes on running.
bounded "$close_request" "$window"
wait_until 60 main_window_hidden || fail "a close request did not hide the window"
sleep 0.5
running "$first" || fail "a close request ended the program"

# 5. A second start, "--hidden" or not, hands over and ends with 0; the first brings its window back.
second_status=0
timeout 120 "$kelvor" --hidden >>"$work/kelvor.log" 2>&1 || second_status=$?
[[ $second_status == 0 ]] || fail "the second start ended with $second_status"
wait_until 60 main_window_shown || fail "the second start did not bring the window forward"
running "$first" || fail "the first start ended when the second came"
[[ $(xdotool getwindowfocus) == "$(main_window)" ]] || fail "the window brought forward has no focus"
stop "$first"

# 6. "--hidden" leaves the window hidden; a later start shows it.
start_kelvor --hidden
wait_until 60 test -S "$XDG_DATA_HOME/com.quorvane.kelvor/com.quorvane.kelvor.socket" || fail "the hidden start did not come up"
sleep 3 # The window would be shown by the end of the setup, which takes less than this.
main_window_hidden || fail "the window appeared despite --hidden"
running "$first" || fail "the hidden start ended: $(cat "$work/kelvor.log")"
import -window root "$screenshots/hidden.png"
timeout 120 "$kelvor" >>"$work/kelvor.log" 2>&1 || fail "the start after a hidden one did not end with 0"
wait_until 60 main_window_shown || fail "the start after a hidden one did not show the window"
stop "$first"

# 7. Without a display the program says so and ends, rather than crashing or hanging.
headless_status=0
env -u DISPLAY timeout 120 "$kelvor" >"$work/headless.log" 2>&1 || headless_status=$?
[[ $headless_status != 0 && $headless_status != 124 ]] || fail "a start without a display ended with $headless_status"
grep -qs 'DISPLAY' "$work/headless.log" "$TMPDIR/kelvor-error.log" ||
    fail "a start without a display did not say why: $(cat "$work/headless.log")"

# 8. The bridge, driven by the probe's page. Its "pick_folder" opens the folder dialog, which is
#    cancelled with Escape; the page then reports every answer that it received. Its file icon comes from
#    an icon theme that the user's settings choose, whose folder icon is one plain colour.
theme="$XDG_DATA_HOME/icons/kelvor-e2e"
mkdir -p "$theme/128x128/places" "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Icon Theme]\nName=Kelvor e2e\nDirectories=128x128/places\n\n[128x128/places]\nSize=128\nContext=Places\nType=Fixed\n' \
    >"$theme/index.theme"
convert -size 128x128 'xc:rgb(10,200,30)' "PNG32:$theme/128x128/places/folder.png"
printf '[Settings]\ngtk-icon-theme-name=kelvor-e2e\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
dialog_window() {
    local id
    for id in $(xdotool search --onlyvisible --class '^kelvor$' 2>/dev/null); do
        if ! xwininfo -id "$id" | grep -q 'Width: 960'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
dialog_shown() { dialog_window >/dev/null; }
# Focuses the dialog; true once it has the focus. Tried again rather than waited for with "--sync", which
# waits without a limit for a focus that may not come.
focus_dialog() {
    xdotool windowfocus "$dialog" 2>/dev/null && [[ $(xdotool getwindowfocus) == "$dialog" ]]
}
"$probe" "$probe_page" >"$work/report.json" 2>"$work/probe.log" &
started+=($!)
probe_pid=$!
wait_until 60 dialog_shown || fail "the probe's page did not open the folder dialog: $(cat "$work/probe.log")"
import -window root "$screenshots/dialog.png"
dialog=$(dialog_window) || fail "the folder dialog went away before it was focused"
wait_until 60 focus_dialog || fail "the folder dialog did not take the focus"
xdotool key Escape
wait_until 60 bash -c "! kill -0 $probe_pid 2>/dev/null" || fail "the probe did not finish"
node -e '
const assert = require("assert");
const report = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
assert.deepStrictEqual(report, {
  bridgeIsFrozen: true,
  together: [
    { value: { link: null, connected: false, otherPort: false } },
    { bytes: [0, 255, 128, 65] },
    { error: "Cannot read /x/deck.json: \"quoted\"\nsecond line \u2028 \u00e9" },
  ],
  notFound: { error: "Command Load not found" },
  outsideTheProgram: { error: "Command plugin:dialog|open not found" },
  dropped: { error: "the command ended without an answer" },
  unserializable: { error: "TypeError: JSON.stringify cannot serialize BigInt." },
  unreadable: { error: "invalid args `value` for command `test_action`: a lone UTF-16 surrogate \\ud800 at byte 64" },
  folder: { value: null },
  rootIcon: { width: 128, height: 128, first: [10, 200, 30, 255], uniform: true },
  inlineScriptRan: false,
});
' "$work/report.json" || fail "the bridge's answers differ: $(cat "$work/report.json") $(cat "$work/probe.log")"

echo "PASS"
