/*
 * Tests the generated grammar and the parse loop that runs on it. The Grammar fixture drives
 * scanner, hook and parser by hand and records the tokens delivered, with no action routine
 * involved. The ParseLoop fixture sends whole routine texts through parse() against a fake
 * dictionary, then reads the outcome back from the memory pool: diagnostics, statement nodes,
 * symbols and attributes. Its helpers start from the control block, so they are called after a
 * parse.
 */
#include "psm/sppar3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/diagnostics_layout.h"
#include "psm/psm_grammar_texts.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spact3.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spmemc.h"
#include "psm/spsym3.h"
#include "runtime/parse/grammar_adaptors.h"

namespace tavik::psm {
namespace {

using testing::nchar;

// Widens byte by byte, so the test texts have to stay ASCII; a byte offset in the string is then
// also the character position the compiler reports.
std::u32string wide(const std::string& text) { return {text.begin(), text.end()}; }

// The language accepted by the grammar, read with the generated tables and the hook alone
// (no actions): whether the text parses, and the tokens the hook delivered.
class Grammar : public testing::CompilePoolTest {
 protected:
  // Creates a scanner and a parser for this one text, joins them through the hook before any input
  // is set, and feeds tokens until the end token or a parser result other than 0. A negative
  // result means the text was refused; 0 and 1 both count as accepted.
  bool accepts(const std::string& text) {
    delivered_.clear();
    const std::vector<std::uint8_t> chars = nchar(wide(text));
    Scanner* scanner = nullptr;
    spscn3(&scanner, &pool_);
    Parser* parser = nullptr;
    spprs3(&parser, &pool_);
    sphok3(scanner, parser);
    grsbu3(&scanner, reinterpret_cast<const char*>(chars.data()));
    grsun3(&scanner);
    // The length counts characters, while the buffer in chars holds several bytes for each of
    // them.
    const auto length = static_cast<std::int32_t>(text.size());
    grssi3(&scanner, &length);
    std::int32_t token = 0;
    std::int32_t result = 0;
    do {
      // A negative return asks for another call before a token is ready, so the empty body is
      // intended.
      while (grsca3(&scanner, &token) < 0) {
      }
      delivered_.push_back(token);
      // One token can take several parser steps: the same token is offered again while the return
      // value is above 1, and the next one is scanned after that.
      while (grppa3(&parser, &token, &result) > 1) {
      }
    } while (token != 1 && result == 0);
    // Both objects belong to this call and are given back before the result is returned, for
    // refused texts too.
    grsde3(&scanner);
    grpde3(&parser);
    return result >= 0;
  }
  // The tokens of the latest accepts() call in scan order, the end token included; cleared at the
  // start of each call.
  std::vector<std::int32_t> delivered_;
};

TEST_F(Grammar, AcceptsTheLanguageAndRefusesWhatItLeavesOut) {
  // The text is streamed into the message because one loop covers the whole table and a bare
  // failure would not tell which entry broke.
  for (const auto& c : testing::grammar_texts()) EXPECT_EQ(accepts(c.text), c.accepted) << c.text;
}

TEST_F(Grammar, TheHookEndsAScalarSubqueryWithItsOwnParenthesis) {
  ASSERT_TRUE(accepts("SET v = (SELECT MAX(a) FROM t) + (1)"));
  const std::vector<std::int32_t> parentheses = [this] {
    std::vector<std::int32_t> out;
    // Keeps just the two terminals that a written ) can become, so the expected list shows for
    // each closing parenthesis which of them was delivered.
    std::copy_if(delivered_.begin(), delivered_.end(), std::back_inserter(out),
                 [](std::int32_t t) { return t == terminal::right_parenthesis || t == terminal::subquery_end; });
    return out;
  }();
  // MAX( a ) closes a function call, the subquery's ) is the hook's, (1) closes a value.
  EXPECT_EQ(parentheses, (std::vector<std::int32_t>{3, 422, 3}));
}

// The parse loop with the category routines, on a control block and symbol table of its own.
class ParseLoop : public testing::TreeTest {
 protected:
  // The base fixture sets up first; the fake dictionary is in place before a test body starts its
  // first parse.
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
  // The diagnostics recorded: (code, position, parameter text).
  struct Diagnostic {
    std::int32_t code;
    std::int32_t position;
    std::string text;
    bool operator==(const Diagnostic&) const = default;
  };
  // Decodes the diagnostic list of the control block. The fixed-size entries and the text area lie
  // in the same record: text_word gives the word where the texts begin, and each entry holds an
  // offset and a length into that area. No list at all, word 0, reads as no diagnostics.
  std::vector<Diagnostic> diagnostics() {
    namespace dl = diagnostic_list;
    std::vector<Diagnostic> out;
    const std::int32_t list = get(ccb_, ccb::diagnostics);
    if (list == 0) return out;
    const auto* area = reinterpret_cast<const char*>(address(&pool_, list, get(list, dl::text_word)));
    // The end mark stands where the first word of a further entry would be, so it is tested before
    // the entry is read.
    for (std::int32_t e = dl::first_entry; get(list, e) != dl::end_mark; e += dl::entry_words) {
      out.push_back({get(list, e + dl::code), get(list, e + dl::position),
                     std::string(area + get(list, e + dl::text_offset),
                                 static_cast<std::size_t>(get(list, e + dl::text_length)))});
    }
    return out;
  }
  // The attribute records reachable from the root symbol of the compile.
  std::set<std::int32_t> reachable_from_root() {
    // Going through a set drops repeats and orders the records by their pool offset, not by their
    // place in the text.
    const std::vector<std::int32_t> found = attributes_from_root();
    return {found.begin(), found.end()};
  }
  // The nodes of the routine's statement list, in order.
  std::vector<std::int32_t> body_nodes() const {
    std::vector<std::int32_t> out;
    // The chain ends at a next word of 0; an empty body gives an empty list.
    for (std::int32_t n = body(); n != 0; n = get(n, node::next)) out.push_back(n);
    return out;
  }
  std::vector<std::int32_t> body_kinds() const {
    std::vector<std::int32_t> out;
    for (std::int32_t n : body_nodes()) out.push_back(get(n, node::kind));
    return out;
  }
};

TEST_F(ParseLoop, EndsAfterAFinalSemicolonOrAtTheEndOfTheText) {
  struct Case {
    std::string text;
    std::int32_t end;
  };
  // The end is the offset just past the semicolon. In the first text the ; is character 30 counted
  // from 0, giving 31, and CALL q() behind it is left alone. A blank before the ; moves the end to
  // 32, and without a semicolon it is 0.
  const std::vector<Case> cases = {
      {"CREATE PROCEDURE p() BEGIN END; CALL q()", 31},
      {"CREATE PROCEDURE p() BEGIN END;", 31},
      {"CREATE PROCEDURE p() BEGIN END ;  ", 32},
      {"CREATE PROCEDURE p() BEGIN END", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.text), 0) << c.text;
    EXPECT_EQ(get(ccb_, ccb::statement_end), c.end) << c.text;
    EXPECT_EQ(get(ccb_, ccb::source_line), 0) << c.text;
  }
  EXPECT_TRUE(diagnostics().empty());
}

TEST_F(ParseLoop, ConstructsTheCompilerRefusesAreReportedAndTheParseGoesOn) {
  struct Case {
    std::string text;
    std::vector<std::string> reported;
  };
  // Each text is a number right-aligned in four characters, so 40 reads as two blanks and 40. One
  // routine can report several, and their order is part of the expectation.
  const std::vector<Case> cases = {
      {"CREATE PROCEDURE p() BEGIN COMMIT LOAD FOR t1, t2; END", {" 149", " 148"}},
      {"CREATE PROCEDURE p() BEGIN COMMIT LOAD; END", {" 148"}},
      {"CREATE TYPE s.t AS (a INT, b INT) NOT FINAL", {" 339", "  40", "  42", "   5"}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty diagnostic list.
    set(ccb_, ccb::diagnostics, 0);
    // The status stays 0 although diagnostics were recorded: an unhandled production does not fail
    // the parse.
    EXPECT_EQ(parse(c.text), 0) << c.text;
    std::vector<std::string> reported;
    for (const Diagnostic& d : diagnostics()) {
      EXPECT_EQ(d.code, status_unhandled) << c.text;
      reported.push_back(d.text);
    }
    EXPECT_EQ(reported, c.reported) << c.text;
  }
}

TEST_F(ParseLoop, SyntaxErrorsAreReportedInTextOrderWithTheRepairText) {
  EXPECT_EQ(parse("CREATE PROCEDURE p(x INT, y INT) BEGIN SET x = ; SET y = ; END"), -1);
  const std::vector<Diagnostic> found = diagnostics();
  ASSERT_EQ(found.size(), 2U);
  // Positions count from 1 here. The two semicolons that stand where an expression is due have
  // offsets 47 and 57, so 48 and 58 are reported; the second report also shows that parsing
  // resumed after the first error.
  EXPECT_EQ(found[0].position, 48);
  EXPECT_EQ(found[1].position, 58);
  for (const Diagnostic& d : found) {
    EXPECT_EQ(d.code, status_syntax_error);
    // The byte 0xFF divides the two parameters of the message: the token found, then the one it is
    // assumed to mean.
    const std::size_t separator = d.text.find('\xff');
    ASSERT_NE(separator, std::string::npos) << d.text;
    EXPECT_NE(d.text.substr(0, separator).find(';'), std::string::npos) << "the token found: " << d.text;
    EXPECT_FALSE(d.text.substr(separator + 1).empty()) << "what it is taken for";
  }
}

TEST_F(ParseLoop, CommentLinesCountTwoLinesEach) {
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN -- one\n-- two\nEND"), 0);
  // BEGIN's node is made on the first line, END's on the fifth.
  std::vector<std::pair<std::int32_t, std::int32_t>> lines;
  for (std::int32_t n : body_nodes()) {
    if (get(n, node::kind) == sptpp3_c(56) || get(n, node::kind) == sptpp3_c(55)) {
      lines.emplace_back(get(n, node::kind), get(n, node::line));
    }
  }
  // END stands on the third line of the text, yet each of the two comments advances the count by
  // two: 1, 3, 5.
  EXPECT_EQ(lines, (std::vector<std::pair<std::int32_t, std::int32_t>>{{sptpp3_c(56), 1}, {sptpp3_c(55), 5}}));
}

// A failing action ends the parse: its status is reported and the parse fails. The
// embedded SELECT's compile fails here.
void failing_sql_compile(std::int32_t* status, MemPool*, std::int32_t) { *status = status_out_of_memory; }

TEST_F(ParseLoop, AFailingActionEndsTheParseWithItsStatusReported) {
  // The stub fails as soon as the SELECT is compiled, with SET x = 2 still ahead in the text.
  stub_state().compile_sql = failing_sql_compile;
  EXPECT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE x INT; SELECT 1 INTO x FROM t; SET x = 2; END"), -1);
  const std::vector<Diagnostic> found = diagnostics();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].code, status_out_of_memory);
  EXPECT_EQ(found[0].text, "");
  // The latest statement is still the SELECT's node, which shows that SET x = 2 was never built.
  EXPECT_EQ(get(get(ccb_, ccb::latest_statement), node::kind), sptpp3_c(169)) << "no statement after the failing one";
}

