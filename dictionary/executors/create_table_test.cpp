#include "dictionary/executors/create_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/kernel_directory_test_support.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/typecodes/type_codes.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "services/databanks/databanks.h"
#include "services/sequences/sequences.h"
#include "types/collation/collation_pool.h"

namespace tavik::testing::create_table_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;

const std::uint8_t* text_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t text_length(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

using executor_texts::joined;

// A column as the tests declare it.
struct Col {
  Col(std::string n, std::int32_t t = tc::integer, std::int32_t l = -1, std::int32_t sc = -1, std::string d = {})
      : name(std::move(n)), type(t), length(l), scale(sc), default_text(std::move(d)) {}
  std::string name;
  std::int32_t type;
  std::int32_t length;
  std::int32_t scale;
  std::string default_text;  // plain characters, stored in the national form
};

// CREATE TABLE in the dictionary work of the thread's session, as ident ADAM in his own
// schema, with the TABLE privilege on the system databank.
class CreateTable : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("TABLE_PRIVILEGES"), sysid_of("COLUMN_PRIVILEGES"), sysid_of("SOURCE_DEFINITION"),
            sysid_of("OBJECT_OBJECT_USE"), sysid_of("COLUMN_OBJECT_USE"), sysid_of("CHECK_CONSTRAINTS"),
            sysid_of("TRIGGERS"), sysid_of("REFER_CONSTRAINTS"), sysid_of("COLLATE_DEFS")};
  }

  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    end();
    as_ident("ADAM");
    ASSERT_NO_FATAL_FAILURE(begin());
    put("OBJECTS", {{"OBJECT_SYSID", 5001},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", "ADAM"}});
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", sysdb},
                             {"OBJECT_PRIVILEGE", "TABLE"},
                             {"GRANTEE", "ADAM"},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }

  // Ends the dictionary work, rolled back when `failed`.
  void end_work(bool failed) {
    std::array<std::int32_t, 2> s{failed ? 1 : 0, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
  }
  std::int32_t area_word(std::int32_t k) const { return pw(pw(usr_, usr_block::dducom), k); }
  // Takes object ids until `id` is the next one.
  void next_id_is(std::int32_t id) {
    auto s = status();
    std::int32_t first = 0;
    ddsid1_c(s.data(), 1, &first);
    ASSERT_EQ(s[0], 0);
    ASSERT_LT(first, id);
    if (id - first - 1 > 0) ddsid1_c(s.data(), id - first - 1, &first);
    ASSERT_EQ(s[0], 0);
  }
  // The OBJECTS row of the ident's own schema.
  void schema_of(std::string_view ident, std::int32_t id) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", std::string(ident)},
                    {"OBJECT_NAME", std::string(ident)}});
  }
  // The ident's TABLE privilege on databank `lid`.
  void table_usage(std::int32_t lid, std::string_view ident) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", lid},
                             {"OBJECT_PRIVILEGE", "TABLE"},
                             {"GRANTEE", std::string(ident)},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }

  // --- The tables in storage ---
  using Stored = StoredTable;
  std::optional<Stored> stored_table(std::int32_t lid, std::int32_t id) const {
    return ::tavik::testing::stored_table(usr_, lid, id);
  }

  // --- The executors ---
  // The begin: status and the table's id.
  // The constraints a begin announces.
  struct Announced {
    std::int32_t uniques = 0, foreign_keys = 0, checks = 0;
  };
  std::pair<std::int32_t, std::int32_t> begin_table(std::string_view name, std::int32_t columns,
                                                    std::int32_t key_columns, std::string_view key_name = "",
                                                    Announced a = {0, 0, 0}, std::string_view databank = "") {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{columns, key_columns, a.foreign_keys,
                                                                   a.uniques,   a.checks,    1};
    const std::array<std::int32_t, 4> n{0, text_length(name), text_length(key_name), text_length(databank)};
    std::int32_t id = 0;
    v82_ddctb3(s.data(), &id, nullptr, &n[0], text_bytes(name), &n[1], text_bytes(key_name), &n[2],
               text_bytes(databank), &n[3], counts.data());
    return {s[0], id};
  }
  std::int32_t column(std::int32_t table, std::int32_t ordinal, const Col& c, std::string_view collation_schema = "",
                      std::string_view collation = "") {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::column_description::words> description{ordinal, c.type, c.length, c.scale, 1};
    std::string stored;
    for (const char ch : c.default_text) stored += std::string{'\0', '\0', ch};
    const std::int32_t name_length = text_length(c.name);
    const std::int32_t characters = text_length(c.default_text);
    const std::int32_t none = 0;
    const std::int32_t schema_length = text_length(collation_schema);
    const std::int32_t collation_length = text_length(collation);
    ddctc3(s.data(), &table, text_bytes(c.name), &name_length, description.data(), text_bytes(stored), &characters,
           nullptr, &none, nullptr, &none, text_bytes(collation_schema), &schema_length, text_bytes(collation),
           &collation_length);
    return s[0];
  }
  std::int32_t unique(std::int32_t table, std::string_view name, const std::vector<std::string>& columns) {
    next_statement();
    auto s = status();
    std::vector<std::int32_t> lengths;
    const std::string names = joined(columns, lengths);
    const std::int32_t name_length = text_length(name);
    const auto count = static_cast<std::int32_t>(columns.size());
    v82_ddctu3(s.data(), &table, text_bytes(name), &name_length, &count, text_bytes(names), lengths.data());
    return s[0];
  }
  // A CHECK constraint: status and its id.
  std::pair<std::int32_t, std::int32_t> check(std::int32_t table, std::string_view name, std::string_view clause) {
    next_statement();
    auto s = status();
    std::string stored;
    for (const char ch : clause) stored += std::string{'\0', '\0', ch};
    const std::int32_t name_length = text_length(name);
    const std::int32_t characters = text_length(clause);
    const std::int32_t no = 0;
    std::int32_t id = 0;
    v82_ddcth3(s.data(), &table, text_bytes(name), &name_length, text_bytes(stored), &characters, &no, &no, &id);
    return {s[0], id};
  }
  // A FOREIGN KEY: status and the per-column flags.
  std::pair<std::int32_t, std::vector<std::int32_t>> foreign_key(std::int32_t table, std::string_view name,
                                                                 const std::vector<std::string>& columns,
                                                                 std::string_view target,
                                                                 const std::vector<std::string>& referenced = {},
                                                                 std::int32_t delete_rule = 4,
                                                                 std::string_view target_schema = "") {
    next_statement();
    auto s = status();
    std::vector<std::int32_t> lengths;
    std::vector<std::int32_t> referenced_lengths;
    const std::string names = joined(columns, lengths);
    const std::string referenced_names = joined(referenced, referenced_lengths);
    const std::array<std::int32_t, 5> n{text_length(name), static_cast<std::int32_t>(columns.size()),
                                        text_length(target_schema), text_length(target),
                                        static_cast<std::int32_t>(referenced.size())};
    std::vector<std::int32_t> flags(columns.size(), 99);
    v82_ddctf3(s.data(), &table, text_bytes(name), &n[0], &n[1], text_bytes(names), lengths.data(),
               text_bytes(target_schema), &n[2],
               text_bytes(target), &n[3], &n[4], text_bytes(referenced_names), referenced_lengths.data(),
               flags.data(), &delete_rule);
    return {s[0], flags};
  }
  // Level-2 ADD COLUMN; the names are padded to their 18-byte fields.
  std::int32_t add_level2(std::string_view table, std::string_view column, char type, std::int32_t length,
                          std::int32_t scale, char key) {
    next_statement();
    auto s = status();
    std::string t(table);
    std::string c(column);
    t.resize(18, ' ');
    c.resize(18, ' ');
    ddat23_c(s.data(), text_bytes(t), text_bytes(c), static_cast<std::uint8_t>(type), length, scale,
             static_cast<std::uint8_t>(key));
    return s[0];
  }
  std::int32_t end_table(std::int32_t table) {
    next_statement();
    auto s = status();
    v82_ddcte3(s.data(), &table);
    return s[0];
  }
  // A table of the columns: the begin's result, then each column's, then the end's; the id.
  std::int32_t create(std::string_view name, const std::vector<Col>& columns, std::int32_t key_columns,
                      std::int32_t* id) {
    const auto [r, table] = begin_table(name, static_cast<std::int32_t>(columns.size()), key_columns);
    *id = table;
    if (r != 0) return r;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (const std::int32_t c = column(table, static_cast<std::int32_t>(k) + 1, columns[k]); c != 0) return c;
    }
    return end_table(table);
  }

  // Table T under definition with the primary-key column K and the BLOB column L, the
  // constraint name USED in use.
  std::int32_t key_and_lob_table(Announced announced) {
    put("OBJECTS", {{"OBJECT_SYSID", 6002}, {"OBJECT_TYPE", "CONSTRAINT"}, {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", "USED"}});
    const auto [r, table] = begin_table("T", 2, 1, "", announced);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(column(table, 1, {"K"}), 0);
    EXPECT_EQ(column(table, 2, {"L", tc::binary_large_object, 1000, 0}), 0);
    return table;
  }

  // --- Rows read back ---
  std::optional<std::vector<Value>> column_row(std::int32_t table, std::string_view name) {
    return seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(name)}},
                {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}, {"INTERNAL_LENGTH", 0}, {"IS_NULLABLE", ""}});
  }
  std::optional<std::vector<Value>> object(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_TYPE", ""}, {"OBJECT_NAME", ""}});
  }
  std::optional<std::vector<Value>> table_row(std::int32_t id) {
    return seen("TABLES", {{"TABLE_SYSID", id}}, {{"TABLE_NOCOLS", 0}, {"TABLE_RECLEN", 0}});
  }
  std::optional<std::vector<Value>> key_row(std::int32_t table, std::string_view kind, std::int32_t constraint) {
    return seen("TABLE_CONSTRAINTS",
                {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", std::string(kind)}, {"CONSTRAINT_SYSID", constraint}},
                {{"CONSTRAINT_KEYCOLS", 0}, {"CONSTRAINT_KEYLEN", 0}});
  }
  std::optional<std::vector<Value>> key_column_row(std::int32_t table, std::int32_t constraint,
                                                   std::int32_t position) {
    return seen("KEY_COLUMN_USAGE",
                {{"TABLE_SYSID", table}, {"CONSTRAINT_SYSID", constraint}, {"ORDINAL_POSITION", position}},
                {{"COLUMN_NAME", ""}, {"KEY_TYPE", ""}});
  }
};

