// Reading a compiled edit mask and placing formatted text into the caller's field: the
// steps every formatting routine shares (trim, width, fill, justification, error text).
// Module-internal header.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "types/editmask/edit_mask_layout.h"

namespace tavik::edit_mask {

// Formatted texts are built in a work buffer; longer texts are refused.
inline constexpr std::int32_t kMaxFormatted = 255;

// A compiled mask's header, unpacked.
struct MaskView {
  Type type = numeric;
  std::int32_t digits = 0;
  std::int32_t decimals = 0;
  std::int32_t nines = 0;
  std::span<const std::uint8_t> codes;
  std::uint8_t fill = ' ';
  std::uint8_t substitute = 0;
  std::uint8_t trim = 0;
  bool overflow = false;
  Justify justify = unjustified;
  bool sign_position = false;
  std::array<std::span<const std::uint8_t>, kTextCount> texts;
  bool has_zero_text = false;  // the Z switch was given (even with an empty text)

  std::span<const std::uint8_t> text(Text t) const { return texts[static_cast<std::size_t>(t)]; }
};

// Unpacks mask[0..]; false for a type byte outside 0..4 or a negative offset or count.
bool unpack(const std::uint8_t* mask, MaskView& view);

// One picture position: its code and, for a literal, its character.
struct Position {
  std::uint8_t code;
  std::uint8_t character;
};
// At most this many positions fit in the codes of a mask.
using Positions = std::array<Position, kMaxCount>;
// Decodes the position codes; the count, or -1 for a literal without its closing byte.
std::int32_t decode_positions(const MaskView& view, Positions& positions);

// What happens to a text longer than the field: numbers and dates show the error text,
// character values are cut.
enum class Overlong { error_text, cut };

// Places text into field[0..room) by the mask's trim, fill and justification (`fallback`
// when the mask has none); returns the positions written.
std::int32_t place_text(const MaskView& view, std::uint8_t* field, std::int32_t room, std::int32_t width,
                        std::span<const std::uint8_t> text, Justify fallback, Overlong overlong);

// Writes the error text; returns the positions written.
std::int32_t place_error(const MaskView& view, std::uint8_t* field, std::int32_t room, std::int32_t width);

}  // namespace tavik::edit_mask
