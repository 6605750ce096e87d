/*
 * Runs the catalog row readers against hand-built statements and compares the words, bytes and
 * statement parameters they leave with fixed expectations. A test installs a statement with chosen
 * rows in the calling thread's slot for one reader; the reader under test then finds it there,
 * reads the rows and fills the caller's area. Slots outlive a single call, so a test that needs
 * other rows for the same reader zeroes the slot before installing again. Areas are prefilled with
 * marker values, which show both words that were left out and writes past the stated room. Type
 * sizing stands apart: it needs no thread or statement, only its name, qualifier and numbers.
 */
#include "dictionary/readers/readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers_test_support.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::dictionary {
namespace {

using namespace reader_testing;

// --- Type sizing --------------------------------------------------------------------------

TEST(TypeSizing, EachRuleOfTheTable) {
  struct Case {
    std::string_view name;
    std::string_view qualifier;
    std::array<std::int32_t, type_numbers::words> numbers;  // L.hi, L.lo, P, S, D, I
    std::array<std::int32_t, 3> expected;                   // code, size, decimals
  };
  // Times add D to a fixed width: TIME with D 3 gives 6 + 3 = 9, TIMESTAMP with D 6 gives 14 + 6 =
  // 20. In the interval rows the size is I, plus 2 for a leading YEAR or MINUTE, 4 for HOUR, 5 for
  // DAY and nothing for MONTH or SECOND, plus D: DAY TO SECOND with I 2 and D 6 gives 2 + 5 + 6 =
  // 13. The large object carries L.hi in the decimals word, and an unknown name ends as code 36
  // with zeros although each number is 9.
  const std::vector<Case> cases = {
      {"CHARACTER VARYING", "", {0, 40, 0, 0, 0, 0}, {5, 40, 0}},
      {"NATIONAL CHARACTER", "", {0, 12, 0, 0, 0, 0}, {34, 12, 0}},
      {"DECIMAL", "", {0, 0, 15, 2, 0, 0}, {2, 15, 2}},
      {"BIGINT", "", {0, 0, 19, 0, 0, 0}, {28, 19, 0}},
      {"REAL", "", {0, 0, 7, 0, 0, 0}, {8, 7, -1}},
      {"DATE", "", {0, 0, 0, 0, 0, 0}, {12, 8, 0}},
      {"TIME", "", {0, 0, 0, 0, 3, 0}, {13, 9, 3}},
      {"TIMESTAMP", "", {0, 0, 0, 0, 6, 0}, {14, 20, 6}},
      {"INTERVAL", "YEAR", {0, 0, 0, 0, 0, 4}, {15, 6, 0}},
      {"INTERVAL", "MONTH", {0, 0, 0, 0, 0, 4}, {16, 4, 0}},
      {"INTERVAL", "DAY TO MINUTE", {0, 0, 0, 0, 0, 3}, {23, 8, 0}},
      {"INTERVAL", "HOUR", {0, 0, 0, 0, 0, 2}, {18, 6, 0}},
      {"INTERVAL", "SECOND", {0, 0, 0, 0, 6, 2}, {20, 8, 6}},
      {"INTERVAL", "DAY TO SECOND", {0, 0, 0, 0, 6, 2}, {24, 13, 6}},
      {"INTERVAL", "HOUR TO SECOND", {0, 0, 0, 0, 3, 2}, {26, 9, 3}},
      {"INTERVAL", "MINUTE TO SECOND", {0, 0, 0, 0, 0, 2}, {27, 4, 0}},
      {"CHARACTER LARGE OBJECT", "", {1, 5, 0, 0, 0, 0}, {32, 5, 1}},
      {"NO SUCH TYPE", "", {0, 9, 9, 9, 9, 9}, {36, 0, 0}},
  };
  for (const Case& c : cases) {
    // Both fields are blank-filled first, because the routine takes fixed-width names without a
    // length or terminator. An empty qualifier therefore arrives as all blanks.
    std::array<std::uint8_t, tc::name_field_bytes> name;
    std::array<std::uint8_t, tc::name_field_bytes> qualifier;
    name.fill(' ');
    qualifier.fill(' ');
    std::copy(c.name.begin(), c.name.end(), name.begin());
    std::copy(c.qualifier.begin(), c.qualifier.end(), qualifier.begin());
    // No expected word is -7, so a word the routine fails to set makes the comparison fail.
    std::array<std::int32_t, 3> description{-7, -7, -7};
    ddlps1(name.data(), qualifier.data(), c.numbers.data(), description.data());
    EXPECT_EQ(description, c.expected) << c.name << " " << c.qualifier;
  }
}

// --- Columns ------------------------------------------------------------------------------


TEST_F(ReadersTest, ColumnByNumberFillsItsEntry) {
  // The cells must stand in the order of the statement's select list. var and nat each supply two
  // cells, the value and its length, so the default at the end occupies cells 19 and 20; the other
  // column tests rely on these positions when they replace single cells.
  Cells c;
  c << var("PRICE") << num(2) << num(14) << num(9) << null() << txt("DECIMAL") << null() << null() << num(15)
    << num(2) << null() << null() << num(4711) << txt("YES") << txt("NO") << num(120) << txt("LOW") << txt("HIGH")
    << nat("12.50") << num(0);
  const std::int32_t stm = install(reader_statement::column, column_statement(), {{num(2), c.v}});
  ColumnRead r;
  r.number = 2;
  // 99 occurs nowhere in the expected entry, so an entry word the reader skips is noticed.
  r.entry.fill(99);
  std::vector<std::uint8_t> package(64, 0xAA);
  // On entry this is room, not length: 10 characters take 30 bytes, so from position 8 the default
  // may reach byte 38 of the 64.
  r.default_length = 10;
  ASSERT_EQ(read_column(r, 77, package.data(), 8), 0);
  const auto& [name, name_length, number, entry, default_length, low_high] = r;
  EXPECT_EQ(std::string(name.begin(), name.begin() + name_length), "PRICE");
  EXPECT_EQ(number, 2);
  // Words 0 to 2 are the sized type, DECIMAL with precision 15 and scale 2. Words 3, 4, 7 and 8
  // carry the numeric cells 14, 9, 4711 and 120 over unchanged, while words 5 and 6 are flags made
  // from the YES and NO texts.
  const std::array<std::int32_t, tipcol::read_words> expected = {
      tc::decimal, 15, 2, 14, 9, 1, 0, 4711, 120, 0, 0, 0};
  EXPECT_EQ(entry, expected) << "NULL_VALUE_OPTION compares YES with NO, UPDATABLE reads NO as 0";
  EXPECT_EQ(default_length, 5);
  // A national character takes three bytes here, so five characters fill bytes 8 to 22 of the
  // package. Bytes 7 and 23 are the neighbours that must keep their marker.
  const auto expected_default = national("12.50");
  EXPECT_TRUE(std::equal(expected_default.begin(), expected_default.end(), package.begin() + 8));
  EXPECT_EQ(package[7], 0xAA);
  EXPECT_EQ(package[8 + 15], 0xAA) << "nothing written past the default";
  EXPECT_EQ(std::string(low_high.begin(), low_high.begin() + 3), "LOW");
  EXPECT_EQ(std::string(low_high.begin() + 16, low_high.begin() + 20), "HIGH");
  // Parameters: the table, the number, a NULL name.
  EXPECT_EQ(parameter(stm, reader_statement::column, 1), slot_of(num(77), number_slot));
  // Column number and name are alternative search keys. The one not used must go out as NULL,
  // otherwise the statement would search for both.
  EXPECT_EQ(parameter(stm, reader_statement::column, 3)[0], exec::indicator_null);
}

// Checks how the length offset of a varying column is found. A catalog offset is taken as it is
// for the two varying character types; with offset 0, BINARY VARYING gets 40 + 10 + 1 = 51 from
// length and record offset, and the large object 10 + 12 = 22. A fixed CHARACTER gets 0 even
// though the catalog cell says 52.
TEST_F(ReadersTest, ColumnNullsVaryingOffsetsAndMissingColumn) {
  struct Case {
    std::string type;
    std::int32_t vc_offset;
    std::int32_t length_offset;  // with record offset 10 and length 40
  };
  for (const Case& c : std::vector<Case>{{"CHARACTER VARYING", 52, 52},
                                         {"NATIONAL CHARACTER VARYING", 60, 60},
                                         {"BINARY VARYING", 0, 40 + 10 + 1},
                                         {"BINARY LARGE OBJECT", 0, 10 + 12},
                                         {"CHARACTER", 52, 0}}) {
    Row row = column_row(0, "K", c.type, 40);
    // Cell 5 is the catalog's own varying offset, replaced here so that each case differs only in
    // type and this number.
    row.cells[5] = num(c.vc_offset);
    install(reader_statement::column, column_statement(), {row});
    ColumnRead r;
    ASSERT_EQ(read_column(r, 5), 0) << c.type;
    const auto& [name, name_length, number, entry, default_length, low_high] = r;
    EXPECT_EQ(entry[tipcol::length_offset], c.length_offset) << c.type;
    // NULL identifiers and a NULL cardinality become -1, which keeps "none" apart from a stored 0.
    EXPECT_EQ(entry[tipcol::domain_id], -1);
    EXPECT_EQ(entry[tipcol::collation_id], -1);
    EXPECT_EQ(entry[tipcol::cardinality], -1);
    EXPECT_EQ(entry[tipcol::internal_key], 1) << "column 0 is the internal key";
    EXPECT_EQ(entry[tipcol::null_value_option], 0);
    EXPECT_EQ(default_length, 0) << "a NULL default";
    // Loaded once per thread: the next case reuses the slot, so drop it.
    word(current_thr(), exec::thr::stm_ddl_first - 1 + reader_statement::column) = 0;
  }
  // The slot is empty after the last case, so this statement takes its place. Its only row is
  // column 1, and asking for column 2 must end in a positive status rather than an error.
  install(reader_statement::column, column_statement(), {column_row(1, "A", "INTEGER", 4)});
  ColumnRead r;
  r.number = 2;
  EXPECT_EQ(read_column(r, 5), 1) << "no column 2";
}

// Two readers work together here: the column row announces a long default, and the column reader
// fetches the text through the long default statement into the same package area.
TEST_F(ReadersTest, ColumnByNameReadsItsLongDefaultInPieces) {
  Row row = column_row(3, "NOTE", "NATIONAL CHARACTER", 2000);
  row.key = txt("NOTE");
  // A default that is not NULL but has length 0 is the sign of a long one. A NULL default, by
  // contrast, means there is none and gives length 0.
  row.cells[19] = nat("")[0];  // present but empty: the default is long
  row.cells[20] = num(0);
  Statement by_name = column_statement();
  // Rows are now matched on parameter 3, the name, instead of the column number.
  by_name.key = 3;
  const std::int32_t stm = install(reader_statement::column, by_name, {row});
  const std::string pieces[] = {std::string(800, 'a'), std::string(800, 'b'), std::string(400, 'c')};
  std::vector<Row> rows;
  for (std::int32_t k = 0; k < 3; ++k) {
    Cells c;
    // Each piece row repeats the total of 2000 characters beside its own text, so the reader knows
    // the full size from the first row on. The rows are keyed by piece number, starting at 1.
    c << num(2000) << nat(pieces[k]);
    rows.push_back({num(k + 1), c.v});
  }
  const std::int32_t df = install(reader_statement::long_default, long_default_statement(), rows);

  ColumnRead r;
  std::copy_n("NOTE", 4, r.name.begin());
  // A length of 1 or more selects the search by name; the column number is then a result, 3 in
  // this row.
  r.name_length = 4;
  std::vector<std::uint8_t> package(6100, 0xAA);
  r.default_length = 2000;
  ASSERT_EQ(read_column(r, 5, package.data(), 50), 0);
  const std::int32_t number = r.number;
  const std::int32_t default_length = r.default_length;
  EXPECT_EQ(number, 3);
  EXPECT_EQ(parameter(stm, reader_statement::column, 2)[0], exec::indicator_null) << "no number";
  EXPECT_EQ(default_length, 2000);
  std::vector<std::uint8_t> expected;
  for (const std::string& p : pieces) {
    const auto bytes = national(p);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  ASSERT_EQ(expected.size(), 6000U);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), package.begin() + 50));
  // 2000 characters of three bytes are 6000 bytes, so starting at position 50 the default ends
  // just before byte 6050.
  EXPECT_EQ(package[6050], 0xAA);
  EXPECT_EQ(parameter(df, reader_statement::long_default, 2), slot_of(txt("DEFAULT"), 11));
  // The long default is looked up by the column's name, so the name the caller passed must reach
  // the second statement too.
  EXPECT_EQ(parameter(df, reader_statement::long_default, 3), slot_of(txt("NOTE"), name_slot));
}

