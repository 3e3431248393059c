# A CPack configuration that packages a build tree without building it.
# cpack in the tree first builds its `all`, which relinks the programs in
# bin/ under the tests that run them when a source changed meanwhile;
# `cmake --install` builds nothing. So the tree is installed into STAGE as
# cpack installs it (under DESTDIR at the packaging prefix that its
# configuration names, / where it names none, and stripped where it
# strips), and CONFIG reads the tree's own CPackConfig.cmake, then packs
# STAGE in place of the project: the same files, so the same package.
#   cmake -DBUILD=<build tree> -DSTAGE=<folder> -DCONFIG=<file> -P cpack_from_install.cmake
#   cpack --config <file> -G <generator> [-B <folder>]
include(${BUILD}/CPackConfig.cmake)
set(prefix /)
if(CPACK_PACKAGING_INSTALL_PREFIX)
  set(prefix ${CPACK_PACKAGING_INSTALL_PREFIX})
endif()
set(strip)
if(CPACK_STRIP_FILES)
  set(strip --strip)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                        ${strip}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed (${rc}):\n${out}\n${err}")
endif()
file(WRITE ${CONFIG} "include(\"${BUILD}/CPackConfig.cmake\")
set(CPACK_INSTALL_CMAKE_PROJECTS \"\")
set(CPACK_INSTALLED_DIRECTORIES \"${STAGE};.\")
")
