// GRANT and REVOKE, ALTER TABLE and CREATE SCHEMA end to end: each statement compiled from
// its text through the compile driver, its executor running the real catalog operations on
// a booted SYSDB, and what it left read back from the catalog tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/workspace/session_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/executors/end_to_end_catalog_test_support.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/stored_rows_test_support.h"
#include "dictionary/primitives/objects.h"
#include "runtime/text/stored_password.h"
#include "services/sequences/sequences.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing::ddl_statements_test {
namespace {

namespace ex = dictionary::executors;
namespace ct = compiler::testing;
namespace cr = compreaders;

constexpr std::string_view owner = "ADAM";
constexpr std::string_view grantee = "EVE";
constexpr std::string_view administrator = "SYSTEM";
constexpr std::string_view password = "open sesame";
constexpr std::int32_t first_sysid = 1000;
// The catalog's kinds of the objects the tests look for.
constexpr std::int32_t table_kind = ex::catalog_object::base_table, view_kind = ex::catalog_object::view,
                       index_kind = ex::catalog_object::index, constraint_kind = ex::catalog_object::constraint;

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

class DdlStatementsEndToEnd : public WithStoredRows<EndToEndCatalogTest> {
 protected:
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    saved_cost_ = passwords::cost();
    ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
    ASSERT_NO_FATAL_FAILURE(catalog_before_any_object());
    as_ident(administrator);
    for (const std::string_view ident : {owner, grantee}) ASSERT_EQ(create_user(ident), 0) << ident;
    in_work([&] {
      for (const std::string_view privilege : {"TABLE", "IDENT"}) grant(privilege, owner, privilege == "TABLE" ? sysdb : 0);
    });
    as_ident(owner);
    compiler::reset_readers();
    pw(usr_, usr_block::tran_diag_size) = std::numeric_limits<std::int32_t>::max();
    ct::reporting_session = usr_;
    cr::set_ident(usr_, owner);
    ASSERT_EQ(cr::set_path(usr_, {std::string(owner)}), 0);
  }
  void TearDown() override {
    ct::reporting_session = 0;
    passwords::set_cost(saved_cost_);
    DictionaryWorkTest::TearDown();
  }

  // Runs `f` in a dictionary work of its own, committed.
  template <class F>
  void in_work(const F& f) {
    begin();
    next_statement();
    f();
    auto s = status();
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
  }
  // SYSDB's own row, the sequence of new objects' ids and the administrator's privileges.
  void catalog_before_any_object() {
    in_work([&] {
      rows_before_any_object(first_sysid);
      for (const std::string_view privilege : {"IDENT", "DATABANK"}) grant(privilege, administrator, 0);
    });
  }
  // CREATE IDENT name USER with a password and a schema of its name: its result.
  std::int32_t create_user(std::string_view name) {
    begin();
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 2> n{length_of(name), length_of(password)};
    const std::array<std::int32_t, ex::ident_words::words> words{ex::ident_kind::user, 1};
    v82_ddcid3(s.data(), bytes_of(name), &n[0], bytes_of(password), &n[1], words.data());
    const std::int32_t result = s[0];
    std::array<std::int32_t, 2> e{result == 0 ? 0 : 1, usr_};
    ddetr3(e.data());
    return result;
  }

  // dqsqm2 running the statement for the session: its result code, the value it handed
  // back and the conditions it reported.
  struct Compiled {
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::string conditions;
  };
  Compiled compile(std::string_view sql) {
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    const auto length = length_of(sql);
    std::int32_t offset = 0;
    std::array<std::int32_t, compiler::option::words> options{};
    options[compiler::option::mode] = compiler::mode_normal;
    options[compiler::option::session] = usr_;
    std::array<std::int32_t, compiler::result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    Compiled out{r[compiler::result::code], options[compiler::option::value], {}};
    for (const ct::Condition& k : ct::reported(usr_)) out.conditions += " " + std::to_string(k.code) + " '" + k.text + "'";
    if (std::int32_t d = r[compiler::result::descriptor]; d != 0) dgspc2_c(dbdyn2, &d, 0);
    if (std::int32_t e = r[compiler::result::entry]; e != 0) dsdsh2(&e);
    return out;
  }
  void done(const std::string& sql) {
    const Compiled c = compile(sql);
    EXPECT_EQ(c.code, compiler::result_done) << sql << c.conditions;
    EXPECT_TRUE(c.conditions.empty()) << sql << c.conditions;
  }

