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

# The static Qt 5.15 that scripts/qt-mingw.sh builds into the user's cache:
# where it is, the window program is built as well (one duplicon.exe, Qt
# linked in). Another Qt can be named with -DDUPLICON_QT_MINGW_DIR=...
string(REGEX REPLACE "-.*" "" DUPLICON_MINGW_ARCH "${DUPLICON_MINGW_TRIPLE}")
if(DEFINED ENV{DUPLICON_QT_CACHE})
  set(DUPLICON_MINGW_CACHE "$ENV{DUPLICON_QT_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(DUPLICON_MINGW_CACHE "$ENV{XDG_CACHE_HOME}/duplicon")
else()
  set(DUPLICON_MINGW_CACHE "$ENV{HOME}/.cache/duplicon")
endif()
if(NOT DUPLICON_QT_MINGW_DIR)
  set(DUPLICON_QT_MINGW_DIR "${DUPLICON_MINGW_CACHE}/qt5-mingw-${DUPLICON_MINGW_ARCH}")
endif()
if(EXISTS "${DUPLICON_QT_MINGW_DIR}/lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake")
  get_filename_component(DUPLICON_QT_MINGW_DIR "${DUPLICON_QT_MINGW_DIR}" REALPATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${DUPLICON_QT_MINGW_DIR}")
  set(DUPLICON_QT_MINGW_FOUND ON)
else()
  set(DUPLICON_QT_MINGW_FOUND OFF)
endif()

# The static SQLite that scripts/sqlite-mingw.sh builds into the same cache,
# for the production record; another can be named with
# -DDUPLICON_SQLITE_MINGW_DIR=...
if(NOT DUPLICON_SQLITE_MINGW_DIR)
  set(DUPLICON_SQLITE_MINGW_DIR "${DUPLICON_MINGW_CACHE}/sqlite3-mingw-${DUPLICON_MINGW_ARCH}")
endif()
if(EXISTS "${DUPLICON_SQLITE_MINGW_DIR}/include/sqlite3.h")
  get_filename_component(DUPLICON_SQLITE_MINGW_DIR "${DUPLICON_SQLITE_MINGW_DIR}" REALPATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${DUPLICON_SQLITE_MINGW_DIR}")
endif()
