// Numeric function handlers: MOD, CEILING, FLOOR, ABS, SIGN, truncation, ROUND, the
// functions computed through doubles, sign change, increment, decrement and clearing.
//
// Every value is an internal decimal number of the data area named by (offset, precision);
// most handlers work in place. A NULL operand is never an error: it gives a NULL result.
// Statuses of the decimal routines are re-based into the decimal band (n - 10300).
#include <array>
#include <cstring>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_support.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "runtime/platform/sql_math.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/numeric_status.h"
#include "types/decimal/record_moves.h"

namespace tavik::exec {
namespace {

using fn::Desc;
using fn::number;

// A work number beside the data area, as large as the largest precision.
struct Work {
  std::array<std::uint8_t, dec_max_bytes> bytes{};
  Desc desc;
  explicit Work(std::int32_t precision) : desc{0, precision, -1} {}
};

// NFC's functions.
constexpr std::int32_t nfc_ceiling = 21, nfc_floor = 22, nfc_abs = 23, nfc_sign = 24;

// The bytes of the 8-byte real record form.
constexpr std::int32_t real_bytes = 8;

// A double through the 8-byte real record form, which range-checks it.
std::int32_t through_record_form(double& value) {
  std::array<std::uint8_t, real_bytes> record{};
  std::int32_t status = 0;
  mdrmrf_c(&status, record.data(), 0, real_bytes, value);
  if (status != 0) return status;
  mdrmfr_c(&status, &value, record.data(), 0, real_bytes);
  return status;
}

// An argument of TRG or TRT as a double checked through the record form; positive: NULL.
std::int32_t argument(double& value, const std::uint8_t* bytes, std::int32_t offset, std::int32_t precision) {
  const Desc d = number(offset, precision);
  std::int32_t status = 0;
  mdrcfx(&status, &value, bytes, d.data());
  return status != 0 ? status : through_record_form(value);
}

// TRG and TRT: `count` arguments from operand 4 on, the result at operands 2-3.
void through_double(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, std::int32_t count) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t offset = instruction[2], precision = instruction[3];
  std::array<double, 2> args{};
  std::int32_t status = 0;
  for (std::int32_t k = 0; k < count && status == 0; ++k) {
    status = argument(args[static_cast<std::size_t>(k)], bytes, instruction[4 + 2 * k], instruction[5 + 2 * k]);
  }
  double result = 0;
  if (status == 0) mdrtrg_c(&status, instruction[1], &result, args.data());
  if (status == 0) status = through_record_form(result);
  if (status == 0) {
    const Desc r = number(offset, precision);
    mdrcxf(&status, bytes, r.data(), result);
  }
  if (status > 0) fn::set_null_number(bytes, offset, precision);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}

// Adds (or subtracts) the constant one in place: SIV and SDV.
void step_by_one(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, std::int32_t operation) {
  const Desc v = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  mdrari_c(&status, fn::bytes_of(data_area), v.data(), fn::one_value(), fn::one_descriptor(), operation,
           dec_loss_report);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}

}  // namespace
}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

TAVIK_API void damod2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const Desc dividend = number(instruction[1], instruction[2]);
  const Desc divisor = number(instruction[3], instruction[4]);
  if (!valid_precision(dividend[1])) return daerr2_c(instruction, data_area, pc, err::decimal_band + num_bad_arg);
  // dividend - trunc(dividend / divisor) x divisor, which keeps the dividend's sign.
  Work work(dividend[1]);
  std::memcpy(work.bytes.data(), bytes + dividend[0], static_cast<std::size_t>(stored_length(dividend[1])));
  std::int32_t status = 0;
  mdrari_c(&status, work.bytes.data(), work.desc.data(), bytes, divisor.data(), dec_divide, dec_loss_silent);
  if (status == 0) {
    mdrtux_c(&status, work.bytes.data(), work.desc.data(), dividend[1], 0);
    if (status == num_lost) status = 0;  // the fraction is meant to go
  }
  if (status == 0) {
    mdrari_c(&status, work.bytes.data(), work.desc.data(), bytes, divisor.data(), dec_multiply, dec_loss_report);
  }
  if (status == 0) {
    mdrari_c(&status, bytes, dividend.data(), work.bytes.data(), work.desc.data(), dec_subtract, dec_loss_report);
  }
  if (status != 0) fn::set_null_number(bytes, dividend[0], dividend[1]);
  fn::continue_unless_below(instruction, data_area, pc, status == num_null ? 0 : status, 0, err::decimal_band);
}

