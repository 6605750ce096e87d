// Moves, conversions, arithmetic and session values: the handlers of the arithmetic and
// datetime instructions and the longer of the instructions the loop runs itself.
//
// Numbers are internal decimal numbers named by (offset, precision); their statuses are
// re-based into the decimal band, those of datetimes and intervals into theirs.
#include <algorithm>
#include <array>
#include <cstring>

#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/opcodes.h"
#include "exec/da2/string_values.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/term/statement_clock.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "types/datetime/datetime_arith.h"
#include "types/datetime/datetime_convert.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"

namespace tavik::exec {
namespace {

using Desc = std::array<std::int32_t, 3>;

// The descriptor of the number (offset, precision); the scale floats.
constexpr Desc number(std::int32_t offset, std::int32_t precision) { return {offset, precision, -1}; }

// Instruction operands that locate values count bytes, while the data area is declared as 32-bit
// words; the handlers use this view wherever an operand is a byte offset.
std::uint8_t* bytes_of(std::int32_t* data_area) { return reinterpret_cast<std::uint8_t*>(data_area); }

// Continues after the instruction on a status the instruction accepts, else stops with
// the status re-based into `band`.
void continue_or_stop(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                      bool accepted, std::int32_t band, std::int32_t status) {
  // The caller decides what counts as accepted, because the instructions differ: most pass status
  // >= 0, so a positive status still continues, while RAN and UOP pass status == 0 and stop on it.
  if (accepted) {
    *pc += instruction_info(instruction[0]).length;
  } else {
    // The position is not advanced on this path, so daerr2_c receives pc still at the failing
    // instruction.
    daerr2_c(instruction, data_area, pc, band + status);
  }
}

// Operands a and b stand at words 2-3 and 4-5 of the instruction. Word 1 is not read here: daari2
// passes it in as the mode, while dadiv2 fixes the mode itself, so a change of operand layout
// touches both callers.
void decimal_arithmetic(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t operation, std::int32_t mode) {
  const Desc a = number(instruction[2], instruction[3]);
  const Desc b = number(instruction[4], instruction[5]);
  std::int32_t status = 0;
  std::uint8_t* bytes = bytes_of(data_area);
  mdrari_c(&status, bytes, a.data(), bytes, b.data(), operation, mode);
  continue_or_stop(instruction, data_area, pc, status >= 0, err::decimal_band, status);
}

// Datetime and interval classes of the DTA and DTD codes.
struct DtaCode {
  std::int32_t datetime_class, interval_class, operation;
};
// Indexed by the instruction's code minus 1, so the order of the rows is the encoding: code 3
// reads row 2, a date minus a year-month interval. A row inserted in the middle would change the
// meaning of every later code in programs already written. A time pairs only with day-time
// intervals.
constexpr std::array<DtaCode, 10> dta_codes = {{{cls_date, cls_year_month, dt_add},
                                                {cls_date, cls_day_time, dt_add},
                                                {cls_date, cls_year_month, dt_subtract},
                                                {cls_date, cls_day_time, dt_subtract},
                                                {cls_time, cls_day_time, dt_add},
                                                {cls_time, cls_day_time, dt_subtract},
                                                {cls_timestamp, cls_year_month, dt_add},
                                                {cls_timestamp, cls_day_time, dt_add},
                                                {cls_timestamp, cls_year_month, dt_subtract},
                                                {cls_timestamp, cls_day_time, dt_subtract}}};
struct DtdCode {
  std::int32_t datetime_class, interval_class;
};
// Indexed like dta_codes, by code minus 1: code 4 reads row 3, a timestamp class with a year-month
// interval. Both datetimes of the instruction share the one datetime class.
constexpr std::array<DtdCode, 5> dtd_codes = {{{cls_date, cls_year_month},
                                               {cls_date, cls_day_time},
                                               {cls_time, cls_day_time},
                                               {cls_timestamp, cls_year_month},
                                               {cls_timestamp, cls_day_time}}};

// A value into `n` bytes at the data area's byte `at`, padded with `fill`.
void move_text(std::uint8_t* bytes, std::int32_t at, std::int32_t n, const std::uint8_t* source, std::int32_t length,
               std::uint8_t fill) {
  mdrmvc_c(bytes, at, n, source, 0, length, &fill);
}

// `field` counts session words, not bytes: it is added before the cast, so field 10 starts at byte
// 40.
const std::uint8_t* session_bytes(const Run& run, std::int32_t field) {
  return reinterpret_cast<const std::uint8_t*>(run.session + field);
}

// The length of a session name word, kept inside the name's bytes.
std::int32_t name_length(const Run& run, std::int32_t field) {
  // The result is used as a source length for a move out of a field of name_bytes bytes: a
  // negative word becomes 0 and a larger one is cut to name_bytes, so the move stays within the
  // field.
  return std::clamp(run.session[field], 0, name_bytes);
}

// A NULL check for MTC and MCW: a NULL source fills the whole target with the NULL byte.
bool moved_null(std::uint8_t* bytes, const std::int32_t* instruction) {
  if (bytes[instruction[3]] != indicator_null) return false;
  // The 1 added is the indicator byte: a target of 10 characters gets 11 NULL bytes, one of 0 gets
  // just its indicator. The test keeps a length below -1 from turning into a huge size_t.
  if (instruction[2] + 1 > 0) std::memset(bytes + instruction[1], indicator_null, static_cast<std::size_t>(instruction[2] + 1));
  return true;
}

}  // namespace

// --- Inline instructions ------------------------------------------------------------------------
void run_mtc(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  if (!moved_null(run.bytes, instruction)) {
    // A target length below 0 holds no character: every source character is cut.
    const std::int32_t dn = std::max(instruction[2], 0), src = instruction[3], sn = instruction[4];
    // Read before the move: target and source may overlap.
    const std::uint8_t blank = dscsp2_byte(sp::blank_byte);
    std::int32_t nonblank = 0;
    // Looks only at the characters that will not fit. With dn = 5 and sn = 8 it examines 3 bytes
    // from src + 6; when the source fits, nonblank stays 0 and no truncation is reported.
    if (sn > dn) mdrskc_c(run.bytes, src + 1 + dn, sn - dn, &blank, &nonblank);
    move_padded(run.bytes, instruction, blank);
    // The move has already been made when this stops, so the target holds the cut text. Cut blanks
    // alone are no error: the instruction then continues as usual.
    if (nonblank != 0) return daerr2_c(instruction, run.words, pc, err::string_truncated);
  }
  *pc += instruction_info(op::mtc).length;
}

void run_mcw(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t next = *pc + instruction_info(op::mcw).length;
  if (!moved_null(run.bytes, instruction)) {
    move_padded(run.bytes, instruction, dscsp2_byte(sp::blank_byte));
    // Unlike MTC, this compares lengths only: 8 characters into 5 give the warning even when the
    // last 3 are blank. A NULL source never gets here, so it never warns.
    if (instruction[4] > instruction[2]) {
      // A warning stop: the caller posts it and resumes after the instruction.
      run.words[rvec::rcode] = err::warning_truncated;
      // The resume position has to be stored here, since *pc is overwritten with 1 and no longer
      // tells where the program stood.
      run.words[rvec::pc] = next;
      *pc = 1;
      // Returns past the assignment below, which would replace the stop position 1 with the next
      // instruction and lose the warning stop.
      return;
    }
  }
  *pc = next;
}

void run_muc(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t dst = instruction[1], dn = instruction[2], src = instruction[3], sn = instruction[4];
  if (run.bytes[src] == indicator_null) {
    // A NULL takes the one form of the target's NULLs, as MVC leaves it (instructions.h).
    std::memset(run.bytes + dst, indicator_null,
                static_cast<std::size_t>(str::nchar_unit * std::max(dn, 0) + 1));
  } else {
    // The indicator travels as a byte of its own; the conversion then works on the text alone, one
    // byte further on in both source and target. With the status ignored, this instruction has no
    // error path.
    run.bytes[dst] = run.bytes[src];
    mdrmnn_c(run.bytes, dst + 1, dn, run.bytes, src + 1, sn);  // its status is not examined
  }
  *pc += instruction_info(op::muc).length;
}

void run_sun(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  run.bytes[instruction[1]] = indicator_present;
  // The source is the full name_bytes field, including its trailing blanks, since no length is
  // kept beside user_name.
  move_text(run.bytes, instruction[1] + 1, instruction[2], run.user_name, name_bytes, dscsp2_byte(sp::blank_byte));
  *pc += instruction_info(op::sun).length;
}

// Gives a session name and, unless lf is -1, its length as a decimal number at lf. The name cases
// write a field of name_bytes bytes after the indicator at off, blank padded, whatever the length
// of the name.
void run_uop(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t item = instruction[1], off = instruction[2], max = instruction[3], lf = instruction[4];
  const std::uint8_t blank = dscsp2_byte(sp::blank_byte);
  std::uint8_t* bytes = run.bytes;
  // The length field's precision is not an operand: it is derived from max. Its scale is 0, unlike
  // the floating scale that number() gives.
  const Desc field = {lf, dgvpr1_c(max), 0};
  bytes[off] = indicator_present;
  std::int32_t length = 0;
  switch (item) {
    case 1:
      length = name_length(run, usr::current_user_length);
      move_text(bytes, off + 1, name_bytes, session_bytes(run, usr::current_user), length, blank);
      break;
    case 2:
      length = name_length(run, usr::current_connected_ident_length);
      move_text(bytes, off + 1, name_bytes, session_bytes(run, usr::current_connected_ident), length, blank);
      break;
    // Moves no text: the result is the present indicator and a length of 0.
    case 3:
      break;
    case 4: {
      // user_name has no length word, so its length is found by dropping trailing blanks: a
      // 4-letter name followed by blanks gives 4, an all-blank field gives 0.
      length = name_bytes;
      while (length > 0 && run.user_name[length - 1] == blank) --length;
      // The session's length word is not clamped here, but it must equal `length`, which lies
      // between 0 and name_bytes, before memcmp runs. That order bounds the comparison.
      if (length == run.session[usr::current_connected_ident_length] &&
          std::memcmp(run.user_name, session_bytes(run, usr::current_connected_ident), static_cast<std::size_t>(length)) == 0) {
        // The session user is the connected ident: the value and its length are NULL.
        std::memset(bytes + off, indicator_null, 1 + name_bytes);
        if (lf != -1) std::memset(bytes + lf, dec_null_byte, static_cast<std::size_t>(stored_length(field[desc_precision])));
        *pc += instruction_info(op::uop).length;
        // Must not fall through to the common end, which would overwrite the NULL length with a
        // number.
        return;
      }
      move_text(bytes, off + 1, name_bytes, run.user_name, length, blank);
      break;
    }
    // An item outside 1 to 4 leaves the length field untouched and continues; only the indicator
    // has been set.
    default:
      *pc += instruction_info(op::uop).length;
      return;
  }
  std::int32_t status = 0;
  // Without a length field the status keeps its initial 0, so the instruction simply continues.
  if (lf != -1) mdrcxi_c(&status, bytes, field.data(), length);
  continue_or_stop(instruction, run.words, pc, status == 0, err::decimal_band, status);
}

void run_sdt(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  char stamp[simulation_time_bytes];
  dgpds1_c(stamp, run.session[usr::simulation_mode], reinterpret_cast<char*>(run.session + usr::simulation_time));
  // The stamp is moved by explicit length, so it needs no terminator. The fill is the character
  // '0', not the blank used for names.
  move_text(run.bytes, instruction[1] + 1, instruction[2], reinterpret_cast<const std::uint8_t*>(stamp),
            simulation_time_bytes, '0');
  *pc += instruction_info(op::sdt).length;
}

// Expects a state from 1 to 2147483646 and returns one in the same range. Both 0 and 2147483647
// yield 2147483647, which then repeats for ever; run_ras keeps these two out of the seed.
std::int32_t minimal_standard_next(std::int32_t s) {
  // Schrage's decomposition of the modulus 2147483647 = 16807 * 127773 + 2836 keeps every
  // product within 32 bits.
  constexpr std::int32_t multiplier = 16807, modulus = 2147483647, quotient = 127773, remainder = 2836;
  const std::int32_t q = s / quotient;
  const std::int32_t r = s - quotient * q;
  // With s = 127773, q is 1 and r is 0, giving -2836; adding the modulus makes 2147480811. With s
  // = 1 the result is 16807 and needs no correction.
  s = multiplier * r - remainder * q;
  return s > 0 ? s : s + modulus;
}

void run_ran(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  const std::int32_t s = minimal_standard_next(run.session[usr::seed]);
  // The new state is stored before the conversion, so the sequence has moved on even when the
  // target cannot take the number. The value delivered is the state itself, a whole number, not a
  // fraction.
  run.session[usr::seed] = s;
  const Desc target = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  mdrcxi_c(&status, run.bytes, target.data(), s);
  continue_or_stop(instruction, run.words, pc, status == 0, err::decimal_band, status);
}

void run_ras(const Run& run, const std::int32_t* instruction, std::int32_t* pc) {
  // Seeds the generator cannot start from are moved into its range.
  constexpr std::int32_t seed_for_zero = 2147483645, seed_for_modulus = 2147483646, modulus = 2147483647;
  const Desc source = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  std::int32_t v = 0;
  mdrcix(&status, &v, run.bytes, source.data());
  // Only the two values on which the generator would stick are replaced. A seed of -1 is kept as
  // it is, and the next step turns it into 2147466840. With any status other than 0 the old seed
  // stays.
  if (status == 0) run.session[usr::seed] = v == 0 ? seed_for_zero : v == modulus ? seed_for_modulus : v;
  continue_or_stop(instruction, run.words, pc, status >= 0, err::decimal_band, status);
}

}  // namespace tavik::exec

