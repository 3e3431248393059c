# Toolchain file for 32-bit Windows hosts built with mingw-w64:
#   cmake -DCMAKE_TOOLCHAIN_FILE=<sdk>/share/mirelo/mingw-i686.cmake ...
# It finds the i686 compilers under their usual names (the posix threading
# variant first, then the plain names), and links programs statically with
# the compiler's own runtime (libgcc, libstdc++, winpthread), so that a C or
# C++ program needs no mingw DLL beside it: only mirelo.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(MIRELO_MINGW_CC NAMES i686-w64-mingw32-gcc-posix i686-w64-mingw32-gcc i686-w64-mingw32-gcc-win32 REQUIRED)
find_program(MIRELO_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++ i686-w64-mingw32-g++-win32
             REQUIRED)
set(CMAKE_C_COMPILER ${MIRELO_MINGW_CC})
set(CMAKE_CXX_COMPILER ${MIRELO_MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES i686-w64-mingw32-windres)
find_program(CMAKE_DLLTOOL NAMES i686-w64-mingw32-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages, mirelo's among them, are also found outside the compiler's root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
