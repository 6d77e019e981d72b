# Run by cpack once it has installed what it packages, before it packages it: every file and
# folder gets the time SOURCE_DATE_EPOCH gives, so that no package's bytes depend on when it was
# built.
if(NOT "${CPACK_SREDNIA_SOURCE_DATE_EPOCH}" STREQUAL "")
  file(GLOB_RECURSE staged LIST_DIRECTORIES TRUE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  execute_process(COMMAND touch --no-dereference --date=@${CPACK_SREDNIA_SOURCE_DATE_EPOCH}
                          ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${staged}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
