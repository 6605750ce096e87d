/*
 * Checks the request code table against a second, textual listing of the same rules, and then the
 * reply-size rule that hosts use. The first test splits each listed line into cells, expands
 * ranges and compares every cell with the table entry and the helper functions. The second builds
 * small request blocks and lets dsmsg4_c work out the largest reply. A change to a table row
 * therefore needs the same change in the listing.
 */
#include "server/entry/request_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "server/entry/dispatcher.h"

namespace tavik::server::entry {
namespace {

// The function codes as the request layer's documentation lists them: code (or range),
// session word, reply words, largest reply, notes. "-" means none; "+wN" adds word N.
constexpr const char* documented_codes = R"(1 | - | 4 | - | 
2 | 3 | 6 | - | 
3 | 23 | 23 | - | 
4 | 20 | 20 | - | 
5 | 26 | 26 | - | 
6 | 5 | 4 | - | 
7 | 3 | 6 | - | 
8 | - | 6 | - | 
9 | 14 | 14 | - | 
10 | 5 | 4 | - | 
11 | - | 3 | - | 
12 | 5 | 8 +w8 | 8 +w10 | 
13 | 4 | 12 | - | 
14 | 3 | 20 | - | 
15 | - | 12 | - | 
16 | 13 | 13 | - | 
17 | 3 | 3 | - | 
18 | 2 | 10 | - | 
19 | 5 | 21 +w21 | 21 +w23 | 
20 | 4 | 12 | - | 
21 | 3 | 6 | - | 
22 | 5 | 10 +w10 | 10 +w12 | 
23 | 5 | 10 | - | 
24 | 3 | 5 | - | 
25 | 9 | 9 | - | 
26 | 9 | 9 | - | 
27 | 3 | 3 | - | 
28 | 9 | 9 | - | 
29 | 2 | 5 | - | 
30 | 4 | 7 | - | 
31 | 6 | 9 | - | 
32 | 5 | 4 | - | 
33 | 4 | 11 | - | 
34 | 5 | 8 | - | 
35 | - | 3 | - | 
36 | - | 3 | - | 
37 | 3 | 8 | - | again
38 | 3 | 8 +w8 | 8 +w10 | again
39 | 3 | 3 | - | 
40 | - | 10 | - | CHA
41 | 3 | 3 | - | 
42 | 3 | 3 | - | 
43 | deprecated
44 | 3 | 5 | - | 
45 | 3 | 10 | - | 
46 | - | 5 +w5 | 5 +w7 | CHA
47 | 3 | 3 | - | 
48 | 3 | 3 | - | 
49 | 3 | 5 +w5 | 5 +w7 | 
50 | 3 | 17 | - | 
51 | 3 | 5 | - | 
52 | 3 | 5 | - | 
53 | - | 7 +w7 | 7 +w9 | 
54 | 3 | 7 | - | 
55 | 3 | 5 | - | 
56 | 3 | 5 +w5 | 5 +w7 | 
57 | 3 | 3 | - | 
58 | 3 | 3 | - | 
59 | deprecated
60 | 3 | 5 | - | 
61 | 3 | 41 | - | 
62 | 3 | 3 | - | 
63 | 3 | 6 | - | 
64 | 3 | 3 | - | 
65 | 3 | 3 | - | 
66 | 3 | 9 +w6 | 6 +w8 | 
67 | 3 | 3 | - | 
68 | 3 | 6 | - | again
69 | 3 | 11 +w8 | 8 +w10 | 
70 | - | 4 +w4 | 4 +w6 | 
71 | - | 4 +w4 | 4 +w6 | 
72 | 3 | 8 +w8 | 8 +w10 | again
73 | 3 | 7 +w7 | 7 +w9 | again
74 | 3 | 5 | - | 
75 | - | 10 | - | 
76 | 3 | 7 | - | 
77 | deprecated
78 | 3 | 5 | - | 
79 .. 84 | deprecated
85 | 3 | 9 +w6 | 6 +w8 | 
86 | - | 5 +w5 | 5 +w7 | CHA
87 | 3 | 4 | - | 
88 | 3 | 3 | - | 
89 | - | 3 | - | 
90 | - | 3 | - | 
91 | - | 7 +w4 | 4 +w6 | 
92 | deprecated
93 | 3 | 8 +w8 | 8 +w10 | again
94 | unassigned
95 | - | 8 +w8 | 8 +w10 | CHA
96 | 3 | 8 +w8 | 8 +w10 | again
97 | 3 | 4 +w4 | 4 +w6 | 
98 | 8 | 11 +w11 | 11 +w13 | 
99 | 3 | 5 | - | 
100 | 3 | 4 +w4 | 4 +w6 | 
101 | 3 | 68 | - | 
102 | 3 | 7 | - | 
103 | 3 | 6 | - | 
104 | 3 | 37 | - | 
105 | 3 | 71 | - | 
106 | 3 | 3 | - | 
107 | 3 | 5 +w5 | 5 +w7 | 
108 | 3 | 8 +w5 | 5 +w7 | 
109 | 3 | 38 | - | 
110 | 3 | 6 | - | 
111 | 3 | 5 | - | 
112 | 3 | 4 +w4 | 4 +w6 | 
113 | 3 | 6 +w6 | 6 +w8 | 
114 | 3 | 6 | - | 
115 | 3 | 5 +w5 | 5 +w7 | again
116 | 3 | 5 +w5 | 5 +w7 | again
117 | 3 | 4 | - | 
118 | 3 | 9 +w6 | 6 +w8 | 
119 | 3 | 5 | - |)";

// Cuts a line at the bars and trims the blanks. Text after the last bar counts as a cell even if
// it is only a blank, but nothing at all after it adds none: the line of code 1 gives five cells,
// that of code 119 four.
std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, '|');) {
    const auto first = cell.find_first_not_of(' ');
    // A cell of blanks only has no first character to cut from and becomes an empty string.
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
  }
  return cells;
}

