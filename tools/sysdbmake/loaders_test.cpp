// The system-table loaders on small seeds: the values they derive, the rows they count and
// their conversion failures.
#include "tools/sysdbmake/loaders.h"

#include <gtest/gtest.h>

#include "runtime/term/term_test_support.h"
#include "runtime/term/terminal_api.h"
#include "tools/sysdbmake/loader_test_support.h"

namespace tavik::sysdbmake {
namespace {

using testing::ExecutedRow;
using testing::RecordingStatement;
using testing::SeedWith;

// Runs the loaders on seeds of a few rows and compares what they hand to the insert statement,
// parameter by parameter. Load drives one loader through a RecordingStatement, requires status 0
// and returns the executions in order, keyed by parameter number: numbers bare, character values
// in single quotes, NULL as a word. The closing execution is recorded too, so a row count is one
// higher than the rows inserted. The SeedText tests check section and row reading without a
// loader; the databanks and failure tests call RunLoader directly, because they need file names or
// a failing status.
std::vector<ExecutedRow> Load(Loader loader, const std::vector<std::uint8_t>& seed,
                              std::span<const std::int32_t> record_lengths = {}) {
  RecordingStatement statement;
  const LoadInput input{.seed = seed, .record_lengths = record_lengths, .databank_files = {}};
  EXPECT_EQ(RunLoader(loader, input, statement), 0);
  return statement.rows;
}

TEST(SeedText, SectionsArePaddedAndChecked) {
  const std::vector<std::uint8_t> seed =
      SeedWith({{SeedSection::objects, "1,T;"}, {SeedSection::sql_conformance, "A\\B;"}});
  EXPECT_EQ(SeedSectionText(seed, SeedSection::objects), "1,T;");
  EXPECT_EQ(SeedSectionText(seed, SeedSection::sql_conformance), "A\\B;");
  // A section that was given no text reads as an empty string, which callers can tell from the
  // nullopt of a damaged seed below.
  EXPECT_EQ(SeedSectionText(seed, SeedSection::users), "");
  // A length beyond the seed is refused, not read.
  std::vector<std::uint8_t> broken = seed;
  broken[0] = 200;
  // The damage is in the first byte only, yet the lookup of users, which gave an empty text
  // before, now fails as well.
  EXPECT_EQ(SeedSectionText(broken, SeedSection::users), std::nullopt);
  EXPECT_EQ(SeedSectionText(std::span(seed).first(10), SeedSection::objects), std::nullopt);
}

TEST(SeedText, RowsRunToTheirSemicolonAcrossLines) {
  // The line break after x does not end the row, since only the semicolon does. Asking for two
  // fields splits at the first comma alone, and the rest stays whole, line break and leading blank
  // included.
  SeedRows rows("1,A B,x\n 2,one, two;\n\n", ',');
  std::vector<std::string_view> fields;
  ASSERT_TRUE(rows.Next(2, fields));
  // The last field keeps the separators inside it.
  EXPECT_EQ(fields, (std::vector<std::string_view>{"1", "A B,x\n 2,one, two"}));
  // The line breaks left after the last semicolon do not count as another row.
  EXPECT_FALSE(rows.Next(2, fields));
}

TEST(ColumnsLoader, DerivesDescriptorsAndLayoutFromTypeAndLength) {
  // Entries are indexed by table id - 1, so table 11 uses entry 10. Table 12 keeps length 0, which
  // its single BINARY column never shows, as it has no prefix position.
  std::vector<std::int32_t> record_lengths(20, 0);
  record_lengths[11 - 1] = 1078;
  const auto seed = SeedWith({{SeedSection::columns,
                               "11,NAME,NATIONAL CHARACTER VARYING,254,NO;"
                               "11,CREATED,TIMESTAMP,2,YES;"
                               "11,ROWS,INTEGER,10,NO;"
                               "11,NOTE,CHARACTER VARYING,9,YES;"
                               "12,ID,BINARY,4,NO;"}});
  const auto rows = Load(Loader::columns, seed, record_lengths);
  ASSERT_EQ(rows.size(), 6u);
  struct Expected {
    std::string ordinal, char_length, octet_length, precision, scale, radix, datetime, internal_length, offset, prefix,
        collation, character_set;
  };
  // The layout numbers can be checked by hand. Each offset is the sum of the internal lengths
  // before it: 0, 763, 763 + 10 = 773, 773 + 7 = 780. The national column of 254 characters has
  // 254 * 4 = 1016 octets and an internal length of 254 * 3 + 1 = 763, the plain one of 9 has 9 +
  // 1 = 10. Prefix positions go down from the record length by two for each varying column: 1078 -
  // 3 = 1075, then 1073.
  const Expected expected[] = {
      {"1", "254", "1016", "NULL", "NULL", "NULL", "NULL", "763", "0", "1075", "140", "139"},
      {"2", "NULL", "NULL", "NULL", "NULL", "NULL", "2", "10", "763", "NULL", "0", "0"},
      {"3", "NULL", "NULL", "10", "0", "10", "NULL", "7", "773", "NULL", "0", "0"},
      {"4", "9", "9", "NULL", "NULL", "NULL", "NULL", "10", "780", "1073", "136", "135"},
      // A new table starts its ordinal, offset and prefix position again.
      {"1", "4", "4", "NULL", "NULL", "NULL", "NULL", "5", "0", "NULL", "0", "0"},
  };
  // Covers the five seed rows; the sixth execution is the closing one and is checked after the
  // loop.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const ExecutedRow& r = rows[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.at(4), e.ordinal);
    EXPECT_EQ(r.at(6), e.char_length);
    EXPECT_EQ(r.at(7), e.octet_length);
    EXPECT_EQ(r.at(8), e.precision);
    EXPECT_EQ(r.at(9), e.scale);
    EXPECT_EQ(r.at(10), e.radix);
    EXPECT_EQ(r.at(11), e.datetime);
    EXPECT_EQ(r.at(13), e.internal_length);
    EXPECT_EQ(r.at(14), e.offset);
    EXPECT_EQ(r.at(15), e.prefix);
    EXPECT_EQ(r.at(16), e.collation);
    EXPECT_EQ(r.at(17), e.character_set);
  }
  EXPECT_EQ(rows[0].at(2), "'NAME'");
  EXPECT_EQ(rows[0].at(12), "'NO'");
  // The closing execution ends the load with parameter 1 NULL.
  EXPECT_EQ(rows.back().at(1), "NULL");
}

TEST(KeyColumnUsageLoader, OrdinalRestartsWithEveryConstraint) {
  // The third and fourth rows share constraint number 101 but belong to tables 11 and 12. The
  // fourth must still get ordinal 1, so comparing the constraint number alone would not be enough
  // to find a new constraint.
  const auto seed = SeedWith({{SeedSection::key_column_usage,
                               "11,PRIMARY KEY,100,A,YES,YES;11,PRIMARY KEY,100,B,YES,YES;"
                               "11,INDEX,101,C,NO,YES;12,PRIMARY KEY,101,D,YES,YES;"}});
  const auto rows = Load(Loader::key_column_usage, seed);
  ASSERT_EQ(rows.size(), 5u);
  std::vector<std::string> ordinals;
  for (std::size_t i = 0; i < 4; ++i) ordinals.push_back(rows[i].at(3));
  EXPECT_EQ(ordinals, (std::vector<std::string>{"1", "2", "1", "1"}));
  // Comparing the whole row also proves which parameters were not set. Number 5 is absent because
  // the VARCHAR at 4 takes two numbers.
  EXPECT_EQ(rows[2], (ExecutedRow{{1, "11"}, {2, "101"}, {3, "1"}, {4, "'C'"}, {6, "'INDEX'"}, {7, "'NO'"},
                                  {8, "'YES'"}, {9, "0"}}));
}

TEST(SqlConformanceLoader, SubFeatureRepeatsTheFeatureBeforeIt) {
  // The fields are separated by backslashes, doubled here by C++ escaping, so four in a row stand
  // for an empty field. An empty second field makes the row a feature, a filled one a subfeature.
  const auto seed = SeedWith({{SeedSection::sql_conformance,
                               "E011\\\\Core\\Numeric data types\\YES\\\\;"
                               "E011\\01\\Core\\INTEGER and SMALLINT\\YES\\\\note;"}});
  const auto rows = Load(Loader::sql_conformance, seed);
  ASSERT_EQ(rows.size(), 3u);
  // Empty fields are not all treated alike: the subfeature number and name become a single blank,
  // while the last two become NULL.
  EXPECT_EQ(rows[0], (ExecutedRow{{1, "'E011'"}, {2, "' '"}, {3, "'FEATURE'"}, {4, "'Core'"},
                                  {5, "'Numeric data types'"}, {7, "' '"}, {9, "'YES'"}, {10, "NULL"}, {11, "NULL"}}));
  // Parameter 5 holds the name from the row before, and the row's own name goes to 7. The order of
  // the seed rows therefore matters: a feature has to come ahead of its subfeatures.
  EXPECT_EQ(rows[1], (ExecutedRow{{1, "'E011'"}, {2, "'01'"}, {3, "'SUBFEATURE'"}, {4, "'Core'"},
                                  {5, "'Numeric data types'"}, {7, "'INTEGER and SMALLINT'"}, {9, "'YES'"},
                                  {10, "NULL"}, {11, "'note'"}}));
}

TEST(TypeInfoLoader, PointInSuffixAndParametersStandsForComma) {
  // A comma separates the fields of this section, so a comma inside a value has to be written as a
  // point.
  const auto seed = SeedWith({{SeedSection::type_info,
                               "3,DECIMAL,15,,precision.scale.x,,1,0,3,0,0,0,DECIMAL,0,15,3,,,10,,0,,1,2;"}});
  const auto rows = Load(Loader::type_info, seed);
  ASSERT_EQ(rows.size(), 2u);
  // The first point within 20 characters becomes a comma, a second one stays.
  EXPECT_EQ(rows[0].at(6), "'precision,scale.x'");
  EXPECT_EQ(rows[0].at(8), "NULL");
  EXPECT_EQ(rows[0].at(4), "NULL");
  EXPECT_EQ(rows[0].at(16), "'DECIMAL'");
  EXPECT_EQ(rows[0].at(21), "NULL");
  EXPECT_EQ(rows[0].at(23), "10");
  EXPECT_EQ(rows[0].at(28), "2");
}

TEST(PrivilegeLoaders, GrantEveryTableToSystemAndSysadm) {
  const auto seed = SeedWith({{SeedSection::tables, "11,12,1078;"}, {SeedSection::columns, "11,NAME,CHARACTER,8,NO;"}});
  const auto tables = Load(Loader::table_privileges, seed);
  // Two grants of the table, two tables for PUBLIC, eight for the dictionary ident, the close.
  ASSERT_EQ(tables.size(), 13u);
  // Only the first grant has _SYSTEM as its grantor; the other grants checked here come from
  // SYSTEM.
  EXPECT_EQ(tables[0], (ExecutedRow{{1, "11"}, {2, "'SYSTEM'"}, {4, "'_SYSTEM'"}}));
  EXPECT_EQ(tables[1], (ExecutedRow{{1, "11"}, {2, "'SYSADM'"}, {4, "'SYSTEM'"}}));
  EXPECT_EQ(tables[2], (ExecutedRow{{1, "57"}, {2, "'PUBLIC'"}, {4, "'SYSTEM'"}}));
  // Index 11 is the last of the eight dictionary grants, which fill 4 to 11 after the two seed
  // grants and the two for PUBLIC.
  EXPECT_EQ(tables[11], (ExecutedRow{{1, "12"}, {2, "'TAVIK_DD'"}, {4, "'SYSTEM'"}}));
  const auto columns = Load(Loader::column_privileges, seed);
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[1], (ExecutedRow{{1, "11"}, {2, "'NAME'"}, {4, "'SYSADM'"}, {6, "'SYSTEM'"}}));
  // Table 58 is not in the seed: this grant comes from the loader itself and is made whatever the
  // seed holds.
  EXPECT_EQ(columns[3], (ExecutedRow{{1, "58"}, {2, "'C'"}, {4, "'PUBLIC'"}, {6, "'SYSTEM'"}}));
}

