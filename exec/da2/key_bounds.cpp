// Search conditions and key bounds of index scans: the compare-and-record instructions
// (SBF/SBT bytes, SNF/SNT decimals, SPF/SPT varying binary values, SXF/SXT strings under a
// collation), the varying binary compares CPF/CPT, the reposition SKP and the scan starts
// ISN and ISP, the compares of key-range programs CC2/CN2 and the start key RP2 built
// from their outcomes.
//
// A failing condition records in the key bound record (key_bound_layout.h) how far the
// scan may skip: its bound kind comes from the relation and the compare result through the
// tables of dscsp2, and a new bound replaces the recorded one only when it is at least as
// strong (state priorities of dscsp2). SKP builds the key to skip to from the strongest
// bound in the TDA's key buffer and lets the kernel's key fill complete it. A descending
// key column is stored with every byte complemented; the handlers complement it back for
// the compare and restore it afterwards.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_support.h"
#include "exec/da2/handlers.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/key_bound_layout.h"
#include "exec/da2/like_programs.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/run.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"

namespace tavik::exec {
namespace {

namespace kb = key_bound;

constexpr std::int32_t result_null = 1, result_equal = 3;
constexpr std::int32_t char_kind = 1, nchar_bytes = 3;
// The text format of the NCHAR move in a reposition.
constexpr std::int32_t nchar_move_format = 3;

// The forms of the compare-and-record instructions.
enum class Form : std::uint8_t { bytes, decimal, varying, collated };

// One value operand: byte offset, maximum (or length minus 1, or precision), length field.
struct Value {
  std::int32_t offset, maximum, length_field;
};

// A decoded search condition.
struct Condition {
  Form form;
  std::int32_t relation;
  Value column, search;
  std::int32_t column_bytes;  // the column with its indicator byte
  std::int32_t char_size = 1, collation = 0;
  std::int32_t branch, bound;  // the branch offset and the bound record's word index
};

Condition decode(const std::int32_t* ins, Form form) {
  switch (form) {
    case Form::bytes:  // SBF, SBT
      return {form, ins[1], {ins[2], ins[4] - 1, -1}, {ins[3], ins[4] - 1, -1}, ins[4], 1, 0, ins[5], ins[6]};
    case Form::decimal:  // SNF, SNT
      return {form, ins[1], {ins[2], ins[3], -1}, {ins[4], ins[5], -1},
              valid_precision(ins[3]) ? stored_length(ins[3]) : 0, 1, 0, ins[6], ins[7]};
    case Form::varying: {  // SPF, SPT; CPF and CPT have no bound record
      const bool bound = instruction_info(ins[0]).length > 9;
      return {form, ins[1], {ins[2], ins[3], ins[4]}, {ins[5], ins[6], ins[7]}, ins[3] + 1, 1, 0, ins[8],
              bound ? ins[9] : 0};
    }
    case Form::collated: {  // SXF, SXT
      const std::int32_t size = ins[6] == char_kind ? 1 : nchar_bytes;
      return {form, ins[1], {ins[2], ins[3], -1}, {ins[4], ins[5], -1}, ins[3] * size + 1, size, ins[7], ins[8], ins[9]};
    }
  }
  return {};
}

bool descending(std::int32_t relation) { return relation < 0; }

// Complements the stored column of a descending key (its length field too).
void complement_column(std::uint8_t* bytes, const Condition& c) {
  auto flip = [bytes](std::int32_t at, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(~bytes[at + i]);
  };
  flip(c.column.offset, c.column_bytes);
  if (c.column.length_field != -1) flip(c.column.length_field, stored_length(dgvpr1_c(c.column.maximum)));
}

// Compare result 1..4 of two values of a condition's form, or a negative status.
template <Form form>
std::int32_t compare_as(const std::int32_t* data_area, const Condition& c, const Value& a, const Value& b) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_area);
  if constexpr (form == Form::bytes) {
    return result_equal + mdrclbf_c(bytes + a.offset, bytes + b.offset, c.column_bytes);
  } else if constexpr (form == Form::decimal) {
    if (!valid_precision(a.maximum) || !valid_precision(b.maximum)) return err::bad_decimal;
    return compare_stored(bytes + a.offset, a.maximum, bytes + b.offset, b.maximum);
  } else {
    const std::int32_t da[3] = {a.offset, a.maximum, a.length_field};
    const std::int32_t db[3] = {b.offset, b.maximum, b.length_field};
    if constexpr (form == Form::varying) return dacmpvarbin1(da, db, data_area);
    return dacmpx1_c(data_area, da, db, c.char_size == 1 ? char_kind : nchar_bytes, c.collation);
  }
}

