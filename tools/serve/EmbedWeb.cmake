# Writes OUTPUT, a C++ source holding each of the files FILES (comma-separated names in the
# folder DIR) as a byte array, with the table tools/serve/WebAssets.h declares. Run as
#   cmake -DDIR=... -DFILES=a,b -DOUTPUT=... -P EmbedWeb.cmake
# The source is replaced only when its text changes, so an unchanged page compiles nothing.
string(REPLACE "," ";" names "${FILES}")
set(text "// Written by tools/serve/EmbedWeb.cmake from tools/serve/web/: do not edit.\n\n")
string(APPEND text "#include \"tools/serve/WebAssets.h\"\n\nnamespace webassets {\n\nnamespace {\n\n")
set(index 0)
set(table "")
foreach(name IN LISTS names)
  file(READ "${DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND text "// ${name}\nconst unsigned char file${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND table "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "}  // namespace\n\nconst File kFiles[] = {\n${table}};\n")
string(APPEND text "const std::size_t kFileCount = ${index};\n\n}  // namespace webassets\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
