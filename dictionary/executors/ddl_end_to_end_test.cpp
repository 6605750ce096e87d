// Data definition end to end: the DDL executors run on a normal start of a booted SYSDB,
// each statement in a dictionary work of its own, through the real kernel, row layer,
// engine and images. What they leave is then used as the rest of the system uses it: the
// table information cache describes the tables and the view, the SQL compiler compiles
// statements on them through the catalog's own readers, rows go in through the row layer
// with their constraints and indexes kept and their large objects counted in the
// databank's LOB directory, the connect checks the ident's stored password, and all of it
// is found again after the engine restarts.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/workspace/session_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/executors/create_index.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/databanks.h"
#include "dictionary/executors/domains_comments.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/grants.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/executors/routines.h"
#include "dictionary/images/package_cache_test_support.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/storage/lob_directory_test_support.h"
#include "dictionary/tablecache/table_cache.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/da2/function_handlers.h"
#include "exec/da2/row_access_layer.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/text/login_password.h"
#include "runtime/text/stored_password.h"
#include "server/requests/compiled_statement_test_support.h"
#include "server/entry/dispatcher.h"
#include "server/entry/request_codes.h"
#include "server/requests/compile_record.h"
#include "server/requests/message_texts.h"
#include "server/requests/row_requests.h"
#include "server/session/channels.h"
#include "types/cast/statement_descriptor.h"
#include "types/decimal/decimal_text.h"
#include "types/cast/type_codes.h"
#include "server/requests/statement_close.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/moves/value_moves.h"
#include "services/sequences/sequences.h"
#include "types/sqlsupport/statement_types.h"

#include "dictionary/executors/sql_end_to_end_fixture.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

// A user's first script, each statement committed in a dictionary work of its own: the
// administrator's CREATE IDENT ADAM with a schema; then, as ADAM, CREATE DATABANK D, CREATE
// DOMAIN COUNTS with a CHECK, CREATE TABLE P with a large-object column in D (which gives D
// its LOB directory) and CREATE TABLE C with a column of the domain, a UNIQUE constraint and
// a FOREIGN KEY to P in D; rows; CREATE INDEX on C over its rows and CREATE UNIQUE INDEX on
// P; CREATE VIEW over P and C; COMMENT. Then the caches, the compiler and the row layer use
// what they made, and after the engine restarts the catalog, the caches, the compiler and
// the connect find it again.
TEST_F(DdlEndToEnd, AFirstScriptServesTheSystemAndOutlivesARestart) {
  ASSERT_NO_FATAL_FAILURE(databank_and_domain());
  ASSERT_NO_FATAL_FAILURE(create_both());
  const auto directory = row("DATABANKS", {{"DATABANK_SYSID", bank_}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                             {{"LOBDIR_SYSID", 0}});
  ASSERT_TRUE(directory.has_value());
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(directory->front())) << "P gave D its LOB directory";
  LobId first{}, second{};
  ASSERT_NO_FATAL_FAILURE(insert_rows(first, second));
  close_all();
  ASSERT_EQ(create_index(child_index), 0);
  ASSERT_EQ(create_index(parent_unique_index), 0);
  ASSERT_EQ(create_view(), 0);
  ASSERT_EQ(comment_on_parent("the parents"), 0);

  catalog_rows_of_the_script();
  ASSERT_NO_FATAL_FAILURE(caches_describe_the_tables());
  ASSERT_NO_FATAL_FAILURE(statements_compile());
  rows_are_there(first, second);
  // The index on C was built from its three rows, the unique one on P from P's three.
  EXPECT_EQ(index_records(child_index), 3u);
  EXPECT_EQ(index_records(parent_unique_index), 3u);
  // The row layer keeps both indexes from now on, and refuses a value the unique one holds.
  opened(parent_table);
  opened(child_table);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  EXPECT_EQ(insert(parent_table, {{"K", 4}, {"V", "one"}}), unique_violated);
  EXPECT_EQ(insert(parent_table, {{"K", 5}, {"V", "five"}}), 0);
  EXPECT_EQ(insert(child_table, {{"K", 15}, {"U", 105}, {"PK", 5}}), 0);
  rows_end();
  EXPECT_FALSE(fetch(parent_table, 4, {"V"}).has_value());
  EXPECT_EQ(fetch(parent_table, 5, {"V"}), std::vector<Value>{"five"});
  close_all();
  EXPECT_EQ(index_records(child_index), 4u);
  EXPECT_EQ(index_records(parent_unique_index), 4u);
  ASSERT_NO_FATAL_FAILURE(owner_connects());

  ASSERT_NO_FATAL_FAILURE(restart());
  catalog_rows_of_the_script();
  ASSERT_NO_FATAL_FAILURE(caches_describe_the_tables());
  ASSERT_NO_FATAL_FAILURE(statements_compile());
  EXPECT_EQ(row("DATABANKS", {{"DATABANK_SYSID", bank_}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                {{"LOBDIR_SYSID", 0}}),
            directory);
  ASSERT_NO_FATAL_FAILURE(owner_connects());
}

// The rows and their large objects after the engine restarts, and the constraints enforced
// on new rows. Enough dictionary works run between the creation and the restart that the
// kernel has applied every commit before the stop: nothing is replayed at the start, so the
// tables are opened afresh, found by the kind their TDA gives, not through an open-table
// entry that a replay left behind.
TEST_F(DdlEndToEnd, RowsOutliveARestart) {
  ASSERT_NO_FATAL_FAILURE(databank_and_domain());
  ASSERT_NO_FATAL_FAILURE(create_both());
  LobId first{}, second{};
  ASSERT_NO_FATAL_FAILURE(insert_rows(first, second));
  rows_are_there(first, second);
  ASSERT_NO_FATAL_FAILURE(restart());
  rows_are_there(first, second);
  opened(child_table);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  EXPECT_EQ(insert(child_table, {{"K", 15}, {"U", 101}, {"PK", 2}}), unique_violated);
  EXPECT_EQ(insert(child_table, {{"K", 16}, {"U", 105}, {"PK", 8}}), parent_missing);
  EXPECT_EQ(insert(child_table, {{"K", 17}, {"U", 106}, {"PK", 2}}), 0);
  rows_end();
  EXPECT_EQ(fetch(child_table, 17, {"U", "PK"}), (std::vector<Value>{106, 2}));
}

// A CREATE TABLE that fails half way, at a column whose name it already has, is rolled back
// with its dictionary work: no catalog row of it stays, the databank got no LOB directory
// from it, and storage holds no object of it; the same statement without the fault then
// succeeds under the same name.
TEST_F(DdlEndToEnd, AFailedCreateTableLeavesNothing) {
  const TableDef failing{"GONE", {{"K"}, {"L", tc::binary_large_object, 1000, 0}, {"L"}}, 1, {}, {}, {}};
  std::int32_t id = 0;
  EXPECT_EQ(statement([&] { return create_table(failing, &id); }), ex::add_column::name_taken);
  ASSERT_NE(id, 0);

  const std::string ident(owner);
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}));
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id + 1}}, {{"OBJECT_NAME", ""}})) << "the primary key";
  EXPECT_FALSE(row("TABLES", {{"TABLE_SYSID", id}}, {{"TABLE_NOCOLS", 0}}));
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "K"}}, {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "L"}}, {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("KEY_COLUMN_USAGE", {{"TABLE_SYSID", id}, {"CONSTRAINT_SYSID", id + 1}, {"ORDINAL_POSITION", 1}},
                   {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("TABLE_PRIVILEGES", {{"TABLE_SYSID", id}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", ident}},
                   {{"GRANTOR", ""}}));
  const auto directory = row("DATABANKS", {{"DATABANK_SYSID", sysdb}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                             {{"LOBDIR_SYSID", 0}});
  ASSERT_TRUE(directory.has_value());
  EXPECT_TRUE(std::holds_alternative<Null>(directory->front()) || directory->front() == Value{0});

  // Storage: no table of the failed statement's ids, while the table made next has its own.
  const auto in_storage = [](std::int32_t table) {
    const kernel::testing::TableCall opened =
        kernel::testing::open_table(1, sysdb, kernel::open_any_type, table);
    if (opened.status == 0) kernel::testing::close_table(opened.entry, table);
    // Found with other lengths than the open's is found as well.
    return opened.status != kernel::err::root_entry_missing;
  };
  for (std::int32_t k = 0; k < 3; ++k) EXPECT_FALSE(in_storage(id + k)) << id + k;
  const TableDef fixed{"GONE", {{"K"}, {"L", tc::binary_large_object, 1000, 0}, {"M"}}, 1, {}, {}, {}};
  ASSERT_EQ(create_table_statement(fixed), 0);
  EXPECT_TRUE(in_storage(ids_.at("GONE")));
}

// GRANT, REVOKE CASCADE and DROP TABLE CASCADE end to end, each statement committed: ADAM
// makes table T and a view V on it, and grants SELECT on T to EVE; the revoke takes EVE's
// privilege, and the drop takes T with its view. None of their catalog rows stays, and the
// table information cache, which described both, holds no package of either.
TEST_F(DdlEndToEnd, RevokeAndDropTableCascadeLeaveNothing) {
  namespace kind = ex::catalog_object;
  constexpr std::string_view grantee = "EVE";
  constexpr std::int32_t select_privilege = 1;
  as_ident(administrator);
  ASSERT_EQ(create_user(grantee), 0);
  as_ident(owner);
  const TableDef table{"T", {{"K"}}, 1, {}, {}, {}};
  ASSERT_EQ(create_table_statement(table), 0);
  const std::int32_t t = ids_.at("T");
  // CREATE VIEW V (K) AS SELECT K FROM T, with the use of T the compiler records.
  std::int32_t v = 0;
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
              const std::array<std::int32_t, 3> n{0, 1, 1};
              ddcvb3(s.data(), &v, nullptr, &n[0], text_bytes("V"), &n[1], flags.data());
              if (s[0] != 0) return s[0];
              next_statement();
              const std::array<std::int32_t, ex::view_column::words> column{1, tc::integer, -1, -1, 1, 0, 0};
              v82_ddcvc3(s.data(), &v, text_bytes("K"), &n[2], column.data());
              if (s[0] != 0) return s[0];
              next_statement();
              const std::int32_t first = 1;
              ddvwc3(s.data(), &v, &first, &t, &first);
              if (s[0] != 0) return s[0];
              next_statement();
              ddior1_c(s.data(), v, kind::view, t, kind::base_table);
              if (s[0] != 0) return s[0];
              next_statement();
              constexpr std::string_view text = "SELECT K FROM T";
              const std::string stored = national(text);
              const std::int32_t length = text_length(text);
              ddcve3(s.data(), &v, text_bytes(stored), &length);
              return s[0];
            }),
            0);
  ids_["V"] = v;
  const TableDef view{"V", {}, 0, {}, {}, {}};
  for (const TableDef* d : {&table, &view}) {
    with_package(*d, [&](const Package& k) { EXPECT_EQ(k.column_names(), std::vector<std::string>{"K"}); });
  }
  ASSERT_TRUE(package_cached(t));
  ASSERT_TRUE(package_cached(v));

  // The SELECT privilege of the grantee as the grantor gave it.
  const auto privilege_of = [&](std::int32_t object, std::string_view ident, std::string_view grantor) {
    return row("TABLE_PRIVILEGES",
               {{"TABLE_SYSID", object},
                {"PRIVILEGE_TYPE", "SELECT"},
                {"GRANTEE", std::string(ident)},
                {"GRANTOR", std::string(grantor)}},
               {{"IS_GRANTABLE", ""}});
  };
  const std::int32_t none = 0, cascade = ex::drop_behaviour::cascade;
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, 2> n{text_length(grantee), 1};
              v82_ddgtp3(s.data(), text_bytes(grantee), &n[0], &select_privilege, nullptr, &none, text_bytes("T"),
                         &n[1], nullptr, &none, &none);
              return s[0];
            }),
            0);
  EXPECT_EQ(privilege_of(t, grantee, owner), std::vector<Value>{"NO"});
  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, 2> n{text_length(grantee), 1};
              v82_ddrtp3(s.data(), &none, text_bytes(grantee), &n[0], &select_privilege, nullptr, &none,
                         text_bytes("T"), &n[1], nullptr, &none, &cascade);
              return s[0];
            }),
            0);
  EXPECT_FALSE(privilege_of(t, grantee, owner));
  EXPECT_TRUE(privilege_of(t, owner, "_SYSTEM"));
  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::int32_t table_kind = kind::base_table;
              const std::array<std::int32_t, 2> n{0, 1};
              v82_dddro3(s.data(), &table_kind, nullptr, &n[0], text_bytes("T"), &n[1], &cascade);
              return s[0];
            }),
            0);

  for (const std::int32_t id : {t, v}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}));
    EXPECT_FALSE(row("TABLES", {{"TABLE_SYSID", id}}, {{"TABLE_NOCOLS", 0}}));
    EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "K"}}, {{"COLUMN_NAME", ""}}));
    EXPECT_FALSE(privilege_of(id, owner, "_SYSTEM"));
    EXPECT_FALSE(package_cached(id));
  }
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", t + 1}}, {{"OBJECT_NAME", ""}})) << "the primary key";
  EXPECT_FALSE(row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", "PRIMARY KEY"}, {"CONSTRAINT_SYSID", t + 1}},
                   {{"CONSTRAINT_KEYLEN", 0}}));
  EXPECT_FALSE(row("VIEWS", {{"VIEW_SYSID", v}}, {{"CHECK_OPTION", ""}}));
  EXPECT_FALSE(row("OBJECT_OBJECT_USE",
                   {{"OBJECT_SYSID", t}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", v}, {"USED_BY_TYPE", "VIEW"}},
                   {{"USED_BY_SYSID", 0}}));
}

// DROP TABLE CASCADE of a table another table's foreign key refers to: the foreign key goes
// with its constraint row and its index tree, and the referring table stays, tree and all.
TEST_F(DdlEndToEnd, DropTableCascadeTakesTheForeignKeysReferringToIt) {
  namespace kind = ex::catalog_object;
  as_ident(owner);
  const TableDef parent{"P2", {{"K"}}, 1, {}, {}, {}};
  const TableDef child{"C2", {{"K"}, {"PK"}}, 1, {}, {{{"PK"}, "P2"}}, {}};
  ASSERT_EQ(create_table_statement(parent), 0);
  ASSERT_EQ(create_table_statement(child), 0);
  const std::int32_t c = ids_.at("C2");
  const auto foreign_key_row = [&](std::int32_t id) {
    return row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", c}, {"CONSTRAINT_TYPE", "FOREIGN KEY"}, {"CONSTRAINT_SYSID", id}},
               {{"CONSTRAINT_KEYLEN", 0}});
  };
  std::int32_t foreign_key = 0;
  for (std::int32_t id = c + 1; id <= c + 4 && foreign_key == 0; ++id) {
    if (foreign_key_row(id)) foreign_key = id;
  }
  ASSERT_NE(foreign_key, 0);
  const auto in_storage = [](std::int32_t tree) {
    const kernel::testing::TableCall opened = kernel::testing::open_table(1, sysdb, kernel::open_any_type, tree);
    if (opened.status == 0) kernel::testing::close_table(opened.entry, tree);
    return opened.status != kernel::err::root_entry_missing;
  };
  ASSERT_TRUE(in_storage(foreign_key));

  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::int32_t table_kind = kind::base_table, cascade = ex::drop_behaviour::cascade;
              const std::array<std::int32_t, 2> n{0, 2};
              v82_dddro3(s.data(), &table_kind, nullptr, &n[0], text_bytes("P2"), &n[1], &cascade);
              return s[0];
            }),
            0);
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", ids_.at("P2")}}, {{"OBJECT_NAME", ""}}));
  EXPECT_FALSE(foreign_key_row(foreign_key));
  EXPECT_FALSE(in_storage(foreign_key));
  EXPECT_TRUE(row("OBJECTS", {{"OBJECT_SYSID", c}}, {{"OBJECT_NAME", ""}}));
  EXPECT_TRUE(in_storage(c));
}

// CREATE TABLE from its SQL text: the compiler's executor writes the table with its key,
// UNIQUE, FOREIGN KEY and CHECK constraints and its defaults through the catalog's own
// operations, in one dictionary work. The stored check is found again by the compilation
// of an INSERT; a statement refused half way leaves nothing, so that the name is free.
TEST_F(DdlEndToEnd, CreateTableCompiledFromItsText) {
  const std::string ident(owner);
  // The compiler's object kinds of the lookups.
  constexpr std::int32_t table_kind = 6;
  const auto id_of = [&](std::string_view name) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, text_bytes(owner), text_length(owner), text_bytes(name), text_length(name), table_kind);
    end();
    return s[0] == 0 ? id : 0;
  };
  const auto done = [&](std::string_view sql) {
    const Compiled c = compile(sql, compiler::mode_normal);
    EXPECT_EQ(c.code, compiler::result_done) << sql << c.conditions;
    EXPECT_TRUE(c.conditions.empty()) << sql << c.conditions;
  };
  done("CREATE TABLE P (K INTEGER PRIMARY KEY, V VARCHAR(20))");
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, dictionary::primitives::records::sequence_definition::words> sequence{1, 1000, 1, 0, 0};
              const std::int32_t none = 0, length = 1;
              v82_ddcse3(s.data(), nullptr, &none, text_bytes("S"), &length, sequence.data());
              return s[0];
            }),
            0);
  done("CREATE TABLE T (ID INTEGER NOT NULL, CODE CHAR(4) DEFAULT 'abcd', N INTEGER DEFAULT NEXT_VALUE OF S, "
       "PK INTEGER REFERENCES P, AMOUNT INTEGER CHECK (AMOUNT >= 0), PRIMARY KEY (ID), UNIQUE (CODE))");

  const std::int32_t p = id_of("P");
  const std::int32_t t = id_of("T");
  ASSERT_NE(p, 0);
  ASSERT_NE(t, 0);
  EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", t}}, {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}}),
            (std::vector<Value>{"BASE TABLE", ident}));
  EXPECT_EQ(row("TABLES", {{"TABLE_SYSID", t}}, {{"TABLE_TYPE", ""}, {"TABLE_NOCOLS", 0}}),
            (std::vector<Value>{"BASE TABLE", 5}));
  // The key column first; the others keep their places.
  const struct {
    const char* name;
    std::int32_t place;
    const char* type;
    const char* nullable;
    Value default_text;
  } columns[] = {
      {"ID", 1, "INTEGER", "NO", Null{}},
      {"CODE", 2, "CHARACTER", "YES", national("'abcd'")},
      {"N", 3, "INTEGER", "YES", national("NEXT_VALUE OF \"ADAM\".\"S\"")},
      {"PK", 4, "INTEGER", "YES", Null{}},
      {"AMOUNT", 5, "INTEGER", "YES", Null{}},
  };
  for (const auto& k : columns) {
    EXPECT_EQ(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", k.name}},
                  {{"ORDINAL_POSITION", 0}, {"DATA_TYPE", ""}, {"IS_NULLABLE", ""}, {"COLUMN_DEFAULT", ""}}),
              (std::vector<Value>{k.place, k.type, k.nullable, k.default_text}))
        << k.name;
  }
  // The constraints, each with the id it took after the table's.
  const struct {
    const char* type;
    std::int32_t id;
    const char* column;  // its key column; none for the check
  } constraints[] = {
      {"PRIMARY KEY", t + 1, "ID"},
      {"UNIQUE", t + 2, "CODE"},
      {"FOREIGN KEY", t + 3, "PK"},
      {"CHECK", t + 4, nullptr},
      {"CHECK", t + 5, nullptr},
  };
  for (const auto& k : constraints) {
    EXPECT_TRUE(row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", k.type}, {"CONSTRAINT_SYSID", k.id}},
                    {{"CONSTRAINT_SYSID", 0}}))
        << k.type;
    if (k.column == nullptr) continue;
    EXPECT_EQ(row("KEY_COLUMN_USAGE", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", k.id}, {"ORDINAL_POSITION", 1}},
                  {{"COLUMN_NAME", ""}}),
              std::vector<Value>{k.column})
        << k.type;
  }
  // NOT NULL is kept as a check of its own, and each check's source as the ALTER TABLE that
  // adds it.
  const struct {
    std::int32_t id;
    const char* condition;
  } checks[] = {{t + 4, R"("ID" is not null)"}, {t + 5, R"("AMOUNT" >= 0)"}};
  for (const auto& k : checks) {
    EXPECT_EQ(row("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", k.id}}, {{"CHECK_CLAUSE", ""}}),
              std::vector<Value>{national(k.condition)});
    EXPECT_EQ(row("AST_SOURCES", {{"ASTS_SYSID", k.id}, {"SEQUENCE_NO", 1}}, {{"ASTS_SOURCE", ""}}),
              std::vector<Value>{national(R"(alter table "ADAM"."T" add check()" + std::string(k.condition) + ")")});
  }
  EXPECT_EQ(row("REFER_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", t + 3}}, {{"UNIQUE_TABLE_SYSID", 0}}),
            std::vector<Value>{p});

  // The INSERT reads the check's stored tree: nothing is handed back for a tree to be made.
  const Compiled insert = compile("INSERT INTO T (ID, CODE, PK, AMOUNT) VALUES (1, 'x', 1, 5)");
  EXPECT_EQ(insert.code, compiler::result_done) << insert.conditions;
  EXPECT_EQ(insert.type, statement_type::insert_values);
  EXPECT_TRUE(insert.conditions.empty()) << insert.conditions;

  // Refused at its FOREIGN KEY, after the columns and the UNIQUE constraint were written.
  const Compiled refused = compile("CREATE TABLE R (A INTEGER CHECK (A > 0), B INTEGER, UNIQUE (B), "
                                   "FOREIGN KEY (A) REFERENCES NOWHERE)",
                                   compiler::mode_normal);
  EXPECT_NE(refused.code, compiler::result_done);
  EXPECT_NE(refused.conditions.find("-12200"), std::string::npos) << refused.conditions;
  EXPECT_EQ(id_of("R"), 0);
  done("CREATE TABLE R (A INTEGER CHECK (A > 0), B INTEGER, UNIQUE (B))");
  EXPECT_NE(id_of("R"), 0);
}

