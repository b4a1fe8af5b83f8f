# Byte-identical rebuilds: two builds of one tree, in any two folders, at any
# two times and however the tree arrived (a checkout, an archive), make the
# same programs and the same packages.
#
# Every time stamp in a package is RANDFILE_SOURCE_DATE_EPOCH: the
# environment's SOURCE_DATE_EPOCH when it is set, as Debian's build tools
# set it; otherwise the date of the changelog's newest entry, as Debian takes
# it, which also dates the manual page (RANDFILE_RELEASE_DATE). The value is
# taken when the build is configured.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog trailers REGEX "^ -- ")
list(GET trailers 0 trailer)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000$")
    message(FATAL_ERROR "packaging/debian/changelog: the newest entry's date is not in UTC (+0000): ${trailer}")
endif()
set(day ${CMAKE_MATCH_1})
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
set(year ${CMAKE_MATCH_3})
math(EXPR seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
# Days since 1970-01-01 of a date in the proleptic Gregorian calendar, with
# the year counted from March so that the leap day comes last.
if(month LESS_EQUAL 2)
    math(EXPR year_from_march "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
else()
    set(year_from_march ${year})
    math(EXPR month_from_march "${month} - 3")
endif()
math(EXPR era "${year_from_march} / 400")
math(EXPR year_of_era "${year_from_march} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR RANDFILE_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400 + ${seconds}")
string(LENGTH "${month}" length)
if(length EQUAL 1)
    set(month 0${month})
endif()
string(LENGTH "${day}" length)
if(length EQUAL 1)
    set(day 0${day})
endif()
set(RANDFILE_RELEASE_DATE ${year}-${month}-${day})

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(RANDFILE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    set(RANDFILE_SOURCE_DATE_EPOCH ${RANDFILE_RELEASE_EPOCH})
endif()
message(STATUS "Package time stamps: ${RANDFILE_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")

# The folders the build ran in never reach the programs: the debug
# information names the sources from the root of the tree (tool/Report.cpp),
# compiled in ".". The build folder comes last, so that it wins where it lies
# inside the source tree. An RPM distribution's debug-file tools need the
# real folders instead, which they rewrite themselves to where the
# -debugsource package puts the sources.
option(RANDFILE_RELATIVE_DEBUG_PATHS "Name the sources in the debug information from the tree's root" ON)
if(RANDFILE_RELATIVE_DEBUG_PATHS)
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endif()
