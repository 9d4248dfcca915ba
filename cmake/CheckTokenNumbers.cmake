# The grammar declares its token numbers and the scanner's token header repeats them: every
# "%token TK_NAME n" of the grammar must stand as "NAME = n," in the header, and every numbered
# entry of the header (but the end of input) in the grammar. Run with cmake -P, giving GRAMMAR
# and TOKENS (paths), and STAMP, a file touched when they agree. Fails with the differences.
file(STRINGS "${GRAMMAR}" grammar_lines REGEX "^%token[ \t]+TK_[A-Z0-9_]+[ \t]+[0-9]+")
set(grammar_pairs)
foreach(line IN LISTS grammar_lines)
  string(REGEX REPLACE "^%token[ \t]+TK_([A-Z0-9_]+)[ \t]+([0-9]+).*" "\\1=\\2" pair "${line}")
  list(APPEND grammar_pairs "${pair}")
endforeach()

file(STRINGS "${TOKENS}" token_lines REGEX "^[ \t]*[A-Za-z][A-Za-z0-9_]*[ \t]*=[ \t]*[0-9]+[ \t]*,")
set(header_pairs)
foreach(line IN LISTS token_lines)
  string(REGEX REPLACE "^[ \t]*([A-Za-z][A-Za-z0-9_]*)[ \t]*=[ \t]*([0-9]+).*" "\\1;\\2" parts "${line}")
  list(GET parts 0 name)
  list(GET parts 1 number)
  if(name STREQUAL "EndOfInput")
    continue()
  endif()
  # CamelCase names of the header (LineEnd) are LINE_END in the grammar.
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" name "${name}")
  string(TOUPPER "${name}" name)
  list(APPEND header_pairs "${name}=${number}")
endforeach()

set(only_grammar ${grammar_pairs})
list(REMOVE_ITEM only_grammar ${header_pairs})
set(only_header ${header_pairs})
list(REMOVE_ITEM only_header ${grammar_pairs})
list(LENGTH grammar_pairs grammar_count)
if(grammar_count EQUAL 0 OR only_grammar OR only_header)
  message(FATAL_ERROR "token numbers differ between ${GRAMMAR} and ${TOKENS}\n"
          "  only in the grammar: ${only_grammar}\n  only in the header: ${only_header}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
