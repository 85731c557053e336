# Turns data files into a C++ source that holds their bytes, so the program carries them inside.
# Run as: cmake -DOUTPUT=<file.cpp> -DHEADER=<include> -DFUNCTION=<name> -DFILES=<a;b;...> -P embed_files.cmake
# The source defines `std::string_view FUNCTION(std::size_t index)` in namespace korvel, giving the
# bytes of FILES[index], or the empty text past the last file.
set(body "// Generated at build time from data files; edit the files, not this.\n#include \"${HEADER}\"\n\n#include <array>\n\nnamespace korvel {\nnamespace {\n\n")
set(views "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  cmake_path(GET file FILENAME name)
  string(APPEND body "// ${name}\nconstexpr unsigned char kFile${index}[${size} + 1] = {\n    ${bytes}0x00};\n\n")
  string(APPEND views "    std::string_view(reinterpret_cast<const char*>(kFile${index}), ${size}),\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\n")
string(APPEND body "std::string_view ${FUNCTION}(std::size_t index) {\n    static const std::array<std::string_view, ${index}> files = {\n${views}    };\n    return index < files.size() ? files[index] : std::string_view();\n}\n\n}  // namespace korvel\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