  // The object of that schema, name and kind; 0 when there is none.
  std::int32_t id_of(std::string_view schema, std::string_view name, std::int32_t kind) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), kind);
    end();
    return s[0] == 0 ? id : 0;
  }
  std::optional<std::vector<Value>> row(std::string_view table, std::initializer_list<Named> key,
                                        std::initializer_list<Named> like) {
    begin();
    next_statement();
    auto values = read(table, key, like);
    end();
    return values;
  }

  std::int32_t saved_cost_ = 0;
};

TEST_F(DdlStatementsEndToEnd, AColumnPrivilegeIsGrantedAndRevoked) {
  done("CREATE TABLE T (K INTEGER PRIMARY KEY, C1 INTEGER, C2 INTEGER)");
  const std::int32_t t = id_of(owner, "T", table_kind);
  ASSERT_NE(t, 0);
  const auto column_privilege = [&] {
    return row("COLUMN_PRIVILEGES",
               {{"TABLE_SYSID", t}, {"COLUMN_NAME", "C1"}, {"PRIVILEGE_TYPE", "UPDATE"}, {"GRANTEE", "EVE"},
                {"GRANTOR", "ADAM"}},
               {{"IS_GRANTABLE", ""}});
  };
  const auto table_privilege = [&] {
    return row("TABLE_PRIVILEGES", {{"TABLE_SYSID", t}, {"PRIVILEGE_TYPE", "UPDATE"}, {"GRANTEE", "EVE"}, {"GRANTOR", "ADAM"}},
               {{"ALL_COLUMNS", ""}});
  };
  done("GRANT UPDATE (C1) ON T TO EVE");
  EXPECT_EQ(column_privilege(), std::vector<Value>{"NO"});
  EXPECT_TRUE(table_privilege().has_value());
  done("REVOKE UPDATE (C1) ON T FROM EVE");
  EXPECT_FALSE(column_privilege().has_value());
  EXPECT_FALSE(table_privilege().has_value());
}

// ALTER TABLE on a table of 1,000 rows, each statement committed: the rows read back through
// the row layer in the layout the statement gave them, in key order. The table has two
// CHARACTER(4) columns (5 bytes stored) and loses its primary key to the internal key of
// 12 bytes, which comes back in front of the record, before a new key is added.
TEST_F(DdlStatementsEndToEnd, AlterTableConvertsAThousandStoredRows) {
  using Row = std::vector<std::uint8_t>;
  constexpr std::int32_t width = 5;
  constexpr std::int32_t internal = 12;
  constexpr int count = 1000;
  const auto field = [](std::string_view text) {
    Row f(width, ' ');
    f[0] = 0;
    std::copy(text.begin(), text.end(), f.begin() + 1);
    return f;
  };
  const auto key_of = [](int i) {
    std::string k = std::to_string(i);
    return std::string(4 - k.size(), '0') + k;
  };
  const auto expected = [&](const std::vector<std::string_view>& columns) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row r;
      for (const std::string_view c : columns) {
        const Row f = field(c == "K" ? key_of(i) : c == "A" ? "a" + std::to_string(i % 10) : std::string(c));
        r.insert(r.end(), f.begin(), f.end());
      }
      rows.push_back(r);
    }
    return rows;
  };
  // The rows behind a generated key, which every row has its own of.
  const auto behind_generated_keys = [&](std::vector<Row> rows) {
    std::vector<Row> keys;
    for (Row& r : rows) {
      keys.emplace_back(r.begin(), r.begin() + internal);
      r.erase(r.begin(), r.begin() + internal);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a generated key twice";
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  done("CREATE TABLE T (K CHARACTER(4) PRIMARY KEY, A CHARACTER(4))");
  const std::int32_t t = id_of(owner, "T", table_kind);
  ASSERT_NE(t, 0);
  std::vector<std::vector<std::string>> inserted;
  for (int i = 0; i < count; ++i) inserted.push_back({key_of(i), "a" + std::to_string(i % 10)});
  const std::vector<std::int32_t> statuses = insert_rows(t, inserted);
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 0), count);

  done("ALTER TABLE T ADD COLUMN B CHARACTER(4) DEFAULT 'bb'");
  EXPECT_EQ(read_rows(t, width, 3 * width), expected({"K", "A", "bb"}));

  done("ALTER TABLE T DROP A RESTRICT");
  EXPECT_EQ(read_rows(t, width, 2 * width), expected({"K", "bb"}));

  done("ALTER TABLE T DROP CONSTRAINT SQL_PRIMARY_KEY_" + std::to_string(t + 1));
  EXPECT_EQ(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", "TAVIK_ROWID"}}, {{"INTERNAL_OFFSET", 0}}),
            std::vector<Value>{0});
  EXPECT_EQ(behind_generated_keys(read_rows(t, internal, internal + 2 * width)), expected({"K", "bb"}));

  done("ALTER TABLE T ADD PRIMARY KEY (K)");
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", "TAVIK_ROWID"}}, {{"INTERNAL_OFFSET", 0}}));
  EXPECT_EQ(read_rows(t, width, 2 * width), expected({"K", "bb"}));
}