std::int32_t compare(const std::int32_t* data_area, const Condition& c, const Value& a, const Value& b) {
  switch (c.form) {
    case Form::bytes:
      return compare_as<Form::bytes>(data_area, c, a, b);
    case Form::decimal:
      return compare_as<Form::decimal>(data_area, c, a, b);
    case Form::varying:
      return compare_as<Form::varying>(data_area, c, a, b);
    case Form::collated:
      return compare_as<Form::collated>(data_area, c, a, b);
  }
  return err::bad_decimal;
}

// Stops the program after a failed compare: the collation exit for a collated compare.
void compare_failed(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, const Condition& c,
                    std::int32_t status) {
  if (c.form == Form::collated) return danotfoundcollation2_c(status, c.collation, data_area, ins, pc);
  daerr2_c(ins, data_area, pc, status);
}

std::int32_t priority(std::int32_t state) {
  if (state < 1 || state > sp::bound_states) return -1;
  return dscsp2[static_cast<std::size_t>(sp::state_priorities + state - 1)];
}
std::int32_t fill_mode(std::int32_t state) {
  if (state < 1 || state > sp::bound_states) return 0;
  return dscsp2[static_cast<std::size_t>(sp::fill_modes + state - 1)];
}

// The reposition case of the forms, and the step that moves a reposition state to it.
constexpr std::int32_t reposition_case = 3;
std::int32_t form_step(const Condition& c) {
  switch (c.form) {
    case Form::bytes: return 0;
    case Form::decimal: return kb::decimal_step;
    case Form::varying: return kb::varying_step;
    case Form::collated: return c.char_size == 1 ? 0 : kb::nchar_step;
  }
  return 0;
}
// Whether a recorded state is a reposition of the condition's form (the varying form has
// no comparison of its search values).
bool same_form_reposition(const Condition& c, std::int32_t state) {
  const std::int32_t p = priority(state);
  switch (c.form) {
    case Form::bytes: return p == reposition_case;
    case Form::decimal: return p == reposition_case + kb::decimal_step;
    case Form::collated: return p == reposition_case || p == reposition_case + kb::nchar_step;
    case Form::varying: return false;
  }
  return false;
}

enum class Decision : std::uint8_t { keep, replace, by_threshold };

// Two repositions on one column: the new search value against the recorded one, and the
// sum of that result and the side word decide.
std::int32_t decide_repositions(const std::int32_t* data_area, const Condition& c, const std::int32_t* rec,
                                std::int32_t n, Decision& decision) {
  const Value recorded = {rec[kb::search], rec[kb::search_maximum], rec[kb::search_length_field]};
  std::int32_t r = compare(data_area, c, c.search, recorded);
  if (r < 0) return r;
  if (descending(c.relation)) r = 6 - r;
  switch (r + rec[kb::side]) {
    case 2: case 8: decision = Decision::keep; break;
    case 3: decision = n == kb::reposition_past ? Decision::keep : Decision::replace; break;
    case 7: decision = n == kb::reposition_char ? Decision::keep : Decision::replace; break;
    case 4: case 6: decision = Decision::replace; break;
    default: return err::bad_decimal;
  }
  return 0;
}

