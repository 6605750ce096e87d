/*
 * Generates the instructions that store one value into a place of the same or another type: a
 * variable, a temporary, a field of a row or a NULL. Each side is reduced to a SasSide, the
 * target's class selects a routine, and that routine looks at the source's type to choose the
 * opcode. Preparatory instructions are emitted at once through spgci3_c, while the last one is
 * normally handed back in opcode and operands for the caller to emit. Rows are taken apart by a
 * walk over their scalar fields, which then go through the same scalar path. A failure is recorded
 * in the shared status word, and later steps must not run once it is set. The entry points at the
 * end add range checks, moves of temporaries, implicit character conversion and arithmetic on
 * numbers and datetimes.
 */
#include "psm/spsas3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spali3.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spgci3.h"
#include "psm/spgst3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {

namespace {

namespace sas_op = exec::op;

// Node kinds of the statements that store a value (SET, RETURN, CALL and a function call)
// and those that count for binary targets.
constexpr std::int32_t sas_kind_set = 135;
constexpr std::int32_t sas_kind_return = 136;
constexpr std::int32_t sas_kind_call = 145;
constexpr std::int32_t sas_kind_function_call = 35;
// A target symbol of this type is exempt from the range check in sas_range_check.
constexpr std::int32_t sas_temporary_symbol = 1;
// Added to the datetime code of TCD, it asks for the value's plain text (2003-11-15), the
// form a query's CAST gives, instead of the typed literal (DATE'2003-11-15').
constexpr std::int32_t sas_plain_text_form = 32;

// One side of a store: where the value lies and its type.
struct SasSide {
  // For a nullable value this is the place of the indicator byte; the characters of a text begin
  // one byte later.
  std::int32_t offset = 0;  // byte offset in the data area
  // Stays 0 when the symbol has no data-type attribute, which spsad3_c reports as a missing source
  // value.
  std::int32_t type = 0;    // data-type attribute
  std::int32_t code = 0;
  std::int32_t length = 0;  // length or precision
  std::int32_t scale = 0;
  // Taken from the symbol or worked out by the caller; where it is 0, temporaries are sized from
  // the precision instead.
  std::int32_t size = 0;    // storage bytes
  // Set for whole symbols and explicit targets; a side made for a row field keeps 0 and so never
  // counts as a temporary or as a row value.
  std::int32_t symbol_type = 0;
};

// Bundles what the helpers need to emit code. The status word belongs to the caller and is not
// cleared by the helpers, so an entry point has to zero it before the first call, and any non-zero
// value counts as failure from then on.
struct SasContext {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t* program;
  bool failed() const { return *status != 0; }
};

// The size is passed in because this function reads just code, length and scale from the
// attribute. A row field has no symbol, so its offset comes from the caller too.
SasSide sas_side_of_type(MemPool* pool, std::int32_t type, std::int32_t offset, std::int32_t size) {
  SasSide side;
  side.offset = offset;
  side.type = type;
  side.code = rd(pool, type, attribute::type_code);
  side.length = rd(pool, type, attribute::type_length);
  side.scale = rd(pool, type, attribute::type_scale);
  side.size = size;
  return side;
}

// The offset and size are read as they stand in the symbol, so its storage must have been assigned
// before this call.
SasSide sas_side_of_symbol(MemPool* pool, std::int32_t s) {
  std::int32_t type = 0;
  spgsa3_c(pool, s, attribute::data_type, &type);
  SasSide side = sas_side_of_type(pool, type, rd(pool, s, storage_word::offset), rd(pool, s, storage_word::size));
  side.symbol_type = rd(pool, s, symbol::type);
  return side;
}

// Logs the text and sets the status but does not unwind; the calling routine still has to return
// by itself.
void sas_fail(const SasContext& c, std::string_view text) {
  internal_error(text);
  *c.status = status_internal;
}

// Emits an instruction right away. The operands are copied into a zeroed array of the full operand
// width, so words beyond the list are 0; a list longer than store_operand_words would run past the
// array.
void sas_emit(const SasContext& c, std::int32_t opcode, std::initializer_list<std::int32_t> operands) {
  std::array<std::int32_t, store_operand_words> words{};
  std::copy(operands.begin(), operands.end(), words.begin());
  spgci3_c(c.status, c.pool, c.ccb, c.program, opcode, words.data());
}

// Hands an instruction back without emitting it, so that the caller can decide when it goes into
// the program.
void sas_result(std::int32_t* opcode, std::int32_t* operands, std::int32_t op,
                std::initializer_list<std::int32_t> words) {
  *opcode = op;
  // Only the listed words are written; operand words behind them keep what they held before, and
  // the caller's array must have room for the list.
  std::copy(words.begin(), words.end(), operands);
}

// Byte offset of `bytes` fresh bytes of the data area; -1 after a failure.
std::int32_t sas_reserve(const SasContext& c, std::int32_t bytes) {
  // A request for no bytes still reserves one, so a zero-length value gets a place of its own.
  std::int32_t at = 0;
  spall3_c(c.status, c.pool, c.ccb, c.program, &at, std::max(bytes, 1), emit::data_area, emit::bytes_mode);
  return c.failed() ? -1 : at;
}

// These three groups decide how a value is laid out and which conversion opcode fits. National
// characters take three bytes each, single-byte and binary ones take one.
bool sas_single_byte(std::int32_t code) { return code == psm_type::character || code == psm_type::varchar; }
bool sas_national(std::int32_t code) { return code == psm_type::nchar || code == psm_type::nvarchar; }
bool sas_binary(std::int32_t code) { return code == psm_type::binary || code == psm_type::varbinary; }
// Varying types keep their current length in a field behind the value; the fixed types have no
// such field.
bool sas_varying(std::int32_t code) {
  return code == psm_type::varchar || code == psm_type::varbinary || code == psm_type::nvarchar;
}
// Approximate numbers have no fixed scale; the routines below pass -1 in place of one when such a
// type is the target or is turned into text.
bool sas_approximate(std::int32_t code) {
  return code == psm_type::float_p || code == psm_type::real || code == psm_type::float_ ||
         code == psm_type::double_precision;
}
bool sas_exact_integer(std::int32_t code) {
  return code == psm_type::integer_p || code == psm_type::smallint || code == psm_type::integer ||
         code == psm_type::bigint;
}

// spgdc3_c sorts type codes into classes. Those tested in this code are 3 for texts including
// national ones, 4 for binary, 6 for numbers, 13 to 15 for date, time and timestamp, and 16 and 17
// for day-time and year-month intervals.
bool sas_numeric_class(std::int32_t code) { return spgdc3_c(code) == 6; }
bool sas_date_class(std::int32_t code) {
  const std::int32_t k = spgdc3_c(code);
  return k == 13 || k == 14 || k == 15;
}
// Intervals, with the provisional interval results that travel with them.
bool sas_interval_class(std::int32_t code) {
  const std::int32_t k = spgdc3_c(code);
  return k == 16 || k == 17 || k == 27 || k == 28;
}

// A number that its target does not hold as it is: fewer digits in all, fewer fraction or
// whole digits, or a change between exact and approximate. A value stored with more
// fraction digits than its target keeps is no value of the target's type. Between exact
// integers the range check bounds the value: there is nothing to cut.
bool sas_number_needs_cut(std::int32_t target_code, std::int32_t target_length, std::int32_t target_scale,
                          std::int32_t source_code, std::int32_t source_length, std::int32_t source_scale) {
  // Must come first: a BIGINT going into a SMALLINT has more digits than its target and would
  // otherwise be reported as needing a cut.
  if (sas_exact_integer(target_code) && sas_exact_integer(source_code)) return false;
  if (sas_approximate(target_code) != sas_approximate(source_code)) return true;
  const bool exact = !sas_approximate(target_code);
  // The whole digits are compared separately because a larger scale takes room from them. DEC(10,
  // 2) into DEC(10, 4) passes the first two tests, but 10 - 4 = 6 whole digits are fewer than 10 -
  // 2 = 8, so it needs a cut.
  return target_length < source_length ||
         (exact &&
          (target_scale < source_scale || target_length - target_scale < source_length - source_scale));
}

// The length-field operand of a character or binary value: where a varying value keeps its
// current length, a data-area constant holding the length for a fixed single-byte or binary
// value that meets a varying one, -1 for a fixed national value.
std::int32_t sas_length_field(const SasContext& c, const SasSide& v) {
  // The field lies behind the indicator byte and the characters at their maximum length. A
  // VARCHAR(20) at offset 100 has its field at 100 + 20 + 1 = 121, an NVARCHAR(20) at 100 + 60 + 1
  // = 161.
  switch (v.code) {
    case psm_type::varchar:
    case psm_type::varbinary:
      return v.offset + v.length + 1;
    case psm_type::nvarchar:
      return v.offset + 3 * v.length + 1;
    case psm_type::character:
    case psm_type::binary: {
      std::int32_t at = 0;
      // This may allocate a constant and so may fail; callers have to test the status before they
      // use the returned -1 as an operand.
      spali3_c(c.status, c.pool, c.ccb, c.program, &at, v.length);
      return c.failed() ? -1 : at;
    }
    default:
      return -1;
  }
}

// A national value converted into a single-byte varying temporary; the temporary stands
// for the source afterwards.
void sas_single_byte_copy(const SasContext& c, SasSide& source, std::int32_t* length_field) {
  // Lengths count characters, so the national length serves unchanged as the byte length of the
  // copy.
  const std::int32_t sl = source.length;
  // One indicator byte, the characters and a length field whose width depends on the maximum
  // length.
  const std::int32_t temporary = sas_reserve(c, 1 + sl + dgvbl1_c(sl));
  // The source is left as it was when no room could be had; callers test the status before going
  // on.
  if (c.failed()) return;
  const std::int32_t field = source.code == psm_type::nvarchar ? source.offset + 3 * sl + 1 : -1;
  // The source's own length field is passed as -1 for a fixed national value, in keeping with
  // sas_length_field.
  sas_emit(c, sas_op::cuc, {temporary, sl, temporary + sl + 1, source.offset, sl, field});
  // Offset and code must change together, since the code decides where later steps look for the
  // length field.
  source.offset = temporary;
  source.code = psm_type::varchar;
  *length_field = temporary + sl + 1;
}

// Emits a check that raises an error at run time when a number lies outside the range of SMALLINT,
// INTEGER or BIGINT. For other target codes, and for temporaries, nothing is emitted.
void sas_range_check(const SasContext& c, std::int32_t target_symbol_type, std::int32_t target_code,
                     const SasSide& source) {
  if (target_symbol_type == sas_temporary_symbol) return;
  std::string_view upper;
  std::string_view lower;
  switch (target_code) {
    case psm_type::smallint: upper = "32767", lower = "-32768"; break;
    case psm_type::integer: upper = "2147483647", lower = "-2147483648"; break;
    case psm_type::bigint: upper = "9223372036854775807", lower = "-9223372036854775808"; break;
    default: return;
  }
  // Puts a literal given as text into the data area and returns its offset; the digits found are
  // returned through length. The offset means nothing when the status is set, hence the test after
  // each use.
  const auto constant = [&](std::string_view text, std::int32_t type, std::int32_t* length) {
    std::int32_t at = 0;
    spasy3_c(c.status, c.pool, c.ccb, c.program, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), type, &at, length);
    return at;
  };
  std::int32_t upper_length = 0;
  std::int32_t lower_length = 0;
  std::int32_t unused = 0;
  const std::int32_t high = constant(upper, symbol_type::integer_literal, &upper_length);
  if (c.failed()) return;
  const std::int32_t low = constant(lower, symbol_type::integer_literal, &lower_length);
  if (c.failed()) return;
  // The code to raise is stored as a constant too, because SEE takes the place of the value and
  // not the value itself.
  const std::int32_t raised = constant("-10312", symbol_type::boolean_literal, &unused);
  if (c.failed()) return;
  // Greater than the upper limit jumps to the SEE; not less than the lower limit, or
  // null, jumps past it.
  constexpr std::int32_t greater = 4;
  constexpr std::int32_t less = 5;
  // Distances count words from the start of the jumping instruction. CNT and CNF take 7 words
  // each, opcode and six operands, and SEE takes 3. CNT at word 0 jumps 14 to SEE, and CNF at word
  // 7 jumps 10 to word 17, just behind it. Nothing may be emitted between the three, and a changed
  // operand count needs new distances.
  constexpr std::int32_t to_raise = 14;   // CNT and CNF
  constexpr std::int32_t past_raise = 10;  // CNF and SEE
  sas_emit(c, exec::op::cnt, {greater, source.offset, source.length, high, upper_length, to_raise});
  if (c.failed()) return;
  sas_emit(c, exec::op::cnf, {less, source.offset, source.length, low, lower_length, past_raise});
  if (c.failed()) return;
  // SEE addresses the constant by four-byte words, so a byte offset of 400 becomes 100. The
  // constant has to lie on a multiple of four, as the division drops a remainder.
  sas_emit(c, exec::op::see, {0, raised / 4});
}

