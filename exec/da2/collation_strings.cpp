// Collation-aware string operations and LIKE, for CHAR and NCHAR values: comparison,
// LIKE with patterns compiled at run time, POSITION, REPLACE, TRIM, UPPER and LOWER and
// concatenation. A collation id of 0 means none: characters compare by their codes.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/like_programs.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/string_handlers.h"
#include "exec/da2/string_values.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "runtime/like/like_program.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "runtime/text/text_append.h"
#include "types/collation/collation_interface.h"
#include "types/collation/nchar_functions.h"
#include "types/decimal/varchar_prefix.h"

namespace tavik::exec::str {
namespace {

constexpr std::int32_t relation_count = 6;
constexpr std::int32_t like_operators = 2, like_results = 3;
constexpr std::int32_t match_unknown = 3;
constexpr std::int32_t escape_given = 3;  // RMC and RMX: an ESCAPE clause
constexpr std::int32_t mode_plain = 2, mode_escape = 3;  // LIKE compile modes

// Continues at the branch operand when the condition's truth is `branch_when`.
void branch(const Call& c, bool holds, bool branch_when, std::int32_t branch_operand) {
  if (holds == branch_when) {
    *c.pc() += c.operand(branch_operand);
  } else {
    c.next();
  }
}

// CXF and CXT.
void compare(const Call& c, bool branch_when) {
  const std::int32_t relation = c.operand(1), collation = c.operand(9);
  if (relation < 1 || relation > relation_count) return c.fail(err_bad_function);
  const std::int32_t r = dacmpx1_c(c.words(), c.instruction() + 2, c.instruction() + 5, c.operand(8), collation);
  if (r < 0) return c.collation_failure(r, collation);
  branch(c, relation_holds(relation, r), branch_when, 10);
}

// MXF and MXT.
void like_predicate(const Call& c, bool branch_when) {
  const std::int32_t op = c.operand(1), collation = c.operand(7);
  const Value value = c.value(2);
  if (op < 1 || op > like_operators) return c.fail(err_bad_function);
  const std::int32_t slot = c.words()[c.operand(5) - 1];
  if (slot == 0) return c.fail(err_missing_compile);
  std::int32_t r = match_unknown;
  if (slot != -1 && !c.is_null(value)) {
    if (dbdyn2 == nullptr) return c.fail(err_corrupt_pattern);
    const auto n = c.length(value);
    if (!n) return;
    const std::int32_t* program = dbdyn2 + (slot - 1);
    if (c.operand(6) == char_unit) {
      // The backtracking storage follows the program in its pool area.
      std::int32_t* storage = dbdyn2 + (slot - 1) + program[like::word_length - 1];
      r = dapmx1_c(program, storage, c.bytes(), value.offset + 1, *n, collation);
    } else {
      r = dapmxu1_c(program, c.bytes(), value.offset + 1, *n, collation);
    }
    if (r == err::collation_not_loaded) return c.collation_failure(r, collation);
    if (r < like::result_match || r > like::result_no_match) return c.fail(err_corrupt_pattern);
  }
  const bool holds = dscsp2[static_cast<std::size_t>(sp::cell(sp::like_table, like_results, op, r))] == 0;
  branch(c, holds, branch_when, 8);
}

// The pattern slot of RMC, RMX, IMC and IMX: the data-area word named by operand 2.
std::int32_t& pattern_slot(const Call& c) { return c.words()[c.operand(2) - 1]; }

// The previous program goes back to the pool before the next compile.
void release_pattern(const Call& c) {
  std::int32_t& slot = pattern_slot(c);
  if (slot != 0 && slot != -1) {
    std::int32_t record = slot;
    dgspc2_c(dbdyn2, &record, 0);
  }
  slot = 0;
}

// Stores the compile's outcome; then next().
void store_pattern(const Call& c, std::int32_t status, std::int32_t slot) {
  if (status != 0) return c.fail(status);
  pattern_slot(c) = slot;
  c.next();
}

// RMC: a CHAR pattern with a 3-byte length prefix, an optional escape character. The
// prefix is data the program can change, so the pattern (and the escape character after
// its indicator byte) must end within the first `data_bytes` bytes of the data area.
void compile_prefixed(const Call& c, std::int64_t data_bytes) {
  release_pattern(c);
  constexpr std::int32_t prefix_bytes = 3, escape_bytes = 2;
  const std::int32_t pattern = c.operand(4), escape = c.operand(5);
  const bool with_escape = c.operand(1) == escape_given && escape != -1;
  if (static_cast<std::int64_t>(pattern) + prefix_bytes > data_bytes ||
      (with_escape && static_cast<std::int64_t>(escape) + escape_bytes > data_bytes)) {
    return c.fail(err::invalid_program);
  }
  const std::int32_t length = mdrciv_c(c.bytes(), pattern);
  if (static_cast<std::int64_t>(pattern) + prefix_bytes + std::max(length, 0) > data_bytes) {
    return c.fail(err::invalid_program);
  }
  if (length < 0 || (with_escape && c.is_null(escape))) {
    pattern_slot(c) = -1;
    return c.next();
  }
  std::int32_t status = 0, slot = 0;
  dapmc2_c(&status, &slot, c.bytes(), pattern + prefix_bytes, length, with_escape ? mode_escape : mode_plain,
           c.operand(3), c.bytes(), escape);
  store_pattern(c, status, slot);
}

// RMX: a CHAR or NCHAR pattern with its length descriptor.
void compile_described(const Call& c) {
  release_pattern(c);
  const Value pattern = c.value(4), escape = c.value(7);
  const bool with_escape = c.operand(1) == escape_given && escape.offset != -1;
  if (c.is_null(pattern) || (with_escape && c.is_null(escape))) {
    pattern_slot(c) = -1;
    return c.next();
  }
  if (with_escape) {
    const auto length = c.length(escape);
    if (!length) return;
    if (*length != 1) return c.fail(err_escape_length);
  }
  const auto n = c.length(pattern);
  if (!n) return;
  const std::int32_t mode = with_escape ? mode_escape : mode_plain;
  std::int32_t status = 0, slot = 0;
  if (c.operand(10) == char_unit) {
    dapmc2_c(&status, &slot, c.bytes(), pattern.offset + 1, *n, mode, c.operand(3), c.bytes(), escape.offset);
  } else {
    dapmcu2_c(&status, &slot, c.bytes(), pattern.offset + 1, *n, mode, c.operand(3), escape.offset);
  }
  store_pattern(c, status, slot);
}

// The first match of `m` characters at byte `pattern` in the `n` characters at byte
// `text`: its 1-based character position (0 none, negative a collation status) and its
// length in characters.
struct Match {
  std::int32_t position;
  std::int32_t length;
};
Match find(const Call& c, std::int32_t text, std::int32_t n, std::int32_t pattern, std::int32_t m, std::int32_t unit,
           std::int32_t collation) {
  const std::uint8_t* b = c.bytes();
  if (collation != 0) {
    std::int32_t matched = 0;
    const std::int32_t at = unit == char_unit ? cspsmchar_c(b, text, n, b, pattern, m, &matched, collation)
                                              : cspsmnchar_c(b, text, n, b, pattern, m, &matched, collation);
    return {at, matched};
  }
  std::int32_t at = 0;
  if (unit == char_unit) {
    mdrsmc_c(b, text, n, b, pattern, m, &at);  // the match's end position
    return {at == 0 ? 0 : at - m + 1, m};
  }
  dgnsmc1_c(b, text, n, b, pattern, m, &at);  // on character boundaries only
  return {at, m};
}

// TRX: the first (`forward`) or last character of the n characters at byte `at` that
// differs from the trim character, 1-based; 0 when there is none; negative a collation
// status.
std::int32_t differing(const Call& c, std::int32_t at, std::int32_t n, std::int32_t character, std::int32_t unit,
                       std::int32_t collation, bool forward) {
  const std::uint8_t* b = c.bytes();
  const std::int32_t signed_n = forward ? n : -n;
  if (collation != 0) {
    return unit == char_unit ? cspskchar_c(b, at, signed_n, b + character, collation)
                             : cspsknchar_c(b, at, signed_n, b + character, collation);
  }
  if (unit == char_unit) {
    std::int32_t position = 0;
    mdrskc_c(b, at, signed_n, b + character, &position);
    return position;
  }
  const std::int32_t index = mdrskct_c(b, at, signed_n, mdrcin_c(b, character), nchar_unit);
  return index < 0 || index >= n ? 0 : index + 1;
}

}  // namespace

void compile_prefixed_pattern(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                              std::int64_t data_bytes) {
  const Call c(instruction, data_area, pc);
  // IMC compiles once per statement: a set slot is kept.
  if (instruction[0] == known_opcode("IMC") && pattern_slot(c) != 0) return c.next();
  compile_prefixed(c, data_bytes);
}

}  // namespace tavik::exec::str