// A name longer than any catalog name names no column; cut to the buffer it would find
// the column whose name is its first 128 bytes.
TEST_F(ReadersTest, ColumnNameLongerThanAnyCatalogNameIsNotFound) {
  const std::string stored(name_bytes, 'A');
  Row row = column_row(4, stored, "INTEGER", 4);
  row.key = txt(stored);
  Statement by_name = column_statement();
  by_name.key = 3;
  install(reader_statement::column, by_name, {row});
  ColumnRead r;
  r.name.assign(name_bytes + 1, 'A');
  r.name_length = name_bytes + 1;
  // The length of 129 already selects the search by name, so this number plays no part in it. It
  // is a marker: when no row is found the caller's number must stay as it was.
  r.number = -7;
  EXPECT_EQ(read_column(r, 5), reader_code::no_row);
  EXPECT_EQ(r.number, -7);
}

TEST_F(ReadersTest, LongDefaultLargerThanItsRoomIsRefused) {
  Cells c;
  c << num(2000) << nat(std::string(800, 'a'));
  install(reader_statement::long_default, long_default_statement(), {{num(1), c.v}});
  // The room is one character short of the 2000 announced. The first piece, 2400 bytes, would
  // still fit into these 5997 bytes, so an untouched area proves that the total is measured before
  // anything is copied.
  std::vector<std::uint8_t> area(3 * 1999, 0xAA);
  std::int32_t length = 1999;
  auto st = status();
  // A length of 0 asks for the default of a domain, which has no column name; the name pointer may
  // then be null.
  ddldf1_c(st.data(), 9, nullptr, 0, area.data(), 0, &length);
  EXPECT_EQ(st[0], reader_code::does_not_fit);
  EXPECT_EQ(length, 0);
  EXPECT_TRUE(std::all_of(area.begin(), area.end(), [](std::uint8_t b) { return b == 0xAA; }));
}