// The other objects from their SQL text, through the compiler's executors and the
// catalog's own operations: each statement leaves the rows its object is known by, a
// view's and a domain's simple conditions become Level-2 restriction rows, and a password
// is found in no catalog row and no message.
TEST_F(DdlEndToEnd, ObjectsOfEveryKindCompiledFromTheirText) {
  const std::string ident(owner);
  const auto done = [&](const std::string& sql) {
    const Compiled c = compile(sql, compiler::mode_normal);
    EXPECT_EQ(c.code, compiler::result_done) << sql << c.conditions;
    EXPECT_TRUE(c.conditions.empty()) << sql << c.conditions;
    return c;
  };
  // The owner's object of that name and the catalog's kind (6 table, 4 index, 7 view,
  // 5 synonym, 2 domain, 14 sequence, 18 collation); 0 when there is none.
  const auto id_of = [&](std::string_view name, std::int32_t kind) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, text_bytes(owner), text_length(owner), text_bytes(name), text_length(name), kind);
    end();
    return s[0] == 0 ? id : 0;
  };
  constexpr std::int32_t table_kind = 6, index_kind = 4, view_kind = 7, synonym_kind = 5, domain_kind = 2,
                         sequence_kind = 14, collation_kind = 18;

  // A databank, whose file is made in the database's home.
  const std::string file = sysdb_->folder() + "/sales.dbf";
  done("CREATE DATABANK SALES IN '" + file + "'");
  EXPECT_TRUE(std::filesystem::exists(file));
  done("ALTER DATABANK SALES ADD 10 PAGES");
  // Its shadow, with a file of its own.
  ASSERT_EQ(statement([&] {
              next_statement();
              for (const std::string_view privilege : {"SHADOW", "IDENT"}) grant(privilege, owner);
              return 0;
            }),
            0);
  const std::string shadow_file = sysdb_->folder() + "/sales_copy.dbf";
  done("CREATE SHADOW SALES_COPY FOR SALES IN '" + shadow_file + "'");
  EXPECT_TRUE(std::filesystem::exists(shadow_file));
  done("DROP SHADOW SALES_COPY");

  // A collation whose rules compile, based on the system's own.
  done("CREATE COLLATION MINE FROM INFORMATION_SCHEMA.\"_SYSTEM\" USING '& a < b'");
  EXPECT_NE(id_of("MINE", collation_kind), 0);
  done("DROP COLLATION MINE");
  EXPECT_EQ(id_of("MINE", collation_kind), 0);

  done("CREATE TABLE P (K INTEGER PRIMARY KEY, V VARCHAR(20))");
  const std::int32_t p = id_of("P", table_kind);
  ASSERT_NE(p, 0);
  done("CREATE INDEX PX ON P (V DESC)");
  done("CREATE SYNONYM PS FOR P");
  done("COMMENT ON TABLE P IS 'the parents'");
  done("CREATE SEQUENCE SQ INITIAL_VALUE = 3 INCREMENT = 2");
  EXPECT_EQ(row("SEQUENCES", {{"SEQUENCE_SYSID", id_of("SQ", sequence_kind)}},
                {{"START_VALUE", 0}, {"INCREMENT_VALUE", 0}, {"MAX_VALUE", 0}, {"IS_UNIQUE", ""}}),
            (std::vector<Value>{3, 2, std::numeric_limits<std::int32_t>::max(), "NO"}));
  done("ALTER SEQUENCE SQ RESTART WITH 5");
  for (const auto& [name, kind, type] :
       {std::tuple{"PX", index_kind, "INDEX"}, {"PS", synonym_kind, "SYNONYM"}, {"SQ", sequence_kind, "SEQUENCE"}}) {
    const std::int32_t id = id_of(name, kind);
    EXPECT_NE(id, 0) << name;
    EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_TYPE", ""}}), std::vector<Value>{type}) << name;
  }
  EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", p}}, {{"REMARKS", ""}}), std::vector<Value>{national("the parents")});

  // A view: its regenerated text, its columns and the restriction rows of its condition.
  // Its table has a key, no check and no varying column, so that it is approved for Level 2.
  done("CREATE TABLE Q (K INTEGER PRIMARY KEY, V CHAR(20))");
  EXPECT_EQ(row("TABLES", {{"TABLE_SYSID", id_of("Q", table_kind)}}, {{"IS_LEVEL2_APPROVED", ""}}),
            std::vector<Value>{"YES"});
  done("create view pv (k, v) as select k, v from q where k > 0 or v = 'x'");
  const std::int32_t view = id_of("PV", view_kind);
  ASSERT_NE(view, 0);
  EXPECT_EQ(row("VIEWS", {{"VIEW_SYSID", view}}, {{"VIEW_DEFINITION", ""}}),
            std::vector<Value>{national(R"(select "K" as "K","V" as "V" from "ADAM"."Q" where ("K" > 0 or "V" = 'x'))")});
  EXPECT_TRUE(row("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", "V"}}, {{"ORDINAL_POSITION", 0}}));
  EXPECT_EQ(row("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 1}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"AND", "GT", "0"}));
  EXPECT_EQ(row("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 2}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"OR", "EQ", "x"}));

  // A domain with one check: its row, its constraint and the restriction row of the check
  // as written.
  done("CREATE DOMAIN POSITIVE INTEGER CHECK (VALUE > 0)");
  const std::int32_t domain = id_of("POSITIVE", domain_kind);
  ASSERT_NE(domain, 0);
  EXPECT_EQ(row("DOMAINS", {{"DOMAIN_SYSID", domain}}, {{"IS_LEVEL2_APPROVED", ""}}), std::vector<Value>{"YES"});
  EXPECT_TRUE(row("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", domain}, {"CONSTRAINT_SYSID", domain + 1}},
                  {{"IS_DEFERRABLE", ""}}));
  EXPECT_EQ(row("LEVEL2_RESTRICT", {{"DOMAINID", domain}, {"SEQNO", 1}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"AND", "GT", "0"}));

  // DROP TABLE ... CASCADE takes the view with its table, and the index and the synonym.
  done("DROP TABLE Q CASCADE");
  done("DROP TABLE P CASCADE");
  for (const auto& [name, kind] : {std::pair{"Q", table_kind}, {"PV", view_kind}, {"P", table_kind},
                                    {"PX", index_kind}, {"PS", synonym_kind}})
    EXPECT_EQ(id_of(name, kind), 0) << name;
  done("DROP DOMAIN POSITIVE");
  EXPECT_EQ(id_of("POSITIVE", domain_kind), 0);

  // An ident's password: kept in its stored form only, and in no message.
  constexpr std::string_view first = "hushhush", second = "newsecret";
  const Compiled created = done("CREATE IDENT EVE AS USER USING '" + std::string(first) + "'");
  const Compiled altered = done("ALTER IDENT EVE USING '" + std::string(second) + "'");
  for (const Compiled* c : {&created, &altered}) {
    EXPECT_EQ(c->conditions.find(first), std::string::npos);
    EXPECT_EQ(c->conditions.find(second), std::string::npos);
  }
  begin();
  next_statement();
  const auto stored = stored_password("EVE");
  end();
  ASSERT_TRUE(stored.has_value());
  const std::string stored_text(stored->begin(), stored->end());
  EXPECT_EQ(stored_text.find(first), std::string::npos);
  EXPECT_EQ(stored_text.find(second), std::string::npos);
  EXPECT_TRUE(passwords::matches("EVE", second, *stored));
  EXPECT_FALSE(passwords::matches("EVE", first, *stored));
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test

namespace tavik::testing::ddl_end_to_end_test {
namespace {


// Tables made by CREATE TABLE, rows put in by INSERT statements, and queries over them:
// scans with conditions, a two-table join, access by primary key and COUNT(*), every
// query's rows, taken as a multiset, SQLite's.
TEST_F(SqlEndToEnd, QueriesAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE DEPT (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE EMP (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), DEPT INTEGER, PAY INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO DEPT (ID, NAME) VALUES (1, 'sales')",
           "INSERT INTO DEPT (ID, NAME) VALUES (2, 'research')",
           "INSERT INTO DEPT (ID, NAME) VALUES (3, 'empty')",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (10, 'ann', 1, 300)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (11, 'bob', 1, 200)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (12, 'cy', 2, 500)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (13, 'di', 2, NULL)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (14, 'ed', NULL, 100)",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
      "SELECT ID, NAME FROM DEPT",
      "SELECT ID, PAY FROM EMP WHERE PAY > 150 AND DEPT = 1",
      "SELECT ID FROM EMP WHERE PAY < 150 OR DEPT = 2",
      "SELECT ID FROM EMP WHERE NOT (PAY > 150)",
      "SELECT ID FROM EMP WHERE PAY IS NULL",
      "SELECT ID, DEPT FROM EMP WHERE DEPT BETWEEN 1 AND 2 AND (PAY < 250 OR PAY > 400)",
      "SELECT ID FROM EMP WHERE DEPT IN (1, 3)",
      "SELECT COUNT(*) FROM EMP",
      "SELECT SUM(PAY) FROM EMP WHERE DEPT = 1",
      "SELECT ID, PAY FROM EMP WHERE ID > 11",
      "SELECT ID, NAME FROM EMP WHERE ID > 11",
      "SELECT NAME, ID FROM EMP WHERE ID >= 12",
      "SELECT UPPER(NAME), ID FROM EMP",
      "SELECT NAME || '!', PAY + 1 FROM EMP WHERE PAY > 100",
      "SELECT CASE WHEN PAY > 250 THEN 'high' ELSE 'low' END, ID FROM EMP",
      "SELECT COUNT(DISTINCT DEPT) FROM EMP",
      "SELECT ID FROM EMP WHERE PAY > (SELECT COUNT(DISTINCT DEPT) FROM EMP) * 100",
      "SELECT ID FROM EMP WHERE DEPT = (SELECT MAX(ID) FROM DEPT WHERE NAME <> 'empty')",
      "SELECT ID, PAY FROM EMP WHERE ID = 12",
      "SELECT ID, PAY FROM EMP WHERE ID = 99",
      "SELECT E.ID, D.NAME FROM EMP E, DEPT D WHERE E.DEPT = D.ID",
      "SELECT E.ID, D.ID FROM EMP E, DEPT D WHERE E.DEPT = D.ID AND D.NAME = 'sales'",
      "SELECT ID FROM EMP WHERE ID IN (13, 11, -3)",
      "SELECT ID FROM EMP WHERE ID = 14 OR ID = 10",
      "SELECT ID FROM EMP WHERE ID IN (12, 10) AND PAY > 150",
      "SELECT ID FROM DEPT WHERE NOT (ID IN (SELECT DEPT FROM EMP))",
      "SELECT ID FROM DEPT WHERE ID NOT IN (SELECT DEPT FROM EMP)",
      "SELECT ID FROM EMP WHERE NOT (PAY IN (SELECT PAY - 100 FROM EMP))",
      "SELECT ID FROM EMP WHERE NOT (DEPT IN (SELECT DEPT FROM EMP WHERE ID >= 13))",
      "SELECT ID FROM EMP WHERE NOT (DEPT IN (SELECT D.ID FROM DEPT D WHERE D.ID = EMP.DEPT))",
      "SELECT ID FROM DEPT WHERE NOT (ID IN (SELECT DEPT FROM EMP) OR ID = 2)",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  // Outer joins over two and three tables: a preserved row without a matching row comes
  // once, with NULLs for the other side; a join condition that refers to the inner table
  // alone still keeps every preserved row.
  for (const std::string_view sql : {
      "SELECT E.ID, D.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID",
      "SELECT D.ID, E.NAME FROM DEPT D LEFT JOIN EMP E ON E.DEPT = D.ID",
      "SELECT D.ID, E.ID FROM DEPT D LEFT JOIN EMP E ON E.DEPT = D.ID AND E.PAY > 250",
      "SELECT E.ID, D.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID AND D.NAME = 'sales'",
      "SELECT E.ID, D.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID WHERE E.PAY > 150",
      "SELECT E.ID, D.NAME, F.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID LEFT JOIN DEPT F ON F.ID = E.DEPT + 1",
      "SELECT E.ID, X.ID, D.NAME FROM EMP E JOIN EMP X ON X.PAY = E.PAY LEFT JOIN DEPT D ON X.DEPT = D.ID",
      // Set functions count every joined row, the NULL-extended ones too.
      "SELECT COUNT(*), COUNT(D.ID), SUM(E.PAY) FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID",
      "SELECT COUNT(*) FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID LEFT JOIN DEPT F ON F.ID = E.DEPT + 1",
      // A key condition on the preserved table starts its read and is tested on the row it
      // read, not on the join's copy of the column.
      "SELECT E.ID, D.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID WHERE E.ID = 14",
      "SELECT E.ID, D.NAME FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID WHERE E.ID > 12",
      "SELECT D.ID, E.NAME FROM DEPT D LEFT JOIN EMP E ON E.DEPT = D.ID WHERE D.ID = 2",
      // A join as the inner side: its condition failing reads the inner join's next row.
      "SELECT D.ID, E.ID, F.ID FROM DEPT D LEFT JOIN (EMP E LEFT JOIN DEPT F ON F.ID = E.DEPT + 1) ON E.DEPT = D.ID",
      "SELECT D.ID, E.ID, F.NAME FROM DEPT D LEFT JOIN (EMP E LEFT JOIN DEPT F ON F.ID = E.DEPT) ON E.DEPT = D.ID AND E.PAY > 150",
      "SELECT D.ID, E.ID, X.ID FROM DEPT D LEFT JOIN (EMP E JOIN EMP X ON X.DEPT = E.DEPT) ON E.DEPT = D.ID",
      // Outer joins beside a table of the FROM list, which may key the preserved table.
      "SELECT E.ID, D.NAME, X.ID FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID, DEPT X",
      "SELECT D.ID, E.ID, X.ID FROM DEPT D LEFT JOIN EMP E ON E.DEPT = D.ID, EMP X WHERE X.DEPT = D.ID",
      "SELECT COUNT(*) FROM DEPT D LEFT JOIN EMP E ON E.DEPT = D.ID, DEPT X",
      "SELECT E.ID, X.ID FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID, DEPT X WHERE X.ID = D.ID + 1",
      "SELECT E.ID, D.ID, X.ID FROM DEPT X, EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID WHERE D.ID < X.ID OR D.ID IS NULL",
      "SELECT E.ID, D.NAME, X.ID, Y.ID FROM EMP E LEFT JOIN DEPT D ON E.DEPT = D.ID, DEPT X "
      "LEFT JOIN EMP Y ON Y.DEPT = X.ID AND Y.PAY > 250 WHERE E.ID = 14",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  // The current date and time, which SQLite writes differently, are held to bounds that any
  // run meets; so are casts between datetime values.
  for (const auto& [ours, oracle] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"SELECT ID FROM DEPT WHERE CURRENT_DATE > DATE '2000-01-01' AND CURRENT_DATE < DATE '2200-01-01'",
            "SELECT ID FROM DEPT"},
           {"SELECT ID FROM DEPT WHERE CURRENT_TIMESTAMP > TIMESTAMP '2000-01-01 00:00:00'", "SELECT ID FROM DEPT"},
           {"SELECT ID FROM DEPT WHERE CURRENT_DATE < DATE '2000-01-01'", "SELECT ID FROM DEPT WHERE ID < 0"},
           {"SELECT ID FROM DEPT WHERE CAST(TIMESTAMP '2001-02-03 04:05:06' AS DATE) = DATE '2001-02-03' AND "
            "CAST(DATE '2001-02-03' AS TIMESTAMP) = TIMESTAMP '2001-02-03 00:00:00' AND "
            "CAST(TIME '04:05:06' AS TIMESTAMP) > TIMESTAMP '2000-01-01 04:05:06'",
            "SELECT ID FROM DEPT"},
       }) {
    EXPECT_EQ(multiset(run_sql(ours)), multiset(oracle_rows(oracle_, oracle))) << ours;
  }
}

// Reads through an index of two columns, unique or not, with equal values for both
// columns or the first, in queries and in the queries of INSERT ... SELECT, alone and joined
// to a second table; the target table, read whole after each INSERT, has SQLite's rows.
TEST_F(SqlEndToEnd, IndexReadsAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE OBJ (ID INTEGER PRIMARY KEY, SCH VARCHAR(20), NAME VARCHAR(20), KIND VARCHAR(10))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE UNIQUE INDEX OBJ_SN ON OBJ (SCH, NAME)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE TAG (ID INTEGER PRIMARY KEY, SCH VARCHAR(20), NAME VARCHAR(20))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX TAG_SN ON TAG (SCH, NAME)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE SEEN (N VARCHAR(40))"));
  for (const std::string_view insert : {
           "INSERT INTO OBJ (ID, SCH, NAME, KIND) VALUES (1, 'SYS', 'OWNER', 'SCHEMA')",
           "INSERT INTO OBJ (ID, SCH, NAME, KIND) VALUES (2, 'OWNER', 'T1', 'TABLE')",
           "INSERT INTO OBJ (ID, SCH, NAME, KIND) VALUES (3, 'OWNER', 'T2', 'TABLE')",
           "INSERT INTO OBJ (ID, SCH, NAME, KIND) VALUES (4, 'OTHER', 'T1', 'TABLE')",
           "INSERT INTO TAG (ID, SCH, NAME) VALUES (1, 'OWNER', 'T1')",
           "INSERT INTO TAG (ID, SCH, NAME) VALUES (2, 'OWNER', 'T1')",
           "INSERT INTO TAG (ID, SCH, NAME) VALUES (3, 'OTHER', 'T2')",
       }) {
    both(insert);
    run_sql(insert);
  }
  const std::string_view queries[] = {
      "SELECT O.NAME FROM OBJ O WHERE O.NAME = 'T1' AND O.SCH = 'OWNER'",
      "SELECT O.NAME FROM OBJ O WHERE O.SCH = 'OWNER'",
      "SELECT O.NAME FROM OBJ O, OBJ S WHERE O.NAME = 'T1' AND S.KIND = 'SCHEMA' AND S.NAME = O.SCH",
      "SELECT T.NAME FROM TAG T WHERE T.SCH = 'OWNER' AND T.NAME = 'T1'",
      "SELECT T.NAME FROM TAG T WHERE T.SCH = 'OTHER'",
  };
  for (const std::string_view sql : queries) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  const std::string_view whole = "SELECT N FROM SEEN";
  for (const std::string_view sql : queries) {
    const std::string insert = "INSERT INTO SEEN " + std::string(sql);
    both(insert);
    run_sql(insert);
    EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << insert;
  }
}

// Dictionary work on the thread's own session leaves the session its transaction context for
// the next transaction: dropping it lost the context's queues, two kernel tables for every
// transaction, until some 150 statements had filled the table area (-16154).
TEST_F(SqlEndToEnd, TheThreadSessionKeepsItsTransactionContext) {
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  end_rows();
  const std::int32_t context = pw(usr_, usr_block::tp);
  ASSERT_NE(context, 0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_NO_FATAL_FAILURE(begin_rows());
    end_rows();
    EXPECT_EQ(pw(usr_, usr_block::tp), context) << k;
  }
}

// `?` parameters bound as the request layer binds a client's values: in a key search, a
// range, a LIKE-free text compare and an INSERT, whose rows a whole-table SELECT shows.
TEST_F(SqlEndToEnd, ParametersAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME VARCHAR(12), V INTEGER)"));
  const struct {
    std::string_view ours;
    std::string_view oracle;  // the same statement with the values written in
    Row values;
  } inserts[] = {
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (1, 'one', 10)", {1, std::string("one"), 10}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (2, 'two', NULL)", {2, std::string("two"), Null{}}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, 'three', ? + 1)", "INSERT INTO P (ID, NAME, V) VALUES (3, 'three', 31)", {3, 30}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (-4, '', -40)", {-4, std::string(), -40}},
  };
  for (const auto& i : inserts) {
    both(i.oracle);
    run_sql(i.ours, i.values);
  }
  EXPECT_EQ(multiset(run_sql("SELECT ID, NAME, V FROM P")), multiset(oracle_rows(oracle_, "SELECT ID, NAME, V FROM P")));
  const struct {
    std::string_view ours;
    std::string_view oracle;
    Row values;
  } queries[] = {
      {"SELECT NAME FROM P WHERE ID = ?", "SELECT NAME FROM P WHERE ID = 2", {2}},
      {"SELECT NAME FROM P WHERE ID = ?", "SELECT NAME FROM P WHERE ID = 9", {9}},
      {"SELECT ID FROM P WHERE ID BETWEEN ? AND ? AND V > ?", "SELECT ID FROM P WHERE ID BETWEEN -10 AND 2 AND V > 0", {-10, 2, 0}},
      {"SELECT ID, V FROM P WHERE NAME = ?", "SELECT ID, V FROM P WHERE NAME = 'three'", {std::string("three")}},
      {"SELECT ID FROM P WHERE V = ?", "SELECT ID FROM P WHERE V = NULL", {Null{}}},
  };
  for (const auto& q : queries) {
    EXPECT_EQ(multiset(run_sql(q.ours, q.values)), multiset(oracle_rows(oracle_, q.oracle))) << q.ours;
  }
}

// Searched UPDATE and DELETE, with and without subqueries, each followed by a SELECT of
// the whole table; then the changes the table's constraints refuse, which leave it as it
// was.
TEST_F(SqlEndToEnd, DataChangesAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), G INTEGER, V INTEGER CHECK (V < 1000))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE S (G INTEGER PRIMARY KEY, W INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO T (ID, NAME, G, V) VALUES (1, 'a', 1, 10)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (2, 'b', 1, 20)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (3, 'c', 2, NULL)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (4, 'd', 3, 40)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (5, 'e', NULL, 50)",
           "INSERT INTO S (G, W) VALUES (1, 100)",
           "INSERT INTO S (G, W) VALUES (2, 200)",
       }) {
    both(insert);
    run_sql(insert);
  }
  const std::string_view whole = "SELECT ID, NAME, G, V FROM T";
  for (const std::string_view change : {
           "UPDATE T SET V = V + 1 WHERE G = 1",
           "UPDATE T SET NAME = 'zz', V = NULL WHERE ID = 4",
           "UPDATE T SET G = 9 WHERE V IS NULL",
           "UPDATE T SET V = 7 WHERE G IN (SELECT G FROM S WHERE W > 150)",
           "DELETE FROM T WHERE ID = 2",
           "DELETE FROM T WHERE G NOT IN (SELECT G FROM S) AND V IS NOT NULL",
           "UPDATE T SET V = 0",
           "DELETE FROM T WHERE V = 0 AND ID > 3",
       }) {
    both(change);
    run_sql(change);
    EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << change;
  }
  const std::vector<std::string> before = multiset(run_sql(whole));
  const struct {
    std::string_view sql;
    std::int32_t code;
  } refused[] = {
      {"INSERT INTO T (ID, NAME, G, V) VALUES (1, 'dup', 1, 1)", -10101},
      {"UPDATE T SET ID = 3 WHERE ID = 1", -10101},
      {"INSERT INTO T (ID, NAME, G, V) VALUES (8, 'big', 1, 5000)", -10103},
      {"UPDATE T SET V = 2000 WHERE ID = 1", -10103},
      {"INSERT INTO T (ID, NAME, G, V) VALUES (NULL, 'none', 1, 1)", -10100},
      {"SELECT ID FROM T WHERE V = (SELECT V FROM T)", -10107},
  };
  refusal_expected_ = true;
  for (const auto& r : refused) {
    run_sql(r.sql);
    EXPECT_EQ(last_code_, r.code) << r.sql;
  }
  refusal_expected_ = false;
  EXPECT_EQ(multiset(run_sql(whole)), before);
}

// The same statements as a client sends them: request blocks through the engine's request
// entry (the dispatcher), on a connection record of the owner's session. Each statement is
// compiled by code 118 from its national text, run by 37 or fetched by 38 in batches, and
// the transaction ended by 47; what comes back is read from the reply words alone, as the
// client reads it.
// How a compile request is sent: code 118 with the text in its national form, or code 85
// with it in 8 bits; the option word (7, as a client prepares: `?` markers take their types
// from their context) and the request's status word (the executions of an early batch).
struct RoadCompile {
  std::int32_t option = 7;
  std::int32_t executions = 0;
  bool national = true;
  std::int32_t reply_words = 0;  // the reply area's capacity; 0 for the whole block
  std::int32_t scroll = 0;       // 1 asks for a stored statement's scrollable form
};

class RequestRoadEndToEnd : public SqlEndToEnd {
 protected:
  static constexpr std::int32_t protocol_level = 36;
  // Request words: the block's own header; the row payload of 37 and 38 at word 8; the
  // reply area of 118 at word 6, its compile record at word 9.
  static constexpr std::size_t length_word = server::entry::block::length, code_word = server::entry::block::code;
  static constexpr std::size_t status_word = server::entry::block::status;
  static constexpr std::size_t session_word = server::entry::block::session;
  static constexpr std::size_t statement_word = server::entry::block::statement;
  static constexpr std::size_t more_word = 5, rows_word = 6;
  static constexpr std::size_t payload_word = 8;
  static constexpr std::size_t reply_word = 6, record_word = 9;
  static constexpr std::int32_t commit_word = 0, rollback_word = 5;
  static constexpr std::int32_t implicit_start = 1;  // a transaction begins with the first statement

  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    open_channel();
  }
  void TearDown() override {
    close_channel();
    SqlEndToEnd::TearDown();
  }
  // T (ID, V) committed with the rows (1, 10) … (5, 50).
  void make_five_rows() {
  ASSERT_EQ(prepare("CREATE TABLE T (ID INTEGER PRIMARY KEY, V INTEGER)").status, 0)
      << first_message().second;
  ASSERT_EQ(end_transaction(commit_word), 0);
  for (std::int32_t id = 1; id <= 5; ++id) {
    const Prepared adding =
        prepare("INSERT INTO T VALUES (" + std::to_string(id) + ", " + std::to_string(10 * id) + ")");
    ASSERT_EQ(adding.status, 0) << first_message().second;
    ASSERT_EQ(execute(adding).status, 0) << first_message().second;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  }
  // The in-process channel and the owner's connect on it (code 95, the password scrambled
  // with the name as the client library sends it): its session.
  void open_channel() {
    std::int32_t status[2] = {-1, 0};
    dsbch3_c(status, &channel_, server::session::in_process_channel, protocol_level);
    ASSERT_EQ(status[0], 0);
    namespace crw = server::session::connect_record;
    constexpr std::size_t at = 8;
    const auto texts = static_cast<std::int32_t>(owner.size() + owner_password.size());
    const std::int32_t record_words = crw::header_words + (texts + 3) / 4;
    std::vector<std::int32_t> block(at + static_cast<std::size_t>(record_words), 0);
    block[code_word] = 95;
    std::int32_t* record = &block[at];
    record[crw::length] = record_words;
    record[crw::transaction_start] = implicit_start;
    record[crw::name_length] = text_length(owner);
    record[crw::password_length] = text_length(owner_password);
    auto* text = reinterpret_cast<std::uint8_t*>(record + crw::text);
    std::ranges::copy(owner, text);
    std::ranges::copy(owner_password, text + owner.size());
    login::scramble_password({text + owner.size(), owner_password.size()}, {text, owner.size()});
    send(block, block.size());
    ASSERT_EQ(block[status_word], 0) << "the owner's connect";
    session_ = block[session_word];
    ASSERT_NE(session_, 0);
  }
  // The disconnect (code 88) and the channel's end.
  void close_channel() {
    if (channel_ == 0) return;
    if (session_ != 0) {
      std::vector<std::int32_t> block{5, 88, 0, session_, 0, 0};
      send(block, 5);
      EXPECT_EQ(block[status_word], 0) << "the disconnect";
      session_ = 0;
    }
    dsech3_c(channel_);
    channel_ = 0;
  }

  // One request block through the dispatcher: the reply's words.
  std::int32_t send(std::vector<std::int32_t>& block, std::size_t received_words) {
    block[length_word] = static_cast<std::int32_t>(received_words);
    std::int32_t bytes = static_cast<std::int32_t>(4 * received_words);
    dsgmd4_c(channel_, ++request_number_, block.data(), &bytes);
    return bytes / 4;
  }

  struct Prepared {
    std::int32_t status = 0;
    std::int32_t statement = 0;
    std::int32_t class_word = 0;
    std::int32_t sections = 0;
    compiled_statements::Described items;  // the first section's
    std::vector<compiled_statements::Described> frames;  // each section's
    std::vector<std::int32_t> reply;  // the descriptor
  };
  Prepared prepare(std::string_view sql, RoadCompile how = {}) {
    namespace crec = server::requests::compile_record;
    namespace sdw = statement_descriptor;
    const auto characters = static_cast<std::int32_t>(sql.size());
    const std::int32_t width = how.national ? 3 : 1;
    const std::int32_t record_words = crec::header_words + (width * characters + 3) / 4;
    std::vector<std::int32_t> block(record_word + static_cast<std::size_t>(record_words) + 2048, 0);
    block[code_word] = how.national ? 118 : 85;
    block[status_word] = how.executions;
    block[session_word] = session_;
    block[reply_word + server::requests::compile_reply::capacity] =
        how.reply_words != 0 ? how.reply_words : static_cast<std::int32_t>(block.size() - reply_word);
    std::int32_t* record = &block[record_word];
    record[crec::length] = record_words;
    record[crec::text_offset] = crec::header_words;
    record[crec::text_length] = characters;
    record[crec::options] = how.option;
    record[crec::statement] = -1;
    record[crec::scroll] = how.scroll;
    auto* text = reinterpret_cast<std::uint8_t*>(record + crec::header_words);
    for (std::size_t k = 0; k < sql.size(); ++k) {
      text[static_cast<std::size_t>(width) * k + static_cast<std::size_t>(width - 1)] = static_cast<std::uint8_t>(sql[k]);
    }
    const std::int32_t replied = send(block, record_word + static_cast<std::size_t>(record_words));
    Prepared p;
    p.status = block[status_word];
    p.statement = block[statement_word];
    const std::int32_t* d = &block[reply_word];
    const std::int32_t size = d[sdw::at_size];
    p.sections = d[sdw::at_sections];
    EXPECT_GE(replied, static_cast<std::int32_t>(reply_word) + size) << sql;
    if (p.status != 0 || size < sdw::header_words || size > static_cast<std::int32_t>(block.size() - reply_word)) return p;
    p.reply.assign(d, d + size);
    std::int32_t section = d[sdw::at_first_section];
    p.class_word = d[section + sdw::at_type_code];
    for (std::int32_t n = 0; n < p.sections && section > 0 && section + sdw::section_header_words <= size; ++n) {
      const std::int32_t outputs = d[section + sdw::at_outputs];
      const std::int32_t inputs = d[section + sdw::at_inputs];
      compiled_statements::Described& items = p.frames.emplace_back();
      for (std::int32_t k = 0; k < outputs + inputs; ++k) {
        const std::int32_t* e = d + section + sdw::section_header_words + k * sdw::entry_words;
        const compiled_statements::Item item{e[sdw::at_type], e[sdw::at_length], e[sdw::at_scale]};
        (k < outputs ? items.results : items.parameters).push_back(item);
      }
      section += sdw::section_header_words + (outputs + inputs) * sdw::entry_words;
    }
    if (!p.frames.empty()) p.items = p.frames.front();
    return p;
  }

  // The words of one input set and of one row of the statement.
  static std::int32_t set_words(std::int32_t s) { return pw(pw(s, stm::active_com), com::iparsz_w); }
  static std::int32_t row_words(std::int32_t s, std::int32_t frame = 0) {
    std::int32_t f = frame == 0 ? pw(s, stm::active_com) : s + stm::com;
    for (std::int32_t k = 1; k < frame && f != 0; ++k) f = pw(f, com::next_com);
    return f == 0 ? 0 : pw(f, com::oparsz_w);
  }

  // A row payload {used, shape, capacity, the input set} with room for `room` more words.
  std::vector<std::int32_t> row_block(std::int32_t code, const Prepared& p, const Row& values, std::int32_t room) {
    const std::int32_t in = values.empty() ? 0 : set_words(p.statement);
    std::vector<std::int32_t> block(payload_word + 3 + static_cast<std::size_t>(in + room) + 4, 0);
    block[code_word] = code;
    block[session_word] = session_;
    block[statement_word] = p.statement;
    std::int32_t* payload = &block[payload_word];
    payload[0] = 3 + in;
    payload[2] = 3 + std::max(in, room);
    auto* at = reinterpret_cast<std::uint8_t*>(payload + 3);
    if (!values.empty()) {
      EXPECT_EQ(values.size(), p.items.parameters.size());
    }
    for (std::size_t k = 0; k < std::min(values.size(), p.items.parameters.size()); ++k) {
      const compiled_statements::Item& item = p.items.parameters[k];
      const std::size_t bytes = item_bytes(item);
      put_value({at, bytes}, item, values[k]);
      at += bytes;
    }
    return block;
  }
  static std::size_t item_bytes(const compiled_statements::Item& item) {
    namespace ht = tavik::host_type;
    const std::int32_t type = std::abs(item.type);
    if (type != ht::character && type != ht::varchar) return static_cast<std::size_t>(item.length / 2 + 2);
    return static_cast<std::size_t>(1 + item.length + (type == ht::varchar ? (digits(item.length) + 4) / 2 : 0));
  }

  struct Executed {
    std::int32_t status = 0;
    std::int32_t rows = 0;
  };
  // Code 37 with one input set (none without values).
  Executed execute(const Prepared& p, const Row& values = {}) {
    auto block = row_block(37, p, values, 0);
    const std::size_t sent = payload_word + static_cast<std::size_t>(block[payload_word]);
    send(block, sent);
    return {block[status_word], block[rows_word]};
  }
  struct Fetched {
    std::int32_t status = 0;
    std::vector<Row> rows;
    std::vector<std::size_t> batches;  // the rows of each reply
  };
  // Code 38 until the cursor ends, `batch` rows a reply; the first block carries the input set.
  // A statement of several frames fetches frame `frame` (from 1) when it is given.
  Fetched fetch_all(const Prepared& p, const Row& values, std::int32_t batch, std::int32_t frame = 0) {
    Fetched f;
    const std::int32_t out = row_words(p.statement, frame);
    const std::size_t section = frame == 0 ? 0 : static_cast<std::size_t>(frame - 1);
    if (section >= p.frames.size() || out <= 0) {
      ADD_FAILURE() << "no frame " << frame;
      return f;
    }
    Row first = values;
    for (int round = 0; round < 50; ++round) {
      auto block = row_block(38, p, first, batch * out);
      if (round == 0) block[status_word] = frame;
      first.clear();
      const std::size_t sent = payload_word + static_cast<std::size_t>(block[payload_word]);
      send(block, sent);
      f.status = block[status_word];
      if (f.status != 0) break;
      const std::int32_t used = block[payload_word];
      EXPECT_EQ((used - 3) % out, 0);
      f.batches.push_back(static_cast<std::size_t>((used - 3) / out));
      for (std::int32_t at = 3; at + out <= used; at += out) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block[payload_word + static_cast<std::size_t>(at)]);
        f.rows.push_back(decoded_row({bytes, static_cast<std::size_t>(4 * out)}, p.frames[section].results));
      }
      if (block[more_word] == 0) return f;
    }
    ADD_FAILURE() << "the cursor never ended";
    return f;
  }
  // Code 38 for one row of a scrollable cursor at `position` (NULL: the last row): the reply's
  // status and the row, when one came.
  // The position is no described parameter: it leads the payload as a 10-digit decimal, and
  // the fetch that opens the cursor sends the described inputs' `values` behind it.
  std::pair<std::int32_t, std::optional<Row>> fetch_at(const Prepared& p, const Value& position,
                                                       const Row& values = {}) {
    const compiled_statements::Item row_number{tavik::host_type::decimal, 10, 0};
    const std::int32_t position_words = values.empty() ? 2 : set_words(p.statement);
    const std::int32_t out = row_words(p.statement);
    std::vector<std::int32_t> block(payload_word + 3 + static_cast<std::size_t>(position_words + out) + 4, 0);
    block[code_word] = 38;
    block[session_word] = session_;
    block[statement_word] = p.statement;
    std::int32_t* payload = &block[payload_word];
    payload[0] = 3 + position_words;
    payload[2] = 3 + std::max(position_words, out);
    auto* at = reinterpret_cast<std::uint8_t*>(payload + 3);
    put_value({at, item_bytes(row_number)}, row_number, position);
    at += item_bytes(row_number);
    EXPECT_TRUE(values.empty() || values.size() == p.items.parameters.size());
    for (std::size_t k = 0; k < std::min(values.size(), p.items.parameters.size()); ++k) {
      const compiled_statements::Item& item = p.items.parameters[k];
      put_value({at, item_bytes(item)}, item, values[k]);
      at += item_bytes(item);
    }
    send(block, payload_word + static_cast<std::size_t>(block[payload_word]));
    const std::int32_t used = block[payload_word];
    if (block[status_word] != 0 || used < 3 + out) return {block[status_word], std::nullopt};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block[payload_word + 3]);
    return {0, decoded_row({bytes, static_cast<std::size_t>(4 * out)}, p.items.results)};
  }
  // Code 47: 0 commits, another word rolls back.
  std::int32_t end_transaction(std::int32_t word) {
    std::vector<std::int32_t> block{5, 47, word, session_, 0, 0};
    send(block, 5);
    return block[status_word];
  }
  // Code 46: the code of the session's first condition and its message text.
  std::pair<std::int32_t, std::string> first_message() {
    namespace mp = server::requests::message_texts::message_payload;
    constexpr std::size_t payload = 5;
    std::vector<std::int32_t> block(payload + 400, 0);
    block[code_word] = 46;
    block[session_word] = session_;
    block[payload + mp::used] = mp::first_entry;
    block[payload + mp::capacity] = static_cast<std::int32_t>(block.size() - payload);
    send(block, payload + mp::first_entry);
    EXPECT_EQ(block[status_word], 0);
    const std::int32_t* p = &block[payload];
    const std::int32_t code = p[mp::first_entry + mp::entry_code];
    const std::int32_t end = p[mp::first_entry + mp::entry_end];
    const auto* text = reinterpret_cast<const char*>(p + p[mp::text_start]);
    const std::int32_t bytes = std::clamp(end, 0, 4 * (p[mp::used] - p[mp::text_start]));
    return {code, std::string(text, static_cast<std::size_t>(bytes))};
  }

  // The same statement in SQLite, its `?` bound to `values`: its rows, or the rows it changed
  // as a one-value row.
  std::vector<Row> oracle(std::string_view sql, const Row& values = {}) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle_, std::string(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    for (std::size_t k = 0; k < values.size(); ++k) {
      const int at = static_cast<int>(k + 1);
      if (const auto* n = std::get_if<std::int32_t>(&values[k])) {
        sqlite3_bind_int(st, at, *n);
      } else if (const auto* text = std::get_if<std::string>(&values[k])) {
        sqlite3_bind_text(st, at, text->c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, at);
      }
    }
    std::vector<Row> out;
    for (int step = sqlite3_step(st); step == SQLITE_ROW; step = sqlite3_step(st)) {
      Row row;
      for (int k = 0; k < sqlite3_column_count(st); ++k) {
        if (sqlite3_column_type(st, k) == SQLITE_NULL) {
          row.emplace_back(Null{});
        } else if (sqlite3_column_type(st, k) == SQLITE_INTEGER) {
          row.emplace_back(static_cast<std::int32_t>(sqlite3_column_int64(st, k)));
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, k))));
        }
      }
      out.push_back(std::move(row));
    }
    if (sqlite3_column_count(st) == 0) out.push_back({sqlite3_changes(oracle_)});
    sqlite3_finalize(st);
    return out;
  }

  std::int32_t channel_ = 0;
  std::int32_t session_ = 0;
  std::int32_t request_number_ = 0;
};

