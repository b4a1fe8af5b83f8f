# The packages: for Linux a .deb with its -dbgsym .ddeb and a statically
# linked archive for any distribution; for Windows a zip with the program and
# one with its debug file. `cpack` in a build folder makes the packages;
# building makes the static archive.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
include(GNUInstallDirs)

# The Debian packaging, packaging/debian, is plain files that a maintainer's
# tools work on; its control file and changelog are also the one home of
# the packages' maintainer, summary, description and changelog, which the
# cpack and RPM packages take from there.
file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/control RANDFILE_DEBIAN_CONTROL)
if(NOT RANDFILE_DEBIAN_CONTROL MATCHES "\nMaintainer: ([^\n]+)\n")
    message(FATAL_ERROR "packaging/debian/control names no maintainer")
endif()
set(RANDFILE_PROJECT_MAINTAINER "${CMAKE_MATCH_1}")
# The name alone, without the address, as a Windows program's company.
string(REGEX REPLACE " *<[^>]*>$" "" RANDFILE_MAINTAINER_NAME "${RANDFILE_PROJECT_MAINTAINER}")
if(NOT RANDFILE_DEBIAN_CONTROL MATCHES "\nDescription: ([^\n]+)\n((  *[^\n]+\n)+)")
    message(FATAL_ERROR "packaging/debian/control has no description")
