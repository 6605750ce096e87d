// Tests of the syntax actions of expressions, predicates, literals and data types, of
// the recognition of built-in function names, and of the name texts and collation rules
// that the parser takes from semantic analysis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/parser/action_test_support.h"
#include "compiler/front/parser/expression_routines.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/name_texts.h"
#include "compiler/front/values/operation_collation.h"

namespace {

using namespace tavik::compiler;
namespace dump = tavik::compiler::testing;
using ::testing::StartsWith;

// One row of a table: a piece of SQL, its tree and the codes it reports.
struct Case {
  // Spliced into a fixed SELECT by the fixture, so it holds only the condition or the value, not a
  // whole statement.
  std::string_view sql;
  std::string_view tree;
  // Empty by default, so a row that names no codes also asserts that the parse reports nothing.
  std::vector<std::int32_t> codes = {};
};

// Base of the tests here. Its helpers parse one statement and leave the tree in c, and the node
// getters start again from c.root, so they describe the latest parse. Call where, value or
// cast_type first and read nodes or codes_ afterwards.
class ExpressionActionTest : public dump::ActionTest {
 protected:
  // The statement's query specification (under its cursor specification).
  std::int32_t query() {
    // The root points to the cursor specification, and that in turn points to the query
    // specification, so two steps are needed.
    const std::int32_t cursor = get_word(c, c.root, stmt::root::statement);
    return get_word(c, cursor, stmt::cursor_spec::query);
  }

  // The WHERE condition of SELECT a FROM t WHERE <condition>.
  std::string where(std::string_view condition) {
    // Every call replaces codes_, so a test must check the codes of one parse before it starts the
    // next.
    codes_ = parse("SELECT a FROM t WHERE " + std::string(condition)).codes;
    return dump::dump_expression(c, get_word(c, query(), stmt::query_spec::where));
  }

  // The value of SELECT <value> FROM t.
  std::string value(std::string_view value) {
    // Parsing comes first because value_node reads the tree that this statement leaves in c.
    codes_ = parse("SELECT " + std::string(value) + " FROM t").codes;
    return dump::dump_expression(c, value_node());
  }
  // Follows the select list to its first cell, the cell to its select item and the item to its
  // expression. Further items of the list are not looked at, so the SQL under test should select a
  // single value.
  std::int32_t value_node() {
    const std::int32_t item = get_word(c, get_word(c, query(), stmt::query_spec::select_list), ws::cell_element);
    return get_word(c, item, select_item::word_2);
  }

  // The target type of SELECT CAST(x AS <type>) FROM t.
  std::string cast_type(std::string_view type) {
    // Called for its parse and for the codes it stores; the returned dump of the whole CAST is
    // dropped because only the type below it is compared.
    value("CAST(x AS " + std::string(type) + ")");
    return dump::dump_node(c, get_word(c, value_node(), expr::cast::target_type), dump::Shape::type);
  }

  void check_where(const Case& k) {
    // Adds the SQL to any failure message, since all rows share the same two expectations.
    SCOPED_TRACE(k.sql);
    // Has to run before the comparison of codes, because where is what fills codes_.
    EXPECT_EQ(where(k.sql), k.tree);
    EXPECT_EQ(codes_, k.codes);
  }
  void check_value(const Case& k) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(value(k.sql), k.tree);
    EXPECT_EQ(codes_, k.codes);
  }

  // Puts the bytes into the compiler's workspace and returns the word by which tree nodes refer to
  // them. The length is passed along, so the view needs no closing zero.
  std::int32_t string(std::string_view s) {
    return qqcstr(&c, reinterpret_cast<const std::uint8_t*>(s.data()), 0, static_cast<std::int32_t>(s.size()));
  }

  // Codes of the last parse made through where, value or cast_type. A test that calls parse
  // directly leaves this field as it was.
  std::vector<std::int32_t> codes_;
};

// --- Conditions and predicates ---------------------------------------------------------------

