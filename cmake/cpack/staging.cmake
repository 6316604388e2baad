# Run by cpack on the installed files before it makes the .deb.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The program as Debian's dh_strip leaves it, without the compiler's
# identification (.comment) and the .note section.
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/*)
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_WEEKDAY_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The .deb takes its folders' modes from here, where the builder's umask made
# them; the files' modes were set by the install.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
