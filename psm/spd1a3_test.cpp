/*
 * Parses short CREATE PROCEDURE and CREATE FUNCTION texts and checks what they leave behind:
 * data-type, routine and cursor attributes read word by word, and the diagnostics logged. The
 * fixture installs a fake dictionary holding one table, so ROW types can be resolved without a
 * real catalog. Two tests skip the parser and call sptty2_c and spcna3_c directly. Cases in a
 * table share one CCB, so its diagnostics word is cleared before each parse.
 */
#include "psm/spd1a3.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"

namespace tavik::psm {
namespace {

namespace fake = compiler::fake;

// A table T with the columns A and B.
fake::Catalog row_catalog() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  fake::Table t;
  t.schema = "APP";
  t.name = "T";
  t.id = 300;
  t.primary_key_id = 1;
  fake::Column c;
  c.name = "A";
  t.columns.push_back(c);
  // push_back copied the first column, so the same object can be renamed and pushed again.
  c.name = "B";
  t.columns.push_back(c);
  k.tables.push_back(t);
  return k;
}

class DataTypes : public testing::ParseTest {
 protected:
  void SetUp() override {
    ParseTest::SetUp();
    fake_.install();
  }
  // The data types written in the text that the parse left reachable from the root:
  // (code, length, scale, multiplier) of each, in the order of the text.
  std::vector<std::array<std::int32_t, 4>> written_types() {
    std::vector<std::pair<std::int32_t, std::array<std::int32_t, 4>>> found;
    for (std::int32_t a : attributes_from_root()) {
      // Word 4 must be 3 for a type to count; data-type attributes with another value there are
      // passed over.
      if (get(a, attribute::kind) == attribute::data_type && get(a, 4) == 3) {
        found.push_back({get(a, attribute::source),
                         {get(a, attribute::type_code), get(a, attribute::type_length),
                          get(a, attribute::type_scale), get(a, 9)}});
      }
    }
    // Attributes come in the order of the walk from the root; sorting on the source position, the
    // first half of the pair, restores the order of the text.
    std::sort(found.begin(), found.end());
    std::vector<std::array<std::int32_t, 4>> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
  }

