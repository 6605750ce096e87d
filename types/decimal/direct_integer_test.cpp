// Direct integer conversions: each written value must equal the value the text parser
// makes of the same number, and the readers must cut, bound and mark errors as the
// 32- and 64-bit targets require.
#include "types/decimal/direct_integer.h"

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_test_support.h"

namespace {

using dectest::hex;
using dectest::value;

enum class Writer { x32, xu32, x64, xu64, xi32, xi64 };

struct WriteCase {
  Writer writer;
  std::int64_t input;  // xu64: the bits of the unsigned value; xi32/xi64: the magnitude, sign by `negative`
  bool negative;       // xi32/xi64 only
  std::int32_t precision;
  std::int32_t scale;
  const char* expected;  // text of the expected value at the precision and scale; "." NULL
  std::int32_t status;
};

const WriteCase write_cases[] = {
    {Writer::x32, -2147483648LL, false, 10, 0, "-2147483648", 0},
    {Writer::x32, -2147483648LL, false, 9, 0, ".", -3},
    {Writer::x32, 2147483647, false, 9, 0, ".", -2},
    {Writer::x32, 0, false, 3, 0, "0", 0},
    {Writer::x32, 120, false, 5, 2, "120", 0},
    {Writer::x32, 120, false, 5, 3, ".", -2},
    {Writer::x32, -7, false, 2, -1, "-7", 0},
    {Writer::xu32, 4294967295LL, false, 10, 0, "4294967295", 0},
    {Writer::x64, std::numeric_limits<std::int64_t>::min(), false, 19, 0, "-9223372036854775808", 0},
    {Writer::x64, 1234567890123LL, false, 14, 0, "1234567890123", 0},
    {Writer::xu64, -1, false, 20, 0, "18446744073709551615", 0},
    {Writer::xu64, -1, false, 19, 0, ".", -2},
    {Writer::xi32, 45, true, 4, 1, "-45", 0},
    {Writer::xi64, 4294967296LL, true, 12, 0, "-4294967296", 0},
    // A floating scale keeps the first p digits: the cut reports -1 only for lost digits.
    {Writer::x32, 12345, false, 3, -1, "12300", -1},
    {Writer::x32, -1000, false, 1, -1, "-1000", 0},
};

TEST(DirectInteger, WritersMatchTheTextParser) {
  for (const WriteCase& c : write_cases) {
    dectest::Value v;
    v.d = dectest::desc(c.precision, c.scale);
    const auto magnitude = static_cast<std::uint64_t>(c.input);
    const auto low = static_cast<std::uint32_t>(magnitude);
    const auto high = static_cast<std::uint32_t>(magnitude >> 32);
    const std::int32_t negative = c.negative ? 1 : 0;
    switch (c.writer) {
      case Writer::x32:
        mdrcx32_c(&v.status, v.data(), v.dp(), static_cast<std::int32_t>(c.input));
        break;
      case Writer::xu32:
        mdrcxu32_c(&v.status, v.data(), v.dp(), low);
        break;
      case Writer::x64:
        mdrcx64_c(&v.status, v.data(), v.dp(), c.input);
        break;
      case Writer::xu64:
        mdrcxu64_c(&v.status, v.data(), v.dp(), magnitude);
        break;
      case Writer::xi32:
        mdrcxi32(&v.status, v.data(), v.dp(), &low, &negative);
        break;
      case Writer::xi64:
        mdrcxi64(&v.status, v.data(), v.dp(), &low, &high, &negative);
        break;
    }
    const std::string label = std::to_string(c.input) + " p" + std::to_string(c.precision);
    EXPECT_EQ(v.status, c.status) << label;
    EXPECT_EQ(hex(v), hex(value(c.expected, c.precision, c.scale))) << label;
    EXPECT_EQ(v.bytes[static_cast<std::size_t>((c.precision + 4) / 2)], 0xAA)
        << label << ": wrote past the value";
  }
}

TEST(DirectInteger, StoredBytesAndBadArguments) {
  dectest::Value v;
  v.d = dectest::desc(1, 0);
  mdrcx32_c(&v.status, v.data(), v.dp(), -1);
  EXPECT_EQ(hex(v), "3F EE");
  v = dectest::Value{};
  v.d = dectest::desc(46, 0);
  mdrcx32_c(&v.status, v.data(), v.dp(), 1);
  EXPECT_EQ(v.status, -5);
  EXPECT_EQ(v.bytes[0], 0xFF);
  EXPECT_EQ(v.bytes[1], 0xAA) << "a bad precision gives no length to fill";
  v.d = dectest::desc(4, 5);
  mdrcx32_c(&v.status, v.data(), v.dp(), 1);
  EXPECT_EQ(v.status, -5);
  EXPECT_EQ(hex(v), "FF FF FF FF");
}

enum class Reader { c32, cu32, c64, cu64 };

struct ReadCase {
  Reader reader;
  const char* text;  // "." NULL
  std::int32_t precision;
  std::int32_t scale;
  std::int64_t expected;  // cu64: the bits of the unsigned result
  std::int32_t status;
};

constexpr std::int64_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

const ReadCase read_cases[] = {
    {Reader::c32, "2147483647.9", 11, 1, 2147483647, -1},
    {Reader::c32, "-2147483648", 10, 0, min32, 0},
    {Reader::c32, "2147483648", 10, 0, min32, -2},
    {Reader::c32, "-2147483649", 10, 0, min32, -3},
    {Reader::c32, "-0.4", 2, 1, 0, -1},
    {Reader::c32, "1E9", 1, -1, 1000000000, 0},
    {Reader::c32, "1E12", 1, -1, min32, -2},
    {Reader::c32, ".", 5, 0, min32, 1},
    {Reader::cu32, "-0.4", 2, 1, 0, -3},
    {Reader::cu32, "4294967295", 10, 0, 4294967295LL, 0},
    {Reader::cu32, "4294967296", 10, 0, 0, -2},
    {Reader::c64, "9223372036854775807", 19, 0, std::numeric_limits<std::int64_t>::max(), 0},
    {Reader::c64, "-9223372036854775808", 19, 0, min64, 0},
    {Reader::c64, "9223372036854775808", 19, 0, min64, -2},
    {Reader::c64, "-12.5", 3, 1, -12, -1},
    // A fraction whose only digit that is not zero is its last: alone in its byte before an
    // even precision's spare nibble, or the low half of a whole byte; after an even and an
    // odd count of integer digits, of both signs.
    {Reader::c64, "12.0001", 6, 4, 12, -1},
    {Reader::c64, "-123.0001", 7, 4, -123, -1},
    {Reader::c64, "-5.00000", 6, 5, -5, 0},
    {Reader::c64, "0.00001", 5, 5, 0, -1},
    {Reader::c32, "999999999.5", 10, 1, 999999999, -1},
    {Reader::cu64, "18446744073709551615", 20, 0, -1, 0},
    {Reader::cu64, "18446744073709551616", 20, 0, 0, -2},
    {Reader::cu64, "-3", 1, 0, 0, -3},
};

TEST(DirectInteger, ReadersCutBoundAndMarkErrors) {
  for (const ReadCase& c : read_cases) {
    const dectest::Value v = value(c.text, c.precision, c.scale);
    std::int32_t status = 99;
    std::int64_t got = 0;
    switch (c.reader) {
      case Reader::c32: {
        std::int32_t r = 0;
        mdrc32x(&status, &r, v.bytes.data(), v.dp());
        got = r;
        break;
      }
      case Reader::cu32: {
        std::uint32_t r = 0;
        mdrcu32x(&status, &r, v.bytes.data(), v.dp());
        got = r;
        break;
      }
      case Reader::c64:
        mdrc64x(&status, &got, v.bytes.data(), v.dp());
        break;
      case Reader::cu64: {
        std::uint64_t r = 0;
        mdrcu64x(&status, &r, v.bytes.data(), v.dp());
        got = static_cast<std::int64_t>(r);
        break;
      }
    }
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// Values of every precision up to 18 digits and every scale, of both signs, with and
// without fraction digits (seeded): the integer part cut toward zero, and -1 exactly when a
// fraction digit is not zero, from the 32- and 64-bit readers alike.
TEST(DirectInteger, ReadersGiveTheIntegerPartOfEveryShapeOfValue) {
  std::mt19937 random(2026);
  for (std::int32_t p = 1; p <= 18; ++p) {
    for (std::int32_t s = 0; s <= p; ++s) {
      for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<int> digit(0, 9);
        const int integer_digits = std::uniform_int_distribution<int>(0, p - s)(random);
        std::string integer;
        for (int i = 0; i < integer_digits; ++i) integer += static_cast<char>('0' + digit(random));
        std::string fraction;
        const bool zero_fraction = round % 3 == 0;
        for (int i = 0; i < s; ++i) fraction += zero_fraction ? '0' : static_cast<char>('0' + digit(random));
        const bool negative = round % 2 == 1;
        const std::string text =
            (negative ? "-" : "") + (integer.empty() ? "0" : integer) + (s > 0 ? "." + fraction : "");
        std::int64_t expected = integer.empty() ? 0 : std::stoll(integer);
        if (negative) expected = -expected;
        const bool lost = fraction.find_first_not_of('0') != std::string::npos;
        const dectest::Value v = value(text, p, s);
        std::int32_t status = 99;
        std::int64_t got = 0;
        mdrc64x(&status, &got, v.bytes.data(), v.dp());
        EXPECT_EQ(got, expected) << text << " p " << p << " s " << s;
        EXPECT_EQ(status, lost ? -1 : 0) << text << " p " << p << " s " << s;
        if (expected >= std::numeric_limits<std::int32_t>::min() &&
            expected <= std::numeric_limits<std::int32_t>::max()) {
          std::int32_t narrow = 0;
          mdrc32x(&status, &narrow, v.bytes.data(), v.dp());
          EXPECT_EQ(narrow, expected) << text << " p " << p << " s " << s;
          EXPECT_EQ(status, lost ? -1 : 0) << text << " p " << p << " s " << s;
        }
      }
    }
  }
}

// Every count of digits a 64-bit integer has, of both signs (seeded), written at its own
// precision and at 19 and read back: the bytes equal the text parser's and the value returns.
TEST(DirectInteger, EveryCountOfDigitsWritesAsTheTextParserAndReadsBack) {
  std::mt19937_64 random(2027);
  for (int digits = 1; digits <= 19; ++digits) {
    for (int round = 0; round < 20; ++round) {
      std::string text(1, static_cast<char>('1' + random() % 9));
      for (int i = 1; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
      if (digits == 19 && text > "9223372036854775807") text[0] = '8';
      const std::int64_t n = (round % 2 == 1 ? -1 : 1) * std::stoll(text);
      for (const std::int32_t precision : {digits, 19}) {
        dectest::Value v;
        v.d = dectest::desc(precision, 0);
        mdrcx64_c(&v.status, v.data(), v.dp(), n);
        const std::string label = std::to_string(n) + " p" + std::to_string(precision);
        EXPECT_EQ(v.status, 0) << label;
        EXPECT_EQ(hex(v), hex(value(std::to_string(n), precision, 0))) << label;
        std::int32_t status = 99;
        std::int64_t back = 0;
        mdrc64x(&status, &back, v.bytes.data(), v.dp());
        EXPECT_EQ(status, 0) << label;
        EXPECT_EQ(back, n) << label;
      }
    }
  }
}

// The 64-bit reader on random values of every precision and scale (seeded): up to 18 integer
// digits, so that no value overflows, and fraction digits of which only some are not zero, at
// every parity of both counts and either sign; and the floating-scale writer cutting an integer
// to a precision shorter than its digits. The reader gives the integer part, cut toward zero,
// and reports a lost fraction; the writer keeps the leading digits as the text parser does.
TEST(DirectInteger, ReaderAndCuttingWriterAgreeWithTheTextOnRandomValues) {
  std::mt19937_64 random(1217);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 20000; ++round) {
    const std::int32_t precision = 1 + below(45);
    const std::int32_t scale = below(precision + 1);
    const int whole = below(std::min(precision - scale, 18) + 1);
    const int fraction = below(scale + 1);
    std::string integer_part;
    for (int i = 0; i < whole; ++i)
      integer_part += static_cast<char>('0' + (i == 0 ? 1 + below(9) : below(10)));
    std::string fraction_part(static_cast<std::size_t>(fraction), '0');
    for (auto& c : fraction_part) c = below(3) == 0 ? static_cast<char>('1' + below(9)) : '0';
    const bool negative = below(2) == 0;
    const std::string text =
        (negative ? "-" : "") + (whole == 0 ? "0" : integer_part) + (fraction > 0 ? "." + fraction_part : "");
    const dectest::Value v = value(text, precision, scale);
    ASSERT_EQ(v.status, 0) << text;
    const std::int64_t expected = whole == 0 ? 0 : (negative ? -1 : 1) * std::stoll(integer_part);
    const bool lost = fraction_part.find_first_not_of('0') != std::string::npos;
    std::int32_t status = 99;
    std::int64_t back = 7;
    mdrc64x(&status, &back, v.bytes.data(), v.dp());
    const std::string label = text + " (" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    EXPECT_EQ(back, expected) << label;
    EXPECT_EQ(status, lost ? -1 : 0) << label;

    // The integer written at a floating scale of fewer digits than it has: its leading digits.
    if (whole >= 2) {
      const std::int32_t cut_precision = 1 + below(whole - 1);
      dectest::Value w;
      w.d = dectest::desc(cut_precision, -1);
      mdrcx64_c(&w.status, w.data(), w.dp(), expected);
      const dectest::Value parsed = value(std::to_string(expected), cut_precision, -1);
      EXPECT_EQ(hex(w), hex(parsed)) << label << " cut to " << cut_precision;
      EXPECT_EQ(w.status, parsed.status) << label << " cut to " << cut_precision;
    }
  }
}

// The count reader of the row paths: every count written at every precision it takes is read
// back, and on every byte form (well-formed or not, seeded) it answers only where mdrc32x
// answers the same with status 0, so that a damaged or unusual length number still reaches
// the general reader and its status.
TEST(DirectInteger, CountReaderAnswersOnlyAsTheGeneralReaderDoes) {
  for (std::int32_t p = 1; p <= 9; ++p) {
    for (std::int32_t n : {0, 1, 7, 9, 10, 40, 99, 100, 305, 4000, 32767, 999999999}) {
      if (n >= 1 && std::to_string(n).size() > static_cast<std::size_t>(p)) continue;
      dectest::Value v;
      v.d = dectest::desc(p, 0);
      mdrcx32_c(&v.status, v.data(), v.dp(), n);
      EXPECT_EQ(tavik::plain_count(v.data(), p), n) << n << " p " << p;
    }
  }
  std::mt19937 random(1218);
  std::array<std::uint8_t, 8> bytes{};
  int answered = 0;
  for (int round = 0; round < 200000; ++round) {
    const std::int32_t p = 1 + static_cast<std::int32_t>(random() % 11);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Most rounds near the forms of short positive integers, the others anything at all.
    if (round % 4 != 0) {
      bytes[0] = round % 8 == 1 ? 0x80 : 0xC0;
      bytes[1] = static_cast<std::uint8_t>((random() % 12) << 4 | (bytes[1] & 0x0F));
      for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (random() % 3 != 0) bytes[i] &= 0x0F;
        if (random() % 3 != 0) bytes[i] &= 0xF0;
      }
    }
    const std::int32_t count = tavik::plain_count(bytes.data(), p);
    if (count < 0) continue;
    ++answered;
    const std::array<std::int32_t, 3> d{0, p, 0};
    std::int32_t status = 99;
    std::int32_t general = -1;
    mdrc32x(&status, &general, bytes.data(), d.data());
    ASSERT_EQ(status, 0) << hex(bytes.data(), 8) << " p " << p;
    ASSERT_EQ(count, general) << hex(bytes.data(), 8) << " p " << p;
  }
  EXPECT_GT(answered, 10000);
}

TEST(DirectInteger, MagnitudeReaderReportsTheSign) {
  struct Case {
    const char* text;
    std::int32_t precision;
    std::int32_t sign;
    std::uint64_t magnitude;
    std::int32_t status;
  };
  const Case cases[] = {{"-12.5", 3, 1, 12, -1},
                        {"0", 1, 0, 0, 0},
                        {"18446744073709551615", 20, 0, ~0ULL, 0},
                        {"-18446744073709551616", 20, -1, 0, -3},
                        {".", 4, -1, 0, 1}};
  for (const Case& c : cases) {
    const dectest::Value v = value(c.text, c.precision);
    std::int32_t status = 99;
    std::uint64_t magnitude = 7;
    EXPECT_EQ(mdrcix64(&status, &magnitude, v.bytes.data(), v.dp()), c.sign) << c.text;
    EXPECT_EQ(magnitude, c.magnitude) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  const dectest::Desc bad = dectest::desc(0);
  std::int32_t status = 0;
  std::int32_t r = 0;
  const std::uint8_t bytes[2] = {0xC0, 0x11};
  mdrc32x(&status, &r, bytes, bad.data());
  EXPECT_EQ(status, -5);
  EXPECT_EQ(r, min32);
}

}  // namespace
