# The generated build date: the compiler's form with a blank-padded day, and a file left alone
# (so nothing recompiles) while the day stays the same.
#
#   cmake -DSCRIPT=cmake/BuildDate.cmake -DWORK=folder -P build_date_test.cmake

set(output "${WORK}/build_date.cpp")
file(REMOVE "${output}")

function(generate epoch)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                ${CMAKE_COMMAND} -DOUTPUT=${output} -P ${SCRIPT}
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the build date script failed: ${result}")
    endif()
endfunction()

function(expect_date date)
    file(READ "${output}" text)
    string(FIND "${text}" "return \"${date}\";" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected \"${date}\" in:\n${text}")
    endif()
endfunction()

# 2002-01-03 and 2002-12-24, noon UTC, so that every time zone keeps the day.
generate(1010059200)
expect_date("Jan  3 2002")
file(TIMESTAMP "${output}" first "%s")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
generate(1010059200)
file(TIMESTAMP "${output}" second "%s")
if(NOT first STREQUAL second)
    message(FATAL_ERROR "the same day rewrote the file")
endif()
generate(1040731200)
expect_date("Dec 24 2002")
