#!/usr/bin/env bash
# Lays out the repository's C++ files as .clang-format says: `scripts/format.sh` rewrites them in place,
# `scripts/format.sh --check` changes nothing and fails, naming the files, when any of them differs.
# The files are the ones git tracks, so that build trees and scratch files are never touched. The layout
# depends on clang-format's version: this is the one the check was written against.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$clang_format" >/dev/null; then
    echo "format.sh: $clang_format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
if ! files=$(git ls-files -- '*.cpp' '*.h'); then
    echo "format.sh: the C++ files are listed by git, and $(pwd) is not a git checkout" >&2
    exit 1
fi
mapfile -t files <<<"$files"

if [ "${1:-}" != "--check" ]; then
    "$clang_format" -i -- "${files[@]}"
    exit 0
fi

# One finding per file is enough to name it; the whole difference is what `scripts/format.sh` applies.
findings=$("$clang_format" --dry-run --Werror --ferror-limit=1 -- "${files[@]}" 2>&1) && exit 0
differing=$(grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$findings" | cut -d: -f1 | sort -u || true)
if [ -z "$differing" ]; then
    echo "$findings" >&2
    echo "format.sh: clang-format failed" >&2
    exit 1
fi
echo "These files are not laid out as .clang-format says:" >&2
sed 's/^/    /' <<<"$differing" >&2
echo "Run scripts/format.sh to lay them out (it rewrites the files in place), then commit the result." >&2
exit 1
