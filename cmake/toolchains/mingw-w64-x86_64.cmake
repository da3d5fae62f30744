# 64-bit Windows programs from Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64), run under wine wherever CMake runs what it built:
# the tests and their discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX thread model, as in the usual native MinGW-w64 toolchains: the
# standard library's threads and mutexes work.
set(VANTREL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTREL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTREL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTREL_MINGW}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTREL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that each .exe runs alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# wine in a prefix of the build's own, made once by the build (cmake/wine.cmake):
# quiet, without the offers to fetch Mono and Gecko, which nothing here needs,
# and with UTF-8 file names, so that Windows paths with Chinese in them reach
# the Linux file system as they are. cmake/wine-run.sh keeps one wine server
# for a whole test run.
# Without wine the programs still build; the tests then cannot run here.
find_program(VANTREL_WINE wine)
if(VANTREL_WINE)
    set(VANTREL_WINE_ENV
        WINEPREFIX=${CMAKE_BINARY_DIR}/wine
        WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=
        LC_ALL=C.UTF-8)
    set(CMAKE_CROSSCOMPILING_EMULATOR env ${VANTREL_WINE_ENV} sh ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
endif()
