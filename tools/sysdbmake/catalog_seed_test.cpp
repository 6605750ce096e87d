// The catalog seed the build assembles, read by the loaders: every loader gets through its
// section, and the layout the COLUMNS loader derives is the one the catalog lays out.
#include "tools/sysdbmake/catalog_seed.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "system_catalog.h"
#include "tools/sysdbmake/loader_test_support.h"
#include "tools/sysdbmake/loaders.h"

namespace tavik::sysdbmake {
namespace {

using testing::RecordingStatement;

LoadInput SeedInput() {
  return {.seed = CatalogSeed(),
          .record_lengths = cat::trecl,
          .databank_files = {"sysdb92.dbf", "transdb.dbf", "logdb.dbf", "sqldb.dbf"}};
}

TEST(CatalogSeed, EveryLoaderReadsItsSection) {
  std::vector<Loader> loaders;
  for (const LoaderStep& step : kLoaderSteps) loaders.push_back(step.loader);
  loaders.push_back(Loader::databanks);
  for (const Loader loader : loaders) {
    SCOPED_TRACE(static_cast<int>(loader));
    RecordingStatement statement;
    EXPECT_EQ(RunLoader(loader, SeedInput(), statement), 0);
    ASSERT_FALSE(statement.rows.empty());
    // The rows of these two are constants of their statements, run once.
    if (loader == Loader::character_sets || loader == Loader::onerow) continue;
    EXPECT_EQ(statement.rows.back().at(1), "NULL");
  }
}

// SQLDB is the work databank: every open of it empties its table directory. A seed that
// let an ident's tables go there lost them at the next start, catalog rows and all left
// behind. The tables of idents go to a databank of type LOG, TRANS or NULL, and SYSADM
// has one.
TEST(CatalogSeed, TablesOfIdentsNeverGoToTheWorkDatabank) {
  RecordingStatement databanks;
  ASSERT_EQ(RunLoader(Loader::databanks, SeedInput(), databanks), 0);
  std::map<std::string, std::string> type_of;  // quoted type by databank number
  for (const auto& row : databanks.rows) {
    if (row.at(1) != "NULL") type_of[row.at(1)] = row.at(6);
  }
  EXPECT_EQ(type_of["4"], "'WORK'");

  RecordingStatement privileges;
  ASSERT_EQ(RunLoader(Loader::usage_privileges, SeedInput(), privileges), 0);
  bool sysadm_has_a_databank = false;
  for (const auto& row : privileges.rows) {
    if (row.at(2) != "'TABLE'") continue;
    SCOPED_TRACE(row.at(1) + " " + row.at(3));
    const auto type = type_of.find(row.at(1));
    ASSERT_NE(type, type_of.end()) << "TABLE privilege on no databank";
    EXPECT_TRUE(type->second == "'LOG'" || type->second == "'TRANS'" || type->second == "'NULL'") << type->second;
    sysadm_has_a_databank = sysadm_has_a_databank || row.at(3) == "'SYSADM'";
  }
  EXPECT_TRUE(sysadm_has_a_databank);
}

TEST(CatalogSeed, ColumnsLoaderLaysOutTheCatalogsRecords) {
  RecordingStatement statement;
  ASSERT_EQ(RunLoader(Loader::columns, SeedInput(), statement), 0);
  ASSERT_EQ(statement.rows.size(), cat::kColumns.size() + 1);
  for (std::size_t i = 0; i < cat::kColumns.size(); ++i) {
    const cat::ColumnLayout& column = cat::kColumns[i];
    SCOPED_TRACE(column.name);
    const auto& row = statement.rows[i];
    EXPECT_EQ(row.at(2), "'" + std::string(column.name) + "'");
    EXPECT_EQ(row.at(13), std::to_string(column.internal_length));
    EXPECT_EQ(row.at(14), std::to_string(column.offset));
    EXPECT_EQ(row.at(15), column.length_field < 0 ? "NULL" : std::to_string(column.length_field));
  }
  // OBJECTS.OBJECT_CREATED, a TIMESTAMP of length 2.
  EXPECT_EQ(statement.rows[4].at(5), "'TIMESTAMP'");
  EXPECT_EQ(statement.rows[4].at(13), "10");
  EXPECT_EQ(statement.rows[4].at(11), "2");
}

}  // namespace
}  // namespace tavik::sysdbmake
