#!/usr/bin/env bash
# Installs whatever is missing to build, run and test Kelvor on Debian or Ubuntu.
# Safe to run again: packages already present are skipped, and npm ci runs only when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    make build-essential cmake pkg-config git
    libexpected-dev nlohmann-json3-dev libbrotli-dev libpng-dev libgtest-dev libgmock-dev libssl-dev
    clang libclang-rt-14-dev
    # The formatting check (scripts/format.sh --check, part of make test) and scripts/tidy.sh.
    clang-format-14 clang-tidy-14
    libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libxtst-dev
    xvfb xauth x11-utils xdotool zbar-tools imagemagick fonts-noto-color-emoji
    curl chromium iproute2
    # The Windows build (make windows): mingw-w64 with POSIX threads, and Wine to run its tests.
    g++-mingw-w64-x86-64-posix wine64
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

# Node.js may come from another source (NodeSource bundles npm); ask for Debian's only when absent. Where it is
# older than the tests need, its npm brings the pinned Node of scripts/node/ (below).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Installs a folder's npm packages as its lock file pins them, unless its node_modules already matches the lock
# (an optional package for another machine, such as another processor's Node, is not installed, and need not be).
npm_ci_when_needed() {
    (
        cd "$1"
        [ -f package-lock.json ] || exit 0
        node -e '
            const fs = require("fs");
            const want = JSON.parse(fs.readFileSync("package-lock.json")).packages;
            const have = JSON.parse(fs.readFileSync("node_modules/.package-lock.json")).packages;
            const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
            const matches = Object.keys(have).every((name) => name in want) && Object.entries(want).every(
                ([name, entry]) => name === "" || (name in have ? same(have[name], entry) : entry.optional === true));
            process.exit(matches ? 0 : 1);' 2>/dev/null || npm ci --no-audit --no-fund
    )
}

node_major() { node -e 'console.log(process.versions.node.split(".")[0])' 2>/dev/null || echo 0; }

# The tests need Node.js 20 or newer. Where the system's is older (Debian 12 and Ubuntu 24.04 have 18), the Node
# that scripts/node/package-lock.json pins (one package per processor) comes from the npm registry into
# scripts/node/node_modules/, with a link to it in scripts/node/bin/ (npm links no command named node), and the
# Makefile puts that folder first on PATH, as this script does for the rest of its steps.
needed_node=20
pinned_node=$PWD/scripts/node/bin
install_pinned_node() {
    npm_ci_when_needed scripts/node
    local found
    found=$(cd scripts/node && ls node_modules/node-linux-*/bin/node 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then
        mkdir -p "$pinned_node"
        ln -sfn "../$found" "$pinned_node/node"
    fi
}
# Once installed, it follows its lock, also where make has already put it first on PATH.
[ ! -d scripts/node/node_modules ] || install_pinned_node
if [ "$(node_major)" -lt "$needed_node" ]; then
    echo "Node.js $(node --version) at $(command -v node) is older than $needed_node, which the tests need:" \
        "using the Node.js that scripts/node/package-lock.json pins, from the npm registry, in scripts/node/."
    install_pinned_node
    export PATH=$pinned_node:$PATH
    if [ "$(node_major)" -lt "$needed_node" ]; then
        echo "install-deps: no Node.js $needed_node or newer: $(command -v node) is $(node --version 2>&1)" \
            "(scripts/node/ pins Node.js for Linux on x64 and arm64 only)." >&2
        exit 1
    fi
fi
echo "Node.js $(node --version) at $(command -v node)."

# Front-end tools come from npm; the lock file pins them. Skip when node_modules matches the lock.
npm_ci_when_needed .