using namespace tavik;
using namespace tavik::exec;
using namespace tavik::exec::str;

TAVIK_API void dacxf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare(Call(instruction, data_area, pc), false);
}
TAVIK_API void dacxt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare(Call(instruction, data_area, pc), true);
}
TAVIK_API void damxf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  like_predicate(Call(instruction, data_area, pc), false);
}
TAVIK_API void damxt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  like_predicate(Call(instruction, data_area, pc), true);
}
// Outside the interpreter the caller vouches that the pattern lies in its data area.
TAVIK_API void darmc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compile_prefixed_pattern(instruction, data_area, pc, std::numeric_limits<std::int64_t>::max());
}
TAVIK_API void darmx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compile_described(Call(instruction, data_area, pc));
}
TAVIK_API void daimc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compile_prefixed_pattern(instruction, data_area, pc, std::numeric_limits<std::int64_t>::max());
}
TAVIK_API void daimx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  if (pattern_slot(c) != 0) return c.next();
  compile_described(c);
}

TAVIK_API void dapox2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const std::int32_t at = c.operand(1), precision = c.operand(2), collation = c.operand(10);
  const Value text = c.value(3), search = c.value(6);
  const std::int32_t unit = unit_of_type(c.operand(9));
  if (c.is_null(text) || c.is_null(search)) return c.null_number(at, precision);
  const auto m = c.length(search);
  if (!m) return;
  const auto n = c.length(text);
  if (!n) return;
  std::int32_t position = 1;
  if (*m > 0) {
    const Match found = find(c, text.offset + 1, *n, search.offset + 1, *m, unit, collation);
    if (found.position < 0) return c.collation_failure(found.position, collation);
    position = found.position;
  }
  if (c.set_integer(at, precision, position)) c.next();
}

