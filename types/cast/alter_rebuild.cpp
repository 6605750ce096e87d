// The record builders of ALTER TABLE: a walk over the descriptor's steps with a running
// byte position in the new record.
#include "types/cast/alter_rebuild.h"

#include <cstring>

#include "runtime/platform/status.h"
#include "types/cast/cast.h"
#include "types/cast/record_conversion.h"
#include "types/decimal/decimal_binary.h"
#include "types/sqlsupport/sequence_value.h"

namespace {

using namespace tavik::alter;

constexpr std::uint8_t kNullIndicator = 0xFF;
constexpr std::int32_t kExhausted = 1;  // sequence state word of a sequence without values left

bool is_copy(std::int32_t kind) {
  return kind == kind_copy || kind == kind_copy_2 || kind == kind_copy_3 || kind == kind_copy_4;
}

// Bytes by which a step moves the position in the new record.
std::int32_t advance(const std::int32_t* step) {
  const std::int32_t kind = step[step_kind];
  if (kind == kind_convert || kind == kind_new_column) return step[step_new_length];
  if ((kind >= kind_generated_key && kind <= kind_default) || (kind >= kind_copy && kind <= kind_copy_4)) {
    return step[step_length];
  }
  return 0;
}

// The next identity value written as a number of the step's precision and scale.
std::int32_t put_identity(std::int32_t* d, const std::int32_t* step, std::uint8_t* record, std::int32_t pos) {
  lrsequencevalue1_c(&d[identity_value], d[identity_no_repeat], &d[identity_state], d[identity_start],
                     d[identity_increment], d[identity_limit], &d[identity_wraps], 1);
  // An exhausted sequence hands out no new value: writing the last one again would give
  // two rows the same identity.
  if (d[identity_state] == kExhausted) return tavik::cast_out_of_range;
  const std::int32_t desc[3] = {pos, step[step_precision], step[step_scale]};
  std::int32_t st = 0;
  mdrcxi_c(&st, record, desc, d[identity_value]);
  return st == 0 ? 0 : tavik::cast_out_of_range;
}

}  // namespace

TAVIK_API void lralrbuilddef1(std::int32_t* status, const std::int32_t* descriptor, std::uint8_t* default_record) {
  tavik::set_status(status, 0);
  if (descriptor[new_length] > 0) std::memset(default_record, 0, static_cast<std::size_t>(descriptor[new_length]));
  const auto* defaults = reinterpret_cast<const std::uint8_t*>(descriptor + descriptor[default_area]);
  std::int32_t pos = 0;
  std::int32_t taken = 0;
  for (const std::int32_t* step = descriptor + descriptor[first_step]; step[step_kind] != kind_end;
       step += step_words) {
    if (step[step_kind] == kind_default && step[step_length] > 0) {
      std::memcpy(default_record + pos, defaults + taken, static_cast<std::size_t>(step[step_length]));
      taken += step[step_length];
    }
    pos += advance(step);
  }
}

TAVIK_API void lralrbuildrec1(std::int32_t* status, std::int32_t* descriptor, std::uint8_t* new_record,
                              const std::uint8_t* old_record) {
  std::int32_t result = 0;
  std::int32_t pos = 0;
  for (const std::int32_t* step = descriptor + descriptor[first_step]; step[step_kind] != kind_end;
       step += step_words) {
    const std::int32_t kind = step[step_kind];
    const std::int32_t old_offset = step[step_old_offset];
    std::int32_t rc = 0;
    if (kind == kind_generated_key) {
      result = 1;
    } else if (kind == kind_identity) {
      rc = put_identity(descriptor, step, new_record, pos);
    } else if (kind == kind_convert) {
      std::int32_t cast[2];
      lrcast1_c(cast, new_record, pos, step + step_target, old_record, old_offset, step + step_source);
      rc = cast[0] < tavik::cast_digits_lost ? cast[0] : 0;
    } else if (kind == kind_copy_key && old_record[old_offset] == kNullIndicator) {
      rc = tavik::alter_null_key;
    } else if ((kind == kind_copy_key || is_copy(kind)) && step[step_length] > 0) {
      std::memcpy(new_record + pos, old_record + old_offset, static_cast<std::size_t>(step[step_length]));
    }
    if (rc != 0) return tavik::set_status(status, rc);
    pos += advance(step);
  }
  tavik::set_status(status, result);
}
