/*
 * Runs the catalog adapters against an in-memory dictionary and checks the statuses, converted
 * descriptions, cached columns and recorded references they give back. The fixture resets the
 * compile context and installs the fake's readers before a test body starts; small helpers then
 * build name buffers and decode the word arrays the adapters fill. Output variables are mostly
 * preset to odd values, so that a word left alone can be told from one written as zero. Reader
 * call counts show whether the catalog or the cache answered, and pool counters show whether
 * scratch memory was returned. Cache, reference chain and counters persist within a test, so the
 * order of lookups matters.
 */
#include "compiler/front/dictionary/dictionary_adapters.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"
#include "compiler/front/workspace/diagnostics.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::compiler {
namespace {

namespace col = column_description;
namespace tab = table_description;

// Output buffers are filled with this before a call. A description word that still holds it
// afterwards was not written, which a zero fill could not show.
constexpr std::int32_t stale_word = 0x5A5A5A5A;

using Names = std::array<std::uint8_t, name_buffer::size_bytes>;

// The buffer starts as zeros, so both names end in a zero byte without one being copied. Lengths
// are not checked: each name must be shorter than its field. An empty schema leaves that field
// empty, which makes the adapter search the path.
Names names_of(std::string_view schema, std::string_view name) {
  Names n{};
  std::memcpy(n.data() + name_buffer::schema_byte, schema.data(), schema.size());
  std::memcpy(n.data() + name_buffer::name_byte, name.data(), name.size());
  return n;
}

// Reads up to the first zero byte, so after a lookup it also depends on the adapter having
// terminated the name it wrote back.
std::string schema_of(const Names& n) {
  return reinterpret_cast<const char*>(n.data() + name_buffer::schema_byte);
}
std::string name_of(const Names& n) {
  return reinterpret_cast<const char*>(n.data() + name_buffer::name_byte);
}

// The double occupies two consecutive 32-bit words and may start on one that is not aligned for a
// double, so it is copied out rather than read through a cast pointer.
double double_at(const std::vector<std::int32_t>& d, std::int32_t word) {
  double v;
  std::memcpy(&v, d.data() + word, sizeof v);
  return v;
}

// Takes the length from the caller because default values may contain zero bytes, as those of
// LABEL and FLAGS do; a zero-terminated read would cut them short.
std::string default_bytes(const std::vector<std::int32_t>& d, std::int32_t length) {
  return {reinterpret_cast<const char*>(d.data() + col::default_value), static_cast<std::size_t>(length)};
}

// For defaults whose length word is below 1 but which keep their text, such as CURRENT_DATE with
// code -3. Do not use it when no text was written: the stale fill contains no zero byte, so the
// read would not stop inside it.
std::string default_text(const std::vector<std::int32_t>& d) {
  return reinterpret_cast<const char*>(d.data() + col::default_value);
}

// Shared fixture: a compile context in a known state, a private fake catalog, and helpers that
// look up a column or list the recorded references. A test changes the context's fields directly
// to move to another kind of statement.
class AdapterTest : public testing::ContextFixture {
 protected:
  // The base set-up runs first because the lines after it overwrite parts of the context. An empty
  // cache and an empty chain are what the call counts and reference lists in the tests start from.
  void SetUp() override {
    ContextFixture::SetUp();
    for (auto& slot : c.column_cache) slot.table_id = column_slot_free;
    c.column_cache_next = 0;
    c.referenced_objects = 0;
    c.dictionary_option = 0;
    c.compile_mode = mode_normal;
    c.schema_definition_open = 0;
    c.statement_type = statement_type::query_read_only;
    // The pool counts into this array from here on. The tests read word 0 as the blocks still
    // allocated and word 2 as a sign that the pool was used.
    c.pool.stats = pool_stats_.data();
    fake_.install();
  }

  // Looks up by name when the ordinal is -1, otherwise by ordinal with an empty name. The name is
  // passed with its length and need not be zero-terminated. The whole description is returned,
  // stale words included, so callers can check what was left unwritten.
  std::vector<std::int32_t> column(std::int32_t table, std::string_view name, std::int32_t* status,
                                   std::int32_t ordinal = -1) {
    std::vector<std::int32_t> d(col::words, stale_word);
    qqddca(&c, table, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
           static_cast<std::int32_t>(name.size()), ordinal, d.data(), status);
    return d;
  }

  // For lookups that must succeed. Status starts at -99, so an adapter that returned without
  // setting it would fail here too.
  std::vector<std::int32_t> column(std::int32_t table, std::string_view name) {
    std::int32_t status = -99;
    auto d = column(table, name, &status);
    EXPECT_EQ(status, 0) << name;
    return d;
  }

  // The referenced-object chain as (id, kind, name) triples.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> references() {
    std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> out;
    // Records are linked by offsets into the context's storage, and offset 0 ends the chain. That
    // is why a test can empty the chain by setting its head to 0. The result keeps chain order,
    // which the comparisons rely on.
    for (std::int32_t r = c.referenced_objects; r != 0; r = word(r, object_ref::next)) {
      out.emplace_back(word(r, object_ref::id), word(r, object_ref::kind),
                       reinterpret_cast<const char*>(bytes(r + object_ref::name_byte)));
    }
    return out;
  }

  // Zero after a lookup means that each block taken from the pool was given back, on failing paths
  // as well as successful ones.
  std::int32_t live_blocks() const { return pool_stats_[0]; }

  std::array<std::int32_t, 4> pool_stats_{};
  // GoogleTest builds a new fixture object for each test, so a test may add columns to this
  // catalog without affecting the others.
  fake::FakeDictionary fake_{fake::fixture()};
};

// --- Reader table -------------------------------------------------------------------------

// A catalog whose every reader fails with this code.
constexpr std::int32_t catalog_failure = -19075;
// One template serves reader slots of different signatures: the status pointer comes first and the
// remaining parameter types are deduced from the slot. It sets the code and nothing else, so
// whatever else changes in an output was changed by the adapter.
template <class... Rest>
void failing(std::int32_t* status, Rest...) {
  status[reader::status::code] = catalog_failure;
}