// --- Handlers --------------------------------------------------------------------------------------
using namespace tavik;
using namespace tavik::exec;

TAVIK_API void daari2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const std::int32_t op = instruction[0];
  // Every opcode other than ADD and SUB is taken as a multiplication, so a new opcode routed here
  // needs its own case.
  const std::int32_t operation = op == op::add ? dec_add : op == op::sub ? dec_subtract : dec_multiply;
  decimal_arithmetic(instruction, data_area, pc, operation, instruction[1]);
}

TAVIK_API void dadiv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  decimal_arithmetic(instruction, data_area, pc, dec_divide, dec_loss_silent);
}

TAVIK_API void dacin2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Desc target = number(instruction[1], instruction[2]);
  std::int32_t status = 0;
  // The two operands are addressed differently: the integer source is a word index into the data
  // area, the decimal target a byte offset.
  mdrcxi_c(&status, bytes_of(data_area), target.data(), data_area[instruction[3]]);
  continue_or_stop(instruction, data_area, pc, status >= 0, err::decimal_band, status);
}

TAVIK_API void dacni2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Desc source = number(instruction[2], instruction[3]);
  std::int32_t status = 0;
  // The reverse of dacin2: the integer is written straight into the word that operand 1 indexes,
  // while the decimal source is named by byte offset and precision.
  mdrcix(&status, &data_area[instruction[1]], bytes_of(data_area), source.data());
  continue_or_stop(instruction, data_area, pc, status >= 0, err::decimal_band, status);
}

