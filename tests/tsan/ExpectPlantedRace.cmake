# Runs PROGRAM with the suppressions file SUPPRESSIONS in force and fails unless ThreadSanitizer
# reports the planted race, with KestrunePlantedRace on top of both accesses, as the first report.
# cmake -DPROGRAM=... -DSUPPRESSIONS=... -P ExpectPlantedRace.cmake
if(NOT EXISTS "${SUPPRESSIONS}")
    message(FATAL_ERROR "no suppressions file at ${SUPPRESSIONS}")
endif()
# halt_on_error: the first report ends the program, so a report from Qt that the suppressions
# let through would come first and fail the check below.
set(ENV{TSAN_OPTIONS} "suppressions=${SUPPRESSIONS} halt_on_error=1 exitcode=66")
execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 300)
if(NOT status EQUAL 66)
    message(FATAL_ERROR "expected ThreadSanitizer's exit status 66, got ${status}\n${err}")
endif()
string(FIND "${err}" "WARNING: ThreadSanitizer:" first)
string(FIND "${err}" "WARNING: ThreadSanitizer: data race" race)
if(race EQUAL -1 OR NOT first EQUAL race)
    message(FATAL_ERROR "the first report is not a data race\n${err}")
endif()
# Both sides of it: "Write of size 4 at 0x... by thread T1:" and "Previous write of size 4 at
# 0x... by main thread:" (in either order), each with the planted function as frame #0.
set(access "[Ww]rite of size 4 at 0x[0-9a-f]+ by [^\n]*:\n +#0 [^\n]*KestrunePlantedRace")
string(REGEX MATCHALL "${access}" sides "${err}")
list(LENGTH sides count)
if(NOT count EQUAL 2)
    message(FATAL_ERROR "expected both writes of KestrunePlantedRace in the report\n${err}")
endif()