// --- Indexes ------------------------------------------------------------------------------


TEST_F(ReadersTest, IndexesGetThePrimaryKeyColumnsAppended) {
  // The primary key's rows come first, so its columns are known when the entry of index 602 is
  // built. The G row is passed over without using up the count, and with two indexes requested the
  // X row is not turned into an entry.
  Statement s = index_statement();
  s.max_rows = 5;
  install(reader_statement::indexes, s,
          {index_row("P", 500, 1, 4, "A", std::nullopt, 2, 12), index_row("P", 500, 3, 8, "D", 0, 2, 12),
           index_row("G", 601, 2, 4, "A", std::nullopt, 1, 4),  // skipped
           index_row("S", 602, 2, 6, "D", 31, 1, 6), index_row("X", 603, 2, 4, "A", std::nullopt, 1, 4)});
  std::vector<std::int32_t> area(40, -5);
  std::int32_t count = 2;
  auto st = status();
  ddlci1_c(st.data(), 77, &count, area.data(), static_cast<std::int32_t>(area.size()));
  ASSERT_EQ(st[0], 0);
  EXPECT_EQ(count, 2);
  namespace ind = tipind;
  // An entry is 9 header words and 3 words a column (number, offset, collation and order), so the
  // two take 15 and 18 words, 33 in all. Offsets run up by column width: 0, then 4. The appended
  // key columns 1 and 3 get 0 + 6 - 12 = -6 and 4 + 6 - 12 = -2. A descending column is negative:
  // collation 31 becomes -31, and collation 0 becomes -1 because 0 has no sign.
  const std::vector<std::int32_t> expected = {
      // The primary key: id the table's, its two columns at offsets 0 and 4, the second
      // descending.
      -1, 12, 2, 20, 3, ind::primary_key, 77, 2, 0,  //
      1, 0, 0, 3, 4, -1,                             //
      // The index: its own column (collation 31, descending), then the key's columns
      // shifted by KEYLEN 6 - K 12.
      -1, 6, 1, 14, 2, ind::index, 602, 3, 0,  //
      2, 0, -31, 1, -6, 0, 3, -2, -1};
  EXPECT_EQ(std::vector<std::int32_t>(area.begin(), area.begin() + 33), expected);
  EXPECT_EQ(area[33], -5) << "nothing written past the entries";
}

