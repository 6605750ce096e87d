// National character string functions: the functions of string_functions.cpp counted in
// characters of 3 bytes, with results assembled from pieces normalised to NFC so that
// equal strings have equal bytes, and the in-place normalisation of a stored value.
#include "exec/da2/mae_codes.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_values.h"
#include "types/collation/nchar_functions.h"

namespace tavik::exec::str {

std::optional<std::int32_t> normalize(const Call& c, const Value& v, std::int32_t length) {
  std::int32_t n = length;
  const std::int32_t status = ncharnormalize_c(c.bytes(), v.offset + 1, v.maximum(), &n);
  if (status == 0) return n;
  c.fail(status == 1 ? err::string_truncated : err::nchar_band + status);
  return std::nullopt;
}

}  // namespace tavik::exec::str

using namespace tavik::exec;
using namespace tavik::exec::str;

TAVIK_API void dausu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  substring(Call(instruction, data_area, pc), nchar_unit);
}

TAVIK_API void dapsu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  overlay(Call(instruction, data_area, pc), nchar_unit);
}

TAVIK_API void dareu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  repeat(Call(instruction, data_area, pc), nchar_unit);
}

TAVIK_API void datau2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  right(Call(instruction, data_area, pc), nchar_unit);
}

TAVIK_API void daunl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  char_length(Call(instruction, data_area, pc));
}

TAVIK_API void davdt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  constexpr std::int32_t fixed_kind = 34, varying_kind = 35;
  const Value value = c.value(2);
  const std::int32_t kind = c.operand(1);
  if (kind != fixed_kind && kind != varying_kind) return c.fail(err::bad_decimal);
  if (c.is_null(value)) return c.next();
  if (kind == fixed_kind) {
    // Operand 3 is the value's length in characters; there is no length field.
    const std::int32_t whole[2] = {c.operand(3), -1};
    if (normalize(c, {value.offset, whole}, c.operand(3))) c.next();
    return;
  }
  const auto n = c.length(value);
  if (!n) return;
  const auto normalized = normalize(c, value, *n);
  if (normalized && c.set_length(value, *normalized)) c.next();
}
