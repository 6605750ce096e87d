// Byte and character buffer primitives: the edge results that callers all over the engine
// rely on (lengths below 1, padding, 1-based positions, scan direction, bit numbering).
#include "runtime/text/bytes.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the mdr* buffer primitives with Google Test, mostly from case tables whose rows pair an
// input with its expected result. Many cases run a routine twice, through the _c form that takes
// offsets and lengths by value and through the twin that takes them by pointer, and demand the
// same outcome. Text usually sits between guard characters, so an ignored offset or a write beyond
// the field shows up when the whole buffer is compared. Tests that touch the process-wide case
// tables share a fixture that resets them; the others work on local buffers.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A field placed after a few guard bytes, so that offsets are really used.
constexpr std::int32_t kOff = 3;
// The leading guards must number exactly kOff, so that the text starts at index 3. The trailing
// ones give a routine that reads too far a byte that differs from the usual pads.
Bytes at_offset(const std::string& text) { return bytes_of("###" + text + "###"); }

constexpr std::uint8_t kBlank = ' ';

TEST(Move, FillsPadsAndCutsToTheDestination) {
  struct Case {
    // Lengths below 1 mean an empty side. With dst_len 5 and src_len 3, "abc" is copied, two fill
    // bytes follow, and the sixth byte keeps its x: "abc..x".
    std::int32_t dst_len;
    std::string src;
    std::int32_t src_len;
    std::string expected;  // the 6 destination bytes afterwards
  };
  const Case cases[] = {
      {0, "abc", 3, "xxxxxx"},   // no destination: untouched
      {-2, "abc", 3, "xxxxxx"},
      {4, "abc", 0, "....xx"},   // no source: all fill
      {4, "abc", -1, "....xx"},
      {5, "abc", 3, "abc..x"},   // shorter source: padded
      {2, "abc", 3, "abxxxx"},   // longer source: cut to exactly the destination
  };
  // Must differ from both the source letters and the x background, or padded bytes could not be
  // told from untouched ones.
  const std::uint8_t fill = '.';
  for (const Case& c : cases) {
    Bytes src = at_offset(c.src);
    Bytes by_value = at_offset("xxxxxx");
    // Copied before the first call, so both forms start from the same untouched destination.
    Bytes by_ref = by_value;
    mdrmvc_c(by_value.data(), kOff, c.dst_len, src.data(), kOff, c.src_len, &fill);
    mdrmvc(by_ref.data(), &kOff, &c.dst_len, src.data(), &kOff, &c.src_len, &fill);
    EXPECT_EQ(text_of(by_value), "###" + c.expected + "###") << c.dst_len << "/" << c.src_len;
    EXPECT_EQ(by_ref, by_value);
  }
}

TEST(Move, BlockRoutinesHonourLengthAndOverlap) {
  Bytes buf = at_offset("abcdef");
  const std::uint8_t fill = '-';
  std::int32_t zero = 0, minus = -1, three = 3, four = 4, off5 = 5;
  // Lengths of -1 and 0 must both do nothing. The source offset 5 of the second call points at
  // 'c', so a copy that ran anyway would change the text.
  mdrmvf(buf.data(), &kOff, &minus, &fill);
  mdrmvb(buf.data(), &kOff, buf.data(), &off5, &zero);
  EXPECT_EQ(text_of(buf), "###abcdef###");

  // Overlapping move to the right must not smear the first bytes over the rest.
  std::int32_t off4 = kOff + 1;
  // Moves "abcd" from index 3 to index 4. A plain forward byte loop would read bytes it had just
  // written and leave "aaaaaf" in place of "aabcdf".
  mdrmbb(buf.data(), &off4, buf.data(), &kOff, &four);
  EXPECT_EQ(text_of(buf), "###aabcdf###");
  // Works on what the move left: the first three bytes "aab" become dashes and "cdf" stays.
  mdrmvf(buf.data(), &kOff, &three, &fill);
  EXPECT_EQ(text_of(buf), "###---cdf###");

  // The count is in 32-bit words, not bytes. The 9 in the third slot is a sentinel that must
  // survive a copy of two words.
  std::int32_t words[3] = {1, -2, 3}, copy[3] = {0, 0, 9}, two = 2;
  mdrmvw(copy, words, &two);
  EXPECT_EQ(copy[0], 1);
  EXPECT_EQ(copy[1], -2);
  EXPECT_EQ(copy[2], 9);

  // A byte store keeps only the low-order byte; a load reads it back unsigned.
  std::int32_t value = 0x1FF, loaded = -1;
  mdrmbi(buf.data(), &kOff, &value);
  // Because loaded starts at -1, both a sign-extending load and one that replaced only the low
  // byte would leave -1; 255 proves that the whole integer is written with zero extension.
  mdrmib(&loaded, buf.data(), &kOff);
  EXPECT_EQ(loaded, 255);
}

