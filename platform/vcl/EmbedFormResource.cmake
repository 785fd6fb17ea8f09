# Run by add_form_resources: turns the form resource INPUT (file name NAME)
# into the C++ source OUTPUT, which registers the text under its root class.
file(READ ${INPUT} text)
string(REGEX MATCH "^[^A-Za-z]*object[ \t]+([A-Za-z_][A-Za-z0-9_]*[ \t]*:[ \t]*)?([A-Za-z_][A-Za-z0-9_]*)"
       header "${text}")
if(NOT header)
  message(FATAL_ERROR "${NAME}: a form resource begins with \"object name: TClass\"")
endif()
set(class ${CMAKE_MATCH_2})

# The bytes as hexadecimal literals: no text can break out of them.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR length "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no counted repetition).
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n  " bytes "${bytes}")

file(WRITE ${OUTPUT}.tmp
"// Generated from the form resource ${NAME}; edit that file instead.
#include \"FormReader.h\"

namespace {

const unsigned char kText[] = {
  ${bytes}0x00};

[[maybe_unused]] const bool kRegistered =
    RegisterFormResource(\"${class}\", reinterpret_cast<const char*>(kText), ${length}, \"${NAME}\");

}  // namespace
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