TAVIK_API void damv22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  // A length of 0 or less moves nothing, and the instruction still continues.
  if (const std::int32_t n = instruction[3]; n > 0) {
    // The stored start of the constant area is a 1-based word position: with 101 there and an
    // operand of 8, the source begins at byte 4 * 100 + 8 = 408.
    const std::int32_t constant_byte = 4 * (data_area[constant_area_word] - 1) + instruction[2];
    std::memmove(bytes_of(data_area) + instruction[1], bytes_of(data_area) + constant_byte, static_cast<std::size_t>(n));
  }
  *pc += instruction_info(op::mv2).length;
}

TAVIK_API void dadta2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  // The unsigned cast lets one comparison reject both ends: code 0 becomes the largest size_t and
  // code 11 becomes 10, both outside the ten rows.
  const auto code = static_cast<std::size_t>(instruction[1] - 1);
  if (code >= dta_codes.size()) return daerr2_c(instruction, data_area, pc, err::datetime_band + dt_bad_arg);
  const DtaCode& c = dta_codes[code];
  const DtDesc datetime = {instruction[2], instruction[3], 0, c.datetime_class};
  const DtDesc interval = {instruction[4], instruction[5], 0, c.interval_class};
  std::int32_t status = 0;
  mdrdta_c(&status, bytes_of(data_area), datetime.data(), bytes_of(data_area), interval.data(), c.operation);
  continue_or_stop(instruction, data_area, pc, status >= 0, err::datetime_band, status);
}

