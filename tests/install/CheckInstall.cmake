# Installs the build into a scratch prefix and checks that a desktop finds
# what it needs there: both programs and their DVD helper, the help page in
# the data folder, the desktop entry, and the program and icon the entry
# names.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/org.framvesta.Framvesta.desktop")
foreach(path bin/framvesta bin/framvesta-cli libexec/framvesta/framvesta-dvdifo share/framvesta/framvesta.htm share/framvesta/framvesta_en.htm
             share/applications/org.framvesta.Framvesta.desktop share/mime/packages/framvesta.xml
             share/icons/hicolor/48x48/apps/framvesta.png
             share/icons/hicolor/256x256/apps/framvesta.png
             share/icons/hicolor/scalable/apps/framvesta.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

find_program(update_mime update-mime-database)
if(update_mime AND NOT EXISTS "${PREFIX}/share/mime/video/x-vcd-track.xml")
  message(FATAL_ERROR "the install did not make the Video CD track type known")
endif()

file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" program "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT EXISTS "${PREFIX}/bin/${program}")
  message(FATAL_ERROR "the desktop entry starts '${program}', which is not installed")
endif()
if(NOT exec MATCHES "%[fF]")
  message(FATAL_ERROR "the desktop entry passes no file to the program: ${exec}")
endif()
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg")
  message(FATAL_ERROR "the desktop entry's icon '${icon}' is not installed")
endif()
file(REMOVE_RECURSE "${PREFIX}")
