#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time over a scratch copy of its committed corpus.
# Usage: run-fuzzer.sh <fuzzer> <corpus folder> <seconds>
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$corpus"/. "$scratch"/ 2>/dev/null || true
cd "$scratch"
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "$scratch"