TEST_F(AdapterTest, AReaderFailureComesBackThroughEveryKindOfAdapter) {
  // The table is filled by position, so the single entry carried over from the installed readers
  // has to stay in its own slot. Adding or reordering readers means changing this list as well.
  install_readers({failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, failing,
                   failing, dictionary_readers().ddipv1_c,
                   failing});
  Names n = names_of("", "T1");
  std::int32_t kind = 0, status = 0;
  std::array<std::int32_t, tab::words> table{};
  qqddta(&c, n.data(), &kind, table.data(), &status, 0);
  EXPECT_EQ(status, catalog_failure);
  EXPECT_EQ(name_of(n), "T1");

  column(1001, "ID", &status);
  EXPECT_EQ(status, catalog_failure);

  // The count is both the number wanted and the place where a failure is reported, so the 5 must
  // be replaced by the negative code.
  std::int32_t count = 5;
  std::array<std::int32_t, index_list_entry::words * 5> entries{};
  qqddci(&c, 1001, entries.data(), 0, &count);
  EXPECT_EQ(count, catalog_failure);

  // This adapter has no status parameter: a failure looks like a collation that was not found,
  // with identifier 0 in place of the 77.
  std::array<std::int32_t, 1> collation{77};
  qqddcl(&c, n.data(), collation.data());
  EXPECT_EQ(collation[0], 0);

  std::int32_t named = 0;
  constexpr std::array<std::uint8_t, 1> column_a{'A'};
  qqddtc(&c, 7, 1001, column_a.data(), 1, &named);
  EXPECT_EQ(named, catalog_failure);
  // Zero calls on the fake prove that the failures came from the replaced readers and that the
  // entry carried over was not reached either.
  EXPECT_EQ(fake_.total_calls(), 0);
  EXPECT_EQ(live_blocks(), 0);
}

// --- Tables ---------------------------------------------------------------------------------

TEST_F(AdapterTest, TableLookupResolvesNamesAndShapesTheDescription) {
  // Each row gives the lookup, then the expected status, kind, resolved schema and complete
  // description. The two T2 rows differ only in the no_statistics flag: with 0 the cardinality is
  // 500 and the next word 5000, with 1 they are 2 and 2048.
  struct Case {
    const char* schema;
    const char* name;
    std::int32_t no_statistics;
    std::int32_t status, kind;
    const char* resolved_schema;
    std::array<std::int32_t, tab::words> expected;
  };
  // id, upd, wco, check, card, st1, st0, st2, keylen, pkcnt, reclen, lid, attr, ins, upd, del, pkid
  const Case cases[] = {
      // Cardinality 1 becomes 2; no statistics are stored, so the floors apply.
      {"", "T1", 0, 0, 1, "APP", {1001, 0, 0, 1, 2, 2048, 2048, -1, 4, 1, 64, 5, 3, 2, 0, 1, 1001}},
      // Statistics read: the cardinality outside 10..2000 is replaced, small words raised.
      {"", "T2", 0, 0, 1, "APP", {1002, 0, 0, 0, 500, 5000, 2048, 3, 4, 1, 12, 5, 0, 0, 0, 0, 1002}},
      // Without statistics cardinality 0 becomes 2.
      {"", "T2", 1, 0, 1, "APP", {1002, 0, 0, 0, 2, 2048, 2048, -1, 4, 1, 12, 5, 0, 0, 0, 0, 1002}},
      // Found in the path's second schema, written back.
      {"", "EVENTS", 0, 0, 1, "SALES", {1010, 0, 0, 0, 7, 2048, 2048, -1, 12, 0, 400, 9, 0, 0, 0, 0, 0}},
      // A view: words 4, 8-12 unknown, 5-7 as without statistics.
      {"", "V1", 0, 0, 2, "APP", {1020, 1, 1, 0, -1, 2048, 2048, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0}},
      {"HR", "STAFF", 0, 0, 1, "HR", {1040, 0, 0, 0, 2, 2048, 2048, -1, 0, 0, 0, 0, 0, 0, 0, 0, 1040}},
  };
  for (const Case& k : cases) {
    Names n = names_of(k.schema, k.name);
    std::int32_t kind = 0, status = -99;
    std::array<std::int32_t, tab::words> d{};
    // Comparing the complete array against a stale fill also proves that all 17 words are written,
    // including those a view sets to -1 or 0.
    d.fill(stale_word);
    qqddta(&c, n.data(), &kind, d.data(), &status, k.no_statistics);
    EXPECT_EQ(status, k.status) << k.name;
    EXPECT_EQ(kind, k.kind) << k.name;
    EXPECT_EQ(schema_of(n), k.resolved_schema) << k.name;
    EXPECT_EQ(name_of(n), k.name);
    EXPECT_EQ(d, k.expected) << k.name;
  }
}

TEST_F(AdapterTest, TableLookupMissesAndCreateSchemaSkipsStatistics) {
  // STAFF exists only in HR, which the path does not reach, and T1 is not in HR, so a name with an
  // explicit schema is not looked for elsewhere. In all three cases the first description word
  // must stay untouched.
  for (const auto& [schema, name] :
       {std::pair{"", "STAFF"}, std::pair{"APP", "NOPE"}, std::pair{"HR", "T1"}}) {
    Names n = names_of(schema, name);
    std::int32_t kind = 0, status = 0;
    std::array<std::int32_t, tab::words> d{};
    d.fill(stale_word);
    qqddta(&c, n.data(), &kind, d.data(), &status, 0);
    EXPECT_EQ(status, reader::no_object) << name;
    EXPECT_EQ(d[tab::id], stale_word) << name;
  }
  // The open CREATE SCHEMA has the effect of no_statistics although the argument is 0: T2's
  // cardinality becomes 2 instead of 500, and its third statistics word -1 instead of 3.
  c.schema_definition_open = 1;
  Names n = names_of("", "T2");
  std::int32_t kind = 0, status = 0;
  std::array<std::int32_t, tab::words> d{};
  qqddta(&c, n.data(), &kind, d.data(), &status, 0);
  EXPECT_EQ(d[tab::cardinality], 2);
  EXPECT_EQ(d[tab::statistics_2], -1);
}

// --- Columns ----------------------------------------------------------------------------------

