/*
 * Exercises the stored-routine type routines and the literal-text routines against small tables of
 * inputs and expected results. Tests of type records share a fixture whose helpers build
 * attributes, symbols and row types in one memory pool and pass them around as integer positions,
 * so a row is assembled from the inside out: field types, then field symbols, then the row that
 * references them. The text tests need no pool and work on plain byte buffers. Several out
 * parameters start at values the routine would not return, so a result that was never written
 * shows up.
 */
#include "psm/sptypes3.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {
namespace {

using testing::text_bytes;
using testing::text_size;

// The two directions are not inverses. Codes 32 and 33 both become 28 on the way in, and 38 goes
// out as 36 while 36 coming in gives 0. Code 33 out and 41 in do undo each other.
TEST(TypeCodes, ConvertBothWaysThroughOneTablePerDirection) {
  struct Case {
    std::int32_t code;
    std::int32_t direction;
    std::int32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {5, 1, 39},   // the front end's LIKE pattern has no compiler type
           {11, 1, 5},   // VARCHAR
           {5, 2, 11},   // VARCHAR
           {7, 1, 6},    {6, 1, 7},  {28, 1, 3}, {32, 1, 28}, {33, 1, 28}, {36, 1, 0}, {39, 1, 34}, {41, 1, 33},
           {38, 2, 36},  // ROW
           {31, 2, 37},  {33, 2, 41}, {41, 2, 0}, {44, 2, 0}, {24, 2, 24}, {24, 1, 24},
       }) {
    EXPECT_EQ(spdtt3_c(c.code, c.direction), c.expected) << c.code << " direction " << c.direction;
  }
}

class TypeRecords : public testing::CompilePoolTest {
 protected:
  std::int32_t type(std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    // The same call creates data types and references; the attribute kind selects which, and the
    // last argument is the type code here but the field symbol in row().
    spbat3_c(&status, &pool_, 0, attribute::data_type, &a, code);
    EXPECT_EQ(status, 0);
    set(a, attribute::type_length, length);
    set(a, attribute::type_scale, scale);
    return a;
  }
  // A symbol of the name with the type as its attribute list.
  std::int32_t field(std::string_view name, std::int32_t type_attribute) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    spcsy2_c(&status, &pool_, &s, text_bytes(name), 0, text_size(name), 1, 1, 17, 1);
    set(s, symbol::attributes, type_attribute);
    return s;
  }
  // A row type with references to the fields, the n-th with source offset 10 n.
  std::int32_t row(const std::vector<std::int32_t>& fields) {
    const std::int32_t r = type(psm_type::row, 0);
    std::int32_t n = 0;
    for (std::int32_t f : fields) {
      std::int32_t status = 0;
      std::int32_t reference = 0;
      // The increment comes before the multiplication, so the first field gets source offset 10
      // and the second 20.
      spbat3_c(&status, &pool_, 10 * ++n, attribute::reference, &reference, f);
      // The list is identified by the position of its head word inside the row attribute, not by
      // the row itself.
      spale3_c(&pool_, r + attribute::type_fields, reference);
    }
    return r;
  }
  // The string is built from the stored length, so nothing here relies on a terminator after the
  // name.
  std::string name_of(std::int32_t s) {
    return {reinterpret_cast<const char*>(address(&pool_, s, symbol::name)),
            static_cast<std::size_t>(get(s, symbol::name_length))};
  }
};

TEST_F(TypeRecords, StorageSizeFollowsTheTypeCode) {
  struct Case {
    std::int32_t code;
    std::int32_t length;
    std::int32_t expected;
  };
  // Character types add one byte to their data: nchar 10 gives 3 * 10 + 1 = 31, character 3 gives
  // 4. The varying types add dgvbl1_c of the length on top, so nvarchar 2 is that plus 2 * 3 + 1.
  // A block has no extra byte, and the day-time result is 23 even with length 0.
  for (const Case& c : std::vector<Case>{
           {psm_type::varchar, 10, dgvbl1_c(10) + 11},
           {psm_type::nchar, 10, 31},
           {psm_type::binary, 4, 5},
           {psm_type::character, 3, 4},
           {psm_type::nvarchar, 2, dgvbl1_c(2) + 7},
           {psm_type::decimal, 9, 6},
           {psm_type::date, 8, 6},
           {psm_type::day_time_result, 0, 23},
           {psm_type::block, 12, 12},
           {psm_type::marker, 1, 0},
       }) {
    EXPECT_EQ(spgsd2(address(&pool_, type(c.code, c.length), 0)), c.expected) << "code " << c.code;
  }
  // A marker also has size 0, so the size alone does not show that a code was rejected; the logged
  // message is checked as well.
  EXPECT_EQ(spgsd2(address(&pool_, type(psm_type::underived, 5), 0)), 0);
  EXPECT_TRUE(logged("SPGSD2: Unknown data type"));

  // Length 100 keeps the ordinary varchar size well away from 26, so the result can only come from
  // the usage word 7 set below.
  const std::int32_t stored = type(psm_type::varchar, 100);
  set(stored, 4, 7);
  EXPECT_EQ(spgsd3_c(&pool_, field("V", stored)), 26) << "a value kept in the frame";
}

