// The built-in numeric and string functions, EXTRACT and POSITION through the compile
// driver: result types, the typing of markers, the casts between character and national
// arguments, and the operand errors with the operand they are reported on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/front/semantic/typing_test_support.h"
#include "compiler/front/workspace/session_test_support.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;
namespace k = expr::kind_code;

// The kinds of the argument words of the first select-list value.
std::vector<std::int32_t>& argument_kinds() {
  static std::vector<std::int32_t> kinds;
  return kinds;
}

void read_arguments(CompileContext& c) {
  ct::read_analysed(c);
  argument_kinds().clear();
  const std::int32_t node = ct::first_select_value(c);
  if (node == 0) return;
  for (std::int32_t w = expr::argument_1; w <= expr::argument_4; ++w) {
    const std::int32_t argument = get_word(c, node, w);
    if (argument != 0) argument_kinds().push_back(get_word(c, argument, expr::kind));
  }
}

class FunctionsTest : public ct::TypingTest {
 protected:
  void SetUp() override {
    ct::TypingTest::SetUp();
    tavik::compiler::stubs::stub_state().optimizer = read_arguments;
  }

  // The item text and the source text at the position of the one condition reported.
  std::pair<std::string, std::string> only_error(const std::string& sql, std::int32_t code) {
    const std::vector<std::int32_t> got = codes(sql);
    EXPECT_EQ(got, std::vector<std::int32_t>{code}) << sql;
    const auto conditions = ct::reported();
    if (conditions.empty()) return {};
    const auto at = static_cast<std::size_t>(std::max(conditions.front().position - 1, 0));
    return {conditions.front().text, at < sql.size() ? sql.substr(at) : ""};
  }
};

