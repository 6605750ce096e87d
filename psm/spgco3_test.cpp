/*
 * Checks the code generated for OVERLAPS partly by running it: an interpreter inside the first
 * test steps through the emitted instructions for many pairs of periods and compares where they
 * end with a three-valued truth function written out here. The fixture makes the period variables,
 * generates both operands, the test and the jump in that order, and binds the label afterwards.
 * Code that is to be run is read only after the label is bound, when its branches have their
 * distances. The other tests look at the shape of the code for several start and end types, and at
 * the refusal of an operand that is no period.
 */
#include "psm/spgco3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spexe3.h"
#include "psm/spgce3.h"
#include "psm/spgen3.h"
#include "psm/spgpg3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {
namespace {

namespace gco_t = psm_type;
using GcoMaybe = std::optional<int>;

class OverlapsCode : public testing::CodeGenTest {
 protected:
  // A period variable whose two fields are variables of their own.
  std::int32_t period(std::string_view name, std::int32_t start_code, std::int32_t start_length, std::int32_t end_code,
                      std::int32_t end_length) {
    // An anonymous row value, as a row constructor makes it.
    return typed_as(name, row({type(start_code, start_length), type(end_code, end_length)}), 15);
  }
  // The byte offsets of a period's fields, once the code gave them storage.
  std::array<std::int32_t, 2> fields(std::int32_t period_symbol) {
    // Goes from the variable to its row type and along the chain of fields to each field's own
    // symbol. The offsets mean something only after overlaps() has run, because the generator
    // gives a field storage when it first meets one of size 0.
    const std::int32_t t = get(period_symbol, symbol::attributes);
    std::array<std::int32_t, 2> out{};
    std::size_t i = 0;
    for (std::int32_t r = get(t, attribute::type_fields); r != 0 && i < 2; r = get(r, attribute::next)) {
      out[i++] = get(get(r, attribute::symbol), storage_word::offset);
    }
    return out;
  }
  // `left OVERLAPS right` (kind 181, 182 negated) under the jump kind to the label.
  std::int32_t overlaps(std::string_view left, std::string_view right, std::int32_t test, std::int32_t jump,
                        std::int32_t label) {
    // The order matters: the operands and the test leave their results in the control block, where
    // the jump generated last picks them up. The first failure ends the sequence.
    for (const std::int32_t n : {v(left), v(right), op(test)}) {
      if (const std::int32_t status = gen(n); status != 0) return status;
    }
    return gen(labelled(jump, label));
  }
  // Binds the label at the current position and then fills in the branches that were waiting for
  // it, so it has to follow the jump.
  void define(std::int32_t label) {
    ASSERT_EQ(gen(labelled(130, label)), 0);
    ASSERT_EQ(resolve_forward_branches(&pool_, ccb_, program_), 0);
  }
};

// Three-valued comparisons and the OVERLAPS condition of two ordered periods.
using GcoTruth = std::optional<bool>;
// False wins over unknown. Comparing an empty optional with false gives no match, while !a asks
// whether the value is missing, not whether it is false.
GcoTruth gco_and(GcoTruth a, GcoTruth b) {
  if (a == false || b == false) return false;
  if (!a || !b) return std::nullopt;
  return true;
}
// The mirror case: true wins over unknown, and only two known false values give false.
GcoTruth gco_or(GcoTruth a, GcoTruth b) {
  if (a == true || b == true) return true;
  if (!a || !b) return std::nullopt;
  return false;
}
// Unknown stays unknown, which is why a negated OVERLAPS is not simply the opposite jump.
GcoTruth gco_not(GcoTruth a) { return a ? GcoTruth(!*a) : std::nullopt; }
template <typename F>
GcoTruth gco_cmp(GcoMaybe a, GcoMaybe b, F f) {
  if (!a || !b) return std::nullopt;
  return f(*a, *b);
}
// The parameters are copies, so the reordering does not touch the caller's values. Example: (2,3)
// and (1,2) only touch. The first start is greater, but 2 >= 2 and 3 >= 2 cancel that term, the
// other two terms are false, and the result is false.
GcoTruth gco_overlaps(GcoMaybe s1, GcoMaybe e1, GcoMaybe s2, GcoMaybe e2) {
  const auto order = [](GcoMaybe& s, GcoMaybe& e) {
    // Moves a null start into the end and puts a reversed period right: (null,2) becomes (2,null)
    // and (3,1) becomes (1,3). A start is null afterwards only if both values were.
    if (!s || (e && *s > *e)) std::swap(s, e);
  };
  order(s1, e1);
  order(s2, e2);
  const auto gt = [](int a, int b) { return a > b; };
  const auto ge = [](int a, int b) { return a >= b; };
  const auto eq = [](int a, int b) { return a == b; };
  const auto ne = [](int a, int b) { return a != b; };
  const GcoTruth first = gco_and(gco_cmp(s1, s2, gt), gco_not(gco_and(gco_cmp(s1, e2, ge), gco_cmp(e1, e2, ge))));
  const GcoTruth second = gco_and(gco_cmp(s2, s1, gt), gco_not(gco_and(gco_cmp(s2, e1, ge), gco_cmp(e2, e1, ge))));
  // The two end comparisons together are true for any two known ends and unknown if one is null.
  // So equal starts overlap when both ends are known, and (1,null) with (1,3) comes out unknown.
  const GcoTruth third = gco_and(gco_cmp(s1, s2, eq), gco_or(gco_cmp(e1, e2, ne), gco_cmp(e1, e2, eq)));
  return gco_or(gco_or(first, second), third);
}

// Every pair of periods of values 1..3 or null: the code, run as the machine runs it,
// reaches the label exactly when the condition says so.
TEST_F(OverlapsCode, DecidesAsTheConditionOfTheStandardOnEveryOrderAndNull) {
  // With dates at both ends, each end is a plain move and no DTA is emitted, so the interpreter
  // below needs only five mnemonics.
  const std::int32_t a = period("a", gco_t::date, 8, gco_t::date, 8);
  const std::int32_t b = period("b", gco_t::date, 8, gco_t::date, 8);
  struct Form {
    std::int32_t test;
    std::int32_t jump;
    bool negated;
  };
  const Form forms[] = {{181, 131, false}, {181, 132, false}, {182, 131, true}, {182, 132, true}};
  std::int32_t label = 40;
  for (const Form& form : forms) {
    const std::int32_t first = get(ccb_, emit::next_position);
    ASSERT_EQ(overlaps("a", "b", form.test, form.jump, ++label), 0);
    EXPECT_EQ(get(ccb_, ccb::operand_count), 0) << "the registers are cleared";
    EXPECT_EQ(get(ccb_, ccb::pending_operation), 0);
    // The two-word JMC emitted here separates the outcomes: falling through stops at its first
    // word, the label lies two words on. Without it both would be the same position.
    const std::int32_t fall_through = get(ccb_, emit::next_position);
    emit("JMC", {2});
    const std::int32_t at_label = get(ccb_, emit::next_position);
    define(label);
    const auto instructions = code(first);
    const auto fa = fields(a);
    const auto fb = fields(b);
    const std::vector<GcoMaybe> values = {std::nullopt, 1, 2, 3};
    for (const GcoMaybe& v0 : values) {
      for (const GcoMaybe& v1 : values) {
        for (const GcoMaybe& v2 : values) {
          for (const GcoMaybe& v3 : values) {
            // Storage by byte offset. The ordered temporaries are missing at first, and the map
            // makes a missing entry null, until an MVN writes it.
            std::map<std::int32_t, GcoMaybe> data = {{fa[0], v0}, {fa[1], v1}, {fb[0], v2}, {fb[1], v3}};
            std::int32_t p = first;
            int steps = 0;
            // The step limit ends a run that loops; such a run counts as not having reached the
            // label.
            while (p != fall_through && p != at_label && ++steps < 100) {
              const auto found = std::ranges::find_if(instructions, [p](const auto& i) { return i.position == p; });
              ASSERT_NE(found, instructions.end()) << "a branch lands inside an instruction";
              const auto& o = found->operands;
              const std::string& m = found->mnemonic;
              // The operands leave out the opcode, hence the + 1. Branch distances count from the
              // first word of the branching instruction, so a taken branch replaces this value
              // with p plus the distance.
              std::int32_t next = p + static_cast<std::int32_t>(o.size()) + 1;
              if (m == "MVN") {
                data[o[0]] = data[o[2]];
              } else if (m == "JMC") {
                next = p + o[0];
              } else if (m == "TVT") {
                if (!data[o[1]]) next = p + o[2];
              } else if (m == "CNF" || m == "CNT") {
                const GcoMaybe l = data[o[1]], r = data[o[3]];
                GcoTruth t;
                if (l && r) {
                  t = o[0] == 1 ? *l == *r : o[0] == 4 ? *l > *r : o[0] == 5 ? *l < *r : *l != *r;
                }
                // An unknown comparison is an empty t: CNT does not jump on it, CNF does. The
                // results for null ends depend on this difference.
                const bool jumps = m == "CNT" ? t == true : t != true;
                if (jumps) next = p + o[5];
              } else {
                FAIL() << "unexpected " << m;
              }
              p = next;
            }
            const GcoTruth overlap = gco_overlaps(v0, v1, v2, v3);
            // For (1,null) and (1,3) both the plain and the negated test are unknown, so jump 131
            // must reach the label in both forms and jump 132 in neither.
            const GcoTruth holds = form.negated ? gco_not(overlap) : overlap;
            // Jumping on false takes an unknown condition as false, as every test does.
            const bool expected = form.jump == 132 ? holds == true : holds != true;
            EXPECT_EQ(p == at_label, expected)
                << "test " << form.test << " jump " << form.jump << ": (" << v0.value_or(0) << "," << v1.value_or(0)
                << ") (" << v2.value_or(0) << "," << v3.value_or(0) << ")";
          }
        }
      }
    }
  }
  // Checks the four forms together as one program, with their labels bound.
  const exec::ProgramCheck check = load_check();
  EXPECT_EQ(check.code, 0) << "at " << check.position;
}

TEST_F(OverlapsCode, EndsAndWorkingPrecisionFollowTheStartType) {
  struct Case {
    std::string_view name;
    std::int32_t start_code, start_length, end_code, end_length;
    // The working precision follows the start type and not the field length: a TIME of length 6 is
    // worked on with 15 digits.
    std::int32_t precision;
    std::int32_t function;  // of the DTA that computes the end; 0 none
  };
  const Case cases[] = {
      {"(TIMESTAMP, INTERVAL DAY TO SECOND)", gco_t::timestamp, 20, gco_t::interval_day_to_second, 15, 23, 8},
      {"(DATE, INTERVAL YEAR TO MONTH)", gco_t::date, 8, gco_t::interval_year_to_month, 6, 8, 1},
      {"(TIME, TIME)", gco_t::time, 6, gco_t::time, 6, 15, 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string l = "l" + std::to_string(++k);
    const std::string r = "r" + std::to_string(k);
    period(l, c.start_code, c.start_length, c.end_code, c.end_length);
    period(r, c.start_code, c.start_length, c.end_code, c.end_length);
    const std::int32_t first = get(ccb_, emit::next_position);
    // Taken before generation. The growth is compared with >= below because the fields get their
    // storage in the same step as the four temporaries.
    const std::int32_t data_before = get(ccb_, emit::data_used);
    ASSERT_EQ(overlaps(l, r, 181, 131, 10 + k), 0) << c.name;
    const auto i = code(first);
    // The bytes of one temporary: 13 for precision 23, 6 for 8 and 9 for 15.
    const std::int32_t n = c.precision / 2 + 2;
    // The first instruction moves a value into the end of the left period, so its target gives the
    // address of E1.
    const std::int32_t e1 = i[0].operands[0];
    if (c.function != 0) {
      EXPECT_EQ(i[1].mnemonic, "DTA") << c.name;
      EXPECT_EQ(i[1].operands[0], c.function) << c.name;
      EXPECT_EQ(i[1].operands[1], e1) << c.name << ": the end is the start moved on by the interval";
      EXPECT_EQ(i[0].operands[2], fields(variable(l))[0]) << c.name;
    } else {
      // Without an interval each end takes a single move, so the second instruction already
      // belongs to the right period.
      EXPECT_EQ(i[1].mnemonic, "MVN") << c.name;
      EXPECT_EQ(i[0].operands[2], fields(variable(l))[1]) << c.name;
    }
    EXPECT_EQ(i[0].operands[1], c.precision) << c.name;
    // S1, E1, S2 and E2 lie one after the other, n bytes each.
    const auto& last = i.back();
    // The last compare sets E1 against E2. With S1, E1, S2, E2 in a row, E2 lies two temporaries
    // after E1: 26 bytes for the timestamps.
    EXPECT_EQ(last.operands[1], e1) << c.name;
    EXPECT_EQ(last.operands[3], e1 + 2 * n) << c.name;
    EXPECT_EQ(last.operands[2], c.precision) << c.name;
    EXPECT_GE(get(ccb_, emit::data_used) - data_before, 4 * n) << c.name;
    define(10 + k);
  }
  const exec::ProgramCheck check = load_check();
  EXPECT_EQ(check.code, 0) << "at " << check.position;
}

TEST_F(OverlapsCode, AnOperandThatIsNotAPeriodIsRefused) {
  period("a", gco_t::date, 8, gco_t::date, 8);
  typed("d", gco_t::date, 8);
  // The left operand is a proper period and passes; the plain date on the right has no row type,
  // which ends generation with the internal status.
  EXPECT_EQ(overlaps("a", "d", 181, 131, 3), status_internal);
  EXPECT_TRUE(logged("SPGCO3: An operand of OVERLAPS is not a period"));
  // No kind of the tree is left without its code for OVERLAPS.
  const auto pending = node_kinds_still_to_generate();
  EXPECT_EQ(std::ranges::find(pending, 181), pending.end());
}

}  // namespace
}  // namespace tavik::psm
