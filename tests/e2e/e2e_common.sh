# Shared steps of the end-to-end scripts, sourced by them: a scratch folder and the processes started,
# both cleaned up at exit; a virtual X server of the test's own; a home and XDG folders of its own; and the
# program's main window.
# The sourcing script sets `set -euo pipefail` first and names its scratch folder's prefix in $e2e_name.

work=$(mktemp -d "${TMPDIR:-/tmp}/$e2e_name.XXXXXX")
started=()

# Ends a process started here and waits for it, at most a minute: one that outlives SIGTERM is named on
# stderr with where each of its threads waits, then killed, and the call fails.
stop() {
    local pid=$1 status=0
    kill "$pid" 2>/dev/null || true
    if ! wait_until 60 ended "$pid"; then
        echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) still ran 60 s after SIGTERM; its threads:" >&2
        threads_of "$pid" >&2
        kill -KILL "$pid" 2>/dev/null || true
        status=1
    fi
    wait "$pid" 2>/dev/null || true
    return "$status"
}

# One line per thread of process $1: its name, state and the kernel function it sleeps in.
threads_of() {
    local task
    for task in /proc/"$1"/task/*; do
        echo "  $(cat "$task/comm" 2>/dev/null) $(awk '{ print $3 }' "$task/stat" 2>/dev/null)" \
            "$(cat "$task/wchan" 2>/dev/null)"
    done
}

running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

# The X tools, each bounded by a minute: a call that waits on a stalled server or client is named on stderr
# and fails, rather than holding the test until ctest's own limit, which names nothing. `timeout` runs the
# program of that name, not these functions.
bounded() {
    local status=0
    timeout -k 5 60 "$@" || status=$?
    if ((status == 124 || status == 137)); then
        echo "no answer within 60 s from: $*" >&2
    fi
    return "$status"
}
xdotool() { bounded xdotool "$@"; }
xwininfo() { bounded xwininfo "$@"; }
import() { bounded import "$@"; }
convert() { bounded convert "$@"; }

# The program's web view processes end a moment after it and may still write into the scratch folder
# then: the folder is removed once nothing writes there any more.
removed() { rm -rf "$work" 2>/dev/null; }
cleanup() {
    for pid in "${started[@]}"; do
        stop "$pid" || true
    done
    wait_until 60 removed
}
trap cleanup EXIT

# The program's fatal errors go to kelvor-error.log in its temporary folder, which is in the scratch folder
# and deleted at exit: a failure shows it.
fail() {
    echo "FAIL: $*" >&2
    if [[ -s $work/tmp/kelvor-error.log ]]; then
        echo "kelvor-error.log:" >&2
        cat "$work/tmp/kelvor-error.log" >&2
    fi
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

# An X server on a display number of its own, picked at random far above the lowest free ones that servers
# picking their own number take. Such servers take no lock file, so one in a network namespace of its own
# (as the pairing test's) takes the same number as one outside; two servers on one number share its socket
# file and its compiled keymap file (/var/lib/xkb/server-N.xkm, written again whenever a server resets)
# and stall or break each other's clients. A number in use here ends the new server at once; another is
# tried then.
# No reset when the last client leaves, as on a desktop, where the session's own clients stay: a reset drops
# every client that has connected but not yet sent its greeting, which a start descheduled at that moment
# under load has not, and it then cannot open the display.
# The screen is $display_size pixels (WIDTHxHEIGHT) when the script sets it, else 1280x800.
start_display() {
    local attempt number pid
    for ((attempt = 0; attempt < 8; attempt++)); do
        number=$((1000 + (RANDOM * 32768 + RANDOM) % 59000))
        : >"$work/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "${display_size:-1280x800}x24" -nolisten tcp -noreset 3>"$work/display" \
            2>"$work/xvfb.log" &
        pid=$!
        started+=("$pid")
        wait_until 60 display_ready "$pid" || true
        if [[ -s $work/display ]]; then
            export DISPLAY=":$number"
            return 0
        fi
        if running "$pid"; then
            fail "Xvfb did not start on :$number: $(cat "$work/xvfb.log")"
        fi
    done
    fail "Xvfb ended on every display tried, the last :$number: $(cat "$work/xvfb.log")"
}

# The server writes its display number once it takes connections, or ends when it cannot have it.
display_ready() { [[ -s $work/display ]] || ! running "$1"; }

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

# Whether the web view of window $1 draws the page: the window holds more than its plain background.
page_drawn() {
    import -window "$1" "$work/window.png" 2>/dev/null &&
        (($(convert "$work/window.png" -format %k info:) > 1))
}
