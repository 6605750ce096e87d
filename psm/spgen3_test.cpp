#include "psm/spgen3.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_test_support.h"
#include "psm/spatt3.h"

namespace tavik::psm {
namespace {

using Stacks = testing::CompilePoolTest;

TEST_F(Stacks, GrowsByHundredsKeepingOrderAndReadsFromBothEnds) {
  const std::int32_t pair = ccb_ + ccb::scope_stack;
  EXPECT_EQ(spsiz3_c(&pool_, pair), 0);
  EXPECT_EQ(sppop3_c(&pool_, pair), 0);
  EXPECT_EQ(sprop3_c(&pool_, pair, 0), 0);
  std::int32_t status = -1;
  for (std::int32_t v = 1; v <= 100; ++v) sppus3_c(&status, &pool_, pair, v * 10);
  ASSERT_EQ(status, 0);
  const std::int32_t first_block = get(pair, 0);
  EXPECT_EQ(get(first_block, 0), 100);
  EXPECT_EQ(get(pair, 1), ccb::slot_stack);
  sppus3_c(&status, &pool_, pair, 1010);
  ASSERT_EQ(status, 0);
  const std::int32_t block = get(pair, 0);
  EXPECT_NE(block, first_block);
  EXPECT_EQ(get(block, 0), 200);
  EXPECT_EQ(spsiz3_c(&pool_, pair), 101);

  const std::vector<std::pair<std::int32_t, std::int32_t>> reads = {
      {0, 1010}, {-1, 1000}, {1, 10}, {2, 20}, {101, 1010}, {102, 0}, {-100, 10}, {-101, 0}};
  for (const auto& [i, expected] : reads) EXPECT_EQ(sprop3_c(&pool_, pair, i), expected) << "i = " << i;

  for (std::int32_t v = 101; v >= 1; --v) ASSERT_EQ(sppop3_c(&pool_, pair), v * 10);
  EXPECT_EQ(sppop3_c(&pool_, pair), 0);

  sppus3_c(&status, &pool_, pair, 7);
  sprsp3_c(&pool_, pair);
  EXPECT_EQ(spsiz3_c(&pool_, pair), 0);
  EXPECT_EQ(get(pair, 0), block) << "emptying keeps the block";
}

TEST_F(Stacks, CountersAddOne) {
  set(ccb_, ccb::walk_counter, 41);
  EXPECT_EQ(spico3_c(&pool_, ccb_ + ccb::walk_counter), 42);
  EXPECT_EQ(get(ccb_, ccb::walk_counter), 42);
}

using Lists = testing::CompilePoolTest;

// Each case builds a chain of records a -> b -> c under the head word of the CCB's
// +96, optionally damaged, and appends one record.
TEST_F(Lists, AppendsAtTheEndAndRefusesBrokenLists) {
  enum Target { fresh, middle, last };
  struct Case {
    const char* name;
    bool head_zero;
    bool self_loop;    // c links to itself
    bool long_loop;    // c links back to a
    Target appended;
    const char* logged;  // nullptr: appended
  };
  const std::vector<Case> cases = {
      {"append", false, false, false, fresh, nullptr},
      {"head index 0", true, false, false, fresh, "PTR mismatch SPALE3"},
      {"already in the list", false, false, false, middle, "Circular list SPALE3"},
      {"already the tail", false, false, false, last, "Circular list SPALE3"},
      {"tail links to itself", false, true, false, fresh, "Circular list SPALE3"},
      {"loop back to the first", false, false, true, fresh, "Circular list SPALE3"},
  };
  for (const auto& c : cases) {
    lines().clear();
    const std::int32_t head = ccb_ + ccb::object_attributes;
    const std::int32_t rc = record(4);
    const std::int32_t rb = record(4, {rc});
    const std::int32_t ra = record(4, {rb});
    set(head, 0, ra);
    if (c.self_loop) set(rc, 0, rc);
    if (c.long_loop) set(rc, 0, ra);
    const std::int32_t e = c.appended == fresh ? record(4) : (c.appended == middle ? rb : rc);
    const std::int32_t tail_link = get(rc, 0);
    spale3_c(&pool_, c.head_zero ? 0 : head, e);
    std::string log;
    for (const auto& line : text_lines()) log += line + "\n";
    if (c.logged == nullptr) {
      EXPECT_EQ(get(rc, 0), e) << c.name;
      EXPECT_EQ(log, "") << c.name;
    } else {
      EXPECT_EQ(get(rc, 0), tail_link) << c.name;
      EXPECT_EQ(get(ra, 0), rb) << c.name;
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
    }
    set(rc, 0, 0);
  }
}

TEST_F(Lists, AppendingNothingChangesNothing) {
  const std::int32_t head = ccb_ + ccb::object_attributes;
  spale3_c(&pool_, head, 0);
  spale3_c(&pool_, 0, 0);
  EXPECT_EQ(get(head, 0), 0);
  EXPECT_TRUE(text_lines().empty());
}

class Walker : public testing::CompilePoolTest {
 protected:
  std::int32_t node(std::int32_t first = 0, std::int32_t second = 0, std::int32_t next = 0,
                    std::int32_t attributes = 0) {
    return record(7, {next, first, second, 0, attributes});
  }
  std::int32_t symbol(std::int32_t attributes = 0, std::int32_t uses = 0) {
    return record(12, {0, 0, uses, 0, 0, 0, 0, attributes});
  }
  // An attribute of `kind`; a reference (kind 2) names a symbol with a role, a subtree
  // attribute (kind 9) a tree.
  std::int32_t attribute(std::int32_t kind, std::int32_t target = 0, std::int32_t role = 0, std::int32_t next = 0) {
    const std::int32_t a = record(10, {next, kind});
    if (kind == 2) {
      set(a, 4, role);
      set(a, 7, target);
    } else if (kind == 9) {
      set(a, 3, target);
    }
    return a;
  }
  // The whole walk from an item: (item, kind) in visiting order.
  std::vector<std::pair<std::int32_t, std::int32_t>> walk(std::int32_t start, std::int32_t kind,
                                                          std::int32_t mode) {
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    std::int32_t item = start;
    std::int32_t stamp = 0;
    std::int32_t status = 0;
    for (;;) {
      sptra3_c(&status, &pool_, ccb_, &item, &kind, mode, &stamp);
      EXPECT_EQ(status, 0);
      if (item == 0) break;
      seen.emplace_back(item, kind);
    }
    return seen;
  }
  using Seen = std::vector<std::pair<std::int32_t, std::int32_t>>;
};

TEST_F(Walker, PostOrderReportsBothSubtreesThenTheNodeThenTheSibling) {
  const std::int32_t a1 = node();
  const std::int32_t a2 = node();
  const std::int32_t b1 = node();
  const std::int32_t sibling = node(0, 0, 0, attribute(3));
  const std::int32_t c1 = node(a1, a2);
  const std::int32_t c2 = node(b1);
  const std::int32_t root = node(c1, c2, sibling, attribute(3));
  EXPECT_EQ(walk(root, item_node, 5),
            (Seen{{a1, 3}, {a2, 3}, {c1, 3}, {b1, 3}, {c2, 3}, {root, 3}, {sibling, 3}}));
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::walk_stack), 0) << "the walk leaves its stack as it found it";
}