TEST_F(ParseLoop, InsideAnEmbeddedStatementOnlyNamesStatementsAndSubqueriesAreBuilt) {
  ASSERT_EQ(parse("CREATE PROCEDURE p() BEGIN DECLARE x INT DEFAULT 1; "
                  "SELECT a INTO x FROM t {INDEX i} WHERE c = 'z' + 1 AND k IN (SELECT b FROM u); END"),
            0);
  const std::vector<std::int32_t> kinds = body_kinds();
  // The subquery has a SELECT of its own, but it must not add a second node of this kind.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), sptpp3_c(169)), 1) << "the SELECT is one statement";
  EXPECT_EQ(get(ccb_, ccb::sql_depth), 0) << "the subquery inside closed its level";
  EXPECT_EQ(spsiz3_c(&pool_, ccb_ + ccb::saved_attribute_stack), 0) << "the IN list inside was counted and taken";
  // The declaration's type is built outside: INT, completed as INTEGER of precision 10.
  std::vector<std::pair<std::int32_t, std::int32_t>> types;
  for (std::int32_t a : reachable_from_root()) {
    if (get(a, attribute::kind) == attribute::data_type) types.emplace_back(get(a, attribute::type_code), get(a, attribute::type_length));
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), std::pair<std::int32_t, std::int32_t>{7, 10}), 1);
  EXPECT_EQ(get(ccb_, ccb::pending_type), 0);
  // The default's literal outside is taken, the two literals inside are not; the names
  // inside are columns of the statement's tables and report nothing.
  const auto literal = [this](std::string_view text, std::int32_t lookup_class) {
    // Starts at 0, so a lookup that finds nothing reads as absent.
    std::int32_t s = 0;
    spfsy2_c(&pool_, ccb_, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), 0, 0, lookup_class, &s, 1);
    return s;
  };
  EXPECT_NE(literal("1", 15), 0);
  // 'z' occurs just inside the embedded SELECT, so its absence shows that literals there make no
  // symbol. The 1 also stands in the DEFAULT clause and therefore has to be found.
  EXPECT_EQ(literal("'z'", 22), 0);
  EXPECT_TRUE(diagnostics().empty());
}

