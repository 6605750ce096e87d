// The readers over their generated images (dictionary/images/sources), on a system databank
// made by the boot: a few catalog rows of test tables, a view and a domain written into the
// catalog tables in the layouts of the catalog definition, and each reader run through its
// own entry point, as the table and domain packages run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/readers/catalog_query.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers.h"
#include "dictionary/tablecache/table_cache.h"
#include "runtime/platform/identity.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::testing {
namespace {

namespace rd = dictionary;
namespace rc = dictionary::reader_code;
using namespace catalog_rows;

// A system databank made by the boot, after the generator's start: the catalog tables other
// than the six bootstrap ones are described by their structure rows.
class ReaderImages : public CatalogStructureTest {
 protected:
  static std::array<std::int32_t, 2> status() { return session_status(); }
};

// A primary key of two columns and one index of one column: the index carries the key's
// columns behind its own, their offsets shifted by its key length less the primary key's.
TEST_F(ReaderImages, IndexesOfATwoColumnPrimaryKeyAndOneIndex) {
  constexpr std::int32_t t = 1000;
  ASSERT_NO_FATAL_FAILURE(insert({
      column(t, "A", 1, 0, 7),
      column(t, "B", 2, 7, 7),
      column(t, "C", 3, 14, 7),
      key_column(t, 2001, 1, "A", "PRIMARY KEY"),
      key_column(t, 2001, 2, "B", "PRIMARY KEY"),
      key_column(t, 2002, 1, "C", "INDEX"),
      key_column(t, 2003, 1, "B", "INDEX", "YES"),
      constraint(t, "PRIMARY KEY", 2001, 2, 14),
      constraint(t, "INDEX", 2002, 1, 21),
      constraint(t, "INDEX UNIQUE", 2003, 1, 21),
      // Another table's rows on both sides of the table's keys.
      column(999, "A", 1, 0, 7),
      key_column(1001, 2003, 1, "A", "PRIMARY KEY"),
  }));
  namespace ind = rd::tipind;
  namespace ic = rd::tipindcol;
  std::array<std::int32_t, 64> area{};
  std::int32_t count = 3;
  auto s = status();
  ddlci1_c(s.data(), t, &count, area.data(), static_cast<std::int32_t>(area.size()));
  ASSERT_EQ(s[0], 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(area[ind::index_type], ind::primary_key);
  EXPECT_EQ(area[ind::index_id], t);
  EXPECT_EQ(area[ind::column_cnt], 2);
  const std::int32_t* primary_columns = &area[ind::words];
  EXPECT_EQ(primary_columns[ic::colno], 1);
  EXPECT_EQ(primary_columns[ic::words + ic::colno], 2);
  EXPECT_EQ(primary_columns[ic::words + ic::col_offset], 7);
  const std::int32_t* index = &area[ind::words + 2 * ic::words];
  EXPECT_EQ(index[ind::index_type], ind::index);
  EXPECT_EQ(index[ind::index_id], 2002);
  EXPECT_EQ(index[ind::keylen], 21);
  ASSERT_EQ(index[ind::column_cnt], 3);
  const std::int32_t* own = &index[ind::words];
  const std::array<std::array<std::int32_t, 2>, 3> expected = {{{3, 0}, {1, 7}, {2, 14}}};  // colno, offset
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_EQ(own[j * ic::words + ic::colno], expected[j][0]) << j;
    EXPECT_EQ(own[j * ic::words + ic::col_offset], expected[j][1]) << j;
  }
  const std::int32_t* unique = &own[3 * ic::words];
  EXPECT_EQ(unique[ind::index_type], ind::unique_index);
  EXPECT_EQ(unique[ind::index_id], 2003);
  EXPECT_EQ(unique[ind::column_cnt], 3);
}

// A long default (stored empty in COLUMNS) comes in pieces of 800, 800 and 400 characters
// and is kept as 6,000 bytes; a short one comes from the column row itself. A column is
// found by number and by name; a name of another table's column is not found.
TEST_F(ReaderImages, ColumnsWithAShortAndALongDefault) {
  constexpr std::int32_t t = 1100;
  Record long_default = column(t, "NOTE", 2, 7, 7);
  long_default.national("COLUMN_DEFAULT", 0, 0);
  Record short_default = column(t, "CODE", 1, 0, 7);
  short_default.national("COLUMN_DEFAULT", 5, 'c')
      .binary("COLUMN_LOW_VALUE", std::vector<std::uint8_t>(16, 7));
  short_default.number("COLUMN_CARD", 12).number("DOMAIN_SYSID", 4000);
  ASSERT_NO_FATAL_FAILURE(insert({
      short_default,
      long_default,
      column(1101, "OTHER", 1, 0, 7),
      source(t, "NOTE", "DEFAULT", 1, 2000, 800, 'a'),
      source(t, "NOTE", "DEFAULT", 2, 2000, 800, 'b'),
      source(t, "NOTE", "DEFAULT", 3, 2000, 400, 'z'),
      // Pieces that must not be taken: another column's, another type's.
      source(t, "CODE", "DEFAULT", 1, 7, 7, 'x'),
      source(t, "NOTE", "CHECK", 1, 5, 5, 'y'),
  }));
  namespace col = rd::tipcol;
  constexpr std::int32_t position = 10;
  std::vector<std::uint8_t> package(7000, 0);
  std::array<std::uint8_t, rd::name_bytes> name{};
  std::array<std::int32_t, col::read_words> entry{};
  std::array<std::uint8_t, rd::lowhigh_bytes> low_high{};

  std::int32_t name_length = 0;
  std::int32_t number = 2;
  std::int32_t default_length = 2000;
  auto s = status();
  ddlca1_c(s.data(), t, name.data(), &name_length, &number, entry.data(), package.data(), position,
           &default_length, low_high.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(
      std::string_view(reinterpret_cast<const char*>(name.data()), static_cast<std::size_t>(name_length)),
      "NOTE");
  EXPECT_EQ(entry[col::record_offset], 7);
  EXPECT_EQ(entry[col::domain_id], -1);
  EXPECT_EQ(entry[col::cardinality], -1);
  ASSERT_EQ(default_length, 2000);
  const auto at = [&package](std::int32_t byte) {
    return package[static_cast<std::size_t>(position + byte)];
  };
  EXPECT_EQ(at(0), 'a');
  EXPECT_EQ(at(2399), 'a');
  EXPECT_EQ(at(2400), 'b');
  EXPECT_EQ(at(4799), 'b');
  EXPECT_EQ(at(4800), 'z');
  EXPECT_EQ(at(5999), 'z');
  EXPECT_EQ(at(6000), 0);  // 6,000 bytes and no more
  EXPECT_EQ(package[position - 1], 0);

  const std::string_view code = "CODE";
  std::copy(code.begin(), code.end(), name.begin());
  name_length = static_cast<std::int32_t>(code.size());
  default_length = 10;
  s = status();
  ddlca1_c(s.data(), t, name.data(), &name_length, &number, entry.data(), package.data(), 0, &default_length,
           low_high.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(default_length, 5);
  EXPECT_EQ(package[14], 'c');
  EXPECT_EQ(entry[col::domain_id], 4000);
  EXPECT_EQ(entry[col::cardinality], 12);
  EXPECT_EQ(low_high[15], 7);

  const std::string_view other = "OTHER";
  std::copy(other.begin(), other.end(), name.begin());
  name_length = static_cast<std::int32_t>(other.size());
  s = status();
  ddlca1_c(s.data(), t, name.data(), &name_length, &number, entry.data(), package.data(), 0, &default_length,
           low_high.data());
  EXPECT_EQ(s[0], rc::no_row);
}

// The triggers of one event in trigger order, each with its source row; a trigger without
// one ends them. A transition is used where the row says "YES", not wherever it says
// something.
TEST_F(ReaderImages, TriggersOfOneEvent) {
  constexpr std::int32_t t = 1200;
  const auto trigger = [](std::int32_t id, std::int32_t table, std::string_view event,
                          std::string_view timing) {
    Record r(triggers);
    r.number("TRIGGER_SYSID", id).number("EVENT_TABLE_SYSID", table).text("EVENT_MANIPULATION", event);
    r.text("CONDITION_TIMING", timing).text("ACTION_ORIENTATION", "ROW").text("COLS_IS_IMPLICIT", "YES");
    r.number("ACTION_ORDER", id % 10).number("REF_SYSID", 0);
    r.text("REFERENCE_OLD", "NO").text("REFERENCE_NEW", "NO");
    return r;
  };
  Record with_old = trigger(5003, t, "INSERT", "BEFORE");
  with_old.text("REFERENCE_OLD", "YES");
  ASSERT_NO_FATAL_FAILURE(insert({
      trigger(5001, t, "INSERT", "INSTEAD OF"),
      trigger(5002, t, "UPDATE", "AFTER"),
      with_old,
      trigger(5004, 1201, "INSERT", "AFTER"),
      trigger(5005, t, "DELETE", "AFTER"),
      source(5001, " ", "ROUTINE", 1, 40, 1, 's'),
      source(5002, " ", "ROUTINE", 1, 41, 1, 's'),
      source(5003, " ", "ROUTINE", 1, 42, 1, 's'),
      source(5004, " ", "ROUTINE", 1, 43, 1, 's'),
  }));
  namespace trg = rd::tiptrg;
  std::array<std::int32_t, trg::words> entry{};
  auto s = status();
  ddltr1_c(s.data(), t, 1, &entry[trg::read_first]);
  ASSERT_EQ(s[0], 1);
  EXPECT_EQ(entry[trg::id], 5001);
  EXPECT_EQ(entry[trg::source_cc], 40);
  EXPECT_EQ(entry[trg::time], 2);
  EXPECT_EQ(entry[trg::type], 2);
  EXPECT_EQ(entry[trg::old_row_usage], 0);
  EXPECT_EQ(entry[trg::new_row_usage], 0);
  EXPECT_EQ(entry[trg::column_list_update], 0);
  ddltr1_c(s.data(), t, 1, &entry[trg::read_first]);
  ASSERT_EQ(s[0], 1);
  EXPECT_EQ(entry[trg::id], 5003);
  EXPECT_EQ(entry[trg::time], 1);
  EXPECT_EQ(entry[trg::old_row_usage], 1);
  EXPECT_EQ(entry[trg::new_row_usage], 0);
  ddltr1_c(s.data(), t, 1, &entry[trg::read_first]);
  EXPECT_EQ(s[0], 0);
  // The DELETE trigger has no source row: no trigger comes.
  s = status();
  ddltr1_c(s.data(), t, 3, &entry[trg::read_first]);
  EXPECT_EQ(s[0], 0);
}

// The next check constraint of a table or a domain; one without its CHECK_CONSTRAINTS row is
// passed over.
TEST_F(ReaderImages, NextCheckConstraintOfATableAndADomain) {
  constexpr std::int32_t t = 1300;
  constexpr std::int32_t domain = 4100;
  const auto check = [](std::int32_t id) { return Record(check_constraints).number("CONSTRAINT_SYSID", id); };
  const auto domain_check = [](std::int32_t d, std::int32_t id) {
    return Record(domain_constraints).number("DOMAIN_SYSID", d).number("CONSTRAINT_SYSID", id);
  };
  ASSERT_NO_FATAL_FAILURE(insert({
      constraint(t, "CHECK", 3001),
      constraint(t, "CHECK", 3002),
      constraint(t, "CHECK", 3004),
      constraint(t, "PRIMARY KEY", 3000, 1, 7),
      constraint(1301, "CHECK", 3005),
      check(3001),
      check(3004),
      check(3005),
      check(3010),
      check(3011),
      domain_check(domain, 3010),
      domain_check(domain, 3011),
      domain_check(domain + 1, 3012),
  }));
  struct Case {
    std::int32_t kind, object;
    std::vector<std::int32_t> ids;
  };
  for (const Case& c : {Case{1, t, {3001, 3004}}, Case{2, domain, {3010, 3011}}, Case{1, 1399, {}}}) {
    std::vector<std::int32_t> ids;
    std::int32_t id = 0;
    for (;;) {
      auto s = status();
      ddlcc1_c(s.data(), c.kind, c.object, &id);
      if (s[0] != 0) {
        EXPECT_EQ(s[0], rc::no_row);
        break;
      }
      ids.push_back(id);
      ASSERT_LE(ids.size(), 5U);
    }
    EXPECT_EQ(ids, c.ids) << c.object;
  }
}

// The domain row with its creator and default; a long default (its pieces under an empty
// column name); a domain without OBJECTS row is not found.
TEST_F(ReaderImages, DomainRow) {
  constexpr std::int32_t domain = 4200;
  Record row(domains);
  row.number("DOMAIN_SYSID", domain).text("DATA_TYPE", "CHARACTER VARYING").number("CHAR_MAX_LENGTH", 40);
  row.number("INTERNAL_LENGTH", 41).text("ANY_CONSTRAINT", "NO").national("DOMAIN_DEFAULT", 3, 'd');
  Record object(objects);
  object.number("OBJECT_SYSID", domain).text("OBJECT_TYPE", "DOMAIN").text("OBJECT_SCHEMA", "S1");
  object.text("OBJECT_NAME", "NAMES");
  Record usage(usage_privileges);
  usage.number("OBJECT_SYSID", domain).text("OBJECT_PRIVILEGE", "DOMAIN").text("GRANTEE", "OWNER");
  usage.text("GRANTOR", "_SYSTEM");
  Record other_grant = usage;
  other_grant.text("GRANTEE", "ANOTHER").text("GRANTOR", "OWNER");
  Record orphan(domains);
  orphan.number("DOMAIN_SYSID", domain + 1).text("DATA_TYPE", "INTEGER");
  constexpr std::int32_t long_domain = domain + 2;
  Record long_row = row;
  long_row.number("DOMAIN_SYSID", long_domain).national("DOMAIN_DEFAULT", 0, 0);
  Record long_object = object;
  long_object.number("OBJECT_SYSID", long_domain).text("OBJECT_NAME", "LONGER");
  Record later_grant = usage;  // the next domain's: not the long domain's creator
  later_grant.number("OBJECT_SYSID", long_domain + 1);
  ASSERT_NO_FATAL_FAILURE(insert({row, object, usage, other_grant, orphan, long_row, long_object, later_grant,
                                  source(long_domain, "", "DEFAULT", 1, 900, 800, 'p'),
                                  source(long_domain, "", "DEFAULT", 2, 900, 100, 'q')}));

  namespace dd = rd::domain_desc;
  std::array<std::uint8_t, rd::name_bytes> creator{}, schema{}, name{};
  std::int32_t creator_length = 0, schema_length = 0, name_length = 0;
  std::array<std::int32_t, dd::words> description{};
  std::array<std::uint8_t, 3000> default_text{};
  std::int32_t default_length = 10;
  auto s = status();
  ddldi1_c(s.data(), domain, creator.data(), &creator_length, schema.data(), &schema_length, name.data(),
           &name_length, description.data(), default_text.data(), &default_length);
  ASSERT_EQ(s[0], 0);
  const auto text = [](const auto& buffer, std::int32_t n) {
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  };
  EXPECT_EQ(text(creator, creator_length), "OWNER");
  EXPECT_EQ(text(schema, schema_length), "S1");
  EXPECT_EQ(text(name, name_length), "NAMES");
  EXPECT_EQ(description[dd::type], 5);
  EXPECT_EQ(description[dd::size], 40);
  EXPECT_EQ(description[dd::storage], 41);
  EXPECT_EQ(description[dd::constraint_flag], 0);
  EXPECT_EQ(description[dd::collation], -1);
  EXPECT_EQ(default_length, 3);
  EXPECT_EQ(default_text[8], 'd');

  default_length = 1000;
  s = status();
  ddldi1_c(s.data(), long_domain, creator.data(), &creator_length, schema.data(), &schema_length, name.data(),
           &name_length, description.data(), default_text.data(), &default_length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(text(name, name_length), "LONGER");
  EXPECT_EQ(creator_length, 0);  // no privilege row of its own
  EXPECT_EQ(default_length, 900);
  EXPECT_EQ(default_text[2399], 'p');
  EXPECT_EQ(default_text[2699], 'q');

  s = status();
  ddldi1_c(s.data(), domain + 1, creator.data(), &creator_length, schema.data(), &schema_length, name.data(),
           &name_length, description.data(), default_text.data(), &default_length);
  EXPECT_EQ(s[0], rc::no_domain);
}

// A stored syntax tree of two pieces and a source text of one, read whole; as the writer
// stores them, only the first piece carries the whole length.
TEST_F(ReaderImages, StoredTreeAndText) {
  constexpr std::int32_t object = 6000;
  std::int32_t platform = 0;
  const std::int32_t code = mdrcsl(&platform);
  const auto tree_piece = [code](std::int32_t piece, std::uint8_t fill) {
    Record r(ast_codes);
    r.number("AST_SYSID", object).number("AST_VERSION", 1).number("STRUCT_VERSION", code);
    r.number("SEQUENCE_NO", piece);
    if (piece == 1) r.number("AST_LENGTH", 3000);
    r.binary("AST_CODE", std::vector<std::uint8_t>(2400, fill));
    return r;
  };
  Record text(ast_sources);
  text.number("ASTS_SYSID", object).number("SEQUENCE_NO", 1).number("ASTS_LENGTH", 6);
  text.national("ASTS_SOURCE", 6, 't');
  ASSERT_NO_FATAL_FAILURE(insert({tree_piece(1, 1), tree_piece(2, 2), text}));

  std::vector<std::uint8_t> buffer(4000, 0);
  std::int32_t length = 4000;
  auto s = status();
  ddlra1_c(s.data(), object, 1, 1, buffer.data(), &length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(length, 3000);
  EXPECT_EQ(buffer[2399], 1);
  EXPECT_EQ(buffer[2400], 2);
  EXPECT_EQ(buffer[2999], 2);
  EXPECT_EQ(buffer[3000], 0);

  length = 100;
  s = status();
  ddlra1_c(s.data(), object, 0, 1, buffer.data(), &length);
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(buffer[17], 't');
}

// The table statement and the size statement of a table package, as the package's loader
// reads their outputs: a base table with a primary key, a check, triggers and a long
// default; a view; a table whose key constraint is missing.
TEST_F(ReaderImages, TableRowAndSizes) {
  using dictionary::readers::CatalogQuery;
  constexpr std::int32_t t = 1400;
  constexpr std::int32_t v = 1401;
  constexpr std::int32_t broken = 1402;
  const auto trigger = [](std::int32_t id, std::int32_t table, std::string_view event) {
    return Record(triggers)
        .number("TRIGGER_SYSID", id)
        .number("EVENT_TABLE_SYSID", table)
        .text("EVENT_MANIPULATION", event);
  };
  Record bank(databanks);
  bank.number("DATABANK_SYSID", 5).number("DATABANK_SEQNO", 0).number("DATABANK_FILENO", 0);
  bank.text("DATABANK_NAME", "B5").text("DATABANK_FILENAME", "b5.dbf").text("DATABANK_TYPE", "TRANSACTIONAL");
  // A grant of the ident SYSTEM is stored with the grantor _SYSTEM: its grantee is no creator.
  Record privilege(table_privileges);
  privilege.number("TABLE_SYSID", t).text("PRIVILEGE_TYPE", "SELECT").text("GRANTEE", "AAA");
  privilege.text("GRANTOR", "_SYSTEM");
  Record view(views);
  view.number("VIEW_SYSID", v)
      .text("CHECK_OPTION", "NONE")
      .text("IS_UPDATABLE", "NO")
      .text("IS_INSTEAD_OF", "NO");
  Record low = column(t, "KEY1", 1, 0, 7);
  low.binary("COLUMN_LOW_VALUE", std::vector<std::uint8_t>(16, 1));
  Record long_default = column(t, "LONGER", 2, 7, 7);
  long_default.national("COLUMN_DEFAULT", 0, 0);
  Record short_default = column(t, "C", 3, 14, 7);
  short_default.national("COLUMN_DEFAULT", 4, 'c');
  ASSERT_NO_FATAL_FAILURE(insert({
      object(t, "TABLE", "T1"),
      object(v, "VIEW", "V1"),
      object(broken, "TABLE", "T2"),
      table_row(t, 3),
      table_row(v, 2),
      table_row(broken, 1),
      view,
      bank,
      privilege,
      schema_object(2200, "S1", "OWNER"),
      constraint(t, "PRIMARY KEY", 2101, 1, 7),
      constraint(t, "CHECK", 2102),
      constraint(t, "UNIQUE", 2103, 1, 14),
      constraint(t, "INDEX", 2104, 1, 14),
      constraint(broken, "CHECK", 2105),
      key_column(t, 2101, 1, "KEY1", "PRIMARY KEY"),
      key_column(t, 2103, 1, "C", "UNIQUE"),
      key_column(t, 2104, 1, "LONGER", "INDEX"),
      low,
      long_default,
      short_default,
      source(t, "LONGER", "DEFAULT", 1, 1500, 800, 'l'),
      trigger(5101, t, "INSERT"),
      trigger(5102, t, "DELETE"),
      trigger(5103, t, "DELETE"),
      trigger(5104, v, "UPDATE"),
      source(5101, " ", "ROUTINE", 1, 30, 1, 's'),
      source(5102, " ", "ROUTINE", 1, 31, 1, 's'),
      source(5103, " ", "ROUTINE", 1, 32, 1, 's'),
      Record(check_constraints).number("CONSTRAINT_SYSID", 2102),
      // Rows of the tables after the view and the broken table, which no scan of theirs may
      // take: a column, a key and a primary key.
      column(broken, "X", 1, 0, 7),
      key_column(broken, 2106, 1, "X", "UNIQUE"),
      constraint(1403, "PRIMARY KEY", 2107, 1, 7),
      // Incomplete descriptions: a key on a databank without DATABANKS row, a view without
      // VIEWS row, an object without TABLES row; a long default without its first piece.
      object(1404, "TABLE", "T4"),
      table_row(1404, 1),
      constraint(1404, "PRIMARY KEY", 2108, 1, 7).number("DATABANK_SYSID", 4),
      object(1405, "VIEW", "V5"),
      table_row(1405, 1),
      object(1406, "TABLE", "T6"),
      column(1407, "D", 1, 0, 7).national("COLUMN_DEFAULT", 0, 0),
      object(1408, "TABLE", "T8", "S9"),
      table_row(1408, 1),
      constraint(1408, "PRIMARY KEY", 2109, 1, 7),
  }));

  auto s = status();
  auto q = CatalogQuery::obtain(s.data(), rd::reader_statement::table, 1, 24);
  ASSERT_TRUE(q.has_value()) << s[0];
  const auto chars = [](const std::optional<std::vector<std::uint8_t>>& value) {
    return value ? std::string(value->begin(), value->end()) : std::string("(null)");
  };
  q->integer(1, t);
  ASSERT_EQ(q->open(), 0);
  EXPECT_EQ(chars(q->varying(1)), "S1");
  EXPECT_EQ(chars(q->varying(3)), "T1");
  EXPECT_EQ(chars(q->bytes(5)), "T");
  EXPECT_EQ(chars(q->bytes(7)), "Y");
  EXPECT_FALSE(q->bytes(8).has_value());
  EXPECT_EQ(q->integer(11), 1);
  EXPECT_EQ(q->integer(12), 7);
  EXPECT_EQ(q->integer(13), 3);
  EXPECT_EQ(q->integer(14), 21);
  EXPECT_EQ(q->integer(15), 5);
  EXPECT_FALSE(q->integer(16).has_value());
  EXPECT_EQ(chars(q->bytes(17)).substr(0, 1), "T");
  EXPECT_EQ(q->integer(18), 1);
  EXPECT_EQ(q->integer(19), 0);
  EXPECT_EQ(q->integer(20), 2);
  EXPECT_EQ(q->integer(22), 2101);
  EXPECT_EQ(chars(q->varying(23)), "OWNER");

  q->integer(1, v);
  ASSERT_EQ(q->open(), 0);
  EXPECT_EQ(chars(q->varying(3)), "V1");
  EXPECT_EQ(chars(q->bytes(5)), "V");
  EXPECT_EQ(chars(q->bytes(8)), "NO ");
  EXPECT_EQ(chars(q->bytes(9)).substr(0, 4), "NONE");
  EXPECT_EQ(q->integer(19), 1);
  EXPECT_FALSE(q->integer(15).has_value());
  EXPECT_EQ(chars(q->varying(23)), "OWNER");
  // A table in a schema without its SCHEMA object has no creator.
  q->integer(1, 1408);
  ASSERT_EQ(q->open(), 0);
  EXPECT_EQ(chars(q->varying(23)), "(null)");

  for (const std::int32_t missing : {broken, 1404, 1405, 1406, 1499}) {
    q->integer(1, missing);
    EXPECT_EQ(q->open(), -19123) << missing;
  }

  auto sizes = CatalogQuery::obtain(s.data(), rd::reader_statement::table_sizes, 1, 6);
  ASSERT_TRUE(sizes.has_value()) << s[0];
  sizes->integer(1, t);
  ASSERT_EQ(sizes->open(), 0);
  // Names 4 + 6 + 1; defaults 1,500 + 4; three keys; their three rows and 2 x 1 appended
  // primary-key columns; one check; one low value.
  const std::array<std::int32_t, 6> expected = {11, 1504, 3, 5, 1, 32};
  for (std::int32_t k = 1; k <= 6; ++k)
    EXPECT_EQ(sizes->integer(k), expected[static_cast<std::size_t>(k - 1)]) << k;
  sizes->integer(1, 1407);
  EXPECT_EQ(sizes->open(), -19007);
  // A view and a table without rows: nothing of the next table's rows is counted.
  for (const std::int32_t empty : {v, 1499}) {
    sizes->integer(1, empty);
    ASSERT_EQ(sizes->open(), 0);
    for (std::int32_t k = 1; k <= 6; ++k) EXPECT_EQ(sizes->integer(k), 0) << empty << " " << k;
  }

  // The whole package, built by the cache from both statements and every sub-reader.
  namespace tip = rd::tip;
  s = status();
  const std::int32_t package = ddtiplookup2_c(s.data(), t);
  ASSERT_NE(package, 0) << s[0];
  const auto at = [package](std::int32_t k) { return dbdyn2[package - 1 + k]; };
  EXPECT_EQ(at(tip::type), tip::type_base);
  EXPECT_EQ(at(tip::tipcol_cnt), 3);
  EXPECT_EQ(at(tip::tipind_cnt), 3);
  EXPECT_EQ(at(tip::tipchk_cnt), 1);
  EXPECT_EQ(at(tip::tiptrg_insert_cnt), 1);
  EXPECT_EQ(at(tip::tiptrg_delete_cnt), 2);
  EXPECT_EQ(at(tip::creator_cc), 5);
  services::cacherelease::release_use(package, tip::read_s);
}

}  // namespace
}  // namespace tavik::testing
