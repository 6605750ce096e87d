// Set functions and grouping: the begin, handle and end instructions of COUNT, SUM, AVG, MIN
// and MAX over fixed values (SF*), varying values (SV*) and strings under a collation (SBX,
// SHX, SEX), and the group change AGH of grouped queries.
//
// The count of non-NULL rows is an internal decimal number that SIV advances; SUM and AVG
// accumulate internal decimal numbers, MIN and MAX keep a value in its byte-comparable
// stored form (or, under a collation, compare by characters). AGH keeps the current group's
// key in one of two save areas of its group buffer (row_access_layout.h); a finished group
// goes into the groups kept in memory (group_memory.h) or through the row access layer.
#include <algorithm>
#include <cstring>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_support.h"
#include "exec/da2/group_memory.h"
#include "exec/da2/handlers.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/row_access_layer.h"
#include "exec/da2/run.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "types/decimal/decimal_arith.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/numeric_status.h"

namespace tavik::exec {
namespace {

using fn::Desc;
using fn::number;

// The kind operand.
constexpr std::int32_t kind_max = 1, kind_min = 2, kind_sum = 3, kind_avg = 4, kind_count = 5;
constexpr std::uint8_t max_start = 0x00, min_start = 0xFF;
constexpr std::int32_t char_type = 1, nchar_bytes = 3;
constexpr std::int32_t result_less = 2, result_equal = 3, result_greater = 4;

bool is_zero_count(const std::uint8_t* bytes, const std::int32_t* ins) {
  const Desc count = number(ins[2], ins[3]);
  return mdrtsx(bytes, count.data()) == cmp_equal;
}

void fill(std::uint8_t* bytes, std::int32_t at, std::int32_t n, std::uint8_t value) {
  if (n > 0) std::memset(bytes + at, value, static_cast<std::size_t>(n));
}

// A length field marked NULL (none when its offset is -1).
void null_length_field(std::uint8_t* bytes, std::int32_t at, std::int32_t maximum) {
  if (at != -1) fn::set_null_number(bytes, at, dgvpr1_c(maximum));
}

// Begin: the accumulator of `n` bytes (MIN, MAX) or the number (SUM, AVG), then the count.
// A varying accumulator's length field becomes NULL for MIN and MAX.
void begin(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t n,
           std::int32_t length_field, std::int32_t maximum) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t kind = ins[1], acc = ins[4];
  std::int32_t status = 0;
  if (kind == kind_max || kind == kind_min) {
    fill(bytes, acc, n, kind == kind_max ? max_start : min_start);
    null_length_field(bytes, length_field, maximum);
  } else if (kind == kind_sum || kind == kind_avg) {
    const Desc a = number(acc, ins[5]);
    mdrszx(&status, bytes, a.data());
  }
  if (status == 0) {
    const Desc count = number(ins[2], ins[3]);
    mdrszx(&status, bytes, count.data());
  }
  fn::continue_unless_below(ins, data_area, pc, status, 0, err::decimal_band);
}

// Whether MAX or MIN takes a value whose compare with the accumulator gave r.
bool takes(std::int32_t kind, std::int32_t r) {
  return (kind == kind_max && r == result_less) || (kind == kind_min && r == result_greater);
}

// End: NULL for an empty set, the average, or the count moved into the result.
void end(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t length_field) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t kind = ins[1];
  const Desc count = number(ins[2], ins[3]);
  const Desc result = number(ins[4], ins[5]);
  std::int32_t status = 0;
  if (kind == kind_count) {
    mdrmvx(&status, bytes, result.data(), bytes, count.data());
  } else if (is_zero_count(bytes, ins)) {
    if (kind == kind_sum || kind == kind_avg) {
      fn::set_null_number(bytes, result[0], result[1]);
    } else {
      bytes[result[0]] = indicator_null;
      null_length_field(bytes, length_field, result[1]);
    }
  } else if (kind == kind_avg) {
    mdrari_c(&status, bytes, result.data(), bytes, count.data(), dec_divide, dec_loss_silent);
  }
  fn::continue_unless_below(ins, data_area, pc, status, 0, err::decimal_band);
}

