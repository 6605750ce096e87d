// Moves, conversions, arithmetic and session values, run as small programs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/records/request_layout.h"
#include "types/decimal/decimal_text.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;
using testing::number_at;
using testing::put_number;

// Values of the tests sit from byte 400 on, clear of the result vector.
constexpr std::int32_t a_off = 400, b_off = 440, c_off = 480, d_off = 520;

// Each move names the target offset and length first, then the source. MVC pads a three-character
// source to five with blanks, MVP with zero bytes, and both carry the indicator byte along.
TEST(Moves, CopyPadAndFill) {
  MaeRun run;
  Assembler a;
  a.add("MVC", {a_off, 5, c_off, 3});
  a.add("MVP", {b_off, 5, c_off, 3});
  a.add("MVC", {d_off, 2, d_off + 20, 2});  // a NULL source
  // MVB takes a bare byte count and knows no indicator, so starting at c_off + 1 skips the
  // source's indicator and copies "xy".
  a.add("MVB", {d_off + 10, c_off + 1, 2});
  a.add("SNV", {d_off + 30, 3});
  a.add("END", {0});
  run.load(a);
  run.put_text(c_off, "xyz");
  run.bytes()[d_off + 20] = indicator_null;
  run.run();
  ASSERT_EQ(run.status(rvec::action), action::end);
  EXPECT_EQ(run.text_at(a_off, 6), std::string_view("\0xyz  ", 6));
  EXPECT_EQ(run.text_at(b_off, 6), std::string_view("\0xyz\0\0", 6));
  EXPECT_EQ(run.bytes()[d_off], indicator_null);
  EXPECT_EQ(run.text_at(d_off + 10, 2), "xy");
  // Reading one byte more than the three SNV was told to fill shows that it stops there. The
  // explicit view length is needed because a plain literal would end at the zero byte.
  EXPECT_EQ(run.text_at(d_off + 30, 4), std::string_view("\xFF\xFF\xFF\0", 4));
}

// Three characters go into a place of two. MTC accepts the cut of a blank but reports the cut of
// the "c" in "abc", while MCW warns even when a blank is cut. In either case the two characters
// that fit are already stored, and a NULL source passes through as NULL without a status.
TEST(Moves, CheckedAssignments) {
  struct Case {
    const char* mnemonic;
    const char* source;  // nullptr: NULL
    std::int32_t rcode, action;
    std::string_view target;
  };
  const Case cases[] = {
      {"MTC", "ab ", 0, action::end, std::string_view("\0ab", 3)},
      {"MTC", "abc", err::string_truncated, action::error, std::string_view("\0ab", 3)},
      {"MTC", nullptr, 0, action::end, "\xFF\xFF\xFF"},
      {"MCW", "ab ", err::warning_truncated, action::error, std::string_view("\0ab", 3)},
      {"MCW", nullptr, 0, action::end, "\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    const std::int32_t at = a.add(c.mnemonic, {a_off, 2, b_off, 3});
    a.add("END", {0});
    run.load(a);
    if (c.source != nullptr) {
      run.put_text(b_off, c.source);
    } else {
      run.bytes()[b_off] = indicator_null;
    }
    const std::int32_t resume = run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode) << c.mnemonic << " " << (c.source ? c.source : "NULL");
    EXPECT_EQ(run.status(rvec::action), c.action) << c.mnemonic;
    EXPECT_EQ(run.text_at(a_off, 3), c.target) << c.mnemonic;
    // A warning resumes after the instruction, an error at it.
    if (c.rcode == err::warning_truncated) {
      // The instruction takes five words, its code and four operands, so at + 5 is the next
      // instruction.
      EXPECT_EQ(resume, at + 5);
    } else if (c.rcode == err::string_truncated) {
      EXPECT_EQ(resume, at);
    }
  }
}

