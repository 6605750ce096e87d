/*
 * Exercises index creation from two sides: the catalog rows, read while the work is still open,
 * and the stored tree, read after the commit that builds it. A test commits a table with rows,
 * describes an index with the chained setters of Index and passes it to create_index, which
 * flattens it into the raw arguments of v82_ddcix3 and returns the result, the id and the words as
 * the call left them. end_work(false) commits and end_work(true) rolls back, so index_records
 * belongs after the former and the checks that nothing remains after the latter.
 */
#include "dictionary/executors/create_index.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/definition_test_support.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dktras/table_calls_test_support.h"

namespace tavik::testing::create_index_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;
namespace kt = kernel::testing;
using executor_texts::bytes_of;
using executor_texts::length_of;

// One byte for the NULL indicator and four characters, as stored() lays them out; three such
// columns make a record of 15 bytes.
constexpr std::int32_t char4 = 5;  // CHARACTER(4)'s storage length
constexpr std::int32_t index_type_digit = 2;

class CreateIndex : public DefinitionTest {
 protected:
  // CREATE INDEX I ON T of the columns (their words 0 unless given), changed by the setters.
  struct Index {
    Index(std::vector<std::string> c, std::vector<std::int32_t> w = {}) : columns(std::move(c)), words(std::move(w)) {}
    Index& named(std::string n) { name = std::move(n); return *this; }
    Index& on(std::string t) { table = std::move(t); return *this; }
    // The two schemas are set together because the refusals depend on the pair. An empty string
    // has length 0, which the call takes as a schema not given.
    Index& in(std::string index, std::string of_table) {
      index_schema = std::move(index);
      table_schema = std::move(of_table);
      return *this;
    }
    Index& unique_index() { unique = true; return *this; }
    std::vector<std::string> columns;
    std::vector<std::int32_t> words;
    std::string name = "I";
    std::string table = "T";
    bool unique = false;
    std::string index_schema;
    std::string table_schema;
  };
  // The words are returned because the call writes into them: with no_column they tell which
  // columns were missing.
  struct Made {
    std::int32_t result = 0;
    std::int32_t id = 0;
    std::vector<std::int32_t> words;
  };
  // Takes the request by value, since the call overwrites its words and the caller's copy must
  // stay as it was.
  Made create_index(Index ix) {
    next_statement();
    // The call reads one word a column, so an omitted list becomes zeros of the same count,
    // meaning ascending without a collation.
    if (ix.words.empty()) ix.words.assign(ix.columns.size(), 0);
    std::string names;
    std::vector<std::int32_t> lengths;
    // The names are joined without separators and the lengths alone tell them apart: A and B
    // become "AB" with lengths 1 and 1.
    for (const std::string& c : ix.columns) {
      names += c;
      lengths.push_back(length_of(c));
    }
    const std::array<std::int32_t, 5> n{length_of(ix.index_schema), length_of(ix.name), length_of(ix.table_schema),
                                        length_of(ix.table), static_cast<std::int32_t>(ix.columns.size())};
    const std::int32_t unique = ix.unique ? 1 : 0;
    auto s = status();
    Made made;
    v82_ddcix3(s.data(), &made.id, &unique, bytes_of(ix.index_schema), &n[0], bytes_of(ix.name), &n[1],
               bytes_of(ix.table_schema), &n[2], bytes_of(ix.table), &n[3], &n[4], bytes_of(names), lengths.data(),
               ix.words.data());
    made.result = s[0];
    made.words = ix.words;
    return made;
  }
  // T (K, A, B CHARACTER(4), K its key), committed, with its rows.
  std::int32_t committed_table(const std::vector<std::vector<std::string>>& rows) {
    // The table is committed before its rows go in, and the rows before the index is asked for, so
    // the index build finds them as existing data.
    const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}, {"B", tc::character, 4}}, 1);
    end_work(false);
    EXPECT_EQ(insert_rows(t, rows), std::vector<std::int32_t>(rows.size(), 0));
    work_as("ADAM");
    return t;
  }
  // The first figure counts the index's own columns; the other three include the table's key,
  // which ends each index record.
  std::optional<std::vector<Value>> index_row(std::int32_t table, std::string_view kind, std::int32_t id) {
    return seen("TABLE_CONSTRAINTS",
                {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", std::string(kind)}, {"CONSTRAINT_SYSID", id}},
                {{"CONSTRAINT_KEYCOLS", 0}, {"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECCOLS", 0},
                 {"CONSTRAINT_RECLEN", 0}});
  }
  std::optional<std::vector<Value>> key_column(std::int32_t table, std::int32_t id, std::int32_t position) {
    return seen("KEY_COLUMN_USAGE", {{"TABLE_SYSID", table}, {"CONSTRAINT_SYSID", id}, {"ORDINAL_POSITION", position}},
                {{"COLUMN_NAME", ""}, {"KEY_TYPE", ""}, {"IS_UNIQUE", ""}, {"IS_ASCENDING", ""}, {"COLLATION_SYSID", 0}});
  }
  std::optional<std::vector<Value>> object(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}});
  }
  // The committed index's records in key order, read from its tree.
  std::vector<std::string> index_records(std::int32_t id, std::int32_t length) {
    // An index record consists entirely of key, so the same length is given as key length and as
    // record length.
    const kt::TableCall o = kt::open_table(3, sysdb, index_type_digit, id, length, length);
    EXPECT_EQ(o.status, 0);
    // A failed open also answers an empty list, but the check above has then failed the test, so
    // it cannot pass for an empty index.
    if (o.status != 0) return {};
    std::vector<std::string> out;
    for (const kt::Bytes& r : kt::walk_tree(o.entry).records) out.emplace_back(r.begin(), r.end());
    EXPECT_EQ(kt::close_table(o.entry, id), 0);
    return out;
  }
};

