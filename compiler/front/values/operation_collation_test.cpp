/*
 * Checks the collation rules of qmcoll, the two class-compatibility tests and the column
 * comparisons on hand-built nodes. The fixture helpers make expression nodes with chosen collation
 * words, column references already bound to a table, and element lists, so no parser or name
 * resolution has to run first. Case tables cover the single rules, while the separate tests follow
 * sequences in which one call's result feeds the next or must survive it.
 */
#include "compiler/front/values/operation_collation.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

namespace op = collation_operation;
using tavik::compiler::testing::reported;
using tavik::compiler::testing::clear_reported;

class Collations : public testing::ContextFixture {
 protected:
  std::int32_t text(std::string_view s) {
    return qqcstr(&c, reinterpret_cast<const std::uint8_t*>(s.data()), 0, static_cast<std::int32_t>(s.size()));
  }
  // A value with the given coercibility and collation.
  std::int32_t value(std::int32_t coercibility, std::int32_t collation) {
    const std::int32_t node = qqcnux(&c, nullptr);
    set_word(c, node, expr::coercibility, coercibility);
    set_word(c, node, expr::collation, collation);
    return node;
  }
  // Returns strength and collation together, so that one comparison checks both and a mixed pair
  // fails.
  std::array<std::int32_t, 2> collation_of(std::int32_t node) {
    return {word(node, expr::coercibility), word(node, expr::collation)};
  }
  // A column reference to `name` (qualified by `qualifier` when given), bound to `table`.
  std::int32_t column(std::string_view name, std::int32_t table, std::string_view qualifier = {}) {
    std::int32_t table_name = 0;
    // The qualifier goes only into the written name. The binding comes from the table argument, so
    // a test can vary the two independently.
    if (!qualifier.empty()) table_name = qqcnm(&c, nullptr, 0, qqcsnm(&c, nullptr, text(qualifier), 0));
    const std::int32_t node = qqccmx(&c, nullptr, qqccnm(&c, table_name, qqcid(&c, nullptr, text(name))));
    set_word(c, node, expr::column::table_reference, table);
    return node;
  }
  std::int32_t list(std::initializer_list<std::int32_t> elements) {
    std::int32_t head = 0;
    // Each qqclst call puts its element in front of the head, so walking the arguments backwards
    // keeps them in written order. The stop-element check depends on this.
    for (auto it = std::rbegin(elements); it != std::rend(elements); ++it) head = qqclst(&c, head, *it);
    return head;
  }
};

// Only equality between these numbers matters to qmcoll. They differ from 0, which stands for no
// collation.
constexpr std::int32_t x = 101;  // collation identifiers
constexpr std::int32_t y = 102;
constexpr std::int32_t z = 103;
constexpr std::int32_t implicit = coercibility::implicit;
constexpr std::int32_t explicit_ = coercibility::explicit_;

TEST_F(Collations, StrongerOperandWinsAndEqualStrengthsConflictOnlyInComparisons) {
  struct Case {
    std::int32_t operation;
    // Each pair is {coercibility, collation}, and an error of 0 means that nothing may be
    // reported.
    std::array<std::int32_t, 2> first, second, result;
    std::int32_t error;
  };
  const Case cases[] = {
      // Two explicit collations concatenated cancel out without an error.
      {op::concat, {explicit_, x}, {explicit_, y}, {0, 0}, 0},
      {op::concat, {implicit, x}, {implicit, y}, {0, 0}, 0},
      {op::paste, {implicit, x}, {implicit, x}, {implicit, x}, 0},
      // A column against a literal, and a value without collation against one with.
      {op::compare, {implicit, x}, {0, 0}, {implicit, x}, 0},
      {op::compare, {0, 0}, {explicit_, y}, {explicit_, y}, 0},
      {op::like, {explicit_, x}, {implicit, y}, {explicit_, x}, 0},
      {op::compare, {implicit, x}, {implicit, y}, {0, 0}, -12637},
      {op::like, {implicit, x}, {implicit, y}, {0, 0}, -12637},
      {op::order_by, {explicit_, x}, {explicit_, y}, {0, 0}, -12638},
      {op::tail, {implicit, z}, {0, 0}, {implicit, z}, 0},
  };
  for (const Case& k : cases) {
    // Conditions of earlier rows must go, because each row expects either no report or exactly
    // one.
    clear_reported();
    // A fresh result without a collation is needed for every row: concat, paste and tail would
    // leave an already filled one untouched.
    const std::int32_t result = value(0, 0);
    qmcoll(&c, result, k.operation, value(k.first[0], k.first[1]), value(k.second[0], k.second[1]));
    EXPECT_EQ(collation_of(result), k.result) << k.operation << " " << k.first[1] << " " << k.second[1];
    if (k.error == 0) {
      EXPECT_TRUE(reported().empty()) << k.operation;
    } else {
      // ASSERT rather than EXPECT, so that last_condition is not read when nothing was reported.
      ASSERT_EQ(reported().size(), 1u) << k.operation;
      EXPECT_EQ(last_condition().code, k.error);
      EXPECT_EQ(last_condition().severity, severity_error);
    }
  }
}