// A NULL moved into a longer place fills the whole place with the NULL byte, whichever move
// carries it, as the place's own NULLs are: rows are told apart by their bytes where
// duplicates are removed and groups formed, so blank or zero padding behind a NULL would
// keep it apart from the other NULLs. The byte behind the place stays as it was.
TEST(Moves, ANullMovedIntoALongerPlaceIsAllNullBytes) {
  constexpr std::int32_t source_length = 2, target_length = 5;
  struct Case {
    const char* mnemonic;
    std::int32_t target_bytes;
  };
  // Lengths count characters while the checks count bytes. MUC's target has three bytes per
  // character, so five characters and the indicator take 16 bytes, against 6 for the other moves.
  for (const Case& c : {Case{"MVC", target_length + 1}, Case{"MVP", target_length + 1},
                        Case{"MTC", target_length + 1}, Case{"MUC", 3 * target_length + 1}}) {
    MaeRun run;
    Assembler a;
    a.add(c.mnemonic, {a_off, target_length, b_off, source_length});
    a.add("END", {0});
    run.load(a);
    // Seven bytes cover the source even at three bytes per character. They are set for every
    // mnemonic, so the single-byte moves simply find more 0xFF bytes than they need.
    std::memset(run.bytes() + b_off, indicator_null, 3 * source_length + 1);
    // The fill reaches one byte past the target. That last 'g' is the guard that must survive, and
    // the others make any target byte the move leaves out visible.
    std::memset(run.bytes() + a_off, 'g', static_cast<std::size_t>(c.target_bytes) + 1);
    run.run();
    ASSERT_EQ(run.status(rvec::action), action::end) << c.mnemonic;
    EXPECT_EQ(run.text_at(a_off, c.target_bytes),
              std::string(static_cast<std::size_t>(c.target_bytes), '\xFF'))
        << c.mnemonic;
    EXPECT_EQ(run.bytes()[a_off + c.target_bytes], 'g') << c.mnemonic;
  }
}

// A target length below 0 (a damaged program) holds no character: every source character
// is cut, and only blanks may be.
TEST(Moves, CheckedAssignmentIntoANegativeLength) {
  // Written as a subtraction because 2147483648 alone does not fit a 32-bit int. With this length
  // a 32-bit "source minus target" would overflow, as 3 + 2147483648 is 2147483651, so the cut has
  // to be worked out without it.
  constexpr std::int32_t smallest = -2147483647 - 1;
  struct Case {
    std::int32_t dn;
    const char* source;
    std::int32_t rcode;
  };
  for (const Case& c : {Case{-5, "abc", err::string_truncated}, Case{-5, "   ", 0}, Case{smallest, "   ", 0},
                        Case{smallest, "ab ", err::string_truncated}}) {
    MaeRun run;
    Assembler a;
    a.add("MTC", {a_off, c.dn, c_off, 3});
    a.add("END", {0});
    run.load(a);
    run.put_text(c_off, c.source);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode) << c.dn << " '" << c.source << "'";
  }
}

TEST(Moves, NumbersMoveBetweenPrecisions) {
  MaeRun run;
  Assembler a;
  // 1234.567 goes into a precision of 4, which the whole part fills completely, so .567 has to go.
  // The move to precision 10 has room for all seven digits.
  a.add("MVN", {b_off, 4, a_off, 8});
  a.add("MVN", {c_off, 10, a_off, 8});
  a.add("END", {0});
  run.load(a);
  // The descriptor gives byte offset, precision and scale. The three decimals are stated here
  // because the text is converted by a direct call, outside the program.
  const std::int32_t desc[3] = {a_off, 8, 3};
  const char* text = "1234.567";
  std::int32_t status = 0;
  mdrcxc_c(&status, run.bytes(), desc, reinterpret_cast<const std::uint8_t*>(text), 0, 8);
  ASSERT_EQ(status, 0);
  run.run();
  EXPECT_EQ(run.status(rvec::action), action::end);  // the fraction digits lost do not stop it
  EXPECT_EQ(number_at(run.data(), b_off, 4), 1234);
  std::int32_t whole = 0;
  const std::int32_t wide[3] = {c_off, 10, 3};
  // Conversion to a word yields the whole part only, so this check does not show whether the
  // decimals were kept in the wide copy.
  mdrcix(&status, &whole, run.bytes(), wide);
  EXPECT_EQ(whole, 1234);
}