TEST_F(AdapterTest, ColumnDescriptionsMapTypesDefaultsAndCollations) {
  // A positive default_length counts value bytes. Otherwise the word is a code and default_value
  // holds the text kept with it, if there is one. Code -1 alone does not tell the cases apart:
  // NOTE has it with the text NULL, ID has it with no text.
  struct Case {
    std::int32_t table;
    const char* name;
    std::int32_t ordinal, type, size, decimals, length_offset, domain, subcode, collation;
    std::int32_t default_length;
    std::string default_value;  // the value bytes, or the kept text for a keyword code
    std::int32_t interval_flag;
  };
  const Case cases[] = {
      {1001, "ID", 1, ctype::integer, 10, 0, -1, -1, subcode::integer, 0, -1, "", 0},
      {1001, "A", 2, ctype::varchar, 20, 0, 4, -1, -1, 0, -1, "", 0},
      {1001, "NAME", 3, ctype::character, 30, 0, -1, -1, -1, 0, 4, "none", 0},
      {1010, "E_DATE", 1, ctype::date, 10, 0, -1, -1, -1, 0, -3, "CURRENT_DATE", 0},
      {1010, "NOTE", 2, ctype::nvarchar, 40, 0, 16, -1, -1, 0, -1, "NULL", 0},
      {1010, "QTY", 3, ctype::integer, 5, 0, -1, -1, subcode::smallint, 0, 2, "12", 0},
      {1010, "DAY", 4, ctype::date, 10, 0, -1, -1, -1, 0, 10, "2003-11-01", 0},
      {1010, "FLAGS", 5, ctype::binary, 4, 0, -1, -1, -1, 0, 4, std::string("\xAB\0\0\0", 4), 0},
      {1010, "LABEL", 6, ctype::nchar, 10, 0, -1, -1, -1, 5001, 9, std::string("\0\0\xE4\0\x4E\x2D\0\0z", 9),
       0},
      {1010, "SPAN", 7, ctype::interval_day, 2, 0, -1, -1, -1, 0, 1, "3", 1},
      {1010, "CODE", 8, ctype::character, 8, 0, -1, -1, -1, 0, -1, "", 0},
      {1010, "AMOUNT", 10, ctype::decimal, 12, 2, -1, 2001, -1, 0, 1, "0", 0},
      {1010, "ODD", 11, ctype::none, 1, 0, -1, -1, -1, 0, -1, "", 0},
      {1003, "C", 3, ctype::decimal, 10, 5, -1, -1, subcode::numeric, 0, -1, "", 0},
      {1003, "R", 5, ctype::approximate, 53, -1, -1, -1, subcode::float_, 0, -1, "", 0},
  };
  for (const Case& k : cases) {
    const auto d = column(k.table, k.name);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.data() + col::name), k.name);
    EXPECT_EQ(d[col::ordinal], k.ordinal) << k.name;
    EXPECT_EQ(d[col::type], k.type) << k.name;
    EXPECT_EQ(d[col::size], k.size) << k.name;
    EXPECT_EQ(d[col::decimals], k.decimals) << k.name;
    EXPECT_EQ(d[col::length_offset], k.length_offset) << k.name;
    EXPECT_EQ(d[col::domain_id], k.domain) << k.name;
    EXPECT_EQ(d[col::subcode], k.subcode) << k.name;
    EXPECT_EQ(d[col::collation_id], k.collation) << k.name;
    EXPECT_EQ(d[col::zero], 0) << k.name;
    EXPECT_EQ(d[col::interval_flag], k.interval_flag) << k.name;
    EXPECT_EQ(d[col::default_length], k.default_length) << k.name;
    // National characters take three bytes each: LABEL's three characters give length 9, the last
    // of them stored as 0, 0, 'z'. SMALLINT defaults stay as text, so QTY's 12 has length 2.
    if (k.default_length > 0) {
      EXPECT_EQ(default_bytes(d, k.default_length), k.default_value) << k.name;
    } else if (!k.default_value.empty()) {
      EXPECT_EQ(default_text(d), k.default_value) << k.name;
    } else {
      EXPECT_EQ(d[col::default_value], stale_word) << k.name << ": no text behind a missing default";
    }
  }
  EXPECT_EQ(live_blocks(), 0);
  // Without this the zero above would prove nothing, since it would also hold if the lookups had
  // never used the pool.
  EXPECT_GT(pool_stats_[2], 0);
}

// A hit copies only what the readers of a description use: the fixed words, the default's
// bytes or a keyword's text, the interval flag and the collation.
TEST_F(AdapterTest, ACacheHitGivesWhatTheReaderGave) {
  // The four columns cover the different copy paths: a keyword's text, a three-byte character
  // value, a value containing zero bytes, and a default with the interval flag set.
  for (const char* name : {"E_DATE", "LABEL", "FLAGS", "SPAN"}) {
    const auto read = column(1010, name);
    const auto hit = column(1010, name);
    // Only the words in front of the default can be compared as a block. Behind the default's used
    // bytes the two buffers may differ, because a hit does not copy the rest of that field.
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + col::default_value, hit.begin())) << name;
    const std::int32_t length = read[col::default_length];
    if (length > 0) {
      EXPECT_EQ(default_bytes(hit, length), default_bytes(read, length)) << name;
    } else {
      EXPECT_EQ(default_text(hit), default_text(read)) << name;
    }
    EXPECT_EQ(hit[col::interval_flag], read[col::interval_flag]) << name;
    EXPECT_EQ(hit[col::collation_id], read[col::collation_id]) << name;
  }
  // Eight lookups, four reader calls: the second lookup of each name was answered by the cache.
  EXPECT_EQ(fake_.calls("ddlca2_c"), 4);
}

