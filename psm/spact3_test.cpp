/*
 * Runs the parse actions of the stored-routine compiler and checks what they leave behind:
 * diagnostics, statement tree, symbols and the counters in the CCB. Six tests parse whole routine
 * texts and then read pool words through get(). Two call an action directly, after setting by hand
 * the CCB words and stacks it works on, and one only queries the action tables. The CCB outlives a
 * parse, so the loops that expect errors set ccb::diagnostics to 0 before each text; otherwise
 * entries of one case would show up in the next.
 */
#include "psm/spact3.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/diagnostics_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spbrk3.h"
#include "psm/sppar3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

// What a SET statement's target refers to: its symbol and +8.
struct ActSeen {
  std::int32_t symbol;
  // The symbol's storage word, or -1 when the target has no symbol, so that an unresolved name
  // can't be taken for a symbol whose word is 0.
  std::int32_t duplicate;
  bool operator==(const ActSeen&) const = default;
};

// Routine texts parsed by the real actions, on a symbol table of their own.
class ParseActions : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  compiler::fake::FakeDictionary fake_{testing::procedures_catalog()};
  // The targets of the routine's SET statements (assignments of anything but NULL, which
  // the declarations assign), in order.
  std::vector<ActSeen> set_targets() {
    std::vector<ActSeen> out;
    // The chain is flat: assignments of an inner block are met on the same walk, between those of
    // the outer block before and after it.
    for (std::int32_t n = body(); n != 0; n = get(n, node::next)) {
      if (get(n, node::kind) != node_kind::assignment || get(get(n, node::second), node::kind) == node_kind::null) continue;
      const std::int32_t s = testing::value_symbol(&pool_, get(n, node::first));
      out.push_back({s, s != 0 ? get(s, symbol::storage) : -1});
    }
    return out;
  }
  // (code, parameter) of each diagnostic, in position order.
  std::vector<std::pair<std::int32_t, std::string>> diagnostics() { return diagnostic_entries(); }
};

// Unquoted names are folded to upper case, so abc, ABC and "ABC" are one variable. A duplicate is
// reported by its folded name (x gives X), an unknown name as it was written, quotes included. The
// unknown y is used twice but reported once.
TEST_F(ParseActions, DeclarationsAndReferencesReportTheirErrorsOnce) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::int32_t, std::string>> reported;
  };
  for (const Case& c : std::vector<Case>{
           {"CREATE PROCEDURE p() BEGIN DECLARE abc INT; SET ABC = 1; SET \"ABC\" = 2; END", {}},
           {"CREATE PROCEDURE p() BEGIN DECLARE x INT; DECLARE X INT; SET x = 1; END", {{-12738, "X"}}},
           {"CREATE PROCEDURE p() BEGIN DECLARE x INT; BEGIN DECLARE x INT; END; END", {}},
           {"CREATE PROCEDURE p() l: BEGIN l: BEGIN END; END", {{-12774, "L"}}},
           {"CREATE PROCEDURE p(IN x INT) BEGIN DECLARE x INT; END", {{-12738, "X"}}},
           {"CREATE PROCEDURE p() BEGIN SET y = 1; SET y = 2; END", {{-12744, "y"}}},
           {"CREATE PROCEDURE p() BEGIN DECLARE \"a\"\"b\" INT; SET \"a\"\"b\" = 1; SET \"A\"\"B\" = 1; END",
            {{-12744, "\"A\"\"B\""}}},
           {"CREATE PROCEDURE p() BEGIN OPEN c; END", {{-12746, "c"}}},
           {"CREATE PROCEDURE p() BEGIN LEAVE nowhere; END", {{-12742, "nowhere"}}},
           {"CREATE PROCEDURE p() BEGIN SIGNAL oops; END", {{-12745, "oops"}}},
           {"CREATE PROCEDURE p() BEGIN CALL q(); CALL s.q(); END", {}},
       }) {
    set(ccb_, ccb::diagnostics, 0);
    // A semantic error doesn't make the parse fail: the result is 0 for the faulty texts too, and
    // only the diagnostics tell them apart.
    EXPECT_EQ(parse(c.text), 0) << c.text;
    EXPECT_EQ(diagnostics(), c.reported) << c.text;
  }
}