TEST(Compare, ByteStringsCompareUnsigned) {
  // 0xE9 is 233 as an unsigned byte but -23 as a signed one, so a signed compare would reverse the
  // order against 0x41, which is 65.
  const Bytes e9 = {0xE9}, a = {0x41};
  // With a length of 0 or less nothing is compared, so even differing bytes count as equal.
  EXPECT_EQ(mdrclbf_c(e9.data(), a.data(), 0), 0);
  EXPECT_EQ(mdrclbf_c(e9.data(), a.data(), -1), 0);
  EXPECT_EQ(mdrclbf_c(e9.data(), a.data(), 1), 1);
  EXPECT_EQ(mdrclbf_c(a.data(), e9.data(), 1), -1);

  Bytes x = at_offset("ab\xE9"), y = bytes_of("abA");
  std::int32_t zero = 0, three = 3, result = 7;
  // The two sides have separate offsets, 3 and 0 here. The verdict comes back twice, as the return
  // value and through the last pointer, and the two must agree.
  EXPECT_EQ(mdrclb(x.data(), &kOff, y.data(), &zero, &three, &result), 1);
  EXPECT_EQ(result, 1);
}

TEST(Compare, PaddedCompareGivesSignedPositionOfFirstDifference) {
  struct Case {
    std::string a;
    // Since -1 is taken as "use the size of a", a negative length needs another value in this
    // table, hence the -4 rows.
    std::int32_t len_a;  // -1: the text's length
    std::string b;
    std::uint8_t pad;
    // The sign tells which side is greater and the magnitude is the 1-based position of the first
    // difference. For "XYZ" with length -4 against " A", side a is pure padding: position 1
    // matches, then blank is below 'A' at position 2, giving -2.
    std::int32_t expected;
  };
  const Case cases[] = {
      {"AB", -1, "AB  ", ' ', 0},
      {"AB  ", -1, "AB", ' ', 0},
      {"AB", -1, "ABC", ' ', -3},   // the pad blank is below C
      {"ABC", -1, "AB", ' ', 3},
      {"ABD", -1, "ABC", ' ', 3},
      {"ABC", -1, "ABD", ' ', -3},
      {"AB", -1, "A", 'B', 0},      // the pad character itself fills the gap
      {"A", -1, "AB\x01", 'B', 3},  // past the padded stretch the pad is the greater
      {"A\xE9", -1, "AA", ' ', 2},  // unsigned bytes
      {"", -1, "", ' ', 0},
      {"XYZ", -4, "  ", ' ', 0},    // negative length counts as 0
      {"XYZ", -4, " A", ' ', -2},
  };
  for (const Case& c : cases) {
    // The guard '#' is not the pad. If "AB" were read past its end against "AB  ", the compare
    // would meet '#' at position 3 and report 3 instead of 0.
    Bytes a = at_offset(c.a), b = at_offset(c.b);
    std::int32_t len_a = c.len_a == -1 ? static_cast<std::int32_t>(c.a.size()) : c.len_a;
    auto len_b = static_cast<std::int32_t>(c.b.size());
    std::int32_t by_value = 99, by_ref = 99;
    mdrclc_c(a.data(), kOff, len_a, b.data(), kOff, len_b, &c.pad, &by_value);
    mdrclc(a.data(), &kOff, &len_a, b.data(), &kOff, &len_b, &c.pad, &by_ref);
    EXPECT_EQ(by_value, c.expected) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(by_ref, by_value);
  }
}