// Records bound kind k of a failed condition; 0 or a negative status.
std::int32_t record_bound(std::int32_t* data_area, const Condition& c, std::int32_t k) {
  std::int32_t* rec = data_area + kb::word_of(c.bound, 0);
  const std::int32_t s = rec[kb::state];
  std::int32_t n = k + rec[kb::side];
  std::int32_t threshold = 0;
  Decision decision = Decision::by_threshold;
  if (s != kb::none) {
    const std::int32_t recorded_column = rec[kb::column];
    if (c.column.offset < recorded_column) {
      // Only a bound that no row can pass (states 11 and 15) yields to an earlier column.
      if (priority(s) != priority(kb::no_row)) return 0;
    } else if (c.column.offset == recorded_column) {
      threshold = priority(s);
      if (priority(n) == reposition_case && same_form_reposition(c, s)) {
        if (const std::int32_t e = decide_repositions(data_area, c, rec, n, decision); e != 0) return e;
        if (decision == Decision::keep) return 0;
      }
    } else if (k == kb::no_row) {
      return 0;
    }
  }
  if (priority(n) == reposition_case) n += form_step(c);
  if (decision != Decision::replace && priority(n) < threshold) return 0;
  rec[kb::state] = n;
  rec[kb::column] = c.column.offset;
  rec[kb::column_maximum] = c.column.maximum;
  rec[kb::column_length_field] = c.column.length_field;
  rec[kb::search] = c.search.offset;
  rec[kb::search_maximum] = c.search.maximum;
  rec[kb::search_length_field] = c.search.length_field;
  rec[kb::column_bytes] = c.column_bytes;
  rec[kb::relation] = c.relation;
  return 0;
}

// The compare-and-record instructions; `branch_when_holds` tells the T forms. One instance a
// form: they run for every row a scan reads, and the form's decoding and compare then take
// no switch.
template <Form form>
void search_condition(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc,
                      bool branch_when_holds, bool records = true) {
  const Condition c = decode(ins, form);
  const std::int32_t row = std::abs(c.relation);
  if (row < 1 || row > sp::relations) return daerr2_c(ins, data_area, pc, err::bad_decimal);
  std::uint8_t* bytes = fn::bytes_of(data_area);
  if (descending(c.relation)) complement_column(bytes, c);
  const std::int32_t r = compare_as<form>(data_area, c, c.column, c.search);
  if (descending(c.relation)) complement_column(bytes, c);
  if (r < result_null) return compare_failed(ins, data_area, pc, c, r);
  const std::int32_t table = descending(c.relation) ? sp::descending_bound_kinds : sp::ascending_bound_kinds;
  std::int32_t k = dscsp2[static_cast<std::size_t>(sp::cell(table, sp::compare_results, row, r))];
  if (r == result_null && bytes[c.search.offset] == indicator_null) k = kb::no_row;
  if (k != 0 && records) {
    if (const std::int32_t e = record_bound(data_area, c, k); e != 0) return compare_failed(ins, data_area, pc, c, e);
  }
  const bool holds = k == 0;
  if (holds == branch_when_holds) {
    *pc += c.branch;
  } else {
    fn::next(ins, pc);
  }
}

// --- CC2 and CN2 ------------------------------------------------------------------------------
constexpr std::int32_t outcome_codes_with_search = 11;  // codes 11 and 12: substring search
constexpr std::int32_t outcome_codes_with_pattern = 13;  // codes 13 and 14: a national pattern
constexpr std::int32_t cc2_when_zero = 6, cc2_otherwise = 7;
constexpr std::int32_t null_pattern = -1;
constexpr std::int32_t pattern_index_bytes = 4;

// The outcome-table column of a compare: 1..3 (less, equal, greater; found or matched, not),
// 4 value NULL, 5 constant NULL, 6 both; or a negative status.
struct KeyRangeCompare {
  const std::int32_t* ins;
  std::uint8_t* bytes;
  std::int32_t value, constant;  // byte offsets in the data area
  bool numeric;
};

