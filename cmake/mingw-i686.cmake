# 32-bit Windows console program, the program's original target.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingwTriple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
