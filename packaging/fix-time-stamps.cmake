# Gives every file and folder under srednia_staging the time SOURCE_DATE_EPOCH gives (which its
# callers set from NEWS when it is not set), so that no package's bytes depend on when it was
# built. Run by cpack once it has installed what it packages, before it packages it, and by
# make-zip.cmake.
if(NOT DEFINED srednia_staging)
  set(srednia_staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES TRUE "${srednia_staging}/*")
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH}
                        "${srednia_staging}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