TEST_F(ExpressionActionTest, NotIsPushedIntoTheOperators) {
  // NOT leaves no node of its own: AND and OR change places and each comparison becomes its
  // complement, so NOT (a = 1 AND b = 2) ends as a <> 1 OR b <> 2. Two negations cancel, as in NOT
  // a NOT BETWEEN 1 AND 5. OVERLAPS and LIKE have no complementary operator and carry a 0 or 1
  // flag instead. An IN list grows to the left, and a list of one value is just a comparison.
  const Case cases[] = {
      {"NOT (NOT a = 1)", "(= A 1)"},
      {"NOT (a = 1 AND b = 2)", "(OR (<> A 1) (<> B 2))"},
      {"a < 1 OR NOT (b >= 2 OR c <= 3)", "(OR (< A 1) (AND (< B 2) (> C 3)))"},
      {"NOT a BETWEEN 1 AND 5", "(OR (< A 1) (> A 5))"},
      {"a NOT BETWEEN 1 AND 5", "(OR (< A 1) (> A 5))"},
      {"NOT a NOT BETWEEN 1 AND 5", "(AND (>= A 1) (<= A 5))"},
      {"a IN (1, 2, 3)", "(OR (OR (= A 1) (= A 2)) (= A 3))"},
      {"a NOT IN (1, 2)", "(AND (<> A 1) (<> A 2))"},
      {"a NOT IN (7)", "(<> A 7)"},
      {"a IS NULL", "(= A NULL)"},
      {"NOT a IS NOT NULL", "(= A NULL)"},
      {"(a, b) OVERLAPS (c, d)", "(OVERLAPS 0 A B C D)"},
      {"NOT (a, b) OVERLAPS (c, d)", "(OVERLAPS 1 A B C D)"},
      {"a LIKE4 'AB%'", "(LIKE 0 A 'AB%' - like4=1)"},
      {"NOT a LIKE4 'AB%'", "(LIKE 1 A 'AB%' - like4=1)"},
  };
  for (const Case& k : cases) check_where(k);
}

