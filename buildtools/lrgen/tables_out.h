// The table sets lrgen computes, as plain arrays in the layout of runtime/parse/tables.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buildtools/lrgen/lalr.h"
#include "buildtools/lrgen/model.h"

namespace lrgen {

struct ParserTables {
  std::int32_t terminals = 0;      // NT
  std::int32_t continuations = 0;  // NC
  std::vector<std::int32_t> nbase;
  std::vector<std::int16_t> ndefv;
  std::vector<std::int32_t> tbase;
  std::vector<std::int16_t> tdefv;
  std::vector<std::int16_t> check;
  std::vector<std::int16_t> value;
  std::vector<std::int16_t> lside;
  std::vector<std::int16_t> rsize;
  std::vector<std::int16_t> rules;
  std::vector<std::int16_t> tcont;
  // Per state: its default rule where the state shifts no terminal and reduces by that
  // rule whatever the token, else 0.
  std::vector<std::int16_t> treduce;
};

struct ScannerTables {
  std::int32_t token_count = 0;  // T
  std::int32_t index_size = 0;   // H
  std::vector<std::int16_t> chars;
  std::vector<std::int16_t> tbase;
  std::vector<std::int16_t> tdefv;
  std::vector<std::int16_t> check;
  std::vector<std::int16_t> value;
  std::vector<std::int16_t> rules;
  std::vector<std::int16_t> index;
  std::vector<std::int16_t> txoff;
  std::string txtab;
  int states = 0;
};

// Exact parser tables (exact_tables.h): per state 1..S the exact action on every terminal,
// single-reduction states folded into shift-reduce and goto-reduce, the end-shift state
// into accept, and two continuation terminals per state.
struct ExactTables {
  std::vector<std::int32_t> info;
  std::vector<std::int16_t> arow;
  std::vector<std::int32_t> abase;
  std::vector<std::int16_t> acheck;
  std::vector<std::int32_t> avalue;
  std::vector<std::int32_t> gbase;
  std::vector<std::int32_t> gdefv;
  std::vector<std::int16_t> gcheck;
  std::vector<std::int32_t> gvalue;
  std::vector<std::int16_t> lside;
  std::vector<std::int16_t> rsize;
  std::vector<std::int16_t> cont;
};

// Shortest terminal yield length of each nonterminal and the rule that achieves it.
struct Shortest {
  std::vector<long> length;
  std::vector<int> rule;
};
Shortest shortest_yields(const Grammar& g);
// First terminal of the shortest yield of symbols [from, end), 0 when it is empty.
int first_of_shortest(const Grammar& g, const Shortest& s, const std::vector<int>& symbols, std::size_t from,
                      int depth);

// Default actions, lookahead lists, continuation tokens and the comb vector.
ParserTables pack_parser(const Grammar& g, const Automaton& a, const ActionTable& t);
// The exact form; throws InputError when the continuations cannot be made to reach accept.
ExactTables build_exact(const Grammar& g, const Automaton& a, const ActionTable& t);
// The scanner automaton over byte classes, its comb vector and the keyword index.
ScannerTables build_scanner(const TokenDescription& tokens);

// First-fit packing of sparse rows into one comb vector: each row is a list of
// (column, value); returns the base of each row. Rows flagged distinct get pairwise
// different bases unless their entries are identical.
std::vector<std::int32_t> pack_rows(const std::vector<std::vector<std::pair<int, int>>>& rows,
                                    const std::vector<bool>& distinct, std::vector<int>& cells,
                                    std::vector<int>& owner, int empty_value);

}  // namespace lrgen
