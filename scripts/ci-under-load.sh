#!/usr/bin/env bash
# Runs the CI (.ci/run) as a busy or small machine would, to show that the tests wait for events and not for
# time: once pinned to two cores, then twice in a row while stress-ng keeps every core and the disk busy.
# Each run starts from a fresh clone in a temporary folder, as CI does, of the commit the branch names when the
# script starts (so all three runs test the same code, whatever lands meanwhile). Prints each run's time and
# result, and ends with 0 only when all three passed and the two-core run stayed under 45 minutes.
#
#   scripts/ci-under-load.sh [branch, default main]
#
# The runs take long (each half an hour or more): start it on a machine that nothing else needs; the two-core
# run comes first, while nothing of the script's own load shares the machine with it.
# Installs Debian's stress-ng when it is missing (through sudo when not root). The logs stay in the
# temporary folder that it names at the start; each clone goes once its run has ended.
set -uo pipefail

repository=$(cd "$(dirname "$0")/.." && pwd)
branch=${1:-main}
cores=$(nproc)
two_core_limit_seconds=$((45 * 60))

if ! command -v stress-ng >/dev/null; then
    echo "Installing stress-ng"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends stress-ng ||
        { echo "ci-under-load: cannot install stress-ng" >&2; exit 1; }
fi
# .ci/run finds the WebView2 SDK beside the clone; the temporary clones have it beside this repository.
if [ -z "${KELVOR_WEBVIEW2_SDK:-}" ] && [ -d "$repository/../shared/third_party/webview2" ]; then
    export KELVOR_WEBVIEW2_SDK=$(cd "$repository/../shared/third_party/webview2" && pwd)
fi

commit=$(git -C "$repository" rev-parse --verify --quiet "$branch^{commit}") ||
    { echo "ci-under-load: $repository has no branch $branch" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-ci-under-load.XXXXXX")
echo "ci-under-load: branch $branch of $repository at ${commit:0:7}, $cores cores; clones and logs in $work"

load_pid=
stop_load() {
    [ -n "$load_pid" ] || return 0
    # stress-ng leads a process group of its own, and its workers end with it.
    kill -TERM -- "-$load_pid" 2>/dev/null
    wait "$load_pid" 2>/dev/null
    load_pid=
}
trap stop_load EXIT
trap 'exit 130' INT TERM

start_load() {
    setsid stress-ng --cpu "$cores" --io 2 --quiet >>"$work/stress-ng.log" 2>&1 &
    load_pid=$!
}

results=()
failed=0
two_core_seconds=0

# Runs .ci/run in a fresh clone, with the given command put before it; records the time and the result.
#   run_ci name [prefix command ...]
run_ci() {
    local name=$1
    shift
    local clone=$work/$name/kelvor
    local log=$work/$name.log
    mkdir -p "$work/$name"
    if ! git clone -q --branch "$branch" --single-branch "$repository" "$clone" ||
        ! git -C "$clone" checkout -q --detach "$commit"; then
        echo "ci-under-load: cannot clone $branch of $repository at ${commit:0:7}" >&2
        exit 1
    fi
    echo "ci-under-load: $name: commit $(git -C "$clone" rev-parse --short HEAD), started $(date -u +%H:%M:%S) UTC, log $log"
    local started=$SECONDS
    (cd "$clone" && "$@" .ci/run) >"$log" 2>&1
    local status=$?
    local took=$((SECONDS - started))
    local verdict=passed
    [ "$status" -eq 0 ] || { verdict="FAILED ($status)"; failed=1; }
    local line
    line=$(printf '%-28s %3d min %02d s  %s' "$name" $((took / 60)) $((took % 60)) "$verdict")
    echo "ci-under-load: $line"
    [ "$status" -eq 0 ] || grep -E "tests passed|The following tests FAILED|^\s+[0-9]+ - .*\((Failed|Timeout)" "$log" | tail -20
    results+=("$line")
    LAST_SECONDS=$took
    # The build trees of a run take gigabytes; its log is what stays.
    rm -rf "$clone"
}

run_ci "1-two-cores" taskset -c 0,1
two_core_seconds=$LAST_SECONDS
start_load
run_ci "2-loaded" env
run_ci "3-loaded" env
stop_load

echo
echo "ci-under-load: results (taskset -c 0,1 for the first; stress-ng --cpu $cores --io 2 for the loaded runs)"
for line in "${results[@]}"; do echo "  $line"; done
if [ "$two_core_seconds" -ge "$two_core_limit_seconds" ]; then
    echo "ci-under-load: the two-core run took longer than 45 minutes"
    failed=1
fi
exit $failed
