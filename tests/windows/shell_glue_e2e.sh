#!/usr/bin/env bash
# The Windows program's shell under Wine, on a virtual X server of its own: kelvor_glue.exe is the real
# program with a web view that shows nothing. Its tray icon appears in Wine's tray window; a left click on it
# shows the window; closing the window hides it and the program runs on; the menu's "Open Kelvor" brings it
# back; a second start hands over, ends with 0 and the first shows its window; the menu's "Quit" ends the
# program with 0. A start that cannot go on says why in a message box and leaves a record in the crash log.
# kelvor.exe, when given, starts without WebView2 (Wine has none, and no loader is beside it) and ends the same
# way, with a record that names the missing loader.
# Usage: shell_glue_e2e.sh <kelvor_glue.exe> <send_close_request> [<kelvor.exe>]
set -euo pipefail

glue=$1
send_close_request=$2
program=${3:-}
e2e_name=kelvor-glue
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/../e2e/e2e_common.sh"
[[ -x $send_close_request ]] || { echo "FAIL: $send_close_request is not built (see \`make windows\`)" >&2; exit 1; }

# shellcheck source=tests/windows/wine_e2e_common.sh
source "$(dirname "$0")/wine_e2e_common.sh"

start_display
use_own_folders
make_prefix

# Starts the program in the background; $last is its process id.
launch() {
    "$wine" "$glue" "$@" >>"$work/glue.log" 2>&1 &
    last=$!
    started+=("$last")
}

tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n 1; }
tray_shown() { [[ -n $(tray_window) ]]; }

# The program's window when it is viewable: its title and at least the configured minimum width.
glue_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Kelvor$' 2>/dev/null); do
        (($(xwininfo -id "$id" | sed -n 's/^ *Width: //p') >= 820)) && { echo "$id"; return 0; }
    done
    return 1
}
window_shown() { glue_window >/dev/null; }
window_hidden() { ! window_shown; }

# Clicks the tray icon, the first in Wine's tray window, with mouse button $1.
click_tray() { xdotool mousemove --window "$(tray_window)" 10 10 click "$1"; }

# Opens the tray menu with a right click; $menu is its window and $menu_* its place.
open_menu() {
    local before
    before=$(program_windows)
    click_tray 3
    menu_opened() { menu=$(comm -13 <(echo "$before") <(program_windows) | head -n 1); [[ -n $menu ]]; }
    wait_until 60 menu_opened || fail "a right click on the tray icon opened no menu"
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/menu_/')"
}

# Chooses item $1 of $2 in the open menu; the items share its height.
choose_item() {
    xdotool mousemove $((menu_X + menu_WIDTH / 2)) $((menu_Y + menu_HEIGHT * (2 * $1 - 1) / (2 * $2))) click 1
}

close_window() { "$send_close_request" "$(glue_window)"; }

# 1. A hidden start shows only the tray icon.
launch --hidden
glue_pid=$last
wait_until 60 tray_shown || fail "the tray icon did not appear: $(cat "$work/glue.log")"
sleep 1
window_hidden || fail "a start with --hidden showed the window"

# 2. A left click shows the window and opens no menu.
before=$(program_windows)
click_tray 1
wait_until 60 window_shown || fail "a left click on the tray icon did not show the window"
sleep 0.5
# The window is as the configuration defines it: 960 x 640 inside its frame, centred on the 1280-pixel-wide
# screen (the frame's caption makes the vertical centre the page's less exact).
eval "$(xdotool getwindowgeometry --shell "$(glue_window)" | sed 's/^/window_/')"
[[ $window_WIDTH == 960 && $window_HEIGHT == 640 ]] || fail "the window's inside is ${window_WIDTH}x$window_HEIGHT"
((window_X + window_WIDTH / 2 == 640)) || fail "the window is not centred: its inside starts at x $window_X"
for id in $(comm -13 <(echo "$before") <(program_windows)); do
    [[ $id == "$(glue_window)" ]] ||
        fail "a left click on the tray icon opened another window too: $(xwininfo -id "$id" | tr -s ' \n' ' ')"
done

# 3. Closing the window hides it; the program and its tray icon stay.
close_window
wait_until 60 window_hidden || fail "closing the window did not hide it"
sleep 1
running "$glue_pid" || fail "closing the window ended the program"
tray_shown || fail "the tray icon went with the window"

# 4. The menu holds "Open Kelvor" above "Quit"; "Open Kelvor" brings the window back.
open_menu
choose_item 1 2
wait_until 60 window_shown || fail "\"Open Kelvor\" did not show the window"
close_window
wait_until 60 window_hidden || fail "closing the window a second time did not hide it"

# 5. A second start, even a hidden one, hands over and ends with 0; the first shows its window.
status=0
timeout 60 "$wine" "$glue" --hidden >>"$work/glue.log" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the second start ended with $status: $(cat "$work/glue.log")"
wait_until 60 window_shown || fail "the second start did not bring the first one's window forward"
running "$glue_pid" || fail "the first start ended after the second"

# 6. "Quit" ends the program with 0, its window shown or not.
open_menu
choose_item 2 2
wait_until 60 ended "$glue_pid" || fail "\"Quit\" did not end the program"
status=0
wait "$glue_pid" || status=$?
[[ $status == 0 ]] || fail "\"Quit\" ended the program with $status"

# 7. A start whose setup fails: the data folder's name is taken by a file, so no pairing key can be written.
#    The box says why; once it is closed, the process ends as a crash, with the record in the crash log.
data=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/com.quorvane.kelvor' -print -quit)
[[ -n $data ]] || fail "the program made no data folder"
mv "$data" "$work/kept-data"
echo "not a folder" >"$data"
launch
failed_pid=$last
ends_after_its_box "$failed_pid" "the start whose setup failed"
grep -q "^Failed to setup app: error encountered during setup hook: .*com.quorvane.kelvor" "$(crash_log)" ||
    fail "the crash log has no record of the failed setup"

# 8. kelvor.exe without its web view: a box, then the record that says what is missing and where to get it.
if [[ -n $program ]]; then
    rm -f "$data" "$(crash_log)"
    mv "$work/kept-data" "$data"
    "$wine" "$program" >>"$work/glue.log" 2>&1 &
    failed_pid=$!
    started+=("$failed_pid")
    ends_after_its_box "$failed_pid" "kelvor.exe without WebView2"
    grep -q "Kelvor could not start: The WebView2 loader is missing: .*WebView2Loader.dll" "$(crash_log)" ||
        fail "the crash log does not name the missing WebView2 loader"
fi
echo "tray, window, second start, quit and a failed start work under Wine"
