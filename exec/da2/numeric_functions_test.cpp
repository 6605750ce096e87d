// Numeric function handlers, run as one-instruction programs over a table of cases.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "exec/da2/function_test_support.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::Decimal;
using testing::MaeRun;

// Values of the tests sit from byte 400 on, clear of the result vector.
constexpr std::int32_t a_off = 400, b_off = 440, c_off = 480;
constexpr std::int32_t p = 7;  // the precision of every operand

struct Case {
  std::string_view mnemonic;
  std::vector<std::int32_t> operands;
  Decimal a, b, c;                // the values at a_off, b_off, c_off (precision p)
  std::int32_t rcode;             // 0: the program ends normally
  Decimal result;                 // expected at a_off unless an error stopped the run
};

TEST(NumericFunctions, ComputeInPlaceAndStopOnErrors) {
  const Decimal null = Decimal::null();
  const Case cases[] = {
      // MOD keeps the dividend's sign; a NULL operand is a NULL result.
      {"MOD", {a_off, p, b_off, p}, {"-7"}, {"3"}, {}, 0, {"-1"}},
      {"MOD", {a_off, p, b_off, p}, {"7.5"}, {"2"}, {}, 0, {"1.5"}},
      {"MOD", {a_off, p, b_off, p}, {"7"}, {"0"}, {}, -10304, null},
      {"MOD", {a_off, p, b_off, p}, null, {"3"}, {}, 0, null},
      // NFC: 21 CEILING, 22 FLOOR, 23 ABS, 24 SIGN.
      {"NFC", {21, a_off, p}, {"-1.5"}, {}, {}, 0, {"-1"}},
      {"NFC", {22, a_off, p}, {"-1.5"}, {}, {}, 0, {"-2"}},
      {"NFC", {23, a_off, p}, {"-2.25"}, {}, {}, 0, {"2.25"}},
      {"NFC", {24, a_off, p}, {"-0.5"}, {}, {}, 0, {"-1"}},
      {"NFC", {24, a_off, p}, {"0"}, {}, {}, 0, {"0"}},
      {"NFC", {24, a_off, p}, {"12"}, {}, {}, 0, {"1"}},
      {"NFC", {24, a_off, p}, null, {}, {}, 0, null},
      {"NFC", {25, a_off, p}, {"1"}, {}, {}, -10305, {"1"}},
      // TRN: digits dropped are no error; a value too large for the precision is.
      {"TRN", {a_off, p, 3, 0}, {"9.99"}, {}, {}, 0, {"9"}},
      {"TRN", {a_off, p, 3, 1}, {"-12.34"}, {}, {}, 0, {"-12.3"}},
      {"TRN", {a_off, p, 3, 2}, {"123.45"}, {}, {}, -10312, {}},
      // TRU: ROUND to decimal places (option 3) or cut (option 4); NULL decimals: NULL.
      {"TRU", {3, a_off, p, p, b_off, p}, {"2.345"}, {"2"}, {}, 0, {"2.35"}},
      {"TRU", {4, a_off, p, p, b_off, p}, {"2.345"}, {"2"}, {}, 0, {"2.34"}},
      {"TRU", {3, a_off, p, p, b_off, p}, {"2.345"}, null, {}, 0, null},
      // TRG and TRT through doubles: 11 SQRT, 7 LN, 32 POWER.
      {"TRG", {11, a_off, p, b_off, p}, {}, {"16"}, {}, 0, {"4"}},
      {"TRG", {11, a_off, p, b_off, p}, {}, {"-1"}, {}, -10306, {}},
      {"TRG", {7, a_off, p, b_off, p}, {}, {"0"}, {}, -10306, {}},
      {"TRG", {11, a_off, p, b_off, p}, {"5"}, null, {}, 0, null},
      {"TRT", {32, a_off, p, b_off, p, c_off, p}, {}, {"2"}, {"10"}, 0, {"1024"}},
      // Sign change, steps of one and zero.
      {"SRS", {a_off, p}, {"5.5"}, {}, {}, 0, {"-5.5"}},
      {"SIV", {a_off, p}, {"41"}, {}, {}, 0, {"42"}},
      {"SIV", {a_off, p}, {"9999999"}, {}, {}, 0, {"10000000"}},
      // In place on the digits (a carry through nines, a fraction kept), and the values the
      // general addition takes: zero and negatives.
      {"SIV", {a_off, p}, {"1299"}, {}, {}, 0, {"1300"}},
      {"SIV", {a_off, p}, {"908.25"}, {}, {}, 0, {"909.25"}},
      {"SIV", {a_off, p}, {"0.5"}, {}, {}, 0, {"1.5"}},
      {"SIV", {a_off, p}, {"0"}, {}, {}, 0, {"1"}},
      {"SIV", {a_off, p}, {"-1"}, {}, {}, 0, {"0"}},
      {"SIV", {a_off, p}, {"-100"}, {}, {}, 0, {"-99"}},
      {"SIV", {a_off, p}, {"10000000000"}, {}, {}, -10301, {}},  // a digit the precision cannot keep
      {"SDV", {a_off, p}, {"0"}, {}, {}, 0, {"-1"}},
      {"SZV", {a_off, p}, {"8"}, {}, {}, 0, {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::describe(c.mnemonic, c.operands));
    MaeRun run;
    Assembler program;
    testing::add_instruction(program, c.mnemonic, c.operands);
    program.add("END", {0});
    run.load(program);
    c.a.put(run.bytes(), a_off, p);
    c.b.put(run.bytes(), b_off, p);
    c.c.put(run.bytes(), c_off, p);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode);
    if (c.rcode == 0 || c.result.given()) c.result.expect_at(run.bytes(), a_off, p);
  }
}

}  // namespace
}  // namespace tavik::exec
