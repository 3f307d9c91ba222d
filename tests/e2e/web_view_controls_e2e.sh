#!/usr/bin/env bash
# The desktop program's web view offers none of a browser's own controls: a right click or the menu key in
# the editor opens no context menu, and the reload, print and find keys neither reload the page nor open
# anything. A screenshot of each step is kept.
# Usage: web_view_controls_e2e.sh <kelvor> <screenshot folder>
set -euo pipefail

kelvor=$1
screenshots=$2

e2e_name=kelvor-controls
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"
mkdir -p "$screenshots"
start_display
use_own_folders

# Every viewable window on the screen, menus and dialogs included, one id a line. There is no window manager,
# so each of them is a child of the root window.
viewable_windows() {
    local id
    for id in $(xwininfo -root -children | grep -o '^ *0x[0-9a-f]*'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
        fi
    done
}
# What the editor saves when its page starts: each load of the page saves the deck once.
deck="$XDG_DATA_HOME/com.quorvane.kelvor/deck.json"
saved_at() { stat -c %y "$deck"; }

"$kelvor" >>"$work/kelvor.log" 2>&1 &
started+=($!)
kelvor_pid=$!
wait_until 60 main_window_shown || fail "the window did not appear: $(cat "$work/kelvor.log")"
window=$(main_window)
wait_until 60 test -s "$deck" || fail "the editor did not save the deck at its start: $(cat "$work/kelvor.log")"
wait_until 60 page_drawn "$window" || fail "the window stayed blank"
first_save=$(saved_at)
xdotool windowfocus --sync "$window"
before=$(viewable_windows)

# Whether a window has appeared since the page was up. A menu or dialog takes a moment to appear, so each
# step watches for one for a few seconds before it counts as none.
window_opened() { [[ $(viewable_windows) != "$before" ]]; }

# 1. A right click on the page, and the menu key, open no menu.
xdotool mousemove --window "$window" 480 200 click 3
! wait_until 5 window_opened || fail "a right click opened a window: $(viewable_windows)"
import -window root "$screenshots/right-click.png"
xdotool key --window "$window" Menu
! wait_until 5 window_opened || fail "the menu key opened a window: $(viewable_windows)"

# 2. The browser's reload, print and find keys reload nothing and open nothing. A reload would start the
#    editor again, which saves the deck at once.
xdotool key --window "$window" F5 ctrl+r ctrl+shift+r ctrl+F5 ctrl+p ctrl+f
! wait_until 5 window_opened || fail "a browser key opened a window: $(viewable_windows)"
import -window root "$screenshots/browser-keys.png"
[[ $(saved_at) == "$first_save" ]] || fail "a browser key reloaded the editor"
running "$kelvor_pid" || fail "the program ended: $(cat "$work/kelvor.log")"
echo "PASS"
