# The Windows build, included by CMakeLists.txt when cross-compiling with cmake/mingw-w64.cmake: the portable
# core (util, the application logic, the server, the shell interface) over native/src/platform/windows, and
# the unit tests that make sense there, run under Wine through CTest's emulator.

# 1. Third-party libraries that Debian has no mingw build of, built once into the build tree.
set(KELVOR_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Where the Windows build's libraries are built")
if(NOT EXISTS ${KELVOR_WINDOWS_DEPS}/gtest/lib/libgtest.a
    OR NOT EXISTS ${KELVOR_WINDOWS_DEPS}/brotli/lib/libbrotlidec.a)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-windows-deps.sh ${KELVOR_WINDOWS_DEPS}
        COMMAND_ERROR_IS_FATAL ANY)
endif()
add_library(kelvor_header_libraries INTERFACE)
target_include_directories(kelvor_header_libraries SYSTEM INTERFACE ${KELVOR_WINDOWS_DEPS}/include)
add_library(kelvor_brotlidec STATIC IMPORTED)
set_target_properties(kelvor_brotlidec PROPERTIES IMPORTED_LOCATION ${KELVOR_WINDOWS_DEPS}/brotli/lib/libbrotlidec.a
    INTERFACE_INCLUDE_DIRECTORIES ${KELVOR_WINDOWS_DEPS}/brotli/include)
add_library(kelvor_gtest STATIC IMPORTED)
set_target_properties(kelvor_gtest PROPERTIES IMPORTED_LOCATION ${KELVOR_WINDOWS_DEPS}/gtest/lib/libgtest.a
    INTERFACE_INCLUDE_DIRECTORIES ${KELVOR_WINDOWS_DEPS}/gtest/include)
add_library(kelvor_gtest_main STATIC IMPORTED)
set_target_properties(kelvor_gtest_main PROPERTIES IMPORTED_LOCATION ${KELVOR_WINDOWS_DEPS}/gtest/lib/libgtest_main.a
    INTERFACE_LINK_LIBRARIES kelvor_gtest)

# 2. The core. Wide-character Windows API throughout; Windows 10 is the oldest system served.
file(GLOB core_sources CONFIGURE_DEPENDS
    native/src/util/*.cpp
    native/src/storage/*.cpp
    native/src/config/*.cpp
    native/src/actions/*.cpp
    native/src/app/*.cpp
    native/src/server/*.cpp
    native/src/shell/*.cpp
    native/src/platform/*.cpp
    native/src/platform/windows/*.cpp)
add_library(kelvor_core STATIC ${core_sources} ${phone_files_cpp} ${assets_cpp} ${window_icon_cpp}
    ${bridge_script_cpp})
target_include_directories(kelvor_core PUBLIC native/src PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(kelvor_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(kelvor_core PUBLIC Threads::Threads kelvor_header_libraries ws2_32 bcrypt shell32 ole32
    advapi32 PRIVATE kelvor_brotlidec)

enable_testing()

# 3. A stand-in for curl.exe, which Wine lacks: it takes the same arguments as the downloads' curl.
add_executable(curl_stand_in tests/windows/curl_stand_in.cpp)

# 4. The unit tests that need neither X, GTK, namespaces, the test shell, OpenSSL nor the asset packer (its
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
