# cmake -DPAGE=randfile.1 -DOUTPUT=randfile.txt -P render-manual.cmake:
# the manual page as plain text with Windows line ends, for the Windows
# package, where no man command reads it.
execute_process(COMMAND groff -man -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
