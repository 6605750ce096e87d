// lrgen's pipeline from input texts to table sets, shared by the program and its tests.
#pragma once

#include <optional>
#include <string>

#include "buildtools/lrgen/emit.h"
#include "buildtools/lrgen/lalr.h"
#include "buildtools/lrgen/readers.h"
#include "buildtools/lrgen/tables_out.h"

namespace lrgen {

// Parser table forms: the toolkit's set (runtime/parse/tables.h) or the exact set
// (exact_tables.h).
enum class Form { toolkit, exact };

struct Generated {
  TokenDescription tokens;
  ScannerTables scanner;
  std::optional<Grammar> grammar;
  std::optional<Automaton> automaton;
  std::optional<ActionTable> actions;
  std::optional<ParserTables> parser;  // the toolkit form
  std::optional<ExactTables> exact;    // the exact form
  // Conflict report; empty when the conflict counts are the ones the grammar expects.
  std::string unexpected_conflicts;
};

// Builds the table sets; a grammar text of "" builds the scanner only. Throws InputError.
Generated generate(const std::string& tokens_text, const std::string& tokens_file,
                   const std::string& grammar_text, const std::string& grammar_file, Form form = Form::toolkit);

}  // namespace lrgen
