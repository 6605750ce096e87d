// Column defaults built from column descriptions, and the sequence node of a stored
// sequence default.
#include "compiler/front/semantic/column_defaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/values/context_fixture.h"

namespace {

using namespace tavik::compiler;
namespace cd = column_description;
namespace k = expr::kind_code;
using Type4 = std::array<std::int32_t, 4>;

// Ids of the fake catalog's domains. 9999, used by the last test, is not among them, so reading it
// fails.
constexpr std::int32_t domain_with_text = 2201;
constexpr std::int32_t domain_with_date = 2202;
constexpr std::int32_t domain_without_default = 2203;

// The domains differ in id, name and default text but all are CHARACTER(3), also the one whose
// default is CURRENT_DATE. That is enough because qmcdef types a literal from the column
// description and picks a keyword's expression by its code, not by the domain's type.
fake::Catalog defaults_catalog() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  const auto domain = [&](std::int32_t id, std::u32string text) {
    fake::Domain d;
    d.schema = "APP";
    d.name = "D" + std::to_string(id);
    d.id = id;
    d.type = tavik::dict_type::character;
    d.size = 3;
    d.default_text = std::move(text);
    k.domains.push_back(d);
  };
  // The default is SQL source text, so the quotes belong to it; the literal built from it holds
  // only the three characters N/A.
  domain(domain_with_text, U"'N/A'");
  domain(domain_with_date, U"CURRENT_DATE");
  domain(domain_without_default, U"");
  return k;
}

class ColumnDefaultsTest : public tavik::compiler::testing::ContextFixture {
 protected:
  // The fake must be in place before a test calls qmcdef with a domain id, since the domain is
  // then read through the dictionary.
  void SetUp() override {
    ContextFixture::SetUp();
    fake_.install();
  }

  // A column description of the type with the default word and its bytes.
  std::vector<std::int32_t> column(std::int32_t type, std::int32_t size, std::int32_t default_word,
                                   std::string_view value = {}, std::int32_t domain = -1,
                                   std::int32_t interval_flag = 0) {
    // Starting from zeros ends the copied default text with a zero byte, which precision_of and
    // seqnod need to find the end of the text.
    std::vector<std::int32_t> d(cd::words, 0);
    d[cd::type] = type;
    d[cd::size] = size;
    // The scale -1 is handed on unchanged, which is why the expected types of literals below have
    // -1 as their third word.
    d[cd::decimals] = -1;
    d[cd::domain_id] = domain;
    d[cd::default_length] = default_word;
    // The default bytes lie directly in the words of the description. Nothing checks their length
    // here, so a value must be short enough for the space after default_value.
    std::copy(value.begin(), value.end(), reinterpret_cast<char*>(d.data() + cd::default_value));
    d[cd::interval_flag] = interval_flag;
    return d;
  }

  // Reads up to the terminating zero, so it suits string nodes but not literal values, which carry
  // a length.
  std::string text(std::int32_t string_node) { return reinterpret_cast<const char*>(bytes(string_node)); }
  // The node must already have a type node: the four words are read from wherever expr::data_type
  // points. They are code, length, scale and a last word that is 0 in these tests.
  Type4 type_of(std::int32_t node) {
    const std::int32_t t = word(node, expr::data_type);
    return {word(t, 0), word(t, 1), word(t, 2), word(t, 3)};
  }
  // A literal's value is a length word followed by the bytes, the same form as the default block
  // it was built from. The length is taken from the node, so no terminating zero is needed.
  std::string literal_text(std::int32_t node) {
    const std::int32_t value = word(node, expr::literal::value);
    return {reinterpret_cast<const char*>(bytes(value) + data_value::first_byte),
            static_cast<std::size_t>(word(value, data_value::length))};
  }
  // The schema and name of a sequence node's qualified name.
  std::pair<std::string, std::string> sequence_name(std::int32_t node) {
    // Follows the tree that seqnod builds: the sequence node points to a qualified name, that to
    // two simple names, and each of these to its string node.
    const std::int32_t name = word(node, expr::sequence::name);
    return {text(word(word(name, qualified_name::qualifier), simple_name::text)),
            text(word(word(name, qualified_name::name), simple_name::text))};
  }

