// Tests of the edit-mask compiler: statuses, the compiled layout, sizes and widths, the
// current mask and the default column masks.
#include "types/editmask/edit_mask_compile.h"

#include <gtest/gtest.h>

#include <string>

#include "types/editmask/edit_mask_format.h"
#include "types/editmask/edit_mask_test_support.h"

namespace {

using tavik::testing::bytes;
using tavik::testing::compile_mask;

std::int32_t status_of(std::string_view text) { return compile_mask(text).status; }

std::int32_t read16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// The position codes of a compiled mask as a string.
std::string codes_of(const tavik::testing::CompiledMask& m) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()) + read16(&m.bytes[4]), m.bytes[6]);
}

// The text at a header entry (offset word, length byte).
std::string text_at(const tavik::testing::CompiledMask& m, int entry) {
  return std::string(reinterpret_cast<const char*>(m.bytes.data()) + read16(&m.bytes[entry]), m.bytes[entry + 2]);
}

TEST(EditMaskCompile, Statuses) {
  struct Case {
    const char* text;
    std::int32_t status;
  } cases[] = {
      {"*", 1},
      {"/F#/*", 1},
      {"ZZ9.99", 2},
      {"E12", 2},
      {"/N/E12", 2},
      {"XXX", 3},
      {"%%x-X", 3},
      {"YYYY-MM-DD", 4},
      {"DD.MM.YY", 4},
      {"/ZZ9", 2},          // only "/" is the first: empty switch section
      {"99/99", 2},         // no section: "/" is a literal
      {"/F*/99!/99", 2},    // an escaped "/" stays in the picture
      {"/N/X9", 2},         // X is a literal under N
      {"/C/XE9", 3},        // E and 9 are literals under C
      {"/D/YYMMDD9Z", 4},
      {"/S/T/99", 2},       // S and T without operand
      {"-YY+MM?DD", 4},     // sign characters separate date parts
      {"%-%", 3},
      {"\"Yen\"-999", 2},   // quoted letters are no date positions
      {"YY-9", -9},
      // Errors.
      {"", -1},
      {"abc", -1},          // no positions
      {"/C/99", -1},        // digits are literals under C: no positions
      {"\"abc", -1},        // unterminated quoted run
      {"\"ab!\"", -1},
      {"/Ox/9", -2},
      {"/Q/9", -3},
      {"/F/9", -4},
      {"/Fab/9", -4},
      {"/S!/!//9", -4},     // "//" after removing escapes is two characters
      {"/</>/9", -5},
      {"/>/>/9", -5},
      {"**", -6},
      {"*9", -6},
      {"E", -7},
      {"E1x", -7},
      {"E0", -7},
      {"E128", -7},
      {"9V9V9", -8},
      {"X9", -9},
      {"9Y", -9},
      {"/C/N/9", -9},
      {"9Z", -10},
      {"99.0", -10},
      {"YYY-MM-DD", -11},
      {"YYYY-M", -11},
      {"DDD", -11},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(c.text), c.status) << c.text;
}

TEST(EditMaskCompile, NumericPictureLayout) {
  auto m = compile_mask("/F*/>/ZZ,ZZ9.99");
  ASSERT_EQ(m.status, 2);
  const std::uint8_t* b = m.bytes.data();
  EXPECT_EQ(b[0], 0);    // numeric picture
  EXPECT_EQ(b[1], 7);    // digit positions
  EXPECT_EQ(b[2], 2);    // decimals
  EXPECT_EQ(b[3], 3);    // "9" positions
  EXPECT_EQ(b[7], '*');  // fill
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[9], 0);
  EXPECT_EQ(b[10], 0);
  EXPECT_EQ(b[11], 1);   // right
  EXPECT_EQ(b[27], 0);   // no sign position
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 28, 3), "*+-");
  EXPECT_EQ(read16(b + 12), 0);  // no zero text
  EXPECT_EQ(b[14], 0);
  EXPECT_EQ(text_at(m, 15), "*");
  EXPECT_EQ(text_at(m, 24), "+");
  EXPECT_EQ(text_at(m, 21), "-");
  EXPECT_EQ(read16(b + 4), 31);
  EXPECT_EQ(codes_of(m), "DDA,ADDFA.AFF");
  EXPECT_EQ(m.used, 31 + 13);
}

