# 64-bit Windows with the Debian MinGW-w64 compilers; tests run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DUPLICON_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Wine in a scratch prefix of its own, never the user's ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
