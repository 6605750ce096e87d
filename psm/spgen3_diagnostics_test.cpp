/*
 * Records diagnostics through spbed3_c, spbcd3_c and spped3_c and reads the resulting list back
 * from pool memory. The list is one block: header words, fixed-size entries closed by an end mark,
 * then a text area the entries point into. Error positions are set counting from 0 and stored
 * counting from 1, so 39 is read back as 40. The last case passes a list on with spced3_c and
 * follows the session's own chain.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/records/request_layout.h"
#include "psm/diagnostics_layout.h"
#include "psm/psm_test_support.h"
#include "psm/spgen3.h"

namespace tavik::psm {
namespace {

namespace dl = diagnostic_list;
namespace ub = exec::usr_block;

using testing::nchar;

// The fixture writes with record() and reads with entries(), so the tests compare whole lists by
// value instead of picking words out of the block.
class Diagnostics : public testing::CompilePoolTest {
 protected:
  struct Entry {
    std::int32_t code;
    std::int32_t position;
    std::string text;
    // The raw length word is kept beside the text because it is negative while an excerpt is
    // reserved but not yet filled.
    std::int32_t length_word;
    bool operator==(const Entry&) const = default;
  };
  void record(std::int32_t at, std::int32_t code, const std::string& text) {
    set(ccb_, ccb::error_position, at);
    spbed3_c(&pool_, ccb_, code, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), 1);
  }
  std::vector<Entry> entries() {
    std::vector<Entry> out;
    const std::int32_t list = get(ccb_, ccb::diagnostics);
    if (list == 0) return out;
    const auto* area = reinterpret_cast<const char*>(address(&pool_, list, get(list, dl::text_word)));
    // Entries carry no count; the walk depends on the end mark that follows the last one.
    for (std::int32_t e = dl::first_entry; get(list, e) != dl::end_mark; e += dl::entry_words) {
      const std::int32_t length = get(list, e + dl::text_length);
      out.push_back({get(list, e), get(list, e + dl::position),
                     std::string(area + get(list, e + dl::text_offset), static_cast<std::size_t>(std::max(length, 0))),
                     length});
    }
    return out;
  }
};

// Positions 39, 9, 39, 9 come back as 10, 10, 40, 40, and within one position the earlier
// recording stays first.
TEST_F(Diagnostics, KeepsPositionOrderAndRecordingOrderForEqualPositions) {
  record(39, -12785, "late");
  record(9, -12786, "early");
  record(39, -12787, "");
  record(9, -12788, "second early");
  EXPECT_EQ(entries(), (std::vector<Entry>{{-12786, 10, "early", 5},
                                           {-12788, 10, "second early", 12},
                                           {-12785, 40, "late", 4},
                                           {-12787, 40, "", 0}}));
  const std::int32_t list = get(ccb_, ccb::diagnostics);
  EXPECT_EQ(get(ccb_, ccb::diagnostics + 1), ccb::slot_block);
  // The texts take 4 + 5 + 0 + 12 = 21 bytes. The 16 fixed bytes are three header words and the
  // end mark.
  EXPECT_EQ(get(list, dl::size_bytes), 16 + 4 * 16 + 21);
  EXPECT_EQ(get(list, dl::size_copy), get(list, dl::size_bytes));
  // Three header words, four entries of four words and the end mark put the text area at word 20,
  // which is byte 80, the 16 + 64 of the size above.
  EXPECT_EQ(get(list, dl::text_word), 3 + 4 * 4 + 1);
}

TEST_F(Diagnostics, NarrowsNationalTextsAndFillsReservedExcerptsFromTheSource) {
  const std::u32string source = U"CREATE PROCEDURE p() BEGIN DECLARE x \u20ACUR INTEGER; END";
  const std::vector<std::uint8_t> text = nchar(source);
  const auto characters = static_cast<std::int32_t>(source.size());
  struct Case {
    const char* name;
    std::int32_t at;      // error position (characters from 0)
    std::int32_t length;  // negative: reserve
    std::int32_t kind;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A national text: every character above 255 becomes the byte 191.
      {"national text", 37, 6, 3, "\xBFUR IN"},
      // -30 reserves 18 characters, taken from the position on, one byte each.
      {"reserved excerpt", 27, -30, 1, "DECLARE x \xBFUR INTE"},
      // An excerpt that runs past the end of the text is blank-padded.
      {"excerpt at the end", characters - 3, -5, 1, "END  "},
  };
  // Clearing the slot makes the next call start a new list, so entry 0 belongs to the current
  // case.
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    set(ccb_, ccb::error_position, c.at);
    // National text takes three bytes per character, hence the factor on the character position. A
    // reserved excerpt has no text to pass yet.
    const std::uint8_t* from = c.kind == 3 ? text.data() + 3 * c.at : nullptr;
    spbed3_c(&pool_, ccb_, -12785, from, 0, c.length, c.kind);
    if (c.length < 0) {
      // Until it is filled, the entry holds the negated reserved length: -18 for the request of
      // -30, -5 for the request of -5.
      ASSERT_EQ(entries().at(0).length_word, -static_cast<std::int32_t>(c.expected.size())) << c.name;
      spped3_c(&pool_, ccb_, text.data(), characters);
    }
    ASSERT_EQ(entries().size(), 1U) << c.name;
    EXPECT_EQ(entries()[0].text, c.expected) << c.name;
  }
}

TEST_F(Diagnostics, DottedNamesStartAfterTheRowPrefixAndStampTheirOwnPosition) {
  const std::vector<std::pair<std::string, std::int32_t>> parts = {{"S1", 5}, {"T1", 8}, {"C1", 11}};
  // Starting from the CCB word itself lets the first part be linked by the same statement as the
  // later ones, since the link is word 0 of each part.
  std::int32_t previous = ccb_ + ccb::identifier_parts;
  for (const auto& [name, position] : parts) {
    const std::int32_t part = new_record(&pool_, 16 + static_cast<std::int32_t>(name.size()));
    set(part, 1, static_cast<std::int32_t>(name.size()));
    set(part, 3, position);
    std::copy(name.begin(), name.end(), reinterpret_cast<char*>(address(&pool_, part, 4)));
    set(previous, 0, part);
    previous = part;
  }
  set(ccb_, ccb::error_position, 77);
  // The first call joins all three parts and stamps S1's position, 5 + 1. With one row-name part
  // set, the second call skips S1 and stamps T1's, 8 + 1. The 77 is not used for either and must
  // survive both.
  spbcd3_c(&pool_, ccb_, -12701);
  set(ccb_, ccb::row_name_parts, 1);
  spbcd3_c(&pool_, ccb_, -12702);
  EXPECT_EQ(entries(), (std::vector<Entry>{{-12701, 6, "S1.T1.C1", 8}, {-12702, 9, "T1.C1", 5}}));
  EXPECT_EQ(get(ccb_, ccb::error_position), 77);
  sprid3_c(&pool_, ccb_);
  EXPECT_EQ(get(ccb_, ccb::identifier_parts), 0);
  EXPECT_EQ(get(ccb_, ccb::row_name_parts), 0);
}

TEST_F(Diagnostics, ReachTheSessionInPositionOrder) {
  const std::int32_t session = new_session();
  word(session, ub::tran_diag_size) = 10;
  set(ccb_, ccb::session, session);
  record(39, -12785, "forty");
  record(9, -12786, "ten");
  std::int32_t status = -1;
  spced3_c(&status, &pool_, ccb_);
  ASSERT_EQ(status, 0);
  // The session numbers its diagnostics in order of arrival (the rank word).
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> by_rank;
  // The map sorts by rank, so the order of the chain does not matter. Elements with rank 0 are
  // passed over.
  for (std::int32_t p = session + ub::dia_next; p != 0; p = word(p, exec::dia::next)) {
    if (word(p, exec::dia::error_number) != 0) {
      by_rank[word(p, exec::dia::error_number)] = {word(p, exec::dia::position), word(p, exec::dia::native_error)};
    }
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> delivered;
  for (const auto& [rank, entry] : by_rank) delivered.push_back(entry);
  EXPECT_EQ(delivered, (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, -12786}, {40, -12785}}));
}

}  // namespace
}  // namespace tavik::psm
