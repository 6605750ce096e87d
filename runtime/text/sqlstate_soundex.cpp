// SOUNDEX codes and packed SQLSTATE values.
//
// SOUNDEX splits a name into letter groups by longest match against the rule table and
// writes one code per group (start / before a vowel / elsewhere). Latin-1 accented
// letters count as their base letters; other non-letters are skipped, NUL ends a group.
#include "runtime/text/sqlstate_soundex.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/platform/status.h"

namespace {

// One letter group and its codes; "" means the group adds nothing.
struct SoundexRule {
  // Upper-case base letters only, as the text is folded before matching. The order of the rules
  // does not matter, because the longest match wins.
  std::string_view group;
  // Used for the first group of the name; it is not empty in any rule, so a name with a letter
  // yields at least one digit.
  std::string_view start;
  std::string_view before_vowel;
  std::string_view other;
};

// The rule table: codes are part of the SOUNDEX values that the SQL function returns.
constexpr SoundexRule soundex_rules[] = {
    {"A", "0", "", ""}, {"E", "0", "", ""}, {"I", "0", "", ""}, {"O", "0", "", ""},
    {"U", "0", "", ""}, {"UE", "0", "", ""},
    {"AI", "0", "1", ""}, {"AJ", "0", "1", ""}, {"AY", "0", "1", ""}, {"EI", "0", "1", ""},
    {"EJ", "0", "1", ""}, {"EY", "0", "1", ""}, {"OI", "0", "1", ""}, {"OJ", "0", "1", ""},
    {"OY", "0", "1", ""}, {"UI", "0", "1", ""}, {"UJ", "0", "1", ""}, {"UY", "0", "1", ""},
    {"AU", "0", "7", ""},
    {"EU", "1", "1", ""},
    {"IA", "1", "", ""}, {"IE", "1", "", ""}, {"IO", "1", "", ""}, {"IU", "1", "", ""},
    {"J", "1", "", ""}, {"Y", "1", "", ""},
    {"H", "5", "5", ""},
    {"B", "7", "7", "7"}, {"F", "7", "7", "7"}, {"P", "7", "7", "7"}, {"V", "7", "7", "7"},
    {"W", "7", "7", "7"}, {"FB", "7", "7", "7"}, {"PF", "7", "7", "7"}, {"PH", "7", "7", "7"},
    {"C", "5", "5", "5"}, {"G", "5", "5", "5"}, {"K", "5", "5", "5"}, {"Q", "5", "5", "5"},
    {"CH", "5", "5", "5"}, {"CK", "5", "5", "5"}, {"KH", "5", "5", "5"},
    {"X", "5", "54", "54"}, {"KS", "5", "54", "54"}, {"CHS", "5", "54", "54"},
    {"D", "3", "3", "3"}, {"T", "3", "3", "3"}, {"DT", "3", "3", "3"}, {"TH", "3", "3", "3"},
    {"L", "8", "8", "8"},
    {"M", "6", "6", "6"}, {"N", "6", "6", "6"},
    {"MN", "66", "66", "66"}, {"NM", "66", "66", "66"},
    {"R", "9", "9", "9"},
    {"S", "4", "4", "4"}, {"Z", "4", "4", "4"}, {"CS", "4", "4", "4"}, {"CZ", "4", "4", "4"},
    {"CSZ", "4", "4", "4"}, {"CZS", "4", "4", "4"}, {"DS", "4", "4", "4"}, {"DZ", "4", "4", "4"},
    {"DZS", "4", "4", "4"}, {"DRS", "4", "4", "4"}, {"DRZ", "4", "4", "4"}, {"DSH", "4", "4", "4"},
    {"DSZ", "4", "4", "4"}, {"DZH", "4", "4", "4"}, {"SH", "4", "4", "4"}, {"SZ", "4", "4", "4"},
    {"SCH", "4", "4", "4"}, {"TC", "4", "4", "4"}, {"TCH", "4", "4", "4"}, {"TS", "4", "4", "4"},
    {"TSH", "4", "4", "4"}, {"TSZ", "4", "4", "4"}, {"TSCH", "4", "4", "4"}, {"TZ", "4", "4", "4"},
    {"TZS", "4", "4", "4"}, {"TRS", "4", "4", "4"}, {"TRZ", "4", "4", "4"}, {"TTS", "4", "4", "4"},
    {"TTZ", "4", "4", "4"}, {"TTCH", "4", "4", "4"}, {"TTSZ", "4", "4", "4"},
    {"TTSCH", "4", "4", "4"}, {"ZH", "4", "4", "4"}, {"ZS", "4", "4", "4"}, {"ZSH", "4", "4", "4"},
    {"ZSCH", "4", "4", "4"},
    {"SC", "2", "4", "4"}, {"SHCH", "2", "4", "4"}, {"SHTCH", "2", "4", "4"},
    {"SHTSH", "2", "4", "4"}, {"STCH", "2", "4", "4"}, {"STRS", "2", "4", "4"},
    {"STRZ", "2", "4", "4"}, {"STSH", "2", "4", "4"}, {"STSCH", "2", "4", "4"},
    {"SZCS", "2", "4", "4"}, {"SZCZ", "2", "4", "4"}, {"SCHTCH", "2", "4", "4"},
    {"SCHTSH", "2", "4", "4"}, {"SCHTSCH", "2", "4", "4"}, {"ZDZ", "2", "4", "4"},
    {"ZDZH", "2", "4", "4"}, {"ZHDZH", "2", "4", "4"},
    {"SD", "2", "43", "43"}, {"ST", "2", "43", "43"}, {"ZD", "2", "43", "43"},
    {"SHD", "2", "43", "43"}, {"SHT", "2", "43", "43"}, {"SZD", "2", "43", "43"},
    {"SZT", "2", "43", "43"}, {"ZHD", "2", "43", "43"}, {"SCHD", "2", "43", "43"},
    {"SCHT", "2", "43", "43"},
};
constexpr SoundexRule c_before_front_vowel = {"C", "4", "4", "4"};

// Base letter (upper case) of a Latin-1 byte, 0 for a non-letter.
constexpr std::array<char, 256> make_base_letters() {
  std::array<char, 256> m{};
  for (int c = 'A'; c <= 'Z'; ++c) {
    m[c] = static_cast<char>(c);
    m[c + 32] = static_cast<char>(c);
  }
  // Sets a range of capitals and their small letters, which lie 32 higher in Latin-1: 0xC0 also
  // sets 0xE0.
  auto span = [&m](int from, int to, char base) {
    for (int c = from; c <= to; ++c) {
      m[c] = base;
      m[c + 32] = base;
    }
  };
  span(0xC0, 0xC6, 'A');
  span(0xC7, 0xC7, 'C');
  span(0xC8, 0xCB, 'E');
  span(0xCC, 0xCF, 'I');
  span(0xD0, 0xD0, 'D');
  span(0xD1, 0xD1, 'N');
  span(0xD2, 0xD6, 'O');
  // Starts at 0xD8 because 0xD7 and, 32 higher, 0xF7 are the signs for times and divide; they stay
  // 0 and are skipped.
  span(0xD8, 0xD8, 'O');
  span(0xD9, 0xDC, 'U');
  span(0xDD, 0xDD, 'Y');
  span(0xDE, 0xDE, 'T');
  // 0xDF and 0xFF are 32 apart but are not a pair of one letter, so they are set singly and not
  // through span.
  m[0xDF] = 'B';
  m[0xFF] = 'Y';
  return m;
}
constexpr std::array<char, 256> base_letters = make_base_letters();

// J and Y count as vowels here, so a group before them takes its before_vowel code.
constexpr bool is_soundex_vowel(char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'J' || c == 'O' || c == 'U' || c == 'Y';
}

// Longest rule whose group is spelt by letters at pos (not crossing a boundary).
const SoundexRule* longest_rule(std::string_view letters, std::size_t pos) {
  const SoundexRule* best = nullptr;
  for (const SoundexRule& rule : soundex_rules) {
    // substr stops at the end of the text, so a group longer than the remaining letters cannot
    // match. No group contains a NUL, so none spans a boundary. At SCHT, the rules S, SC, SCH and
    // SCHT all match and SCHT wins.
    if (letters.substr(pos, rule.group.size()) == rule.group &&
        (best == nullptr || rule.group.size() > best->group.size())) {
      best = &rule;
    }
  }
  // Null only if no rule fits. The table has a one-letter rule for each of A to Z, and soundex
  // relies on this when it uses the result unchecked; keep those rules.
  return best;
}

// Five characters of six bits fill bits 0 to 29 and leave the top two for the tag.
constexpr int packed_bits = 6;
constexpr std::uint32_t packed_tag = 0x80000000u;  // top bits 10

// Digit value of an SQLSTATE character, -1 when it is neither digit nor letter.
int sqlstate_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Small letters get the values of capitals, so hy000 and HY000 pack to the same word and unpack
  // as capitals.
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Works in two passes: the name is first reduced to base letters, then cut into groups whose codes
// are collected. For Peters, P gives 7, T before E gives 3, R gives 9 and S gives 4, the vowels
// add nothing, and zeros fill up to 739400.
char* soundex(char* out, const char* name, std::int32_t length) {
  // The name's base letters; a group boundary (a NUL byte) is kept as '\0'.
  std::string letters;
  // A negative length must not reach the cast, where it would become a huge size and make reserve
  // throw; it is treated as an empty name.
  letters.reserve(length > 0 ? static_cast<std::size_t>(length) : 0);
  for (std::int32_t i = 0; i < length; ++i) {
    // char may be signed, so the cast keeps bytes from 0x80 up from becoming negative indexes.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == 0) {
      // Leading NULs are dropped and a run of them is kept as one boundary.
      if (!letters.empty() && letters.back() != '\0') letters.push_back('\0');
    } else if (base_letters[byte] != 0) {
      letters.push_back(base_letters[byte]);
    }
  }
  const std::string_view text(letters);

