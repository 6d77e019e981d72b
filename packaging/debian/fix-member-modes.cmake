# Run by cpack once it has made the Debian package. CPack writes the package's members (its
# version, control and data archives) with the modes of its temporary files, which the umask of
# whoever builds it decides; here each is given 100644, as dpkg-deb writes them, so that the
# package's bytes do not depend on the umask.
#
# A Debian package is an ar archive: "!<arch>\n", then for each member a header of text fields
# (name 16 bytes, time 12, owner 6, group 6, mode 8, size 10, then "`\n"), and its bytes, padded
# to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(header 8)
  while(header LESS package_size)
    file(READ "${package}" fields OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${fields}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_at "${header} + 40")
    execute_process(COMMAND printf "100644  "
                    COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
