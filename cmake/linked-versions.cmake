# The versions of the code the build links statically into a program, read
# from this machine's toolchain, for the notices that ship with it.
#
# linked_part(PREFIX LIBRARY UPSTREAM) sets PREFIX_VERSION to UPSTREAM.
# LIBRARY is the file the compiler links ("libc.a"), or "libgcc" for the
# compiler's own runtime. Where dpkg knows that file, PREFIX_SOURCE is its
# Debian source package and version ("glibc 2.36-9+deb12u15"). On a machine
# without dpkg PREFIX_SOURCE is empty, and the notice names the upstream
# release alone.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
function(linked_part prefix library upstream)
    if(library STREQUAL "libgcc")
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
            OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    else()
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(source "")
    find_program(RANDFILE_DPKG_QUERY dpkg-query)
    if(RANDFILE_DPKG_QUERY AND IS_ABSOLUTE "${file}" AND EXISTS "${file}")
        file(REAL_PATH "${file}" file)
        execute_process(COMMAND ${RANDFILE_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE owner ERROR_QUIET
            RESULT_VARIABLE found)
        if(found EQUAL 0 AND owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
            execute_process(COMMAND ${RANDFILE_DPKG_QUERY} -W "-f=\${source:Package} \${source:Version}"
                "${CMAKE_MATCH_1}" OUTPUT_VARIABLE source ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
    endif()
    set(${prefix}_VERSION "${upstream}" PARENT_SCOPE)
    set(${prefix}_SOURCE "${source}" PARENT_SCOPE)
endfunction()

# A version the compiler's headers define, as MAJOR.MINOR[.PATCH] from the
# macros named, after including HEADER.
function(header_version out header)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ -include ${header} /dev/null
        OUTPUT_VARIABLE macros ERROR_QUIET)
    set(parts)
    foreach(macro IN LISTS ARGN)
        if(macros MATCHES "#define ${macro} ([0-9]+)")
            list(APPEND parts ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(JOIN parts "." version)
    set(${out} "${version}" PARENT_SCOPE)
endfunction()

# How a notice names one part: "the release 2.36 (Debian's source package
# glibc 2.36-9+deb12u15)", or the release alone.
function(notice_words out prefix)
    set(words "release ${${prefix}_VERSION}")
    if(${prefix}_SOURCE)
        string(APPEND words " (Debian's source package ${${prefix}_SOURCE})")
    endif()
    set(${out} "${words}" PARENT_SCOPE)
endfunction()
