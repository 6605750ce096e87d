// The compilers' table, column, index, trigger, tree and domain readers over the real reader
// images and descriptor caches, on catalog rows written into a booted SYSDB.
#include "dictionary/compreaders/compiler_readers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/compreaders/reader_support.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/tablecache/table_cache.h"
#include "runtime/platform/identity.h"

namespace tavik::testing::compreaders {
namespace {

namespace cr = dictionary::compreaders;
namespace td = cr::table_description;

struct Resolved {
  std::int32_t status = 0;
  std::string schema, name;
  std::int32_t kind = 0;
  std::array<std::int32_t, td::words> description{};
};

Resolved resolve_table(std::string schema, std::string name) {
  Resolved r;
  std::array<std::uint8_t, 128> s{};
  std::array<std::uint8_t, 128> n{};
  std::copy(schema.begin(), schema.end(), s.begin());
  std::copy(name.begin(), name.end(), n.begin());
  auto schema_length = static_cast<std::int32_t>(schema.size());
  auto name_length = static_cast<std::int32_t>(name.size());
  auto st = session_status();
  ddlta2(st.data(), s.data(), &schema_length, n.data(), &name_length, &r.kind, r.description.data());
  r.status = st[0];
  if (r.status == 0) {
    r.schema.assign(s.begin(), s.begin() + schema_length);
    r.name.assign(n.begin(), n.begin() + name_length);
  }
  return r;
}

class TableReaders : public CompilerReaders {
 protected:
  void SetUp() override {
    CompilerReaders::SetUp();
    if (HasFatalFailure()) return;
    std::vector<Record> rows = {databank_row()};
    for (auto part : {base_table("S1", 1000, "ORDERS", 2), base_table("S2", 1010, "ITEMS", 2, false),
                      base_table("NEW", 1020, "ITEMS", 1)}) {
      for (const Record& r : part) rows.push_back(r);
    }
    Record view(views);
    view.number("VIEW_SYSID", 1030).text("CHECK_OPTION", "CASCADED").text("IS_UPDATABLE", "YES");
    view.text("IS_INSTEAD_OF", "NO");
    rows.push_back(object(1030, "VIEW", "BIG_ORDERS", "S2"));
    rows.push_back(table_row(1030, 1));
    rows.push_back(view);
    rows.push_back(column(1030, "A", 1, 0, 7));
    ASSERT_NO_FATAL_FAILURE(insert(rows));
  }
};

// A name the catalog lacks is remembered, as a server runs, until a commit is counted: a
// table's rows written afterwards straight into the catalog, without a commit (as only the
// generator writes), stay unseen by name, along the path too, until then. The generator's
// own lookups remember nothing and see the rows at once.
TEST_F(TableReaders, AnAbsentNameIsAskedAgainOnceACommitIsCounted) {
  constexpr std::int32_t serving = 0;
  constexpr std::int32_t generator = -242;
  constexpr std::int32_t not_found = 2;
  set_path({"S2", "S1"});
  struct Case {
    std::int32_t mode;
    const char* schema;
    const char* name;
    std::int32_t id;
    std::int32_t status_before_the_commit;
  };
  for (const Case& c :
       {Case{serving, "S1", "LATER", 1050, not_found}, Case{serving, "", "ALONG", 1051, not_found},
        Case{generator, "S1", "SOON", 1052, 0}}) {
    const SystemModeForReaders mode(c.mode);
    EXPECT_EQ(resolve_table(c.schema, c.name).status, not_found) << c.name;
    ASSERT_NO_FATAL_FAILURE(insert(base_table("S1", c.id, c.name, 1)));
    EXPECT_EQ(resolve_table(c.schema, c.name).status, c.status_before_the_commit) << c.name;
    count_a_commit();
    const Resolved r = resolve_table(c.schema, c.name);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.description[td::id], c.id) << c.name;
  }
}

// Unqualified names go along the path; a NULL first entry ends it at once, and a hit in the
// second schema hands that schema back.
TEST_F(TableReaders, UnqualifiedNamesAlongThePath) {
  set_path({"S1", "S2"}, true);
  EXPECT_EQ(resolve_table("", "ITEMS").status, 2);

  set_path({"S1", "S2"});
  const Resolved items = resolve_table("", "ITEMS");
  ASSERT_EQ(items.status, 0);
  EXPECT_EQ(items.schema, "S2");
  EXPECT_EQ(items.name, "ITEMS");
  EXPECT_EQ(items.kind, cr::kind_base_table);
  EXPECT_EQ(items.description[td::id], 1010);
  EXPECT_EQ(items.description[td::lid], bank);
  EXPECT_EQ(items.description[td::statistics], -1);

  const Resolved qualified = resolve_table("S1", "ORDERS");
  ASSERT_EQ(qualified.status, 0);
  EXPECT_EQ(qualified.description[td::primary_key_id], 1001);
  EXPECT_EQ(resolve_table("S2", "ORDERS").status, 2);
}

// During CREATE SCHEMA an unqualified name resolves in the schema being created only.
TEST_F(TableReaders, CreateSchemaResolvesInTheNewSchemaOnly) {
  namespace wa = dictionary::ddwork::work_area;
  set_path({"S1", "S2"});
  std::int32_t area = 0;
  ASSERT_NE(dgspc2_c(dbdyn2, &area, wa::bytes), 0);
  pool_word(area, wa::schema_definition) = 1;
  auto* schema = reinterpret_cast<std::uint8_t*>(&pool_word(area, wa::default_schema));
  std::fill_n(schema, 128, ' ');
  std::copy_n("NEW", 3, schema);
  pool_word(area, wa::default_schema_length) = 3;
  pool_word(session(), exec::usr_block::dducom) = area;

  const Resolved items = resolve_table("", "ITEMS");
  EXPECT_EQ(items.status, 0);
  EXPECT_EQ(items.schema, "NEW");
  EXPECT_EQ(resolve_table("", "ORDERS").status, 2);

  pool_word(session(), exec::usr_block::dducom) = 0;
  dgspc2_c(dbdyn2, &area, 0);
}

// A view: kind 2, no check clause, -1 for the storage words; a table resolved by id.
TEST_F(TableReaders, ViewAndLookupById) {
  const Resolved view = resolve_table("S2", "BIG_ORDERS");
  ASSERT_EQ(view.status, 0);
  EXPECT_EQ(view.kind, cr::kind_view);
  EXPECT_EQ(view.description[td::check_clause], 0);
  EXPECT_EQ(view.description[td::view_updatable], 1);
  EXPECT_EQ(view.description[td::columns], 1);
  for (const std::int32_t k : {td::cardinality, td::keylen, td::primary_key_cnt, td::reclen, td::lid, td::attribute})
    EXPECT_EQ(view.description[k], -1) << k;

  std::array<std::uint8_t, 128> schema{};
  std::array<std::uint8_t, 128> name{};
  std::int32_t schema_length = 0;
  std::int32_t name_length = 0;
  std::int32_t kind = 0;
  std::array<std::int32_t, td::words> description{};
  description[td::id] = 1000;
  auto s = status();
  ddlta2(s.data(), schema.data(), &schema_length, name.data(), &name_length, &kind, description.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(std::string(name.begin(), name.begin() + name_length), "ORDERS");
  EXPECT_EQ(kind, cr::kind_base_table);
}

// A name of several kinds in one schema resolves to the base table, else the view, else the
// synonym's table; objects of other kinds with the name are passed over, and a synonym
// without its SYNONYMS row is reported, not taken for a missing name.
TEST_F(TableReaders, BaseTableBeforeViewBeforeSynonym) {
  Record alias(synonyms);
  alias.number("SYNONYM_SYSID", 1040).number("ORDINARY_SYSID", 1010);
  ASSERT_NO_FATAL_FAILURE(
      insert({object(1040, "SYNONYM", "ALIAS", "S1"), alias, object(1041, "SYNONYM", "BIG_ORDERS", "S2"),
              object(1042, "SYNONYM", "ORDERS", "S1"), object(1043, "SEQUENCE", "ORDERS", "S2"),
              object(1044, "FUNCTION", "ORDERS", "S2"), object(1045, "SYNONYM", "LOST", "S1")}));
  constexpr std::int32_t not_found = 2;
  struct Case {
    const char* schema;
    const char* name;
    std::int32_t status, kind, id;
  };
  for (const Case& c :
       {Case{"S1", "ORDERS", 0, cr::kind_base_table, 1000}, Case{"S2", "BIG_ORDERS", 0, cr::kind_view, 1030},
        Case{"S1", "ALIAS", 0, cr::kind_base_table, 1010}, Case{"S2", "ORDERS", not_found, 0, 0}}) {
    const Resolved r = resolve_table(c.schema, c.name);
    EXPECT_EQ(r.status, c.status) << c.schema << "." << c.name;
    if (r.status != 0) continue;
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.description[td::id], c.id) << c.name;
  }
  const Resolved lost = resolve_table("S1", "LOST");
  EXPECT_NE(lost.status, 0);
  EXPECT_NE(lost.status, not_found);
}

// The table-name reader matches the schema and name in the entries of the index on type,
// schema and name. Decoys: the name in a schema that begins with the wanted one (S10, also
// "S1" before "S"), longer and shorter names in the schema, another kind of object of the
// name, a schema and a name stored with other bytes behind their lengths (S1's view LATE
// sorts after S10's), an index entry whose OBJECTS row is gone.
TEST_F(TableReaders, NamesAreMatchedInTheIndexEntries) {
  Record odd_schema = object(1054, "VIEW", "LATE", "S1Q");
  odd_schema.length("OBJECT_SCHEMA", 2);
  Record odd_name = object(1056, "BASE TABLE", "ODDITY", "S2");
  odd_name.length("OBJECT_NAME", 3);
  ASSERT_NO_FATAL_FAILURE(insert(
      {object(1050, "BASE TABLE", "ORDERS", "S10"), object(1051, "VIEW", "ORDERS2", "S1"),
       object(1052, "BASE TABLE", "ORDER", "S1"), object(1053, "INDEX", "ITEMS", "S1"),
       object(1058, "VIEW", "LATE", "S10"), odd_schema, object(1055, "BASE TABLE", "LATE", "S"), odd_name}));
  ASSERT_NO_FATAL_FAILURE(insert_index_entries(object(1057, "BASE TABLE", "GHOST", "S1")));
  constexpr std::int32_t none = 1;
  struct Case {
    const char* schema;
    const char* name;
    std::int32_t status, id;
  };
  for (const Case& c :
       {Case{"S1", "ORDERS", 0, 1000}, Case{"S10", "ORDERS", 0, 1050}, Case{"S1", "ORDERS2", 0, 1051},
        Case{"S1", "ORDER", 0, 1052}, Case{"S1", "ITEMS", none, 0}, Case{"S1", "LATE", 0, 1054},
        Case{"S", "LATE", 0, 1055}, Case{"S2", "ODD", 0, 1056}, Case{"S2", "ODDITY", none, 0},
        Case{"S3", "ORDERS", none, 0}, Case{"S1", "GHOST", none, 0}}) {
    const std::string schema = c.schema, name = c.name;
    auto st = session_status();
    std::int32_t id = 0;
    ddlta1_c(st.data(), reinterpret_cast<const std::uint8_t*>(schema.data()), 0,
             static_cast<std::int32_t>(schema.size()), reinterpret_cast<const std::uint8_t*>(name.data()), 0,
             static_cast<std::int32_t>(name.size()), &id);
    EXPECT_EQ(st[0], c.status) << schema << "." << name;
    EXPECT_EQ(id, c.id) << schema << "." << name;
  }
}

// Column 0 is the internal key of a table without primary key; a table with one has none.
// By name the number comes back; a name of no column is not found.
TEST_F(TableReaders, ColumnsByNumberAndName) {
  struct Case {
    std::int32_t table;
    std::string name;  // empty: by number
    std::int32_t number;
    std::int32_t status;
    std::string found;
    std::int32_t found_number;
  };
  const std::vector<Case> cases = {
      {1010, "", 0, 0, "SYSKEY", 0}, {1000, "", 0, 1, "", 0},  {1000, "", 2, 0, "B", 2},
      {1010, "B", 0, 0, "B", 2},     {1000, "Z", 0, 1, "", 0}, {1000, "", 3, 1, "", 0},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 128> name{};
    std::copy(c.name.begin(), c.name.end(), name.begin());
    auto name_length = static_cast<std::int32_t>(c.name.size());
    std::int32_t number = c.number;
    std::array<std::int32_t, 12> description{};
    std::vector<std::uint8_t> default_text(90'009);
    std::int32_t default_length = -1;
    std::array<std::uint8_t, 32> low_high{};
    auto s = status();
    ddlca2_c(s.data(), c.table, name.data(), &name_length, &number, description.data(), default_text.data(),
             &default_length, low_high.data());
    ASSERT_EQ(s[0], c.status) << c.table << " " << c.name << c.number;
    if (c.status != 0) continue;
    EXPECT_EQ(std::string(name.begin(), name.begin() + name_length), c.found);
    EXPECT_EQ(number, c.found_number);
    EXPECT_EQ(description[dictionary::tipcol::internal_key], c.found_number == 0 ? 1 : 0);
    EXPECT_EQ(default_length, 0);
    EXPECT_EQ(low_high[0], 0);
    EXPECT_EQ(low_high[16], 0xFF);
  }
}

// The index entries and one index's description; a view has none.
TEST_F(TableReaders, IndexesOfATable) {
  std::array<std::int32_t, 4 + 3 * cr::compiler_index_columns> area{};
  auto s = status(0);
  ddlci2_c(s.data(), 1000, area.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(area[cr::index_entry::index_type], dictionary::tipind::primary_key);
  EXPECT_EQ(area[cr::index_entry::index_id], 1000);
  EXPECT_EQ(area[cr::index_entry::column_cnt], 1);
  s = status(1);
  ddlci2_c(s.data(), 1000, area.data());
  EXPECT_EQ(s[0], 1);

  std::array<std::int32_t, cr::index_description::words> description{};
  std::int32_t primary = dictionary::tipind::primary_key;
  s = status();
  ddlia2_c(s.data(), 1000, 1000, &primary, description.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(description[cr::index_description::keylen], 7);
  EXPECT_EQ(description[cr::index_description::lid], bank);
  s = status();
  ddlia2_c(s.data(), 1030, 1030, &primary, description.data());
  EXPECT_EQ(s[0], 1);
}

// With the keep open, the readers of one table share one use of its package; a reader of
// another table gives it back first, and the close gives back the last. Closed, a reader
// holds nothing after it returns.
TEST_F(TableReaders, AKeptTablePackageIsSharedUntilAnotherTableOrTheClose) {
  const auto read_column = [](std::int32_t table) {
    std::array<std::uint8_t, 128> name{};
    std::int32_t name_length = 0;
    std::int32_t number = 1;
    std::array<std::int32_t, 12> description{};
    std::int32_t default_length = 0;
    std::array<std::uint8_t, 32> low_high{};
    auto s = status();
    ddlca2_c(s.data(), table, name.data(), &name_length, &number, description.data(),
             std::vector<std::uint8_t>(90'009).data(), &default_length, low_high.data());
    return s[0];
  };
  const auto holders = [](std::int32_t table) { return package_holders(session(), table); };
  ASSERT_EQ(read_column(1000), 0);
  EXPECT_EQ(holders(1000), 0);
  EXPECT_EQ(cr::TableKeep::kept_table(), 0);

  ASSERT_TRUE(cr::TableKeep::open());
  EXPECT_FALSE(cr::TableKeep::open()) << "open already";
  ASSERT_EQ(read_column(1000), 0);
  std::array<std::int32_t, 4 + 3 * cr::compiler_index_columns> area{};
  auto s = status(0);
  ddlci2_c(s.data(), 1000, area.data());
  ASSERT_EQ(s[0], 0);
  ASSERT_EQ(read_column(1000), 0);
  EXPECT_EQ(cr::TableKeep::kept_table(), 1000);
  EXPECT_EQ(holders(1000), 1);

  ASSERT_EQ(read_column(1010), 0);
  EXPECT_EQ(cr::TableKeep::kept_table(), 1010);
  EXPECT_EQ(holders(1000), 0);
  EXPECT_EQ(holders(1010), 1);
  // A table the catalog does not have leaves nothing kept.
  EXPECT_EQ(read_column(4242), 1);
  EXPECT_EQ(cr::TableKeep::kept_table(), 0);
  EXPECT_EQ(holders(1010), 0);
  ASSERT_EQ(read_column(1020), 0);

  cr::TableKeep::close();
  EXPECT_EQ(cr::TableKeep::kept_table(), 0);
  EXPECT_EQ(holders(1020), 0);
  ASSERT_EQ(read_column(1020), 0);
  EXPECT_EQ(holders(1020), 0);
  cr::TableKeep::close();  // nothing open: no effect
}

// The n-th trigger of an event counts from 0: n = 1 of an event with one trigger is none.
TEST_F(TableReaders, TriggersOfAnEvent) {
  Record trigger(triggers);
  trigger.number("TRIGGER_SYSID", 5000).number("EVENT_TABLE_SYSID", 1000).text("EVENT_MANIPULATION", "INSERT");
  trigger.text("CONDITION_TIMING", "BEFORE").text("ACTION_ORIENTATION", "ROW").number("ACTION_ORDER", 1);
  ASSERT_NO_FATAL_FAILURE(insert({trigger, source(5000, "", "ROUTINE", 1, 10, 10, 'x')}));
  std::array<std::int32_t, 11> entry{};
  auto s = status(0);
  ddltr2_c(s.data(), 1000, 1, entry.data());
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(entry[0], 5000);
  s = status(1);
  ddltr2_c(s.data(), 1000, 1, entry.data());
  EXPECT_EQ(s[0], 0);
  s = status(0);
  ddltr2_c(s.data(), 1000, 3, entry.data());
  EXPECT_EQ(s[0], 0);
}

// A check constraint's tree, its length asked first, is read from the catalog once and then
// from the package: a version the catalog does not hold still reads it.
TEST_F(TableReaders, CheckTreeIsReadOnce) {
  std::int32_t platform = 0;
  const std::int32_t code = mdrcsl(&platform);
  Record tree(ast_codes);
  tree.number("AST_SYSID", 7000).number("AST_VERSION", 1).number("STRUCT_VERSION", code);
  tree.number("SEQUENCE_NO", 1).number("AST_LENGTH", 100);
  tree.binary("AST_CODE", std::vector<std::uint8_t>(100, 9));
  ASSERT_NO_FATAL_FAILURE(insert({
      constraint(1000, "CHECK", 7000),
      Record(check_constraints).number("CONSTRAINT_SYSID", 7000),
      tree,
  }));
  std::int32_t length = 0;
  auto s = status();
  ddlla2_c(s.data(), 1000, 7000, 1, 1, &length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(length, 100);
  std::vector<std::uint8_t> buffer(200);
  for (const std::int32_t version : {1, 2}) {
    length = 200;
    s = status();
    ddlra2_c(s.data(), 1000, 7000, 1, version, buffer.data(), &length);
    ASSERT_EQ(s[0], 0) << version;
    EXPECT_EQ(length, 100);
    EXPECT_EQ(buffer[99], 9);
  }
  // Another table's constraint is not cached with this one and comes from the catalog.
  length = 200;
  s = status();
  ddlra2_c(s.data(), 1010, 7000, 1, 2, buffer.data(), &length);
  EXPECT_EQ(s[0], 1);

  std::int32_t id = 0;
  s = status();
  ddlcc2_c(s.data(), 1000, 0, &id);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(id, 7000);
  s = status();
  ddlcc2_c(s.data(), 1000, 0, &id);
  EXPECT_EQ(s[0], 1);
}

class DomainReaders : public CompilerReaders {
 protected:
  void SetUp() override {
    CompilerReaders::SetUp();
    if (HasFatalFailure()) return;
    Record domain(domains);
    domain.number("DOMAIN_SYSID", 4000).text("DATA_TYPE", "INTEGER").number("NUMERIC_PRECISION", 10);
    domain.number("INTERNAL_LENGTH", 7).text("ANY_CONSTRAINT", "NO").national("DOMAIN_DEFAULT", 2, '7');
    Record creator(usage_privileges);
    creator.number("OBJECT_SYSID", 4000).text("OBJECT_PRIVILEGE", "DOMAIN").text("GRANTEE", "OWNER");
    creator.text("GRANTOR", "_SYSTEM");
    Record granted(usage_privileges);
    granted.number("OBJECT_SYSID", 4000).text("OBJECT_PRIVILEGE", "DOMAIN").text("GRANTEE", "USER1");
    granted.text("GRANTOR", "OWNER");
    ASSERT_NO_FATAL_FAILURE(insert({object(4000, "DOMAIN", "AMOUNT", "S1"), domain, creator, granted}));
  }
  static std::int32_t resolve_domain(std::string name) {
    std::array<std::uint8_t, 128> schema{};
    std::array<std::uint8_t, 128> n{};
    std::copy(name.begin(), name.end(), n.begin());
    std::int32_t schema_length = 0;
    auto name_length = static_cast<std::int32_t>(name.size());
    std::int32_t id = 0;
    std::array<std::int32_t, 6> description{};
    std::vector<std::uint8_t> default_text(90'009);
    std::int32_t default_length = 0;
    auto s = status();
    ddlda2(s.data(), schema.data(), &schema_length, n.data(), &name_length, &id, description.data(),
           default_text.data(), &default_length);
    if (s[0] == 0) {
      EXPECT_EQ(id, 4000);
      EXPECT_EQ(default_length, 2);
      EXPECT_EQ(description[dictionary::domain_desc::storage], 7);
    }
    return s[0];
  }
};

// A domain's creator and the idents it was granted to may use it; others may not.
TEST_F(DomainReaders, UseOfADomain) {
  set_path({"S1"});
  for (const auto& [ident, expected] : std::vector<std::pair<std::string, std::int32_t>>{
           {"OWNER", 0}, {"USER1", 0}, {"USER2", 1}}) {
    set_ident(ident);
    EXPECT_EQ(resolve_domain("AMOUNT"), expected) << ident;
  }
  EXPECT_EQ(resolve_domain("NONE"), 2);
}

// An alternate user named like one of the system's schemas acts with the rights of SYSTEM;
// any other alternate user with its own name.
TEST_F(CompilerReaders, AlternateUserOfTheSystemSchemas) {
  namespace au = cr::alternate_user;
  std::int32_t record = 0;
  ASSERT_NE(dgspc2_c(dbdyn2, &record, 4 * 4 + 128), 0);
  // The name lies at the record's word 4.
  pool_word(record, au::name_offset) = 4 * (record - 1 + 4) - au::name_skip;
  auto* text = reinterpret_cast<std::uint8_t*>(&pool_word(record, 4));
  pool_word(session(), exec::usr_block::alternate_user) = record;
  for (const auto& [alternate, expected] : std::vector<std::pair<std::string, std::string>>{
           {"INFORMATION_SCHEMA", "SYSTEM"}, {"TAVIK", "SYSTEM"}, {"BOB", "BOB"}}) {
    std::fill_n(text, 128, ' ');
    std::copy(alternate.begin(), alternate.end(), text);
    std::array<std::uint8_t, 128> name{};
    std::int32_t length = 0;
    auto s = status();
    ddlus2(s.data(), name.data(), &length);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(std::string(name.begin(), name.begin() + length), expected);
    EXPECT_EQ(name[127], ' ');
  }
  pool_word(session(), exec::usr_block::alternate_user) = 0;
  dgspc2_c(dbdyn2, &record, 0);
  set_ident("ME");
  std::array<std::uint8_t, 128> name{};
  std::int32_t length = 0;
  auto s = status();
  ddlus2(s.data(), name.data(), &length);
  EXPECT_EQ(std::string(name.begin(), name.begin() + length), "ME");
}

// A path entry's name is its field up to the last non-blank, whatever the number of blanks
// behind it (none, fewer than eight, whole runs of eight) and blanks inside it.
TEST(ReaderNameFields, TrimmedLengthEndsAtTheLastNonBlank) {
  for (const std::string& name : {std::string(), std::string("S"), std::string("SALES"),
                                  std::string("SEVEN_7"), std::string("EIGHT_08"), std::string("NINE_0009"),
                                  std::string("A B"), std::string(127, 'N'), std::string(128, 'N')}) {
    SCOPED_TRACE(name);
    std::array<std::uint8_t, 128> field{};
    field.fill(' ');
    std::copy(name.begin(), name.end(), field.begin());
    EXPECT_EQ(cr::trimmed_length(field), static_cast<std::int32_t>(name.size()));
  }
  const std::array<std::uint8_t, 3> blanks = {' ', ' ', ' '};
  EXPECT_EQ(cr::trimmed_length(blanks), 0);
}

}  // namespace
}  // namespace tavik::testing::compreaders
