# Runs PROGRAM with ARGS (a ;-list) and writes what it prints to OUT, whole:
# into OUT.tmp first, renamed at the end, so that a failed run leaves no
# half file for the build to take as done.
#   cmake -DPROGRAM=... -DARGS=... -DOUT=... -P WriteOutput.cmake
execute_process(COMMAND "${PROGRAM}" ${ARGS} OUTPUT_FILE "${OUT}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${result}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
