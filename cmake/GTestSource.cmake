# GoogleTest built from its sources with the tests, for builds that find no
# GoogleTest for their platform (cross builds for Windows, Visual Studio).
# Debian's googletest package ships the sources in /usr/src/googletest.
set(DUPLICON_GTEST_SOURCE_DIR "" CACHE PATH "GoogleTest sources to build with the tests (empty: find an installed one)")
if(DUPLICON_GTEST_SOURCE_DIR STREQUAL "" AND CMAKE_CROSSCOMPILING AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(DUPLICON_GTEST_SOURCE_DIR /usr/src/googletest)
endif()

if(DUPLICON_GTEST_SOURCE_DIR STREQUAL "")
  find_package(GTest REQUIRED)
else()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # Our warnings-as-errors are for our code, not for GoogleTest's.
  get_directory_property(duplicon_saved_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${DUPLICON_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${duplicon_saved_options}")
endif()

# Registers the cases of a GoogleTest executable with ctest. A cross build
# runs each executable whole under its emulator: starting Wine once per case
# costs minutes for what the whole executable does in seconds.
function(duplicon_add_gtests target)
  # GoogleTest built from its sources is no system header: GCC then warns of
  # "if (c) EXPECT_EQ(...);", which the installed one lets pass.
  if(NOT DUPLICON_GTEST_SOURCE_DIR STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-dangling-else)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    if(ARGN)
      set_tests_properties(${target} ${ARGN})
    endif()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()