// --- AGH -------------------------------------------------------------------------------------
std::uint8_t* save_area(std::int32_t* buffer, std::int32_t position) {
  return reinterpret_cast<std::uint8_t*>(buffer + group_buffer::save_areas) + position;
}

// The words of the group buffer named by AGH's slot up to the groups kept in memory (the
// words AGB made it with), 0 when the slot names no record.
std::int32_t buffer_words(const std::int32_t* data_area, const std::int32_t* ins) {
  const std::int32_t p = data_area[ins[1] - 1];
  const std::int32_t words = dbdyn2 != nullptr ? sql_pool_record_words(dbdyn2, p) : 0;
  if (words <= group_buffer::memory_base) return words;
  return std::clamp(pool_record(p)[group_buffer::memory_base], 0, words);
}

// Whether the save areas of a key of n bytes fit the buffer's words: AGB sized it for the
// key length it saw, and a later AGB may name a table of longer keys (second_area in 64
// bits).
bool key_fits(std::int32_t words, std::int32_t n) {
  const std::int64_t end = 4 * group_buffer::save_areas + 4 * (std::int64_t{n} / 4) + 4 + n;
  return end <= 4 * std::int64_t{words};
}

// The group change of AGH over a group buffer of `words` words (0: no buffer). `data_bytes`
// bounds the TDA's record in the data area (below 0: unknown, and no group is kept in memory).
void change_group(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* session,
                  std::intptr_t thread, std::int32_t words, std::int64_t data_bytes) {
  namespace gm = group_memory;
  if (words == 0) return daerr2_c(ins, data_area, pc, err::invalid_program);
  std::int32_t& slot = data_area[ins[1] - 1];
  std::int32_t* buffer = pool_record(slot);
  const std::int32_t t = buffer[group_buffer::tda];
  std::int32_t* tda = data_area + tda::word_of(t, 0);
  // The save areas hold the key: its length is a data-area word.
  const std::int32_t n = std::max(tda[tda::key_length], 0);
  if (!key_fits(words, n)) return daerr2_c(ins, data_area, pc, err::invalid_program);
  const auto length = static_cast<std::size_t>(n);
  auto* record = reinterpret_cast<std::uint8_t*>(tda + tda::key_area);
  if (buffer[group_buffer::pending] == group_buffer::opened) {
    buffer[group_buffer::pending] = group_buffer::waiting;
    buffer[group_buffer::current_area] = 0;
    std::memcpy(save_area(buffer, 0), record, length);
    gm::choose(buffer, tda, data_bytes);
    if (gm::kept(buffer)) gm::add(slot, record);
    return fn::next(ins, pc);
  }
  // Kept groups are equal exactly when their keys' bytes are; their key length is the one
  // the entries were made with.
  const bool kept = gm::kept(buffer);
  if (kept && n != buffer[group_buffer::memory_key_length])
    return daerr2_c(ins, data_area, pc, err::invalid_program);
  const std::int32_t current = buffer[group_buffer::current_area];
  if (kept) {
    if (std::memcmp(record, save_area(buffer, current), length) == 0) {
      *pc += ins[2];
      return;
    }
  } else {
    const std::int32_t r = dkctk1(tda + tda::status, save_area(buffer, current));
    if (r < 0) return daerr2_c(ins, data_area, pc, r + err::kernel_band);
    if (r == result_equal) {
      *pc += ins[2];
      return;
    }
  }
  // A new key: the finished group goes out (into memory or the work table), the new row
  // becomes the current group.
  const std::int32_t other = current == 0 ? group_buffer::second_area(n) : 0;
  std::memcpy(save_area(buffer, other), record, length);
  const std::int32_t finished = kept ? buffer[group_buffer::memory_current] : 0;
  if (finished == 0) {
    std::memcpy(record, save_area(buffer, current), length);
    if (const std::int32_t s = gm::write_group(buffer, tda, session, thread); s != 0) {
      return daerr2_c(ins, data_area, pc, s > 0 ? err::primary_key_violation : s);
    }
    std::memcpy(record, save_area(buffer, other), length);
  }
  buffer[group_buffer::current_area] = other;
  if (kept) {
    buffer[group_buffer::memory_current] = gm::change(buffer, finished, record);
    if (buffer[group_buffer::memory_current] != 0) {
      *pc += ins[2];
      return;
    }
  }
  if (buffer[group_buffer::mode] == group_buffer::write_load) return fn::next(ins, pc);
  // An earlier group of the same key continues in update mode.
  const RowAccessLayer& du = row_access_layer();
  tda[tda::scan_start] = tda::scan_keyed;
  std::int32_t entry = 0;
  du.dustc1_c(tda, t, thread, &entry);
  if (const std::int32_t s = tda[tda::status]; s < 0) return daerr2_c(ins, data_area, pc, s);
  tda[tda::status] = 2;
  du.dugnr1_c(tda, session, entry);
  const std::int32_t s = tda[tda::status];
  if (s < 0) return daerr2_c(ins, data_area, pc, s);
  if (s == 0) {
    buffer[group_buffer::mode] = group_buffer::write_update;
    *pc += ins[2];
    return;
  }
  buffer[group_buffer::mode] = group_buffer::write_insert;
  // A group of a key the work table has not got is kept in memory while there is room.
  if (kept) gm::add(slot, record);
  fn::next(ins, pc);
}

