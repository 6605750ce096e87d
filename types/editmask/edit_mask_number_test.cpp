// Tests of numbers shown through edit masks: numeric pictures, free format, exponent
// notation, values that do not fit and the results of broken masks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "types/editmask/edit_mask_format.h"
#include "types/editmask/edit_mask_test_support.h"

namespace {

using tavik::testing::bytes;
using tavik::testing::compile_mask;
using tavik::testing::format_into;
using tavik::testing::Shown;
using tavik::testing::valid_mask;

Shown show(const std::uint8_t* mask, std::int32_t width, double value, std::int32_t room = 40) {
  return format_into(room, [&](std::uint8_t* field, std::int32_t off, std::int32_t r, std::int32_t* result) {
    numms1_c(field, off, r, mask, 0, width, value, result);
  });
}

Shown show(std::string_view mask_text, std::int32_t width, double value, std::int32_t room = 40) {
  return show(valid_mask(mask_text).bytes.data(), width, value, room);
}

struct Case {
  const char* mask;
  std::int32_t width;
  double value;
  const char* text;
};

void expect_all(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(show(c.mask, c.width, c.value), (Shown{static_cast<std::int32_t>(text.size()), text}))
        << c.mask << " " << c.value;
  }
}

TEST(EditMaskNumber, NumericPictures) {
  expect_all({
      {"/F*/>/ZZ,ZZ9.99", 10, 1234.5, "**1,234.50"},
      {"/F*/>/ZZ,ZZ9.99", 0, 1234.5, "1,234.50"},
      {"ZZ,ZZ9.99", 0, 34.5, "34.50"},          // the unused comma is left out
      {"999", 0, 7, "007"},
      {"ZZ9", 3, 7, "  7"},
      {"/</ZZ9", 5, 7, "7    "},
      {"ZZ9", 0, 2.5, "3"},                     // halves round away from zero
      {"ZZ9", 0, -2.5, "-3"},
      {"ZZ9.9", 0, -0.04, "0.0"},               // rounds to zero: no sign
      {"9.99", 0, 0.001, "0.00"},
      {"ZZZ.ZZ", 0, 0.5, "0.50"},               // the units digit keeps the point
      {"ZZZ.ZZ", 0, 0, ""},
      {"ZZ9V99", 0, 1.5, "150"},
      {"ZZ9.99 CR", 0, 1.5, "1.50 CR"},
  });
}

TEST(EditMaskNumber, SignsPrefixAndSubstitute) {
  expect_all({
      {"ZZ9", 0, -5, "-5"},                     // floating sign in an unused position
      {"/-CR/ZZZ9", 0, -5, "CR5"},
      {"ZZ9-", 0, -5, "5-"},
      {"ZZ9-", 0, 5, "5"},
      {"+ZZ9", 0, 5, "+5"},
      {"+ZZ9", 0, -5, "5"},
      {"?ZZ9", 0, -5, "-5"},
      {"?ZZ9", 0, 0, "+0"},
      {"/+DB/-CR/ZZ9?", 0, 5, "5DB"},
      {"/S*/ZZ,ZZ9.99", 0, 34.5, "****34.50"},
      {"/S*/ZZ,ZZ9.99", 0, -34.5, "***-34.50"},  // the sign takes a suppressed position
      {"/S*/ZZ,ZZ9.99", 0, 1234.5, "*1,234.50"},
      {"/P$/ZZ,ZZ9.99", 0, 34.5, "$34.50"},
      {"/P$/ZZ9", 0, 123, "$123"},              // no unused position: the prefix still leads
      {"/P$/-ZZ9", 0, -5, "-$5"},
      {"/P$/ZZ9", 0, -5, "-$5"},
      {"\"$\"ZZ9", 0, 5, "$5"},
      {"/S*/\"DM\"ZZ9", 0, 5, "DM**5"},         // quoted literals print in suppressed zones
  });
}

TEST(EditMaskNumber, ZeroText) {
  expect_all({
      {"/ZNONE/ZZ9", 0, 0.0, "NONE"},
      {"/ZNONE/ZZ9", 0, 0.004, "NONE"},         // zero after rounding
      {"/ZNONE/ZZ9", 0, 0.6, "1"},
      {"/ZNONE/ZZ9", 6, 0.0, "  NONE"},
      {"/Z/999", 3, 0.0, "   "},                // an empty zero text blanks the field
      {"/ZNONE/*", 0, 0.0, "NONE"},
      {"/ZNONE/E10", 0, 0.0, "NONE"},
  });
}

