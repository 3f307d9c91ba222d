#!/usr/bin/env bash
# Runs a command with an X display of its own: an Xvfb server on a display number picked at random far above
# the ones that servers picking their own number take, tried again on another number when the one picked is
# in use. Gives the command's exit code. Wine needs a display for windows and keyboard input.
set -u

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-display.XXXXXX")
server=""
finish() {
    if [[ -n $server ]]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT

# The server writes its display number once it takes connections, or ends when it cannot have the number.
for ((attempt = 0; attempt < 8; attempt++)); do
    number=$((1000 + (RANDOM * 32768 + RANDOM) % 59000))
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    server=$!
    for ((wait = 0; wait < 100; wait++)); do
        [[ -s $work/display ]] || ! kill -0 "$server" 2>/dev/null && break
        sleep 0.1
    done
    if [[ -s $work/display ]]; then
        DISPLAY=":$number" "$@"
        exit $?
    fi
    if kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start on :$number: $(cat "$work/xvfb.log")" >&2
        exit 1
    fi
    wait "$server" 2>/dev/null
    server=""
done
echo "Xvfb ended on every display tried: $(cat "$work/xvfb.log")" >&2
exit 1
