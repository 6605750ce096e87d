# Grammar tables: the build's own generator (buildtools/lrgen) turns a grammar file and a
# token description into the C++ sources of a scanner and a parser table set (a token
# description alone into a scanner set).
#
# tavik_grammar(TARGET target [GRAMMAR file] TOKENS file PREFIX name [FORM toolkit|exact])
#   Generates <name>_tables.cpp and <name>_tables.h (declaring tavik::<name>lex, the token
#   codes and tavik::<name>grm, or tavik::<name>exact with FORM exact) at build time and
#   compiles them into target; for a module, into its objects. Include the header as
#   "<name>_tables.h". Without GRAMMAR only the scanner set and the token codes are made.
function(tavik_grammar)
  cmake_parse_arguments(G "" "TARGET;GRAMMAR;TOKENS;PREFIX;FORM" "" ${ARGN})
  if(NOT G_TARGET OR NOT G_TOKENS OR NOT G_PREFIX)
    message(FATAL_ERROR "tavik_grammar needs TARGET, TOKENS and PREFIX")
  endif()
  set(grammar_args "")
  if(G_GRAMMAR)
    set(grammar_args --grammar "${G_GRAMMAR}")
  endif()
  if(NOT G_FORM)
    set(G_FORM toolkit)
  endif()
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/${G_PREFIX}")
  set(cpp "${out_dir}/${G_PREFIX}_tables.cpp")
  set(hdr "${out_dir}/${G_PREFIX}_tables.h")
  add_custom_command(
    OUTPUT "${cpp}" "${hdr}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND lrgen ${grammar_args} --tokens "${G_TOKENS}" --prefix "${G_PREFIX}"
            --form "${G_FORM}" --out "${out_dir}" --report "${out_dir}/${G_PREFIX}.report"
    DEPENDS lrgen ${G_GRAMMAR} "${G_TOKENS}"
    COMMENT "Generating grammar tables ${G_PREFIX}"
    VERBATIM)
  set(target "${G_TARGET}")
  if(TARGET "${G_TARGET}_objects")
    set(target "${G_TARGET}_objects")
  endif()
  target_sources("${target}" PRIVATE "${cpp}" "${hdr}")
  target_include_directories("${target}" PRIVATE "${out_dir}")
endfunction()