TEST_F(ReadersTest, IndexesWithoutPrimaryKeyCountLimitAndRoom) {
  Statement s = index_statement();
  s.max_rows = 3;
  const std::vector<Row> rows = {index_row("A", 700, 1, 4, "A", std::nullopt, 2, 8),
                                 index_row("A", 700, 2, 4, "A", std::nullopt, 2, 8),
                                 index_row("F", 701, 3, 4, "A", std::nullopt, 1, 4)};
  struct Case {
    std::int32_t requested;
    std::int32_t area_words;
    std::int32_t status;
    std::int32_t count;
  };
  // The first entry needs 9 + 2 * 3 = 15 words and the second 9 + 3 = 12. With 16 words of room
  // the first is written, the second would end at 27 and is refused: status 3 with count 1, so the
  // count still tells how many entries are complete. A request for 0 indexes answers 1, the same
  // as a table without any.
  for (const Case& c : std::vector<Case>{{5, 40, 0, 2}, {1, 40, 0, 1}, {0, 40, 1, 0}, {5, 16, 3, 1}}) {
    word(current_thr(), exec::thr::stm_ddl_first - 1 + reader_statement::indexes) = 0;
    install(reader_statement::indexes, s, rows);
    // Four words more than the reader is told of, so that the word just past the room can be
    // inspected.
    std::vector<std::int32_t> area(static_cast<std::size_t>(c.area_words) + 4, -5);
    std::int32_t count = c.requested;
    auto st = status();
    ddlci1_c(st.data(), 77, &count, area.data(), c.area_words);
    EXPECT_EQ(st[0], c.status) << c.requested << " " << c.area_words;
    EXPECT_EQ(count, c.count) << c.requested << " " << c.area_words;
    EXPECT_EQ(area[static_cast<std::size_t>(c.area_words)], -5) << "nothing past the room";
    if (c.count >= 1) {
      EXPECT_EQ(area[tipind::column_cnt], 2) << "no primary key: only the own columns";
      EXPECT_EQ(area[tipind::index_type], tipind::unique_constraint);
    }
    // The second entry starts at word 15, directly after the first; entries have no fixed stride,
    // and their place follows from the column counts before them.
    if (c.count == 2) {
      EXPECT_EQ(area[15 + tipind::column_cnt], 1);
    }
  }
}