// Subqueries are checked up to the query itself, which the query actions build.
TEST_F(ExpressionActionTest, QuantifiersChangePlacesUnderNegation) {
  // Negating a quantified comparison changes both parts: NOT (a > ALL q) holds when a <= ANY q. IN
  // is built as = ANY, so NOT IN becomes <> ALL and not <> ANY. EXISTS only flips its flag.
  const struct {
    std::string_view sql;
    // Ends inside the subquery's SELECT, so changes to how a query is dumped do not disturb this
    // test.
    std::string_view prefix;
  } cases[] = {
      {"a IN (SELECT b FROM u)", "(= A (ANY (SUBQUERY (SELECT"},
      {"a NOT IN (SELECT b FROM u)", "(<> A (ALL (SUBQUERY (SELECT"},
      {"a > ALL (SELECT b FROM u)", "(> A (ALL (SUBQUERY (SELECT"},
      {"NOT (a > ALL (SELECT b FROM u))", "(<= A (ANY (SUBQUERY (SELECT"},
      {"NOT a = SOME (SELECT b FROM u)", "(<> A (ALL (SUBQUERY (SELECT"},
      {"EXISTS (SELECT b FROM u)", "(EXISTS 0 (SUBQUERY (SELECT"},
      {"NOT EXISTS (SELECT b FROM u)", "(EXISTS 1 (SUBQUERY (SELECT"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_THAT(where(k.sql), StartsWith(k.prefix));
    EXPECT_TRUE(codes_.empty());
  }
}

TEST_F(ExpressionActionTest, ConstantLikePrefixesBecomeRanges) {
  // The bounds are filled up to 15000 bytes: 'AB' takes 2 and leaves 14998, 'AB!%%' unescapes to
  // the three bytes AB% and leaves 14997, and the national A takes three bytes by itself. The LIKE
  // stays beside the range and is also reachable through third. Under NOT the range turns into its
  // complement joined with OR. A pattern without a percent sign, or with a blank right before it,
  // stays a plain LIKE, as does one with a two-character escape.
  const Case cases[] = {
      {"a LIKE 'AB%'",
       "(AND (AND (>= A 'AB\\x00*14998') (<prefix A 'AB\\x00*14998')) (LIKE 0 A 'AB%') third=(LIKE 0 A 'AB%'))"},
      {"a LIKE 'AB%%'",
       "(AND (AND (>= A 'AB\\x00*14998') (<prefix A 'AB\\x00*14998')) (LIKE 0 A 'AB%%') third=(LIKE 0 A 'AB%%'))"},
      {"NOT a LIKE 'AB%'",
       "(OR (OR (< A 'AB\\x00*14998') (>=prefix A 'AB\\x00*14998')) (LIKE 1 A 'AB%') third=(LIKE 1 A 'AB%'))"},
      {"a LIKE 'AB!%%' ESCAPE '!'",
       "(AND (AND (>= A 'AB%\\x00*14997') (<prefix A 'AB%\\x00*14997')) (LIKE 0 A 'AB!%%' '!') "
       "third=(LIKE 0 A 'AB!%%' '!'))"},
      // A national pattern: its upper bound is filled with 0xFF.
      {"a LIKE N'A%'",
       "(AND (AND (>= A N'\\x00\\x00A\\x00*14997') (<prefix A N'\\x00\\x00A\\xFF*14997')) (LIKE 0 A N'\\x00\\x00A\\x00\\x00%') "
       "third=(LIKE 0 A N'\\x00\\x00A\\x00\\x00%'))"},
      // No constant prefix followed only by percent signs.
      {"a LIKE 'A_B%'", "(LIKE 0 A 'A_B%')"},
      {"a LIKE 'AB'", "(LIKE 0 A 'AB')"},
      {"a LIKE 'AB %'", "(LIKE 0 A 'AB %')"},
      {"a LIKE 'A%B'", "(LIKE 0 A 'A%B')"},
      {"a LIKE 'AB!'  ESCAPE '!'", "(LIKE 0 A 'AB!' '!')"},
      {"a LIKE 'AB%' ESCAPE 'xy'", "(LIKE 0 A 'AB%' 'xy')"},
      {"a LIKE b", "(LIKE 0 A B)"},
  };
  for (const Case& k : cases) check_where(k);
}

// qfopli itself, on the patterns of parsed LIKE nodes: both bounds at their full length, the
// prefix in each, the lower one padded with zeros and a national upper one with 0xFF; a
// pattern without a range leaves 0. Each pattern character examined moves the position on.
TEST_F(ExpressionActionTest, LikePrefixBoundsInFullBuffers) {
  struct BoundCase {
    std::string_view condition;
    std::int32_t result;
    // A std::string built with an explicit length where the prefix starts with zero bytes; a plain
    // literal would end at the first zero and give an empty prefix.
    std::string prefix;
    // The byte expected after the prefix in the upper bound; the lower bound is always checked
    // against zero.
    std::uint8_t upper_pad;
    // Counts characters and not bytes: N'A%' gives 2 although its A is three bytes long. 'A_B%'
    // gives 4, so the scan goes on to the end even after the underscore has ruled a range out.
    std::int32_t examined;
  };
  const BoundCase cases[] = {
      {"a LIKE 'AB%'", 1, "AB", 0, 3},
      {"a LIKE N'A%'", 1, std::string("\0\0A", 3), 0xFF, 2},
      {"a LIKE 'A_B%'", 0, "", 0, 4},
  };
  for (const BoundCase& k : cases) {
    SCOPED_TRACE(k.condition);
    where(k.condition);
    // With a range the WHERE word holds the AND that joins the bounds, and its third operand is
    // the LIKE. Without a range the LIKE is the condition itself, so the kind decides which of the
    // two was found.
    std::int32_t like_node = get_word(c, query(), stmt::query_spec::where);
    if (get_word(c, like_node, expr::kind) != expr::kind_code::like)
      like_node = get_word(c, like_node, expr::binary::third);
    // Filled with 7, a value that is neither padding byte, so any byte that qfopli leaves
    // unwritten spoils the counts below.
    std::vector<std::uint8_t> lower(parser::like_buffer_bytes, 7);
    std::vector<std::uint8_t> upper(parser::like_buffer_bytes, 7);
    // The second word starts at 0, so after the call it equals the number of characters examined.
    std::array<std::int32_t, 2> position = {1, 0};
    // An assertion that stops the test, because the bounds checked below mean nothing if the
    // result is not the expected one.
    ASSERT_EQ(qfopli(&c, get_word(c, like_node, expr::like::pattern), 0, lower.data(), upper.data(),
                     position.data()),
              k.result);
    EXPECT_EQ(position[1], k.examined);
    // No range was built, so the contents of the buffers are not compared.
    if (k.result == 0) continue;
    for (const auto* bound : {&lower, &upper}) {
      std::int32_t length = 0;
      // Each buffer starts with a four-byte length in the machine's own order; copying it out
      // avoids reading an integer through a byte pointer.
      std::memcpy(&length, bound->data(), sizeof length);
      EXPECT_EQ(length, parser::like_bound_bytes);
      EXPECT_EQ(
          std::string(bound->begin() + 4, bound->begin() + 4 + static_cast<std::ptrdiff_t>(k.prefix.size())),
          k.prefix);
    }
    // First byte after the length and the prefix, for example 4 + 3 = 7 for N'A%'. The counts
    // below equal the remaining size only if every byte from here to the end is padding.
    const std::size_t rest = 4 + k.prefix.size();
    EXPECT_EQ(std::count(lower.begin() + static_cast<std::ptrdiff_t>(rest), lower.end(), 0),
              static_cast<std::ptrdiff_t>(lower.size() - rest));
    EXPECT_EQ(std::count(upper.begin() + static_cast<std::ptrdiff_t>(rest), upper.end(), k.upper_pad),
              static_cast<std::ptrdiff_t>(upper.size() - rest));
  }
}

TEST_F(ExpressionActionTest, ExpansionsKeepTheirOwnOperatorsUnderNot) {
  // Only the outer comparison turns from = to <>. The conditions made by the expansion, such as A
  // <> NULL for COALESCE, must stay as they are, or the CASE would pick the wrong branch. COALESCE
  // of three arguments nests a second CASE in its ELSE, and a CASE without ELSE gets an explicit
  // NULL branch. A WHEN whose condition is a dash is the ELSE.
  const Case cases[] = {
      {"NOT (x = COALESCE(a, b, c))",
       "(<> X (CASE [(WHEN (<> A NULL) A) (WHEN - (CASE [(WHEN (<> B NULL) B) (WHEN - C)]))]))"},
      {"NOT (x = NULLIF(a, b))", "(<> X (CASE [(WHEN (= A B) NULL) (WHEN - A)]))"},
      {"NOT (CASE WHEN a = 1 THEN 1 END = 1)", "(<> (CASE [(WHEN (= A 1) 1) (WHEN - NULL)]) 1)"},
  };
  for (const Case& k : cases) check_where(k);
}

// --- Values ------------------------------------------------------------------------------------

TEST_F(ExpressionActionTest, ValueExpressions) {
  // A sign is folded into a number, while a column gets a unary minus node and a plus disappears.
  // A simple CASE compares a HOLDER with each WHEN value and links it to the operand, so the
  // operand appears once. A continued literal is read in the form of its first part: X'4142' '43'
  // gives the bytes 41, 42 and 43, which are ABC. TRIM without a side has the same code as the
  // form that names only a character. An unusable literal or collation still yields a node beside
  // its code.
  const Case cases[] = {
      {"- 5", "-5"},
      {"- (- 5)", "+5"},
      {"+ 5", "5"},
      {"- 2.5", "-2.5"},
      {"- x", "(u- X)"},
      {"- (x)", "(u- X)"},
      {"a + b * c - d", "(- (+ A (* B C)) D)"},
      {"(a || 'x') / 2", "(/ (|| A 'x') 2)"},
      {"CASE a WHEN 1 THEN 'x' ELSE 'y' END", "(CASE [(WHEN (= HOLDER 1) 'x') (WHEN - 'y')] A linked=HOLDER)"},
      {"CASE WHEN a > 1 THEN 2 END", "(CASE [(WHEN (> A 1) 2) (WHEN - NULL)])"},
      {"CAST(x AS DECIMAL(10,2))", "(CAST X <3,10,2,206>)"},
      {"CAST(x AS INTEGER)", "(CAST X <1,10,0,201> domain=INTEGER)"},
      {"CAST(x AS mydomain)", "(CAST X - domain=MYDOMAIN)"},
      {"CAST(NULL AS CHARACTER)", "(CAST NULL <4,1,-1,0>)"},
      {"COUNT(*)", "(COUNT 0)"},
      {"COUNT(DISTINCT a)", "(COUNT 1 A)"},
      {"MIN(ALL a)", "(MIN 0 A)"},
      {"SUBSTRING(a FROM 2 FOR 3)", "(SUBSTRING A 2 3)"},
      {"TRIM(LEADING 'x' FROM a)", "(TRIM 46 'x' A)"},
      {"TRIM(TRAILING FROM a)", "(TRIM 47 - A)"},
      {"TRIM('x' FROM a)", "(TRIM 45 'x' A)"},
      {"REPEAT(a, 3)", "(REPEAT A 3)"},
      {"POSITION('a' IN b)", "(POSITION 'a' B)"},
      {"EXTRACT(MONTH FROM d)", "(EXTRACT 14 D)"},
      {"NEXT_VALUE OF s.q", "(SEQUENCE 1 S.Q)"},
      {"USER", "(SESSION 0)"},
      {"SYSTEM_USER", "(SESSION 3)"},
      {"DATE '2020-01-31'", "T10'2020-01-31'"},
      {"'ab' 'cd'", "'abcd'"},
      {"X'4142' '43'", "T29'ABC'"},
      {"N'ab'", "N'\\x00\\x00a\\x00\\x00b'"},
      // A Unicode literal is normalised: e and a combining acute accent become one character.
      {"U&'e\\0301'", "N'\\x00\\x00\\xE9'"},
      {"U&'\\FFFF'", "N''", {-10352}},
      {"a COLLATE x", "A", {-12632}},
  };
  for (const Case& k : cases) check_value(k);
}

TEST_F(ExpressionActionTest, LiteralJoinsStopAt15000Bytes) {
  // Together 20000 bytes, so the first part fits whole and only 5000 bytes of the second are kept.
  // The dump shortens the closing run, hence b*5000.
  const std::string sql = "'" + std::string(10'000, 'a') + "' '" + std::string(10'000, 'b') + "'";
  EXPECT_EQ(value(sql), "'" + std::string(10'000, 'a') + "b*5000'");
  EXPECT_EQ(codes_, std::vector<std::int32_t>{-12128});
}

TEST_F(ExpressionActionTest, DatetimeValuesCarryTheirTypes) {
  // The length grows with the fraction digits: a time has 6 digits, so LOCALTIME(3) has 9, and a
  // timestamp has 14, so the default fraction of 6 gives 20. A precision of 10 is reported and
  // replaced by 6.
  const struct {
    std::string_view sql;
    std::string_view type;
    std::vector<std::int32_t> codes = {};
  } cases[] = {
      {"CURRENT_DATE", "<10,8,0,0>"},
      {"CURRENT_TIME", "<11,6,0,0>"},
      {"LOCALTIME(3)", "<11,9,3,0>"},
      {"CURRENT_TIMESTAMP", "<12,20,6,0>"},
      {"LOCALTIMESTAMP(0)", "<12,14,0,0>"},
      {"CURRENT_TIMESTAMP(10)", "<12,20,6,0>", {-12512}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    value(k.sql);
    EXPECT_EQ(dump::dump_node(c, get_word(c, value_node(), expr::data_type), dump::Shape::type), k.type);
    EXPECT_EQ(codes_, k.codes);
  }
}

TEST_F(ExpressionActionTest, DataTypesAndTheirLimits) {
  // A bad size is reported but still leaves a usable type: CHAR(15001) falls back to length 1,
  // DECIMAL(46) to 45 digits, and DECIMAL(5, 6) to scale 0 because a scale may not exceed its
  // precision. The national limit of 5000 characters matches 15000 bytes at three bytes each.
  // BLOB(2G) is 2 * 2^30 = 2^31, which a signed word shows as -2147483648. Empty parentheses give
  // -1 and no code.
  const struct {
    std::string_view sql;
    std::string_view type;
    std::vector<std::int32_t> codes = {};
  } cases[] = {
      {"CHAR(15000)", "<4,15000,-1,0>"},
      {"CHAR(15001)", "<4,1,-1,0>", {-12512}},
      {"VARCHAR(0)", "<8,1,-1,0>", {-12512}},
      {"VARCHAR()", "<8,-1,-1,0>"},
      {"NCHAR(5000)", "<34,5000,-1,0>"},
      {"NCHAR(5001)", "<34,1,-1,0>", {-12512}},
      {"NATIONAL CHARACTER VARYING(20)", "<35,20,-1,0>"},
      {"DECIMAL(46)", "<3,45,0,206>", {-12512}},
      {"DECIMAL(5, 6)", "<3,5,0,206>", {-12512}},
      {"NUMERIC(5, 2)", "<3,5,2,207>"},
      {"INTEGER(0)", "<1,45,0,0>", {-12512}},
      {"FLOAT(7)", "<2,7,-1,0>"},
      {"DOUBLE PRECISION", "<2,16,-1,205>"},
      {"TIME(3)", "<11,9,3,0>"},
      {"TIMESTAMP() WITHOUT TIME ZONE", "<12,-1,-1,0>"},
      {"BLOB(2G)", "<31,-2147483648,0,0>"},
      {"CLOB(3K)", "<32,3072,0,0>"},
      {"BLOB(0)", "<31,0,0,0>", {-12512}},
      {"BINARY LARGE OBJECT", "<31,1048576,0,0>"},
      {"NCLOB(99999999999999999999)", "<33,0,0,0>", {-12512}},
      {"INTERVAL DAY(8)", "<15,7,0,0>", {-12512}},
      {"INTERVAL HOUR(8)", "<16,12,0,0>"},
      {"INTERVAL MONTH TO DAY", "<0,0,0,0>", {-12282}},
      {"INTERVAL YEAR(3) TO MONTH", "<19,5,0,0>"},
      {"INTERVAL DAY TO SECOND(3)", "<22,10,3,0>"},
      {"INTERVAL SECOND(4, 2)", "<18,6,2,0>"},
      {"INTERVAL SECOND(4, 10)", "<18,10,6,0>", {-12512}},
      // Type words written alone are names that stand for their type.
      {"BLOB", "<31,1048576,0,0>"},
      {"NUMERIC", "<3,15,0,207>"},
      {"TIMESTAMP", "<12,20,6,0>"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(cast_type(k.sql), k.type);
    EXPECT_EQ(codes_, k.codes);
  }
  // Parsed again for its tree, since the loop ended on another type. The two words of the type
  // name must reach the domain as one name.
  cast_type("DOUBLE PRECISION");
  EXPECT_EQ(dump::dump_node(c, get_word(c, value_node(), expr::cast::domain), dump::Shape::qname),
            "DOUBLE PRECISION");
}

TEST_F(ExpressionActionTest, IntervalsOfValuesAndLiterals) {
  // A qualifier after a parenthesised difference becomes the type of the minus node. After a sum
  // it is reported and the node is left without that type.
  EXPECT_EQ(value("(a - b) DAY TO HOUR"), "(- A B type=<20,7,0,0>)");
  EXPECT_EQ(value("(a + b) DAY"), "(+ A B)");
  EXPECT_EQ(codes_, std::vector<std::int32_t>{-12283});

  // Both literals dump alike because the sign is not part of the text; only the non_negative word
  // tells -'3' from '3'.
  EXPECT_EQ(value("INTERVAL -'3' DAY"), "T15'3'");
  EXPECT_EQ(get_word(c, value_node(), expr::non_negative), 0);
  EXPECT_EQ(value("INTERVAL '3' DAY"), "T15'3'");
  EXPECT_EQ(get_word(c, value_node(), expr::non_negative), 1);

  // A parameter marker typed by a qualifier.
  EXPECT_EQ(where("a = ? DAY"), "(= A ?)");
  // The marker is the right operand of the comparison. It takes both a full type and the matching
  // type class from the qualifier, and the two must agree.
  const std::int32_t marker = get_word(c, get_word(c, query(), stmt::query_spec::where), expr::binary::right);
  EXPECT_EQ(dump::dump_node(c, get_word(c, marker, expr::data_type), dump::Shape::type), "<15,7,0,0>");
  EXPECT_EQ(get_word(c, marker, expr::type_class), ctype::interval_day);
}

TEST_F(ExpressionActionTest, CollateLooksTheCollationUp) {
  // Has to be installed before the first parse, because the collation is looked up while the
  // expression is being built.
  tavik::compiler::fake::FakeDictionary fake(tavik::compiler::fake::fixture());
  fake.install();
  // COLLATE adds no node: the dump is just the column, and the effect shows only in the
  // coercibility and collation words of that same node.
  EXPECT_EQ(value("a COLLATE APP.GERMAN"), "A");
  EXPECT_EQ(get_word(c, value_node(), expr::coercibility), coercibility::explicit_);
  EXPECT_EQ(get_word(c, value_node(), expr::collation), 5001);
  EXPECT_TRUE(codes_.empty());

  value("a COLLATE S.NOSUCH");
  EXPECT_EQ(codes_, std::vector<std::int32_t>{-12632});
  EXPECT_EQ(conditions().at(0).text, "O\tS.NOSUCH");

  // The collation exists, but a number cannot carry one, so the code differs from that of an
  // unknown name and both words stay 0.
  value("5 COLLATE APP.GERMAN");
  EXPECT_EQ(codes_, std::vector<std::int32_t>{-12636});
  EXPECT_EQ(get_word(c, value_node(), expr::coercibility), 0);
  EXPECT_EQ(get_word(c, value_node(), expr::collation), 0);
}

// --- Function names ---------------------------------------------------------------------------

TEST_F(ExpressionActionTest, BuiltInFunctionsByNameAndArity) {
  // A built-in is recognised only when the name is unqualified, matches in upper case and has a
  // fitting number of arguments; everything else becomes a CALL that ends with its argument count.
  // So UPPER(x, y), S.UPPER(x) and the quoted "upper"(x) are calls. COALESCE needs at least two
  // arguments. COUNT(x) carries 2, unlike the 0 of ALL and the 1 of DISTINCT.
  const Case cases[] = {
      {"UPPER(x)", "(UPPER X)"},
      {"UPPER(x, y)", "(CALL UPPER [X Y] 2)"},
      {"UPPER()", "(CALL UPPER - 0)"},
      {"COALESCE(a)", "(CALL COALESCE [A] 1)"},
      {"COALESCE(a, b)", "(CASE [(WHEN (<> A NULL) A) (WHEN - B)])"},
      {"\"upper\"(x)", "(CALL upper [X] 1)"},
      {"S.UPPER(x)", "(CALL S.UPPER [X] 1)"},
      {"CHAR_LENGTH(x)", "(CHAR_LENGTH X)"},
      {"CHARACTER_LENGTH(x)", "(CHAR_LENGTH X)"},
      {"COUNT(x)", "(COUNT 2 X)"},
      {"TRIM(x)", "(TRIM 45 - X)"},
      {"SUBSTRING(s, 1, 2)", "(CALL SUBSTRING [S 1 2] 3)"},
      {"IRAND()", "(IRAND)"},
      {"IRAND(7)", "(IRAND 7)"},
      {"CURRENT_PROGRAM()", "(SESSION 4)"},
      {"MOD(a, 3)", "(MOD A 3)"},
      {"TAIL(a, 3)", "(TAIL A 3)"},
      {"REPLACE(a, b, c)", "(REPLACE A B C)"},
      {"PASTE(a, b, c, d)", "(PASTE A B C D)"},
      {"PASTE(a, b, c, d, e)", "(CALL PASTE [A B C D E] 5)"},
      {"NOSUCH(a)", "(CALL NOSUCH [A] 1)"},
  };
  for (const Case& k : cases) check_value(k);
}

TEST_F(ExpressionActionTest, ACatalogFunctionOfTheSameArityWins) {
  tavik::compiler::fake::FakeDictionary fake(tavik::compiler::fake::fixture());
  tavik::compiler::fake::Routine upper;
  upper.schema = "APP";
  upper.name = "UPPER";
  upper.id = 4100;
  // One parameter with default contents is enough, since the number of parameters decides the
  // match here.
  upper.parameters.resize(1);
  fake.catalog().routines.push_back(upper);
  fake.install();
  EXPECT_EQ(value("UPPER(x)"), "(CALL UPPER [X] 1)");
  // With two parameters the catalog routine no longer fits UPPER(x), and the built-in is chosen
  // again. The change is made after install and must be visible to the next parse.
  fake.catalog().routines.back().parameters.resize(2);
  EXPECT_EQ(value("UPPER(x)"), "(UPPER X)");
}

// The expansions carry the positions of the arguments they stand for.
TEST_F(ExpressionActionTest, ExpansionPositions) {
  // Kept in a variable because the expected columns are searched in the same text that was parsed.
  const std::string sql = "SELECT COALESCE(a, b) FROM t";
  parse(sql);
  const std::int32_t case_node = value_node();
  const std::int32_t whens = get_word(c, case_node, expr::case_::whens);
  const std::int32_t when = get_word(c, whens, ws::cell_element);
  // The second cell of the list is the ELSE branch, which holds b.
  const std::int32_t otherwise = get_word(c, get_word(c, whens, ws::cell_next), ws::cell_element);
  // Columns count from 1 and find counts from 0. In this text a is at index 16, so its column is
  // 17.
  const auto column_of = [&](std::string_view name) { return static_cast<std::int32_t>(sql.find(name)) + 1; };
  // The position takes two words, and the second one is the column.
  EXPECT_EQ(get_word(c, when, expr::position + 1), column_of("a,"));
  EXPECT_EQ(get_word(c, get_word(c, when, expr::when::condition), expr::position + 1), column_of("a,"));
  EXPECT_EQ(get_word(c, otherwise, expr::position + 1), column_of("b)"));
  EXPECT_EQ(get_word(c, case_node, expr::position + 1), column_of("COALESCE"));
}

// --- Routines ------------------------------------------------------------------------------------

TEST_F(ExpressionActionTest, LobLengths) {
  // The unit scales the number by a power of 1024 and the product is split into two signed words.
  // 5 with unit 3 is 5 * 2^30 = 0x140000000, so high is 1 and low is 0x40000000. The largest
  // signed 64-bit value passes without a unit and overflows with unit 1. Unit 4 and a letter among
  // the digits are refused.
  const struct {
    std::string_view number;
    std::int32_t unit;
    // Only zero or not zero matters; the exact failure value is not compared.
    std::int32_t status;
    std::int32_t high;
    std::int32_t low;
  } cases[] = {
      {"2", 3, 0, 0, static_cast<std::int32_t>(0x80000000u)},
      {"5", 3, 0, 1, 0x40000000},
      {"1048576", 0, 0, 0, 1'048'576},
      {"9223372036854775807", 0, 0, 0x7FFFFFFF, -1},
      {"9223372036854775807", 1, 1, 0, 0},
      {"12345678901234567890", 0, 1, 0, 0},
      // Leading zeros are not digits of the number.
      {"000000000000000000002", 3, 0, 0, static_cast<std::int32_t>(0x80000000u)},
      {"00000000000000000000000", 0, 0, 0, 0},
      {"1", 4, 1, 0, 0},
      {"1x", 0, 1, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.number);
    std::int32_t high = 0;
    std::int32_t low = 0;
    const auto* text = reinterpret_cast<const std::uint8_t*>(k.number.data());
    EXPECT_EQ(qfcosb(&high, &low, text, 0, static_cast<std::int32_t>(k.number.size()), k.unit) != 0, k.status != 0);
    // After a failure the two output words are not looked at.
    if (k.status == 0) {
      EXPECT_EQ(high, k.high);
      EXPECT_EQ(low, k.low);
    }
  }
}

TEST_F(ExpressionActionTest, NamesAreWrittenOutWithinTheBuffer) {
  const std::int32_t table = qqcnm(&c, nullptr, qqcsnm(&c, nullptr, string("S"), 0), qqcsnm(&c, nullptr, string("T"), 0));
  const std::int32_t column = qqccnm(&c, table, qqcid(&c, nullptr, string("C")));
  const std::int32_t second = qqcsnm(&c, nullptr, string("A"), string("B"));
  // Longer than the 128 characters an identifier may have, to show the cut further down.
  const std::int32_t long_id = qqcid(&c, nullptr, string(std::string(200, 'x')));
  // One byte more than the largest size passed, so that the byte just past the stated buffer
  // exists and can be checked.
  std::array<char, name_text_bytes + 1> out;
  const struct {
    std::int32_t mode;
    std::int32_t node;
    // The size includes the closing zero: with 4 bytes, S.T.C is cut to the three characters S.T.
    std::int32_t size;
    std::string_view text;
  } cases[] = {
      {name_mode::column_name, column, name_text_bytes, "S.T.C"},
      {name_mode::qualified_name, table, name_text_bytes, "S.T"},
      {name_mode::simple_name, second, name_text_bytes, "A@B"},
      {name_mode::column_name, column, 4, "S.T"},
      {name_mode::column_name, 0, name_text_bytes, ""},
      {9, column, name_text_bytes, ""},
  };
  for (const auto& k : cases) {
    // Refilled for each row, so text from an earlier row cannot stand in for a missing closing
    // zero.
    out.fill('#');
    qmrnms(&c, k.mode, k.node, out.data(), k.size);
    EXPECT_EQ(std::string_view(out.data()), k.text);
    // The byte right after the stated size must be untouched, which shows that even a cut name
    // stays within its buffer.
    EXPECT_EQ(out[static_cast<std::size_t>(k.size)], '#');
  }
  qmrids(&c, out.data(), name_text_bytes, long_id);
  EXPECT_EQ(std::string_view(out.data()), std::string(128, 'x'));
  // The identifier is left cut in the tree.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(qqwsad(&c, get_word(c, long_id, identifier::text)))), 128u);
}

TEST_F(ExpressionActionTest, CollationOfOperations) {
  struct K {
    std::int32_t coercibility;
    std::int32_t id;
  };
  // For a concatenation, 3 prevails over 2, two different collations at 3 cancel to {0, 0} without
  // a code, and a result that already holds 2 is kept. A comparison replaces what the result held.
  // Two different collations at 2 are an error for a comparison and for ORDER BY, each with its
  // own code.
  const struct {
    std::int32_t operation;
    K result;  // before
    K a;
    K b;
    K expected;
    std::vector<std::int32_t> codes = {};
  } cases[] = {
      {collation_operation::concat, {0, 0}, {3, 7}, {3, 8}, {0, 0}},
      {collation_operation::concat, {0, 0}, {2, 7}, {3, 8}, {3, 8}},
      {collation_operation::concat, {0, 0}, {2, 7}, {2, 7}, {2, 7}},
      {collation_operation::concat, {2, 5}, {3, 7}, {3, 7}, {2, 5}},
      {collation_operation::case_change, {0, 0}, {2, 7}, {0, 0}, {2, 7}},
      {collation_operation::compare, {2, 5}, {0, 0}, {2, 7}, {2, 7}},
      {collation_operation::compare, {0, 0}, {2, 7}, {2, 8}, {0, 0}, {-12637}},
      {collation_operation::like, {0, 0}, {3, 7}, {3, 7}, {3, 7}},
      {collation_operation::order_by, {0, 0}, {2, 7}, {2, 8}, {0, 0}, {-12638}},
  };
  // Makes a fresh node on every call, so no row sees the words that qmcoll wrote for another.
  const auto node = [&](K k) {
    const std::int32_t n = qqcnux(&c, nullptr);
    set_word(c, n, expr::coercibility, k.coercibility);
    set_word(c, n, expr::collation, k.id);
    return n;
  };
  for (const auto& k : cases) {
    // The reported conditions pile up across calls, so without this a row would also see the codes
    // of the rows before it.
    dump::clear_reported();
    const std::int32_t result = node(k.result);
    qmcoll(&c, result, k.operation, node(k.a), node(k.b));
    EXPECT_EQ(get_word(c, result, expr::coercibility), k.expected.coercibility) << k.operation;
    EXPECT_EQ(get_word(c, result, expr::collation), k.expected.id) << k.operation;
    std::vector<std::int32_t> codes;
    for (const auto& r : conditions()) codes.push_back(r.code);
    EXPECT_EQ(codes, k.codes) << k.operation;
  }
  // An unknown operation does not return normally but unwinds. The last row's own code is still in
  // the list, so the next check looks at the newest entry only.
  EXPECT_TRUE(dump::unwinds(c, [&] { qmcoll(&c, node({0, 0}), 7, 0, 0); }));
  EXPECT_EQ(conditions().back().code, -19257);
}

}  // namespace
