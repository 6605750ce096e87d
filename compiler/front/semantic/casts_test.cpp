// CAST through the compile driver: the cast matrix, the completion of "()" lengths, domains
// and predefined type names with the checks they attach, COLLATE, and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/front/semantic/casts.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/typing_test_support.h"
#include "compiler/front/workspace/session_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
namespace fk = tavik::compiler::fake;
using ct::Type4;
namespace k = expr::kind_code;

// A check predicate written out: the CAST's VALUE holder as VALUE, literals as their text.
std::string dump(CompileContext& c, std::int32_t node, std::int32_t holder) {
  // An absent expression prints as the empty string, so a cast without a range predicate compares
  // equal to "" in the tests.
  if (node == 0) return "";
  // The holder is recognised by node identity before its kind is read. A predicate that refers to
  // some other node does not print as VALUE, so the expected strings also prove that the checks
  // hang on this cast.
  if (node == holder) return "VALUE";
  const std::int32_t kind = get_word(c, node, expr::kind);
  if (kind == k::literal) {
    const std::int32_t value = get_word(c, node, expr::literal::value);
    const auto* bytes = reinterpret_cast<const char*>(qqwsad(&c, value));
    // The length is copied out as bytes, so the value's address need not be aligned for a 32-bit
    // read. It alone bounds the text taken from first_byte.
    std::int32_t length = 0;
    std::memcpy(&length, bytes + data_value::length, sizeof length);
    return std::string(bytes + data_value::first_byte, static_cast<std::size_t>(length));
  }
  // Kinds other than these four print as "?", which no expected string contains, so an unexpected
  // operator fails the comparison.
  const char* op = kind == k::or_  ? "OR"
                   : kind == k::lt ? "LT"
                   : kind == k::gt ? "GT"
                   : kind == k::le ? "LE"
                                   : "?";
  // Operands are written recursively in prefix form: an OR node over two comparisons becomes
  // OR(LT(VALUE,-32768),GT(VALUE,32767)).
  return std::string(op) + "(" + dump(c, get_word(c, node, expr::binary::left), holder) + "," +
         dump(c, get_word(c, node, expr::binary::right), holder) + ")";
}

// The words of the first select-list value when it is a CAST.
struct CastWords {
  // Stays false when the first select value is not a CAST, which tells that case apart from a cast
  // that has no checks.
  bool seen = false;
  std::int32_t domain_id = 0;
  std::vector<std::string> checks;
  std::string range;
  ct::Value holder;
};

// One static record carries the result from the optimizer hook, which receives only the context,
// to the test body. It describes the last compile that reached the hook, so it has to be read
// before the next statement is compiled.
CastWords& cast_words() {
  static CastWords w;
  return w;
}

// Takes the single optimizer slot, so the general reading of the analysed statement is called from
// here before the cast's own words are added.
void read_cast(CompileContext& c) {
  ct::read_analysed(c);
  CastWords& w = cast_words();
  // Cleared ahead of the early return, so a statement without a cast does not leave the words of
  // an earlier one behind.
  w = {};
  const std::int32_t node = ct::first_select_value(c);
  if (node == 0 || get_word(c, node, expr::kind) != k::cast) return;
  const std::int32_t holder = get_word(c, node, expr::cast::analysed);
  w.seen = true;
  w.domain_id = get_word(c, node, expr::cast::analysis_26);
  // The chain is followed from its head and the order kept, so the tests can compare the order of
  // the checks as well as their content.
  for (std::int32_t cell = get_word(c, node, expr::cast::checks); cell != 0;
       cell = get_word(c, cell, ws::cell_next))
    w.checks.push_back(dump(c, get_word(c, cell, ws::cell_element), holder));
  w.range = dump(c, get_word(c, node, expr::cast::check_expression), holder);
  w.holder = ct::read_value(c, holder);
}

constexpr std::int32_t german = 5001;

fk::Catalog cast_catalog() {
  using namespace tavik::dict_type;
  fk::Catalog k = ct::typing_catalog();
  const auto domain = [&](std::string name, std::int32_t id, std::int32_t type, std::int32_t size,
                          std::int32_t collation) {
    fk::Domain d;
    d.schema = "APP";
    d.name = std::move(name);
    d.id = id;
    d.type = type;
    d.size = size;
    d.collation_id = collation;
    k.domains.push_back(d);
  };
  domain("SHORT_D", 2101, smallint, 5, 0);
  domain("NAME_D", 2102, varchar, 30, german);
  domain("PLAIN_D", 2103, varchar, 30, 138);
  domain("POS_D", 2104, integer, 10, 0);
  // back() is POS_D only because its domain was added last; a domain inserted between the two
  // lines would take over these check ids. The check images themselves are stored by the test that
  // uses them.
  k.domains.back().checks = {2301, 2302};
  k.collations.push_back({"APP", "GERMAN", german});
  return k;
}