  fake::FakeDictionary fake_{defaults_catalog()};
};

// A default word of 0 or more is the length of a literal, here 3 for "abc", so qmcdef takes the
// bytes after it as the value.
TEST_F(ColumnDefaultsTest, ALiteralDefaultTakesTheColumnsTypeAndIntervalFlag) {
  const std::int32_t node = qmcdef(&c, column(ctype::varchar, 5, 3, "abc").data());
  EXPECT_EQ(word(node, expr::kind), k::literal);
  EXPECT_EQ(word(node, expr::type_class), ctype::character);  // VARCHAR is kept as CHARACTER
  // The type node repeats the column's declared VARCHAR(5), although the value is three characters
  // long and its class is CHARACTER.
  EXPECT_EQ(type_of(node), (Type4{ctype::varchar, 5, -1, 0}));
  EXPECT_EQ(literal_text(node), "abc");
  EXPECT_EQ(word(node, expr::non_negative), 0);

  // The last argument is the interval flag of the description; for a column's own default it ends
  // up in the literal's non_negative word.
  const std::int32_t interval = qmcdef(&c, column(ctype::interval_day, 2, 1, "3", -1, 1).data());
  EXPECT_EQ(word(interval, expr::non_negative), 1);
  EXPECT_EQ(type_of(interval)[0], ctype::interval_day);
}

// The column is INTEGER in every case, which shows that a keyword default gets its kind and type
// from the code and the text alone.
TEST_F(ColumnDefaultsTest, KeywordDefaultsBuildTheirExpressions) {
  struct Case {
    std::int32_t code;
    std::string text;
    std::int32_t kind;
    Type4 type;          // zeros: no type node
    std::int32_t which;  // session value, or -1
  };
  // For time values the length grows with the precision digit. CURRENT_TIME(3) has its digit at
  // offset 13, giving length 6 + 3 = 9; LOCALTIMESTAMP(6) has it at offset 15, giving 14 + 6 = 20.
  // The first letter of the text decides which offset is used.
  const Case cases[] = {
      {-2, "USER", k::session_value, {}, 0},
      {-6, "CURRENT_USER", k::session_value, {}, 1},
      {-7, "SESSION_USER", k::session_value, {}, 2},
      {-8, "SYSTEM_USER", k::session_value, {}, 3},
      {-3, "CURRENT_DATE", k::current_date, {ctype::date, 8, 0, 0}, -1},
      {-4, "CURRENT_TIME(3)", k::current_time, {ctype::time, 9, 3, 0}, -1},
      {-4, "LOCALTIME(2)", k::current_time, {ctype::time, 8, 2, 0}, -1},
      {-5, "LOCALTIMESTAMP(6)", k::current_timestamp, {ctype::timestamp, 20, 6, 0}, -1},
      {-5, "CURRENT_TIMESTAMP(0)", k::current_timestamp, {ctype::timestamp, 14, 0, 0}, -1},
  };
  for (const Case& x : cases) {
    SCOPED_TRACE(x.text);
    const std::int32_t node = qmcdef(&c, column(ctype::integer, 10, x.code, x.text).data());
    // 0 means that no expression was built, so the test stops before it reads words of a node that
    // does not exist.
    ASSERT_NE(node, 0);
    EXPECT_EQ(word(node, expr::kind), x.kind);
    // keyword_expression attaches a type node only to the date and time kinds; for the session
    // values the number of the value is compared instead.
    if (x.which >= 0) {
      EXPECT_EQ(word(node, expr::session::which), x.which);
    } else {
      EXPECT_EQ(type_of(node), x.type);
    }
  }
}