  char written[8] = {};
  std::size_t digits = 0;
  std::string_view previous = "-";  // a group that adds nothing differs from every code
  bool first = true;
  std::size_t pos = 0;
  while (pos < text.size() && digits < 6) {
    if (text[pos] == '\0') {
      ++pos;
      continue;
    }
    const SoundexRule* rule = longest_rule(text, pos);
    const std::size_t next = pos + rule->group.size();
    // The end of the text and a boundary both give '\0', which is no vowel, so a group there takes
    // its other code.
    const char next_letter = next < text.size() ? text[next] : '\0';
    std::string_view code;
    if (rule->group == "C" && (next_letter == 'E' || next_letter == 'I' || next_letter == 'Y')) {
      rule = &c_before_front_vowel;
      // Directly after a code that so far is just 6, C gives 5 instead of 4: Mace is 65, then
      // zeros. A code set here bypasses the choice by position below.
      if (std::string_view(written, digits) == "6") code = "5";
    }
    if (code.empty()) {
      if (first) {
        code = rule->start;
      } else if (is_soundex_vowel(next_letter)) {
        code = rule->before_vowel;
      } else {
        code = rule->other;
      }
    }
    first = false;
    if (code.empty()) {
      // Forgets the last code, so equal codes on both sides of a silent group are both written:
      // the two Cs of Cecilia give 44.
      previous = "-";
    } else {
      // Neighbouring groups with the same code are written once, as with the double L in Müller.
      // The whole code is compared, so 43 after 4 is written in full.
      if (code != previous) {
        for (char d : code) {
          // A two-digit code can meet the limit halfway; its second digit is then dropped.
          if (digits < 6) written[digits++] = d;
        }
      }
      previous = code;
    }
    pos = next;
  }
  while (digits < 6) written[digits++] = '0';
  // out is first touched here, after name has been read in full, so the two may overlap.
  std::memcpy(out, written, 6);
  out[6] = '\0';
  return out;
}

