// The tree copy: what it follows and what it carries, shared nodes, VALUE substitution,
// the internal errors, and the round trip of a statement tree through a stored image.
#include "compiler/front/semantic/stored_trees.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "compiler/front/parser/tree_dump_test_support.h"
#include "compiler/front/semantic/stored_checks.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/typing_test_support.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_nodes.h"

namespace tavik::compiler::testing {
namespace {

// Builds a tree in one work-space area, copies it with qqcrel into a fresh area and compares the
// two by dump text and by single words. Trees come either from a compiled statement, whose context
// run_probe hands to a callback, or from node constructors called by hand after start(). An offset
// has a meaning just in its own area and get_word reads the current one, so the order of opening,
// copying and switching areas matters.
constexpr std::int32_t view_id = 1500;

class StoredTreeTest : public TypingTest {
 protected:
  void SetUp() override {
    TypingTest::SetUp();
    fake_.catalog().tables.push_back(fake::app_view("V", view_id));
  }

  // --- Trees built by hand in a context of their own ---
  std::int32_t literal(const char* text) {
    // The block is a 4-byte length followed by the characters without a terminator: "100" gives
    // the length 3 and three characters. A text may therefore have at most 28 characters, 32 less
    // the length word.
    std::array<std::uint8_t, 32> block{};
    const auto n = static_cast<std::int32_t>(std::strlen(text));
    std::memcpy(block.data(), &n, sizeof n);
    std::memcpy(block.data() + 4, text, static_cast<std::size_t>(n));
    return qqcvax(&c, nullptr, 1, qqcdat(&c, block.data()), 0);
  }
  // Copies from the area `source` into a new bottom area; the copy's root.
  std::int32_t copy(std::int32_t source, std::int32_t copy_class, std::int32_t root,
                    std::int32_t substitute = 0) {
    // The source tree must be finished before this call, because opening the new area makes it
    // current. The root stays usable as a number since its area is passed beside it. On return the
    // destination is current, so callers can read the copy with get_word at once.
    const std::int32_t destination = qqwsop(&c);
    std::int32_t result = -1;
    qqcrel(&c, destination, source, copy_class, root, substitute, &result);
    EXPECT_EQ(qqwsrb(&c), destination);
    return result;
  }
  // The dump of a tree of another area.
  std::string dump_in(std::int32_t area, std::int32_t root, bool statement) {
    const std::int32_t current = qqwsrb(&c);
    qqwswb(&c, area);
    std::string d = statement ? dump_statement(c, root) : dump_expression(c, root);
    qqwswb(&c, current);
    return d;
  }
};

// A compiled statement copied whole: the same tree, lists in their order, absent parts
// still absent, every word not followed carried over (the root's version text, the
// analysis words), the copy's own slots 0 and the source's slots naming the copy.
TEST_F(StoredTreeTest, CopyOfAnAnalysedStatementKeepsTreeAndWords) {
  // The starting values make a callback that never ran fail: group_by and slots start at -1 where
  // 0 is expected, and the source dump starts empty.
  struct Seen {
    std::string source, copy;
    std::array<char, 5> version{};
    std::array<std::int32_t, 4> where_words{}, copy_where_words{};
    std::int32_t group_by = -1, slots = -1, source_slot = 0, copy_where = 0;
  } seen;
  const image_detail::Outcome out = run_probe(
      session_, "SELECT I, V AS X, C5 FROM T WHERE I > 1 AND (V = 'a' OR I IS NULL)", true,
      [&](CompileContext& k) {
        const std::int32_t source = qqwsrb(&k);
        seen.source = dump_statement(k, k.root);
        const std::int32_t query =
            get_word(k, get_word(k, k.root, stmt::root::statement), stmt::cursor_spec::query);
        const std::int32_t where = get_word(k, query, stmt::query_spec::where);
        // These words are read while the source area is still current; where is an offset in that
        // area and would name something else after qqwsop.
        for (std::int32_t w = 0; w < 4; ++w)
          seen.where_words[static_cast<std::size_t>(w)] = get_word(k, where, expr::eval_class + w);
        const std::int32_t destination = qqwsop(&k);
        std::int32_t root = 0;
        qqcrel(&k, destination, source, stored::class_statement, k.root, 0, &root);
        seen.copy = dump_statement(k, root);
        std::memcpy(seen.version.data(), qqwsad(&k, root + stmt::root::version_byte), seen.version.size());
        const std::int32_t copied_query =
            get_word(k, get_word(k, root, stmt::root::statement), stmt::cursor_spec::query);
        seen.group_by = get_word(k, copied_query, stmt::query_spec::group_by);
        seen.copy_where = get_word(k, copied_query, stmt::query_spec::where);
        for (std::int32_t w = 0; w < 4; ++w)
          seen.copy_where_words[static_cast<std::size_t>(w)] =
              get_word(k, seen.copy_where, expr::eval_class + w);
        seen.slots = get_word(k, seen.copy_where, expr::copy_slot) +
                     get_word(k, seen.copy_where, expr::replaced_column) +
                     get_word(k, seen.copy_where, expr::depends_on);
        // The source's slot has to be read in the source area. Its value is an offset in the
        // destination, which is why it can be compared with copy_where.
        qqwswb(&k, source);
        seen.source_slot = get_word(k, where, expr::copy_slot);
      });
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(reported().size(), 0u);
  EXPECT_FALSE(seen.source.empty());
  EXPECT_EQ(seen.copy, seen.source);
  EXPECT_STREQ(seen.version.data(), "V9.2");
  EXPECT_EQ(seen.group_by, 0);
  EXPECT_EQ(seen.copy_where_words, seen.where_words);
  EXPECT_NE(seen.where_words[0], 0);  // analysed: an evaluation class
  EXPECT_EQ(seen.slots, 0);
  EXPECT_EQ(seen.source_slot, seen.copy_where);
}

// A node reached twice is copied once; VALUE nodes all become the one substitute.
TEST_F(StoredTreeTest, SharedNodesAndValueSubstitution) {
  start();
  const std::int32_t source = qqwsop(&c);
  const std::int32_t x = literal("7");
  const std::int32_t twice = qqcbix(&c, nullptr, expr::kind_code::add, x, x, 0, 0);
  const std::int32_t shared = copy(source, stored::class_expression, twice);
  EXPECT_NE(get_word(c, shared, expr::binary::left), 0);
  // Equality with x would mean that the source's offset was carried over instead of being rebuilt
  // for the destination.
  EXPECT_NE(get_word(c, shared, expr::binary::left), x);
  EXPECT_EQ(get_word(c, shared, expr::binary::left), get_word(c, shared, expr::binary::right));

  const std::int32_t checks = qqwsop(&c);
  const std::int32_t v1 = literal("0");
  const std::int32_t v2 = literal("0");
  // Overwriting the kind turns the two literals into VALUE nodes; the text "0" they were built
  // from must not show in the result.
  set_word(c, v1, expr::kind, expr::kind_code::domain_value);
  set_word(c, v2, expr::kind, expr::kind_code::domain_value);
  const std::int32_t check = qqcbix(&c, nullptr, expr::kind_code::or_,
                                    qqcbix(&c, nullptr, expr::kind_code::lt, v1, literal("0"), 0, 0),
                                    qqcbix(&c, nullptr, expr::kind_code::gt, v2, literal("100"), 0, 0), 0, 0);
  // The substitute has to be a node of the destination, so that area is opened first and the
  // literal is built while it is current. The helper copy() opens its own area and cannot be used
  // here.
  const std::int32_t destination = qqwsop(&c);
  const std::int32_t substitute = literal("42");
  std::int32_t result = 0;
  qqcrel(&c, destination, checks, stored::class_expression, check, substitute, &result);
  EXPECT_EQ(get_word(c, get_word(c, result, expr::binary::left), expr::binary::left), substitute);
  EXPECT_EQ(get_word(c, get_word(c, result, expr::binary::right), expr::binary::left), substitute);
  // The condition is VALUE < 0 OR VALUE > 100 with 42 put in twice; the ordinary literals 0 and
  // 100 come through as they were.
  EXPECT_EQ(dump_expression(c, result), "(OR (< 42 0) (> 42 100))");
}

// A table reference in both lists of a view root is copied once, and the root's MAX and
// MIN list of it keeps only what the copy reached.
TEST_F(StoredTreeTest, TableReferenceOfBothRootListsIsCopiedOnce) {
  start();
  const std::int32_t source = qqwsop(&c);
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  std::memcpy(names.data(), "APP", 3);
  const std::array<std::int32_t, table_ref::description_words> description{};
  const std::array<std::int32_t, table_ref::storage_statistics_words> statistics{};
  const std::int32_t reference =
      qqcsco(&c, names.data(), 0, 1100, description.data(), 0, 1, statistics.data(), 0);
  const std::int32_t reached = literal("1");
  const std::int32_t unreached = literal("2");
  // The list holds two nodes, but the root's prepared list below leads just to the first. The
  // second hangs from min_max alone, which by itself must not get a node copied.
  set_word(c, reference, table_ref::min_max, new_cell(c, reached, new_cell(c, unreached, 0)));
  const std::int32_t root = qqcsqs(&c, nullptr, 0);
  set_word(c, root, stmt::root::table_references, new_cell(c, reference, 0));
  set_word(c, root, stmt::root::temporary_references, new_cell(c, reference, 0));
  set_word(c, root, stmt::root::prepared, new_cell(c, reached, 0));

  const std::int32_t result = copy(source, stored::class_statement, root);
  const std::int32_t in_4 = get_word(c, get_word(c, result, stmt::root::table_references), ws::cell_element);
  const std::int32_t in_15 =
      get_word(c, get_word(c, result, stmt::root::temporary_references), ws::cell_element);
  EXPECT_EQ(in_4, in_15);
  EXPECT_EQ(get_word(c, in_4, table_ref::copy_slot), 0);
  const std::int32_t min_max = get_word(c, in_4, table_ref::min_max);
  ASSERT_NE(min_max, 0);
  EXPECT_EQ(get_word(c, min_max, ws::cell_element),
            get_word(c, get_word(c, result, stmt::root::prepared), ws::cell_element));
  EXPECT_EQ(get_word(c, min_max, ws::cell_next), 0);
}

// What the copy cannot copy, and a copy beyond its stacks, ends the compilation.
TEST_F(StoredTreeTest, UncopyableNodesAndFullStacksLeaveThePhase) {
  struct Case {
    const char* what;
    std::int32_t copy_class;
    std::int32_t code;
    std::int32_t severity;
  };
  constexpr std::int32_t expressions = 2;
  // The two list lengths aim at different limits: 513 is one more than the 512 references of the
  // result stack, while 2,047 entries are expected to fill the traversal stack before the result
  // stack is found full, hence the other code.
  const Case cases[] = {
      {"NORMALIZE", stored::class_expression, -19207, severity_internal},
      {"no such class", 99, -19220, severity_internal},
      {"CREATE VIEW node", stored::class_statement, -19244, severity_internal},
      {"table expression of form 2", 12, -19245, severity_internal},
      {"list of 513 pending copies", expressions, -19258, severity_internal},
      {"list of 2,047 pending entries", expressions, -11107, severity_fatal},
  };
  for (const Case& k : cases) {
    start();
    clear_reported();
    const std::int32_t source = qqwsop(&c);
    std::int32_t node = literal("1");
    // The literal is the default node; the expected code decides whether it is wrapped or replaced
    // by a node the copy refuses.
    if (k.code == -19207) node = qqcunx(&c, nullptr, expr::kind_code::normalize, node);
    if (k.code == -19244) {
      node = qqcsqs(&c, nullptr, 0);
      set_word(c, node, stmt::kind, stmt::kind_code::create_view);
    }
    if (k.code == -19245) {
      node = qqctdf(&c, 0, 0, 0);
      set_word(c, node, table_expr::form, 2);
    }
    if (k.copy_class == expressions) {
      const std::int32_t element = node;
      node = 0;
      // The cells all point to the same literal, so the length of the list alone drives the stack
      // use and no large tree is needed.
      for (std::int32_t i = 0; i < (k.code == -19258 ? 513 : 2'047); ++i) node = new_cell(c, element, node);
    }
    const std::int32_t destination = qqwsop(&c);
    std::int32_t result = 0;
    EXPECT_TRUE(unwinds(c, [&] { qqcrel(&c, destination, source, k.copy_class, node, 0, &result); }))
        << k.what;
    ASSERT_EQ(reported().size(), 1u) << k.what;
    EXPECT_EQ(reported()[0].code, k.code) << k.what;
    EXPECT_EQ(reported()[0].severity, k.severity) << k.what;
    // An error exit leaves the areas partly filled, so the pool is released here and started_
    // cleared to let start() set up a new context for the next case.
    MemDestroy(&c.pool);
    started_ = false;
  }
}

// Statement tree -> image -> copy into another compilation: the same tree, with the
// sequence name a node of the image.
TEST_F(StoredTreeTest, RoundTripThroughAStoredImage) {
  std::string original;
  std::vector<std::uint8_t> image;
  run_probe(session_, "SELECT NEXT_VALUE OF APP.ORDER_SEQ, I FROM T WHERE I > 0", true,
            [&](CompileContext& k) {
              const std::int32_t query =
                  get_word(k, get_word(k, k.root, stmt::root::statement), stmt::cursor_spec::query);
              // The root is pointed straight at the query before both the dump and the image are
              // taken, so the two agree on a tree without the cursor specification.
              set_word(k, k.root, stmt::root::statement, query);
              original = dump_statement(k, k.root);
              image = image_detail::take_image(k, stored::class_statement, k.root);
            });
  EXPECT_EQ(reported().size(), 0u);
  // 28 is the shortest possible image: 16 bytes of header, after which references may point, and
  // 12 bytes of slack.
  ASSERT_GE(image.size(), 28u);
  EXPECT_NE(original.find("(SEQUENCE 1 APP.ORDER_SEQ "), std::string::npos) << original;
  ASSERT_TRUE(store_view(fake_, view_id, image));

  std::string copied;
  // The second statement names no sequence, so the sequence in the copied dump can have come from
  // the stored image alone.
  const image_detail::Outcome out =
      run_probe(session_, "SELECT C5, V FROM T WHERE V = 'some text'", false,
                [&](CompileContext& k) { copied = dump_statement(k, qmrvie(&k, view_id)); });
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(reported().size(), 0u);
  EXPECT_EQ(copied, original);
}

}  // namespace
}  // namespace tavik::compiler::testing