TEST_F(ColumnDefaultsTest, SequenceDefaultsNameTheirSequence) {
  // The words before the first double quote are skipped unread. Whether the node means the next or
  // the current value follows from the code, -9 or -10, and not from the text.
  const std::int32_t next =
      qmcdef(&c, column(ctype::integer, 10, -9, R"(NEXT_VALUE OF "APP"."ORDER_SEQ")").data());
  EXPECT_EQ(word(next, expr::kind), k::sequence_value);
  EXPECT_EQ(word(next, expr::sequence::which), 1);
  EXPECT_EQ(sequence_name(next), (std::pair<std::string, std::string>{"APP", "ORDER_SEQ"}));

  // A doubled double quote stands for one: A"B has three characters.
  const std::int32_t current =
      qmcdef(&c, column(ctype::integer, 10, -10, R"(CURRENT_VALUE OF "S""X"."A""B")").data());
  EXPECT_EQ(word(current, expr::sequence::which), 2);
  // In "S""X" the second quote is followed by a third, so one is stored and reading goes on to X.
  // The position then rests on the closing quote, and two steps further, past the dot, the name's
  // opening quote begins A"B.
  EXPECT_EQ(sequence_name(current), (std::pair<std::string, std::string>{"S\"X", "A\"B"}));

  // seqnod stops at the text's terminating zero.
  const std::string stored = std::string(R"(NEXT_VALUE OF "APP"."Q")") + '\0' + "ignored";
  // The size passed also counts the zero and the bytes after it, so it is not the length that
  // keeps "ignored" out of the name.
  const std::int32_t cut = seqnod(&c, 1, reinterpret_cast<const std::uint8_t*>(stored.data()), 0,
                                  static_cast<std::int32_t>(stored.size()));
  EXPECT_EQ(sequence_name(cut), (std::pair<std::string, std::string>{"APP", "Q"}));
}

// qmcdef looks at the column's own default word first, then at its domain id. The word -1 is
// neither a length nor a keyword code, so it leads on to the domain, and a domain id of -1 ends
// the search with 0.
TEST_F(ColumnDefaultsTest, WithoutAnOwnDefaultTheDomainsDefaultApplies) {
  // No default and no domain: none.
  EXPECT_EQ(qmcdef(&c, column(ctype::character, 3, -1).data()), 0);
  // No default of its own, or DEFAULT NULL (both -1 in the catalog): the domain's.
  const std::int32_t text = qmcdef(&c, column(ctype::character, 3, -1, {}, domain_with_text).data());
  EXPECT_EQ(word(text, expr::kind), k::literal);
  EXPECT_EQ(literal_text(text), "N/A");
  // The bytes come from the domain but the type from the column, as the scale -1 set by column()
  // shows.
  EXPECT_EQ(type_of(text), (Type4{ctype::character, 3, -1, 0}));
  EXPECT_EQ(word(qmcdef(&c, column(ctype::date, 8, -1, {}, domain_with_date).data()), expr::kind),
            k::current_date);
  // The domain is read without an error here, but its length word is negative and no keyword code,
  // which qmcdef answers with 0.
  EXPECT_EQ(qmcdef(&c, column(ctype::character, 3, -1, {}, domain_without_default).data()), 0);
  // The column's own default wins over its domain's.
  EXPECT_EQ(literal_text(qmcdef(&c, column(ctype::character, 3, 1, "x", domain_with_text).data())), "x");
}

// The domain read returns a nonzero status, which qmcdef passes to qqlabt. Compilation ends there,
// so the test compares the exit code and not a returned node.
TEST_F(ColumnDefaultsTest, AFailedDomainReadEndsTheCompilation) {
  const std::vector<std::int32_t> d = column(ctype::character, 3, -1, {}, 9999);
  EXPECT_EQ(exit_code([&] { qmcdef(&c, d.data()); }), reader::no_object);
}

}  // namespace
