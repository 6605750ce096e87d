// Literals, host variables, session values and sequence values through the compile driver.
#include <gtest/gtest.h>

#include <string>

#include "compiler/front/driver/descriptor.h"
#include "compiler/front/semantic/typing_test_support.h"
#include "compiler/front/values/value_routines.h"
#include "runtime/pool/sql_pool.h"
#include "types/cast/type_codes.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;

// Each test compiles a statement and then reads what the analysis left behind: the type words of
// the select-list values, the statement's root words, its host-variable list or the codes it
// reported. The helpers inherited from the typing fixture do the compiling, and ct::analysed() and
// ct::reported() then describe the latest compile, so they must be read before the next one. The
// last test calls the driver entry directly, because it has to pass a list of host types and
// inspect the descriptor that comes back.
class LeafValuesTest : public ct::TypingTest {};

TEST_F(LeafValuesTest, LiteralsGetTheirTypeAndTheirConstantBytes) {
  struct Case {
    std::string sql;
    Type4 type;
    std::int32_t type_class;
    std::int32_t non_negative;
    std::int32_t constant_bytes;
  };
  // 50 digits with scale 10 are 5 too many and there are no leading zeros to drop, so the whole
  // excess comes off the fraction and the expected type is precision 45, scale 5.
  const std::string fifty_digits = std::string(40, '1') + "." + std::string(10, '2');
  // Beyond 45 digits the zeros ahead of the integer part's first significant one go before
  // any digit of the fraction.
  const std::string fraction45 = "0." + std::string(44, '1') + "5";
  // The scan counts the leading zeros, giving 49 digits. The excess of 4 is covered by the four
  // zeros, so the scale stays 44.
  const std::string zeros_then_44 = "00007." + std::string(44, '3');
  // Types read as code, length, scale, subcode. In the case with 00, 44 nines and .25, 48 digits
  // leave an excess of 3: two zeros absorb 2 and one fraction digit goes, so the scale ends at 1.
  // N'abc' is held as 9 bytes, which gives length 3 but reserves 10 constant bytes.
  const Case cases[] = {
      {"SELECT 123 FROM T", {1, 3, 0, 0}, tclass::numeric, 1, 3},
      {"SELECT 1.50 FROM T", {3, 3, 2, 0}, tclass::numeric, 1, 3},
      {"SELECT 1.5E3 FROM T", {2, 2, -1, 0}, tclass::numeric, 1, 3},
      {"SELECT " + fifty_digits + " FROM T", {3, 45, 5, 0}, tclass::numeric, 1, 24},
      {"SELECT " + fraction45 + " FROM T", {3, 45, 45, 0}, tclass::numeric, 1, 24},
      {"SELECT -" + fraction45 + " FROM T", {3, 45, 45, 0}, tclass::numeric, 0, 24},
      {"SELECT " + fraction45 + "6 FROM T", {3, 45, 45, 0}, tclass::numeric, 1, 24},
      {"SELECT " + zeros_then_44 + " FROM T", {3, 45, 44, 0}, tclass::numeric, 1, 24},
      {"SELECT 00" + std::string(44, '9') + ".25 FROM T", {3, 45, 1, 0}, tclass::numeric, 1, 24},
      {"SELECT " + fraction45 + "E0 FROM T", {2, 45, -1, 0}, tclass::numeric, 1, 24},
      {"SELECT 'abc' FROM T", {4, 3, -1, 0}, tclass::character, 0, 4},
      {"SELECT N'abc' FROM T", {34, 3, -1, 0}, tclass::national, 0, 10},
      {"SELECT X'01AB' FROM T", {29, 2, -1, 0}, tclass::binary, 0, 3},
      {"SELECT DATE '2003-11-01' FROM T", {10, 8, 0, 0}, tclass::date, 0, 6},
      {"SELECT TIME '10:11:12.123' FROM T", {11, 9, 3, 0}, tclass::time, 0, 6},
      {"SELECT TIMESTAMP '2003-11-01 10:11:12' FROM T", {12, 14, 0, 0}, tclass::timestamp, 0, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const ct::Value v = item(k.sql);
    EXPECT_EQ(v.type, k.type);
    EXPECT_EQ(v.type_class, k.type_class);
    EXPECT_EQ(v.eval_class, eval_class::fixed);
    EXPECT_EQ(v.nullable, 0);
    EXPECT_EQ(v.non_negative, k.non_negative);
    // The constant area is a running sum over the statement, so each case holds a single literal
    // to make the total that literal's own share.
    EXPECT_EQ(ct::analysed().root[stmt::root::constant_area], k.constant_bytes);
  }
}

TEST_F(LeafValuesTest, AnIntervalLiteralKeepsTheParsersTypeAndTakesItsClass) {
  EXPECT_EQ(item("SELECT INTERVAL '3' DAY FROM T").type_class, tclass::day_time);
  EXPECT_EQ(item("SELECT INTERVAL '1-2' YEAR TO MONTH FROM T").type_class, tclass::year_month);
}

TEST_F(LeafValuesTest, InvalidLiteralsAreReported) {
  // 61 digits left of the point cannot fit the 45 allowed, and dropping fraction digits cannot
  // help, so this is an overflow and not a cut.
  const std::string overflow = "1" + std::string(60, '0');
  EXPECT_EQ(codes("SELECT DATE '2003-13-01' FROM T"), std::vector<std::int32_t>{-12280});
  EXPECT_EQ(codes("SELECT TIME '25:00:00' FROM T"), std::vector<std::int32_t>{-12280});
  EXPECT_EQ(codes("SELECT INTERVAL '1-13' YEAR TO MONTH FROM T"), std::vector<std::int32_t>{-12281});
  EXPECT_EQ(codes("SELECT " + overflow + " FROM T"), std::vector<std::int32_t>{-12265});
  // The failed literal takes no further error from the expression around it.
  EXPECT_EQ(codes("SELECT DATE '2003-02-30' + INTERVAL '1' DAY FROM T"), std::vector<std::int32_t>{-12280});
}

TEST_F(LeafValuesTest, MarkersByCompileMode) {
  struct Case {
    std::int32_t mode;
    std::vector<std::int32_t> codes;
  };
  // In the first mode the untyped marker passes qmahos with an unknown class and is rejected for
  // standing in the select list. In the second, qmahos itself reports it.
  const Case cases[] = {
      {mode_host_rule_only, {err::marker_in_select_list}},
      {mode_execute_immediate, {-12263}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(codes("SELECT ? FROM T", k.mode), k.codes);
  }
  // This error depends on the view flag of the analysis and not on the compile mode.
  EXPECT_EQ(codes("CREATE VIEW W AS SELECT I FROM T WHERE I = ?"), std::vector<std::int32_t>{-12250});
}

TEST_F(LeafValuesTest, HostVariablesAreListedInNumberOrder) {
  // WHERE is analysed before the select list, so marker 2 is met first.
  items("SELECT I + ? FROM T WHERE G = ? AND I = :H");
  // Marker 1 arrives last and is inserted ahead of 2 and 3, which replaces the head of the list.
  EXPECT_EQ(ct::analysed().host_numbers, (std::vector<std::int32_t>{1, 2, 3}));
  ASSERT_EQ(ct::analysed().hosts.size(), 3u);
  EXPECT_EQ(ct::analysed().hosts[0].nullable, 1);  // a marker
  EXPECT_EQ(ct::analysed().hosts[2].nullable, 0);  // a host variable without indicator
}

TEST_F(LeafValuesTest, SessionValues) {
  const std::vector<ct::Value> v = items("SELECT USER, SESSION_USER, SYSTEM_USER FROM T");
  ASSERT_EQ(v.size(), 3u);
  for (const ct::Value& value : v) {
    EXPECT_EQ(value.type, (Type4{8, 128, -1, 0}));
    EXPECT_EQ(value.type_class, tclass::character);
    EXPECT_EQ(value.nullable, 0);
  }
  const auto& root = ct::analysed().root;
  EXPECT_EQ(root[stmt::root::user_mark], 1);
  EXPECT_EQ(root[stmt::root::session_user_mark], 1);
  EXPECT_EQ(root[stmt::root::system_user_mark], 1);
  EXPECT_EQ(root[stmt::root::program_mark], 0);
  // CURRENT_USER sets the same mark as USER. The session-user mark is back to 0 because the marks
  // belong to one statement.
  items("SELECT CURRENT_USER FROM T");
  EXPECT_EQ(ct::analysed().root[stmt::root::user_mark], 1);
  EXPECT_EQ(ct::analysed().root[stmt::root::session_user_mark], 0);
}

TEST_F(LeafValuesTest, SequenceValues) {
  const ct::Value v = item("SELECT NEXT_VALUE OF ORDER_SEQ FROM T");
  EXPECT_EQ(v.type, (Type4{1, 10, 0, 201}));
  EXPECT_EQ(v.nullable, 0);
  run("SELECT CURRENT_VALUE OF NO_SUCH FROM T");
  ASSERT_EQ(ct::reported().size(), 1u);
  EXPECT_EQ(ct::reported()[0].code, -12834);
  // The message item is a type letter, a tab and the name as written, so a schema appears only
  // when the statement gave one.
  EXPECT_EQ(ct::reported()[0].text, "H\tNO_SUCH");
  run("SELECT NEXT_VALUE OF APP.NO_SUCH FROM T");
  ASSERT_EQ(ct::reported().size(), 1u);
  EXPECT_EQ(ct::reported()[0].text, "H\tAPP.NO_SUCH");
}

TEST_F(LeafValuesTest, OutsideTheDescribingModesAHostVariableTakesTheCallersType) {
  // Two result columns and one host variable: 2 result items, 1 parameter item of the
  // caller's INTEGER.
  const auto text = ct::text3_of("SELECT I, D10 FROM T WHERE G = :H");
  // One entry of four words, looked up by host number: client type, length, scale and a last word
  // of 0.
  const std::int32_t hosts[] = {tavik::host_type::integer_p, 10, 0, 0};
  std::array<std::int32_t, option::words> options{};
  options[option::mode] = mode_normal;
  options[option::session] = session_;
  std::array<std::int32_t, result::words> r{};
  std::int32_t offset = 0;
  // The text takes three bytes a character, and the driver is given the length in characters.
  const auto length = static_cast<std::int32_t>(text.size() / 3);
  ct::clear_reported();
  dqsqm2(r.data(), text.data(), &offset, &length, hosts, options.data(), nullptr, nullptr);
  ASSERT_EQ(r[result::code], result_done);
  // The result holds a 1-based word index into dbdyn2, hence the subtraction.
  const std::int32_t* d = dbdyn2 + r[result::descriptor] - 1;
  EXPECT_EQ(d[descriptor::result_count / 4], 2);
  EXPECT_EQ(d[descriptor::parameter_count / 4], 1);
  // Header sizes are in bytes and items in words. The parameter items follow the result items, so
  // both result columns are skipped.
  const std::int32_t* parameter = d + descriptor::header_bytes / 4 + 2 * descriptor::item::words;
  const std::int32_t integer[] = {ctype::integer, 10, 0, 0};
  // The descriptor carries client type codes, so the expected value is the SQL type put through
  // the same conversion.
  EXPECT_EQ(parameter[descriptor::item::client_type], qqtycv(integer, 0, 0));
  EXPECT_EQ(parameter[descriptor::item::length], 10);
  // The callers of these modes pass no list: a marker is an internal error.
  const ct::Compiled marker = run("SELECT I FROM T WHERE G = ?", mode_normal);
  // Without a list qqrhva finds no type for marker 1 and returns 0, which qmahos turns into the
  // internal error.
  EXPECT_TRUE(marker.internal_error);
  EXPECT_EQ(marker.codes, std::vector<std::int32_t>{-19212});
}

}  // namespace