// The storage length of a type specification.
std::int32_t storage_of(std::int32_t type, std::int32_t length = -1, std::int32_t scale = -1) {
  const std::array<std::int32_t, tc::type_spec::words> spec{type, length, scale};
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t level2 = 0;
  std::array<std::int32_t, 2> s{0, 0};
  ddtps2(s.data(), spec.data(), desc.data(), &level2);
  return desc[tc::desc::storage];
}

// A table without a primary key gets the internal key column at position 0 and offset 0,
// the constraint named after the table's id plus one, and its user columns follow it.
TEST_F(CreateTable, TableWithoutPrimaryKeyGetsTheInternalKey) {
  std::int32_t table = 0;
  ASSERT_EQ(create("T", {{"A"}, {"B", tc::character, 10}}, 0, &table), 0);
  const std::int32_t rowid = storage_of(tc::integer_precision, 20, 0);
  const std::int32_t a = storage_of(tc::integer);
  EXPECT_EQ(column_row(table, "TAVIK_ROWID"), (std::vector<Value>{0, 0, rowid, "NO"}));
  EXPECT_EQ(column_row(table, "A"), (std::vector<Value>{1, rowid, a, "YES"}));
  EXPECT_EQ(column_row(table, "B"), (std::vector<Value>{2, rowid + a, storage_of(tc::character, 10), "YES"}));
  EXPECT_EQ(object(table), (std::vector<Value>{"BASE TABLE", "T"}));
  EXPECT_EQ(object(table + 1),
            (std::vector<Value>{"CONSTRAINT", "SQL_INTERNAL_KEY_" + std::to_string(table + 1)}));
  EXPECT_EQ(key_row(table, "INTERNAL KEY", table + 1), (std::vector<Value>{1, rowid}));
  EXPECT_EQ(key_column_row(table, table + 1, 1), (std::vector<Value>{"TAVIK_ROWID", "INTERNAL KEY"}));
  const std::int32_t record = rowid + a + storage_of(tc::character, 10);
  EXPECT_EQ(table_row(table), (std::vector<Value>{3, record}));
  end_work(false);
}

