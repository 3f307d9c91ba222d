# Shared by the benchmark scripts in bench/ (sourced, not run): builds the benchmark programs and starts our
# phone server on a port of the system's choosing. The caller has cd'ed to the repository's top folder.

bench_key=6b656c766f722062656e63686d61726b206b65792c2033322062797465732121
bench_scratch=$(mktemp -d)
bench_server_pid=
bench_cleanup() {
    [ -n "$bench_server_pid" ] && kill "$bench_server_pid" 2>/dev/null || true
    [ -f "$bench_scratch/nginx.pid" ] && kill "$(cat "$bench_scratch/nginx.pid")" 2>/dev/null || true
    rm -rf "$bench_scratch"
}
trap bench_cleanup EXIT

source bench/build.sh
build_bench_programs() {
    build_bench_targets phone_link_server phone_link_load nonce_flood_load deck_poll_load
}

# Starts our server with a view of at least $1 bytes (0: one page); sets our_port and bench_server_pid.
start_our_server() {
    "$bench_tree/phone_link_server" 0 "$bench_key" "${1:-0}" >"$bench_scratch/server.out" &
    bench_server_pid=$!
    for _ in $(seq 300); do grep -q '^port ' "$bench_scratch/server.out" 2>/dev/null && break; sleep 0.1; done
    our_port=$(awk '/^port /{print $2}' "$bench_scratch/server.out")
    [ -n "$our_port" ] || { echo "our server did not start" >&2; exit 1; }
}

# A field of /proc/<our server>/status in kB, such as VmRSS or VmHWM.
server_memory_kb() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$bench_server_pid/status"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
