# Shared steps of the end-to-end scripts, sourced by them: a scratch folder and the processes started,
# both cleaned up at exit; a virtual X server of the test's own; a home and XDG folders of its own; and the
# program's main window.
# The sourcing script sets `set -euo pipefail` first and names its scratch folder's prefix in $e2e_name.

work=$(mktemp -d "${TMPDIR:-/tmp}/$e2e_name.XXXXXX")
started=()

stop() {
    local pid=$1
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    for pid in "${started[@]}"; do
        stop "$pid"
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the command every tenth of a second until it succeeds, for at most $1 seconds, then once more. The
# time is measured rather than the tries counted, since a try may take a while (a screenshot and its scan).
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    while ((SECONDS < deadline)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    "$@"
}

# An X server on a display number that it picks itself, so that no running server is disturbed.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    started+=($!)
    wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# Folders of the test's own; no session bus, as on a bare X session.
use_own_folders() {
    mkdir -p "$work"/{home,runtime,config,data,cache,tmp}
    chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
    export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" NO_AT_BRIDGE=1
    unset WAYLAND_DISPLAY
}

# The viewable main window's id: class "kelvor", title "Kelvor", the configured inner size.
main_window() {
    local id
    for id in $(xdotool search --onlyvisible --class '^kelvor$' 2>/dev/null); do
        if [[ $(xdotool getwindowname "$id") == Kelvor ]] && xwininfo -id "$id" | grep -q 'Width: 960'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

main_window_shown() { main_window >/dev/null; }
main_window_hidden() { ! main_window_shown; }
running() { kill -0 "$1" 2>/dev/null; }