// Builds the store of a NULL. A varying target takes two SNV instructions: the one for its length
// field is emitted here, the one for the value is handed back.
void sas_null(const SasContext& c, const SasSide& t, std::int32_t* opcode, std::int32_t* operands) {
  if (sas_varying(t.code)) {
    sas_emit(c, exec::op::snv, {sas_length_field(c, t), dgvbl1_c(t.length)});
    if (c.failed()) return;
    sas_result(opcode, operands, exec::op::snv, {t.offset, t.length + 1});
    return;
  }
  // A fixed-size target is covered by one instruction over its whole storage.
  sas_result(opcode, operands, exec::op::snv, {t.offset, t.size});
}

// Into a single-byte (t_field is its length field) or, through it, a national target: a
// number or a datetime converted to text.
void sas_to_text(const SasContext& c, const SasSide& s, std::int32_t t, std::int32_t tl, std::int32_t t_field,
                 std::int32_t* opcode, std::int32_t* operands) {
  // The scale operand of CNC doubles as a selector: -2 for exact integers, -1 for approximate
  // numbers, and the real scale for the remaining numbers. DEC(10, 2) thus passes 2.
  if (sas_numeric_class(s.code)) {
    // A copy, because a double is redirected to a work area while the caller's description must
    // stay as it is.
    SasSide source = s;
    std::int32_t scale_code = s.scale;
    if (sas_exact_integer(s.code)) {
      scale_code = -2;
    } else if (s.code == psm_type::float_p || s.code == psm_type::real) {
      scale_code = -1;
    } else if (s.code == psm_type::float_ || s.code == psm_type::double_precision) {
      // A double is first made a decimal of 15 digits.
      scale_code = -1;
      // Storage for the digits of the full source precision: 38 digits give 38 / 2 + 2 = 21 bytes.
      const std::int32_t bytes = s.length / 2 + 2;
      const std::int32_t work = sas_reserve(c, bytes);
      if (c.failed()) return;
      // The value is moved aside first because TRU changes its operand in place, and the variable
      // being read must keep its value.
      sas_emit(c, exec::op::mvb, {work, s.offset, bytes});
      if (c.failed()) return;
      std::int32_t fifteen = 0;
      spali3_c(c.status, c.pool, c.ccb, c.program, &fifteen, 15);
      if (c.failed()) return;
      sas_emit(c, sas_op::tru, {1, work, s.length, 16, fifteen, integer_constant_digits(15)});
      if (c.failed()) return;
      // From here on the text is made from the shortened copy, so offset and length must both
      // point to it.
      source.offset = work;
      source.length = 15;
    }
    sas_result(opcode, operands, sas_op::cnc, {t, tl, t_field, scale_code, source.offset, source.length});
    return;
  }
  // For a DATE the function code is 1 + 32 = 33, for a TIMESTAMP 3 + 32 = 35.
  sas_result(opcode, operands, sas_op::tcd,
             {spdtm3_c(s.code) + sas_plain_text_form, t, tl, t_field, s.offset, s.length, s.scale});
}