// A column's stored form: its NULL indicator and characters.
std::string stored(std::string_view text) { return std::string(1, '\0') + std::string(text) + std::string(4 - text.size(), ' '); }
// A descending column's bytes are stored complemented.
std::string complemented(std::string bytes) {
  // Complementing reverses the byte order: Q is 0x51 and R is 0x52, but their complements 0xAE and
  // 0xAD sort R first. The NULL indicator is turned too, from 0x00 to 0xFF.
  for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
  return bytes;
}

// The index is built from the rows the table holds when the transaction commits: its key
// columns in index order (B descending), then the table's key. The built-in collation 136
// counts as none.
TEST_F(CreateIndex, AnIndexIsBuiltFromTheTableRows) {
  // The values of A run against the order of K, so the expected records come back as K2, K3, K1
  // and a copy in table order would fail.
  const std::int32_t t = committed_table({{"K1", "X", "P"}, {"K2", "A", "Q"}, {"K3", "M", "R"}});
  const Made made = create_index(Index({"A", "B"}, {0, -136}));
  ASSERT_EQ(made.result, 0);
  EXPECT_EQ(object(made.id), (std::vector<Value>{"INDEX", "ADAM", "I"}));
  // Two index columns, then three with K added, and 3 * 5 = 15 bytes for both key and record.
  EXPECT_EQ(index_row(t, "INDEX", made.id), (std::vector<Value>{2, 3 * char4, 3, 3 * char4}));
  EXPECT_EQ(key_column(t, made.id, 1), (std::vector<Value>{"A", "INDEX", "NO", "YES", 0}));
  EXPECT_EQ(key_column(t, made.id, 2), (std::vector<Value>{"B", "INDEX", "NO", "NO", 0}));
  end_work(false);
  const std::vector<std::string> expected = {
      stored("A") + complemented(stored("Q")) + stored("K2"),
      stored("M") + complemented(stored("R")) + stored("K3"),
      stored("X") + complemented(stored("P")) + stored("K1"),
  };
  EXPECT_EQ(index_records(made.id, 3 * char4), expected);
}

