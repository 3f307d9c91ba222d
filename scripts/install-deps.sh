#!/usr/bin/env bash
# Installs whatever is missing to build, run and test Kelvor on Debian or Ubuntu.
# Safe to run again: packages already present are skipped, and npm ci runs only when needed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config git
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

# Node.js may come from another source (NodeSource bundles npm); ask for Debian's only when absent.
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

# Front-end tools come from npm; the lock file pins them. Skip when node_modules matches the lock.
if [ -f package-lock.json ]; then
    if [ ! -f node_modules/.package-lock.json ] || ! cmp -s <(node -e 'const l=require("./package-lock.json");console.log(JSON.stringify(l.packages))') <(node -e 'const l=require("./node_modules/.package-lock.json");const p=Object.assign({"":require("./package-lock.json").packages[""]},l.packages);console.log(JSON.stringify(p))'); then
        npm ci --no-audit --no-fund
    fi
fi
