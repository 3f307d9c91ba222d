#!/usr/bin/env bash
# Where the desktop program and its web view leave files, under a umask that lets everyone write: with the
# editor shown and the tray icon up, everything lies in the program's own folders, each readable by this
# user alone (a cache folder that an earlier version left open is narrowed), and nothing lies elsewhere in
# the home or XDG folders.
# Usage: web_view_folders_e2e.sh <kelvor>
set -euo pipefail

kelvor=$1
e2e_name=kelvor-folders
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh"
start_display
use_own_folders
umask 000

data_folder="$XDG_DATA_HOME/com.quorvane.kelvor"
cache_folder="$XDG_CACHE_HOME/com.quorvane.kelvor"
deck="$data_folder/deck.json"
# An earlier version left its cache folder open to everyone.
mkdir -p "$cache_folder/tray"
chmod 777 "$cache_folder" "$cache_folder/tray"

# The tray icon's picture shows that the tray is up.
tray_icon="$cache_folder/tray/com.quorvane.kelvor-tray.png"

"$kelvor" >>"$work/kelvor.log" 2>&1 &
kelvor_pid=$!
started+=("$kelvor_pid")
wait_until 60 main_window_shown || fail "the window did not appear: $(cat "$work/kelvor.log")"
window=$(main_window)
wait_until 60 test -s "$deck" || fail "the editor did not save the deck at its start: $(cat "$work/kelvor.log")"
wait_until 60 page_drawn "$window" || fail "the window stayed blank"
wait_until 60 test -e "$tray_icon" || fail "no tray icon in $cache_folder/tray: $(find "$work" -name '*.png')"
# The web view has written what it keeps of the page's site (its storage's keys) and its cache.
written() { [[ -n $(ls -A "$1" 2>/dev/null) ]]; }
for folder in "$cache_folder/web-view/data" "$cache_folder/web-view/cache"; do
    wait_until 60 written "$folder" || fail "the web view wrote nothing into $folder:"$'\n'"$(cd "$work" && find data cache)"
done
running "$kelvor_pid" || fail "the program ended: $(cat "$work/kelvor.log")"
# The web view's processes write as they end too: what they leave then counts.
stop "$kelvor_pid"

# 1. The program's folders are this user's alone, whatever the umask.
for folder in "$data_folder" "$cache_folder"; do
    mode=$(stat -c %a "$folder")
    [[ $mode == 700 ]] || fail "$folder has mode $mode, not 700"
done

# 2. Nothing else appeared in the home or the XDG folders: only the program's two folders and the folders
#    above them. (The temporary and runtime folders hold the test's own files and the session's sockets.) The
#    graphics driver's shader cache is the system's, shared by every program that draws with it.
unexpected=$(cd "$work" && find home config data cache -mindepth 1 \
    -not -path "cache/mesa_shader_cache" -not -path "cache/mesa_shader_cache/*" \
    -not -path "data/com.quorvane.kelvor" -not -path "data/com.quorvane.kelvor/*" \
    -not -path "cache/com.quorvane.kelvor" -not -path "cache/com.quorvane.kelvor/*")
[[ -z $unexpected ]] || fail "files outside the program's folders:"$'\n'"$unexpected"
echo "the program's files lie in $data_folder and $cache_folder, both of mode 700"