// Stores into a text target. The flag store chooses between two opcodes for one and the same move,
// for instance MTC or MCW, depending on the kind of statement being generated.
void sas_character_target(const SasContext& c, const SasSide& s, const SasSide& t, bool store, std::int32_t* opcode,
                          std::int32_t* operands) {
  if (sas_single_byte(t.code)) {
    if (sas_single_byte(s.code) || sas_binary(s.code)) {
      // With two fixed lengths the four operands say everything; as soon as one side varies, the
      // six-operand form with both length fields is needed.
      if (t.code == psm_type::character && (s.code == psm_type::character || s.code == psm_type::binary)) {
        sas_result(opcode, operands, store ? exec::op::mtc : exec::op::mcw, {t.offset, t.length, s.offset, s.length});
        return;
      }
      // For a fixed side this allocates a constant holding its length, so a failure on the target
      // side must stop the second call.
      const std::int32_t tf = sas_length_field(c, t);
      const std::int32_t sf = c.failed() ? -1 : sas_length_field(c, s);
      if (c.failed()) return;
      sas_result(opcode, operands, store ? sas_op::mtv : sas_op::mvw, {t.offset, t.length, tf, s.offset, s.length, sf});
      return;
    }
    if (sas_national(s.code)) {
      const std::int32_t tf = sas_length_field(c, t);
      if (c.failed()) return;
      // The source's field can be computed inside the operand list because a national value never
      // needs a constant there, so that call cannot fail.
      sas_result(opcode, operands, store ? sas_op::cuc : sas_op::cuw,
                 {t.offset, t.length, tf, s.offset, s.length, sas_length_field(c, s)});
      return;
    }
    if (sas_numeric_class(s.code) || sas_date_class(s.code) || sas_interval_class(s.code)) {
      // A fixed CHAR target gets a length constant here, since the conversions to text expect a
      // length-field operand in either case.
      const std::int32_t tf = sas_length_field(c, t);
      if (c.failed()) return;
      sas_to_text(c, s, t.offset, t.length, tf, opcode, operands);
      return;
    }
    sas_fail(c, "SPSAD2: Unexpected source datatype class in CLASS_CHARACTER");
    return;
  }
  // A national target.
  if (sas_single_byte(s.code) || sas_national(s.code) || sas_binary(s.code)) {
    // A fixed national side yields -1, while a fixed single-byte or binary source gets a constant
    // holding its length.
    const std::int32_t tf = sas_length_field(c, t);
    const std::int32_t sf = c.failed() ? -1 : sas_length_field(c, s);
    if (c.failed()) return;
    std::int32_t op = 0;
    if (sas_single_byte(s.code)) {
      op = store ? sas_op::ccu : sas_op::ccw;
    } else if (sas_national(s.code)) {
      op = store ? sas_op::mtu : sas_op::muv;
    } else {
      op = store ? sas_op::ccw : sas_op::ccu;
    }
    sas_result(opcode, operands, op, {t.offset, t.length, tf, s.offset, s.length, sf});
    return;
  }
  if (sas_numeric_class(s.code) || sas_date_class(s.code) || sas_interval_class(s.code)) {
    // Converted into single-byte text first: the indicator byte, the characters and the
    // length field.
    const std::int32_t tl = t.length;
    // The temporary has room for as many characters as the target has, so the conversion to text
    // already works within the target's length.
    const std::int32_t text = sas_reserve(c, 1 + tl + dgvbl1_c(tl));
    if (c.failed()) return;
    std::int32_t op = 0;
    // The conversion into the temporary is not the last step, so its operands go into a local
    // array and it is emitted here; the widening to national form is what the caller receives.
    std::array<std::int32_t, store_operand_words> words{};
    sas_to_text(c, s, text, tl, text + tl + 1, &op, words.data());
    if (c.failed()) return;
    spgci3_c(c.status, c.pool, c.ccb, c.program, op, words.data());
    if (c.failed()) return;
    const std::int32_t tf = sas_length_field(c, t);
    if (c.failed()) return;
    sas_result(opcode, operands, sas_op::ccu, {t.offset, tl, tf, text, tl, text + tl + 1});
    return;
  }
  sas_fail(c, "SPSAD2: Unexpected source datatype class in CLASS_CHARACTER");
}

// Stores into a binary target from a single-byte text or a binary value; other sources, national
// texts among them, end in an internal error. The flag is narrower than the one for texts: it is
// set for SET and RETURN but not for CALL or a function call.
void sas_binary_target(const SasContext& c, const SasSide& s, const SasSide& t, bool binary_store,
                       std::int32_t* opcode, std::int32_t* operands) {
  if (!sas_single_byte(s.code) && !sas_binary(s.code)) {
    sas_fail(c, "SPSAD2: Unexpected source datatype class in CLASS_CHARACTER");
    return;
  }
  if (t.code == psm_type::binary && (s.code == psm_type::character || s.code == psm_type::binary)) {
    sas_result(opcode, operands, binary_store ? sas_op::mtp : sas_op::mtw, {t.offset, t.length, s.offset, s.length});
    return;
  }
  // Reached when either side varies. Fixed sides take part with a constant that holds their
  // length.
  const std::int32_t tf = sas_length_field(c, t);
  const std::int32_t sf = c.failed() ? -1 : sas_length_field(c, s);
  if (c.failed()) return;
  sas_result(opcode, operands, binary_store ? sas_op::mpv : sas_op::mpw,
             {t.offset, t.length, tf, s.offset, s.length, sf});
}

// Stores into a number. Texts are parsed, numbers are moved and cut where needed, and datetimes
// and intervals are converted.
void sas_numeric_target(const SasContext& c, const SasSide& source, const SasSide& t, std::int32_t* opcode,
                        std::int32_t* operands) {
  SasSide s = source;
  // The value -1 tells the conversion and the cut that the target has no fixed scale.
  const std::int32_t t_scale = sas_approximate(t.code) ? -1 : t.scale;
  if (spgdc3_c(s.code) == 3) {
    std::int32_t field = -1;
    // A national text is first brought to single-byte form, and s then describes that copy. The
    // length field it returns goes unused, as CCN is given just the offset and the maximum length.
    if (sas_national(s.code)) sas_single_byte_copy(c, s, &field);
    if (c.failed()) return;
    sas_result(opcode, operands, sas_op::ccn, {t.offset, t.length, t_scale, s.offset, s.length});
    return;
  }
  if (sas_numeric_class(s.code)) {
    // The check precedes the cut and looks at the original source value. With SET as the checked
    // kind it is not emitted here.
    if (rd(c.pool, c.ccb, ccb::checked_kind) != sas_kind_set) sas_range_check(c, t.symbol_type, t.code, s);
    if (c.failed()) return;
    // A number its target does not hold as it is, is cut in a temporary of the source's size.
    if (sas_number_needs_cut(t.code, t.length, t.scale, s.code, s.length, s.scale)) {
      // Without a known storage size the precision decides: 10 digits need 10 / 2 + 2 = 7 bytes.
      const std::int32_t work = sas_reserve(c, s.size > 0 ? s.size : s.length / 2 + 2);
      if (c.failed()) return;
      // TRN works in place, so the cut is made on a copy to leave the source variable unchanged.
      // DEC(10, 4) into DEC(8, 2) is copied with 10 digits, cut to 8 digits and scale 2, and then
      // moved to the target.
      sas_emit(c, exec::op::mvn, {work, s.length, s.offset, s.length});
      if (c.failed()) return;
      sas_emit(c, sas_op::trn, {work, s.length, t.length, t_scale});
      if (c.failed()) return;
      sas_result(opcode, operands, exec::op::mvn, {t.offset, t.length, work, s.length});
      return;
    }
    // The target can hold the number whole, so a single move is enough.
    sas_result(opcode, operands, exec::op::mvn, {t.offset, t.length, s.offset, s.length});
    return;
  }
  if (sas_date_class(s.code) || sas_interval_class(s.code)) {
    const std::int32_t code = spdtm3_c(s.code);
    // The machine reads the datetime (value, precision, its scale) before the number it writes.
    sas_result(opcode, operands, sas_op::tnd,
               {code - 3, code, s.offset, s.length, s.scale, t.offset, t.length});
    return;
  }
  sas_fail(c, "SPSAD2: Unexpected source datatype class in CLASS_NUMERIC");
}

