/*
 * Checks type derivation by building small expression trees on a shared fixture and comparing the
 * resulting type code and length. Operands are short strings that become variables, literals or
 * fresh markers. Built-in calls get their arguments through the operand stack, while binary
 * operations carry them in the node. The tests of temporaries link assignments through their next
 * word and hand over the whole chain, and the last test goes through the CCB's pending-marker
 * word.
 */
#include "psm/spgst3.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"

namespace tavik::psm {
namespace {

// Holds no scale, so a wrong scale does not fail a comparison: DECIMAL(10,2) appears as {2, 10}.
struct DerivedType {
  std::int32_t code = 0;
  std::int32_t length = 0;
  bool operator==(const DerivedType&) const = default;
};
void PrintTo(const DerivedType& t, std::ostream* os) { *os << "(" << t.code << ", " << t.length << ")"; }

// Operands are variables declared with a type (a name), integer literals, "?" markers still
// untyped, or "-" for a missing argument.
class TypeDerivation : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    declare("s", 5, 10);      // VARCHAR(10)
    declare("c3", 1, 3);      // CHAR(3)
    declare("n", 7, 10);      // INTEGER
    declare("d", 12, 8);      // DATE
    declare("nc", 34, 4);     // NCHAR(4)
    declare("b", 29, 4);      // BINARY(4)
    declare("big", 5, 9000);  // VARCHAR(9000)
    declare("m", 2, 10, 2);   // DECIMAL(10,2)
  }
  std::int32_t type_record(std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    std::int32_t status = 0;
    std::int32_t t = 0;
    spbat3_c(&status, &pool_, 0, attribute::data_type, &t, 0);
    EXPECT_EQ(status, 0);
    set(t, attribute::type_code, code);
    set(t, attribute::type_length, length);
    set(t, attribute::type_scale, scale);
    return t;
  }
  // Puts the type record in front of the symbol's existing attributes, so the old list head goes
  // into the record's next word before the symbol points at the record.
  void declare(const std::string& name, std::int32_t code, std::int32_t length, std::int32_t scale = 0,
               std::int32_t symbol_type = symbol_type::variable) {
    const std::int32_t s = variable(name, symbol_type);
    const std::int32_t t = type_record(code, length, scale);
    set(t, attribute::next, get(s, symbol::attributes));
    set(s, symbol::attributes, t);
  }
  // A fresh untyped marker.
  std::int32_t marker() {
    // Counting up gives each marker its own symbol, so a type taken in one case cannot leak into
    // the next, nor from one "?" to another in the same call.
    const std::string name = "?" + std::to_string(++markers_);
    declare(name, 40, 0, 0, symbol_type::marker);
    return variable(name);
  }
  DerivedType type_of(std::int32_t s) {
    std::int32_t t = 0;
    spgsa3_c(&pool_, s, attribute::data_type, &t);
    return {get(t, attribute::type_code), get(t, attribute::type_length)};
  }
  // The reference an argument item pushes: of a literal, a declared variable or a marker.
  std::int32_t argument(const std::string& operand) {
    if (operand == "-") return 0;
    std::int32_t s = 0;
    // With several markers the last one stays here: REPLACE(b, ?, ?) has the type of its third
    // argument checked, not of its second.
    if (operand == "?") s = last_marker_ = marker();
    const std::int32_t n = s != 0 ? reference_node(&status_, &pool_, ccb_, s, 0) : v(operand);
    std::int32_t reference = 0;
    spgpa3_c(&pool_, n, attribute::reference, &reference);
    return reference;
  }
  // The type of a built-in call of the function kind over the arguments.
  DerivedType call(std::int32_t function, const std::vector<std::string>& arguments) {
    // Pushed left to right, so the last argument ends on top. A missing argument still takes an
    // entry, with reference 0, and counts in the item count set below.
    for (const std::string& a : arguments) sppus3_c(&status_, &pool_, ccb_ + ccb::operand_stack, argument(a));
    const std::int32_t n = op(node_kind::function_call, op(function));
    sppta3_c(&status_, &pool_, 0, n, attribute_kind::item_count, static_cast<std::int32_t>(arguments.size()));
    const std::int32_t result = type_record(39, 0);
    spgst2_c(&pool_, ccb_, n, result);
    sprsp3_c(&pool_, ccb_ + ccb::operand_stack);
    return {get(result, attribute::type_code), get(result, attribute::type_length)};
  }
  DerivedType operation(std::int32_t kind, const std::string& left, const std::string& right) {
    const std::int32_t result = type_record(39, 0);
    spgst2_c(&pool_, ccb_, op(kind, v(left), v(right)), result);
    return {get(result, attribute::type_code), get(result, attribute::type_length)};
  }

  std::int32_t status_ = 0;
  std::int32_t markers_ = 0;
  std::int32_t last_marker_ = 0;
};

