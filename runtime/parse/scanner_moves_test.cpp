// The unpacked moves against the packed comb they are made from: every state a scan can
// reach, on every character and the end of input, moves to the same state or ends with
// the same final entry; a table set is unpacked once.
#include "runtime/parse/scanner_moves.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "calc_tables.h"

namespace {

// The comb's entry for a state and a character class, as the scanner read it before.
std::int32_t moves_test_comb_entry(const tavik::ScnTableSet& t, std::int32_t state, std::int32_t cls) {
  const std::int32_t cell = t.tbase[state] + cls;
  return t.check[cell] == state ? t.value[cell] : t.tdefv[state];
}

TEST(ScannerMoves, EveryReachableStateMovesAsThePackedComb) {
  const tavik::ScnTableSet& t = tavik::calclex;
  const tavik::ScannerMoves& unpacked = tavik::scanner_moves_of(t);
  const std::int32_t* const moves = unpacked.moves();
  // States walked in step on both sides: the comb's state and the unpacked row.
  std::vector<std::pair<std::int32_t, std::int32_t>> pending{{0, tavik::ScannerMoves::start_row}};
  std::map<std::int32_t, std::int32_t> row_of{{0, tavik::ScannerMoves::start_row}};
  std::int32_t finals = 0;
  while (!pending.empty()) {
    const auto [state, row] = pending.back();
    pending.pop_back();
    EXPECT_EQ(unpacked.accepted_code(row), t.rules[~t.tdefv[state]]);
    for (std::int32_t c = 0; c <= 256; ++c) {
      const std::int32_t expected = moves_test_comb_entry(t, state, t.chars[c]);
      const std::int32_t got = moves[row + t.chars[c]];
      ASSERT_EQ(expected < 0, got < 0) << "state " << state << " character " << c;
      if (expected < 0) {
        EXPECT_EQ(got, expected) << "state " << state << " character " << c;
        ++finals;
      } else if (const auto [at, fresh] = row_of.emplace(expected, got); fresh) {
        pending.emplace_back(expected, got);
      } else {
        EXPECT_EQ(got, at->second) << "state " << expected << " has one row";
      }
    }
  }
  EXPECT_GT(row_of.size(), 3u);
  EXPECT_GT(finals, 0);
  EXPECT_EQ(&tavik::scanner_moves_of(t), &unpacked);
}

}  // namespace
