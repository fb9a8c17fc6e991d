# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks the CTest entries of the split test programs. Each argument is
# PROGRAM=FUNCTION,FUNCTION,...: the functions that the program's entries run
# together. Fails, naming them, when a test function of the program is in no
# entry (it would never run), in two, or no longer in the program.
#   cmake -P testparts.cmake PROGRAM=FUNCTIONS...

math(EXPR last "${CMAKE_ARGC} - 1")
set(faults)
foreach(index RANGE 3 ${last})
    set(argument "${CMAKE_ARGV${index}}")
    string(FIND "${argument}" "=" equals REVERSE)
    string(SUBSTRING "${argument}" 0 ${equals} program)
    math(EXPR from "${equals} + 1")
    string(SUBSTRING "${argument}" ${from} -1 scheduled)
    string(REPLACE "," ";" scheduled "${scheduled}")
    get_filename_component(name "${program}" NAME)

    execute_process(COMMAND "${program}" -functions
                    OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name} -functions failed: ${status}")
    endif()
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" functions "${listing}")
    string(REPLACE "()" "" functions "${functions}")
    if(functions STREQUAL "")
        message(FATAL_ERROR "${name} -functions listed nothing")
    endif()

    foreach(function IN LISTS functions)
        list(FIND scheduled ${function} at)
        if(at EQUAL -1)
            list(APPEND faults "${name}: ${function} is in no CTest entry (tests/CMakeLists.txt)")
        endif()
    endforeach()
    set(seen)
    foreach(function IN LISTS scheduled)
        list(FIND functions ${function} at)
        list(FIND seen ${function} before)
        if(at EQUAL -1)
            list(APPEND faults "${name}: the entries name ${function}, which it does not have")
        elseif(NOT before EQUAL -1)
            list(APPEND faults "${name}: ${function} is in two CTest entries")
        endif()
        list(APPEND seen ${function})
    endforeach()
endforeach()

if(faults)
    string(REPLACE ";" "\n" faults "${faults}")
    message(FATAL_ERROR "${faults}")
endif()
