#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, so that dependencies point one way.
# The layers, lowest first:
#   util; platform (with its linux/ and windows/ folders); server; config and storage; the shell interface;
#   actions; app; the concrete desktops (every folder under desktops/, each with its program's entry point).
# The build generates app_identity.h from the packaged configuration (native/config/): it is of config's layer,
# though it is no file of the source folder.
# A file in no layer fails too, so that a new folder is placed before it is used.
# Usage: tests/tools/check_layers.sh SOURCE_FOLDER (native/src)
set -euo pipefail

root=${1:?usage: check_layers.sh SOURCE_FOLDER}
cd "$root"

# Sets `rank` to the layer of a path relative to the source folder, or to nothing for a path in no layer.
layer_of() {
    case "$1" in
    util/*) rank=0 ;;
    platform/*) rank=1 ;;
    server/*) rank=2 ;;
    config/* | storage/* | app_identity.h) rank=3 ;;
    shell/*) rank=4 ;;
    actions/*) rank=5 ;;
    app/*) rank=6 ;;
    desktops/*) rank=7 ;;
    *) rank= ;;
    esac
}

failures=0
while IFS= read -r file; do
    layer_of "$file"
    if [ -z "$rank" ]; then
        echo "$file: in no layer" >&2
        failures=$((failures + 1))
    fi
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | LC_ALL=C sort)

# Quoted includes only, as "file:line:included"; one that names no file here (a generated source, a
# library's header) has no layer.
while IFS=: read -r file line included; do
    [ -f "$included" ] || [ "$included" = app_identity.h ] || continue
    layer_of "$file"
    own=$rank
    layer_of "$included"
    if [ -n "$own" ] && [ -n "$rank" ] && [ "$rank" -gt "$own" ]; then
        echo "$file:$line: includes $included, of a higher layer" >&2
        failures=$((failures + 1))
    fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . \
    | sed -E 's#^\./##; s/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/' | LC_ALL=C sort)

if [ "$failures" -gt 0 ]; then
    echo "$failures file(s) or include(s) against the layer order" >&2
    exit 1
fi
echo "every include points down or sideways"
