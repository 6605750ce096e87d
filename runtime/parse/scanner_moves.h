// The moves of a generated scanner automaton, unpacked once from the packed comb of its
// table set: a row per state, a column per character class. A move is then a class and a
// row entry read, where the comb takes four reads and two tests; the rows are short enough
// to stay in the first-level cache. Used by the toolkit's scanner and by the SQL scanner.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/parse/tables.h"

namespace tavik {

class ScannerMoves {
 public:
  explicit ScannerMoves(const ScnTableSet& t);

  // The start state's row starts at 0. A row is 2^row_shift entries wide, so that a row's
  // start gives its state by a shift. An entry is the next state's row start (>= 0), or,
  // where the state has no move on the class, the state's final entry: ~rule it accepts.
  static constexpr std::int32_t start_row = 0;
  const std::int32_t* moves() const { return moves_.data(); }
  // The token code that the state whose row starts at `row` accepts when no move goes on
  // (the rule's code of its final entry: negative for text that is skipped).
  std::int32_t accepted_code(std::int32_t row) const {
    return codes_[static_cast<std::size_t>(row >> row_shift_)];
  }
  // Per character, 1 where a run of such characters at a token's start is text the
  // automaton skips and ends exactly where that run ends: the state entered on it moves on
  // every such character to itself and on every other to none. A scanner may step over the
  // run at once instead of scanning it as a token of its own, with the same result.
  const std::uint8_t* blanks() const { return blanks_.data(); }
  // Per character, the final entry (negative) where a token starting with it always ends
  // behind it with that entry, whatever follows; else 0. A scanner may take such a
  // character as the whole token without running the automaton, with the same result.
  const std::int32_t* singles() const { return singles_.data(); }

 private:
  std::int32_t row_shift_ = 0;
  std::array<std::uint8_t, 256> blanks_{};
  std::array<std::int32_t, 256> singles_{};
  std::vector<std::int32_t> moves_;
  std::vector<std::int32_t> codes_;
};

// The unpacked moves of a table set, made on the first request in the process and kept:
// table sets are static data, so the set's address names them.
const ScannerMoves& scanner_moves_of(const ScnTableSet& t);

}  // namespace tavik
