// The server work block is derived at start, after the check of the parameter block: the
// later words record what the data-type conversions make of the NULL form at the start of
// dscsp2, so that the engine sees the values of its own conversion library. The statuses of
// the conversions are not looked at: a NULL or an unsupported size is part of the record.
#include "exec/rowlayer/server_constants.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_packed.h"
#include "types/decimal/record_moves.h"

using namespace tavik::exec;

TAVIK_API void dscsr2() {
  constexpr std::array<std::int32_t, su::words> initial = detail::make_dscsu2();
  std::copy(initial.begin(), initial.end(), dscsu2.begin());
  auto* bytes = reinterpret_cast<std::uint8_t*>(dscsu2.data());

  const auto* null_form = reinterpret_cast<const std::uint8_t*>(dscsp2.data());
  const std::int32_t one_digit[3] = {0, 1, 0};
  std::int32_t status = 0;

  std::int32_t integer = 0;
  mdrcix(&status, &integer, null_form, one_digit);
  for (std::int32_t size = 1; size <= su::integer_sizes; ++size) {
    std::uint8_t field[4] = {};
    mdrmri_c(&status, field, 0, size, integer);
    mdrmir_c(&status, &dscsu2[static_cast<std::size_t>(su::integers + size - 1)], field, 0, size);
  }

  double real = 0.0;
  mdrcfx(&status, &real, null_form, one_digit);
  for (std::int32_t size = 1; size <= su::real_sizes; ++size) {
    std::uint8_t field[8] = {};
    double back = 0.0;
    mdrmrf_c(&status, field, 0, size, real);
    mdrmfr_c(&status, &back, field, 0, size);
    std::memcpy(bytes + su::doubles_byte + 8 * (size - 1), &back, sizeof back);
  }

  for (std::int32_t precision = 1; precision <= su::packed_precisions; ++precision) {
    mdrcpx_c(&status, bytes, su::packed_byte + su::packed_cell_bytes * (precision - 1), precision, 0, null_form,
             one_digit);
  }
}
