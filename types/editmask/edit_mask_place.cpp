// Unpacking compiled masks and placing formatted text into the caller's field.
#include "types/editmask/edit_mask_place.h"

#include <algorithm>

namespace tavik::edit_mask {

// The codes and texts in the view are spans into the mask itself, found by adding offsets to its
// first byte, so the mask must outlive the view. On false the view is only partly filled and must
// not be used.
bool unpack(const std::uint8_t* mask, MaskView& view) {
  if (mask[kTypeByte] > date) return false;
  view.type = static_cast<Type>(mask[kTypeByte]);
  view.digits = count_byte(mask[kDigitsByte]);
  view.decimals = count_byte(mask[kDecimalsByte]);
  view.nines = count_byte(mask[kNinesByte]);
  const std::int32_t codes_at = read16(mask + kCodesOffsetWord);
  const std::int32_t codes_length = count_byte(mask[kCodesLengthByte]);
  if (codes_at < 0 || codes_length < 0) return false;
  view.codes = {mask + codes_at, static_cast<std::size_t>(codes_length)};
  view.fill = mask[kFillByte];
  view.substitute = mask[kSubstituteByte];
  view.trim = mask[kTrimByte];
  view.overflow = mask[kOverflowByte] == 1;
  // Any other byte counts as unjustified, which leaves the side to the fallback that place_text is
  // given.
  view.justify = mask[kJustifyByte] == right ? right : mask[kJustifyByte] == left ? left : unjustified;
  view.sign_position = mask[kSignPositionByte] == 1;
  for (std::int32_t t = 0; t < kTextCount; ++t) {
    const std::uint8_t* entry = mask + text_entry(static_cast<Text>(t));
    const std::int32_t offset = read16(entry);
    const std::int32_t length = count_byte(entry[2]);
    if (offset < 0 || length < 0) return false;
    view.texts[static_cast<std::size_t>(t)] = {mask + offset, static_cast<std::size_t>(length)};
  }
  // Texts live behind the header; offset 0 is what the compiler leaves for a text not given.
  view.has_zero_text = read16(mask + text_entry(Text::zero)) != 0;
  return true;
}

// An ordinary code takes one byte and becomes one position; a literal takes three, the marker, its
// character and the marker again. Positions past kMaxCount are not decoded.
std::int32_t decode_positions(const MaskView& view, Positions& positions) {
  std::int32_t count = 0;
  const auto& codes = view.codes;
  for (std::size_t i = 0; i < codes.size() && count < kMaxCount; ++i) {
    if (codes[i] != kLiteral) {
      positions[count++] = {codes[i], 0};
      continue;
    }
    // The size test comes first because it guards the read of the closing marker. The character
    // between the markers is not examined, so it may equal the marker itself.
    if (i + 2 >= codes.size() || codes[i + 2] != kLiteral) return -1;
    positions[count++] = {kLiteral, codes[i + 1]};
    // The loop's own step adds the third byte: a literal at 4 continues at 7.
    i += 2;
  }
  return count;
}

std::int32_t place_text(const MaskView& view, std::uint8_t* field, std::int32_t room, std::int32_t width,
                        std::span<const std::uint8_t> text, Justify fallback, Overlong overlong) {
  // Trimming precedes measuring, so with width 0 the field shrinks to the trimmed text.
  if (view.trim != 0) {
    while (!text.empty() && text.front() == view.trim) text = text.subspan(1);
    while (!text.empty() && text.back() == view.trim) text = text.first(text.size() - 1);
  }
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  const std::int32_t w = width == 0 ? length : width;
  // The caller's width is passed on, not w: with width 0 the error text then takes its own length
  // instead of that of the refused text.
  if (w < 0 || w > room) return place_error(view, field, room, width);
  const bool to_right = (view.justify == unjustified ? fallback : view.justify) == right;
  if (length > w) {
    if (overlong == Overlong::error_text) return place_error(view, field, room, width);
    // The cut keeps the justified end: "abcde" in width 3 becomes "cde" to the right and "abc" to
    // the left.
    text = to_right ? text.last(static_cast<std::size_t>(w)) : text.first(static_cast<std::size_t>(w));
  }
  std::fill(field, field + w, view.fill);
  std::copy(text.begin(), text.end(), to_right ? field + w - static_cast<std::int32_t>(text.size()) : field);
  return w;
}

std::int32_t place_error(const MaskView& view, std::uint8_t* field, std::int32_t room, std::int32_t width) {
  const auto error = view.text(Text::error);
  const std::int32_t length = static_cast<std::int32_t>(error.size());
  const std::int32_t wanted = width != 0 ? width : length == 1 ? 1 : length;
  // The upper bound keeps the writes within room, and a negative width or room writes nothing.
  const std::int32_t n = std::max(std::min(wanted, room), 0);
  // A single error character fills the whole field: "*" in width 5 gives "*****". A longer text
  // stands at the left, followed by the fill character.
  if (length == 1) {
    std::fill(field, field + n, error[0]);
  } else {
    const std::int32_t moved = std::min(length, n);
    std::copy(error.begin(), error.begin() + moved, field);
    std::fill(field + moved, field + n, view.fill);
  }
  return n;
}

}  // namespace tavik::edit_mask