// The cancelled concatenation compared with a column takes the column's collation; a
// result that has a collation keeps it when a later step would only propagate one.
TEST_F(Collations, PropagationKeepsAnExistingCollation) {
  const std::int32_t joined = value(0, 0);
  // Equal strength 3 with x against y leaves joined at {0, 0}, so in the comparison below the
  // column's strength 2 wins and gives {2, z}.
  qmcoll(&c, joined, op::concat, value(explicit_, x), value(explicit_, y));
  const std::int32_t comparison = value(0, 0);
  qmcoll(&c, comparison, op::compare, joined, value(implicit, z));
  EXPECT_EQ(collation_of(comparison), (std::array<std::int32_t, 2>{implicit, z}));

  // Starts at {2, x}. Both calls below offer the stronger {3, y}, but each stops at the result's
  // existing strength.
  const std::int32_t kept = value(implicit, x);
  qmcoll(&c, kept, op::case_change, value(explicit_, y), 0);
  qmcoll(&c, kept, op::concat, value(explicit_, y), value(explicit_, y));
  EXPECT_EQ(collation_of(kept), (std::array<std::int32_t, 2>{implicit, x}));
  // Operation 7 belongs to no group, so the call ends in the internal error, whose code exit_code
  // hands back.
  EXPECT_EQ(exit_code([&] { qmcoll(&c, kept, 7, kept, 0); }), -19257);
}

TEST(ClassCompatibility, UnionColumnsAndAssignments) {
  struct Case {
    // For the assignment check a is the target and b the source. CLOB with CLOB shows the two
    // rules parting: 0 for a union, 1 for an assignment.
    std::int32_t a, b, union_ok, assign_ok;
  };
  const Case cases[] = {
      {tclass::clob, tclass::clob, 0, 1},          {tclass::character, tclass::none, 1, 1},
      {tclass::character, tclass::national, 0, 1}, {tclass::national, tclass::character, 0, 1},
      {tclass::binary, tclass::character, 0, 0},   {tclass::nclob, ctype::varchar, 0, 1},
      {tclass::blob, tclass::binary, 0, 1},        {tclass::clob, tclass::national, 0, 0},
      {tclass::numeric, tclass::numeric, 1, 1},    {tclass::numeric, tclass::character, 0, 0},
      {tclass::none, tclass::blob, 0, 1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(qmcoty(k.a, k.b), k.union_ok) << k.a << "," << k.b;
    EXPECT_EQ(qmcaty(k.a, k.b), k.assign_ok) << k.a << "," << k.b;
  }
}

TEST_F(Collations, SameColumnNeedsTheSameTableReferenceAndName) {
  // Bare workspace blocks are enough, since qmeqcl compares only their numbers and does not read
  // what they hold.
  const std::int32_t t1 = qqwsal(&c, table_ref::size_words * 4);
  const std::int32_t t2 = qqwsal(&c, table_ref::size_words * 4);
  const std::int32_t a = column("A", t1);
  // A self-join: the same column name through two table references.
  EXPECT_EQ(qmeqcl(&c, a, column("A", t2)), 0);
  EXPECT_EQ(qmeqcl(&c, a, column("A", t1, "T")), 1);
  EXPECT_EQ(qmeqcl(&c, a, column("B", t1)), 0);
  // Both references are 0 and count as equal, so the name alone decides.
  EXPECT_EQ(qmeqcl(&c, column("A", 0), column("A", 0)), 1);
  // A column node without a name node does not match, although it is bound to the same t1 as a.
  const std::int32_t unnamed = qqccmx(&c, nullptr, 0);
  set_word(c, unnamed, expr::column::table_reference, t1);
  EXPECT_EQ(qmeqcl(&c, a, unnamed), 0);
  // An operation whose operand words happen to hold the same name and table is no column.
  const std::int32_t sum = qqcbix(&c, nullptr, expr::kind_code::add, word(a, expr::column::name), t1, 0, 0);
  EXPECT_EQ(qmeqcl(&c, a, sum), 0);

  const std::int32_t b = column("B", t1);
  // The second element is a new node for A, so the hit below comes from comparing name and table,
  // not node numbers. The node b is kept in a variable because the stop is matched by number.
  const std::int32_t group_by = list({b, column("A", t1)});
  EXPECT_EQ(qmicol(&c, group_by, 0, a), 1);
  EXPECT_EQ(qmicol(&c, group_by, b, a), 0);  // the stop element comes first
  EXPECT_EQ(qmicol(&c, 0, 0, a), 0);
}

TEST_F(Collations, ColumnNameMatchesAnAliasOnlyWithoutQualifier) {
  // An empty alias is stored as 0, which is how an item without an alias looks to qmecen.
  const auto item = [&](std::string_view alias) {
    return qqcsel(&c, select_item::kind_code::value, 0, qqcnux(&c, nullptr), alias.empty() ? 0 : text(alias), 1,
                  0);
  };
  EXPECT_EQ(qmecen(&c, column("TOTAL", 0), item("TOTAL")), 1);
  EXPECT_EQ(qmecen(&c, column("TOTAL", 0, "T"), item("TOTAL")), 0);
  // The whole text has to match: TOTAL is only the beginning of TOTALS.
  EXPECT_EQ(qmecen(&c, column("TOTAL", 0), item("TOTALS")), 0);
  // Both texts are empty here and would compare equal; the check for an empty alias is what makes
  // the answer 0.
  EXPECT_EQ(qmecen(&c, column("", 0), item("")), 0);
}

}  // namespace
}  // namespace tavik::compiler
