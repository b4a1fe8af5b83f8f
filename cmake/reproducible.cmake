# Byte-identical rebuilds: two builds of one commit, in any two folders and
# at any two times, make the same programs and the same packages.
#
# Every time stamp in a package is RANDFILE_SOURCE_DATE_EPOCH: the
# environment's SOURCE_DATE_EPOCH when it is set, as Debian's build tools
# set it; otherwise the time of the last commit of the checkout this source
# tree is; otherwise, outside a git checkout (a release tarball), the date of
# the release in packaging/changelog.in, 2026-12-18 12:00:00 UTC. The value
# is taken when the build is configured.
set(RANDFILE_RELEASE_EPOCH 1797595200)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(RANDFILE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    set(RANDFILE_SOURCE_DATE_EPOCH ${RANDFILE_RELEASE_EPOCH})
    find_package(Git QUIET)
    if(GIT_EXECUTABLE)
        # Only a checkout of this project counts, not one the tree was
        # unpacked into.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top RESULT_VARIABLE failed
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed)
            file(REAL_PATH "${top}" top)
            file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
        endif()
        if(NOT failed AND top STREQUAL source)
            execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE committed RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(NOT failed AND committed MATCHES "^[0-9]+$")
                set(RANDFILE_SOURCE_DATE_EPOCH ${committed})
            endif()
        endif()
    endif()
endif()
message(STATUS "Package time stamps: ${RANDFILE_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")

# The folders the build ran in never reach the programs: the debug
# information names the sources from the root of the tree (tool/Report.cpp),
# compiled in ".". The build folder comes last, so that it wins where it lies
# inside the source tree.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
