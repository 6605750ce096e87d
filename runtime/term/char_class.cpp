// Latin-1 character classes (see char_class.h): one table of 256 class codes.
#include "runtime/term/char_class.h"

#include <array>

namespace {

// The table never holds none; class_of returns it for values outside 0..255.
enum Class : std::uint8_t { none, blank, digit, control, upper, lower, other };

constexpr std::array<Class, 256> make_classes() {
  std::array<Class, 256> t{};
  for (int c = 0; c < 256; ++c) {
    // What no branch below claims stays here: punctuation and symbols, among them 0xD7 and 0xF7,
    // the multiplication and division signs that sit among the letters.
    Class k = other;
    if (c < 32 || (c >= 127 && c <= 159)) {
      k = control;
    } else if (c == ' ' || c == 0xA0) {
      k = blank;
    } else if (c >= '0' && c <= '9') {
      k = digit;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
      k = upper;
    } else if ((c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7)) {
      k = lower;
    }
    t[static_cast<std::size_t>(c)] = k;
  }
  return t;
}

constexpr std::array<Class, 256> classes = make_classes();

// The range test guards the table index, so -1 or 256 is a legal argument.
Class class_of(std::int32_t c) { return c >= 0 && c < 256 ? classes[static_cast<std::size_t>(c)] : none; }

// The letters whose case partner lies 32 positions away.
constexpr std::int32_t case_distance = 0x20;
constexpr std::int32_t sharp_s = 0xDF;
constexpr std::int32_t y_diaeresis = 0xFF;

}  // namespace

TAVIK_API std::int32_t Isdigit(std::int32_t c) { return class_of(c) == digit; }
TAVIK_API std::int32_t Isalpha(std::int32_t c) { return class_of(c) == upper || class_of(c) == lower; }
TAVIK_API std::int32_t Isalnum(std::int32_t c) { return Isalpha(c) || Isdigit(c); }
// Values outside the table have to be excluded separately, or 256 would count as printable.
TAVIK_API std::int32_t Isprint(std::int32_t c) { return class_of(c) != control && class_of(c) != none; }

TAVIK_API std::int32_t Toupper(std::int32_t c) {
  // 0xE9 becomes 0xC9. Without the exceptions, 0xFF would turn into 0xDF, sharp s, and 0xDF into
  // 0xBF, which is no letter.
  return class_of(c) == lower && c != sharp_s && c != y_diaeresis ? c - case_distance : c;
}

// No exceptions are needed here, since each upper-case letter has its partner: 0xDE gives 0xFE.
TAVIK_API std::int32_t Tolower(std::int32_t c) { return class_of(c) == upper ? c + case_distance : c; }
