#!/usr/bin/env bash
# Runs the layer check on small source trees of one include each and compares what it says with the
# expected verdict.
# Usage: tests/tools/check_layers_test.sh CHECK_SCRIPT
set -euo pipefail

check=${1:?usage: check_layers_test.sh CHECK_SCRIPT}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each case: the including file, the included one, and the verdict ("pass", or the complaint expected).
cases=(
    "app/commands.cpp|actions/run_record.h|pass"
    "config/packaged_config.h|storage/data_files.h|pass"
    "storage/data_files.cpp|config/packaged_config.h|pass"
    "desktops/gtk/gtk_shell.cpp|app/app.h|pass"
    "desktops/test/http_bridge.cpp|server/request_reader.h|pass"
    "desktops/gtk/main.cpp|desktops/gtk/gtk_shell.h|pass"
    "desktops/win32/main.cpp|app/run_app.h|pass"
    "platform/linux/file_icon.cpp|platform/linux/gobject_ptr.h|pass"
    "config/packaged_config.h|shell/window_settings.h|config/packaged_config.h:2: includes shell/window_settings.h"
    "actions/run_record.cpp|app/json_type_error.h|actions/run_record.cpp:2: includes app/json_type_error.h"
    "util/json_reader.cpp|platform/files.h|util/json_reader.cpp:2: includes platform/files.h"
    "platform/linux/socket.cpp|server/listener.h|platform/linux/socket.cpp:2: includes server/listener.h"
    "shell/shell.h|desktops/gtk/gtk_shell.h|shell/shell.h:2: includes desktops/gtk/gtk_shell.h"
    "server/routes.cpp|config/asset_table.h|server/routes.cpp:2: includes config/asset_table.h"
    "app/run_app.cpp|desktops/test/test_shell.h|app/run_app.cpp:2: includes desktops/test/test_shell.h"
    "shell/desktop_shell.h|desktops/win32/web_window.h|shell/desktop_shell.h:2: includes desktops/win32/web_window.h"
    "storage/data_files.cpp|app_identity.h|pass"
    "app/start_at_login.cpp|app_identity.h|pass"
    "platform/linux/folders.cpp|app_identity.h|platform/linux/folders.cpp:2: includes app_identity.h"
    "tools/helper.cpp|util/hex.h|tools/helper.cpp: in no layer"
    "main.cpp|app/run_app.h|main.cpp: in no layer"
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r file included verdict <<<"$entry"
    tree="$scratch/$RANDOM$RANDOM"
    mkdir -p "$tree/$(dirname "$file")" "$tree/$(dirname "$included")"
    : >"$tree/$included"
    # A generated header and a library's name no file of the tree and are passed over.
    printf '#include "assets.h"\n#include "%s"\n#include <vector>\n' "$included" >"$tree/$file"
    if output=$("$check" "$tree" 2>&1); then
        outcome=pass
    else
        outcome=fail
    fi
    if [ "$verdict" = pass ] && [ "$outcome" = pass ]; then
        continue
    fi
    if [ "$verdict" != pass ] && [ "$outcome" = fail ] && grep -qF "$verdict" <<<"$output"; then
        continue
    fi
    echo "FAILED: $file including $included: expected \"$verdict\", got $outcome:" >&2
    echo "$output" >&2
    failed=$((failed + 1))
done

# The generated header is checked where the build has not made it too: it is in no source folder.
tree="$scratch/generated"
mkdir -p "$tree/platform/linux"
printf '#include "app_identity.h"\n' >"$tree/platform/linux/folders.cpp"
if output=$("$check" "$tree" 2>&1) || ! grep -qF "platform/linux/folders.cpp:1: includes app_identity.h" <<<"$output"; then
    echo "FAILED: the generated app_identity.h, absent from the tree, was not checked:" >&2
    echo "$output" >&2
    failed=$((failed + 1))
fi

echo "$((${#cases[@]} + 1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
