// The SQL front end over the real catalog, end to end: a SYSDB booted and the engine given
// its normal start; a schema of three tables (ORDERS with a foreign key to CUSTOMERS), a
// view with its stored tree, a domain with a check and the privilege rows written in
// dictionary work, by the catalog row primitives where the DDL executors have one for the row
// and through the row layer otherwise; statements compiled by dqsqm2 (mode 5) through the
// catalog's own readers; and the rows of the tables written and read through the row layer
// after the table definition lookup (dsltd2) described the tables from their catalog rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/parser/tree_dump_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/stored_trees.h"
#include "compiler/front/workspace/session_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/compreaders/reader_support.h"
#include "dictionary/images/thread_images_fixture.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/views.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::testing {
namespace {

namespace cr = compreaders;
namespace ct = compiler::testing;
namespace rows = catalog_rows;
using rows::Record;

// The schema's tables in the catalog definition's own terms, from which both their catalog
// rows and the layouts of the fixture's row statements come. The numbers are placeholders:
// each table and constraint takes `first_id` plus its number.
constexpr std::string_view shop_tables = R"(
table 1 CUSTOMERS
  ID INTEGER NOT NULL
  NAME CHARACTER(20)
  primary key 2 (ID)
end
table 3 ORDERS
  ID INTEGER NOT NULL
  CUSTOMER INTEGER
  AMOUNT INTEGER
  primary key 4 (ID)
  index 5 (CUSTOMER)
end
table 6 PRODUCTS
  ID INTEGER NOT NULL
  LABEL CHARACTER(10)
  primary key 7 (ID)
end
)";
constexpr std::int32_t first_id = 7000;
constexpr std::int32_t customers = first_id + 1, orders = first_id + 3, products = first_id + 6;
constexpr std::int32_t customers_key = first_id + 2, orders_key = first_id + 4;
constexpr std::int32_t orders_customer = first_id + 5;  // the foreign key and its index table
constexpr std::int32_t shop = first_id + 10, big_orders = first_id + 11, money = first_id + 12;
constexpr std::int32_t money_check = first_id + 13;
constexpr std::string_view owner = "OWNER";
constexpr std::string_view view_query = "SELECT ID, AMOUNT FROM ORDERS WHERE AMOUNT > 100";
// The callers' code numbers of the primitives: object kinds, table kinds, privileges.
constexpr std::int32_t domain_object = 2, base_table_object = 6, view_object = 7, schema_object = 15;
constexpr std::int32_t base_table_kind = 1, view_kind = 2;
constexpr std::int32_t select_privilege = 1, references_privilege = 5;
constexpr std::int32_t parent_missing = -10105;  // the row layer's refusal of a foreign key

// A compilation's outcome: dqsqm2's result code and statement type, and the conditions the
// session's diagnostics area received.
struct Compiled {
  std::int32_t code = 0;
  std::int32_t type = 0;
  std::vector<ct::Condition> conditions;
};

