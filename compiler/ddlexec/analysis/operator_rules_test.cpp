// Tests of the type rules of operators and built-in functions in definitions.
#include "compiler/ddlexec/analysis/operator_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::reported;

// Fixture that builds expression nodes word by word in the compiler's workspace, so a rule can be
// called on a node without parsing any SQL. A test makes operands with leaf(), joins them with
// node(), calls one rule, then reads the class the rule wrote and the refusals it reported. Each
// node gets its own source position from a running counter, and that position is how a refusal is
// traced back to the operand or node it concerns.
class RuleTest : public tavik::compiler::testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    qqwsop(&c);
  }
  // A leaf of the class, declared with the type code (0: no type), at source position p.
  std::int32_t leaf(std::int32_t cls, std::int32_t code = 0, std::int32_t length = 0, std::int32_t scale = 0) {
    const std::int32_t n = qqwsal(&c, expr::size_bytes);
    set_word(c, n, expr::kind, 29);
    set_word(c, n, expr::type_class, cls);
    // The increment comes before the store, so the first node of a test has position 1 and no two
    // nodes share one; a shared position would hide a refusal reported at the wrong node.
    set_word(c, n, expr::position + 1, ++position_);
    if (code != 0) set_word(c, n, expr::data_type, qqctyp(&c, code, length, scale, 0));
    return n;
  }
  // Operands go into consecutive words from expr::operands, and an entry of 0 stands for an
  // operand that is left out. A non-zero qualifier becomes the node's own declared type, as in the
  // datetime subtractions whose result is an interval.
  std::int32_t node(std::int32_t kind, std::vector<std::int32_t> operands, std::int32_t qualifier = 0) {
    const std::int32_t n = qqwsal(&c, expr::size_bytes);
    set_word(c, n, expr::kind, kind);
    set_word(c, n, expr::position + 1, ++position_);
    for (std::size_t k = 0; k < operands.size(); ++k)
      set_word(c, n, expr::operands + static_cast<std::int32_t>(k), operands[k]);
    if (qualifier != 0) set_word(c, n, expr::data_type, qqctyp(&c, qualifier, 10, 0, 0));
    return n;
  }
  std::int32_t cls(std::int32_t n) { return get_word(c, n, expr::type_class); }
  // The refusals since the last call: code, item, position.
  std::vector<std::string> refusals() {
    // Reading also clears the recorded reports. Tests that call several rules in a row rely on
    // this, since each check would otherwise count the refusals of the earlier calls again.
    std::vector<std::string> out;
    for (const auto& r : reported()) out.push_back(std::to_string(r.code) + " " + r.text + " @" + std::to_string(r.position));
    tavik::compiler::testing::clear_reported();
    return out;
  }
  std::int32_t position_ = 0;
};

using Refusals = std::vector<std::string>;

