# The build's token-number check accepts the grammar and header as they are and refuses
# each kind of drift: a number changed in the grammar, a token only in the header, a token
# only in the grammar. Run with cmake -P, giving SOURCE_DIR and WORK_DIR.
set(check ${SOURCE_DIR}/cmake/CheckTokenNumbers.cmake)
set(grammar ${SOURCE_DIR}/interp/language/gcode_parser.y)
set(tokens ${SOURCE_DIR}/interp/language/gcode_tokens.h)
file(READ ${grammar} grammar_text)
file(READ ${tokens} tokens_text)

function(run_check label grammar_file tokens_file expect_ok)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAMMAR=${grammar_file} -DTOKENS=${tokens_file} -P ${check}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(expect_ok AND NOT result EQUAL 0)
    message(FATAL_ERROR "${label}: refused, expected accepted")
  elseif(NOT expect_ok AND result EQUAL 0)
    message(FATAL_ERROR "${label}: accepted, expected refused")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
run_check("sources as they are" ${grammar} ${tokens} TRUE)

string(REPLACE "%token TK_DO 319" "%token TK_DO 318" changed "${grammar_text}")
file(WRITE ${WORK_DIR}/changed.y "${changed}")
run_check("number changed in the grammar" ${WORK_DIR}/changed.y ${tokens} FALSE)

string(REPLACE "    SHRINKQUAD = 360," "    SHRINKQUAD = 360,\n    EXTRA = 361," extra "${tokens_text}")
file(WRITE ${WORK_DIR}/extra.h "${extra}")
run_check("token only in the header" ${grammar} ${WORK_DIR}/extra.h FALSE)

string(REPLACE "%token TK_UMINUS 365" "%token TK_UMINUS 365\n%token TK_EXTRA 366" added "${grammar_text}")
file(WRITE ${WORK_DIR}/added.y "${added}")
run_check("token only in the grammar" ${WORK_DIR}/added.y ${tokens} FALSE)

string(REPLACE "    LineEnd = 10," "    LineEnd = 13," line_end "${tokens_text}")
file(WRITE ${WORK_DIR}/line_end.h "${line_end}")
run_check("line end changed in the header" ${grammar} ${WORK_DIR}/line_end.h FALSE)
