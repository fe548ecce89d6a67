# Included at the end of project() by a MinGW build whose cache holds the
# static libpq of scripts/libpq-mingw.sh (see mingw-common.cmake): the
# target that find_package(PostgreSQL) then finds in place and keeps.
# libpq.a holds the parts of PostgreSQL's src/common and src/port it needs;
# Winsock, SSPI (secur32) and the shell's folder lookup (the password file
# in %APPDATA%) come from Windows.
add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
set_target_properties(
  PostgreSQL::PostgreSQL
  PROPERTIES IMPORTED_LOCATION "${DUPLICON_LIBPQ_MINGW_DIR}/lib/libpq.a"
             INTERFACE_INCLUDE_DIRECTORIES "${DUPLICON_LIBPQ_MINGW_DIR}/include"
             INTERFACE_LINK_LIBRARIES "ws2_32;secur32;shell32;advapi32")
set(PostgreSQL_INCLUDE_DIR "${DUPLICON_LIBPQ_MINGW_DIR}/include"
    CACHE PATH "libpq's headers (scripts/libpq-mingw.sh)" FORCE)
set(PostgreSQL_LIBRARY "${DUPLICON_LIBPQ_MINGW_DIR}/lib/libpq.a"
    CACHE FILEPATH "libpq (scripts/libpq-mingw.sh)" FORCE)