// Rows shown in order as text, for comparisons where the order counts.
std::vector<std::string> in_order(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(multiset({row}).front());
  return out;
}

// The first query end to end: CREATE TABLE, INSERTs with parameters, a query with a
// parameter fetched two rows at a time, COMMIT and ROLLBACK, an UPDATE and a DELETE with
// their row counts and a duplicate key with its message, then after a restart of the
// engine the committed rows; every answer SQLite's.
TEST_F(RequestRoadEndToEnd, FirstQueryThroughTheRequestEntry) {
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DECIMAL(12,2))";
  both(create);
  const Prepared table = prepare(create);
  ASSERT_EQ(table.status, 0) << first_message().second;
  EXPECT_EQ(table.class_word, 36);
  EXPECT_TRUE(table.items.results.empty() && table.items.parameters.empty());
  ASSERT_EQ(end_transaction(commit_word), 0);

  // The amount goes to both systems as its text.
  constexpr std::string_view insert = "INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, ?, ?)";
  const Prepared adding = prepare(insert);
  ASSERT_EQ(adding.status, 0) << first_message().second;
  ASSERT_EQ(adding.items.parameters.size(), 3u);
  EXPECT_TRUE(adding.items.results.empty());
  EXPECT_EQ(std::abs(adding.items.parameters[2].type), tavik::host_type::decimal);
  EXPECT_EQ(adding.items.parameters[2].length, 12);
  EXPECT_EQ(adding.items.parameters[2].scale, 2);
  const struct {
    std::int32_t id;
    const char* name;
    const char* amount;
  } rows[] = {{1, "ann", "12.50"}, {2, "bob", "3.99"}, {3, "cy", "1000.00"}, {4, "di", "20.00"}};
  for (const auto& r : rows) {
    const Executed e = execute(adding, {r.id, std::string(r.name), std::string(r.amount)});
    EXPECT_EQ(e.status, 0) << r.id;
    EXPECT_EQ(e.rows, 1) << r.id;
    oracle(insert, {r.id, std::string(r.name), std::string(r.amount)});
  }
  ASSERT_EQ(end_transaction(commit_word), 0);

  constexpr std::string_view query = "SELECT ID, NAME, AMOUNT FROM T WHERE AMOUNT > ? ORDER BY ID";
  constexpr std::string_view oracle_query = "SELECT id, name, printf('%.2f', amount) FROM T WHERE amount > ? ORDER BY id";
  const Prepared selecting = prepare(query);
  ASSERT_EQ(selecting.status, 0) << first_message().second;
  ASSERT_EQ(selecting.items.results.size(), 3u);
  ASSERT_EQ(selecting.items.parameters.size(), 1u);
  const Fetched above_ten = fetch_all(selecting, {std::string("10.00")}, 2);
  EXPECT_EQ(above_ten.status, 0);
  EXPECT_EQ(above_ten.batches, (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(multiset(above_ten.rows), multiset(oracle(oracle_query, {std::string("10.00")})));
  // The cursor was closed at its end: the same statement runs again with another value.
  // Four rows fill two batches; the third reply finds the end.
  const Fetched all = fetch_all(selecting, {std::string("0")}, 2);
  EXPECT_EQ(all.batches, (std::vector<std::size_t>{2, 2, 0}));
  EXPECT_EQ(multiset(all.rows), multiset(oracle(oracle_query, {std::string("0")})));

  // A row added and rolled back is gone.
  ASSERT_EQ(execute(adding, {5, std::string("ed"), std::string("5.00")}).status, 0);
  EXPECT_EQ(fetch_all(selecting, {0}, 2).rows.size(), 5u);
  ASSERT_EQ(end_transaction(rollback_word), 0);
  EXPECT_EQ(multiset(fetch_all(selecting, {0}, 2).rows), multiset(all.rows));

  // Searched changes with their row counts, and the rows they leave.
  const struct {
    std::string_view sql;
    Row ours;
    Row theirs;
  } changes[] = {
      {"UPDATE T SET AMOUNT = AMOUNT + 1 WHERE ID < ?", {3}, {3}},
      {"UPDATE T SET NAME = ? WHERE ID = ?", {std::string("zed"), 4}, {std::string("zed"), 4}},
      {"DELETE FROM T WHERE AMOUNT < ?", {std::string("10")}, {std::string("10")}},
  };
  for (const auto& c : changes) {
    const Prepared p = prepare(c.sql);
    ASSERT_EQ(p.status, 0) << c.sql << first_message().second;
    const Executed e = execute(p, c.ours);
    EXPECT_EQ(e.status, 0) << c.sql;
    EXPECT_EQ((std::vector<Row>{{e.rows}}), oracle(c.sql, c.theirs)) << c.sql;
    EXPECT_EQ(multiset(fetch_all(selecting, {0}, 2).rows), multiset(oracle(oracle_query, {std::string("0")})))
        << c.sql;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  const std::vector<std::string> committed = in_order(fetch_all(selecting, {0}, 2).rows);
  EXPECT_EQ(committed, in_order(oracle(oracle_query, {std::string("0")})));

  // A duplicate key: refused with its condition and the message that describes it.
  const Executed duplicate = execute(adding, {1, std::string("again"), std::string("1")});
  EXPECT_EQ(duplicate.status, -10101);
  const auto [condition, message] = first_message();
  EXPECT_EQ(condition, -10101);
  EXPECT_FALSE(message.empty());
  ASSERT_EQ(end_transaction(rollback_word), 0);

  // The committed rows outlive a restart of the engine.
  close_channel();
  ASSERT_NO_FATAL_FAILURE(restart());
  open_channel();
  const Prepared again = prepare(query);
  ASSERT_EQ(again.status, 0) << first_message().second;
  EXPECT_EQ(in_order(fetch_all(again, {0}, 2).rows), committed);
  EXPECT_EQ(end_transaction(commit_word), 0);
}

// A text of two queries is one statement of two program frames, each described in a
// section of its own; each is fetched by its number, and the statement goes cleanly at the
// disconnect after its second frame ran.
TEST_F(RequestRoadEndToEnd, TwoQueriesInOneTextAreOneStatementOfTwoFrames) {
  for (const std::string_view sql : {"CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))",
                                     "INSERT INTO T (ID, NAME) VALUES (1, 'a')", "INSERT INTO T (ID, NAME) VALUES (2, 'b')",
                                     "INSERT INTO T (ID, NAME) VALUES (3, 'c')"}) {
    both(sql);
    const Prepared p = prepare(sql);
    ASSERT_EQ(p.status, 0) << sql << first_message().second;
    if (p.statement != 0) {
      EXPECT_EQ(execute(p).status, 0) << sql;
    }
    ASSERT_EQ(end_transaction(commit_word), 0) << sql;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view first = "SELECT ID FROM T WHERE ID < 3";
  constexpr std::string_view second = "SELECT NAME, ID FROM T WHERE ID > 1";
  const Prepared two = prepare(std::string(first) + "; " + std::string(second));
  ASSERT_EQ(two.status, 0) << first_message().second;
  ASSERT_NE(two.statement, 0);
  EXPECT_EQ(two.sections, 2);
  const std::int32_t frame = two.statement + stm::com;
  ASSERT_NE(pw(frame, com::next_com), 0) << "a second frame";
  EXPECT_EQ(pw(pw(frame, com::next_com), com::next_com), 0) << "no third";
  ASSERT_EQ(two.frames.size(), 2u);
  EXPECT_EQ(two.frames[0].results.size(), 1u);
  EXPECT_EQ(two.frames[1].results.size(), 2u);
  EXPECT_EQ(multiset(fetch_all(two, {}, 5, 1).rows), multiset(oracle(first)));
  EXPECT_EQ(multiset(fetch_all(two, {}, 5, 2).rows), multiset(oracle(second)));
  EXPECT_EQ(multiset(fetch_all(two, {}, 5, 1).rows), multiset(oracle(first))) << "back to the first";
  EXPECT_EQ(end_transaction(commit_word), 0);
  close_channel();
}

// A compile that fails after its program went to the statement object (here the reply
// area cannot hold the descriptor) gives the program back once: the same text compiles and
// runs again, both from the shared pool and after it, and the session ends cleanly.
TEST_F(RequestRoadEndToEnd, ACompileFailingAfterItsProgramWasAttachedReleasesItOnce) {
  for (const std::string_view sql : {"CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))",
                                     "INSERT INTO T (ID, NAME) VALUES (1, 'a')"}) {
    both(sql);
    const Prepared p = prepare(sql);
    ASSERT_EQ(p.status, 0) << sql << first_message().second;
    if (p.statement != 0) {
      EXPECT_EQ(execute(p).status, 0) << sql;
    }
    ASSERT_EQ(end_transaction(commit_word), 0) << sql;
  }
  constexpr std::string_view query = "SELECT NAME, ID FROM T WHERE ID = 1";
  constexpr std::int32_t descriptor_overflow = -19053;
  // The first compile publishes its program before the reply fails; the second takes it
  // from the pool and fails the same way.
  for (int round = 0; round < 2; ++round) {
    const Prepared small = prepare(query, {.reply_words = 8});
    EXPECT_EQ(small.status, descriptor_overflow) << round;
    EXPECT_EQ(small.statement, 0) << round;
  }
  for (int round = 0; round < 2; ++round) {
    const Prepared p = prepare(query);
    ASSERT_EQ(p.status, 0) << first_message().second;
    EXPECT_EQ(multiset(fetch_all(p, {}, 5).rows), multiset(oracle(query))) << round;
  }
  EXPECT_EQ(end_transaction(commit_word), 0);
  close_channel();
}

// Option 7 opens what it compiled and runs at once a statement that needs no input values:
// its result goes into the compile reply, behind the descriptor, where reply words 7 and 8
// say. A query's frames are not run early: its rows come with the first fetch.
TEST_F(RequestRoadEndToEnd, OptionSevenRunsAStatementWithoutInputsAtOnce) {
  namespace rr = server::requests::row_requests;
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))";
  both(create);
  ASSERT_EQ(prepare(create).status, 0);
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view insert = "INSERT INTO T (ID, NAME) VALUES (1, 'early')";
  both(insert);
  const Prepared early = prepare(insert, {.option = 7, .executions = 1});
  ASSERT_EQ(early.status, 0) << first_message().second;
  const std::int32_t at = early.reply[rr::early_result_at];
  const std::int32_t words = early.reply[rr::early_result_words];
  ASSERT_GT(at, 0);
  ASSERT_GE(words, 3);
  ASSERT_LE(at + words, static_cast<std::int32_t>(early.reply.size()));
  EXPECT_EQ(early.reply[static_cast<std::size_t>(at)], 0) << "the batch's status";

  constexpr std::string_view query = "SELECT ID, NAME FROM T";
  const Prepared selecting = prepare(query, {.option = 7, .executions = 1});
  ASSERT_EQ(selecting.status, 0) << first_message().second;
  EXPECT_EQ(selecting.reply[rr::early_result_at], 0);
  EXPECT_EQ(selecting.reply[rr::early_result_words], 0);
  EXPECT_EQ(multiset(fetch_all(selecting, {}, 4).rows), multiset(oracle(query)));
  EXPECT_EQ(end_transaction(commit_word), 0);
}

// ALTER STATEMENT ... REFRESH checked only (option 2) answers class 117, which a client
// below protocol level 35 does not know: code 118 answers it as 11, code 85 keeps it.
TEST_F(RequestRoadEndToEnd, RefreshClassForAnOlderClient) {
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY)";
  ASSERT_EQ(prepare(create).status, 0);
  ASSERT_EQ(end_transaction(commit_word), 0);
  const Prepared stored = prepare("CREATE STATEMENT S1 SELECT ID FROM T");
  ASSERT_EQ(stored.status, 0) << first_message().second;
  EXPECT_EQ(stored.class_word, 111);
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view refresh = "ALTER STATEMENT S1 REFRESH";
  const struct {
    std::int32_t level;
    bool national;
    std::int32_t class_word;
  } cases[] = {{36, true, 117}, {32, true, 11}, {32, false, 117}, {36, false, 117}};
  for (const auto& c : cases) {
    pw(channel_, cha::protocol_version) = c.level;
    const Prepared p = prepare(refresh, {.option = 2, .national = c.national});
    EXPECT_EQ(p.status, 0) << c.level << first_message().second;
    EXPECT_EQ(p.class_word, c.class_word) << "level " << c.level << (c.national ? ", code 118" : ", code 85");
  }
  pw(channel_, cha::protocol_version) = protocol_level;
}

// A scrollable stored statement is a cursor of its own kind whose first input is the row
// number a fetch asks for: the rows are numbered as the query delivers them, only as far as
// a fetch needs, and any row already delivered is read again by its number.
TEST_F(RequestRoadEndToEnd, ScrollCursorFetchesRowsByNumber) {
  make_five_rows();
  if (HasFatalFailure()) return;
  ASSERT_EQ(prepare("CREATE SCROLL STATEMENT S1 SELECT ID, V FROM T WHERE V > 0 ORDER BY V DESC").status, 0)
      << first_message().second;
  ASSERT_EQ(end_transaction(commit_word), 0);
  const Prepared scroll = prepare("EXECUTE STATEMENT S1", {.scroll = 1});
  ASSERT_EQ(scroll.status, 0) << first_message().second;
  EXPECT_TRUE(scroll.class_word == 57 || scroll.class_word == 58) << scroll.class_word;
  ASSERT_EQ(scroll.items.results.size(), 2u);
  const auto row = [](std::int32_t id) { return Row{id, 10 * id}; };
  // Positions as a client turns FETCH ABSOLUTE, PRIOR, RELATIVE, LAST and FIRST into them over
  // rows ordered 5, 4, 3, 2, 1; a position past the last row has no row.
  const struct {
    Value position;
    std::optional<Row> expected;
  } steps[] = {
      {3, row(3)},              // ABSOLUTE 3: three rows numbered
      {2, row(4)},              // PRIOR: a row already numbered
      {4, row(2)},              // RELATIVE 2: one more row numbered
      {Value{Null{}}, row(1)},  // LAST: every row numbered
      {9, std::nullopt},        // ABSOLUTE 9: past the end
      {7, std::nullopt},        // ABSOLUTE 7: past the end again, the query is not read again
      {1, row(5)},              // FIRST, after the end was met
      {5, row(1)},
  };
  for (const auto& step : steps) {
    const auto [status, got] = fetch_at(scroll, step.position);
    EXPECT_GE(status, 0) << first_message().second;
    EXPECT_EQ(got, step.expected) << (std::holds_alternative<Null>(step.position)
                                          ? -1
                                          : std::get<std::int32_t>(step.position));
  }
}

// A DISTINCT query read in the order of an index keeps each value once under its row number.
TEST_F(RequestRoadEndToEnd, ScrollCursorOfADistinctQuery) {
  ASSERT_EQ(prepare("CREATE TABLE T (ID INTEGER PRIMARY KEY, V INTEGER)").status, 0)
      << first_message().second;
  ASSERT_EQ(prepare("CREATE INDEX TV ON T (V)").status, 0) << first_message().second;
  ASSERT_EQ(end_transaction(commit_word), 0);
  for (std::int32_t id = 1; id <= 6; ++id) {
    const Prepared adding =
        prepare("INSERT INTO T VALUES (" + std::to_string(id) + ", " + std::to_string(id % 3) + ")");
    ASSERT_EQ(adding.status, 0) << first_message().second;
    ASSERT_EQ(execute(adding).status, 0) << first_message().second;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  ASSERT_EQ(prepare("CREATE SCROLL STATEMENT S2 SELECT DISTINCT V FROM T").status, 0)
      << first_message().second;
  ASSERT_EQ(end_transaction(commit_word), 0);
  const Prepared scroll = prepare("EXECUTE STATEMENT S2", {.scroll = 1});
  ASSERT_EQ(scroll.status, 0) << first_message().second;
  std::vector<Row> rows;
  for (std::int32_t n = 1; n <= 7; ++n) {
    const auto [status, got] = fetch_at(scroll, n);
    EXPECT_GE(status, 0) << first_message().second;
    if (got) rows.push_back(*got);
  }
  EXPECT_EQ(multiset(rows), multiset(std::vector<Row>{{0}, {1}, {2}}));
}

// CREATE STATEMENT stores a query in both forms, each compiled as a stored statement whose
// host variables are inputs: the plain form takes them as its input set, the scrollable form
// behind the row number. Option 3, as the database generator sends its scripts, and a refresh
// compile both forms again.
TEST_F(RequestRoadEndToEnd, StoredStatementWithHostVariablesInBothForms) {
  make_five_rows();
  if (HasFatalFailure()) return;
  for (const std::string_view sql :
       {"CREATE STATEMENT S3 SELECT ID, V FROM T WHERE V > :LOW AND ID < :HIGH ORDER BY V",
        "ALTER STATEMENT S3 REFRESH"}) {
    const Prepared stored = prepare(sql, {.option = 3});
    ASSERT_EQ(stored.status, 0) << sql << ": " << first_message().second;
    EXPECT_EQ(stored.class_word, 111) << sql;
    ASSERT_EQ(end_transaction(commit_word), 0);
  }
  const auto row = [](std::int32_t id) { return Row{id, 10 * id}; };
  const Row inputs = {15, 5};  // V > 15 AND ID < 5: the rows 2, 3 and 4

  const Prepared plain = prepare("EXECUTE STATEMENT S3");
  ASSERT_EQ(plain.status, 0) << first_message().second;
  EXPECT_TRUE(plain.class_word == 1 || plain.class_word == 2) << plain.class_word;
  ASSERT_EQ(plain.items.parameters.size(), 2u);
  const Fetched all = fetch_all(plain, inputs, 10);
  EXPECT_EQ(all.status, 0) << first_message().second;
  EXPECT_EQ(all.rows, (std::vector<Row>{row(2), row(3), row(4)}));

  const Prepared scroll = prepare("EXECUTE STATEMENT S3", {.scroll = 1});
  ASSERT_EQ(scroll.status, 0) << first_message().second;
  EXPECT_TRUE(scroll.class_word == 57 || scroll.class_word == 58) << scroll.class_word;
  ASSERT_EQ(scroll.items.parameters.size(), 2u);
  const struct {
    Value position;
    std::optional<Row> expected;
  } steps[] = {{2, row(3)}, {Value{Null{}}, row(4)}, {1, row(2)}, {4, std::nullopt}};
  bool opening = true;
  for (const auto& step : steps) {
    const auto [status, got] = fetch_at(scroll, step.position, opening ? inputs : Row{});
    opening = false;
    EXPECT_GE(status, 0) << first_message().second;
    EXPECT_EQ(got, step.expected) << (std::holds_alternative<Null>(step.position)
                                          ? -1
                                          : std::get<std::int32_t>(step.position));
  }
}

// Random SELECTs over two small tables with NULLs: predicates of every kind the engine
// runs, joins, set functions without grouping and subqueries, from one fixed seed so that
// a failure names the statement that a rerun makes again.
class RandomQueries {
 public:
  explicit RandomQueries(std::uint32_t seed) : random_(seed) {}

  std::string next() {
    join_ = pick(3) == 0;
    const std::string from = join_ ? "A, B" : "A";
    std::string where = join_ ? "A.ID = B.AID" : "";
    if (pick(4) != 0) where += (where.empty() ? "" : " AND ") + std::string("(") + predicate(2, false) + ")";
    return "SELECT " + select_list() + " FROM " + from + (where.empty() ? "" : " WHERE " + where);
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string number() { return std::to_string(pick(30) - 5); }
  std::string numeric_column(bool inner = false) {
    if (inner) return std::array{"B.Z", "B.AID", "B.ID"}[static_cast<std::size_t>(pick(3))];
    if (join_ && pick(3) == 0) return std::array{"B.Z", "B.AID"}[static_cast<std::size_t>(pick(2))];
    return std::array{"A.X", "A.Y", "A.ID"}[static_cast<std::size_t>(pick(3))];
  }
  std::string text() { return std::string("'") + std::array{"ab", "b", "cd", "zz", "a"}[static_cast<std::size_t>(pick(5))] + "'"; }
  std::string comparison() { return std::array{" = ", " <> ", " < ", " <= ", " > ", " >= "}[static_cast<std::size_t>(pick(6))]; }

  std::string predicate(int depth, bool inner) {
    const int choice = pick(depth > 0 ? 12 : 7);
    const std::string c = numeric_column(inner);
    switch (choice) {
      case 0: return c + comparison() + number();
      case 1: return c + comparison() + numeric_column(inner);
      case 2: return c + " BETWEEN " + number() + " AND " + number();
      case 3: return c + (pick(2) == 0 ? " IN (" : " NOT IN (") + number() + ", " + number() + ", " + number() + ")";
      case 4: return c + (pick(2) == 0 ? " IS NULL" : " IS NOT NULL");
      case 5: return inner ? "B.Z" + comparison() + "A.X" : "A.S" + comparison() + text();
      case 6: return c + " + " + number() + comparison() + number();
      case 7: return "NOT (" + predicate(depth - 1, inner) + ")";
      case 8: return "(" + predicate(depth - 1, inner) + " AND " + predicate(depth - 1, inner) + ")";
      case 9: return "(" + predicate(depth - 1, inner) + " OR " + predicate(depth - 1, inner) + ")";
      case 10:
        if (inner || join_) return predicate(depth - 1, inner);
        return std::string(pick(2) == 0 ? "" : "NOT ") + "EXISTS (SELECT B.ID FROM B WHERE B.AID = A.ID AND " +
               predicate(0, true) + ")";
      default:
        if (inner || join_) return predicate(depth - 1, inner);
        return "A.X IN (SELECT B.Z FROM B WHERE " + predicate(0, true) + ")";
    }
  }

  std::string select_list() {
    if (pick(4) == 0) {
      const std::array<std::string, 5> sets = {"COUNT(*)", "COUNT(A.Y)", "SUM(A.X)", "MIN(A.Y)", "MAX(A.ID)"};
      std::string list = sets[static_cast<std::size_t>(pick(5))];
      if (pick(2) == 0) list += ", " + sets[static_cast<std::size_t>(pick(5))];
      return list;
    }
    const std::array<std::string, 6> items = {"A.ID", "A.X", "A.S", "A.X + A.Y", "A.Y * 2", "A.X - 3"};
    std::string list = items[static_cast<std::size_t>(pick(6))];
    for (int k = pick(3); k > 0; --k) list += ", " + items[static_cast<std::size_t>(pick(6))];
    if (join_ && pick(2) == 0) list += ", B.Z";
    return list;
  }

  std::mt19937 random_;
  bool join_ = false;
};

// --- Ordered results ------------------------------------------------------------------------
// ORDER BY sorts through a temporary table that an outer query reads in key order: the rows
// must come in SQLite's order, not merely as the same multiset. Every order is total, so
// the two systems cannot differ on ties.
std::vector<std::string> ordered_rows_shown(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(multiset({row}).front());
  return out;
}

class OrderedSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE ITEM (ID INTEGER PRIMARY KEY, LABEL VARCHAR(12), SHELF INTEGER, QTY INTEGER)"));
    for (const std::string_view insert : {
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (1, 'pear', 3, 40)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (2, 'apple', 1, 25)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (3, 'fig', 2, 40)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (4, 'kiwi', 1, 5)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (5, 'date', 3, 12)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (6, 'apple pie', 2, 7)",
             "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (7, 'lime', 3, 40)",
         }) {
      both(insert);
      run_sql(insert);
    }
  }
};

