/*
 * Exercises the table, name and domain caches against simulated catalog rows. The package tests
 * describe tables or domains as rows, install them in the reader statement slots of the calling
 * thread, run a lookup or a build, and compare the package with word and byte offsets worked out
 * by hand. A statement has to be in place before the lookup that reads it, and each package
 * obtained is released as often as it was taken. Unloads come after the caller's own release,
 * because an unload waits for holders. Failure cases compare leaked() before and after, and the
 * threaded tests let lookups, releases and unloads overlap.
 */
#include "dictionary/tablecache/table_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers_test_support.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary {
namespace {

using namespace reader_testing;

// --- The table statement's and the size statement's rows ----------------------------------

Statement table_statement(std::int32_t max_rows = 6, std::int32_t end_code = 1) {
  // A name takes two outputs, a name slot followed by a number slot, which is why var() fills two
  // cells of a row. The sequence must match table_row cell for cell; a shift by one would feed
  // every later field from the wrong cell.
  std::vector<std::int32_t> outputs = {name_slot,   number_slot, name_slot, number_slot, 2,
                                       number_slot, 2,           flag_slot, 9,           flag_slot};
  // Counted from 1, output 13 is the column count and output 16 the cardinality, the two in this
  // group that table_row can deliver as NULL.
  outputs.insert(outputs.end(), 6, number_slot);  // 11..16
  outputs.push_back(2);                           // 17
  outputs.insert(outputs.end(), 3, number_slot);  // 18..20
  // The INSTEAD OF flag, the primary key's constraint id and the creator's pair bring the row to
  // 24 outputs.
  outputs.insert(outputs.end(), {flag_slot, number_slot, name_slot, number_slot});
  return {{number_slot}, outputs, 1, max_rows, end_code};
}
// Six counts per table id, in the order sizes_row documents. The package is allocated from these,
// so a test can make the catalog contradict itself by giving counts that differ from the rows of
// the other statements.
Statement sizes_statement(std::int32_t max_rows = 6) {
  return {{number_slot}, std::vector<std::int32_t>(6, number_slot), 1, max_rows};
}

// The defaults describe the plainest base table: two columns numbered from the internal key, no
// indexes, triggers or checks. Such a table loads with just the table, size and column statements
// installed, and a test names only the fields it varies.
struct Table {
  std::int32_t id = 0;
  std::string name;
  std::int32_t columns = 2;  // below 0: the row gives no count (NULL)
  std::int32_t primary_key = 0;  // its constraint id; 0 the internal key
  bool view = false;
  bool check = false;
  // One count per trigger event, INSERT first and DELETE third. A nonzero count makes the build
  // expect exactly that many trigger rows for the event.
  std::array<std::int32_t, 3> triggers{};
  // Without a value the row carries a NULL creator, which the package records as a name of length
  // 0.
  std::optional<std::string> creator = "ALICE";
  std::string updatable = "YES";
  std::string instead_of = "NO";
  std::string check_option = "NONE";
  Cell cardinality = null();  // TABLE_CARD
};
Row table_row(const Table& t) {
  // The cells follow the output order of table_statement, with each var() covering two outputs.
  Cells c;
  c << var("S1") << var(t.name) << txt(t.view ? "V" : "T") << num(t.id) << txt(t.check ? "Y" : "N")
    << txt(t.updatable) << txt(t.check_option) << txt("NO") << num(1) << num(4)
    << (t.columns < 0 ? null() : num(t.columns)) << num(40) << num(7) << t.cardinality << txt("T")
    << num(t.triggers[0]) << num(t.triggers[1]) << num(t.triggers[2]) << txt(t.instead_of)
    << num(t.primary_key) << (t.creator ? var(*t.creator) : var_null());
  // The table id is the row's input key as well as one of its cells, so one installed statement
  // can answer for several tables.
  return {num(t.id), c.v};
}
// names, defaults (characters), indexes, index column entries, checks, low and high bytes.
Row sizes_row(std::int32_t id, std::array<std::int32_t, 6> n) {
  Cells c;
  for (const std::int32_t v : n) c << num(v);
  return {num(id), c.v};
}
// The column names by number: column 0 is the internal key.
const std::array<std::string, 4> column_names = {"K", "A", "BB", "CCC"};
// The rows are keyed by column number and not by table, so the tables of one test share these
// names. A table with an internal key starts reading at "K", one with a primary key at "A".
std::vector<Row> plain_columns() {
  std::vector<Row> rows;
  for (std::int32_t k = 0; k < 4; ++k)
    rows.push_back(column_row(k, column_names[static_cast<std::size_t>(k)], "INTEGER", 4));
  return rows;
}
// Column 1 with a default (5 characters unless given), cardinality 120 and low and high values.
Row rich_column(const std::string& default_value = "12.50") {
  // Cells count from 0 here: 16 is the cardinality, 17 and 18 the low and high values, 19 and 20
  // the two cells of the default text.
  Row row = column_row(1, "A", "INTEGER", 4);
  row.cells[16] = num(120);
  row.cells[17] = txt("LOW");
  row.cells[18] = txt("HIGH");
  const auto d = nat(default_value);
  row.cells[19] = d[0];
  row.cells[20] = d[1];
  return row;
}
// The event name is the key, so the rows for INSERT and DELETE answer separate requests. The id is
// chosen by the caller so that a test can tell which row landed in which package entry.
Row trigger_row(std::string event, std::int32_t id) {
  Cells c;
  c << num(id) << num(30 + id) << txt("AFTER") << txt("ROW") << txt("NO") << txt("NO") << txt("YES") << num(1)
    << num(0);
  return {txt(std::move(event)), c.v};
}
// The rows form a chain keyed by the previous check's id: input 0 yields 41, input 41 yields 57,
// and no row answers 57. The reader walks it by feeding each id back in, for tables and domains
// alike.
std::vector<Row> check_rows() {
  Cells first;
  first << num(41);
  Cells second;
  second << num(57);
  return {{num(0), first.v}, {num(41), second.v}};
}

// Adds to the reader fixture the installation of whole tables, a lookup with a fresh status
// record, and views of what the caches hold.
class TableCacheTest : public ReadersTest {
 protected:
  // Loads statement n afresh into this thread's slot.
  std::int32_t reinstall(std::int32_t n, const Statement& s, const std::vector<Row>& rows) {
    // Clearing the slot lets a test that loops over cases replace the statement of the case
    // before. Statement numbers start at 1, so number 1 falls on stm_ddl_first itself.
    word(current_thr(), exec::thr::stm_ddl_first - 1 + n) = 0;
    return install(n, s, rows);
  }
  // The tables and sizes are matched by position, so sizes needs an entry for each table. The
  // index, trigger and check statements are not installed here; a table that counts any of those
  // needs them installed separately before its lookup.
  void install_tables(const std::vector<Table>& tables, const std::vector<std::array<std::int32_t, 6>>& sizes,
                      const std::vector<Row>& columns = plain_columns()) {
    std::vector<Row> rows;
    std::vector<Row> size_rows;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      rows.push_back(table_row(tables[k]));
      size_rows.push_back(sizes_row(tables[k].id, sizes[k]));
    }
    // The row limit grows with the number of tables: 20 tables get 20, while one to six tables
    // keep the default of 6.
    const auto max_rows = static_cast<std::int32_t>(std::max<std::size_t>(tables.size(), 6));
    reinstall(reader_statement::table, table_statement(max_rows), rows);
    reinstall(reader_statement::table_sizes, sizes_statement(max_rows), size_rows);
    reinstall(reader_statement::column, column_statement(), columns);
  }

