# What an installed Framvesta brings besides its programs: manual pages made
# by help2man from --help (with the hand-written sections of res/man/ and,
# for framvesta-cli, the section of its commands that it writes itself),
# shell completion made by framvesta-cli from its own options, the AppStream
# entry, and a Debian package of it all (cpack -G DEB).

set(FRAMVESTA_APP_ID org.framvesta.Framvesta)
set(FRAMVESTA_PROJECT_URL "https://framvesta.org" CACHE STRING "The project's web address (AppStream entry)")
set(generated ${CMAKE_BINARY_DIR}/share)

# ------------------------------------------------------------ completion
# bash-completion loads a command's script by its name, zsh from _name in
# its function path, fish from name.fish.
set(completion_outputs)
foreach(shell bash zsh fish)
  if(shell STREQUAL "bash")
    set(file ${generated}/bash-completion/completions/framvesta-cli)
    set(destination ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  elseif(shell STREQUAL "zsh")
    set(file ${generated}/zsh/vendor-completions/_framvesta-cli)
    set(destination ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  else()
    set(file ${generated}/fish/vendor_completions.d/framvesta-cli.fish)
    set(destination ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
  get_filename_component(folder ${file} DIRECTORY)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:framvesta-cli> "-DARGS=--completion;${shell}"
            -DOUT=${file} -P ${CMAKE_SOURCE_DIR}/cmake/WriteOutput.cmake
    DEPENDS framvesta-cli ${CMAKE_SOURCE_DIR}/cmake/WriteOutput.cmake
    COMMENT "Writing the ${shell} completion of framvesta-cli" VERBATIM)
  list(APPEND completion_outputs ${file})
  install(FILES ${file} DESTINATION ${destination})
endforeach()
add_custom_target(framvesta_completion ALL DEPENDS ${completion_outputs})

# ------------------------------------------------------------ manual pages
find_program(HELP2MAN help2man)
set(man_pages)
if(HELP2MAN)
  set(man_programs framvesta-cli)
  if(TARGET framvesta)
    list(APPEND man_programs framvesta)
  endif()
  # The commands of framvesta-cli and their options, in roff, from the same
  # definitions as its --help.
  set(commands_section ${generated}/man/framvesta-cli-commands.h2m)
  add_custom_command(OUTPUT ${commands_section}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:framvesta-cli> "-DARGS=--completion;man"
            -DOUT=${commands_section} -P ${CMAKE_SOURCE_DIR}/cmake/WriteOutput.cmake
    DEPENDS framvesta-cli ${CMAKE_SOURCE_DIR}/cmake/WriteOutput.cmake VERBATIM)
  foreach(program IN LISTS man_programs)
    if(program STREQUAL "framvesta-cli")
      set(summary "turn MPEG-1 and MPEG-2 video into still pictures from the command line")
      set(extra_include --include=${commands_section})
      set(extra_depends ${commands_section})
    else()
      set(summary "turn frames of MPEG videos and Video CDs into pictures")
      set(extra_include)
      set(extra_depends)
    endif()
    set(page ${generated}/man/man1/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man/man1
      # No display is needed: both programs answer --help and --version as text.
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN}
              "-DARGS=--no-info;--no-discard-stderr;--name=${summary};--version-string=${program} ${PROJECT_VERSION};${extra_include};--include=${CMAKE_SOURCE_DIR}/res/man/${program}.h2m;$<TARGET_FILE:${program}>"
              -DOUT=${page} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/res/man/${program}.h2m ${extra_depends}
              ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
      COMMENT "Writing the manual page ${program}(1)" VERBATIM)
    list(APPEND man_pages ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(framvesta_man ALL DEPENDS ${man_pages})
else()
  message(STATUS "help2man not found: no manual pages")
endif()

# ------------------------------------------------------------ AppStream
if(TARGET framvesta)
  configure_file(${CMAKE_SOURCE_DIR}/res/${FRAMVESTA_APP_ID}.metainfo.xml.in
    ${generated}/metainfo/${FRAMVESTA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${generated}/metainfo/${FRAMVESTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# ------------------------------------------------------------ Debian package
# cpack -G DEB in the build folder; the shared libraries the programs link
# give the dependencies (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME framvesta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Framvesta developers")
set(CPACK_PACKAGE_CONTACT "The Framvesta developers <packages@framvesta.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turn frames of MPEG videos and Video CDs into pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "Framvesta opens MPEG-1 and MPEG-2 videos, program and system streams and Video CD tracks, and writes a range of their frames as numbered JPEG, BMP or PNG pictures, in a window or with framvesta-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${FRAMVESTA_PROJECT_URL})
# The desktop's file types and menus are updated by the triggers of
# shared-mime-info and desktop-file-utils; the package brings no scripts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "shared-mime-info, desktop-file-utils, bash-completion")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
include(CPack)
