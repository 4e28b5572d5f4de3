# Runs help2man (HELP2MAN, with the ;-list ARGS) into OUT, then drops the
# subsection that help2man makes of the program's own "Exit status:" lines
# when the page has an EXIT STATUS section of its own: the hand-written one
# says more, and one list is enough.
#   cmake -DHELP2MAN=... -DARGS=... -DOUT=... -P ManPage.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${HELP2MAN}" ${ARGS} "--output=${OUT}.tmp"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "help2man failed: ${result}")
endif()
file(READ "${OUT}.tmp" page)
if(page MATCHES "\n\\.SH \"EXIT STATUS\"\n")
  string(REGEX REPLACE "\n\\.SS \"Exit status:\"\n[^\n]*(\n([^.\n][^\n]*|\\.(TP|PP|IP|br)[^\n]*))*" "" page "${page}")
endif()
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
