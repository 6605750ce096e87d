// Fixed-format arrays: replacement counts, surrogate pairs across the conversions, results
// that report what the whole source needs beyond the capacity, and in-place widening.
#include "runtime/text/encodings.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace {

using U8 = std::vector<std::uint8_t>;
using U16 = std::vector<std::uint16_t>;
using U32 = std::vector<std::uint32_t>;

TEST(FixedArrays, ToEightBitReplacesWhatDoesNotFit) {
  U32 ucs = {'a', 0xFF, 0x100, 0x1F600};
  U8 out(4);
  EXPECT_EQ(mdrmcu_c(out.data(), ucs.data(), 4), -1);
  EXPECT_EQ(out, (U8{'a', 0xFF, 0xBF, 0xBF}));
  EXPECT_EQ(mdrmcu_c(out.data(), ucs.data(), 2), 0);

  // A pair gives one character; a lone surrogate is one character too.
  U16 utf = {'a', 0xD83D, 0xDE00, 0xDC00, 0xE9, 0xD83D};
  U8 narrow(6, 0xEE);
  EXPECT_EQ(mdrmcw_c(narrow.data(), utf.data(), 6), 5);
  EXPECT_EQ(narrow, (U8{'a', 0xBF, 0xBF, 0xE9, 0xBF, 0xEE}));
  // The count ends inside a pair: the high surrogate stands alone.
  EXPECT_EQ(mdrmcw_c(narrow.data(), utf.data(), 2), 2);
}

TEST(FixedArrays, Utf16AndUcs4ReportWhatTheWholeSourceNeeds) {
  U16 utf = {'a', 0xD83D, 0xDE00, 0xDE00, 'b'};
  U32 cps(5, 0xEEEE);
  EXPECT_EQ(mdrmuw_c(cps.data(), 5, utf.data(), 5), 4);
  EXPECT_EQ(cps, (U32{'a', 0x1F600, 0xDE00, 'b', 0xEEEE}));
  U32 small(2, 0xEEEE);
  EXPECT_EQ(mdrmuw_c(small.data(), 1, utf.data(), 5), 4);
  EXPECT_EQ(small, (U32{'a', 0xEEEE}));

  U32 src = {'a', 0x1F600, 0x10FFFF, 0x110000};
  U16 units(7, 0xEEEE);
  EXPECT_EQ(mdrmwu_c(units.data(), 7, src.data(), 4), 6);
  EXPECT_EQ(units, (U16{'a', 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0xFFFD, 0xEEEE}));
  U16 two(3, 0xEEEE);
  EXPECT_EQ(mdrmwu_c(two.data(), 2, src.data(), 2), 3);  // the pair is cut after its high unit
  EXPECT_EQ(two, (U16{'a', 0xD83D, 0xEEEE}));

  U8 bytes = {'a', 0xE9};
  U32 wide(2);
  EXPECT_EQ(mdrmuc_c(wide.data(), bytes.data(), 2), 0);
  EXPECT_EQ(wide, (U32{'a', 0xE9}));
  // Every count across the steps of eight and four bytes, nothing written past the count.
  U8 many(21);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(0x61 + 9 * i);
  for (std::int32_t n = 0; n <= std::ssize(many); ++n) {
    U32 out(many.size() + 1, 0xEEEE);
    EXPECT_EQ(mdrmuc_c(out.data(), many.data(), n), 0);
    U32 expected(many.begin(), many.begin() + n);
    expected.resize(out.size(), 0xEEEE);
    EXPECT_EQ(out, expected) << n << " bytes";
  }
}

TEST(FixedArrays, WidenInPlaceInHostOrder) {
  std::array<std::uint8_t, 12> buf{'a', 0xE9, 'c'};
  mdrmucb_c(buf.data(), 3);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 12>{'a', 0, 0, 0, 0xE9, 0, 0, 0, 'c', 0, 0, 0}));
  std::array<std::uint8_t, 6> buf16{'a', 0xE9, 'c', 0xEE, 0xEE, 0xEE};
  mdrmwcb_c(buf16.data(), 3);
  EXPECT_EQ(buf16, (std::array<std::uint8_t, 6>{'a', 0, 0xE9, 0, 'c', 0}));
}

TEST(FixedArrays, FillsAndUnsignedCompare) {
  U8 b(3, 0);
  U16 w(3, 0);
  U32 u(3, 0);
  mdrflc_c(b.data(), 2, 'x');
  mdrflw_c(w.data(), 2, 0x20AC);
  mdrflu_c(u.data(), 2, -1);
  mdrflu_c(u.data(), -5, 7);
  EXPECT_EQ(b, (U8{'x', 'x', 0}));
  EXPECT_EQ(w, (U16{0x20AC, 0x20AC, 0}));
  EXPECT_EQ(u, (U32{0xFFFFFFFF, 0xFFFFFFFF, 0}));

  U32 x = {1, 0x80000000, 3};
  U32 y = {1, 2, 4};
  EXPECT_EQ(mdrclu_c(x.data(), y.data(), 3), 1);  // unsigned: 0x80000000 > 2
  EXPECT_EQ(mdrclu_c(y.data(), x.data(), 3), -1);
  EXPECT_EQ(mdrclu_c(x.data(), y.data(), 1), 0);
  EXPECT_EQ(mdrclu_c(x.data(), y.data(), 0), 0);
}

}  // namespace
