# cmake -DINPUT=FILE -DOUTPUT=FILE [-DPAGE=1] -P windows-text.cmake: a text
# for the Windows package, with Windows line ends, since Notepad before
# Windows 10 shows a file of bare line feeds as one line. With PAGE, INPUT is
# a manual page, rendered as plain text without hyphenation, for a reader
# who has no man command and would take a word broken across lines for two.
#
# SPDX-FileCopyrightText: 2026 the randfile authors
# SPDX-License-Identifier: MIT
if(PAGE)
    execute_process(COMMAND groff -man -Tascii -P-cbou -rHY=0 ${INPUT} OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "groff could not render ${INPUT}")
    endif()
else()
    file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