TEST_F(OrderedSqlEndToEnd, OrderedQueriesAgreeWithTheOracle) {
  for (const std::string_view sql : {
           "SELECT ID, QTY FROM ITEM ORDER BY QTY, ID",
           "SELECT LABEL, ID FROM ITEM ORDER BY LABEL",
           "SELECT LABEL, ID FROM ITEM ORDER BY LABEL DESC",
           "SELECT ID, SHELF FROM ITEM ORDER BY SHELF DESC, ID",
           "SELECT ID, LABEL FROM ITEM WHERE QTY > 10 ORDER BY 2",
           "SELECT ID FROM ITEM ORDER BY ID DESC",
           "SELECT QTY + 1, ID FROM ITEM ORDER BY 1 DESC, 2 DESC",
           // Equal order values keep apart: the rows differ elsewhere.
           "SELECT QTY FROM ITEM ORDER BY QTY",
           // DISTINCT is ordered on every column, which drops the duplicates.
           "SELECT DISTINCT SHELF FROM ITEM ORDER BY SHELF",
           "SELECT DISTINCT QTY, SHELF FROM ITEM ORDER BY 1 DESC, 2",
           // Values computed into the sorted row from operands of their own.
           "SELECT QTY, LABEL || UPPER(LABEL) FROM ITEM ORDER BY 1",
           "SELECT (QTY + 1) * (SHELF + 2), ID FROM ITEM ORDER BY 1, 2",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view sql : {
           "SELECT DISTINCT SHELF FROM ITEM",
           "SELECT DISTINCT QTY FROM ITEM WHERE SHELF <> 2",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// GROUP BY forms its groups in a temporary table keyed on the grouping columns; the groups
// come in no promised order unless an ORDER BY asks for one.
TEST_F(OrderedSqlEndToEnd, GroupedQueriesAgreeWithTheOracle) {
  for (const std::string_view sql : {
           "SELECT SHELF FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, COUNT(*) FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, SUM(QTY), MAX(QTY), MIN(LABEL) FROM ITEM GROUP BY SHELF",
           "SELECT COUNT(*), SHELF FROM ITEM WHERE QTY > 6 GROUP BY SHELF",
           "SELECT SHELF, QTY, COUNT(*) FROM ITEM GROUP BY SHELF, QTY",
           "SELECT SHELF FROM ITEM GROUP BY SHELF HAVING COUNT(*) > 2",
           "SELECT SHELF, SUM(QTY) FROM ITEM GROUP BY SHELF HAVING MAX(QTY) < 40",
           // Values computed from a group's set functions and columns once the group is whole.
           "SELECT SUM(QTY) + 1 FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, SUM(QTY) + 1, COUNT(*) * 2 FROM ITEM GROUP BY SHELF",
           "SELECT QTY + SHELF FROM ITEM GROUP BY QTY, SHELF",
           "SELECT SHELF * 100 + MAX(QTY), SHELF FROM ITEM GROUP BY SHELF HAVING SUM(QTY) + 1 > 10",
           "SELECT 7, UPPER(MIN(LABEL)) FROM ITEM GROUP BY SHELF",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view sql : {
           "SELECT SHELF, COUNT(*) FROM ITEM GROUP BY SHELF ORDER BY SHELF DESC",
           "SELECT SHELF, SUM(QTY) FROM ITEM GROUP BY SHELF ORDER BY 2",
           "SELECT SHELF, SUM(QTY) - MIN(QTY) FROM ITEM GROUP BY SHELF ORDER BY 2 DESC, 1",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
}

// GROUP BY on varying-length values: equal values make one group whatever length the row
// before left in the buffer, NULLs one group, the empty text its own. A text's groups follow
// the comparison of WHERE, which pads the shorter text with blanks: 'apple' and 'apple '
// are one group here, where SQLite keeps them apart, so its side groups the texts without
// their trailing blanks (and sorts NULLs last, as the key order here does). Binary values
// compare as SQLite's do: X'01' before X'0100'.
TEST_F(SqlEndToEnd, GroupsOnVaryingLengthValuesAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(
      define("CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME VARCHAR(12), CITY VARCHAR(10), AGE INTEGER, "
             "CODE CHAR(3), NOTE VARCHAR(400), UNAME NVARCHAR(8), TAG VARBINARY(6))"));
  // Long values that share their first 390 characters.
  const std::string prefix(390, 'k');
  for (const std::string& insert : std::vector<std::string>{
           "INSERT INTO P VALUES (1, 'apple pie', 'rome', 30, 'ab', '" + prefix + "x', 'ann', X'0102')",
           "INSERT INTO P VALUES (2, 'apple', 'oslo', 25, 'ab', '" + prefix + "y', 'bo', X'01')",
           "INSERT INTO P VALUES (3, NULL, 'rome', 40, 'cd', NULL, NULL, NULL)",
           "INSERT INTO P VALUES (4, 'apple', 'rome', 25, 'cd', '" + prefix + "x', 'ann', X'0102')",
           "INSERT INTO P VALUES (5, 'fig', NULL, NULL, 'ab', '" + prefix + "x', 'bo', X'01')",
           "INSERT INTO P VALUES (6, NULL, NULL, 30, 'ab', 'short', 'ann', NULL)",
           "INSERT INTO P VALUES (7, 'fig', 'rome', 30, 'cd', '" + prefix + "y', NULL, X'0102')",
           "INSERT INTO P VALUES (8, 'apple ', 'oslo', 20, 'ab', NULL, 'bo', X'01')",
           "INSERT INTO P VALUES (9, '', 'oslo', 20, 'ab', 'short', 'bo', X'01')",
           "INSERT INTO P VALUES (10, 'x', 'oslo', 20, 'ab', 'short ', 'bo  ', X'01')",
           // Binary values that differ from X'01' only by trailing zero bytes, up to the
           // column's full length.
           "INSERT INTO P VALUES (11, 'fig', 'oslo', 25, 'ab', 'short', 'ann', X'0100')",
           "INSERT INTO P VALUES (12, 'apple', 'rome', 30, 'cd', NULL, 'bo', X'010000')",
           "INSERT INTO P VALUES (13, NULL, 'rome', 25, 'ab', 'short', NULL, X'0100')",
           "INSERT INTO P VALUES (14, 'x', 'oslo', 40, 'cd', NULL, 'ann', X'010000000000')",
       }) {
    both(insert);
    run_sql(insert);
  }
  const struct {
    std::string_view ours;
    std::string_view oracle;  // empty: the same text
    bool ordered;
  } cases[] = {
      {"SELECT ID FROM P WHERE NAME = 'apple'", "SELECT ID FROM P WHERE RTRIM(NAME) = 'apple'", false},
      {"SELECT NAME, COUNT(*) FROM P GROUP BY NAME",
       "SELECT RTRIM(NAME), COUNT(*) FROM P GROUP BY RTRIM(NAME)", false},
      {"SELECT COUNT(*) FROM P GROUP BY NAME", "SELECT COUNT(*) FROM P GROUP BY RTRIM(NAME)", false},
      {"SELECT UPPER(NAME), COUNT(*) FROM P GROUP BY NAME",
       "SELECT UPPER(RTRIM(NAME)), COUNT(*) FROM P GROUP BY RTRIM(NAME)", false},
      // A distinct count pads texts with blanks too: 'apple' and 'apple ' are one value.
      {"SELECT COUNT(DISTINCT NAME) FROM P", "SELECT COUNT(DISTINCT RTRIM(NAME)) FROM P", false},
      {"SELECT CITY, COUNT(DISTINCT NAME) FROM P GROUP BY CITY",
       "SELECT CITY, COUNT(DISTINCT RTRIM(NAME)) FROM P GROUP BY CITY", false},
      {"SELECT CITY, COUNT(DISTINCT UNAME) FROM P GROUP BY CITY",
       "SELECT CITY, COUNT(DISTINCT RTRIM(UNAME)) FROM P GROUP BY CITY", false},
      // Several grouping columns, the varying ones first, last and between others.
      {"SELECT NAME, CITY, COUNT(*), SUM(AGE) FROM P GROUP BY NAME, CITY",
       "SELECT RTRIM(NAME), CITY, COUNT(*), SUM(AGE) FROM P GROUP BY RTRIM(NAME), CITY", false},
      {"SELECT CITY, AGE, MIN(NAME) FROM P GROUP BY CITY, AGE", "", false},
      {"SELECT AGE, NAME, COUNT(*) FROM P GROUP BY AGE, NAME",
       "SELECT AGE, RTRIM(NAME), COUNT(*) FROM P GROUP BY AGE, RTRIM(NAME)", false},
      {"SELECT CODE, NAME, AGE, MAX(ID) FROM P GROUP BY CODE, NAME, AGE",
       "SELECT CODE, RTRIM(NAME), AGE, MAX(ID) FROM P GROUP BY CODE, RTRIM(NAME), AGE", false},
      {"SELECT NAME, COUNT(*) FROM P GROUP BY NAME HAVING COUNT(*) > 1",
       "SELECT RTRIM(NAME), COUNT(*) FROM P GROUP BY RTRIM(NAME) HAVING COUNT(*) > 1", false},
      {"SELECT NAME, SUM(AGE) FROM P WHERE AGE > 20 GROUP BY NAME HAVING SUM(AGE) >= 30",
       "SELECT RTRIM(NAME), SUM(AGE) FROM P WHERE AGE > 20 GROUP BY RTRIM(NAME) HAVING SUM(AGE) >= 30",
       false},
      // Keys longer than most: the values differ only past their 390th character.
      {"SELECT NOTE, COUNT(*) FROM P GROUP BY NOTE",
       "SELECT RTRIM(NOTE), COUNT(*) FROM P GROUP BY RTRIM(NOTE)", false},
      {"SELECT NOTE, NAME, COUNT(*) FROM P GROUP BY NOTE, NAME",
       "SELECT RTRIM(NOTE), RTRIM(NAME), COUNT(*) FROM P GROUP BY RTRIM(NOTE), RTRIM(NAME)", false},
      // National and binary values: each group's length is its first row's.
      {"SELECT CHAR_LENGTH(UNAME), COUNT(*) FROM P GROUP BY UNAME",
       "SELECT LENGTH(RTRIM(UNAME)), COUNT(*) FROM P GROUP BY RTRIM(UNAME)", false},
      {"SELECT OCTET_LENGTH(TAG), COUNT(*) FROM P GROUP BY TAG",
       "SELECT LENGTH(TAG), COUNT(*) FROM P GROUP BY TAG", false},
      {"SELECT TAG, COUNT(*) FROM P GROUP BY TAG",
       "SELECT NULLIF(HEX(TAG), ''), COUNT(*) FROM P GROUP BY TAG", false},
      {"SELECT CITY, TAG, MIN(AGE) FROM P GROUP BY CITY, TAG",
       "SELECT CITY, NULLIF(HEX(TAG), ''), MIN(AGE) FROM P GROUP BY CITY, TAG", false},
      // A binary value's length tells it from one with more trailing zero bytes, in WHERE as
      // in the keys of grouping, DISTINCT, UNION and ORDER BY; a binary key part before
      // another column keeps that column whole.
      {"SELECT ID FROM P WHERE TAG = X'01'", "", false},
      {"SELECT ID FROM P WHERE TAG > X'01' AND TAG < X'0102'", "", false},
      {"SELECT TAG, AGE, COUNT(*) FROM P GROUP BY TAG, AGE",
       "SELECT NULLIF(HEX(TAG), ''), AGE, COUNT(*) FROM P GROUP BY TAG, AGE", false},
      {"SELECT AGE, TAG, MAX(ID) FROM P GROUP BY AGE, TAG",
       "SELECT AGE, NULLIF(HEX(TAG), ''), MAX(ID) FROM P GROUP BY AGE, TAG", false},
      {"SELECT DISTINCT TAG FROM P", "SELECT DISTINCT NULLIF(HEX(TAG), '') FROM P", false},
      {"SELECT DISTINCT TAG, AGE FROM P", "SELECT DISTINCT NULLIF(HEX(TAG), ''), AGE FROM P", false},
      {"SELECT DISTINCT AGE, TAG FROM P", "SELECT DISTINCT AGE, NULLIF(HEX(TAG), '') FROM P", false},
      {"SELECT TAG FROM P WHERE ID < 8 UNION SELECT TAG FROM P WHERE ID > 4",
       "SELECT NULLIF(HEX(TAG), '') FROM P WHERE ID < 8 "
       "UNION SELECT NULLIF(HEX(TAG), '') FROM P WHERE ID > 4",
       false},
      {"SELECT TAG, AGE FROM P WHERE ID < 8 UNION SELECT TAG, AGE FROM P WHERE ID > 4",
       "SELECT NULLIF(HEX(TAG), ''), AGE FROM P WHERE ID < 8 "
       "UNION SELECT NULLIF(HEX(TAG), ''), AGE FROM P WHERE ID > 4",
       false},
      {"SELECT TAG, ID FROM P ORDER BY TAG, ID",
       "SELECT NULLIF(HEX(TAG), ''), ID FROM P ORDER BY TAG NULLS LAST, ID", true},
      {"SELECT TAG, AGE, ID FROM P ORDER BY TAG DESC, AGE, ID",
       "SELECT NULLIF(HEX(TAG), ''), AGE, ID FROM P ORDER BY TAG DESC NULLS FIRST, AGE NULLS LAST, ID", true},
      {"SELECT AGE, TAG, COUNT(*) FROM P GROUP BY AGE, TAG ORDER BY 2, 1",
       "SELECT AGE, NULLIF(HEX(TAG), ''), COUNT(*) FROM P GROUP BY AGE, TAG "
       "ORDER BY TAG NULLS LAST, AGE NULLS LAST",
       true},
      {"SELECT NAME, COUNT(*) FROM P GROUP BY NAME ORDER BY NAME",
       "SELECT RTRIM(NAME), COUNT(*) FROM P GROUP BY RTRIM(NAME) ORDER BY 1 NULLS LAST", true},
      {"SELECT NAME, SUM(AGE) FROM P GROUP BY NAME HAVING COUNT(*) < 3 ORDER BY NAME DESC",
       "SELECT RTRIM(NAME), SUM(AGE) FROM P GROUP BY RTRIM(NAME) HAVING COUNT(*) < 3 ORDER BY 1 DESC NULLS "
       "FIRST",
       true},
      {"SELECT CITY, NAME, COUNT(*) FROM P GROUP BY CITY, NAME ORDER BY 1 DESC, 2",
       "SELECT CITY, RTRIM(NAME), COUNT(*) FROM P GROUP BY CITY, RTRIM(NAME) ORDER BY 1 DESC NULLS FIRST, 2 "
       "NULLS LAST",
       true},
      {"SELECT NOTE, COUNT(*) FROM P GROUP BY NOTE ORDER BY 2, 1",
       "SELECT RTRIM(NOTE), COUNT(*) FROM P GROUP BY RTRIM(NOTE) ORDER BY 2, 1 NULLS LAST", true},
  };
  for (const auto& c : cases) {
    const std::vector<Row> ours = run_sql(c.ours);
    const std::vector<Row> theirs = oracle_rows(oracle_, c.oracle.empty() ? c.ours : c.oracle);
    if (c.ordered) {
      EXPECT_EQ(in_order(ours), in_order(theirs)) << c.ours;
    } else {
      EXPECT_EQ(multiset(ours), multiset(theirs)) << c.ours;
    }
  }
}

// COUNT(DISTINCT) over texts under a collation that ignores case counts values equal under
// it once, alone and per group. The distinct values' table keys on the grouping columns,
// then the value: a collated grouping text lies before the value, whose bytes all count
// (1000000001 and 1000000002 are two), and its trailing blanks make no other group's value.
class DistinctCollatedSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(
        ours("CREATE COLLATION CI FROM INFORMATION_SCHEMA.\"_SYSTEM\" USING '[level 1]'"));
    ASSERT_NO_FATAL_FAILURE(
        ours("CREATE TABLE C (ID INTEGER PRIMARY KEY, K INTEGER, G VARCHAR(8) COLLATE CI, "
             "NAME VARCHAR(12) COLLATE CI, N INTEGER)"));
    both(
        "CREATE TABLE C (ID INTEGER PRIMARY KEY, K INTEGER, G VARCHAR(8) COLLATE NOCASE, "
        "NAME VARCHAR(12) COLLATE NOCASE, N INTEGER)");
    for (const std::string_view insert : {
             "INSERT INTO C VALUES (1, 1, 'a', 'Apple', 1)",
             "INSERT INTO C VALUES (2, 2, 'A', 'APPLE', 2)",
             "INSERT INTO C VALUES (3, 1, 'a', 'apple ', 3)",
             "INSERT INTO C VALUES (4, 2, 'bb', 'fig', 1)",
             "INSERT INTO C VALUES (5, 1, 'BB ', 'Fig', 4)",
             "INSERT INTO C VALUES (6, NULL, 'bb', NULL, 5)",
             "INSERT INTO C VALUES (7, 2, NULL, 'pear', 6)",
             "INSERT INTO C VALUES (8, 1, NULL, 'PEAR', 6)",
             "INSERT INTO C VALUES (9, 1, 'a', 'kiwi', 7)",
             "INSERT INTO C VALUES (10, 2, 'A', 'Kiwi fruit', 8)",
             "INSERT INTO C VALUES (11, NULL, 'bb', 'Plum', 9)",
             "INSERT INTO C VALUES (12, 2, 'cccccccc', '', 10)",
             "INSERT INTO C VALUES (13, 1, 'Cccccccc', 'plum', 10)",
             "INSERT INTO C VALUES (14, 1, 'a', NULL, 2)",
             "INSERT INTO C VALUES (15, 2, 'BB ', 'FIG', 1)",
             "INSERT INTO C VALUES (16, 2, 'A', 'apple', 1000000001)",
             "INSERT INTO C VALUES (17, 2, 'a', 'Apple', 1000000002)",
         }) {
      both(insert);
      run_sql(insert);
    }
  }
  void ours(std::string_view sql) {
    const Compiled c = compile(sql, compiler::mode_normal);
    ASSERT_EQ(c.code, compiler::result_done) << sql << c.conditions;
  }
  // Each statement's rows against the oracle's for its own text.
  void agree(std::span<const std::pair<std::string_view, std::string_view>> cases) {
    for (const auto& [mine, theirs] : cases) {
      EXPECT_EQ(multiset(run_sql(mine)), multiset(oracle_rows(oracle_, theirs))) << mine;
    }
  }
};

TEST_F(DistinctCollatedSqlEndToEnd, CountsAgreeWithTheOracle) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SELECT COUNT(DISTINCT NAME) FROM C", "SELECT COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C"},
      {"SELECT COUNT(DISTINCT G) FROM C", "SELECT COUNT(DISTINCT RTRIM(G) COLLATE NOCASE) FROM C"},
      {"SELECT K, COUNT(DISTINCT NAME) FROM C GROUP BY K",
       "SELECT K, COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C GROUP BY K"},
      {"SELECT UPPER(G), COUNT(DISTINCT NAME) FROM C GROUP BY G",
       "SELECT UPPER(RTRIM(G)), COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C GROUP BY RTRIM(G) COLLATE "
       "NOCASE"},
      {"SELECT UPPER(G), COUNT(DISTINCT N) FROM C GROUP BY G",
       "SELECT UPPER(RTRIM(G)), COUNT(DISTINCT N) FROM C GROUP BY RTRIM(G) COLLATE NOCASE"},
      {"SELECT K, UPPER(G), COUNT(DISTINCT NAME) FROM C GROUP BY K, G",
       "SELECT K, UPPER(RTRIM(G)), COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C "
       "GROUP BY K, RTRIM(G) COLLATE NOCASE"},
  };
  agree(cases);
}

// A distinct count per group of several columns: the distinct table's row takes each grouping
// value where the group's key took it, also when the column is selected as itself and is not
// the first, and a text is compared padded with blanks wherever it stands in that row (first,
// last, between other columns, collated or not, national). NULLs in each column: a NULL
// grouping value is a group, a NULL counted value is not counted.
TEST_F(DistinctCollatedSqlEndToEnd, CountsPerTwoGroupingColumnsWithATextAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(
      define("CREATE TABLE D (ID INTEGER PRIMARY KEY, A INTEGER, T VARCHAR(6), U NVARCHAR(6), B INTEGER, "
             "N INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO D VALUES (1, 1, 'x', 'p', 1, 10)",
           "INSERT INTO D VALUES (2, 1, 'x ', 'p  ', 1, 11)",
           "INSERT INTO D VALUES (3, 1, 'x', 'q', 2, 10)",
           "INSERT INTO D VALUES (4, 2, 'x', 'p', 1, 10)",
           "INSERT INTO D VALUES (5, 2, 'yy', NULL, NULL, 12)",
           "INSERT INTO D VALUES (6, NULL, 'yy  ', 'q', 2, 12)",
           "INSERT INTO D VALUES (7, NULL, NULL, 'q', 2, NULL)",
           "INSERT INTO D VALUES (8, 1, NULL, NULL, 1, 13)",
           "INSERT INTO D VALUES (9, 1, NULL, 'p', NULL, 13)",
           "INSERT INTO D VALUES (10, 2, 'zzzzzz', 'rrrrrr', 2, 1000000001)",
           "INSERT INTO D VALUES (11, 2, 'zzzzzz', 'rrrrrr', 2, 1000000002)",
           "INSERT INTO D VALUES (12, 1, '', '', 1, NULL)",
           "INSERT INTO D VALUES (13, 1, 'x', 'p', 1, 11)",
       }) {
    both(insert);
    run_sql(insert);
  }
  const std::pair<std::string_view, std::string_view> cases[] = {
      // The collated text first, last and between; the counted value collated too.
      {"SELECT UPPER(G), K, COUNT(DISTINCT N) FROM C GROUP BY G, K",
       "SELECT UPPER(RTRIM(G)), K, COUNT(DISTINCT N) FROM C GROUP BY RTRIM(G) COLLATE NOCASE, K"},
      {"SELECT K, N, UPPER(G), COUNT(DISTINCT NAME) FROM C GROUP BY K, N, G",
       "SELECT K, N, UPPER(RTRIM(G)), COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C "
       "GROUP BY K, N, RTRIM(G) COLLATE NOCASE"},
      {"SELECT K, UPPER(G), N, COUNT(DISTINCT NAME) FROM C GROUP BY K, G, N",
       "SELECT K, UPPER(RTRIM(G)), N, COUNT(DISTINCT RTRIM(NAME) COLLATE NOCASE) FROM C "
       "GROUP BY K, RTRIM(G) COLLATE NOCASE, N"},
      // Plain and national texts first, last, between and together (a national text is shown by
      // its length: each group's is its first row's).
      {"SELECT T, A, COUNT(DISTINCT N) FROM D GROUP BY T, A",
       "SELECT RTRIM(T), A, COUNT(DISTINCT N) FROM D GROUP BY RTRIM(T), A"},
      {"SELECT A, T, COUNT(DISTINCT N) FROM D GROUP BY A, T",
       "SELECT A, RTRIM(T), COUNT(DISTINCT N) FROM D GROUP BY A, RTRIM(T)"},
      {"SELECT A, T, B, COUNT(DISTINCT N) FROM D GROUP BY A, T, B",
       "SELECT A, RTRIM(T), B, COUNT(DISTINCT N) FROM D GROUP BY A, RTRIM(T), B"},
      {"SELECT CHAR_LENGTH(U), B, COUNT(DISTINCT N) FROM D GROUP BY U, B",
       "SELECT LENGTH(RTRIM(U)), B, COUNT(DISTINCT N) FROM D GROUP BY RTRIM(U), B"},
      {"SELECT A, CHAR_LENGTH(U), T, COUNT(DISTINCT N) FROM D GROUP BY A, U, T",
       "SELECT A, LENGTH(RTRIM(U)), RTRIM(T), COUNT(DISTINCT N) FROM D GROUP BY A, RTRIM(U), RTRIM(T)"},
      // Texts counted per two integer columns; select items in another order than the
      // grouping, a grouping column not selected, other set functions beside, HAVING.
      {"SELECT A, B, COUNT(DISTINCT T) FROM D GROUP BY A, B",
       "SELECT A, B, COUNT(DISTINCT RTRIM(T)) FROM D GROUP BY A, B"},
      {"SELECT B, A, COUNT(DISTINCT U) FROM D GROUP BY B, A",
       "SELECT B, A, COUNT(DISTINCT RTRIM(U)) FROM D GROUP BY B, A"},
      {"SELECT A, T, COUNT(DISTINCT N) FROM D GROUP BY T, A",
       "SELECT A, RTRIM(T), COUNT(DISTINCT N) FROM D GROUP BY RTRIM(T), A"},
      {"SELECT B, COUNT(DISTINCT N) FROM D GROUP BY T, B",
       "SELECT B, COUNT(DISTINCT N) FROM D GROUP BY RTRIM(T), B"},
      {"SELECT T, A, COUNT(DISTINCT N), COUNT(*), SUM(N) FROM D GROUP BY T, A",
       "SELECT RTRIM(T), A, COUNT(DISTINCT N), COUNT(*), SUM(N) FROM D GROUP BY RTRIM(T), A"},
      {"SELECT T, A, COUNT(*) FROM D GROUP BY T, A HAVING COUNT(DISTINCT N) > 1",
       "SELECT RTRIM(T), A, COUNT(*) FROM D GROUP BY RTRIM(T), A HAVING COUNT(DISTINCT N) > 1"},
      {"SELECT T, A, COUNT(DISTINCT N) FROM D GROUP BY T, A HAVING COUNT(*) > 1",
       "SELECT RTRIM(T), A, COUNT(DISTINCT N) FROM D GROUP BY RTRIM(T), A HAVING COUNT(*) > 1"},
      // Another set function over distinct values, groups inside a subquery, and grouping
      // columns of two tables, one of them an outer join's.
      {"SELECT A, T, SUM(DISTINCT N) FROM D GROUP BY A, T",
       "SELECT A, RTRIM(T), SUM(DISTINCT N) FROM D GROUP BY A, RTRIM(T)"},
      {"SELECT ID FROM D WHERE A IN (SELECT A FROM D GROUP BY T, A HAVING COUNT(DISTINCT N) > 1)",
       "SELECT ID FROM D WHERE A IN (SELECT A FROM D GROUP BY RTRIM(T), A HAVING COUNT(DISTINCT N) > 1)"},
      {"SELECT D.T, C.K, COUNT(DISTINCT C.N) FROM D LEFT JOIN C ON D.A = C.K GROUP BY D.T, C.K",
       "SELECT RTRIM(D.T), C.K, COUNT(DISTINCT C.N) FROM D LEFT JOIN C ON D.A = C.K "
       "GROUP BY RTRIM(D.T), C.K"},
  };
  agree(cases);
}

// The grouping values of a distinct count's row come from the grouping row's key items,
// however the key took each one: from the select item that is the column, from a column of its
// own when the select list repeats it, names it only inside an expression or a set function,
// or selects it after the set function, through views, and from two scans of one table.
TEST_F(DistinctCollatedSqlEndToEnd, CountsPerGroupsWhateverTheSelectListMakesOfTheKey) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE E (ID INTEGER PRIMARY KEY, A INTEGER, B INTEGER, N INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO E VALUES (1, 1, 1, 10)",
           "INSERT INTO E VALUES (2, 1, 1, 11)",
           "INSERT INTO E VALUES (3, 1, 2, 10)",
           "INSERT INTO E VALUES (4, 2, 1, 10)",
           "INSERT INTO E VALUES (5, 2, 1, 10)",
           "INSERT INTO E VALUES (6, 2, 2, 12)",
           "INSERT INTO E VALUES (7, 1, 2, 13)",
           "INSERT INTO E VALUES (8, 3, 1, 14)",
           "INSERT INTO E VALUES (9, NULL, 1, 14)",
           "INSERT INTO E VALUES (10, NULL, 1, 15)",
       }) {
    both(insert);
    run_sql(insert);
  }
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW V1 AS SELECT A, B, N FROM E"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW V3 (X, Y, M) AS SELECT B, A, N FROM E WHERE N > 10"));
  for (const std::string_view sql : {
           "SELECT A, A, B, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT B, B, A, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT A + 0, B, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT B + 0, A, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT A * B, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT MAX(A), B, COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT B, COUNT(DISTINCT N), A FROM E GROUP BY A, B",
           "SELECT COUNT(DISTINCT N), B FROM E GROUP BY A, B",
           "SELECT COUNT(DISTINCT N) FROM E GROUP BY A, B",
           "SELECT B FROM E GROUP BY A, B HAVING COUNT(DISTINCT N) > 1",
           "SELECT N, B, COUNT(DISTINCT ID) FROM E GROUP BY A, B, N",
           "SELECT A, B, COUNT(DISTINCT N) FROM V1 GROUP BY A, B",
           "SELECT B, COUNT(DISTINCT N) FROM V1 GROUP BY A, B",
           "SELECT Y, X, COUNT(DISTINCT M) FROM V3 GROUP BY X, Y",
           "SELECT F.B, E.A, COUNT(DISTINCT F.N) FROM E, E F WHERE E.ID = F.ID + 1 GROUP BY E.A, F.B",
           "SELECT ID FROM E O WHERE 1 < (SELECT COUNT(DISTINCT N) FROM E I WHERE I.A = O.A "
           "GROUP BY I.A, I.B HAVING I.B = O.B)",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// A grouped query over a view read as a temporary table (one with a computed column, DISTINCT
// or UNION) forms its groups itself as it reads the table's rows: the view's query that fills
// the table first groups only by a GROUP BY of its own. Grouped by a computed column, a plain
// one, or both, with set functions (a distinct count among them), HAVING and ORDER BY; over a
// view over such a view, and over one with a condition.
TEST_F(SqlEndToEnd, GroupsOverAViewReadAsATableAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE E (ID INTEGER PRIMARY KEY, A INTEGER, B INTEGER, N INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO E VALUES (1, 1, 1, 10)",
           "INSERT INTO E VALUES (2, 1, 1, 11)",
           "INSERT INTO E VALUES (3, 1, 2, 10)",
           "INSERT INTO E VALUES (4, 2, 1, 10)",
           "INSERT INTO E VALUES (5, 2, NULL, 12)",
           "INSERT INTO E VALUES (6, NULL, 2, 12)",
           "INSERT INTO E VALUES (7, NULL, 2, NULL)",
           "INSERT INTO E VALUES (8, 1, 1, 10)",
           "INSERT INTO E VALUES (9, 3, 2, 14)",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view view : {
           "CREATE VIEW V2 (X, Y, M) AS SELECT A + 1, B, N FROM E",
           "CREATE VIEW VV (X, Y, M, Z) AS SELECT X, Y, M, X * 10 FROM V2",
           "CREATE VIEW VW (X, Y, M) AS SELECT A + 1, B, N FROM E WHERE N > 10",
           "CREATE VIEW VD (X, Y) AS SELECT DISTINCT A, B FROM E",
           "CREATE VIEW VU (X, Y) AS SELECT A, B FROM E UNION SELECT B, A FROM E",
           "CREATE VIEW VG (X, Y) AS SELECT A, COUNT(*) FROM E GROUP BY A",
       }) {
    ASSERT_NO_FATAL_FAILURE(define(view));
  }
  for (const std::string_view sql : {
           "SELECT X, Y, COUNT(M) FROM V2 GROUP BY X, Y",
           "SELECT X, COUNT(*), SUM(M) FROM V2 GROUP BY X",
           "SELECT Y, COUNT(*), SUM(M), MAX(X) FROM V2 GROUP BY Y",
           "SELECT Y, COUNT(DISTINCT M) FROM V2 GROUP BY Y",
           "SELECT X, Y, COUNT(DISTINCT M), SUM(M) FROM V2 GROUP BY X, Y",
           "SELECT X, SUM(M) FROM V2 GROUP BY X HAVING COUNT(*) > 1",
           "SELECT Y, X, COUNT(*) FROM V2 GROUP BY X, Y HAVING COUNT(DISTINCT M) > 1",
           "SELECT Y, COUNT(*) FROM V2 WHERE X > 1 GROUP BY Y",
           "SELECT Z, Y, SUM(M) FROM VV GROUP BY Z, Y",
           "SELECT Y, COUNT(DISTINCT Z) FROM VV GROUP BY Y",
           "SELECT X, COUNT(*), SUM(M) FROM VW GROUP BY X",
           "SELECT X, COUNT(*) FROM VD GROUP BY X",
           "SELECT X, COUNT(*), SUM(Y) FROM VU GROUP BY X",
           // A view's own groups, grouped again: the view's query forms them first.
           "SELECT Y, COUNT(*), SUM(X) FROM VG GROUP BY Y",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  // Groups without a NULL key, which the two systems would order differently.
  for (const std::string_view sql : {
           "SELECT X, SUM(M) FROM V2 WHERE X IS NOT NULL GROUP BY X ORDER BY X DESC",
           "SELECT Y, COUNT(DISTINCT M) FROM VV WHERE Y IS NOT NULL GROUP BY Y ORDER BY 2, 1",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
}

// Set functions over a column count and average only its values: a group whose column is
// NULL throughout counts 0 and averages to NULL. A group's accumulator and count stay in its
// row until the row is read back, so that a group met again further on goes on from them.
// The averages are whole numbers: an average over integers is an integer here.
TEST_F(OrderedSqlEndToEnd, GroupedCountsAndAveragesOfAColumnAgreeWithTheOracle) {
  for (const std::string_view insert : {
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (8, 'plum', 2, NULL)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (9, 'quince', 4, NULL)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (10, 'lemon', 2, 1)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (11, 'melon', 3, NULL)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (12, 'grape', 3, 20)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (13, 'nut', 5, 0)",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
           "SELECT SHELF, COUNT(QTY) FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, AVG(QTY) FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, COUNT(QTY), AVG(QTY), COUNT(*), SUM(QTY), MIN(QTY), MAX(QTY) FROM ITEM GROUP BY SHELF",
           "SELECT AVG(QTY), SHELF, COUNT(QTY) FROM ITEM WHERE ID <> 4 GROUP BY SHELF",
           "SELECT SHELF, COUNT(QTY), AVG(QTY) FROM ITEM WHERE SHELF = 3 GROUP BY SHELF",
           "SELECT SHELF, COUNT(QTY) FROM ITEM WHERE QTY IS NULL GROUP BY SHELF",
           "SELECT COUNT(QTY), AVG(QTY) FROM ITEM",
           "SELECT SHELF, AVG(QTY) FROM ITEM GROUP BY SHELF HAVING COUNT(QTY) > 1",
           "SELECT SHELF, COUNT(QTY) FROM ITEM GROUP BY SHELF HAVING AVG(QTY) > 15",
           "SELECT SHELF FROM ITEM GROUP BY SHELF HAVING COUNT(QTY) = 0",
           // Groups read back inside a subquery, and a subquery whose value the groups are
           // tested against, computed once without their grouping.
           "SELECT ID FROM ITEM WHERE QTY IN (SELECT COUNT(QTY) FROM ITEM GROUP BY SHELF)",
           "SELECT SHELF FROM ITEM GROUP BY SHELF HAVING AVG(QTY) > (SELECT AVG(QTY) FROM ITEM)",
           "SELECT SHELF, COUNT(QTY) FROM ITEM GROUP BY SHELF HAVING COUNT(*) < (SELECT COUNT(QTY) FROM ITEM WHERE SHELF = 3)",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view sql : {
           "SELECT SHELF, COUNT(QTY), AVG(QTY) FROM ITEM GROUP BY SHELF ORDER BY SHELF DESC",
           "SELECT SHELF, AVG(QTY) FROM ITEM GROUP BY SHELF HAVING COUNT(QTY) >= 2 ORDER BY 2",
           "SELECT COUNT(QTY), SHELF FROM ITEM GROUP BY SHELF ORDER BY 1, 2",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
}

// A grouping keeps its groups in memory while its rows are read and hands them to its table
// at the end; past the memory's limit of groups the groups beyond go through the table as they
// are met. Either way the groups and their order are the table's: NULL a group of its own,
// groups of several columns, of texts, of decimals, with DISTINCT, HAVING and ORDER BY,
// inside a subquery, over no rows and without GROUP BY.
TEST_F(OrderedSqlEndToEnd, GroupsKeptInMemoryAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(
      define("CREATE TABLE GR (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(8), C CHAR(3), D DECIMAL(9,2), V "
             "INTEGER)"));
  for (int id = 1; id <= 40; ++id) {
    const std::string a = id % 5 == 0 ? "NULL" : std::to_string(id % 7);
    const std::string b = id % 6 == 0 ? "NULL" : id % 3 == 0 ? "'x'" : id % 3 == 1 ? "'y'" : "'xy'";
    const std::string d = id % 4 == 0 ? "NULL" : id % 4 == 1 ? "1.25" : id % 4 == 2 ? "-3.50" : "1.20";
    const std::string v = id % 9 == 0 ? "NULL" : std::to_string(id * 37 % 11);
    const std::string insert = "INSERT INTO GR (ID, A, B, C, D, V) VALUES (" + std::to_string(id) + ", " + a +
                               ", " + b + ", " + b + ", " + d + ", " + v + ")";
    both(insert);
    run_sql(insert);
  }
  // An average over integers is an integer here, a NULL decimal no text there.
  const struct {
    std::string_view ours, theirs;  // theirs empty: the same text
  } grouped[] = {
      {"SELECT A, COUNT(*), SUM(V), MIN(V), MAX(V), COUNT(V), AVG(V) FROM GR GROUP BY A",
       "SELECT A, COUNT(*), SUM(V), MIN(V), MAX(V), COUNT(V), CAST(AVG(V) AS INTEGER) FROM GR GROUP BY A"},
      {"SELECT A, C, COUNT(*), SUM(V) FROM GR GROUP BY A, C", ""},
      {"SELECT C, COUNT(*), MIN(A), MAX(B) FROM GR GROUP BY C", ""},
      {"SELECT D, COUNT(*), SUM(V) FROM GR GROUP BY D",
       "SELECT CASE WHEN D IS NULL THEN NULL ELSE printf('%.2f', D) END, COUNT(*), SUM(V) FROM GR GROUP BY "
       "D"},
      {"SELECT A, SUM(D), MAX(D) FROM GR WHERE D IS NOT NULL GROUP BY A",
       "SELECT A, printf('%.2f', SUM(D)), printf('%.2f', MAX(D)) FROM GR WHERE D IS NOT NULL GROUP BY A"},
      {"SELECT A, COUNT(DISTINCT V) FROM GR GROUP BY A", ""},
      {"SELECT A, SUM(V) FROM GR GROUP BY A HAVING COUNT(*) > 5", ""},
      {"SELECT A, COUNT(*) FROM GR WHERE ID < 0 GROUP BY A", ""},
      {"SELECT COUNT(*), SUM(V), MIN(B) FROM GR", ""},
      {"SELECT COUNT(*), SUM(V) FROM GR WHERE ID < 0", ""},
      {"SELECT ID FROM GR WHERE V IN (SELECT COUNT(*) FROM GR GROUP BY A)", ""},
  };
  for (const auto& q : grouped) {
    const std::string_view theirs = q.theirs.empty() ? q.ours : q.theirs;
    EXPECT_EQ(multiset(run_sql(q.ours)), multiset(oracle_rows(oracle_, theirs))) << q.ours;
  }
  for (const std::string_view sql : {
           "SELECT A, C, COUNT(*) FROM GR WHERE A IS NOT NULL AND C IS NOT NULL GROUP BY A, C ORDER BY 3 "
           "DESC, 1, 2",
           "SELECT A, SUM(V) FROM GR WHERE A IS NOT NULL GROUP BY A ORDER BY A DESC",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }

  // 5,000 groups of two rows, met in two rounds: more groups than the memory keeps.
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE DIGIT (N INTEGER PRIMARY KEY)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE BIG (ID INTEGER PRIMARY KEY, G INTEGER, V INTEGER)"));
  for (int n = 0; n < 10; ++n) {
    const std::string insert = "INSERT INTO DIGIT (N) VALUES (" + std::to_string(n) + ")";
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view round : {"0", "5000"}) {
    const std::string insert =
        "INSERT INTO BIG (ID, G, V) SELECT " + std::string(round) +
        " + P.N * 1000 + Q.N * 100 + R.N * 10 + S.N, P.N * 1000 + Q.N * 100 + R.N * 10 + S.N, S.N + " +
        std::string(round) + " FROM DIGIT P, DIGIT Q, DIGIT R, DIGIT S WHERE P.N < 5";
    both(insert);
    run_sql(insert);
  }
  EXPECT_EQ(multiset(run_sql("SELECT G, COUNT(*), SUM(V), MIN(V) FROM BIG GROUP BY G")),
            multiset(oracle_rows(oracle_, "SELECT G, COUNT(*), SUM(V), MIN(V) FROM BIG GROUP BY G")));
  // The groups come in the order of their table's key.
  EXPECT_EQ(ordered_rows_shown(run_sql("SELECT G, MAX(V) FROM BIG GROUP BY G")),
            ordered_rows_shown(oracle_rows(oracle_, "SELECT G, MAX(V) FROM BIG GROUP BY G ORDER BY G")));
  EXPECT_EQ(ordered_rows_shown(run_sql("SELECT G, COUNT(*) FROM BIG WHERE V > 2 GROUP BY G ORDER BY 1 DESC")),
            ordered_rows_shown(
                oracle_rows(oracle_, "SELECT G, COUNT(*) FROM BIG WHERE V > 2 GROUP BY G ORDER BY 1 DESC")));
}

// INSERT ... SELECT DISTINCT inserts each distinct row once: the rows meet in a temporary
// table keyed on the whole row, and the insert takes its values from the rows read back.
TEST_F(OrderedSqlEndToEnd, DistinctRowsAreInsertedOnce) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE KEEP (SHELF INTEGER PRIMARY KEY, NOTE VARCHAR(8))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE PAIRS (SHELF INTEGER, QTY INTEGER, NOTE VARCHAR(8))"));
  for (const std::string_view insert : {
           "INSERT INTO KEEP (SHELF) SELECT DISTINCT SHELF FROM ITEM",
           "INSERT INTO PAIRS (SHELF, QTY) SELECT DISTINCT SHELF, QTY FROM ITEM WHERE QTY > 10",
           "INSERT INTO PAIRS (NOTE, SHELF) SELECT DISTINCT CASE WHEN QTY > 20 THEN 'many' ELSE 'few' END, "
           "SHELF FROM ITEM",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {"SELECT SHELF, NOTE FROM KEEP", "SELECT SHELF, QTY, NOTE FROM PAIRS"}) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// A sorted result goes through a temporary table, whose rows the kernel takes up to 16,000
// bytes long: twenty VARCHAR(1000) columns are refused when the statement is compiled, not
// when its program first writes a row; unsorted, the same columns are delivered, and so
// they are in the order of the primary key, which a read along the key gives without a sort.
TEST_F(SqlEndToEnd, ASortedRowTooLongForATemporaryTableIsRefusedByTheCompile) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE WIDE (A INTEGER PRIMARY KEY, B VARCHAR(1000), C VARCHAR(1000))"));
  const std::string insert = "INSERT INTO WIDE (A, B, C) VALUES (1, 'b1', 'c1')";
  both(insert);
  run_sql(insert);
  std::string columns = "A";
  for (int k = 0; k < 10; ++k) columns += ", B, C";
  const std::string unsorted = "SELECT " + columns + " FROM WIDE";
  EXPECT_EQ(run_sql(unsorted).size(), 1U);
  EXPECT_EQ(run_sql(unsorted + " ORDER BY A DESC").size(), 1U);
  const Compiled sorted = compile(unsorted + " ORDER BY 2", compiler::mode_normal);
  EXPECT_NE(sorted.code, compiler::result_done);
  EXPECT_NE(sorted.conditions.find("-11114"), std::string::npos) << sorted.conditions;
}

// An index whose key starts with the ORDER BY columns, read forward or backward as the
// directions ask, gives the rows in order with no sort; a join reads its first table along
// its primary key and the last along an index of its ORDER BY column. Orders no index gives
// are sorted as before.
TEST_F(OrderedSqlEndToEnd, IndexesGiveTheOrderWithoutASort) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX ITEM_SQ ON ITEM (SHELF, QTY)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX ITEM_LD ON ITEM (LABEL DESC)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE BIN (ID INTEGER PRIMARY KEY, SHELF INTEGER, NAME VARCHAR(8))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX BIN_N ON BIN (NAME)"));
  for (const std::string_view insert : {
           "INSERT INTO BIN (ID, SHELF, NAME) VALUES (1, 1, 'north')",
           "INSERT INTO BIN (ID, SHELF, NAME) VALUES (2, 3, 'east')",
           "INSERT INTO BIN (ID, SHELF, NAME) VALUES (3, 1, 'attic')",
           "INSERT INTO BIN (ID, SHELF, NAME) VALUES (4, 2, 'cellar')",
           "INSERT INTO BIN (ID, SHELF, NAME) VALUES (5, 3, 'barn')",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
           "SELECT SHELF, QTY FROM ITEM ORDER BY SHELF, QTY",
           "SELECT SHELF, QTY FROM ITEM ORDER BY SHELF DESC, QTY DESC",
           "SELECT SHELF, QTY FROM ITEM WHERE SHELF >= 2 ORDER BY SHELF",
           "SELECT SHELF, QTY FROM ITEM ORDER BY SHELF, QTY DESC",
           "SELECT QTY, SHELF FROM ITEM ORDER BY QTY, SHELF",
           "SELECT LABEL, ID FROM ITEM ORDER BY LABEL",
           "SELECT LABEL, ID FROM ITEM ORDER BY LABEL DESC",
           "SELECT DISTINCT SHELF FROM ITEM ORDER BY SHELF",
           "SELECT DISTINCT SHELF, QTY FROM ITEM ORDER BY SHELF DESC, QTY DESC",
           "SELECT ITEM.ID, BIN.NAME FROM ITEM, BIN WHERE ITEM.SHELF = BIN.SHELF ORDER BY ITEM.ID, BIN.NAME",
           "SELECT ITEM.ID, BIN.NAME FROM ITEM, BIN WHERE ITEM.SHELF = BIN.SHELF ORDER BY ITEM.ID DESC, BIN.NAME DESC",
           "SELECT BIN.NAME, ITEM.LABEL FROM ITEM, BIN WHERE ITEM.SHELF = BIN.SHELF ORDER BY BIN.NAME, ITEM.LABEL",
           "SELECT SHELF, COUNT(*) FROM ITEM GROUP BY SHELF ORDER BY SHELF DESC",
           "SELECT SHELF, MAX(QTY) FROM ITEM GROUP BY SHELF ORDER BY SHELF",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view sql : {
           "SELECT ID, COUNT(*) FROM ITEM GROUP BY ID",
           // Read along the index whose key starts with the column, equal values come together.
           "SELECT COUNT(DISTINCT SHELF) FROM ITEM WHERE SHELF >= 2",
           "SELECT DISTINCT SHELF FROM ITEM",
           "SELECT SHELF, COUNT(*), SUM(QTY) FROM ITEM GROUP BY SHELF",
           "SELECT SHELF, QTY, COUNT(*) FROM ITEM GROUP BY SHELF, QTY",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// MIN and MAX of a primary-key column are read from the key's first entries in the direction
// each asks; over other indexed columns (NULLs among them), without an index, or over an
// expression, the table is read whole. Every answer is the oracle's.
TEST_F(OrderedSqlEndToEnd, MinAndMaxThroughAnIndexAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX ITEM_SQ ON ITEM (SHELF, QTY)"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX ITEM_LD ON ITEM (LABEL DESC)"));
  for (const std::string_view insert : {
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (8, NULL, NULL, 3)",
           "INSERT INTO ITEM (ID, LABEL, SHELF, QTY) VALUES (9, 'zest', NULL, NULL)",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
           "SELECT MAX(ID) FROM ITEM",
           "SELECT MIN(ID) FROM ITEM",
           "SELECT MIN(ID), MAX(ID) FROM ITEM",
           "SELECT MAX(SHELF) FROM ITEM",
           "SELECT MIN(SHELF) FROM ITEM",
           "SELECT MAX(SHELF), MIN(SHELF) FROM ITEM",
           "SELECT MAX(LABEL) FROM ITEM",
           "SELECT MIN(LABEL) FROM ITEM",
           "SELECT MIN(SHELF) FROM ITEM WHERE QTY > 30",
           "SELECT MAX(SHELF) FROM ITEM WHERE ID < 4",
           "SELECT MAX(SHELF) FROM ITEM WHERE ID > 100",
           "SELECT MAX(QTY) FROM ITEM",
           "SELECT MIN(QTY + 1) FROM ITEM",
           "SELECT MAX(SHELF), COUNT(*) FROM ITEM",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// A set function over DISTINCT values counts each value once.
TEST_F(OrderedSqlEndToEnd, DistinctSetFunctionsAgreeWithTheOracle) {
  for (const std::string_view sql : {
           "SELECT COUNT(DISTINCT QTY) FROM ITEM",
           "SELECT SUM(DISTINCT QTY) FROM ITEM",
           "SELECT COUNT(DISTINCT ID) FROM ITEM",
           "SELECT MAX(DISTINCT QTY), MIN(SHELF) FROM ITEM",
           "SELECT COUNT(DISTINCT LABEL), MIN(QTY) FROM ITEM",
           "SELECT AVG(DISTINCT QTY) FROM ITEM WHERE SHELF = 3",
           "SELECT COUNT(DISTINCT SHELF) FROM ITEM WHERE QTY > 10",
           "SELECT SHELF, COUNT(DISTINCT QTY) FROM ITEM GROUP BY SHELF",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
}

// A UNION's rows meet in a temporary table keyed on the whole row, which drops duplicates;
// an ordered UNION ALL keeps them apart there by a sequence column. An unordered UNION ALL
// has each query block write its rows straight into the result columns.
TEST_F(OrderedSqlEndToEnd, UnionsAgreeWithTheOracle) {
  for (const std::string_view sql : {
           "SELECT SHELF FROM ITEM WHERE QTY > 20 UNION SELECT SHELF FROM ITEM WHERE QTY < 10",
           "SELECT QTY FROM ITEM WHERE SHELF = 3 UNION ALL SELECT QTY FROM ITEM WHERE SHELF = 2",
           // Varying texts between numbers; a block read by its key, one computing its values,
           // one with no row and one of set functions.
           "SELECT ID, LABEL, QTY FROM ITEM WHERE SHELF = 1 UNION ALL SELECT ID, LABEL, QTY FROM ITEM WHERE "
           "ID = 3 "
           "UNION ALL SELECT ID + 10, UPPER(LABEL), QTY * 2 FROM ITEM WHERE QTY > 30",
           "SELECT LABEL FROM ITEM WHERE QTY > 100 UNION ALL SELECT LABEL FROM ITEM WHERE SHELF = 2",
           "SELECT COUNT(*), MAX(QTY) FROM ITEM UNION ALL SELECT SHELF, QTY FROM ITEM WHERE ID = 1",
           // A DISTINCT query block drops its own duplicates only.
           "SELECT DISTINCT SHELF FROM ITEM UNION ALL SELECT SHELF FROM ITEM WHERE ID = 1",
           "SELECT SHELF, QTY FROM ITEM WHERE ID < 3 UNION ALL SELECT DISTINCT SHELF, QTY FROM ITEM UNION "
           "ALL "
           "SELECT DISTINCT QTY, SHELF FROM ITEM WHERE QTY = 40",
           "SELECT ID, LABEL FROM ITEM WHERE ID < 3 UNION SELECT ID, LABEL FROM ITEM WHERE ID > 5",
           // A UNION below a UNION ALL drops its own duplicates only.
           "SELECT SHELF FROM ITEM WHERE QTY > 20 UNION SELECT SHELF FROM ITEM WHERE QTY < 10 UNION ALL "
           "SELECT SHELF FROM ITEM",
           "SELECT QTY, LABEL FROM ITEM WHERE SHELF = 3 UNION ALL SELECT QTY, LABEL FROM ITEM UNION SELECT "
           "QTY, LABEL FROM ITEM "
           "WHERE SHELF = 2 UNION ALL SELECT QTY, LABEL FROM ITEM WHERE ID < 3",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view sql : {
           "SELECT QTY FROM ITEM WHERE SHELF = 3 UNION SELECT QTY FROM ITEM WHERE SHELF = 2 ORDER BY 1 DESC",
           "SELECT ID, LABEL FROM ITEM WHERE ID < 3 UNION ALL SELECT ID, LABEL FROM ITEM WHERE ID > 5 ORDER "
           "BY 2",
           "SELECT SHELF, QTY FROM ITEM WHERE QTY > 20 UNION SELECT SHELF, QTY FROM ITEM WHERE SHELF = 3 "
           "UNION ALL "
           "SELECT SHELF, QTY FROM ITEM WHERE SHELF = 1 ORDER BY 1 DESC, 2",
           "SELECT DISTINCT SHELF FROM ITEM UNION ALL SELECT SHELF FROM ITEM WHERE ID = 1 ORDER BY 1",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
}

// Each seed runs in a session of its own.
// INSERT ... SELECT and INSERT ... VALUES that read other rows, and a datetime computed under
// EXTRACT in a select list, the inserted rows or the query's rows set against SQLite's. The
// disabled tests each show a fault not mended yet.
class InsertSourcesSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE R (ID INTEGER PRIMARY KEY, G INTEGER, V INTEGER)"));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE W (ID INTEGER, G INTEGER, V INTEGER)"));
    for (const std::string_view insert : {
             "INSERT INTO R (ID, G, V) VALUES (1, 1, 10)",
             "INSERT INTO R (ID, G, V) VALUES (2, 1, 20)",
             "INSERT INTO R (ID, G, V) VALUES (3, 2, 30)",
         }) {
      both(insert);
      run_sql(insert);
    }
  }
  // Each INSERT into an emptied W, then W read whole.
  void inserts_agree(std::initializer_list<std::string_view> inserts) {
    const std::string_view whole = "SELECT ID, G, V FROM W";
    for (const std::string_view insert : inserts) {
      both("DELETE FROM W");
      run_sql("DELETE FROM W");
      both(insert);
      run_sql(insert);
      EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << insert;
    }
  }
};

// A grouping column inserted as it is takes its group's value, not the last row read's: with
// set functions around it, beside a second grouping column, under HAVING and DISTINCT, and
// beside a value computed from it.
TEST_F(InsertSourcesSqlEndToEnd, InsertedGroupsCarryTheirGroupingColumn) {
  inserts_agree({
      "INSERT INTO W (G) SELECT G FROM R GROUP BY G",
      "INSERT INTO W (G, V) SELECT G, SUM(V) FROM R GROUP BY G",
      "INSERT INTO W (V, G) SELECT SUM(V), G FROM R GROUP BY G",
      "INSERT INTO W (ID, G, V) SELECT G, G + 1, AVG(V) FROM R GROUP BY G",
      "INSERT INTO W (ID, G, V) SELECT ID, G, COUNT(*) FROM R WHERE V > 10 GROUP BY G, ID",
      "INSERT INTO W (G, V) SELECT G, MAX(V) FROM R GROUP BY G HAVING COUNT(*) > 1",
      "INSERT INTO W (G) SELECT DISTINCT G FROM R GROUP BY G, V",
  });
}

// Set functions without GROUP BY make one row once the rows are read, which is inserted once:
// the read's end leads to it (and not past it), also when no row qualifies, when a key or a
// join is read, and beside a grouped source, which inserts a row per group.
TEST_F(InsertSourcesSqlEndToEnd, SetFunctionsWithoutGroupingInsertTheirRow) {
  inserts_agree({
      "INSERT INTO W (G) SELECT COUNT(*) FROM R",
      "INSERT INTO W (G, V) SELECT MAX(G), SUM(V) FROM R",
      "INSERT INTO W (ID, G) SELECT MAX(ID) + 1, COUNT(*) FROM R WHERE G = 1",
      "INSERT INTO W (G, V) SELECT COUNT(*), MAX(V) FROM R WHERE G = 7",
      "INSERT INTO W (G, V) SELECT COUNT(*), MIN(V) FROM R WHERE ID = 2",
      "INSERT INTO W (G, V) SELECT COUNT(*), MIN(V) FROM R WHERE ID = 9",
      "INSERT INTO W (G, V) SELECT COUNT(*), MIN(X.V) FROM R X, R Y WHERE X.G = Y.G",
      "INSERT INTO W (G, V) SELECT COUNT(DISTINCT G), SUM(V) FROM R",
      "INSERT INTO W (G, V) SELECT G + 0, COUNT(*) FROM R WHERE V > 10 GROUP BY G",
      "INSERT INTO W (G, V) SELECT G, V FROM R WHERE V > 10",
  });
}

// HAVING over set functions without GROUP BY in the query of an INSERT inserts the one row
// when it holds and nothing when it fails, also when no row is read.
TEST_F(InsertSourcesSqlEndToEnd, HavingWithoutGroupingInAnInsertSource) {
  inserts_agree({
      "INSERT INTO W (G, V) SELECT COUNT(*), SUM(V) FROM R HAVING COUNT(*) > 2",
      "INSERT INTO W (G, V) SELECT COUNT(*), SUM(V) FROM R HAVING COUNT(*) > 5",
      "INSERT INTO W (G) SELECT MAX(V) FROM R WHERE G = 1 HAVING SUM(V) = 30",
      "INSERT INTO W (G) SELECT COUNT(*) FROM R WHERE G = 7 HAVING COUNT(*) = 0",
  });
}

// A scalar subquery among the inserted values gives its value, NULL when it reads no row:
// over set functions, a key, a join, the target table itself, inside an expression and
// beside another. The same subqueries keep working in UPDATE ... SET and in a select list,
// and one that reads two rows ends the statement with nothing inserted.
TEST_F(InsertSourcesSqlEndToEnd, ScalarSubqueriesAmongInsertedValues) {
  inserts_agree({
      "INSERT INTO W (ID, V) VALUES (1, (SELECT MAX(V) FROM R))",
      "INSERT INTO W (ID, V) VALUES ((SELECT MAX(V) FROM R), 5)",
      "INSERT INTO W (ID, V) VALUES (2, (SELECT V FROM R WHERE ID = 1))",
      "INSERT INTO W (ID, V) VALUES (3, (SELECT V FROM R WHERE ID = 9))",
      "INSERT INTO W (ID, V) VALUES (4, (SELECT MIN(V) FROM R WHERE G = 7))",
      "INSERT INTO W (ID, G, V) VALUES ((SELECT COUNT(*) FROM R) + 1, (SELECT G FROM R WHERE V = 30), 0)",
      "INSERT INTO W (ID, V) VALUES (5, (SELECT Y.V FROM R X, R Y WHERE X.ID = 3 AND Y.ID = X.G))",
      "INSERT INTO W (ID, V) VALUES (6, (SELECT COUNT(*) FROM W))",
  });
  for (const std::string_view sql : {
           "UPDATE W SET V = (SELECT MAX(V) FROM R) WHERE ID = 6",
           "UPDATE W SET G = (SELECT G FROM R WHERE ID = 3), V = (SELECT V FROM R WHERE ID = 9)",
       }) {
    both(sql);
    run_sql(sql);
  }
  for (const std::string_view sql : {
           "SELECT ID, G, V FROM W",
           "SELECT ID, (SELECT MAX(V) FROM R), (SELECT V FROM R WHERE ID = 2) FROM R",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  refusal_expected_ = true;
  run_sql("INSERT INTO W (ID, V) VALUES (7, (SELECT V FROM R WHERE G = 1))");
  refusal_expected_ = false;
  EXPECT_EQ(last_code_, -10107);
  EXPECT_EQ(run_sql("SELECT ID FROM W WHERE ID = 7"), std::vector<Row>{});
}

// EXTRACT reads a datetime by the bytes of its precision, also from a temporary computed in the
// select list (a sum with an interval, a cast), which may be the data area's last value; the
// same EXTRACT from a column, a literal, under + 0 and in a WHERE are its neighbours.
TEST_F(InsertSourcesSqlEndToEnd, ExtractFromAComputedDatetimeInTheSelectList) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE DT (ID INTEGER PRIMARY KEY, D DATE, T TIME, TS TIMESTAMP)"));
  run_sql(
      "INSERT INTO DT (ID, D, T, TS) VALUES (1, DATE '2001-02-03', TIME '10:11:12', "
      "TIMESTAMP '2004-05-06 07:08:09')");
  for (const auto& [sql, field] : std::initializer_list<std::pair<std::string_view, Value>>{
           {"SELECT EXTRACT(DAY FROM D + INTERVAL '1' DAY) FROM DT", 4},
           {"SELECT EXTRACT(MONTH FROM D + INTERVAL '2' MONTH) FROM DT", 4},
           {"SELECT EXTRACT(YEAR FROM D - INTERVAL '1' YEAR) FROM DT", 2000},
           {"SELECT EXTRACT(DAY FROM CAST(D AS TIMESTAMP)) FROM DT", 3},
           {"SELECT EXTRACT(DAY FROM CAST('2001-02-03' AS DATE)) FROM DT", 3},
           {"SELECT EXTRACT(HOUR FROM T + INTERVAL '2' HOUR) FROM DT", 12},
           {"SELECT EXTRACT(MINUTE FROM CAST('10:11:12' AS TIME)) FROM DT", 11},
           {"SELECT EXTRACT(MINUTE FROM CAST(TS AS TIME)) FROM DT", 8},
           {"SELECT EXTRACT(YEAR FROM TS + INTERVAL '1' YEAR) FROM DT", 2005},
           {"SELECT EXTRACT(HOUR FROM TS + INTERVAL '3' HOUR) FROM DT", 10},
           {"SELECT EXTRACT(YEAR FROM CAST(TS AS DATE)) FROM DT", 2004},
           {"SELECT EXTRACT(SECOND FROM CAST(TS AS TIME)) FROM DT", 9},
           {"SELECT EXTRACT(SECOND FROM TS + INTERVAL '1' SECOND) FROM DT", "10.000000"},
           {"SELECT EXTRACT(DAY FROM CAST(D AS TIMESTAMP)) + 0 FROM DT", 3},
           {"SELECT EXTRACT(DAY FROM D) FROM DT", 3},
           {"SELECT EXTRACT(HOUR FROM T) FROM DT", 10},
           {"SELECT EXTRACT(YEAR FROM TS) FROM DT", 2004},
           {"SELECT EXTRACT(DAY FROM DATE '2001-02-03') FROM DT", 3},
           {"SELECT ID FROM DT WHERE EXTRACT(DAY FROM D + INTERVAL '1' DAY) = 4", 1},
           {"SELECT ID FROM DT WHERE EXTRACT(MINUTE FROM TS + INTERVAL '1' MINUTE) = 9", 1},
       }) {
    EXPECT_EQ(run_sql(sql), std::vector<Row>{Row{field}}) << sql;
  }
}

class RandomSqlEndToEnd : public SqlEndToEnd, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomSqlEndToEnd, QueriesAgreeWithTheOracle) {
  const std::uint32_t seed = GetParam();
  constexpr int queries = 100;
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE A (ID INTEGER PRIMARY KEY, X INTEGER, Y INTEGER, S VARCHAR(4))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE B (ID INTEGER PRIMARY KEY, AID INTEGER, Z INTEGER)"));
  // Rows of their own seed, with NULLs in every column but the keys.
  std::mt19937 rows(seed + 1);
  const auto value = [&](int low, int high) {
    const int v = std::uniform_int_distribution<int>(low, high + 2)(rows);
    return v > high ? std::string("NULL") : std::to_string(v);
  };
  std::vector<std::string> inserts;
  for (int id = 1; id <= 12; ++id) {
    const int s = std::uniform_int_distribution<int>(0, 5)(rows);
    const std::string text = s == 5 ? "NULL" : std::string("'") + std::array{"ab", "b", "cd", "zz", "a"}[static_cast<std::size_t>(s)] + "'";
    inserts.push_back("INSERT INTO A (ID, X, Y, S) VALUES (" + std::to_string(id) + ", " + value(-3, 20) + ", " +
                      value(0, 10) + ", " + text + ")");
  }
  for (int id = 1; id <= 15; ++id) {
    inserts.push_back("INSERT INTO B (ID, AID, Z) VALUES (" + std::to_string(id) + ", " + value(1, 14) + ", " +
                      value(-3, 20) + ")");
  }
  for (const std::string& insert : inserts) {
    both(insert);
    run_sql(insert);
  }
  RandomQueries make(seed);
  for (int k = 0; k < queries; ++k) {
    const std::string sql = make.next();
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << "seed " << seed << ", query " << k << ": " << sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSqlEndToEnd, ::testing::Values(52u, 520u, 5200u));

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

class ProbeSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(10), C INTEGER)"));
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE T2 (ID INTEGER PRIMARY KEY, T1ID INTEGER, D VARCHAR(10), E INTEGER)"));
    ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE T3 (K INTEGER PRIMARY KEY, NAME VARCHAR(10))"));
    for (const std::string_view insert : {
             "INSERT INTO T1 VALUES (1, 10, 'x', 5)",
             "INSERT INTO T1 VALUES (2, 10, 'y', NULL)",
             "INSERT INTO T1 VALUES (3, NULL, 'x', 7)",
             "INSERT INTO T1 VALUES (4, 20, NULL, 5)",
             "INSERT INTO T2 VALUES (1, 1, 'p', 100)",
             "INSERT INTO T2 VALUES (2, 1, 'q', NULL)",
             "INSERT INTO T2 VALUES (3, 2, 'p', 300)",
             "INSERT INTO T2 VALUES (4, NULL, 'r', 400)",
             "INSERT INTO T3 VALUES (1, 'one')",
             "INSERT INTO T3 VALUES (2, 'two ')",
             "INSERT INTO T3 VALUES (5, NULL)",
         }) {
      both(insert);
      run_sql(insert);
    }
  }
  void agree(std::string_view sql) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
};

// WHERE ... IS NULL on the primary key column of an outer join's inner table keeps only the
// preserved rows without a match: the test is of the NULL-extended row, so it may not bound
// the inner table's key, where it would find no row and NULL-extend every preserved one.
// The key also joins, is tested beside another condition, or is the inner side of a second
// join; IS NOT NULL keeps the matched rows.
TEST_F(ProbeSqlEndToEnd, IsNullOnTheInnerKeyOfAnOuterJoinKeepsOnlyTheUnmatchedRows) {
  for (const std::string_view sql : {
           "SELECT T1.ID, T2.ID FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID WHERE T2.ID IS NULL",
           "SELECT T1.ID, T3.K FROM T1 LEFT JOIN T3 ON T3.K = T1.C WHERE T3.K IS NULL",
           "SELECT T1.ID, T2.ID FROM T1 RIGHT JOIN T2 ON T2.T1ID = T1.ID WHERE T1.ID IS NULL",
           "SELECT T1.ID, T2.ID FROM T1 LEFT JOIN T2 ON T2.ID = T1.C WHERE T2.ID IS NULL",
           "SELECT T1.ID, T2.ID FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID WHERE T2.ID IS NULL AND T1.A = 10",
           "SELECT T1.ID, T2.ID, T3.K FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID LEFT JOIN T3 ON T3.K = T2.ID "
           "WHERE T3.K IS NULL",
           "SELECT T1.ID, T2.ID FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID WHERE T2.ID IS NOT NULL",
       }) {
    agree(sql);
  }
}

// A UNION's rows pass through a temporary table whose column is varying when one operand's
// is: a constant text, a CASE of constants or a CHAR column of another operand goes into it
// with its length, in whichever operand, column and order it stands.
TEST_F(ProbeSqlEndToEnd, UnionOfFixedAndVaryingTextsAgreesWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE T5 (K INTEGER PRIMARY KEY, CC CHAR(3), VV VARCHAR(3))"));
  for (const std::string_view insert :
       {"INSERT INTO T5 VALUES (1, 'ab', 'cd')", "INSERT INTO T5 VALUES (2, 'x', 'ab')"}) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
           "SELECT 'lo' FROM T1 UNION SELECT NAME FROM T3 WHERE NAME IS NOT NULL",
           "SELECT CASE WHEN A > 15 THEN 'hi' ELSE 'lo' END FROM T1 UNION SELECT D FROM T2",
           "SELECT CASE WHEN A > 15 THEN 'hi' ELSE 'lo' END, ID FROM T1 UNION SELECT NAME, K FROM T3",
           "SELECT CC FROM T5 UNION SELECT VV FROM T5",
           "SELECT VV FROM T5 UNION SELECT 'lo' FROM T5 UNION SELECT VV FROM T5",
           "SELECT 'lo' FROM T5 UNION ALL SELECT VV FROM T5 UNION SELECT 'x' FROM T5",
           "SELECT K, 'lo', CC FROM T5 UNION SELECT K, VV, VV FROM T5",
       }) {
    agree(sql);
  }
  for (const std::string_view sql : {
           "SELECT CC, K FROM T5 UNION SELECT VV, K FROM T5 ORDER BY 1, 2",
           "SELECT K, 'lo' FROM T5 UNION SELECT K, VV FROM T5 ORDER BY 2, 1",
       }) {
    EXPECT_EQ(ordered_rows_shown(run_sql(sql)), ordered_rows_shown(oracle_rows(oracle_, sql))) << sql;
  }
}

// A NULL of a shorter text or binary column meets the NULLs of a longer one as one value: in
// a UNION's duplicate removal, whichever operand comes first, in a row beside an equal key,
// behind a CASE, and in the groups and DISTINCT over a view of a UNION ALL. Numbers, and the
// rows an INSERT stores, met them already and keep doing so.
TEST_F(ProbeSqlEndToEnd, UnionMeetsTheNullsOfVaryingColumnsOfDifferentLengths) {
  ASSERT_NO_FATAL_FAILURE(define(
      "CREATE TABLE T5 (K INTEGER PRIMARY KEY, VV VARCHAR(3), CC CHAR(3), SS SMALLINT, DD DECIMAL(4,1), "
      "BB VARBINARY(3), NN NVARCHAR(3))"));
  ASSERT_NO_FATAL_FAILURE(
      define("CREATE TABLE T6 (K INTEGER PRIMARY KEY, V VARCHAR(10), DW DECIMAL(8,1), BW VARBINARY(10), NW "
             "NVARCHAR(10))"));
  for (const std::string_view insert : {
           "INSERT INTO T5 VALUES (5, NULL, NULL, NULL, NULL, NULL, NULL)",
           "INSERT INTO T5 VALUES (1, 'one', 'one', 10, 10.5, NULL, 'one')",
           "INSERT INTO T6 (K, V, DW) SELECT K, VV, DD FROM T5",
           "INSERT INTO T6 VALUES (7, NULL, NULL, NULL, NULL)",
           "INSERT INTO T6 (K, V, NW) SELECT K + 10, CC, NN FROM T5",
       }) {
    both(insert);
    run_sql(insert);
  }
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW VN (X) AS SELECT VV FROM T5 UNION ALL SELECT NAME FROM T3"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW VNA (X) AS SELECT NN FROM T5 UNION SELECT NW FROM T6"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW VNB (X) AS SELECT NW FROM T6 UNION SELECT NN FROM T5"));
  for (const std::string_view sql : {
           "SELECT VV FROM T5 UNION SELECT NAME FROM T3",
           "SELECT NAME FROM T3 UNION SELECT VV FROM T5",
           "SELECT CC FROM T5 UNION SELECT NAME FROM T3",
           "SELECT NAME FROM T3 UNION SELECT CC FROM T5",
           "SELECT K, VV FROM T5 UNION SELECT K, NAME FROM T3",
           "SELECT VV FROM T5 UNION SELECT NAME FROM T3 UNION SELECT CC FROM T5",
           // The rows of this fixture cannot show national texts: their NULLs are counted.
           "SELECT COUNT(*), COUNT(X) FROM VNA",
           "SELECT COUNT(*), COUNT(X) FROM VNB",
           "SELECT BB FROM T5 UNION SELECT BW FROM T6",
           "SELECT BW FROM T6 UNION SELECT BB FROM T5",
           "SELECT SS FROM T5 UNION SELECT A FROM T1",
           "SELECT DD FROM T5 UNION SELECT DW FROM T6",
           "SELECT DW FROM T6 UNION SELECT DD FROM T5",
           "SELECT CASE WHEN K = 5 THEN VV ELSE 'abcdefgh' END FROM T5 UNION SELECT NAME FROM T3",
           "SELECT COALESCE(VV, NAME) FROM T5, T3 UNION SELECT NAME FROM T3",
           "SELECT DISTINCT V FROM T6",
           "SELECT V, COUNT(*) FROM T6 GROUP BY V",
           "SELECT COUNT(*) FROM T6 GROUP BY NW",
           "SELECT X, COUNT(*) FROM VN GROUP BY X",
           "SELECT DISTINCT X FROM VN",
           "SELECT X FROM VN UNION SELECT B FROM T1",
           "SELECT VV FROM T5 UNION ALL SELECT NAME FROM T3",
       }) {
    agree(sql);
  }
}

// A view that is read through a temporary table (a UNION, a UNION ALL, a grouped or a DISTINCT
// query) on either side of an outer join, also beneath or above an inner join, with an ON
// condition over both tables and a WHERE on the preserved side. A UNION's own temporary table
// stands in for the view only where the view is a table of the FROM list, as under an inner
// join: inside an outer join the view must be materialised like the others. The same views
// under an inner join, a comma join, a subquery and GROUP BY keep agreeing.
TEST_F(ProbeSqlEndToEnd, AViewReadThroughATemporaryTableJoinsOnEitherSideOfAnOuterJoin) {
  for (const std::string_view view : {
           "CREATE VIEW VU (X, Y) AS SELECT A, B FROM T1 UNION SELECT E, D FROM T2",
           "CREATE VIEW VA (X, Y) AS SELECT A, B FROM T1 UNION ALL SELECT E, D FROM T2",
           "CREATE VIEW VG (X, Y) AS SELECT A, COUNT(*) FROM T1 GROUP BY A",
           "CREATE VIEW VD (X, Y) AS SELECT DISTINCT A, C FROM T1",
       }) {
    ASSERT_NO_FATAL_FAILURE(define(view));
  }
  // V stands for the view's name.
  const std::string_view shapes[] = {
      "SELECT V.X, V.Y, T3.K FROM V LEFT JOIN T3 ON T3.K * 10 = V.X AND T3.NAME IS NOT NULL",
      "SELECT T3.K, V.X, V.Y FROM T3 LEFT JOIN V ON V.X = T3.K * 10 WHERE T3.K < 5",
      "SELECT V.X, T3.NAME FROM V LEFT JOIN T3 ON T3.K * 10 = V.X WHERE V.X > 10",
      "SELECT T3.K, V.X FROM V RIGHT JOIN T3 ON V.X = T3.K * 10 OR V.X > 300",
      "SELECT T3.K, V.X, T1.ID FROM T3 LEFT JOIN (V JOIN T1 ON T1.A = V.X) ON V.X = T3.K * 10",
      "SELECT V.X, T3.K, T1.ID FROM (V LEFT JOIN T3 ON T3.K * 10 = V.X) JOIN T1 ON T1.A = V.X",
      "SELECT V.X, T3.K FROM V JOIN T3 ON T3.K * 10 = V.X",
      "SELECT V.X, T3.K FROM V, T3 WHERE T3.K * 10 = V.X",
      "SELECT K FROM T3 WHERE K * 10 IN (SELECT X FROM V)",
      "SELECT X, COUNT(*) FROM V GROUP BY X",
  };
  for (const std::string_view name : {"VU", "VA", "VG", "VD"}) {
    for (const std::string_view shape : shapes) {
      std::string sql;
      for (const char ch : shape) {
        const bool alone = ch == 'V' && (sql.empty() || sql.back() == ' ' || sql.back() == '(');
        if (alone) {
          sql += name;
        } else {
          sql += ch;
        }
      }
      agree(sql);
    }
  }
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

// Subqueries of every kind over small tables with NULLs, duplicates and a trailing blank,
// against SQLite. SQLite has no ANY or ALL: where a statement uses them the oracle runs an
// equivalent with EXISTS, which keeps the unknown outcomes of NULLs and empty subqueries.
class SubquerySqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    for (const std::string_view definition : {
             "CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(8), G INTEGER)",
             "CREATE TABLE U (ID INTEGER PRIMARY KEY, TA INTEGER, C VARCHAR(8), H INTEGER)",
             "CREATE TABLE W (ID INTEGER PRIMARY KEY, V INTEGER)",
             "CREATE TABLE E (ID INTEGER PRIMARY KEY, A INTEGER)",
             "CREATE TABLE M (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(8), G INTEGER)",
         }) {
      ASSERT_NO_FATAL_FAILURE(define(definition));
    }
    for (const std::string_view insert : {
             "INSERT INTO T VALUES (1, 10, 'x', 1)",
             "INSERT INTO T VALUES (2, 10, 'y', 1)",
             "INSERT INTO T VALUES (3, NULL, 'x', 2)",
             "INSERT INTO T VALUES (4, 20, NULL, 2)",
             "INSERT INTO T VALUES (5, 30, 'zz ', NULL)",
             "INSERT INTO T VALUES (6, 20, 'y', 3)",
             "INSERT INTO U VALUES (1, 1, 'x', 10)",
             "INSERT INTO U VALUES (2, 1, 'p', NULL)",
             "INSERT INTO U VALUES (3, 2, 'y', 20)",
             "INSERT INTO U VALUES (4, NULL, 'p', 40)",
             "INSERT INTO U VALUES (5, 6, NULL, 20)",
             "INSERT INTO U VALUES (6, 9, 'zz ', 10)",
             "INSERT INTO W VALUES (1, NULL)",
             "INSERT INTO W VALUES (2, 10)",
         }) {
      both(insert);
      run_sql(insert);
    }
    for (const std::string_view definition : {
             "CREATE VIEW VG (G, N, S) AS SELECT G, COUNT(*), SUM(A) FROM T GROUP BY G",
             "CREATE VIEW VD (A) AS SELECT DISTINCT A FROM T",
             "CREATE VIEW VU (X) AS SELECT A FROM T UNION SELECT H FROM U",
             "CREATE VIEW VQ (ID, M) AS SELECT ID, (SELECT MAX(H) FROM U WHERE U.TA = T.ID) FROM T",
         }) {
      ASSERT_NO_FATAL_FAILURE(define(definition));
    }
  }
  // Each query, or its oracle's equivalent where one is given, as a multiset.
  void queries_agree(std::initializer_list<std::pair<std::string_view, std::string_view>> queries) {
    for (const auto& [ours, oracle] : queries) {
      EXPECT_EQ(multiset(run_sql(ours)), multiset(oracle_rows(oracle_, oracle.empty() ? ours : oracle)))
          << ours;
    }
  }
  // Each change on M filled afresh from T, then M read whole.
  void changes_agree(std::initializer_list<std::string_view> changes) {
    const std::string_view whole = "SELECT ID, A, B, G FROM M";
    for (const std::string_view change : changes) {
      for (const std::string_view fill :
           {std::string_view("DELETE FROM M"), std::string_view("INSERT INTO M SELECT ID, A, B, G FROM T"),
            change}) {
        both(fill);
        run_sql(fill);
      }
      EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << change;
    }
  }
};

// IN and NOT IN of lists and subqueries with NULLs on either side, EXISTS, ANY, SOME and ALL
// (also over an empty table), scalar subqueries in the select list, WHERE and HAVING,
// correlated one and two levels out, nested three deep, and over views and the outer
// query's own table.
TEST_F(SubquerySqlEndToEnd, SubqueriesAgreeWithTheOracle) {
  queries_agree({
      {"SELECT ID FROM T WHERE A NOT IN (10, CAST(NULL AS INTEGER))", ""},
      {"SELECT ID FROM T WHERE A NOT IN (SELECT V FROM W)", ""},
      {"SELECT ID FROM T WHERE NOT (A IN (SELECT V FROM W WHERE V IS NOT NULL))", ""},
      {"SELECT ID FROM T WHERE A NOT IN (SELECT A FROM E)", ""},
      {"SELECT ID FROM T WHERE B IN (SELECT C FROM U)", ""},
      {"SELECT ID FROM T WHERE G IN (SELECT TA FROM U WHERE U.H > T.A)", ""},
      {"SELECT ID FROM T WHERE NOT EXISTS (SELECT * FROM U WHERE U.TA = T.ID)", ""},
      {"SELECT ID FROM T WHERE A > ALL (SELECT A FROM E)", "SELECT ID FROM T"},
      {"SELECT ID FROM T WHERE A < ALL (SELECT V FROM W)", "SELECT ID FROM T WHERE 0 = 1"},
      {"SELECT ID FROM T WHERE NOT (A < ALL (SELECT V FROM W))", "SELECT ID FROM T WHERE A >= 10"},
      {"SELECT ID FROM T WHERE A >= ALL (SELECT A FROM T X WHERE X.G = T.G AND X.A IS NOT NULL)",
       "SELECT ID FROM T WHERE NOT EXISTS (SELECT 1 FROM T X WHERE X.G = T.G AND X.A IS NOT NULL AND "
       "NOT COALESCE(T.A >= X.A, 0))"},
      {"SELECT ID FROM T WHERE A > SOME (SELECT A FROM T X WHERE X.ID <> T.ID)",
       "SELECT ID FROM T WHERE EXISTS (SELECT 1 FROM T X WHERE X.ID <> T.ID AND T.A > X.A)"},
      {"SELECT ID FROM T WHERE NOT (A <> ALL (SELECT H FROM U WHERE H IS NOT NULL))",
       "SELECT ID FROM T WHERE A IN (SELECT H FROM U)"},
      {"SELECT ID, (SELECT MAX(H) FROM U WHERE U.TA = T.ID) * 2 + 1 FROM T", ""},
      {"SELECT ID, (SELECT C FROM U WHERE U.ID = T.ID) FROM T", ""},
      {"SELECT ID FROM T WHERE (SELECT V FROM W WHERE W.ID = T.ID) IS NULL", ""},
      {"SELECT ID FROM T WHERE A BETWEEN (SELECT MIN(H) FROM U) AND (SELECT MAX(H) FROM U WHERE U.TA = T.G)",
       ""},
      {"SELECT ID FROM T WHERE EXISTS (SELECT * FROM U WHERE U.TA = T.ID AND "
       "EXISTS (SELECT * FROM W WHERE W.V = U.H AND W.ID = T.G))",
       ""},
      {"SELECT ID FROM T WHERE A IN (SELECT H FROM U WHERE U.TA IN (SELECT ID FROM W WHERE W.V > T.G))", ""},
      {"SELECT T.ID, U.ID FROM T LEFT JOIN U ON T.ID = U.TA "
       "WHERE NOT EXISTS (SELECT * FROM W WHERE W.V = U.H)",
       ""},
      {"SELECT G, COUNT(*) FROM T GROUP BY G HAVING COUNT(*) > (SELECT COUNT(*) FROM U WHERE U.TA = T.G)",
       ""},
      {"SELECT MAX(A) FROM T HAVING MIN(A) IN (SELECT H FROM U)", ""},
      {"SELECT ID FROM T WHERE A IN (SELECT S FROM VG WHERE VG.N > 1)", ""},
      {"SELECT ID FROM T WHERE A > (SELECT COUNT(*) FROM VD)", ""},
      {"SELECT ID FROM T WHERE A NOT IN (SELECT X FROM VU WHERE X IS NOT NULL)", ""},
      {"SELECT ID, M FROM VQ WHERE M > 10", ""},
      {"SELECT ID FROM T WHERE ID NOT IN (SELECT ID FROM VQ WHERE M IS NOT NULL)", ""},
  });
  changes_agree({
      "DELETE FROM M WHERE A < (SELECT MAX(A) FROM M X WHERE X.G = M.G)",
      "DELETE FROM M WHERE ID NOT IN (SELECT TA FROM U)",
      "UPDATE M SET A = (SELECT MAX(H) FROM U WHERE U.TA = M.ID) "
      "WHERE EXISTS (SELECT * FROM U WHERE U.TA = M.ID)",
      "UPDATE M SET B = (SELECT C FROM U WHERE U.ID = M.ID)",
      "UPDATE M SET G = 99 WHERE A IN (SELECT X FROM VU)",
  });
}

// A grouped or DISTINCT view in a subquery of UPDATE or DELETE is read as a table of its
// groups or rows, as under a query: merged into the subquery it counted the rows before
// grouping (-10107: more than one value), met a set function over a set function (-12210)
// or kept the duplicates.
TEST_F(SubquerySqlEndToEnd, GroupedAndDistinctViewsInTheSubqueriesOfDataChanges) {
  changes_agree({
      "UPDATE M SET A = (SELECT COUNT(*) FROM VG)",
      "UPDATE M SET A = (SELECT MAX(N) FROM VG)",
      "UPDATE M SET A = (SELECT COUNT(*) FROM VD)",
      "UPDATE M SET A = (SELECT COUNT(*) FROM VG WHERE VG.N = M.G)",
      "UPDATE M SET G = 99 WHERE EXISTS (SELECT * FROM VG WHERE VG.G = M.G AND VG.N > 1)",
      "DELETE FROM M WHERE (SELECT COUNT(*) FROM VG) <= A",
      "DELETE FROM M WHERE ID IN (SELECT G FROM VG WHERE VG.N = M.ID)",
      "DELETE FROM M WHERE A > (SELECT SUM(A) FROM VD) - 50",
  });
}

// A grouped view with a subquery in the select list of the query over it is read as a table
// of its groups: merged, the subquery read the columns of the last row grouped, so that a
// correlated one answered for the wrong group (or met an unset count, -10305).
TEST_F(SubquerySqlEndToEnd, SubqueriesInTheSelectListOverAGroupedView) {
  queries_agree({
      {"SELECT G, (SELECT COUNT(*) FROM W WHERE W.ID = VG.G) FROM VG", ""},
      {"SELECT G, N, (SELECT COUNT(*) FROM W WHERE W.ID = VG.N) FROM VG", ""},
      {"SELECT G, CASE WHEN G IN (SELECT ID FROM W) THEN 1 ELSE 0 END FROM VG", ""},
      {"SELECT DISTINCT G, (SELECT COUNT(*) FROM W WHERE W.ID = VG.G) FROM VG", ""},
      {"SELECT G, S + (SELECT MAX(V) FROM W) FROM VG", ""},
  });
}

// A subquery in the select list of a subquery inside a condition leaves the optimizer's
// operand stack as it found it: its operand shifted the condition's operators onto the
// wrong operands, which ended the compile with an internal error (-19211) under OR.
TEST_F(SubquerySqlEndToEnd, ASubqueryInTheSelectListOfANestedSubquery) {
  queries_agree({
      {"SELECT ID FROM T WHERE A > 10 OR ID < (SELECT COUNT(*) FROM T X WHERE X.G IN "
       "(SELECT (SELECT MAX(H) FROM U) FROM T Y))",
       ""},
      {"SELECT ID FROM T WHERE A > 10 OR ID < (SELECT COUNT(*) FROM T X WHERE X.G IN "
       "(SELECT Y.A + (SELECT MAX(H) FROM U WHERE U.TA = Y.ID) FROM T Y))",
       ""},
      {"SELECT ID FROM T WHERE A > 10 OR ID < (SELECT COUNT(*) FROM T X WHERE X.G IN (SELECT M FROM VQ))",
       ""},
      {"SELECT ID FROM T WHERE A > 10 OR ID IN (SELECT (SELECT MAX(H) FROM U WHERE U.TA = Y.ID) FROM T Y)",
       ""},
  });
}

// MIN or MAX of a key in a scalar subquery of the select list of an IN subquery: the
// optimizer walks that subquery again as the IN's comparison, and its second walk added a
// second key condition with a holder of its own, which made a program whose attach failed
// with -19027 (base table must be opened before index tables).
TEST_F(SubquerySqlEndToEnd, MinOrMaxOfAKeyInTheSelectListOfAnInSubquery) {
  queries_agree({
      {"SELECT ID FROM T WHERE A IN (SELECT (SELECT MIN(ID) FROM W) FROM U)", ""},
      {"SELECT ID FROM T WHERE A NOT IN (SELECT (SELECT MAX(ID) FROM E) FROM U)", ""},
      {"SELECT ID FROM T WHERE A IN (SELECT (SELECT MAX(ID) FROM W WHERE W.ID < U.ID) FROM U)", ""},
      {"SELECT ID FROM T WHERE G IN (SELECT (SELECT MIN(ID) FROM W WHERE W.V = U.H) + 1 FROM U)", ""},
  });
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

// Datetime values of DATE, TIME and TIMESTAMP columns, written here as literals and in
// SQLite as texts.
class DatetimeSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE T (ID INTEGER PRIMARY KEY, DT DATE, TS TIMESTAMP, TM TIME)"));
    for (const auto& [ours, oracle] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"INSERT INTO T VALUES (1, DATE '2001-02-03', TIMESTAMP '2001-02-03 04:05:06', TIME '04:05:06')",
              "INSERT INTO T VALUES (1, '2001-02-03', '2001-02-03 04:05:06', '04:05:06')"},
             {"INSERT INTO T VALUES (2, DATE '2000-02-29', TIMESTAMP '1999-12-31 23:59:59', TIME '23:59:59')",
              "INSERT INTO T VALUES (2, '2000-02-29', '1999-12-31 23:59:59', '23:59:59')"},
             {"INSERT INTO T VALUES (3, NULL, NULL, NULL)", "INSERT INTO T VALUES (3, NULL, NULL, NULL)"},
         }) {
      both(oracle);
      run_sql(ours);
    }
  }
};

// A cast's datetime value, the text cast into one, the computed one cast into a text or a
// number, may lie in the last bytes of the statement's data area: it takes the bytes of its
// precision's stored form there, and the program that holds it is run.
TEST_F(DatetimeSqlEndToEnd, CastsOfDatetimesAtTheEndOfTheDataArea) {
  for (const auto& [ours, oracle] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"SELECT ID FROM T WHERE CAST('2001-02-03' AS DATE) = DT",
            "SELECT ID FROM T WHERE '2001-02-03' = DT"},
           {"SELECT ID FROM T WHERE TS = CAST('2001-02-03 04:05:06' AS TIMESTAMP)",
            "SELECT ID FROM T WHERE TS = '2001-02-03 04:05:06'"},
           {"SELECT ID, CAST(TS + INTERVAL '2' HOUR AS VARCHAR(30)) FROM T",
            "SELECT ID, datetime(TS, '+2 hour') || '.000000' FROM T"},
           {"SELECT ID, CAST(CAST(DT AS TIMESTAMP) AS VARCHAR(30)) FROM T",
            "SELECT ID, datetime(DT) || '.000000' FROM T"},
           {"SELECT ID, CAST(DT + INTERVAL '3' DAY * 2 AS VARCHAR(10)) FROM T",
            "SELECT ID, date(DT, '+6 day') FROM T"},
           {"SELECT ID, CAST((DT - DATE '2000-01-01') DAY(4) AS INTEGER) FROM T",
            "SELECT ID, CAST(julianday(DT) - julianday('2000-01-01') AS INTEGER) FROM T"},
       }) {
    EXPECT_EQ(multiset(run_sql(ours)), multiset(oracle_rows(oracle_, oracle))) << ours;
  }
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

// Data changes under constraints, foreign keys with their referential actions and views WITH
// CHECK OPTION. Each change is committed even when it is refused, and every table then holds
// SQLite's rows: a refused change leaves nothing behind, neither in its own table nor in the
// tables its referential actions changed. The tables get their first rows back after each
// change.
class ConstraintSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    both("PRAGMA foreign_keys = ON");
    commit_refused_ = true;
  }
  // A table for both systems; SQLite's INTEGER PRIMARY KEY would be a row id, which takes a
  // key of its own where NULL is given and is checked as it goes.
  void table(std::string_view ddl) {
    std::string oracle(ddl);
    constexpr std::string_view row_id = "INTEGER PRIMARY KEY";
    if (const std::size_t at = oracle.find(row_id); at != std::string::npos) {
      oracle.replace(at, row_id.size(), "INT NOT NULL PRIMARY KEY");
    }
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(oracle_, oracle.c_str(), nullptr, nullptr, &message), SQLITE_OK) << oracle;
    sqlite3_free(message);
    const Compiled c = compile(ddl, compiler::mode_normal);
    ASSERT_EQ(c.code, compiler::result_done) << ddl << c.conditions;
  }
  // The first rows: every table emptied, the referencing ones first, and filled again.
  void reload() {
    for (auto k = tables_.rbegin(); k != tables_.rend(); ++k) {
      const std::string empty = "DELETE FROM " + k->first;
      both(empty);
      run_sql(empty);
      EXPECT_GE(last_code_, 0) << empty;
    }
    for (const auto& [name, rows] : tables_) {
      for (const std::string_view insert : rows) {
        both(insert);
        run_sql(insert);
        EXPECT_GE(last_code_, 0) << insert;
      }
    }
  }
  // A change and, for SQLite, the same text or changes with the same end (where SQLite checks
  // a key row by row, a change valid only as a whole goes through a detour).
  struct Change {
    std::string_view ours;
    std::string_view oracle = {};
  };
  void changes_agree(std::initializer_list<Change> changes) {
    ASSERT_NO_FATAL_FAILURE(reload());
    for (const Change& c : changes) {
      const std::string oracle(c.oracle.empty() ? c.ours : c.oracle);
      char* message = nullptr;
      const bool oracle_refused =
          sqlite3_exec(oracle_, oracle.c_str(), nullptr, nullptr, &message) != SQLITE_OK;
      sqlite3_free(message);
      refusal_expected_ = true;
      run_sql(c.ours);
      refusal_expected_ = false;
      EXPECT_EQ(last_code_ < 0, oracle_refused) << c.ours << " ended with " << last_code_;
      for (const auto& [name, rows] : tables_) {
        const std::string whole = "SELECT * FROM " + name;
        EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << c.ours << ": " << name;
      }
      // A change both refused left the first rows, as the tables just showed.
      if (last_code_ >= 0 || !oracle_refused) {
        ASSERT_NO_FATAL_FAILURE(reload());
      }
    }
  }
  // The tables in the order of their references, with their first rows.
  std::vector<std::pair<std::string, std::vector<std::string_view>>> tables_;
};

// PRIMARY KEY, UNIQUE over one and two columns (with NULLs, which never collide), NOT NULL
// and CHECK failing part-way through an UPDATE, INSERT ... SELECT or DELETE of many rows. A
// key is checked once the statement's rows are all changed, so keys shifted over each other
// and swapped values are taken. Subqueries over the changed table see it as it was before
// the statement.
TEST_F(ConstraintSqlEndToEnd, ChangesOfManyRowsAreWholeOrNothing) {
  ASSERT_NO_FATAL_FAILURE(
      table("CREATE TABLE T (ID INTEGER PRIMARY KEY, A INTEGER UNIQUE, B INTEGER, S VARCHAR(6), "
            "N INTEGER NOT NULL, V INTEGER CHECK (V >= 0 AND V < 100), UNIQUE (B, S))"));
  tables_ = {
      {"T",
       {"INSERT INTO T VALUES (1, 10, 1, 'a', 1, 5)", "INSERT INTO T VALUES (2, 20, 1, 'b', 2, 15)",
        "INSERT INTO T VALUES (3, NULL, 1, NULL, 3, 25)",
        "INSERT INTO T VALUES (4, NULL, NULL, 'a', 4, NULL)",
        "INSERT INTO T VALUES (5, 50, NULL, NULL, 5, 45)", "INSERT INTO T VALUES (6, 60, 2, 'c', 6, 55)",
        "INSERT INTO T VALUES (7, 70, 2, 'b', 7, 65)"}}};
  changes_agree({
      {"UPDATE T SET ID = ID + 1", "UPDATE T SET ID = -(ID + 1); UPDATE T SET ID = -ID WHERE ID < 0"},
      {"UPDATE T SET ID = 8 - ID", "UPDATE T SET ID = -(8 - ID); UPDATE T SET ID = -ID WHERE ID < 0"},
      {"UPDATE T SET ID = ID * 2 WHERE V > 20",
       "UPDATE T SET ID = -(ID * 2) WHERE V > 20; UPDATE T SET ID = -ID WHERE ID < 0"},
      {"UPDATE T SET A = A + 10", "UPDATE T SET A = -(A + 10); UPDATE T SET A = -A WHERE A < 0"},
      {"UPDATE T SET A = 80 - A", "UPDATE T SET A = -(80 - A); UPDATE T SET A = -A WHERE A < 0"},
      {"UPDATE T SET B = B + 1", "UPDATE T SET B = -(B + 1); UPDATE T SET B = -B WHERE B < 0"},
      {"UPDATE T SET ID = ID + 3", "UPDATE T SET ID = -(ID + 3); UPDATE T SET ID = -ID WHERE ID < 0"},
      {"UPDATE T SET ID = ID + 1 WHERE A IS NULL"},
      {"UPDATE T SET A = 10"},
      {"UPDATE T SET A = NULL"},
      {"UPDATE T SET B = 1"},
      {"UPDATE T SET S = 'a' WHERE B = 1"},
      {"UPDATE T SET S = NULL"},
      {"UPDATE T SET N = CASE WHEN ID = 7 THEN NULL ELSE N + 1 END"},
      {"UPDATE T SET V = V + 40"},
      {"UPDATE T SET V = V - 10"},
      {"UPDATE T SET V = NULL WHERE ID > 3"},
      {"UPDATE T SET V = (SELECT MAX(V) FROM T) - V"},
      {"UPDATE T SET ID = (SELECT MAX(ID) FROM T) + ID WHERE ID IN (SELECT ID + 1 FROM T)"},
      {"INSERT INTO T SELECT ID + 10, A + 1, B, S, N, V FROM T"},
      {"INSERT INTO T (ID, A, B, S, N, V) SELECT ID + 5, A + 5, B + 5, S, N, V FROM T"},
      {"INSERT INTO T (ID, A, B, S, N, V) SELECT ID + 7, A + 1, B + 10, S, N, V + 40 FROM T"},
      {"INSERT INTO T (ID, A, B, S, N, V) SELECT ID + 7, A + 1, B + 10, S, A, V FROM T"},
      {"INSERT INTO T (ID, N, B, S) SELECT ID + 100, N, B, S FROM T WHERE S IS NULL"},
      {"INSERT INTO T (ID, N, B, S) SELECT ID + 100, N, B, S FROM T WHERE B IS NOT NULL AND S IS NOT NULL"},
      {"INSERT INTO T (ID, N) SELECT X.ID + Y.ID, 1 FROM T X, T Y WHERE X.ID < 3"},
      {"DELETE FROM T WHERE ID IN (SELECT ID + 1 FROM T)"},
      {"DELETE FROM T WHERE (SELECT COUNT(*) FROM T X WHERE X.ID < T.ID) > 2"},
      {"DELETE FROM T WHERE EXISTS (SELECT 1 FROM T X WHERE X.B = T.B AND X.ID < T.ID)"},
  });
}

// Referential actions carried out by the triggers CREATE TABLE generates for them, and the
// references they keep: ON DELETE CASCADE (also on to a grandchild, and over a reference to
// a UNIQUE column or of two columns), SET NULL and SET DEFAULT, NO ACTION. A change that one
// reference refuses undoes what the actions of the others did; an update of referenced keys
// is taken when every reference still finds its key at the statement's end.
TEST_F(ConstraintSqlEndToEnd, ReferentialActionsAreUndoneWithTheirStatement) {
  for (const std::string_view ddl : {
           "CREATE TABLE P (K INTEGER PRIMARY KEY, U INTEGER UNIQUE, NAME VARCHAR(10))",
           "CREATE TABLE CC (ID INTEGER PRIMARY KEY, PK INTEGER REFERENCES P ON DELETE CASCADE, W INTEGER)",
           "CREATE TABLE CN (ID INTEGER PRIMARY KEY, PK INTEGER REFERENCES P ON DELETE SET NULL)",
           "CREATE TABLE CD (ID INTEGER PRIMARY KEY, PK INTEGER DEFAULT 1 REFERENCES P "
           "ON DELETE SET DEFAULT)",
           "CREATE TABLE CA (ID INTEGER PRIMARY KEY, PK INTEGER REFERENCES P)",
           "CREATE TABLE CU (ID INTEGER PRIMARY KEY, PU INTEGER REFERENCES P (U) ON DELETE CASCADE)",
           "CREATE TABLE G (ID INTEGER PRIMARY KEY, CID INTEGER REFERENCES CC ON DELETE CASCADE)",
           "CREATE TABLE GA (ID INTEGER PRIMARY KEY, CID INTEGER REFERENCES CC)",
           "CREATE TABLE E (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES E)",
           "CREATE TABLE P2 (X INTEGER NOT NULL, Y INTEGER NOT NULL, PRIMARY KEY (X, Y))",
           "CREATE TABLE C2 (ID INTEGER PRIMARY KEY, X INTEGER, Y INTEGER, FOREIGN KEY (X, Y) REFERENCES P2 "
           "ON DELETE CASCADE)",
       }) {
    ASSERT_NO_FATAL_FAILURE(table(ddl));
  }
  tables_ = {
      {"P",
       {"INSERT INTO P VALUES (1, 100, 'one')", "INSERT INTO P VALUES (2, 200, 'two ')",
        "INSERT INTO P VALUES (3, NULL, 'three')", "INSERT INTO P VALUES (4, 400, NULL)",
        "INSERT INTO P VALUES (5, 500, 'five')"}},
      {"CC",
       {"INSERT INTO CC VALUES (1, 1, 10)", "INSERT INTO CC VALUES (2, 1, 20)",
        "INSERT INTO CC VALUES (3, 2, 30)", "INSERT INTO CC VALUES (4, NULL, 40)",
        "INSERT INTO CC VALUES (5, 4, 50)"}},
      {"CN",
       {"INSERT INTO CN VALUES (1, 1)", "INSERT INTO CN VALUES (2, 2)", "INSERT INTO CN VALUES (3, NULL)"}},
      {"CD",
       {"INSERT INTO CD VALUES (1, 2)", "INSERT INTO CD VALUES (2, 3)", "INSERT INTO CD VALUES (3, 5)"}},
      {"CA", {"INSERT INTO CA VALUES (1, 4)", "INSERT INTO CA VALUES (2, NULL)"}},
      {"CU",
       {"INSERT INTO CU VALUES (1, 100)", "INSERT INTO CU VALUES (2, 200)",
        "INSERT INTO CU VALUES (3, 500)"}},
      {"G", {"INSERT INTO G VALUES (1, 1)", "INSERT INTO G VALUES (2, 3)"}},
      {"GA", {"INSERT INTO GA VALUES (1, 2)"}},
      {"E",
       {"INSERT INTO E VALUES (1, NULL)", "INSERT INTO E VALUES (2, 1)", "INSERT INTO E VALUES (3, 2)",
        "INSERT INTO E VALUES (4, NULL)"}},
      {"P2",
       {"INSERT INTO P2 VALUES (1, 1)", "INSERT INTO P2 VALUES (1, 2)", "INSERT INTO P2 VALUES (2, 1)"}},
      {"C2",
       {"INSERT INTO C2 VALUES (1, 1, 1)", "INSERT INTO C2 VALUES (2, 1, 2)",
        "INSERT INTO C2 VALUES (3, 1, NULL)", "INSERT INTO C2 VALUES (4, NULL, 9)",
        "INSERT INTO C2 VALUES (5, 2, 1)"}},
  };
  changes_agree({
      {"DELETE FROM P WHERE K = 1"},
      {"DELETE FROM P WHERE K = 2"},
      {"DELETE FROM P WHERE K = 3"},
      {"DELETE FROM P WHERE K = 4"},
      {"DELETE FROM P WHERE K IN (2, 3, 5)"},
      {"DELETE FROM P WHERE K IN (1, 5)"},
      {"DELETE FROM P WHERE K NOT IN (SELECT PK FROM CA WHERE PK IS NOT NULL) AND K <> 1"},
      {"DELETE FROM P WHERE U > 150 AND K <> 4"},
      {"DELETE FROM P"},
      {"DELETE FROM CC WHERE PK = 2"},
      {"DELETE FROM CC WHERE ID <> 2"},
      {"DELETE FROM P2 WHERE X = 1"},
      {"DELETE FROM E WHERE ID = 2"},
      {"DELETE FROM E WHERE BOSS IS NOT NULL"},
      {"UPDATE P SET K = K + 10 WHERE K = 3"},
      {"UPDATE P SET K = K + 1"},
      {"UPDATE P SET K = 6 - K",
       "BEGIN; PRAGMA defer_foreign_keys = ON; UPDATE P SET K = -(6 - K); UPDATE P SET K = -K; COMMIT"},
      {"UPDATE P SET U = U + 1 WHERE K = 4"},
      {"UPDATE P SET U = U + 1"},
      {"UPDATE P2 SET Y = Y + 5 WHERE X = 2"},
      {"UPDATE CC SET PK = PK + 1"},
      {"UPDATE CC SET PK = PK + 4"},
      {"UPDATE E SET ID = ID + 10, BOSS = BOSS + 10"},
      {"UPDATE E SET BOSS = ID + 1"},
      {"UPDATE C2 SET Y = Y + 1"},
      {"INSERT INTO CC SELECT ID + 10, PK + 1, W FROM CC"},
      {"INSERT INTO CC SELECT ID + 10, PK + 2, W FROM CC"},
      {"INSERT INTO CD (ID) SELECT K + 10 FROM P"},
      {"INSERT INTO E VALUES (8, 8)"},
      {"INSERT INTO E SELECT ID + 10, BOSS + 10 FROM E"},
      {"INSERT INTO C2 VALUES (6, 3, NULL)"},
      {"INSERT INTO C2 VALUES (7, 3, 3)"},
  });
}

// Changes through views WITH CHECK OPTION, of one table or of a view, whose rows must stay in
// the view: a row that leaves it refuses the change, which leaves nothing behind. A view
// without the option over one with it keeps the other's condition; one with the option over
// a view without it keeps both conditions. SQLite, which changes no view, changes the table.
TEST_F(ConstraintSqlEndToEnd, ChangesThroughViewsWithCheckOption) {
  ASSERT_NO_FATAL_FAILURE(table("CREATE TABLE Q (ID INTEGER PRIMARY KEY, V INTEGER, W INTEGER)"));
  for (const std::string_view view : {
           "CREATE VIEW VQ AS SELECT ID, V, W FROM Q WHERE V > 15 WITH CHECK OPTION",
           "CREATE VIEW VQ2 AS SELECT ID, V FROM VQ WHERE V < 45 WITH CASCADED CHECK OPTION",
           "CREATE VIEW VQ4 AS SELECT ID, V, W FROM Q WHERE V > 15",
           "CREATE VIEW VQ5 AS SELECT ID, V FROM VQ4 WHERE V < 45 WITH CHECK OPTION",
           "CREATE VIEW VQ6 AS SELECT ID, V FROM VQ WHERE V < 45",
           "CREATE VIEW VQ7 (I, X) AS SELECT ID, W FROM Q WHERE W IS NOT NULL AND W <> 3 WITH CHECK OPTION",
       }) {
    const Compiled c = compile(view, compiler::mode_normal);
    ASSERT_EQ(c.code, compiler::result_done) << view << c.conditions;
  }
  tables_ = {{"Q",
              {"INSERT INTO Q VALUES (1, 10, 1)", "INSERT INTO Q VALUES (2, 20, 2)",
               "INSERT INTO Q VALUES (3, 30, NULL)", "INSERT INTO Q VALUES (4, NULL, 4)",
               "INSERT INTO Q VALUES (5, 50, 5)"}}};
  // What SQLite refuses in place of a change that leaves the view.
  constexpr std::string_view refused = "INSERT INTO Q VALUES (1, 0, 0)";
  changes_agree({
      {"INSERT INTO VQ VALUES (6, 60, 6)", "INSERT INTO Q VALUES (6, 60, 6)"},
      {"INSERT INTO VQ VALUES (7, 5, 7)", refused},
      {"INSERT INTO VQ (ID, W) VALUES (8, 8)", refused},
      {"UPDATE VQ SET V = V - 10", refused},
      {"UPDATE VQ SET V = V - 10 WHERE V > 25", "UPDATE Q SET V = V - 10 WHERE V > 25"},
      {"UPDATE VQ SET V = NULL WHERE ID = 5", refused},
      {"UPDATE VQ SET V = 15 WHERE ID = 5", refused},
      {"UPDATE VQ SET V = 5 WHERE ID = 1", "UPDATE Q SET V = V WHERE ID = 0"},
      {"INSERT INTO VQ SELECT ID + 10, V - 10, W FROM Q WHERE V IS NOT NULL", refused},
      {"INSERT INTO VQ SELECT ID + 10, V + 10, W FROM VQ",
       "INSERT INTO Q SELECT ID + 10, V + 10, W FROM Q WHERE V > 15"},
      {"DELETE FROM VQ WHERE W > 2", "DELETE FROM Q WHERE V > 15 AND W > 2"},
      {"INSERT INTO VQ2 VALUES (6, 40)", "INSERT INTO Q (ID, V) VALUES (6, 40)"},
      {"INSERT INTO VQ2 VALUES (6, 10)", refused},
      {"UPDATE VQ2 SET V = V + 20", refused},
      {"UPDATE VQ2 SET V = V + 5", "UPDATE Q SET V = V + 5 WHERE V > 15 AND V < 45"},
      {"UPDATE VQ5 SET V = V - 10", refused},
      {"UPDATE VQ5 SET V = V + 20", refused},
      {"INSERT INTO VQ6 VALUES (6, 50)", "INSERT INTO Q (ID, V) VALUES (6, 50)"},
      {"UPDATE VQ6 SET V = V - 10", refused},
      {"UPDATE VQ4 SET V = V - 10", "UPDATE Q SET V = V - 10 WHERE V > 15"},
      {"INSERT INTO VQ7 VALUES (6, NULL)", refused},
      {"UPDATE VQ7 SET X = X + 1", refused},
      {"UPDATE VQ7 SET X = X + 10", "UPDATE Q SET W = W + 10 WHERE W IS NOT NULL AND W <> 3"},
  });
}

// The referential actions of a table that refers to itself: the generated trigger's change
// fires the trigger again, which runs as a recursive call of its running statement. A
// cascade goes down a chain of several levels and round a cycle; SET NULL changes only the
// rows one level down, and a delete that reaches no referring row fires nothing further.
TEST_F(ConstraintSqlEndToEnd, ActionsOfATableThatRefersToItself) {
  ASSERT_NO_FATAL_FAILURE(
      table("CREATE TABLE E (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES E ON DELETE CASCADE)"));
  ASSERT_NO_FATAL_FAILURE(
      table("CREATE TABLE N (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES N ON DELETE SET NULL)"));
  tables_ = {{"E",
              {"INSERT INTO E VALUES (1, NULL)", "INSERT INTO E VALUES (2, 1)", "INSERT INTO E VALUES (3, 2)",
               "INSERT INTO E VALUES (4, 3)", "INSERT INTO E VALUES (5, 3)", "INSERT INTO E VALUES (6, NULL)",
               "INSERT INTO E VALUES (7, 6)", "UPDATE E SET BOSS = 7 WHERE ID = 6",
               "INSERT INTO E VALUES (8, 7)", "INSERT INTO E VALUES (9, NULL)"}},
             {"N",
              {"INSERT INTO N VALUES (1, NULL)", "INSERT INTO N VALUES (2, 1)", "INSERT INTO N VALUES (3, 2)",
               "INSERT INTO N VALUES (4, 1)", "INSERT INTO N VALUES (5, 5)"}}};
  changes_agree({{"DELETE FROM E WHERE ID = 1"},
                 {"DELETE FROM E WHERE ID = 3"},
                 {"DELETE FROM E WHERE ID = 7"},
                 {"DELETE FROM E WHERE ID = 9"},
                 {"DELETE FROM E WHERE ID IN (2, 8)"},
                 {"DELETE FROM E"},
                 {"DELETE FROM N WHERE ID = 1"},
                 {"DELETE FROM N WHERE ID = 5"},
                 {"DELETE FROM N"}});
}

// A recursive cascade refused part-way, where it reaches a row that another table still
// refers to, several levels down a chain or round a cycle, takes back only itself: each
// recursive call of the trigger's statement rolls back to a savepoint of its own, and the
// transaction goes on to commit. A cascade that reaches no referred row is taken.
TEST_F(ConstraintSqlEndToEnd, ARecursiveCascadeRefusedPartWay) {
  ASSERT_NO_FATAL_FAILURE(
      table("CREATE TABLE E (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES E ON DELETE CASCADE)"));
  ASSERT_NO_FATAL_FAILURE(table("CREATE TABLE X (ID INTEGER PRIMARY KEY, E INTEGER REFERENCES E)"));
  tables_ = {{"E",
              {"INSERT INTO E VALUES (1, NULL)", "INSERT INTO E VALUES (2, 1)", "INSERT INTO E VALUES (3, 2)",
               "INSERT INTO E VALUES (4, 3)", "INSERT INTO E VALUES (5, 3)", "INSERT INTO E VALUES (6, NULL)",
               "INSERT INTO E VALUES (7, 6)", "UPDATE E SET BOSS = 7 WHERE ID = 6",
               "INSERT INTO E VALUES (8, 7)", "INSERT INTO E VALUES (9, 8)"}},
             {"X", {"INSERT INTO X VALUES (1, 5)", "INSERT INTO X VALUES (2, 9)"}}};
  changes_agree({{"DELETE FROM E WHERE ID = 1"},
                 {"DELETE FROM E WHERE ID = 2"},
                 {"DELETE FROM E WHERE ID = 3"},
                 {"DELETE FROM E WHERE ID = 4"},
                 {"DELETE FROM E WHERE ID = 5"},
                 {"DELETE FROM E WHERE ID IN (4, 1)"},
                 {"DELETE FROM E WHERE ID = 6"},
                 {"DELETE FROM E WHERE ID = 8"},
                 {"DELETE FROM E WHERE ID > 5"},
                 {"DELETE FROM X WHERE ID = 2"}});
}

// The cascade of a second table G from a table E that refers to itself runs inside the
// recursive calls of E's trigger: it deletes the rows of G below the deleted rows of E, and
// is refused there, with everything the statement did, when such a row of G is still
// referred to. The first DELETE on E reaches G's trigger from the statement and again from
// E's trigger before the first compile of G's trigger is published; the second attach
// shares the first one's statement, where it once waited for ever for the pool entry that
// the first held in the same session.
TEST_F(ConstraintSqlEndToEnd, ACascadeOfASecondTableRunsInsideRecursiveCalls) {
  for (const std::string_view ddl : {
           "CREATE TABLE E (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES E ON DELETE CASCADE)",
           "CREATE TABLE G (ID INTEGER PRIMARY KEY, E INTEGER REFERENCES E ON DELETE CASCADE)",
           "CREATE TABLE GX (ID INTEGER PRIMARY KEY, G INTEGER REFERENCES G)",
       }) {
    ASSERT_NO_FATAL_FAILURE(table(ddl));
  }
  tables_ = {{"E",
              {"INSERT INTO E VALUES (1, NULL)", "INSERT INTO E VALUES (2, 1)", "INSERT INTO E VALUES (3, 2)",
               "INSERT INTO E VALUES (4, 3)", "INSERT INTO E VALUES (5, 1)", "INSERT INTO E VALUES (6, 5)"}},
             {"G",
              {"INSERT INTO G VALUES (1, 2)", "INSERT INTO G VALUES (2, 4)", "INSERT INTO G VALUES (3, 5)",
               "INSERT INTO G VALUES (4, 6)"}},
             {"GX", {"INSERT INTO GX VALUES (1, 2)"}}};
  changes_agree({{"DELETE FROM E WHERE ID = 1"},
                 {"DELETE FROM E WHERE ID = 2"},
                 {"DELETE FROM E WHERE ID = 4"},
                 {"DELETE FROM E WHERE ID = 5"},
                 {"DELETE FROM GX"}});
}

// A cascade deeper than the nesting of recursive calls allows ends with that error and
// leaves every row; the deepest one it allows, on the same table, is taken.
TEST_F(ConstraintSqlEndToEnd, ACascadeDeeperThanTheNestingLimitIsRefused) {
  ASSERT_NO_FATAL_FAILURE(
      table("CREATE TABLE D (ID INTEGER PRIMARY KEY, BOSS INTEGER REFERENCES D ON DELETE CASCADE)"));
  constexpr int rows = 60;
  // The rows of the longest chain whose delete is taken: one row more reaches the limit of
  // live recursive copies of the trigger's statements.
  constexpr int deepest = 47;
  run_sql("INSERT INTO D VALUES (1, NULL)");
  for (int id = 2; id <= rows; ++id) {
    run_sql("INSERT INTO D VALUES (" + std::to_string(id) + ", " + std::to_string(id - 1) + ")");
    ASSERT_GE(last_code_, 0) << id;
  }
  for (const int first : {1, rows - deepest}) {
    refusal_expected_ = true;
    run_sql("DELETE FROM D WHERE ID = " + std::to_string(first));
    refusal_expected_ = false;
    EXPECT_EQ(last_code_, -11047) << first;
    EXPECT_EQ(run_sql("SELECT ID FROM D").size(), std::size_t{rows}) << first;
  }
  run_sql("DELETE FROM D WHERE ID = " + std::to_string(rows - deepest + 1));
  EXPECT_GE(last_code_, 0);
  EXPECT_EQ(run_sql("SELECT ID FROM D").size(), std::size_t{rows - deepest});
}

// An UPDATE computes its new values before it writes them into the row, a varying one at the
// value's own length: the write into the column checks that length against the column's, as
// an INSERT does. A longer value with characters or bytes other than trailing blanks is
// refused and the row is left as it was; one that fits is stored.
TEST_F(ProbeSqlEndToEnd, AnUpdateRefusesAVaryingValueLongerThanItsColumn) {
  ASSERT_NO_FATAL_FAILURE(
      define("CREATE TABLE T6 (K INTEGER PRIMARY KEY, V VARCHAR(5), N NCHAR VARYING(3), B VARBINARY(2), C "
             "CHAR(5))"));
  both("INSERT INTO T6 VALUES (1, 'ab  ', 'ab', X'01', 'ab')");
  run_sql("INSERT INTO T6 VALUES (1, 'ab  ', 'ab', X'01', 'ab')");
  refusal_expected_ = true;
  for (const std::string_view sql : {
           "UPDATE T6 SET V = 'abcdef' WHERE K = 1",
           "UPDATE T6 SET V = V || 'xy' WHERE K = 1",
           "UPDATE T6 SET V = C || 'x'",
           "UPDATE T6 SET N = N || 'xy'",
           "UPDATE T6 SET B = B || X'0203'",
           "UPDATE T6 SET C = V || 'xyzw'",
       }) {
    run_sql(sql);
    EXPECT_EQ(last_code_, -10311) << sql;
  }
  refusal_expected_ = false;
  const std::string_view whole = "SELECT K, V, C FROM T6";
  EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole)));
  for (const std::string_view sql : {
           "UPDATE T6 SET V = V || 'x', N = N || 'y', B = B || X'02'",
           "UPDATE T6 SET V = UPPER(V), C = V",
       }) {
    both(sql);
    run_sql(sql);
    EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << sql;
  }
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test

namespace tavik::testing::ddl_end_to_end_test {
namespace {

// A NULL of a shorter text, national or binary column, moved into the key of a longer
// indexed column, takes every byte of the key as the column's own NULLs do; the read by that
// key, ascending or descending, in a join, an outer join, under IN and beside a range, still
// finds no row, and IS NULL still finds the NULL rows. Equal lengths are their neighbours.
TEST_F(ProbeSqlEndToEnd, AKeyReadWithANullOfAShorterColumnFindsNoRow) {
  for (const std::string_view order : {"", " DESC"}) {
    for (const std::string_view table : {"L", "S"}) {
      const std::string_view size = table == "L" ? "10" : "3";
      const std::string sql = "CREATE TABLE " + std::string(table) + " (K INTEGER PRIMARY KEY, N VARCHAR(" +
                              std::string(size) + "), C CHAR(" + std::string(size) + "), U NVARCHAR(" +
                              std::string(size) + "), B VARBINARY(" + std::string(size) + "))";
      ASSERT_NO_FATAL_FAILURE(define(sql));
    }
    for (const std::string_view column : {"N", "C", "U", "B"}) {
      ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX L" + std::string(column) + " ON L (" +
                                     std::string(column) + std::string(order) + ")"));
    }
    for (const std::string_view insert : {
             "INSERT INTO L VALUES (1, 'one', 'one', 'one', NULL)",
             "INSERT INTO L VALUES (2, NULL, NULL, NULL, NULL)",
             "INSERT INTO L VALUES (3, NULL, NULL, NULL, NULL)",
             "INSERT INTO L VALUES (4, 'zz', 'zz', 'zz', NULL)",
             "INSERT INTO S VALUES (1, 'one', 'one', 'one', NULL)",
             "INSERT INTO S VALUES (5, NULL, NULL, NULL, NULL)",
         }) {
      both(insert);
      run_sql(insert);
    }
    for (const std::string_view sql : {
             "SELECT S.K, L.K FROM S, L WHERE L.N = S.N",
             "SELECT S.K, L.K FROM S, L WHERE L.C = S.C",
             "SELECT S.K, L.K FROM S, L WHERE L.U = S.U",
             "SELECT S.K, L.K FROM S, L WHERE L.B = S.B",
             "SELECT S.K, L.K FROM S, L WHERE L.N > S.N",
             "SELECT S.K, L.K FROM S, L WHERE L.C < S.C",
             "SELECT S.K, L.K FROM S LEFT JOIN L ON L.N = S.N",
             "SELECT S.K, L.K FROM S LEFT JOIN L ON L.C = S.C",
             "SELECT X.K, L.K FROM L X, L WHERE L.N = X.N",
             "SELECT K FROM L WHERE N IN (SELECT N FROM S)",
             "SELECT K FROM L WHERE C = (SELECT C FROM S WHERE K = 5)",
             "SELECT K FROM L WHERE C <= (SELECT C FROM S WHERE K = 5)",
             "SELECT K FROM L WHERE N IS NULL",
             "SELECT K FROM L WHERE C IS NULL",
         }) {
      agree(sql);
    }
    for (const std::string_view drop : {"DROP TABLE L", "DROP TABLE S"})
      ASSERT_NO_FATAL_FAILURE(define(drop));
  }
}

// A view of a UNION inside an outer join reached in more ways: under a correlation name,
// twice in one FROM list, on both sides of two outer joins, in a subquery in an ON condition,
// in a correlated EXISTS and under IN, in a scalar subquery of a select list, beneath a UNION;
// and in the queries of an INSERT ... SELECT, an INSERT's VALUES, an UPDATE's SET and a
// DELETE's WHERE, the table read whole after each.
TEST_F(ProbeSqlEndToEnd, AViewOfAUnionInAnOuterJoinInSubqueriesAndChanges) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW VU (X, Y) AS SELECT A, B FROM T1 UNION SELECT E, D FROM T2"));
  for (const std::string_view sql : {
           "SELECT T3.K, V.X FROM T3 LEFT JOIN VU V ON V.X = T3.K * 10",
           "SELECT A.X, B.X FROM VU A LEFT JOIN VU B ON B.X = A.X + 10",
           "SELECT A.X, T3.K, B.X FROM VU A LEFT JOIN T3 ON T3.K * 10 = A.X LEFT JOIN VU B ON B.X = A.X",
           "SELECT T3.K, T1.ID FROM T3 LEFT JOIN T1 ON T1.ID = T3.K AND T1.A IN (SELECT X FROM VU)",
           "SELECT K FROM T3 WHERE EXISTS (SELECT * FROM VU LEFT JOIN T1 ON T1.A = VU.X WHERE VU.X = T3.K * "
           "10)",
           "SELECT K FROM T3 WHERE K * 10 IN (SELECT VU.X FROM VU LEFT JOIN T1 ON T1.A = VU.X)",
           "SELECT COUNT(*) FROM T3 LEFT JOIN VU ON VU.X = T3.K * 10",
           "SELECT T3.K, (SELECT MAX(VU.X) FROM T1 LEFT JOIN VU ON VU.X = T1.A) FROM T3",
           "SELECT T3.K, VU.X FROM T3 LEFT JOIN VU ON VU.X = T3.K * 10 UNION SELECT 0, X FROM VU",
           "SELECT T1.ID + 400, VU.Y FROM T1 LEFT JOIN VU ON VU.X = T1.A AND VU.Y = 'x'",
       }) {
    agree(sql);
  }
  for (const std::string_view change : {
           "INSERT INTO T3 SELECT T1.ID + 400, VU.Y FROM T1 LEFT JOIN VU ON VU.X = T1.A AND VU.Y = 'x'",
           "INSERT INTO T3 SELECT T1.ID + 500, VU.Y FROM T1 JOIN VU ON VU.X = T1.A AND VU.Y = 'x'",
           "INSERT INTO T3 VALUES (200, (SELECT MAX(VU.Y) FROM T1 LEFT JOIN VU ON VU.X = T1.A))",
           "INSERT INTO T3 VALUES (201, (SELECT MAX(Y) FROM VU))",
           "UPDATE T3 SET NAME = (SELECT MIN(VU.Y) FROM T1 LEFT JOIN VU ON VU.X = T1.A) WHERE K = 1",
           "DELETE FROM T3 WHERE K IN (SELECT T1.ID FROM T1 LEFT JOIN VU ON VU.X = T1.A * 100 WHERE VU.X IS "
           "NULL)",
       }) {
    both(change);
    run_sql(change);
    agree("SELECT K, NAME FROM T3");
  }
}

// An expression of a grouping column over an outer join reads the group's row, not the
// joined row last read (every group showed the last key, and an INSERT of those groups
// ended with -10101): over LEFT and RIGHT joins, in HAVING, with two grouping columns and
// over two outer joins; the bare grouping column and an inner join stay as they were. The
// ordered queries are compared in order, and the INSERTs read the table whole after each.
TEST_F(ProbeSqlEndToEnd, AnExpressionOfTheGroupingColumnOverAnOuterJoin) {
  for (const std::string_view sql : {
           "SELECT T1.ID + 100, MAX(T2.D) FROM T1 LEFT JOIN T2 ON T2.E = T1.A GROUP BY T1.ID",
           "SELECT T1.ID * 2, COUNT(T2.ID), MAX(T2.D) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID",
           "SELECT T1.ID + 100, COUNT(*) FROM T2 RIGHT JOIN T1 ON T2.T1ID = T1.ID GROUP BY T1.ID",
           "SELECT T1.ID + 100, MAX(T2.D) FROM T1 RIGHT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID",
           "SELECT T2.T1ID + 1, COUNT(*) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T2.T1ID",
           "SELECT T1.ID, COUNT(T2.ID) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID "
           "HAVING T1.ID + 100 > 102",
           "SELECT T1.ID + 100, COUNT(T2.ID) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID HAVING "
           "T1.ID * 2 < COUNT(T2.ID) + 3",
           "SELECT T1.A + T1.C, T1.C * 10, COUNT(T2.ID) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID "
           "GROUP BY T1.A, T1.C",
           "SELECT T1.ID + 100, T3.K + 1, COUNT(T2.ID) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID "
           "LEFT JOIN T3 ON T3.K = T1.ID GROUP BY T1.ID, T3.K",
           "SELECT T1.ID, MAX(T2.D) FROM T1 LEFT JOIN T2 ON T2.E = T1.A GROUP BY T1.ID",
           "SELECT T1.ID + 100, MAX(T2.D) FROM T1 JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID",
       }) {
    agree(sql);
  }
  for (const std::string_view sql : {
           "SELECT T1.ID + 100, COUNT(T2.ID) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID GROUP BY T1.ID "
           "ORDER BY 1 DESC",
           "SELECT 10 - T1.ID, MAX(T1.ID) FROM T2 RIGHT JOIN T1 ON T2.T1ID = T1.ID GROUP BY T1.ID ORDER BY 1",
       }) {
    EXPECT_EQ(in_order(run_sql(sql)), in_order(oracle_rows(oracle_, sql))) << sql;
  }
  for (const std::string_view change : {
           "INSERT INTO T3 SELECT T1.ID + 100, MAX(T2.D) FROM T1 LEFT JOIN T2 ON T2.T1ID = T1.ID "
           "GROUP BY T1.ID",
           "INSERT INTO T3 SELECT T1.ID + 200, MAX(T2.D) FROM T2 RIGHT JOIN T1 ON T2.T1ID = T1.ID "
           "GROUP BY T1.ID",
       }) {
    both(change);
    run_sql(change);
    agree("SELECT K, NAME FROM T3");
  }
}

// Subqueries among an INSERT's VALUES beneath CASE, under IN, nested, added together, over a
// view of a UNION and a grouped view, beside `?` parameters and DEFAULT, and in an INSERT
// into a view.
TEST_F(InsertSourcesSqlEndToEnd, SubqueriesAmongInsertedValuesInExpressionsAndViews) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW RU (X) AS SELECT V FROM R UNION SELECT G FROM R"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW RG (G, S) AS SELECT G, SUM(V) FROM R GROUP BY G"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE VIEW WV (ID, V) AS SELECT ID, V FROM W"));
  inserts_agree({
      "INSERT INTO W (ID, V) VALUES (1, CASE WHEN (SELECT MAX(V) FROM R) > 20 THEN (SELECT MIN(V) FROM R) "
      "ELSE 0 END)",
      "INSERT INTO W (ID, V) VALUES (2, CASE WHEN 2 IN (SELECT G FROM R) THEN 1 ELSE 2 END)",
      "INSERT INTO W (ID, V) VALUES (4, (SELECT MAX(V) FROM R WHERE V < (SELECT MAX(V) FROM R)))",
      "INSERT INTO W (ID, V) VALUES (5, (SELECT COUNT(*) FROM R WHERE G IN (SELECT G FROM R WHERE V > 15)))",
      "INSERT INTO W (ID, V) VALUES (8, (SELECT V FROM R WHERE ID = 1) + (SELECT V FROM R WHERE ID = 2))",
      "INSERT INTO W (ID, V) VALUES (9, (SELECT MAX(X) FROM RU))",
      "INSERT INTO W (ID, V) VALUES (10, (SELECT S FROM RG WHERE G = 1))",
      "INSERT INTO W (ID, G, V) VALUES (11, (SELECT MAX(G) FROM R), (SELECT COUNT(*) FROM RU))",
      "INSERT INTO W (ID, V) VALUES (12, COALESCE((SELECT V FROM R WHERE ID = 9), -1))",
      "INSERT INTO W (ID, V) VALUES (14, (SELECT MAX(X.V) FROM R X, R Y WHERE X.G = Y.G AND Y.ID = 3))",
      "INSERT INTO W VALUES (17, NULL, (SELECT MAX(V) FROM R))",
  });
  const struct {
    std::string_view ours;
    std::string_view oracle;  // the same row with the values written in
    Row values;
  } inserts[] = {
      {"INSERT INTO W (ID, V) VALUES (?, (SELECT V FROM R WHERE ID = ?))",
       "INSERT INTO W (ID, V) VALUES (20, (SELECT V FROM R WHERE ID = 2))",
       {20, 2}},
      {"INSERT INTO W (ID, V) VALUES (22, (SELECT V FROM R WHERE ID = ?) + ?)",
       "INSERT INTO W (ID, V) VALUES (22, (SELECT V FROM R WHERE ID = 3) + 1)",
       {3, 1}},
      {"INSERT INTO W (ID, G, V) VALUES (21, DEFAULT, (SELECT MAX(V) FROM R))",
       "INSERT INTO W (ID, G, V) VALUES (21, NULL, (SELECT MAX(V) FROM R))",
       {}},
      {"INSERT INTO WV (ID, V) VALUES (15, (SELECT MAX(V) FROM R))",
       "INSERT INTO W (ID, V) VALUES (15, (SELECT MAX(V) FROM R))",
       {}},
  };
  for (const auto& i : inserts) {
    both(i.oracle);
    run_sql(i.ours, i.values);
  }
  const std::string_view whole = "SELECT ID, G, V FROM W";
  EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole)));
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

