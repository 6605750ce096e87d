/*
 * Builds statement nodes through their constructors and compares every word of each node with the
 * values its arguments should leave there. The tests share one route: a constructor returns a node
 * reference, and expect_node reads the node back through the fixture, which has already opened a
 * workspace area. The root node has its own test because it also holds a text, while the other
 * kinds are rows of one table. Arguments are distinct numbers, so a swapped or misplaced argument
 * shows up as a wrong word.
 */
#include "compiler/front/tree/statement_nodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

using testing::ContextFixture;

// The two values differ and are not 0, so a constructor that swaps or drops a position word fails
// the check of words 1 and 2.
constexpr std::int32_t pos[2] = {4, 17};

class StatementNodes : public ContextFixture {
 protected:
  // Checks all 50 words: kind, position, the given words, and 0 everywhere else (the
  // workspace under the node held stale bytes).
  void expect_node(std::int32_t node, std::int32_t kind,
                   const std::map<std::int32_t, std::int32_t>& expected) {
    // The caller's map is laid over these three defaults, so a row lists only the words beyond
    // kind and position; an entry for words 0 to 2 would replace the default.
    std::map<std::int32_t, std::int32_t> all = {{0, kind}, {1, pos[0]}, {2, pos[1]}};
    for (const auto& [w, v] : expected) all[w] = v;
    for (std::int32_t w = 0; w < stmt::size_words; ++w) {
      // A word absent from the map is still checked and must be 0. The fixture's filler byte 0xA5
      // makes a forgotten word read as 0xA5A5A5A5 instead.
      const auto it = all.find(w);
      EXPECT_EQ(word(node, w), it == all.end() ? 0 : it->second) << "kind " << kind << " word " << w;
    }
  }
};

TEST_F(StatementNodes, RootCarriesTheVersionText) {
  const std::int32_t node = qqcsqs(&c, pos, 300);
  // Five bytes are compared so that the terminating zero counts too. Byte 64 is the start of word
  // 16, at four bytes a word.
  EXPECT_EQ(std::memcmp(bytes(node) + 64, "V9.2", 5), 0);
  std::int32_t version[2];
  // The literal has seven written characters plus its implicit zero, exactly the 8 bytes copied.
  // Reading the text as native integers keeps the expected words right for either byte order.
  std::memcpy(version, "V9.2\0\0\0", 8);
  expect_node(node, 0, {{3, 300}, {14, 2}, {16, version[0]}, {17, version[1]}});
}