// An unnamed primary key is named after the table's id plus one; its columns come first,
// NOT NULL whatever the description says, and its row follows its last column.
TEST_F(CreateTable, PrimaryKeyColumnsMakeTheKey) {
  std::int32_t table = 0;
  ASSERT_EQ(create("T", {{"K1"}, {"K2", tc::character, 4}, {"C"}}, 2, &table), 0);
  EXPECT_EQ(object(table + 1),
            (std::vector<Value>{"CONSTRAINT", "SQL_PRIMARY_KEY_" + std::to_string(table + 1)}));
  const std::int32_t key = storage_of(tc::integer) + storage_of(tc::character, 4);
  EXPECT_EQ(key_row(table, "PRIMARY KEY", table + 1), (std::vector<Value>{2, key}));
  EXPECT_EQ(key_column_row(table, table + 1, 1), (std::vector<Value>{"K1", "PRIMARY KEY"}));
  EXPECT_EQ(key_column_row(table, table + 1, 2), (std::vector<Value>{"K2", "PRIMARY KEY"}));
  EXPECT_FALSE(key_column_row(table, table + 1, 3).has_value());
  EXPECT_EQ(column_row(table, "K1")->at(3), Value{"NO"});
  EXPECT_EQ(column_row(table, "C")->at(3), Value{"YES"});
  EXPECT_FALSE(column_row(table, "TAVIK_ROWID").has_value());
  EXPECT_EQ(table_row(table), (std::vector<Value>{3, key + storage_of(tc::integer)}));
  end_work(false);
}

// Names in use: the table's own, its primary key's, a column's.
TEST_F(CreateTable, NamesInUseAreRefused) {
  put("OBJECTS", {{"OBJECT_SYSID", 6001}, {"OBJECT_TYPE", "BASE TABLE"}, {"OBJECT_SCHEMA", "ADAM"},
                  {"OBJECT_NAME", "USED"}});
  put("OBJECTS", {{"OBJECT_SYSID", 6002}, {"OBJECT_TYPE", "CONSTRAINT"}, {"OBJECT_SCHEMA", "ADAM"},
                  {"OBJECT_NAME", "PK"}});
  EXPECT_EQ(begin_table("USED", 1, 0).first, ex::create_table::name_taken);
  EXPECT_EQ(begin_table("T1", 1, 1, "PK").first, ex::create_table::key_name_taken);
  const auto [r, table] = begin_table("T2", 2, 0);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(column(table, 1, {"A"}), 0);
  EXPECT_EQ(column(table, 2, {"A"}), ex::add_column::name_taken);
  end_work(true);
}

// A call that does not continue the table under definition changes nothing.
TEST_F(CreateTable, CallsForAnotherTableAreRefused) {
  const auto [r, table] = begin_table("T", 1, 0);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(column(table + 7, 1, {"A"}), ex::code::invalid_parameter);
  EXPECT_EQ(end_table(table + 7), ex::code::invalid_parameter);
  EXPECT_EQ(area_word(wa::column_count), 1);
  end_work(true);
}

// 252 columns are accepted with or without a primary key; the 253rd is refused, and a
// begin announcing 253 columns too.
TEST_F(CreateTable, AtMost252Columns) {
  EXPECT_EQ(begin_table("WIDE", ex::max_table_columns + 1, 0).first, ex::create_table::too_many_columns);
  for (const std::int32_t key_columns : {0, 1}) {
    SCOPED_TRACE(key_columns);
    const auto [r, table] = begin_table("T" + std::to_string(key_columns), ex::max_table_columns, key_columns);
    ASSERT_EQ(r, 0);
    for (std::int32_t k = 1; k <= ex::max_table_columns; ++k)
      ASSERT_EQ(column(table, k, {"C" + std::to_string(k), tc::smallint}), 0) << k;
    EXPECT_EQ(column(table, ex::max_table_columns + 1, {"EXTRA", tc::smallint}), ex::add_column::too_many_columns);
    EXPECT_EQ(end_table(table), 0);
    EXPECT_EQ(table_row(table)->at(0), Value{ex::max_table_columns + (key_columns == 0 ? 1 : 0)});
  }
  end_work(false);
}

// A varying column's storage length moves the next column's offset; its length prefix,
// sized by its declared length's digits, counts only in the record length.
TEST_F(CreateTable, VaryingColumnsCarryALengthPrefix) {
  struct Case {
    std::int32_t length, prefix;
  };
  for (const Case c : {Case{9, 2}, Case{128, 3}, Case{1000, 4}}) {
    SCOPED_TRACE(c.length);
    const auto [r, table] = begin_table("V" + std::to_string(c.length), 2, 1);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(column(table, 1, {"K"}), 0);
    ASSERT_EQ(column(table, 2, {"V", tc::character_varying, c.length}), 0);
    const std::int32_t k = storage_of(tc::integer);
    const std::int32_t v = storage_of(tc::character_varying, c.length);
    EXPECT_EQ(area_word(wa::column_offset), k + v);
    EXPECT_EQ(area_word(wa::length_prefixes), c.prefix);
    ASSERT_EQ(end_table(table), 0);
    EXPECT_EQ(table_row(table), (std::vector<Value>{2, k + v + c.prefix}));
  }
  end_work(false);
}

// A default of 400 characters stays in COLUMN_DEFAULT; a longer one goes whole to
// SOURCE_DEFINITION.
TEST_F(CreateTable, LongDefaultsGoToSourceDefinition) {
  const auto [r, table] = begin_table("D", 2, 0);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"A", tc::character, 500, -1, std::string(400, 'x')}), 0);
  ASSERT_EQ(column(table, 2, {"B", tc::character, 500, -1, std::string(401, 'y')}), 0);
  const auto source = [&](std::string_view name) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", table}, {"COLUMN_NAME", std::string(name)}, {"SOURCE_TYPE", "DEFAULT"},
                 {"SEQUENCE_NO", 1}},
                {{"SOURCE_LENGTH", 0}});
  };
  EXPECT_FALSE(source("A").has_value());
  EXPECT_TRUE(source("B").has_value());
  const auto stored = [&](std::string_view name) {
    const auto row = seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(name)}},
                          {{"COLUMN_DEFAULT", std::string()}});
    return row ? row->front() : Value{Null{}};
  };
  const Value a = stored("A");
  const Value b = stored("B");
  ASSERT_TRUE(std::holds_alternative<std::string>(a));
  EXPECT_EQ(std::get<std::string>(a).size(), 400U * 3U);
  ASSERT_TRUE(std::holds_alternative<std::string>(b));
  EXPECT_LE(std::get<std::string>(b).size(), 3U);
  end_work(false);
}