TEST(EditMaskCompile, CodesOfEveryPosition) {
  struct Case {
    const char* text;
    const char* codes;
  } cases[] = {
      {"Z09-+?", "DEFGHI"},
      {"-ZZ9V99", "GDDFFF"},       // V takes no code
      {"\"a!\"\"9", "QAaAA\"AQF"},  // a quoted run with an escaped quote
      {"%Xx", "KLM"},
      {"YYMMDD", "NNOOPP"},
      {"!99", "A9AF"},
      {"9!", "FA!A"},              // a trailing "!" is a literal "!"
      {"9*E", "FA*AAEA"},          // "*" and "E" after the first position are literals
  };
  for (const Case& c : cases) {
    auto m = compile_mask(c.text);
    ASSERT_GT(m.status, 0) << c.text;
    EXPECT_EQ(codes_of(m), c.codes) << c.text;
  }
}

TEST(EditMaskCompile, Decimals) {
  struct Case {
    const char* text;
    int decimals;
  } cases[] = {
      {"ZZ9.99", 2},     {"ZZ9.99 CR", 2}, {"ZZ9", 0},        {"ZZ,ZZ9.99", 2},
      {"Z,ZZ9", 3},      {"Z,ZZ9V", 0},    {"ZZ9V999", 3},    {"9.9V99", 2},
      {"$ZZ9", 0},       {"-00009.V99", 2}, {"9\"/\"99", 2},
  };
  for (const Case& c : cases) {
    auto m = compile_mask(c.text);
    ASSERT_EQ(m.status, 2) << c.text;
    EXPECT_EQ(m.bytes[2], c.decimals) << c.text;
  }
}

TEST(EditMaskCompile, SwitchTexts) {
  auto m = compile_mask("/ZNONE/-CR/+DB/PUS!/$/E##/S_/T./O/</C/XX");
  ASSERT_EQ(m.status, 3);
  EXPECT_EQ(text_at(m, 12), "NONE");
  EXPECT_EQ(text_at(m, 21), "CR");
  EXPECT_EQ(text_at(m, 24), "DB");
  EXPECT_EQ(text_at(m, 18), "US/$");
  EXPECT_EQ(text_at(m, 15), "##");
  EXPECT_EQ(read16(&m.bytes[12]), 31);  // texts in the order met, behind the header
  EXPECT_EQ(m.bytes[8], '_');
  EXPECT_EQ(m.bytes[9], '.');
  EXPECT_EQ(m.bytes[10], 1);
  EXPECT_EQ(m.bytes[11], 2);
  EXPECT_EQ(read16(&m.bytes[4]), 31 + 4 + 2 + 2 + 4 + 2);

  // "!!" keeps one "!"; the "/" after it ends the operand.
  m = compile_mask("/Za!!/9");
  ASSERT_EQ(m.status, 2);
  EXPECT_EQ(text_at(m, 12), "a!");
  // An empty Z text is still a zero text.
  m = compile_mask("/Z/9");
  EXPECT_EQ(read16(&m.bytes[12]), 31);
  EXPECT_EQ(m.bytes[14], 0);
}

TEST(EditMaskCompile, RoomInTheBuffer) {
  const std::string text = "/ZNONE/ZZ9";  // 31 + 4 + 3 bytes
  EXPECT_EQ(compile_mask(text, 30).status, -1);
  EXPECT_EQ(compile_mask(text, 34).status, -1);  // the switch text does not fit
  EXPECT_EQ(compile_mask(text, 37).status, -1);  // the codes do not
  auto m = compile_mask(text, 38);
  EXPECT_EQ(m.status, 2);
  EXPECT_EQ(m.used, 38);
  EXPECT_EQ(compile_mask("*", 31).status, 1);

  // Counts are single bytes: 127 bytes of codes at most, switch texts of 127 characters.
  EXPECT_EQ(compile_mask(std::string(127, '9')).status, 2);
  EXPECT_EQ(compile_mask(std::string(128, '9')).status, -1);
  EXPECT_EQ(compile_mask("9" + std::string(42, '.') + "9").status, -1);  // 2 + 42 * 3 codes
  EXPECT_EQ(compile_mask("/Z" + std::string(127, 'a') + "/9").status, 2);
  EXPECT_EQ(compile_mask("/Z" + std::string(128, 'a') + "/9").status, -1);
}

