# Runs catgen on copies of the catalog definition: the definition as it is must pass, and
# a copy with one column width changed must fail, naming the table.
file(READ "${CATALOG}" text)
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${CATGEN}" --catalog "${CATALOG}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "catgen refuses the definition as it is:\n${err}")
endif()

# One case per changed width: a pattern of the definition, its replacement, the table that
# must be named.
set(cases
  "(table 22 COLUMNS\n[^\n]*\n  COLUMN_NAME +CHARACTER VARYING)\\(128\\)|\\1(127)|table 22 COLUMNS"
  "(USER_PASSWORD +BINARY)\\(18\\)|\\1(17)|table 14 USERS"
  "(\n  IS_NULLABLE +CHARACTER)\\(3\\)|\\1(4)|table 22 COLUMNS"
  "(SOURCE_DEFINITION +NATIONAL CHARACTER VARYING)\\(800\\)|\\1(8)|table 41 SOURCE_DEFINITION")
set(n 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 pattern)
  list(GET parts 1 replacement)
  list(GET parts 2 table)
  string(REGEX MATCH "${pattern}" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "the definition has no match of '${pattern}'")
  endif()
  string(REGEX REPLACE "${pattern}" "${replacement}" changed "${text}")
  math(EXPR n "${n} + 1")
  set(copy "${WORK}/changed${n}.cat")
  file(WRITE "${copy}" "${changed}")
  execute_process(COMMAND "${CATGEN}" --catalog "${copy}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE "${copy}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "catgen accepts the change of '${pattern}' to '${replacement}'")
  endif()
  string(FIND "${err}" "${table}" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "catgen refuses the change of '${pattern}' without naming ${table}:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