TEST(DatabanksLoader, TakesTheFileNamesOfTheCommandLine) {
  const auto seed = SeedWith({{SeedSection::databanks, "1,SYSDB,1;3,LOGDB,3;"}});
  RecordingStatement statement;
  // The first name carries trailing blanks that must go, the third an inner blank that must stay.
  const LoadInput input{.seed = seed, .record_lengths = {}, .databank_files = {"sysdb92.dbf   ", "t", "my log", "s"}};
  ASSERT_EQ(RunLoader(Loader::databanks, input, statement), 0);
  ASSERT_EQ(statement.rows.size(), 3u);
  EXPECT_EQ(statement.rows[0].at(4), "'sysdb92.dbf'");
  // The seed has no databank 2, so this second row shows that the file is picked by the databank's
  // number and not by the row's position: 3 takes the third name.
  EXPECT_EQ(statement.rows[1], (ExecutedRow{{1, "3"}, {2, "'LOGDB'"}, {4, "'my log'"}, {6, "'3'"}}));
}

// A bad number names the loader's table and stops the load without the closing execution;
// loaders without a name fail silently.
TEST(Loaders, ConversionFailureStopsTheLoad) {
  const auto run = tavik::testing::run_on_pipes(
      [] {
        std::int32_t status = 0;
        mdrotf(&status);
        std::string result;
        const struct {
          Loader loader;
          SeedSection section;
          std::string_view text;
        } cases[] = {
            {Loader::columns, SeedSection::columns, "11,A,INTEGER,x,NO;"},
            {Loader::message, SeedSection::message, "1,2,3,?,text;"},
            {Loader::fips_sizing, SeedSection::fips_sizing, "1,d,a,,,;"},
        };
        for (const auto& c : cases) {
          const auto seed = SeedWith({{c.section, c.text}});
          RecordingStatement statement;
          const LoadInput input{.seed = seed, .record_lengths = {}, .databank_files = {}};
          // Each case adds its status and its number of executions. A count of 0 shows that
          // neither the bad row nor the closing execution was run.
          result += std::to_string(RunLoader(c.loader, input, statement)) + "/" + std::to_string(statement.rows.size()) + " ";
        }
        return result;
      },
      "");
  EXPECT_EQ(run.result, "-1/0 -1/0 -1/0 ");
  // Three cases fail but only two lines appear, because the fips_sizing loader has no message
  // name.
  EXPECT_EQ(run.output, "Convert error for COLUMNS\nConvert error for TAVIK_MESSAGE\n");
}

}  // namespace
}  // namespace tavik::sysdbmake