TEST_F(ParseActions, ADuplicateSharesTheFirstSymbolAndAnInnerNameHidesTheOuterOne) {
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE x INT; DECLARE x INT; SET x = 1; "
                  "BEGIN DECLARE x INT; SET x = 2; END; SET x = 3; END"),
            0);
  const std::vector<ActSeen> act_seen = set_targets();
  ASSERT_EQ(act_seen.size(), 3U);
  EXPECT_NE(act_seen[0].symbol, 0);
  // The second DECLARE x makes no symbol that a later SET could find; it leaves 1 in the storage
  // word of the first, where a name declared once in its block has 0.
  EXPECT_EQ(act_seen[0].duplicate, 1);
  EXPECT_NE(act_seen[1].symbol, act_seen[0].symbol) << "the inner x";
  EXPECT_EQ(act_seen[1].duplicate, 0);
  // Compares the symbol and its storage word together, so the third SET must be back at the outer
  // x with its duplicate mark intact.
  EXPECT_EQ(act_seen[2], act_seen[0]) << "the inner block has ended";
}

TEST_F(ParseActions, IdentifierLengthsAreMeasuredWithoutDelimiters) {
  const std::string a128(128, 'a');
  // A doubled quote counts as one character: 62 + 1 + 62 + 1 + 2 = 128, just the limit, though the
  // token has 132 characters. The last case below swaps the closing quote for b and a new quote,
  // which makes 129.
  const std::string quoted = "\"" + std::string(62, 'b') + "\"\"" + std::string(62, 'b') + "\"\"" + "bb\"";
  ASSERT_EQ(quoted.size(), 132U);
  struct Case {
    std::string name;
    std::int32_t code;
  };
  for (const Case& c : std::vector<Case>{
           {a128, 0},
           {a128 + "a", status_name_too_long},
           {quoted, 0},
           {quoted.substr(0, 131) + "b\"", status_name_too_long},
       }) {
    set(ccb_, ccb::diagnostics, 0);
    ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE " + c.name + " INT; END"), 0);
    const auto found = diagnostics();
    if (c.code == 0) {
      EXPECT_TRUE(found.empty()) << c.name.size();
    } else {
      ASSERT_EQ(found.size(), 1U) << c.name.size();
      EXPECT_EQ(found[0].first, c.code);
      // The parameter is the whole token, so a quoted name comes back with its delimiters and
      // doubled quotes, not in the form that was measured.
      EXPECT_EQ(found[0].second, c.name) << "the token as parameter";
    }
  }

  set(ccb_, ccb::diagnostics, 0);
  set(ccb_, ccb::implicit_routine, 1);
  // The name after the colon has 129 characters. A host variable has its own code, and its
  // diagnostic carries an empty parameter instead of the token.
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN SET :" + a128 + "a = 1; END"), 0);
  const auto found = diagnostics();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0], (std::pair<std::int32_t, std::string>{status_host_name_too_long, ""}));
}

TEST_F(ParseActions, IdentifierPartsCollectAQualifiedName) {
  // A character below 256 stays itself in a part's 8-bit text, any other becomes 191.
  const std::vector<std::uint8_t> national = testing::nchar(U"a.b.\"\u00E9\u0100\"");
  set(ccb_, ccb::current_action, 363);
  // The tokens are a, b and the quoted part at 4; the dots at 1 and 3 are never handed over, as
  // the collector gets one name part per call.
  for (const auto& [offset, length] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {2, 1}, {4, 4}}) {
    set(ccb_, ccb::token_offset, offset);
    set(ccb_, ccb::token_length, length);
    // Starts at -1 so that the check below proves the collector itself stored 0.
    std::int32_t status = -1;
    spsid3_c(&status, &pool_, ccb_, national.data());
    ASSERT_EQ(status, 0);
  }
  EXPECT_EQ(get(ccb_, ccb::identifier_part_count), 3);
  EXPECT_EQ(get(ccb_, ccb::name_start), 0);
  // Measured from the start of the first part to the end of the last, 4 + 4 - 0, so the dots
  // between them are included.
  EXPECT_EQ(get(ccb_, ccb::name_length), 8);
  const std::int32_t third = spgid3_c(&pool_, ccb_, 3);
  EXPECT_EQ(get(third, part::length), 4);
  EXPECT_EQ(get(third, part::position), 4);
  // The part keeps its quotes. U+00E9 is below 256 and stays E9; U+0100 is 256, the first
  // character that doesn't fit, and becomes BF, which is 191.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(address(&pool_, third, part::text)), 4),
            "\"\xE9\xBF\"");
}