  // Each call starts from a new status record, so an error of an earlier lookup cannot show up in
  // a later check. On success the caller holds one use and has to call release.
  std::int32_t lookup(std::int32_t id, std::array<std::int32_t, 2>* out = nullptr) {
    auto st = status();
    const std::int32_t p = ddtiplookup2_c(st.data(), id);
    if (out != nullptr) *out = st;
    return p;
  }
  // The default suits table packages. A domain package keeps its use count in another word, so its
  // release must pass dip::read_s.
  static void release(std::int32_t p, std::int32_t read_s = tip::read_s) {
    services::cacherelease::release_use(p, read_s);
  }
  // The offset is in bytes from the start of the package, as the _bo fields are, whereas the _wo
  // fields count words. The length is explicit because the names are stored back to back without
  // terminators.
  static std::string text(std::int32_t p, std::int32_t byte_offset, std::int32_t length) {
    const auto* b = reinterpret_cast<const char*>(&word(p, 0)) + byte_offset;
    return {b, b + length};
  }
  // The names of the package's name area after its header names.
  std::vector<std::int32_t> cached(std::int32_t field, std::int32_t id_word) const {
    std::vector<std::int32_t> found;
    for (const std::int32_t e : entries(field)) found.push_back(word(e, id_word));
    // Sorting makes the comparison independent of the order in which the cache links its entries.
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<std::int32_t> tips() const { return cached(exec::sys::tip_list, tip::tabid); }
};

// --- Table packages -------------------------------------------------------------------------

TEST_F(TableCacheTest, TableIdMinusOneAnswersZeroAndLeavesTheStatus) {
  // The 77 is a marker: had either lookup written a result, even 0 for success, it would be gone.
  auto st = status(77);
  EXPECT_EQ(ddtiplookup2_c(st.data(), -1), 0);
  EXPECT_EQ(st[0], 77);
  EXPECT_EQ(dddiplookup2_c(st.data(), -1), 0);
  EXPECT_EQ(st[0], 77);
  EXPECT_TRUE(tips().empty());
}

TEST_F(TableCacheTest, BaseTableColumnsNumberFromTheInternalKeyOrFromOne) {
  // Both tables read the same column rows, and the primary key id decides where they start. Table
  // 10 takes K, A and BB, 4 name bytes; table 11 takes A, BB and CCC, 6 name bytes, as the size
  // rows count.
  install_tables(
      {{.id = 10, .name = "T10", .columns = 3},
       {.id = 11, .name = "T11", .columns = 3, .primary_key = 55, .creator = std::nullopt}},
      {std::array<std::int32_t, 6>{4, 0, 0, 0, 0, 0}, std::array<std::int32_t, 6>{6, 0, 0, 0, 0, 0}});
  struct Case {
    std::int32_t id;
    std::int32_t first_column;
    std::string creator;
  };
  for (const Case& c : std::vector<Case>{{10, 0, "ALICE"}, {11, 1, ""}}) {
    const std::int32_t p = lookup(c.id);
    ASSERT_NE(p, 0) << c.id;
    // The header's 24 words and TIPTAB's 8 make 128 bytes, and each column entry of 18 words adds
    // 72, so with three columns the names begin at byte 344.
    const std::int32_t name_bo = 128 + 72 * 3;
    // The whole header is compared at once, so a stray value in a word that should be 0 is noticed
    // too. For table 10 the size is 344 + 10 + 4 + 96 = 454 bytes, for table 11, without a
    // creator, 344 + 5 + 6 + 96 = 451. The use count, word 22, is 0 because the lookup holds one
    // use.
    const std::vector<std::int32_t> header(&word(p, 0), &word(p, tip::header_words));
    const std::int32_t names = 2 + 3 + static_cast<std::int32_t>(c.creator.size());
    std::int32_t column_names_length = 0;
    for (std::int32_t k = 0; k < 3; ++k)
      column_names_length +=
          static_cast<std::int32_t>(column_names[static_cast<std::size_t>(c.first_column + k)].size());
    // Room for the low and high values of every column follows the names.
    const std::vector<std::int32_t> expected = {0,
                                                name_bo + names + column_names_length + 32 * 3,
                                                0,
                                                c.id,
                                                tip::type_base,
                                                24,
                                                0,
                                                3,
                                                32,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                0,
                                                name_bo,
                                                2,
                                                3,
                                                static_cast<std::int32_t>(c.creator.size()),
                                                0,
                                                0,
                                                0};
    EXPECT_EQ(header, expected) << c.id;
    EXPECT_EQ(word(p, 24 + tiptab::primary_key_id), c.first_column == 0 ? 0 : 55);
    EXPECT_EQ(word(p, 24 + tiptab::cardinality), -1);
    // The attribute is stored as the position of the catalog's letter in "NTL", counted from 1.
    EXPECT_EQ(word(p, 24 + tiptab::attribute), 2) << "T of NTL";
    EXPECT_EQ(text(p, name_bo, names), "S1T" + std::to_string(c.id) + c.creator);
    // The column names follow the schema, table and creator names directly. These columns have
    // neither defaults nor low and high values, so each name starts where the one before ended.
    std::int32_t at = name_bo + names;
    for (std::int32_t k = 0; k < 3; ++k) {
      const std::int32_t* e = &word(p, 32 + k * tipcol::words);
      const std::string& name = column_names[static_cast<std::size_t>(c.first_column + k)];
      EXPECT_EQ(e[tipcol::internal_key], c.first_column + k == 0 ? 1 : 0) << c.id << " " << k;
      EXPECT_EQ(e[tipcol::name_bo], at);
      EXPECT_EQ(text(p, at, e[tipcol::name_cc]), name);
      EXPECT_EQ(e[tipcol::name_hash], dstiphash1_c(reinterpret_cast<const std::uint8_t*>(name.data()), 0,
                                                   static_cast<std::int32_t>(name.size())));
      at += e[tipcol::name_cc];
    }
    // A hit takes a further use; the releases give both back.
    EXPECT_EQ(lookup(c.id), p);
    // The count runs downwards: 1 means unused, 0 one holder, and -1 two holders. The two releases
    // below take it back to 1.
    EXPECT_EQ(word(p, tip::read_s), -1);
    release(p);
    release(p);
    EXPECT_EQ(word(p, tip::read_s), 1);
  }
  // Releasing a package does not remove it; both stay in the cache for the next lookup.
  EXPECT_EQ(tips(), (std::vector<std::int32_t>{10, 11}));
}

TEST_F(TableCacheTest, ViewsTakeTheirFlagsAndTheirShorterHeader) {
  struct Case {
    std::string updatable, instead_of, check_option;
    std::int32_t view_updatable, with_check_option;
  };
  // INSTEAD OF matters only for an updatable view: NO with YES gives 0, YES with YES gives 2, YES
  // with NO gives 1. The check option is encoded separately, as 0 for NONE, -1 for CASCADED and 1
  // for PARTIAL.
  const std::vector<Case> cases = {
      {"NO", "YES", "NONE", 0, 0}, {"YES", "YES", "CASCADED", 2, -1}, {"YES", "NO", "PARTIAL", 1, 1}};
  std::vector<Table> tables;
  std::vector<std::array<std::int32_t, 6>> sizes;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    tables.push_back({.id = 20 + static_cast<std::int32_t>(k),
                      .name = "V",
                      .columns = 1,
                      .view = true,
                      .updatable = c.updatable,
                      .instead_of = c.instead_of,
                      .check_option = c.check_option});
    sizes.push_back({1, 0, 0, 0, 0, 0});
  }
  install_tables(tables, sizes);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::int32_t p = lookup(20 + static_cast<std::int32_t>(k));
    ASSERT_NE(p, 0);
    EXPECT_EQ(word(p, tip::type), tip::type_view);
    // A view has no TIPTAB, so that offset is 0 and a 4-word TIPVIE takes its place at word 24.
    // The columns then start at word 28, and the names at byte 4 x 28 + 72 = 184 for the single
    // column.
    EXPECT_EQ(word(p, tip::tiptab_wo), 0);
    EXPECT_EQ(word(p, tip::tipvie_wo), 24);
    EXPECT_EQ(word(p, tip::tipcol_wo), 28);
    EXPECT_EQ(word(p, tip::name_bo), 112 + 72);
    EXPECT_EQ(word(p, 24 + tipvie::view_updatable), cases[k].view_updatable) << k;
    EXPECT_EQ(word(p, 24 + tipvie::with_check_option), cases[k].with_check_option) << k;
    EXPECT_EQ(word(p, 28 + tipcol::internal_key), 0) << "a view's columns number from 1";
    release(p);
  }
}

