# The Windows build's tests, included by CMakeLists.txt when cross-compiling with cmake/mingw-w64.cmake, after
# the core (util, the application logic, the server, the shell interface) over native/src/platform/windows:
# the unit tests that make sense there, run under Wine through CTest's emulator.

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
target_link_libraries(native_tests PRIVATE kelvor_core kelvor_gtest_main kelvor_brotlidec)
target_compile_definitions(native_tests PRIVATE KELVOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELVOR_CURL_STAND_IN="$<TARGET_FILE_NAME:curl_stand_in>")
add_dependencies(native_tests curl_stand_in)
# One Wine prefix for the whole run: starting Wine costs seconds, so the tests are not run one by one.
# Left out: rows that check Linux behaviour (pthread refuses a one-byte stack; Windows rounds it up).
add_test(NAME native_tests_windows COMMAND native_tests
    "--gtest_filter=-RunOnThreadWithStack.AStackTheSystemRefusesIsAFailureAndTheBodyDoesNotRun")
set_tests_properties(native_tests_windows PROPERTIES TIMEOUT 600)

# 3. The browser suites' programs: the test shell (see CMakeLists.txt) and the phone page's server, started
#    under Wine by tests/browser through scripts/wine-run.sh.
add_executable(phone_test_server tests/tools/phone_test_server.cpp)
target_link_libraries(phone_test_server PRIVATE kelvor_core)
# Listening on one address (the bridge listens on 127.0.0.1 alone), a test shared with the Linux tests.
target_sources(native_tests PRIVATE tests/native/listen_address_test.cpp)

# 4. The phone and editor pages in Linux Chromium against those programs under Wine. Each suite makes one
#    Wine prefix for all the programs it starts (wine-run.sh --suite). The editor's programs in one prefix
#    share one Windows user, and so its data folder and its single-instance guard: each of the editor's
#    files is a suite of its own, whose tests run one after another. They run in a network namespace with a
#    private address, so that the program makes a pairing link and nothing leaves the machine.
set(wine_run ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
add_test(NAME browser_phone_windows
    COMMAND ${wine_run} --suite ${KELVOR_NODE} --test tests/browser/phone.test.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(browser_phone_windows PROPERTIES TIMEOUT 600
    ENVIRONMENT "KELVOR_PHONE_SERVER=$<TARGET_FILE:phone_test_server>;KELVOR_PROGRAM_RUNNER=${wine_run}")
file(GLOB windows_editor_browser_tests CONFIGURE_DEPENDS tests/browser/editor_*.test.js)
foreach(suite IN LISTS windows_editor_browser_tests)
    get_filename_component(name ${suite} NAME_WE)
    add_test(NAME browser_${name}_windows
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/private-network.sh ${wine_run} --suite ${KELVOR_NODE} --test ${suite}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(browser_${name}_windows PROPERTIES TIMEOUT 600
        ENVIRONMENT "KELVOR_TEST_SHELL=$<TARGET_FILE:kelvor_test_shell>;KELVOR_PROGRAM_RUNNER=${wine_run}")
endforeach()
