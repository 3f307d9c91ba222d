#!/usr/bin/env bash
# kelvor-windows.zip as a user gets it: it holds the program without its debug data, the WebView2 loader, a
# README.txt and the licence notices; unpacked into a folder whose name has a blank and a non-ASCII letter, kelvor.exe starts
# under Wine with the real loader, which finds no WebView2 runtime there (Wine has none), and so ends through
# the fatal path: a message box and a record in the crash log that both say the runtime is missing.
# Usage: windows_zip_e2e.sh <kelvor-windows.zip> <kelvor.exe as built> <the SDK's WebView2Loader.dll>
#        <message_box_text.exe> <objdump> <source folder> <cmake>
set -euo pipefail

zip=$1
built_program=$2
sdk_loader=$3
box_text=$4
objdump=$5
source_dir=$6
cmake=$7
e2e_name=kelvor-zip
# shellcheck source=tests/e2e/e2e_common.sh
source "$(dirname "$0")/../e2e/e2e_common.sh"
# shellcheck source=tests/windows/wine_e2e_common.sh
source "$(dirname "$0")/wine_e2e_common.sh"

# 1. The zip holds these files and nothing else.
expected="LICENSE.txt
README.txt
WebView2Loader.dll
kelvor.exe
licenses/BROTLI-LICENSE.txt
licenses/GCC-RUNTIME-LICENSE.txt
licenses/MINGW-W64-LICENSE.txt
licenses/NLOHMANN-JSON-LICENSE.txt
licenses/QRCODE-LICENSE.txt
licenses/TL-EXPECTED-LICENSE.txt
licenses/WEBVIEW2-LICENSE.txt
licenses/WEBVIEW2-NOTICE.txt"
listed=$("$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
[[ $listed == "$expected" ]] || fail "kelvor-windows.zip holds:
$listed
and not:
$expected"

# 2. Unpacked where a user may put it: a folder of the Windows drive whose name has a blank and a non-ASCII letter.
start_display
use_own_folders
make_prefix
folder="$WINEPREFIX/drive_c/Kelvor für alle"
mkdir -p "$folder"
(cd "$folder" && "$cmake" -E tar xf "$zip") || fail "kelvor-windows.zip does not unpack"

# 3. The loader is the SDK's own, Kelvor's licence the repository's, and no notice is empty.
cmp -s "$folder/WebView2Loader.dll" "$sdk_loader" || fail "the zip's WebView2Loader.dll is not the SDK's ($sdk_loader)"
cmp -s "$folder/LICENSE.txt" "$source_dir/LICENSE" || fail "the zip's LICENSE.txt is not Kelvor's licence"
cmp -s "$folder/README.txt" "$source_dir/native/config/windows_zip_readme.txt" || fail "the zip's README.txt is not Kelvor's"
for notice in "$folder"/licenses/*; do
    [[ -s $notice ]] || fail "the notice ${notice#"$folder"/} is empty"
done

# 4. The program is shipped without debug data or symbols; the build tree keeps both, for crash addresses.
debug_sections() { "$objdump" -h "$1" | grep -c ' \.debug_' || true; }
(($(debug_sections "$built_program") > 0)) || fail "the built kelvor.exe has no debug data to keep"
(($(debug_sections "$folder/kelvor.exe") == 0)) || fail "the zip's kelvor.exe carries debug data"
"$objdump" -t "$folder/kelvor.exe" | grep -q 'no symbols' || fail "the zip's kelvor.exe carries its symbol table"

# 5. Started from there, from another working folder, it loads the loader beside it, which finds no runtime.
cd "$work"
"$wine" "$folder/kelvor.exe" >>"$work/kelvor.log" 2>&1 &
program_pid=$!
started+=("$program_pid")
text=$("$wine" "$box_text" Kelvor 2>>"$work/kelvor.log") || fail "kelvor.exe showed no message box: $(cat "$work/kelvor.log")"
[[ $text == *"The Microsoft Edge WebView2 Runtime is missing"* ]] ||
    fail "the message box does not name the missing runtime: $text"
ends_after_its_box "$program_pid" "kelvor.exe without the WebView2 runtime"
record=$(crash_log)
[[ -n $record ]] || fail "kelvor.exe left no record in the crash log"
grep -q "Kelvor could not start: The Microsoft Edge WebView2 Runtime is missing: " "$record" ||
    fail "the crash log does not name the missing runtime"
if grep -q "loader is missing" "$record"; then
    fail "kelvor.exe did not load the WebView2Loader.dll beside it"
fi

# 6. kelvor.exe alone, as Explorer starts it from inside the zip (it unpacks only the program): the box tells the
#    user to unpack the whole zip and start kelvor.exe from there.
alone="$WINEPREFIX/drive_c/users/Temp1_kelvor-windows.zip"
mkdir -p "$alone"
(cd "$alone" && "$cmake" -E tar xf "$zip" kelvor.exe) || fail "kelvor.exe does not unpack alone"
"$wine" "$alone/kelvor.exe" >>"$work/kelvor.log" 2>&1 &
program_pid=$!
started+=("$program_pid")
text=$("$wine" "$box_text" Kelvor 2>>"$work/kelvor.log") || fail "kelvor.exe alone showed no message box: $(cat "$work/kelvor.log")"
[[ $text == *"WebView2Loader.dll"*"unpack the whole zip into a folder, then start kelvor.exe from the unpacked folder."* ]] ||
    fail "the message box of kelvor.exe alone does not tell to unpack the whole zip: $text"
[[ $text != *NuGet* && $text != *SDK* ]] || fail "the message box of kelvor.exe alone sends the user to a developer's kit: $text"
ends_after_its_box "$program_pid" "kelvor.exe without its loader"
echo "kelvor-windows.zip holds the stripped program, the loader and the notices; unpacked, it ends as it must without the runtime"