// The operands are the mode, then offset and precision of both numbers, and the result lands at
// the first offset. A status n of the decimal routines is reported as decimal_band + n. 99 + 2 =
// 101 needs three digits where two exist, which gives status -1, and division by zero gives -4.
TEST(Arithmetic, ResultsReplaceTheFirstOperandAndErrorsStop) {
  struct Case {
    const char* mnemonic;
    std::int32_t mode, a, b, precision;
    std::int32_t result, rcode;
  };
  const Case cases[] = {
      {"ADD", 1, 7, 5, 5, 12, 0},   {"SUB", 1, 7, 5, 5, 2, 0},
      {"MUL", 1, 7, 5, 5, 35, 0},   {"DIV", 2, 10, 5, 5, 2, 0},
      {"ADD", 2, 99, 2, 2, 0, err::decimal_band - 1},  // a digit lost, reported in mode 2
      {"DIV", 1, 7, 0, 5, 0, err::decimal_band - 4},   // division by zero
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    a.add(c.mnemonic, {c.mode, a_off, c.precision, b_off, c.precision});
    a.add("END", {0});
    run.load(a);
    put_number(run.data(), a_off, c.precision, c.a);
    put_number(run.data(), b_off, c.precision, c.b);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode) << c.mnemonic << " " << c.a << " " << c.b;
    // The result column of the failing cases is only a filler. What the first operand holds after
    // an error is not checked.
    if (c.rcode == 0) {
      EXPECT_EQ(number_at(run.data(), a_off, c.precision), c.result) << c.mnemonic;
    }
  }
}

TEST(Conversions, WordsNumbersConstantsAndLengthPrefixes) {
  MaeRun run;
  constexpr std::int32_t constant_word = 300;  // constant area from byte 1196
  Assembler a;
  a.add("CIN", {a_off, 10, 150});
  a.add("CNI", {151, a_off, 10});
  // The 4 is a byte offset into the constant area and the 3 a byte count. The copy is raw, so
  // "KEY" starts at c_off itself with no indicator before it.
  a.add("MV2", {c_off, 4, 3});
  a.add("CVI", {d_off, -1});
  // A length prefix is an indicator byte and two bytes with the high one first: 258 = 1 * 256 + 2
  // becomes 00 01 02. The -1 of the instruction before stands for NULL and gives three 0xFF bytes.
  a.add("CVI", {d_off + 3, 258});
  a.add("SIC");
  a.add("SIC");
  a.add("END", {0});
  run.load(a, constant_word);
  // Operands 150 and 151 are zero-based indexes into the data words, bytes 600 to 607, whereas
  // constant_word counts from one, hence the "- 1" in the next line.
  run.data()[150] = -123456;
  std::memcpy(run.bytes() + 4 * (constant_word - 1) + 4, "KEY", 3);
  run.run();
  ASSERT_EQ(run.status(rvec::action), action::end);
  EXPECT_EQ(number_at(run.data(), a_off, 10), -123456);
  EXPECT_EQ(run.data()[151], -123456);
  EXPECT_EQ(run.text_at(c_off, 3), "KEY");
  EXPECT_EQ(run.text_at(d_off, 6), std::string_view("\xFF\xFF\xFF\0\x01\x02", 6));
  EXPECT_EQ(run.status(rvec::counter), 2);
}

