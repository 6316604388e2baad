# Run by cpack on the packages it made, before archive-headers.cmake. CMake's
# DEB writer counts each folder of the package at its size on the builder's
# file system (4 KiB on ext4, some bytes on tmpfs), so the same sources gave
# a different Installed-Size wherever the build folder was. The .deb gets
# the size dpkg-gencontrol computes instead, from what the package holds:
# each file rounded up to whole KiB, and 1 KiB for each folder, the top one
# included. Its control member is made again for that with GNU tar as
# Debian's tools make it (owner root, times of the sources), and the .deb
# put together again in the same order, an ar archive whose headers
# archive-headers.cmake then sets.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/installed-size)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/control ${work}/data)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package}
    OUTPUT_VARIABLE members OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  list(FILTER members INCLUDE REGEX "^(debian-binary|control\\.tar\\.gz|data\\.tar\\.[a-z]+)$")
  list(LENGTH members count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "${package}: not the three members of a .deb with a gzipped control member")
  endif()
  list(GET members 2 dataMember)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ../${dataMember}
    WORKING_DIRECTORY ${work}/data COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ../control.tar.gz
    WORKING_DIRECTORY ${work}/control COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${work}/data/*)
  set(kibibytes 1)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${entry})
      file(READ_SYMLINK ${entry} target)
      string(LENGTH "${target}" bytes)
      math(EXPR kibibytes "${kibibytes} + (${bytes} + 1023) / 1024")
    elseif(IS_DIRECTORY ${entry})
      math(EXPR kibibytes "${kibibytes} + 1")
    else()
      file(SIZE ${entry} bytes)
      math(EXPR kibibytes "${kibibytes} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()

  file(READ ${work}/control/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kibibytes}\n" control "${control}")
  file(WRITE ${work}/control/control "${control}")
  file(GLOB controlFiles RELATIVE ${work}/control ${work}/control/*)
  list(TRANSFORM controlFiles PREPEND ./)
  set(mtime)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(mtime --mtime=@$ENV{SOURCE_DATE_EPOCH})
  endif()
  execute_process(
    COMMAND ${CPACK_WEEKDAY_TAR} --format=gnu --owner=root:0 --group=root:0 --mode=u=rw,go=r ${mtime}
      -cf - ${controlFiles}
    COMMAND ${CPACK_WEEKDAY_GZIP} -9n
    WORKING_DIRECTORY ${work}/control OUTPUT_FILE ${work}/control.tar.gz COMMAND_ERROR_IS_FATAL ANY)

  # An ar archive: its signature, then each member after a header of fixed
  # width fields (name, time, owner, group, mode, size), padded to an even length.
  file(WRITE ${work}/signature "!<arch>\n")
  file(WRITE ${work}/padding "\n")
  set(parts ${work}/signature)
  string(REPEAT " " 16 blanks)
  set(widths 16 12 6 6 8 10)
  foreach(member IN LISTS members)
    file(SIZE ${work}/${member} size)
    set(fields ${member} 0 0 0 100644 ${size})
    set(header)
    foreach(field width IN ZIP_LISTS fields widths)
      string(SUBSTRING "${field}${blanks}" 0 ${width} padded)
      string(APPEND header "${padded}")
    endforeach()
    file(WRITE ${work}/${member}.header "${header}`\n")
    list(APPEND parts ${work}/${member}.header ${work}/${member})
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND parts ${work}/padding)
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${parts} OUTPUT_FILE ${package} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
