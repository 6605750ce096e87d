/*
 * Runs short SQL texts through dqdqt2_c and checks the kind and the two name parts that come back.
 * Each text is first widened to three bytes per character, the form the classifier reads. The
 * fixture's classify turns the returned offset and length pairs back into substrings, so cases can
 * compare names instead of numbers. The last test puts the same text through dqdqt2_c and through
 * dqdqt1_c with a pool built by the test, and requires all five outputs to be equal.
 */
#include "server/requests/statement_classifier.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::server::requests::classifier {
namespace {

// The national form of an ASCII text: three bytes per character, big-endian.
std::vector<std::uint8_t> national(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char ch : text) {
    // An ASCII character fills only the low byte: 'S' (0x53) becomes 00 00 53, and character i
    // starts at byte 3 * i.
    out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  }
  return out;
}

class ClassifierTest : public testing::ProcessPoolTest {
 protected:
  // A part given as 0, 0 becomes an empty string, which is how a case states that there is none.
  struct Result {
    std::int32_t kind;
    std::string first;
    std::string second;
  };
  // Classifies `text` from character `start`.
  static Result classify(std::string_view text, std::int32_t start = 0) {
    const std::vector<std::uint8_t> n = national(text);
    // The -1 start values expose an output left unwritten: the kind matches no constant, and an
    // offset of -1 makes substr throw.
    std::int32_t kind = -1;
    std::int32_t fo = -1, fl = -1, so = -1, sl = -1;
    dqdqt2_c(&kind, n.data(), start, static_cast<std::int32_t>(text.size()) - start, &fo, &fl, &so, &sl);
    const auto part = [&](std::int32_t offset, std::int32_t length) {
      return std::string(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    };
    return {kind, part(fo, fl), part(so, sl)};
  }
};

TEST_F(ClassifierTest, KindsAndNames) {
  // Names are expected even where the kind is ordinary: a trailing word after sch.s1 changes the
  // kind but keeps the parts seen. An unqualified name lands in second.
  const struct {
    const char* text;
    std::int32_t kind;
    const char* first;
    const char* second;
  } cases[] = {
      {"EXECUTE STATEMENT s1", kind::execute_statement, "", "s1"},
      {"execute statement sch.s1", kind::execute_statement, "sch", "s1"},
      {"EXECUTE STATEMENT sch.s1 now", kind::ordinary, "sch", "s1"},
      {"ALTER STATEMENT s1 REFRESH", kind::alter_statement_refresh, "", "s1"},
      {"ALTER STATEMENT s1", kind::ordinary, "", "s1"},
      {"ALTER STATEMENT refresh REFRESH", kind::alter_statement_refresh, "", "refresh"},
      {"CREATE NO SCROLL STATEMENT s1 SELECT * FROM t", kind::create_no_scroll_statement, "", "s1"},
      {"CREATE SCROLL STATEMENT a.b SELECT 1", kind::create_scroll_statement, "a", "b"},
      {"CREATE STATEMENT s2 UPDATE t SET c = 1", kind::create_statement, "", "s2"},
      {"CREATE PROCEDURE p() BEGIN END", kind::routine, "", "p"},
      {"CALL p(1)", kind::routine, "", "p"},
      {"SET :x = 1", kind::routine, "", ""},
      {"SET ? = 1", kind::routine, "", ""},
      {"SET SCHEMA s", kind::ordinary, "", ""},
      {"SELECT * FROM t", kind::ordinary, "", ""},
      {"t", kind::ordinary, "", ""},
      {"", kind::ordinary, "", ""},
      {"CREATE TABLE t (a INTEGER)", kind::ordinary, "", ""},
  };
  for (const auto& c : cases) {
    const Result r = classify(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.first, c.first) << c.text;
    EXPECT_EQ(r.second, c.second) << c.text;
  }
}

// Offsets count characters of the whole text, also from a later start.
TEST_F(ClassifierTest, StartOffsetCountsInTheWholeText) {
  // The name abc begins at character 4 + 18 = 22. An offset counted from the start position would
  // be 18 and cut out "ENT".
  const Result r = classify("xxxxEXECUTE STATEMENT abc.def", 4);
  EXPECT_EQ(r.kind, kind::execute_statement);
  EXPECT_EQ(r.first, "abc");
  EXPECT_EQ(r.second, "def");
}

// A text whose first word begins no classified form is answered without the parser; every
// answer is the one the parser gives.
TEST_F(ClassifierTest, TheFirstWordShortcutAgreesWithTheParser) {
  const auto wide_text = [](std::u32string_view text) {
    std::vector<std::uint8_t> out;
    for (const char32_t ch : text) {
      out.insert(out.end(), {static_cast<std::uint8_t>(ch >> 16), static_cast<std::uint8_t>(ch >> 8),
                             static_cast<std::uint8_t>(ch)});
    }
    return out;
  };
  // Many of these are near misses: words that extend a keyword (SETX, CALLER), punctuation or a
  // non-ASCII letter right after one, leading blanks, a comment, a quoted "CALL".
  const std::u32string_view texts[] = {
      U"INSERT INTO t VALUES (1)",
      U"update t set a = 1",
      U"d",
      U"Insert\u00E9 x",
      U"  \t\r\nselect 1",
      U"SETX = 1",
      U"sets",
      U"CALLER(1)",
      U"CREATED",
      U"ALTERNATE",
      U"execute1 statement s",
      U"_x",
      U"a#$_9 b",
      U"SET:x",
      U"set ? = 1",
      U"call p",
      U"Create procedure p",
      U"EXECUTE STATEMENT s",
      U"alter statement s refresh",
      U"-- note\nCALL p",
      U"\"CALL\" p",
      U"INSERT\u4E2D",
      U"CALL\u4E2D",
      U"\u00E9t",
      U"   ",
      U"1",
      U"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH",
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::u32string_view text = texts[i];
    const std::vector<std::uint8_t> n = wide_text(text);
    const auto length = static_cast<std::int32_t>(text.size());
    std::array<std::int32_t, 5> fast{-1, -1, -1, -1, -1};
    dqdqt2_c(&fast[0], n.data(), 0, length, &fast[1], &fast[2], &fast[3], &fast[4]);
    std::array<std::int32_t, 5> parsed{-1, -1, -1, -1, -1};
    MemPool pool{};
    pool.routine.heap = allocator;
    pool.min_extension = 256;
    // A longjmp to pool.recovery arrives here with a nonzero value and skips the call, so the pool
    // is destroyed on both paths.
    if (setjmp(pool.recovery) == 0) {
      dqdqt1_c(&pool, &parsed[0], n.data(), 0, length, &parsed[1], &parsed[2], &parsed[3], &parsed[4]);
    }
    MemDestroy(&pool);
    EXPECT_EQ(fast, parsed) << "text " << i;
  }
}

}  // namespace
}  // namespace tavik::server::requests::classifier
