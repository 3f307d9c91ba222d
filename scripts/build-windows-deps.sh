#!/usr/bin/env bash
# Builds the third-party libraries that the Windows build needs and Debian ships no mingw build of, into
# a folder of the build tree (never into the repository):
#   include/  tl::expected and nlohmann-json, Debian's header-only packages, by link
#   brotli    the C decoder and its LICENSE, from Debian's brotli source package (fetched with apt into a
#             private state, so the machine's apt configuration stays as it is)
#   gtest     GoogleTest, from Debian's source in /usr/src/googletest
# Usage: scripts/build-windows-deps.sh <folder>. Parts that are there already are skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$root/cmake/mingw-w64.cmake
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
jobs=${JOBS:-3}

# 1. The header-only libraries, each folder alone, so that no other header of /usr/include (glibc's)
#    can reach the mingw compiler.
mkdir -p "$deps/include"
for folder in tl nlohmann; do
    [ -e "$deps/include/$folder" ] || ln -s "/usr/include/$folder" "$deps/include/$folder"
done

# 2. Brotli's decoder. apt-get source with its own lists, cache and source list, which names Debian's
#    archive for the release that this machine runs.
if [ ! -f "$deps/brotli/lib/libbrotlidec.a" ] || [ ! -f "$deps/brotli/LICENSE" ]; then
    apt_dir=$deps/apt
    # A source unpacked by an earlier run would stop apt-get from unpacking it again.
    rm -rf "$apt_dir/source"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/source"
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "deb-src http://deb.debian.org/debian $codename main" >"$apt_dir/sources.list"
    apt_options=(
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/parts"
        -o "APT::Sandbox::User=root"
    )
    apt-get "${apt_options[@]}" -qq update
    (cd "$apt_dir/source" && apt-get "${apt_options[@]}" -qq source brotli)
    source_dir=$(find "$apt_dir/source" -maxdepth 1 -type d -name 'brotli-*' | head -n 1)
    [ -n "$source_dir" ] || { echo "build-windows-deps: the brotli source did not unpack" >&2; exit 1; }

    build=$deps/brotli/build
    rm -rf "$build" && mkdir -p "$build" "$deps/brotli/lib"
    for file in "$source_dir"/c/common/*.c "$source_dir"/c/dec/*.c; do
        "$cc" -O2 -I"$source_dir/c/include" -c "$file" -o "$build/$(basename "$file" .c).o"
    done
    "$ar" rcs "$deps/brotli/lib/libbrotlidec.a" "$build"/*.o
    rm -rf "$deps/brotli/include" && cp -r "$source_dir/c/include" "$deps/brotli/include"
    # The program that links the decoder ships this notice; a source without it is not the one expected.
    [ -f "$source_dir/LICENSE" ] || { echo "build-windows-deps: $source_dir has no LICENSE" >&2; exit 1; }
    cp "$source_dir/LICENSE" "$deps/brotli/LICENSE"
fi

# 3. GoogleTest, cross-built with the same toolchain and installed into the folder.
if [ ! -f "$deps/gtest/lib/libgtest.a" ]; then
    cmake -S /usr/src/googletest -B "$deps/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/gtest" -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$deps/gtest-build" -j "$jobs" >/dev/null
    cmake --install "$deps/gtest-build" >/dev/null
fi
