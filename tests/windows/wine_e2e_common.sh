# Shared steps of the scripts that run the Windows programs under Wine, sourced after tests/e2e/e2e_common.sh:
# a Wine prefix of the test's own in the scratch folder, which is also the programs' data and temporary folder;
# the crash log there, shown by a failure; and the message box with which a start that cannot go on ends.

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# No desktop integration, no Mono or Gecko installers, no debugger.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d"
# Wine reads Unix file names in the locale's character set: without a UTF-8 locale (no LANG, as in a fresh
# root shell, a container or a cron job) it cannot open a path with a non-ASCII letter. The tests name such
# paths, so they run in C.UTF-8, which every glibc system has, whatever the caller's locale.
export LC_ALL=C.UTF-8
unset LANGUAGE

# Every process of the prefix ends with its server, before the scratch folder goes.
finish() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    cleanup
}
trap finish EXIT

# The program's fatal errors go to kelvor-error.log in the prefix's temporary folder: a failure shows it.
crash_log() { find "$WINEPREFIX/drive_c/users" -name kelvor-error.log -print -quit 2>/dev/null; }
fail() {
    echo "FAIL: $*" >&2
    local log
    log=$(crash_log)
    [[ -n $log && -s $log ]] && { echo "kelvor-error.log:" >&2; cat "$log" >&2; }
    exit 1
}

# Makes the prefix; it needs no display.
make_prefix() { "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"; }

# The programs' viewable X windows; the tray's tooltip is Wine's, not the program's.
program_windows() { { xdotool search --onlyvisible --class '^kelvor(_glue)?\.exe$' 2>/dev/null || true; } | sort; }

# The program's message box, titled "Kelvor" and narrower than its window; $box is its X window.
message_box() {
    local id
    for id in $(program_windows); do
        [[ $(xdotool getwindowname "$id") == Kelvor ]] || continue
        (($(xwininfo -id "$id" | sed -n 's/^ *Width: //p') < 820)) && { box=$id; return 0; }
    done
    return 1
}

# A start that cannot go on, process $1 (described by $2): it shows a box, and ends with a failure once the
# box is closed.
ends_after_its_box() {
    local status=0
    wait_until 60 message_box || fail "$2 showed no message box"
    xdotool windowfocus "$box" key Return
    wait_until 60 ended "$1" || fail "$2 went on after its box was closed"
    wait "$1" || status=$?
    [[ $status != 0 ]] || fail "$2 ended with 0"
}
