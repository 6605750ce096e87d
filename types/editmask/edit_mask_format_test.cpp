// Tests of character values and error texts shown through edit masks, the placing of
// text in the field (fill, justification, trimming, cutting), and the current mask.
#include "types/editmask/edit_mask_format.h"

#include <gtest/gtest.h>

#include <string>

#include "types/editmask/edit_mask_test_support.h"

namespace {

using tavik::testing::bytes;
using tavik::testing::compile_mask;
using tavik::testing::format_into;
using tavik::testing::Shown;
using tavik::testing::valid_mask;

// Compiles the mask first and then formats the whole value with chrms1_c, so a Shown holds both
// the result code and the text. The default room of 40 exceeds the short widths used here, so the
// room matters only where a case passes its own.
Shown show_text(std::string_view mask_text, std::int32_t width, std::string_view value, std::int32_t room = 40) {
  auto m = valid_mask(mask_text);
  return format_into(room, [&](std::uint8_t* field, std::int32_t off, std::int32_t r, std::int32_t* result) {
    chrms1_c(field, off, r, m.bytes.data(), 0, width, bytes(value), 0, static_cast<std::int32_t>(value.size()),
             result);
  });
}

// errms1_c takes no value: the mask's error text, the width and the room alone decide what
// appears.
Shown show_error(std::string_view mask_text, std::int32_t width, std::int32_t room = 40) {
  auto m = compile_mask(mask_text);
  return format_into(room, [&](std::uint8_t* field, std::int32_t off, std::int32_t r, std::int32_t* result) {
    errms1_c(field, off, r, m.bytes.data(), 0, width, result);
  });
}

// With width 0 the result is the text's own length; a positive width pads or cuts to exactly that
// many characters. "/S_/XXX" with "ab" has no character for its third position, so the substitute
// fills it and the result is 3, where plain "XXX" gives 2.
TEST(EditMaskFormat, CharacterValues) {
  struct Case {
    const char* mask;
    std::int32_t width;
    std::string_view value;
    Shown shown;
    // Set only by the last case: width 10 does not go into room 5, so the result is 5, the room,
    // and not the width.
    std::int32_t room = 40;
  } cases[] = {
      {"XXX", 0, "ab", {2, "AB"}},               // no substitute: nothing for the third
      {"/S_/XXX", 0, "ab", {3, "AB_"}},
      {"xx-%%", 0, "ABcd", {5, "ab-cd"}},
      {"XX", 0, "abcdef", {2, "AB"}},             // characters beyond the positions dropped
      {"X\xe9x", 0, "\xe9\xc9", {3, "\xc9\xe9\xe9"}},  // Latin-1 letters change case too
      {"*", 8, "hello", {8, "hello   "}},
      {"/F./*", 8, "hello", {8, "hello..."}},
      {"/>/XXX", 5, "abc", {5, "  ABC"}},
      {"*", 3, "abcdef", {3, "abc"}},              // character texts are cut
      {"/>/*", 3, "abcdef", {3, "def"}},
      {"/T /*", 0, "  ab  ", {2, "ab"}},
      {"/T /*", 4, "  ab  ", {4, "ab  "}},
      {"*", 0, "", {0, ""}},
      {"*", 4, std::string_view("\0\0", 2), {4, "****"}},  // only zero bytes: the error text
      {"*", 4, std::string_view("a\0", 2), {4, std::string("a\0  ", 4)}},
      {"*", 10, "abc", {5, "*****"}, 5},           // wider than the room: the error text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show_text(c.mask, c.width, c.value, c.room), c.shown) << c.mask << " " << c.value;
  }
  // Over 255 characters of text, and masks of other types.
  EXPECT_EQ(show_text("*", 0, std::string(256, 'a'), 280).result, -1);
  // 255 characters is the longest text accepted. It is cut to the width and returns 10, while 256
  // characters return -1 although the room of 280 would hold them.
  EXPECT_EQ(show_text("*", 10, std::string(255, 'a'), 280).result, 10);
  EXPECT_EQ(show_text("ZZ9", 0, "12").result, -1);
  EXPECT_EQ(show_text("YYMMDD", 0, "12").result, -1);
}

// The default "*" is repeated over the field, but a mask's own error text appears once and is then
// padded with the fill character: "/F-/E##/9" at width 5 gives "##---". Width 0 takes the text's
// own length, the room caps either form, and a negative width yields result 0 with nothing shown.
TEST(EditMaskFormat, ErrorText) {
  struct Case {
    const char* mask;
    std::int32_t width;
    std::int32_t room;
    Shown shown;
  } cases[] = {
      {"9", 4, 40, {4, "****"}},
      {"9", 0, 40, {1, "*"}},
      {"9", 6, 3, {3, "***"}},
      {"/E##/9", 5, 40, {5, "##   "}},
      {"/F-/E##/9", 5, 40, {5, "##---"}},
      {"/E##/9", 0, 40, {2, "##"}},
      {"/Eabcd/9", 2, 40, {2, "ab"}},
      {"/Eabcd/9", 0, 3, {3, "abc"}},
      {"/E/9", 3, 40, {3, "   "}},
      {"9", -1, 40, {0, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(show_error(c.mask, c.width, c.room), c.shown) << c.mask;

  // Byte 0 holds the mask type, and 7 lies outside the defined range 0 to 4, so the call must
  // return -1.
  std::uint8_t bad[40] = {7};
  EXPECT_EQ(format_into(40, [&](std::uint8_t* f, std::int32_t off, std::int32_t r, std::int32_t* result) {
              errms1_c(f, off, r, bad, 0, 3, result);
            }).result,
            -1);
}

// A positive result is the length written, -3 means the current mask is of the wrong type for the
// call, and -2 means there is no valid current mask.
TEST(EditMaskFormat, CurrentMaskTypes) {
  std::uint8_t field[16];
  std::int32_t status = 0;
  struct Case {
    const char* mask;
    std::int32_t text_result, number_result, date_result;
  } cases[] = {
      {"*", 2, 1, 8},
      {"XX", 2, -3, -3},
      {"ZZ9", -3, 1, -3},
      {"E8", -3, 8, -3},
      {"YYMMDD", -3, -3, 6},
      {"X9", -2, -2, -2},  // failed compile: no current mask
  };
  for (const Case& c : cases) {
    // Each round replaces the process-wide mask. "X9" runs last, straight after a valid date mask,
    // so its -2 results show that a failed compile also drops the mask set before it.
    setms2_c(bytes(c.mask), 0, static_cast<std::int32_t>(std::string_view(c.mask).size()), &status);
    std::int32_t text = 0, number = 0, date = 0;
    chrms2_c(field, 0, 16, 0, bytes("ab"), 0, 2, &text);
    numms2_c(field, 0, 16, 0, 7, &number);
    datms2_c(field, 0, 16, 0, 730486, &date);
    EXPECT_EQ(text, c.text_result) << c.mask;
    EXPECT_EQ(number, c.number_result) << c.mask;
    EXPECT_EQ(date, c.date_result) << c.mask;
  }
  // The by-reference twins forward.
  setms2_c(bytes("/>/XXX"), 0, 6, &status);
  // Offset 1 skips the "x", leaving "ab". The mask turns it into "AB" and right-justifies it in 4
  // characters, starting at field byte 2.
  std::int32_t off = 2, room = 10, width = 4, text_off = 1, text_len = 2, result = 0;
  chrms2(field, &off, &room, &width, bytes("xab"), &text_off, &text_len, &result);
  EXPECT_EQ(result, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field) + 2, 4), "  AB");
}

}  // namespace
