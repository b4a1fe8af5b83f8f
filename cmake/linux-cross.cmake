# Cross-building for another Linux architecture with Debian's cross
# compilers; the tests run the programs under qemu-user. The preset names
# the compiler's target triple, RANDFILE_TRIPLE (aarch64-linux-gnu), and is
# itself named after Debian's name for the architecture, RANDFILE_DEB_ARCH
# (arm64); qemu's name for the processor follows from the triple.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
string(REGEX REPLACE "-.*" "" RANDFILE_QEMU_CPU "${RANDFILE_TRIPLE}")
if(RANDFILE_QEMU_CPU STREQUAL "i686")
    set(RANDFILE_QEMU_CPU i386)
elseif(RANDFILE_QEMU_CPU STREQUAL "powerpc64le")
    set(RANDFILE_QEMU_CPU ppc64le)
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RANDFILE_QEMU_CPU})

set(CMAKE_C_COMPILER ${RANDFILE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RANDFILE_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${RANDFILE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's own libraries, among them its dynamic loader, are in the
# cross compiler's folder.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${RANDFILE_QEMU_CPU} -L /usr/${RANDFILE_TRIPLE})
