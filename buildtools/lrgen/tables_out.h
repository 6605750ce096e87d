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

// Default actions, lookahead lists, continuation tokens and the comb vector.
ParserTables pack_parser(const Grammar& g, const Automaton& a, const ActionTable& t);
// The scanner automaton over byte classes, its comb vector and the keyword index.
ScannerTables build_scanner(const TokenDescription& tokens);

// First-fit packing of sparse rows into one comb vector: each row is a list of
// (column, value); returns the base of each row. Rows flagged distinct get pairwise
// different bases unless their entries are identical.
std::vector<std::int32_t> pack_rows(const std::vector<std::vector<std::pair<int, int>>>& rows,
                                    const std::vector<bool>& distinct, std::vector<int>& cells,
                                    std::vector<int>& owner, int empty_value);

}  // namespace lrgen