// Both rows belong to index 700, whose key column count is 1. The room of 15 words would hold a
// second column at words 12 to 14, so the refusal comes from the count and not from the capacity.
TEST_F(ReadersTest, IndexWithMoreColumnRowsThanKeyColumnsIsAnInconsistency) {
  Statement s = index_statement();
  s.max_rows = 2;
  install(reader_statement::indexes, s,
          {index_row("S", 700, 1, 4, "A", std::nullopt, 1, 4), index_row("S", 700, 2, 4, "A", std::nullopt, 1, 4)});
  std::vector<std::int32_t> area(20, -5);
  std::int32_t count = 3;
  auto st = status();
  ddlci1_c(st.data(), 77, &count, area.data(), 15);
  EXPECT_EQ(st[0], reader_code::inconsistent);
  EXPECT_EQ(area[tipind::words + tipindcol::words], -5) << "the second row is not written";
}

// Damaged numbers of an index row are measured before use: a key column count whose entry
// size does not fit a word, column widths whose running offset does not, a negative key
// length. Nothing is written past the room and no arithmetic wraps.
TEST_F(ReadersTest, DamagedIndexNumbersAreCaughtBeforeUse) {
  // At three words a column this count needs 3,221,225,472 words, more than a signed 32-bit word
  // can hold. Wrapped, the size would turn negative and seem to fit any room.
  constexpr std::int32_t huge_count = 0x40000000;
  // The second column would start at 2,147,483,632, which still fits a word; adding the width once
  // more for the third does not.
  constexpr std::int32_t huge_width = 0x7FFFFFF0;
  struct Case {
    std::int32_t keycols;
    std::int32_t width;
    std::int32_t keylen;
    std::int32_t status;
  };
  for (const Case& c : std::vector<Case>{{huge_count, 4, 4, reader_code::does_not_fit},
                                         {3, huge_width, 4, reader_code::inconsistent},
                                         {3, 4, -8, reader_code::inconsistent}}) {
    word(current_thr(), exec::thr::stm_ddl_first - 1 + reader_statement::indexes) = 0;
    Statement s = index_statement();
    s.max_rows = 3;
    install(reader_statement::indexes, s,
            {index_row("S", 700, 1, c.width, "A", std::nullopt, c.keycols, c.keylen),
             index_row("S", 700, 2, c.width, "A", std::nullopt, c.keycols, c.keylen),
             index_row("S", 700, 3, c.width, "A", std::nullopt, c.keycols, c.keylen)});
    std::vector<std::int32_t> area(24, -5);
    std::int32_t count = 1;
    auto st = status();
    // 18 words are exactly the room for three columns, 9 + 3 * 3, so the second and third cases
    // cannot fail for lack of space.
    ddlci1_c(st.data(), 77, &count, area.data(), 18);
    EXPECT_EQ(st[0], c.status) << c.keycols << " " << c.width << " " << c.keylen;
    EXPECT_TRUE(std::all_of(area.begin() + 18, area.end(), [](std::int32_t v) { return v == -5; }));
  }
}

// --- Triggers, check constraints ----------------------------------------------------------

