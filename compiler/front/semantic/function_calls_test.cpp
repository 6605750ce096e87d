// Calls of user-defined functions through the compile driver, against the typing fixture's
// table T and a few routines of the fake catalog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/typing_test_support.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/context_fixture.h"

namespace {

using namespace tavik::compiler;
namespace ct = tavik::compiler::testing;
using ct::Type4;

// The first select-list value (the call) and its arguments after the walk.
struct Call {
  // Stays false when a compilation ends before the optimizer stub runs, so a test does not mistake
  // default values for a result.
  bool reached = false;
  ct::Value node;
  std::vector<ct::Value> arguments;
  std::vector<ct::Value> cast_operands;   // of the arguments that are casts; else empty values
  std::array<std::int32_t, 3> routine{};  // routine id, first routine word, parameter count
  std::int32_t data_access = 0;
};

// read_call gets only the compile context, so it leaves its findings in this one static object.
// The object outlives a single test and has to be cleared before a new run.
Call& seen() {
  static Call call;
  return call;
}

// Runs in the place of the optimizer, when the call has been analysed, and copies node words into
// plain values that the tests can compare later.
void read_call(CompileContext& c) {
  Call& s = seen();
  s = {};
  s.reached = true;
  const std::int32_t call = ct::first_select_value(c);
  s.node = ct::read_value(c, call);
  // A select value that is no call leaves the argument vectors empty and the routine words zero,
  // while reached is already true.
  if (s.node.kind != expr::kind_code::function_call) return;
  for (std::int32_t cell = get_word(c, call, expr::call::arguments); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    // The analyser writes a cast into the list cell itself, so the element read here is the cast
    // and the original argument is its operand.
    const std::int32_t argument = get_word(c, cell, ws::cell_element);
    s.arguments.push_back(ct::read_value(c, argument));
    // One entry goes in for each argument, cast or not, so that cast_operands[i] belongs to
    // arguments[i].
    s.cast_operands.push_back(get_word(c, argument, expr::kind) == expr::kind_code::cast
                                  ? ct::read_value(c, get_word(c, argument, expr::cast::operand))
                                  : ct::Value{});
  }
  const std::int32_t routine = get_word(c, call, expr::call::routine);
  if (routine != 0) {
    s.routine = {get_word(c, routine, routine_call::routine), get_word(c, routine, routine_call::detail_1),
                 get_word(c, routine, routine_call::parameter_count)};
  }
  s.data_access = get_word(c, call, expr::call::data_access);
}

class FunctionCallsTest : public ct::TypingTest {
 protected:
  void SetUp() override {
    TypingTest::SetUp();
    stubs::stub_state().optimizer = read_call;
    using namespace tavik::dict_type;
    // The three detail words follow from the id but differ from it, so a test can tell them apart:
    // F1 with id 4101 has 4102 as its first detail word.
    const auto routine = [&](std::string name, std::int32_t id, std::int32_t access,
                             std::array<std::int32_t, 3> result, std::vector<fake::Parameter> parameters) {
      fake::Routine r;
      r.schema = "APP";
      r.name = std::move(name);
      r.id = id;
      r.details = {id + 1, id + 2, id + 3};
      r.data_access = access;
      r.result = result;
      r.parameters = std::move(parameters);
      fake_.catalog().routines.push_back(r);
    };
    routine("F1", 4101, 3, {integer, 10, 0}, {{"P", 1, 0, integer, 10, 0}});
    routine("FN", 4102, 1, {integer, 10, 0}, {{"P", 1, 0, nchar, 10, 0}});
    routine("FC", 4103, 1, {clob, 1000, 0}, {{"P", 1, 0, clob, 1000, 0}});
    // Access 4 is the value on which qmaufn refuses a call; the other routines use 1 to 3.
    routine("FM", 4104, 4, {integer, 10, 0}, {{"P", 1, 0, integer, 10, 0}});
    // Both parameters are larger than the limits put on a typed marker, 15,000 and 45, so a test
    // can see whether a limit was applied.
    routine("FV", 4105, 2, {varchar, 30, 0}, {{"P", 1, 0, varchar, 20000, 0}, {"Q", 1, 0, decimal, 50, 3}});
  }

