#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own made in a temporary folder and removed
# afterwards, so that runs neither share state (registry, named objects) nor touch the user's ~/.wine.
# Gives the program's exit code. Used as the cross build's CMAKE_CROSSCOMPILING_EMULATOR.
set -u

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-wine.XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all
# No desktop integration (menu entries, file associations), no Mono or Gecko installers, and no debugger
# for a crashing program: crashes are what some tests make on purpose.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

finish() {
    # Every process of the prefix ends with its server; then the prefix can go.
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$prefix"
}
trap finish EXIT

"$wine" "$@"
status=$?
exit $status
