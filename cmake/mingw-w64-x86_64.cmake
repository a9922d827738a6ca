# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
# The posix flavour of the compiler is the one whose C++ runtime has std::thread and
# std::mutex; the win32 flavour lacks them. Test programs run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KOV_MINGW_PREFIX}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KOV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 is the oldest system the checker's calls exist on.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")

# Test discovery and ctest start the .exe files through Wine, in a prefix of the build's own
# (wine_emulator.sh says why). wine64 itself lands off PATH (dpkg -L wine64), the wine package
# adds a wrapper on PATH.
find_program(KOV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT KOV_WINE)
  find_program(KOV_WINE NAMES wine64 wine)
endif()
if(KOV_WINE)
  set(KOV_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
      "Wine prefix the Windows programs run in on this machine; made on first use")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine_emulator.sh ${KOV_WINEPREFIX} ${KOV_WINE})
endif()

# Everything linked statically, so that the programs run on a bare Windows: the import
# library of a DLL (libz.dll.a) would make zlib1.dll a dependency.
set(ZLIB_USE_STATIC_LIBS ON)