// AGH's TDA and the key it saves lie in the data area (a refused buffer is the change's to
// report).
bool group_key_inside(const Run& run, const std::int32_t* ins, std::int32_t words) {
  if (words == 0) return true;
  const std::int32_t t = pool_record(run.words[ins[1] - 1])[group_buffer::tda];
  if (!inside(run, 4 * (std::int64_t{t} - 1), 4 * tda::header_words)) return false;
  const std::int32_t n = std::max(run.words[tda::word_of(t, tda::key_length)], 0);
  return inside(run, 4 * std::int64_t{tda::word_of(t, tda::key_area)}, n);
}

}  // namespace

// The buffer's words are read once for the check and the change.
void run_group_change(Run& run, const std::int32_t* ins, std::int32_t* pc) {
  const std::int32_t words = buffer_words(run.words, ins);
  if (!group_key_inside(run, ins, words)) return daerr2_c(ins, run.words, pc, err::invalid_program);
  change_group(ins, run.words, pc, run.session, run.thread, words, run.program.storage().data_bytes);
}

}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

// --- Begin ---------------------------------------------------------------------------------------
TAVIK_API void dasfb2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  begin(ins, data_area, pc, ins[5], -1, 0);
}
TAVIK_API void dasvb2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  begin(ins, data_area, pc, ins[5] + 1, ins[6], ins[5]);
}
TAVIK_API void dasbx2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  const std::int32_t size = ins[7] == char_type ? 1 : nchar_bytes;
  begin(ins, data_area, pc, ins[5] * size + 1, ins[6], ins[5]);
}

// --- Handle --------------------------------------------------------------------------------------
TAVIK_API void dasfh2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t kind = ins[1], acc = ins[4], value = ins[6];
  if (bytes[value] == indicator_null) return fn::next(ins, pc);
  std::int32_t status = 0;
  if (kind == kind_max || kind == kind_min) {
    // Over the accumulator's length, never past the value.
    const std::int32_t n = std::min(ins[5], ins[7]);
    if (takes(kind, result_equal + mdrclbf_c(bytes + acc, bytes + value, n))) {
      std::memmove(bytes + acc, bytes + value, static_cast<std::size_t>(std::max(n, 0)));
    }
  } else if (kind == kind_sum || kind == kind_avg) {
    // A running sum's step mostly keeps its exponent: taken in place, as mdrari_c's addition
    // would take it first, without its dispatch.
    if (dec_add_in_place(bytes + acc, ins[5], bytes + value, ins[7])) return fn::next(ins, pc);
    const Desc a = number(acc, ins[5]);
    const Desc v = number(value, ins[7]);
    mdrari_c(&status, bytes, a.data(), bytes, v.data(), dec_add, dec_loss_silent);
  }
  fn::continue_unless_below(ins, data_area, pc, status, 0, err::decimal_band);
}