TEST_F(AdapterTest, DefaultsLongerThanTheFieldAreCut) {
  // The field holds 15,000 bytes. LONG_C keeps 15,000 of its 20,000 one-byte characters. LONG_N
  // keeps 5,000 of 6,000, because each takes three bytes. LONG_W is unquoted text with code 0, so
  // one byte goes to the terminator and 14,999 characters remain.
  struct Case {
    const char* name;
    std::int32_t type;
    std::u32string text;
    std::int32_t length;     // the length word
    std::size_t kept_chars;  // characters of the value or of the kept text
  };
  const Case cases[] = {
      {"LONG_C", dict_type::varchar, U"'" + std::u32string(20'000, U'x') + U"'", 15'000, 15'000},
      {"LONG_N", dict_type::nvarchar, U"N'" + std::u32string(6'000, U'y') + U"'", 15'000, 5'000},
      {"LONG_W", dict_type::varchar, std::u32string(20'000, U'Z'), 0, 14'999},
  };
  // The new columns go into T1, the table looked up as 1001 below. They are all added before the
  // first lookup, and the reference stays valid because only T1's own column list grows.
  fake::Table& t1 = fake_.catalog().tables.front();
  for (const Case& k : cases) {
    fake::Column column;
    column.name = k.name;
    column.type = k.type;
    column.size = 20'000;
    column.default_text = k.text;
    t1.columns.push_back(column);
  }
  for (const Case& k : cases) {
    const auto d = column(1001, k.name);
    EXPECT_EQ(d[col::default_length], k.length) << k.name;
    EXPECT_EQ(d[col::interval_flag], 0) << k.name << ": nothing is written past the field";
    const auto* value = reinterpret_cast<const std::uint8_t*>(d.data() + col::default_value);
    if (k.length < 1) {
      EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(value)), k.kept_chars) << k.name;
    } else if (k.type == dict_type::nvarchar) {
      // The last byte of the 5,000th character is at index 3 * 5000 - 1 = 14999, the final byte of
      // the field. Finding 'y' there shows that the cut falls between characters, not inside one.
      EXPECT_EQ(value[3 * k.kept_chars - 1], 'y') << k.name;
    } else {
      EXPECT_EQ(value[k.kept_chars - 1], 'x') << k.name;
    }
  }
  EXPECT_EQ(live_blocks(), 0);
}

TEST_F(AdapterTest, ColumnStatisticsAreKeptOnlyWhenTheyHelp) {
  // A low and high of -1 mean that the statistics were discarded. A spread has to be large enough
  // relative to the values: D's 100 to 101 is kept, while C's relative spread of 1e-7 is not.
  struct Case {
    std::int32_t table;
    const char* name;
    double low, high;
  };
  // Character bounds are compared as numbers made from the first eight bytes, the first byte
  // weighing most. WORD's lower bound is therefore 'A', 65, times 256^7. The constant is a power
  // of two, so a double holds it exactly.
  const double letter = 72057594037927936.0;  // 256^7: the weight of the first byte
  const Case cases[] = {
      {1001, "ID", 1.0, 1000.0},
      {1003, "C", -1.0, -1.0},  // relative spread 1e-7
      {1003, "D", 100.0, 101.0},
      {1010, "CODE", -1.0, -1.0},  // first eight bytes one apart
      {1010, "WORD", 'A' * letter, 'Z' * letter},
      {1001, "A", -1.0, -1.0},  // unknown cardinality
  };
  for (const Case& k : cases) {
    const auto d = column(k.table, k.name);
    EXPECT_DOUBLE_EQ(double_at(d, col::low), k.low) << k.name;
    EXPECT_DOUBLE_EQ(double_at(d, col::high), k.high) << k.name;
  }
}

TEST_F(AdapterTest, StatisticsThatEndTheCompilationLeaveNoScratchBuffer) {
  // The low bound is text where a number is expected, so converting it ends the compilation with
  // err::float_text instead of returning a status. Scratch blocks must be released before that
  // exit, since the adapter does not get control back to do it later.
  fake::Column bad;
  bad.name = "BAD";
  bad.cardinality = 5;
  bad.low = fake::bytes16("?");
  bad.high = fake::number16("9");
  bad.default_text = U"1";
  fake_.catalog().tables.front().columns.push_back(bad);
  // Declared outside the lambda so that the jump does not skip their frame and the vector is still
  // destroyed normally.
  std::vector<std::int32_t> d(col::words);
  std::int32_t status = 0;
  // Called directly: column() would leave a vector on a frame that the jump skips.
  EXPECT_EQ(exit_code([&] {
              qqddca(&c, 1001, reinterpret_cast<const std::uint8_t*>("BAD"), 0, 3, -1, d.data(), &status);
            }),
            err::float_text);
  EXPECT_EQ(live_blocks(), 0);
}

TEST_F(AdapterTest, OrdinalsCountAfterTheHiddenKeyColumn) {
  // Table 1010 has a hidden key column, which answers to ordinal 0, so its visible columns still
  // start at 1. T1 has none, so ordinal 0 is missing there, as is 4, one past its three columns.
  // An unknown table gives the same status as an unknown column.
  struct Case {
    std::int32_t table, ordinal, status;
    const char* name;
  };
  const Case cases[] = {
      {1010, 1, 0, "E_DATE"}, {1010, 0, 0, "SYSKEY"}, {1001, 1, 0, "ID"},
      {1001, 0, 1, ""},       {1001, 4, 1, ""},       {9999, 1, 1, ""},
  };
  for (const Case& k : cases) {
    std::int32_t status = -99;
    const auto d = column(k.table, "", &status, k.ordinal);
    EXPECT_EQ(status, k.status) << k.table << "/" << k.ordinal;
    if (k.status == 0) {
      EXPECT_STREQ(reinterpret_cast<const char*>(d.data() + col::name), k.name);
      EXPECT_EQ(d[col::ordinal], k.ordinal);
    }
  }
  std::int32_t status = 0;
  column(1001, "NOPE", &status);
  EXPECT_EQ(status, reader::missing);
  EXPECT_EQ(live_blocks(), 0);
}

TEST_F(AdapterTest, CachedColumnsSkipTheDictionaryOutsideCompileTimeStatements) {
  // The counts below are running totals for the whole test, so adding or removing a lookup shifts
  // each later expectation.
  column(1001, "ID");
  const auto second = column(1001, "ID");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 1);
  EXPECT_EQ(second[col::type], ctype::integer);

  // The same column of another table is another entry.
  column(1002, "ID");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 2);

  // By ordinal, then by name: a hit only for the same bytes.
  std::int32_t status = 0;
  // The lookup by ordinal stores the column under its real name, so the lookup by name that
  // follows is a hit and the total rises by one, not two. The lower-case spelling matches no entry
  // and goes to the catalog.
  column(1010, "", &status, 1);
  column(1010, "E_DATE");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 3);
  column(1010, "e_date", &status);
  EXPECT_EQ(status, reader::missing);
  EXPECT_EQ(fake_.calls("ddlca2_c"), 4);

  // A data-definition statement always reads the catalog, and refreshes the same slot.
  c.statement_type = statement_type::create_table;
  // Taken before the two reads. A refresh that used a new slot instead of the column's existing
  // one would move this index.
  const std::int32_t next = c.column_cache_next;
  column(1001, "ID");
  column(1001, "ID");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 6);
  EXPECT_EQ(c.column_cache_next, next);

  // Slots freed at the start of a call keep their old descriptions: a table id equal to
  // the free mark must not find them.
  c.statement_type = statement_type::query_read_only;
  // Frees the slots by their table identifier alone, leaving names and descriptions behind. The
  // lookup after it uses the free mark as its table and a name that is still present, so only an
  // explicit check for free slots sends it to the reader.
  for (auto& slot : c.column_cache) slot.table_id = column_slot_free;
  column(column_slot_free, "ID", &status);
  EXPECT_EQ(status, reader::missing);
  EXPECT_EQ(fake_.calls("ddlca2_c"), 7);
}

