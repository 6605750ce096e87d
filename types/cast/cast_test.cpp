// Tests of the cast between dictionary data types: classification, a table of cases over
// the class matrix with their statuses and results, NULL values, varying lengths, LOB
// column values and the range limits.
#include "types/cast/cast.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "types/cast/lob_value.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/decimal_binary.h"

namespace {

namespace dt = tavik::dict_type;
using Col = std::array<std::int32_t, 5>;  // column type descriptor
using Record = std::vector<std::uint8_t>;

// Fills every byte of a NULL value or length field, and is also the byte expected back in a NULL
// target.
constexpr std::int32_t kNull = 0xFF;
// A marker for the case tables: put writes NULL bytes when it meets this text, so it cannot serve
// as an ordinary value.
constexpr const char* kNullValue = "<NULL>";
// Where the tests place values and length fields.
constexpr std::int32_t kSourceAt = 8, kSourceLengthAt = 100;
// Source and target use different offsets, so a cast that mixed up the two sides would read or
// write the wrong place and fail the comparison.
constexpr std::int32_t kTargetAt = 4, kTargetLengthAt = 96;
// Leaves room for the highest field used, the 3-byte source length at 100 to 102.
constexpr std::int32_t kRecordSize = 128;

// The last word is the size of the length field. Three bytes give a precision of 2 * 3 - 3 = 3
// digits.
Col varying(std::int32_t code, std::int32_t n, std::int32_t length_at) { return {code, n, 0, length_at, 3}; }

// The outputs of lrgetconvtype1_c gathered in one value. In conv, index 1 is the storage length or
// precision and index 2 the scale; the helpers below depend on that order.
struct Classified {
  std::int32_t status = 0, cls = 0, kind = 0, range = 0;
  std::int32_t conv[3] = {0, 0, 0};
};

// The status is returned and not asserted here, so that the test of unknown codes can use the same
// helper.
Classified classify(const Col& c) {
  Classified r;
  std::int32_t st[2];
  lrgetconvtype1_c(st, 1, &r.cls, r.conv, &r.kind, &r.range, c.data());
  r.status = st[0];
  return r;
}

// A binary value's length field follows its storage, whatever the descriptor's offset word says. A
// varbinary of 6 at offset 8 has 7 bytes of storage, so its field starts at 15; the other types
// take the offset from the descriptor.
std::int32_t length_field_at(const Col& c, std::int32_t at, const Classified& k) {
  return k.cls == tavik::conv_class::binary ? at + k.conv[1] : c[3];
}

// Writes a value given as text: characters for character and binary types (one byte, or
// three bytes for national, per character), digits for numbers and date-times.
void put(Record& r, std::int32_t at, const Col& c, const std::string& v) {
  const Classified k = classify(c);
  // For text classes this counts the NULL indicator too: character 10 gives 11, and nchar 4 gives
  // 4 * 3 + 1 = 13. For the others it is a precision in digits.
  const std::int32_t len = k.conv[1];
  const bool text = k.cls == tavik::conv_class::character || k.cls == tavik::conv_class::binary ||
                    k.cls == tavik::conv_class::national;
  if (!text) {
    // Numbers and date-times are written by the decimal parser at the same base offset the cast
    // will use.
    const std::int32_t desc[3] = {at, len, k.conv[2]};
    std::int32_t st = 0;
    const std::string digits = v == kNullValue ? "" : v;  // an empty text parses as NULL
    mdrcxc_c(&st, r.data(), desc, reinterpret_cast<const std::uint8_t*>(digits.data()), 0,
             static_cast<std::int32_t>(digits.size()));
    return;
  }
  const bool varying_type = k.kind == tavik::conv_kind_varying;
  if (v == kNullValue) {
    // The whole storage is set, not just the indicator, because bytes_of later compares every byte
    // of it.
    std::memset(r.data() + at, kNull, static_cast<std::size_t>(len));
    if (varying_type) std::memset(r.data() + length_field_at(c, at, k), kNull, static_cast<std::size_t>(c[4]));
    return;
  }
  // The pad must match what the cast writes behind a short value, or the expected bytes would
  // differ.
  const std::uint8_t pad = k.cls == tavik::conv_class::binary ? 0 : ' ';
  const int unit = k.cls == tavik::conv_class::national ? 3 : 1;
  r[static_cast<std::size_t>(at)] = 0;
  // Runs over the bytes behind the indicator, one character per step. For nchar 2 holding "ab" the
  // steps are i = 0 and 3; the second stores 0, 0, 'b' at offsets at + 4 to at + 6. Characters
  // past the end of v become pad.
  for (std::int32_t i = 0; i < len - 1; i += unit) {
    const std::size_t ch = static_cast<std::size_t>(i / unit);
    const std::uint8_t b = ch < v.size() ? static_cast<std::uint8_t>(v[ch]) : pad;
    for (int u = 0; u < unit; ++u) r[static_cast<std::size_t>(at + 1 + i + u)] = u == unit - 1 ? b : 0;
  }
  if (varying_type) {
    // The current length is the number of characters given, without the padding, so "hi" in a
    // varchar of 3 stores 2.
    const std::int32_t desc[3] = {length_field_at(c, at, k), 2 * c[4] - 3, 0};
    std::int32_t st = 0;
    mdrcxi_c(&st, r.data(), desc, static_cast<std::int32_t>(v.size()));
  }
}

// The bytes a column occupies: its value and, for a varying type, its length field.
std::vector<std::uint8_t> bytes_of(const Record& r, std::int32_t at, const Col& c) {
  const Classified k = classify(c);
  std::int32_t len = k.conv[1];
  const bool text = k.cls == tavik::conv_class::character || k.cls == tavik::conv_class::binary ||
                    k.cls == tavik::conv_class::national;
  // A packed number takes (digits + 4) / 2 bytes: 5 digits need 4 bytes and 20 digits need 12.
  if (!text) len = (len + 4) / 2;
  std::vector<std::uint8_t> out(r.begin() + at, r.begin() + at + len);
  if (text && k.kind == tavik::conv_kind_varying) {
    const std::int32_t lf = length_field_at(c, at, k);
    // The length field is appended so that one vector comparison covers both the value and its
    // current length.
    out.insert(out.end(), r.begin() + lf, r.begin() + lf + c[4]);
  }
  return out;
}

// Values must have been placed at kSourceAt, and the result is found at kTargetAt. The status
// words start at 99 so that a call that sets nothing is noticed, and the second word has to come
// back as -1 whatever the outcome.
std::int32_t cast(Record& target, const Col& tc, const Record& source, const Col& sc) {
  std::int32_t st[2] = {99, 99};
  lrcast1_c(st, target.data(), kTargetAt, tc.data(), source.data(), kSourceAt, sc.data());
  EXPECT_EQ(st[1], -1);
  return st[0];
}

// The expected lengths show the rules per class. Character and binary types add one byte for the
// indicator, so 10 becomes 11; nvarchar 10 becomes 10 * 3 + 1 = 31; a LOB reports the digits of
// its maximum, so 100 gives 3. The floating types report scale -1 even where the descriptor says 0
// or 5.
TEST(CastClassify, ConvertedDescriptorsAndFlags) {
  struct Case {
    Col col;
    std::int32_t cls, length, scale, kind, range;
  } cases[] = {
      {{dt::character, 10, 7, 0, 0}, 1, 11, 7, 0, 0},  // no scale of its own: the word is kept
      {varying(dt::varchar, 10, 0), 1, 11, 0, 2, 0},
      {{dt::decimal, 12, 3}, 2, 12, 3, 0, 0},
      {{dt::float_p, 20, 5}, 2, 20, -1, 1, 0},
      {{dt::smallint, 5, 0}, 2, 5, 0, 0, 1},
      {{dt::real, 7, 0}, 2, 7, -1, 1, 1},
      {{dt::bigint, 19, 0}, 2, 19, 0, 0, 1},
      {{dt::varbinary, 8, 0, 0, 3}, 3, 9, 0, 2, 0},
      {{dt::date, 8, 4}, 4, 8, 0, 0, 0},
      {{dt::timestamp, 20, 6}, 6, 20, 6, 0, 0},
      {{dt::interval_year, 4, 0}, 8, 6, 0, 0, 0},
      {{dt::interval_month, 4, 0}, 8, 4, 0, 0, 0},
      {{dt::interval_day, 2, 0}, 7, 7, 0, 0, 0},
      {{dt::interval_second, 2, 3}, 7, 5, 3, 0, 0},
      {{dt::interval_day_to_second, 2, 3}, 7, 10, 3, 0, 0},
      {{dt::interval_minute_to_second, 2, 6}, 7, 10, 6, 0, 0},
      {{dt::clob, 2147483646, 0}, 9, 10, 0, 0, 0},
      {{dt::blob, 5, 1}, 10, 19, 0, 0, 0},  // the high word is positive
      {{dt::nclob, 100, 0}, 12, 3, 0, 0, 0},
      {{dt::nvarchar, 10, 0, 0, 3}, 11, 31, 0, 2, 0},
  };
  // The type code is streamed into each message, since it is what tells the rows apart.
  for (const Case& c : cases) {
    const Classified k = classify(c.col);
    EXPECT_EQ(k.status, 0) << c.col[0];
    EXPECT_EQ(k.cls, c.cls) << c.col[0];
    EXPECT_EQ(k.conv[1], c.length) << c.col[0];
    EXPECT_EQ(k.conv[2], c.scale) << c.col[0];
    EXPECT_EQ(k.kind, c.kind) << c.col[0];
    EXPECT_EQ(k.range, c.range) << c.col[0];
  }
  // A code outside the known types must be reported as a status, not mapped to some class.
  for (std::int32_t code : {0, 36, -1}) EXPECT_EQ(classify({code, 1, 0}).status, tavik::cast_not_valid);
}

struct CastCase {
  const char* what;
  Col source;
  // A std::string with an explicit length can hold zero bytes, which the binary cases need.
  std::string value;
  Col target;
  std::int32_t status;
  std::string expected;  // the target's value when the status is 0 or -1
};

// Each row is written by put, cast, and compared with a second record that put builds from the
// expected text. Source and expectation thus follow the same storage rules, and only the cast
// itself is under test.
TEST(Cast, Matrix) {
  const Col vc_src = varying(dt::varchar, 10, kSourceLengthAt);
  const Col vc_tgt3 = varying(dt::varchar, 3, kTargetLengthAt);
  const Col vc_tgt8 = varying(dt::varchar, 8, kTargetLengthAt);
  // Cut bytes are harmless only if they are pad: "abc" from a character 10 fits a character 3,
  // while "abcd" would lose the 'd' and gives -10311. A fixed source has no current length, so its
  // declared 5 becomes the length of the varying target and "ab" arrives with three blanks. For
  // numbers, lost leading digits are errors, and 123.45 into one decimal place gives 123.4 with
  // status -1.
  const CastCase cases[] = {
      // character and binary
      {"short enough", {dt::character, 10}, "abc", {dt::character, 3}, 0, "abc"},
      {"cut letters", {dt::character, 10}, "abcd", {dt::character, 3}, -10311, ""},
      {"padded", {dt::character, 3}, "abc", {dt::character, 6}, 0, "abc"},
      {"varying length kept", vc_src, "hi", vc_tgt3, 0, "hi"},
      {"varying too long", vc_src, "hello", vc_tgt3, -10311, ""},
      {"fixed into varying", {dt::character, 5}, "ab", vc_tgt8, 0, "ab   "},
      {"null varying", vc_src, kNullValue, vc_tgt3, 0, kNullValue},
      {"binary zeros cut", {dt::binary, 4}, std::string("\x0a\xff", 2), {dt::binary, 2}, 0,
       std::string("\x0a\xff", 2)},
      {"binary bytes cut", {dt::binary, 4}, std::string("\x0a\xff\x00\x01", 4), {dt::binary, 2}, -10311, ""},
      {"varbinary", {dt::varbinary, 6, 0, 0, 3}, std::string("\x01\x02", 2), {dt::varbinary, 3, 0, 0, 3}, 0,
       std::string("\x01\x02", 2)},
      // national
      {"national to character", {dt::nchar, 4}, "abc", {dt::character, 3}, 0, "abc"},
      {"character to national", {dt::character, 3}, "ab", {dt::nchar, 2}, 0, "ab"},
      {"character into short national", {dt::character, 3}, "abc", {dt::nchar, 2}, -10311, ""},
      {"national to national varying", {dt::nchar, 3}, "xy", varying(dt::nvarchar, 2, kTargetLengthAt), 0, "xy"},
      // numbers
      {"smallint upper limit", {dt::decimal, 6, 0}, "32767", {dt::smallint, 5, 0}, 0, "32767"},
      {"smallint overflow", {dt::decimal, 6, 0}, "32768", {dt::smallint, 5, 0}, -10204, ""},
      {"smallint lower limit", {dt::decimal, 6, 0}, "-32768", {dt::smallint, 5, 0}, 0, "-32768"},
      {"smallint underflow", {dt::decimal, 6, 0}, "-32769", {dt::smallint, 5, 0}, -10203, ""},
      {"integer overflow", {dt::bigint, 19, 0}, "2147483648", {dt::integer, 10, 0}, -10204, ""},
      {"integer part too long", {dt::decimal, 8, 2}, "123456.78", {dt::decimal, 5, 2}, -10312, ""},
      {"fraction cut silently", {dt::decimal, 10, 4}, "1.2345", {dt::decimal, 10, 2}, 0, "1.23"},
      {"narrowing loses digits", {dt::decimal, 10, 2}, "123.45", {dt::decimal, 4, 1}, -1, "123.4"},
      {"narrowing then overflow", {dt::decimal, 20, 0}, "12345678901234567891", {dt::bigint, 19, 0}, -10312, ""},
      {"narrowing then range", {dt::decimal, 7, 1}, "32768.5", {dt::smallint, 5, 0}, -10204, ""},
      {"approximate takes loss", {dt::decimal, 5, 2}, "123.45", {dt::float_p, 3, 0}, 0, "123"},
      {"real too small", {dt::double_precision, 16, 0}, "1.0E-40", {dt::real, 7, 0}, -10205, ""},
      {"real zero", {dt::double_precision, 16, 0}, "0", {dt::real, 7, 0}, 0, "0"},
      {"real too large", {dt::double_precision, 16, 0}, "-2.0E38", {dt::real, 7, 0}, -10203, ""},
      {"double too large", {dt::float_p, 16, 0}, "1.0E309", {dt::double_precision, 16, 0}, -10204, ""},
      {"null number", {dt::decimal, 6, 0}, kNullValue, {dt::smallint, 5, 0}, 0, kNullValue},
      // date-time classes to themselves
      {"date", {dt::date, 8, 0}, "20000101", {dt::date, 8, 0}, 0, "20000101"},
      {"timestamp fraction cut", {dt::timestamp, 20, 6}, "20000101123456.123456", {dt::timestamp, 16, 2}, 0,
       "20000101123456.12"},
      {"interval too long", {dt::interval_day, 3, 0}, "10000000", {dt::interval_day, 2, 0}, -10312, ""},
      {"year-month interval", {dt::interval_year, 2, 0}, "1211", {dt::interval_year_to_month, 2, 0}, 0, "1211"},
      // pairs that are refused
      {"character to integer", {dt::character, 5}, "12", {dt::integer, 10, 0}, -19102, ""},
      {"date to timestamp", {dt::date, 8, 0}, "20000101", {dt::timestamp, 20, 6}, -19102, ""},
      {"binary to character", {dt::binary, 2}, "ab", {dt::character, 2}, -19102, ""},
      {"interval classes", {dt::interval_year, 2, 0}, "12", {dt::interval_day, 2, 0}, -19102, ""},
      {"unknown target", {dt::character, 5}, "ab", {37, 5}, -19101, ""},
  };
  for (const CastCase& c : cases) {
    SCOPED_TRACE(c.what);
    Record source(kRecordSize, 0xEE);
    // The fill of 0xEE is neither blank, zero nor the NULL byte, so bytes that put leaves alone
    // cannot pass for padding.
    put(source, kSourceAt, c.source, c.value);
    Record target(kRecordSize, 0xAA);
    const std::int32_t status = cast(target, c.target, source, c.source);
    EXPECT_EQ(status, c.status);
    // A pair refused by its types must leave the target as it was, which the untouched 0xAA fill
    // proves over the whole record.
    if (status == -19101 || status == -19102) {
      EXPECT_EQ(target, Record(kRecordSize, 0xAA)) << "nothing written";
    }
    // After any other error only the status counts; the target's content is not compared.
    if (c.status != 0 && c.status != -1) continue;
    Record expected(kRecordSize, 0xAA);
    put(expected, kTargetAt, c.target, c.expected);
    // Only the value and its length field are compared, as the rest of the record is not part of
    // the column.
    EXPECT_EQ(bytes_of(target, kTargetAt, c.target), bytes_of(expected, kTargetAt, c.target));
  }
}

TEST(Cast, NationalCharacterWithoutEightBitForm) {
  const Col nchar = {dt::nchar, 2};
  Record source(kRecordSize, 0);
  // One indicator byte and then three bytes per character. The middle byte of the first character
  // is not zero, so it cannot be reduced to its last byte.
  const std::uint8_t value[] = {0, 0x00, 0x01, 0x00, 0x00, 0x00, 'a'};  // U+0100 'a'
  std::memcpy(source.data() + kSourceAt, value, sizeof value);
  Record target(kRecordSize, 0);
  EXPECT_EQ(cast(target, {dt::character, 2}, source, nchar), -10351);
}

TEST(Cast, VaryingLengthFieldThatDoesNotRead) {
  // A present value whose length field holds NULL bytes is a broken record.
  const Col vc = varying(dt::varchar, 4, kSourceLengthAt);
  Record source(kRecordSize, 0);
  put(source, kSourceAt, vc, "ab");
  // Only the length field is overwritten. The indicator at kSourceAt still says present, so the
  // value does not take the NULL path, and the unreadable length is reported as an error.
  std::memset(source.data() + kSourceLengthAt, kNull, 3);
  Record target(kRecordSize, 0);
  EXPECT_EQ(cast(target, varying(dt::varchar, 4, kTargetLengthAt), source, vc), -19066);
}

// LOB column values: a 12-byte id and the length number.
class CastLob : public ::testing::Test {
 protected:
  // Twelve different bytes, so that a shifted or partly copied id would show.
  static constexpr std::uint8_t kId[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Record source = Record(kRecordSize, 0);
  Record target = Record(kRecordSize, 0xAA);

  // The maximum fixes the digits of the length number and with them its size, so it has to be the
  // one given to lob() for the source. ASSERT_EQ requires the helper to return void.
  void put_lob(std::int32_t max, std::uint64_t length) {
    std::int32_t st = 0;
    lrlobsetid1_c(&st, source.data(), kSourceAt, 0, max, kId);
    lrlobsetlength2_c(&st, source.data(), kSourceAt, 0, max, length);
    ASSERT_EQ(st, 0);
  }
  static Col lob(std::int32_t code, std::int32_t max) {
    // The last word is the size of the length number alone: a 10-digit maximum makes a column of
    // 19 bytes, and without the 12 of the id 7 remain.
    return {code, max, 0, 0, lrlobcolumnsize1_c(0, max) - tavik::lob_id_bytes};
  }
};

TEST_F(CastLob, CopiesIdAndLengthIntoWiderMaximum) {
  put_lob(100, 50);
  const Col wide = lob(dt::clob, 2147483646);
  ASSERT_EQ(cast(target, wide, source, lob(dt::clob, 100)), 0);
  EXPECT_EQ(std::memcmp(target.data() + kTargetAt, kId, 12), 0);
  std::uint64_t length = 0;
  std::int32_t st = 0;
  // Read with the target's maximum, because the length was rewritten from a 3-digit to a 10-digit
  // number.
  lrlobgetlength2_c(&st, &length, target.data(), kTargetAt, 0, 2147483646);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(length, 50U);
  EXPECT_EQ(target[kTargetAt + 19], 0xAA) << "19 bytes for a 10-digit maximum";
}

// The current length decides, not the declared maximum of the source: 200 exceeds 199 and is
// refused, while 199 just fits although the source could hold 1000.
TEST_F(CastLob, LengthAboveTargetMaximum) {
  put_lob(1000, 200);
  EXPECT_EQ(cast(target, lob(dt::blob, 199), source, lob(dt::blob, 1000)), -10311);
  put_lob(1000, 199);
  EXPECT_EQ(cast(target, lob(dt::blob, 199), source, lob(dt::blob, 1000)), 0);
}

TEST_F(CastLob, NullAndOtherClass) {
  put_lob(100, 5);
  // The byte right behind the 12-byte id is the first of the length number, and setting it makes
  // the LOB value NULL although the id is still filled in.
  source[kSourceAt + 12] = kNull;
  const Col wide = lob(dt::nclob, 2147483646);
  ASSERT_EQ(cast(target, wide, source, lob(dt::nclob, 100)), 0);
  // A NULL result covers id and length number alike, so nothing of the source's id may remain in
  // the 19 bytes.
  for (int i = 0; i < 19; ++i) EXPECT_EQ(target[kTargetAt + i], kNull) << i;
  EXPECT_EQ(target[kTargetAt + 19], 0xAA);
  EXPECT_EQ(cast(target, lob(dt::clob, 100), source, lob(dt::nclob, 100)), -19102);
}

// The range check is called without a cast, so values reach it that an earlier step of the cast
// could have stopped. Values equal to a bound pass, -9.0E-39 falls into the gap next to zero for
// real, and decimal has no limit and passes with any digits.
TEST(CastLimits, BuildAndCheckDirectly) {
  std::int32_t st[2] = {99, 99};
  lrcoi1(st);
  EXPECT_EQ(st[0], 0);
  struct Case {
    std::int32_t code, precision, scale;
    const char* value;
    std::int32_t status;
  } cases[] = {
      {dt::integer, 10, 0, "2147483647", 0},           {dt::integer, 10, 0, "-2147483648", 0},
      {dt::integer, 10, 0, "-2147483649", -10203},     {dt::bigint, 19, 0, "9223372036854775807", 0},
      {dt::bigint, 20, 0, "9223372036854775808", -10204},
      {dt::real, 7, -1, "1.0E38", 0},                   {dt::real, 7, -1, "-1.0E-38", 0},
      {dt::real, 7, -1, "-9.0E-39", -10205},            {dt::float_, 16, -1, "1.0E-309", -10205},
      {dt::double_precision, 16, -1, "1.0E-308", 0},   {dt::decimal, 10, 0, "99999999999", 0},
      {dt::smallint, 5, 0, "", 0},  // NULL passes
  };
  for (const Case& c : cases) {
    // Large enough for the widest row: 20 digits take (20 + 4) / 2 = 12 bytes.
    std::uint8_t value[24];
    const std::int32_t desc[3] = {0, c.precision, c.scale};
    std::int32_t s = 0;
    mdrcxc_c(&s, value, desc, reinterpret_cast<const std::uint8_t*>(c.value), 0,
             static_cast<std::int32_t>(std::strlen(c.value)));
    lrcof1_c(st, value, desc, c.code);
    EXPECT_EQ(st[0], c.status) << c.code << " " << c.value;
  }
  // Precision 0 together with the byte 0x80 does not describe a readable number, so the comparison
  // fails and the check must answer with its bad-value status, not a range status.
  const std::int32_t bad[3] = {0, 0, 0};
  std::uint8_t value[24] = {0x80};
  lrcof1_c(st, value, bad, dt::smallint);
  EXPECT_EQ(st[0], -10201);
}

}  // namespace