endif()
set(RANDFILE_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) " "\\1" RANDFILE_DESCRIPTION "${CMAKE_MATCH_2}")
# Debian writes an empty line of a description as " .".
string(REGEX REPLACE "(^|\n)\\.(\n|$)" "\\1\\2" RANDFILE_DESCRIPTION "${RANDFILE_DESCRIPTION}")
string(STRIP "${RANDFILE_DESCRIPTION}" RANDFILE_DESCRIPTION)
# RPM's summaries and a Windows program's description start with a
# capital, Debian's with a small letter.
string(SUBSTRING "${RANDFILE_SUMMARY}" 0 1 first)
string(SUBSTRING "${RANDFILE_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(RANDFILE_RPM_SUMMARY "${first}${rest}")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE RANDFILE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/changelog RANDFILE_DEBIAN_CHANGELOG)
if(NOT RANDFILE_DEBIAN_CHANGELOG MATCHES "^randfile \\(${PROJECT_VERSION}-1\\) ")
    message(FATAL_ERROR "packaging/debian/changelog's newest entry is not ${PROJECT_VERSION}-1, the project's version")
endif()

set(RANDFILE_MAINTAINER "${RANDFILE_PROJECT_MAINTAINER}" CACHE STRING
    "The maintainer named in the build folder's packages: whoever publishes them sets a real address")

# A build that is not the one that ships (the clang++ preset's) names its
# package files apart, "randfile_1.0.0+clang_amd64.deb", so that they never
# pass for the shipped ones; the packages inside keep their version.
set(RANDFILE_PACKAGE_FLAVOUR "" CACHE STRING "A word that tells this build's package files from the shipped ones")
set(RANDFILE_FILE_VERSION ${PROJECT_VERSION})
if(RANDFILE_PACKAGE_FLAVOUR)
    string(APPEND RANDFILE_FILE_VERSION +${RANDFILE_PACKAGE_FLAVOUR})
endif()

if(NOT RANDFILE_DEBIAN_CONTROL MATCHES "\nHomepage: ([^\n]+)\n")
    message(FATAL_ERROR "packaging/debian/control names no home page")
endif()
set(RANDFILE_URL "${CMAKE_MATCH_1}")

# The notices name the versions of what the programs link statically, as
# this machine's toolchain has them.
include(cmake/linked-versions.cmake)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's version as it gives it itself, which is what its programs'
    # .comment records: Debian's mingw-w64 compilers call theirs "12-posix".
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpfullversion OUTPUT_VARIABLE gcc_version
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    linked_part(RANDFILE_GCC libgcc "${gcc_version}")
else()
    # clang++ links the runtime of the GCC it finds: that GCC's version is
    # the Debian version before its revision, or else the name of the
    # runtime's folder.
    linked_part(RANDFILE_GCC libgcc "")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE libgcc
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(RANDFILE_GCC_VERSION "${libgcc}" DIRECTORY)
    get_filename_component(RANDFILE_GCC_VERSION "${RANDFILE_GCC_VERSION}" NAME)
    if(RANDFILE_GCC_SOURCE MATCHES "^[^ ]+ ([^-]+)-")
        set(RANDFILE_GCC_VERSION "${CMAKE_MATCH_1}")
    endif()
endif()
notice_words(RANDFILE_GCC_WORDS RANDFILE_GCC)
if(WIN32)
    header_version(mingw_version _mingw.h __MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR __MINGW64_VERSION_BUGFIX)
    linked_part(RANDFILE_MINGW libkernel32.a "${mingw_version}")
    notice_words(RANDFILE_MINGW_WORDS RANDFILE_MINGW)
    configure_file(packaging/third-party-windows.txt ${CMAKE_BINARY_DIR}/third-party-windows.txt @ONLY)
else()
    header_version(libc_version features.h __GLIBC__ __GLIBC_MINOR__)
    linked_part(RANDFILE_LIBC libc.a "${libc_version}")
    notice_words(RANDFILE_LIBC_WORDS RANDFILE_LIBC)
    configure_file(packaging/third-party-static.txt ${CMAKE_BINARY_DIR}/third-party-static.txt @ONLY)
endif()

# The manual page carries the project's version, as the changelog does.
configure_file(man/randfile.1.in ${CMAKE_BINARY_DIR}/randfile.1 @ONLY)

if(WIN32)
    # The version that Explorer shows, and the application manifest.
    enable_language(RC)
    configure_file(packaging/randfile.rc.in ${CMAKE_BINARY_DIR}/randfile.rc @ONLY)
    target_sources(randfile PRIVATE ${CMAKE_BINARY_DIR}/randfile.rc)
    set_property(SOURCE ${CMAKE_BINARY_DIR}/randfile.rc APPEND PROPERTY OBJECT_DEPENDS
        ${PROJECT_SOURCE_DIR}/packaging/randfile.exe.manifest)
    # One folder for a Windows user: the program, its manual as text, a
    # short README, the licence and the third parties' notice, every text
    # named .txt and with Windows line ends; and beside it a zip with the
    # debug file alone, which the program names in its .gnu_debuglink.
    configure_file(packaging/README-windows.txt.in ${CMAKE_BINARY_DIR}/README-windows.txt @ONLY)
    set(windows_texts)
    # windows_text(NAME INPUT PAGE): NAME made from INPUT, a manual page
    # when PAGE is 1, as cmake/windows-text.cmake says.
    function(windows_text name input page)
        set(output ${CMAKE_BINARY_DIR}/windows-texts/${name})
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DPAGE=${page}
                    -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
            DEPENDS ${input} cmake/windows-text.cmake)
        set(windows_texts ${windows_texts} ${output} PARENT_SCOPE)
    endfunction()
    windows_text(randfile.txt ${CMAKE_BINARY_DIR}/randfile.1 1)
    windows_text(README.txt ${CMAKE_BINARY_DIR}/README-windows.txt 0)
    windows_text(LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE 0)
    windows_text(THIRD-PARTY.txt ${CMAKE_BINARY_DIR}/third-party-windows.txt 0)
    # objcopy stamps the PE files it writes with the time, or with
    # SOURCE_DATE_EPOCH.
    set(shipped ${CMAKE_BINARY_DIR}/shipped)
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${RANDFILE_SOURCE_DATE_EPOCH} ${CMAKE_OBJCOPY})
    add_custom_command(OUTPUT ${shipped}/randfile.exe ${shipped}/randfile.exe.debug
        COMMAND ${CMAKE_COMMAND} -E make_directory ${shipped}
        COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:randfile> ${shipped}/randfile.exe.debug
        COMMAND ${objcopy} --strip-debug --add-gnu-debuglink=${shipped}/randfile.exe.debug
                $<TARGET_FILE:randfile> ${shipped}/randfile.exe
        DEPENDS randfile VERBATIM)
    add_custom_target(shipped_files ALL DEPENDS ${windows_texts} ${shipped}/randfile.exe)
    install(PROGRAMS ${shipped}/randfile.exe DESTINATION . COMPONENT program)
    install(FILES ${windows_texts} DESTINATION . COMPONENT program)
    install(FILES ${shipped}/randfile.exe.debug DESTINATION . COMPONENT debug)
    set(CPACK_GENERATOR ZIP)
    # Named by the target, as Windows programs' downloads are: win64 for
    # x86-64, win32 for 32-bit x86.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(RANDFILE_WINDOWS_TARGET win64)
    else()
        set(RANDFILE_WINDOWS_TARGET win32)
    endif()
    set(CPACK_SYSTEM_NAME ${RANDFILE_WINDOWS_TARGET})
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENTS_ALL program debug)
    set(CPACK_ARCHIVE_PROGRAM_FILE_NAME randfile-${PROJECT_VERSION}-${RANDFILE_WINDOWS_TARGET})
    set(CPACK_ARCHIVE_DEBUG_FILE_NAME randfile-${PROJECT_VERSION}-${RANDFILE_WINDOWS_TARGET}-debug)
