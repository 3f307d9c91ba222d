# Packs the Windows program into a zip that a user unpacks and starts: kelvor.exe without its debug data, the
# WebView2 loader that it loads from its own folder, and the text files named in NOTICES: the README, Kelvor's
# licence and the notices of the third-party code that the two files carry. Run by the build (cmake/windows.cmake) in script mode:
#   cmake -DPROGRAM=<kelvor.exe> -DSTRIP=<strip> -DLOADER=<WebView2Loader.dll or empty> -DSTAGE=<folder>
#         -DZIP=<kelvor-windows.zip> "-DNOTICES=<file>=<name in the zip>;..." -P pack_windows_zip.cmake
# A missing input fails the build with its name, before anything is packed: a zip without the loader cannot
# start, and one without a notice may not be handed on.

# 1. Everything that goes in must be there.
if(NOT LOADER)
    message(FATAL_ERROR "kelvor-windows.zip needs WebView2Loader.dll, which kelvor.exe loads from its own folder "
        "to start: the WebView2 SDK folder (KELVOR_WEBVIEW2_SDK) has none in x64/ or at its top. Put the SDK "
        "package's build/native/x64/WebView2Loader.dll there.")
endif()
set(missing "")
foreach(file IN ITEMS "${PROGRAM}" "${LOADER}")
    if(NOT EXISTS "${file}")
        list(APPEND missing "${file}")
    endif()
endforeach()
foreach(notice IN LISTS NOTICES)
    string(REPLACE "=" ";" parts "${notice}")
    list(GET parts 0 file)
    if(NOT EXISTS "${file}")
        list(APPEND missing "${file}")
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "kelvor-windows.zip cannot be packed; these files are missing:\n  ${missing}")
endif()

# 2. A fresh stage: the program stripped (the build tree keeps it whole, to read crash addresses with), the
#    loader and the notices under their names in the zip.
file(REMOVE_RECURSE "${STAGE}" "${ZIP}")
file(MAKE_DIRECTORY "${STAGE}")
execute_process(COMMAND "${STRIP}" --strip-all -o "${STAGE}/kelvor.exe" "${PROGRAM}" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${LOADER}" "${STAGE}/WebView2Loader.dll")
set(names kelvor.exe WebView2Loader.dll)
foreach(notice IN LISTS NOTICES)
    string(REPLACE "=" ";" parts "${notice}")
    list(GET parts 0 file)
    list(GET parts 1 name)
    get_filename_component(folder "${STAGE}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${file}" "${STAGE}/${name}")
    list(APPEND names "${name}")
endforeach()

# 3. Every file writable by its owner, whatever the sources' modes (a read-only SDK folder): the zip keeps the
#    modes, and unpackers make files without a write bit read-only, which a later update could not replace.
foreach(name IN LISTS names)
    file(CHMOD "${STAGE}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(CHMOD "${STAGE}/kelvor.exe" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# 4. The zip, with the names relative to the stage.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip -- ${names}
    WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