TEST_F(ReadersTest, TriggersOfOneEvent) {
  // Builds a row keyed by its event, so the DELETE trigger drops out when UPDATE is asked for.
  // Source id and order are derived from the trigger id (30 + id and id % 3) to make each entry
  // recognisable.
  const auto trigger = [](std::string event, std::int32_t id, std::string time, std::string orientation,
                          std::string old_ref, std::string new_ref, std::string implicit) {
    Cells c;
    c << num(id) << num(30 + id) << txt(time) << txt(orientation) << txt(old_ref) << txt(new_ref) << txt(implicit)
      << num(id % 3) << num(0);
    return Row{txt(event), c.v};
  };
  const std::int32_t stm = install(reader_statement::triggers, trigger_statement(),
                                   {trigger("UPDATE", 1, "BEFORE", "ROW", "YES", "NO", "YES"),
                                    trigger("DELETE", 2, "AFTER", "ROW", "YES", "YES", "NO"),
                                    trigger("UPDATE", 3, "INSTEAD OF", "STATEMENT", "YES", "YES", "NO"),
                                    trigger("UPDATE", 4, "AFTERWARDS", "STATEMENT", "NO", "NO", "NO")});
  namespace trg = tiptrg;
  std::vector<std::array<std::int32_t, trg::read_words>> got;
  auto st = status();
  // The status steers the query: the 0 of a fresh record opens it, and the 1 returned with a
  // trigger makes the next call continue it. The same record must therefore be passed round the
  // loop, and the closing 0 would open the query again if it were reused.
  for (;;) {
    std::array<std::int32_t, trg::read_words> entry{};
    ddltr1_c(st.data(), 77, 2, entry.data());
    if (st[0] != 1) break;
    got.push_back(entry);
  }
  EXPECT_EQ(st[0], 0) << "no further trigger";
  EXPECT_EQ(parameter(stm, reader_statement::triggers, 2), slot_of(txt("UPDATE"), 7));
  // ID, SOURCE_CC, TIME, TYPE, old/new table usage, old/new row usage, column list,
  // order, system delete.
  const std::vector<std::array<std::int32_t, trg::read_words>> expected = {
      {1, 31, trg::time_before, trg::type_row, 0, 0, 1, 0, 0, 1, 0},
      {3, 33, trg::time_instead_of, trg::type_statement, 1, 1, 0, 0, 1, 0, 0},
      {4, 34, trg::time_after, trg::type_statement, 0, 0, 0, 0, 1, 1, 0},
  };
  EXPECT_EQ(got, expected);
  std::array<std::int32_t, trg::read_words> entry{};
  // A fresh record, so the wrong event number is met by an opening call.
  auto bad = status();
  ddltr1_c(bad.data(), 77, 4, entry.data());
  EXPECT_LT(bad[0], 0) << "no event 4";
}

TEST_F(ReadersTest, CheckConstraintsFollowOneAnother) {
  Cells first;
  first << num(41);
  Cells second;
  second << num(57);
  // Each row is keyed by the id before it: 0 leads to 41 and 41 to 57. Nothing follows 57, which
  // ends the walk with status 1.
  const std::int32_t stm = install(reader_statement::next_check, check_statement(),
                                   {{num(0), first.v}, {num(41), second.v}});
  std::vector<std::int32_t> ids;
  auto st = status();
  // The id is both input and output, so the one just found is the starting point of the next call.
  // Setting it anew inside the loop would find 41 forever.
  for (std::int32_t id = 0;;) {
    ddlcc1_c(st.data(), 1, 77, &id);
    if (st[0] != 0) break;
    ids.push_back(id);
  }
  EXPECT_EQ(st[0], 1);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{41, 57}));
  EXPECT_EQ(parameter(stm, reader_statement::next_check, 1)[0], exec::indicator_null) << "a table";
  std::int32_t id = 0;
  ddlcc1_c(st.data(), 2, 78, &id);
  EXPECT_EQ(parameter(stm, reader_statement::next_check, 1), slot_of(num(2), number_slot)) << "a domain";
  EXPECT_EQ(parameter(stm, reader_statement::next_check, 2), slot_of(num(78), number_slot));
}

// --- Domains ------------------------------------------------------------------------------

