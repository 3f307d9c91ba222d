# Installs Kelvor for the current user: the program into BIN_DIR, its desktop entry into
# DATA_DIR/applications and its picture into DATA_DIR/icons/hicolor/<size>x<size>/apps.
# Run in script mode: cmake -DPROGRAM=<built kelvor> -DBIN_DIR=<folder> -DDATA_DIR=<folder> -P install.cmake
include("${CMAKE_CURRENT_LIST_DIR}/app_config.cmake")
kelvor_read_app_config()

foreach(name PROGRAM BIN_DIR DATA_DIR)
    if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
        message(FATAL_ERROR "install.cmake needs -D${name}=…")
    endif()
endforeach()
# A desktop entry that starts nothing would be worse than none, so nothing is installed without the program.
if(NOT EXISTS "${PROGRAM}")
    message(FATAL_ERROR "${PROGRAM} is not built yet, so there is nothing to install")
endif()
cmake_path(ABSOLUTE_PATH BIN_DIR NORMALIZE)
cmake_path(ABSOLUTE_PATH DATA_DIR NORMALIZE)

# 1. The program.
set(installed_program "${BIN_DIR}/${KELVOR_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${BIN_DIR}")
# Copied beside its place and renamed over it: a running Kelvor keeps its old file and the new one is whole.
file(COPY_FILE "${PROGRAM}" "${installed_program}.new")
file(CHMOD "${installed_program}.new" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(RENAME "${installed_program}.new" "${installed_program}")
message(STATUS "Installed ${installed_program}")

# 2. The picture at each packaging size, named after the identifier as the desktop entry's Icon key says.
foreach(icon IN LISTS KELVOR_ICONS)
    cmake_path(GET icon STEM size)
    set(folder "${DATA_DIR}/icons/hicolor/${size}x${size}/apps")
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${icon}" "${folder}/${KELVOR_IDENTIFIER}.png")
endforeach()
message(STATUS "Installed the icons under ${DATA_DIR}/icons/hicolor")

# 3. The desktop entry. Its Exec names the program by its full path, since the user's bin folder is often
# not on the desktop session's search path. The path is quoted, with the characters that quoting leaves
# special escaped, and then written as a desktop-entry string, which doubles each backslash.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${installed_program}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(KELVOR_EXEC "\"${quoted}\"")
set(entry "${DATA_DIR}/applications/${KELVOR_IDENTIFIER}.desktop")
configure_file("${CMAKE_CURRENT_LIST_DIR}/com.quorvane.kelvor.desktop.in" "${entry}" @ONLY)
message(STATUS "Installed ${entry}")

# 4. Menus and icon lookups read caches where they exist; refresh them, and go on without the tools.
find_program(update_icon_cache gtk-update-icon-cache)
if(update_icon_cache)
    execute_process(COMMAND "${update_icon_cache}" --force --ignore-theme-index --quiet "${DATA_DIR}/icons/hicolor"
        RESULT_VARIABLE ignored)
endif()
find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
    execute_process(COMMAND "${update_desktop_database}" --quiet "${DATA_DIR}/applications" RESULT_VARIABLE ignored)
endif()
