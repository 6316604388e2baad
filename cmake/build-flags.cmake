# The compiler and linker flags every build shares beside the warnings:
# hardening, and the same bytes from the same sources. Compiler flags go to
# the C and C++ compilers only, not to the Windows build's resource compiler.

# The checkout's own path stays out of the binaries (debug information, the
# Build ID computed over it, __FILE__), so that a build does not depend on
# where the sources are.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>")

if(WIN32)
  # The stack protector's runtime (libssp) is linked in statically with the
  # rest of the program (-static), so it brings no DLL. The linker keeps
  # address space randomisation and no-execute data whatever the binutils'
  # defaults, and writes no link time into the program.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>")
  add_link_options(-fstack-protector-strong LINKER:--dynamicbase,--nxcompat,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
  return()
endif()

# Hardened as Debian builds its packages (dpkg-buildflags with
# hardening=+all), in every build, so that the tests run what ships.
add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_link_options(LINKER:-z,relro,-z,now)

# The address sanitizer cannot see into the C library's checked functions
# (__memcpy_chk and its kin), so fortified calls would hide the very faults
# it looks for: the sanitizer and fuzz presets turn this off. Either way the
# compiler's own default, if it has one, is undefined first.
option(WEEKDAY_FORTIFY "Build with _FORTIFY_SOURCE" ON)
if(NOT WEEKDAY_FORTIFY)
  add_compile_options(-U_FORTIFY_SOURCE)
  return()
endif()
# Level 3 where the compiler and the C library know it; those that do not
# warn about it (an error here), and get level 2.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-O2 -Werror -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\"); }" fortifyLevel3Known)
unset(CMAKE_REQUIRED_FLAGS)
set(fortifyLevel 2)
if(fortifyLevel3Known)
  set(fortifyLevel 3)
endif()
# Fortifying needs the optimiser; glibc warns about a build without it.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortifyLevel}>")
