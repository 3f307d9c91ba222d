#!/usr/bin/env bash
# The desktop program under a virtual X server of its own, with data folders that give trouble: a read-only
# mount and a full one (a tiny tmpfs), in a private mount namespace, and deck files that cannot be read.
# A start that cannot make its data folder shows a message window, says why in one line on standard error
# and ends through the fatal path; a start whose save fails runs on and leaves no temporary file; a deck
# that is no UTF-8 text is kept, byte for byte, in a copy that three starts leave as it was; a FIFO in
# place of the deck holds up nothing. Screenshots go to the screenshot folder.
# Usage: data_trouble_e2e.sh <kelvor> <send_close_request> <screenshot folder>
set -euo pipefail

# Mounts made here stay in a mount namespace of the test's own.
if [[ -z ${KELVOR_OWN_MOUNTS:-} ]]; then
    if ! KELVOR_OWN_MOUNTS=1 unshare -m --propagation private true 2>/dev/null; then
        echo "SKIP: no private mount namespace can be made here (unshare -m needs root)"
        exit 77
    fi
    KELVOR_OWN_MOUNTS=1 exec unshare -m --propagation private "$0" "$@"
fi

kelvor=$1
close_request=$2
screenshots=$3

e2e_name=kelvor-data-trouble
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"
mkdir -p "$screenshots"
start_display
use_own_folders
data="$XDG_DATA_HOME/com.quorvane.kelvor"

launch() {
    "$kelvor" "$@" >"$work/out.log" 2>"$work/err.log" &
    last=$!
    started+=("$last")
}

# A window titled "Kelvor" that is not the main window: the message window of a start that failed.
failure_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Kelvor$' 2>/dev/null); do
        xwininfo -id "$id" | grep -q 'Width: 960' || { echo "$id"; return 0; }
    done
    return 1
}
failure_window_shown() { failure_window >/dev/null; }

# A screenshot of the whole screen once the page is drawn, for a person to look at.
screenshot() {
    wait_until 60 page_drawn "$(main_window)" || fail "the window stayed blank"
    import -window root "$screenshots/$1.png"
}

# Ends the running program and waits until it has gone.
finish() {
    stop "$1"
    wait_until 60 main_window_hidden || fail "the window stayed after its program ended"
}

# 1. The data folder's parent is a read-only mount: the first start cannot make the folder. A message
#    window names the reason; closed, the program ends through the fatal path with one line on stderr.
mkdir -p "$work/readonly"
mount --bind "$work/readonly" "$work/readonly"
mount -o remount,bind,ro "$work/readonly"
XDG_DATA_HOME="$work/readonly" launch
pid=$last
wait_until 60 failure_window_shown || fail "no message window: $(cat "$work/err.log")"
import -window root "$screenshots/unwritable-data-folder.png"
bounded "$close_request" "$(failure_window)"
wait_until 60 ended "$pid" || fail "the program did not end once its message window was closed"
status=0
wait "$pid" || status=$?
[[ $status == 134 ]] || fail "a failed start ended with $status, not through the fatal path"
[[ $(wc -l <"$work/err.log") == 1 ]] || fail "not one line on standard error: $(cat "$work/err.log")"
grep -q "^Kelvor could not start: $work/readonly/com.quorvane.kelvor: Read-only file system" "$work/err.log" ||
    fail "standard error does not say why: $(cat "$work/err.log")"
grep -q 'Read-only file system' "$work/tmp/kelvor-error.log" || fail "the crash log has no record"
umount "$work/readonly"
echo "an unwritable data folder: a message window, one line on stderr, exit 134"

# 2. A full data folder (a tmpfs with no room left) with a saved deck: the start's save fails at its
#    backup, the program runs on, the deck stays as it was, and the temporary file that could not be
#    written is gone. A watcher of the folder tells when it has come and gone.
mkdir -p "$data"
mount -t tmpfs -o size=64k,mode=0700 kelvor-full "$data"
printf 'a%.0s' {1..64} >"$data/key.txt"
node -e 'process.stdout.write(JSON.stringify(require(process.argv[1]).starter()))' \
    "$(cd "$(dirname "$0")/../.." && pwd)/web/editor/core.js" >"$data/deck.json"
