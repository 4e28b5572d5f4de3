# Every window text has its English: lupdate is run over the sources onto a
# copy of the translation file, and the copy must have no text left
# unfinished (a new tr() text that nobody translated, or a changed one).
# Arguments: -DLUPDATE= -DTS= -DSOURCES_LIST= (one file per line) -DWORK=
file(MAKE_DIRECTORY ${WORK})
set(copy ${WORK}/check_en.ts)
file(COPY_FILE ${TS} ${copy})
execute_process(COMMAND ${LUPDATE} @${SOURCES_LIST} -ts ${copy} -source-language zh_CN -target-language en
                        -locations none -no-obsolete -silent
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}): ${out}${err}")
endif()
file(READ ${copy} text)
string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*<translation type=\"unfinished\"" unfinished "${text}")
list(LENGTH unfinished count)
if(count GREATER 0)
  string(REPLACE ";" "\n" shown "${unfinished}")
  message(FATAL_ERROR "${count} texts have no English in ${TS} (run the target update_translations, then "
                      "res/translations/fill_en.py with the new texts in its table):\n${shown}")
endif()
message(STATUS "every text has its English")