TEST_F(AdapterTest, TheTwentyFirstColumnEvictsTheFirst) {
  // Names are padded to two digits, C01 to C21. The first twenty fill the slots in order; the last
  // wraps round to slot 0, where C01 was, and leaves the next index at 1.
  for (int i = 1; i <= 21; ++i) column(1030, (i < 10 ? "C0" : "C") + std::to_string(i));
  EXPECT_EQ(fake_.calls("ddlca2_c"), 21);
  EXPECT_EQ(c.column_cache_next, 1);
  column(1030, "C02");
  column(1030, "C21");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 21);
  // C01 has to come last: reading it again fills slot 1, which holds C02, so the check that C02 is
  // still cached would fail after it.
  column(1030, "C01");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 22);
}

// --- References ---------------------------------------------------------------------------------

TEST_F(AdapterTest, ReferencesAreRecordedOnceWhereTheStatementAsksForThem) {
  // Touches one object of each recorded kind, and column ID twice, so that a duplicate record
  // would show up in the lists below. The calls' order is also the expected order of the chain.
  const auto use_everything = [&] {
    column(1001, "ID");
    column(1001, "ID");
    column(1001, "A");
    Names domain = names_of("", "MONEY");
    std::int32_t status = 0, id = 0, interval = 0, collation = 0;
    std::array<std::int32_t, 4> type{};
    qqdgdo(&c, &status, &id, type.data(), domain.data(), &interval, &collation);
    Names function = names_of("", "TAX");
    std::int32_t routine = 0, count = 0, access = 0, yes_no = 0;
    std::array<std::int32_t, 3> details{};
    qqddfn(&c, function.data(), &routine, details.data(), &count, &access, &yes_no, &status);
    Names sequence = names_of("", "ORDER_SEQ");
    qqddse(&c, sequence.data(), &id, &status);
    Names german = names_of("", "GERMAN");
    std::array<std::int32_t, 1> record{};
    qqddcl(&c, german.data(), record.data());
  };
  using Ref = std::tuple<std::int32_t, std::int32_t, std::string>;

  use_everything();  // a query with dictionary option 0 records nothing
  EXPECT_TRUE(references().empty());

  for (auto& slot : c.column_cache) slot.table_id = column_slot_free;
  c.statement_type = statement_type::create_table;  // only sequences and collations
  use_everything();
  EXPECT_EQ(references(), (std::vector<Ref>{{3001, 14, ""}, {5001, 18, ""}}));

  // Only the chain is emptied, so the list below holds just what the CREATE VIEW pass records.
  // Columns carry their name because their identifier, 1001, is that of the table; the other kinds
  // are told apart by identifier alone.
  c.referenced_objects = 0;
  c.statement_type = statement_type::create_view;
  use_everything();
  EXPECT_EQ(
      references(),
      (std::vector<Ref>{
          {1001, 6, "ID"}, {1001, 6, "A"}, {2001, 2, ""}, {4001, 12, ""}, {3001, 14, ""}, {5001, 18, ""}}));

  // addref appends a caller's record unless an equal one is there; the kind is not compared.
  const auto text = reinterpret_cast<const std::uint8_t*>("A");
  // The chain has six records here. Identifier 1001 with name A is already among them, so this
  // call adds nothing despite kind 99; identifier 1002 with the same name is new and makes seven.
  addref(&c, qqcref(&c, 1001, 99, text, 0, 1));
  addref(&c, qqcref(&c, 1002, 6, text, 0, 1));
  EXPECT_EQ(references().size(), 7u);
  EXPECT_EQ(references().back(), (Ref{1002, 6, "A"}));

  // A query whose caller asks for references, after a restart: the chain starts again but
  // the cache lives on, and a column it answers is still recorded.
  c.statement_type = statement_type::query_read_only;
  c.dictionary_option = 1;
  c.referenced_objects = 0;
  // Clearing the counts makes the zero below mean that both lookups of ID were cache hits, while
  // the single reference shows that a hit is recorded too, and only once.
  fake_.clear_calls();
  column(1001, "ID");
  column(1001, "ID");
  EXPECT_EQ(fake_.calls("ddlca2_c"), 0);
  EXPECT_EQ(references(), (std::vector<Ref>{{1001, 6, "ID"}}));
}

// --- Domains ---------------------------------------------------------------------------------------

