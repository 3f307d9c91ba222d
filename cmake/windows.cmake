# The Windows build's programs and tests, included by CMakeLists.txt when cross-compiling with
# cmake/mingw-w64.cmake, after the core (util, the application logic, the server, the shell interface) over
# native/src/platform/windows: the Win32 shell and its programs, and the tests that make sense there, run
# under Wine through CTest's emulator.

# The Win32 desktop shell, without a web view: each program links the web view it shows. Only these files
# include the shell's Windows headers.
file(GLOB win32_shell_sources CONFIGURE_DEPENDS native/src/shell/win32/*.cpp)
list(FILTER win32_shell_sources EXCLUDE REGEX "/(main|web_view_[^/]*|web_view2[^/]*)\\.cpp$")
add_library(kelvor_win32 STATIC ${win32_shell_sources})
target_link_libraries(kelvor_win32 PUBLIC kelvor_core PRIVATE user32 gdi32 shell32 ole32 uuid)

# The programs' icon: icon group 32512, the number under which the system looks for an application's own
# icon, made of the packaging pictures.
enable_language(RC)
set(program_icon ${CMAKE_BINARY_DIR}/generated/kelvor.ico)
add_custom_command(
    OUTPUT ${program_icon}
    COMMAND ${KELVOR_NODE} ${CMAKE_SOURCE_DIR}/scripts/build-ico.js ${program_icon} ${KELVOR_ICONS}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/build-ico.js ${KELVOR_ICONS}
    COMMENT "Making the program's icon")
set(program_resources ${CMAKE_BINARY_DIR}/generated/kelvor.rc)
file(CONFIGURE OUTPUT ${program_resources} CONTENT "32512 ICON \"@program_icon@\"\n" @ONLY)
set_source_files_properties(${program_resources} PROPERTIES OBJECT_DEPENDS ${program_icon})

# The program with a web view that shows nothing, which runs where WebView2 cannot (Wine): the real
# start-up, tray and windows, for the shell's tests.
add_executable(kelvor_glue WIN32 native/src/shell/win32/main.cpp native/src/shell/win32/web_view_blank.cpp
    ${program_resources})
target_link_libraries(kelvor_glue PRIVATE kelvor_win32)

# >>> kelvor.exe: the program with the WebView2 web view, built when KELVOR_WEBVIEW2_SDK names the SDK folder:
# >>> native/src/shell/win32/main.cpp, ${program_resources} and the WebView2 host's sources, linked with
# >>> kelvor_win32, and the SDK's include path. (The WebView2 host's developer adds it here.)
# <<<

enable_testing()

# 1. A stand-in for curl.exe, which Wine lacks: it takes the same arguments as the downloads' curl.
add_executable(curl_stand_in tests/windows/curl_stand_in.cpp)

# 2. The unit tests that need neither X, GTK, namespaces, the test shell, OpenSSL nor the asset packer (its
#    Brotli encoder has no Windows build here), and the Windows platform tests.
set(windows_test_sources
    actions_map address_class bridge_protocol content_security_policy decimal executable_path hex key_events key_names
    media_keys page_grant request_reader request_target run_record session_token shortcut thread utf8
    utf8_text white_space random stand_in)
list(TRANSFORM windows_test_sources PREPEND tests/native/)
list(TRANSFORM windows_test_sources APPEND _test.cpp)
file(GLOB windows_platform_tests CONFIGURE_DEPENDS tests/windows/*_test.cpp tests/windows/*_support.cpp)
add_executable(native_tests ${windows_test_sources} ${windows_platform_tests})
target_include_directories(native_tests PRIVATE tests/native tests/windows)
target_link_libraries(native_tests PRIVATE kelvor_win32 kelvor_core kelvor_gtest_main kelvor_brotlidec)
target_compile_definitions(native_tests PRIVATE KELVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELVOR_CURL_STAND_IN="$<TARGET_FILE_NAME:curl_stand_in>")
add_dependencies(native_tests curl_stand_in)
# One Wine prefix for the whole run: starting Wine costs seconds, so the tests are not run one by one.
# Left out: rows that check Linux behaviour (pthread refuses a one-byte stack; Windows rounds it up).
# Left out too: the shell's tests that make windows, which need a display; they run on their own below.
set(windows_display_tests "MessageWindow.*:FileDialogs.*")
set(linux_only_tests "RunOnThreadWithStack.AStackTheSystemRefusesIsAFailureAndTheBodyDoesNotRun")
add_test(NAME native_tests_windows COMMAND native_tests "--gtest_filter=-${linux_only_tests}:${windows_display_tests}")
set_tests_properties(native_tests_windows PROPERTIES TIMEOUT 600)
add_test(NAME native_tests_windows_display COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/with_display.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:native_tests> "--gtest_filter=${windows_display_tests}")
set_tests_properties(native_tests_windows_display PROPERTIES TIMEOUT 300)

# 3. The Win32 shell of the real program under Wine and a virtual X server: tray icon, window, second start
#    and quit. The script drives Wine itself, with several processes in one prefix, so it runs on the host.
add_test(NAME shell_glue_e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/shell_glue_e2e.sh
    $<TARGET_FILE:kelvor_glue> ${KELVOR_HOST_TOOLS_DIR}/send_close_request)
set_tests_properties(shell_glue_e2e PROPERTIES TIMEOUT 480 RUN_SERIAL TRUE)