TEST_F(TypeRecords, IntervalsKeepTheirStoredLength) {
  struct Case {
    std::int32_t code;
    std::int32_t leading;
    std::int32_t fraction;
    std::int32_t stored;
  };
  // Year goes from 2 to 4 and hour to minute from 2 to 6, while month stays at 2. Second goes from
  // 2 to 8, up by its fraction of 6. The decimal row checks that a type other than an interval
  // keeps its length.
  for (const Case& c : std::vector<Case>{
           {psm_type::interval_day_to_second, 3, 2, 10},
           {psm_type::interval_year, 2, 0, 4},
           {psm_type::interval_month, 2, 0, 2},
           {psm_type::interval_second, 2, 6, 8},
           {psm_type::interval_hour_to_minute, 2, 0, 6},
           {psm_type::interval_minute_to_second, 2, 3, 7},
           {psm_type::decimal, 9, 2, 9},
       }) {
    const std::int32_t a = type(c.code, c.leading, c.fraction);
    // The length is rewritten in place, which is why each case builds a fresh attribute.
    spcvt3_c(&pool_, a);
    EXPECT_EQ(get(a, attribute::type_length), c.stored) << "code " << c.code;
    EXPECT_EQ(get(a, attribute::type_scale), c.fraction);
  }
}

TEST_F(TypeRecords, RowWalkVisitsNestedFieldsInOrderAndMarksTheLastLeaf) {
  // ROW(A INT, B ROW(C INT, D INT), E INT)
  const std::int32_t inner = row({field("C", type(7, 10)), field("D", type(7, 10))});
  const std::int32_t outer = row({field("A", type(7, 10)), field("B", inner), field("E", type(7, 10))});

  std::vector<std::string> seen;
  std::vector<std::int32_t> depths;
  std::vector<std::int32_t> statuses;
  std::int32_t frames = 0, depth = -1, number = -1, current = 0, symbol = 0, position = 0, status = 0;
  for (;;) {
    // Status is both input and output: a 1 left in it would end the walk, so it is cleared before
    // each step.
    status = 0;
    sptraversetype3_c(&status, &pool_, ccb_, outer, &frames, &depth, &number, &current, &symbol, &position);
    // The end is signalled by a separate call after the last item, so this test must precede the
    // recording.
    if (current == 0) break;
    // The outer row is the walk's first item and is no field, so it is recognised by its position
    // instead of a symbol name.
    seen.push_back(current == outer ? "ROW" : name_of(symbol));
    depths.push_back(depth);
    statuses.push_back(status);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ROW", "A", "B", "C", "D", "E"}));
  EXPECT_EQ(depths, (std::vector<std::int32_t>{0, 1, 1, 2, 2, 1}));
  // D ends the inner row but E still follows, so only E carries 100.
  EXPECT_EQ(statuses, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 100}));
  EXPECT_EQ(frames, 0) << "every frame freed";

  // A walk ended early frees its frames; a type that is not a row is its only item.
  frames = current = 0;
  // Two steps reach field A, leaving the walk inside the outer row with a frame still held.
  sptraversetype3_c(&status, &pool_, ccb_, outer, &frames, &depth, &number, &current, &symbol, &position);
  sptraversetype3_c(&status, &pool_, ccb_, outer, &frames, &depth, &number, &current, &symbol, &position);
  EXPECT_NE(frames, 0);
  status = 1;
  sptraversetype3_c(&status, &pool_, ccb_, outer, &frames, &depth, &number, &current, &symbol, &position);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(current, 0);

  // The ended walk left frames and current at 0, which is the required starting state for this
  // one.
  const std::int32_t plain = type(7, 10);
  status = 0;
  sptraversetype3_c(&status, &pool_, ccb_, plain, &frames, &depth, &number, &current, &symbol, &position);
  EXPECT_EQ(current, plain);
  sptraversetype3_c(&status, &pool_, ccb_, plain, &frames, &depth, &number, &current, &symbol, &position);
  EXPECT_EQ(current, 0);
}