TAVIK_API void dadtd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const auto code = static_cast<std::size_t>(instruction[1] - 1);
  if (code >= dtd_codes.size()) return daerr2_c(instruction, data_area, pc, err::interval_band + dt_bad_arg);
  const DtdCode& c = dtd_codes[code];
  const DtDesc result = {instruction[2], instruction[3], instruction[4], c.interval_class};
  const DtDesc a = {instruction[5], instruction[6], 0, c.datetime_class};
  const DtDesc b = {instruction[7], instruction[8], 0, c.datetime_class};
  std::uint8_t* bytes = bytes_of(data_area);
  std::int32_t status = 0;
  // b is passed before a, the reverse of their order in the instruction. The order matters for the
  // sign of the resulting interval, so the two must not be swapped.
  mdrdtd(&status, bytes, result.data(), bytes, b.data(), bytes, a.data());
  continue_or_stop(instruction, data_area, pc, status >= 0, err::interval_band, status);
}

TAVIK_API void dadtc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, instruction[1]);
  const DtDesc target = {instruction[2], instruction[3], 0, cls};
  if (status == 0) {
    // The text follows its indicator byte; a length below 1 leaves no characters.
    const std::int32_t characters = std::max(instruction[5], 1) - 1;
    // An operand length of 11 means 10 characters read from the byte after the indicator; lengths
    // 1 and 0 both give 0 characters.
    mdrdtc_c(&status, bytes_of(data_area), target.data(), bytes_of(data_area), instruction[4] + 1, characters);
  }
  continue_or_stop(instruction, data_area, pc, status >= 0, err::datetime_band, status);
}

TAVIK_API void dadtt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  // A type above dt_alternate carries that constant as an added mark: dt_alternate + 3 is handled
  // as type 3. The class lookup and the conversion both need the plain type.
  const std::int32_t type = instruction[5] > dt_alternate ? instruction[5] - dt_alternate : instruction[5];
  std::int32_t status = 0;
  const std::int32_t cls = mdrdtm_c(&status, type);
  DtDesc value = {instruction[1], instruction[2], 0, cls};
  if (status == 0) mdrtud_c(&status, bytes_of(data_area), value.data(), instruction[3], instruction[4], type);
  // The type may name a datetime or an interval, so the error band follows the class found at run
  // time instead of being fixed as in the handlers above.
  const std::int32_t band = is_clock_class(cls) ? err::datetime_band : err::interval_band;
  continue_or_stop(instruction, data_area, pc, status >= 0, band, status);
}