std::int32_t compare_column(const KeyRangeCompare& k) {
  const std::int32_t code = std::abs(k.ins[1]);
  const bool down = descending(k.ins[1]);
  std::uint8_t* value_indicator = k.bytes + k.value;
  std::uint8_t* constant_indicator = k.bytes + k.constant;
  // A stored descending key has its indicator complemented: it reads as present only for
  // the duration of the test.
  // A pattern's constant is its pool index, which has no indicator byte.
  const bool pattern_compare = !k.numeric && code >= outcome_codes_with_pattern;
  std::int32_t pattern = 0;
  if (pattern_compare) std::memcpy(&pattern, k.bytes + k.constant, sizeof pattern);
  auto flip = [&] {
    if (!down) return;
    *value_indicator = static_cast<std::uint8_t>(~*value_indicator);
    if (!pattern_compare) *constant_indicator = static_cast<std::uint8_t>(~*constant_indicator);
  };
  flip();
  const bool constant_null = pattern_compare ? pattern == null_pattern : *constant_indicator == indicator_null;
  const bool value_null = *value_indicator == indicator_null;
  std::int32_t column = 0;
  if (constant_null || value_null) {
    column = constant_null && value_null ? 6 : constant_null ? 5 : 4;
  } else if (k.numeric) {
    flip();  // the numbers compare with their stored first bytes
    column = 2 + mdrclbf_c(k.bytes + k.value, k.bytes + k.constant, stored_length(k.ins[4]));
    return column;
  } else if (code < outcome_codes_with_search) {
    column = mdrcmc_c(k.bytes, k.value, k.ins[5], k.bytes, k.constant, k.ins[4]) - 1;
  } else if (code < outcome_codes_with_pattern) {
    std::int32_t at = 0;
    mdrsmc_c(k.bytes, k.value + 1, k.ins[5], k.bytes, k.constant + 1, k.ins[4], &at);
    column = at > 0 ? 1 : 2;
  } else {
    const std::int32_t* program = pool_record(pattern);
    const std::int32_t r = program == nullptr ? -1 : dapmxu1_c(program, k.bytes, k.value + 1, k.ins[5], 0);
    column = r < 1 ? err::bad_decimal : r;
  }
  flip();
  return column;
}

void key_range_compare(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* outcome,
                       bool numeric) {
  const std::int32_t code = std::abs(ins[1]);
  if (code < 1 || code > sp::outcome_codes) return daerr2_c(ins, data_area, pc, err::bad_decimal);
  if (numeric && (ins[4] != ins[5] || !valid_precision(ins[4]))) return daerr2_c(ins, data_area, pc, err::bad_decimal);
  // The load-time check holds the constant to its length plus 1 bytes, which must hold a
  // pattern's pool index.
  if (!numeric && code >= outcome_codes_with_pattern && ins[4] + 1 < pattern_index_bytes) {
    return daerr2_c(ins, data_area, pc, err::bad_decimal);
  }
  const std::int32_t constant = 4 * (data_area[constant_area_word] - 1) + ins[3];
  const std::int32_t column = compare_column({ins, fn::bytes_of(data_area), ins[2], constant, numeric});
  if (column < 1) return daerr2_c(ins, data_area, pc, column);
  std::int32_t word = dscsp2[static_cast<std::size_t>(sp::cell(sp::outcome_table, sp::outcome_columns, code, column))];
  if (descending(ins[1]) && column > 3) word = -word;
  *outcome = word;
  *pc += ins[word == 0 ? cc2_when_zero : cc2_otherwise];
}

// --- RP2 -----------------------------------------------------------------------------------
// RP2 builds a start key at the key column of its first embedded entry from the compares of
// its chain that failed (a negative outcome left by an earlier run of the entry).
constexpr std::int32_t rp2_chain_head = 1, rp2_tda = 2, rp2_target_bytes = 5, rp2_end = 7;
constexpr std::int32_t entry_code = 1, entry_value = 2, entry_constant = 3, entry_constant_length = 4,
                       entry_value_length = 5, entry_next = 7, entry_outcome = 8;
constexpr std::int32_t code_null_decides = 2, code_length_checked = 3, first_past_code = 5;
constexpr std::uint8_t high_fill = 0xFF, low_fill = 0x00;
constexpr std::int32_t start_at_key = 1, start_open = -2;

