// The edit-mask compiler: reads a mask text (switch section and picture) into a compiled
// mask, or only checks it and measures it; the default masks of table columns; the
// process-wide current mask.
//
// One compiler serves setms1_c, setms2_c, verms1_c and widms1_c: given no buffer it runs
// the same checks and counts without writing. The header is written last, so a failing
// compile leaves only the default texts, switch texts and codes met so far.
#include "types/editmask/edit_mask_compile.h"

#include <algorithm>
#include <string_view>

#include "types/editmask/edit_mask_layout.h"

namespace tavik::edit_mask {

// The static is created on the first call and the same object is returned from then on, so a
// compile through setms2_c replaces the mask for the whole process.
CurrentMask& current_mask() {
  static CurrentMask mask;
  return mask;
}

}  // namespace tavik::edit_mask

namespace {

using namespace tavik::edit_mask;

// Compile statuses.
constexpr std::int32_t kNoRoom = -1;
constexpr std::int32_t kNoSlash = -2;
constexpr std::int32_t kUnknownSwitch = -3;
constexpr std::int32_t kBadOperand = -4;
constexpr std::int32_t kSecondJustify = -5;
constexpr std::int32_t kStarNotAlone = -6;
constexpr std::int32_t kBadExponent = -7;
constexpr std::int32_t kSecondPoint = -8;
constexpr std::int32_t kMixedTypes = -9;
constexpr std::int32_t kZeroAfterNine = -10;
constexpr std::int32_t kBadDateCount = -11;

constexpr char kEscape = '!';
constexpr char kSlash = '/';

// Counts the run of "!" directly before i; an odd count means the last one escapes this character.
// In "!/" the slash is escaped, in "!!/" it is not, because the two marks form an escaped "!".
bool escaped_at(std::string_view text, std::size_t i) {
  std::size_t bangs = 0;
  while (bangs < i && text[i - 1 - bangs] == kEscape) ++bangs;
  return bangs % 2 == 1;
}

// The kind of positions a picture holds; the picture may not mix them.
enum class Kind { none, numeric, character, date };

// On failure size still tells how far the compile got, header included, and width is 0. A capacity
// too small for the header gives size 0.
struct Result {
  std::int32_t status = 0;
  std::int32_t size = 0;
  std::int32_t width = 0;
};

// Holds the state of one compile and is meant for a single run(), since nothing resets the
// counters. Codes and texts go out through put() as they are met, while the header values collect
// in the fields until write_header().
class Compiler {
 public:
  // `mask` null: check and measure only.
  Compiler(std::uint8_t* mask, std::int32_t capacity) : mask_(mask), capacity_(std::min(capacity, kMaxMaskSize)) {}

  Result run(std::string_view text) {
    // Must come before the copy below, which writes to the mask without the bounds check of put().
    // It also turns away a zero or negative size.
    if (capacity_ < kHeaderSize) return {kNoRoom, 0, 0};
    if (mask_ != nullptr) std::copy(std::begin(kDefaultTextBytes), std::end(kDefaultTextBytes), mask_ + kDefaultTexts);
    // These defaults point at the bytes copied above. A switch later replaces the entry, not the
    // bytes. Zero and prefix have no default and keep length 0.
    text_at_[static_cast<int>(Text::error)] = {kDefaultError, 1};
    text_at_[static_cast<int>(Text::positive)] = {kDefaultPositive, 1};
    text_at_[static_cast<int>(Text::negative)] = {kDefaultNegative, 1};

    std::string_view picture = text;
    if (!text.empty() && text[0] == kSlash) {
      // The switch section ends at the last unescaped slash of the whole text. "/F!//99" therefore
      // splits into the section "F!/" and the picture "99". After a leading slash, a slash meant
      // for the picture must be escaped, or the section would reach up to it.
      std::size_t end = text.size() - 1;
      while (text[end] != kSlash || escaped_at(text, end)) --end;  // stops at 0 at the latest
      picture = text.substr(end + 1);
      if (end > 0) {
        // Both outer slashes are cut off, so the last switch of the section has no closing slash;
        // the readers below accept the end of the section in its place. For a text whose only
        // slash is the first, end is 0 and there are no switches.
        if (std::int32_t s = read_switches(text.substr(1, end - 1)); s < 0) return {s, pos_, 0};
      }
    }
    std::int32_t status = read_picture(picture);
    if (status < 0) return {status, pos_, 0};
    write_header();
    // Only texts given by switches count in longest_text_, not the one-character defaults.
    // "/Zabc/99" has two positions and a three-character text, so its width is 5.
    std::int32_t width = type_ == free_format ? 0 : width_ + longest_text_ + (type_ == exponent ? digits_ : 0);
    return {status, pos_, width};
  }