TEST_F(ParseLoop, EveryActionNumberHasOneCategory) {
  // One sample for each category in use, plus 0, 383 and -1, which lie outside the numbered
  // actions and give category 0.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {0, 0},     {1, 1},     {5, 1},     {30, 2},    {22, 3},    {363, 4},   {382, 5},  {49, 7},
      {47, 8},    {29, 9},    {83, 10},   {369, 11},  {378, 13},  {251, 14},  {294, 15}, {352, 16},
      {276, 17},  {286, 18},  {171, 19},  {214, 20},  {364, 21},  {295, 23},  {283, 24}, {240, 25},
      {25, 26},   {383, 0},   {-1, 0}};
  for (const auto& [action, category] : cases) EXPECT_EQ(spcat3_c(action), category) << action;
  std::set<std::int32_t> used;
  // The sweep over 1 to 382 proves two more things: no number in that range falls to category 0,
  // and categories 6, 12 and 22 are not used.
  for (std::int32_t a = 1; a <= 382; ++a) used.insert(spcat3_c(a));
  EXPECT_EQ(used, (std::set<std::int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                          23, 24, 25, 26}));
}

TEST_F(ParseLoop, OptionKeywordsAndTheTriggerClauseFillTheirAttributes) {
  ASSERT_EQ(parse("CREATE TRIGGER t BEFORE UPDATE OF (c) ON tab FOR EACH ROW CALL p()"), 0);
  const std::int32_t trigger = get(ccb_, ccb::trigger);
  ASSERT_NE(trigger, 0);
  EXPECT_EQ(get(trigger, attribute::kind), 18);
  EXPECT_EQ(get(trigger, attribute::value), 1) << "BEFORE";
  EXPECT_EQ(get(trigger, 4), 2) << "UPDATE";
  // Positions kept in the attribute count from 0, unlike those of the diagnostics: the ) is
  // character 36 and ROW begins at 54.
  EXPECT_EQ(get(trigger, 15), 36) << "the closing parenthesis of the column list";
  EXPECT_EQ(get(trigger, 5), 2) << "FOR EACH ROW";
  EXPECT_EQ(get(trigger, 6), 54) << "ROW";
  EXPECT_TRUE(reachable_from_root().count(trigger)) << "the trigger symbol keeps it";

  ASSERT_EQ(parse("CREATE PROCEDURE p(INOUT a INT) BEGIN DECLARE c SCROLL CURSOR FOR SELECT a FROM t; "
                  "DECLARE EXIT HANDLER FOR SQLWARNING SET a = 1; FETCH ABSOLUTE 2 FROM c INTO a; END"),
            0);
  // The declarations' attributes hang on their symbols, the statements' on their nodes;
  // all are reachable from the root. (kind, value, word 6) of each.
  std::set<std::array<std::int32_t, 3>> made;
  // The set sorts by kind and merges equal triples, so the expected options below stand in the
  // order of their kinds and not in that of the text.
  for (std::int32_t a : reachable_from_root()) made.insert({get(a, attribute::kind), get(a, attribute::value), get(a, 6)});
  std::vector<std::pair<std::int32_t, std::int32_t>> options;
  std::int32_t updatability = -1;
  for (const auto& [kind, value, word6] : made) {
    if (kind == 13 || kind == 5 || kind == 6 || kind == 10 || kind == 11 || kind == 8) options.emplace_back(kind, value);
    if (kind == 6) updatability = word6;
  }
  // PROCEDURE, INOUT, SCROLL, EXIT, SQLWARNING, ABSOLUTE.
  EXPECT_EQ(options, (std::vector<std::pair<std::int32_t, std::int32_t>>{{5, 2}, {6, 1}, {8, 5}, {10, 1}, {11, 3},
                                                                         {13, 1}}));
  EXPECT_EQ(get(get(ccb_, ccb::latest_routine), 21), 2);
  EXPECT_EQ(updatability, 2);
  EXPECT_EQ(get(get(ccb_, ccb::latest_handler), attribute::value), 1);
}

TEST_F(ParseLoop, NullTestsTurnTheirNotNodeIntoTheTestKind) {
  ASSERT_EQ(parse("CREATE PROCEDURE p() IF x IS NOT NULL AND y IS NULL THEN CALL q(); END IF"), 0);
  // The AND of IS NOT NULL (11) and IS NULL (10), made from the keywords' bare nodes, jumps
  // on false from each test.
  EXPECT_EQ(body_dump(), "ifnot (notnull X) L1; ifnot (isnull Y) L1; #145; L1:");
}

}  // namespace
}  // namespace tavik::psm
