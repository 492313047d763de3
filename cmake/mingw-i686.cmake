# Cross-build for 32-bit Windows with Debian's MinGW-w64 compilers (the POSIX threads flavour, which
# std::thread and std::mutex need). Libraries Debian does not ship for MinGW come from the sysroot
# that scripts/windows-sysroot.sh builds; KESTREL_WINDOWS_SYSROOT names it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTREL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTREL_MINGW_TRIPLE}-windres)

# try_compile projects read this file again; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTREL_WINDOWS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${KESTREL_MINGW_TRIPLE} ${KESTREL_WINDOWS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, headless, in a prefix of the build tree's own, without runtime
# installers. A UTF-8 locale keeps non-ASCII arguments intact on their way into the program.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KESTREL_WINE wine)
  if(KESTREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=win32 WINEDEBUG=-all LANG=C.UTF-8
        WINEDLLOVERRIDES=mscoree,mshtml= ${KESTREL_WINE})
  endif()
endif()
