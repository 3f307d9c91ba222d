#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the C++ files of a build tree (default: build/, made by
# `make build`; its compile_commands.json says how each file is compiled), and fails when it finds anything.
# `make test` runs it over native/src as the test `tidy`; run it by hand over the files you changed, tests
# included. Usage: scripts/tidy.sh [build tree] [file regex], e.g. `scripts/tidy.sh build native/src/server/`.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
files=${2:-(native|tests|bench)/}
run_clang_tidy=${RUN_CLANG_TIDY:-run-clang-tidy-14}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy.sh: $build/compile_commands.json is missing; configure the tree first (make build)" >&2
    exit 1
fi
# Only the repository's own files: the sources that the build generates (embedded files, the asset table)
# sit in the build tree.
"$run_clang_tidy" -p "$build" -quiet -j "${JOBS:-3}" -clang-tidy-binary "${CLANG_TIDY:-clang-tidy-14}" \
    "^$(pwd)/$files"