// Walks the chain; `outcome_of` reads an entry's stored outcome.
//
// The target starts filled with 255 bytes, which no constant can exceed; read literally,
// "copy a constant when it is greater than the target" would then never copy anything and
// RP2 would always start from the end. The fill therefore stands for "no bound yet": the
// first contributing constant is copied, and each later one only when it is greater, so
// the key starts at the strongest lower bound. A chain where nothing contributes leaves
// the 255 fill and the open result -2.
//
// Relation code 2 contributes only when its value is present: a NULL value offers no
// constant to start from. The first entry's value lies under the target, so its indicator
// is read before the fill. The fill after a copied constant follows the winning entry:
// codes below 5 start at the constant (zero bytes, result 1), codes from 5 on past it
// (255 bytes, result -2); a constant that does not win changes neither key nor result.
template <class OutcomeOf>
void start_key_from_chain(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, OutcomeOf outcome_of) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t* first = ins + ins[rp2_chain_head];
  const std::int32_t target = first[entry_value];
  const std::int32_t target_bytes = std::max(ins[rp2_target_bytes], 0);
  const std::uint8_t first_indicator = bytes[target];
  std::memset(bytes + target, high_fill, static_cast<std::size_t>(target_bytes));
  const std::int32_t constants = 4 * (data_area[constant_area_word] - 1);
  bool bound = false;
  std::int32_t result = start_open;
  for (const std::int32_t* e = first;; e += e[entry_next]) {
    const std::int32_t code = std::abs(e[entry_code]);
    const bool numeric = e[0] == op::cn2;
    bool contributes = outcome_of(e) < 0;
    if (contributes && code == code_null_decides) {
      std::uint8_t indicator = e[entry_value] == target ? first_indicator : bytes[e[entry_value]];
      if (descending(e[entry_code])) indicator = static_cast<std::uint8_t>(~indicator);
      contributes = indicator != indicator_null;
    }
    if (contributes && code == code_length_checked && !numeric) {
      contributes = e[entry_constant_length] <= e[entry_value_length];
    }
    if (contributes) {
      const std::int32_t length = numeric ? stored_length(e[entry_constant_length]) : e[entry_constant_length] + 1;
      const std::int32_t n = std::clamp(length, 0, target_bytes);
      const std::uint8_t* constant = bytes + constants + e[entry_constant];
      const auto count = static_cast<std::size_t>(n);
      if (!bound || std::memcmp(constant, bytes + target, count) > 0) {
        std::memcpy(bytes + target, constant, count);
        const bool past = code >= first_past_code;
        std::memset(bytes + target + n, past ? high_fill : low_fill, static_cast<std::size_t>(target_bytes - n));
        result = past ? start_open : start_at_key;
        bound = true;
      }
    }
    if (e[entry_next] <= 0) break;
  }
  data_area[tda::word_of(ins[rp2_tda], tda::status)] = result;
  *pc += ins[rp2_end];
}

// --- SKP -----------------------------------------------------------------------------------
struct Reposition {
  std::int32_t key_length;  // bytes from the start of the key buffer
  std::int32_t tda_status;
  std::int32_t state;
};

