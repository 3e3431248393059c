# Cross toolchain: mingw-w64 for 32-bit Windows, in its posix threading
# variant (the test hosts use std::mutex through GoogleTest). Programs built with it run
# under Wine, which CTest starts through scripts/wine-run.sh. The SDK ships
# this file as share/mirelo/mingw-i686.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# In the project tree, programs run under Wine in one private prefix per
# build tree. The SDK's copy of this file (share/mirelo/) has no Wine
# script beside it and names no emulator.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
endif()