// A table of rows with NULLs and equal values, filled before any index or ALTER TABLE.
class DefinitionsSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE P (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(10), C INTEGER)"));
    for (const std::string_view insert :
         {"INSERT INTO P VALUES (1, 10, 'x', 5)", "INSERT INTO P VALUES (2, 10, 'y', NULL)",
          "INSERT INTO P VALUES (3, NULL, 'x', 7)", "INSERT INTO P VALUES (4, 20, NULL, 5)",
          "INSERT INTO P VALUES (5, NULL, 'x', NULL)", "INSERT INTO P VALUES (6, 30, 'z', 9)",
          "INSERT INTO P VALUES (7, 20, 'y', 5)"}) {
      both(insert);
      run_sql(insert);
    }
  }
  void agree(std::string_view sql) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  // Queries that an index on A, on (A, B) or on (B DESC, C) may serve.
  void queries_agree() {
    for (const std::string_view condition :
         {"A = 10", "A > 10", "A IS NULL", "A BETWEEN 10 AND 20", "A IN (10, 30)", "B = 'x'", "B IS NULL",
          "A = 10 AND B = 'y'", "A = 20 AND B IS NULL", "A > 10 AND B = 'y'", "B < 'y' AND C >= 5",
          "NOT (A = 10)"}) {
      agree("SELECT ID, A, B FROM P WHERE " + std::string(condition));
      agree("SELECT COUNT(*), MIN(B), MAX(C) FROM P WHERE " + std::string(condition));
    }
    agree("SELECT MIN(A), MAX(A) FROM P");
    agree("SELECT A, B, COUNT(*) FROM P GROUP BY A, B");
  }
  Compiled definition(std::string_view sql) { return compile(sql, compiler::mode_normal); }
};

