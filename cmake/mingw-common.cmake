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

# What scripts/qt-mingw.sh and scripts/sqlite-mingw.sh build into the user's
# cache, each in a folder NAME-ARCH (a link to the newest build): where one is
# (its file MARK inside), the build finds it. Another folder can be named with
# -D<VARIABLE>=...
string(REGEX REPLACE "-.*" "" DUPLICON_MINGW_ARCH "${DUPLICON_MINGW_TRIPLE}")
if(DEFINED ENV{DUPLICON_QT_CACHE})
  set(DUPLICON_MINGW_CACHE "$ENV{DUPLICON_QT_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(DUPLICON_MINGW_CACHE "$ENV{XDG_CACHE_HOME}/duplicon")
else()
  set(DUPLICON_MINGW_CACHE "$ENV{HOME}/.cache/duplicon")
endif()
macro(duplicon_mingw_prebuilt variable name mark)
  if(NOT ${variable})
    set(${variable} "${DUPLICON_MINGW_CACHE}/${name}-${DUPLICON_MINGW_ARCH}")
  endif()
  if(EXISTS "${${variable}}/${mark}")
    get_filename_component(${variable} "${${variable}}" REALPATH)
    list(APPEND CMAKE_FIND_ROOT_PATH "${${variable}}")
    set(${variable}_FOUND ON)
  else()
    set(${variable}_FOUND OFF)
  endif()
endmacro()

# The static Qt 5.15: where it is, the window program is built as well (one
# duplicon.exe, Qt linked in).
duplicon_mingw_prebuilt(DUPLICON_QT_MINGW_DIR qt5-mingw lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake)
set(DUPLICON_QT_MINGW_FOUND ${DUPLICON_QT_MINGW_DIR_FOUND})
# The static SQLite, for the production record.
duplicon_mingw_prebuilt(DUPLICON_SQLITE_MINGW_DIR sqlite3-mingw include/sqlite3.h)
# The static libpq, for a line's record on a PostgreSQL server. Where it is,
# find_package(PostgreSQL) finds it; its target PostgreSQL::PostgreSQL is
# made first, once the project has started, with the Windows libraries that
# libpq calls (the find module's own would leave them out, and a static link
# needs them). Where it is not, the build goes on without a line's record.
duplicon_mingw_prebuilt(DUPLICON_LIBPQ_MINGW_DIR libpq-mingw include/libpq-fe.h)
if(DUPLICON_LIBPQ_MINGW_DIR_FOUND)
  set(CMAKE_PROJECT_Duplicon_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/MingwLibpq.cmake)
endif()
