# Reads the packaged configuration native/config/app.json, the one source of the program's name, version,
# identifier and publisher, into KELVOR_* variables. Paths in the file are relative to its folder and come out
# absolute. Works before project() and in script mode (cmake -P).
function(kelvor_read_app_config)
    set(folder "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    file(READ "${folder}/app.json" json)

    foreach(pair "productName;PRODUCT_NAME" "version;VERSION" "identifier;IDENTIFIER" "packageName;PACKAGE_NAME"
                 "company;COMPANY" "comment;COMMENT" "frontEnd;FRONT_END_DIR" "windowIcon;WINDOW_ICON")
        list(GET pair 0 key)
        list(GET pair 1 name)
        string(JSON value GET "${json}" ${key})
        set(KELVOR_${name} "${value}")
    endforeach()

    # The values go into C++ string literals and a desktop entry unescaped, so they must be plain.
    if(NOT KELVOR_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
        message(FATAL_ERROR "app.json: version \"${KELVOR_VERSION}\" is not major.minor.patch")
    endif()
    if(NOT KELVOR_IDENTIFIER MATCHES "^[a-z][a-z0-9-]*(\\.[a-z][a-z0-9-]*)+$")
        message(FATAL_ERROR "app.json: identifier \"${KELVOR_IDENTIFIER}\" is not a reverse domain name")
    endif()
    foreach(name PRODUCT_NAME PACKAGE_NAME COMPANY COMMENT)
        if(NOT KELVOR_${name} MATCHES "^[A-Za-z0-9][A-Za-z0-9 ,.-]*$")
            message(FATAL_ERROR "app.json: \"${KELVOR_${name}}\" may hold only letters, digits, blanks and , . -")
        endif()
    endforeach()

    cmake_path(ABSOLUTE_PATH KELVOR_FRONT_END_DIR BASE_DIRECTORY "${folder}" NORMALIZE)
    cmake_path(ABSOLUTE_PATH KELVOR_WINDOW_ICON BASE_DIRECTORY "${folder}" NORMALIZE)
    set(KELVOR_ICONS "")
    string(JSON icon_count LENGTH "${json}" icons)
    math(EXPR last "${icon_count} - 1")
    foreach(index RANGE ${last})
        string(JSON icon GET "${json}" icons ${index})
        cmake_path(ABSOLUTE_PATH icon BASE_DIRECTORY "${folder}" NORMALIZE)
        list(APPEND KELVOR_ICONS "${icon}")
    endforeach()

    foreach(name PRODUCT_NAME VERSION IDENTIFIER PACKAGE_NAME COMPANY COMMENT FRONT_END_DIR WINDOW_ICON ICONS)
        set(KELVOR_${name} "${KELVOR_${name}}" PARENT_SCOPE)
    endforeach()
endfunction()
