# Installed and packaged. Installed anywhere: the program and its manual page, and in the
# documentation folder the Polish text for users, NEWS and the licence, as the tree has them. In
# the Debian package (SREDNIA_DEBIAN_PACKAGE): the program, and the files as Debian has them: the
# manual page compressed, the licence as a machine-readable copyright file, NEWS as a Debian
# changelog, and the Polish text compressed. On Windows: srednia.exe with the Polish text and the
# licence, with Windows line ends, in a zip. The same source gives the same bytes in every package
# (reproducible builds): time stamps come from SOURCE_DATE_EPOCH, which is the date of the newest
# version in NEWS when it is not given (news.cmake), and no build path or umask ends up in a file.

include(GNUInstallDirs)
# Each install writes the list of what it installed, install_manifest.txt, in the build folder.
# One that an install as root left there is removed first, so that the build's own user can
# install again (to ~/.local, or in the install test).
install(CODE "file(REMOVE \"${CMAKE_BINARY_DIR}/install_manifest.txt\")")
# Whatever the umask of whoever builds it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  install(TARGETS srednia RUNTIME DESTINATION .)
  foreach(text CZYTAJ.txt LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    string(REGEX REPLACE "^LICENSE$" "LICENSE.txt" name ${text})
    file(WRITE ${CMAKE_BINARY_DIR}/${name} "${content}")
    install(FILES ${CMAKE_BINARY_DIR}/${name} DESTINATION .)
  endforeach()
  # The zip is made without CPack, whose zips record the owner of the files and the time zone.
  set(SREDNIA_ZIP ${CMAKE_BINARY_DIR}/srednia-${PROJECT_VERSION}-windows-x86.zip
      CACHE FILEPATH "Where the zip target puts the Windows zip")
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -Dsrednia_source_dir=${PROJECT_SOURCE_DIR}
            -Dsrednia_build_dir=${CMAKE_BINARY_DIR} -Dsrednia_zip=${SREDNIA_ZIP}
            -P ${PROJECT_SOURCE_DIR}/packaging/windows/make-zip.cmake
    DEPENDS srednia VERBATIM)
  return()
endif()

install(TARGETS srednia)
configure_file(srednia.1.in ${CMAKE_BINARY_DIR}/srednia.1 @ONLY)
if(NOT SREDNIA_DEBIAN_PACKAGE)
  install(FILES ${CMAKE_BINARY_DIR}/srednia.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES CZYTAJ.txt NEWS LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  return()
endif()

# Before handing a package out, set this to whoever answers for it (packaging/release takes it
# from the environment); the default address is a placeholder, in the .invalid domain, which
# takes no mail.
set(SREDNIA_MAINTAINER "The srednia developers <srednia@developers.invalid>"
    CACHE STRING "The Debian package's maintainer: a name and a mail address")

# gzip -9n: no name and no time stamp in the compressed file, as Debian has it.
function(srednia_gzip target source destination)
  add_custom_command(OUTPUT ${destination}
                     COMMAND gzip -9n < ${source} > ${destination}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${destination})
endfunction()

# .comment holds the compilers' names and versions, which a package does without.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/srednia\"
                              COMMAND_ERROR_IS_FATAL ANY)")

srednia_gzip(srednia_man_page ${CMAKE_BINARY_DIR}/srednia.1 ${CMAKE_BINARY_DIR}/srednia.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/srednia.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian copyright, in the machine-readable format, with the licence's text as one
# paragraph, its empty lines written as " .", and the changelog.
string(REGEX REPLACE "^Copyright \\(c\\) " "" srednia_copyright_years_and_holder
                     "${srednia_copyright}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE srednia_license_text)
string(STRIP "${srednia_license_text}" srednia_license_text)
string(REPLACE "\n\n" "\n.\n" srednia_license_text "${srednia_license_text}")
string(REPLACE "\n" "\n " srednia_license_text " ${srednia_license_text}")
configure_file(packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
srednia_debian_changelog(${CMAKE_BINARY_DIR}/changelog ${PROJECT_SOURCE_DIR} "${SREDNIA_MAINTAINER}")
srednia_gzip(srednia_changelog ${CMAKE_BINARY_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)

# The Polish text for users, without the byte-order mark that older Notepads need and that a
# terminal's pager shows; compressed, as Debian has documentation of more than 4 kB.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CZYTAJ.txt)
file(READ ${PROJECT_SOURCE_DIR}/CZYTAJ.txt srednia_czytaj_start LIMIT 3 HEX)
file(READ ${PROJECT_SOURCE_DIR}/CZYTAJ.txt srednia_czytaj)
if(srednia_czytaj_start STREQUAL "efbbbf")
  string(SUBSTRING "${srednia_czytaj}" 3 -1 srednia_czytaj)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/CZYTAJ.txt "${srednia_czytaj}")
srednia_gzip(srednia_czytaj ${CMAKE_BINARY_DIR}/CZYTAJ.txt ${CMAKE_BINARY_DIR}/CZYTAJ.txt.gz)

install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
              ${CMAKE_BINARY_DIR}/CZYTAJ.txt.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME srednia)
set(CPACK_PACKAGE_VENDOR "the srednia developers")
set(CPACK_PACKAGE_CONTACT "${SREDNIA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries that srednia links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The synopsis, then the extended description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mean of a student's grades, asked for one by one")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "srednia is a small program for school students. It asks how many grades
the student has, then asks for each grade by its number, and prints the
arithmetic mean of the grades. Its dialogue is in Polish, in plain ASCII.
.
The answers may be typed at the terminal or given as a file of grades on
standard input. A grade is a decimal number such as 4.5; bad text is
reported and asked for again.")
# Read by cpack when it starts, and once it has installed what it packages: the time stamps.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging-at-cpack-time.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/packaging-at-cpack-time.cmake
     "include(\"${PROJECT_SOURCE_DIR}/packaging/news.cmake\")\n"
     "srednia_read_news(\"${PROJECT_SOURCE_DIR}\")\n"
     "set(ENV{SOURCE_DATE_EPOCH} \"\${srednia_source_date_epoch}\")\n")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/fix-staged-files.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/fix-member-modes.cmake)
include(CPack)
# The source release is the commit itself (packaging/release, by git archive). CPack's source
# package would copy the checkout as it stands, build folders and all: it is not offered.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)
