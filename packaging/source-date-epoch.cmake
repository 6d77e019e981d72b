# Sets srednia_source_date_epoch to the time the packages carry: SOURCE_DATE_EPOCH when it is
# set, otherwise the time of the last commit of the checkout at srednia_source_dir; empty when
# neither is there (a copy of the source without git), and then the packages carry the time they
# are made. Included when the packages are made, not when the build is configured, so that a
# commit since then counts.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(srednia_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY "${srednia_source_dir}"
                  OUTPUT_VARIABLE srednia_source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE srednia_git_result)
endif()
if(NOT srednia_source_date_epoch MATCHES "^[0-9]+$")
  message(STATUS "the packages carry the time they are made: no SOURCE_DATE_EPOCH, and no git")
  set(srednia_source_date_epoch "")
endif()
