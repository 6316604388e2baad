# Read by cpack before it makes a package. Every time the package records is
# the time of the last commit, unless SOURCE_DATE_EPOCH already says which:
# CMake's archive writer gives it to every member of the .deb's and the zip's
# archives (and leaves the gzip header's time out), and binutils' strip
# writes it as the Windows program's link time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${CPACK_WEEKDAY_SOURCE_DIR}
    OUTPUT_VARIABLE commitTime OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(WARNING "No git history: the package carries the times of the build "
      "(set SOURCE_DATE_EPOCH to the time of the sources instead)")
  else()
    set(ENV{SOURCE_DATE_EPOCH} ${commitTime})
  endif()
endif()