 private:
  // The offset counts from the start of the mask, so a compiled mask can be copied elsewhere as a
  // block.
  struct TextAt {
    std::int32_t offset = 0;
    std::int32_t length = 0;
  };

  // The single gate for codes and switch texts. Without a buffer pos_ advances just the same, so a
  // check reports the size that a real compile would need.
  bool put(std::uint8_t b) {
    if (pos_ >= capacity_) return false;
    if (mask_ != nullptr) mask_[pos_] = b;
    ++pos_;
    return true;
  }

  // Walks one operand from section[i], giving its characters with the escapes removed to
  // take(); stops behind the "/" that ends it or at the end of the section.
  template <class Take>
  static bool scan_operand(std::string_view section, std::size_t& i, Take take) {
    while (i < section.size()) {
      char c = section[i++];
      if (c == kSlash) return true;
      // The character behind "!" is taken before it can be tested as a slash, which is how an
      // operand can contain "/".
      if (c == kEscape && i < section.size()) c = section[i++];
      if (!take(c)) return false;
    }
    return true;
  }

  std::int32_t read_switches(std::string_view section) {
    std::size_t i = 0;
    while (i < section.size()) {
      const char letter = section[i++];
      switch (letter) {
        case 'Z': case 'E': case 'P': case '-': case '+': {
          const Text which = letter == 'Z'   ? Text::zero
                             : letter == 'E' ? Text::error
                             : letter == 'P' ? Text::prefix
                             : letter == '-' ? Text::negative
                                             : Text::positive;
          // The text is stored where pos_ stands, between the header and the codes, so its length
          // is simply the distance pos_ has moved.
          const std::int32_t offset = pos_;
          if (!scan_operand(section, i, [&](char c) { return put(static_cast<std::uint8_t>(c)); })) return kNoRoom;
          const std::int32_t length = pos_ - offset;
          // The length is later written into a single byte of the text entry, so it has to be
          // bounded here.
          if (length > kMaxCount) return kNoRoom;
          text_at_[static_cast<int>(which)] = {offset, length};
          // If a letter is repeated, the last text wins in the table, but the earlier one still
          // takes up room and still counts for the width.
          longest_text_ = std::max(longest_text_, length);
          break;
        }
        case 'F': case 'S': case 'T': {
          std::int32_t count = 0;
          std::uint8_t ch = 0;
          // Taking every character instead of stopping at the second moves i past the operand and
          // leaves the full count for the test below.
          scan_operand(section, i, [&](char c) {
            if (count++ == 0) ch = static_cast<std::uint8_t>(c);
            return true;
          });
          // F needs exactly one character. S and T may be empty, which stores 0, the same value as
          // without the switch.
          if (count > 1 || (letter == 'F' && count == 0)) return kBadOperand;
          (letter == 'F' ? fill_ : letter == 'S' ? substitute_ : trim_) = ch;
          break;
        }
        case 'O': case '<': case '>': case 'C': case 'D': case 'N': {
          // The i++ also consumes the slash, so the loop goes on at the next letter. At the end of
          // the section no slash is needed.
          if (i < section.size() && section[i++] != kSlash) return kNoSlash;
          if (letter == 'O') {
            overflow_ = 1;
          } else if (letter == '<' || letter == '>') {
            // Even repeating the same direction is refused, since the test asks only whether a
            // justification was set.
            if (justify_ != unjustified) return kSecondJustify;
            justify_ = letter == '>' ? right : left;
          } else {
            // One restriction per mask, and a repeated letter is refused too. It makes the
            // position characters of the other kinds plain literals: after "/N/" an "M" in the
            // picture is just printed text.
            if (restrict_ != 0) return kMixedTypes;
            restrict_ = letter;
          }
          break;
        }
        default:
          return kUnknownSwitch;
      }
    }
    return 0;
  }

