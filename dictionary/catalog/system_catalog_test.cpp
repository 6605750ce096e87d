// The generated catalog tables as the engine sees them: the values the boot and the
// database generator rely on, and the indexing of the tables by sysid.
#include "system_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavik::cat {
namespace {

// Rows end with a semicolon, so counting them counts rows; one inside a value would raise the
// count.
std::size_t count_rows(std::string_view section) {
  return static_cast<std::size_t>(std::count(section.begin(), section.end(), ';'));
}

TEST(SystemCatalog, LengthTablesAreIndexedBySysid) {
  // The entry for a sysid is at sysid less one. An id without a length of its own holds 0 instead
  // of being left out, so the position always gives the id.
  EXPECT_EQ(trecl[11 - 1], 1078);
  EXPECT_EQ(trecl[22 - 1], 2352);
  EXPECT_EQ(trecl[152 - 1], 2446);
  EXPECT_EQ(trecl[60 - 1], 0);  // an index table
  EXPECT_EQ(kBootKeyLengths[80 - 1], 150);
  EXPECT_EQ(kBootRecordLengths[80 - 1], 153);
  EXPECT_EQ(kBootKeyLengths[79 - 1], 0);  // a primary key has no index table
  EXPECT_EQ(kBootKeyLengths[152 - 1], 14);
  EXPECT_EQ(kBootKeyLengths[162 - 1], 0);  // the primary key of table 152
  const auto nonzero = [](const auto& a) {
    return std::count_if(a.begin(), a.end(), [](std::int32_t v) { return v != 0; });
  };
  // trecl covers the 53 base tables only; the boot arrays add the 22 index tables, which makes 75.
  EXPECT_EQ(nonzero(trecl), 53);
  EXPECT_EQ(nonzero(kBootKeyLengths), 75);
  EXPECT_EQ(nonzero(kBootRecordLengths), 75);
  for (const TableLayout& t : kTables) {
    EXPECT_EQ(trecl[static_cast<std::size_t>(t.sysid - 1)], t.record_length) << t.name;
  }
}

TEST(SystemCatalog, ColumnsLayout) {
  const TableLayout* columns = find_table(22);
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->name, "COLUMNS");
  EXPECT_EQ(find_table(59), nullptr);
  const auto cols = columns_of(*columns);
  ASSERT_EQ(cols.size(), 28u);
  EXPECT_EQ(cols[1].name, "COLUMN_NAME");
  // Length fields stand at the end of the record: this one takes bytes 2349 to 2351, the last
  // three of 2352.
  EXPECT_EQ(cols[1].length_field, 2349);
  EXPECT_EQ(cols[1].length_field_size, 3);
  const auto offset = std::find_if(cols.begin(), cols.end(),
                                   [](const ColumnLayout& c) { return c.name == "INTERNAL_OFFSET"; });
  ASSERT_NE(offset, cols.end());
  EXPECT_EQ(offset->offset, 295);
  EXPECT_EQ(cols.back().offset + cols.back().internal_length, 2352 - 9);  // three length fields of 3 bytes
}

TEST(SystemCatalog, DefinitionRecordsFollowEachOther) {
  const std::vector<std::int32_t> tables_record = {1,  16, 1, 1, 7, 78, 3,  0, 69, 3, 70, 1, 2,  14,
                                                   14, 0,  0, 0, 0, 8,  71, 7, 0,  0, 7,  1, -1, -1};
  const auto got = definition_of(*find_table(16));
  EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), tables_record);
  // Running sum of the lengths so far. Each record must start exactly there, and the sum must end
  // at the size of the word array, so there is no gap, overlap or rest.
  std::int32_t next = 0;
  for (const TableLayout& t : kTables) {
    EXPECT_EQ(t.definition_start, next) << t.name;
    const auto words = definition_of(t);
    // In the record of table 16 above, word 1 is 16, word 8 is 69 and the last word is -1.
    EXPECT_EQ(words[1], t.sysid);
    EXPECT_EQ(words[8], t.primary_key);
    EXPECT_EQ(words.back(), -1);
    next += t.definition_length;
  }
  EXPECT_EQ(static_cast<std::size_t>(next), kDefinitionWords.size());
}

TEST(SystemCatalog, SeedSectionsHoldOneRowPerItem) {
  EXPECT_EQ(count_rows(kSeedTables), kTableCount);
  // Constraints have one row for each base table and one for each index table.
  EXPECT_EQ(count_rows(kSeedTableConstraints), kTableCount + kIndexTableCount);
  EXPECT_EQ(count_rows(kSeedColumns), kColumnCount);
  EXPECT_TRUE(kSeedTables.starts_with("11,7,1078;12,2,14;"));
  // The leading semicolon ties the match to the start of a row, so the tail of a longer value
  // cannot satisfy it.
  EXPECT_NE(kSeedTableConstraints.find(";22,80,UNIQUE,2,150,4,153;"), std::string_view::npos);
  EXPECT_NE(kSeedKeyColumnUsage.find(";22,INDEX,81,INTERNAL_OFFSET,NO,YES;"), std::string_view::npos);
  EXPECT_NE(kSeedColumns.find(";14,USER_PASSWORD,BINARY,18,YES;"), std::string_view::npos);
  EXPECT_TRUE(kSeedColumns.ends_with(";152,COLLATION_DEF,NATIONAL CHARACTER VARYING,800,YES;"));
}

}  // namespace
}  // namespace tavik::cat
