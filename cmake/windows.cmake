# The Windows build's tests, included by CMakeLists.txt when cross-compiling with cmake/mingw-w64.cmake, after
# the core (util, the application logic, the server, the shell interface) over native/src/platform/windows:
# the unit tests that make sense there, run under Wine through CTest's emulator.

enable_testing()

# 1. A stand-in for curl.exe, which Wine lacks: it takes the same arguments as the downloads' curl. The
#    opener's tests open copies of a program that writes down that it ran, and with what.
add_executable(curl_stand_in tests/windows/curl_stand_in.cpp)
# It has no console, whose window would take the focus from the keyboard tests' window.
add_executable(open_probe WIN32 tests/windows/open_probe.cpp)

# 2. The unit tests that need neither X, GTK, namespaces, the test shell, OpenSSL nor the asset packer (its
#    Brotli encoder has no Windows build here), and the Windows platform tests.
set(windows_test_sources
    actions_map address_class bridge_protocol content_security_policy decimal executable_path hex key_events key_names
    media_keys page_grant request_reader request_target run_record session_token shortcut thread utf8
    utf8_text white_space random stand_in premultiplied_bgra)
list(TRANSFORM windows_test_sources PREPEND tests/native/)
list(TRANSFORM windows_test_sources APPEND _test.cpp)
file(GLOB windows_platform_tests CONFIGURE_DEPENDS tests/windows/*_test.cpp tests/windows/*_support.cpp)
add_executable(native_tests ${windows_test_sources} ${windows_platform_tests})
target_include_directories(native_tests PRIVATE tests/native tests/windows)
target_link_libraries(native_tests PRIVATE kelvor_core kelvor_gtest_main kelvor_brotlidec)
target_compile_definitions(native_tests PRIVATE KELVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELVOR_CURL_STAND_IN="$<TARGET_FILE_NAME:curl_stand_in>" KELVOR_OPEN_PROBE="$<TARGET_FILE_NAME:open_probe>")
add_dependencies(native_tests curl_stand_in open_probe)
# One Wine prefix for the whole run: starting Wine costs seconds, so the tests are not run one by one. The
# run has an X display of its own, which Wine needs for the keyboard tests' window and for drawing icons.
# Left out: rows that check Linux behaviour (pthread refuses a one-byte stack; Windows rounds it up).
add_test(NAME native_tests_windows
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:native_tests>
        "--gtest_filter=-RunOnThreadWithStack.AStackTheSystemRefusesIsAFailureAndTheBodyDoesNotRun")
set_tests_properties(native_tests_windows PROPERTIES TIMEOUT 600)