// Each case gives class and type code of both operands, and the class, operand order and refusals
// expected from qrabix. Class 0 with no refusals, as for NULL + 1, means that an unknown operand
// makes the result unknown without a message.
TEST_F(RuleTest, ArithmeticOnNumbersDatetimesAndIntervals) {
  struct Case {
    const char* name;
    std::int32_t kind;
    std::int32_t l_cls, l_code, r_cls, r_code;
    std::int32_t qualifier;
    std::int32_t cls;
    bool swapped;
    // The last space separates the node from the rest, and an empty item leaves two spaces in a
    // row. In the second case the leaves have positions 4 and 5 and the node 6, so "-12531  node"
    // becomes "-12531  @6", just as refusals() writes an empty text.
    std::vector<std::string> refusals;  // code, item and which node ("L", "R", "node")
  };
  const std::vector<Case> cases = {
      {"date + interval day", 1, 10, 10, 27, 15, 0, 10, false, {}},
      {"time + interval day", 1, 11, 11, 27, 15, 0, 0, false, {"-12531  node"}},
      {"interval day + date", 1, 27, 15, 10, 10, 0, 10, true, {}},
      {"timestamp - interval year", 2, 12, 12, 26, 13, 0, 12, false, {}},
      {"date + 1", 1, 10, 10, 1, 0, 0, 0, false, {"-12530 N\tINTERVAL R"}},
      {"2 * interval hour", 3, 1, 0, 27, 16, 0, 27, true, {}},
      {"interval hour / 'x'", 4, 27, 16, 4, 0, 0, 0, false, {"-12530 N\tNUMERIC R"}},
      {"interval day + interval year", 1, 27, 15, 26, 13, 0, 0, false, {"-12531  node"}},
      {"time - time year to month", 2, 11, 11, 11, 11, 19, 0, false, {"-12530 N\tSHORT INTERVAL node"}},
      {"date - date day", 2, 10, 10, 10, 10, 15, 27, false, {}},
      {"date - 1 day", 2, 10, 10, 1, 0, 15, 0, false, {"-12530 N\tDATETIME R"}},
      {"1 + 1", 1, 1, 0, 1, 0, 0, 1, false, {}},
      {"1 + 1.5", 1, 1, 0, 3, 0, 0, 3, false, {}},
      {"1e0 + numeric", 1, 2, 0, 5, 0, 0, 2, false, {}},
      {"'a' + 1", 1, 4, 0, 1, 0, 0, 0, false, {"-12530 N\tNUMERIC L"}},
      {"NULL + 1", 1, 0, 0, 1, 0, 0, 0, false, {}},
      {"'a' || 1", 5, 4, 0, 1, 0, 0, 0, false, {"-12530 N\tCHARACTER R"}},
      {"X'00' || 'a'", 5, 29, 0, 4, 0, 0, 0, false, {"-12530 N\tBINARY R"}},
      {"N'a' || 'a'", 5, 34, 0, 4, 0, 0, 4, false, {}},
      {"'a' = 1", 10, 4, 0, 1, 0, 0, 0, false, {"-12531  node"}},
      {"1 < 2.5", 12, 1, 0, 3, 0, 0, 6, false, {}},
      {"c AND c", 8, 6, 0, 6, 0, 0, 6, false, {}},
      {"two further binary kinds", 102, 1, 0, 1, 0, 0, 0, false, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int32_t l = leaf(k.l_cls, k.l_code, 10, 0);
    const std::int32_t r = leaf(k.r_cls, k.r_code, 10, 0);
    set_word(c, l, expr::non_negative, 1);
    set_word(c, r, expr::non_negative, 1);
    const std::int32_t n = node(k.kind, {l, r}, k.qualifier);
    qrabix(&c, n);
    EXPECT_EQ(cls(n), k.cls);
    // For interval + date and number * interval the rule exchanges the operands, so the datetime
    // or the interval ends up first. Only the first operand word is compared.
    EXPECT_EQ(get_word(c, n, expr::operands), k.swapped ? r : l);
    std::vector<std::string> expected;
    for (const auto& e : k.refusals) {
      const auto at = e.substr(e.rfind(' ') + 1);
      const std::int32_t where = at == "L" ? l : at == "R" ? r : n;
      expected.push_back(e.substr(0, e.rfind(' ')) + " @" + std::to_string(get_word(c, where, expr::position + 1)));
    }
    EXPECT_EQ(refusals(), expected);
  }
}

TEST_F(RuleTest, NonNegativeResultsOfAdditionAndProducts) {
  // Entries are kind, flag of the left operand, flag of the right operand and expected flag. A sum
  // of two non-negative operands keeps the flag, and one operand without it is enough to lose it:
  // kind 1 with 1 and 0 gives 0.
  for (const auto& [kind, a, b, expected] :
       std::vector<std::array<std::int32_t, 4>>{{1, 1, 1, 1}, {1, 1, 0, 0}, {3, 1, 1, 1}, {4, 0, 1, 0}}) {
    const std::int32_t l = leaf(1), r = leaf(1);
    set_word(c, l, expr::non_negative, a);
    set_word(c, r, expr::non_negative, b);
    const std::int32_t n = node(kind, {l, r});
    qrabix(&c, n);
    EXPECT_EQ(get_word(c, n, expr::non_negative), expected) << kind << a << b;
  }
}

// An empty refusal text means that the operand is accepted. A refusal does not always clear the
// class: kind 42 on an integer is refused and still yields class 4, while kind 7 on a character
// operand yields 0.
TEST_F(RuleTest, FunctionsOfOneOperand) {
  const struct {
    std::int32_t kind, operand, cls;
    const char* refusal;
  } cases[] = {
      {7, 3, 3, ""},  {7, 27, 27, ""}, {7, 4, 0, "N\tNUMERIC"},         {41, 34, 4, ""},
      {42, 1, 4, "N\tCHARACTER"},      {48, 1, 4, ""},                  {48, 4, 4, "N\tINTEGER"},
      {61, 29, 1, ""},                 {77, 1, 1, "N\tCHARACTER"},       {72, 12, 1, ""},
      {73, 11, 1, "N\tDATE or TIMESTAMP"}, {74, 0, 0, ""},
  };
  for (const auto& k : cases) {
    const std::int32_t x = leaf(k.operand);
    const std::int32_t n = node(k.kind, {x});
    qraunx(&c, n);
    EXPECT_EQ(cls(n), k.cls) << k.kind << " of " << k.operand;
    const auto r = refusals();
    if (*k.refusal == '\0') {
      EXPECT_TRUE(r.empty()) << k.kind;
    } else {
      // The expected position is that of the operand x, not of the function node above it.
      EXPECT_EQ(r, (Refusals{"-12530 " + std::string(k.refusal) + " @" + std::to_string(get_word(c, x, 1))}));
    }
  }
}

TEST_F(RuleTest, StringFunctions) {
  // SUBSTRING of a binary string is binary; its start must be numeric.
  std::int32_t n = node(43, {leaf(29), leaf(1), 0});
  qrasub(&c, n);
  EXPECT_EQ(cls(n), 29);
  n = node(43, {leaf(4), leaf(4), leaf(1)});
  qrasub(&c, n);
  EXPECT_EQ(cls(n), 4);
  // The refusals were not read after the first SUBSTRING, so this count covers both calls: the
  // character start of the second is the one refusal, and the binary SUBSTRING added none.
  EXPECT_EQ(refusals().size(), 1u);
  // REPLACE takes strings, REPEAT a count; a fourth operand only with a third.
  n = node(51, {leaf(4), leaf(4), leaf(4), leaf(1)});
  qrastf(&c, n);
  EXPECT_EQ(refusals().size(), 1u);
  // The second operand is a character string where a count is needed.
  n = node(50, {leaf(4), leaf(4)});
  qrastf(&c, n);
  EXPECT_EQ(refusals().size(), 1u);
  // The result takes the class of the first operand, here binary, and the empty third operand is
  // no error.
  n = node(52, {leaf(29), leaf(1), 0, leaf(1)});
  qrastf(&c, n);
  EXPECT_EQ(cls(n), 29);
  EXPECT_TRUE(refusals().empty());
  // TRIM: the source is the third operand.
  n = node(44, {0, 0, leaf(1)});
  qratrm(&c, n);
  // The class is written although the numeric source is refused, so an enclosing operator still
  // sees a character operand.
  EXPECT_EQ(cls(n), 4);
  EXPECT_EQ(refusals().size(), 1u);
  // POSITION of a binary string in a character string.
  n = node(63, {leaf(29), leaf(4)});
  qrapos(&c, n);
  EXPECT_EQ(cls(n), 1);
  EXPECT_EQ(refusals().size(), 1u);
  // LIKE: value and pattern.
  n = node(21, {leaf(4), 0, 0, leaf(1)});
  // The pattern is the fourth operand, and it is the numeric one here; the truth value class
  // stands in spite of the refusal.
  qralik(&c, n);
  EXPECT_EQ(cls(n), 6);
  EXPECT_EQ(refusals().size(), 1u);
}

// The result class follows the scale left for the field: field 18 of a time with scale 2 gives
// exact numeric (3), with scale 0 integer (1). A field the type lacks is refused with -12278, an
// operand of the wrong class with -12530, and an unknown operand passes silently with class 0.
TEST_F(RuleTest, ExtractTakesTheFieldsATypeOffers) {
  const struct {
    std::int32_t field, s_cls, code, length, scale, cls;
    std::int32_t refusal;
  } cases[] = {
      {18, 11, 11, 8, 2, 3, 0},       {18, 11, 11, 6, 0, 1, 0},   {13, 11, 11, 6, 0, 0, -12278},
      {13, 10, 10, 8, 0, 1, 0},       {15, 27, 22, 19, 6, 1, 0},  {18, 27, 22, 19, 6, 3, 0},
      {14, 27, 15, 7, 0, 0, -12278},  {13, 4, 0, 0, 0, 0, -12530}, {13, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    const std::int32_t s = leaf(k.s_cls, k.code, k.length, k.scale);
    // The first operand word holds the field number itself, not the index of a node.
    const std::int32_t n = node(62, {k.field, s});
    qraext(&c, n);
    EXPECT_EQ(cls(n), k.cls) << k.field << " of " << k.code;
    const auto r = reported();
    tavik::compiler::testing::clear_reported();
    ASSERT_EQ(r.size(), k.refusal != 0 ? 1u : 0u) << k.field << " of " << k.code;
    if (k.refusal != 0) {
      EXPECT_EQ(r[0].code, k.refusal);
    }
  }
  // Both arguments go in as the type's values and come back as the field's, so they must be set
  // again before the second call. Field 15 of type 22 drops the scale from 6 to 0, while field 18
  // of type 24 keeps it.
  std::int32_t length = 19, scale = 6;
  EXPECT_EQ(qrgext(22, 15, &length, &scale), 1);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(scale, 0);
  length = 19, scale = 6;
  EXPECT_EQ(qrgext(24, 18, &length, &scale), 1);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(scale, 6);
}

// In every case the class depends on the function and is written even when an operand is refused:
// kind 65 gives 1 for a numeric and for a character first operand.
TEST_F(RuleTest, NumericFunctions) {
  const struct {
    std::int32_t kind, a, b, cls;
    const char* refusal;
  } cases[] = {{65, 3, 1, 1, ""},         {65, 4, 1, 1, "N\tINTEGER"}, {64, 3, 4, 3, "N\tINTEGER"},
               {84, 3, 4, 3, "N\tNUMERIC"}, {66, 4, 0, 3, "N\tNUMERIC"}, {67, 3, 0, 1, ""}};
  for (const auto& k : cases) {
    const std::int32_t n = node(k.kind, {leaf(k.a), k.b != 0 ? leaf(k.b) : 0});
    qramfn(&c, n);
    EXPECT_EQ(cls(n), k.cls) << k.kind;
    const auto r = reported();
    tavik::compiler::testing::clear_reported();
    // The count is asserted, not just expected, because r[0] is read below.
    ASSERT_EQ(r.size(), *k.refusal != '\0' ? 1u : 0u) << k.kind;
    if (!r.empty()) {
      EXPECT_EQ(r[0].text, k.refusal);
    }
  }
}

}  // namespace