  // Whether a meaning character keeps its meaning under the switch restriction.
  bool numeric_allowed() const { return restrict_ == 0 || restrict_ == 'N'; }
  bool character_allowed() const { return restrict_ == 0 || restrict_ == 'C'; }
  bool date_allowed() const { return restrict_ == 0 || restrict_ == 'D'; }

  // The first position fixes the kind and later ones must agree. Callers must test the result
  // before they emit a code.
  std::int32_t set_kind(Kind k) {
    if (kind_ != Kind::none && kind_ != k) return kMixedTypes;
    kind_ = k;
    return 0;
  }

  // Counts a position as well as a column. read_picture refuses a picture whose position count
  // stays 0.
  bool put_code(std::uint8_t code) {
    ++width_;
    ++positions_;
    return put(code);
  }

  // A literal takes three bytes in the mask but one display column, and it is not a position. A
  // picture made of literals alone is therefore refused.
  bool put_literal(char c) {
    ++width_;
    // Only noted here. Whether the literal separates digits is known when another digit follows,
    // so a trailing literal does not disturb the decimals.
    if (digits_ > 0) literal_after_digit_ = true;
    return put(kLiteral) && put(static_cast<std::uint8_t>(c)) && put(kLiteral);
  }

  std::int32_t put_digit(std::uint8_t code) {
    // Once a "9" has appeared, only "9" may follow as a digit, also behind the decimal point.
    // "ZZ9.V99" compiles, "ZZ9.V00" does not.
    if (code != kDigit9 && nines_ > 0) return kZeroAfterNine;
    if (code == kDigit9) ++nines_;
    ++digits_;
    if (point_seen_) ++digits_after_point_;
    if (literal_after_digit_) {  // that literal stands between two digit positions
      digits_after_literal_ = 0;
      literal_between_ = true;
      literal_after_digit_ = false;
    }
    // Counts the digits since the last literal between digits. In "9,999,99" the second comma
    // resets it, and the last two digits bring it to 2.
    ++digits_after_literal_;
    return put_code(code) ? 0 : kNoRoom;
  }

  // A quoted run from picture[i] (just behind the opening quote); i ends behind the closing one.
  std::int32_t read_quoted(std::string_view picture, std::size_t& i) {
    // The quotes are codes of their own and count as positions, so a quoted run alone makes a
    // valid numeric picture. "AB" in quotes takes 1 + 3 + 3 + 1 = 8 bytes and 4 columns.
    if (!put_code(kQuote)) return kNoRoom;
    while (i < picture.size()) {
      char c = picture[i++];
      if (c == '"') return put_code(kQuote) ? 0 : kNoRoom;
      if (c == kEscape && i < picture.size()) c = picture[i++];
      if (!put_literal(c)) return kNoRoom;
    }
    return kNoRoom;  // unterminated
  }

  std::int32_t read_exponent(std::string_view number) {
    std::int32_t n = 0;
    // At most three characters keep n below 1000, so the sum cannot overflow before the range
    // test. Leading zeros are allowed: "E016" means 16.
    if (number.empty() || number.size() > 3) return kBadExponent;
    for (char c : number) {
      if (c < '0' || c > '9') return kBadExponent;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kMaxCount) return kBadExponent;
    type_ = exponent;
    // The number goes into the header as the digit count and is added to the width in run(). No
    // codes are written for this notation.
    digits_ = n;
    return reported_number;
  }

