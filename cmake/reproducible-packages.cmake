# Packages whose bytes follow from the sources alone: the same commit makes
# the same .deb and zips wherever, whenever and by whomever it is built. The
# scripts in cmake/cpack/ run inside cpack, with what they need from here.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack/source-date.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack/staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack/installed-size.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack/archive-headers.cmake)
set(CPACK_WEEKDAY_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_WEEKDAY_STRIP ${CMAKE_STRIP})
