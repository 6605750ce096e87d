// The catalog seed the build assembles, read by the loaders: every loader gets through its
// section, and the layout the COLUMNS loader derives is the one the catalog lays out.
#include "tools/sysdbmake/catalog_seed.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/typecodes/type_codes.h"
#include "runtime/platform/word_space.h"
#include "system_catalog.h"
#include "tools/sysdbmake/loader_test_support.h"
#include "tools/sysdbmake/loaders.h"
#include "types/sqlsupport/error_translation.h"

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

// The engine's messages: every code with a SEVERITY row has its text lines numbered from 1,
// each within the 80 characters of a line, and a text without a SEVERITY row would show
// an empty header. The SQLSTATE and origins a row gives are those the engine's own
// translation gives the code, so that both ways of asking agree.
TEST(CatalogSeed, EngineMessagesHaveTextsAndTheTranslationsStates) {
  constexpr std::string_view kEngineModule = "1";
  RecordingStatement messages;
  ASSERT_EQ(RunLoader(Loader::message, SeedInput(), messages), 0);
  std::map<std::int32_t, std::vector<std::string>> lines_of;
  for (const auto& row : messages.rows) {
    if (row.at(1) != kEngineModule) continue;
    const std::int32_t code = std::stoi(row.at(2));
    SCOPED_TRACE(code);
    std::vector<std::string>& lines = lines_of[code];
    EXPECT_EQ(row.at(3), "1");
    EXPECT_EQ(row.at(4), std::to_string(lines.size() + 1));
    const std::string text = row.at(5).substr(1, row.at(5).size() - 2);
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 80U);
    lines.push_back(text);
  }
  EXPECT_EQ(lines_of.at(-10101), std::vector<std::string>{"PRIMARY KEY constraint violation, attempt to insert duplicate value"});

  // A word space of a fixed size holds the standard table.
  std::vector<std::int32_t> space(200000);
  std::int32_t space_words = static_cast<std::int32_t>(space.size());
  lrspc2_c(space.data(), &space_words, -1);
  std::int32_t status[2] = {};
  std::int32_t table = 0;
  lriniterrtable2(status, space.data(), &table);
  lrlstderrtable2_c(status, space.data(), table);
  ASSERT_EQ(status[0], 0);
  const auto origin = [&](std::int32_t code, const std::string& state, std::int32_t which) {
    std::string field(20, ' ');
    std::int32_t length = 20;
    lrxlateclass2_c(field.data(), 0, &length, space.data(), table, code, which);
    lrcheckclass2_c(field.data(), 0, &length, 20, state.data(), which);
    return "'" + field.substr(0, static_cast<std::size_t>(length)) + "'";
  };

  RecordingStatement severities;
  ASSERT_EQ(RunLoader(Loader::severity, SeedInput(), severities), 0);
  std::size_t engine_rows = 0;
  for (const auto& row : severities.rows) {
    if (row.at(1) != kEngineModule) continue;
    const std::int32_t code = std::stoi(row.at(2));
    SCOPED_TRACE(code);
    ++engine_rows;
    EXPECT_TRUE(lines_of.contains(code));
    EXPECT_EQ(row.at(4), "'DB'");
    std::string state(5, ' ');
    lrxlateerror2_c(code, 0, 0, space.data(), table, state.data());
    EXPECT_EQ(row.at(5), "'" + state + "'");
    EXPECT_EQ(row.at(6), origin(code, state, 1));
    EXPECT_EQ(row.at(7), origin(code, state, 2));
  }
  EXPECT_EQ(engine_rows, lines_of.size());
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

// The counted fields of the generated seed: a key's ordinal positions run from 1 within
// each constraint (also where one table's constraints follow each other), and a
// sub-feature row carries the name of the feature row before it.
TEST(CatalogSeed, CountedAndRepeatedFieldsFollowTheRowsBefore) {
  RecordingStatement keys;
  ASSERT_EQ(RunLoader(Loader::key_column_usage, SeedInput(), keys), 0);
  std::map<std::pair<std::string, std::string>, std::int32_t> last_ordinal;  // by table and constraint
  std::size_t restarts_within_a_table = 0;
  std::string previous_table;
  for (const auto& row : keys.rows) {
    if (row.at(1) == "NULL") continue;
    std::int32_t& last = last_ordinal[{row.at(1), row.at(2)}];
    EXPECT_EQ(row.at(3), std::to_string(last + 1)) << row.at(1) << " " << row.at(2);
    last = std::stoi(row.at(3));
    if (last == 1 && row.at(1) == previous_table) ++restarts_within_a_table;
    previous_table = row.at(1);
  }
  EXPECT_GT(restarts_within_a_table, 0u);

  RecordingStatement conformance;
  ASSERT_EQ(RunLoader(Loader::sql_conformance, SeedInput(), conformance), 0);
  std::string feature_name;
  std::size_t sub_features = 0;
  for (const auto& row : conformance.rows) {
    if (row.at(1) == "NULL") continue;
    if (row.at(3) == "'FEATURE'") {
      feature_name = row.at(5);
    } else {
      EXPECT_EQ(row.at(5), feature_name) << row.at(1) << " " << row.at(2);
      ++sub_features;
    }
  }
  EXPECT_GT(sub_features, 0u);
}

// The ODBC catalog views take a column's type numbers from TYPE_INFO by the type name the
// catalog writes (an interval's with its qualifier): every type the catalog can name has
// its row, and no two rows share the table's key.
TEST(CatalogSeed, TypeInformationCoversEveryCatalogType) {
  RecordingStatement statement;
  ASSERT_EQ(RunLoader(Loader::type_info, SeedInput(), statement), 0);
  std::set<std::string> names;
  std::set<std::pair<std::string, std::string>> keys;
  for (const auto& row : statement.rows) {
    if (row.at(1) == "NULL") continue;
    names.insert(row.at(2));
    EXPECT_TRUE(keys.emplace(row.at(1), row.at(2)).second) << row.at(1) << " " << row.at(2);
  }
  for (const auto& type : tavik::dictionary::typecodes::type_codes) {
    const std::string name = type.qualifier.empty() ? std::string(type.name)
                                                     : std::string(type.name) + " " + std::string(type.qualifier);
    EXPECT_TRUE(names.contains("'" + name + "'")) << name;
  }
}

}  // namespace
}  // namespace tavik::sysdbmake