// The one conversion that needs an extra step in sas_datetime_target, because a time by itself
// carries no date.
constexpr std::int32_t sas_time_to_timestamp = 2;

// The conversion code of TDD between two of DATE, TIME and TIMESTAMP; 0 for a pair it
// cannot convert.
std::int32_t sas_tdd_conversion(std::int32_t target, std::int32_t source) {
  // A pair of DATE and TIME matches none of the four cases and yields 0, which the caller turns
  // into a mismatch error.
  if (target == psm_type::timestamp && source == psm_type::date) return 1;
  if (target == psm_type::timestamp && source == psm_type::time) return sas_time_to_timestamp;
  if (target == psm_type::date && source == psm_type::timestamp) return 3;
  if (target == psm_type::time && source == psm_type::timestamp) return 4;
  return 0;
}

// Just the log text differs by target; the status set is the same.
std::string_view sas_mismatch(std::int32_t target) {
  switch (target) {
    case psm_type::timestamp: return "SPSAD2: TIMESTAMP datatype mismatch";
    case psm_type::date: return "SPSAD2: DATE datatype mismatch";
    default: return "SPSAD2: TIME datatype mismatch";
  }
}

// Stores into a date, time, timestamp or interval. Date types and intervals do not mix: a value of
// one group offered to a target of the other is an internal error, while texts and numbers are
// accepted by both.
void sas_datetime_target(const SasContext& c, const SasSide& source, const SasSide& t, std::int32_t* opcode,
                         std::int32_t* operands) {
  SasSide s = source;
  const std::int32_t t_code = spdtm3_c(t.code);
  const bool date_target = sas_date_class(t.code);
  if (spgdc3_c(s.code) == 3) {
    std::int32_t field = -1;
    if (sas_national(s.code)) {
      // After this call s describes the single-byte copy, and the field is that of the copy.
      sas_single_byte_copy(c, s, &field);
    } else {
      field = sas_length_field(c, s);
    }
    if (c.failed()) return;
    sas_result(opcode, operands, sas_op::tdc, {t_code, t.offset, t.length, t.scale, s.offset, s.length, field});
    return;
  }
  if (sas_numeric_class(s.code)) {
    // A pending TDD marks a cast, and then the number is really converted. Otherwise it is moved
    // digit by digit as it is.
    if (rd(c.pool, c.ccb, ccb::pending_opcode) == sas_op::tdd) {
      sas_result(opcode, operands, sas_op::tdn, {t_code, t.offset, t.length, t.scale, s.offset, s.length});
    } else {
      sas_result(opcode, operands, exec::op::mvn, {t.offset, t.length, s.offset, s.length});
    }
    return;
  }
  // Which test applies depends on the target, so a date target accepts date, time and timestamp,
  // and an interval target accepts intervals and the provisional results.
  const bool same_group = date_target ? sas_date_class(s.code) : sas_interval_class(s.code);
  if (!same_group) {
    sas_fail(c, date_target ? sas_mismatch(t.code) : "SPSAD2: Unexpected source datatype class in CLASS_INTERVAL");
    return;
  }
  // Applies when both are date types but of different codes; equal codes go on to the length test
  // below.
  if (date_target && s.code != t.code) {
    const std::int32_t conversion = sas_tdd_conversion(t.code, s.code);
    if (conversion == 0) {
      sas_fail(c, sas_mismatch(t.code));
      return;
    }
    if (conversion == sas_time_to_timestamp && rd(c.pool, c.ccb, ccb::pending_opcode) == sas_op::tdd) {
      // A time cast to a timestamp is one of the current day: the date comes first, then the
      // time over it.
      std::int32_t snapshot = rd(c.pool, c.ccb, ccb::date_snapshot);
      // An offset of 0 means that no snapshot of the current time is at hand. An existing one is
      // used again, so that the date is taken from the same moment.
      if (snapshot == 0) {
        snapshot = sas_reserve(c, ccb::date_snapshot_bytes);
        if (c.failed()) return;
        sas_emit(c, exec::op::sdt, {snapshot, ccb::date_snapshot_length});
        if (c.failed()) return;
      }
      // The order matters: the date part goes into the target first, and the TDD handed back then
      // adds the time. The other way round the time would be overwritten.
      sas_emit(c, exec::op::dtc, {3, t.offset, t.length, snapshot, ccb::date_snapshot_length});
      if (c.failed()) return;
    }
    sas_result(opcode, operands, sas_op::tdd, {conversion, t.offset, t.length, s.offset, s.length});
    return;
  }
  // A target with fewer digits, such as a timestamp of length 22 receiving one of length 26, needs
  // the shortening; a DATE has no fraction to shorten.
  if (t.length < s.length && t.code != psm_type::date) {
    // Rounded in a temporary of the source's type.
    const std::int32_t work = sas_reserve(c, s.size > 0 ? s.size : s.length / 2 + 2);
    if (c.failed()) return;
    sas_emit(c, exec::op::mvn, {work, s.length, s.offset, s.length});
    if (c.failed()) return;
    // Both instructions work in place on the copy, but DTT needs the interval's code as a further
    // operand.
    if (date_target) {
      sas_emit(c, sas_op::trn, {work, s.length, t.length, t.scale});
    } else {
      sas_emit(c, exec::op::dtt, {work, s.length, t.length, t.scale, t_code});
    }
    if (c.failed()) return;
    // The source length is now t.length, because the copy has already been shortened to it.
    sas_result(opcode, operands, exec::op::mvn, {t.offset, t.length, work, t.length});
    return;
  }
  sas_result(opcode, operands, exec::op::mvn, {t.offset, t.length, s.offset, s.length});
}

// Chooses the routine for one scalar value by the class of the target. A null source pointer
// stands for the value NULL, whose type does not matter.
void sas_scalar(const SasContext& c, const SasSide* source, const SasSide& t, std::int32_t* opcode,
                std::int32_t* operands) {
  if (source == nullptr) {
    sas_null(c, t, opcode, operands);
    return;
  }
  const std::int32_t kind = rd(c.pool, c.ccb, ccb::generated_kind);
  // The kind of the statement being generated selects between the store opcodes and the plain move
  // opcodes; it does not affect numbers and datetimes here.
  const bool store = kind == sas_kind_set || kind == sas_kind_return || kind == sas_kind_call ||
                     kind == sas_kind_function_call;
  const bool binary_store = kind == sas_kind_set || kind == sas_kind_return;
  const std::int32_t target_class = spgdc3_c(t.code);
  if (target_class == 3) {
    sas_character_target(c, *source, t, store, opcode, operands);
  } else if (target_class == 4) {
    sas_binary_target(c, *source, t, binary_store, opcode, operands);
  } else if (target_class == 6) {
    sas_numeric_target(c, *source, t, opcode, operands);
  } else if (sas_date_class(t.code) || sas_interval_class(t.code)) {
    sas_datetime_target(c, *source, t, opcode, operands);
  } else {
    sas_fail(c, "SPSAD2: Unexpected target datatype class");
  }
}

// A walk over the scalar fields of a type, in storage order; a type that is not a row is
// its own only field.
struct SasFieldWalk {
  // The members are the state that sptraversetype3_c keeps between steps, so they must start at 0
  // and not be changed elsewhere. A walk left before its end still holds its open frames and has
  // to be closed with sas_end_walk.
  std::int32_t type = 0;
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field_symbol = 0, position = 0;
  bool ended = false;
};

// A field of a row value that is a NULL without a type of its own, as in (1, NULL): it takes no
// storage in the value.
constexpr std::int32_t sas_untyped_null = -1;

