// Tests of the character database: chosen code points, counts over the whole code space,
// and every line of UnicodeData.txt against the routines.
#include "types/unicode/unicode_db.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "types/unicode/unicode_test_support.h"

namespace {

using namespace tavik::unicode_test;

// One past the last code point, U+10FFFF, so it serves both as the exclusive loop bound and as the
// size of the listed table.
constexpr std::uint32_t kCodeSpace = 0x110000;

// The low four bits of the word unichrIsDefined returns hold the category class, so the test needs
// no access to the internal tables. Classes run from 1, which leaves 0 for an unassigned code
// point.
std::int32_t category(std::uint32_t cp) { return unichrIsDefined(cp) & 0xF; }
std::int32_t defined(std::uint32_t cp) { return unichrIsDefined(cp) != 0 ? 1 : 0; }

struct PropertyCase {
  const char* what;
  std::int32_t (*property)(std::uint32_t);
  std::uint32_t cp;
  std::int32_t expected;
};

// Many rows pin both sides of a boundary, such as U+1D6B defined and U+1D6C not, or U+00B7 allowed
// within an identifier but not at its start. The values above U+10FFFF check that a lookup out of
// range yields nothing.
TEST(UnicodeDbTest, PropertiesOfChosenCodePoints) {
  const PropertyCase cases[] = {
      {"A is uppercase", unichrIsUpperCase, 0x41, 1},
      {"a is lowercase", unichrIsLowerCase, 0x61, 1},
      {"Dz with caron is titlecase", unichrIsTitleCase, 0x1C5, 1},
      {"A starts identifiers", unichrIsIdentifierStart, 0x41, 1},
      {"A continues identifiers", unichrIsIdentifierPart, 0x41, 1},
      {"middle dot continues", unichrIsIdentifierPart, 0xB7, 1},
      {"middle dot does not start", unichrIsIdentifierStart, 0xB7, 0},
      {"Hangul filler does not start", unichrIsIdentifierStart, 0x3164, 0},
      {"Hangul filler continues", unichrIsIdentifierPart, 0x3164, 1},
      {"Arabic-Indic zero", unichrDecimalDigit, 0x660, '0'},
      {"Ethiopic one is a digit in 4.0.0", unichrDecimalDigit, 0x1369, '1'},
      {"A is no digit", unichrDecimalDigit, 0x41, 0},
      {"superscript two is no decimal digit", unichrDecimalDigit, 0xB2, 0},
      {"zero width space is ignorable", unichrIsIgnorable, 0x200B, 1},
      {"zero width space is no white space", unichrIsWhiteSpace, 0x200B, 0},
      {"zero width space is a separator in 4.0.0", category, 0x200B, 12},
      {"no-break space is white space", unichrIsWhiteSpace, 0xA0, 1},
      {"control is ignorable", unichrIsIgnorable, 0x7F, 1},
      {"tab is not ignorable", unichrIsIgnorable, 0x09, 0},
      {"FFFE is a noncharacter", unichrIsNonCharacter, 0xFFFE, 1},
      {"FFFE is not defined", defined, 0xFFFE, 0},
      {"surrogate counts as noncharacter", unichrIsNonCharacter, 0xD800, 1},
      {"surrogate is defined", defined, 0xD800, 1},
      {"private use is defined", defined, 0xE000, 1},
      {"unassigned ignorable FFF0 is ignorable", unichrIsIgnorable, 0xFFF0, 1},
      {"annotation anchor is ignorable in 4.0.0", unichrIsIgnorable, 0xFFF9, 1},
      {"unassigned ignorable FFF0 is not defined", defined, 0xFFF0, 0},
      {"U+0221 is new in 4.0", defined, 0x221, 1},
      {"U+0236 is new in 4.0", defined, 0x236, 1},
      {"U+0237 is from 4.1", defined, 0x237, 0},
      {"U+1D6B is defined", defined, 0x1D6B, 1},
      {"U+1D6C is not", defined, 0x1D6C, 0},
      {"CJK ends at U+9FA5", defined, 0x9FA5, 1},
      {"U+9FA6 is not defined", defined, 0x9FA6, 0},
      {"beyond the code space", defined, 0x110000, 0},
      {"largest value", defined, 0xFFFFFFFF, 0},
      {"largest value is nothing", unichrIsIgnorable, 0xFFFFFFFF, 0},
      {"U+0345 is a mark", category, 0x345, 9},
      {"U+0345 has class 240", unichrCombiningClass, 0x345, 240},
      {"grave accent has class 230", unichrCombiningClass, 0x300, 230},
      {"A has class 0", unichrCombiningClass, 0x41, 0},
      {"musical stem has class 216", unichrCombiningClass, 0x1D165, 216},
      {"hex 0", unichrHexValue, '0', 0},
      {"hex F", unichrHexValue, 'F', 15},
      {"hex f", unichrHexValue, 'f', 15},
      {"hex g", unichrHexValue, 'g', -1},
      {"fullwidth A is no hex digit", unichrHexValue, 0xFF21, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.property(c.cp), c.expected) << c.what;
}

// Separate from PropertyCase because the mappings return an unsigned code point, and a function
// pointer must match the return type exactly.
struct MappingCase {
  std::uint32_t (*mapping)(std::uint32_t);
  std::uint32_t cp;
  std::uint32_t expected;
};

// U+0345 maps upwards to U+0399 although to_upper subtracts the stored offset: the offset is
// -0x54, and unsigned arithmetic wraps to the right result. The three rows giving U+01C5 take the
// three special branches of unichrToTitleCase, and U+0061 takes the ordinary one.
TEST(UnicodeDbTest, SimpleCaseMappings) {
  const MappingCase cases[] = {
      {unichrToLowerCase, 0x41, 0x61},       {unichrToLowerCase, 0x130, 0x69},
      {unichrToUpperCase, 0x131, 0x49},      {unichrToTitleCase, 0x1C4, 0x1C5},
      {unichrToTitleCase, 0x1C5, 0x1C5},     {unichrToTitleCase, 0x1C6, 0x1C5},
      {unichrToUpperCase, 0x1C5, 0x1C4},     {unichrToLowerCase, 0x1C5, 0x1C6},
      {unichrToTitleCase, 0x61, 0x41},       {unichrToUpperCase, 0x345, 0x399},
      {unichrToLowerCase, 0x212A, 0x6B},     {unichrToUpperCase, 0x10428, 0x10400},
      {unichrToUpperCase, 0x110000, 0x110000}, {unichrToLowerCase, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(c.mapping(c.cp), c.expected) << std::hex << c.cp;
}

TEST(UnicodeDbTest, CountsOverTheCodeSpace) {
  int white_space = 0;
  int noncharacters = 0;
  int undefined_noncharacters = 0;
  std::vector<std::uint32_t> title_differs;
  for (std::uint32_t cp = 0; cp < kCodeSpace; ++cp) {
    white_space += unichrIsWhiteSpace(cp);
    noncharacters += unichrIsNonCharacter(cp);
    // Surrogates are assigned, with class 13, so asking for undefined ones drops them and leaves
    // the 66 noncharacters proper.
    if (unichrIsNonCharacter(cp) && !unichrIsDefined(cp)) ++undefined_noncharacters;
    if (unichrToTitleCase(cp) != unichrToUpperCase(cp)) title_differs.push_back(cp);
  }
  EXPECT_EQ(white_space, 26);
  EXPECT_EQ(undefined_noncharacters, 66);
  EXPECT_EQ(noncharacters, 66 + 0x800);  // and the surrogates
  const std::vector<std::uint32_t> twelve = {0x1C4, 0x1C5, 0x1C6, 0x1C7, 0x1C8, 0x1C9,
                                             0x1CA, 0x1CB, 0x1CC, 0x1F1, 0x1F2, 0x1F3};
  EXPECT_EQ(title_differs, twelve);
}

// Category class of a two-letter general category, as the property word encodes it.
std::int32_t category_class(const std::string& gc) {
  static const std::map<std::string, std::int32_t> classes = {
      {"Lu", 1}, {"Ll", 2}, {"Lt", 3}, {"Lm", 4}, {"Lo", 5}, {"Nd", 6}, {"Nl", 7}, {"No", 8},
      {"Mn", 9}, {"Mc", 9}, {"Me", 9}, {"Pc", 10}, {"Pd", 10}, {"Ps", 10}, {"Pe", 10}, {"Pi", 10},
      {"Pf", 10}, {"Po", 10}, {"Sm", 11}, {"Sc", 11}, {"Sk", 11}, {"So", 11}, {"Zs", 12}, {"Zl", 12},
      {"Zp", 12}, {"Cc", 13}, {"Cf", 13}, {"Cs", 13}, {"Co", 13}};
  // An unknown category throws here instead of yielding 0, which would pass for an unassigned code
  // point.
  return classes.at(gc);
}

// An empty mapping field in UnicodeData.txt means no mapping, and the caller chooses what that
// stands for. Only the first code point is taken, as a simple mapping has just one.
std::uint32_t field_or(const std::string& field, std::uint32_t fallback) {
  const auto text = parse_code_points(field);
  return text.empty() ? fallback : text[0];
}

TEST(UnicodeDbTest, EveryCodePointAgreesWithUnicodeData) {
  std::vector<bool> listed(kCodeSpace, false);
  std::uint32_t range_first = 0;
  int mismatches = 0;
  const bool read = for_each_record("UnicodeData.txt", [&](const std::vector<std::string>& f, const std::string&) {
    const auto cp = parse_code_points(f[0])[0];
    std::uint32_t first = cp;
    // Large ranges are given as two lines, First and Last. The first line only records where the
    // range starts; the second checks the whole range, its start included, against its own fields.
    if (f[1].ends_with(", First>")) {
      range_first = cp;
      return;
    }
    if (f[1].ends_with(", Last>")) first = range_first;
    for (auto c = first; c <= cp; ++c) {
      listed[c] = true;
      // Empty uppercase and lowercase fields stand for the code point itself, but an empty
      // titlecase field falls back to this uppercase value.
      const auto upper = field_or(f[12], c);
      // The condition keeps std::stoi away from the empty field of other categories, on which it
      // would throw.
      const auto digit = f[2] == "Nd" ? '0' + std::stoi(f[6]) : 0;
      const bool agrees = category(c) == category_class(f[2]) && unichrToUpperCase(c) == upper &&
                          unichrToLowerCase(c) == field_or(f[13], c) &&
                          unichrToTitleCase(c) == field_or(f[14], upper) &&
                          unichrCombiningClass(c) == std::stoi(f[3]) && unichrDecimalDigit(c) == digit;
      // Counting goes on past ten while printing stops, so a wrong table does not flood the log
      // and the final check still sees the full count.
      if (!agrees && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << c << " differs from UnicodeData";
    }
  });
  // Ends the test when the file cannot be read, as the next loop would then report assigned code
  // points as unlisted.
  ASSERT_TRUE(read) << "cannot read " << data_path("UnicodeData.txt");
  for (std::uint32_t cp = 0; cp < kCodeSpace; ++cp) {
    // The reverse direction: a code point the file does not list must not be defined. The counter
    // carries over from the first loop, so ten messages are the limit for both together.
    if (!listed[cp] && unichrIsDefined(cp) != 0 && ++mismatches <= 10) ADD_FAILURE() << "U+" << std::hex << cp;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