// Indexes made over stored rows: a unique index over equal values, or over a column NULL in
// two rows (a unique index does not pass over NULLs), is refused and leaves no name behind;
// a unique index whose rows differ where no column is NULL, and indexes that are not unique,
// serve queries that agree with a full scan's.
TEST_F(DefinitionsSqlEndToEnd, IndexesOverStoredRowsServeQueriesThatAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(queries_agree());
  for (const std::string_view refused :
       {"CREATE UNIQUE INDEX PU ON P (A)", "CREATE UNIQUE INDEX PU ON P (A, C)"}) {
    const Compiled c = definition(refused);
    EXPECT_NE(c.code, compiler::result_done) << refused;
    EXPECT_NE(c.conditions.find("-12591"), std::string::npos) << refused << c.conditions;
  }
  for (const std::string_view index : {"CREATE UNIQUE INDEX PU ON P (B, C)", "CREATE INDEX PA ON P (A)",
                                       "CREATE INDEX PAB ON P (A, B)", "CREATE INDEX PBC ON P (B DESC, C)"}) {
    ASSERT_NO_FATAL_FAILURE(define(index));
  }
  ASSERT_NO_FATAL_FAILURE(queries_agree());
}

// ADD COLUMN on a table this engine run has already written: the table's transaction cache,
// made for the old record length by the first changes, goes with the old rows, so that
// INSERT, UPDATE and DELETE after one ADD COLUMN, and after a second one with an index on
// the table, write rows of the new length; reads, through the index too, agree.
TEST_F(DefinitionsSqlEndToEnd, ChangesAfterAddColumnOnATableWrittenThisRun) {
  const auto change = [&](std::initializer_list<std::string_view> statements) {
    for (const std::string_view sql : statements) {
      both(sql);
      run_sql(sql);
    }
    agree("SELECT * FROM P");
  };
  ASSERT_NO_FATAL_FAILURE(define("ALTER TABLE P ADD COLUMN N INTEGER DEFAULT 7"));
  agree("SELECT * FROM P");
  change({"INSERT INTO P (ID, A) VALUES (20, 1)", "UPDATE P SET N = 3 WHERE ID = 1",
          "DELETE FROM P WHERE ID = 2"});
  ASSERT_NO_FATAL_FAILURE(define("CREATE INDEX PA ON P (A)"));
  ASSERT_NO_FATAL_FAILURE(define("ALTER TABLE P ADD COLUMN M INTEGER DEFAULT 8"));
  agree("SELECT * FROM P");
  change({"INSERT INTO P (ID, A, M) VALUES (21, 10, 4)", "UPDATE P SET A = 11, M = 5 WHERE ID = 3",
          "UPDATE P SET N = N + M WHERE A = 10", "DELETE FROM P WHERE A = 20"});
  ASSERT_NO_FATAL_FAILURE(queries_agree());
  agree("SELECT ID, N, M FROM P WHERE A = 11");
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
namespace tavik::testing::ddl_end_to_end_test {
namespace {

// A table whose columns are NULL in more than one row, and equal only where they are not.
class UniqueOverNullsSqlEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        define("CREATE TABLE Q (ID INTEGER PRIMARY KEY, I INTEGER, V VARCHAR(10), C CHAR(4), D INTEGER)"));
    for (const std::string_view insert :
         {"INSERT INTO Q VALUES (1, NULL, NULL, NULL, 1)", "INSERT INTO Q VALUES (2, NULL, NULL, NULL, 1)",
          "INSERT INTO Q VALUES (3, 3, 'x', 'c', 2)", "INSERT INTO Q VALUES (4, 4, NULL, 'd', 3)"}) {
      both(insert);
      run_sql(insert);
    }
  }
  // `sql` run and refused with `code`.
  void refused(std::string_view sql, std::int32_t code) {
    refusal_expected_ = true;
    run_sql(sql);
    refusal_expected_ = false;
    EXPECT_EQ(last_code_, code) << sql;
  }
};