// The next scalar field's type attribute, sas_untyped_null for an untyped NULL field; 0 at the
// end or after a failure.
std::int32_t sas_next_field(const SasContext& c, SasFieldWalk& w) {
  // Loops because a step may land on a nested row: that row is not returned itself, and the
  // following steps lead into its fields.
  while (!w.ended) {
    // Status 0 asks for the next step. The variable is separate from the caller's status because
    // the walk uses it both as a command and as a result.
    std::int32_t walk_status = 0;
    sptraversetype3_c(&walk_status, c.pool, c.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current,
                      &w.field_symbol, &w.position);
    if (walk_status < 0) {
      // Released by a call with status 1.
      walk_status = 1;
      sptraversetype3_c(&walk_status, c.pool, c.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current,
                        &w.field_symbol, &w.position);
      *c.status = status_out_of_memory;
      w.ended = true;
      return 0;
    }
    // A step without a type ends the walk only once no row is left open; inside a row it
    // is a NULL field.
    if (w.current == 0 && w.frames == 0) {
      w.ended = true;
      return 0;
    }
    // The walk stays open here, so the next call goes on with the field after the NULL.
    if (w.current == 0) return sas_untyped_null;
    if (rd(c.pool, w.current, attribute::type_code) != psm_type::row) return w.current;
  }
  return 0;
}

// Gives up the frames of a walk that stops early. Calling it for a walk that has already ended
// does nothing, so exits can call it without testing.
void sas_end_walk(const SasContext& c, SasFieldWalk& w) {
  if (w.ended) return;
  std::int32_t walk_status = 1;
  sptraversetype3_c(&walk_status, c.pool, c.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current,
                    &w.field_symbol, &w.position);
  w.ended = true;
}

// The symbol of a row value constructor, as in (1, x): its fields are the values written,
// each where it lies, while a row variable's lie one after the other in its storage.
constexpr std::int32_t sas_row_value = 15;

// Relies on the literal types and the constant type being numbered without a gap; a new symbol
// type placed between them would be taken for a constant.
bool sas_constant(MemPool* pool, std::int32_t s) {
  const std::int32_t type = rd(pool, s, symbol::type);
  return type >= symbol_type::character_literal && type <= symbol_type::constant;
}

// Where a source field's value lies: a field with storage of its own (a variable, a
// constant, a value computed elsewhere) is read there, else it lies at `at` in the row. A
// constant is given its storage here.
std::int32_t sas_source_field_offset(const SasContext& c, const SasFieldWalk& w, std::int32_t at) {
  // A field without a symbol can only lie inside the row's own storage.
  const std::int32_t f = w.field_symbol;
  if (f == 0) return at;
  // A size of 0 means that no storage was assigned yet. Just constants are given theirs now; other
  // symbols without storage are read from the row.
  if (rd(c.pool, f, storage_word::size) == 0) {
    if (!sas_constant(c.pool, f)) return at;
    // spass3_c assigns the storage, and the offset is then read from the symbol below. On failure
    // the returned offset is of no use and the caller must test the status.
    spass3_c(c.status, c.pool, c.ccb, c.program, f, 0);
    if (c.failed()) return at;
  }
  return rd(c.pool, f, storage_word::offset);
}

// Whether both rows have fields of one type code and length, pair by pair, and the
// values of a source row value lie one after the other from its offset; a status of -19301 when one
// list ends before the other.
bool sas_rows_match(const SasContext& c, std::int32_t target_type, const SasSide& source) {
  // Both walks advance in step, one field each per round, and both are closed on the way out.
  SasFieldWalk t{target_type};
  SasFieldWalk s{source.type};
  const bool value = source.symbol_type == sas_row_value;
  std::int32_t s_at = source.offset;
  bool match = true;
  // A mismatch does not end the loop: the remaining pairs are still visited, so that rows with
  // different numbers of fields are reported as an error and not just as unequal.
  for (;;) {
    const std::int32_t a = sas_next_field(c, t);
    const std::int32_t b = c.failed() ? 0 : sas_next_field(c, s);
    if (c.failed()) break;
    if (a == 0 || b == 0) {
      if (a != b) {
        sas_end_walk(c, t);
        sas_end_walk(c, s);
        sas_fail(c, "SPSAD3: Unmatched numbers (1)");
      }
      break;
    }
    if (a == sas_untyped_null || b == sas_untyped_null) {
      // An untyped NULL has no bytes in the source that could be copied, so a copy of the whole
      // row is ruled out. The source position stays where it is.
      match = false;
      continue;
    }
    if (rd(c.pool, a, attribute::type_code) != rd(c.pool, b, attribute::type_code) ||
        rd(c.pool, a, attribute::type_length) != rd(c.pool, b, attribute::type_length)) {
      match = false;
    }
    // In a row value the fields may be scattered. One block copy works only if each field with its
    // own storage lies exactly at the running position; a constant without storage is not there
    // yet either.
    if (const std::int32_t f = s.field_symbol; value && f != 0) {
      const bool own = rd(c.pool, f, storage_word::size) != 0;
      if ((own && rd(c.pool, f, storage_word::offset) != s_at) || (!own && sas_constant(c.pool, f)))
        match = false;
    }
    // The position a field would have if the source lay in one piece. With fields of 4 and 8 bytes
    // from offset 200, the third is expected at 212.
    s_at += spgsd2(address(c.pool, b, 0));
  }
  sas_end_walk(c, t);
  sas_end_walk(c, s);
  return match;
}

// Field by field: the fields of a row lie one after the other in its storage. Every store
// but the last is emitted here.
void sas_rows_by_field(const SasContext& c, const SasSide& target, const SasSide& source, std::int32_t* opcode,
                       std::int32_t* operands) {
  // Target and source keep separate positions, since the fields of the two rows may differ in
  // size.
  SasFieldWalk t{target.type};
  SasFieldWalk s{source.type};
  std::int32_t t_at = target.offset;
  std::int32_t s_at = source.offset;
  bool first = true;
  for (;;) {
    const std::int32_t a = sas_next_field(c, t);
    const std::int32_t b = c.failed() ? 0 : sas_next_field(c, s);
    if (c.failed()) break;
    if (a == 0 || b == 0) {
      if (a != b) sas_fail(c, "SPSAD3: Unmatched numbers (2)");
      break;
    }
    // The store built in the previous round is emitted before the operands are overwritten. Thus
    // the last store is still in opcode and operands when the loop ends, and the caller emits it.
    if (!first) {
      spgci3_c(c.status, c.pool, c.ccb, c.program, *opcode, operands);
      if (c.failed()) break;
    }
    first = false;
    // A target field must have a type, or there is nothing to tell how to store into it.
    if (a == sas_untyped_null) {
      sas_fail(c, "SPSAD3: Unmatched numbers (3)");
      break;
    }
    const std::int32_t a_size = spgsd2(address(c.pool, a, 0));
    // The target field is set to NULL and its position moves on, but the source position does not,
    // because the NULL takes no storage there. For the value (1, NULL, 2) the third field is thus
    // expected right behind the first.
    if (b == sas_untyped_null) {
      sas_scalar(c, nullptr, sas_side_of_type(c.pool, a, t_at, a_size), opcode, operands);
      if (c.failed()) break;
      t_at += a_size;
      continue;
    }
    const std::int32_t b_size = spgsd2(address(c.pool, b, 0));
    // Fields of a row variable are found by position alone; fields of a row value may have storage
    // elsewhere.
    const std::int32_t b_at =
        source.symbol_type == sas_row_value ? sas_source_field_offset(c, s, s_at) : s_at;
    if (c.failed()) break;
    // The field's side has symbol type 0, so the exemption of temporaries from the range check
    // does not carry over to fields of a row.
    const SasSide field_target = sas_side_of_type(c.pool, a, t_at, a_size);
    const SasSide field_source = sas_side_of_type(c.pool, b, b_at, b_size);
    sas_scalar(c, &field_source, field_target, opcode, operands);
    if (c.failed()) break;
    t_at += a_size;
    s_at += b_size;
  }
  sas_end_walk(c, t);
  sas_end_walk(c, s);
}

