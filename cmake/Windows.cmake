# What the Windows builds need on top of the common build.
#
# The real driver is a 32-bit DLL whose fourteen stdcall functions are
# exported under their plain names, and the program looks them up by those
# names. A 32-bit compiler decorates stdcall names (Get_Version@4), so the
# stand-in and the test drivers take their export names from a .def file and
# MinGW's linker drops the decoration; on 64-bit Windows there is none.
set(DUPLICON_DRIVER_DEF ${CMAKE_SOURCE_DIR}/simbus/duplicon-simbus.def)

function(duplicon_plain_exports target)
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  endif()
endfunction()

target_sources(duplicon-simbus PRIVATE ${DUPLICON_DRIVER_DEF})
duplicon_plain_exports(duplicon-simbus)
if(TARGET missing_program_byte)
  target_sources(missing_program_byte PRIVATE ${CMAKE_SOURCE_DIR}/tests/drivers/missing_program_byte.def)
  duplicon_plain_exports(missing_program_byte)
  set_target_properties(missing_program_byte PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testlib)
endif()

# The registry, the wide-character command line, MessageBeep.
target_link_libraries(duplicon_core PUBLIC advapi32 shell32 user32)
target_compile_definitions(duplicon_core PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)

# The stand-in and the tests keep the C library's plain calls (getenv,
# strcpy), which Visual Studio would warn about; the core uses none of them.
if(MSVC)
  foreach(target simbus_obj test_support core_tests simbus_tests ui_tests missing_program_byte)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
    endif()
  endforeach()
endif()

# The programs' icon, version information and manifest. Visual Studio's
# linker writes a manifest of its own and merges the one given as a source
# into it; MinGW's takes it as a resource.
enable_language(RC)
function(duplicon_windows_resources target description)
  set(DUPLICON_PROGRAM ${target})
  set(DUPLICON_FILE_DESCRIPTION "${description}")
  set(DUPLICON_ICON ${CMAKE_SOURCE_DIR}/packaging/icons/duplicon.ico)
  set(DUPLICON_MANIFEST ${CMAKE_SOURCE_DIR}/packaging/windows/duplicon.manifest)
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/duplicon.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(MSVC)
    target_sources(${target} PRIVATE ${DUPLICON_MANIFEST})
  else()
    set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_DEFINITIONS DUPLICON_RC_MANIFEST)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${DUPLICON_ICON} ${DUPLICON_MANIFEST})
  endif()
endfunction()
if(TARGET duplicon)
  duplicon_windows_resources(duplicon "Duplicon, copies Pucklet devices over the Strandnet bus")
endif()
if(TARGET duplicon-cli)
  duplicon_windows_resources(duplicon-cli "Duplicon command line")
endif()
