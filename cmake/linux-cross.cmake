# Cross-builds srednia and its number reader's tests for another Linux processor, with Debian's
# cross compiler for it and qemu-user-static to run what it builds, with the target's C and C++
# libraries from Debian's cross packages. SREDNIA_CROSS_TARGET is the target's triple, which the
# preset sets: aarch64-linux-gnu for 64-bit ARM (arm64), where char is unsigned; s390x-linux-gnu
# for IBM Z, which is big-endian as well.
if(NOT SREDNIA_CROSS_TARGET MATCHES "^([a-z0-9_]+)-linux-gnu$")
  message(FATAL_ERROR "SREDNIA_CROSS_TARGET must be a Linux triple such as aarch64-linux-gnu,"
                      " not '${SREDNIA_CROSS_TARGET}'")
endif()
set(processor ${CMAKE_MATCH_1})
# So that the compiler checks, which read this file again, have it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SREDNIA_CROSS_TARGET)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})

set(CMAKE_C_COMPILER ${SREDNIA_CROSS_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${SREDNIA_CROSS_TARGET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${processor}-static -L /usr/${SREDNIA_CROSS_TARGET})

set(CMAKE_FIND_ROOT_PATH /usr/${SREDNIA_CROSS_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
