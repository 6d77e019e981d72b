# Makes the Windows zip from the Windows build, byte for byte the same wherever and whenever it is
# made: the files in the order of their names, with the time SOURCE_DATE_EPOCH gives (or the date
# of the newest version in NEWS), and without the extra fields that would record their owner and
# time zone.
#
#   cmake -Dsrednia_source_dir=... -Dsrednia_build_dir=... -Dsrednia_zip=.../NAME.zip
#         -P make-zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../news.cmake)
srednia_read_news("${srednia_source_dir}")
set(ENV{SOURCE_DATE_EPOCH} "${srednia_source_date_epoch}")

# The files at the top of the zip, with no folder around them: Explorer's "Extract All" makes
# one, named after the zip.
set(srednia_staging "${srednia_build_dir}/zip-staging")
file(REMOVE_RECURSE "${srednia_staging}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${srednia_build_dir}"
                        --prefix "${srednia_staging}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
include(${CMAKE_CURRENT_LIST_DIR}/../fix-staged-files.cmake)

file(GLOB_RECURSE files RELATIVE "${srednia_staging}" "${srednia_staging}/*")
list(SORT files)
get_filename_component(zip_folder "${srednia_zip}" DIRECTORY)
file(MAKE_DIRECTORY "${zip_folder}")
file(REMOVE "${srednia_zip}")
# -X: no extra fields (owner, time stamps in UTC); the zip's own time stamps are in local time,
# here UTC.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -9 -q "${srednia_zip}" ${files}
                WORKING_DIRECTORY "${srednia_staging}" COMMAND_ERROR_IS_FATAL ANY)