// A CREATE TABLE that fails half way leaves nothing once the dictionary work is rolled back.
TEST_F(CreateTable, RollbackRemovesAFailedTable) {
  const auto [r, table] = begin_table("GONE", 2, 1);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"A"}), 0);
  ASSERT_EQ(column(table, 2, {"A"}), ex::add_column::name_taken);
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_FALSE(object(table).has_value());
  EXPECT_FALSE(object(table + 1).has_value());
  EXPECT_FALSE(column_row(table, "A").has_value());
  EXPECT_FALSE(key_column_row(table, table + 1, 1).has_value());
  EXPECT_FALSE(seen("TABLE_PRIVILEGES", {{"TABLE_SYSID", table}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "ADAM"}},
                    {{"GRANTOR", ""}})
                   .has_value());
  end_work(false);
}


// Each constraint takes the id after the table's key and those added before it, and an
// unnamed one is named after its id.
TEST_F(CreateTable, ConstraintsAreNamedAfterTheirIds) {
  const auto [r, table] = begin_table("T", 2, 1, "", {.uniques = 2, .foreign_keys = 0, .checks = 1});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"K"}), 0);
  ASSERT_EQ(column(table, 2, {"B", tc::character_varying, 128}), 0);
  EXPECT_EQ(unique(table, "", {"B"}), 0);
  const auto [c, check_id] = check(table, "", "B > 'A'");
  EXPECT_EQ(c, 0);
  EXPECT_EQ(check_id, table + 3);
  EXPECT_EQ(unique(table, "U2", {"B", "K"}), 0);
  ASSERT_EQ(end_table(table), 0);
  EXPECT_EQ(object(table + 1), (std::vector<Value>{"CONSTRAINT", "SQL_PRIMARY_KEY_" + std::to_string(table + 1)}));
  EXPECT_EQ(object(table + 2), (std::vector<Value>{"CONSTRAINT", "SQL_UNIQUE_" + std::to_string(table + 2)}));
  EXPECT_EQ(object(table + 3), (std::vector<Value>{"CONSTRAINT", "SQL_TABLE_CHECK_" + std::to_string(table + 3)}));
  EXPECT_EQ(object(table + 4), (std::vector<Value>{"CONSTRAINT", "U2"}));
  // The index key is the unique columns followed by the primary key.
  const std::int32_t k = storage_of(tc::integer);
  const std::int32_t b = storage_of(tc::character_varying, 128);
  EXPECT_EQ(key_row(table, "UNIQUE", table + 2), (std::vector<Value>{1, b + k}));
  EXPECT_EQ(key_row(table, "UNIQUE", table + 4), (std::vector<Value>{2, b + 2 * k}));
  EXPECT_EQ(key_column_row(table, table + 2, 1), (std::vector<Value>{"B", "UNIQUE"}));
  EXPECT_EQ(key_column_row(table, table + 4, 2), (std::vector<Value>{"K", "UNIQUE"}));
  EXPECT_TRUE(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", table + 3}},
                   {{"CHECK_CLAUSE", std::string()}})
                  .has_value());
  end_work(false);
}

// Every UNIQUE call counts against the announced number, a refused one too.
TEST_F(CreateTable, ConstraintRefusals) {
  const std::int32_t table = key_and_lob_table({.uniques = 3, .foreign_keys = 0, .checks = 1});
  ASSERT_FALSE(HasFailure());
  namespace u = ex::add_unique_constraint;
  EXPECT_EQ(unique(table + 9, "", {"K"}), u::other_table);
  EXPECT_EQ(unique(table, "USED", {"K"}), u::name_taken);
  EXPECT_EQ(unique(table, "", {"NONE"}), u::no_column);
  EXPECT_EQ(unique(table, "", {"L"}), u::large_object);
  EXPECT_EQ(unique(table, "", {"K"}), u::more_than_announced);
  EXPECT_EQ(check(table, "USED", "K > 0").first, ex::add_check_constraint::name_taken);
  EXPECT_EQ(check(table, "", "K > 0").first, ex::code::invalid_parameter);
  end_work(true);
}

// More than 32 columns make no UNIQUE constraint.
TEST_F(CreateTable, UniqueTakesAtMost32Columns) {
  const std::int32_t n = 33;
  const auto [r, table] = begin_table("T", n, 0, "", {.uniques = 1, .foreign_keys = 0, .checks = 0});
  ASSERT_EQ(r, 0);
  std::vector<std::string> names;
  for (std::int32_t k = 1; k <= n; ++k) {
    names.push_back("C" + std::to_string(k));
    ASSERT_EQ(column(table, k, {names.back(), tc::smallint}), 0);
  }
  EXPECT_EQ(unique(table, "", names), ex::add_unique_constraint::too_many_columns);
  end_work(true);
}

// A clause of 401 characters or more lies whole in SOURCE_DEFINITION, the CHECK_CONSTRAINTS
// row holding NULL.
TEST_F(CreateTable, LongCheckClausesGoToSourceDefinition) {
  const auto [r, table] = begin_table("T", 1, 0, "", {.uniques = 0, .foreign_keys = 0, .checks = 2});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"A"}), 0);
  const std::string shorter = "A > 0 OR A < -1" + std::string(385, ' ');
  const std::string longer = shorter + " ";
  const auto [r1, first] = check(table, "", shorter);
  const auto [r2, second] = check(table, "", longer);
  ASSERT_EQ(r1, 0);
  ASSERT_EQ(r2, 0);
  const auto clause = [&](std::int32_t id) {
    return seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", id}}, {{"CHECK_CLAUSE", std::string()}});
  };
  const auto source = [&](std::int32_t id) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", id}, {"COLUMN_NAME", ""}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", 1}},
                {{"SOURCE_LENGTH", 0}});
  };
  ASSERT_TRUE(clause(first).has_value());
  EXPECT_TRUE(std::holds_alternative<std::string>(clause(first)->front()));
  EXPECT_FALSE(source(first).has_value());
  ASSERT_TRUE(clause(second).has_value());
  EXPECT_TRUE(std::holds_alternative<Null>(clause(second)->front()));
  EXPECT_TRUE(source(second).has_value());
  end_work(true);
}