cp "$data/deck.json" "$work/full-deck.json"
dd if=/dev/zero of="$data/filler" bs=4k 2>/dev/null || true
node -e '
const fs = require("fs");
fs.watch(process.argv[1], (event, name) => { if (name === "deck.backup.part") console.log(event); });
console.log("watching");
' "$data" >"$work/watch.log" 2>&1 &
started+=($!)
wait_until 60 grep -q watching "$work/watch.log" || fail "the folder watcher did not start"
part_came_and_went() { [[ $(grep -c rename "$work/watch.log") -ge 2 && ! -e $data/deck.backup.part ]]; }
launch
pid=$last
wait_until 60 main_window_shown || fail "the window did not appear on a full disk: $(cat "$work/err.log")"
wait_until 60 part_came_and_went || fail "the backup's temporary file was not written and removed: $(ls -la "$data")"
cmp -s "$data/deck.json" "$work/full-deck.json" || fail "the deck changed on a full disk"
[[ ! -e $data/deck.part ]] || fail "a deck.part was left on a full disk"
screenshot full-data-folder
running "$pid" || fail "the program ended on a full disk"
finish "$pid"
umount "$data"
echo "a full data folder: the program runs on, its deck as it was, and leaves no temporary file"

# 3. A deck saved as Latin-1 is no UTF-8 text. Its bytes are kept in a copy of their own, which the next
#    starts, whose saves replace deck.json and deck.backup.json, leave as it was.
rm -rf "$data"
mkdir -p "$data"
printf '{"grid":"3x2","pages":[[{"name":"caf\xe9"}]]}' >"$work/original.json"
cp "$work/original.json" "$data/deck.json"
# The first start saves the starter deck over it; each later start's save replaces the backup too.
saved() { ! cmp -s "$work/original.json" "$data/deck.json"; }
backed_up() { [[ -f $data/deck.backup.json ]] && ! cmp -s "$work/original.json" "$data/deck.backup.json"; }
for start in 1 2 3; do
    rm -f "$data/deck.backup.json"
    launch
    pid=$last
    wait_until 60 main_window_shown || fail "start $start: the window did not appear"
    if [[ $start == 1 ]]; then
        wait_until 60 saved || fail "start 1: the starter deck was not saved"
    else
        wait_until 60 backed_up || fail "start $start: the start's save made no backup"
    fi
    if [[ $start == 1 ]]; then
        wait_until 60 compgen -G "$data/deck.unreadable-*.json" >/dev/null || fail "start 1 kept no copy"
        screenshot unreadable-deck
    fi
    finish "$pid"
done
copies=("$data"/deck.unreadable-*.json)
[[ ${#copies[@]} == 1 && -f ${copies[0]} ]] || fail "not one kept copy after three starts: ${copies[*]}"
cmp -s "${copies[0]}" "$work/original.json" || fail "the kept copy differs from the original"
[[ $(stat -c %a "${copies[0]}") == 600 ]] || fail "the kept copy is readable by others"
echo "an unreadable deck: kept byte for byte in ${copies[0]##*/} across three starts"

# 4. A FIFO in place of the deck: the program neither freezes nor writes into it. A close request, which
#    the main thread handles, still hides the window.
rm -rf "$data"
mkdir -p "$data"
mkfifo "$data/deck.json"
launch
pid=$last
wait_until 60 main_window_shown || fail "the window did not appear with a FIFO as the deck"
screenshot fifo-deck
bounded "$close_request" "$(main_window)"
wait_until 60 main_window_hidden || fail "the window froze with a FIFO as the deck"
[[ -p $data/deck.json ]] || fail "the FIFO was saved over although nothing of it could be kept"
finish "$pid"
echo "a FIFO as the deck: nothing waits for it"
