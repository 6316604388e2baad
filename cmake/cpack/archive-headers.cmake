# Run by cpack on the packages it made. Two things in them still come from
# the builder: CMake's archive writer takes the modes of the .deb's three
# members from files made with the builder's umask, and the owner of each
# zip member from the builder's files. strip-nondeterminism, which Debian
# runs on its own packages' files, sets them as Debian's tools do: mode 644
# (755 for a program), owner 0, and every time to SOURCE_DATE_EPOCH.
find_program(stripNondeterminism strip-nondeterminism)
if(NOT stripNondeterminism)
  message(FATAL_ERROR "strip-nondeterminism not found: without it the package's archive headers "
    "depend on the builder (Debian: apt-get install strip-nondeterminism)")
endif()
set(timestamp)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(timestamp --timestamp $ENV{SOURCE_DATE_EPOCH})
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # A .deb is an ar archive of its control, data and format version.
  set(type zip)
  if(package MATCHES "\\.deb$")
    set(type ar)
  endif()
  execute_process(COMMAND ${stripNondeterminism} --normalizers +${type} --type ${type} ${timestamp} ${package}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