// A foreign key to the table itself needs no lookup; UNIQUE constraints added first take the
// ids before it.
TEST_F(CreateTable, ForeignKeyToTheTableItself) {
  const auto [r, table] = begin_table("T", 2, 1, "", {.uniques = 1, .foreign_keys = 1, .checks = 0});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"K"}), 0);
  ASSERT_EQ(column(table, 2, {"P"}), 0);
  EXPECT_EQ(unique(table, "", {"P"}), 0);
  const auto [f, flags] = foreign_key(table, "", {"P"}, "T", {}, 1);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(flags, (std::vector<std::int32_t>{0}));
  ASSERT_EQ(end_table(table), 0);
  EXPECT_EQ(object(table + 2), (std::vector<Value>{"CONSTRAINT", "SQL_UNIQUE_" + std::to_string(table + 2)}));
  EXPECT_EQ(object(table + 3), (std::vector<Value>{"CONSTRAINT", "SQL_FOREIGN_KEY_" + std::to_string(table + 3)}));
  EXPECT_EQ(key_column_row(table, table + 3, 1), (std::vector<Value>{"P", "FOREIGN KEY"}));
  EXPECT_EQ(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", table}, {"CONSTRAINT_SYSID", table + 3}},
                 {{"UNIQUE_TABLE_SYSID", 0}, {"UNIQUE_CONST_SYSID", 0}}),
            (std::vector<Value>{table, table + 1}));
  // The CASCADE rule is stored as a system-generated trigger on the referenced table.
  const std::int32_t trigger = table + 4;
  EXPECT_EQ(object(trigger),
            (std::vector<Value>{"GENERATED", "SQL_SYSTEM_GENERATED_TRIGGER_" + std::to_string(trigger)}));
  EXPECT_EQ(seen("TRIGGERS", {{"TRIGGER_SYSID", trigger}}, {{"EVENT_TABLE_SYSID", 0}, {"REF_SYSID", 0}}),
            (std::vector<Value>{table, table + 3}));
  end_work(false);
}

// A column whose type differs from its referenced column's is flagged; all columns are
// examined, and key column rows exist only for those before the first difference.
TEST_F(CreateTable, ForeignKeyTypesMustMatch) {
  std::int32_t parent = 0;
  ASSERT_EQ(create("P", {{"K1"}, {"K2"}, {"K3", tc::decimal, 10, 2}}, 3, &parent), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  struct Case {
    std::string table;
    std::int32_t scale;
    std::int32_t result;
    std::vector<std::int32_t> flags;
    std::int32_t key_rows;
  };
  namespace fk = ex::add_foreign_key;
  for (const Case& c : {Case{"C1", 3, fk::type_differs, {0, 0, -1}, 2}, Case{"C2", 2, 0, {0, 0, 0}, 3}}) {
    SCOPED_TRACE(c.table);
    const auto [r, table] = begin_table(c.table, 3, 0, "", {.uniques = 0, .foreign_keys = 1, .checks = 0});
    ASSERT_EQ(r, 0);
    ASSERT_EQ(column(table, 1, {"A"}), 0);
    ASSERT_EQ(column(table, 2, {"B"}), 0);
    ASSERT_EQ(column(table, 3, {"D", tc::decimal, 10, c.scale}), 0);
    const auto [f, flags] = foreign_key(table, "", {"A", "B", "D"}, "P");
    EXPECT_EQ(f, c.result);
    EXPECT_EQ(flags, c.flags);
    for (std::int32_t k = 1; k <= 3; ++k)
      EXPECT_EQ(key_column_row(table, table + 2, k).has_value(), k <= c.key_rows) << k;
    if (c.result == 0) {
      EXPECT_EQ(end_table(table), 0);
      EXPECT_EQ(key_row(table, "FOREIGN KEY", table + 2)->at(0), Value{3});
    }
  }
  end_work(true);
}

TEST_F(CreateTable, ForeignKeyRefusals) {
  const std::int32_t table = key_and_lob_table({.uniques = 0, .foreign_keys = 4, .checks = 0});
  ASSERT_FALSE(HasFailure());
  namespace fk = ex::add_foreign_key;
  EXPECT_EQ(foreign_key(table, "", std::vector<std::string>(33, "K"), "T").first, fk::too_many_columns);
  EXPECT_EQ(foreign_key(table, "USED", {"K"}, "T").first, fk::name_taken);
  EXPECT_EQ(foreign_key(table, "", {"K"}, "NOWHERE").first, fk::no_table);
  EXPECT_EQ(foreign_key(table, "", {"K"}, "T", {"K", "L"}).first, fk::column_count_differs);
  EXPECT_EQ(foreign_key(table, "", {"L"}, "T").first, fk::large_object);
  EXPECT_EQ(foreign_key(table, "", {"K"}, "T").first, ex::code::invalid_parameter);
  end_work(true);
}


// The first table with a large-object column gives its databank a LOB directory, which the
// next one finds.
TEST_F(CreateTable, LargeObjectsGiveTheDatabankItsDirectory) {
  const auto lob_directory = [&] {
    const auto row = seen("DATABANKS", {{"DATABANK_SYSID", sysdb}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                          {{"LOBDIR_SYSID", 0}});
    return row ? row->front() : Value{Null{}};
  };
  const Value before = lob_directory();
  std::int32_t first = 0;
  ASSERT_EQ(create("B1", {{"K"}, {"L", tc::binary_large_object, 1000, 0}}, 1, &first), 0);
  const std::int32_t directory = area_word(wa::lob_directory);
  ASSERT_TRUE(std::holds_alternative<Null>(before) || before == Value{0});
  EXPECT_NE(directory, 0);
  EXPECT_EQ(lob_directory(), Value{directory});
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  std::int32_t second = 0;
  ASSERT_EQ(create("B2", {{"K"}, {"L", tc::character_large_object, 1000, 0}}, 1, &second), 0);
  EXPECT_EQ(area_word(wa::lob_directory), 0);
  end_work(false);
}


// A Level-2 ADD COLUMN extends an empty table of the ident's schema: the column after the
// record, the table's figures, and the stored table at commit.
TEST_F(CreateTable, Level2AddColumnExtendsAnEmptyTable) {
  std::int32_t table = 0;
  ASSERT_EQ(create("L2", {{"K", tc::character, 10}}, 1, &table), 0);
  const std::int32_t old_length = std::get<int>(table_row(table)->at(1));
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  ASSERT_EQ(add_level2("L2", "K2", 'C', 5, 0, 'Y'), 0);
  // The table grows in storage at commit; a second change of it waits for that.
  EXPECT_EQ(add_level2("L2", "N", 'I', 10, 0, 'N'), dictionary::primitives::code::inconsistent);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  ASSERT_EQ(add_level2("L2", "N", 'I', 10, 0, 'N'), 0);
  const std::int32_t k2 = storage_of(tc::character, 5);
  const std::int32_t n = storage_of(tc::integer_precision, 10, 0);
  EXPECT_EQ(column_row(table, "K2"), (std::vector<Value>{2, old_length, k2, "NO"}));
  EXPECT_EQ(column_row(table, "N"), (std::vector<Value>{3, old_length + k2, n, "YES"}));
  EXPECT_EQ(key_column_row(table, table + 1, 2), (std::vector<Value>{"K2", "PRIMARY KEY"}));
  EXPECT_EQ(table_row(table), (std::vector<Value>{3, old_length + k2 + n}));
  end_work(false);
}

TEST_F(CreateTable, Level2AddColumnRefusals) {
  std::int32_t table = 0;
  ASSERT_EQ(create("L2", {{"K", tc::character, 10}, {"C", tc::character, 4}}, 1, &table), 0);
  ASSERT_EQ(create("VAR", {{"K", tc::character, 10}, {"V", tc::character_varying, 4}}, 1, &table), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  namespace l2 = ex::level2_add;
  struct Case {
    std::string_view table, column;
    char type;
    char key;
    std::int32_t result;
  };
  for (const Case& c : {Case{"L2", "X", 'X', 'N', l2::bad_type}, Case{"L2", "X", 'C', 'Q', l2::bad_key_letter},
                        Case{"NONE", "X", 'C', 'N', l2::no_table}, Case{"VAR", "X", 'C', 'N', l2::no_table},
                        Case{"L2", "X", 'C', 'Y', l2::key_after_columns}, Case{"L2", "C", 'C', 'N', l2::name_taken}}) {
    SCOPED_TRACE(std::string(c.table) + " " + std::string(1, c.type) + std::string(1, c.key));
    EXPECT_EQ(add_level2(c.table, c.column, c.type, 4, 0, c.key), c.result);
  }
  end_work(true);
}


// A collation named without a schema is found in INFORMATION_SCHEMA; a built-in one counts as
// none: no use of it is recorded and the table stays Level-2 approved.
TEST_F(CreateTable, ColumnCollations) {
  put("OBJECTS", {{"OBJECT_SYSID", 136}, {"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SCHEMA", "INFORMATION_SCHEMA"},
                  {"OBJECT_NAME", "LATIN"}});
  namespace ac = ex::add_column;
  struct Case {
    std::string_view column;
    std::int32_t type;
    std::string_view schema, collation;
    std::int32_t result;
  };
  const auto [r, table] = begin_table("T", 4, 1, "", {.uniques = 0, .foreign_keys = 0, .checks = 1});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"K"}), 0);
  std::int32_t ordinal = 2;
  for (const Case& c : {Case{"A", tc::character, "", "LATIN", 0},
                        Case{"B", tc::character, "INFORMATION_SCHEMA", "LATIN", 0},
                        Case{"C", tc::character, "", "NONE", ac::no_collation},
                        Case{"D", tc::integer, "", "LATIN", ac::collation_not_allowed}}) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(column(table, ordinal, {std::string(c.column), c.type, c.type == tc::integer ? -1 : 4}, c.schema,
                     c.collation),
              c.result);
    if (c.result == 0) ++ordinal;
  }
  EXPECT_EQ(area_word(wa::level2_approved), 1);
  for (const std::string_view name : {"A", "B"}) {
    EXPECT_TRUE(column_row(table, name).has_value()) << name;
    EXPECT_FALSE(seen("COLUMN_OBJECT_USE",
                      {{"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SYSID", 136}, {"TABLE_SYSID", table},
                       {"COLUMN_NAME", std::string(name)}},
                      {{"OBJECT_TYPE", ""}})
                     .has_value())
        << name;
  }
  end_work(true);
}


