// LOB column values: the 12-byte id and the length number behind it. The length number's
// precision follows from the column's maximum length alone, so every routine gets the
// maximum and derives the number's descriptor from it.
#include "types/cast/lob_value.h"

#include <algorithm>
#include <array>

#include "types/decimal/decimal_display.h"
#include "types/decimal/direct_integer.h"
#include "types/decimal/int64_values.h"

namespace {

// Descriptor of the length number of the value at record + offset.
std::array<std::int32_t, 3> length_descriptor(std::int32_t offset, std::int32_t max_high,
                                              std::int32_t max_low) {
  // The number starts right behind the id: for a value at offset 100 it is at 112. Reading and
  // writing both come through here, so a caller must pass the same maximum for both, or the number
  // is read with another precision than it was written with.
  return {offset + tavik::lob_id_bytes, dglpr1_c(max_high, max_low), 0};
}

}  // namespace

// Copies the id out without looking at it, so the status is 0 in every case. The id buffer must
// have room for all 12 bytes and must not overlap the record.
TAVIK_API void lrlobgetid1_c(std::int32_t* status, std::uint8_t* id, std::int32_t offset,
                             const std::uint8_t* record) {
  std::copy_n(record + offset, tavik::lob_id_bytes, id);
  *status = 0;
}

// The column's maximum is accepted but not used, since the id comes first whatever the precision
// of the number behind it. The length number is left as it is and has to be set separately.
TAVIK_API void lrlobsetid1_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset, std::int32_t,
                             std::int32_t, const std::uint8_t* id) {
  std::copy_n(id, tavik::lob_id_bytes, record + offset);
  *status = 0;
}

// The status is the one that the decimal conversion reports; nothing is added to it here.
TAVIK_API void lrlobgetlength2_c(std::int32_t* status, std::uint64_t* length, const std::uint8_t* record,
                                 std::int32_t offset, std::int32_t max_high, std::int32_t max_low) {
  const auto desc = length_descriptor(offset, max_high, max_low);
  mdrcu64x(status, length, record, desc.data());
}

TAVIK_API void lrlobgetlength1_c(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                                 const std::uint8_t* record, std::int32_t offset, std::int32_t max_high,
                                 std::int32_t max_low) {
  // Starts at 0 so that the halves are defined even if the conversion fails without storing a
  // length. They are written in that case too, so the caller must look at the status first.
  std::uint64_t length = 0;
  lrlobgetlength2_c(status, &length, record, offset, max_high, max_low);
  const auto native = static_cast<std::int64_t>(length);
  std::int32_t pair[2];
  // The split takes a signed number, hence the cast above, and delivers the high half first. The
  // length 4294967303 is 1 * 2^32 + 7, so high is 1 and low is 7.
  mdr32from64(pair, &native);
  *high = pair[0];
  *low = pair[1];
}

// Writes the length number only; the id in front of it stays untouched.
TAVIK_API void lrlobsetlength2_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset,
                                 std::int32_t max_high, std::int32_t max_low, std::uint64_t length) {
  const auto desc = length_descriptor(offset, max_high, max_low);
  mdrcxu64_c(status, record, desc.data(), length);
}

TAVIK_API void lrlobsetlength1_c(std::int32_t* status, std::uint8_t* record, std::int32_t offset,
                                 std::int32_t max_high, std::int32_t max_low, std::int32_t high,
                                 std::int32_t low) {
  std::int64_t length = 0;
  mdr64from322_c(&length, high, low);
  // Goes through the 64-bit routine, so both forms of the length are stored by the same conversion
  // and report the same status.
  lrlobsetlength2_c(status, record, offset, max_high, max_low, static_cast<std::uint64_t>(length));
}

// The size depends on the maximum, not on the length stored, so a later, longer length within that
// maximum needs no more space.
TAVIK_API std::int32_t lrlobcolumnsize1_c(std::int32_t max_high, std::int32_t max_low) {
  return tavik::lob_id_bytes + dglbl1_c(max_high, max_low);
}

// --- By-reference twins ----------------------------------------------------------------------

TAVIK_API void lrlobgetid1(std::int32_t* status, std::uint8_t* id, const std::int32_t* offset,
                           const std::uint8_t* record) {
  lrlobgetid1_c(status, id, *offset, record);
}

TAVIK_API void lrlobsetid1(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                           const std::int32_t* max_high, const std::int32_t* max_low,
                           const std::uint8_t* id) {
  // The maximum is read through its pointers although the routine called ignores it, so both
  // pointers must be valid.
  lrlobsetid1_c(status, record, *offset, *max_high, *max_low, id);
}

TAVIK_API void lrlobgetlength1(std::int32_t* status, std::int32_t* high, std::int32_t* low,
                               const std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low) {
  // The pointers for results and status are handed on as they are; the offset and the maximum are
  // read once, before the call.
  lrlobgetlength1_c(status, high, low, record, *offset, *max_high, *max_low);
}

TAVIK_API void lrlobgetlength2(std::int32_t* status, std::uint64_t* length, const std::uint8_t* record,
                               const std::int32_t* offset, const std::int32_t* max_high,
                               const std::int32_t* max_low) {
  lrlobgetlength2_c(status, length, record, *offset, *max_high, *max_low);
}

TAVIK_API void lrlobsetlength1(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low,
                               const std::int32_t* high, const std::int32_t* low) {
  lrlobsetlength1_c(status, record, *offset, *max_high, *max_low, *high, *low);
}

TAVIK_API void lrlobsetlength2(std::int32_t* status, std::uint8_t* record, const std::int32_t* offset,
                               const std::int32_t* max_high, const std::int32_t* max_low,
                               const std::uint64_t* length) {
  // The length is read before anything is written to the record.
  lrlobsetlength2_c(status, record, *offset, *max_high, *max_low, *length);
}

TAVIK_API std::int32_t lrlobcolumnsize1(const std::int32_t* max_high, const std::int32_t* max_low) {
  return lrlobcolumnsize1_c(*max_high, *max_low);
}
