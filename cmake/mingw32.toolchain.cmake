# 32-bit Windows, the platform of the real driver library, with the Debian
# MinGW-w64 compilers. Linked only: Debian's 64-bit Wine cannot run it.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DUPLICON_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