// The names the system gives, written out for a table whose id is 1000: its key after 1001,
// then each constraint after its own id in the order the caller adds them.
TEST_F(CreateTable, UnnamedConstraintsOfTheTable1000) {
  ASSERT_NO_FATAL_FAILURE(next_id_is(1000));
  const auto [r, table] = begin_table("T", 2, 1, "", {.uniques = 1, .foreign_keys = 1, .checks = 0});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(table, 1000);
  ASSERT_EQ(column(table, 1, {"K"}), 0);
  ASSERT_EQ(column(table, 2, {"P"}), 0);
  ASSERT_EQ(unique(table, "", {"P"}), 0);
  ASSERT_EQ(foreign_key(table, "", {"P"}, "T").first, 0);
  ASSERT_EQ(end_table(table), 0);
  EXPECT_EQ(object(1001), (std::vector<Value>{"CONSTRAINT", "SQL_PRIMARY_KEY_1001"}));
  EXPECT_EQ(object(1002), (std::vector<Value>{"CONSTRAINT", "SQL_UNIQUE_1002"}));
  EXPECT_EQ(object(1003), (std::vector<Value>{"CONSTRAINT", "SQL_FOREIGN_KEY_1003"}));
  end_work(false);
}

// Records longer than 75 bytes whose estimate is at most 74 % of their length are stored
// compressed; columns from 21 bytes on count half in the estimate. The kernel's directory
// shows the form the table was created with.
TEST_F(CreateTable, StoredRecordsAreCompressedFrom76Bytes) {
  struct Case {
    std::string table;
    std::vector<Col> columns;
    std::int32_t length, estimate;
    bool compressed;
  };
  ASSERT_NO_FATAL_FAILURE(next_id_is(1000));
  const std::vector<Case> cases = {
      {"C76", {{"K", tc::character, 17}, {"A", tc::character, 17}, {"B", tc::character, 39}}, 76, 56, true},
      {"P76", {{"K", tc::character, 18}, {"A", tc::character, 18}, {"B", tc::character, 37}}, 76, 57, false},
      {"P75", {{"K", tc::character, 20}, {"B", tc::character, 53}}, 75, 37, false},
  };
  std::vector<std::int32_t> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::int32_t table = 0;
    ASSERT_EQ(create(c.table, c.columns, 1, &table), 0);
    EXPECT_EQ(table_row(table)->at(1), Value{c.length});
    EXPECT_EQ(area_word(wa::average_record_length), c.estimate);
    ids.push_back(table);
  }
  // The tables come into storage with the commit.
  EXPECT_FALSE(stored_table(sysdb, ids.front()).has_value());
  end_work(false);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].table);
    const std::optional<Stored> stored = stored_table(sysdb, ids[k]);
    ASSERT_TRUE(stored.has_value());
    // Attribute 111 with method 2, or the plain 11 with method 0.
    EXPECT_EQ(stored->type_status, cases[k].compressed ? 111 : 11);
    EXPECT_EQ(stored->compression, cases[k].compressed ? 2 : 0);
    EXPECT_EQ(stored->record_length, cases[k].length);
  }
}