  // Clearing first keeps the result of an earlier statement from passing as this one's. The
  // returned reference points to the shared object, so the next call() overwrites it.
  const Call& call(std::string_view sql, std::int32_t mode = mode_host_rule_only) {
    seen() = {};
    EXPECT_EQ(run(sql, mode).codes, std::vector<std::int32_t>{}) << sql;
    EXPECT_TRUE(seen().reached) << sql;
    return seen();
  }
  // The codes reported and the text of the first condition.
  std::pair<std::vector<std::int32_t>, std::string> failure(std::string_view sql) {
    const ct::Compiled r = run(sql);
    return {r.codes, ct::reported().empty() ? std::string() : ct::reported().front().text};
  }
};

TEST_F(FunctionCallsTest, ACallTakesTheResultTypeAndTheRoutineCallNode) {
  const Call& k = call("SELECT F1(I) FROM T");
  EXPECT_EQ(k.node.type, (Type4{ctype::integer, 10, 0, subcode::integer}));
  EXPECT_EQ(k.node.type_class, tclass::numeric);
  EXPECT_EQ(k.node.eval_class, eval_class::fixed);
  EXPECT_EQ(k.data_access, 3);
  EXPECT_EQ(k.routine, (std::array<std::int32_t, 3>{4101, 4102, 1}));
  ASSERT_EQ(k.arguments.size(), 1u);
  // An argument of the parameter's class is cast to the parameter's exact type.
  EXPECT_EQ(k.arguments[0].kind, expr::kind_code::cast);
  EXPECT_EQ(k.arguments[0].type, (Type4{ctype::integer, 10, 0, subcode::integer}));
  EXPECT_EQ(k.cast_operands[0].kind, expr::kind_code::column);
}

TEST_F(FunctionCallsTest, ArgumentsAreCastOrTypedByTheirParameters) {
  struct Case {
    std::string sql;
    std::int32_t kind;  // of the argument after the call's analysis
    Type4 type;
    std::int32_t type_class;
  };
  // The VARCHAR(20000) expected for FV shows that a cast takes the parameter's length uncut,
  // unlike a marker in compile mode 1.
  const Case cases[] = {
      // DECIMAL(5,2) for an INTEGER parameter: wrapped in a cast to INTEGER.
      {"SELECT F1(D5) FROM T",
       expr::kind_code::cast,
       {ctype::integer, 10, 0, subcode::integer},
       tclass::numeric},
      // A marker not yet typed (class 7) takes the parameter's type without a cast.
      {"SELECT F1(?) FROM T",
       expr::kind_code::host_variable,
       {ctype::integer, 10, 0, subcode::integer},
       tclass::numeric},
      {"SELECT FV('ab', 1.5) FROM T",
       expr::kind_code::cast,
       {ctype::varchar, 20000, 0, 0},
       tclass::character},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const Call& got = call(k.sql);
    ASSERT_FALSE(got.arguments.empty());
    EXPECT_EQ(got.arguments[0].kind, k.kind);
    EXPECT_EQ(got.arguments[0].type, k.type);
    EXPECT_EQ(got.arguments[0].type_class, k.type_class);
  }
}

// Compile mode 1 takes the markers' types from the caller: the call is analysed here on
// nodes built by hand, with markers the caller typed CHARACTER(10).
class FunctionCallModeOneTest : public ct::ContextFixture {
 protected:
  void SetUp() override {
    ContextFixture::SetUp();
    fake::Routine r;
    r.schema = "APP";
    r.name = "FV";
    r.id = 4105;
    r.result = {tavik::dict_type::varchar, 30, 0};
    r.parameters = {{"P", 1, 0, tavik::dict_type::varchar, 20000, 0},
                    {"Q", 1, 0, tavik::dict_type::decimal, 50, 3}};
    fake_.catalog().routines.push_back(r);
    fake_.install();
    // In this mode a marker is typed from its parameter before its own class is looked at, so the
    // type it already carries does not lead to a cast.
    c.compile_mode = mode_typed_markers;
  }
  std::int32_t marker() {
    const auto* text = reinterpret_cast<const std::uint8_t*>("?");
    const std::int32_t m = qqchox(&c, nullptr, qqcstr(&c, text, 0, 1), 0, 1);
    set_word(c, m, expr::data_type, qqctyp(&c, ctype::character, 10, -1, 0));
    set_word(c, m, expr::type_class, tclass::character);
    return m;
  }
  Type4 type_of(std::int32_t node) {
    const std::int32_t t = word(node, expr::data_type);
    return {word(t, 0), word(t, 1), word(t, 2), word(t, 3)};
  }