TEST_F(TypeDerivation, BuiltInCallsAndTheMarkersPassedToThem) {
  struct Case {
    const char* what;
    std::int32_t function;
    std::vector<std::string> arguments;
    DerivedType result;
    DerivedType marker;  // the type the last "?" took, when there is one
  };
  // REPEAT multiplies: 10 * 3 = 30, while 10 * 20000 and an unknown count both give the limit of
  // 15000. A string marker counts as 5000, so REPEAT(?, 2) gives 10000. REPLACE allows for the
  // densest match: 10 / 2 = 5 occurrences of 'ab', each becoming 3 characters, give 15. SUBSTRING
  // cannot outgrow its source, so FOR 5 on a CHAR(3) still gives 3, though as VARCHAR.
  const std::vector<Case> cases = {
      {"REPEAT(s, 3) of a VARCHAR(10)", 79, {"s", "3"}, {5, 30}, {}},
      {"REPEAT(s, n) with a variable count", 79, {"s", "n"}, {5, 15000}, {}},
      {"REPEAT(s, 20000) beyond the longest text", 79, {"s", "20000"}, {5, 15000}, {}},
      {"REPEAT(?, 2): the string marker first", 79, {"?", "2"}, {5, 10000}, {5, 5000}},
      {"TAIL(c3, 2) takes the count", 85, {"c3", "2"}, {5, 2}, {}},
      {"REPLACE(s, 'ab', 'xyz')", 80, {"s", "'ab'", "'xyz'"}, {5, 15}, {}},
      {"REPLACE(b, ?, ?) on binary", 80, {"b", "?", "?"}, {30, 4}, {30, 5000}},
      {"SUBSTRING(c3 FROM 2 FOR 5)", 84, {"c3", "2", "5"}, {5, 3}, {}},
      {"SUBSTRING(c3 FROM 2)", 84, {"c3", "2"}, {5, 3}, {}},
      {"UPPER of a marker", 88, {"?"}, {5, 5000}, {5, 5000}},
      {"NORMALIZE of a marker", 75, {"?"}, {35, 5000}, {35, 5000}},
      {"DSIN of a marker", 67, {"?"}, {10, 14}, {10, 14}},
      {"ABS(NULL)", 37, {"-"}, {7, 10}, {}},
      {"ABS(m) keeps the argument's type", 37, {"m"}, {2, 10}, {}},
      {"MOD(n, 7)", 74, {"n", "7"}, {3, 10}, {}},
      {"ROUND(?, 2): the value marker", 81, {"?", "2"}, {4, 45}, {4, 45}},
      {"CHAR_LENGTH of a marker", 46, {"?"}, {7, 10}, {5, 5000}},
      {"TRIM(nc)", 86, {"nc"}, {35, 4}, {}},
      {"POSITION(? IN b)", 78, {"?", "b"}, {7, 10}, {30, 5000}},
      {"MESSAGE_TEXT", 98, {}, {5, 254}, {}},
      {"RETURNED_SQLSTATE", 91, {}, {1, 5}, {}},
      {"CURRENT_DATE", 47, {}, {12, 8}, {}},
      {"CURRENT_USER", 51, {}, {5, 128}, {}},
  };
  for (const Case& c : cases) {
    // Cleared per case, so that a call without a marker skips the check below instead of testing
    // one left from an earlier case.
    last_marker_ = 0;
    EXPECT_EQ(call(c.function, c.arguments), c.result) << c.what;
    if (last_marker_ != 0) {
      EXPECT_EQ(type_of(last_marker_), c.marker) << c.what;
    }
  }
  EXPECT_EQ(status_, 0);
}

TEST_F(TypeDerivation, ConcatenationAndArithmetic) {
  struct Case {
    const char* what;
    std::int32_t kind;
    const char *left, *right;
    DerivedType result;
  };
  // Concatenation adds lengths and yields the varying type even for two fixed operands: 4 + 10 =
  // 14, 3 + 10 = 13, and 9000 + 9000 = 18000 is cut to 15000. For the sum, DECIMAL(10,2) has 8
  // integer digits and INTEGER 10, so 10 integer digits, 2 decimals and one carry digit make 13.
  const std::vector<Case> cases = {
      {"NCHAR || VARCHAR", 19, "nc", "s", {35, 14}},
      {"BINARY || BINARY", 19, "b", "b", {30, 8}},
      {"CHAR || VARCHAR", 19, "c3", "s", {5, 13}},
      {"a result over 15000 is cut", 19, "big", "big", {5, 15000}},
      {"DECIMAL + INTEGER", 124, "m", "n", {2, 13}},
  };
  for (const Case& c : cases) EXPECT_EQ(operation(c.kind, c.left, c.right), c.result) << c.what;
}

