# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE):
# the installer has a name of its own, and its files stand at the top of
# the folder the user chooses, not in a folder named after the package.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME mirelo-setup)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
