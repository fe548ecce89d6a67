# 32-bit Windows, the platform of the real driver library, with the Debian
# MinGW-w64 compilers; tests run under the 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DUPLICON_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Wine in a prefix of its own, never the user's ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine32-run.sh)
