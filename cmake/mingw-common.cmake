# Shared part of the two MinGW cross toolchains. The caller sets
# DUPLICON_MINGW_TRIPLE first. The -posix compilers give std::thread and
# friends; everything is linked statically, so the programs and the stand-in
# driver travel without any runtime DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${DUPLICON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUPLICON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DUPLICON_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DUPLICON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# GCC 12 reports a false -Wrestrict for "text" + std::string at -O3 on
# i686 (GCC bug 105329); warnings are errors here, so that one is off.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
