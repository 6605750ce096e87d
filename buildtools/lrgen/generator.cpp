// lrgen's pipeline: read, build the automata, check the conflict counts, pack.
#include "buildtools/lrgen/generator.h"

namespace lrgen {

// Runs the stages in a fixed order, each using the results of the ones before: tokens, scanner,
// grammar, automaton, resolved actions, and last the one parser set that form selects. Every stage
// leaves its result in out, so a caller can still inspect the grammar and automaton when no parser
// set was packed.
Generated generate(const std::string& tokens_text, const std::string& tokens_file,
                   const std::string& grammar_text, const std::string& grammar_file, Form form) {
  Generated out;
  out.tokens = read_tokens(tokens_text, tokens_file);
  out.scanner = build_scanner(out.tokens);
  if (grammar_text.empty()) return out;
  out.grammar = read_grammar(grammar_text, grammar_file, out.tokens);
  out.automaton = build_automaton(*out.grammar);
  out.actions = resolve_actions(*out.grammar, *out.automaton);
  const ActionTable& t = *out.actions;
  const Grammar& g = *out.grammar;
  // The counts must match exactly, so fewer conflicts than declared are reported too. The early
  // return leaves both parser and exact unset.
  if (t.shift_reduce != g.expect_shift_reduce || t.reduce_reduce != g.expect_reduce_reduce) {
    std::string report;
    for (const std::string& c : t.conflicts) report += c;
    report += grammar_file + ": " + std::to_string(t.shift_reduce) + " shift/reduce and " +
              std::to_string(t.reduce_reduce) + " reduce/reduce conflicts; the grammar expects " +
              std::to_string(g.expect_shift_reduce) + " (%expect) and " + std::to_string(g.expect_reduce_reduce) +
              " (%expect-rr)\n";
    out.unexpected_conflicts = report;
    return out;
  }
  if (form == Form::exact) {
    out.exact = build_exact(g, *out.automaton, t);
  } else {
    out.parser = pack_parser(g, *out.automaton, t);
  }
  return out;
}

}  // namespace lrgen