// The first scalar field of a row, at the row's own offset.
SasSide sas_first_field(const SasContext& c, const SasSide& row) {
  // Used where a row meets a scalar: the row is then represented by its first field.
  SasFieldWalk w{row.type};
  const std::int32_t leaf = sas_next_field(c, w);
  sas_end_walk(c, w);
  // Without a usable first field the row's own description is returned, so the caller goes on with
  // the row's type code.
  if (leaf == 0 || leaf == sas_untyped_null) return row;
  return sas_side_of_type(c.pool, leaf, row.offset, spgsd2(address(c.pool, leaf, 0)));
}

// Null into every scalar field of a row; all but the last are emitted here.
void sas_null_row(const SasContext& c, const SasSide& row, std::int32_t* opcode, std::int32_t* operands) {
  SasFieldWalk w{row.type};
  std::int32_t at = row.offset;
  bool first = true;
  while (const std::int32_t field = sas_next_field(c, w)) {
    // An untyped field has no storage to set, so neither the position nor the pending instruction
    // changes.
    if (field == sas_untyped_null) continue;
    // As in the field-by-field store, the previous instruction goes out before its operands are
    // reused.
    if (!first) {
      spgci3_c(c.status, c.pool, c.ccb, c.program, *opcode, operands);
      if (c.failed()) break;
    }
    first = false;
    const std::int32_t size = spgsd2(address(c.pool, field, 0));
    sas_null(c, sas_side_of_type(c.pool, field, at, size), opcode, operands);
    if (c.failed()) break;
    at += size;
  }
  sas_end_walk(c, w);
  // Still true if no field was met, which means that no instruction was built and there would be
  // nothing for the caller to emit.
  if (first && !c.failed()) sas_fail(c, "SPSAD3: Missing target ADT value");
}

// A non-zero target_code replaces the code of the type attribute, while length and scale still
// come from the attribute; 0 keeps the attribute's own code.
SasSide sas_target(MemPool* pool, std::int32_t target_type, std::int32_t target_symbol_type, std::int32_t target_code,
                   std::int32_t target_offset, std::int32_t target_size) {
  SasSide t = sas_side_of_type(pool, target_type, target_offset, target_size);
  if (target_code != 0) t.code = target_code;
  t.symbol_type = target_symbol_type;
  return t;
}

}  // namespace

// Tells whether a value of the given type needs no cut for the target. For types other than
// numbers the class alone decides, and lengths are not compared.
bool held_as_is(MemPool* pool, std::int32_t target_type, std::int32_t code, std::int32_t length,
                std::int32_t scale) {
  const std::int32_t target_code = rd(pool, target_type, attribute::type_code);
  if (spgdc3_c(target_code) != spgdc3_c(code)) return false;
  return !sas_numeric_class(code) ||
         !sas_number_needs_cut(target_code, rd(pool, target_type, attribute::type_length),
                               rd(pool, target_type, attribute::type_scale), code, length, scale);
}

namespace {

// Numbers that are read from one another's storage as they are: equal codes, and INTEGER(p)
// with the exact integers, FLOAT(p) with the other approximate numbers.
bool sas_compatible_numbers(std::int32_t a, std::int32_t b) {
  // The test works in one direction, with the general type first, so it is applied both ways round
  // below.
  const auto pair = [](std::int32_t x, std::int32_t y) {
    return (x == psm_type::integer_p &&
            (y == psm_type::smallint || y == psm_type::integer || y == psm_type::bigint)) ||
           (x == psm_type::float_p &&
            (y == psm_type::real || y == psm_type::float_ || y == psm_type::double_precision));
  };
  return a == b || pair(a, b) || pair(b, a);
}

// Two varying texts of one family. The reader finds the length right behind the value, where
// the maximum length puts it, so only equal place sizes are read as they are. A fixed-length
// text carries no length: read as a varying one its first bytes would be taken for one.
bool sas_either_text(std::int32_t a, std::int32_t b) {
  // VARCHAR and VARBINARY share one layout with a byte per character, so they may stand for each
  // other; NVARCHAR matches just itself.
  const auto single = [](std::int32_t x) { return x == psm_type::varchar || x == psm_type::varbinary; };
  return (single(a) && single(b)) || (a == psm_type::nvarchar && b == psm_type::nvarchar);
}

}  // namespace

// Tells whether the source's bytes can serve as the target's value without conversion. Equal
// storage is required first; VARCHAR(10) and VARCHAR(12), for example, keep their length fields 11
// and 13 bytes from the start.
bool passed_as_is(std::int32_t target_code, std::int32_t target_length, std::int32_t target_scale,
                  std::int32_t target_size, std::int32_t source_code, std::int32_t source_length,
                  std::int32_t source_scale, std::int32_t source_size) {
  if (target_size != source_size) return false;
  if (sas_numeric_class(target_code) && sas_numeric_class(source_code)) {
    // Equal storage is not enough for numbers: a DEC(5, 2) takes no more digits than a DEC(5, 0),
    // but its fraction still has to be cut.
    return sas_compatible_numbers(source_code, target_code) &&
           !sas_number_needs_cut(target_code, target_length, target_scale, source_code, source_length,
                                 source_scale);
  }
  return source_code == target_code || sas_either_text(source_code, target_code);
}

// Builds the store of one scalar value; rows need spsad3_c. A source of 0 stands for NULL. On
// status 0 the caller must emit the instruction handed back, because the instructions emitted
// before it merely prepare it.
void spsad2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t source,
              std::int32_t target_type, std::int32_t target_symbol_type, std::int32_t target_code,
              std::int32_t target_offset, std::int32_t target_size, std::int32_t* opcode, std::int32_t* operands) {
  *status = 0;
  *opcode = 0;
  const SasContext c{status, pool, ccb, program};
  const SasSide t = sas_target(pool, target_type, target_symbol_type, target_code, target_offset, target_size);
  if (source == 0) {
    sas_scalar(c, nullptr, t, opcode, operands);
    return;
  }
  const SasSide s = sas_side_of_symbol(pool, source);
  sas_scalar(c, &s, t, opcode, operands);
}

// As spsad2_c, but either side may be a row. On failure the opcode may already hold an
// instruction, so the status has to be tested and not the opcode.
void spsad3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t source,
              std::int32_t target_type, std::int32_t target_symbol_type, std::int32_t target_code,
              std::int32_t target_offset, std::int32_t target_size, std::int32_t* opcode, std::int32_t* operands) {
  *status = 0;
  *opcode = 0;
  const SasContext c{status, pool, ccb, program};
  if (target_type == 0) {
    sas_fail(c, "SPSAD3: Missing target ADT value");
    return;
  }
  const SasSide t = sas_target(pool, target_type, target_symbol_type, target_code, target_offset, target_size);
  if (source == 0) {
    if (t.code == psm_type::row) {
      sas_null_row(c, t, opcode, operands);
    } else {
      sas_scalar(c, nullptr, t, opcode, operands);
    }
    return;
  }
  const SasSide s = sas_side_of_symbol(pool, source);
  if (s.type == 0) {
    sas_fail(c, "SPSAD3: Expected a source ADT value");
    return;
  }
  const bool target_row = t.code == psm_type::row;
  const bool source_row = s.code == psm_type::row;
  if (target_row && source_row) {
    // This call emits no code; it just decides between one block copy and a store for each field.
    const bool match = sas_rows_match(c, t.type, s);
    if (c.failed()) return;
    if (match) {
      // The whole row as bytes.
      sas_result(opcode, operands, exec::op::mvb, {t.offset, s.offset, t.size});
      return;
    }
    sas_rows_by_field(c, t, s, opcode, operands);
    return;
  }
  // At least one side is a scalar here, so a row is narrowed to its first field and the rest of it
  // is not touched.
  const SasSide scalar_target = target_row ? sas_first_field(c, t) : t;
  const SasSide scalar_source = source_row ? sas_first_field(c, s) : s;
  if (c.failed()) return;
  sas_scalar(c, &scalar_source, scalar_target, opcode, operands);
}

