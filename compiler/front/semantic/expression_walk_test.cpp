// The expression walk through the compile driver: operand orders, nodes analysed once,
// the bounds of a LIKE prefix, the LOB test of COUNT(DISTINCT) and the kinds the walk
// does not take.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/noting_analysers.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/walk_test_support.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/name_texts.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_interface.h"
#include "types/collation/collation_pool.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
namespace a = analysis;
namespace k = expr::kind_code;

std::vector<std::string>& bound() {
  static std::vector<std::string> names;
  return names;
}

void noting_binder(CompileContext* c, std::int32_t node, std::int32_t* context) {
  qmbndc(c, node, context);
  std::array<char, name_text_bytes> name{};
  qmrnms(c, name_mode::column_name, get_word(*c, node, expr::column::name), name.data(), name_text_bytes);
  bound().emplace_back(name.data());
  ct::bind_from_catalog(c, node, context);
}

class ExpressionWalkTest : public ct::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    dictionary_.install();
    bound().clear();
    fake::Table docs;
    docs.schema = "APP";
    docs.name = "DOCS";
    docs.id = 1050;
    docs.owner = "ALICE";
    fake::Column body;
    body.name = "BODY";
    body.type = tavik::dict_type::blob;
    body.size = 100'000;
    fake::Column note;  // longer than a national bound literal can hold
    note.name = "NOTE";
    note.type = tavik::dict_type::character;
    note.size = 6'000;
    docs.columns = {body, note};
    catalog_.tables.push_back(docs);
    scope_.table().qmbndc = noting_binder;
  }
  fake::FakeDictionary dictionary_{fake::fixture()};
  fake::Catalog& catalog_ = dictionary_.catalog();
  ct::BinderScope scope_{catalog_};
};