// Indexes, triggers, checks, a default and low and high values: every area in its place.
TEST_F(TableCacheTest, FullPackageLaysOutEveryArea) {
  std::vector<Row> columns = plain_columns();
  columns[1] = rich_column();
  // The sizes count 3 name bytes (A and BB), 5 default characters, 2 indexes, 3 index column
  // entries, 2 checks and 32 bytes of low and high values. Three entries are needed for two
  // delivered index rows because the secondary index also receives the primary key's column.
  install_tables({{.id = 30,
                   .name = "T30",
                   .columns = 2,
                   .primary_key = 77,
                   .check = true,
                   .triggers = {1, 0, 1},
                   .creator = "BOB"}},
                 {std::array<std::int32_t, 6>{3, 5, 2, 3, 2, 32}}, columns);
  Statement indexes = index_statement();
  indexes.max_rows = 2;
  reinstall(reader_statement::indexes, indexes,
            {index_row("P", 77, 1, 4, "A", std::nullopt, 1, 4),
             index_row("S", 602, 2, 4, "A", std::nullopt, 1, 4)});
  reinstall(reader_statement::triggers, trigger_statement(),
            {trigger_row("INSERT", 1), trigger_row("DELETE", 2)});
  reinstall(reader_statement::next_check, check_statement(), check_rows());

  const std::int32_t p = lookup(30);
  ASSERT_NE(p, 0);
  // Words: header 24, TIPTAB 8, columns 2 x 18 from 32, indexes from 68 (9 + 3 + 9 + 2 x 3 of
  // the three counted index column entries), triggers from 95 (2 x 12), checks from 119
  // (2 x 3), names from byte 4 x 125.
  EXPECT_EQ(word(p, tip::tipind_wo), 68);
  EXPECT_EQ(word(p, tip::tipind_cnt), 2);
  EXPECT_EQ(word(p, 68 + tipind::index_type), tipind::primary_key);
  // The second index starts at word 80: the first one's 9 words and its single 3-word column entry
  // follow word 68.
  EXPECT_EQ(word(p, 80 + tipind::column_cnt), 2) << "the primary key's column appended";
  EXPECT_EQ(word(p, tip::tiptrg_wo), 95);
  EXPECT_EQ((std::array<std::int32_t, 3>{word(p, 13), word(p, 14), word(p, 15)}),
            (std::array<std::int32_t, 3>{1, 0, 1}));
  EXPECT_EQ(word(p, 95 + tiptrg::event), 1);
  EXPECT_EQ(word(p, 95 + tiptrg::id), 1);
  // The trigger entries are packed without a gap for the event whose count is 0, so the DELETE
  // trigger directly follows the INSERT trigger, 12 words further on.
  EXPECT_EQ(word(p, 107 + tiptrg::event), 3);
  EXPECT_EQ(word(p, 107 + tiptrg::id), 2);
  EXPECT_EQ(word(p, tip::tipchk_wo), 119);
  EXPECT_EQ(word(p, tip::tipchk_cnt), 2);
  EXPECT_EQ(word(p, 119 + check_entry::id), 41);
  EXPECT_EQ(word(p, 122 + check_entry::id), 57);
  EXPECT_EQ(word(p, 24 + tiptab::check_clause), 1);
  const std::int32_t name_bo = 4 * 125;
  EXPECT_EQ(word(p, tip::name_bo), name_bo);
  EXPECT_EQ(text(p, name_bo, 8), "S1T30BOB");
  const std::int32_t* a = &word(p, 32);
  const std::int32_t at = name_bo + 8;
  // Within a column the order is default, name, low and high values. The default's length is
  // counted in characters but stored at 3 bytes each, so 5 characters take 15 bytes and the name A
  // begins at offset 15.
  EXPECT_EQ(a[tipcol::default_bo], at);
  EXPECT_EQ(a[tipcol::default_cc], 5);
  const auto d = national("12.50");
  EXPECT_EQ(text(p, at, 15), std::string(d.begin(), d.end()));
  EXPECT_EQ(a[tipcol::name_bo], at + 15);
  // The low and high values take 16 bytes each right behind the one-byte name, so they begin at
  // offsets 16 and 32 from the start of the column's text.
  EXPECT_EQ(a[tipcol::lowhigh_bo], at + 16);
  EXPECT_EQ(text(p, at + 16, 3), "LOW");
  EXPECT_EQ(text(p, at + 32, 4), "HIGH");
  const std::int32_t* bb = &word(p, 32 + tipcol::words);
  EXPECT_EQ(bb[tipcol::default_cc], 0);
  EXPECT_EQ(text(p, bb[tipcol::name_bo], 2), "BB");
  // BB has no statistics and stores no values, yet the size still includes 32 bytes for it. The
  // size is an upper bound for the variable part, not the exact end of the text.
  EXPECT_EQ(word(p, tip::tipsize), bb[tipcol::name_bo] + 2 + 32) << "room for BB's low and high values";
  release(p);
}

