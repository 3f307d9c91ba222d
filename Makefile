# The two commands of the README: `make run` starts Kelvor, `make test` builds and runs every test.
# Both install what is missing first (scripts/install-deps.sh), so a fresh Debian/Ubuntu machine needs nothing else.

# Where the system's Node.js is older than the tests need, scripts/install-deps.sh installs a pinned one into
# scripts/node/; its folder comes first on PATH (a folder that is not there changes nothing).
export PATH := $(CURDIR)/scripts/node/bin:$(PATH)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_TYPE ?= RelWithDebInfo
# `make install` puts Kelvor into the user's own folders: the program into ~/.local/bin, its desktop entry
# and icons under $XDG_DATA_HOME (else ~/.local/share).
PREFIX ?= $(HOME)/.local
DATA_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)
# CI fuzzes each target for a minute; a developer's `make test` for a few seconds.
FUZZ_SECONDS ?= $(if $(CI),60,10)

.PHONY: all deps build build-tsan build-fuzz run test install clean windows test-windows

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELVOR_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build -j $(JOBS)

build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_SANITIZE=thread \
	    -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-tsan -j $(JOBS) --target native_tests

build-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_SANITIZE=fuzz \
	    -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)

# Kelvor is a desktop program: without a display it could only fail, so say so before starting it.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: there is no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2; \
	    echo "Kelvor's window and tray icon need a desktop session; start it from one." >&2; \
	    exit 1; \
	fi
	build/kelvor

# The sanitizer trees are built first, so that the main tree's configuration registers their runs. The main
# tree holds the benchmark programs too (bench/), which are built here and never run. Then the Windows build and
# its tests under Wine, where the cross tools are installed (scripts/install-deps.sh installs them); where they
# are not, this says what it skipped.
test: build-tsan build-fuzz build
	ctest --test-dir build --output-on-failure -j $(JOBS)
	@if $(have_windows_tools); then $(MAKE) --no-print-directory test-windows; else \
	    echo "make test: skipped the Windows build and its tests under Wine:" \
	        "x86_64-w64-mingw32-g++-posix or wine64 is not installed"; \
	fi

# The Windows build, cross-compiled with mingw-w64 into build-windows/, and its zip build-windows/kelvor-windows.zip.
# Its build tools (asset packer, icon embedder) and the X helper of its shell test run here, so the native tree
# builds them first. The WebView2 SDK's header lives outside the repository; without it the build makes
# everything but the web view and kelvor.exe. `make test-windows` runs its tests under Wine: the unit tests,
# the Win32 shell's test, and the phone and editor browser suites against its test programs.
KELVOR_WEBVIEW2_SDK ?= $(wildcard $(abspath $(CURDIR)/../shared/third_party/webview2))
have_windows_tools = command -v x86_64-w64-mingw32-g++-posix >/dev/null && \
    { command -v wine64 || [ -x /usr/lib/wine/wine64 ]; } >/dev/null
windows: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKELVOR_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build -j $(JOBS) --target pack_assets embed_icon send_close_request
	cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DKELVOR_HOST_TOOLS_DIR=$(CURDIR)/build "-DKELVOR_WEBVIEW2_SDK=$(KELVOR_WEBVIEW2_SDK)"
	cmake --build build-windows -j $(JOBS)

test-windows: windows
	ctest --test-dir build-windows --output-on-failure -j $(JOBS)

install: build
	cmake "-DPROGRAM=$(CURDIR)/build/kelvor" "-DBIN_DIR=$(PREFIX)/bin" "-DDATA_DIR=$(DATA_DIR)" -P native/config/install.cmake

clean:
	rm -rf build build-tsan build-fuzz build-windows
