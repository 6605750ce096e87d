// The cast of character, national and binary values: the bytes behind the NULL indicator
// moved or converted into the target, padded, with the current length of a varying
// target set from the source.
//
// Length fields: for character and national types the descriptor names the field's byte
// offset in its record; a binary value's length field stands directly behind its storage.
#include <algorithm>
#include <cstring>

#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "types/cast/cast.h"
#include "types/cast/cast_internal.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/numeric_status.h"

namespace tavik::cast {

namespace {

namespace cc = conv_class;

constexpr std::uint8_t kNullIndicator = 0xFF;
constexpr std::uint8_t kPresent = 0x00;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBinaryPad = 0x00;
// Character format codes of the character moves.
constexpr std::int32_t kFormat8Bit = 1;
constexpr std::int32_t kFormatNational = 3;

template <typename Byte>
std::int32_t length_field_offset(const Operand<Byte>& v) {
  return v.type.cls == cc::binary ? v.offset + v.type.length : v.desc[col_length_field];
}

// The descriptor of a length field of b bytes: precision 2b - 3, scale 0.
template <typename Byte>
void length_desc(const Operand<Byte>& v, std::int32_t* desc) {
  desc[desc_base] = length_field_offset(v);
  desc[desc_precision] = 2 * v.desc[col_length_size] - 3;
  desc[desc_scale] = 0;
}

void set_null(const Operand<std::uint8_t>& t) {
  std::memset(t.record + t.offset, kNullIndicator, static_cast<std::size_t>(std::max(t.type.length, 0)));
  const std::int32_t size = t.desc[col_length_size];
  if (size >= 1) std::memset(t.record + length_field_offset(t), kNullIndicator, static_cast<std::size_t>(size));
}

// Sets a varying target's current length: the source's current or declared length, at
// most the target's declared length.
std::int32_t set_varying_length(const Operand<std::uint8_t>& t, const Operand<const std::uint8_t>& s) {
  if (t.type.kind != conv_kind_varying) return 0;
  std::int32_t length = s.desc[col_length];
  std::int32_t st = 0;
  std::int32_t desc[3];
  if (s.type.kind == conv_kind_varying) {
    length_desc(s, desc);
    mdrcix(&st, &length, s.record, desc);
    // A present value whose length field reads as NULL is a malformed record.
    if (st == num_null) st = num_bad_packed;
    if (st != 0) return cast_varchar_length_base + st;
  }
  length_desc(t, desc);
  mdrcxi_c(&st, t.record, desc, std::min(length, t.desc[col_length]));
  return st == 0 ? 0 : cast_varchar_length_base + st;
}

// Same class: the bytes, indicator included, moved and padded; bytes cut off must be pad.
std::int32_t move_bytes(const Operand<std::uint8_t>& t, const Operand<const std::uint8_t>& s, std::uint8_t pad) {
  const std::int32_t tlen = t.type.length;
  const std::int32_t slen = s.type.length;
  if (tlen < slen) {
    const std::uint8_t* cut = s.record + s.offset + std::max(tlen, 0);
    if (std::any_of(cut, s.record + s.offset + slen, [pad](std::uint8_t b) { return b != pad; })) {
      return cast_truncated;
    }
  }
  mdrmvc_c(t.record, t.offset, tlen, s.record, s.offset, slen, &pad);
  return 0;
}

// Across character and national: the characters converted behind a present indicator.
std::int32_t convert_characters(const Operand<std::uint8_t>& t, const Operand<const std::uint8_t>& s) {
  t.record[t.offset] = kPresent;
  const std::int32_t toff = t.offset + 1, tlen = t.type.length - 1;
  const std::int32_t soff = s.offset + 1, slen = s.type.length - 1;
  std::int32_t moved = 0;
  if (t.type.cls == cc::character) {
    moved = mdrmtn_c(t.record, toff, tlen, kFormat8Bit, s.record, soff, slen);
  } else {
    const std::int32_t format = s.type.cls == cc::national ? kFormatNational : kFormat8Bit;
    moved = mdrmnt_c(t.record, toff, tlen, s.record, soff, slen, format);
  }
  if (moved > 0) return cast_truncated;
  if (moved < 0) return cast_character_base + moved;
  return 0;
}

}  // namespace

std::int32_t cast_text(const Operand<std::uint8_t>& t, const Operand<const std::uint8_t>& s) {
  if (s.record[s.offset] == kNullIndicator) {
    set_null(t);
    return 0;
  }
  std::int32_t rc = 0;
  if (t.type.cls == s.type.cls && t.type.cls != cc::national) {
    rc = move_bytes(t, s, t.type.cls == cc::binary ? kBinaryPad : kBlank);
  } else {
    rc = convert_characters(t, s);
  }
  return rc != 0 ? rc : set_varying_length(t, s);
}

}  // namespace tavik::cast