TEST(SessionValues, RandomNumbersFollowTheMinimalStandardGenerator) {
  EXPECT_EQ(minimal_standard_next(1), 16807);
  EXPECT_EQ(minimal_standard_next(16807), 282475249);
  // The product is about 3.6 * 10^13, far beyond 32 bits, so this case fails if the step is
  // computed in a plain 32-bit word. The two cases above stay below the modulus and would not
  // notice.
  EXPECT_EQ(minimal_standard_next(2147483646), 2147466840);  // 16807 * (m - 1) mod m = m - 16807

  MaeRun run;
  Assembler a;
  a.add("RAN", {a_off, 10});
  a.add("RAN", {b_off, 10});
  a.add("END", {0});
  run.load(a);
  // The seed is kept in the user record. Each RAN replaces it with the number it delivers, so the
  // second RAN continues from 16807 and the last number remains as the seed.
  run.records().usr(usr::seed) = 1;
  run.run();
  EXPECT_EQ(number_at(run.data(), a_off, 10), 16807);
  EXPECT_EQ(number_at(run.data(), b_off, 10), 282475249);
  EXPECT_EQ(run.records().usr(usr::seed), 282475249);
}

TEST(SessionValues, SeedsAreSetFromNumbers) {
  struct Case {
    std::int32_t value;  // kNull: a NULL number
    std::int32_t seed;
  };
  constexpr std::int32_t kNull = -1;
  // Usable seeds run from 1 to 2147483646. Both 0 and the modulus 2147483647 would make the
  // generator return 0 forever, so they are replaced by values inside the range. A NULL leaves the
  // old seed 99 in place.
  for (const Case& c : {Case{0, 2147483645}, Case{2147483647, 2147483646}, Case{42, 42}, Case{kNull, 99}}) {
    MaeRun run;
    Assembler a;
    a.add("RAS", {a_off, 10});
    a.add("END", {0});
    run.load(a);
    run.records().usr(usr::seed) = 99;
    if (c.value == kNull) {
      std::memset(run.bytes() + a_off, 0xFF, 7);
    } else {
      put_number(run.data(), a_off, 10, c.value);
    }
    run.run();
    EXPECT_EQ(run.status(rvec::action), action::end);
    EXPECT_EQ(run.records().usr(usr::seed), c.seed) << c.value;
  }
}

TEST(SessionValues, UserNamesAndTheirLengths) {
  struct Case {
    std::int32_t item;
    const char* login;
    const char* expected;  // nullptr: the value and its length are NULL
    std::int32_t length;
  };
  // Item 1 reads the current user and item 2 the connected identifier, while item 3 gives an empty
  // value. Item 4 gives the login name, but NULL when it equals the connected identifier, as
  // "carol" does.
  const Case cases[] = {
      {1, "alice", "bob", 3}, {2, "alice", "carol", 5}, {3, "alice", "", 0},
      {4, "alice", "alice", 5}, {4, "carol", nullptr, 0},
  };
  constexpr std::int32_t length_field = 700;  // three digits for a maximum of 128
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    a.add("UOP", {c.item, a_off, 128, length_field});
    a.add("END", {0});
    run.load(a);
    auto& r = run.records();
    r.usr(usr::current_user_length) = 3;
    std::memcpy(&r.usr(usr::current_user), "bob", 3);
    r.usr(usr::current_connected_ident_length) = 5;
    // Names lie as characters across consecutive words of the record. "carol" runs into a second
    // word, and the separate length field says how many bytes count.
    std::memcpy(&r.usr(usr::current_connected_ident), "carol", 5);
    run.set_user_name(c.login);
    // 129 bytes are the indicator and the 128 characters. The stars make a missing blank or NULL
    // byte show up in the comparison.
    std::memset(run.bytes() + a_off, '*', 129);
    run.run();
    EXPECT_EQ(run.status(rvec::action), action::end) << c.item;
    if (c.expected == nullptr) {
      EXPECT_EQ(run.text_at(a_off, 129), std::string(129, '\xFF'));
      EXPECT_EQ(run.bytes()[length_field], 0xFF);
      continue;
    }
    std::string value(1, '\0');
    value += c.expected;
    // For the empty value only the indicator is compared, so nothing is claimed about the bytes
    // behind it.
    if (c.item != 3) value.resize(129, ' ');
    EXPECT_EQ(run.text_at(a_off, static_cast<std::int32_t>(value.size())), value) << c.item;
    EXPECT_EQ(number_at(run.data(), length_field, 3), c.length) << c.item;
  }
}

