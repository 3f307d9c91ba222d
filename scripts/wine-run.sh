#!/usr/bin/env bash
# Runs Windows programs under Wine, in a Wine prefix of its own made in a temporary folder and removed
# afterwards, so that runs neither share state (registry, named objects) nor touch the user's ~/.wine.
#
#   wine-run.sh program.exe [argument ...]
#       Runs the program in a fresh prefix and gives its exit code. Used as the cross build's
#       CMAKE_CROSSCOMPILING_EMULATOR. Inside a suite (below) it runs the program in the suite's prefix
#       instead, as the program's own process, so that a signal sent to it reaches the program.
#   wine-run.sh --suite command [argument ...]
#       Runs a (Linux) command, such as a browser test suite, that starts Windows programs through this
#       script: all of them share one prefix and one Wine server, made once for the command, since starting
#       Wine in a new prefix takes seconds. Gives the command's exit code.
set -u

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all
# Wine reads Unix file names in the locale's character set: without a UTF-8 locale (no LANG, as in a fresh
# root shell, a container or a cron job) it cannot open a path with a non-ASCII letter. The tests name such
# paths, so they run in C.UTF-8, which every glibc system has, whatever the caller's locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
# No desktop integration (menu entries, file associations), no Mono or Gecko installers, and no debugger
# for a crashing program: crashes are what some tests make on purpose.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# 1. A program of a suite: the suite's prefix, which the suite removes. Wine's own errors stay on, so that a
#    program that Wine cannot start says why on its standard error, which the suite quotes.
if [ "${1:-}" != --suite ] && [ -n "${KELVOR_WINE_PREFIX:-}" ]; then
    export WINEPREFIX=$KELVOR_WINE_PREFIX WINEDEBUG=-all,err+all
    exec "$wine" "$@"
fi

# 2. A prefix of this run's own.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-wine.XXXXXX")
export WINEPREFIX=$prefix

finish() {
    # Every process of the prefix ends with its server; then the prefix can go.
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$prefix"
}
trap finish EXIT

if [ "${1:-}" = --suite ]; then
    shift
    # The server stays up for the whole suite, however long its programs are apart on a busy machine: one
    # that ended by itself in between would take seconds to come back, and a program that starts while it
    # shuts down may fail. The suite ends it; after a suite that was killed it ends by itself once the
    # suite's time-out has passed again. The prefix is made before the first program starts.
    "$wineserver" -p600
    "$wine" wineboot -i >/dev/null 2>&1
    KELVOR_WINE_PREFIX=$prefix "$@"
else
    "$wine" "$@"
fi
status=$?
exit $status