// Moves the search value into the key column by the positioning case; 0 or an error.
std::int32_t move_search_value(std::int32_t* data_area, const std::int32_t* rec, std::int32_t key_start,
                               Reposition& out) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t col = rec[kb::column], col_bytes = rec[kb::column_bytes], search = rec[kb::search];
  const std::int32_t side = rec[kb::side];
  const std::uint8_t blank = dscsp2_byte(sp::blank_byte);
  const bool down = descending(rec[kb::relation]);
  const std::int32_t lf = rec[kb::column_length_field];
  const std::int32_t lf_bytes = lf != -1 ? stored_length(dgvpr1_c(rec[kb::column_maximum])) : 0;
  auto flip = [bytes](std::int32_t at, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(~bytes[at + i]);
  };
  bool state_changed = false;
  switch (priority(out.state)) {
    case 3: {  // CHAR
      const std::int32_t search_bytes = rec[kb::search_maximum] + 1;
      if (col_bytes > 0 && search_bytes > col_bytes) {
        if (down) flip(col, col_bytes);
        const bool prefix_equal = std::memcmp(bytes + col, bytes + search, static_cast<std::size_t>(col_bytes)) == 0;
        if (down) flip(col, col_bytes);
        if (prefix_equal) {
          out.state = side != 0 ? kb::reposition_char : kb::reposition_past;
          state_changed = true;
        }
      }
      mdrmvc_c(bytes, col, col_bytes, bytes, search, search_bytes, &blank);
      break;
    }
    case 4: {  // NCHAR
      bytes[col] = bytes[search];
      const std::int32_t s = mdrmnt_c(bytes, col + 1, col_bytes - 1, bytes, search + 1,
                                      rec[kb::search_maximum] * nchar_bytes, nchar_move_format);
      if (s < 0) return err::nchar_band + s;
      break;
    }
    case 5: {  // decimal
      const std::int32_t target[3] = {col, rec[kb::column_maximum], -1};
      const std::int32_t source[3] = {search, rec[kb::search_maximum], -1};
      std::int32_t s = 0;
      mdrmvx(&s, bytes, target, bytes, source);
      if (s < -1) return err::decimal_band + s;
      break;
    }
    case 6: {  // varying
      const std::int32_t search_desc[2] = {rec[kb::search_maximum], rec[kb::search_length_field]};
      const std::int32_t n = dagcl1(data_area, search_desc);
      if (n < 0) return n;
      const std::int32_t kept = std::min(n, rec[kb::column_maximum]);
      mdrmvc_c(bytes, col, col_bytes, bytes, search, kept + 1, &blank);
      const std::int32_t column_desc[2] = {rec[kb::column_maximum], lf};
      if (const std::int32_t s = dascl1_c(data_area, column_desc, kept); s != 0) return s;
      break;
    }
    default:
      break;
  }
  if (down) {
    flip(col, col_bytes);
    if (lf_bytes > 0) flip(lf, lf_bytes);
  }
  out.key_length = col + col_bytes - key_start;
  if (lf_bytes > 0) out.key_length = std::max(out.key_length, lf + lf_bytes - key_start);
  const bool ascending_state = out.state >= kb::first_ascending && out.state <= kb::last_ascending;
  out.tda_status = !state_changed && ((side == kb::reversed_side) != ascending_state) ? 1 : -2;
  return 0;
}

// Starts a scan at the first (ISN) or last (ISP) key.
void scan_start(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, bool last) {
  std::int32_t* tda = data_area + tda::word_of(ins[1], 0);
  tda[tda::status] = last ? kernel::key_fill_high : kernel::key_fill_low;
  tda[tda::block_word_1] = 0;
  dkigr1(tda + tda::kernel_block);
  if (const std::int32_t s = tda[tda::status]; s < 0) return daerr2_c(ins, data_area, pc, s + err::kernel_band);
  std::int32_t* position = data_area + (ins[2] - 1);
  tda[tda::scan_start] = last ? tda::scan_backward : tda::scan_forward;
  position[0] = 0;
  position[1] = last ? 4 : 0;
  tda[tda::status] = 1;
  fn::next(ins, pc);
}

// The places SKP reads and writes by the bound record's positioning case: the column (and
// its length field) and the search value (and its length field) of the case's form.
bool bound_places_inside(const Run& run, const std::int32_t* rec) {
  const std::int32_t reposition = priority(rec[kb::state]);
  if (reposition < reposition_case || reposition > reposition_case + kb::varying_step) return true;
  const std::int64_t col = rec[kb::column], search = rec[kb::search];
  const std::int32_t col_maximum = rec[kb::column_maximum], search_maximum = rec[kb::search_maximum];
  auto field_inside = [&run](std::int32_t at, std::int32_t maximum) {
    return at == -1 || inside(run, at, stored_length(dgvpr1_c(maximum)));
  };
  if (!inside(run, col, rec[kb::column_bytes]) || !field_inside(rec[kb::column_length_field], col_maximum)) {
    return false;
  }
  switch (reposition) {
    case reposition_case:  // CHAR
      return inside(run, search, std::int64_t{search_maximum} + 1);
    case reposition_case + kb::nchar_step:
      return inside(run, search, nchar_bytes * std::int64_t{search_maximum} + 1);
    case reposition_case + kb::decimal_step:  // a bad precision is the move's error
      return !valid_precision(col_maximum) || !valid_precision(search_maximum) ||
             (inside(run, col, stored_length(col_maximum)) && inside(run, search, stored_length(search_maximum)));
    default:  // varying
      return inside(run, search, std::int64_t{search_maximum} + 1) &&
             field_inside(rec[kb::search_length_field], search_maximum);
  }
}

}  // namespace