else()
    # Debian's policy: the manual page and changelog compressed with gzip -9n,
    # the copyright file beside them, the program stripped, and its debug
    # information in a -dbgsym package of its own.
    # The .deb's changelog is the Debian one with the package's own version,
    # which has no Debian revision, and the build's maintainer.
    string(REGEX REPLACE "(^|\n)randfile \\(([^)]*)-1\\)" "\\1randfile (\\2)" changelog "${RANDFILE_DEBIAN_CHANGELOG}")
    string(REPLACE "\n -- ${RANDFILE_PROJECT_MAINTAINER}  " "\n -- ${RANDFILE_MAINTAINER}  " changelog "${changelog}")
    file(WRITE ${CMAKE_BINARY_DIR}/changelog.new "${changelog}")
    file(COPY_FILE ${CMAKE_BINARY_DIR}/changelog.new ${CMAKE_BINARY_DIR}/changelog ONLY_IF_DIFFERENT)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/randfile.1.gz ${CMAKE_BINARY_DIR}/changelog.gz
        COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/randfile.1 > ${CMAKE_BINARY_DIR}/randfile.1.gz
        COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
        DEPENDS ${CMAKE_BINARY_DIR}/randfile.1 ${CMAKE_BINARY_DIR}/changelog)
    add_custom_target(compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/randfile.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
    # The compilers' version strings are of no use to anyone running the
    # program, and Debian's strip removes them as well.
    add_custom_command(TARGET randfile POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:randfile> VERBATIM)
    install(TARGETS randfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    install(FILES ${CMAKE_BINARY_DIR}/randfile.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
    # What only the .deb that cpack makes carries; a distribution's own
    # packaging (the Debian source package, the RPM spec file) installs the
    # program with `cmake --install`, which leaves these out, and puts its
    # own changelog and copyright file in place.
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES packaging/debian/randfile.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME randfile
        COMPONENT debian EXCLUDE_FROM_ALL)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    # Each Linux architecture the presets build that RPM distributions use
    # too, by three names: Debian's, RPM's, and the processor's as the kernel
    # gives it. Debian's armel has no RPM counterpart.
    set(architecture_names
        amd64 x86_64 x86_64
        arm64 aarch64 aarch64
        armhf armv7hl armv7l
        i386 i686 i686
        ppc64el ppc64le ppc64le
        riscv64 riscv64 riscv64
        s390x s390x s390x)
    # architecture_name(NAME FROM TO OUTPUT): the name in column TO (0, 1 or
    # 2, as above) of the architecture named NAME in column FROM, or empty.
    function(architecture_name name from to output)
        set(${output} "" PARENT_SCOPE)
        list(LENGTH architecture_names count)
        math(EXPR last "${count} - 1")
        foreach(at RANGE ${from} ${last} 3)
            list(GET architecture_names ${at} value)
            if(value STREQUAL name)
                math(EXPR at "${at} - ${from} + ${to}")
                list(GET architecture_names ${at} value)
                set(${output} ${value} PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endfunction()
    if(CMAKE_CROSSCOMPILING)
        set(RANDFILE_DEB_ARCHITECTURE ${RANDFILE_DEB_ARCH})
    else()
        execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE RANDFILE_DEB_ARCHITECTURE
            OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dpkg_status ERROR_QUIET)
        if(NOT dpkg_status EQUAL 0)
            # A machine without dpkg (an RPM distribution's build root): the
            # same name, from the processor as the kernel gives it.
            # The name is needed only for the static archive and cpack's
            # files, so a processor the table does not know names them itself.
            architecture_name("${CMAKE_SYSTEM_PROCESSOR}" 2 0 RANDFILE_DEB_ARCHITECTURE)
            if(NOT RANDFILE_DEB_ARCHITECTURE)
                string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" RANDFILE_DEB_ARCHITECTURE)
                message(WARNING "No dpkg, and no Debian name known for the processor ${CMAKE_SYSTEM_PROCESSOR}: "
                    "the package files are named ${RANDFILE_DEB_ARCHITECTURE}")
            endif()
        endif()
    endif()

    option(RANDFILE_STATIC_PROGRAM "Build the statically linked program and its archive for any Linux" ON)
    if(NOT RANDFILE_SANITIZE AND RANDFILE_STATIC_PROGRAM)
        # The same program linked statically, for a Linux whose C library is
        # not Debian's: position-independent where the target's C library
        # can start such a program, so that it keeps address randomisation.
        include(CheckCXXSourceCompiles)
        set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
        check_cxx_source_compiles("int main() { return 0; }" RANDFILE_HAS_STATIC_PIE)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        randfile_program(randfile_static GENERATOR ISAACP)
        if(RANDFILE_HAS_STATIC_PIE)
            target_link_options(randfile_static PRIVATE -static-pie)
        else()
            target_link_options(randfile_static PRIVATE -static)
        endif()
        set_target_properties(randfile_static PROPERTIES OUTPUT_NAME randfile
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/static)
        set(RANDFILE_STATIC_ARCHIVE randfile-${RANDFILE_FILE_VERSION}-linux-${RANDFILE_DEB_ARCHITECTURE})
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${RANDFILE_STATIC_ARCHIVE}.tar.gz
            COMMAND ${PROJECT_SOURCE_DIR}/packaging/static-archive.sh ${CMAKE_BINARY_DIR}/${RANDFILE_STATIC_ARCHIVE}
                    ${RANDFILE_SOURCE_DATE_EPOCH} ${CMAKE_OBJCOPY} $<TARGET_FILE:randfile_static>
                    ${CMAKE_BINARY_DIR}/randfile.1 ${PROJECT_SOURCE_DIR}/LICENSE
                    ${CMAKE_BINARY_DIR}/third-party-static.txt
            DEPENDS randfile_static ${CMAKE_BINARY_DIR}/randfile.1 LICENSE packaging/static-archive.sh
                    ${CMAKE_BINARY_DIR}/third-party-static.txt VERBATIM)
        add_custom_target(static_archive ALL DEPENDS ${CMAKE_BINARY_DIR}/${RANDFILE_STATIC_ARCHIVE}.tar.gz)
    endif()
endif()

set(CPACK_PACKAGE_NAME randfile)
set(CPACK_PACKAGE_CONTACT "${RANDFILE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${RANDFILE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${RANDFILE_DESCRIPTION}")
if(RANDFILE_PACKAGE_FLAVOUR)
    set(CPACK_DEBIAN_FILE_NAME randfile_${RANDFILE_FILE_VERSION}_${RANDFILE_DEB_ARCHITECTURE}.deb)
else()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# A checksum file beside each package, PACKAGE.sha256 as sha256sum -c reads it.
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The program as built, unstripped, for the scripts cpack runs.
set(RANDFILE_PROGRAM $<TARGET_FILE:randfile>)
if(NOT WIN32)
    # The debug information goes into a package of its own, randfile-dbgsym.
    # cpack's own makes an md5sums file that names the folder it was built in.
    configure_file(packaging/dbgsym.cmake.in ${CMAKE_BINARY_DIR}/dbgsym.cmake.gen @ONLY)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/dbgsym.cmake INPUT ${CMAKE_BINARY_DIR}/dbgsym.cmake.gen)
    configure_file(packaging/deb-container.cmake.in ${CMAKE_BINARY_DIR}/deb-container.cmake @ONLY)
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/deb-container.cmake ${CMAKE_BINARY_DIR}/dbgsym.cmake)
endif()
set(RANDFILE_CROSS_LIBRARIES "")
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${RANDFILE_DEB_ARCHITECTURE})
    # Where Debian's cross compiler keeps the target's libraries.
    set(RANDFILE_CROSS_LIBRARIES /usr/${RANDFILE_TRIPLE}/lib)
