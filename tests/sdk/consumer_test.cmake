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
foreach(f bin/mirelo.dll bin/mirelo.exe share/mirelo/mingw-i686.cmake lib/libmirelo.dll.a lib/mirelo.lib include/mirelo.h lib/cmake/mirelo/mireloConfig.cmake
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

# The zip SDK holds the same tree.
run(${CMAKE_COMMAND} -E chdir ${BUILD} cpack -G ZIP -B ${BUILD}/sdk-test/package)
file(GLOB zips ${BUILD}/sdk-test/package/*.zip)
list(LENGTH zips n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "cpack made ${n} zip files")
endif()
file(ARCHIVE_EXTRACT INPUT ${zips} DESTINATION ${BUILD}/sdk-test/unzipped)
file(GLOB_RECURSE unzipped RELATIVE ${BUILD}/sdk-test/unzipped ${BUILD}/sdk-test/unzipped/*)
foreach(f mirelo.dll mirelo.exe libmirelo.dll.a mirelo.lib mirelo.h mireloConfig.cmake)
  string(FIND "${unzipped}" "${f}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the zip lacks ${f}: ${unzipped}")
  endif()
endforeach()
message("SDK: installed, consumed by find_package, run under Wine, zipped")
