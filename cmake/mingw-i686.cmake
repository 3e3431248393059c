# Cross toolchain of the project: the SDK's toolchain file (cmake/sdk/,
# shipped as share/mirelo/mingw-i686.cmake), and programs run under Wine
# in one private prefix per build tree, which CTest starts through
# scripts/wine-run.sh.
include(${CMAKE_CURRENT_LIST_DIR}/sdk/mingw-i686.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