TEST_F(FunctionsTest, NumericResultTypes) {
  struct Case {
    std::string expression;
    Type4 type;
    std::int32_t type_class;
    std::int32_t non_negative;
  };
  const Case cases[] = {
      {"ROUND(D10, 1)", {3, 11, 2, 0}, tclass::numeric, 0},
      {"ROUND(CAST(D40 AS DECIMAL(45,2)), 1)", {3, 45, 2, 0}, tclass::numeric, 0},
      {"TRUNCATE(R, 1)", {2, 7, -1, 204}, tclass::numeric, 0},
      {"MOD(I, G)", {1, 10, 0, 201}, tclass::numeric, 0},
      {"FLOOR(CAST(D10 AS DECIMAL(7,3)))", {1, 4, 0, 0}, tclass::numeric, 0},
      {"CEILING(R)", {1, 45, 0, 0}, tclass::numeric, 0},
      {"SIGN(D5)", {1, 1, 0, 0}, tclass::numeric, 0},
      {"ABS(D5)", {3, 5, 2, -1}, tclass::numeric, 1},
      {"ABS(INTERVAL '1' DAY)", {15, 7, 0, 0}, tclass::day_time, 1},
      {"IRAND(I)", {1, 10, 0, 201}, tclass::numeric, 1},
      {"IRAND()", {1, 10, 0, 201}, tclass::numeric, 0},
      {"DATAN2(I, D5)", {2, 16, -1, 205}, tclass::numeric, 0},
      {"DPOWER(R, 2)", {2, 16, -1, 205}, tclass::numeric, 0},
      {"DSQRT(?)", {2, 16, -1, 205}, tclass::numeric, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    const ct::Value v = item("SELECT " + k.expression + " FROM T");
    EXPECT_EQ(v.type, k.type);
    EXPECT_EQ(v.type_class, k.type_class);
    EXPECT_EQ(v.non_negative, k.non_negative);
  }
  // A marker that nothing else types becomes DECIMAL(45,0) under a numeric function.
  item("SELECT DSQRT(?) FROM T");
  ASSERT_EQ(ct::analysed().hosts.size(), 1u);
  EXPECT_EQ(ct::analysed().hosts[0].type, (Type4{3, 45, 0, 0}));
  EXPECT_EQ(item("SELECT IRAND() FROM T").eval_class, eval_class::fixed);
}

TEST_F(FunctionsTest, StringResultTypes) {
  struct Case {
    std::string expression;
    Type4 type;
    std::int32_t nullable;
  };
  const Case cases[] = {
      {"REPEAT('ab', 3)", {8, 6, -1, 0}, 0},
      {"REPEAT('ab', 0)", {8, 2, -1, 0}, 0},
      {"REPEAT('a', 4)", {8, 4, -1, 0}, 0},
      {"REPEAT('ab', I)", {8, 15'000, -1, 0}, 1},
      {"REPEAT(N'ab', I)", {35, 5'000, -1, 0}, 1},
      // The count times the length is kept in 64 bits before it meets the cap.
      {"REPEAT(V, 2147483647)", {8, 15'000, -1, 0}, 1},
      {"REPEAT(X'0102', 3)", {30, 6, -1, 0}, 0},
      {"REPLACE(C6000, 'a', 'bcd')", {8, 15'000, -1, 0}, 1},
      {"REPLACE(V, 'a', 'b')", {8, 20, -1, 0}, 1},
      {"PASTE(V, 1, 2, C5)", {8, 25, -1, 0}, 1},
      {"TAIL(C5, 2)", {8, 5, -1, 0}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    const ct::Value v = item("SELECT " + k.expression + " FROM T");
    EXPECT_EQ(v.type, k.type);
    EXPECT_EQ(v.nullable, k.nullable);
  }
  // A character argument beside a national string is cast to national.
  const ct::Value pasted = item("SELECT PASTE(N, 1, 2, C5) FROM T");
  EXPECT_EQ(pasted.type, (Type4{35, 15, -1, 0}));
  EXPECT_EQ(argument_kinds(), (std::vector<std::int32_t>{k::column, k::literal, k::literal, k::cast}));
  // The collation of the result comes from the string.
  EXPECT_EQ(item("SELECT TAIL(K2, 1) FROM T").collation, ct::test_collation);
}

TEST_F(FunctionsTest, ExtractAndPositionResultTypes) {
  struct Case {
    std::string expression;
    Type4 type;
  };
  const Case cases[] = {
      {"EXTRACT(YEAR FROM DATE '2003-11-01')", {1, 5, 0, 202}},
      {"EXTRACT(SECOND FROM TIMESTAMP '2003-11-01 10:00:00.123456')", {3, 8, 6, 0}},
      {"EXTRACT(MONTH FROM INTERVAL '1-2' YEAR TO MONTH)", {1, 5, 0, 202}},
      {"POSITION('a' IN V)", {1, 10, 0, 201}},
      {"POSITION(N'a' IN C5)", {1, 10, 0, 201}},
      {"POSITION(X'41' IN B)", {1, 10, 0, 201}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    EXPECT_EQ(item("SELECT " + k.expression + " FROM T").type, k.type);
  }
  EXPECT_EQ(item("SELECT POSITION('a' IN V) FROM T").non_negative, 1);
  // The national operand is cast to the character kind of the string searched.
  item("SELECT POSITION(N'a' IN C5) FROM T");
  EXPECT_EQ(argument_kinds(), (std::vector<std::int32_t>{k::cast, k::column}));
}

TEST_F(FunctionsTest, OperandErrorsAreReportedOnTheOperand) {
  struct Case {
    std::string expression;
    std::int32_t code;
    std::string items;
    std::string at;  // the source text from the condition's position on
  };
  const Case cases[] = {
      {"ROUND(D10, 1.5)", -12214, "N\tINTEGER", "1.5"},
      {"MOD(10.0, 3)", -12214, "N\tINTEGER", "10.0"},
      {"ABS('a')", -12214, "N\tNUMERIC", "'a'"},
      {"DATAN2(I, 'x')", -12214, "N\tNUMERIC", "'x'"},
      {"REPEAT('ab', 'x')", -12214, "N\tINTEGER", "'x'"},
      {"TAIL(I, 2)", -12214, "N\tCHARACTER", "I"},
      {"REPLACE(V, DT, 'x')", -12214, "N\tCHARACTER", "DT"},
      {"EXTRACT(DAY FROM I)", -12214, "N\tDATETIME or INTERVAL", "I"},
      {"EXTRACT(YEAR FROM TM)", -12278, "", "EXTRACT"},
      {"EXTRACT(YEAR FROM ?)", -12262, "", "?"},
      {"POSITION('a' IN X'41')", -12214, "N\tBINARY", "'a'"},
      {"POSITION(X'41' IN 'A')", -12214, "N\tCHARACTER", "X'41'"},
      {"POSITION('a' IN I)", -12214, "N\tCHARACTER", "I"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expression);
    const std::string prefix = "SELECT ";
    const auto [items, at] = only_error(prefix + k.expression + " FROM T", k.code);
    EXPECT_EQ(items, k.items);
    EXPECT_EQ(at.substr(0, k.at.size()), k.at);
  }
}

}  // namespace