TAVIK_API void darpx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value result = c.value(1), source = c.value(4), search = c.value(7), replacement = c.value(10);
  const std::int32_t unit = unit_of_type(c.operand(13)), collation = c.operand(14);
  if (c.is_null(source) || c.is_null(search) || c.is_null(replacement)) return c.null_result(result, unit);
  const auto n = c.length(source);
  if (!n) return;
  const auto m = c.length(search);
  if (!m) return;
  const auto r = c.length(replacement);
  if (!r) return;
  // Assembled aside: the result may be the source itself.
  std::vector<std::uint8_t> text;
  const std::int64_t room = static_cast<std::int64_t>(result.maximum()) * unit;
  auto append = [&](std::int32_t at, std::int32_t characters) {
    text.insert(text.end(), c.bytes() + at, c.bytes() + at + static_cast<std::ptrdiff_t>(characters) * unit);
    if (static_cast<std::int64_t>(text.size()) <= room) return true;
    c.fail(err::string_truncated);
    return false;
  };
  std::int32_t consumed = 0;
  while (*m > 0 && consumed < *n) {
    const std::int32_t from = character_at(source, consumed + 1, unit);
    const Match found = find(c, from, *n - consumed, search.offset + 1, *m, unit, collation);
    if (found.position < 0) return c.collation_failure(found.position, collation);
    if (found.position == 0 || found.length < 1) break;
    if (!append(from, found.position - 1) || !append(replacement.offset + 1, *r)) return;
    consumed += found.position - 1 + found.length;
  }
  if (!append(character_at(source, consumed + 1, unit), *n - consumed)) return;
  place_result(c, result, text, unit, true);
}

