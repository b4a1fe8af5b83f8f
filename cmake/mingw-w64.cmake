# Cross-building for Windows with Debian's mingw-w64 compilers; the tests run
# under Wine. RANDFILE_WINDOWS_TRIPLE names the compiler's target:
# x86_64-w64-mingw32 (the default) for 64-bit Windows, i686-w64-mingw32 for
# 32-bit Windows.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
set(RANDFILE_WINDOWS_TRIPLE x86_64-w64-mingw32 CACHE STRING "The mingw-w64 compilers' target triple")
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${RANDFILE_WINDOWS_TRIPLE}")

# The POSIX threading flavour: GoogleTest needs std::mutex, which the win32
# flavour of this compiler lacks. The tool itself starts no thread.
set(CMAKE_C_COMPILER ${RANDFILE_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RANDFILE_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RANDFILE_WINDOWS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RANDFILE_WINDOWS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


# The tests run the Windows programs under Wine, in a prefix of the build
# folder's own.
set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${WINE_PREFIX})
