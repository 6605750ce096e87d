// lrgen's model of a grammar and a token description, as read from their files.
//
// Symbols are numbered terminals first (their token codes 0..T-1; 0 is the error token,
// 1 the end of input) and nonterminals after them (symbol T + n for nonterminal n;
// nonterminal 0 is the generator's start symbol, whose rule 0 is  start : <goal> <end>).
#pragma once

#include <bitset>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lrgen {

// Input errors: the message names the file and line.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Regular expression over bytes.
struct Regex {
  enum class Kind { set, concat, alt, star, plus, optional };
  Kind kind = Kind::set;
  std::bitset<256> bytes;  // for set
  std::vector<Regex> parts;
};

// A scanner rule: text matching pattern yields code (negative: discarded).
struct LexRule {
  Regex pattern;
  int code = 0;
  int line = 0;
};

struct TokenDescription {
  std::vector<std::string> names;  // per code: the symbol name grammars use ("" for a gap)
  std::vector<std::string> texts;  // per code: the token text of the table set
  std::vector<bool> is_keyword;    // per code
  // Per code: declared by `terminal`, without a pattern. Its text is only shown (a hook
  // delivers it), so a grammar names it, never quotes its text.
  std::vector<bool> patternless;
  std::vector<LexRule> rules;      // in priority order (earlier wins a tie)
  int count() const { return static_cast<int>(texts.size()); }
};

struct Rule {
  int lhs = 0;             // nonterminal number
  std::vector<int> rhs;    // symbols
  int action = 0;          // semantic action number, 0 for none
  int precedence = 0;      // 0: none
  int line = 0;
};

enum class Assoc { none, left, right };

struct Grammar {
  int terminals = 0;                     // T
  std::vector<std::string> names;        // per symbol
  std::vector<Rule> rules;               // rule 0 is the start rule
  std::vector<int> precedence;           // per terminal, 0 none
  std::vector<Assoc> assoc;              // per terminal
  int expect_shift_reduce = 0;
  int expect_reduce_reduce = 0;
  int nonterminals() const { return static_cast<int>(names.size()) - terminals; }
  bool is_terminal(int symbol) const { return symbol < terminals; }
  const std::string& rule_text_lhs(int rule) const { return names[terminals + rules[rule].lhs]; }
};

}  // namespace lrgen
