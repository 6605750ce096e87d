// The catalog-definition reader, the index layout and the check's handling of a partial
// definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildtools/catgen/catalog_check.h"
#include "buildtools/catgen/catalog_definition.h"
#include "buildtools/catgen/catalog_products.h"

namespace tavik::catgen {
namespace {

// Returns the message of the DefinitionError, or an empty string if the text was accepted, which
// then fails the comparison in the test. Other exceptions pass through.
std::string read_error(const std::string& text) {
  try {
    read_catalog(text, "t.cat");
  } catch (const DefinitionError& e) {
    return e.what();
  }
  return "";
}

TEST(CatalogDefinition, RefusesMalformedDefinitions) {
  // The expected messages include the line. A missing primary key is reported at the table's first
  // line, a missing 'end' at the last line read, and a repeated sysid at the constraint that
  // repeats it. Some texts stop early because the reader throws before it would need the rest.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"table 12 X\n  A INTEGER\n  primary key 61 (A)\n", "t.cat:3: table X lacks its 'end'"},
      {"table 12 X\n  A FLOAT(7)\n  primary key 61 (A)\nend\n", "t.cat:2: column A: unknown type 'FLOAT'"},
      {"table 12 X\n  A CHARACTER\nend\n", "t.cat:2: column A: expected TYPE(length)"},
      {"table 12 X\n  A INTEGER\n  primary key 61 (B)\nend\n", "t.cat:3: table X has no column 'B'"},
      {"table 12 X\n  A INTEGER\n  primary key 61 (A)\n  B INTEGER\nend\n",
       "t.cat:4: column after a constraint"},
      {"table 12 X\n  A INTEGER\n  B INTEGER\n  primary key 61 (B)\nend\n",
       "t.cat:4: table X: the primary key must be the leading columns in order"},
      {"table 12 X\n  A INTEGER\n  A SMALLINT\n", "t.cat:3: column A defined twice"},
      {"table 12 X\n  A INTEGER\nend\n", "t.cat:1: table X has no primary key"},
      {"table 12 X\n  A INTEGER\n  primary key 12 (A)\nend\n", "t.cat:3: sysid 12 used twice"},
      {"table 12 X\n  A INTEGER\n  primary key 61 (A)\n  index 61 (A)\nend\n",
       "t.cat:4: sysid 61 used twice"},
      {"table 12 X\n  A CHARACTER(0)\n", "t.cat:2: column A: bad length 0"},
      {"  A INTEGER\n", "t.cat:1: 'A' outside a table"},
      {"table 12 X\n  A INTEGER\n  primary key 61 (A,)\nend\n",
       "t.cat:3: expected a column name in the list"},
      {"table 12 X\n  A INTEGER\n  primary key 61 (A, A)\nend\n", "t.cat:3: column A named twice"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

// A primary key with a varying column and an index on another varying column: the index
// record carries the key's length fields as one block and the index column's own.
TEST(CatalogDefinition, LaysOutRecordsAndIndexes) {
  // INTEGER and TIMESTAMP are written without a precision and take the defaults 10 and 2. The
  // columns are then 7, 129, 28 and 10 bytes long.
  const Catalog cat = read_catalog(
      "table 25 T  # comment\n"
      "  ID INTEGER NOT NULL\n"
      "  NAME CHARACTER VARYING(128) NOT NULL\n"
      "  NOTE NATIONAL CHARACTER VARYING(9)\n"
      "  AT TIMESTAMP\n"
      "  primary key 84 (ID, NAME)\n"
      "  index 85 (NOTE, AT)\n"
      "end\n",
      "t.cat");
  const Table& t = cat.tables.at(0);
  ASSERT_EQ(t.columns.size(), 4u);
  EXPECT_EQ(t.columns[2].offset, 136);
  EXPECT_EQ(t.columns[2].internal_length, 28);
  EXPECT_EQ(t.columns[3].offset, 164);
  // ID and NAME together: 7 + 129.
  EXPECT_EQ(t.key_length, 136);
  // Length fields behind the columns, the last varying column's first: NOTE 174..176,
  // NAME 176..179.
  EXPECT_EQ(t.columns[2].length_field, 174);
  EXPECT_EQ(t.columns[2].length_field_size, 2);
  EXPECT_EQ(t.columns[1].length_field, 176);
  EXPECT_EQ(t.record_length, 179);

  const IndexLayout x = index_layout(t, t.indexes.at(0));
  // NOTE and AT in index order, then the whole primary key.
  EXPECT_EQ(x.key_length, 28 + 10 + 136);
  // Adds NAME's 3-byte length field, carried for the primary key, and NOTE's 2 bytes. ID and AT
  // are fixed and add nothing.
  EXPECT_EQ(x.record_length, 28 + 10 + 136 + 3 + 2);
  // Each row is offset, length and role. The primary key's length field at 176 comes before NOTE's
  // at 174, although it lies behind it in the table record.
  const std::vector<std::vector<std::int32_t>> items = {
      {136, 28, 0}, {164, 10, 0}, {0, 136, 1}, {176, 3, 2}, {174, 2, 2}};
  ASSERT_EQ(x.items.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ((std::vector<std::int32_t>{x.items[i].offset, x.items[i].length, x.items[i].role}), items[i])
        << i;
  }
  const std::vector<std::int32_t> record = definition_record(t);
  // Nine fixed words, eleven for the entry up to the descriptor's length word, three per item, and
  // the two closing -1 words.
  EXPECT_EQ(record.size(), 9u + 11u + 3u * items.size() + 1u + 1u);
  // The first entry starts at word 9 and its descriptor's length is ten words further on.
  EXPECT_EQ(record[9 + 10], static_cast<std::int32_t>(3 * items.size() + 2));

  const SeedSections seed = seed_sections(cat);
  EXPECT_EQ(seed.tables, "25,4,179;");
  // The index row shows 2 index columns, key length 174, 4 columns in the record (NOTE, AT, ID,
  // NAME) and record length 179.
  EXPECT_EQ(seed.table_constraints, "25,84,PRIMARY KEY,2,136,4,179;25,85,INDEX,2,174,4,179;");
  EXPECT_EQ(seed.columns,
            "25,ID,INTEGER,10,NO;25,NAME,CHARACTER VARYING,128,NO;25,NOTE,NATIONAL CHARACTER VARYING,9,YES;"
            "25,AT,TIMESTAMP,2,YES;");
}

// Gives the check two tables. SYNONYMS must raise no failure; TABLES has the right key but only
// one of its columns and no index, so its lengths and definition record differ.
TEST(CatalogCheck, ReportsMissingTablesAndWrongLengths) {
  const Catalog cat = read_catalog(
      "table 12 SYNONYMS\n  SYNONYM_SYSID INTEGER NOT NULL\n  ORDINARY_SYSID INTEGER NOT NULL\n"
      "  primary key 61 (SYNONYM_SYSID)\nend\n"
      "table 16 TABLES\n  TABLE_SYSID INTEGER NOT NULL\n  primary key 69 (TABLE_SYSID)\nend\n",
      "t.cat");
  const CheckResult r = check_catalog(cat);
  // Absent tables are listed apart from the failures, so a partial definition does not flood the
  // failure list.
  EXPECT_EQ(r.missing.size(), 51u);
  EXPECT_EQ(r.missing.front(), "table 11 OBJECTS");
  // The single INTEGER column makes a 7-byte record. Without an index entry the definition record
  // is the nine fixed words and the closing -1, and word 5 is its record length.
  const std::vector<std::string> failures = {
      "table 16 TABLES: record length 7, expected 78",
      "table 16 TABLES, index table 70: not defined",
      "table 16 TABLES: definition record word 5 is 7, expected 78",
      "table 16 TABLES: definition record of 10 words, expected 28 words",
  };
  // Comparing the whole list also pins the order and shows that nothing else is reported.
  EXPECT_EQ(r.failures, failures);
}

}  // namespace
}  // namespace tavik::catgen