void key_start_from_chain(const Run& run, const std::int32_t* ins, std::int32_t* pc) {
  start_key_from_chain(ins, run.words, pc, [&run](const std::int32_t* entry) {
    const auto position = static_cast<std::int32_t>(entry - run.code) + 1;
    return run.outcomes.read(run.code, position + entry_outcome);
  });
}

bool key_places_inside(const Run& run, const std::int32_t* ins) {
  const std::int32_t* tda = run.words + tda::word_of(ins[1], 0);
  if (!inside(run, 4 * std::int64_t{tda::word_of(ins[1], tda::key_area)}, tda[tda::key_length])) return false;
  return ins[0] != known_opcode("SKP") || bound_places_inside(run, run.words + kb::word_of(ins[2], 0));
}

}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

// The F forms branch when the condition fails, the T forms when it holds.
TAVIK_API void dasbf2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::bytes>(ins, data_area, pc, false);
}
TAVIK_API void dasbt2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::bytes>(ins, data_area, pc, true);
}
TAVIK_API void dasnf2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::decimal>(ins, data_area, pc, false);
}
TAVIK_API void dasnt2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::decimal>(ins, data_area, pc, true);
}
TAVIK_API void daspf2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::varying>(ins, data_area, pc, false);
}
TAVIK_API void daspt2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::varying>(ins, data_area, pc, true);
}
TAVIK_API void dasxf2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::collated>(ins, data_area, pc, false);
}
TAVIK_API void dasxt2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::collated>(ins, data_area, pc, true);
}
TAVIK_API void dacpf2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::varying>(ins, data_area, pc, false, false);
}
TAVIK_API void dacpt2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  search_condition<Form::varying>(ins, data_area, pc, true, false);
}

TAVIK_API void daskp2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  std::int32_t* rec = data_area + key_bound::word_of(ins[2], 0);
  std::int32_t* tda = data_area + tda::word_of(ins[1], 0);
  const std::int32_t state = rec[key_bound::state];
  if (state == key_bound::none || priority(state) < 1) {
    rec[key_bound::state] = key_bound::none;
    return fn::next(ins, pc);
  }
  const std::int32_t key_start = 4 * tda::word_of(ins[1], tda::key_area);
  Reposition r = {0, -2, state};
  switch (priority(state)) {
    case 1: break;
    case 2: r.key_length = rec[key_bound::column] - key_start; break;
    case 7: r.key_length = rec[key_bound::column] + rec[key_bound::column_bytes] - key_start; break;
    default:
      if (const std::int32_t e = move_search_value(data_area, rec, key_start, r); e != 0) {
        return daerr2_c(ins, data_area, pc, e);
      }
      break;
  }
  rec[key_bound::state] = key_bound::none;
  if (r.key_length < 0 || r.key_length > tda[tda::key_length]) return fn::next(ins, pc);
  const std::int32_t saved = tda[tda::block_word_1];
  tda[tda::block_word_1] = r.key_length;
  tda[tda::status] = fill_mode(r.state);
  dkigr1(tda + tda::kernel_block);
  const std::int32_t s = tda[tda::status];
  tda[tda::block_word_1] = saved;
  if (s < 0) return daerr2_c(ins, data_area, pc, s + err::kernel_band);
  tda[tda::status] = r.tda_status;
  fn::next(ins, pc);
}

TAVIK_API void dacc22(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* outcome) {
  key_range_compare(ins, data_area, pc, outcome, false);
}
TAVIK_API void dacn22(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* outcome) {
  key_range_compare(ins, data_area, pc, outcome, true);
}

// Without a run the stored outcomes are the entries' own words.
TAVIK_API void darp22(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  start_key_from_chain(ins, data_area, pc, [](const std::int32_t* entry) { return entry[entry_outcome]; });
}

TAVIK_API void daisn2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  scan_start(ins, data_area, pc, false);
}
TAVIK_API void daisp2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  scan_start(ins, data_area, pc, true);
}