TEST_F(AdapterTest, DataTypeNamesResolveToDomainsUnlessPredefined) {
  // The -7 entries are the presets, so they mark outputs that must not be written. INT is
  // predefined only without a schema: it then gives domain 0 and no catalog read, while APP.INT is
  // looked up and found as domain 2003. CHARACTER is not among the predefined names and does reach
  // the reader.
  struct Case {
    const char* schema;
    const char* name;
    std::int32_t status, id;
    std::array<std::int32_t, 4> type;
    std::int32_t collation;
    bool read;
  };
  const Case cases[] = {
      {"", "INT", 1, 0, {-7, -7, -7, -7}, -7, false},
      {"", "DOUBLE PRECISION", 1, 0, {-7, -7, -7, -7}, -7, false},
      {"APP", "INT", 0, 2003, {ctype::integer, 10, 0, subcode::integer}, 0, true},
      {"", "CHARACTER", 0, 2002, {ctype::character, 1, 0, 0}, 0, true},
      {"", "MONEY", 0, 2001, {ctype::decimal, 12, 2, 0}, 0, true},
      {"", "NAME_D", 0, 2004, {ctype::interval_year_to_month, 4, 0, 0}, 555, true},
      {"", "NOPE", 2, 0, {-7, -7, -7, -7}, -7, true},
  };
  for (const Case& k : cases) {
    // Reset for each row, so the read flag can be checked as exactly one call or none.
    fake_.clear_calls();
    Names n = names_of(k.schema, k.name);
    std::int32_t status = -99, id = -7, interval = -7, collation = -7;
    std::array<std::int32_t, 4> type{-7, -7, -7, -7};
    qqdgdo(&c, &status, &id, type.data(), n.data(), &interval, &collation);
    EXPECT_EQ(status, k.status) << k.name;
    EXPECT_EQ(id, k.id) << k.name;
    EXPECT_EQ(type, k.type) << k.name;
    EXPECT_EQ(collation, k.collation) << k.name;
    // A found domain sets the flag to 0, even NAME_D with its interval type. A lookup that finds
    // nothing leaves the preset value.
    EXPECT_EQ(interval, k.status == 0 ? 0 : -7) << k.name;
    EXPECT_EQ(fake_.calls("ddlda2"), k.read ? 1 : 0) << k.name;
  }
  EXPECT_EQ(live_blocks(), 0);
}

