# The packages: for Linux a .deb with its -dbgsym .ddeb and a statically
# linked archive for any distribution; for Windows a zip with the program and
# one with its debug file. `cpack` in a build folder makes the packages;
# building makes the static archive.
include(GNUInstallDirs)
set(RANDFILE_MAINTAINER "randfile developers <randfile@localhost>" CACHE STRING
    "The maintainer named in the packages: whoever publishes them sets a real address")

# A build that is not the one that ships (the clang++ preset's) names its
# package files apart, "randfile_1.0.0+clang_amd64.deb", so that they never
# pass for the shipped ones; the packages inside keep their version.
set(RANDFILE_PACKAGE_FLAVOUR "" CACHE STRING "A word that tells this build's package files from the shipped ones")
set(RANDFILE_FILE_VERSION ${PROJECT_VERSION})
if(RANDFILE_PACKAGE_FLAVOUR)
    string(APPEND RANDFILE_FILE_VERSION +${RANDFILE_PACKAGE_FLAVOUR})
endif()

set(RANDFILE_URL "https://github.com/randfile/randfile")

# The manual page carries the project's version, as the changelog does.
configure_file(man/randfile.1.in ${CMAKE_BINARY_DIR}/randfile.1 @ONLY)

if(WIN32)
    # One folder for a Windows user: the program, its manual as text, the
    # licence; and beside it a zip with the debug file alone, which the
    # program names in its .gnu_debuglink.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/randfile.txt
        COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_BINARY_DIR}/randfile.1 -DOUTPUT=${CMAKE_BINARY_DIR}/randfile.txt
                -P ${CMAKE_SOURCE_DIR}/cmake/render-manual.cmake
        DEPENDS ${CMAKE_BINARY_DIR}/randfile.1 cmake/render-manual.cmake)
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
    add_custom_target(shipped_files ALL DEPENDS ${CMAKE_BINARY_DIR}/randfile.txt ${shipped}/randfile.exe)
    install(PROGRAMS ${shipped}/randfile.exe DESTINATION . COMPONENT program)
    install(FILES ${CMAKE_BINARY_DIR}/randfile.txt LICENSE DESTINATION . COMPONENT program)
    install(FILES packaging/third-party-windows.txt DESTINATION . RENAME THIRD-PARTY.txt COMPONENT program)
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
    set(RANDFILE_CHANGELOG_VERSION ${PROJECT_VERSION})
    configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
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
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME randfile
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
            architecture_name("${CMAKE_SYSTEM_PROCESSOR}" 2 0 RANDFILE_DEB_ARCHITECTURE)
            if(NOT RANDFILE_DEB_ARCHITECTURE)
                message(FATAL_ERROR "No dpkg, and no Debian name known for the processor ${CMAKE_SYSTEM_PROCESSOR}")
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
                    ${PROJECT_SOURCE_DIR}/packaging/third-party-static.txt
            DEPENDS randfile_static ${CMAKE_BINARY_DIR}/randfile.1 LICENSE packaging/static-archive.sh
                    packaging/third-party-static.txt VERBATIM)
        add_custom_target(static_archive ALL DEPENDS ${CMAKE_BINARY_DIR}/${RANDFILE_STATIC_ARCHIVE}.tar.gz)
    endif()
endif()

set(CPACK_PACKAGE_NAME randfile)
set(CPACK_PACKAGE_CONTACT "${RANDFILE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write a file of exactly N pseudo-random bytes, fast")
# Lines of their own: Debian shows the description as it is written here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "randfile COUNT UNIT PATH writes exactly COUNT bytes, KiB or MiB of"
    "pseudo-random data to PATH, printing the running total after each 1 MiB"
    "block. It is made for filling disks, making test data and benchmarking"
    "storage: the file has exactly the size asked for, the generator sets the"
    "speed, and the exit status tells whether the storage took every byte."
    "The stream comes from a 32-bit generator of the ISAAC family seeded from"
    "the kernel's random source; it is not meant for keys. The manual page,"
    "randfile(1), is the full reference.")
if(RANDFILE_PACKAGE_FLAVOUR)
    set(CPACK_DEBIAN_FILE_NAME randfile_${RANDFILE_FILE_VERSION}_${RANDFILE_DEB_ARCHITECTURE}.deb)
else()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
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
    # RPM's summaries start with a capital, Debian's with a small letter.
    string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
    string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(RANDFILE_RPM_SUMMARY "${first}${rest}")
    # A build that does not ship says so in its release, 1.clang, as RPM
    # distributions mark their builds, and so in its file names.
    set(RANDFILE_RPM_RELEASE 1)
    if(RANDFILE_PACKAGE_FLAVOUR)
        set(RANDFILE_RPM_RELEASE 1.${RANDFILE_PACKAGE_FLAVOUR})
    endif()
    # The one changelog in RPM's form: "* Fri Dec 18 2026 NAME <ADDRESS> -
    # VERSION-1" over the entry's items.
    file(STRINGS ${CMAKE_BINARY_DIR}/changelog changelog_lines)
    set(RANDFILE_RPM_CHANGELOG "")
    set(entry_items "")
    foreach(line IN LISTS changelog_lines)
        if(line MATCHES "^randfile \\(([^)]+)\\)")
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
            if(RANDFILE_RPM_CHANGELOG)
                string(APPEND RANDFILE_RPM_CHANGELOG "\n")
            endif()
            string(APPEND RANDFILE_RPM_CHANGELOG "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} "
                "${CMAKE_MATCH_1} - ${entry_version}-${RANDFILE_RPM_RELEASE}\n${entry_items}")
        endif()
    endforeach()
    string(STRIP "${RANDFILE_RPM_CHANGELOG}" RANDFILE_RPM_CHANGELOG)
    configure_file(packaging/randfile.spec.in ${CMAKE_BINARY_DIR}/randfile.spec @ONLY)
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
    string(REPLACE "\n" "\n " RANDFILE_DEB_DESCRIPTION " ${CPACK_PACKAGE_DESCRIPTION}")
    configure_file(packaging/debian/control.in ${CMAKE_BINARY_DIR}/debian/control @ONLY)
    set(RANDFILE_CHANGELOG_VERSION ${PROJECT_VERSION}-1)
    configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
    add_custom_target(source-packages
        COMMAND ${PROJECT_SOURCE_DIR}/packaging/source-packages.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                ${CMAKE_BINARY_DIR}/source-packages ${PROJECT_VERSION} ${RANDFILE_SOURCE_DATE_EPOCH}
        VERBATIM)
endif()
