# Sourced by the tests that run the desktop program: a virtual X server of the test's own, a home and
# XDG folders of its own, and the helpers those tests share. Afterwards $work is a folder that goes at
# the end, DISPLAY and the XDG variables point at the test's own, and every process id added to
# `started` is stopped at the end.

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-e2e.XXXXXX")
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

# Runs the command every tenth of a second until it succeeds, for at most $1 seconds.
wait_until() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# 1. An X server on a display number that it picks itself, so that no running server is disturbed.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# 2. Folders of the test's own; no session bus, as on a bare X session.
mkdir -p "$work"/{home,runtime,config,data,cache,tmp}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY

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