TEST_F(ParseActions, ScopesAreNumberedAndRestoredAroundEachBlock) {
  // After the parse every scope is shut.
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN BEGIN END; WHILE 1 = 1 DO LEAVE x; END WHILE; END"), 0);
  EXPECT_EQ(get(ccb_, ccb::routine_counter), 1);
  EXPECT_EQ(get(ccb_, ccb::block_counter), 4) << "the routine head, its BEGIN, the inner BEGIN and WHILE";
  // The routine's record took the count of compound statements; the counters start again.
  const std::int32_t routine = get(get(ccb_, ccb::root_symbol), symbol::attributes);
  std::int32_t record = 0;
  spgsa3_c(&pool_, get(routine, attribute::symbol), attribute::routine, &record);
  ASSERT_NE(record, 0);
  // Two, not three: the outer and the inner BEGIN are compound statements, while WHILE opens a
  // numbered block without being one.
  EXPECT_EQ(get(record, 16), 2);
  EXPECT_EQ(get(ccb_, ccb::begins), 0);
  EXPECT_EQ(get(ccb_, ccb::nesting), 0);
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::scope_save_stack), 0);
}

// Needs no pool or parser, since the tables depend on the action number alone. Actions 344 and 347
// share symbol type 17 but differ in lookup class; 355 looks up without declaring a type. The
// numbers -1 and 383, just outside the pre-step's range of 0 to 382, must give 0 everywhere.
TEST(ActionTables, MapActionsToTypesClassesAndNodeKinds) {
  struct Case {
    std::int32_t action;
    std::int32_t type;
    std::int32_t lookup_class;
    std::int32_t node;
  };
  for (const Case& c : std::vector<Case>{
           {344, 17, 3, 0},  {347, 17, 2, 0},  {358, 24, 8, 0},    {355, 0, 37, 0},  {380, 3, 0, 0},
           {371, 7, 0, 0},   {9, 27, 36, 0},   {56, 0, 0, 173},   {219, 0, 0, 12},  {293, 0, 0, 52},
           {294, 0, 0, 0},   {383, 0, 0, 0},   {-1, 0, 0, 0},
       }) {
    EXPECT_EQ(sptyp3_c(c.action), c.type) << c.action;
    EXPECT_EQ(spslt3_c(c.action), c.lookup_class) << c.action;
    EXPECT_EQ(sptpp3_c(c.action), c.node) << c.action;
  }
}

// --- Declaration and statement brackets ------------------------------------------------

// The routine record (kind 13) of the object the root symbol names.
std::int32_t routine_record(MemPool* pool, std::int32_t ccb) {
  // Three steps: the CCB names the root symbol, its first attribute refers to the object, and the
  // object's own attributes hold the record. The result stays 0 when there is none, which callers
  // must check before reading words of it.
  const std::int32_t object = rd(pool, rd(pool, rd(pool, ccb, ccb::root_symbol), symbol::attributes), attribute::symbol);
  std::int32_t record = 0;
  spgsa3_c(pool, object, attribute::routine, &record);
  return record;
}

// Word 4 follows the parameters, 3 and 1 in the procedures and 2 for the trigger's transition
// tables; word 8 holds the two result types of the VALUES list. Word 21 is 4 for the trigger
// because its body calls a procedure, as in the implicit procedure below.
TEST_F(ParseActions, ClosedRoutinesCountTheirParametersAndResources) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::int32_t, std::int32_t>> words;  // (word of the kind-13 record, value)
  };
  for (const Case& c : std::vector<Case>{
           {"CREATE PROCEDURE p(IN a INT, INOUT bb INT, OUT c INT) BEGIN END",
            {{3, 1}, {4, 3}, {6, 2}, {5, 2}, {7, 4}, {16, 1}}},
           // Result types in the head: a procedure of class 2.
           {"CREATE PROCEDURE p(IN a INT) VALUES (INT, CHAR(2)) BEGIN END", {{3, 2}, {4, 1}, {8, 2}}},
           {"CREATE TRIGGER t AFTER UPDATE ON tab REFERENCING OLD TABLE AS o NEW TABLE AS n "
            "FOR EACH STATEMENT CALL p()",
            {{3, 4}, {4, 2}, {6, 2}, {21, 4}}},
           {"CREATE PROCEDURE p() BEGIN DECLARE c1 CONDITION; "
            "DECLARE EXIT HANDLER FOR SQLSTATE '01000', SQLSTATE '02000', c1 BEGIN END; END",
            {{15, 1}, {20, 11}}},
       }) {
    ASSERT_EQ(parse(c.text), 0) << c.text;
    EXPECT_TRUE(diagnostics().empty()) << c.text;
    const std::int32_t record = routine_record(&pool_, ccb_);
    ASSERT_NE(record, 0) << c.text;
    for (const auto& [word, value] : c.words) EXPECT_EQ(get(record, word), value) << c.text << " +" << word;
    // Closing a declaration has to take off what opening it pushed. An entry left on either stack
    // would be met by the next declaration parsed with this CCB.
    EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::open_declaration_stack), 0) << c.text;
    EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::saved_attribute_stack), 0) << c.text;
  }
}