  // Static, because it runs in the initializer of fake_. The path names APP since the names built
  // in the tests carry no schema.
  static fake::Catalog catalog() {
    fake::Catalog k;
    k.path = {"APP"};
    k.ident = "ALICE";
    return k;
  }
  fake::FakeDictionary fake_{catalog()};
};

TEST_F(FunctionCallModeOneTest, AMarkerTakesTheCappedParameterTypeWithoutACast) {
  const auto* text = reinterpret_cast<const std::uint8_t*>("FV");
  const std::int32_t name = qqcnm(&c, nullptr, 0, qqcsnm(&c, nullptr, qqcstr(&c, text, 0, 2), 0));
  const std::int32_t first = marker();
  const std::int32_t second = marker();
  // The list is built from its tail, so second goes in before first. The final 2 must match the
  // routine's parameter count, or the call is refused before an argument is typed.
  const std::int32_t node = qqcufn(&c, nullptr, name, qqclst(&c, qqclst(&c, 0, second), first), 2);
  qmaufn(&c, node);
  EXPECT_EQ(word(word(node, expr::call::arguments), ws::cell_element), first);
  EXPECT_EQ(type_of(first), (Type4{ctype::varchar, 15'000, -1, 0}));
  EXPECT_EQ(word(first, expr::type_class), tclass::character);
  EXPECT_EQ(type_of(second), (Type4{ctype::decimal, 45, 3, 0}));
  EXPECT_EQ(word(second, expr::type_class), tclass::numeric);
  // The call's type node held VARCHAR and then DECIMAL while the arguments were typed; the result
  // type is written last and is what remains.
  EXPECT_EQ(type_of(node), (Type4{ctype::varchar, 30, 0, 0}));
}

TEST_F(FunctionCallModeOneTest, ANullArgumentTakesTheParameterTypeWithoutACast) {
  const auto* text = reinterpret_cast<const std::uint8_t*>("FV");
  const std::int32_t name = qqcnm(&c, nullptr, 0, qqcsnm(&c, nullptr, qqcstr(&c, text, 0, 2), 0));
  const std::int32_t null = qqcnux(&c, nullptr);
  // Class none sends the null down the same path as an untyped argument: it gets a new type node
  // copied from the parameter. That copy has no limit, hence 20000 below where a marker gets
  // 15,000.
  set_word(c, null, expr::type_class, tclass::none);
  const std::int32_t node = qqcufn(&c, nullptr, name, qqclst(&c, qqclst(&c, 0, marker()), null), 2);
  qmaufn(&c, node);
  EXPECT_EQ(word(word(node, expr::call::arguments), ws::cell_element), null);
  EXPECT_EQ(type_of(null), (Type4{ctype::varchar, 20000, 0, 0}));
  EXPECT_EQ(word(null, expr::type_class), tclass::character);
}

TEST_F(FunctionCallsTest, FailuresAreReportedWithTheirItems) {
  struct Case {
    std::string sql;
    std::int32_t code;
    std::string text;
  };
  // The items describe the routine, not the argument: -12735 gives the expected count without its
  // leading blanks, and -12736 the parameter's class, so F1(DT) yields NUMERIC.
  const Case cases[] = {
      {"SELECT NOSUCH(1) FROM T", -12831, "C\tNOSUCH"},
      {"SELECT FM(1) FROM T", -12849, "C\tFM"},
      {"SELECT F1(1, 2) FROM T", -12735, "C\t1"},
      // A character argument for a national parameter is not cast; class 34 has no word.
      {"SELECT FN(C5) FROM T", -12736, "N\t"},
      // Large objects are never cast here.
      {"SELECT FC(CL) FROM T", -12736, "N\t"},
      {"SELECT F1(DT) FROM T", -12736, "N\tNUMERIC"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    const auto [codes, text] = failure(k.sql);
    EXPECT_EQ(codes, std::vector<std::int32_t>{k.code});
    EXPECT_EQ(text, k.text);
  }
}

}  // namespace