TEST_F(ReadersTest, DomainRowAndMissingDomain) {
  // Only the values that may be NULL or differ between the domains are arguments: the constraint
  // flag, the default and the creator. Default and creator bring two cells each, value and length.
  const auto domain = [](std::int32_t id, Cell constraint, std::array<Cell, 2> default_value,
                         std::array<Cell, 2> creator) {
    Cells c;
    c << var("SALES") << var("MONEY") << num(9) << txt("DECIMAL") << null() << null() << num(12) << num(2)
      << null() << null() << constraint << default_value << num(7) << creator;
    return Row{num(id), c.v};
  };
  install(reader_statement::domain, domain_statement(),
          {domain(30, txt("YES"), nat("0"), var("ALICE")), domain(31, txt("NO"), var_null(), var_null())});
  namespace dd = domain_desc;
  struct Case {
    std::int32_t id;
    std::int32_t status;
    std::int32_t constraint;
    std::int32_t default_length;
    std::int32_t creator_length;
  };
  // Domain 30 has everything, domain 31 a NULL default and creator that come back as length 0, and
  // domain 32 no row. For the missing one the -9 markers must survive: the reader answers 2 and
  // leaves the checked lengths alone.
  for (const Case& c : std::vector<Case>{{30, 0, 1, 1, 5}, {31, 0, 0, 0, 0}, {32, 2, -9, -9, -9}}) {
    std::array<std::uint8_t, name_bytes> creator{};
    std::array<std::uint8_t, name_bytes> schema{};
    std::array<std::uint8_t, name_bytes> name{};
    std::int32_t creator_length = -9;
    std::int32_t schema_length = 0;
    std::int32_t name_length = 0;
    std::array<std::int32_t, dd::words> description{-9, -9, -9, -9, -9, -9};
    std::array<std::uint8_t, 30> default_text{};
    // For an existing domain this is the room, 10 characters or 30 bytes, the size of
    // default_text. For the missing one it is the marker.
    std::int32_t default_length = c.status == 0 ? 10 : -9;
    auto st = status();
    ddldi1_c(st.data(), c.id, creator.data(), &creator_length, schema.data(), &schema_length, name.data(),
             &name_length, description.data(), default_text.data(), &default_length);
    EXPECT_EQ(st[0], c.status) << c.id;
    EXPECT_EQ(default_length, c.default_length) << c.id;
    EXPECT_EQ(creator_length, c.creator_length) << c.id;
    if (c.status != 0) continue;
    EXPECT_EQ(std::string(schema.begin(), schema.begin() + schema_length), "SALES");
    EXPECT_EQ(std::string(name.begin(), name.begin() + name_length), "MONEY");
    EXPECT_EQ(description, (std::array<std::int32_t, dd::words>{tc::decimal, 12, 2, 9, c.constraint, 7}));
  }
}

// --- Stored trees and texts ---------------------------------------------------------------

TEST_F(ReadersTest, StoredTreeInPiecesUpToTheCapacity) {
  // 2400 bytes is the size of one stored piece, so these 3000 bytes need two rows, the second only
  // partly filled.
  const std::string tree = std::string(2400, 'x') + std::string(600, 'y');
  Cells one;
  one << num(3000) << var(tree.substr(0, 2400)) << null() << null();
  Cells two;
  two << num(3000) << var(tree.substr(2400)) << null() << null();
  const std::int32_t stm = install(reader_statement::stored_text, stored_text_statement(),
                                   {{num(1), one.v}, {num(2), two.v}});
  struct Case {
    std::int32_t capacity;
    std::int32_t delivered;
  };
  // A tree longer than the capacity is cut and still answers 0, unlike a long default, which is
  // refused. Capacity 2500 takes the whole first piece and 100 bytes of the second; capacity 100
  // ends inside the first. The statement stays loaded across the cases because its rows do not
  // change.
  for (const Case& c : std::vector<Case>{{5000, 3000}, {2500, 2500}, {100, 100}}) {
    std::vector<std::uint8_t> buffer(5000, 0);
    std::int32_t length = c.capacity;
    auto st = status();
    ddlra1_c(st.data(), 66, 1, 2, buffer.data(), &length);
    EXPECT_EQ(st[0], 0) << c.capacity;
    EXPECT_EQ(length, c.delivered) << c.capacity;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), tree.substr(0, static_cast<std::size_t>(length)));
    EXPECT_EQ(buffer[static_cast<std::size_t>(length)], 0) << "exactly the capacity";
  }
  EXPECT_EQ(parameter(stm, reader_statement::stored_text, 2), slot_of(txt("A"), 2));
  EXPECT_EQ(parameter(stm, reader_statement::stored_text, 4), slot_of(num(14), number_slot)) << "STRUCT_VERSION";
  // The total stands in every piece row, so the length can be had without a buffer.
  std::int32_t total = 0;
  auto st = status();
  ddlla1_c(st.data(), 66, 1, 2, &total);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(total, 3000);
}

