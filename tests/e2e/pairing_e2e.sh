#!/usr/bin/env bash
# The pairing dialog in the real program, under a virtual X server of its own and in a network namespace
# with a private address (run it through scripts/private-network.sh), so that the program makes a pairing
# link. The dialog that a first run opens, the dialog opened again with "Connect phone", and the dialog
# after "New code", opened again too: each shows a QR code that a scanner reads as the current link, the
# program's address, its port and the key in key.txt.
# Usage: private-network.sh pairing_e2e.sh <kelvor> <screenshot folder>
set -euo pipefail

kelvor=$1
screenshots=$2

if [[ -z ${KELVOR_PRIVATE_ADDRESS:-} ]]; then
    echo "SKIP: no private address here, so the program makes no pairing link"
    exit 77
fi

e2e_name=kelvor-pairing
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"

# 1. An X server and folders of the test's own.
mkdir -p "$screenshots"
start_display
use_own_folders
key_file="$XDG_DATA_HOME/com.quorvane.kelvor/key.txt"

# 2. A first run: no deck yet, so the dialog opens by itself once the first status poll is in.
"$kelvor" >"$work/kelvor.log" 2>&1 &
started+=($!)
wait_until 60 main_window >/dev/null || fail "the window did not appear: $(cat "$work/kelvor.log")"
window=$(main_window)

# The link that the program's status reports: its private address, the usual port, the key in key.txt.
current_link() {
    ss -ltnH 'sport = :52627' | grep -q . || fail "the program does not listen on the usual port: $(ss -ltnp)"
    printf 'http://%s:52627/#%s' "$KELVOR_PRIVATE_ADDRESS" "$(tr -d '\n' <"$key_file")"
}

# What a scanner reads on the screen now, one line per code found; the screen is kept in screen.png.
scan() {
    import -window root "$work/screen.png"
    zbarimg -q --raw "$work/screen.png" 2>/dev/null || true
}
shows() { [[ $(scan) == "$1" ]]; }

# Waits until the screen shows exactly the one code of $2, and keeps that screen as $1.png.
expect_code() {
    local name=$1 wanted=$2
    wait_until 60 shows "$wanted" || {
        cp "$work/screen.png" "$screenshots/$name.png"
        fail "$name: the screen shows '$(scan)' rather than the code of $wanted"
    }
    cp "$work/screen.png" "$screenshots/$name.png"
}

# Clicks at a place of the window, in the window's own coordinates.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# Places of the window's controls, at its 960 x 640 size: "Connect phone" in the header, and the dialog's
# "New code" and "Done".
connect=(866 28)
new_code=(441 544)
finish=(531 544)
no_code() { [[ -z $(scan) ]]; }

# Closes the dialog with "Done" and opens it again with "Connect phone"; its code must be $2.
reopen() {
    click "${finish[@]}"
    wait_until 60 no_code || fail "$1: Done left a code on the screen"
    click "${connect[@]}"
    expect_code "$1" "$2"
}

# 3. The first run's dialog, then the same dialog closed and opened again, twice.
wait_until 60 test -s "$key_file" || fail "the program wrote no key: $(cat "$work/kelvor.log")"
first=$(current_link)
expect_code first-run "$first"
reopen reopened "$first"
reopen reopened-again "$first"

# 4. "New code" writes a new key; the open dialog shows its link at once, and again when it is reopened.
click "${new_code[@]}"
changed() { [[ $(current_link) != "$first" ]]; }
wait_until 60 changed || fail "New code did not change the key"
second=$(current_link)
expect_code new-code "$second"
reopen new-code-reopened "$second"

echo "PASS"
