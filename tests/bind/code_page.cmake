# ANSI hosts for code_page_hosts.py, one source built three ways, each with
# the dialog of its resource: plainly; with a manifest of its own (the
# common controls 6 and an execution level), which run has to keep; and
# with a manifest that sets code page 1257, whose plain start is the
# test's proof of what a Latvian process answers.
enable_language(RC)
foreach(host ansi_host ansi_host_manifest ansi_host_lv)
  add_executable(${host} bind/ansi_host.c bind/ansi_host.rc)
  target_include_directories(${host} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bind)
  target_link_libraries(${host} PRIVATE comctl32)
  mirelo_strict(${host})
endforeach()
target_compile_definitions(ansi_host_manifest PRIVATE ANSI_HOST_MANIFEST)
target_compile_definitions(ansi_host_lv PRIVATE ANSI_HOST_LV)
set_source_files_properties(bind/ansi_host.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/bind/ansi_host.h;${CMAKE_CURRENT_SOURCE_DIR}/bind/ansi_host_lv.manifest;${CMAKE_CURRENT_SOURCE_DIR}/bind/ansi_host_manifest.manifest")
# Its windows under an Xvfb of its own, in a Wine prefix of its own, so
# that neither the display nor the desktop that Wine starts on it is any
# other test's.
mirelo_python_test(code_page_hosts bind/code_page_hosts.py
  --exe $<TARGET_FILE:mirelo_cli> --dll $<TARGET_FILE:mirelo> --bridge $<TARGET_FILE:mirelo_bridge>
       --reach $<TARGET_FILE:mirelo_reach> --child $<TARGET_FILE:reach_child>
       --hosts $<TARGET_FILE:ansi_host> $<TARGET_FILE:ansi_host_manifest> $<TARGET_FILE:ansi_host_lv>
       --display-prefix ${CMAKE_CURRENT_BINARY_DIR}/wineprefix_display -- ${CMAKE_CROSSCOMPILING_EMULATOR})

# A real ANSI windowed program that no one here wrote: the NSIS installer
# that Debian's makensis builds from a script whose texts are code page
# 1257 bytes, and the program that reads its windows' texts back. Under an
# Xvfb and a Wine prefix of their own, as above.
find_program(MIRELO_MAKENSIS makensis REQUIRED)
set(latvian_installer ${CMAKE_BINARY_DIR}/bin/latvian_installer.exe)
add_custom_command(OUTPUT ${latvian_installer}
  COMMAND ${MIRELO_MAKENSIS} -V2 -WX -INPUTCHARSET CP1257 -DOUTFILE=${latvian_installer}
          ${CMAKE_CURRENT_SOURCE_DIR}/bind/latvian_installer.nsi
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bind/latvian_installer.nsi
  COMMENT "An ANSI NSIS installer with Latvian texts, built by makensis")
add_custom_target(latvian_installer ALL DEPENDS ${latvian_installer})
add_executable(window_texts bind/window_texts.c)
target_link_options(window_texts PRIVATE -municode)
mirelo_strict(window_texts)
mirelo_python_test(installer_texts bind/installer_texts.py
  --exe $<TARGET_FILE:mirelo_cli> --dll $<TARGET_FILE:mirelo> --bridge $<TARGET_FILE:mirelo_bridge>
       --reach $<TARGET_FILE:mirelo_reach> --installer ${latvian_installer} --reader $<TARGET_FILE:window_texts>
       --script ${CMAKE_CURRENT_SOURCE_DIR}/bind/latvian_installer.nsi
       --display-prefix ${CMAKE_CURRENT_BINARY_DIR}/wineprefix_installer -- ${CMAKE_CROSSCOMPILING_EMULATOR})
# The tests of windows run alone: each starts a display and a Wine prefix
# of its own, and beside other tests of Wine on a loaded machine the first
# server of a new prefix was seen to give no program a window, for a cause
# that was not found.
set_tests_properties(code_page_hosts installer_texts PROPERTIES RUN_SERIAL ON)
