# The Windows build's programs and tests, included by CMakeLists.txt when cross-compiling with
# cmake/mingw-w64.cmake, after the core (util, the application logic, the server, the shell interface) over
# native/src/platform/windows: the Win32 shell, its web view and its programs, the tests that make sense there,
# run under Wine through CTest's emulator, and the zip that ships the program.

# The web view's rules that need no WebView2 header: what the resource filter answers, how often a failed view
# is brought back.
add_library(kelvor_web_view_rules STATIC native/src/desktops/win32/web_resource_answer.cpp
    native/src/desktops/win32/reload_budget.cpp)
target_link_libraries(kelvor_web_view_rules PUBLIC kelvor_core)

# The WebView2 host, built against the SDK's header from a folder outside the repository (its include/ holds
# WebView2.h). The header includes <EventToken.h>, which mingw-w64 names <eventtoken.h>: a one-line header in
# the build tree bridges the two. Without the SDK, everything but the host and kelvor.exe is built.
set(KELVOR_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK folder, whose include/ holds WebView2.h")
if(KELVOR_WEBVIEW2_SDK)
    if(NOT EXISTS ${KELVOR_WEBVIEW2_SDK}/include/WebView2.h)
        message(FATAL_ERROR "KELVOR_WEBVIEW2_SDK (${KELVOR_WEBVIEW2_SDK}) has no include/WebView2.h")
    endif()
    set(event_token_dir ${CMAKE_BINARY_DIR}/generated/event_token)
    file(CONFIGURE OUTPUT ${event_token_dir}/EventToken.h CONTENT "#pragma once\n#include <eventtoken.h>\n")
    add_library(kelvor_web_view2 STATIC
        native/src/desktops/win32/web_view2.cpp
        native/src/desktops/win32/environment_options.cpp
        native/src/desktops/win32/web_view_loader.cpp
        native/src/desktops/win32/hresult_text.cpp)
    target_include_directories(kelvor_web_view2 SYSTEM PUBLIC ${KELVOR_WEBVIEW2_SDK}/include ${event_token_dir})
    target_link_libraries(kelvor_web_view2 PUBLIC kelvor_web_view_rules PRIVATE ole32 shlwapi shell32 user32)
    # The loader that the program loads at run time, shipped beside it when the SDK folder has one (where
    # the SDK's package keeps it for 64-bit programs, or at the folder's top).
    foreach(folder IN ITEMS ${KELVOR_WEBVIEW2_SDK}/x64 ${KELVOR_WEBVIEW2_SDK})
        if(NOT webview2_loader AND EXISTS ${folder}/WebView2Loader.dll)
            set(webview2_loader ${folder}/WebView2Loader.dll)
        endif()
    endforeach()
else()
    message(STATUS "KELVOR_WEBVIEW2_SDK is not set: the WebView2 host (kelvor_web_view2) and kelvor.exe are "
        "not built")
endif()

# The Win32 desktop shell, without a web view: each program links the web view it shows. Only these files
# include the shell's Windows headers.
file(GLOB win32_shell_sources CONFIGURE_DEPENDS native/src/desktops/win32/*.cpp)
# The web view's own files (its WebView2 host and the rules beside it) are libraries of their own, above.
list(FILTER win32_shell_sources EXCLUDE REGEX
    "/(main|web_view_[^/]*|web_view2|environment_options|hresult_text|web_resource_answer|reload_budget)\\.cpp$")
add_library(kelvor_win32 STATIC ${win32_shell_sources})
target_link_libraries(kelvor_win32 PUBLIC kelvor_core PRIVATE user32 gdi32 shell32 shcore ole32 uuid)

# The programs' icon: icon group 32512, the number under which the system looks for an application's own
# icon, with the seven packaging pictures that fit in an icon, each stored as PNG. The test programs that build
# the packaged configuration carry it too, as its window and tray icon.
enable_language(RC)
set(program_icon ${CMAKE_BINARY_DIR}/generated/kelvor.ico)
add_custom_command(
    OUTPUT ${program_icon}
    COMMAND ${KELVOR_NODE} ${CMAKE_SOURCE_DIR}/scripts/build-ico.js ${program_icon} ${KELVOR_ICONS}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/build-ico.js ${KELVOR_ICONS}
    COMMENT "Making the program's icon")
set(program_icon_resource ${CMAKE_BINARY_DIR}/generated/program_icon.rc)
file(CONFIGURE OUTPUT ${program_icon_resource} CONTENT "32512 ICON \"@program_icon@\"\n" @ONLY)
set_source_files_properties(${program_icon_resource} PROPERTIES OBJECT_DEPENDS ${program_icon})
# The shipped programs' version record and application manifest, from the packaged configuration.
set(application_manifest ${CMAKE_SOURCE_DIR}/native/config/application.manifest)
set(program_resources ${CMAKE_BINARY_DIR}/generated/program_resources.rc)
configure_file(native/config/program_resources.rc.in ${program_resources} @ONLY)
set_source_files_properties(${program_resources} PROPERTIES OBJECT_DEPENDS ${application_manifest})
list(APPEND program_resources ${program_icon_resource})

# The program with a web view that shows nothing, which runs where WebView2 cannot (Wine): the real
# start-up, tray and windows, for the shell's tests.
add_executable(kelvor_glue WIN32 native/src/desktops/win32/main.cpp native/src/desktops/win32/web_view_blank.cpp
    ${program_resources})
target_link_libraries(kelvor_glue PRIVATE kelvor_win32)


# kelvor.exe: the program with the WebView2 web view, when the SDK is there.
if(TARGET kelvor_web_view2)
    add_executable(kelvor WIN32 native/src/desktops/win32/main.cpp ${program_resources})
    target_link_libraries(kelvor PRIVATE kelvor_win32 kelvor_web_view2)
endif()

enable_testing()

# 1. A stand-in for curl.exe, which Wine lacks: it takes the same arguments as the downloads' curl. The
#    opener's tests open copies of a program that writes down that it ran, and with what.
add_executable(curl_stand_in tests/windows/support/curl_stand_in.cpp)
# It has no console, whose window would take the focus from the keyboard tests' window.
add_executable(open_probe WIN32 tests/windows/support/open_probe.cpp)
# Writes the error mode that it started with, for the tests of what started programs inherit.
add_executable(error_mode_probe tests/windows/support/error_mode_probe.cpp)

# 2. The unit tests that need neither X, GTK, namespaces, OpenSSL nor the asset packer (its Brotli encoder has no
#    Windows build here), and the Windows platform tests. The actions on items run through the test shell, which
#    records what they open.
set(windows_test_sources
    util/decimal util/hex util/utf8
    platform/executable_path platform/message_inserts platform/path_text platform/premultiplied_bgra platform/random
    platform/serial_jobs platform/stand_in platform/thread
    server/address_class server/connection_places server/request_reader server/request_target
    config/content_security_policy config/own_address config/page_grant
    shell/bridge_protocol shell/call_pieces
    actions/actions_map actions/key_events actions/key_names actions/media_keys actions/run_action_items
    actions/run_record actions/shortcut
    app/session_token)
list(TRANSFORM windows_test_sources PREPEND tests/native/)
list(TRANSFORM windows_test_sources APPEND _test.cpp)
# The Windows tests sit in the folder of what they test (tests/windows/<layer>/), their helpers in
# tests/windows/support/. The tests of kelvor.exe's resources and of the WebView2 loader need the program or
# the SDK and are added below, where those exist.
file(GLOB_RECURSE windows_platform_tests CONFIGURE_DEPENDS tests/windows/*_windows_test.cpp)
list(FILTER windows_platform_tests EXCLUDE REGEX "/(program_resources|web_view_loader)_windows_test\\.cpp$")
add_executable(native_tests ${windows_test_sources} ${windows_platform_tests}
    tests/windows/support/key_recorder_support.cpp)
target_include_directories(native_tests PRIVATE tests/native/support tests/windows/support)
target_link_libraries(native_tests PRIVATE kelvor_win32 kelvor_test_shell_lib kelvor_core kelvor_web_view_rules
    kelvor_gtest_main kelvor_brotlidec)
target_compile_definitions(native_tests PRIVATE KELVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELVOR_CURL_STAND_IN="$<TARGET_FILE_NAME:curl_stand_in>" KELVOR_OPEN_PROBE="$<TARGET_FILE_NAME:open_probe>"
    KELVOR_ERROR_MODE_PROBE="$<TARGET_FILE_NAME:error_mode_probe>")
add_dependencies(native_tests curl_stand_in open_probe error_mode_probe)
# With the SDK, the web view's start checks too, against a stand-in loader built here (Wine has no runtime), kept
# in a folder of its own so that no program of the build tree loads it by mistake.
if(TARGET kelvor_web_view2)
    add_library(webview2_loader_stand_in SHARED tests/windows/support/webview2_loader_stand_in.cpp)
    set_target_properties(webview2_loader_stand_in PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/loader_stand_in ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/loader_stand_in)
    target_link_libraries(webview2_loader_stand_in PRIVATE ole32)
    target_link_options(webview2_loader_stand_in PRIVATE -static)
    target_sources(native_tests PRIVATE tests/windows/desktops/win32/web_view_loader_windows_test.cpp)
    target_link_libraries(native_tests PRIVATE kelvor_web_view2)
    target_compile_definitions(native_tests PRIVATE KELVOR_LOADER_STAND_IN=L"loader_stand_in/WebView2Loader.dll")
    add_dependencies(native_tests webview2_loader_stand_in)
endif()
# The program's icon group, which the tests carry as the programs do, and the packaging pictures that it is
# made of, decoded at build time, to compare with what Windows reads from it. The test desktop builds the
# packaged configuration, whose tray takes the icon from there.
target_sources(native_tests PRIVATE ${program_icon_resource})
target_sources(kelvor_test_shell PRIVATE ${program_icon_resource})
foreach(icon IN LISTS KELVOR_ICONS)
    cmake_path(GET icon STEM side)
    if(side GREATER 256)
        continue()
    endif()
    set(decoded ${CMAKE_BINARY_DIR}/generated/packaging_picture_${side}.cpp)
    add_custom_command(
        OUTPUT ${decoded}
        COMMAND ${embed_icon_command} ${icon} ${decoded} packaging_picture_${side}
        DEPENDS ${embed_icon_command} ${icon}
        COMMENT "Decoding the ${side}-pixel packaging picture for the tests")
    target_sources(native_tests PRIVATE ${decoded})
endforeach()
# With kelvor.exe, the tests read its resources back from the file beside them.
if(TARGET kelvor)
    target_sources(native_tests PRIVATE tests/windows/desktops/win32/program_resources_windows_test.cpp)
    target_compile_definitions(native_tests PRIVATE KELVOR_PROGRAM=L"$<TARGET_FILE_NAME:kelvor>")
    target_link_libraries(native_tests PRIVATE version)
    add_dependencies(native_tests kelvor)
endif()
# With the SDK, the real kelvor.exe against a stand-in runtime of the tests' own (Wine has none): a
# WebView2Loader.dll whose environment, controller and view record the host's calls and act as the page, on
# the test's word over a loopback connection. The program and the stand-in share a folder of their own.
if(TARGET kelvor)
    file(GLOB stand_in_sources CONFIGURE_DEPENDS tests/windows/webview2_stand_in/*.cpp)
    set(host_folder ${CMAKE_BINARY_DIR}/web_view_host)
    add_library(webview2_stand_in SHARED ${stand_in_sources})
    set_target_properties(webview2_stand_in PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
        RUNTIME_OUTPUT_DIRECTORY ${host_folder} ARCHIVE_OUTPUT_DIRECTORY ${host_folder})
    target_include_directories(webview2_stand_in SYSTEM PRIVATE ${KELVOR_WEBVIEW2_SDK}/include ${event_token_dir})
    target_link_libraries(webview2_stand_in PRIVATE kelvor_platform kelvor_util gdi32 ole32 shlwapi user32 uuid ws2_32)
    target_link_options(webview2_stand_in PRIVATE -static)
    add_custom_command(TARGET kelvor POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${host_folder}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kelvor> ${host_folder}/kelvor.exe)
    add_dependencies(kelvor webview2_stand_in)
    # A screen as large as a laptop's at 150 %, which holds the window at that scale.
    add_test(NAME web_view_host_e2e
        COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/with_display.sh --screen 1920x1200
            ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --suite
            ${KELVOR_NODE} --test --test-force-exit tests/windows/web_view_host.test.js
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(web_view_host_e2e PROPERTIES TIMEOUT 600
        ENVIRONMENT "KELVOR_WEB_VIEW_HOST=${host_folder}/kelvor.exe;KELVOR_PROGRAM_RUNNER=${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")
endif()
# One Wine prefix for the whole run: starting Wine costs seconds, so the tests are not run one by one.
# Left out: rows that check Linux behaviour (pthread refuses a one-byte stack; Windows rounds it up).
# Both runs have an X display of their own, which Wine needs for the keyboard tests' recorder window and for
# drawing icons and windows; the shell's tests that make windows run apart, so that they never take the focus
# from that recorder.
set(windows_display_tests "MessageWindow.*:FileDialogs.*")
set(linux_only_tests "RunOnThreadWithStack.AStackTheSystemRefusesIsAFailureAndTheBodyDoesNotRun")
add_test(NAME native_tests_windows COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/with_display.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:native_tests> "--gtest_filter=-${linux_only_tests}:${windows_display_tests}")
set_tests_properties(native_tests_windows PROPERTIES TIMEOUT 600)
add_test(NAME native_tests_windows_display COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/with_display.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:native_tests> "--gtest_filter=${windows_display_tests}")
set_tests_properties(native_tests_windows_display PROPERTIES TIMEOUT 300)

# 3. The Win32 shell of the real program under Wine and a virtual X server: tray icon, window, second start
#    and quit. The script drives Wine itself, with several processes in one prefix, so it runs on the host.
add_test(NAME shell_glue_e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/shell_glue_e2e.sh
    $<TARGET_FILE:kelvor_glue> ${KELVOR_HOST_TOOLS_DIR}/send_close_request $<$<TARGET_EXISTS:kelvor>:$<TARGET_FILE:kelvor>>)
set_tests_properties(shell_glue_e2e PROPERTIES TIMEOUT 480 RUN_SERIAL TRUE)

# 4. The browser suites' programs: the test shell (see CMakeLists.txt) and the phone page's server, started
#    under Wine by tests/browser through scripts/wine-run.sh.
add_executable(phone_test_server tests/tools/phone_test_server.cpp)
target_link_libraries(phone_test_server PRIVATE kelvor_core)
# Listening on one address (the bridge listens on 127.0.0.1 alone), a test shared with the Linux tests.
target_sources(native_tests PRIVATE tests/native/platform/socket_test.cpp)

# 5. The phone and editor pages in Linux Chromium against those programs under Wine. Each suite makes one
#    Wine prefix for all the programs it starts (wine-run.sh --suite). The editor's programs in one prefix
#    share one Windows user, and so its data folder and its single-instance guard: each of the editor's
#    files is a suite of its own, whose tests run one after another. They run in a network namespace with a
#    private address, so that the program makes a pairing link and nothing leaves the machine. The runner
#    ends once its tests have: a connection to a program under Wine can stay open after the program has
#    ended and keep node waiting.
set(wine_run ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
add_test(NAME browser_phone_windows
    COMMAND ${wine_run} --suite ${KELVOR_NODE} --test --test-force-exit tests/browser/phone.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(browser_phone_windows PROPERTIES TIMEOUT 1200
    ENVIRONMENT "KELVOR_PHONE_SERVER=$<TARGET_FILE:phone_test_server>;KELVOR_PROGRAM_RUNNER=${wine_run}")
file(GLOB windows_editor_browser_tests CONFIGURE_DEPENDS tests/browser/editor_*.test.js)
# The attack on the phone server (see CMakeLists.txt), against its Windows build under Wine.
add_test(NAME phone_link_attack_windows
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/private-network.sh ${wine_run} --suite ${KELVOR_NODE} --test --test-force-exit
        tests/e2e/phone_link_attack.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(phone_link_attack_windows PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE
    ENVIRONMENT "KELVOR_PHONE_SERVER=$<TARGET_FILE:phone_test_server>;KELVOR_PROGRAM_RUNNER=${wine_run}")
foreach(suite IN LISTS windows_editor_browser_tests)
    get_filename_component(name ${suite} NAME_WE)
    add_test(NAME browser_${name}_windows
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/private-network.sh ${wine_run} --suite ${KELVOR_NODE} --test --test-force-exit
            ${suite}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(browser_${name}_windows PROPERTIES TIMEOUT 1200
        ENVIRONMENT "KELVOR_TEST_SHELL=$<TARGET_FILE:kelvor_test_shell>;KELVOR_PROGRAM_RUNNER=${wine_run}")
endforeach()

# 6. The zip that ships the program, as a user unpacks and starts it (tests/windows/windows_zip_e2e.sh): its
#    files, the program stripped, and a start with the real WebView2 loader from a folder with a non-ASCII name,
#    which ends as a start without the runtime must. A helper reads the message box that the program shows.
add_executable(message_box_text tests/windows/support/message_box_text.cpp)
target_link_libraries(message_box_text PRIVATE kelvor_platform)
if(TARGET kelvor AND webview2_loader)
    add_test(NAME windows_zip_e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/windows_zip_e2e.sh
        ${CMAKE_BINARY_DIR}/kelvor-windows.zip $<TARGET_FILE:kelvor> ${webview2_loader} $<TARGET_FILE:message_box_text>
        ${CMAKE_OBJDUMP} ${CMAKE_SOURCE_DIR} ${CMAKE_COMMAND})
    set_tests_properties(windows_zip_e2e PROPERTIES TIMEOUT 300)
endif()
# A fault leaves a record whose module and offset the program as built turns into its line, and the programs hold
# no folder of the building machine.
add_executable(crash_probe tests/windows/support/crash_probe.cpp)
target_link_libraries(crash_probe PRIVATE kelvor_core)
add_test(NAME crash_record_e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/crash_record_e2e.sh $<TARGET_FILE:crash_probe>
    ${CMAKE_ADDR2LINE} ${CMAKE_OBJDUMP} ${CMAKE_SOURCE_DIR})
set_tests_properties(crash_record_e2e PROPERTIES TIMEOUT 300)
add_test(NAME programs_hold_no_source_path COMMAND ${CMAKE_SOURCE_DIR}/tests/tools/check_no_source_path.sh
    ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kelvor_glue> $<$<TARGET_EXISTS:kelvor>:$<TARGET_FILE:kelvor>>)
# Packing refuses to make a zip that cannot start or lacks a notice, and says what is missing.
set(pack_without ${CMAKE_COMMAND} -DPROGRAM=${CMAKE_SOURCE_DIR}/LICENSE -DSTRIP=true -DSTAGE=${CMAKE_BINARY_DIR}/unpacked
    -DZIP=${CMAKE_BINARY_DIR}/unpacked.zip)
add_test(NAME windows_zip_needs_the_loader COMMAND ${pack_without} -DLOADER= "-DNOTICES=${CMAKE_SOURCE_DIR}/LICENSE=LICENSE.txt"
    -P ${CMAKE_SOURCE_DIR}/cmake/pack_windows_zip.cmake)
set_tests_properties(windows_zip_needs_the_loader PROPERTIES
    PASS_REGULAR_EXPRESSION "kelvor-windows.zip needs WebView2Loader.dll, which kelvor.exe loads")
add_test(NAME windows_zip_needs_every_notice COMMAND ${pack_without} -DLOADER=${CMAKE_SOURCE_DIR}/README.md
    "-DNOTICES=${CMAKE_SOURCE_DIR}/LICENSE=LICENSE.txt;${CMAKE_BINARY_DIR}/no-such-notice=licenses/X.txt"
    -P ${CMAKE_SOURCE_DIR}/cmake/pack_windows_zip.cmake)
set_tests_properties(windows_zip_needs_every_notice PROPERTIES
    PASS_REGULAR_EXPRESSION "cannot be packed; these files are missing:\n  [^\n]*/no-such-notice\n")

# 7. The zip that ships the program (cmake/pack_windows_zip.cmake): kelvor.exe stripped of its debug data (the
#    build tree keeps the whole one, for crash addresses), the WebView2 loader beside it, a README.txt that tells
#    its user how to start it and where things are, Kelvor's licence and the notices of the third-party code that the two files carry: the QR Code encoder joined into the editor,
#    Brotli's decoder, nlohmann-json, tl::expected, mingw-w64's runtime with winpthreads and GCC's C++ runtime,
#    all linked into the program, and the WebView2 loader's licence and notices. Each is a known file, so that a
#    missing one fails the build instead of leaving a notice out. It is made once the whole directory is known,
#    since kelvor.exe's target comes later. Without kelvor.exe there is nothing to ship.
function(kelvor_add_windows_zip)
    if(NOT TARGET kelvor)
        message(STATUS "kelvor.exe is not built here, so kelvor-windows.zip is not made")
        return()
    endif()
    set(zip ${CMAKE_BINARY_DIR}/kelvor-windows.zip)
    set(notices
        "${CMAKE_SOURCE_DIR}/native/config/windows_zip_readme.txt=README.txt"
        "${CMAKE_SOURCE_DIR}/LICENSE=LICENSE.txt"
        "${qr_licence}=licenses/QRCODE-LICENSE.txt"
        "${KELVOR_BROTLI_LICENSE}=licenses/BROTLI-LICENSE.txt"
        "/usr/share/doc/nlohmann-json3-dev/copyright=licenses/NLOHMANN-JSON-LICENSE.txt"
        "/usr/share/doc/libexpected-dev/copyright=licenses/TL-EXPECTED-LICENSE.txt"
        "/usr/share/doc/mingw-w64-x86-64-dev/copyright=licenses/MINGW-W64-LICENSE.txt"
        "/usr/share/doc/gcc-mingw-w64-base/copyright=licenses/GCC-RUNTIME-LICENSE.txt"
        "${KELVOR_WEBVIEW2_SDK}/LICENSE.txt=licenses/WEBVIEW2-LICENSE.txt"
        "${KELVOR_WEBVIEW2_SDK}/NOTICE.txt=licenses/WEBVIEW2-NOTICE.txt")
    set(inputs ${qr_licence} ${CMAKE_SOURCE_DIR}/native/config/windows_zip_readme.txt)
    if(webview2_loader)
        list(APPEND inputs ${webview2_loader})
    endif()
    add_custom_target(kelvor_windows_zip ALL
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:kelvor> -DSTRIP=${CMAKE_STRIP} -DLOADER=${webview2_loader}
            -DSTAGE=${CMAKE_BINARY_DIR}/package -DZIP=${zip} "-DNOTICES=${notices}"
            -P ${CMAKE_SOURCE_DIR}/cmake/pack_windows_zip.cmake
        BYPRODUCTS ${zip}
        DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/pack_windows_zip.cmake
        COMMENT "Packing kelvor-windows.zip"
        VERBATIM)
    add_dependencies(kelvor_windows_zip kelvor)
endfunction()
cmake_language(DEFER CALL kelvor_add_windows_zip)
