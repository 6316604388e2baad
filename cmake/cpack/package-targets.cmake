# Run by cpack before it installs the project into its staging folder. The
# build folder's own step before an install builds nothing here
# (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY in CMakeLists.txt), so that a package
# does not wait for the tests to build: this builds what the package holds
# and only that, as many jobs at a time as there are cores (nproc, which
# counts those taskset leaves) unless CMAKE_BUILD_PARALLEL_LEVEL says how
# many. The build's own lines are shown as it goes.
set(jobs)
if(NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  find_program(nproc nproc)
  if(nproc)
    execute_process(COMMAND ${nproc} OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(jobs --parallel ${cores})
endif()
message(STATUS "Build what the package holds: ${CPACK_WEEKDAY_PACKAGE_TARGETS}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${CPACK_WEEKDAY_BINARY_DIR}
    --target ${CPACK_WEEKDAY_PACKAGE_TARGETS} ${jobs}
  COMMAND_ERROR_IS_FATAL ANY)