// Arguments 11, 12, ... in order; the words they must land in.
TEST_F(StatementNodes, EveryStatementKindWritesItsWords) {
  struct Case {
    // The call is deferred, so a node is built only when the loop reaches its row.
    std::function<std::int32_t()> make;
    std::int32_t kind;
    std::map<std::int32_t, std::int32_t> words;
  };
  // Covers constructors that store their arguments in consecutive words: seq(3, 4) gives word 3 =
  // 11, word 4 = 12, word 5 = 13 and word 6 = 14.
  const auto seq = [](std::int32_t first_word, std::int32_t count) {
    std::map<std::int32_t, std::int32_t> m;
    for (std::int32_t i = 0; i < count; ++i) m[first_word + i] = 11 + i;
    return m;
  };
  // Rows with an explicit map are those whose words leave a gap, start later or break argument
  // order. For kind 7 the third argument, 13, lands in word 7, while 14 and 15 go to words 5 and
  // 6. Kinds 41 and 48 are passed to their constructors as an argument.
  const std::vector<Case> cases = {
      {[&] { return qqccts(&c, pos, 11, 12, 13, 14, 15, 16, 17, 18); }, 1, seq(3, 8)},
      {[&] { return qqccxs(&c, pos, 11, 12, 13, 14); }, 2, seq(3, 4)},
      {[&] { return qqccvs(&c, pos, 11, 12, 13, 14, 15); }, 3, {{3, 11}, {4, 12}, {5, 13}, {6, 14}, {9, 15}}},
      {[&] { return qqccss(&c, pos, 11, 12); }, 4, seq(3, 2)},
      {[&] { return qqccis(&c, pos, 11, 12, 13, 14); }, 5, seq(3, 4)},
      {[&] { return qqccbs(&c, pos, 11, 12, 13, 14); }, 6, seq(3, 4)},
      {[&] { return qqccds(&c, pos, 11, 12, 13, 14, 15, 16); },
       7,
       {{3, 11}, {4, 12}, {7, 13}, {5, 14}, {6, 15}, {8, 16}}},
      {[&] { return qqcczs(&c, pos, 11, 12, 13); }, 8, seq(3, 3)},
      {[&] { return qqcdrs(&c, pos, 11, 12); }, 9, seq(3, 2)},
      {[&] { return qqcats(&c, pos, 11, 12, 13, 14, 15, 16, 17, 18); }, 10, seq(3, 8)},
      {[&] { return qqcais(&c, pos, 11, 12); }, 11, seq(3, 2)},
      {[&] { return qqcabs(&c, pos, 11, 12, 13, 14); }, 12, seq(3, 4)},
      {[&] { return qqcass(&c, pos, 11, 12, 13, 14); }, 13, seq(3, 4)},
      {[&] { return qqccos(&c, pos, 11, 12, 13); }, 14, seq(3, 3)},
      {[&] { return qqcgss(&c, pos, 11, 12, 13); }, 15, seq(3, 3)},
      {[&] { return qqcgds(&c, pos, 11, 12, 13, 14); }, 16, seq(3, 4)},
      {[&] { return qqcgts(&c, pos, 11, 12, 13, 14); }, 17, seq(3, 4)},
      {[&] { return qqcrss(&c, pos, 11, 12, 13, 14); }, 18, seq(3, 4)},
      {[&] { return qqcrds(&c, pos, 11, 12, 13, 14, 15); }, 19, seq(3, 5)},
      {[&] { return qqcrts(&c, pos, 11, 12, 13, 14, 15); }, 20, seq(3, 5)},
      {[&] { return qqcses(&c, pos, 11, 12, 13, 14); }, 21, {{3, 11}, {4, 12}, {5, 13}, {7, 14}}},
      {[&] { return qqcdes(&c, pos, 11, 12); }, 22, {{4, 11}, {5, 12}}},
      {[&] { return qqcdcs(&c, pos, 11, 12); }, 23, {{4, 11}, {6, 12}}},
      {[&] { return qqcups(&c, pos, 11, 12, 13); }, 24, {{4, 11}, {5, 12}, {6, 13}}},
      {[&] { return qqcucs(&c, pos, 11, 12, 13); }, 25, {{4, 11}, {5, 12}, {7, 13}}},
      {[&] { return qqcins(&c, pos, 11, 12, 13, 14); }, 26, {{3, 11}, {4, 12}, {5, 13}, {9, 14}}},
      {[&] { return qqcqxs(&c, pos, 11, 12, 13, 14); }, 27, {{3, 11}, {4, 12}, {6, 13}, {7, 14}}},
      {[&] { return qqcqus(&c, pos, 11, 12, 13, 14, 15, 16, 17, 18); },
       28,
       {{3, 11}, {4, 12}, {6, 13}, {8, 14}, {11, 15}, {12, 16}, {13, 17}, {5, 18}}},
      {[&] { return qqccms(&c, pos); }, 29, {}},
      {[&] { return qqcrbs(&c, pos); }, 30, {}},
      {[&] { return qqcsts(&c, pos); }, 31, {}},
      {[&] { return qqcsep(&c, pos, 11); }, 32, seq(3, 1)},
      {[&] { return qqcetr(&c, pos, 11, 12); }, 33, seq(3, 2)},
      {[&] { return qqcbck(&c, pos, 11, 12, 13, 14); }, 34, seq(3, 4)},
      {[&] { return qqcres(&c, pos, 11, 12, 13); }, 35, seq(3, 3)},
      {[&] { return qqcset(&c, pos, 11, 12, 13); }, 36, seq(3, 3)},
      {[&] { return qqcust(&c, pos, 11, 12, 13, 14); }, 37, seq(3, 4)},
      {[&] { return qqccse(&c, pos, 11, 12, 13, 14, 15); }, 38, seq(3, 5)},
      {[&] { return qqccsc(&c, pos, 11, 12, 13, 14); }, 39, seq(3, 4)},
      {[&] { return qqclod(&c, 41, pos, 11); }, 41, seq(3, 1)},
      {[&] { return qqcatc(&c, pos, 11, 12, 13, 14, 15, 16, 17); }, 43, seq(3, 7)},
      {[&] { return qqcbak(&c, 48, pos); }, 48, {}},
      {[&] { return qqccco(&c, pos, 11, 12, 13, 14); }, 47, seq(3, 4)},
      {[&] { return qqcasq(&c, pos, 11, 12); }, 49, seq(3, 2)},
  };
  // A mismatch does not end the loop, so one run reports all failing rows; the kind in the message
  // tells which row it was.
  for (const Case& k : cases) expect_node(k.make(), k.kind, k.words);
}

}  // namespace
}  // namespace tavik::compiler
