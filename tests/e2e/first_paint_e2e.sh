#!/usr/bin/env bash
# The desktop program's window before its page has painted, under a virtual X server of its own: started
# hidden, its page's process is stopped, then a second start shows the window. What the window shows then
# is all the program draws before the page's first frame, however late that comes on a busy machine: it
# must be the page's dark background, not the theme's light one. Once the page's process goes on, the
# page is drawn.
# Usage: first_paint_e2e.sh <kelvor> <screenshot folder>
set -euo pipefail

kelvor=$1
screenshots=$2

e2e_name=kelvor-first-paint
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"
mkdir -p "$screenshots"
start_display
use_own_folders

"$kelvor" --hidden >"$work/out.log" 2>"$work/err.log" &
pid=$!
started+=("$pid")

# The program's page process: the child of the program that the web view starts for its page.
page_process() {
    local child
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
        if [[ $(cat /proc/"$child"/comm 2>/dev/null) == WebKitWebProces ]]; then
            echo "$child"
            return 0
        fi
    done
    return 1
}

# The mean brightness of the window's picture, from 0 (black) to 1 (white).
brightness() {
    import -window "$1" "$work/window.png"
    convert "$work/window.png" -format '%[fx:mean]' info:
}

# 1. A hidden window paints nothing, so its page's process is stopped before any frame of it is shown.
wait_until 60 page_process >/dev/null || fail "the web view started no page process: $(cat "$work/err.log")"
page=$(page_process)
kill -STOP "$page"
"$kelvor" >"$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
wait_until 60 main_window_shown || fail "the second start did not show the window"
window=$(main_window)

# 2. The window, shown while its page cannot paint, is dark (the page's background is #171717, a mean of
#    0.09; the theme's window background and a web view's white are above 0.9).
level=$(brightness "$window")
cp "$work/window.png" "$screenshots/before-first-paint.png"
awk -v level="$level" 'BEGIN { exit !(level < 0.2) }' ||
    fail "the window shows a light background ($level) before its page has painted"

# 3. The page's process goes on, and the page is drawn in the same window.
kill -CONT "$page"
wait_until 60 page_drawn "$window" || fail "the page was not drawn once its process went on"
cp "$work/window.png" "$screenshots/after-first-paint.png"
echo "before its page paints, the window shows the page's dark background ($level)"