// The table statement's refusals, a catalog that delivers fewer rows than it counted, and one
// that delivers more than the package was sized for: no package, nothing left allocated.
TEST_F(TableCacheTest, IncompleteOrOversizedTablesLeaveNoPackage) {
  // Each case breaks one agreement between the statements. end_code is what the table statement
  // reports when it finds no row: 1 ends as status 2, while -19123 passes through as it is.
  struct Case {
    std::string what;
    Table table;
    std::array<std::int32_t, 6> sizes;
    std::int32_t end_code = 1;
    bool table_row = true;
    std::vector<Row> columns = plain_columns();
    std::vector<Row> index_rows = {};
    std::int32_t status;
  };
  // Each overrun is longer than the room kept for low and high values, which the columns
  // without statistics leave free.
  std::vector<Row> long_default = plain_columns();
  // Thirty characters take 90 bytes, more than the 64 bytes that two columns reserve for low and
  // high values. A shorter default could fit into that spare room and would not show the overrun.
  long_default[1] = rich_column(std::string(30, '7'));
  std::vector<Row> long_name = plain_columns();
  // The size row counts 2 bytes for BB, so this name exceeds it by 98 bytes, again more than the
  // 64 in reserve.
  long_name[2] = column_row(2, std::string(100, 'B'), "INTEGER", 4);
  const std::vector<Case> cases = {
      {"no such table", {.id = 40, .name = "T"}, {2, 0, 0, 0, 0, 0}, 1, false, plain_columns(), {}, 2},
      {"the statement's own refusal",
       {.id = 40, .name = "T"},
       {2, 0, 0, 0, 0, 0},
       -19123,
       false,
       plain_columns(),
       {},
       -19123},
      {"fewer trigger rows than counted",
       {.id = 40, .name = "T", .triggers = {2, 0, 0}},
       {2, 0, 0, 0, 0, 0},
       1,
       true,
       plain_columns(),
       {},
       -19123},
      {"a table row without its column count",
       {.id = 40, .name = "T", .columns = -1},
       {2, 0, 0, 0, 0, 0},
       1,
       true,
       plain_columns(),
       {},
       -19123},
      {"fewer columns than counted",
       {.id = 40, .name = "T", .columns = 5},
       {2, 0, 0, 0, 0, 0},
       1,
       true,
       plain_columns(),
       {},
       -19123},
      {"a default not counted",
       {.id = 40, .name = "T", .primary_key = 9},
       {3, 0, 0, 0, 0, 32},
       1,
       true,
       long_default,
       {},
       -19123},
      {"a longer column name",
       {.id = 40, .name = "T", .primary_key = 9},
       {3, 0, 0, 0, 0, 0},
       1,
       true,
       long_name,
       {},
       -19123},
      {"more index columns than counted",
       {.id = 40, .name = "T"},
       {2, 0, 1, 1, 0, 0},
       1,
       true,
       plain_columns(),
       {index_row("S", 602, 1, 4, "A", std::nullopt, 2, 8),
        index_row("S", 602, 2, 4, "A", std::nullopt, 2, 8)},
       -19123},
  };
  for (const Case& c : cases) {
    reinstall(reader_statement::table, table_statement(6, c.end_code),
              c.table_row ? std::vector<Row>{table_row(c.table)} : std::vector<Row>{});
    reinstall(reader_statement::table_sizes, sizes_statement(), {sizes_row(40, c.sizes)});
    reinstall(reader_statement::column, column_statement(), c.columns);
    Statement indexes = index_statement();
    // The row limit equals the number of index rows delivered, with 1 as the minimum for the cases
    // that have none. Those cases install a placeholder row, and their size rows count no indexes.
    indexes.max_rows = std::max<std::int32_t>(1, static_cast<std::int32_t>(c.index_rows.size()));
    reinstall(reader_statement::indexes, indexes,
              c.index_rows.empty() ? std::vector<Row>{index_row("X", 1, 1, 4, "A", std::nullopt, 1, 4)}
                                   : c.index_rows);
    reinstall(reader_statement::triggers, trigger_statement(), {trigger_row("INSERT", 1)});
    // The session's error record outlives a lookup, so it is cleared for each case; otherwise the
    // values left by the previous refusal would satisfy the checks below.
    word(usr_, exec::usr_block::rvec_rcode) = 0;
    word(usr_, exec::usr_block::rvec_pc) = 0;
    word(usr_, exec::usr_block::rvec_bitvec) = 0;
    // Measured after the statements are installed, so the comparison covers just what the lookup
    // allocates and frees.
    const std::int64_t before = leaked();
    std::array<std::int32_t, 2> st{};
    EXPECT_EQ(lookup(40, &st), 0) << c.what;
    EXPECT_EQ(st[0], c.status) << c.what;
    EXPECT_EQ(leaked(), before) << c.what << ": the record is freed";
    EXPECT_TRUE(tips().empty()) << c.what;
    if (c.status == -19123) {
      // The error record names the table that failed through its id.
      EXPECT_EQ(word(usr_, exec::usr_block::rvec_pc), 40) << c.what;
      EXPECT_EQ(word(usr_, exec::usr_block::rvec_bitvec), 16) << c.what;
      EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), -19123) << c.what << ": the message has its code";
    }
  }
}