TEST_F(ParseActions, AStatementWithoutRoutineHeadBecomesTheImplicitProcedure) {
  ASSERT_EQ(parse("CALL p()"), 0);
  EXPECT_EQ(get(ccb_, ccb::implicit_routine), 1);
  EXPECT_EQ(get(ccb_, ccb::generate), 1);
  // Read from the CCB directly, not through the root symbol as routine_record does: the text has
  // no head that declares an object.
  const std::int32_t routine = get(ccb_, ccb::routine_symbol);
  ASSERT_NE(routine, 0);
  EXPECT_EQ(get(routine, symbol::type), symbol_type::procedure);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(address(&pool_, routine, symbol::name)), 2), "_1");
  std::int32_t record = 0;
  spgsa3_c(&pool_, routine, attribute::routine, &record);
  ASSERT_NE(record, 0);
  EXPECT_EQ(get(record, 21), 4) << "a called procedure may modify SQL data";
  EXPECT_TRUE(diagnostics().empty()) << "the called procedure is found";
}

TEST_F(ParseActions, NamesDeclaredTogetherShareTheirAttributesAsCopies) {
  // DECLARE a, b, c with a type: the bracket of the declaration, then the three names.
  const auto make = [this](std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    spcsy2_c(&status, &pool_, &s, nullptr, 0, 0, 1, 1, type, 1);
    sppus3_c(&status, &pool_, ccb_ + ccb::open_declaration_stack, s);
    set(s, symbol::uses, 1);
    return s;
  };
  const std::int32_t bracket = make(symbol_type::bracket);
  const std::int32_t a = make(symbol_type::variable);
  const std::int32_t b = make(symbol_type::variable);
  const std::int32_t c = make(symbol_type::variable);
  std::int32_t status = 0;
  std::int32_t type = 0;
  spbat3_c(&status, &pool_, 0, attribute::data_type, &type, 7);
  set(ccb_, ccb::object_attributes, type);
  set(ccb_, ccb::declared_together, 3);
  sppus3_c(&status, &pool_, ccb_ + ccb::saved_attribute_stack, 0);
  set(ccb_, ccb::current_action, 2);
  // Called without a parse, so the stack entries and the count of 3 above are its whole input: it
  // takes three names off the stack and then finds their bracket.
  sphed3_c(&status, &pool_, ccb_, nullptr);
  ASSERT_EQ(status, 0);

  EXPECT_EQ(get(c, symbol::attributes), type) << "the last declared takes the chain itself";
  // The earlier names need chains of their own, as a shared one would carry a later change of one
  // variable's attributes over to the others.
  for (std::int32_t s : {a, b}) {
    const std::int32_t copy = get(s, symbol::attributes);
    EXPECT_NE(copy, type);
    EXPECT_EQ(get(copy, attribute::type_code), 7);
  }
  std::vector<std::int32_t> referenced;
  // The bracket's attributes are references, one for each declared name, linked through
  // attribute::next.
  for (std::int32_t r = get(bracket, symbol::attributes); r != 0; r = get(r, attribute::next)) {
    referenced.push_back(get(r, attribute::symbol));
  }
  // In text order, although the stack hands them over last first.
  EXPECT_EQ(referenced, (std::vector<std::int32_t>{a, b, c}));
  // Back to 0, or the next declaration would count these three names as its own.
  EXPECT_EQ(get(ccb_, ccb::declared_together), 0);
  EXPECT_EQ(get(ccb_, ccb::root_symbol), a);
}

}  // namespace
}  // namespace tavik::psm