// More ALTER TABLE statements on 1,000 stored rows, each committed: a column's type widens,
// a foreign key over an existing column is checked against every row, a refused statement
// that had already extended the rows leaves the table as it was, and a column whose default
// is a sequence's next value gives every row its own value, the sequence free afterwards.
TEST_F(DdlStatementsEndToEnd, AlterTableTypesReferencesAndSequencesOnAThousandRows) {
  using Row = std::vector<std::uint8_t>;
  constexpr int count = 1000;
  constexpr std::int32_t sequence_kind = 14;
  const auto field = [](std::string_view text, std::size_t width) {
    Row f(width + 1, ' ');
    f[0] = 0;
    std::copy(text.begin(), text.end(), f.begin() + 1);
    return f;
  };
  const auto number = [](std::int32_t n) {
    Row b(7);
    const std::array<std::int32_t, 3> desc{0, 10, 0};
    std::int32_t st = 0;
    mdrcxi_c(&st, b.data(), desc.data(), n);
    return b;
  };
  const auto key_of = [](int i) {
    std::string k = std::to_string(i);
    return std::string(4 - k.size(), '0') + k;
  };
  // Every row: K, A and B, B `b_width` characters wide, then the sequence's value when given.
  const auto expected = [&](std::size_t b_width, bool sequence) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row r = field(key_of(i), 4);
      for (const Row& f : {field("a" + std::to_string(i % 10), 4), field("b", b_width)}) r.insert(r.end(), f.begin(), f.end());
      if (sequence) {
        const Row n = number(i + 1);
        r.insert(r.end(), n.begin(), n.end());
      }
      rows.push_back(r);
    }
    return rows;
  };

  done("CREATE TABLE P (K CHARACTER(4) PRIMARY KEY)");
  done("CREATE TABLE T (K CHARACTER(4) PRIMARY KEY, A CHARACTER(4), B CHARACTER(4))");
  done("CREATE SEQUENCE Q");
  const std::int32_t p = id_of(owner, "P", table_kind);
  const std::int32_t t = id_of(owner, "T", table_kind);
  const std::int32_t q = id_of(owner, "Q", sequence_kind);
  ASSERT_NE(p, 0);
  ASSERT_NE(t, 0);
  ASSERT_NE(q, 0);
  std::vector<std::vector<std::string>> keys;
  for (int i = 0; i < 10; ++i) keys.push_back({"a" + std::to_string(i)});
  ASSERT_EQ(insert_rows(p, keys), std::vector<std::int32_t>(keys.size(), 0));
  std::vector<std::vector<std::string>> inserted;
  for (int i = 0; i < count; ++i) inserted.push_back({key_of(i), "a" + std::to_string(i % 10), "b"});
  const std::vector<std::int32_t> statuses = insert_rows(t, inserted);
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 0), count);

  done("ALTER TABLE T ALTER COLUMN B CHARACTER(6)");
  EXPECT_EQ(read_rows(t, 5, 17), expected(6, false));

  done("ALTER TABLE T ADD CONSTRAINT TP FOREIGN KEY (A) REFERENCES P");
  const std::int32_t fk = id_of(owner, "TP", constraint_kind);
  ASSERT_NE(fk, 0);
  EXPECT_EQ(row("REFER_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", fk}}, {{"UNIQUE_TABLE_SYSID", 0}}),
            std::vector<Value>{p});
  EXPECT_EQ(read_rows(t, 5, 17), expected(6, false));

  // No row of P has the key 'zz': the column's rows are refused after they were extended.
  const Compiled refused = compile("ALTER TABLE T ADD COLUMN R CHARACTER(4) DEFAULT 'zz' REFERENCES P");
  EXPECT_NE(refused.code, compiler::result_done);
  EXPECT_NE(refused.conditions, "");
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", "R"}}, {{"ORDINAL_POSITION", 0}}));
  EXPECT_EQ(read_rows(t, 5, 17), expected(6, false)) << "the rows as they were";

  done("ALTER TABLE T ADD COLUMN S INTEGER DEFAULT NEXT_VALUE OF Q");
  EXPECT_EQ(read_rows(t, 5, 24), expected(6, true));
  std::array<std::int32_t, 2> record{0, usr_};
  std::int32_t next = 0;
  dssequencevalue3_c(record.data(), q, 1, &next);
  EXPECT_EQ(record[0], 0) << "the sequence is not locked";
  EXPECT_EQ(next, count + 1);
}