TEST(QuotedText, LengthDropsQuotesAndEscapes) {
  struct Case {
    std::int32_t kind;
    std::string_view text;
    std::int32_t expected;
  };
  // In the first case 8 characters lose 2 enclosing quotes and 1 of the doubled pair, leaving 5.
  // An escape counts as one character whether it has four digits or the six of the \+ form, and a
  // doubled backslash also counts as one.
  for (const Case& c : std::vector<Case>{
           {1, R"("ab""cd")", 5},
           {1, "abc", 3},
           {2, "'it''s'", 4},
           {2, R"("x")", 3},  // kind 2 quotes with the apostrophe
           {3, R"('a\00e9b')", 3},
           {3, R"('\+01F600\\')", 2},
           {4, R"("\\x")", 2},
       }) {
    EXPECT_EQ(sptle3_c(c.kind, text_bytes(c.text), 0, text_size(c.text), 1), c.expected) << c.text;
  }
  // National text counts characters, not bytes.
  const std::vector<std::uint8_t> national = testing::nchar({'"', 'a', '"', '"', 'b', '"'});
  // The length passed is 6 characters, which occupy 18 bytes at width 3.
  EXPECT_EQ(sptle3_c(1, national.data(), 0, 6, 3), 3);
}

TEST(QuotedText, UnicodeEscapesDecodeIntoNationalCharacters) {
  struct Case {
    std::string_view text;
    std::int32_t capacity;
    std::int32_t result;
    std::vector<std::uint32_t> characters;
  };
  // Texts come without enclosing quotes. The two -2 cases are a non-hexadecimal digit (g) and a
  // text that ends after two of the four digits.
  for (const Case& c : std::vector<Case>{
           {R"(a\00e9b)", 10, 3, {'a', 0xE9, 'b'}},
           {R"(\+01F600\\)", 10, 2, {0x1F600, '\\'}},
           {"it''s", 10, 4, {'i', 't', '\'', 's'}},
           {"abc", 2, -1, {}},
           {R"(\00g1)", 10, -2, {}},
           {R"(x\12)", 10, -2, {}},
       }) {
    std::vector<std::uint8_t> target(3 * 10);
    std::int32_t result = 0;
    // Quote kind 1 means the apostrophe here, whereas kind 1 of sptle3_c means the double quote.
    spconvunicode3_c(&result, text_bytes(c.text), 0, text_size(c.text), target.data(), 0, c.capacity, 1, 1);
    EXPECT_EQ(result, c.result) << c.text;
    if (result > 0) {
      std::vector<std::uint8_t> expected;
      for (std::uint32_t ch : c.characters) {
        const auto n = testing::nchar({ch});
        expected.insert(expected.end(), n.begin(), n.end());
      }
      EXPECT_EQ(std::vector<std::uint8_t>(target.begin(), target.begin() + 3 * result), expected) << c.text;
    }
  }
}

TEST(QuotedText, HexLiteralsConvertToBytesAfterAnIndicator) {
  std::vector<std::uint8_t> target(4, 0xEE);
  std::int32_t status = -9;
  // Two digit pairs need 3 bytes: the leading 0, then 0x0A = 10 and 0x1B = 27. The fourth byte
  // must keep its 0xEE fill although the room allows it.
  spcch3_c(&status, target.data(), 0, 4, text_bytes("'0A1B'"), 0, 6);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(target, (std::vector<std::uint8_t>{0, 10, 27, 0xEE}));

  struct Case {
    std::string_view text;
    std::int32_t target_length;
    std::int32_t status;
  };
  // Room 2 is one short of the 3 bytes '0A1B' needs, hence -5. The empty literal fits in 1 byte,
  // the leading 0 alone.
  for (const Case& c : std::vector<Case>{
           {"'0A1'", 4, -1},   // odd length
           {"'0a1b'", 4, -1},  // capitals only
           {"'0G'", 4, -1},
           {"'0A1B'", 2, -5},
           {"'0A1B'", 0, 0},  // a check only
           {"''", 1, 0},
       }) {
    std::vector<std::uint8_t> t(4);
    spcch3_c(&status, t.data(), 0, c.target_length, text_bytes(c.text), 0, text_size(c.text));
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST(QuotedText, MixedComparisonGivesTheFirstDifference) {
  const std::vector<std::uint8_t> national = testing::nchar({'a', 'b', 0xE9});
  std::int32_t result = -7;
  // Byte 0xE9 must compare as code point 233; read as a signed char it would be negative and
  // differ.
  spcomparemixed2_c(text_bytes("ab\xE9"), 0, national.data(), 0, 3, &result);
  EXPECT_EQ(result, 0);
  spcomparemixed2_c(text_bytes("ac"), 0, national.data(), 0, 2, &result);
  // The sign is national minus single-byte: 'b' (98) - 'c' (99) = -1.
  EXPECT_EQ(result, -1);
  // National offset 1 is byte 3, the start of 'b'; taken as a byte offset it would fall inside
  // 'a'.
  spcomparemixed2_c(text_bytes("b"), 0, national.data(), 1, 1, &result);
  EXPECT_EQ(result, 0) << "offsets count characters";
}

}  // namespace
}  // namespace tavik::psm