// A table goes into the databank it names, given the TABLE privilege on it. A databank of
// type NULL takes only tables without UNIQUE and FOREIGN KEY constraints (a named one
// answers for the FOREIGN KEY first), and no FOREIGN KEY refers to a table in it.
TEST_F(CreateTable, TablesInNamedAndNullDatabanks) {
  constexpr std::int32_t sqldb = 4;  // the system's databank of type NULL
  // New ids clear of the system databanks' ids.
  ASSERT_NO_FATAL_FAILURE(next_id_is(1000));
  // The databanks' OBJECTS rows, which a databank found by its name has; ADAM may create
  // tables in TRANSDB and SQLDB, not in LOGDB.
  for (const auto& [lid, name] : {std::pair{transdb, "TRANSDB"}, std::pair{sqldb, "SQLDB"}, std::pair{logdb, "LOGDB"}}) {
    put("OBJECTS", {{"OBJECT_SYSID", lid}, {"OBJECT_TYPE", "DATABANK"}, {"OBJECT_SCHEMA", "SYSTEM"},
                    {"OBJECT_NAME", name}});
    if (lid != logdb) table_usage(lid, "ADAM");
  }
  const auto databank_of = [&](std::int32_t table) {
    const auto row = seen("TABLES", {{"TABLE_SYSID", table}}, {{"DATABANK_SYSID", 0}});
    return row ? row->front() : Value{Null{}};
  };
  struct Placed {
    std::string table;
    std::string_view databank;
    std::int32_t lid;
  };
  std::vector<std::pair<std::int32_t, std::int32_t>> created;
  for (const Placed& c : {Placed{"IN_TRANS", "TRANSDB", transdb}, Placed{"IN_NULL", "SQLDB", sqldb}}) {
    SCOPED_TRACE(c.table);
    const auto [r, table] = begin_table(c.table, 1, 1, "", {}, c.databank);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(column(table, 1, {"K"}), 0);
    ASSERT_EQ(end_table(table), 0);
    EXPECT_EQ(databank_of(table), Value{c.lid});
    created.emplace_back(table, c.lid);
  }
  end_work(false);
  for (const auto& [table, lid] : created) {
    EXPECT_TRUE(stored_table(lid, table).has_value()) << lid;
    EXPECT_FALSE(stored_table(sysdb, table).has_value()) << lid;
  }

  ASSERT_NO_FATAL_FAILURE(begin());
  namespace ct = ex::create_table;
  struct Refused {
    std::string table;
    std::string_view databank;
    Announced announced;
    std::int32_t result;
  };
  for (const Refused& c : {Refused{"NU", "SQLDB", {.uniques = 1, .foreign_keys = 0, .checks = 0},
                                   ct::uniques_in_null_databank},
                           Refused{"NF", "SQLDB", {.uniques = 0, .foreign_keys = 1, .checks = 0},
                                   ct::foreign_keys_in_null_databank},
                           Refused{"NUF", "SQLDB", {.uniques = 1, .foreign_keys = 1, .checks = 0},
                                   ct::foreign_keys_in_null_databank},
                           Refused{"NOWHERE", "NOWHERE", {}, ct::no_databank},
                           Refused{"NO_RIGHT", "LOGDB", {}, ct::no_databank_privilege}}) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(begin_table(c.table, 1, 1, "", c.announced, c.databank).first, c.result);
  }
  const auto [r, child] = begin_table("CHILD", 1, 1, "", {.uniques = 0, .foreign_keys = 1, .checks = 0});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(child, 1, {"K"}), 0);
  EXPECT_EQ(foreign_key(child, "", {"K"}, "IN_NULL").first, ex::add_foreign_key::null_databank);
  end_work(true);
}

// Without a databank named, the databank chosen for the ident may be of type NULL; its
// refusals then come in the order UNIQUE, FOREIGN KEY.
TEST_F(CreateTable, ANullDatabankChosenForTheIdent) {
  constexpr std::int32_t sqldb = 4;
  schema_of("EVE", 5002);
  table_usage(sqldb, "EVE");
  end_work(false);
  as_ident("EVE");
  ASSERT_NO_FATAL_FAILURE(begin());
  namespace ct = ex::create_table;
  struct Case {
    std::string table;
    Announced announced;
    std::int32_t result;
  };
  std::int32_t plain = 0;
  for (const Case& c : {Case{"UF", {.uniques = 1, .foreign_keys = 1, .checks = 0}, ct::uniques_in_null_databank},
                        Case{"F", {.uniques = 0, .foreign_keys = 1, .checks = 0}, ct::foreign_keys_in_null_databank},
                        Case{"PLAIN", {}, 0}}) {
    SCOPED_TRACE(c.table);
    const auto [r, table] = begin_table(c.table, 1, 1, "", c.announced);
    EXPECT_EQ(r, c.result);
    plain = table;
  }
  ASSERT_EQ(column(plain, 1, {"K"}), 0);
  ASSERT_EQ(end_table(plain), 0);
  EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", plain}}, {{"DATABANK_SYSID", 0}}), std::vector<Value>{sqldb});
  end_work(true);
}