class CatalogEndToEnd : public DictionaryWorkTest {
 protected:
  // The catalog tables the compilers' readers name, beside those the fixture describes.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> out{sysid_of("OBJECT_OBJECT_USE")};  // the view's use of ORDERS
    for (const auto& list : {std::span<const std::int32_t>(rows::catalog_tables),
                             std::span<const std::int32_t>(rows::compiler_reader_tables)}) {
      for (const std::int32_t t : list) {
        if (t != rows::objects && t != rows::databanks && t != rows::usage_privileges && t != rows::sequences)
          out.push_back(t);
      }
    }
    return out;
  }

  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(add_shop_tables());
    compiler::reset_readers();
    namespace ub = exec::usr_block;
    pw(usr_, ub::tran_diag_size) = std::numeric_limits<std::int32_t>::max();
    ct::reporting_session = usr_;
    cr::set_ident(usr_, owner);
    ASSERT_EQ(cr::set_path(usr_, {"SHOP"}), 0);

    // CREATE TABLE and CREATE DOMAIN, as one dictionary work.
    begin();
    ASSERT_NO_FATAL_FAILURE(write_schema());
    end();
    // CREATE VIEW: its tree is the analysed query over the committed tables.
    const std::vector<std::uint8_t> view_tree =
        ct::view_image(usr_, "CREATE VIEW BIG_ORDERS (ID, AMOUNT) AS " + std::string(view_query));
    ASSERT_FALSE(view_tree.empty()) << conditions();
    begin();
    ASSERT_NO_FATAL_FAILURE(write_view(view_tree));
    end();
  }
  void TearDown() override {
    ct::reporting_session = 0;
    DictionaryWorkTest::TearDown();
  }

  // The schema's tables join the fixture's catalog definition, and their B-trees (with the
  // foreign key's index table) are made in SYSDB.
  void add_shop_tables() {
    catgen::Catalog shop_catalog = catgen::read_catalog(shop_tables, "shop.cat");
    for (catgen::Table& t : shop_catalog.tables) {
      t.sysid += first_id;
      t.primary_key.sysid += first_id;
      for (catgen::Constraint& k : t.indexes) k.sysid += first_id;
      ASSERT_NO_FATAL_FAILURE(make_btree(t.sysid, ordinary_table, t.key_length, t.record_length));
      for (const catgen::Constraint& k : t.indexes) {
        const catgen::IndexLayout x = catgen::index_layout(t, k);
        ASSERT_NO_FATAL_FAILURE(make_btree(k.sysid, index_table, x.key_length, x.record_length));
      }
      catalog_.tables.push_back(t);
    }
  }
  static void make_btree(std::int32_t id, std::int32_t type, std::int32_t key_length, std::int32_t record_length) {
    const auto made = kernel::testing::create_table(sysdb, type, id, key_length, record_length);
    ASSERT_EQ(made.status, 0) << id;
    kernel::testing::close_table(made.entry, id);
  }
  static constexpr std::int32_t ordinary_table = 11;
  static constexpr std::int32_t index_table = 21;

  const catgen::Table& shop_table(std::int32_t id) const {
    return *std::ranges::find(catalog_.tables, id, &catgen::Table::sysid);
  }

  // The catalog rows of CREATE SCHEMA, the three CREATE TABLEs with their creator's
  // privileges, CREATE DOMAIN MONEY with its check and a grant of SELECT on PRODUCTS to
  // PUBLIC.
  void write_schema() {
    // The SCHEMA object's OBJECT_SCHEMA is the schema's owner.
    insert_object(owner, "SHOP", schema_object, shop);
    for (const std::int32_t id : {customers, orders, products}) {
      const catgen::Table& t = shop_table(id);
      insert_object("SHOP", t.name, base_table_object, id);
      insert_table(id, base_table_kind, static_cast<std::int32_t>(t.columns.size()), t.record_length);
      std::int32_t position = 0;
      for (const catgen::Column& c : t.columns) {
        write(column_row(id, c, ++position, id == orders && c.name == "AMOUNT" ? money : 0));
      }
      Record key = rows::constraint(id, "PRIMARY KEY", t.primary_key.sysid, 1, t.key_length);
      key.number("CONSTRAINT_RECCOLS", position).number("CONSTRAINT_RECLEN", t.record_length);
      write(key.number("DATABANK_SYSID", sysdb).text("IS_CONSISTENT", "YES"));
      write(rows::key_column(id, t.primary_key.sysid, 1, "ID", "PRIMARY KEY", "YES"));
      creator_privileges(id);
    }
    // ORDERS.CUSTOMER REFERENCES CUSTOMERS, kept in the index table of the foreign key.
    const catgen::Table& o = shop_table(orders);
    const catgen::IndexLayout fk = catgen::index_layout(o, o.indexes.front());
    Record foreign = rows::constraint(orders, "FOREIGN KEY", orders_customer, 1, fk.key_length);
    foreign.number("CONSTRAINT_RECCOLS", 2).number("CONSTRAINT_RECLEN", fk.record_length);
    write(foreign.number("DATABANK_SYSID", sysdb).text("IS_CONSISTENT", "YES"));
    write(rows::key_column(orders, orders_customer, 1, "CUSTOMER", "FOREIGN KEY"));
    write("REFER_CONSTRAINTS", {{"TABLE_SYSID", orders},
                                {"CONSTRAINT_SYSID", orders_customer},
                                {"UNIQUE_TABLE_SYSID", customers},
                                {"UNIQUE_CONST_SYSID", customers_key},
                                {"MATCH_OPTION", "NONE"},
                                {"UPDATE_RULE", "NO ACTION"},
                                {"DELETE_RULE", "NO ACTION"}});
    // CREATE DOMAIN MONEY INTEGER CHECK (VALUE >= 0): its check stored in violation form.
    insert_object("SHOP", "MONEY", domain_object, money);
    Record domain(rows::domains);
    domain.number("DOMAIN_SYSID", money).text("DATA_TYPE", "INTEGER").number("NUMERIC_PRECISION", 10);
    domain.number("NUMERIC_SCALE", 0).number("INTERNAL_LENGTH", 7).text("ANY_CONSTRAINT", "YES");
    write(domain);
    write(usage(money, "DOMAIN", owner, "_SYSTEM"));
    write(Record(rows::domain_constraints).number("DOMAIN_SYSID", money).number("CONSTRAINT_SYSID", money_check));
    write(Record(rows::check_constraints).number("CONSTRAINT_SYSID", money_check));
    const std::vector<std::uint8_t> check = ct::domain_check_image(usr_, "SELECT * FROM ORDERS WHERE VALUE < 0");
    ASSERT_FALSE(check.empty()) << conditions();
    write(rows::stored_tree(money_check, compiler::stored::tree_version, check));
    grant(products, select_privilege, "PUBLIC", owner, false);
  }

  // The catalog rows of CREATE VIEW BIG_ORDERS with its stored tree.
  void write_view(const std::vector<std::uint8_t>& tree) {
    insert_object("SHOP", "BIG_ORDERS", view_object, big_orders);
    insert_table(big_orders, view_kind, 2, 14);
    std::int32_t position = 0;
    for (const std::string_view name : {"ID", "AMOUNT"}) {
      const catgen::Column& c = *std::ranges::find(shop_table(orders).columns, name, &catgen::Column::name);
      write(column_row(big_orders, c, ++position, name == "AMOUNT" ? money : 0));
    }
    std::string definition;  // national, three bytes a character
    for (const char ch : view_query) definition += std::string{'\0', '\0', ch};
    auto s = status();
    constexpr std::string_view check_option = "NONE";
    ddivw1_c(s.data(), big_orders, bytes_of(check_option), length_of(check_option), 1, 0, bytes_of(definition),
             length_of(view_query));
    EXPECT_EQ(s[0], 0) << "VIEWS";
    s = status();
    std::int32_t used_kind = 0, level2 = 0;
    ddivd1_c(s.data(), big_orders, orders, &used_kind, &level2);
    EXPECT_EQ(s[0], 0) << "the view's use of ORDERS";
    write(rows::stored_tree(big_orders, compiler::stored::tree_version, tree));
    creator_privileges(big_orders);
  }

  static const std::uint8_t* bytes_of(std::string_view s) { return pr::as_bytes(s).data(); }
  static std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  // The OBJECTS row of a new object of an object kind.
  void insert_object(std::string_view schema, std::string_view name, std::int32_t kind, std::int32_t id) {
    auto s = status();
    ddiob1_c(s.data(), bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), kind, id);
    EXPECT_EQ(s[0], 0) << name;
  }
  // The TABLES row of a new base table or view in SYSDB, not approved for Level 2.
  void insert_table(std::int32_t id, std::int32_t kind, std::int32_t columns, std::int32_t record_length) {
    namespace nt = pr::records::new_table;
    std::array<std::int32_t, nt::words> r{};
    r[nt::id] = id;
    r[nt::kind] = kind;
    r[nt::columns] = columns;
    r[nt::record_length] = record_length;
    r[nt::databank] = sysdb;
    auto s = status();
    dditb1(s.data(), r.data());
    EXPECT_EQ(s[0], 0) << id;
  }
  // A privilege on a whole table.
  void grant(std::int32_t table, std::int32_t privilege, std::string_view grantee, std::string_view grantor,
             bool grantable) {
    namespace tg = pr::table_grant;
    std::array<std::int32_t, tg::words> r{};
    r[tg::table] = table;
    r[tg::privilege] = privilege;
    r[tg::grantee_length] = length_of(grantee);
    r[tg::grantor_length] = length_of(grantor);
    r[tg::grantable] = grantable ? 1 : 0;
    r[tg::on_table] = 1;
    auto s = status();
    dditp1(s.data(), r.data(), bytes_of(grantee), bytes_of(grantor));
    EXPECT_EQ(s[0], 0) << table << " " << privilege << " " << grantee;
  }
  // What creating a table or view gives its creator: SELECT to REFERENCES, grantable, from
  // the system.
  void creator_privileges(std::int32_t table) {
    for (std::int32_t k = select_privilege; k <= references_privilege; ++k) grant(table, k, owner, "SYSTEM", true);
  }
  // A COLUMNS row of a column of the catalog definition's types INTEGER and CHARACTER(n).
  static Record column_row(std::int32_t table, const catgen::Column& c, std::int32_t position,
                           std::int32_t domain) {
    Record r(rows::columns);
    r.number("TABLE_SYSID", table).text("COLUMN_NAME", c.name).number("ORDINAL_POSITION", position);
    r.text("DATA_TYPE", c.type);
    if (c.type == "INTEGER") {
      r.number("NUMERIC_PRECISION", c.length).number("NUMERIC_SCALE", 0);
    } else {
      r.number("CHAR_MAX_LENGTH", c.length).number("COLLATION_SYSID", 0);
    }
    r.text("IS_NULLABLE", c.nullable ? "YES" : "NO").text("IS_UPDATABLE", "YES");
    r.number("INTERNAL_OFFSET", c.offset).number("INTERNAL_LENGTH", c.internal_length);
    if (domain != 0) r.number("DOMAIN_SYSID", domain);
    return r;
  }
  static Record usage(std::int32_t object, std::string_view type, std::string_view grantee,
                      std::string_view grantor) {
    Record r(rows::usage_privileges);
    r.number("OBJECT_SYSID", object).text("OBJECT_PRIVILEGE", type).text("GRANTEE", grantee);
    return r.text("GRANTOR", grantor);
  }

  // dqsqm2 in mode 5 for the thread's session as `ident`.
  Compiled compile(std::string_view sql, std::string_view ident = owner) {
    cr::set_ident(usr_, ident);
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;  // three bytes a character
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    const auto length = static_cast<std::int32_t>(sql.size());
    std::int32_t offset = 0;
    std::array<std::int32_t, compiler::option::words> options{};
    options[compiler::option::mode] = compiler::mode_analyse_only;
    options[compiler::option::session] = usr_;
    std::array<std::int32_t, compiler::result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    Compiled out{r[compiler::result::code], r[compiler::result::type], ct::reported(usr_)};
    if (std::int32_t d = r[compiler::result::descriptor]; d != 0) dgspc2_c(dbdyn2, &d, 0);
    if (std::int32_t e = r[compiler::result::entry]; e != 0) dsdsh2(&e);
    cr::set_ident(usr_, owner);
    return out;
  }
  std::string conditions() const {
    std::string out;
    for (const ct::Condition& k : ct::reported(usr_)) out += " " + std::to_string(k.code) + " '" + k.text + "'";
    return out;
  }
};

