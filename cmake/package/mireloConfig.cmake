# find_package(mirelo) gives the imported target mirelo::mirelo: the header,
# mirelo.dll and the import library that suits the linker (mirelo.lib for
# MSVC-style linkers, libmirelo.dll.a for GNU ld).
get_filename_component(_mirelo_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET mirelo::mirelo)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_mirelo_implib "${_mirelo_prefix}/lib/mirelo.lib")
  else()
    set(_mirelo_implib "${_mirelo_prefix}/lib/libmirelo.dll.a")
  endif()
  add_library(mirelo::mirelo SHARED IMPORTED)
  set_target_properties(mirelo::mirelo PROPERTIES
    IMPORTED_LOCATION "${_mirelo_prefix}/bin/mirelo.dll"
    IMPORTED_IMPLIB "${_mirelo_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_mirelo_prefix}/include")
  unset(_mirelo_implib)
endif()
unset(_mirelo_prefix)
