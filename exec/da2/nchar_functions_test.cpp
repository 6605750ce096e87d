// National character string functions: counting in characters, NFC at the seams of
// assembled results, the 15000-byte limit and the in-place normalisation.
#include <gtest/gtest.h>

#include <string>

#include "exec/da2/string_handlers.h"
#include "exec/da2/string_test_support.h"

namespace tavik::exec {
namespace {

using testing::Outcome;
using testing::StringArea;

constexpr std::int32_t res = 100, res_lf = 90, res_max = 8;
constexpr std::int32_t src = 200, src_lf = 190, src_max = 8;
constexpr std::int32_t ins = 300, ins_lf = 290, ins_max = 4;
constexpr std::int32_t n1 = 400, n2 = 410, prec = 5;
constexpr char32_t acute = U'\u0301', e_acute = U'\u00E9';

TEST(NationalFunctions, CountCharacters) {
  StringArea a;
  a.put_national(src, src_max, src_lf, U"a\u00E9b\u4E2D");
  a.put_number(n1, prec, 2);
  a.put_number(n2, prec, 2);
  EXPECT_EQ(a.run(dausu2, "USU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec, n2, prec}).moved, 11);
  EXPECT_EQ(a.national(res, res_max, res_lf), U"\u00E9b");
  EXPECT_EQ(a.national(res, res_max, -1), U"\u00E9b      ");  // padded with U+0020

  EXPECT_EQ(a.run(datau2, "TAU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec}).code, 0);
  EXPECT_EQ(a.national(res, res_max, res_lf), U"b\u4E2D");

  EXPECT_EQ(a.run(daunl2, "UNL", {n1, prec, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.number(n1, prec), 4);

  // The overlay with a negative length replaces the stretch that ends at the start.
  a.put_national(ins, ins_max, ins_lf, U"XY");
  a.put_number(n1, prec, 3);
  a.put_number(n2, prec, -2);
  EXPECT_EQ(a.run(dapsu2, "PSU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec, n2, prec, ins, ins_max,
                                  ins_lf}).code, 0);
  EXPECT_EQ(a.national(res, res_max, res_lf), U"aXY\u4E2D");
}

TEST(NationalFunctions, RepeatKeepsTheNormalizedLength) {
  // Each seam joins an e and a combining acute accent into one character: the length is
  // the composed length and the freed position holds U+0020.
  StringArea a;
  a.put_national(src, src_max, src_lf, std::u32string{acute, U'e'});
  a.put_number(n1, prec, 2);
  EXPECT_EQ(a.run(dareu2, "REU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec}).code, 0);
  EXPECT_EQ(a.national(res, res_max, res_lf), (std::u32string{acute, e_acute, U'e'}));
  EXPECT_EQ(a.national(res, res_max, -1, 4), (std::u32string{acute, e_acute, U'e', U' '}));

  a.put_number(n1, prec, 5);  // 10 characters into 8
  EXPECT_EQ(a.run(dareu2, "REU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec}).code, -10311);
  a.put_number(n1, prec, -1);
  EXPECT_EQ(a.run(dareu2, "REU", {res, res_max, res_lf, src, src_max, src_lf, n1, prec}).code, 0);
  EXPECT_TRUE(a.is_null(res));
}

TEST(NationalFunctions, OverlayOfMoreThan15000Bytes) {
  // 5000 characters plus one inserted: 15003 bytes.
  constexpr std::int32_t big = 5001, big_res = 100, big_res_lf = 90, big_src = 20000, big_src_lf = 19990;
  constexpr std::int32_t one = 40000, one_lf = 39990;
  StringArea a;
  a.put_national(big_src, big, big_src_lf, std::u32string(5000, U'a'));
  a.put_national(one, 1, one_lf, U"b");
  a.put_number(n1 + 50000, prec, 5001);
  a.put_number(n2 + 50000, prec, 0);
  EXPECT_EQ(a.run(dapsu2, "PSU", {big_res, big, big_res_lf, big_src, big, big_src_lf, n1 + 50000, prec, n2 + 50000,
                                  prec, one, 1, one_lf}).code, -10201);
  // One character less fits.
  a.put_national(big_src, big, big_src_lf, std::u32string(4999, U'a'));
  EXPECT_EQ(a.run(dapsu2, "PSU", {big_res, big, big_res_lf, big_src, big, big_src_lf, n1 + 50000, prec, n2 + 50000,
                                  prec, one, 1, one_lf}).code, 0);
  EXPECT_EQ(a.length(big, big_res_lf), 5000);
}

TEST(NationalFunctions, NormalizeInPlace) {
  StringArea a;
  a.put_national(src, src_max, src_lf, std::u32string{U'e', acute, U'x'});
  EXPECT_EQ(a.run(davdt2, "VDT", {35, src, src_max, src_lf}).code, 0);
  EXPECT_EQ(a.national(src, src_max, src_lf), (std::u32string{e_acute, U'x'}));
  a.put_national(src, 3, -1, std::u32string{U'e', acute, U'x'});
  EXPECT_EQ(a.run(davdt2, "VDT", {34, src, 3, -1}).code, 0);
  EXPECT_EQ(a.national(src, 3, -1, 3), (std::u32string{e_acute, U'x', U' '}));
  EXPECT_EQ(a.run(davdt2, "VDT", {36, src, 3, -1}).code, -10305);
  a.put_null(src);
  EXPECT_EQ(a.run(davdt2, "VDT", {35, src, src_max, src_lf}).moved, 5);
}

// U+0958 has no composed form: its NFC is two characters. A value at the data area's end
// that normalisation would lengthen past its maximum stops with -10311, written in place.
TEST(NationalFunctions, NormalizationNeverGrowsPastTheMaximum) {
  constexpr std::int32_t words = 64, at = 4 * words - 4, lf = 200, number = 220;
  constexpr char32_t qa = U'\u0958';
  StringArea a(words);
  a.put_national(at, 1, -1, std::u32string{qa});
  EXPECT_EQ(a.run(davdt2, "VDT", {34, at, 1, -1}).code, -10311);
  a.put_national(at, 1, lf, std::u32string{qa});
  EXPECT_EQ(a.run(davdt2, "VDT", {35, at, 1, lf}).code, -10311);
  a.put_national(src, src_max, src_lf, std::u32string{qa});
  a.put_number(number, prec, 1);
  EXPECT_EQ(a.run(dareu2, "REU", {at, 1, lf, src, src_max, src_lf, number, prec}).code, -10311);
}

}  // namespace
}  // namespace tavik::exec
