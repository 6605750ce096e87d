// Native-error translation: every route of the translation (warning kinds, no data,
// code entries, ranges, failure kinds, defaults) under each static table and their
// combinations, the message table's states, origins and their replacement by class,
// and exhaustion of the word space.
#include "types/sqlsupport/error_translation.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "runtime/pool/space_test_support.h"
#include "runtime/text/messages.h"
#include "types/sqlsupport/sqlstate_tables.h"

namespace {

using tavik::testing::WordSpace;

enum Load { standard = 1, cli = 2, odbc2 = 4, odbc3 = 8, standard_then_odbc3 = standard | odbc3 };

struct Translation {
  explicit Translation(const WordSpace& s, int tables = 0) : w(s.w()) {
    lriniterrtable2(status, w, &handle);
    if (tables & standard) lrlstderrtable2_c(status, w, handle);
    if (tables & cli) lrlclierrtable2_c(status, w, handle);
    if (tables & odbc2) lrlod2errtable2_c(status, w, handle);
    if (tables & odbc3) lrlod3errtable2_c(status, w, handle);
  }
  std::string state(std::int32_t code, std::int32_t warning = 0, std::int32_t failure = 0) const {
    std::string s = "?????";
    lrxlateerror2_c(code, warning, failure, w, handle, s.data());
    return s;
  }
  // The origin text (which 1 class, 2 subclass) in a field of `room` bytes.
  std::string origin(std::int32_t code, std::int32_t which, std::int32_t room = 20) const {
    std::string field(static_cast<std::size_t>(room), '#');
    std::int32_t length = room;
    lrxlateclass2_c(field.data(), 0, &length, w, handle, code, which);
    return field.substr(0, static_cast<std::size_t>(length));
  }
  std::int32_t* w;
  std::int32_t handle = -1;
  std::int32_t status[2] = {99, 99};
};

struct StateCase {
  int tables;
  std::int32_t code, warning, failure;
  const char* expected;
};

const StateCase state_cases[] = {
    // Code 0 by the warning kind; another kind writes nothing.
    {standard, 0, 0, 0, "00000"}, {standard, 0, 1, 0, "01004"}, {standard, 0, 2, 0, "01003"},
    {standard, 0, 3, 0, "01000"}, {standard, 0, 4, 0, "01005"}, {standard, 0, 5, 0, "01007"},
    {standard, 0, 7, 0, "01002"}, {standard, 0, 6, 0, "?????"},
    // No data.
    {standard, 100, 0, 0, "02000"}, {standard, 101, 0, 0, "02000"}, {odbc3, 5000, 0, 0, "02000"},
    // The standard table: entries, the range, the default.
    {standard, -10001, 0, 0, "40001"}, {standard, -12345, 0, 0, "42000"}, {standard, -12998, 0, 0, "42000"},
    {standard, -12511, 0, 0, "42000"}, {standard, -19999, 0, 0, "S1000"}, {standard, -11002, 0, 0, "S1001"},
    {standard, 54, 0, 0, "01004"}, {standard, 91, 0, 0, "00000"}, {standard, 7, 0, 0, "01000"},
    {standard, -18550, 0, 0, "S1000"},
    // The message table's states come with the standard table.
    {standard, -21003, 0, 0, "08001"}, {standard, -21009, 0, 0, "08S01"},
    // Failure kinds come after entries and ranges, before the default.
    {standard, -19999, 0, 1, "08001"}, {standard, -10001, 0, 1, "40001"}, {standard, -12345, 0, 1, "42000"},
    {standard, -19999, 0, 2, "01002"}, {standard, -19999, 0, 3, "40003"}, {standard, -19999, 0, 6, "40003"},
    {standard, -19999, 0, 4, "08006"}, {standard, -19999, 0, 5, "08006"}, {standard, -19999, 0, 9, "S1000"},
    // ODBC 3 alone has no defaults.
    {odbc3, -10001, 0, 0, "25S03"}, {odbc3, -19999, 0, 0, "00000"}, {odbc3, -12511, 0, 0, "42S21"},
    {odbc3, -175, 0, 0, "42000"},
    // ODBC 3 over the standard table overrides equal codes only.
    {standard_then_odbc3, -12511, 0, 0, "42S21"}, {standard_then_odbc3, -14303, 0, 0, "22005"},
    {standard_then_odbc3, -10001, 0, 0, "25S03"}, {standard_then_odbc3, -19999, 0, 0, "S1000"},
    // ODBC 2: the last record of -12517 wins; its own defaults and range.
    {odbc2, -12517, 0, 0, "S0002"}, {odbc2, 7, 0, 0, "01000"}, {odbc2, -12345, 0, 0, "S1000"},
    {odbc2, -12001, 0, 0, "S1000"}, {odbc2, -170, 0, 0, "37000"}, {odbc2, -10001, 0, 0, "40001"},
    // CLI.
    {cli, -198, 0, 0, "HY000"}, {cli, -18512, 0, 0, "HYC00"}, {cli, -99999, 0, 0, "HY000"},
};

TEST(ErrorTranslation, States) {
  for (const StateCase& c : state_cases) {
    WordSpace s(1 << 14);
    const Translation t(s, c.tables);
    ASSERT_EQ(t.status[0], 0);
    EXPECT_EQ(t.state(c.code, c.warning, c.failure), c.expected)
        << "tables " << c.tables << " code " << c.code << " warning " << c.warning << " failure " << c.failure;
  }
}

TEST(ErrorTranslation, EveryMessageStateIsLoaded) {
  WordSpace s(1 << 14);
  Translation t(s);
  lrloaddgmsg2_c(t.status, t.w, t.handle);
  ASSERT_EQ(t.status[0], 0);
  std::int32_t position = 0;
  std::int32_t code = 0;
  char state[5];
  int messages = 0;
  while (dgmsgnext1_c(&code, state, 0, &position) == 0) {
    EXPECT_EQ(t.state(code), std::string(state, 5)) << code;
    ++messages;
  }
  EXPECT_GT(messages, 20) << "more than one batch";
}

TEST(ErrorTranslation, Origins) {
  WordSpace s(1 << 14);
  const Translation od3(s, odbc3);
  EXPECT_EQ(od3.origin(-203, 1), "ODBC 3.0");
  EXPECT_EQ(od3.origin(-203, 2), "ODBC 3.0");
  EXPECT_EQ(od3.origin(-123, 1), "ISO 9075");
  EXPECT_EQ(od3.origin(-19999, 1), "ISO 9075") << "no entry";
  EXPECT_EQ(od3.origin(-203, 1, 4), "ODBC") << "cut to the room";
  const Translation std_table(s, standard);
  EXPECT_EQ(std_table.origin(-11002, 1), "TAVIK");
  EXPECT_EQ(std_table.origin(-21003, 1), "ISO 9075") << "message states carry no origin";

  std::string field = "unchanged";
  std::int32_t length = 9;
  lrxlateclass2_c(field.data(), 0, &length, s.w(), od3.handle, 0, 1);
  EXPECT_EQ(field, "unchanged");
  EXPECT_EQ(length, 9);
}

TEST(ErrorTranslation, OriginsOutsideTheStandardClasses) {
  struct Case {
    const char* state;
    std::int32_t which;
    const char* field;     // the origin before the check, blank-padded to 16
    const char* expected;  // the origin after it
  };
  const Case cases[] = {
      {"01S07", 1, "ODBC 3.0", "ODBC 3.0"},     {"HY000", 1, "ISO 9075", "ISO 9075"},
      {"S1000", 1, "ISO 9075", "TAVIK"},        {"IM001", 1, "ODBC 3.0", "TAVIK"},
      {"42000", 2, "ISO 9075", "ISO 9075"},     {"S1000", 2, "ISO 9075", "TAVIK"},
      {"HZ000", 2, "ISO 9075", "ISO/IEC 9579"}, {"H2000", 2, "ISO 9075", "ISO/IEC 13249-2"},
      {"HF000", 2, "ISO 9075", "ISO/IEC 13249-F"}, {"HY000", 2, "ISO 9075", "TAVIK"},
  };
  for (const Case& c : cases) {
    std::string field = c.field;
    field.resize(16, ' ');
    field += '#';
    std::int32_t length = -1;
    lrcheckclass2_c(field.data(), 0, &length, 16, c.state, c.which);
    const std::string expected = c.expected;
    EXPECT_EQ(field.substr(0, static_cast<std::size_t>(length)), expected) << c.state << " " << c.which;
    EXPECT_EQ(field, expected + std::string(16 - expected.size(), ' ') + "#") << c.state << " " << c.which;
  }
}

TEST(ErrorTranslation, ExhaustedSpace) {
  // Room for the record and the hash header but not the buckets: what was made goes back.
  WordSpace tiny = WordSpace::without_growth(1024);
  std::int32_t filler = 0;
  lrspc2_c(tiny.w(), &filler, 600 * 4);
  ASSERT_NE(filler, 0);
  std::int32_t status[2] = {99, 99};
  std::int32_t handle = -1;
  lriniterrtable2(status, tiny.w(), &handle);
  EXPECT_EQ(status[0], -1);
  EXPECT_EQ(handle, 0);
  lrspc2_c(tiny.w(), &filler, 0);
  EXPECT_TRUE(tiny.all_free());

  // Room for the table and a few dozen entries: the load stops, what it loaded works.
  WordSpace small = WordSpace::without_growth(1024);
  Translation t(small);
  ASSERT_EQ(t.status[0], 0);
  lrloaderrtable2_c(t.status, t.w, t.handle, tavik::lrerrstd.data());
  EXPECT_EQ(t.status[0], -1);
  EXPECT_EQ(t.state(-12345), "42000");
  EXPECT_EQ(t.state(91), "00000");
  EXPECT_EQ(t.state(-14044), "S1000") << "a late record was not loaded";
  lrkillerrtable2(t.status, t.w, &t.handle);
  EXPECT_EQ(t.status[0], 0);
  EXPECT_EQ(t.handle, 0);
  EXPECT_TRUE(small.all_free());
}

}  // namespace