// Statistics are BIGINT in the catalog and a word in the package: a count beyond a word
// loads as the largest word, NULL as -1, and only a negative count refuses the table.
TEST_F(TableCacheTest, StatisticsBeyondAWordLoadAsTheLargestWord) {
  constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::string what;
    Cell table, column, index;
    std::array<std::int32_t, 3> cardinality;  // TIPTAB, the column's TIPCOL, TIPIND
    std::int32_t status = 0;
  };
  // The largest word itself must come through unchanged, and one more, two to the 31st, is the
  // first value that is cut to it. The refusals differ in their code: a negative table count gives
  // the package error, a negative column or index count the reader's own code.
  const std::vector<Case> cases = {
      {"unknown", null(), null(), null(), {-1, -1, -1}},
      {"within a word", num(0), num(7), num(largest), {0, 7, largest}},
      {"two to the 31st",
       num(std::int64_t{1} << 31),
       num(std::int64_t{1} << 31),
       num(std::int64_t{1} << 31),
       {largest, largest, largest}},
      {"ten digits", num(9'999'999'999), num(9'999'999'999), num(9'999'999'999), {largest, largest, largest}},
      {"a negative table count", num(-2), num(7), num(7), {}, -19123},
      {"a negative column count", num(7), num(-2), num(7), {}, reader_code::inconsistent},
      {"a negative index count", num(7), num(7), num(-2), {}, reader_code::inconsistent},
  };
  for (const Case& c : cases) {
    std::vector<Row> columns = plain_columns();
    columns[1].cells[16] = c.column;
    columns[1].cells[17] = txt("L");
    columns[1].cells[18] = txt("H");
    // With the internal key as column 0, column A is the second entry, so its cardinality is read
    // one TIPCOL further on than word 32.
    install_tables({{.id = 50, .name = "T50", .cardinality = c.table}},
                   {std::array<std::int32_t, 6>{3, 0, 1, 1, 0, 32}}, columns);
    Row index = index_row("S", 602, 1, 4, "A", std::nullopt, 1, 4);
    index.cells[13] = c.index;
    Statement indexes = index_statement();
    indexes.max_rows = 1;
    reinstall(reader_statement::indexes, indexes, {index});
    const std::int64_t before = leaked();
    std::array<std::int32_t, 2> st{};
    const std::int32_t p = lookup(50, &st);
    EXPECT_EQ(st[0], c.status) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(p, 0) << c.what;
      EXPECT_EQ(leaked(), before) << c.what;
      // A refused table leaves nothing to release or unload.
      continue;
    }
    ASSERT_NE(p, 0) << c.what;
    EXPECT_EQ((std::array<std::int32_t, 3>{word(p, 24 + tiptab::cardinality),
                                           word(p, 32 + tipcol::words + tipcol::cardinality),
                                           word(p, word(p, tip::tipind_wo) + tipind::cardinality)}),
              c.cardinality)
        << c.what;
    release(p);
    // The next case uses the same table id. Without this unload its lookup would hit the package
    // of this case and never read the new rows.
    dstipunload2_c(50);
  }
}

