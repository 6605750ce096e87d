// Character string functions: SUBSTRING, overlay, REPEAT, RIGHT, CHAR_LENGTH, ASCII, CHAR,
// SOUNDEX, hexadecimal text, byte transformations and the kernel's conversions.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_test_support.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::exec {
namespace {

using testing::Outcome;
using testing::StringArea;
using testing::StringHandler;

// Result, source and insertion values (varying, maximum 20 or 10) and two numbers.
constexpr std::int32_t res = 100, res_lf = 90, res_max = 20;
// Source, insertion and numbers lie far enough apart that no value reaches into another.
constexpr std::int32_t src = 200, src_lf = 190, src_max = 20;
constexpr std::int32_t ins = 400, ins_lf = 390, ins_max = 10;
constexpr std::int32_t n1 = 300, n2 = 310, prec = 5;
// The offset -1 at the length operand tells SUS to run to the end of the source.
constexpr std::int32_t no_length = -1;

constexpr std::int32_t truncated = -10311;

// The result text, "NULL" or the error.
std::string result_of(StringArea& a, const Outcome& o, std::int32_t max = res_max) {
  if (o.code != 0) return "error " + std::to_string(o.code);
  // Success must also have moved the program on; a handler that returned 0 without a step would
  // stay at its instruction.
  EXPECT_GT(o.moved, 0);
  if (a.is_null(res)) return "NULL";
  return a.text(res, max, res_lf);
}

TEST(StringFunctions, Substring) {
  struct Case {
    const char* source;
    std::int32_t start;
    std::optional<std::int32_t> length;
    std::string expected;
  };
  // The rows follow the range from start to start plus length: from 0 with length 2 covers
  // positions 0 and 1, so one character is left; from -1 with length 1 ends before the value. A
  // start past the end is empty and not an error, and a negative length is the one failure.
  const Case cases[] = {
      {"abc", 0, 2, "a"},           {"abc", 5, std::nullopt, ""}, {"abc", -1, 1, ""},
      {"abc", 2, 10, "bc"},         {"abcde", 2, std::nullopt, "bcde"},
      {"abc", 1, -1, "error -10313"},
  };
  for (const Case& c : cases) {
    StringArea a;
    a.put(src, src_max, src_lf, c.source);
    // Leftovers from an earlier value, so that the blank fill checked below must come from the
    // handler.
    a.put(res, res_max, res_lf, "garbage");
    a.put_number(n1, prec, c.start);
    if (c.length) a.put_number(n2, prec, *c.length);
    const Outcome o = a.run(dasus2, "SUS", {res, res_max, res_lf, src, src_max, src_lf, n1, prec,
                                            c.length ? n2 : no_length, prec});
    EXPECT_EQ(result_of(a, o), c.expected) << c.source << " from " << c.start;
    if (o.code == 0) {
      // Read without its length field, the result shows all 20 characters, including the blanks
      // after the text.
      EXPECT_EQ(a.text(res, res_max, -1), c.expected + std::string(res_max - c.expected.size(), ' '));
    }
  }
  // A NULL start gives a NULL result and marks its length field.
  StringArea a;
  a.put(src, src_max, src_lf, "abc");
  a.put_null(n1);
  // The step is 11 words, the code and ten operands, for a NULL result just as for a normal one.
  EXPECT_EQ(a.run(dasus2, "SUS", {res, res_max, res_lf, src, src_max, src_lf, n1, prec, no_length, prec}).moved, 11);
  EXPECT_TRUE(a.is_null(res));
  EXPECT_TRUE(a.is_null(res_lf));
}

TEST(StringFunctions, OverlayRepeatAndRight) {
  StringArea a;
  // The area is shared by the calls, so a call starts on the result of the one before; the
  // operands are written anew each time.
  auto overlay = [&](const char* source, std::int32_t start, std::int32_t length, const char* insertion,
                     std::int32_t max = res_max) {
    a.put(src, src_max, src_lf, source);
    a.put(ins, ins_max, ins_lf, insertion);
    a.put_number(n1, prec, start);
    a.put_number(n2, prec, length);
    return result_of(a, a.run(dapst2, "PST", {res, max, res_lf, src, src_max, src_lf, n1, prec, n2, prec, ins,
                                              ins_max, ins_lf}), max);
  };
  // Characters 2 to 4 are replaced: "a" stays in front and "ef" from position 5 behind.
  EXPECT_EQ(overlay("abcdef", 2, 3, "XY"), "aXYef");
  EXPECT_EQ(overlay("abcdef", 4, -2, "XY"), "abXYef");  // the stretch ends at the start
  // A start past the end appends the insertion and leaves no gap.
  EXPECT_EQ(overlay("abc", 9, 1, "XY"), "abcXY");
  // "a", "XY" and "cdef" make seven characters for a result of five. The overlay reports -10305
  // for this, not the -10311 of SUBSTRING and REPEAT.
  EXPECT_EQ(overlay("abcdef", 2, 1, "XY", 5), "error -10305");
  // A stretch that reaches past every 32-bit position leaves no tail.
  constexpr std::int32_t wide_start = 320, wide_length = 330, wide_prec = 10;
  // Source and insertion are still "abcdef" and "XY" from the call before. Start plus length is
  // 2147483648, one more than 32 bits hold; a wrapped sum would bring the tail back. The precision
  // of 10 is needed for the ten digits of the length.
  a.put_number(wide_start, wide_prec, 1);
  a.put_number(wide_length, wide_prec, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(result_of(a, a.run(dapst2, "PST", {res, res_max, res_lf, src, src_max, src_lf, wide_start, wide_prec,
                                              wide_length, wide_prec, ins, ins_max, ins_lf})),
            "XY");

  auto counted = [&](StringHandler* handler, const char* mnemonic, const char* source, std::int32_t count,
                     std::int32_t max = res_max) {
    a.put(src, src_max, src_lf, source);
    a.put_number(n1, prec, count);
    return result_of(a, a.run(handler, mnemonic, {res, max, res_lf, src, src_max, src_lf, n1, prec}), max);
  };
  EXPECT_EQ(counted(darep2, "REP", "ab", 3), "ababab");
  // Zero copies are the empty string, while a negative count gives NULL.
  EXPECT_EQ(counted(darep2, "REP", "ab", 0), "");
  EXPECT_EQ(counted(darep2, "REP", "ab", -1), "NULL");
  // 11 copies of two characters are 22, over the maximum of 20; ten would just fit.
  EXPECT_EQ(counted(darep2, "REP", "ab", 11), "error -10311");
  EXPECT_EQ(counted(datal2, "TAL", "abcde", 2), "de");
  // A count above the length is cut to it and is no error.
  EXPECT_EQ(counted(datal2, "TAL", "abcde", 10), "abcde");
  EXPECT_EQ(counted(datal2, "TAL", "abcde", -1), "NULL");
  // A result too small for what RIGHT keeps stops instead of being written past.
  EXPECT_EQ(counted(datal2, "TAL", "abcde", 4, 3), "error -10311");
  // The empty string repeated the largest count is the empty string, without a step per copy.
  constexpr std::int32_t large = 320, large_prec = 10;
  a.put(src, src_max, src_lf, "");
  a.put_number(large, large_prec, std::numeric_limits<std::int32_t>::max());
  // Zero characters times the largest count is still zero, so the check against the maximum passes
  // and the result is empty.
  EXPECT_EQ(result_of(a, a.run(darep2, "REP", {res, res_max, res_lf, src, src_max, src_lf, large, large_prec})), "");
}

// Operands a program can give at the data area's end: a result of no characters, a negative
// length. Nothing is read or written past the values (the area ends after byte `last`).
TEST(StringFunctions, StayInsideValuesAtTheAreaEnd) {
  // 64 words are 256 bytes, so `last` is 255. A value placed there has room for its indicator byte
  // and for no text.
  constexpr std::int32_t words = 64, last = 4 * words - 1, number = 100, cast = 140, text = 120;
  StringArea a(words);
  a.put_number(number, prec, 65);
  a.put(text, 4, -1, "abcd");
  // 65 is a valid code, so the handler gets as far as the room in the result and must stop there.
  EXPECT_EQ(a.run(dachr2, "CHR", {last, 0, -1, number, prec}).code, truncated);
  EXPECT_EQ(a.run(daufi2, "UFI", {last, 0, -1, number, prec}).code, truncated);
  EXPECT_EQ(a.run(daccn2, "CCN", {cast, prec, 0, last, -10}).code, -10312);  // no text: a bad length
  EXPECT_EQ(a.run(dacoc2, "COC", {5, 0, last, -2, text, 4, 0}).code, 0);      // SOUNDEX into no characters
  // The result length -2 counts as 0, which leaves the indicator byte alone to be written; 0 marks
  // a value that is present.
  EXPECT_EQ(a.bytes()[last], 0);
}

TEST(StringFunctions, LengthsAndCodes) {
  StringArea a;
  a.put(src, src_max, src_lf, "ab  ");
  EXPECT_EQ(a.run(dachl2, "CHL", {n1, prec, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.number(n1, prec), 4);  // trailing blanks count
  // Without a length field the length is the declared 6, although only two characters were put in.
  a.put(src, 6, -1, "ab");
  EXPECT_EQ(a.run(dachl2, "CHL", {n1, prec, src, 6, -1}).code, 0);
  EXPECT_EQ(a.number(n1, prec), 6);

  a.put(src, src_max, src_lf, "");
  EXPECT_EQ(a.run(daasc2, "ASC", {n1, prec, src, src_max, src_lf}).code, 0);
  // An empty string has no first character, so the result is NULL, shown by the indicator byte
  // 0xFF.
  EXPECT_EQ(a.bytes()[n1], 0xFF);
  a.put(src, src_max, src_lf, "Ab");
  EXPECT_EQ(a.run(daasc2, "ASC", {n1, prec, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.number(n1, prec), 65);

  // The nearest codes on either side of 0 to 255. They give NULL with code 0, and the length field
  // is marked too.
  for (const std::int32_t code : {256, -1}) {
    a.put_number(n1, prec, code);
    EXPECT_EQ(a.run(dachr2, "CHR", {res, res_max, res_lf, n1, prec}).code, 0);
    EXPECT_TRUE(a.is_null(res)) << code;
    EXPECT_TRUE(a.is_null(res_lf)) << code;
  }
  a.put_number(n1, prec, 65);
  EXPECT_EQ(result_of(a, a.run(dachr2, "CHR", {res, res_max, res_lf, n1, prec})), "A");
}

TEST(StringFunctions, HexadecimalText) {
  StringArea a;
  a.put(src, src_max, src_lf, "\x0A\xFF");
  // The length comes out as twice that of the source, and the leading zero of 0A is kept.
  EXPECT_EQ(result_of(a, a.run(datch2, "TCH", {1, res, res_max, res_lf, src, src_max, src_lf})), "0AFF");
  // And back.
  a.put(src, src_max, src_lf, "0AFF");
  EXPECT_EQ(result_of(a, a.run(dathc2, "THC", {1, res, res_max, res_lf, src, src_max, src_lf})), "\x0A\xFF");
  // An odd number of digits, lower-case digits, and a character that is no digit: all three are
  // refused with the same code.
  for (const char* bad : {"0AF", "0aff", "0G"}) {
    a.put(src, src_max, src_lf, bad);
    EXPECT_EQ(a.run(dathc2, "THC", {1, res, res_max, res_lf, src, src_max, src_lf}).code, truncated) << bad;
  }
  a.put(src, src_max, src_lf, "abc");
  // Three bytes need six digits, one more than the result of five holds.
  EXPECT_EQ(a.run(datch2, "TCH", {1, res, 5, res_lf, src, src_max, src_lf}).code, truncated);
}

TEST(StringFunctions, SoundexTransformsAndConversions) {
  StringArea a;
  a.put(src, src_max, src_lf, "Schmidt");
  // Six characters and the terminating zero byte the routine writes.
  std::array<std::uint8_t, 7> code{};
  // The expected code comes from the routine itself, so this tests how the handlers call it and
  // store its answer, not the SOUNDEX rules.
  mcsnx2_c(code.data(), 0, a.bytes(), src + 1, 7);
  EXPECT_EQ(result_of(a, a.run(dasnx2, "SNX", {res, res_max, res_lf, src, src_max, src_lf})),
            std::string(reinterpret_cast<const char*>(code.data()), 6));
  // Only the length field is made NULL; the value's own indicator still says that it is present.
  a.bytes()[src_lf] = 0xFF;  // a NULL length field makes the source NULL
  a.run(dasnx2, "SNX", {res, res_max, res_lf, src, src_max, src_lf});
  EXPECT_TRUE(a.is_null(res));

  a.put(src, src_max, src_lf, "aBc");
  // Function 1 inverts all bits: 61 42 63 becomes 9E BD 9C. The source is written again in each
  // round because the change is made in place.
  for (const auto& [function, expected] : {std::pair{2, "ABC"}, std::pair{3, "abc"}, std::pair{1, "\x9E\xBD\x9C"}}) {
    a.put(src, src_max, src_lf, "aBc");
    // The offset skips the indicator byte, and the step is the code word and three operands.
    EXPECT_EQ(a.run(datrl2, "TRL", {function, src + 1, 3}).moved, 4);
    EXPECT_EQ(a.text(src, src_max, src_lf), expected) << function;
  }
  // An unknown function is an error of its own and not a step without effect.
  EXPECT_EQ(a.run(datrl2, "TRL", {9, src + 1, 3}).code, -19020);

  // The kernel's conversions: upper case with the source's length, SOUNDEX of 6 characters.
  a.put(src, src_max, src_lf, "abc");
  // The length field of the result must become 3 for the text to read "ABC" without blanks.
  EXPECT_EQ(result_of(a, a.run(dacov2, "COV", {3, 0, res, res_max, res_lf, src, src_max, src_lf, 0})), "ABC");
  a.put(src, src_max, src_lf, "Schmidt");
  // SOUNDEX through the kernel has to agree with what the SNX handler gave above.
  EXPECT_EQ(result_of(a, a.run(dacov2, "COV", {5, 0, res, res_max, res_lf, src, src_max, src_lf, 0})),
            std::string(reinterpret_cast<const char*>(code.data()), 6));
  a.put_null(src);
  a.run(dacov2, "COV", {3, 0, res, res_max, res_lf, src, src_max, src_lf, 0});
  EXPECT_TRUE(a.is_null(res));
  // With a NULL source the handler marks the length field itself, separately from the value.
  EXPECT_TRUE(a.is_null(res_lf));
  a.put(src, 4, -1, "ab");
  EXPECT_EQ(a.run(dacoc2, "COC", {4, 0, res, 6, src, 4, 0}).code, 0);
  // Two more characters than the source has are filled with blanks; COC has no length field to
  // shorten the result.
  EXPECT_EQ(a.text(res, 6, -1), "ab    ");
}

TEST(StringFunctions, RunByTheInterpreter) {
  testing::MaeRun run;
  testing::Assembler program;
  program.add("SUS", {res, res_max, res_lf, src, src_max, src_lf, n1, prec, n2, prec});
  // SUS must step over exactly its ten operands for the interpreter to find this instruction.
  program.add("END", {0});
  run.load(program);
  run.put_text(src, "interpreter");
  const std::int32_t descriptor[2] = {src_max, src_lf};
  // The text alone does not give the source a length: its length field is set to the 11 characters
  // of "interpreter" separately.
  ASSERT_EQ(dascl1_c(run.data(), descriptor, 11), 0);
  testing::put_number(run.data(), n1, prec, 3);
  testing::put_number(run.data(), n2, prec, 4);
  run.run();
  EXPECT_EQ(run.status(rvec::action), action::end);
  // Four characters from position 3. The text is read one byte past the offset, behind the
  // indicator.
  EXPECT_EQ(run.text_at(res + 1, 4), "terp");
}

}  // namespace
}  // namespace tavik::exec