TEST_F(AdapterTest, DomainByIdentifierConvertsItsDefault) {
  // The same record is passed to all four calls, as a caller may do. What one domain leaves in it
  // must therefore not show through in the next.
  std::vector<std::int32_t> record(default_value::words, stale_word);
  std::array<std::int32_t, 4> type{};
  std::int32_t checks = 0, interval = -1, status = -1;
  qqddda(&c, 2001, &checks, record.data(), type.data(), &interval, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(type, (std::array<std::int32_t, 4>{ctype::decimal, 12, 2, 0}));
  EXPECT_EQ(interval, 0);
  // Must be an ASSERT: the comparison after it reads exactly four bytes and says nothing useful if
  // the length is wrong.
  ASSERT_EQ(record[default_value::length], 4);
  EXPECT_EQ(std::memcmp(record.data() + default_value::value, "0.00", 4), 0);

  qqddda(&c, 2004, &checks, record.data(), type.data(), &interval, &status);
  EXPECT_EQ(interval, 1);
  ASSERT_EQ(record[default_value::length], 3);
  EXPECT_EQ(std::memcmp(record.data() + default_value::value, "1-2", 3), 0);

  // This domain has no default, and the record still holds the three bytes of the previous one, so
  // the length word has to be overwritten with the mark for none.
  qqddda(&c, 2002, &checks, record.data(), type.data(), &interval, &status);
  EXPECT_EQ(record[default_value::length], default_value::none);

  qqddda(&c, 9999, &checks, record.data(), type.data(), &interval, &status);
  EXPECT_EQ(status, reader::no_object);
  EXPECT_EQ(live_blocks(), 0);
}

TEST_F(AdapterTest, DomainNamesComeBackZeroTerminated) {
  Names n = names_of("", "");
  std::array<std::uint8_t, name_field_bytes> third;
  // The non-zero fill means that the terminator after AMOUNT must come from the adapter, not from
  // the buffer.
  third.fill(0xEE);
  std::int32_t kind = 0, status = 1;
  EXPECT_EQ(qqdddd(&c, 2001, &kind, n.data(), third.data(), &status), 6);
  EXPECT_EQ(kind, 1010);
  EXPECT_EQ(schema_of(n), "SALES");
  EXPECT_EQ(name_of(n), "EVENTS");
  EXPECT_STREQ(reinterpret_cast<const char*>(third.data()), "AMOUNT");
  // The second call passes back the kind and names the first one filled in, with 0 instead of 1 in
  // status, and finds nothing. The return value is then the status, whereas the first call
  // returned 6, the length of AMOUNT.
  status = 0;
  EXPECT_EQ(qqdddd(&c, 2001, &kind, n.data(), third.data(), &status), reader::missing);
  EXPECT_EQ(status, reader::missing);
}

// --- Indexes, constraints, triggers, trees ------------------------------------------------------------

TEST_F(AdapterTest, IndexListEntriesAndTheirCount) {
  namespace e = index_list_entry;
  std::vector<std::int32_t> entries(e::words * 4, stale_word);
  // Four entries are wanted but T1 has two indexes, so the count comes back as 2. The entries
  // follow one another at a fixed distance of e::words.
  std::int32_t count = 4;
  qqddci(&c, 1001, entries.data(), 0, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(entries[e::index_type], 1);
  EXPECT_EQ(entries[e::index_id], 1001);
  EXPECT_EQ(entries[e::clean], 1);
  EXPECT_EQ(entries[e::column_count], 1);
  const std::int32_t* x = entries.data() + e::words;
  EXPECT_EQ(x[e::index_id], 1101);
  EXPECT_EQ(x[e::column_count], 2);
  EXPECT_EQ(x[e::clean], 0);
  // Word 3 of an entry is not written by the adapter, so callers must not read it as part of the
  // result.
  EXPECT_EQ(x[3], stale_word);
  // The per-column values are parallel arrays inside the entry. The index's first column is column
  // 2 at offset 4, ascending; its second is column 1 at offset 0, descending. The order word is 1
  // where descending is 0, and the reverse.
  EXPECT_EQ((std::array{x[e::descending], x[e::descending + 1]}), (std::array{0, 1}));
  EXPECT_EQ((std::array{x[e::colno], x[e::colno + 1]}), (std::array{2, 1}));
  EXPECT_EQ((std::array{x[e::col_offset], x[e::col_offset + 1]}), (std::array{4, 0}));
  EXPECT_EQ((std::array{x[e::order], x[e::order + 1]}), (std::array{1, 0}));

  // Starting at index number 1 skips the first index. The one entry wanted was filled, so the
  // count is left alone, and the caller cannot tell from it whether more indexes follow.
  count = 1;  // full: the count stays
  qqddci(&c, 1001, entries.data(), 1, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(entries[e::index_id], 1101);
  count = 3;
  qqddci(&c, 9999, entries.data(), 0, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(AdapterTest, IndexDescriptionAndIndexNames) {
  namespace x = index_description;
  // The stale words in the expected vector are part of the check: those positions must stay
  // unwritten, so a caller cannot take them for statistics.
  std::vector<std::int32_t> d(x::words, stale_word);
  std::int32_t status = -1;
  qqddia(&c, 1001, 1101, 2, d.data(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(d, (std::vector<std::int32_t>{0, stale_word, stale_word, stale_word, 26, 2, 26, 5, 3, stale_word,
                                          stale_word, stale_word, stale_word, 0}));
  qqddia(&c, 1001, 4444, 2, d.data(), &status);
  EXPECT_EQ(status, reader::missing);

  // No such index: 0; an index of another table: -1.
  for (const auto& [name, table, id] :
       {std::tuple{"T1_A", 1001, 1101}, std::tuple{"NOPE", 1001, 0}, std::tuple{"T1_A", 1002, -1}}) {
    Names n = names_of("", name);
    std::int32_t index = 0;
    qqddin(&c, n.data(), table, &index);
    EXPECT_EQ(index, id) << name << " on " << table;
  }
}

TEST_F(AdapterTest, CheckConstraintsAreWalkedOneByOne) {
  for (const auto& [table, domain, expected] :
       {std::tuple{1001, 0, std::vector{1201, 1202}}, std::tuple{0, 2001, std::vector{2101, 2102}},
        std::tuple{1002, 0, std::vector<int>{}}}) {
    std::vector<int> seen;
    // The identifier is input as well as output: 0 starts the walk, and each call continues after
    // the one returned before. It must not be reset inside the loop.
    std::int32_t id = 0, status = 0;
    // Two constraints need three calls, the last one reporting the end. The limit of five stops
    // the test from hanging if the walk should repeat itself.
    for (int guard = 0; guard < 5; ++guard) {
      qqddcc(&c, table, domain, &id, &status);
      if (status != 0) break;
      seen.push_back(id);
    }
    EXPECT_EQ(status, reader::missing);
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(AdapterTest, TriggersByOperationAndPosition) {
  // The position goes in counted from 0 and comes back one higher, so it can be passed straight in
  // for the next trigger. For INSERT, 0 gives 7001 and 1, then 1 gives 7003 and 2, then 2 gives 0,
  // the end. An operation without triggers and an unknown code such as 7 also give 0.
  struct Case {
    std::int32_t operation, position, returned, id;
  };
  const Case cases[] = {
      {operation_insert, 0, 1, 7001}, {operation_insert, 1, 2, 7003}, {operation_insert, 2, 0, 0},
      {operation_delete, 0, 1, 7002}, {operation_update, 0, 0, 0},    {7, 0, 0, 0},
  };
  for (const Case& k : cases) {
    std::array<std::int32_t, trigger_description::words> d;
    d.fill(stale_word);
    std::int32_t position = k.position;
    qqddtr(&c, 1001, k.operation, d.data(), &position);
    EXPECT_EQ(position, k.returned) << k.operation << "/" << k.position;
    if (k.returned > 0) {
      EXPECT_EQ(d[trigger_description::id], k.id);
      EXPECT_EQ(d[trigger_description::zero], 0);
      EXPECT_EQ(d[trigger_description::table_id], 1001);
    } else {
      // When nothing is found the description is left alone, so a caller has to test the position
      // before reading it.
      EXPECT_EQ(d[0], stale_word);
    }
  }
  std::array<std::int32_t, trigger_description::words> d{};
  std::int32_t position = 0;
  qqddtr(&c, 1001, operation_delete, d.data(), &position);
  EXPECT_EQ(d, (std::array<std::int32_t, 13>{7002, 0, 60, 2, 2, 1, 0, 1, 0, 0, 1, 0, 1001}));
}

TEST_F(AdapterTest, StoredTreesByLengthAndBytes) {
  struct Case {
    std::int32_t owner, object, kind, length;
  };
  const Case cases[] = {{1020, 1020, 1, 8}, {1001, 1201, 1, 5}, {2001, 2101, 2, 3}};
  for (const Case& k : cases) {
    // The two calls belong together: the first gives the length, which sizes the buffer for the
    // second. The identifiers depend on the kind: a view's tree has the view as both owner and
    // object, a check's has the table or domain as owner.
    std::int32_t length = -1, status = -1;
    qqddla(&c, k.owner, k.object, k.kind, 0, &length, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, k.length);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    qqddra(&c, k.owner, k.object, k.kind, 0, length, buffer.data(), &status);
    EXPECT_EQ(status, 0);
  }
  std::vector<std::uint8_t> buffer(8);
  std::int32_t status = -1;
  qqddra(&c, 1020, 1020, 1, 0, 8, buffer.data(), &status);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// --- Sequences, routines, collations -------------------------------------------------------------------

TEST_F(AdapterTest, SequencesAndTheirLookupMode) {
  Names n = names_of("", "ORDER_SEQ");
  std::int32_t id = 0, status = -1;
  qqddse(&c, n.data(), &id, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(id, 3001);
  EXPECT_EQ(schema_of(n), "APP");
  EXPECT_EQ(fake_.last_sequence_mode(), reader::sequence_by_name);
  // Without privilege checks the reader is asked in a different lookup mode. The name does not
  // exist here, which also shows that a miss leaves the identifier at its preset -5.
  c.compile_mode = mode_no_privileges;
  n = names_of("", "NOPE");
  id = -5;
  qqddse(&c, n.data(), &id, &status);
  EXPECT_EQ(fake_.last_sequence_mode(), reader::sequence_by_name_system);
  EXPECT_GT(status, 0);
  EXPECT_EQ(id, -5);
}

TEST_F(AdapterTest, FunctionsTheirResultAndParameters) {
  for (const auto& [mode, expected] :
       {std::pair{mode_normal, 1}, std::pair{mode_private_recompile, 0}, std::pair{mode_no_privileges, 0}}) {
    // Only the normal mode asks the reader for 1; both other modes pass 0. The function found and
    // its details are the same in all three.
    c.compile_mode = mode;
    Names n = names_of("", "TAX");
    std::int32_t id = 0, count = 0, access = 0, yes_no = 0, status = -1;
    std::array<std::int32_t, 3> details{};
    qqddfn(&c, n.data(), &id, details.data(), &count, &access, &yes_no, &status);
    EXPECT_EQ(fake_.last_function_mode(), expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(id, 4001);
    EXPECT_EQ(details, (std::array<std::int32_t, 3>{51, 52, 53}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(access, 3);
    EXPECT_EQ(yes_no, 1);
  }

  std::array<std::int32_t, 4> type{-7, -7, -7, -7};
  std::int32_t status = -1;
  qqddfr(&c, 4001, type.data(), &status);
  EXPECT_EQ(type, (std::array<std::int32_t, 4>{ctype::decimal, 12, 2, 0}));
  qqddpp(&c, 4001, 2, type.data(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(type, (std::array<std::int32_t, 4>{ctype::approximate, 24, 0, subcode::real}));
  // TAX has two parameters, so number 3 is missing. The type is reset first, because otherwise the
  // previous parameter's type would hide whether the adapter wrote to it.
  type = {-7, -7, -7, -7};
  qqddpp(&c, 4001, 3, type.data(), &status);
  EXPECT_EQ(status, reader::missing);
  EXPECT_EQ(type[0], -7);
  qqddfr(&c, 4444, type.data(), &status);
  EXPECT_EQ(status, reader::missing);
}

TEST_F(AdapterTest, CollationsGiveZeroWhenMissing) {
  for (const auto& [name, id] : {std::pair{"GERMAN", 5001}, std::pair{"NOPE", 0}}) {
    Names n = names_of("", name);
    std::array<std::int32_t, 1> record{-5};
    qqddcl(&c, n.data(), record.data());
    EXPECT_EQ(record[0], id) << name;
  }

  // The catalog's reader takes a non-zero identifier in the record as a lookup by
  // identifier: a record used before must still be looked up by its name.
  static std::int32_t handed_id;
  // Copies the installed table and replaces one entry, so the other readers keep working as
  // before.
  DictionaryReaders readers = dictionary_readers();
  readers.ddlcs2 = [](std::int32_t* status, std::uint8_t*, std::int32_t*, std::uint8_t*, std::int32_t*,
                      std::int32_t* record) {
    handed_id = record[reader::collation_record::id];
    status[reader::status::code] = reader::missing;
  };
  install_readers(readers);
  Names n = names_of("", "NOPE");
  // Starts with a real collation's identifier, as if left by an earlier lookup. The adapter has to
  // clear it before the call, and the record must still be 0 after the miss.
  std::array<std::int32_t, 1> record{5001};
  qqddcl(&c, n.data(), record.data());
  EXPECT_EQ(handed_id, 0);
  EXPECT_EQ(record[0], 0);
}

// --- Privileges and ident
// -----------------------------------------------------------------------------------

TEST_F(AdapterTest, TablePrivilegesOfTheCurrentIdent) {
  // Both held flags start at -9 and are expected as 0 or 1, so the adapter sets them in each case.
  // The column word is written only in the row where the privileges are held column by column. For
  // an owner, status 0 comes with both flags 0, so the status decides, not the flags.
  struct Case {
    std::int32_t first, second, table, status, column_word;
    std::array<std::int32_t, 2> held;
  };
  const Case cases[] = {
      {1, 4, 1001, 0, -9, {0, 0}},                               // the owner: nothing else written
      {1, 2, 1002, 0, 1, {0, 0}},                                // held, checked column by column
      {1, 3, 1002, 1, -9, {1, 0}},                               // DELETE is missing
      {3, 2, 1002, 1, -9, {0, 1}}, {1, 0, 1003, 3, -9, {0, 0}},  // not visible to the ident
      {7, 0, 1002, 2, -9, {0, 0}},                               // an unknown code
  };
  for (const Case& k : cases) {
    std::int32_t status = -1, column_word = -9;
    std::array<std::int32_t, 2> held{-9, -9};
    qqddtp(&c, k.first, k.second, k.table, &status, &column_word, held.data());
    EXPECT_EQ(status, k.status) << k.first << "," << k.second << " on " << k.table;
    EXPECT_EQ(column_word, k.column_word) << k.table;
    EXPECT_EQ(held, k.held) << k.table;
  }
}

TEST_F(AdapterTest, ColumnPrivilegeByColumnNameNode) {
  const auto text = reinterpret_cast<const std::uint8_t*>("C");
  const std::int32_t position[2] = {1, 1};
  // The adapter takes a column name node rather than text, so one is built from the inside out:
  // the string, the identifier around it, then the column name.
  const std::int32_t node = qqccnm(&c, 0, qqcid(&c, position, qqcstr(&c, text, 0, 1)));
  // Privilege 4 is held on the column and 1 is not. Code 9, outside the known range, must come
  // back as not held rather than leave the preset -1.
  for (const auto& [privilege, has] : {std::pair{4, 1}, std::pair{1, 0}, std::pair{9, 0}}) {
    std::int32_t held = -1, status = -1;
    qqddcp(&c, privilege, 1003, node, &held, &status);
    EXPECT_EQ(held, has) << privilege;
    // Status is 0 exactly when the privilege is held, so a refusal can be recognised from either
    // output.
    EXPECT_EQ(status == 0, has == 1) << privilege;
  }
}

TEST_F(AdapterTest, CurrentIdentName) {
  std::array<std::uint8_t, name_field_bytes> buffer;
  // Non-zero bytes throughout, so the string comparison succeeds only if the adapter wrote its own
  // terminator after the name.
  buffer.fill(0xEE);
  qqddus(&c, buffer.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "ALICE");
  EXPECT_EQ(fake_.calls("ddlus2"), 1);
}

}  // namespace
}  // namespace tavik::compiler