class CastsTest : public ct::TypingTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the catalog and hook installed after it are the ones that
    // remain in force.
    ct::TypingTest::SetUp();
    cast_fake_.install();
    tavik::compiler::stubs::stub_state().optimizer = read_cast;
  }
  // GoogleTest builds a new fixture object for each test, so check images stored in one test do
  // not reach another.
  fk::FakeDictionary cast_fake_{cast_catalog()};
};

// Each row reads target, source, allowed, and direction matters: target 4 accepts source 36, while
// target 36 refuses source 4.
TEST(CastMatrix, AnswersForEveryPairOfCodes) {
  struct Case {
    std::int32_t target, source, allowed;
  };
  const Case cases[] = {
      {0, 31, 1},  {31, 0, 1},  {36, 4, 0},  {4, 36, 1},  {34, 36, 1}, {1, 36, 0},  {29, 34, 0},
      {34, 29, 0}, {4, 29, 1},  {4, 31, 0},  {31, 31, 0}, {32, 4, 0},  {1, 13, 1},  {1, 19, 0},
      {2, 13, 0},  {13, 1, 1},  {19, 1, 0},  {15, 22, 1}, {22, 15, 1}, {13, 15, 0}, {10, 11, 0},
      {12, 11, 1}, {11, 10, 0}, {10, 12, 1}, {30, 4, 1},  {30, 34, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(qmcctp(k.target, k.source), k.allowed) << k.target << " from " << k.source;
  }
}

// The second word of the type is the completed length: TIME '10:00:00' has 8 characters and gives
// 8, and with .123 it gives 12. A DATE has no fraction, yet the TIMESTAMP made from it gets a
// precision of 6.
TEST_F(CastsTest, TargetsWrittenWithEmptyParenthesesTakeTheSourceLength) {
  struct Case {
    std::string expression;
    Type4 type;
  };
  const Case cases[] = {
      {"CAST(1.5 AS VARCHAR())", {8, 4, -1, 0}},
      {"CAST(TIME '10:00:00' AS CHAR())", {4, 8, -1, -1}},
      {"CAST(TIME '10:00:00.123' AS CHAR())", {4, 12, -1, -1}},
      {"CAST(TIMESTAMP '2003-11-01 10:00:00.123456' AS TIME())", {11, 12, 6, -1}},
      {"CAST(DATE '2003-11-01' AS TIMESTAMP())", {12, 20, 6, -1}},
      {"CAST(I AS CHAR())", {4, 11, -1, 0}},
      {"CAST(R AS VARCHAR())", {8, 14, -1, 0}},
      {"CAST(B AS VARBINARY())", {30, 10, -1, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    EXPECT_EQ(item("SELECT " + k.expression + " FROM T").type, k.type);
  }
}

// Precision alone is too wide for the integer types: 5 digits would admit 99999, while SMALLINT
// ends at 32767. The range predicate is therefore true for a value outside the type. DECIMAL gets
// none.
TEST_F(CastsTest, PredefinedTypeNamesGetTheRangeOfTheirType) {
  struct Case {
    std::string expression;
    Type4 type;
    std::string range;
  };
  const Case cases[] = {
      {"CAST(D10 AS INTEGER)", {1, 10, 0, 201}, "OR(LT(VALUE,-2147483648),GT(VALUE,2147483647))"},
      {"CAST(D10 AS SMALLINT)", {1, 5, 0, 202}, "OR(LT(VALUE,-32768),GT(VALUE,32767))"},
      {"CAST(D10 AS DECIMAL)", {3, 15, 0, 206}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    const ct::Value v = item("SELECT " + k.expression + " FROM T");
    EXPECT_EQ(v.type, k.type);
    EXPECT_EQ(v.type_class, tclass::numeric);
    // Must stop the test here: in the DECIMAL row a cleared record would also show domain 0 and an
    // empty range.
    ASSERT_TRUE(cast_words().seen);
    EXPECT_EQ(cast_words().domain_id, 0);
    EXPECT_EQ(cast_words().range, k.range);
    EXPECT_EQ(cast_words().holder.type, k.type);  // the VALUE stands for the cast's value
  }
}

TEST_F(CastsTest, DomainsGiveTheirTypeCollationAndRange) {
  const ct::Value v = item("SELECT CAST(I AS SHORT_D) FROM T");
  EXPECT_EQ(v.type, (Type4{1, 5, 0, 202}));
  // Unlike the plain type name, the domain leaves its id in the cast, yet the range predicate is
  // the one SMALLINT gets.
  EXPECT_EQ(cast_words().domain_id, 2101);
  EXPECT_EQ(cast_words().checks, std::vector<std::string>{});
  EXPECT_EQ(cast_words().range, "OR(LT(VALUE,-32768),GT(VALUE,32767))");

  // A character domain lends its collation to the cast and to the VALUE of its checks; the
  // predefined collations count as none.
  const ct::Value named = item("SELECT CAST(C5 AS NAME_D) FROM T");
  EXPECT_EQ(named.type, (Type4{8, 30, 0, 0}));
  EXPECT_EQ(named.coercibility, coercibility::implicit);
  EXPECT_EQ(named.collation, german);
  EXPECT_EQ(cast_words().domain_id, 2102);
  EXPECT_EQ(cast_words().holder.type_class, tclass::character);
  EXPECT_EQ(cast_words().holder.collation, german);
  EXPECT_EQ(cast_words().range, "");
  const ct::Value plain = item("SELECT CAST(C5 AS PLAIN_D) FROM T");
  // PLAIN_D differs from NAME_D only in its collation id, 138, which leaves the cast with no
  // collation at all.
  EXPECT_EQ(plain.coercibility, coercibility::none);
  EXPECT_EQ(plain.collation, 0);
}

// The domain's stored checks are copied over the cast's VALUE, the last one enumerated
// first.
TEST_F(CastsTest, DomainChecksAreCopiedOverTheValue) {
  ASSERT_TRUE(ct::store_domain_check(cast_fake_, 2104, 2301,
                                     ct::domain_check_image(session_, "SELECT * FROM T WHERE VALUE <= 0")));
  ASSERT_TRUE(ct::store_domain_check(cast_fake_, 2104, 2302,
                                     ct::domain_check_image(session_, "SELECT * FROM T WHERE VALUE > 100")));
  // Building the images above uses the same session, so the hook is set again; the compile below
  // must run read_cast to fill cast_words.
  tavik::compiler::stubs::stub_state().optimizer = read_cast;
  const ct::Value v = item("SELECT CAST(D10 AS POS_D) FROM T");
  EXPECT_EQ(v.type, (Type4{1, 10, 0, 201}));
  EXPECT_EQ(cast_words().domain_id, 2104);
  EXPECT_EQ(cast_words().checks, (std::vector<std::string>{"GT(VALUE,100)", "LE(VALUE,0)"}));
  EXPECT_EQ(cast_words().range, "OR(LT(VALUE,-2147483648),GT(VALUE,2147483647))");
}

TEST_F(CastsTest, Errors) {
  struct Case {
    std::string expression;
    std::int32_t code;
    std::string items;
  };
  const Case cases[] = {
      {"CAST(BL AS CHAR(10))", -12277, ""},
      {"CAST(DT AS DECIMAL(5,2))", -12277, ""},
      {"CAST(I AS BINARY())", -12277, ""},  // reported once: the target has no type left
      // A national string gives a binary "()" target no length, so COLLATE meets no type.
      {"CAST(N AS BINARY() COLLATE GERMAN)", -12277, ""},
      {"CAST(I AS S.INTEGER)", -12561, "G\tS.INTEGER"},
      {"CAST(I AS NO_SUCH_D)", -12561, "G\tNO_SUCH_D"},
      {"CAST(C5 AS CHAR(5) COLLATE NO_SUCH_C)", -12632, "O\tNO_SUCH_C"},
      {"CAST(I AS INTEGER COLLATE GERMAN)", -12636, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    // The whole list is compared, so a second condition reported for the same cast fails the case
    // too.
    EXPECT_EQ(codes("SELECT " + k.expression + " FROM T"), std::vector<std::int32_t>{k.code});
    const auto conditions = ct::reported();
    // A failed EXPECT does not end the test, so the list can be empty here, and front() on an
    // empty vector is undefined.
    if (!conditions.empty()) {
      EXPECT_EQ(conditions.front().text, k.items);
    }
  }
}

TEST_F(CastsTest, OperandsWithoutTypeAndNull) {
  // A parameter marker takes exactly the target type.
  run("SELECT I FROM T WHERE CAST(? AS DECIMAL(7,2)) > 0");
  // An ASSERT, since hosts[0] must not be read when no parameter was recorded.
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{3, 7, 2, 206}));

  // A cast NULL, even to a large object, only records its length.
  const ct::Value v = item("SELECT CAST(NULL AS BLOB(100)) FROM T");
  EXPECT_EQ(v.type_class, tclass::blob);
  EXPECT_EQ(ct::analysed().root[stmt::root::typed_null], 1);
  EXPECT_EQ(ct::analysed().root[stmt::root::typed_null_length], 100);

  // COLLATE makes the cast's collation implicit, whatever the operand had.
  const ct::Value collated = item("SELECT CAST(K3 AS CHAR(8) COLLATE GERMAN) FROM T");
  EXPECT_EQ(collated.coercibility, coercibility::implicit);
  EXPECT_EQ(collated.collation, german);

  // The date part of a TIMESTAMP cast from a TIME comes from the current date.
  item("SELECT CAST(TM AS TIMESTAMP(0)) FROM T");
  EXPECT_EQ(ct::analysed().root[stmt::root::date_needed], 1);
  item("SELECT CAST(DT AS TIMESTAMP(0)) FROM T");
  // A DATE operand brings its own date part, so the word is 0 even though the statement before it
  // set 1.
  EXPECT_EQ(ct::analysed().root[stmt::root::date_needed], 0);
}

}  // namespace