// ALTER TABLE ADD UNIQUE over stored rows passes over the rows with a NULL in a key column,
// as the constraint does when rows are inserted, over one column or several, fixed or
// varying; equal values refuse it. A unique index over the same NULLs is refused. Once
// added, the constraint refuses an equal value and takes more NULLs.
TEST_F(UniqueOverNullsSqlEndToEnd, AddUniqueOverRowsWithNullsChecksOnlyTheirValues) {
  // SQLite adds no constraint to a table; its unique index passes over NULLs as the
  // constraint does.
  const struct {
    std::string_view sql;
    std::string_view oracle;
  } added[] = {{"ALTER TABLE Q ADD UNIQUE (I)", "CREATE UNIQUE INDEX QI ON Q (I)"},
               {"ALTER TABLE Q ADD UNIQUE (V)", "CREATE UNIQUE INDEX QV ON Q (V)"},
               {"ALTER TABLE Q ADD UNIQUE (C, V)", "CREATE UNIQUE INDEX QCV ON Q (C, V)"}};
  for (const auto& a : added) {
    const Compiled c = compile(a.sql, compiler::mode_normal);
    ASSERT_EQ(c.code, compiler::result_done) << a.sql << c.conditions;
    both(a.oracle);
  }
  const struct {
    std::string_view sql;
    std::string_view code;
  } refusals[] = {{"ALTER TABLE Q ADD UNIQUE (D)", "-12624"}, {"CREATE UNIQUE INDEX QI ON Q (I)", "-12591"}};
  for (const auto& r : refusals) {
    const Compiled c = compile(r.sql, compiler::mode_normal);
    EXPECT_NE(c.code, compiler::result_done) << r.sql;
    EXPECT_NE(c.conditions.find(r.code), std::string::npos) << r.sql << c.conditions;
  }
  refused("INSERT INTO Q VALUES (5, 3, NULL, NULL, 4)", -10110);
  refused("INSERT INTO Q VALUES (5, NULL, 'x', NULL, 4)", -10110);
  for (const std::string_view insert :
       {"INSERT INTO Q VALUES (6, NULL, NULL, NULL, 1)", "INSERT INTO Q VALUES (7, 7, 'y', 'c', 1)"}) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view query :
       {"SELECT * FROM Q", "SELECT ID FROM Q WHERE I IS NULL", "SELECT ID FROM Q WHERE V = 'y'"}) {
    EXPECT_EQ(multiset(run_sql(query)), multiset(oracle_rows(oracle_, query))) << query;
  }
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