TEST_F(ReadersTest, MissingSourceTextOfTheFirstVersionIsAnInconsistency) {
  install(reader_statement::stored_text, stored_text_statement(), {});
  // The same empty result means two things: version 1 of a source text has to exist, so its
  // absence is an inconsistency, while a missing version 2 is an ordinary positive "no row".
  // Either way the length delivered is 0.
  for (const auto& [version, expected] : {std::pair{1, reader_code::inconsistent}, std::pair{2, 1}}) {
    std::vector<std::uint8_t> buffer(30);
    std::int32_t length = 10;
    auto st = status();
    ddlra1_c(st.data(), 66, 0, version, buffer.data(), &length);
    EXPECT_EQ(st[0], expected) << version;
    EXPECT_EQ(length, 0);
  }
}

// --- Obtaining the statement ----------------------------------------------------------------

TEST_F(ReadersTest, StatementIsLoadedOncePerThreadAndErrorsReachTheCaller) {
  // A thread without its record.
  const std::int32_t thr = current_thr();
  // The record's address is saved first, because it can no longer be asked for once the thread is
  // detached. It is handed back before the checks, as the rest of the test works through
  // current_thr().
  detach_thread();
  std::int32_t orphan[3] = {0, usr_, 0};
  ddlld1_c(orphan, reader_statement::column, nullptr, 0, nullptr, 0);
  std::int32_t s[2] = {};
  mdrths_c(s, thr, 1);
  EXPECT_EQ(orphan[0], reader_code::no_thread_variable);
  // The error has to be in the session's error record as well as in the result word, since callers
  // may look at either.
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), reader_code::no_thread_variable);
  // No image: the load fails and the caller gets the error.
  std::int32_t record[3] = {0, usr_, 0};
  // With an empty slot the image is really needed, so a null one must fail. Further down the same
  // null arguments succeed, because a filled slot is answered without touching the image.
  ddlld1_c(record, reader_statement::column, nullptr, 0, nullptr, 0);
  EXPECT_LT(record[0], 0);
  EXPECT_EQ(record[1], current_thr() + exec::thr::usr_start) << "the statement runs for the thread";
  // Loaded once, then reused.
  const std::int32_t stm = install(reader_statement::column, column_statement(), {});
  std::int32_t again[3] = {0, usr_, 0};
  ddlld1_c(again, reader_statement::column, nullptr, 0, nullptr, 0);
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(again[2], stm);
  // An execution error comes back as it is.
  Statement failing = column_statement();
  // The statement loads normally and fails only while running, so the code passes through the
  // reader and not through the load.
  failing.end_code = reader_code::inconsistent;
  // Without this the statement loaded above would be reused and the failing one never run.
  word(current_thr(), exec::thr::stm_ddl_first - 1 + reader_statement::column) = 0;
  install(reader_statement::column, failing, {});
  ColumnRead r;
  r.number = 1;
  EXPECT_EQ(read_column(r, 5), reader_code::inconsistent);
}

// A load whose open fails (a temporary table without a definition) leaves the slot empty
// and the open's error in the caller's error record, not only in the thread's.
TEST_F(ReadersTest, FailedLoadCopiesTheErrorToTheCaller) {
  const Statement s = column_statement();
  std::vector<std::int16_t> section = s.section();
  // The start has to be taken before the two words are appended: the old size is the index of the
  // first of them.
  section[sdl::temporary_start] = static_cast<std::int16_t>(section.size());
  section[sdl::temporary_size] = 1;
  section.push_back(0);  // the TDA at storage word 0
  section.push_back(-1);
  std::vector<std::int32_t> tda(static_cast<std::size_t>(exec::tda::key_area + 8), 0);
  tda[exec::tda::access_mode] = 4;
  tda[exec::tda::lid] = 3;
  tda[exec::tda::table_kind] = 1;
  tda[exec::tda::handle_second] = 777;
  // The expansion is written in runs: a positive count is followed by that many literal words,
  // here the table area, a negative count covers the remaining data words without listing them,
  // and 0 ends the list. The two counts together must make up the s.data_words() passed to the
  // load.
  std::vector<std::int32_t> storage = {static_cast<std::int32_t>(tda.size())};
  storage.insert(storage.end(), tda.begin(), tda.end());
  storage.push_back(-(s.data_words() - static_cast<std::int32_t>(tda.size())));
  storage.push_back(0);
  std::int32_t record[3] = {0, usr_, 0};
  ddlld1_c(record, reader_statement::column, section.data(), static_cast<std::int32_t>(section.size()),
           storage.data(), s.data_words());
  EXPECT_LT(record[0], 0);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), record[0]);
  // An empty slot makes the next request load again instead of handing out a statement that was
  // never opened.
  EXPECT_EQ(word(current_thr(), exec::thr::stm_ddl_first - 1 + reader_statement::column), 0);
}

}  // namespace
}  // namespace tavik::dictionary