TAVIK_API void datrx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  constexpr std::int32_t leading = 1, trailing = 2, both = 3;
  const std::int32_t mode = c.operand(1), collation = c.operand(9);
  const Value character = c.value(2), value = c.value(5);
  const std::int32_t unit = unit_of_type(c.operand(8));
  if (c.is_null(character) || c.is_null(value)) return c.null_result(value, unit);
  const auto trim_length = c.length(character);
  if (!trim_length) return;
  if (*trim_length != 1) return c.fail(err_trim_length);
  if (mode < leading || mode > both) return c.fail(err_bad_function);
  const auto n = c.length(value);
  if (!n) return;
  const std::int32_t at = value.offset + 1, trim = character.offset + 1;
  const std::int32_t first = differing(c, at, *n, trim, unit, collation, true);
  if (first < 0) return c.collation_failure(first, collation);
  std::int32_t start = 0, end = *n;  // the kept characters, 0-based, end exclusive
  if (first == 0) {
    end = 0;  // every character is the trim character
  } else {
    if (mode != trailing) start = first - 1;
    if (mode != leading) {
      const std::int32_t last = differing(c, at, *n, trim, unit, collation, false);
      if (last < 0) return c.collation_failure(last, collation);
      end = last;
    }
  }
  const std::int32_t kept = end - start;
  if (!move_characters(c, value, at + start * unit, kept, unit)) return;
  if (c.set_length(value, kept)) c.next();
}

TAVIK_API void daulx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const std::int32_t function = c.operand(1);
  const Value value = c.value(2);
  const std::int32_t unit = unit_of_type(c.operand(5));
  constexpr std::int32_t complement = 1, upper = 2, lower = 3, nchar_upper = 4, nchar_lower = 5;
  if (function == complement) {
    constexpr std::uint8_t all_bits = 0xFF;
    mdrxor_c(c.bytes(), value.offset, value.maximum() * unit + 1, &all_bits, 0);
    return c.next();
  }
  const std::int32_t last_function = unit == char_unit ? lower : nchar_lower;
  if (function < upper || function > last_function) return c.fail(err_bad_function);
  if (c.is_null(value)) return c.next();
  const auto n = c.length(value);
  if (!n) return;
  const std::int32_t mode = function == upper || function == nchar_upper ? 1 : 2;
  std::int32_t length = *n;
  const std::int32_t status = unit == char_unit ? charfold_c(c.bytes(), value.offset + 1, value.maximum(), &length, mode)
                                                : ncharfold_c(c.bytes(), value.offset + 1, value.maximum(), &length, mode);
  if (status < 0) return c.fail(err::nchar_band + status);
  if (status == 1) {
    if (c.set_length(value, value.maximum())) c.warn(err::warning_truncated);
    return;
  }
  if (length != *n && !c.set_length(value, length)) return;
  c.next();
}

TAVIK_API void daapx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const Call c(instruction, data_area, pc);
  const Value first = c.value(1), second = c.value(4);
  const std::int32_t unit = unit_of_type(c.operand(7));
  if (c.is_null(first)) return c.next();
  if (c.is_null(second)) return c.null_result(first, unit);
  const auto n1 = c.length(first);
  if (!n1) return;
  const auto n2 = c.length(second);
  if (!n2) return;
  const std::int32_t total = *n1 + *n2;
  if (total > longest_result / unit) return c.fail(err_too_long);
  // A varying first value is the result, and what does not fit its maximum is never
  // written. A fixed first value (APC's) grows into the room behind it that the code
  // generator sizes for the second value's maximum; the program check holds that room
  // inside the data area.
  const bool fixed = first.length_field() == -1;
  const std::int32_t room[2] = {fixed ? first.maximum() + std::max(second.maximum(), 0) : first.maximum(), -1};
  if (total > room[0]) return c.fail(err::string_truncated);
  std::int32_t length = total;
  if (unit == char_unit) {
    std::memmove(c.bytes() + first.offset + 1 + *n1, c.bytes() + second.offset + 1, static_cast<std::size_t>(*n2));
  } else {
    length = ncharconcat_c(c.bytes(), first.offset + 1, *n1, c.bytes(), second.offset + 1, *n2);
    if (length < 0) return c.fail(err::bad_decimal);
  }
  if (unit == nchar_unit || fixed) c.pad({first.offset, room}, length, unit);
  if (c.set_length(first, length)) c.next();
}