  // Whether the picture has a character or date position. Sign characters are then
  // separators (the "-" of YYYY-MM-DD), not positions that would make the mask numeric.
  bool has_character_or_date_position(std::string_view picture) const {
    // Looks ahead over the whole picture because a sign may stand before the first position that
    // decides. It must skip escapes and quoted runs the way read_picture does, or a quoted "X"
    // would count as a position.
    for (std::size_t i = 0; i < picture.size(); ++i) {
      const char c = picture[i];
      if (c == kEscape) {
        ++i;
      } else if (c == '"' && numeric_allowed()) {
        while (++i < picture.size() && picture[i] != '"') {
          if (picture[i] == kEscape) ++i;
        }
      } else if ((character_allowed() && (c == '%' || c == 'X' || c == 'x')) ||
                 (date_allowed() && (c == 'Y' || c == 'M' || c == 'D'))) {
        return true;
      }
    }
    return false;
  }

  std::int32_t read_picture(std::string_view picture) {
    // Switch texts are complete by now, so the codes start here; the header records this offset
    // and the length measured from it.
    codes_at_ = pos_;
    // "*" has this meaning only as the first character; further on it is an ordinary literal. Both
    // early returns leave the code length at 0.
    if (!picture.empty() && picture[0] == '*') {
      if (picture.size() > 1) return kStarNotAlone;
      type_ = free_format;
      digits_ = decimals_ = 6;
      return reported_free;
    }
    // Only a leading "E" starts exponent notation. Under a C or D switch it drops through to the
    // loop and becomes a literal.
    if (!picture.empty() && picture[0] == 'E' && numeric_allowed()) return read_exponent(picture.substr(1));

    // Without this, the first "-" of "YY-MM" would set the kind to numeric after a date position
    // and the mask would be refused.
    const bool signs_are_literals = has_character_or_date_position(picture);
    std::size_t i = 0;
    while (i < picture.size()) {
      const char c = picture[i++];
      std::int32_t s = 0;
      if (c == kEscape) {
        // An "!" at the very end has nothing to escape and stands for itself.
        s = put_literal(i < picture.size() ? picture[i++] : kEscape) ? 0 : kNoRoom;
      } else if (numeric_allowed() && (c == 'Z' || c == '0' || c == '9')) {
        s = set_kind(Kind::numeric);
        if (s == 0) s = put_digit(code_of(c));
      } else if (numeric_allowed() && !signs_are_literals && (c == '-' || c == '+' || c == '?')) {
        s = set_kind(Kind::numeric);
        sign_position_ = 1;
        if (s == 0) s = put_code(code_of(c)) ? 0 : kNoRoom;
      } else if (numeric_allowed() && c == 'V') {
        // "V" marks the decimal point without writing a code or taking a column. A visible point
        // needs its own literal, as in "9.V99".
        s = set_kind(Kind::numeric);
        if (s == 0 && point_seen_) s = kSecondPoint;
        point_seen_ = true;
      } else if (numeric_allowed() && c == '"') {
        s = set_kind(Kind::numeric);
        if (s == 0) s = read_quoted(picture, i);
      } else if (character_allowed() && (c == '%' || c == 'X' || c == 'x')) {
        s = set_kind(Kind::character);
        if (s == 0) s = put_code(code_of(c)) ? 0 : kNoRoom;
      } else if (date_allowed() && (c == 'Y' || c == 'M' || c == 'D')) {
        s = set_kind(Kind::date);
        (c == 'Y' ? years_ : c == 'M' ? months_ : days_) += 1;
        if (s == 0) s = put_code(code_of(c)) ? 0 : kNoRoom;
      } else {
        // Reached by characters without a meaning and by those whose meaning a switch has turned
        // off.
        s = put_literal(c) ? 0 : kNoRoom;
      }
      if (s < 0) return s;
    }
    // The counts are totals over the picture, so they can be checked only after the loop.
    // "YYYY-MM-DD" passes with 4, 2 and 2; "YYY" fails.
    if ((years_ != 0 && years_ != 2 && years_ != 4) || (months_ != 0 && months_ != 2) ||
        (days_ != 0 && days_ != 2)) {
      return kBadDateCount;
    }
    // The code length is stored in one byte, hence the upper bound. An empty text also ends here,
    // with status -1.
    if (positions_ == 0 || pos_ - codes_at_ > kMaxCount) return kNoRoom;
    // An explicit "V" takes precedence. Otherwise the digits behind the last literal between
    // digits are the decimals: "99,99" gives 2, and "9999" gives 0.
    decimals_ = point_seen_ ? digits_after_point_ : literal_between_ ? digits_after_literal_ : 0;
    type_ = kind_ == Kind::character ? character : kind_ == Kind::date ? date : numeric;
    return reported(type_);
  }