  fake::FakeDictionary fake_{row_catalog()};
};

TEST_F(DataTypes, KeywordsLengthsAndDefaultsMakeOneTypeEach) {
  struct Case {
    std::string type;
    std::array<std::int32_t, 4> made;  // code, length, scale, multiplier
  };
  // Lengths with a fraction include it: TIME(3) gives 6 + 3 = 9, TIMESTAMP 14 + 6 = 20,
  // TIMESTAMP(0) just 14. The eleven digits of the VARCHAR length become longest_length. DAY TO
  // MONTH still parses with status 0 and gets code 41.
  const std::vector<Case> cases = {
      {"INTEGER", {7, 10, 0, 0}},
      {"SMALLINT", {6, 5, 0, 0}},
      {"BIGINT", {28, 19, 0, 0}},
      {"DECIMAL", {2, 15, 0, 0}},
      {"DECIMAL(9, 2)", {2, 9, 2, 0}},
      {"NUMERIC", {11, 2, 0, 0}},
      {"FLOAT", {10, 16, 0, 0}},
      {"DOUBLE PRECISION", {10, 16, 0, 0}},
      {"REAL", {10, 16, 0, 0}},
      {"CHAR", {1, 1, 0, 0}},
      {"NCHAR", {34, 1, 0, 0}},
      {"VARCHAR(12345678901)", {5, longest_length, 0, 0}},
      {"TIME", {13, 6, 0, 0}},
      {"TIME(3)", {13, 9, 3, 0}},
      {"TIMESTAMP", {14, 20, 6, 0}},
      {"TIMESTAMP(0)", {14, 14, 0, 0}},
      {"BLOB(10M)", {31, 10, 0, 2}},
      {"INTERVAL DAY TO MONTH", {41, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    EXPECT_EQ(parse("CREATE PROCEDURE p(x " + c.type + ") BEGIN END"), 0) << c.type;
    EXPECT_EQ(written_types(), (std::vector<std::array<std::int32_t, 4>>{c.made})) << c.type;
  }
}

TEST_F(DataTypes, AnIntervalEndingInSecondGetsItsFraction) {
  ASSERT_EQ(parse("CREATE PROCEDURE p(x INTERVAL DAY TO SECOND) BEGIN END"), 0);
  const auto made = written_types();
  ASSERT_EQ(made.size(), 1U);
  EXPECT_EQ(made[0][0], 24);
  EXPECT_EQ(made[0][2], 6);
}

TEST_F(DataTypes, IntervalFieldsCombine) {
  const std::vector<std::array<std::int32_t, 3>> cases = {
      {0, 17, 17}, {15, 16, 21}, {17, 18, 22}, {17, 19, 23}, {17, 20, 24}, {18, 19, 25},
      {18, 20, 26}, {19, 20, 27}, {17, 16, 41}, {20, 20, 41}, {24, 20, 41}};
  // Code 41 is the answer for combinations that make no range: fields in falling order (17 then
  // 16), a field repeated (20, 20), or a field after a finished range (24, 20).
  for (const auto& [current, field, code] : cases) EXPECT_EQ(sptty2_c(current, field), code) << current << " " << field;
}

TEST_F(DataTypes, AnIncompleteTypeFailsTheCompile) {
  // No keyword has been read at this point, so there is no type to complete.
  spcna3_c(&pool_, ccb_, nullptr);
  EXPECT_TRUE(logged("ADT mismatch SPCNA3"));
  EXPECT_EQ(diagnostic_entries(), (std::vector<std::pair<std::int32_t, std::string>>{{status_internal, ""}}));
}

TEST_F(DataTypes, RowTypesTakeTheirFieldsFromATable) {
  struct Case {
    std::string row;
    std::vector<std::pair<std::int32_t, std::string>> reported;
  };
  const std::vector<Case> cases = {
      {"ROW AS (t)", {}},
      {"ROW AS (t (b))", {}},
      {"ROW AS (t (x))", {{status_no_column, "X"}}},
      {"ROW AS (t (a), t)", {{status_duplicate_field, "A"}}},
      {"ROW AS (nowhere)", {{status_no_table, "NOWHERE"}}},
  };
  for (const Case& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    // The parse status is not asserted, since some cases are meant to report; the diagnostics
    // alone decide. In "t (a), t" only A is reported, because B occurs once.
    parse("CREATE PROCEDURE p() BEGIN DECLARE r " + c.row + "; END");
    EXPECT_EQ(diagnostic_entries(), c.reported) << c.row;
  }
}

TEST_F(DataTypes, CharacteristicsAndCursorOptionsFillTheirAttributes) {
  ASSERT_EQ(parse("CREATE FUNCTION f() RETURNS INT DETERMINISTIC READS SQL DATA RETURN 1"), 0);
  const std::int32_t routine = get(ccb_, ccb::latest_routine);
  EXPECT_EQ(get(routine, 22), 1) << "DETERMINISTIC";
  EXPECT_EQ(get(routine, 21), 3) << "READS SQL DATA";
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE c CURSOR WITH HOLD FOR SELECT a FROM t FOR UPDATE; END"), 0);
  std::int32_t cursor = 0;
  for (std::int32_t a : attributes_from_root()) {
    // The first attribute of kind 6 is taken, and later ones are ignored.
    if (cursor == 0 && get(a, attribute::kind) == 6) cursor = a;
  }
  ASSERT_NE(cursor, 0);
  EXPECT_EQ(get(cursor, 13), 1) << "WITH HOLD";
  EXPECT_EQ(get(cursor, 6), 2) << "FOR UPDATE";
}

}  // namespace
}  // namespace tavik::psm
