# The SDK as a new user gets it: install the build, configure and build the
# example host against the installed tree with find_package(mirelo), run it
# under Wine, run the installed mirelo.exe, and check the zip archive that
# cpack makes of the same tree.
#   cmake -DBUILD=<win32 build dir> -DSOURCE=<project dir> -DEMULATOR=<list> -P consumer_test.cmake
set(sdk ${BUILD}/sdk-test/install)
set(example ${BUILD}/sdk-test/example)
file(REMOVE_RECURSE ${BUILD}/sdk-test)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${sdk})
foreach(f bin/mirelo.dll bin/mirelo.exe bin/mirelow.exe share/mirelo/mingw-i686.cmake lib/libmirelo.dll.a lib/mirelo.lib include/mirelo.h lib/cmake/mirelo/mireloConfig.cmake
          lib/cmake/mirelo/mireloConfigVersion.cmake)
  if(NOT EXISTS ${sdk}/${f})
    message(FATAL_ERROR "the installed tree lacks ${f}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${example} -DCMAKE_PREFIX_PATH=${sdk}
    -DCMAKE_TOOLCHAIN_FILE=${sdk}/share/mirelo/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${example})
run(${EMULATOR} ${example}/latvian_host.exe)
message("${last_output}")
foreach(expected "language id  0x0426" "country      Latvia" "short date   yyyy.MM.dd." "sorted       Apinis Berzins co-op coop Kalnins Ozols")
  string(FIND "${last_output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example host did not print: ${expected}")
  endif()
endforeach()

# The installed tool answers under Windows (Wine) as it does natively.
run(${EMULATOR} ${sdk}/bin/mirelo.exe locale SNATIVELANGNAME)
string(FIND "${last_output}" "latviešu" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed mirelo.exe printed: ${last_output}")
endif()

# The zip SDK holds the same tree. cpack packs an install of the build
# (../cpack_from_install.cmake): run in the build, it would first build
# it, under the tests that run its programs.
run(${CMAKE_COMMAND} -DBUILD=${BUILD} -DSTAGE=${BUILD}/sdk-test/stage -DCONFIG=${BUILD}/sdk-test/CPackConfig.cmake
    -P ${CMAKE_CURRENT_LIST_DIR}/../cpack_from_install.cmake)
run(cpack --config ${BUILD}/sdk-test/CPackConfig.cmake -G ZIP -B ${BUILD}/sdk-test/package)
file(GLOB zips ${BUILD}/sdk-test/package/*.zip)
list(LENGTH zips n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "cpack made ${n} zip files")
endif()
file(ARCHIVE_EXTRACT INPUT ${zips} DESTINATION ${BUILD}/sdk-test/unzipped)
file(GLOB_RECURSE unzipped RELATIVE ${BUILD}/sdk-test/unzipped ${BUILD}/sdk-test/unzipped/*)
foreach(f mirelo.dll mirelo-bridge.dll mirelo-reach.dll mirelo.exe mirelow.exe libmirelo.dll.a mirelo.lib mirelo.h mireloConfig.cmake README.txt
          LICENSE.txt mirelo.txt)
  string(FIND "${unzipped}" "${f}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the zip lacks ${f}: ${unzipped}")
  endif()
endforeach()
file(GLOB zip_root LIST_DIRECTORIES true ${BUILD}/sdk-test/unzipped/*)
file(READ ${zip_root}/README.txt readme)
foreach(expected "bin/mirelo.dll" "bin/mirelo-bridge.dll" "Two ways to bind" "Where the DLL goes" "mirelo.exe run")
  string(FIND "${readme}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not say: ${expected}")
  endif()
endforeach()
file(READ ${zip_root}/LICENSE.txt license)
file(READ ${SOURCE}/LICENSE source_license)
if(NOT license STREQUAL source_license)
  message(FATAL_ERROR "LICENSE.txt is not the project's license")
endif()
file(READ ${zip_root}/doc/mirelo.txt manual)
string(FIND "${manual}" "mirelo bind" at)
string(ASCII 8 backspace)
string(FIND "${manual}" "${backspace}" overstrike)
if(at EQUAL -1 OR NOT overstrike EQUAL -1)
  message(FATAL_ERROR "doc/mirelo.txt is not the manual as plain text")
endif()

# mirelo.exe is stripped and carries a version block, as mirelo.dll does.
find_program(readobj NAMES llvm-readobj llvm-readobj-14 REQUIRED)
run(${readobj} --file-headers --coff-resources ${zip_root}/bin/mirelo.exe)
string(FIND "${last_output}" "SymbolCount: 0" stripped)
string(FIND "${last_output}" "VERSIONINFO" version)
if(stripped EQUAL -1 OR version EQUAL -1)
  message(FATAL_ERROR "mirelo.exe is not stripped, or has no version block:\n${last_output}")
endif()

# A C++ consumer built from the unzipped SDK with its toolchain file runs
# with mirelo.dll alone beside it.
set(cpp ${BUILD}/sdk-test/cpp_consumer)
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/sdk/cpp_consumer -B ${cpp} -DCMAKE_PREFIX_PATH=${zip_root}
    -DCMAKE_TOOLCHAIN_FILE=${zip_root}/share/mirelo/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${cpp})
file(GLOB beside RELATIVE ${cpp} ${cpp}/*.dll)
if(NOT beside STREQUAL "mirelo.dll")
  message(FATAL_ERROR "beside the C++ consumer: ${beside}")
endif()
run(${EMULATOR} ${cpp}/cpp_consumer.exe)
foreach(expected "caught" "language 0x426" "sorted Apinis Kalnins Ozols")
  string(FIND "${last_output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the C++ consumer printed: ${last_output}")
  endif()
endforeach()

# A 64-bit consumer is refused at find_package, and told why.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${BUILD}/sdk-test/native-example
                        -DCMAKE_PREFIX_PATH=${zip_root} -DCMAKE_C_COMPILER=cc
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}${err}" "for 32-bit Windows only" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a native 64-bit consumer was not refused with a reason (${rc}):\n${out}\n${err}")
endif()
message("SDK: installed, consumed by find_package, run under Wine, zipped with its README, license and manual; a C++ consumer runs; a 64-bit one is refused")
