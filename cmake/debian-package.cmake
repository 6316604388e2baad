# What the .deb carries besides a plain `cmake --install`: the licence as a
# machine-readable copyright file, the Debian changelog, the manual pages
# gzipped and lintian's overrides. They form the install component "debian",
# which a plain install leaves out; the package takes it in place of the
# component "plain", the licence and manual pages as they are in the sources.

set(debianFiles ${CMAKE_CURRENT_BINARY_DIR}/debian)
find_program(GZIP_PROGRAM gzip REQUIRED)
# For cmake/cpack/installed-size.cmake, which makes the control member again.
find_program(TAR_PROGRAM tar REQUIRED)
set(CPACK_WEEKDAY_GZIP ${GZIP_PROGRAM})
set(CPACK_WEEKDAY_TAR ${TAR_PROGRAM})

# Gzips a source file at build time and installs it for the package only.
# -9 as Debian asks, -n to keep the name and time stamp out of the file so
# that the package's bytes follow from the sources alone.
set(gzippedFiles)
function(install_gzipped source destination)
  cmake_path(GET source FILENAME name)
  set(output ${debianFiles}/${destination}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debianFiles}/${destination}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${output} DESTINATION ${destination} COMPONENT debian EXCLUDE_FROM_ALL)
  set(gzippedFiles ${gzippedFiles} ${output} PARENT_SCOPE)
endfunction()

install_gzipped(packaging/changelog ${CMAKE_INSTALL_DOCDIR})
install_gzipped(man/man1/weekday-search.1 ${CMAKE_INSTALL_MANDIR}/man1)
install_gzipped(man/ja/man1/weekday-search.1 ${CMAKE_INSTALL_MANDIR}/ja/man1)
add_custom_target(debian-files ALL DEPENDS ${gzippedFiles})
list(APPEND CPACK_WEEKDAY_PACKAGE_TARGETS debian-files)

# The copyright file in the machine-readable format, its notice and terms
# taken from LICENSE (into copyright and terms, by the including file) so
# that the licence is written in one place.
# In the copyright file every line of the text is indented by a space, and
# an empty line is written as a full stop.
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(CONFIGURE OUTPUT ${debianFiles}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Upstream-Contact: @CPACK_PACKAGE_CONTACT@

Files: *
Copyright: @copyright@
License: Expat

License: Expat
 @terms@
")
install(FILES ${debianFiles}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program debian)
