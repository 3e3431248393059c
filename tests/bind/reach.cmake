# Hosts that do their work beyond their own imports, for reach_hosts.py: a
# load-time DLL, plugins with a dependency of their own, run-time lookups,
# and a host that starts others.
function(reach_probe_dll name)
  add_library(${name} SHARED bind/reach_probe.c)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  mirelo_strict(${name})
endfunction()
reach_probe_dll(reach_lib PROBE_AT_ATTACH)
reach_probe_dll(reach_dep PROBE_NAME=DepProbe)
reach_probe_dll(reach_plugin PROBE_USES_DEP)
reach_probe_dll(reach_plugin_ex PROBE_USES_DEP)
target_link_libraries(reach_plugin PRIVATE reach_dep)
target_link_libraries(reach_plugin_ex PRIVATE reach_dep)
add_executable(reach_host bind/reach_host.c)
add_dependencies(reach_host reach_plugin reach_plugin_ex)
target_link_libraries(reach_host PRIVATE reach_lib)
# A delay-loaded import, as lld links it with the C runtime's delay
# helper: user32 from an import library of lld's form; libgcc from the
# cross compiler's folder.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE reach_libgcc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(reach_libgcc_dir ${reach_libgcc} DIRECTORY)
set(reach_delay ${CMAKE_BINARY_DIR}/bin/reach_delay.exe)
set(reach_delay_dir ${CMAKE_CURRENT_BINARY_DIR}/reach_delay)
add_custom_command(OUTPUT ${reach_delay}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reach_delay_dir}
  COMMAND ${MIRELO_LLVM_DLLTOOL} -m i386 -d ${CMAKE_CURRENT_SOURCE_DIR}/bind/reach_delay_user32.def -D user32.dll
          -l ${reach_delay_dir}/user32.a -k
  COMMAND ${MIRELO_CLANG} --target=i686-w64-mingw32 -fuse-ld=lld -O2 -Wall -Wextra -Werror
          -L${reach_libgcc_dir} -Wl,--delayload=user32.dll ${CMAKE_CURRENT_SOURCE_DIR}/bind/reach_delay.c
          ${reach_delay_dir}/user32.a -o ${reach_delay}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bind/reach_delay.c ${CMAKE_CURRENT_SOURCE_DIR}/bind/reach_exports.h
          ${CMAKE_CURRENT_SOURCE_DIR}/bind/reach_delay_user32.def
  COMMENT "A host with a delay-loaded import, linked by lld")
add_custom_target(reach_delay_host ALL DEPENDS ${reach_delay})
add_executable(reach_child bind/reach_child.c)
target_link_options(reach_child PRIVATE -municode)
target_link_libraries(reach_child PRIVATE shell32)
mirelo_python_test(reach_hosts bind/reach_hosts.py
  --exe $<TARGET_FILE:mirelo_cli> --dll $<TARGET_FILE:mirelo> --bridge $<TARGET_FILE:mirelo_bridge>
       --reach $<TARGET_FILE:mirelo_reach> --host $<TARGET_FILE:reach_host> --child $<TARGET_FILE:reach_child>
       --args-host $<TARGET_FILE:bind_args_host> --packed ${packed_host} --host64 ${host64} --delay ${reach_delay}
       --dlls $<TARGET_FILE:reach_lib> $<TARGET_FILE:reach_dep> $<TARGET_FILE:reach_plugin>
              $<TARGET_FILE:reach_plugin_ex> -- ${CMAKE_CROSSCOMPILING_EMULATOR})