endif()
# Folders are made rwxr-xr-x whatever the umask of the build, as Debian's
# policy wants and as a rebuild must repeat.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
configure_file(packaging/cpack-project.cmake.in ${CMAKE_BINARY_DIR}/cpack-project.cmake.gen @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/cpack-project.cmake INPUT ${CMAKE_BINARY_DIR}/cpack-project.cmake.gen)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-project.cmake)
include(CPack)

if(NOT WIN32)
    # RPM packages, for the architectures RPM distributions use, with the
    # .deb's summary, description, version and changelog in a spec file made
    # from packaging/randfile-prebuilt.spec.in; `cmake --build DIR --target
    # rpm` makes them in DIR/rpm. Debian's armel has no RPM counterpart. The
    # spec file a distribution builds from source with is
    # packaging/randfile.spec.in's, made from the same words.
    architecture_name("${RANDFILE_DEB_ARCHITECTURE}" 0 1 RANDFILE_RPM_ARCH)
    set(RANDFILE_RPM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    # rpm_changelog(MAINTAINER RELEASE OUTPUT): the one changelog in RPM's
    # form, "* Fri Dec 18 2026 NAME <ADDRESS> - VERSION-RELEASE" over each
    # entry's items, with MAINTAINER in place of the project's.
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog changelog_lines)
    function(rpm_changelog maintainer release output)
        set(changelog "")
        set(entry_items "")
        foreach(line IN LISTS changelog_lines)
            if(line MATCHES "^randfile \\(([^)]+)-1\\)")
                set(entry_version ${CMAKE_MATCH_1})
                set(entry_items "")
            elseif(line MATCHES "^  \\* (.*)$")
                string(APPEND entry_items "- ${CMAKE_MATCH_1}\n")
            elseif(line MATCHES "^    (.*)$")
                string(APPEND entry_items "  ${CMAKE_MATCH_1}\n")
            elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
                set(day ${CMAKE_MATCH_3})
                string(LENGTH "${day}" length)
                if(length EQUAL 1)
                    set(day 0${day})
                endif()
                set(name "${CMAKE_MATCH_1}")
                if(name STREQUAL RANDFILE_PROJECT_MAINTAINER)
                    set(name "${maintainer}")
                endif()
                if(changelog)
                    string(APPEND changelog "\n")
                endif()
                string(APPEND changelog "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} "
                    "${name} - ${entry_version}-${release}\n${entry_items}")
            endif()
        endforeach()
        string(STRIP "${changelog}" changelog)
        set(${output} "${changelog}" PARENT_SCOPE)
    endfunction()
    # The spec file of the release archive is the commit's alone: the
    # project's maintainer and release 1, whoever configured the build and
    # whatever its flavour.
    set(RANDFILE_RPM_RELEASE 1)
    rpm_changelog("${RANDFILE_PROJECT_MAINTAINER}" 1 RANDFILE_RPM_CHANGELOG)
    configure_file(packaging/randfile.spec.in ${CMAKE_BINARY_DIR}/randfile.spec @ONLY)
    # A build that does not ship says so in its release, 1.clang, as RPM
    # distributions mark their builds, and so in its file names.
    if(RANDFILE_PACKAGE_FLAVOUR)
        set(RANDFILE_RPM_RELEASE 1.${RANDFILE_PACKAGE_FLAVOUR})
    endif()
    rpm_changelog("${RANDFILE_MAINTAINER}" ${RANDFILE_RPM_RELEASE} RANDFILE_RPM_CHANGELOG)
    if(RANDFILE_RPM_ARCH AND NOT RANDFILE_SANITIZE)
        configure_file(packaging/randfile-prebuilt.spec.in ${CMAKE_BINARY_DIR}/randfile-prebuilt.spec @ONLY)
        add_custom_target(rpm
            COMMAND ${PROJECT_SOURCE_DIR}/packaging/rpm.sh ${CMAKE_BINARY_DIR} ${RANDFILE_RPM_ARCH} ${CMAKE_OBJCOPY}
                    ${CMAKE_READELF} $<TARGET_FILE:randfile> ${RANDFILE_SOURCE_DATE_EPOCH} ${CMAKE_BINARY_DIR}/rpm
                    ${RANDFILE_MAINTAINER}
            DEPENDS randfile compressed_docs VERBATIM)
    endif()

    # The source packages a distribution builds from, in DIR/source-packages:
    # the release archive with the spec file at its top, the Debian source
    # package and the source RPM, all from the commit's own tree.
    add_custom_target(source-packages
        COMMAND ${PROJECT_SOURCE_DIR}/packaging/source-packages.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                ${CMAKE_BINARY_DIR}/source-packages ${PROJECT_VERSION} ${RANDFILE_SOURCE_DATE_EPOCH}
        VERBATIM)
endif()
