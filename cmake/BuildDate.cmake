# Writes OUTPUT, a source file defining BuildDate() as the compiler writes its date
# ("Jan  3 2002"), and leaves the file alone while the date stays the same, so a build on the
# same day recompiles nothing. Honours SOURCE_DATE_EPOCH.
#
#   cmake -DOUTPUT=build_date.cpp -P BuildDate.cmake

string(TIMESTAMP month "%b")
string(TIMESTAMP day "%d")
string(TIMESTAMP year "%Y")
string(REGEX REPLACE "^0" " " day "${day}")
set(text "// Written by cmake/BuildDate.cmake.\n#include \"auxiliary/build_date.h\"\n\nconst char* BuildDate() {\n    return \"${month} ${day} ${year}\";\n}\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
