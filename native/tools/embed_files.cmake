# Writes a C++ source that holds the given files as byte arrays, so the program carries them inside itself.
# Run in script mode: cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFILES="a;b" -DBASE=<folder> -P embed_files.cmake
# Each file becomes an EmbeddedFile with its name relative to BASE and its bytes unchanged.
set(body "// Generated at build time from the files listed below; do not edit.\n#include \"util/embedded_file.h\"\n\n#include <vector>\n\nnamespace ${NAMESPACE} {\nnamespace {\n")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
    file(READ "${file}" hex HEX)
    file(SIZE "${file}" size)
    file(RELATIVE_PATH name "${BASE}" "${file}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "// ${name}\nconst unsigned char file_${index}[] = { ${bytes} 0 };\n")
    string(APPEND table "    { \"${name}\", { reinterpret_cast<const std::byte*>(file_${index}), ${size} } },\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}\n\nconst std::vector<EmbeddedFile>& ${FUNCTION}()\n{\n    static const std::vector<EmbeddedFile> files {\n${table}    };\n    return files;\n}\n}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