TEST(Compare, NullAwareComparesGiveCompareClasses) {
  struct Case {
    std::uint8_t ind_a;
    std::string a;
    std::uint8_t ind_b;
    std::string b;
    // Classes are 1 when either side is null, 2 for less, 3 for equal and 4 for greater. "A"
    // against "A\t" gives 4, because the padding blank (0x20) is above the tab (0x09).
    std::int32_t blank_padded;  // mdrcmc_c on the two lengths
    // No padding takes part here: "A" against "A\t" is compared over one byte and gives 3.
    std::int32_t same_length;   // mdrcmb_c on the shorter length
  };
  const Case cases[] = {
      {255, "A", 0, "A", 1, 1},
      {0, "A", 255, "B", 1, 1},
      {0, "A", 0, "A   ", 3, 3},
      {0, "A", 0, "A\t", 4, 3},  // the tab is below a blank
      {0, "A ", 0, "A\t", 4, 4},
      {0, "B", 0, "A  ", 4, 4},
      {0, "A", 0, "B", 2, 2},
      {1, "\xE9", 0, "A", 4, 4},  // any indicator but 255 means a value
      {0, "", 0, "", 3, 3},
  };
  for (const Case& c : cases) {
    // The null indicator is the byte at the offset and the value starts right behind it. The
    // lengths passed below count the value alone, without the indicator.
    Bytes a = at_offset(static_cast<char>(c.ind_a) + c.a);
    Bytes b = at_offset(static_cast<char>(c.ind_b) + c.b);
    auto len_a = static_cast<std::int32_t>(c.a.size());
    auto len_b = static_cast<std::int32_t>(c.b.size());
    EXPECT_EQ(mdrcmc_c(a.data(), kOff, len_a, b.data(), kOff, len_b), c.blank_padded)
        << "'" << c.a << "' vs '" << c.b << "'";
    // This routine takes a single length for both sides, so the shorter one is passed; a longer
    // one would bring guard bytes into the compare.
    EXPECT_EQ(mdrcmb_c(a.data(), kOff, b.data(), kOff, std::min(len_a, len_b)), c.same_length)
        << "'" << c.a << "' vs '" << c.b << "'";
  }
  // Negative lengths count as 0: only the padding of the other value decides.
  Bytes a = at_offset(std::string(1, '\0') + "XYZ"), b = at_offset(std::string(1, '\0') + "  ");
  // Both indicators are 0, so both sides are values. Side a shrinks to nothing, its two padding
  // blanks meet the two blanks of b, and the class is 3, equal.
  EXPECT_EQ(mdrcmc_c(a.data(), kOff, -3, b.data(), kOff, 2), 3);
}

TEST(NullIndicator, SetAndTest) {
  Bytes buf = {0, 1, 254, 7};
  // The test has three outcomes: 2 for an indicator of 0, 3 for other values such as 1 or 254, and
  // 1 for 255, which marks a null.
  EXPECT_EQ(mdrtnv_c(buf.data(), 0), 2);
  EXPECT_EQ(mdrtnv_c(buf.data(), 1), 3);
  EXPECT_EQ(mdrtnv_c(buf.data(), 2), 3);
  // Setting a null stores 255 in the addressed byte alone; the later compare of the whole buffer
  // also proves that the neighbours 0 and 254 are kept.
  mdrsnv_c(buf.data(), 1);
  std::int32_t three = 3;
  mdrsnv(buf.data(), &three);
  EXPECT_EQ(buf, (Bytes{0, 255, 254, 255}));
  EXPECT_EQ(mdrtnv_c(buf.data(), 1), 1);
}

// A skip looks for the first byte that differs from the given character, a search for the first
// byte equal to it.
enum class Scan { skip, search };

struct ScanCase {
  Scan scan;
  std::string text;
  char ch;
  // The magnitude is the number of bytes scanned and a negative sign starts at the last of them.
  // The position still counts from the field start: "A,B,C" with -3 looks at "A,B" backwards and
  // reports 2. No hit gives 0.
  std::int32_t n;
  std::int32_t expected;
};

class CharacterScans : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CharacterScans, GiveOneBasedPositionsFromTheFieldStart) {
  const ScanCase& c = GetParam();
  Bytes buf = at_offset(c.text);
  auto ch = static_cast<std::uint8_t>(c.ch);
  // No case expects 99, so a routine that never stores its result is caught.
  std::int32_t by_value = 99, by_ref = 99;
  if (c.scan == Scan::skip) {
    mdrskc_c(buf.data(), kOff, c.n, &ch, &by_value);
    mdrskc(buf.data(), &kOff, &c.n, &ch, &by_ref);
  } else {
    mdrstc_c(buf.data(), kOff, c.n, &ch, &by_value);
    mdrstc(buf.data(), &kOff, &c.n, &ch, &by_ref);
  }
  EXPECT_EQ(by_value, c.expected);
  EXPECT_EQ(by_ref, by_value);
}

