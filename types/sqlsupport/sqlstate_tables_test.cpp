// The static SQLSTATE tables in their stored format: header words, text area, states
// once each, the order of the records of one code.
#include "types/sqlsupport/sqlstate_tables.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "types/sqlsupport/sqlstate_table_format.h"

namespace {

namespace fmt = tavik::sqlstate_table;

// Checks the finished static tables as stored words, independent of the lists they were built
// from. The text area is found through the header's text word and viewed as bytes in place, and
// both tests resolve states through that view. One test checks header and text of all four tables,
// the other walks the records of one table.
std::string_view text_area(std::span<const std::int32_t> table) {
  const auto* bytes = reinterpret_cast<const char*>(table.data() + table[fmt::at_text]);
  return {bytes, static_cast<std::size_t>(table.size() - static_cast<std::size_t>(table[fmt::at_text])) * 4};
}

TEST(SqlstateTables, Format) {
  const struct {
    std::span<const std::int32_t> table;
    std::string_view origins;
  } tables[] = {{tavik::lrerrstd, "!ISO 9075|!TAVIK|"},
                {tavik::lrerrcli, "!ISO 9075|"},
                {tavik::lrerrod2, "!ODBC 2.5|"},
                {tavik::lrerrod3, "!ISO 9075|!ODBC 3.0|"}};
  for (const auto& [table, origins] : tables) {
    EXPECT_EQ(table[fmt::at_total], static_cast<std::int32_t>(table.size()));
    EXPECT_EQ(table[fmt::at_total_again], table[fmt::at_total]);
    const std::string_view text = text_area(table);
    EXPECT_EQ(text.substr(0, origins.size()), origins);
    // The states: five characters each, every one once, blanks only as padding.
    std::string_view states = text.substr(origins.size());
    // Only trailing blanks go, which works because no state ends in a blank.
    states = states.substr(0, states.find_last_not_of(' ') + 1);
    ASSERT_EQ(states.size() % 5, 0U) << origins;
    // Padding to a whole word needs three blanks at most.
    EXPECT_LT(text.size() - origins.size() - states.size(), 4U) << origins;
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < states.size(); i += 5) EXPECT_TRUE(seen.insert(states.substr(i, 5)).second);
  }
}

TEST(SqlstateTables, RecordsOfOneCodeKeepTheirOrder) {
  // This table lists -12517 three times with different qualifiers, which makes the record order
  // visible.
  const std::span<const std::int32_t> t = tavik::lrerrod2;
  const std::string_view text = text_area(t);
  std::vector<std::pair<std::int32_t, std::string_view>> records;  // qualifier, state
  for (std::int32_t at = fmt::first_record; at < t[fmt::at_text];) {
    if (t[at] == fmt::range_kind) {
      // Range records are a word longer than the others; stepping over one by four words would
      // misalign all later reads. Default records share the four-word step and can't match, as
      // their first word is the record kind.
      at += fmt::range_record_words;
      continue;
    }
    if (t[at] == -12517) records.emplace_back(t[at + 1], text.substr(static_cast<std::size_t>(t[at + 3]), 5));
    at += fmt::code_record_words;
  }
  const std::vector<std::pair<std::int32_t, std::string_view>> expected = {{35, "S0012"}, {44, "S0002"}, {47, "S0002"}};
  EXPECT_EQ(records, expected);
}

}  // namespace