TEST(EditMaskNumber, ValuesThatDoNotFit) {
  expect_all({
      {"ZZ9", 0, -500, "-5.0E+02"},             // exponent notation in 8 characters
      {"ZZ9", 10, -500, "-5.000E+02"},          // or in the width
      {"ZZ9", 3, -500, "***"},                  // which does not fit the field
      {"/O/ZZ9", 0, -500, "*"},
      {"/O/E##/ZZ9", 5, -500, "##   "},
      {"999", 0, -5, "-5.0E+00"},               // negative without room for the sign
      {"/-CR/Z9", 0, -5, "-5.0E+00"},
      {"99.99", 0, 123.4, " 1.2E+02"},
      {"/T /ZZ9", 0, 123456, "1.2E+05"},        // trimmed
      {"V999999999999999", 0, 1e-16, " 1.0E-16"},  // below one unit of the last decimal
      {"/O/V999999999999999", 0, 1e-16, "*"},
  });
}

TEST(EditMaskNumber, FreeFormatAndExponent) {
  expect_all({
      {"*", 0, 0.00012345, "0.00012"},
      {"*", 0, 123456.0, "123456"},
      {"*", 0, 1234567.0, " 1.2E+06"},
      {"*", 0, -2.5, "-2.5"},
      {"*", 0, 0.0, "0"},
      {"*", 0, 1e-7, "0"},
      {"*", 0, 99.999999, "99.9999"},           // six significant digits, the rest dropped
      {"*", 0, -0.000001234, "-1.0E-06"},
      {"*", 10, 1.5, "       1.5"},
      {"E10", 0, 1.5, " 1.500E+00"},
      {"E10", 0, 0.0001, " 1.000E-04"},         // not rounded
      {"E3", 0, 1.5, "*"},                      // too narrow for exponent notation
  });
}

TEST(EditMaskNumber, ErrorsAndUnshowableValues) {
  // A value that cannot be converted shows the error text.
  EXPECT_EQ(show("ZZ9", 2, std::nan(""), 40), (Shown{2, "**"}));
  EXPECT_EQ(show("*", 0, std::numeric_limits<double>::infinity(), 40), (Shown{1, "*"}));
  // A width beyond the room shows the error text in the room.
  EXPECT_EQ(show("ZZ9", 10, 7, 5), (Shown{5, "*****"}));
  // Masks of other types.
  EXPECT_EQ(show("XXX", 0, 7).result, -1);
  EXPECT_EQ(show("YYMMDD", 0, 7).result, -1);
  // A picture whose text overflows the work buffer.
  EXPECT_EQ(show("/+" + std::string(127, 'p') + "/+++", 0, 0).result, -2);
  // A header claiming more "9" positions than the picture has.
  auto m = compile_mask("ZZ9");
  m.bytes[1] = 5;
  m.bytes[3] = 5;
  EXPECT_EQ(show(m.bytes.data(), 0, 12345).result, -8);
  // A type byte outside 0..4.
  m.bytes[0] = 9;
  EXPECT_EQ(show(m.bytes.data(), 0, 1).result, -1);
}

TEST(EditMaskNumber, ByReferenceAndCurrentMask) {
  auto m = compile_mask("ZZ9");
  std::uint8_t field[8] = {};
  std::int32_t off = 1, room = 7, mask_off = 0, width = 3, result = 0;
  double value = 42;
  numms1(field, &off, &room, m.bytes.data(), &mask_off, &width, &value, &result);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field) + 1, 3), " 42");

  std::int32_t status = 0;
  setms2_c(bytes("E8"), 0, 2, &status);
  ASSERT_EQ(status, 2);
  numms2_c(field, 0, 8, 0, 1.5, &result);
  EXPECT_EQ(result, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), " 1.5E+00");
  setms2_c(bytes("XX"), 0, 2, &status);
  numms2_c(field, 0, 8, 0, 1.5, &result);
  EXPECT_EQ(result, -3);
}

}  // namespace