TEST_F(Walker, PreOrderVisitsAttributesBeforeSubtreesAndSymbolsPerMode) {
  // root has an attribute list: a reference of role 1 to s, a reference of role 2 to s,
  // then a subtree attribute; s itself has a data-type attribute. root's first child is
  // a plain node.
  const std::int32_t own = attribute(1);
  const std::int32_t s = symbol(own);
  const std::int32_t leaf = node();
  const std::int32_t subtree = node();
  const std::int32_t sub = attribute(9, subtree);
  const std::int32_t r2 = attribute(2, s, 2, sub);
  const std::int32_t r1 = attribute(2, s, 1, r2);
  const std::int32_t root = node(leaf, 0, 0, r1);

  struct Case {
    std::int32_t mode;
    Seen expected;
  };
  const std::vector<Case> cases = {
      // The symbol is reported at both references, its list followed once.
      {1, {{root, 3}, {r1, 2}, {s, 1}, {own, 2}, {r2, 2}, {s, 1}, {sub, 2}, {subtree, 3}, {leaf, 3}}},
      // Tree nodes are not descended into in modes 2 and 3.
      {2, {}},
      {3, {}},
      {5, {{leaf, 3}, {root, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(walk(root, item_node, c.mode), c.expected) << "mode " << c.mode;

  // From the attribute list, modes 2 and 3 reach the symbol once; mode 3 follows only the
  // role-1 reference and reports references alone among attributes.
  EXPECT_EQ(walk(r1, item_attribute, 2), (Seen{{s, 1}}));
  EXPECT_EQ(walk(r1, item_attribute, 3), (Seen{{r1, 2}, {s, 1}, {r2, 2}}));
}

TEST_F(Walker, SymbolListsAreCutInFullModeAndHeldBackByUsesInMode6) {
  const std::int32_t own = attribute(1);
  const std::int32_t used = symbol(own, 1);
  EXPECT_EQ(walk(used, item_symbol, 6), (Seen{{used, 1}}));
  set(used, 2, 0);
  EXPECT_EQ(walk(used, item_symbol, 6), (Seen{{used, 1}, {own, 2}}));
  EXPECT_EQ(walk(used, item_symbol, 4), (Seen{{used, 1}, {own, 2}}));
  EXPECT_EQ(get(used, 7), 0);
}

// A left-deep tree whose pending siblings outgrow the walk stack's block several times,
// walked over a stack that already holds an odd count of words: both orders come out as a
// recursion gives them, and the stack is left as it was found.
TEST_F(Walker, PendingSiblingsOutgrowTheStackBlockWithoutChangingTheOrder) {
  constexpr std::int32_t depth = 160;
  std::vector<std::int32_t> spine(depth);
  std::vector<std::int32_t> siblings(depth);
  std::int32_t below = 0;
  for (std::int32_t i = depth - 1; i >= 0; --i) {
    siblings[i] = node();
    spine[i] = node(below, 0, siblings[i]);
    below = spine[i];
  }
  Seen pre;
  Seen post;
  for (std::int32_t i = 0; i < depth; ++i) pre.emplace_back(spine[i], item_node);
  for (std::int32_t i = depth - 1; i >= 0; --i) {
    pre.emplace_back(siblings[i], item_node);
    post.emplace_back(spine[i], item_node);
    post.emplace_back(siblings[i], item_node);
  }
  std::int32_t status = 0;
  sppus3_c(&status, &pool_, ccb_ + ccb::walk_stack, 7);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(walk(spine[0], item_node, 1), pre);
  EXPECT_EQ(walk(spine[0], item_node, 5), post);
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::walk_stack), 1);
  EXPECT_EQ(sppop3_c(&pool_, ccb_ + ccb::walk_stack), 7);
}

TEST_F(Walker, WalksNest) {
  const std::int32_t inner_leaf = node();
  const std::int32_t inner = node(inner_leaf);
  const std::int32_t outer_leaf = node();
  const std::int32_t outer = node(outer_leaf);
  std::int32_t item = outer;
  std::int32_t kind = item_node;
  std::int32_t stamp = 0;
  std::int32_t status = 0;
  sptra3_c(&status, &pool_, ccb_, &item, &kind, 1, &stamp);
  ASSERT_EQ(item, outer);
  EXPECT_EQ(walk(inner, item_node, 1), (Seen{{inner, 3}, {inner_leaf, 3}}));
  sptra3_c(&status, &pool_, ccb_, &item, &kind, 1, &stamp);
  EXPECT_EQ(item, outer_leaf);
  sptra3_c(&status, &pool_, ccb_, &item, &kind, 1, &stamp);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(get(ccb_, ccb::walk_counter), 2);
}

// A lone reference is deleted as the walk deletes it, whether the walk runs (the first
// deletion, which makes the walk's stack) or is passed over (the stack has room): the symbol
// one use less and stamped by a walk of its own, and gone once no use and no attribute is
// left; the attributes of a symbol left without uses go with it.
TEST_F(Walker, ALoneReferenceIsDeletedAsTheWalkDeletesIt) {
  struct Case {
    std::int32_t uses;
    bool attributes;
    std::int32_t freed;  // records
  };
  const Case cases[] = {{3, false, 1}, {2, true, 1}, {1, false, 2}, {1, true, 3}};
  for (const Case& k : cases) {
    for (const bool first : {true, false}) {
      SCOPED_TRACE(::testing::Message() << k.uses << (k.attributes ? " with attributes" : "")
                                        << (first ? ", walked" : ", passed over"));
      if (first) {
        TearDown();
        SetUp();
      }
      const std::int32_t s = symbol(k.attributes ? attribute(1) : 0, k.uses);
      const std::int32_t r = attribute(2, s, 1);
      const std::int32_t live_before = live();
      const std::int32_t counter = get(ccb_, ccb::walk_counter);
      std::int32_t status = 0;
      spdal3_c(&status, &pool_, ccb_, r, item_attribute, 0);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(live_before - live() + (first ? 1 : 0), k.freed);  // the walk's stack block
      EXPECT_EQ(get(ccb_, ccb::walk_counter), counter + 1);
      if (k.uses > 1) {
        EXPECT_EQ(get(s, symbol::uses), k.uses - 1);
        EXPECT_EQ(get(s, symbol::stamp), counter + 1);
      }
    }
  }
}

// The walk on a stack of its own hands out the nodes the walker's post-order reports, in
// its order, over links, both operands and a spine deeper than the walker's first block;
// it moves the walk counter as one walk does and leaves the walker's stack alone.
TEST_F(Walker, NodesAfterOperandsFollowThePostOrderOfTheWalker) {
  const std::int32_t a1 = node();
  const std::int32_t a2 = node(0, 0, node());
  const std::int32_t c1 = node(a1, a2);
  const std::int32_t c2 = node(0, node(), node(node()));
  const std::int32_t bushy = node(c1, c2, node(node(), node()));
  constexpr std::int32_t depth = 160;
  std::int32_t spine = 0;
  for (std::int32_t i = 0; i < depth; ++i) spine = node(spine, i % 2 == 0 ? node() : 0, node());
  std::int32_t status = 0;
  sppus3_c(&status, &pool_, ccb_ + ccb::walk_stack, 7);
  ASSERT_EQ(status, 0);
  for (const std::int32_t root : {bushy, spine, node()}) {
    const Seen expected = walk(root, item_node, 5);
    const std::int32_t counter = get(ccb_, ccb::walk_counter);
    Seen seen;
    NodesAfterOperands nodes(&pool_, ccb_, root);
    for (std::int32_t n = nodes.next(); n != 0; n = nodes.next()) seen.emplace_back(n, item_node);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(get(ccb_, ccb::walk_counter), counter + 1);
  }
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::walk_stack), 1);
}

}  // namespace
}  // namespace tavik::psm