// The branches of a CASE assign one temporary: its type holds them all, and the first
// typed temporary is marked.
TEST_F(TypeDerivation, AGroupOfAssignmentsToOneTemporaryMeetsInOneType) {
  const std::int32_t t = variable("_9", temporary_symbol_type);
  const std::int32_t type = type_record(39, 0);
  set(t, symbol::attributes, type);
  // The group attribute sits on the target reference, not on the assignment node; the first branch
  // carries 1 and the following one 2.
  const auto branch = [&](const char* value, std::int32_t group) {
    const std::int32_t target = reference_node(&status_, &pool_, ccb_, t, 0);
    sppta3_c(&status_, &pool_, 0, target, attribute_kind::assignment_group, group);
    return op(node_kind::assignment, target, v(value));
  };
  const std::int32_t first = branch("n", 1);
  set(first, node::next, branch("m", 2));
  spgst3_c(&pool_, ccb_, first, t);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(get(type, attribute::type_code), 2) << "INTEGER and DECIMAL meet as DECIMAL";
  EXPECT_EQ(get(type, type_word::usage), -1);
}

// The walk that types a temporary passes over an operation computed onto another temporary
// that already has its type and storage, as a function's result has from its call: that
// type stays. Before, the walk forgot it and derived it again from itself.
TEST_F(TypeDerivation, ATemporaryWithStorageKeepsItsTypeWhenAnOperationComputesOntoIt) {
  // The chain is _1 := n followed by _2 := _2 + _1. The walk is asked for _1 and meets _2 on the
  // way.
  const std::int32_t copy = variable("_1", temporary_symbol_type);
  const std::int32_t copy_type = type_record(39, 0);
  set(copy, symbol::attributes, copy_type);
  const std::int32_t result = variable("_2", temporary_symbol_type);
  set(result, symbol::attributes, type_record(7, 10));
  set(result, storage_word::offset, 108);
  set(result, storage_word::size, 7);
  const std::int32_t target = v("_1");
  sppta3_c(&status_, &pool_, 0, target, attribute_kind::assignment_group, 0);
  const std::int32_t first = op(node_kind::assignment, target, v("n"));
  set(first, node::next, op(node_kind::assignment, v("_2"), op(124, v("_2"), v("_1"))));
  spgst3_c(&pool_, ccb_, first, copy);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(type_of(copy), (DerivedType{7, 10}));
  EXPECT_EQ(type_of(result), (DerivedType{7, 10}));
}

TEST_F(TypeDerivation, TemporariesAreNumberedFromTheCounter) {
  std::int32_t status = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
  // Both calls draw on the one counter in the CCB, so the second name shows that the first call
  // advanced it.
  spgtv3_c(&status, &pool_, ccb_, &a);
  spgtv3_c(&status, &pool_, ccb_, &b);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(testing::symbol_name(&pool_, a), "_1");
  EXPECT_EQ(testing::symbol_name(&pool_, b), "_2");
  EXPECT_EQ(type_of(b).code, 39);
}

// A marker met just before an operation takes its type from the other operand.
TEST_F(TypeDerivation, APendingMarkerIsTypedByItsOperation) {
  struct Case {
    const char* what;
    std::int32_t kind;
    const char* other;
    DerivedType marker;
    std::vector<std::int32_t> diagnostics;
  };
  // Code 40 with length 0 is a marker still untyped. Beside a string it takes length 5000, not the
  // 10 of s. Beside a DATE the operator decides: two dates can be subtracted, so ? - d types it as
  // DATE, but they cannot be added, so ? + d leaves it untyped with a diagnostic.
  const std::vector<Case> cases = {
      {"? + n", 124, "n", {7, 10}, {}},
      {"? || s", 19, "s", {5, 5000}, {}},
      {"? + s: a string under arithmetic stays untyped", 124, "s", {40, 0}, {-12756}},
      {"? - d", 126, "d", {12, 8}, {}},
      {"? + d", 124, "d", {40, 0}, {-12756}},
  };
  for (const Case& c : cases) {
    const std::int32_t m = marker();
    const std::int32_t left = reference_node(&status_, &pool_, ccb_, m, 0);
    std::int32_t reference = 0;
    spgpa3_c(&pool_, left, attribute::reference, &reference);
    set(ccb_, ccb::pending_marker, reference);
    // Diagnostics pile up across the cases, so the count before the call marks where this case's
    // own begin.
    const std::size_t before = diagnostic_entries().size();
    spdmt3_c(&pool_, ccb_, op(c.kind, left, v(c.other)));
    EXPECT_EQ(type_of(m), c.marker) << c.what;
    std::vector<std::int32_t> added;
    for (std::size_t i = before; i < diagnostic_entries().size(); ++i) added.push_back(diagnostic_entries()[i].first);
    EXPECT_EQ(added, c.diagnostics) << c.what;
    // The word is cleared even when the marker stayed untyped, so that it is not still pending at
    // the next operation.
    EXPECT_EQ(get(ccb_, ccb::pending_marker), 0) << c.what;
  }
}

}  // namespace
}  // namespace tavik::psm