TEST_F(ExpressionWalkTest, OperandsAreVisitedInTheirOrderBeforeTheirNode) {
  ct::note_analysers(scope_.table());
  struct Case {
    const char* sql;
    std::vector<std::string> columns;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"SELECT SUBSTRING(NAME FROM T1.ID FOR B) FROM T1, T2",
       {"B", "T1.ID", "NAME"},
       {"qmbndc", "qmbndc", "qmbndc", "qmasub"}},
      {"SELECT CASE WHEN ID = 1 THEN NAME ELSE A END FROM T1",
       {"NAME", "ID", "A"},
       {"qmbndc", "qmbndc", "qmaval", "qmabix", "qmbndc", "qmacas"}},
      {"SELECT ID FROM T1 WHERE NAME LIKE '_a' ESCAPE '!'",
       {"NAME", "ID"},
       {"qmaval", "qmbndc", "qmaval", "qmalik", "qmbndc"}},
      {"SELECT TRIM(LEADING 'x' FROM NAME) FROM T1", {"NAME"}, {"qmbndc", "qmaval", "qmatrm"}},
      {"SELECT COUNT(*), MAX(ID) FROM T1", {"ID"}, {"qmasfn", "qmbndc", "qmasfn"}},
      {"SELECT ID FROM T1 WHERE EXISTS (SELECT B FROM T2)",
       {"B", "ID"},
       {"qmbndc", "qmaque", "qmaex", "qmbndc"}},
      {"SELECT ID FROM T1 WHERE ID > ALL (SELECT B FROM T2)",
       {"ID", "B", "ID"},
       {"qmbndc", "qmbndc", "qmaque", "qmaunx", "qmabix", "qmbndc"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    bound().clear();
    EXPECT_EQ(compile(k.sql).codes, std::vector<std::int32_t>{});
    EXPECT_EQ(bound(), k.columns);
    EXPECT_EQ(ct::take_noted({"qmbndc", "qmaval", "qmabix", "qmasub", "qmacas", "qmalik", "qmatrm", "qmasfn",
                              "qmaque", "qmaex", "qmaunx"}),
              k.log);
  }
}

TEST_F(ExpressionWalkTest, AnOperandThatIsAnalysedIsNotWalkedAgain) {
  // The CASE operand's holder is shared by the CASE node and every WHEN comparison: the
  // column is bound and typed on its first visit only.
  EXPECT_EQ(compile("SELECT CASE ID WHEN 1 THEN 2 WHEN 3 THEN 4 ELSE 5 END FROM T1").codes,
            std::vector<std::int32_t>{});
  EXPECT_EQ(bound(), std::vector<std::string>{"ID"});
  // Left unanalysed (class 0), the same holder is walked at every use.
  scope_.table().qmacol = [](CompileContext*, std::int32_t, std::int32_t*) {};
  bound().clear();
  compile("SELECT CASE ID WHEN 1 THEN 2 WHEN 3 THEN 4 ELSE 5 END FROM T1");
  EXPECT_GT(bound().size(), 1u);
}

TEST_F(ExpressionWalkTest, CountDistinctRefusesALargeObject) {
  struct Case {
    const char* sql;
    std::vector<std::int32_t> codes;
  };
  const Case cases[] = {
      {"SELECT COUNT(DISTINCT BODY) FROM DOCS", {err::lob_not_allowed}},
      {"SELECT COUNT(BODY) FROM DOCS", {}},
      {"SELECT COUNT(*) FROM DOCS", {}},
      {"SELECT MAX(DISTINCT BODY) FROM DOCS", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    EXPECT_EQ(compile(k.sql).codes, k.codes);
  }
}

// A kind the walk does not take, put where the WHERE condition is.
std::int32_t foreign_kind = 0;
void corrupting_qmatdf(CompileContext* c, std::int32_t table, std::int32_t* context, std::int32_t in_join) {
  qmatdf(c, table, context, in_join);
  const std::int32_t query = c->summary[a::summary::statement];
  set_word(*c, get_word(*c, query, stmt::query_spec::where), expr::kind, foreign_kind);
}

TEST_F(ExpressionWalkTest, KindsThatAreNotWalkedAreInternalErrors) {
  scope_.table().qmatdf = corrupting_qmatdf;
  for (const std::int32_t kind : {k::domain_value, k::union_column, k::trim_both, 55, 79, 99, 100, 104, -1}) {
    SCOPED_TRACE(kind);
    foreign_kind = kind;
    compile("SELECT ID FROM T1 WHERE ID = 1");
    ASSERT_FALSE(ct::reported().empty());
    EXPECT_EQ(ct::reported().back().code, err::expression_switch);
    EXPECT_EQ(ct::reported().back().text, "N\tQME: qmsema");
  }
}

// --- LIKE prefix bounds --------------------------------------------------------------------

struct Bound {
  std::int32_t kind;
  std::int32_t type_class;
  std::int32_t type_code;
  std::int32_t type_length;
  std::vector<std::uint8_t> bytes;  // the data value, as long as its length word says
};

std::vector<Bound>& bounds() {
  static std::vector<Bound> b;
  return b;
}

// Notes every comparison with a prefix-bound literal as the walk leaves it. The walk's
// adjustment of the bound is followed, not the comparison's analysis, which would cast a
// character bound beside a national column and retype operands after an error.
void noting_qmabix(CompileContext* c, std::int32_t node) {
  const std::int32_t right = get_word(*c, node, expr::binary::right);
  if (right == 0 || get_word(*c, right, expr::kind) != k::literal ||
      get_word(*c, right, expr::literal::mark) == 0) {
    return;
  }
  const std::int32_t value = get_word(*c, right, expr::literal::value);
  const std::int32_t type = get_word(*c, right, expr::data_type);
  const std::uint8_t* bytes = qqwsad(c, value + data_value::first_byte);
  bounds().push_back({get_word(*c, node, expr::kind), get_word(*c, right, expr::type_class),
                      get_word(*c, type, data_type::code), get_word(*c, type, data_type::length),
                      std::vector<std::uint8_t>(bytes, bytes + get_word(*c, value, data_value::length))});
}

// Types a literal by its type code and length, as literal analysis does.
void typing_qmaval(CompileContext* c, std::int32_t node) {
  qmaval(c, node);
  const std::int32_t code = get_word(*c, node, expr::type_class);
  const std::int32_t length = get_word(*c, get_word(*c, node, expr::literal::value), data_value::length);
  const std::int32_t characters = code == ctype::nchar ? length / 3 : length;
  set_word(*c, node, expr::data_type, qqctyp(c, code, characters, -1, 0));
}

constexpr std::int32_t code_collation = 5002;  // given to EVENTS.CODE below

void load_collation(std::int32_t id) {
  const std::vector<std::uint8_t> rules = {0,   0, '&', 0,   0, ' ', 0,   0, 'a', 0,  0,
                                           ' ', 0, 0,   '<', 0, 0,   ' ', 0, 0,   'b'};
  cspload2_c(id, rules.data(), static_cast<std::int32_t>(rules.size() / 3));
}

class LikeBoundTest : public ExpressionWalkTest {
 protected:
  void SetUp() override {
    ExpressionWalkTest::SetUp();
    tavik::set_sql_pool_system_record(sql_.p(), sql_.alloc(4 * 800));
    ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
    bounds().clear();
    // The fixture's CODE has a collation that compares bytes, which the catalog gives as none.
    for (fake::Table& t : catalog_.tables) {
      for (fake::Column& column : t.columns) {
        if (t.name == "EVENTS" && column.name == "CODE") column.collation_id = code_collation;
      }
    }
    scope_.table().qmabix = noting_qmabix;
    scope_.table().qmaval = typing_qmaval;
    load_collation(code_collation);
  }
  void TearDown() override {
    tavik::collation_pool::drop_pool();
    ExpressionWalkTest::TearDown();
  }
  // The upper bound of the statement's LIKE prefix range.
  Bound upper(std::string_view sql) {
    bounds().clear();
    EXPECT_EQ(compile(sql).codes, std::vector<std::int32_t>{});
    EXPECT_EQ(bounds().size(), 2u);
    return bounds().size() == 2 ? bounds()[1] : Bound{};
  }
};

std::vector<std::uint8_t> bytes_of(std::string_view head, std::size_t pads, std::uint8_t pad) {
  std::vector<std::uint8_t> v(head.begin(), head.end());
  v.insert(v.end(), pads, pad);
  return v;
}

TEST_F(LikeBoundTest, TheUpperBoundIsPaddedWithTheHighestCharacterOfTheCollation) {
  const Bound b = upper("SELECT QTY FROM EVENTS WHERE CODE LIKE 'ab%'");
  std::uint8_t high = 0;
  ASSERT_EQ(csphighchar_c(&high, code_collation), 0);
  EXPECT_EQ(b.kind, k::le);
  EXPECT_EQ(b.type_length, 8);
  EXPECT_EQ(b.bytes, bytes_of("ab", 6, high));
  EXPECT_EQ(b.type_class, tclass::character);
}

TEST_F(LikeBoundTest, WithoutACollationThePadIs0xFF) {
  const Bound b = upper("SELECT QTY FROM EVENTS WHERE WORD LIKE 'ab%'");
  EXPECT_EQ(b.kind, k::le);
  EXPECT_EQ(b.bytes, bytes_of("ab", 6, 0xFF));
  // Under NOT LIKE the upper bound turns into >.
  const Bound negated = upper("SELECT QTY FROM EVENTS WHERE WORD NOT LIKE 'ab%'");
  EXPECT_EQ(negated.kind, k::gt);
}

TEST_F(LikeBoundTest, ANationalColumnWidensTheBoundToCodePoints) {
  const Bound b = upper("SELECT QTY FROM EVENTS WHERE LABEL LIKE 'ab%'");
  std::vector<std::uint8_t> expected = {0, 0, 'a', 0, 0, 'b'};
  expected.insert(expected.end(), 3 * 8, 0xFF);
  EXPECT_EQ(b.bytes, expected);
  EXPECT_EQ(b.type_class, tclass::national);
  EXPECT_EQ(b.type_code, ctype::nchar);
  EXPECT_EQ(b.type_length, 10);
}

// A collation that is not in the pool is loaded from the catalog; without the catalog's
// collation statement the load fails and its error is reported.
TEST_F(LikeBoundTest, ACollationThatCannotBeLoadedIsReported) {
  constexpr std::int32_t invalid_statement = -19039;
  tavik::collation_pool::drop_pool();
  ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
  bounds().clear();
  EXPECT_EQ(compile("SELECT QTY FROM EVENTS WHERE CODE LIKE 'ab%'").codes, std::vector<std::int32_t>{invalid_statement});
}

TEST_F(LikeBoundTest, ANationalBoundBesideACharacterColumnNarrowsToBytes) {
  bounds().clear();
  EXPECT_EQ(compile("SELECT QTY FROM EVENTS WHERE WORD LIKE N'ab%'").codes, std::vector<std::int32_t>{});
  ASSERT_EQ(bounds().size(), 2u);
  EXPECT_EQ(bounds()[1].kind, k::le);
  EXPECT_EQ(bounds()[1].bytes, bytes_of("ab", 6, 0xFF));
  EXPECT_EQ(bounds()[1].type_class, tclass::character);
  EXPECT_EQ(bounds()[1].type_length, 8);
  // A code point above 255 has no byte.
  std::vector<std::uint8_t> text = ct::text3_of("SELECT QTY FROM EVENTS WHERE WORD LIKE N'");
  text.insert(text.end(), {0, 0x4E, 0x2D});
  const std::vector<std::uint8_t> tail = ct::text3_of("b%'");
  text.insert(text.end(), tail.begin(), tail.end());
  EXPECT_EQ(compile_text3(text).codes, std::vector<std::int32_t>{err::non_ascii_literal});
}

// The bounds of a pattern beside a column whose bound would not fit the 15,000 bytes the
// parser reserved: a large object (which LIKE analysis then rejects) keeps the room, and a
// character column longer than 5,000 characters cuts a national lower bound at the room
// and narrows the national upper bound to bytes, padded to the column's full length.
TEST_F(LikeBoundTest, NoBoundOutgrowsItsRoom) {
  constexpr std::size_t room = 15'000;
  bounds().clear();
  EXPECT_EQ(compile("SELECT NOTE FROM DOCS WHERE BODY LIKE 'ab%'").codes, std::vector<std::int32_t>{-12215});
  ASSERT_EQ(bounds().size(), 2u);
  EXPECT_EQ(bounds()[0].bytes.size(), room);
  EXPECT_EQ(bounds()[1].bytes.size(), room);
  EXPECT_EQ(bounds()[1].kind, k::le);

  bounds().clear();
  EXPECT_EQ(compile("SELECT NOTE FROM DOCS WHERE NOTE LIKE N'ab%'").codes, std::vector<std::int32_t>{});
  ASSERT_EQ(bounds().size(), 2u);
  const Bound& lower = bounds()[0];
  EXPECT_EQ(lower.bytes.size(), room);
  EXPECT_EQ(lower.type_length, 5'000);
  const Bound& high = bounds()[1];
  EXPECT_EQ(high.bytes, bytes_of("ab", 5'998, 0xFF));
  EXPECT_EQ(high.type_class, tclass::character);
  EXPECT_EQ(high.type_code, ctype::character);
  EXPECT_EQ(high.type_length, 6'000);
}

}  // namespace