// "8 +w10" -> {8, 10}; "3" -> {3, -1}; "-" -> {-1, -1}.
std::pair<std::int32_t, std::int32_t> words_rule(const std::string& cell) {
  if (cell == "-") return {-1, -1};
  const auto plus = cell.find("+w");
  // stoi stops at the first character that is not a digit, so "8 +w10" yields 8 without cutting
  // the cell first.
  return {std::stoi(cell), plus == std::string::npos ? -1 : std::stoi(cell.substr(plus + 2))};
}

TEST(RequestCodes, TableAgreesWithTheDocumentedCodes) {
  std::stringstream in(documented_codes);
  // Counts codes, not lines: "79 .. 84" adds six.
  std::int32_t seen = 0;
  for (std::string line; std::getline(in, line);) {
    const auto cells = split_cells(line);
    std::int32_t first = std::stoi(cells[0]);
    std::int32_t last = first;
    // For "79 .. 84" the first stoi has already read 79. The text after the dots is " 84", whose
    // leading blank stoi skips.
    if (const auto dots = cells[0].find(".."); dots != std::string::npos) last = std::stoi(cells[0].substr(dots + 2));
    for (std::int32_t c = first; c <= last; ++c, ++seen) {
      SCOPED_TRACE("code " + std::to_string(c));
      const RequestCode* r = request_code(c);
      // Fatal, because the checks below read through the pointer.
      ASSERT_NE(r, nullptr);
      // Deprecated and unassigned codes have just two cells. Their table rows leave the session at
      // -1, for which usrix answers 1.
      if (cells.size() == 2) {
        EXPECT_EQ(r->kind, cells[1] == "deprecated" ? kind::deprecated : kind::unassigned);
        EXPECT_EQ(usrix(c), 1);
        continue;
      }
      EXPECT_EQ(r->kind, kind::request);
      // The listing counts words from 0 and usrix from 1: session word 23 of code 3 must come back
      // as 24.
      EXPECT_EQ(usrix(c), cells[1] == "-" ? 1 : std::stoi(cells[1]) + 1);
      const auto [reply, count] = words_rule(cells[2]);
      EXPECT_EQ(r->reply_words, reply);
      EXPECT_EQ(r->reply_count, count);
      const auto [area, capacity] = words_rule(cells[3]);
      EXPECT_EQ(r->area, area);
      if (area >= 0) {
        // The table stores only the start of the reply area. The listing also names the capacity
        // word, which must lie two words on: "8 +w10" fits, "8 +w9" would not.
        EXPECT_EQ(capacity, area + 2);
      }
      // The last line ends at its bar and has no fifth cell, which counts as no notes.
      const std::string notes = cells.size() > 4 ? cells[4] : "";
      // Compared in both directions, so a flag set in the table without a note in the listing
      // fails too.
      EXPECT_EQ(calls_again(c), notes == "again");
      EXPECT_EQ((r->flags & flag::cha) != 0, notes == "CHA");
    }
  }
  // A code left out of the listing would pass the loop unnoticed; the total shows it.
  EXPECT_EQ(seen, last_code);
  EXPECT_EQ(request_code(0), nullptr);
  EXPECT_EQ(request_code(last_code + 1), nullptr);
}

TEST(RequestCodes, LargestReplyForAHost) {
  struct Case {
    std::int32_t code;
    // Where the capacity is put in the block. Cases without one use word 0 with the value 0, which
    // leaves the block as it was.
    std::int32_t capacity_word;
    std::int32_t capacity;
    std::int32_t largest;
    std::int32_t kind;
  };
  // Sizes are in bytes, four to a word: code 118 gives 6 + 1000 = 1006 words, or 4024 bytes. For
  // code 46 the capacity -5 counts as 0, which leaves 5 words, or 20 bytes. Code 300 is outside
  // the table and gives 0.
  const Case cases[] = {
      {118, 8, 1000, 4 * 1006, 2},  // a compile request's area at word 6
      {38, 10, 40, 4 * 48, 2},
      {119, 0, 0, 0, 2},            // a fixed reply
      {-184, 0, 0, 0, 1},           // the cancel block needs no reply
      {300, 0, 0, 0, 2},
      {-32, 0, 0, 0, 2},
      {46, 7, -5, 4 * 5, 2},        // a negative capacity allows the area's own words only
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    // Sixteen words cover the highest word a case writes, 10.
    std::int32_t b[16] = {};
    b[block::code] = k.code;
    b[k.capacity_word] = k.capacity;
    // Markers: dsmsg4_c must leave both status words alone, even for a code it does not know.
    std::int32_t status[2] = {77, 78};
    // Neither output is ever expected to be -1, so one that was not written fails the comparison.
    std::int32_t largest = -1;
    std::int32_t kind = -1;
    dsmsg4_c(status, b, &largest, &kind);
    EXPECT_EQ(largest, k.largest);
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(status[0], 77);
    EXPECT_EQ(status[1], 78);
  }
}

}  // namespace
}  // namespace tavik::server::entry