// A foreign key that refers to a UNIQUE key (not the primary key) of a table with rows: the
// stored rows, or the default an added column gives them, are checked through the key's
// index. A row without its referenced row, or a default no referenced row holds, refuses the
// statement and leaves the table as it was; rows that all match give the key.
TEST_F(DdlStatementsEndToEnd, AForeignKeyOnAUniqueKeyIsCheckedThroughItsIndex) {
  using Row = std::vector<std::uint8_t>;
  constexpr std::size_t fk_width = 5;
  // The refusal of a foreign key that stored rows, or a default, do not satisfy.
  constexpr std::int32_t rows_fail_the_key = -12625;
  const auto stored = [](const std::vector<std::vector<std::string_view>>& rows) {
    std::vector<Row> out;
    for (const auto& columns : rows) {
      Row r;
      for (const std::string_view c : columns) {
        Row f(fk_width, ' ');
        f[0] = 0;
        std::copy(c.begin(), c.end(), f.begin() + 1);
        r.insert(r.end(), f.begin(), f.end());
      }
      out.push_back(r);
    }
    return out;
  };
  done("CREATE TABLE P (K CHARACTER(4) PRIMARY KEY, U CHARACTER(4) CONSTRAINT PU UNIQUE)");
  done("CREATE TABLE T (K CHARACTER(4) PRIMARY KEY, A CHARACTER(4))");
  done("CREATE TABLE D (K CHARACTER(4) PRIMARY KEY, A CHARACTER(4))");
  const std::int32_t p = id_of(owner, "P", table_kind);
  const std::int32_t t = id_of(owner, "T", table_kind);
  const std::int32_t d = id_of(owner, "D", table_kind);
  ASSERT_NE(p, 0);
  ASSERT_NE(t, 0);
  ASSERT_NE(d, 0);
  const std::int32_t pu = id_of(owner, "PU", constraint_kind);
  ASSERT_NE(pu, 0);
  ASSERT_EQ(insert_rows(p, {{"p1", "u1"}, {"p2", "u2"}}), (std::vector<std::int32_t>{0, 0}));
  ASSERT_EQ(insert_rows(t, {{"t1", "u1"}, {"t2", "u2"}, {"t3", "u2"}}), (std::vector<std::int32_t>{0, 0, 0}));
  ASSERT_EQ(insert_rows(d, {{"d1", "u1"}, {"d2", "u9"}}), (std::vector<std::int32_t>{0, 0}));

  struct Case {
    std::string sql;
    std::int32_t table;
    std::string_view constraint;  // the foreign key's name, empty for a column's key
    std::vector<std::vector<std::string_view>> rows_after;
    bool taken;
  };
  const std::vector<Case> cases{
      {"ALTER TABLE D ADD CONSTRAINT DU FOREIGN KEY (A) REFERENCES P (U)", d, "DU",
       {{"d1", "u1"}, {"d2", "u9"}}, false},
      {"ALTER TABLE T ADD COLUMN R CHARACTER(4) DEFAULT 'u9' REFERENCES P (U)", t, "",
       {{"t1", "u1"}, {"t2", "u2"}, {"t3", "u2"}}, false},
      {"ALTER TABLE T ADD CONSTRAINT TU FOREIGN KEY (A) REFERENCES P (U)", t, "TU",
       {{"t1", "u1"}, {"t2", "u2"}, {"t3", "u2"}}, true},
      {"ALTER TABLE T ADD COLUMN R CHARACTER(4) DEFAULT 'u2' REFERENCES P (U)", t, "",
       {{"t1", "u1", "u2"}, {"t2", "u2", "u2"}, {"t3", "u2", "u2"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const Compiled run = compile(c.sql);
    EXPECT_EQ(run.code == compiler::result_done && run.conditions.empty(), c.taken) << run.conditions;
    EXPECT_EQ(run.conditions.find(std::to_string(rows_fail_the_key)) != std::string::npos, !c.taken)
        << run.conditions;
    const auto record_length = static_cast<std::int32_t>(fk_width * c.rows_after.front().size());
    EXPECT_EQ(read_rows(c.table, fk_width, record_length), stored(c.rows_after));
    std::int32_t key = 0;
    if (!c.constraint.empty()) {
      key = id_of(owner, c.constraint, constraint_kind);
      EXPECT_EQ(key != 0, c.taken);
    } else {
      EXPECT_EQ(row("COLUMNS", {{"TABLE_SYSID", c.table}, {"COLUMN_NAME", "R"}}, {{"ORDINAL_POSITION", 0}})
                    .has_value(),
                c.taken);
    }
    if (key != 0) {
      EXPECT_EQ(row("REFER_CONSTRAINTS", {{"TABLE_SYSID", c.table}, {"CONSTRAINT_SYSID", key}},
                    {{"UNIQUE_TABLE_SYSID", 0}, {"UNIQUE_CONST_SYSID", 0}}),
                (std::vector<Value>{p, pu}));
    }
  }
}

// A constraint named in CREATE TABLE, written on its column or as a table element, is found
// under its name (a schema written before it is the table's, not part of the name), with its
// kind, and ALTER TABLE drops it by that name.
TEST_F(DdlStatementsEndToEnd, NamedConstraintsKeepTheirNamesAndAreDroppedByThem) {
  done("CREATE TABLE Q (K INTEGER PRIMARY KEY)");
  const struct {
    std::string_view table;
    std::string sql;
  } tables[] = {
      {"P", "CREATE TABLE P (K INTEGER CONSTRAINT PK PRIMARY KEY, U CHARACTER(4) CONSTRAINT PU UNIQUE, "
            "C INTEGER CONSTRAINT PC CHECK (C > 0), R INTEGER CONSTRAINT PR REFERENCES Q)"},
      {"W", "CREATE TABLE W (K INTEGER, U CHARACTER(4), C INTEGER, R INTEGER, CONSTRAINT WK PRIMARY KEY (K), "
            "CONSTRAINT ADAM.WU UNIQUE (U), CONSTRAINT WC CHECK (C > 0), CONSTRAINT WR FOREIGN KEY (R) REFERENCES Q)"},
  };
  // Dropped in this order: the primary key last, once nothing else stands on the table.
  const struct {
    std::string_view suffix;
    std::string_view type;
  } kinds[] = {{"R", "FOREIGN KEY"}, {"C", "CHECK"}, {"U", "UNIQUE"}, {"K", "PRIMARY KEY"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.sql);
    done(t.sql);
    const std::int32_t table = id_of(owner, t.table, table_kind);
    ASSERT_NE(table, 0);
    const auto listed = [&](std::string_view type, std::int32_t id) {
      return row("TABLE_CONSTRAINTS",
                 {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", std::string(type)}, {"CONSTRAINT_SYSID", id}},
                 {{"CONSTRAINT_SYSID", 0}})
          .has_value();
    };
    for (const auto& k : kinds) {
      const std::string name = std::string(t.table) + std::string(k.suffix);
      SCOPED_TRACE(name);
      const std::int32_t id = id_of(owner, name, constraint_kind);
      ASSERT_NE(id, 0);
      EXPECT_TRUE(listed(k.type, id));
      done("ALTER TABLE " + std::string(t.table) + " DROP CONSTRAINT " + name);
      EXPECT_EQ(id_of(owner, name, constraint_kind), 0);
      EXPECT_FALSE(listed(k.type, id));
    }
  }
}

// A check written in the statement is handed back with the table's id and the dictionary
// work left open; the test plays the caller that checks the rows and ends the work.
TEST_F(DdlStatementsEndToEnd, AnAddedCheckIsHandedBackAndThenEnded) {
  done("CREATE TABLE T (K INTEGER PRIMARY KEY)");
  const std::int32_t t = id_of(owner, "T", table_kind);
  ASSERT_NE(t, 0);
  const Compiled c = compile("ALTER TABLE T ADD CONSTRAINT POSITIVE CHECK (K > 0)");
  EXPECT_EQ(c.code, compiler::result_hand_back) << c.conditions;
  EXPECT_EQ(c.value, t);
  auto s = status();
  ddetr3(s.data());
  EXPECT_EQ(s[0], 0);
  const std::int32_t check = id_of(owner, "POSITIVE", constraint_kind);
  EXPECT_NE(check, 0);
  if (check != 0) {
    EXPECT_TRUE(row("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", check}}, {{"CONSTRAINT_SYSID", 0}}));
  }

  done("ALTER TABLE T ADD COLUMN V INTEGER DEFAULT 7");
  EXPECT_EQ(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", "V"}}, {{"ORDINAL_POSITION", 0}}),
            std::vector<Value>{2});
}

TEST_F(DdlStatementsEndToEnd, ASchemaAndItsBodyCommitTogetherOrNotAtAll) {
  done("CREATE SCHEMA S "
       "CREATE INDEX TX ON T (K) "
       "CREATE VIEW V2 AS SELECT K FROM V1 "
       "CREATE TABLE T (K INTEGER PRIMARY KEY) "
       "CREATE VIEW V1 AS SELECT K FROM T "
       "GRANT SELECT ON T TO EVE");
  const std::int32_t t = id_of("S", "T", table_kind);
  EXPECT_NE(t, 0);
  EXPECT_NE(id_of("S", "TX", index_kind), 0);
  // V2 reads T's column through V1: its column mapping names the base table's column.
  const std::int32_t v2 = id_of("S", "V2", view_kind);
  EXPECT_NE(id_of("S", "V1", view_kind), 0);
  ASSERT_NE(v2, 0);
  EXPECT_EQ(row("LEVEL2_VIEWCOL", {{"VTABID", v2}, {"VCOLNO", 1}}, {{"BTABID", 0}, {"BCOLNO", 0}}),
            (std::vector<Value>{t, 1}));
  EXPECT_TRUE(row("TABLE_PRIVILEGES", {{"TABLE_SYSID", t}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", "EVE"}, {"GRANTOR", "ADAM"}},
                  {{"ALL_COLUMNS", ""}}));

  // The last statement of the body names an ident that does not exist.
  const Compiled failed = compile("CREATE SCHEMA R CREATE TABLE U (K INTEGER PRIMARY KEY) GRANT SELECT ON U TO NOBODY");
  EXPECT_NE(failed.conditions, "");
  EXPECT_EQ(id_of("R", "U", table_kind), 0);
}

TEST_F(DdlStatementsEndToEnd, UpdateStatisticsWritesTheTablesFigures) {
  done("CREATE TABLE T (K INTEGER PRIMARY KEY)");
  const std::int32_t t = id_of(owner, "T", table_kind);
  ASSERT_NE(t, 0);
  const auto figures = [&] { return row("TABLES", {{"TABLE_SYSID", t}}, {{"TABLE_CARD", 0}}); };
  const auto before = figures();
  done("UPDATE STATISTICS FOR TABLE T");
  const auto after = figures();
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(before, after);
  EXPECT_EQ(*after, std::vector<Value>{0});
}

}  // namespace
}  // namespace tavik::testing::ddl_statements_test
