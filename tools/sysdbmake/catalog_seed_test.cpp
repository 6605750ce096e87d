// The catalog seed the build assembles, read by the loaders: every loader gets through its
// section, and the layout the COLUMNS loader derives is the one the catalog lays out.
#include "tools/sysdbmake/catalog_seed.h"

#include <gtest/gtest.h>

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