// Stores one field of a row value or variable into a target. Fields are counted from 1 over the
// flattened row, so the fields of a nested row count one by one.
void spsad_field_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                   std::int32_t source, std::int32_t field, std::int32_t target_type,
                   std::int32_t target_symbol_type, std::int32_t target_code, std::int32_t target_offset,
                   std::int32_t target_size, std::int32_t* opcode, std::int32_t* operands) {
  *status = 0;
  *opcode = 0;
  const SasContext c{status, pool, ccb, program};
  if (target_type == 0) {
    sas_fail(c, "SPSAD3: Missing target ADT value");
    return;
  }
  const SasSide t =
      sas_target(pool, target_type, target_symbol_type, target_code, target_offset, target_size);
  const SasSide s = sas_side_of_symbol(pool, source);
  if (s.type == 0) {
    sas_fail(c, "SPSAD3: Expected a source ADT value");
    return;
  }
  // The walk goes up to the field asked for, keeping where each field lies as the row's
  // field-by-field store does.
  SasFieldWalk w{s.type};
  std::int32_t leaf = 0;
  std::int32_t leaf_at = 0;
  // Earlier fields have to be visited as well, since their sizes give the position of the one
  // asked for. In a row value, constants passed on the way are given their storage too.
  for (std::int32_t at = s.offset, k = 0; k < field; ++k) {
    leaf = sas_next_field(c, w);
    // Neither case moves the position. After the end of the walk further steps return 0 again, so
    // a number beyond the last field leaves leaf at 0.
    if (leaf == 0 || leaf == sas_untyped_null) continue;
    leaf_at = s.symbol_type == sas_row_value ? sas_source_field_offset(c, w, at) : at;
    if (c.failed()) break;
    at += spgsd2(address(pool, leaf, 0));
  }
  sas_end_walk(c, w);
  if (c.failed()) return;
  // Met for a number beyond the last field and also for a number below 1, where the loop does not
  // run at all.
  if (leaf == 0) {
    sas_fail(c, "SPSAD3: Unmatched numbers (2)");
    return;
  }
  if (leaf == sas_untyped_null) {
    sas_scalar(c, nullptr, t, opcode, operands);
    return;
  }
  const SasSide field_source = sas_side_of_type(pool, leaf, leaf_at, spgsd2(address(pool, leaf, 0)));
  sas_scalar(c, &field_source, t, opcode, operands);
}

// Stores into a symbol, taking type, offset and size from it. A target without a data type is
// passed on as type 0, and spsad3_c reports it.
void spsas3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t source,
              std::int32_t target, std::int32_t target_code, std::int32_t* opcode, std::int32_t* operands) {
  std::int32_t type = 0;
  spgsa3_c(pool, target, attribute::data_type, &type);
  spsad3_c(status, pool, ccb, program, source, type, rd(pool, target, symbol::type), target_code,
           rd(pool, target, storage_word::offset), rd(pool, target, storage_word::size), opcode, operands);
}

// Emits just the range check, without a store. The type is given apart from the symbol, so the
// value is judged by source_type and not by the symbol's own attribute.
void spvdr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
              std::int32_t target_symbol_type, std::int32_t target_code, std::int32_t source, std::int32_t source_type) {
  *status = 0;
  const SasContext c{status, pool, ccb, program};
  const SasSide s = sas_side_of_type(pool, source_type, rd(pool, source, storage_word::offset),
                                     rd(pool, source, storage_word::size));
  sas_range_check(c, target_symbol_type, target_code, s);
}

// Maps a type code to the datetime code the conversion instructions take: 1 to 3 for date, time
// and timestamp, 0 for texts, binary values and numbers, -1 for the provisional interval results.
std::int32_t spdtm3_c(std::int32_t code) {
  if (code == psm_type::date) return 1;
  if (code == psm_type::time) return 2;
  if (code == psm_type::timestamp) return 3;
  // The interval codes follow in one unbroken run, so a shift is enough: code 24, INTERVAL DAY TO
  // SECOND, becomes 13.
  if (code >= psm_type::interval_year && code <= psm_type::interval_minute_to_second) return code - 11;
  if ((code >= psm_type::character && code <= psm_type::numeric) ||
      (code >= psm_type::bigint && code <= psm_type::varbinary)) {
    return 0;
  }
  if (code == psm_type::day_time_result || code == psm_type::year_month_result) return -1;
  // An unknown code is logged but gives 0, the same as a text or number; no status tells the
  // caller of it.
  internal_error("SPDTM3: Undefined datatype =", code);
  return 0;
}

// Moves the value of one symbol to another and emits all instructions itself, so nothing is handed
// back.
void spmtm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t target,
              std::int32_t source) {
  *status = 0;
  std::int32_t t = 0;
  std::int32_t s = 0;
  spgsa3_c(pool, target, attribute::data_type, &t);
  spgsa3_c(pool, source, attribute::data_type, &s);
  const std::int32_t size = spgsd3_c(pool, target);
  // Without both types no comparison is possible, and the general store below gets to report the
  // missing one.
  if (t != 0 && s != 0 &&
      passed_as_is(rd(pool, t, attribute::type_code), rd(pool, t, attribute::type_length),
                   rd(pool, t, attribute::type_scale), size, rd(pool, s, attribute::type_code),
                   rd(pool, s, attribute::type_length), rd(pool, s, attribute::type_scale),
                   spgsd3_c(pool, source))) {
    const SasContext c{status, pool, ccb, program};
    // The sizes were found equal, so the target's size also bounds what is read from the source.
    sas_emit(c, exec::op::mvb,
             {rd(pool, target, storage_word::offset), rd(pool, source, storage_word::offset), size});
    return;
  }
  std::int32_t opcode = 0;
  std::array<std::int32_t, store_operand_words> operands{};
  spsas3_c(status, pool, ccb, program, source, target, 0, &opcode, operands.data());
  if (*status != 0) return;
  // spsas3_c leaves its last instruction to its caller, so without this call the value would not
  // reach the target.
  spgci3_c(status, pool, ccb, program, opcode, operands.data());
}

// Works off the list of pending moves from temporaries to their targets, in list order.
void spptm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program) {
  *status = 0;
  while (const std::int32_t cell = rd(pool, ccb, pending_move::list)) {
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    spsas3_c(status, pool, ccb, program, rd(pool, cell, pending_move::temporary), rd(pool, cell, pending_move::target),
             0, &opcode, operands.data());
    if (*status != 0) return;
    spgci3_c(status, pool, ccb, program, opcode, operands.data());
    if (*status != 0) return;
    // The cell is released only after its store was emitted, and the value free_record returns
    // becomes the new head. After a failure the current cell therefore still heads the list.
    wr(pool, ccb, pending_move::list, free_record(pool, cell));
  }
}

// Converts a text between single-byte and national form into a new varying temporary and puts the
// description of that temporary into the caller's operands.
void spimplcast3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source, std::int32_t* program,
                   std::int32_t* operands, std::int32_t position, std::int32_t count) {
  *status = 0;
  const SasContext c{status, pool, ccb, program};
  const SasSide s = sas_side_of_symbol(pool, source);
  const std::int32_t l = s.length;
  const bool to_national = sas_single_byte(s.code);
  const std::int32_t width = to_national ? 3 : 1;
  // For 10 characters made national this is the length field plus 1 + 3 * 10 = 31 bytes.
  const std::int32_t temporary = sas_reserve(c, dgvbl1_c(l) + 1 + width * l);
  if (c.failed()) return;
  // Here a fixed-length source is passed with -1, and no constant is made for its length.
  std::int32_t source_field = -1;
  if (s.code == psm_type::varchar || s.code == psm_type::varbinary) source_field = s.offset + l + 1;
  if (s.code == psm_type::nvarchar) source_field = s.offset + 3 * l + 1;
  // The first three words describe the temporary, the last three the source, so a count of 3 gives
  // the caller offset, length and length field of the converted value.
  const std::array<std::int32_t, 6> words = {temporary, l, temporary + width * l + 1, s.offset, l, source_field};
  spgci3_c(status, pool, ccb, program, to_national ? sas_op::ccu : sas_op::cuc, words.data());
  if (*status != 0) return;
  // position counts from 1, and anything below 1 is taken as 1. The count is held between 0 and 6,
  // but the room behind position in operands is the caller's duty.
  std::copy_n(words.begin(), std::clamp(count, 0, static_cast<std::int32_t>(words.size())),
              operands + std::max(position, 1) - 1);
}

