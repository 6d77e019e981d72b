# Cross-builds srednia.exe for 32-bit x86 Windows with Debian's g++-mingw-w64-i686.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Every float and double operation rounded as IEEE has it, as on Linux. The program's own code
# uses SSE2, where the x87 unit would keep floats in extended precision (3e38 + 3e38 would stay
# finite). The C++ library's code, such as the conversion of a grade's text, is compiled for the
# x87 unit, which MinGW-w64's start-up code (CRT_fp10.o) sets to 64-bit precision: a double there
# is rounded twice, to 64 bits and then to 53. CRT_fp8.o starts it at 53 bits instead, as
# msvcrt's own start-up does, so that each of its results is rounded once. It is linked into
# every program built here, the tests as well as srednia.exe.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# One file that needs no DLL beyond what every Windows has: libstdc++, libgcc and winpthread are
# linked in. Without the link's time in its header, the same source gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp -l:CRT_fp8.o")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