// The catalog rows written in dictionary work are committed with it.
TEST_F(CatalogEndToEnd, TheDictionaryWorkIsCommitted) {
  EXPECT_EQ(read("OBJECTS", {{"OBJECT_SYSID", big_orders}}, {{"OBJECT_TYPE", ""}, {"OBJECT_NAME", ""}}),
            (std::vector<Value>{"VIEW", "BIG_ORDERS"}));
  EXPECT_EQ(read("REFER_CONSTRAINTS", {{"TABLE_SYSID", orders}, {"CONSTRAINT_SYSID", orders_customer}},
                 {{"UNIQUE_TABLE_SYSID", 0}}),
            std::vector<Value>{customers});
}

// A join with WHERE, a query on the view and an INSERT into the domain's column compile
// without a condition; a statement of an ident that holds only PUBLIC's grant too.
TEST_F(CatalogEndToEnd, StatementsCompileAgainstTheCatalog) {
  namespace st = statement_type;
  struct Case {
    std::string_view sql;
    std::string_view ident;
    std::int32_t type;
  };
  const Case cases[] = {
      {"SELECT c.NAME, o.AMOUNT FROM CUSTOMERS c JOIN ORDERS o ON o.CUSTOMER = c.ID WHERE o.AMOUNT > 10",
       owner, st::query_read_only},
      {"SELECT ID FROM BIG_ORDERS WHERE AMOUNT < 500", owner, st::query_updatable},
      {"INSERT INTO ORDERS (ID, CUSTOMER, AMOUNT) VALUES (1, 1, 250)", owner, st::insert_values},
      {"SELECT LABEL FROM SHOP.PRODUCTS WHERE ID = 3", "CLERK", st::query_updatable},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const Compiled c = compile(k.sql, k.ident);
    EXPECT_EQ(c.code, compiler::result_done);
    EXPECT_EQ(c.type, k.type);
    EXPECT_TRUE(c.conditions.empty()) << conditions();
  }
}

