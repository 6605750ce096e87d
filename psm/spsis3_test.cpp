/*
 * Runs the checks on small procedures that are really parsed, then compares the diagnostics left
 * in the ccb with an exact expected list. Each case goes through the same steps: parse, find the
 * statement node by kind, attach a handmade result descriptor where the check reads one, call the
 * check. The fixture supplies these steps, and the dictionary it installs must be in place before
 * the first parse.
 */
#include "psm/spsis3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/sprsr3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {
namespace {

namespace sis_test_ri = result_items;

// Routines parsed over the test dictionary; the front end's result descriptors of their
// statements stand in as records of the shape the front end writes.
class IntoChecks : public testing::TreeTest {
 protected:
  // The base fixture is set up first and the dictionary installed after it, since the routines
  // refer to tables that the parser looks up.
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  // The first statement node of the kind in the routine's list, after a clean parse.
  std::int32_t statement_of(const std::string& routine, std::int32_t kind) {
    // Neither a bad parse nor a missing node stops the test here; the returned 0 does, through the
    // caller's ASSERT_NE.
    EXPECT_EQ(parse(routine), 0) << routine;
    for (std::int32_t n = body(); n != 0; n = get(n, node::next)) {
      if (get(n, node::kind) == kind) return n;
    }
    ADD_FAILURE() << "no node " << kind << " in " << routine;
    return 0;
  }
  // Gives the statement of node n a descriptor with items of the compiler's type codes.
  void describe(std::int32_t n, std::vector<std::int32_t> codes) {
    std::int32_t q = 0;
    spgpa3_c(&pool_, n, attribute::sql_statement, &q);
    // A fatal assertion in a helper leaves only the helper, so the calling test would go on
    // without a descriptor.
    ASSERT_NE(q, 0);
    const auto count = static_cast<std::int32_t>(codes.size());
    // For two items this asks for 17 + 2 * 9 + 1 = 36, enough for the header and both items.
    const std::int32_t d = record(sis_test_ri::first + 9 * count + 1);
    set(d, sis_test_ri::item_words, 9);
    set(d, sis_test_ri::count, count);
    for (std::int32_t i = 0; i < count; ++i) {
      // Items start at 17, 26, 35 and so on. Their type codes are stored negative, as for nullable
      // columns, so the sign handling of the check is exercised too.
      const std::int32_t item = sis_test_ri::first + 9 * i;
      set(d, item + sis_test_ri::type, -spdtt3_c(codes[static_cast<std::size_t>(i)], 2));
      set(d, item + sis_test_ri::length, 10);
    }
    set(q, embedded::descriptor, d);
  }
  // The SELECT node of the cursor that statement node n names.
  std::int32_t cursor_select(std::int32_t n) {
    // Takes the same way as spsfs3_c, from the cursor reference to the symbol, its query attribute
    // (kind 9) and the statement list. The descriptor of a FETCH belongs on the SELECT found
    // there.
    std::int32_t reference = 0;
    spsymboltype3_c(&pool_, get(n, node::attributes), symbol_type::cursor, &reference);
    std::int32_t query = 0;
    spgsa3_c(&pool_, get(reference, attribute::symbol), 9, &query);
    for (std::int32_t s = get(query, attribute::value); s != 0; s = get(s, node::next)) {
      if (get(s, node::kind) == 139) return s;
    }
    return 0;
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
};

// The compiler's own type code, which describe converts to the front end's; it is also one of the
// two codes accepted as a fetch position.
constexpr std::int32_t sis_int = 7;

TEST_F(IntoChecks, SelectIntoCountsAndTypes) {
  const struct {
    const char* targets;
    // The items are set apart from the SQL text: the SELECT list is a, c throughout, and the
    // descriptor alone decides how many values the check sees.
    std::vector<std::int32_t> items;
    std::vector<std::pair<std::int32_t, std::string>> expected;
  } cases[] = {
      {"x, y, z", {sis_int, sis_int}, {{-12758, " "}}},
      {"x", {sis_int, sis_int}, {{-12757, " "}}},
      {"x, y", {sis_int, sis_int}, {}},
      // A ROW target takes the items field by field.
      {"r", {sis_int, sis_int}, {}},
      {"r", {sis_int}, {{-12858, "R\xFF" "select into specification"}}},
      {"r", {sis_int, sis_int, sis_int}, {{-12858, "R\xFF" "select into specification"}}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    const std::string routine =
        "CREATE PROCEDURE p() BEGIN DECLARE x, y, z INT; DECLARE r ROW(f INT, g INT); SELECT a, c INTO " +
        std::string(c.targets) + " FROM t; END";
    const std::int32_t n = statement_of(routine, 137);
    ASSERT_NE(n, 0);
    // Has to come before the check, which returns silently when the statement has no descriptor.
    describe(n, c.items);
    spsis3_c(&pool_, ccb_, n);
    // The whole list is compared, so a surplus diagnostic fails the case just as a missing one
    // does.
    EXPECT_EQ(diagnostic_entries(), c.expected) << routine;
  }
}

TEST_F(IntoChecks, FetchOrientationAndTargets) {
  const struct {
    const char* cursor;
    const char* fetch;
    std::vector<std::int32_t> items;
    // The text is written as two literals because a hex escape would otherwise run on into the c
    // of cursor.
    std::vector<std::pair<std::int32_t, std::string>> expected;
  } cases[] = {
      {"CURSOR", "FETCH k INTO x, y", {sis_int, sis_int}, {}},
      {"CURSOR", "FETCH PRIOR FROM k INTO x, y", {sis_int, sis_int}, {{-12761, "K"}}},
      {"SCROLL CURSOR", "FETCH PRIOR FROM k INTO x, y", {sis_int, sis_int}, {}},
      {"SCROLL CURSOR", "FETCH ABSOLUTE d FROM k INTO x, y", {sis_int, sis_int}, {{-12762, "K"}}},
      {"SCROLL CURSOR", "FETCH RELATIVE x FROM k INTO x, y", {sis_int, sis_int}, {}},
      {"CURSOR", "FETCH k INTO x, y, z", {sis_int, sis_int}, {{-12760, " "}}},
      {"CURSOR", "FETCH k INTO x", {sis_int, sis_int}, {{-12759, " "}}},
      // One field fewer than the select list.
      {"CURSOR", "FETCH k INTO r", {sis_int, sis_int, sis_int}, {{-12858, "R\xFF" "cursor specification"}}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    const std::string routine = "CREATE PROCEDURE p() BEGIN DECLARE x, y, z INT; DECLARE d DECIMAL(5, 0); "
                                "DECLARE r ROW(f INT, g INT); DECLARE k " +
                                std::string(c.cursor) + " FOR SELECT a, c FROM t; OPEN k; " + c.fetch + "; CLOSE k; END";
    // Kind 148 is the FETCH node; the OPEN and CLOSE around it are passed over.
    const std::int32_t n = statement_of(routine, 148);
    ASSERT_NE(n, 0);
    const std::int32_t select = cursor_select(n);
    ASSERT_NE(select, 0) << routine;
    describe(select, c.items);
    // This check takes the attribute chain, not the node as the other two do.
    spsfs3_c(&pool_, ccb_, get(n, node::attributes));
    EXPECT_EQ(diagnostic_entries(), c.expected) << routine;
  }
}

TEST_F(IntoChecks, PositionedStatementsMatchTheirCursor) {
  const struct {
    const char* cursor;
    const char* statement;
    // Selects the node to test: 144 for a positioned DELETE, 143 for an UPDATE.
    std::int32_t kind;
    std::vector<std::pair<std::int32_t, std::string>> expected;
  } cases[] = {
      {"SELECT a, c FROM t FOR UPDATE", "DELETE FROM t WHERE CURRENT OF k", 144, {}},
      {"SELECT a, c FROM t FOR UPDATE", "DELETE FROM u WHERE CURRENT OF k", 144, {{-12766, "DELETE CURRENT"}}},
      {"SELECT a, c FROM t FOR UPDATE", "UPDATE u SET b = 1 WHERE CURRENT OF k", 143, {{-12766, "UPDATE CURRENT"}}},
      {"SELECT a, c FROM t FOR UPDATE OF c", "UPDATE t SET c = 1 WHERE CURRENT OF k", 143, {}},
      {"SELECT a, c FROM t FOR UPDATE OF c", "UPDATE t SET a = 1 WHERE CURRENT OF k", 143, {{-12767, "A"}}},
      {"SELECT a, c FROM t FOR READ ONLY", "DELETE FROM t WHERE CURRENT OF k", 144, {{-12765, "K"}}},
  };
  for (const auto& c : cases) {
    set(ccb_, ccb::diagnostics, 0);
    const std::string routine = "CREATE PROCEDURE p() MODIFIES SQL DATA BEGIN DECLARE k CURSOR FOR " +
                                std::string(c.cursor) + "; OPEN k; " + c.statement + "; CLOSE k; END";
    const std::int32_t n = statement_of(routine, c.kind);
    ASSERT_NE(n, 0);
    // No descriptor is attached, since this check reads only symbols and attributes.
    spudc3_c(&pool_, ccb_, n);
    EXPECT_EQ(diagnostic_entries(), c.expected) << routine;
  }
}

}  // namespace
}  // namespace tavik::psm
