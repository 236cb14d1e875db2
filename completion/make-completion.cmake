# cmake -DPROGRAM=FILE -DTEMPLATE=FILE -DOUTPUT=FILE -P make-completion.cmake
# writes the bash completion of the program at PROGRAM, from TEMPLATE and the
# table that the program prints with --completion-table.
execute_process(COMMAND ${PROGRAM} --completion-table
                OUTPUT_VARIABLE TABLE ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR TABLE STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --completion-table failed (${result}): ${error}")
endif()
# The table sits between single quotes in the script.
if(TABLE MATCHES "'")
  message(FATAL_ERROR "${PROGRAM}'s completion table holds a quote")
endif()
string(STRIP "${TABLE}" TABLE)
get_filename_component(PROGRAM ${PROGRAM} NAME)
string(REPLACE "-" "_" VARIABLE ${PROGRAM})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