// Equal keys in the rows refuse a unique index before any catalog row is written, and the
// rollback leaves nothing of it.
TEST_F(CreateIndex, AUniqueIndexOverEqualKeysIsRefused) {
  // Both rows have X in A but differ in B, so a unique index on A must fail while one on A and B
  // can succeed.
  const std::int32_t t = committed_table({{"K1", "X", "P"}, {"K2", "X", "Q"}});
  const Made made = create_index(Index({"A"}).unique_index());
  EXPECT_EQ(made.result, ex::create_index::duplicate_keys);
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_FALSE(object(made.id).has_value());
  EXPECT_FALSE(index_row(t, "INDEX UNIQUE", made.id).has_value());
  EXPECT_FALSE(key_column(t, made.id, 1).has_value());
  EXPECT_EQ(create_index(Index({"A", "B"}).unique_index()).result, 0) << "distinct keys";
  end_work(false);
}

// Inside CREATE SCHEMA the index is created empty in storage, whatever the table holds, and
// the table's cached package stays.
TEST_F(CreateIndex, InsideCreateSchemaTheIndexIsCreatedEmpty) {
  // One row is enough: an index built from the table would have one record, so an empty tree shows
  // that the rows were left out.
  const std::int32_t t = committed_table({{"K1", "X", "P"}});
  ASSERT_NO_FATAL_FAILURE(cache_package(t));
  area_word(wa::schema_definition) = 1;
  const Made made = create_index(Index({"A"}));
  ASSERT_EQ(made.result, 0);
  EXPECT_TRUE(package_cached(t));
  area_word(wa::schema_definition) = 0;
  end_work(false);
  EXPECT_TRUE(index_records(made.id, 2 * char4).empty());
  // Outside it, the package goes.
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_EQ(create_index(Index({"B"}).named("J")).result, 0);
  EXPECT_FALSE(package_cached(t));
  end_work(false);
}

// The refusals, each before anything is written; a direction alone suits any column.
TEST_F(CreateIndex, RefusalsOfTheStatement) {
  create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}, {"N"}}, 1);
  create_table("L", {{"K", tc::character, 4}, {"B", tc::binary_large_object, 1000, 0}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  put("OBJECTS", {{"OBJECT_SYSID", 6001}, {"OBJECT_TYPE", "INDEX"}, {"OBJECT_SCHEMA", "ADAM"},
                  {"OBJECT_NAME", "USED"}});
  namespace ci = ex::create_index;
  std::vector<std::string> wide;
  // The bound is inclusive, which gives 33 names, one above the limit of 32.
  for (std::int32_t k = 0; k <= ex::max_index_columns; ++k) wide.push_back("A");
  struct Case {
    const char* what;
    Index ix;
    std::int32_t result;
    std::vector<std::int32_t> words;  // the words after the call
  };
  // The case that succeeds stands last because it takes the name I, which the cases before it also
  // use. For the missing columns the words {-1, -1, 0} come back as {0, 1, 1}: A exists, X and Y
  // do not.
  const std::vector<Case> cases = {
      {"index schema not the default", Index({"A"}).in("EVE", ""), ci::other_schema, {0}},
      {"schemas differ", Index({"A"}).in("ADAM", "EVE"), ci::other_schema, {0}},
      {"not the ident's schema", Index({"A"}).in("EVE", "EVE"), ci::not_owner, {0}},
      {"33 columns", Index(wide), ci::too_many_columns, std::vector<std::int32_t>(wide.size(), 0)},
      {"name in use", Index({"A"}).named("USED"), ci::name_taken, {0}},
      {"no table", Index({"A"}).on("NONE"), ci::no_table, {0}},
      {"columns missing", Index({"A", "X", "Y"}, {-1, -1, 0}), ci::no_column, {0, 1, 1}},
      {"a large object", Index({"B"}).on("L"), ci::large_object, {0}},
      {"a collation on a number", Index({"N"}, {150}), ci::not_character, {150}},
      {"a direction on a number", Index({"N"}, {-1}), 0, {-1}},
  };
  for (const Case& c : cases) {
    const Made made = create_index(c.ix);
    EXPECT_EQ(made.result, c.result) << c.what;
    EXPECT_EQ(made.words, c.words) << c.what;
  }
  end_work(true);
}

}  // namespace
}  // namespace tavik::testing::create_index_test
