# Gives every file and folder under srednia_staging the time SOURCE_DATE_EPOCH gives (which its
# callers set from NEWS when it is not set), and the modes of a package, whatever the umask of
# whoever builds it: 0755 for folders and programs, 0644 for the rest. So no package's bytes
# depend on when or by whom it was built. Run by cpack once it has installed what it packages,
# before it packages it, and by make-zip.cmake.
if(NOT DEFINED srednia_staging)
  set(srednia_staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES TRUE "${srednia_staging}/*")
execute_process(COMMAND chmod u=rwX,go=rX "${srednia_staging}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH}
                        "${srednia_staging}" ${staged}
                COMMAND_ERROR_IS_FATAL ANY)