TEST(EditMaskCompile, CheckAndWidth) {
  struct Case {
    const char* text;
    std::int32_t status;
    std::int32_t width;
  } cases[] = {
      {"ZZ9.99", 2, 6},
      {"99V99", 2, 4},                  // V is no position
      {"\"DM\"99", 2, 6},               // both quotes count
      {"/ZNONE/-CR/ZZ9", 2, 3 + 4},     // plus the longest switch text
      {"E12", 2, 12},
      {"/E#####/E9", 2, 9 + 5},
      {"*", 1, 0},
      {"YYYY-MM-DD", 4, 10},
      {"X9", -9, 0},
  };
  for (const Case& c : cases) {
    const std::int32_t len = static_cast<std::int32_t>(std::string_view(c.text).size());
    std::int32_t width = -1, status = 0, size = -1, check_status = 0;
    widms1_c(bytes(c.text), 0, len, &width, &status);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(width, c.width) << c.text;
    verms1_c(bytes(c.text), 0, len, &size, &check_status);
    EXPECT_EQ(check_status, c.status) << c.text;
    if (c.status > 0) {
      EXPECT_EQ(size, compile_mask(c.text).used) << c.text;
    }
  }
  // Offsets into the text are honoured.
  std::int32_t width = 0, status = 0;
  widms1_c(bytes("xxZZ9yy"), 2, 3, &width, &status);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(status, 2);
}

TEST(EditMaskCompile, TypeOfCompiledMask) {
  struct Case {
    const char* text;
    std::int32_t type;
  } cases[] = {{"ZZ9", 2}, {"*", 1}, {"E10", 2}, {"XX", 3}, {"YYMMDD", 4}};
  for (const Case& c : cases) {
    auto m = compile_mask(c.text);
    std::int32_t type = 0;
    typms1_c(&type, m.bytes.data(), 0);
    EXPECT_EQ(type, c.type) << c.text;
  }
  std::uint8_t bad[3] = {0, 0, 5};
  std::int32_t type = 0, offset = 2;
  typms1(&type, bad, &offset);
  EXPECT_EQ(type, -1);
}

TEST(EditMaskCompile, CurrentMaskFollowsTheLastCompile) {
  std::uint8_t field[8];
  std::int32_t status = 0, result = 0;
  setms2_c(bytes("XX"), 0, 2, &status);
  EXPECT_EQ(status, 3);
  chrms2_c(field, 0, 8, 0, bytes("ab"), 0, 2, &result);
  EXPECT_EQ(result, 2);

  setms2_c(bytes("X9"), 0, 2, &status);
  EXPECT_EQ(status, -9);
  chrms2_c(field, 0, 8, 0, bytes("ab"), 0, 2, &result);
  EXPECT_EQ(result, -2);  // a failed compile leaves no valid current mask
}

TEST(EditMaskCompile, DefaultColumnMasks) {
  struct Case {
    char kind;
    std::int32_t length;
    std::int32_t scale;
    const char* mask;
  } cases[] = {
      {'N', 7, 2, "-00009.V99"},
      {'N', 3, 0, "-009"},
      {'N', 1, 0, "-9"},
      {'N', 2, 2, "-9.V99"},  // a length equal to the scale counts as one more
      {'N', 5, -1, "E11"},
      {'C', 3, 0, "%%%"},
      {'C', 257, 0, "*"},
      {'C', 0, 0, "*"},
      {'F', 15, 0, "*"},
      {'I', 10, 0, "*"},
      {'Q', 10, 0, "*"},
  };
  for (const Case& c : cases) {
    std::uint8_t text[256];
    std::int32_t len = -1;
    getms1_c(text, &len, static_cast<std::uint8_t>(c.kind), c.length, c.scale);
    const std::string mask(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
    EXPECT_EQ(mask, c.mask) << c.kind << c.length << "," << c.scale;
    EXPECT_GT(compile_mask(mask).status, 0) << mask;  // every default mask compiles
  }
  std::uint8_t text[256];
  std::int32_t len = 0;
  getms1_c(text, &len, 'C', 256, 0);
  EXPECT_EQ(len, 256);

  // The numeric default keeps the column's digits and scale.
  auto m = compile_mask("-00009.V99");
  EXPECT_EQ(m.bytes[1], 7);
  EXPECT_EQ(m.bytes[2], 2);
  EXPECT_EQ(m.bytes[27], 1);
}

}  // namespace