// Statistics over a column whose values are all NULL keep a cardinality with a NULL low or
// high value, which the size statement does not count: the package loads, with the NULL
// values as zero bytes; a column without statistics keeps no values even when it has some.
TEST_F(TableCacheTest, LowAndHighValuesFollowTheCardinality) {
  struct Case {
    std::string what;
    Cell cardinality, low, high;
    std::int32_t counted;  // the size statement's low and high bytes
    std::string values;    // the 32 bytes kept, empty when none
  };
  const std::string none(16, '\0');
  // The values occupy 16 bytes, so LOW is followed by 13 blanks; a value must not be longer than
  // 16. A NULL is told apart by its zero bytes.
  const auto padded = [](std::string v) { return v + std::string(16 - v.size(), ' '); };  // CHAR values
  // Two cases deliver values that the size row does not count. They still fit, because the package
  // reserves 32 bytes per column whatever that count says. A cardinality of 0 is treated like a
  // missing one.
  const std::vector<Case> cases = {
      {"both values NULL", num(1), null(), null(), 0, none + none},
      {"a NULL low value", num(3), null(), txt("HIGH"), 0, none + padded("HIGH")},
      {"both values present", num(3), txt("LOW"), txt("HIGH"), 32, padded("LOW") + padded("HIGH")},
      {"values the size statement missed", num(3), txt("LOW"), txt("HIGH"), 0,
       padded("LOW") + padded("HIGH")},
      {"no statistics", null(), txt("LOW"), txt("HIGH"), 32, ""},
      {"a cardinality of 0", num(0), txt("LOW"), txt("HIGH"), 32, ""},
  };
  for (const Case& c : cases) {
    std::vector<Row> columns = plain_columns();
    columns[1].cells[16] = c.cardinality;
    columns[1].cells[17] = c.low;
    columns[1].cells[18] = c.high;
    install_tables({{.id = 51, .name = "T51", .columns = 3, .primary_key = 9}},
                   {std::array<std::int32_t, 6>{6, 0, 0, 0, 0, c.counted}}, columns);
    std::array<std::int32_t, 2> st{};
    const std::int32_t p = lookup(51, &st);
    ASSERT_NE(p, 0) << c.what << ": status " << st[0];
    const std::int32_t* a = &word(p, 32);
    if (c.values.empty()) {
      // Offset 0 marks a column without stored values; no text can lie there, since the header
      // does.
      EXPECT_EQ(a[tipcol::lowhigh_bo], 0) << c.what;
    } else {
      EXPECT_EQ(a[tipcol::lowhigh_bo], a[tipcol::name_bo] + a[tipcol::name_cc]) << c.what;
      EXPECT_EQ(text(p, a[tipcol::lowhigh_bo], 32), c.values) << c.what;
    }
    // The next column's name follows in its place.
    const std::int32_t* bb = &word(p, 32 + tipcol::words);
    // This catches a column that reserves its 32 bytes without using them, or uses them without
    // moving on: BB would then be read from the wrong place.
    EXPECT_EQ(text(p, bb[tipcol::name_bo], 2), "BB") << c.what;
    release(p);
    dstipunload2_c(51);
  }
}

