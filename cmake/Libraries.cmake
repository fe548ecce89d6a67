# The libraries Duplicon takes instead of code of its own: CLI11 for
# duplicon-cli's arguments and nlohmann/json for every JSON line, both headers
# only, and SHA-256 from the platform: libcrypto on Linux, CNG (bcrypt.dll,
# part of Windows) on Windows.
if(CMAKE_CROSSCOMPILING AND MINGW)
  # Debian installs the two header libraries for the build machine only.
  # They hold nothing of any one platform, so the Windows builds use the same
  # copies, from a folder of their own: the rest of /usr/include is Linux's
  # and must not reach a Windows compiler.
  set(DUPLICON_HEADER_LIBRARIES_DIR /usr/include CACHE PATH "Where the CLI11 and nlohmann/json headers are")
  set(staged ${CMAKE_BINARY_DIR}/header-libraries)
  foreach(library CLI:libcli11-dev nlohmann:nlohmann-json3-dev)
    string(REPLACE ":" ";" pair "${library}")
    list(GET pair 0 folder)
    list(GET pair 1 package)
    if(NOT IS_DIRECTORY ${DUPLICON_HEADER_LIBRARIES_DIR}/${folder})
      message(FATAL_ERROR "No ${DUPLICON_HEADER_LIBRARIES_DIR}/${folder}: install ${package} (scripts/deps.sh)")
    endif()
    file(REMOVE_RECURSE ${staged}/${folder})
    file(COPY ${DUPLICON_HEADER_LIBRARIES_DIR}/${folder} DESTINATION ${staged})
  endforeach()
  # Imported, so their headers are the system's: no warning of theirs stops
  # the build.
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
else()
  find_package(CLI11 2.1 CONFIG REQUIRED)
  find_package(nlohmann_json 3.10 CONFIG REQUIRED)
endif()

# The platform's SHA-256, linked by whatever links the core.
if(WIN32)
  set(DUPLICON_SHA256_LIBRARIES bcrypt)
else()
  find_package(OpenSSL 1.1 REQUIRED COMPONENTS Crypto)
  set(DUPLICON_SHA256_LIBRARIES OpenSSL::Crypto)
endif()
