# The third-party libraries of the Windows build, included by CMakeLists.txt when cross-compiling with
# cmake/mingw-w64.cmake. Debian has no mingw build of them, so they are built once into the build tree.
set(KELVOR_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Where the Windows build's libraries are built")
# Brotli's licence comes with its decoder, to be shipped with the program that links it.
set(KELVOR_BROTLI_LICENSE ${KELVOR_WINDOWS_DEPS}/brotli/LICENSE)
if(NOT EXISTS ${KELVOR_WINDOWS_DEPS}/gtest/lib/libgtest.a
    OR NOT EXISTS ${KELVOR_WINDOWS_DEPS}/brotli/lib/libbrotlidec.a OR NOT EXISTS ${KELVOR_BROTLI_LICENSE})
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