// Builds an arithmetic instruction whose target is both first operand and result. The opcode comes
// in as the operation and may go out as the rounding step that follows a division.
void spnao3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t* opcode,
              std::int32_t target, std::int32_t source, std::int32_t* operands) {
  *status = 0;
  const SasContext c{status, pool, ccb, program};
  const SasSide t = sas_side_of_symbol(pool, target);
  const SasSide s = sas_side_of_symbol(pool, source);
  const auto approximate = [](std::int32_t code) {
    return code == psm_type::float_p || code == psm_type::float_ || code == psm_type::double_precision;
  };
  const std::int32_t mode = approximate(t.code) || approximate(s.code) ? 1 : 2;
  sas_result(opcode, operands, *opcode, {mode, t.offset, t.length, s.offset, s.length});
  if (*opcode != exec::op::div) return;
  const bool integer_target = sas_exact_integer(t.code);
  const bool whole_interval = sas_interval_class(t.code) && t.scale == 0;
  // Other targets can hold a fraction, so for them the division itself is the instruction handed
  // back.
  if (!integer_target && !whole_interval) return;
  // The quotient is cut to a whole number.
  spgci3_c(status, pool, ccb, program, exec::op::div, operands);
  if (c.failed()) return;
  if (integer_target) {
    // Precision stays and the scale becomes 0, so a quotient of 3.5 is stored as 3.
    sas_result(opcode, operands, sas_op::trn, {t.offset, t.length, t.length, 0});
  } else {
    sas_result(opcode, operands, exec::op::dtt, {t.offset, t.length, t.length, 0, spdtm3_c(t.code)});
  }
}

// Adds an interval to a datetime or subtracts it; the result goes into the storage of the first
// operand. Any operation other than ADD is treated as a subtraction.
void spdta3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t operation,
              std::int32_t first, std::int32_t second, std::int32_t* opcode, std::int32_t* operands) {
  *status = 0;
  *opcode = 0;
  const SasContext c{status, pool, ccb, program};
  // The names describe the usual order of operands; they are put right below if the interval comes
  // first.
  SasSide datetime = sas_side_of_symbol(pool, first);
  SasSide interval = sas_side_of_symbol(pool, second);
  const auto interval_of = [](std::int32_t code) {
    const std::int32_t k = spgdc3_c(code);
    return k == 16 || k == 17;
  };
  if (interval_of(datetime.code) && !interval_of(interval.code)) {
    // INTERVAL + DATE: the result belongs in the first operand's storage, so the interval
    // moves aside and the datetime takes its place.
    if (interval.size > datetime.size) {
      sas_fail(c, "SPDTA3: Unexpected class for DTA");
      return;
    }
    const std::int32_t saved = sas_reserve(c, datetime.size);
    if (c.failed()) return;
    // The interval has to be saved before the second move overwrites it.
    sas_emit(c, exec::op::mvb, {saved, datetime.offset, datetime.size});
    if (c.failed()) return;
    sas_emit(c, exec::op::mvb, {datetime.offset, interval.offset, interval.size});
    if (c.failed()) return;
    // With the interval at 100, the datetime at 200 and the saved copy at 300, the first swap
    // exchanges the descriptions and the second the offsets. The datetime is then described at
    // 100, and the interval is finally pointed to 300.
    std::swap(datetime, interval);
    std::swap(datetime.offset, interval.offset);
    interval.offset = saved;
  }
  const std::int32_t interval_class = spgdc3_c(interval.code);
  const std::int32_t datetime_class = spgdc3_c(datetime.code);
  const bool add = operation == exec::op::add;
  if (interval_class != 16 && interval_class != 17) {
    sas_fail(c, add ? "SPDTA3: Unexpected type for DTA" : "SPGCE3: Unexpected type for DTA");
    return;
  }
  // Function codes by operator, interval class and datetime class (date, time, timestamp).
  constexpr std::int32_t none = 0;
  constexpr std::array<std::array<std::int32_t, 3>, 4> functions = {{
      {2, 5, 8},      // ADD, day-time
      {1, none, 7},   // ADD, year-month
      {4, 6, 10},     // SUB, day-time
      {3, none, 9},   // SUB, year-month
  }};
  // Subtraction skips the two ADD rows and a year-month interval adds one more. TIMESTAMP minus a
  // year-month interval is row 2 + 1 = 3 and column 15 - 13 = 2, which gives function 9.
  const std::size_t row = (add ? 0u : 2u) + (interval_class == 17 ? 1u : 0u);
  const std::int32_t column = datetime_class - 13;
  const std::int32_t function =
      column >= 0 && column <= 2 ? functions[row][static_cast<std::size_t>(column)] : none;
  if (function == none) {
    sas_fail(c, "SPDTA3: Unexpected class for DTA");
    return;
  }
  sas_result(opcode, operands, exec::op::dta, {function, datetime.offset, datetime.length, interval.offset, interval.length});
}

// Builds the difference of two datetimes as an interval. The class of the first operand and the
// kind of interval wanted select the mode.
void spdtd3_c(std::int32_t* status, MemPool* pool, std::int32_t, std::int32_t interval_class, std::int32_t first,
              std::int32_t second, std::int32_t* opcode, std::int32_t* operands) {
  *status = 0;
  *opcode = 0;
  const SasSide a = sas_side_of_symbol(pool, first);
  const SasSide b = sas_side_of_symbol(pool, second);
  const bool year_month = interval_class == 17;
  std::int32_t mode = 0;
  std::int32_t fraction = 9;
  switch (spgdc3_c(a.code)) {
    case 13: mode = year_month ? 1 : 2; break;
    // A difference of times has one mode whichever interval class is asked for, and it keeps its
    // fraction digits below.
    case 14: mode = 3; break;
    case 15: mode = year_month ? 4 : 5; break;
    default:
      internal_error("SPDTD3: Unexpected class for DTD");
      *status = status_internal;
      return;
  }
  // Years and months have no fraction of a second, so the result precision is 14 + 0 = 14 there
  // and 14 + 9 = 23 otherwise.
  if (year_month && mode != 3) fraction = 0;
  // The first operand's offset appears twice because the result replaces that operand in its own
  // storage.
  sas_result(opcode, operands, exec::op::dtd,
             {mode, a.offset, 14 + fraction, fraction, a.offset, a.length, b.offset, b.length});
}

// Finds the type and collation that a node should take over from the conditional jump it belongs
// to. The outputs stay 0 when there is no such jump or when it has no reference.
void spgetliketype3_c(MemPool* pool, std::int32_t node, std::int32_t* type_code, std::int32_t* collation,
                      std::int32_t* explicit_collation) {
  *type_code = 0;
  *collation = 0;
  *explicit_collation = 0;
  constexpr std::int32_t node_kind_word = 3;
  constexpr std::int32_t jump_if_false = 131;
  constexpr std::int32_t jump_if_true = 132;
  std::int32_t n = node;
  // Follows the link in word 0 from node to node until a jump is met or the chain ends.
  while (n != 0 && rd(pool, n, node_kind_word) != jump_if_false && rd(pool, n, node_kind_word) != jump_if_true) {
    n = rd(pool, n, 0);
  }
  if (n == 0) return;
  std::int32_t reference = 0;
  spgpa3_c(pool, n, attribute::reference, &reference);
  if (reference == 0) return;
  std::int32_t type = 0;
  // The type comes from the symbol the reference names, while the collation is asked for the
  // reference itself.
  spgsa3_c(pool, rd(pool, reference, attribute::symbol), attribute::data_type, &type);
  *type_code = rd(pool, type, attribute::type_code);
  spgetcollationid3_c(pool, reference, collation, explicit_collation);
}

}  // namespace tavik::psm