TEST(SessionValues, SessionUserAndSimulatedTime) {
  MaeRun run;
  Assembler a;
  a.add("SUN", {a_off, 8});
  a.add("SDT", {b_off, 18});
  a.add("END", {0});
  run.load(a);
  run.set_user_name("alice");
  run.records().usr(usr::simulation_mode) = 1;
  std::memcpy(&run.records().usr(usr::simulation_time), "2024010203040506", 16);
  // An arbitrary marker, neither zero nor the NULL byte, proves that SDT leaves the indicator
  // alone.
  run.bytes()[b_off] = 0x77;
  run.run();
  EXPECT_EQ(run.text_at(a_off, 9), std::string_view("\0alice   ", 9));
  // The 16 stored digits are extended with zeros to the 18 asked for. The literal is split because
  // a hex escape would otherwise swallow the digits that follow it.
  EXPECT_EQ(run.text_at(b_off, 19), "\x77" "202401020304050600");  // the indicator is not written
  // Reading the simulated time also advances the stored one by one in its last digit, after the
  // old value was delivered: ...0506 becomes ...0507.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&run.records().usr(usr::simulation_time)), 16),
            "2024010203040507");
}

TEST(Datetimes, DigitTextsAndArithmetic) {
  constexpr std::int32_t date = 1, day_time_add = 2, day_time_subtract = 4, date_diff_seconds = 2;
  MaeRun run;
  Assembler a;
  a.add("DTC", {date, a_off, 8, c_off, 15});       // 14 digits after the indicator
  a.add("DTA", {day_time_add, a_off, 8, b_off, 10});
  // The subtractions work in place, so they run on a copy and a_off keeps the later date for DTD.
  a.add("MVN", {d_off, 8, a_off, 8});
  a.add("DTA", {day_time_subtract, d_off, 8, b_off, 10});
  a.add("DTA", {day_time_subtract, d_off, 8, b_off, 10});
  a.add("DTD", {date_diff_seconds, d_off + 20, 10, 0, a_off, 8, d_off, 8});  // first minus second
  a.add("END", {0});
  run.load(a);
  run.put_text(c_off, "20240131235959");
  // 86400 seconds are one day. Adding it takes 20240131 over the month's end to 20240201, and
  // subtracting it twice from the copy gives 20240130, two days or 172800 seconds apart.
  put_number(run.data(), b_off, 10, 86400);
  run.run();
  ASSERT_EQ(run.status(rvec::action), action::end) << run.status(rvec::rcode);
  EXPECT_EQ(number_at(run.data(), a_off, 8), 20240201);
  EXPECT_EQ(number_at(run.data(), d_off, 8), 20240130);
  EXPECT_EQ(number_at(run.data(), d_off + 20, 10), 2 * 86400);
}

TEST(Datetimes, StatusesStopInTheirBands) {
  struct Case {
    const char* mnemonic;
    // An initializer_list does not own its elements. They live as long as the cases array that is
    // initialised with them, so a Case must not outlive that array.
    std::initializer_list<std::int32_t> operands;
    std::int32_t rcode;
  };
  const Case cases[] = {
      {"DTC", {1, a_off, 8, c_off, 14}, -10325},  // 13 characters
      {"DTC", {1, a_off, 8, c_off, 0}, -10325},
      {"DTC", {1, a_off, 8, c_off, -2147483647 - 1}, -10325},
      {"DTT", {a_off, 8, 8, 0, 1}, -10325},       // a DATE has no qualifier to recast
      {"DTT", {a_off, 8, 2, 0, 8}, -10332},       // minutes that no longer fit two digits
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    a.add(c.mnemonic, c.operands);
    a.add("END", {0});
    run.load(a);
    run.put_text(c_off, "2024013123595");
    // The DTT cases work on this date in place. For the DTC cases the same field is the target,
    // and their input is the 13-digit text.
    put_number(run.data(), a_off, 8, 20240131);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::action), action::error);
  }
}

}  // namespace
}  // namespace tavik::exec