TAVIK_API void danfc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const Desc v = number(instruction[2], instruction[3]);
  std::int32_t status = 0;
  switch (instruction[1]) {
    case nfc_ceiling: mdrcex(&status, bytes, v.data()); break;
    case nfc_floor: mdrflx(&status, bytes, v.data()); break;
    case nfc_abs: mdrabx(&status, bytes, v.data()); break;
    case nfc_sign:
      switch (mdrtsx(bytes, v.data())) {
        case cmp_null: break;
        case cmp_less: mdrcxi_c(&status, bytes, v.data(), -1); break;
        case cmp_equal: mdrszx(&status, bytes, v.data()); break;
        case cmp_greater: mdrcxi_c(&status, bytes, v.data(), 1); break;
        default: status = num_bad_arg; break;
      }
      break;
    default: return daerr2_c(instruction, data_area, pc, err::bad_decimal);
  }
  if (status < 0) fn::set_null_number(bytes, v[0], v[1]);
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}

TAVIK_API void datrn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Desc v = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  mdrtux_c(&status, fn::bytes_of(data_area), v.data(), instruction[3], instruction[4]);
  if (status == num_over_pos || status == num_over_neg) return daerr2_c(instruction, data_area, pc, err::out_of_range);
  fn::continue_unless_below(instruction, data_area, pc, status, num_lost, err::decimal_band);
}

TAVIK_API void datru2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const Desc v = number(instruction[2], instruction[3]);
  const Desc decimals = number(instruction[5], instruction[6]);
  std::int32_t count = 0;
  std::int32_t status = 0;
  mdrcix(&status, &count, bytes, decimals.data());
  if (status > 0) {
    fn::set_null_number(bytes, v[0], v[1]);
    return fn::next(instruction, pc);
  }
  if (status >= num_lost) mdrtnx_c(&status, bytes, v.data(), instruction[1], count);
  fn::continue_unless_below(instruction, data_area, pc, status, num_lost, err::decimal_band);
}

TAVIK_API void datrg2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  through_double(instruction, data_area, pc, 1);
}

TAVIK_API void datrt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  through_double(instruction, data_area, pc, 2);
}

TAVIK_API void dasrs2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const Desc v = number(instruction[1], instruction[2]);
  if (!valid_precision(v[1])) return daerr2_c(instruction, data_area, pc, err::decimal_band + num_bad_arg);
  Work work(v[1]);
  std::int32_t status = 0;
  mdrszx(&status, work.bytes.data(), work.desc.data());
  if (status == 0) mdrari_c(&status, work.bytes.data(), work.desc.data(), bytes, v.data(), dec_subtract, dec_loss_report);
  if (status >= 0) mdrmvx(&status, bytes, v.data(), work.bytes.data(), work.desc.data());
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}

TAVIK_API void dasiv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  // A count advances once per row: most steps change its units digit alone.
  if (dec_add_one_in_place(fn::bytes_of(data_area) + instruction[1], instruction[2]))
    return fn::next(instruction, pc);
  step_by_one(instruction, data_area, pc, dec_add);
}

TAVIK_API void dasdv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  step_by_one(instruction, data_area, pc, dec_subtract);
}

TAVIK_API void daszv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Desc v = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  mdrszx(&status, fn::bytes_of(data_area), v.data());
  fn::continue_unless_below(instruction, data_area, pc, status, 0, err::decimal_band);
}