// A collation named without a schema that exists only in INFORMATION_SCHEMA is used: the
// column records it, its use is recorded, it is loaded, and the table is no longer Level-2
// approved. The built-in ones of INFORMATION_SCHEMA are stored as no collation.
TEST_F(CreateTable, CollationsOfInformationSchema) {
  constexpr std::int32_t german = 7001;
  for (const std::int32_t id : {136, 138, 140}) {
    put("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SCHEMA", "INFORMATION_SCHEMA"},
                    {"OBJECT_NAME", "B" + std::to_string(id)}});
  }
  put("OBJECTS", {{"OBJECT_SYSID", german}, {"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SCHEMA", "INFORMATION_SCHEMA"},
                  {"OBJECT_NAME", "GERMAN"}});
  const std::string rules = "& a < b";
  put("COLLATE_DEFS", {{"COLLATION_SYSID", german},
                       {"COLLATION_SEQNO", 1},
                       {"FROM_COLLATION_SYSID", 0},
                       {"COLLATION_DEF_CHAR_LENGTH", text_length(rules)},
                       {"COLLATION_DEF", executor_texts::national(rules)}});
  // Committed, as a created collation is before a table uses it: its load reads the definition
  // outside this work.
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(begin());
  // The row of a column without a collation of its own holds its character set's default,
  // which the readers report as none.
  constexpr std::int32_t character_default = 136;
  struct Case {
    std::string collation;
    std::int32_t id;
    bool used;
  };
  const std::vector<Case> cases = {{"B136", 136, false}, {"B138", 138, false}, {"B140", 140, false},
                                   {"GERMAN", german, true}};
  const auto [r, table] = begin_table("T", 1 + static_cast<std::int32_t>(cases.size()), 1, "",
                                      {.uniques = 0, .foreign_keys = 0, .checks = 1});
  ASSERT_EQ(r, 0);
  ASSERT_EQ(column(table, 1, {"K"}), 0);
  std::int32_t ordinal = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collation);
    const std::string name = "C_" + c.collation;
    ASSERT_EQ(column(table, ordinal++, {name, tc::character, 4}, "", c.collation), 0);
    EXPECT_EQ(area_word(wa::level2_approved), c.used ? 0 : 1);
    const auto row = seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", name}}, {{"COLLATION_SYSID", 0}});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->front(), Value{c.used ? c.id : character_default});
    EXPECT_EQ(seen("COLUMN_OBJECT_USE",
                   {{"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SYSID", c.id}, {"TABLE_SYSID", table}, {"COLUMN_NAME", name}},
                   {{"OBJECT_TYPE", ""}})
                  .has_value(),
              c.used);
  }
  std::array<std::int32_t, 2> s{};
  CompiledCollation* loaded = nullptr;
  csplookup1_c(s.data(), &loaded, german);
  EXPECT_EQ(s[0], 0) << "loaded into the collation pool";
  ASSERT_EQ(end_table(table), 0);
  end_work(true);
}

// A Level-2 ADD COLUMN leaves a table that holds a row as it is.
TEST_F(CreateTable, Level2AddColumnNeedsAnEmptyTable) {
  std::int32_t table = 0;
  ASSERT_EQ(create("FULL", {{"K", tc::character, 10}}, 1, &table), 0);
  const std::int32_t length = std::get<int>(table_row(table)->at(1));
  end_work(false);
  // One row, straight into the stored table, open for shared access.
  constexpr std::int32_t shared_access = 3;
  const kernel::testing::TableCall open =
      kernel::testing::open_table(shared_access, sysdb, kernel::open_any_type, table, length, length);
  ASSERT_EQ(open.status, 0);
  std::vector<std::int32_t> row(static_cast<std::size_t>(kernel::change_block::record + (length + 3) / 4), 0);
  row[kernel::change_block::entry] = open.entry;
  row[kernel::change_block::check] = table;
  row[kernel::change_block::record_length] = length;
  auto* record = reinterpret_cast<std::uint8_t*>(&row[kernel::change_block::record]);
  record[0] = indicator_present;
  std::fill_n(record + 1, length - 1, 'R');
  dkins1(row.data());
  ASSERT_EQ(row[kernel::change_block::mode], 0);
  ASSERT_EQ(kernel::testing::close_table(open.entry, table), 0);
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_EQ(add_level2("FULL", "N", 'I', 10, 0, 'N'), ex::level2_add::not_empty);
  EXPECT_FALSE(column_row(table, "N").has_value());
  end_work(true);
}

// A FOREIGN KEY to another ident's table needs the REFERENCES privilege on every referenced
// column; the flags name the columns without it, and no key column row is written.
TEST_F(CreateTable, ForeignKeyNeedsReferencesOnTheReferencedColumns) {
  std::int32_t parent = 0;
  ASSERT_EQ(create("P", {{"K1"}, {"K2"}}, 2, &parent), 0);
  schema_of("EVE", 5002);
  table_usage(sysdb, "EVE");
  end_work(false);
  as_ident("EVE");
  ASSERT_NO_FATAL_FAILURE(begin());
  namespace fk = ex::add_foreign_key;
  struct Case {
    std::string table;
    std::string granted;  // the column EVE receives REFERENCES on before this case
    std::vector<std::int32_t> flags;
    std::int32_t result;
  };
  for (const Case& c : {Case{"C1", "", {1, 1}, fk::no_privilege}, Case{"C2", "K2", {1, 0}, fk::no_privilege},
                        Case{"C3", "K1", {0, 0}, 0}}) {
    SCOPED_TRACE(c.table);
    if (!c.granted.empty()) {
      put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", parent},
                                {"COLUMN_NAME", c.granted},
                                {"PRIVILEGE_TYPE", "REFERENCES"},
                                {"GRANTEE", "EVE"},
                                {"GRANTOR", "ADAM"},
                                {"IS_GRANTABLE", "NO"}});
    }
    const auto [r, table] = begin_table(c.table, 2, 0, "", {.uniques = 0, .foreign_keys = 1, .checks = 0});
    ASSERT_EQ(r, 0);
    ASSERT_EQ(column(table, 1, {"A"}), 0);
    ASSERT_EQ(column(table, 2, {"B"}), 0);
    const auto [f, flags] = foreign_key(table, "", {"A", "B"}, "P", {}, 4, "ADAM");
    EXPECT_EQ(f, c.result);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(key_column_row(table, table + 2, 1).has_value(), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(end_table(table), 0);
    }
  }
  end_work(true);
}

// The kernel objects of a CREATE TABLE, its UNIQUE constraint's index among them, come with
// the commit of its dictionary work; a statement that fails half way and is rolled back
// leaves none.
TEST_F(CreateTable, StorageObjectsComeOnlyWithTheCommit) {
  // Ids clear of the catalog's own tables in SYSDB.
  ASSERT_NO_FATAL_FAILURE(next_id_is(1000));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    const std::string name = fails ? "FAILS" : "KEPT";
    const auto [r, table] = begin_table(name, 2, 1, "", {.uniques = 1, .foreign_keys = 1, .checks = 0});
    ASSERT_EQ(r, 0);
    ASSERT_EQ(column(table, 1, {"K"}), 0);
    ASSERT_EQ(column(table, 2, {"P"}), 0);
    ASSERT_EQ(unique(table, "", {"P"}), 0);
    if (fails) {
      EXPECT_EQ(foreign_key(table, "", {"P"}, "NOWHERE").first, ex::add_foreign_key::no_table);
    } else {
      ASSERT_EQ(foreign_key(table, "", {"P"}, name).first, 0);
      ASSERT_EQ(end_table(table), 0);
    }
    end_work(fails);
    for (const std::int32_t id : {table, table + 2, table + 3})
      EXPECT_EQ(stored_table(sysdb, id).has_value(), !fails) << id;
    ASSERT_NO_FATAL_FAILURE(begin());
  }
}

}  // namespace
}  // namespace tavik::testing::create_table_test
