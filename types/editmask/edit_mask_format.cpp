// Showing character values and error texts through edit masks, and the routines that
// format through the process-wide current mask.
#include "types/editmask/edit_mask_format.h"

#include <algorithm>

#include "runtime/text/bytes.h"
#include "types/editmask/edit_mask_place.h"

namespace {

using namespace tavik::edit_mask;

constexpr std::int32_t kWrongType = -1;
constexpr std::int32_t kNoCurrentMask = -2;
constexpr std::int32_t kWrongCurrentType = -3;

// Fills a character picture from the value; the text's length, or -1 for a code that has
// no place in a character mask.
std::int32_t fill_character_picture(const MaskView& m, std::span<const std::uint8_t> value,
                                    std::array<std::uint8_t, 256>& work) {
  // Positions are filled from left to right in a work buffer, so a wrong code found late leaves
  // the caller's field untouched.
  Positions positions;
  const std::int32_t count = decode_positions(m, positions);
  if (count < 0) return kWrongType;
  std::int32_t n = 0;
  // Counts value bytes apart from n, because literals add output without using up the value: two
  // character positions around a literal "-" turn "ab" into "a-b". Value bytes left over after the
  // last position are dropped without an error.
  std::size_t next = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    const Position p = positions[k];
    if (p.code == kLiteral) {
      work[n++] = p.character;
    } else if (p.code == kCharacter || p.code == kUpper || p.code == kLower) {
      // Once the value is used up, a position shows the substitute, or nothing when that is 0,
      // while later literals are still written. With two positions, a literal "-" and a third
      // position, the value "a" gives "a_-_" under the substitute "_" and "a-" without one.
      if (next < value.size()) {
        const std::uint8_t c = value[next++];
        work[n++] = p.code == kUpper ? tavik::alc_toupp[c] : p.code == kLower ? tavik::alc_tolow[c] : c;
      } else if (m.substitute != 0) {
        work[n++] = m.substitute;
      }
    } else {
      return kWrongType;
    }
  }
  return n;
}

// The current mask when it is valid and of one of the two types; else the negative result.
std::int32_t current_of_type(std::int32_t type_a, std::int32_t type_b, const std::uint8_t*& mask) {
  const CurrentMask& current = current_mask();
  // Validity is tested before the type, so after a failed compile the caller gets -2 and not a
  // complaint about the type.
  if (!current.valid) return kNoCurrentMask;
  // These are the reported_ type values, a different set from the free_format and character values
  // that chrms1_c compares with the unpacked mask's type.
  if (current.type != type_a && current.type != type_b) return kWrongCurrentType;
  // The mask is handed out as a pointer into the current mask, not a copy, so the caller has to
  // finish formatting before another compile replaces it. On the error returns above, the pointer
  // is left as it was.
  mask = current.bytes.data();
  return 0;
}

}  // namespace

void chrms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
              std::int32_t mask_off, std::int32_t width, const std::uint8_t* text, std::int32_t text_off,
              std::int32_t text_len, std::int32_t* result) {
  MaskView m;
  std::uint8_t* out = field + field_off;
  if (!unpack(mask + mask_off, m) || (m.type != free_format && m.type != character)) {
    *result = kWrongType;
    return;
  }
  // A negative length counts as empty. The clamp has to come before the cast, which would
  // otherwise turn -1 into a huge size.
  const std::span<const std::uint8_t> value(text + text_off, static_cast<std::size_t>(std::max(text_len, 0)));
  // A value made up of zero bytes alone shows the error text; a single other byte is enough to
  // have it formatted normally. The empty check is needed because all_of is true for an empty
  // range, and an empty text must still go through the mask.
  if (!value.empty() && std::all_of(value.begin(), value.end(), [](std::uint8_t b) { return b == 0; })) {
    *result = place_error(m, out, room, width);
    return;
  }
  // Declared outside the branch below because shown may point into it until the text is placed.
  std::array<std::uint8_t, 256> work{};
  std::span<const std::uint8_t> shown = value;
  if (m.type == character) {
    const std::int32_t n = fill_character_picture(m, value, work);
    if (n < 0) {
      *result = n;
      return;
    }
    shown = std::span<const std::uint8_t>(work).first(static_cast<std::size_t>(n));
  }
  // The limit applies to the whole text before any cut to the width, so 300 characters in free
  // format fail even when the width is 10.
  if (static_cast<std::int32_t>(shown.size()) > kMaxFormatted) {
    *result = kWrongType;
    return;
  }
  *result = place_text(m, out, room, width, shown, left, Overlong::cut);
}

void chrms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::uint8_t* mask,
            const std::int32_t* mask_off, const std::int32_t* width, const std::uint8_t* text,
            const std::int32_t* text_off, const std::int32_t* text_len, std::int32_t* result) {
  chrms1_c(field, *field_off, *room, mask, *mask_off, *width, text, *text_off, *text_len, result);
}

// Unlike the value routines, this accepts a mask of whatever type, as long as it unpacks.
void errms1_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, const std::uint8_t* mask,
              std::int32_t mask_off, std::int32_t width, std::int32_t* result) {
  MaskView m;
  *result = unpack(mask + mask_off, m) ? place_error(m, field + field_off, room, width) : kWrongType;
}

void errms1(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::uint8_t* mask,
            const std::int32_t* mask_off, const std::int32_t* width, std::int32_t* result) {
  errms1_c(field, *field_off, *room, mask, *mask_off, *width, result);
}

void chrms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width,
              const std::uint8_t* text, std::int32_t text_off, std::int32_t text_len, std::int32_t* result) {
  const std::uint8_t* mask = nullptr;
  // On failure the negative code is already in the result and the field stays unwritten. On
  // success the 0 stored here is only provisional, and chrms1_c replaces it with the length or its
  // own error.
  if ((*result = current_of_type(reported_free, reported_character, mask)) < 0) return;
  chrms1_c(field, field_off, room, mask, 0, width, text, text_off, text_len, result);
}

void chrms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::int32_t* width,
            const std::uint8_t* text, const std::int32_t* text_off, const std::int32_t* text_len,
            std::int32_t* result) {
  chrms2_c(field, *field_off, *room, *width, text, *text_off, *text_len, result);
}

void numms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width, double value,
              std::int32_t* result) {
  const std::uint8_t* mask = nullptr;
  // Two types are enough here because numeric pictures and exponent notation are both reported as
  // the number type.
  if ((*result = current_of_type(reported_free, reported_number, mask)) < 0) return;
  numms1_c(field, field_off, room, mask, 0, width, value, result);
}

void numms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::int32_t* width,
            const double* value, std::int32_t* result) {
  numms2_c(field, *field_off, *room, *width, *value, result);
}

void datms2_c(std::uint8_t* field, std::int32_t field_off, std::int32_t room, std::int32_t width, double day_number,
              std::int32_t* result) {
  const std::uint8_t* mask = nullptr;
  if ((*result = current_of_type(reported_free, reported_date, mask)) < 0) return;
  datms1_c(field, field_off, room, mask, 0, width, day_number, result);
}

void datms2(std::uint8_t* field, const std::int32_t* field_off, const std::int32_t* room, const std::int32_t* width,
            const double* day_number, std::int32_t* result) {
  datms2_c(field, *field_off, *room, *width, *day_number, result);
}