// A compile keeps the package of the table it reads, and of the next one it reads after
// that, only while it runs: after a compile that succeeded or failed, none is held.
TEST_F(CatalogEndToEnd, ACompileHoldsNoTablePackageWhenItEnds) {
  const std::string_view statements[] = {
      "SELECT c.NAME, o.AMOUNT FROM CUSTOMERS c JOIN ORDERS o ON o.CUSTOMER = c.ID WHERE o.AMOUNT > 10",
      "INSERT INTO ORDERS (ID, CUSTOMER, AMOUNT) VALUES (1, 1, 250)",
      "SELECT PRICE FROM ORDERS",
  };
  for (const std::string_view sql : statements) {
    SCOPED_TRACE(sql);
    compile(sql);
    EXPECT_EQ(dictionary::compreaders::TableKeep::kept_table(), 0);
    EXPECT_EQ(cr::package_holders(usr_, orders), 0);
    EXPECT_EQ(cr::package_holders(usr_, customers), 0);
  }
}

// The INSERT's assignment to AMOUNT carries MONEY's check, read from the catalog, over the
// value assigned.
TEST_F(CatalogEndToEnd, AnInsertCarriesTheDomainCheck) {
  std::string checks;
  ct::run_probe(usr_, "INSERT INTO ORDERS (ID, CUSTOMER, AMOUNT) VALUES (1, 1, 250)", true,
                [&](compiler::CompileContext& c) {
                  namespace ex = compiler::expr;
                  const std::int32_t statement = compiler::get_word(c, c.root, compiler::stmt::root::statement);
                  for (std::int32_t cell = compiler::get_word(c, statement, compiler::stmt::insert::assignments);
                       cell != 0; cell = compiler::get_word(c, cell, compiler::ws::cell_next)) {
                    const std::int32_t assignment = compiler::get_word(c, cell, compiler::ws::cell_element);
                    for (std::int32_t d = compiler::get_word(c, assignment, ex::assign::domain_checks); d != 0;
                         d = compiler::get_word(c, d, compiler::ws::cell_next)) {
                      checks += ct::dump_expression(c, compiler::get_word(c, d, compiler::ws::cell_element));
                    }
                  }
                });
  EXPECT_EQ(checks, "(< AMOUNT T5'0')") << conditions();
}