  // Runs only after the picture was accepted. The narrowing casts depend on the limits checked
  // earlier, so a new field needs its own bound before it gets here.
  void write_header() {
    if (mask_ == nullptr) return;
    std::uint8_t* m = mask_;
    m[kTypeByte] = type_;
    m[kDigitsByte] = static_cast<std::uint8_t>(digits_);
    m[kDecimalsByte] = static_cast<std::uint8_t>(decimals_);
    m[kNinesByte] = static_cast<std::uint8_t>(nines_);
    write16(m + kCodesOffsetWord, codes_at_);
    m[kCodesLengthByte] = static_cast<std::uint8_t>(pos_ - codes_at_);
    m[kFillByte] = fill_;
    m[kSubstituteByte] = substitute_;
    m[kTrimByte] = trim_;
    m[kOverflowByte] = overflow_;
    m[kJustifyByte] = justify_;
    for (int t = 0; t < kTextCount; ++t) {
      std::uint8_t* entry = m + text_entry(static_cast<Text>(t));
      write16(entry, text_at_[t].offset);
      entry[2] = static_cast<std::uint8_t>(text_at_[t].length);
    }
    m[kSignPositionByte] = sign_position_;
  }

  std::uint8_t* mask_;
  std::int32_t capacity_;
  // Starts behind the header, whose room is thus reserved although it is filled in last.
  std::int32_t pos_ = kHeaderSize;

  // Switches.
  TextAt text_at_[kTextCount]{};
  std::int32_t longest_text_ = 0;
  std::uint8_t fill_ = ' ';
  std::uint8_t substitute_ = 0;
  std::uint8_t trim_ = 0;
  std::uint8_t overflow_ = 0;
  std::uint8_t justify_ = unjustified;
  char restrict_ = 0;

  // Picture.
  Type type_ = numeric;
  Kind kind_ = Kind::none;
  std::int32_t codes_at_ = 0;
  std::int32_t positions_ = 0;
  std::int32_t width_ = 0;
  std::int32_t digits_ = 0;
  std::int32_t decimals_ = 0;
  std::int32_t nines_ = 0;
  std::uint8_t sign_position_ = 0;
  bool point_seen_ = false;
  std::int32_t digits_after_point_ = 0;
  bool literal_after_digit_ = false;
  bool literal_between_ = false;
  std::int32_t digits_after_literal_ = 0;
  std::int32_t years_ = 0;
  std::int32_t months_ = 0;
  std::int32_t days_ = 0;
};

// A zero or negative length becomes an empty view, which keeps a negative value from turning into
// a huge size_t.
std::string_view text_of(const std::uint8_t* text, std::int32_t off, std::int32_t len) {
  if (len <= 0) return {};
  return {reinterpret_cast<const char*>(text + off), static_cast<std::size_t>(len)};
}

// Checking and measuring need no buffer; the largest mask the layout can address.
Result check(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len) {
  return Compiler(nullptr, kMaxMaskSize).run(text_of(text, text_off, text_len));
}

}  // namespace

void setms1_c(std::uint8_t* mask, std::int32_t mask_off, std::int32_t size, const std::uint8_t* text,
              std::int32_t text_off, std::int32_t text_len, std::int32_t* used, std::int32_t* status) {
  // The compiler sees a buffer that starts at mask_off, so the offsets stored in the mask do not
  // depend on where it lies in the caller's buffer.
  Result r = Compiler(mask + mask_off, size).run(text_of(text, text_off, text_len));
  *used = r.size;
  *status = r.status;
}

