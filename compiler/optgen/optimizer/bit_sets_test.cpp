/*
 * Checks the optimizer's bit sets through their exported routines and the word-wise walk:
 * building, searching, counting, combining, and the codes that misuse ends with. Sets are filled
 * by qoinse first and qoamse after, because the length byte must stand before a member can be
 * added. Narrow sets of 256 members cover the plain cases; the wider group sets and a three-byte
 * set packed into a longer array cover a last word of fewer than eight bytes. Results are compared
 * as whole arrays or by asking the set again.
 */
#include "compiler/optgen/optimizer/bit_sets.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "compiler/optgen/optimizer/primitive_test_support.h"

namespace tavik::compiler::optimizer {
namespace {

using testing::clear_reported;
using testing::reported;

using BitSetTest = testing::OptimizerPrimitiveTest;

// The array comes back by value with its length byte, so two sets compare equal with == just when
// capacity and members agree.
ScoSet make_set(CompileContext& c, std::initializer_list<std::int32_t> members) {
  ScoSet set;
  qoinse(&c, set.data(), sco_set_bytes);
  for (std::int32_t m : members) qoamse(&c, set.data(), m);
  return set;
}

TEST_F(BitSetTest, NextMemberWalksInAscendingOrderAndStopsAtTheCapacity) {
  const ScoSet empty = make_set(c, {});
  const ScoSet zero = make_set(c, {0});
  // 7 and 8 sit on either side of a byte boundary, the step from 8 to 200 crosses two empty
  // eight-byte words (64 to 191), and 255 is the last bit of the capacity.
  const ScoSet spread = make_set(c, {3, 7, 8, 200, 255});
  struct Case {
    const ScoSet* set;
    std::int32_t after;
    std::int32_t next;
  };
  for (const Case& k : {Case{&empty, -1, -1}, Case{&zero, -1, 0}, Case{&zero, 0, -1}, Case{&spread, -1, 3},
                        Case{&spread, 3, 7}, Case{&spread, 7, 8}, Case{&spread, 8, 200}, Case{&spread, 200, 255},
                        Case{&spread, 255, -1}, Case{&spread, 254, 255}}) {
    EXPECT_EQ(qonise(&c, k.set->data(), k.after), k.next) << "after " << k.after;
  }
  // The accepted range is -1 to 255: 255 is a valid start with nothing above it, while 256 and -2
  // fall just outside.
  EXPECT_EQ(exit_code([&] { qonise(&c, spread.data(), 256); }), err::member_range);
  EXPECT_EQ(exit_code([&] { qonise(&c, spread.data(), -2); }), err::member_range);
}

TEST_F(BitSetTest, MembershipCountsAndSubsets) {
  ScoSet a = make_set(c, {1, 9, 40});
  const ScoSet b = make_set(c, {9, 40});
  EXPECT_EQ(qomise(&c, a.data(), 9), 1);
  EXPECT_EQ(qomise(&c, a.data(), 10), 0);
  EXPECT_EQ(qonmse(&c, a.data()), 3);
  EXPECT_EQ(qosise(&c, a.data(), b.data()), 1);
  EXPECT_EQ(qosise(&c, a.data(), a.data()), 1);
  EXPECT_EQ(qosise(&c, b.data(), a.data()), 0);
  EXPECT_EQ(qoemse(&c, a.data()), 0);
  // Without member 1, a equals b, so subtracting b must leave nothing.
  qormse(&c, a.data(), 1);
  qorsse(&c, a.data(), b.data());
  EXPECT_EQ(qoemse(&c, a.data()), 1);

  // A set of no member bytes is empty and holds every empty set.
  std::array<std::uint8_t, 1> none{};
  qoinse(&c, none.data(), 0);
  EXPECT_EQ(qoemse(&c, none.data()), 1);
  EXPECT_EQ(qosise(&c, none.data(), none.data()), 1);
}

TEST_F(BitSetTest, UnionAndIntersection) {
  ScoSet a = make_set(c, {1, 2, 100});
  // qoasse overwrites its first operand, so the union works on a copy and a stays whole for the
  // intersection.
  ScoSet u = a;
  const ScoSet b = make_set(c, {2, 3});
  qoasse(&c, u.data(), b.data());
  EXPECT_EQ(u, make_set(c, {1, 2, 3, 100}));
  qolase(&c, a.data(), b.data());
  EXPECT_EQ(a, make_set(c, {2}));
}

// The sets are read eight bytes at a time: a capacity that is no multiple of eight leaves a
// short last word, whose members must count like any other and whose neighbours stay untouched.
TEST_F(BitSetTest, ShortLastWordOfAWideSet) {
  const auto wide = [&](std::initializer_list<std::int32_t> members) {
    GroupSet set;
    // Stale bits in the storage would show up as members if qoinse left a member byte uncleared.
    set.fill(0xA5);
    qoinse(&c, set.data(), group_set_bytes);
    for (std::int32_t m : members) qoamse(&c, set.data(), m);
    return set;
  };
  // The members mark word edges: 0 and 63 end the first word, 64 opens the second, 511 closes the
  // eighth, and 512 and 535 are the first and last bits of the three-byte tail.
  GroupSet a = wide({0, 63, 64, 511, 512, 535});
  std::vector<std::int32_t> walked;
  for_each_member(c, a.data(), [&](std::int32_t m) { walked.push_back(m); });
  EXPECT_EQ(walked, (std::vector<std::int32_t>{0, 63, 64, 511, 512, 535}));
  EXPECT_EQ(qonise(&c, a.data(), 64), 511);
  EXPECT_EQ(qonise(&c, a.data(), 512), 535);
  EXPECT_EQ(qonise(&c, a.data(), 535), -1);
  EXPECT_EQ(qonmse(&c, a.data()), 6);

  const GroupSet tail = wide({530});
  EXPECT_EQ(qoemse(&c, tail.data()), 0);
  EXPECT_EQ(qosise(&c, a.data(), tail.data()), 0);
  qoasse(&c, a.data(), tail.data());
  EXPECT_EQ(qosise(&c, a.data(), tail.data()), 1);
  qorsse(&c, a.data(), wide({0, 535}).data());
  EXPECT_EQ(a, wide({63, 64, 511, 512, 530}));
  qolase(&c, a.data(), wide({64, 530}).data());
  EXPECT_EQ(a, wide({64, 530}));

  // Bytes beyond the capacity belong to whatever follows the set.
  std::array<std::uint8_t, 12> packed{};
  // With capacity 3, only array bytes 1 to 3 hold members; a full eight-byte read would take in
  // the 0xFF bytes behind them and find false members.
  packed.fill(0xFF);
  qoinse(&c, packed.data(), 3);
  EXPECT_EQ(qoemse(&c, packed.data()), 1);
  EXPECT_EQ(qonise(&c, packed.data(), -1), -1);
  std::array<std::uint8_t, 12> other = packed;
  qoamse(&c, other.data(), 17);
  qoasse(&c, packed.data(), other.data());
  EXPECT_EQ(qonise(&c, packed.data(), -1), 17);
  // Byte 4 lies just past the capacity. An intersection that wrote a whole word would clear it in
  // packed too, which the last check would notice.
  other[4] = 0;
  qolase(&c, packed.data(), other.data());
  EXPECT_EQ(qonise(&c, packed.data(), -1), 17);
  EXPECT_EQ(packed[4], 0xFF);
}

TEST_F(BitSetTest, MisuseEndsTheCompileWithItsCode) {
  ScoSet a = make_set(c, {5});
  GroupSet wide;
  qoinse(&c, wide.data(), group_set_bytes);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::int32_t code;
  };
  const Case cases[] = {
      {"add past the capacity", [&] { qoamse(&c, a.data(), 256); }, err::member_range},
      {"add a negative member", [&] { qoamse(&c, a.data(), -1); }, err::member_range},
      {"ask past the capacity", [&] { qomise(&c, a.data(), 256); }, err::member_range},
      {"remove an absent member", [&] { qormse(&c, a.data(), 6); }, err::not_a_member},
      {"union of two capacities", [&] { qoasse(&c, a.data(), wide.data()); }, err::set_sizes},
      {"subset of two capacities", [&] { qosise(&c, wide.data(), a.data()); }, err::set_sizes},
  };
  for (const Case& k : cases) {
    clear_reported();
    EXPECT_EQ(exit_code(k.call), k.code) << k.what;
  }
}

}  // namespace
}  // namespace tavik::compiler::optimizer