// An unknown column and a privilege the ident does not hold are reported with their
// parameters and stop the compilation; a table on which the ident holds no privilege at all
// is not found.
TEST_F(CatalogEndToEnd, UnknownColumnAndMissingPrivilege) {
  struct Case {
    std::string_view sql;
    std::string_view ident;
    std::int32_t code;
    std::string_view text;
  };
  const Case cases[] = {
      {"SELECT PRICE FROM ORDERS", owner, -12202, "E\tPRICE"},
      {"INSERT INTO PRODUCTS (ID, LABEL) VALUES (1, 'x')", "CLERK", -12270,
       "I\tCLERK\xFFM\tINSERT\xFF" "A\tPRODUCTS"},
      {"SELECT ID FROM ORDERS", "CLERK", -12200, "A\tORDERS"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const Compiled c = compile(k.sql, k.ident);
    EXPECT_NE(c.code, compiler::result_done);
    ASSERT_EQ(c.conditions.size(), 1u) << conditions();
    EXPECT_EQ(c.conditions[0].code, k.code);
    EXPECT_EQ(c.conditions[0].text, k.text);
  }
}

// dsltd2 describes ORDERS from its catalog rows: its primary key and the foreign key's
// index entry naming CUSTOMERS, which is referenced by it. Rows go in and come back through
// the row layer, which refuses an order of an unknown customer and a second order 10.
TEST_F(CatalogEndToEnd, RowsThroughTheTableDefinition) {
  namespace tdef = exec::tdef;
  // The definition record in the thread's definition area, which the next lookup reuses.
  const auto definition = [this](std::int32_t table) {
    std::array<std::int32_t, exec::ocr::words> control{};
    control[exec::ocr::tname] = table;
    std::int32_t status[2] = {0, usr_};
    dsltd2(status, control.data());
    EXPECT_EQ(status[0], 0) << table;
    return status[0] == 0 ? control[exec::ocr::definition] : 0;
  };
  const catgen::Table& o = shop_table(orders);
  std::int32_t r = definition(orders);
  ASSERT_NE(r, 0);
  EXPECT_EQ((std::array{pw(r, tdef::kind), pw(r, tdef::lid), pw(r, tdef::keylen), pw(r, tdef::reclen),
                        pw(r, tdef::constraint_sysid)}),
            (std::array{exec::tcb::primary_key, sysdb, o.key_length, o.record_length, orders_key}));
  EXPECT_TRUE(exec::icb::is_foreign_key(pw(r, tdef::first_entry + tdef::entry_kind)));
  EXPECT_EQ(pw(r, tdef::first_entry + tdef::index_tname), orders_customer);
  EXPECT_EQ(pw(r, tdef::first_entry + tdef::index_fk_tname), customers);
  r = definition(customers);
  ASSERT_NE(r, 0);
  const std::int32_t e = tdef::first_entry;
  EXPECT_EQ((std::array{pw(r, e), pw(r, e + tdef::ref_child_index), pw(r, e + tdef::ref_child_table),
                        pw(r, e + tdef::ref_key)}),
            (std::array{tdef::referenced_by, orders_customer, orders, customers}));

  begin();
  write("CUSTOMERS", {{"ID", 1}, {"NAME", "Ada"}});
  write("ORDERS", {{"ID", 10}, {"CUSTOMER", 1}, {"AMOUNT", 250}});
  EXPECT_EQ(put("ORDERS", {{"ID", 11}, {"CUSTOMER", 2}, {"AMOUNT", 5}}), parent_missing) << "no customer 2";
  EXPECT_EQ(put("ORDERS", {{"ID", 10}, {"CUSTOMER", 1}, {"AMOUNT", 7}}), 2) << "order 10 exists";
  end();
  EXPECT_EQ(read("ORDERS", {{"ID", 10}}, {{"CUSTOMER", 0}, {"AMOUNT", 0}}), (std::vector<Value>{1, 250}));
  EXPECT_EQ(read("CUSTOMERS", {{"ID", 1}}, {{"NAME", ""}}), std::vector<Value>{"Ada"});
  EXPECT_FALSE(read("ORDERS", {{"ID", 11}}, {{"AMOUNT", 0}}));
}

}  // namespace
}  // namespace tavik::testing
