/*
 * Maps a precompiler host data type, with its length and character width, to the type code the
 * conversions use; types without a code give 0.
 */
#include "client/hli/client_types.h"

#include "client/hli/host_conversion.h"

void declienttype2_c(std::int32_t* result, std::int32_t host_data_type, std::int32_t host_length,
                     std::int32_t fourth) {
  using namespace tavik::hli;
  // Only the two wide string types, -9 and -8, depend on this; with another width they give 0.
  const bool wide = fourth == 2 || fourth == 4;
  switch (host_data_type) {
    case 1: *result = host_var::chars_any; break;
    case 2: case 3: *result = host_var::packed; break;
    // Integers are told apart by length: 2 gives int16, 4 gives int32, and 8 gives int32_second.
    case 4:
      *result = host_length <= 2 ? host_var::int16 : host_length <= 4 ? host_var::int32 : host_var::int32_second;
      break;
    case 5: *result = host_var::int16; break;
    case -5: *result = host_var::int32_second; break;
    case 6: case 7: case 8: *result = host_var::floating; break;
    case 25: *result = host_var::int64; break;
    case 30: *result = host_var::binary; break;
    case 40: *result = host_var::clob_narrow; break;
    case -40: *result = host_var::clob_wide; break;
    case -13: *result = host_var::chars_trimmed; break;
    case -9: *result = wide ? host_var::wide_string : 0; break;
    case -8: *result = wide ? host_var::wide_padded : 0; break;
    case -3: *result = host_var::c_string; break;
    case -2: *result = host_var::varying; break;
    case -1: *result = host_var::c_padded; break;
    default: *result = 0; break;
  }
}