void setms1(std::uint8_t* mask, const std::int32_t* mask_off, const std::int32_t* size, const std::uint8_t* text,
            const std::int32_t* text_off, const std::int32_t* text_len, std::int32_t* used, std::int32_t* status) {
  setms1_c(mask, *mask_off, *size, text, *text_off, *text_len, used, status);
}

void setms2_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len, std::int32_t* status) {
  CurrentMask& current = current_mask();
  Result r = Compiler(current.bytes.data(), static_cast<std::int32_t>(current.bytes.size()))
                 .run(text_of(text, text_off, text_len));
  // The compile writes straight into the current mask, so a failure has already damaged the
  // previous one. It is marked invalid rather than kept.
  current.valid = r.status >= 0;
  current.type = current.valid ? r.status : 0;
  *status = r.status;
}

void setms2(const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
            std::int32_t* status) {
  setms2_c(text, *text_off, *text_len, status);
}

void verms1_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len, std::int32_t* size,
              std::int32_t* status) {
  Result r = check(text, text_off, text_len);
  *size = r.size;
  *status = r.status;
}

void widms1_c(const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len, std::int32_t* width,
              std::int32_t* status) {
  // Width 0 is ambiguous: both an error and free format give it, so callers must look at the
  // status too.
  Result r = check(text, text_off, text_len);
  *width = r.width;
  *status = r.status;
}

void widms1(const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
            std::int32_t* width, std::int32_t* status) {
  widms1_c(text, *text_off, *text_len, width, status);
}

void typms1_c(std::int32_t* type, const std::uint8_t* mask, std::int32_t mask_off) {
  // Looks at the type byte alone; the rest of the mask is not checked. The comparison relies on
  // date being the highest type value.
  const std::uint8_t t = mask[mask_off + kTypeByte];
  *type = t <= date ? reported(static_cast<Type>(t)) : -1;
}

void typms1(std::int32_t* type, const std::uint8_t* mask, const std::int32_t* mask_off) {
  typms1_c(type, mask, *mask_off);
}

// Picks the first form whose conditions hold. Kinds 'F' and 'I', and lengths outside the limits,
// fall through to "*". The text gets no terminating zero; *text_len is its length.
void getms1_c(std::uint8_t* text, std::int32_t* text_len, std::uint8_t kind, std::int32_t length,
              std::int32_t scale) {
  constexpr std::int32_t kMaxText = 256;
  std::int32_t n = 0;
  auto put = [&](char c, std::int32_t times = 1) {
    for (std::int32_t k = 0; k < times; ++k) text[n++] = static_cast<std::uint8_t>(c);
  };
  if (kind == 'C' && length >= 1 && length <= kMaxText) {
    put('%', length);
  } else if (kind == 'N' && scale < 0 && length >= 0 && length + 6 <= 99) {
    put('E');
    // The limit of 99 above guarantees two digits here. A length of 10 gives "E16", and a length
    // of 0 gives "E06".
    put(static_cast<char>('0' + (length + 6) / 10));
    put(static_cast<char>('0' + (length + 6) % 10));
  } else if (kind == 'N' && scale >= 0 && length >= 0 && length + 3 <= kMaxText) {
    // With length equal to scale there would be no digit before the point, so one is added: length
    // 2, scale 2 gives "-9.V99".
    const std::int32_t digits = length == scale ? length + 1 : length;
    put('-');
    // One integer digit is left to the "9" that follows, so that zero still shows a digit. Length
    // 8, scale 2 gives five zeros and the text "-000009.V99". The max covers a scale above the
    // length.
    put('0', std::max(digits - scale - 1, 0));
    put('9');
    if (scale > 0) {
      put('.');
      put('V');
      // The limit keeps the text within 256 bytes. With length and scale both 253, four characters
      // are already used, so 252 decimals are written.
      put('9', std::min(scale, kMaxText - n));
    }
  } else {
    put('*');
  }
  *text_len = n;
}

void getms1(std::uint8_t* text, std::int32_t* text_len, const std::uint8_t* kind, const std::int32_t* length,
            const std::int32_t* scale) {
  getms1_c(text, text_len, *kind, *length, *scale);
}