// In the long skip cases the answer is the length up to the last non-pad byte: 1 + 7 + 1 = 9 in
// the 25-byte field, 33 + 1 = 34 in the 64-byte one. Keep the magnitude of n within the text, or
// the '#' guards would count as non-pad bytes.
INSTANTIATE_TEST_SUITE_P(
    SkipAndSearch, CharacterScans,
    ::testing::Values(ScanCase{Scan::skip, "   X ", ' ', 5, 4}, ScanCase{Scan::skip, "   X ", ' ', -5, 4},
                      ScanCase{Scan::skip, "     ", ' ', 5, 0}, ScanCase{Scan::skip, "     ", ' ', -5, 0},
                      ScanCase{Scan::skip, "AB   ", ' ', -5, 2},  // the length without trailing blanks
                      ScanCase{Scan::skip, "A  B ", ' ', -3, 1},  // only the first 3 bytes count
                      ScanCase{Scan::skip, "X", ' ', 0, 0}, ScanCase{Scan::skip, "00\xF0", '0', 3, 3},
                      // Long fields, whose pad goes sixteen and then eight bytes at a time:
                      // none, a whole field, a non-pad byte inside a run and just before one.
                      ScanCase{Scan::skip, "NAME" + std::string(124, ' '), ' ', -128, 4},
                      ScanCase{Scan::skip, std::string(128, ' '), ' ', -128, 0},
                      ScanCase{Scan::skip, "A" + std::string(7, ' ') + "B" + std::string(16, ' '), ' ', -25,
                               9},
                      ScanCase{Scan::skip, std::string(15, 'X') + std::string(16, ' '), ' ', -31, 15},
                      ScanCase{Scan::skip, std::string(16, 'X'), ' ', -16, 16},
                      ScanCase{Scan::skip, std::string(9, '0') + "X" + std::string(8, '0'), '0', -18, 10},
                      ScanCase{Scan::skip, std::string(33, ' ') + "Q" + std::string(30, ' '), ' ', -64, 34},
                      ScanCase{Scan::skip, "Z" + std::string(47, '\xFF'), '\xFF', -48, 1},
                      ScanCase{Scan::search, "A,B,C", ',', 5, 2}, ScanCase{Scan::search, "A,B,C", ',', -5, 4},
                      ScanCase{Scan::search, "A,B,C", ',', -3, 2}, ScanCase{Scan::search, "A,B,C", ',', 0, 0},
                      ScanCase{Scan::search, "ABC", ',', 3, 0},
                      ScanCase{Scan::search, "ab\xFF", '\xFF', 3, 3}));

TEST(StringSearch, GivesEndPositionOfLeftmostOrRightmostMatch) {
  struct Case {
    std::string text;
    std::int32_t n;
    std::string pattern;
    // Position of the last byte of the match, counted from 1, with 0 for none or for an empty
    // pattern. The sign of n picks the leftmost or rightmost match: "aa" in "aaa" ends at 2 for n
    // = 3 and at 3 for n = -3.
    std::int32_t expected;
  };
  const Case cases[] = {
      {"ab--cd--", 8, "--", 4},   {"ab--cd--", -8, "--", 8}, {"ab--cd--", -3, "--", 0},
      {"ab--cd--", -4, "--", 4},  {"aaa", 3, "aa", 2},       {"aaa", -3, "aa", 3},
      {"ab", 2, "abc", 0},        {"ab", 2, "", 0},          {"ab", 0, "a", 0},
      {"x", 1, "x", 1},           {"abcab", 5, "cab", 5},
  };
  for (const Case& c : cases) {
    Bytes buf = at_offset(c.text), pat = at_offset(c.pattern);
    auto m = static_cast<std::int32_t>(c.pattern.size());
    std::int32_t by_value = 99, by_ref = 99;
    mdrsmc_c(buf.data(), kOff, c.n, pat.data(), kOff, m, &by_value);
    mdrsmc(buf.data(), &kOff, &c.n, pat.data(), &kOff, &m, &by_ref);
    EXPECT_EQ(by_value, c.expected) << "'" << c.pattern << "' in '" << c.text << "' n=" << c.n;
    EXPECT_EQ(by_ref, by_value);
  }
  // A pattern longer than the field but present in the bytes after it is not found.
  Bytes buf = bytes_of("ab--");
  Bytes pat = bytes_of("b-");
  std::int32_t result = 99;
  // "b-" occupies bytes 2 and 3, but the field ends after byte 2, so a match that crosses the end
  // must not count.
  mdrsmc_c(buf.data(), 0, 2, pat.data(), 0, 2, &result);
  EXPECT_EQ(result, 0);
}

