# Build options shared by every target of the project.

set(MIRELO_SANITIZE "" CACHE STRING "Sanitizers for the native build, e.g. address,undefined")
if(MIRELO_SANITIZE)
  add_compile_options(-fsanitize=${MIRELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MIRELO_SANITIZE})
endif()

option(MIRELO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(MIRELO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Our own code builds without a warning.
function(mirelo_strict target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror>)
endfunction()

# Code that goes into the DLL: no runtime, no exceptions, no unwind tables,
# no stack protector, no static constructors.
function(mirelo_freestanding target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffreestanding -fno-asynchronous-unwind-tables -fno-unwind-tables
      -fno-stack-protector -fno-tree-loop-distribute-patterns>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
endfunction()

# A DLL linked without a runtime: the entry point DllMainCRTStartup, names
# exported undecorated, and a base that the loader may move, in memory
# that is never executable and writable at once.
function(mirelo_freestanding_dll target)
  target_link_options(${target} PRIVATE
    -nostdlib -static-libgcc
    -Wl,--kill-at,-e,_DllMainCRTStartup@12
    -Wl,--dynamicbase,--nxcompat
  )
endfunction()

# A companion DLL of mirelo.dll, linked without a runtime, named NAME.dll
# beside the programs and installed with them: the bridge and the reach.
function(mirelo_companion_dll target name)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  mirelo_strict(${target})
  mirelo_freestanding(${target})
  mirelo_freestanding_dll(${target})
  install(TARGETS ${target} LIBRARY DESTINATION bin)
endfunction()
