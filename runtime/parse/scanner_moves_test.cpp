// The unpacked moves against the packed comb they are made from: every state a scan can
// reach, on every character and the end of input, moves to the same state or ends with
// the same final entry; a table set is unpacked once; a run of blanks ends where the
// automaton's own tokens over it end; a character taken as a token of its own is one.
#include "runtime/parse/scanner_moves.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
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

// The automaton over text from its start, without backing up: the first token's length and
// the code its last state accepts.
std::pair<std::size_t, std::int32_t> moves_test_first_token(const tavik::ScnTableSet& t,
                                                            const std::string& text) {
  const tavik::ScannerMoves& unpacked = tavik::scanner_moves_of(t);
  std::int32_t row = tavik::ScannerMoves::start_row;
  std::size_t n = 0;
  while (n < text.size()) {
    const std::int32_t next = unpacked.moves()[row + t.chars[static_cast<std::uint8_t>(text[n])]];
    if (next < 0) break;
    row = next;
    ++n;
  }
  return {n, unpacked.accepted_code(row)};
}

// Every run of blanks, whatever follows it, is scanned as skipped tokens that end inside the
// run, the last exactly at its end: stepping over the run leaves the rest to scan alike.
TEST(ScannerMoves, ARunOfBlanksIsSkippedTextEndingWhereTheRunEnds) {
  const tavik::ScnTableSet& t = tavik::calclex;
  const std::uint8_t* const blanks = tavik::scanner_moves_of(t).blanks();
  std::string blank_chars;
  for (std::int32_t c = 0; c < 256; ++c) {
    if (blanks[c] != 0) blank_chars += static_cast<char>(c);
  }
  ASSERT_NE(blank_chars.find(' '), std::string::npos);
  EXPECT_EQ(blank_chars.find('-'), std::string::npos);
  for (const char first : blank_chars) {
    for (const char second : blank_chars) {
      for (std::int32_t after = 0; after < 256; ++after) {
        const std::string text = std::string{first, second, static_cast<char>(after)};
        const std::size_t run = blanks[after] != 0 ? 3 : 2;
        std::size_t at = 0;
        while (at < run) {
          const auto [length, code] = moves_test_first_token(t, text.substr(at));
          ASSERT_GT(length, 0u) << static_cast<int>(first) << " " << static_cast<int>(second) << " " << after;
          ASSERT_LT(code, 0) << "a blank starts skipped text";
          at += length;
        }
        EXPECT_EQ(at, run) << static_cast<int>(first) << " " << static_cast<int>(second) << " " << after;
      }
    }
  }
}

// The characters taken as tokens of their own, against the packed comb: the start state's
// move on each enters a state that ends on every character and on the end of input with one
// final entry, the one the table gives; no other character is taken, and one that starts a
// longer token ("<=", ">=", ":=", "--" or a name) is not.
TEST(ScannerMoves, ACharacterTakenAsATokenEndsBehindItWhateverFollows) {
  const tavik::ScnTableSet& t = tavik::calclex;
  const std::int32_t* const singles = tavik::scanner_moves_of(t).singles();
  std::string taken;
  for (std::int32_t c = 0; c < 256; ++c) {
    const std::int32_t state = moves_test_comb_entry(t, 0, t.chars[c]);
    std::int32_t final_entry = state >= 0 ? moves_test_comb_entry(t, state, t.chars[256]) : 0;
    for (std::int32_t after = 0; after < 256 && final_entry < 0; ++after) {
      if (moves_test_comb_entry(t, state, t.chars[after]) != final_entry) final_entry = 0;
    }
    EXPECT_EQ(singles[c], final_entry < 0 ? final_entry : 0) << "character " << c;
    if (singles[c] < 0) taken += static_cast<char>(c);
  }
  for (const char c : std::string{";,()+*/="}) EXPECT_NE(taken.find(c), std::string::npos) << c;
  for (const char c : std::string{"<>:-a1'"}) EXPECT_EQ(taken.find(c), std::string::npos) << c;
}

}  // namespace