TEST(ClassScan, FindsFirstByteInOrOutOfTheClass) {
  // Indexed by the byte's value, with one bit per class. The entry for 0xE9 makes sure that bytes
  // above 0x7F are looked up as unsigned indexes.
  std::uint8_t classes[256] = {};
  for (int d = '0'; d <= '9'; ++d) classes[d] = 0x01;
  for (int l = 'a'; l <= 'z'; ++l) classes[l] = 0x02;
  classes[0xE9] = 0x02;
  struct Case {
    std::string text;
    std::uint8_t mask;
    // Both are 1-based, with 0 when no byte qualifies. A byte is in the class if it shares any bit
    // with the mask, so mask 0x03 accepts digits and letters, and "\xE9" "b" has no first byte
    // outside.
    std::int32_t first_in, first_out;
  };
  const Case cases[] = {
      {"ab1c", 0x01, 3, 1}, {"ab1c", 0x02, 1, 3}, {"\xE9" "b", 0x03, 1, 0},
      {"--", 0x03, 0, 1},   {"", 0x01, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes buf = at_offset(c.text);
    auto n = static_cast<std::int32_t>(c.text.size());
    std::int32_t in = 99, out = 99;
    mdrscc_c(buf.data(), kOff, n, classes, &c.mask, &in);
    mdrspc_c(buf.data(), kOff, n, classes, &c.mask, &out);
    EXPECT_EQ(in, c.first_in) << c.text << " mask " << int(c.mask);
    EXPECT_EQ(out, c.first_out) << c.text << " mask " << int(c.mask);
  }
}

// The case tables are process-wide: every test that changes them puts them back.
class CaseTables : public ::testing::Test {
 protected:
  // Runs even after a failed expectation. Both tables are rebuilt from the Latin-1 defaults rather
  // than from saved copies, and the translation test relies on finding those defaults.
  void TearDown() override {
    tavik::alc_tolow = tavik::latin1_case_table(tavik::LetterCase::lower);
    tavik::alc_toupp = tavik::latin1_case_table(tavik::LetterCase::upper);
  }
};

TEST_F(CaseTables, TranslateLatin1Letters) {
  struct Case {
    std::uint8_t byte, lower, upper;
  };
  const Case cases[] = {
      {'A', 'a', 'A'}, {'z', 'z', 'Z'}, {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'},
      {'{', '{', '{'}, {0xC0, 0xE0, 0xC0}, {0xDE, 0xFE, 0xDE}, {0xFE, 0xFE, 0xDE},
      {0xE9, 0xE9, 0xC9}, {0xBF, 0xBF, 0xBF},
      {0xD7, 0xD7, 0xD7},  // multiplication sign
      {0xF7, 0xF7, 0xF7},  // division sign
      {0xDF, 0xDF, 0xDF},  // sharp s has no single-byte capital
      {0xFF, 0xFF, 0xFF},  // nor has y with diaeresis
  };
  for (const Case& c : cases) {
    std::uint8_t lower = c.byte, upper = c.byte;
    // The last argument selects the direction, 1 for lower and 2 for upper. Each direction starts
    // from its own copy of the original byte.
    mdralc_c(&lower, 0, 1, 1);
    mdralc_c(&upper, 0, 1, 2);
    EXPECT_EQ(lower, c.lower) << std::hex << int(c.byte);
    EXPECT_EQ(upper, c.upper) << std::hex << int(c.byte);
  }

  Bytes text = at_offset("stra\xDF" "e \xE9");
  auto n = static_cast<std::int32_t>(text.size()) - 2 * kOff;
  std::int32_t upper = 2, other = 3;
  mdralc(text.data(), &kOff, &n, &upper);
  EXPECT_EQ(text_of(text), "###STRA\xDF" "E \xC9###");
  // A selector of 3 names neither direction and must leave the text as it is.
  mdralc(text.data(), &kOff, &n, &other);
  EXPECT_EQ(text_of(text), "###STRA\xDF" "E \xC9###");
  mdralc_c(text.data(), kOff, n, 1);
  EXPECT_EQ(text_of(text), "###stra\xDF" "e \xE9###");
}

TEST_F(CaseTables, EntriesChangeForTheWholeProcess) {
  const std::uint8_t sharp_s = 0xDF, capital = 'S', a = 'A', z = 'z';
  // Gives 0xDF the capital 'S' in the upper table; the next call makes 'z' the lower form of 'A'.
  mdrsct_c(&sharp_s, &capital, 2);
  std::int32_t lower = 1, none = 0;
  mdrsct(&a, &z, &lower);
  // Taken after the two changes, so the call with selector 0 is measured against the already
  // modified tables.
  const tavik::CaseTable before_low = tavik::alc_tolow, before_upp = tavik::alc_toupp;
  mdrsct(&a, &capital, &none);
  EXPECT_EQ(tavik::alc_tolow, before_low);
  EXPECT_EQ(tavik::alc_toupp, before_upp);

  Bytes text = bytes_of("\xDF" "aA");
  mdralc_c(text.data(), 0, 3, 2);
  EXPECT_EQ(text_of(text), "SAA");
  // Lowers the result of the previous step, "SAA": 'S' still maps to 's' by default, while both
  // 'A's now follow the changed entry to 'z'.
  mdralc_c(text.data(), 0, 3, 1);
  EXPECT_EQ(text_of(text), "szz");
}

TEST(Translate, ThroughCallerTable) {
  std::uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b + 1);  // 255 wraps to 0
  Bytes buf = at_offset("ab\xFF");
  mdrtrc_c(buf.data(), kOff, 0, table);
  EXPECT_EQ(text_of(buf), "###ab\xFF###");
  std::int32_t n = 3;
  mdrtrc(buf.data(), &kOff, &n, table);
  // The zero byte is appended as a character because a string literal would be cut off there.
  // Guards turned into '$' would reveal a translation beyond the three bytes.
  EXPECT_EQ(text_of(buf), std::string("###bc") + '\0' + "###");
}

TEST(ByteMask, CombinesEachByteWithOneMaskByte) {
  using Routine = void (*)(std::uint8_t*, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t);
  struct Case {
    Routine routine;
    Bytes expected;
  };
  // Only bytes 1 and 2 are masked. With 0x0C, 0x33 and 0xFC become 0x00 and 0x0C under AND, 0x3F
  // and 0xFC under OR, 0x3F and 0xF0 under XOR.
  const Case cases[] = {
      {mdrand_c, {0x0F, 0x00, 0x0C, 0xFF}},
      {mdrior_c, {0x0F, 0x3F, 0xFC, 0xFF}},
      {mdrxor_c, {0x0F, 0x3F, 0xF0, 0xFF}},
  };
  // The zeros on either side expose a wrong mask offset, or a mask that advances with the data.
  const Bytes mask = {0x00, 0x0C, 0x00};  // the mask byte is mask[1]
  for (const Case& c : cases) {
    Bytes buf = {0x0F, 0x33, 0xFC, 0xFF};
    c.routine(buf.data(), 1, 0, mask.data(), 1);
    EXPECT_EQ(buf, (Bytes{0x0F, 0x33, 0xFC, 0xFF}));
    c.routine(buf.data(), 1, 2, mask.data(), 1);
    EXPECT_EQ(buf, c.expected);
  }
  Bytes buf = {0x12, 0x34};
  std::int32_t zero = 0, two = 2, one = 1;
  // Applying the same XOR mask twice must restore the original bytes.
  mdrxor(buf.data(), &zero, &two, mask.data(), &one);
  mdrxor(buf.data(), &zero, &two, mask.data(), &one);
  EXPECT_EQ(buf, (Bytes{0x12, 0x34}));
  // AND with the zero at mask[0] clears the first byte; the OR after it turns 0x34 into 0x3C with
  // 0x0C.
  mdrand(buf.data(), &zero, &one, mask.data(), &zero);
  mdrior(buf.data(), &one, &one, mask.data(), &one);
  EXPECT_EQ(buf, (Bytes{0x00, 0x3C}));
}

TEST(Bits, StringsCountFromTheTopBitAndMapsFromTheBottomBit) {
  struct Case {
    // Bit 9 shows the two numberings: in a string it is byte 1, second bit from the top, 0x40; in
    // a map it is word 0 with value 1 << 9, 0x200.
    std::int32_t bit;
    std::size_t byte;
    std::uint8_t byte_value;
    std::size_t word;
    std::uint32_t word_value;
  };
  const Case cases[] = {
      {0, 0, 0x80, 0, 0x1},         {7, 0, 0x01, 0, 0x80},          {9, 1, 0x40, 0, 0x200},
      {31, 3, 0x01, 0, 0x80000000}, {33, 4, 0x40, 1, 0x2},          {63, 7, 0x01, 1, 0x80000000},
  };
  for (const Case& c : cases) {
    Bytes string(8, 0);
    std::int32_t map[2] = {0, 0};
    std::int32_t result = 99;
    mdrsbt_c(&result, string.data(), c.bit);
    EXPECT_EQ(result, 0);
    mdrsbm_c(&result, map, c.bit);
    EXPECT_EQ(result, 0);
    for (std::size_t k = 0; k < string.size(); ++k) {
      EXPECT_EQ(string[k], k == c.byte ? c.byte_value : 0) << "bit " << c.bit << " byte " << k;
    }
    for (std::size_t k = 0; k < 2; ++k) {
      // Compared as unsigned, since bit 31 of a map word makes the signed value negative.
      EXPECT_EQ(static_cast<std::uint32_t>(map[k]), k == c.word ? c.word_value : 0u)
          << "bit " << c.bit << " word " << k;
    }
    EXPECT_EQ(mdrxbt_c(string.data(), c.bit), 1);
    EXPECT_EQ(mdrxbm_c(map, c.bit), 1);
    // Flipping the lowest bit of the number gives a neighbour in the same byte and word, for
    // instance 8 for 9, which must still read as clear.
    EXPECT_EQ(mdrxbt_c(string.data(), c.bit ^ 1), 0);
    EXPECT_EQ(mdrxbm_c(map, c.bit ^ 1), 0);
  }
}

TEST(Bits, SetAndClearReportThePreviousState) {
  Bytes string(2, 0);
  std::int32_t map[1] = {0};
  std::int32_t result = 99, nine = 9, minus = -1;
  // Bit strings through the twins, bit maps by value: both report alike.
  mdrsbt(&result, string.data(), &nine);
  EXPECT_EQ(result, 0);
  mdrsbt(&result, string.data(), &nine);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(string, (Bytes{0x00, 0x40}));
  EXPECT_EQ(mdrxbt(string.data(), &nine), 1);
  // The result says whether the bit was already in the requested state. Clearing a set bit
  // therefore gives 0 and clearing it again gives 1, just as setting gives 0 first and 1 on the
  // repeat.
  mdrcbt(&result, string.data(), &nine);
  EXPECT_EQ(result, 0);
  mdrcbt_c(&result, string.data(), 9);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(string, (Bytes{0x00, 0x00}));

  mdrsbm(&result, map, &nine);
  mdrsbm_c(&result, map, 9);
  EXPECT_EQ(result, 1);
  mdrcbm(&result, map, &nine);
  EXPECT_EQ(result, 0);
  mdrcbm_c(&result, map, 9);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(mdrxbm(map, &nine), 0);

  // A negative bit number changes nothing.
  string = {0xFF, 0xFF};
  map[0] = -1;
  mdrcbt(&result, string.data(), &minus);
  EXPECT_EQ(result, -2);
  mdrcbm(&result, map, &minus);
  EXPECT_EQ(result, -2);
  mdrsbt_c(&result, string.data(), -1);
  EXPECT_EQ(result, -2);
  mdrsbm_c(&result, map, -1);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(string, (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(map[0], -1);
  // The tests of a bit also answer -2 for a negative number, which keeps it apart from the
  // ordinary 0 and 1.
  EXPECT_EQ(mdrxbt_c(string.data(), -1), -2);
  EXPECT_EQ(mdrxbm_c(map, -1), -2);
}

TEST(Bits, FirstClearBitOfAMap) {
  struct Case {
    std::vector<std::int32_t> words;
    std::int32_t w;
    // Number of the lowest clear bit, -1 if the w words have none, -2 if w is negative. For {-1,
    // 5}, word 0 is full and 5 is binary 101, so bit 1 of word 1 is clear: 32 + 1 = 33.
    std::int32_t expected;
  };
  const Case cases[] = {
      {{-1}, 1, -1},
      {{-1, 5}, 2, 33},
      {{0}, 1, 0},
      {{0x7FFFFFFF}, 1, 31},
      {{-1, -1, 0xFFFF}, 3, 80},
      {{-1, 0}, 1, -1},  // only the w words count
      {{0}, 0, -1},
      {{0}, -1, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mdrfcm_c(c.words.data(), c.w), c.expected) << "w=" << c.w;
    EXPECT_EQ(mdrfcm(c.words.data(), &c.w), c.expected) << "w=" << c.w;
  }
}

TEST(BitField, ExtractAndReplaceWithShiftCountsModulo32) {
  struct Case {
    std::uint32_t word;
    std::int32_t p, n;
    // The field is the n bits from bit p upwards. in_place leaves them where they are,
    // shifted_down moves them to bit 0: bits 8 to 15 of 0x12345678 give 0x5600 and 0x56.
    std::uint32_t in_place, shifted_down;
  };
  const Case cases[] = {
      {0x12345678, 8, 8, 0x00005600, 0x56},
      {0x12345678, 40, 8, 0x00005600, 0x56},  // p taken modulo 32
      {0x12345678, 8, 0, 0, 0},               // empty field
      {0x12345678, 0, 32, 0, 0},              // 32 bits wrap to an empty mask
      {0x80000000, 31, 1, 0x80000000, 1},
      {0xFFFFFFFF, 4, 28, 0xFFFFFFF0, 0x0FFFFFFF},
      {0xFFFFFFFF, -1, 1, 0x80000000, 1},     // -1 is bit 31
      {0xFFFFFFFF, 28, 8, 0xF0000000, 0xF},   // bits above 31 fall off
  };
  for (const Case& c : cases) {
    auto word = static_cast<std::int32_t>(c.word);
    EXPECT_EQ(static_cast<std::uint32_t>(mdrxbts_c(word, c.p, c.n)), c.in_place) << c.p << "," << c.n;
    EXPECT_EQ(static_cast<std::uint32_t>(mdrxbts(&word, &c.p, &c.n)), c.in_place);
    // Moving down must bring in zeros: bit 31 of 0x80000000 has to come out as 1, not as a
    // sign-extended -1.
    EXPECT_EQ(static_cast<std::uint32_t>(mdrxbts0_c(word, c.p, c.n)), c.shifted_down) << c.p << "," << c.n;
  }
}

TEST(BitField, StoreKeepsTheBitsOutsideTheField) {
  struct Case {
    std::uint32_t word;
    std::int32_t p, n;
    std::uint32_t value;
    // Tells where the new field bits sit in value: from bit 0, or already at bit p. 0xAB from bit
    // 0 and 0xFFFFABFF in place both store 0xAB in bits 8 to 15; widths 0 and 32 leave the word
    // unchanged.
    bool value_from_bit_0;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x12345678, 8, 8, 0xAB, true, 0x1234AB78},
      {0x12345678, 8, 8, 0x1AB, true, 0x1234AB78},  // bits beyond the width dropped
      {0x12345678, 8, 8, 0xFFFFABFF, false, 0x1234AB78},
      {0x12345678, 8, 0, 0xFFFFFFFF, false, 0x12345678},
      {0x12345678, 0, 32, 0, true, 0x12345678},
      {0x00000000, 28, 8, 0xFF, true, 0xF0000000},
      {0xFFFFFFFF, 2, 1, 0, true, 0xFFFFFFFB},
  };
  for (const Case& c : cases) {
    auto word = static_cast<std::int32_t>(c.word);
    auto value = static_cast<std::int32_t>(c.value);
    if (c.value_from_bit_0) {
      mdrsbts0_c(&word, c.p, c.n, value);
    } else {
      mdrsbts_c(&word, c.p, c.n, value);
    }
    EXPECT_EQ(static_cast<std::uint32_t>(word), c.expected) << c.p << "," << c.n;
  }
}

// The backward skip of pad bytes against a byte-by-byte walk: fields of 0 to 40 bytes at
// offsets that leave them unaligned, pads below and above 0x80, and one other byte (below or
// above 0x80, or one that differs from the pad in its top bit alone) at every position.
TEST(CharacterScanBlocks, BackwardSkipFindsTheLastOtherByteAtEveryPosition) {
  for (const std::uint8_t pad :
       {std::uint8_t{' '}, std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0xA0}}) {
    for (std::int32_t off = 0; off < 3; ++off) {
      // Forty bytes allow two sixteen-byte steps, one eight-byte step and no remainder, while the
      // shorter lengths leave various remainders.
      for (std::int32_t n = 0; n <= 40; ++n) {
        for (std::int32_t at = -1; at < n; ++at) {  // -1: pads only
          for (const std::uint8_t other : {std::uint8_t{'Q'}, std::uint8_t{0xC1}, std::uint8_t(pad ^ 0x80)}) {
            // Index off + n holds the byte behind the field, and any bytes before off are 'X' as
            // well, so a scan that strays out on either side meets a non-pad byte.
            Bytes buf(static_cast<std::size_t>(off + n + 1), 'X');  // a non-pad byte behind the field
            std::fill_n(buf.begin() + off, n, pad);
            if (at >= 0) buf[static_cast<std::size_t>(off + at)] = other;
            std::int32_t result = -7;
            mdrskc_c(buf.data(), off, -n, &pad, &result);
            // Only one byte in the field differs from the pad, so its 1-based position is the
            // answer; for at = -1 this becomes 0, the result for a field of pads only or an empty
            // one.
            EXPECT_EQ(result, at + 1) << "pad " << int(pad) << " off " << off << " n " << n << " at " << at
                                      << " other " << int(other);
          }
        }
      }
    }
  }
}

}  // namespace
