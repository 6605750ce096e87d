/*
 * Checks the type rules of the routine compiler: result types of operations, classes of operands,
 * limits of declared types, arguments of built-in functions and SQLSTATE constants. The fixture
 * builds type and constant records in a pool, and the functions under test receive their offsets.
 * Outcomes come back as a return value, a status, a type record written in place or diagnostics on
 * the CCB. The diagnostics outlive a call, so the table-driven loops that compare them reset the
 * CCB's diagnostics word before each case.
 */
#include "psm/spchk3.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"

namespace tavik::psm {
namespace {

using TypeRuleDiagnostics = std::vector<std::pair<std::int32_t, std::string>>;

// Length and scale default to 0, so a case can name a type by its code alone, as {12} does.
struct TypeRuleType {
  std::int32_t code;
  std::int32_t length = 0;
  std::int32_t scale = 0;
};

class TypeRulesTest : public testing::CompilePoolTest {
 protected:
  // The usage matters to the limit checks: length 15001 gives -12717 for a declared type but
  // -12121 for a literal.
  std::int32_t type(TypeRuleType t, std::int32_t usage = type_usage::declared) {
    const std::int32_t r = record(16);
    set(r, attribute::kind, attribute::data_type);
    set(r, type_word::usage, usage);
    set(r, type_word::code, t.code);
    set(r, type_word::length, t.length);
    set(r, type_word::scale, t.scale);
    return r;
  }
  TypeRuleType read(std::int32_t r) { return {get(r, type_word::code), get(r, type_word::length), get(r, type_word::scale)}; }
  // A quoted character constant of the text (quotes included).
  std::int32_t constant(const std::string& text) {
    // The copy below has no bound of its own, so the text must fit in what the record holds from
    // symbol::name on.
    const std::int32_t s = record(40);
    set(s, symbol::type, 14);
    set(s, symbol::name_length, static_cast<std::int32_t>(text.size()));
    // No terminator is written; symbol::name_length alone tells where the text ends.
    std::memcpy(address(&pool_, s, symbol::name), text.data(), text.size());
    return s;
  }
};

TEST_F(TypeRulesTest, ResultTypesOfOperations) {
  struct Case {
    const char* what;
    TypeRuleType left;
    std::int32_t node_kind;
    TypeRuleType right;
    std::int32_t status;
    TypeRuleType result;
  };
  // Worked example: DECIMAL(10,2) + DECIMAL(5,4) keeps the larger scale, 4, and the larger count
  // of integer digits, 8, and adds one digit for the carry: 8 + 4 + 1 = 13. A product adds the
  // lengths, so 40 + 10 = 50 is cut to 45. Code 43 marks an incompatible pair; with a marker
  // operand (code 40) it comes with status 0, so the status alone does not reveal it.
  const std::vector<Case> cases = {
      {"CHAR(10) || VARCHAR(20)", {1, 10}, 19, {5, 20}, 0, {5, 30}},
      {"two VARCHAR(10000) concatenated stop at 15000", {5, 10000}, 19, {5, 10000}, 0, {5, 15000}},
      {"NCHAR || VARCHAR", {34, 3}, 19, {5, 4}, 0, {35, 7}},
      {"DECIMAL(10,2) + DECIMAL(5,4)", {2, 10, 2}, 124, {2, 5, 4}, 0, {2, 13, 4}},
      {"DECIMAL(40,0) * DECIMAL(10,0) limited to 45", {2, 40, 0}, 128, {2, 10, 0}, 0, {2, 45, 0}},
      {"DECIMAL(10,2) / DECIMAL(4,1)", {2, 10, 2}, 129, {2, 4, 1}, 0, {2, 15, 6}},
      {"INTEGER(10) + SMALLINT(5)", {7, 10}, 124, {6, 5}, 0, {3, 11}},
      {"REAL mixes to FLOAT", {8, 7}, 128, {7, 10}, 0, {4, 15}},
      {"DATE - DATE needs a qualifier", {12}, 126, {12}, 0, {36}},
      {"TIME - TIME", {13}, 126, {13}, 0, {37}},
      {"DATE + INTERVAL HOUR", {12}, 124, {18, 2}, -12748, {43}},
      {"TIME + INTERVAL MINUTE", {13, 0, 3}, 124, {19, 2}, 0, {13, 0, 3}},
      {"INTERVAL DAY + DATE", {17, 2}, 124, {12}, 0, {12}},
      {"INTERVAL YEAR + INTERVAL MONTH", {15, 4}, 124, {16, 2}, 0, {21, 5}},
      {"INTERVAL DAY * INTEGER", {17, 12}, 128, {7, 10}, 0, {17, 22}},
      {"a ROW in +", {38}, 124, {38}, -12781, {0}},
      {"rows compared", {38}, 8, {38}, 0, {0}},
      {"INTEGER + a marker: incompatible but no status", {7, 10}, 124, {40}, 0, {43}},
      {"CHAR compared to INTEGER", {1, 4}, 8, {7, 10}, -12748, {43}},
      {"an untyped target takes the source", {39}, 135, {2, 7, 2}, 0, {2, 7, 2}},
  };
  for (const auto& c : cases) {
    // Starts as all zeros, so an expected {0} holds whether the call leaves the record alone or
    // clears it.
    const std::int32_t result = type({0});
    // No case expects 1, so a call that fails to store a status is caught.
    std::int32_t status = 1;
    spchkexpr2_c(&status, &pool_, result, type(c.left), c.node_kind, type(c.right));
    EXPECT_EQ(status, c.status) << c.what;
    const TypeRuleType got = read(result);
    EXPECT_EQ(got.code, c.result.code) << c.what;
    EXPECT_EQ(got.length, c.result.length) << c.what;
    EXPECT_EQ(got.scale, c.result.scale) << c.what;
  }
}

TEST_F(TypeRulesTest, RequiredClassesOfOperands) {
  struct Case {
    std::int32_t required;
    std::int32_t operand_code;  // -1: a missing operand
    TypeRuleDiagnostics expected;
  };
  // A missing operand is not accepted everywhere: class 6 reports it, class 30 does not. The
  // trailing blanks in "DATETIME " and "INTERVAL " are part of the expected parameter.
  const std::vector<Case> cases = {
      {6, -1, {{-12736, "NUMERIC"}}},
      {6, 2, {}},
      {7, 13, {}},
      {7, 7, {{-12736, "DATETIME "}}},
      {11, 13, {{-12736, "DATE or TIMESTAMP"}}},
      {12, 18, {}},
      {27, 7, {{-12215, "INTERVAL "}}},
      {1, 39, {}},
      {1, 7, {{-12736, "none"}}},
      {18, 12, {{-12277, " "}}},
      {20, 29, {{-12277, " "}}},
      {30, -1, {}},
      {31, 7, {}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    // A negative code selects missing_operand instead of a record; other operands get length 10
    // whatever their code.
    const std::int32_t operand = c.operand_code < 0 ? missing_operand : type({c.operand_code, 10});
    spchktype2_c(&pool_, ccb_, c.required, operand);
    EXPECT_EQ(diagnostic_entries(), c.expected) << "class " << c.required << " type " << c.operand_code;
  }
}

TEST_F(TypeRulesTest, LimitsOfDeclaredTypes) {
  struct Case {
    const char* what;
    TypeRuleType declared;
    std::int32_t usage;
    TypeRuleDiagnostics expected;
  };
  // Where a maximum is exceeded in a declared type, the parameter is that maximum: 15000, 45 or 9.
  // DECIMAL(10,11) breaks a different rule, scale above length, and has its own error with an
  // empty parameter.
  const std::vector<Case> cases = {
      {"CHAR(0)", {1, 0}, type_usage::declared, {{-12768, " "}}},
      {"CHAR(15001)", {1, 15001}, type_usage::declared, {{-12717, "15000"}}},
      {"a string literal too long", {5, 15001}, type_usage::literal, {{-12121, " "}}},
      {"VARCHAR(15000)", {5, 15000}, type_usage::declared, {}},
      {"DECIMAL(10,11)", {2, 10, 11}, type_usage::declared, {{-12718, ""}}},
      {"DECIMAL(46,0)", {2, 46, 0}, type_usage::declared, {{-12717, "45"}}},
      {"TIMESTAMP(10)", {14, 0, 10}, type_usage::declared, {{-12717, "9"}}},
      {"INTERVAL DAY(0) TO SECOND", {24, 5, 0}, type_usage::declared, {{-12768, " "}}},
      {"INTERVAL SECOND literal with a long fraction", {20, 14, 10}, type_usage::literal, {{-12281, " "}}},
      {"a large object", {31, 100}, type_usage::declared, {{-12800, "large objects"}}},
      {"INTEGER", {7, 10}, type_usage::declared, {}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    // Nonzero at the start, so the valid cases pass only if the call itself stores 0.
    std::int32_t status = -5;
    spdsc3_c(&status, &pool_, ccb_, type(c.declared, c.usage));
    EXPECT_EQ(diagnostic_entries(), c.expected) << c.what;
    EXPECT_EQ(status != 0, !c.expected.empty()) << c.what;
  }
  std::int32_t status = 0;
  // Offset 0 stands for no type record and yields the positive status 1, not a negative error.
  spdsc3_c(&status, &pool_, ccb_, 0);
  EXPECT_EQ(status, 1);
}

TEST_F(TypeRulesTest, BuiltInArgumentsAndMarkerTypes) {
  EXPECT_EQ(builtin_argument_count(37), 1);       // ABS
  EXPECT_EQ(builtin_argument_count(79), 2);       // REPEAT
  EXPECT_EQ(builtin_argument_count(84), -1);      // SUBSTRING: not checked
  // The class depends on the operand as well as the function: an interval gives 16, a missing
  // operand 6.
  EXPECT_EQ(builtin_argument_class(&pool_, 37, 1, type({17, 2})), 16);  // ABS of a short interval
  EXPECT_EQ(builtin_argument_class(&pool_, 37, 1, missing_operand), 6);
  EXPECT_EQ(builtin_argument_class(&pool_, 79, 2, missing_operand), 10);
  // Arguments count from 1. One beyond REPEAT's two gets class 1, the same answer as the unknown
  // function 999 below.
  EXPECT_EQ(builtin_argument_class(&pool_, 79, 3, missing_operand), 1);
  EXPECT_EQ(builtin_argument_class(&pool_, 77, 4, missing_operand), 5);  // PASTE
  EXPECT_EQ(builtin_argument_class(&pool_, 999, 1, missing_operand), 1);
  EXPECT_TRUE(logged("Unexpected entry in SPGFT3"));

  // Here i is the argument's position and n the number of arguments given. TRIM needs both: its
  // first argument is the one-character trim string when n is 2, but the text itself when n is 1.
  struct Case {
    std::int32_t kind, i, n;
    bool typed;
    TypeRuleType expected;
  };
  const std::vector<Case> cases = {
      {88, 1, 1, true, {5, 1024}},     // UPPER
      {37, 1, 1, true, {2, 45, 0}},    // ABS
      {62, 1, 1, true, {4, 45}},       // DEXP
      {79, 2, 2, true, {7, 10}},       // REPEAT's count
      {79, 3, 3, false, {0}},          // a third argument is not typed
      {86, 1, 2, true, {1, 1}},        // TRIM's trim character
      {86, 1, 1, true, {5, 1024}},     // TRIM of one argument
      {41, 1, 1, true, {34, 1}},       // UNICODE_CODE
      {57, 1, 1, false, {0}},          // DAYOFWEEK
  };
  for (const auto& c : cases) {
    const std::int32_t marker = type({40});
    // The marker's record is overwritten in place with the derived type, hence a fresh one for
    // each case.
    EXPECT_EQ(builtin_marker_type(&pool_, c.kind, marker, c.i, c.n), c.typed) << c.kind;
    if (!c.typed) continue;
    const TypeRuleType got = read(marker);
    EXPECT_EQ(got.code, c.expected.code) << c.kind;
    EXPECT_EQ(got.length, c.expected.length) << c.kind;
    EXPECT_EQ(got.scale, c.expected.scale) << c.kind;
  }
}

TEST_F(TypeRulesTest, ExtractFieldsAndClasses) {
  EXPECT_TRUE(extract_field_accepts(17, 13));   // DAY from a TIME
  EXPECT_FALSE(extract_field_accepts(15, 13));  // YEAR from a TIME
  EXPECT_TRUE(extract_field_accepts(20, 27));
  EXPECT_FALSE(extract_field_accepts(18, 12));
  // Codes 20 and 21 lie on either side of the change from class 16 to class 17.
  EXPECT_EQ(spgdc3_c(20), 16);
  EXPECT_EQ(spgdc3_c(21), 17);
  EXPECT_EQ(spgdc3_c(0), 1);
  EXPECT_EQ(coarse_type_class(0), 0);
  EXPECT_EQ(coarse_type_class(44), 0);
  EXPECT_EQ(coarse_type_class(32), 33);
  EXPECT_EQ(operator_class(181), 2);
  EXPECT_EQ(operator_class(20), 0);
}

TEST_F(TypeRulesTest, SqlstateValues) {
  // The value is five characters after leading blanks, ended by a blank or the closing quote:
  // '45000 x' passes, '450001' does not. '00000' is well formed but has its own error.
  const std::vector<std::pair<std::string, TypeRuleDiagnostics>> cases = {
      {"'00000'", {{-12769, " "}}},
      {"'4500'", {{-12708, "4500"}}},
      {"'45a00'", {{-12708, "45a00"}}},
      {"' 45000'", {}},
      {"'45000 x'", {}},
      {"'45000'", {}},
      {"'450001'", {{-12708, "450001"}}},
  };
  for (const auto& [text, expected] : cases) {
    set(ccb_, ccb::diagnostics, 0);
    spvss3_c(&pool_, ccb_, constant(text));
    EXPECT_EQ(diagnostic_entries(), expected) << text;
  }
  set(ccb_, ccb::diagnostics, 0);
  // Shorter than the rejected '4500', yet unreported once its symbol type is no longer 14: only
  // the type keeps it from being checked.
  const std::int32_t other = constant("'0'");
  set(other, symbol::type, 28);
  spvss3_c(&pool_, ccb_, other);
  EXPECT_TRUE(diagnostic_entries().empty());
}

}  // namespace
}  // namespace tavik::psm