// Two threads that both miss build a package each; the later insertion takes the first one.
TEST_F(TableCacheTest, ASecondBuildOfTheSameTableTakesTheCachedPackage) {
  install_tables({{.id = 10, .name = "T10"}}, {std::array<std::int32_t, 6>{2, 0, 0, 0, 0, 0}});
  auto st = status();
  // Calling the build directly skips the search of the cache, so two calls in a row reproduce on
  // one thread what two racing lookups would do.
  const std::int32_t first = ddtipload2_c(st.data(), 10);
  ASSERT_NE(first, 0);
  const std::int64_t before = leaked();
  EXPECT_EQ(ddtipload2_c(st.data(), 10), first);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(leaked(), before) << "the second record is freed";
  EXPECT_EQ(word(first, tip::read_s), -1) << "both builders hold the one package";
  EXPECT_EQ(tips(), (std::vector<std::int32_t>{10}));
  release(first);
  release(first);
}

// --- Release while held, and many threads ---------------------------------------------------

TEST_F(TableCacheTest, UnloadWaitsForTheHolderWhileALookupBuildsAnew) {
  install_tables({{.id = 10, .name = "T10"}}, {std::array<std::int32_t, 6>{2, 0, 0, 0, 0, 0}});
  const std::int32_t held = lookup(10);
  ASSERT_NE(held, 0);
  std::atomic<bool> released{false};
  std::atomic<bool> done{false};
  std::thread remover([&] {
    // The unload runs on a thread of its own because it blocks until the last use is given back;
    // on this thread, which holds that use, it would wait forever.
    attach_thread();
    dstipunload2_c(10);
    EXPECT_TRUE(released.load()) << "freed while held";
    done = true;
    detach_thread();
  });
  // The unload unlinks the package before it waits, and the emptied list is the sign that it got
  // that far. The loop allows it 400 steps of 5 ms, about two seconds.
  for (int k = 0; k < 400 && !tips().empty(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(tips().empty()) << "unlinked at once";
  // The old package is no longer found, so this lookup builds a second one while the first is
  // still allocated. The two addresses must therefore differ.
  const std::int32_t fresh = lookup(10);
  ASSERT_NE(fresh, 0);
  EXPECT_NE(fresh, held);
  release(fresh);
  EXPECT_FALSE(done.load());
  // The held package stays readable after it has left the cache.
  EXPECT_EQ(word(held, tip::tabid), 10);
  // The flag has to be set before the release: the remover may continue the moment the use is
  // given back, and it then checks the flag.
  released = true;
  release(held);
  remover.join();
  EXPECT_TRUE(done.load());
  // What remains is the newer package; the unload frees the one it unlinked and leaves a later
  // build of the same table alone.
  EXPECT_EQ(tips(), (std::vector<std::int32_t>{10}));
}

// Eight threads look up, hold, release and unload the packages of 20 tables at once. A package
// freed while held would be reused for another table or fail its contents.
TEST_F(TableCacheTest, EightThreadsShareAndReleaseTwentyTables) {
  constexpr std::int32_t tables = 20;
  std::vector<Table> defs;
  std::vector<std::array<std::int32_t, 6>> sizes;
  for (std::int32_t id = 1; id <= tables; ++id) {
    defs.push_back({.id = id, .name = "T" + std::to_string(id)});
    sizes.push_back({2, 0, 0, 0, 0, 0});
  }
  install_tables(defs, sizes);
  // The workers only count failures, and the main thread checks the total after the joins.
  std::atomic<std::int32_t> failures{0};
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::int32_t thr = attach_thread();
      const std::int32_t session = thr + exec::thr::usr_start;
      // A build reads through the statements of its own thread, so each worker loads them for its
      // session. Three are enough, as these tables have no indexes, triggers or checks.
      for (const std::int32_t n :
           {reader_statement::table, reader_statement::table_sizes, reader_statement::column}) {
        load_here(n, session);
      }
      for (std::int32_t round = 0; round < 12; ++round) {
        for (std::int32_t k = 0; k < tables; ++k) {
          // Each thread walks the 20 tables from another start, thread 0 from id 1 and thread 1
          // from id 4, so that threads meet on the same packages at different stages of use.
          const std::int32_t id = 1 + (k + t * 3) % tables;
          std::int32_t st[2] = {0, session};
          const std::int32_t p = ddtiplookup2_c(st, id);
          if (p == 0) {
            ++failures;
            continue;
          }
          const std::string name = "S1T" + std::to_string(id) + "ALICE";
          // The package is inspected three times with a yield between, which gives other threads
          // the chance to unload it while it is held. The use count is read atomically because
          // others change it meanwhile; a value above 0 would mean that this thread's own use was
          // lost.
          const bool intact = [&] {
            for (int look = 0; look < 3; ++look) {
              if (word(p, tip::tabid) != id ||
                  text(p, word(p, tip::name_bo), static_cast<std::int32_t>(name.size())) != name ||
                  std::atomic_ref<std::int32_t>(word(p, tip::read_s)).load() > 0) {
                return false;
              }
              std::this_thread::yield();
            }
            return true;
          }();
          if (!intact) ++failures;
          release(p);
          // The unload follows the release, since a thread that still held the package would wait
          // for itself. The remainder spreads the unloads over different tables from round to
          // round.
          if ((round + k + t) % 7 == 0) dstipunload2_c(id);
        }
        // Thread 0 clears the cache in rounds 3, 7 and 11, and thread 1 calls the same routine
        // with 10 in rounds 4 and 9, so bulk removal also competes with single unloads and
        // lookups.
        if (t == 0 && round % 4 == 3) dstipfreeall2_c(0);
        if (t == 1 && round % 5 == 4) dstipfreeall2_c(tables / 2);
      }
      detach_thread();
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // With the threads gone, a count below 1 would mean a missing release, and the clearing of the
  // cache that follows would wait for it.
  for (const std::int32_t p : entries(exec::sys::tip_list))
    EXPECT_EQ(word(p, tip::read_s), 1) << "no use left over";
  dstipfreeall2_c(0);
  EXPECT_TRUE(tips().empty());
}

// --- Name index ----------------------------------------------------------------------------

TEST_F(TableCacheTest, NameIndexMatchesExactlyAndKeepsTheFirstOfAHash) {
  const auto put = [this](std::int32_t id, std::string_view schema, std::string_view name,
                          std::int32_t kind) {
    // The status starts at -7 so that the 0 expected afterwards must have been written by the
    // load, including the load that finds its hash already taken.
    auto st = status(-7);
    ddtixload2_c(st.data(), id, reinterpret_cast<const std::uint8_t*>(schema.data()), 0,
                 static_cast<std::int32_t>(schema.size()), reinterpret_cast<const std::uint8_t*>(name.data()),
                 0, static_cast<std::int32_t>(name.size()), kind);
    EXPECT_EQ(st[0], 0);
  };
  const auto get = [](std::string_view schema, std::string_view name, std::int32_t kind) {
    return ddtixlookup2_c(
        reinterpret_cast<const std::uint8_t*>(schema.data()), 0, static_cast<std::int32_t>(schema.size()),
        reinterpret_cast<const std::uint8_t*>(name.data()), 0, static_cast<std::int32_t>(name.size()), kind);
  };
  put(10, "S1", "Aa", tix::kind_table);
  // The load reports success although nothing is entered, so a caller cannot conclude from status
  // 0 that a lookup will find the name.
  put(11, "S1", "BB", tix::kind_table);  // the same hash as "Aa": left out
  put(12, "S\xE4", "T", tix::kind_table);
  struct Case {
    std::string_view schema, name;
    std::int32_t kind, id;
  };
  // The misses each differ from an entry in one respect: the kind, the name behind an equal hash,
  // the split between schema and name ("S" with "1Aa" joins to the same text as "S1" with "Aa"),
  // or a single byte above 127.
  for (const Case& c : std::vector<Case>{{"S1", "Aa", 20, 10},
                                         {"S1", "Aa", 21, 0},
                                         {"S1", "BB", 20, 0},
                                         {"S", "1Aa", 20, 0},
                                         {"S\xE4", "T", 20, 12},
                                         {"S\xE5", "T", 20, 0}}) {
    EXPECT_EQ(get(c.schema, c.name, c.kind), c.id) << c.schema << "." << c.name << " " << c.kind;
  }
  EXPECT_EQ(cached(exec::sys::tix_list, tix::objid), (std::vector<std::int32_t>{10, 12}));
}

// --- Domain packages -----------------------------------------------------------------------

TEST_F(TableCacheTest, DomainPackageAndMissingDomain) {
  // The cells follow the domain statement's outputs; names and the default text take two cells
  // each.
  Cells c;
  c << var("SALES") << var("MONEY") << num(9) << txt("DECIMAL") << null() << null() << num(12) << num(2)
    << null() << null() << txt("YES") << nat("0") << num(7) << var("ALICE");
  install(reader_statement::domain, domain_statement(), {{num(30), c.v}});
  install(reader_statement::next_check, check_statement(), check_rows());
  auto st = status();
  const std::int32_t p = dddiplookup2_c(st.data(), 30);
  ASSERT_NE(p, 0);
  const std::vector<std::int32_t> header(&word(p, 0), &word(p, dip::header_words));
  // The header is 18 words, 72 bytes, and the two check entries take 3 words each, so the names
  // start at byte 96. With 15 name bytes and a one-character default of 3 bytes, the package is
  // 114 bytes long.
  const std::int32_t name_bo = 72 + 2 * 12;
  const std::vector<std::int32_t> expected = {
      0, name_bo + 15 + 3, 30, typecodes::decimal, 12, 2, 9, 2, 7, name_bo, 5, 5, 5, name_bo + 15, 1, 0, 0,
      0};
  EXPECT_EQ(header, expected);
  EXPECT_EQ(word(p, dip::first_dipdom + check_entry::id), 41);
  EXPECT_EQ(word(p, dip::first_dipdom + check_entry::words + check_entry::id), 57);
  EXPECT_EQ(text(p, name_bo, 15), "SALESMONEYALICE");
  // The second lookup is a hit on the same package, so two uses are held and two releases follow.
  EXPECT_EQ(dddiplookup2_c(st.data(), 30), p);
  release(p, dip::read_s);
  release(p, dip::read_s);

  const std::int64_t before = leaked();
  // No row has the key 31. Unlike a missing table, which gives status 2, a missing domain is
  // reported as a failed load, with the id in the error record.
  EXPECT_EQ(dddiplookup2_c(st.data(), 31), 0);
  EXPECT_EQ(st[0], -19124);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_rcode), -19124);
  EXPECT_EQ(word(usr_, exec::usr_block::rvec_pc), 31);
  EXPECT_EQ(leaked(), before);
  dsdipunload2_c(30);
  EXPECT_TRUE(entries(exec::sys::dip_list).empty());
}

}  // namespace
}  // namespace tavik::dictionary
