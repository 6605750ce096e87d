// Record moves through memcpy, so that fields at odd offsets are read and written safely.
#include "types/decimal/record_moves.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "types/decimal/numeric_status.h"

using namespace tavik;

namespace {

// Copies sizeof(T) bytes, so the type argument alone sets the field width and the way its bits are
// read.
template <typename T>
T load(const std::uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// T is deduced from the argument, so the argument's type decides how many bytes are written.
// Callers must cast to the field's type first: passing a plain int32 would write four bytes, even
// into a 1-byte field.
template <typename T>
void store(std::uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof v);
}

// Range limits of a 4-byte real, as doubles.
constexpr double float_max = std::numeric_limits<float>::max();  // 3.4028234663852886E+38
constexpr double float_min = std::numeric_limits<float>::min();  // 1.1754943508222875E-38

}  // namespace

namespace {

// Loads an integer field of 1, 2 or 4 bytes, read as the types given for each size.
template <typename Out, typename One, typename Two, typename Four>
void load_integer(std::int32_t* status, Out* integer, const std::uint8_t* at, std::int32_t size) {
  *status = num_exact;
  // The status is preset and changed just for a bad size. In that case *integer keeps what the
  // caller had in it.
  switch (size) {
    case 1:
      *integer = load<One>(at);
      break;
    case 2:
      *integer = load<Two>(at);
      break;
    case 4:
      *integer = static_cast<Out>(load<Four>(at));
      break;
    default:
      *status = num_bad_arg;
  }
}

}  // namespace

void mdrmir_c(std::int32_t* status, std::int32_t* integer, const std::uint8_t* buffer, std::int32_t offset,
              std::int32_t size) {
  // The signed field types make the widening to 32 bits extend the sign: a 1-byte field holding
  // 0xAA loads as -86.
  load_integer<std::int32_t, std::int8_t, std::int16_t, std::int32_t>(status, integer, buffer + offset, size);
}

void mdrmir(std::int32_t* status, std::int32_t* integer, const std::uint8_t* buffer,
            const std::int32_t* offset, const std::int32_t* size) {
  mdrmir_c(status, integer, buffer, *offset, *size);
}

void mdrmur_c(std::int32_t* status, std::uint32_t* integer, const std::uint8_t* buffer, std::int32_t offset,
              std::int32_t size) {
  // With unsigned field types the upper bits fill with zeros, so the same 0xAA loads as 170.
  load_integer<std::uint32_t, std::uint8_t, std::uint16_t, std::uint32_t>(status, integer, buffer + offset,
                                                                          size);
}

void mdrmfr_c(std::int32_t* status, double* real, const std::uint8_t* buffer, std::int32_t offset,
              std::int32_t size) {
  const std::uint8_t* at = buffer + offset;
  *status = num_exact;
  switch (size) {
    case 4:
      *real = load<float>(at);
      break;
    case 8:
      *real = load<double>(at);
      break;
    default:
      *status = num_bad_arg;
  }
}

void mdrmri_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
              std::int32_t integer) {
  std::uint8_t* at = buffer + offset;
  *status = num_exact;
  switch (size) {
    case 1:
      if (integer < -128 || integer > 127) {
        *status = num_overflow(integer < 0);
        // The status must be taken before this assignment, because it depends on the sign of the
        // original value. Both directions end in the same fill: 200 reports -2, -129 reports -3,
        // and each stores 0x80.
        integer = -128;
      }
      store(at, static_cast<std::int8_t>(integer));
      break;
    case 2:
      if (integer < -32768 || integer > 32767) {
        *status = num_overflow(integer < 0);
        integer = -32768;
      }
      store(at, static_cast<std::int16_t>(integer));
      break;
    case 4:
      // An int32 fits a 4-byte field whatever its value, so there is no range check.
      store(at, integer);
      break;
    default:
      *status = num_bad_arg;
  }
}

void mdrmri(std::int32_t* status, std::uint8_t* buffer, const std::int32_t* offset, const std::int32_t* size,
            const std::int32_t* integer) {
  mdrmri_c(status, buffer, *offset, *size, *integer);
}

void mdrmru_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
              std::uint32_t integer) {
  std::uint8_t* at = buffer + offset;
  *status = num_exact;
  switch (size) {
    case 1:
      // An unsigned value can leave the range only upwards, so one comparison is enough: 300
      // stores 0xFF and reports -2.
      if (integer > 0xFF) {
        *status = num_over_pos;
        integer = 0xFF;
      }
      store(at, static_cast<std::uint8_t>(integer));
      break;
    case 2:
      if (integer > 0xFFFF) {
        *status = num_over_pos;
        integer = 0xFFFF;
      }
      store(at, static_cast<std::uint16_t>(integer));
      break;
    case 4:
      store(at, integer);
      break;
    default:
      *status = num_bad_arg;
  }
}

void mdrmrf_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t size,
              double real) {
  std::uint8_t* at = buffer + offset;
  *status = num_exact;
  switch (size) {
    case 4: {
      float single = 0.0F;
      // The lower limit itself counts as out of range, while the upper limit is still accepted
      // below. The infinities are caught by these two tests as well.
      if (real <= -float_max) {
        *status = num_over_neg;
        single = -std::numeric_limits<float>::max();
      } else if (real > float_max) {
        *status = num_over_pos;
        single = -std::numeric_limits<float>::max();
      } else if (!(std::fabs(real) < float_min)) {  // tiny magnitudes (not NaN) become 0
        // NaN fails the comparisons above and arrives here, so it is stored as NaN with status 0.
        // Rounding to single precision, as for 0.1, does not change the status either. A skipped
        // tiny value leaves the initial +0.0, so -1.0E-40 loses its sign.
        single = static_cast<float>(real);
      }
      store(at, single);
      break;
    }
    case 8:
      store(at, real);
      break;
    default:
      *status = num_bad_arg;
  }
}