TAVIK_API void dasvh2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t kind = ins[1], acc = ins[4], acc_field = ins[6], value = ins[7];
  const std::int32_t n = std::min(ins[8], ins[5]) + 1;  // the value with its indicator byte
  const std::int32_t value_field = ins[9];
  if (bytes[value] == indicator_null || (kind != kind_max && kind != kind_min)) return fn::next(ins, pc);
  if (takes(kind, result_equal + mdrclbf_c(bytes + acc, bytes + value, n))) {
    std::memmove(bytes + acc, bytes + value, static_cast<std::size_t>(std::max(n, 0)));
    // The value's length goes with it (read and stored, so that maxima of different digits
    // still fit their fields).
    const std::int32_t value_desc[2] = {ins[8], value_field};
    const std::int32_t acc_desc[2] = {ins[5], acc_field};
    const std::int32_t length = dagcl1(data_area, value_desc);
    if (length < 0) return daerr2_c(ins, data_area, pc, length);
    if (const std::int32_t s = dascl1_c(data_area, acc_desc, std::min(length, ins[5])); s != 0) {
      return daerr2_c(ins, data_area, pc, s);
    }
  }
  fn::next(ins, pc);
}

TAVIK_API void dashx2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  std::uint8_t* bytes = fn::bytes_of(data_area);
  const std::int32_t kind = ins[1], acc = ins[4], value = ins[7], collation = ins[11];
  if (bytes[value] == indicator_null || kind == kind_count) return fn::next(ins, pc);
  const bool is_char = ins[10] == char_type;
  const std::int32_t size = is_char ? 1 : nchar_bytes;
  const std::int32_t acc_desc[3] = {acc, ins[5], ins[6]};
  const std::int32_t value_desc[3] = {value, ins[8], ins[9]};
  std::int32_t r = kind == kind_max ? result_less : result_greater;
  if (!is_zero_count(bytes, ins)) {
    r = dacmpx1_c(data_area, acc_desc, value_desc, is_char ? char_type : nchar_bytes, collation);
    if (r < 0) return danotfoundcollation2_c(r, collation, data_area, ins, pc);
  }
  if (takes(kind, r)) {
    const std::int32_t n = dagcl1(data_area, value_desc + 1);
    if (n < 0) return daerr2_c(ins, data_area, pc, n);
    const std::uint8_t zero = 0;
    mdrmvc_c(bytes, acc, ins[5] * size + 1, bytes, value, n * size + 1, &zero);
    if (const std::int32_t s = dascl1_c(data_area, acc_desc + 1, std::min(n, ins[5])); s != 0) {
      return daerr2_c(ins, data_area, pc, s);
    }
  }
  fn::next(ins, pc);
}

// --- End -----------------------------------------------------------------------------------------
TAVIK_API void dasfe2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) { end(ins, data_area, pc, -1); }
TAVIK_API void dasve2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  end(ins, data_area, pc, ins[6]);
}
TAVIK_API void dasex2(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc) {
  end(ins, data_area, pc, ins[6]);
}

// --- Group change --------------------------------------------------------------------------------
TAVIK_API void daagh2_c(const std::int32_t* ins, std::int32_t* data_area, std::int32_t* pc, std::int32_t* session,
                        std::intptr_t thread) {
  change_group(ins, data_area, pc, session, thread, buffer_words(data_area, ins), -1);
}