void mcsnx2_c(std::uint8_t* target, std::int32_t target_offset, const std::uint8_t* source,
              std::int32_t source_offset, std::int32_t length) {
  // Seven bytes are written at the target, the six digits and the NUL, whatever the length.
  soundex(reinterpret_cast<char*>(target + target_offset), reinterpret_cast<const char*>(source + source_offset),
          length);
}

void lrsqlstateint2_c(std::int32_t* status, std::int32_t* packed, const char* buffer,
                      std::int32_t offset) {
  // Starting from the tag means that even a failed conversion stores a tagged word, holding the
  // characters before the bad one.
  std::uint32_t value = packed_tag;
  for (int i = 0; i < 5; ++i) {
    const int d = sqlstate_digit(static_cast<unsigned char>(buffer[offset + i]));
    if (d < 0) {
      *packed = static_cast<std::int32_t>(value);
      tavik::set_status(status, -1);
      return;
    }
    // The first character lands in the lowest bits. For HY000, H is 17 and Y is 34, so 17 + 34 *
    // 64 = 0x891, and with the tag 0x80000891.
    value |= static_cast<std::uint32_t>(d) << (packed_bits * i);
  }
  *packed = static_cast<std::int32_t>(value);
  tavik::set_status(status, 0);
}

void lrsqlstateint2(std::int32_t* status, std::int32_t* packed, const char* buffer,
                    const std::int32_t* offset) {
  lrsqlstateint2_c(status, packed, buffer, *offset);
}

void lrintsqlstate2_c(std::int32_t* status, char* buffer, std::int32_t offset,
                      std::int32_t packed) {
  const auto value = static_cast<std::uint32_t>(packed);
  // Checked before the loop, so a word without the tag leaves buffer untouched.
  if ((value & 0xC0000000u) != packed_tag) {
    tavik::set_status(status, -1);
    return;
  }
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t d = (value >> (packed_bits * i)) & 0x3F;
    // Six bits reach 63 but only 0 to 35 stand for characters. The characters before a bad group
    // have already been written by then, so buffer may be partly changed when the status is -1.
    if (d > 35) {
      tavik::set_status(status, -1);
      return;
    }
    // Exactly five characters are written and no NUL; a caller that needs a terminated string must
    // supply it.
    buffer[offset + i] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
  }
  tavik::set_status(status, 0);
}

void lrintsqlstate2(std::int32_t* status, char* buffer, const std::int32_t* offset,
                    const std::int32_t* packed) {
  lrintsqlstate2_c(status, buffer, *offset, *packed);
}

// Looks at the tag only: 0xBFFFFFFF gives 1 although it does not unpack. Positive numbers and
// negative ones down to -1073741824 give 0; lower ones carry the tag bits and would be taken for
// an SQLSTATE.
std::int32_t lrissqlstate2_c(std::int32_t value) {
  return (static_cast<std::uint32_t>(value) & 0xC0000000u) == packed_tag ? 1 : 0;
}

std::int32_t lrissqlstate2(const std::int32_t* value) { return lrissqlstate2_c(*value); }
