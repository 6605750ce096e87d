/*
 * Generates what an OPEN or FETCH needs for a cursor over a query or a called procedure, and the
 * row arithmetic of a scrolling FETCH. The first such statement registers the query or routine; an
 * OPEN also fills its own call descriptor and copies the input values into a parameter block. The
 * cursor's access record carries the statement and the block from one OPEN or FETCH to the next,
 * with 0 meaning not done yet. The scroll routine leaves two jumps open and records their operand
 * positions in the CCB.
 */
#include "psm/spics3.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/call_status_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spcal3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/sprsr3.h"
#include "psm/spsas3.h"
#include "psm/spsem3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t ics_orientation_kind = 8;  // attribute of a FETCH node
constexpr std::int32_t ics_value_role = 17;       // the ABSOLUTE or RELATIVE value
constexpr std::int32_t ics_row_number_bytes = 7;
constexpr std::int32_t ics_row_precision = 10;
constexpr std::int32_t ics_in_mode = 1;

// Once the shared status is nonzero, emit, land and reserve do nothing, so a run of instructions
// can be written without a test after each and checked once at its end.
struct IcsGen {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t* program;

  bool failed() const { return *status != 0; }
  void fail(std::string_view text) const {
    internal_error(text);
    *status = status_internal;
  }
  std::int32_t here() const { return rd(pool, ccb, emit::next_position); }
  // Emits and answers the instruction's position.
  std::int32_t emit(std::int32_t opcode, std::initializer_list<std::int32_t> operands) const {
    if (failed()) return 0;
    const std::int32_t at = here();
    std::array<std::int32_t, 14> words{};
    std::size_t i = 0;
    for (const std::int32_t v : operands) words[i++] = v;
    spgci3_c(status, pool, ccb, program, opcode, words.data());
    return at;
  }
  // Lands the branch operand (operand number `operand`, 1-based) of the instruction at
  // `at` here.
  void land(std::int32_t at, std::int32_t operand) const {
    // The distance counts from the start of the branching instruction, not from its operand: a
    // jump at 100 landed at 112 gets 12 in word 101.
    if (!failed()) wr(pool, *program, at + operand, here() - at);
  }
  std::int32_t reserve(std::int32_t bytes, std::int32_t mode) const {
    std::int32_t result = 0;
    if (!failed()) spall3_c(status, pool, ccb, program, &result, bytes, emit::data_area, mode);
    return result;
  }
};

bool ics_storage(const IcsGen& g, std::int32_t s) {
  if (rd(g.pool, s, storage_word::size) == 0) spass3_c(g.status, g.pool, g.ccb, g.program, s, 0);
  return !g.failed();
}

// The input values of a cursor's query: the symbols its node reads.
std::vector<std::int32_t> ics_inputs(MemPool* pool, std::int32_t node) {
  std::vector<std::int32_t> out;
  // The list order fixes the layout of the parameter block; a symbol read twice is listed twice
  // and gets two slots.
  for (std::int32_t a = rd(pool, node, node::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::reference && rd(pool, a, attribute::role) == reference_value) {
      out.push_back(rd(pool, a, attribute::symbol));
    }
  }
  return out;
}

// The parameter symbols of a routine, in declaration order.
std::vector<std::int32_t> ics_parameters(MemPool* pool, std::int32_t routine) {
  std::vector<std::int32_t> out;
  for (std::int32_t a = rd(pool, routine, symbol::attributes); a != 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = rd(pool, a, attribute::symbol);
    if (rd(pool, s, symbol::type) == symbol_type::parameter) out.push_back(s);
  }
  return out;
}

// The call descriptor of an OPEN: the cursor's block, of the kind its fetches have, without
// lists. The run-time finds the cursor's statement through it when it opens the cursor, also
// when the routine never fetches from it. The earlier passes count one for each OPEN.
void ics_open_descriptor(const IcsGen& g, std::int32_t kind) {
  // The CCB word read here is the position of the next free descriptor; it moves on by one
  // descriptor at the end, so successive OPENs fill successive ones.
  const std::int32_t p = rd(g.pool, g.ccb, called::call_status_area);
  if (p <= 0) return g.fail("SPICS3: No call descriptor for the OPEN");
  const std::int32_t cursor = rd(g.pool, g.ccb, cursor_code::current_cursor);
  // The cursor's storage offset is in bytes and the descriptor takes words, hence the division by
  // 4.
  const std::array<std::pair<std::int32_t, std::int32_t>, 6> words{{
      {exec::csd::type, kind},
      {exec::csd::csdstg, rd(g.pool, cursor, storage_word::offset) / 4},
      {exec::csd::input_chain, -1},
      {exec::csd::output_chain, -1},
      {exec::csd::compound_id, rd(g.pool, cursor, symbol::block)},
      {exec::csd::where_current, -1},
  }};
  for (const auto& [word, value] : words) wr(g.pool, *g.program, p + word, value);
  wr(g.pool, g.ccb, called::call_status_area, p + exec::csd::words);
}

}  // namespace

std::int32_t cursor_descriptor_kind(MemPool* pool, std::int32_t access, bool procedure) {
  namespace csd = exec::csd;
  const bool scrolls = rd(pool, access, access_word::scroll) == 1;
  // Without hold a procedure's cursor gets the same kind as a query's; the flag matters just for
  // the holdable kinds below.
  if (rd(pool, access, access_word::hold) == 0) return scrolls ? csd::type_cursor_2 : csd::type_cursor;
  if (procedure) return scrolls ? csd::type_scroll_call_with_hold : csd::type_call_with_hold;
  return scrolls ? csd::type_scroll_with_hold : csd::type_cursor_with_hold;
}

// Answers a byte offset: word index 25 becomes 100. On failure it answers 0 with *status set.
std::int32_t word_constant(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                           std::int32_t value) {
  std::int32_t word = 0;
  spall3_c(status, pool, ccb, program, &word, 4, emit::data_area, emit::words_mode);
  if (*status != 0) return 0;
  wr(pool, rd(pool, ccb, emit::data), word, value);
  return 4 * word;
}

std::int32_t sqlstate_constant(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                               std::string_view state) {
  // SEE takes the condition's code from the word as it is: the SQLSTATE's integer form, as a
  // SIGNAL has it, never its text.
  std::array<std::int32_t, 2> packed_status{-1, 0};
  std::int32_t packed = 0;
  std::array<char, 6> text{};
  // A state that is not five characters long skips the conversion, which leaves the initial -1 in
  // place and ends in the internal error below. The sixth character stays 0 and terminates the
  // text.
  if (state.size() == text.size() - 1) {
    state.copy(text.data(), state.size());
    lrsqlstateint2_c(packed_status.data(), &packed, text.data(), 0);
  }
  if (packed_status[0] != 0) {
    *status = status_internal;
    return 0;
  }
  std::int32_t word = 0;
  spall3_c(status, pool, ccb, program, &word, 4, emit::data_area, emit::words_mode);
  if (*status != 0) return 0;
  wr(pool, rd(pool, ccb, emit::data), word, packed);
  // A word index, unlike the byte offset of word_constant, because SEE addresses this operand by
  // word.
  return word;
}

void spics3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t query) {
  *status = 0;
  const IcsGen g{status, pool, ccb, program};
  if (rd(pool, ccb, cursor_code::current_cursor) == 0) return g.fail("SPICS3: No current cursor");
  const std::int32_t access = rd(pool, ccb, ccb::latest_cursor);
  std::int32_t q = rd(pool, access, access_word::statement);
  const bool cached = q != 0;
  if (!cached) spgpa3_c(pool, query, attribute::sql_statement, &q);
  if (q == 0) return g.fail("SPICS3: No statement for the cursor");
  const std::int32_t invoker = rd(pool, ccb, ccb::cursor_statement);
  // The first OPEN or FETCH generated registers the statement, at its own call descriptor:
  // the run-time attaches it there, and an OPEN needs it even when no FETCH follows.
  if ((invoker == 147 || invoker == 148) && !cached) {
    wr(pool, access, access_word::statement, q);
    spcal3_c(status, pool, ccb, q, 0, rd(pool, access, access_word::scroll), rd(pool, query, node::kind));
    if (g.failed()) return;
  }
  if (invoker == 147) {
    ics_open_descriptor(g, cursor_descriptor_kind(pool, access, false));
    if (g.failed()) return;
  }
  const bool has_inputs = rd(pool, q, embedded::inputs) > 0;
  const std::vector<std::int32_t> inputs = has_inputs ? ics_inputs(pool, query) : std::vector<std::int32_t>{};
  for (const std::int32_t s : inputs) {
    if (!ics_storage(g, s)) return;
  }
  // 0 is undecided, -1 is a cursor without inputs, and another value is the block's byte offset.
  // The -1 is written first and replaced when there are inputs, so a later OPEN or FETCH of this
  // cursor does not reserve again.
  if (rd(pool, access, access_word::parameters) == 0) {
    wr(pool, access, access_word::parameters, -1);
    if (has_inputs) {
      std::int32_t total = 0;
      for (const std::int32_t s : inputs) total += rd(pool, s, storage_word::size);
      const std::int32_t at = g.reserve(total, emit::bytes_mode);
      if (g.failed()) return;
      wr(pool, access, access_word::parameters, at);
    }
  }
  // A FETCH generates no copy, so changes to the variables after the OPEN do not reach the block.
  // Inputs of 7 and 12 bytes in a block at 200 go to 200 and 207.
  if (invoker == 147 && has_inputs) {
    std::int32_t at = rd(pool, access, access_word::parameters);
    for (const std::int32_t s : inputs) {
      const std::int32_t size = rd(pool, s, storage_word::size);
      g.emit(exec::op::mvb, {at, rd(pool, s, storage_word::offset), size});
      at += size;
    }
  }
}

// Counterpart of spics3_c for a cursor over a CALL. The arguments are the top entries of the
// operand stack; a completed OPEN pops them, while a FETCH leaves them there.
void spicr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
              std::int32_t procedure) {
  *status = 0;
  const IcsGen g{status, pool, ccb, program};
  const std::int32_t access = rd(pool, ccb, ccb::latest_cursor);
  std::int32_t q = rd(pool, access, access_word::statement);
  const bool cached = q != 0;
  if (!cached) spgpa3_c(pool, procedure, attribute::reference, &q);
  const std::int32_t routine = rd(pool, q, attribute::symbol);
  std::int32_t description = 0;
  if (routine != 0) spgsa3_c(pool, routine, attribute::routine, &description);
  if (q == 0 || description == 0) return g.fail("SPICR3: No routine for the cursor");
  // The check refuses a SCROLL cursor over the CALL; a routine stored without it reaches
  // this generation with one, which ends with the check's status rather than rows read
  // from the wrong position.
  if (rd(pool, access, access_word::scroll) == 1) {
    *status = status_not_scrollable;
    return;
  }
  const std::int32_t invoker = rd(pool, ccb, ccb::cursor_statement);
  if ((invoker == 147 || invoker == 148) && !cached) {
    spcal3_c(status, pool, ccb, routine, description, rd(pool, access, access_word::scroll), rd(pool, procedure, node::kind));
    if (g.failed()) return;
    wr(pool, access, access_word::statement, q);
  }
  if (invoker == 147) {
    ics_open_descriptor(g, cursor_descriptor_kind(pool, access, true));
    if (g.failed()) return;
  }
  // The number of arguments on the stack. With none there is no block to reserve and nothing to
  // copy or pop.
  const std::int32_t m = rd(pool, description, 6);
  if (m <= 0) return;
  const std::vector<std::int32_t> parameters = ics_parameters(pool, routine);
  if (rd(pool, access, access_word::parameters) == 0) {
    std::int32_t total = 0;
    for (const std::int32_t p : parameters) {
      std::int32_t mode = 0;
      spgsa3_c(pool, p, attribute::parameter_mode, &mode);
      if (mode != 0 && rd(pool, mode, attribute::value) != ics_in_mode) {
        return g.fail("SPICR3: Unexpected out paramaters");
      }
      wr(pool, p, storage_word::size, spgsd3_c(pool, p));
      total += rd(pool, p, storage_word::size);
    }
    const std::int32_t at = g.reserve(total, emit::bytes_mode);
    if (g.failed()) return;
    wr(pool, access, access_word::parameters, at);
  }
  if (invoker != 147) return;
  std::int32_t at = rd(pool, access, access_word::parameters);
  // Done again at each OPEN, because the offsets live in the routine's own parameter symbols,
  // which cursors over the same routine share while their blocks differ.
  for (const std::int32_t p : parameters) {
    wr(pool, p, storage_word::offset, at);
    at += rd(pool, p, storage_word::size);
  }
  const std::int32_t stack = ccb + ccb::operand_stack;
  std::size_t i = 0;
  // The stack is read relative to its top: with m = 3 the offsets are -2, -1 and 0, so the first
  // parameter meets the deepest argument.
  for (std::int32_t k = m; k >= 1 && i < parameters.size(); --k, ++i) {
    const std::int32_t reference = sprop3_c(pool, stack, 1 - k);
    const std::int32_t argument = reference == 0 ? 0 : rd(pool, reference, attribute::symbol);
    if (argument == 0) return g.fail("SPICR3: Missing argument");
    spmtm3_c(status, pool, ccb, program, parameters[i], argument);
    if (g.failed()) return;
  }
  // Popped after the loop, since a pop inside it would shift the top that the offsets count from.
  for (std::int32_t k = 0; k < m; ++k) sppop3_c(pool, stack);
}

// Generates the computation of the wanted row into a 7-byte number placed at *offset. At run time
// that number is null when the row counts from the end and the end has not been reached. w is the
// word index of the cursor's work area.
void spspp3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t fetch,
              std::int32_t w, std::int32_t* offset, std::int32_t* length) {
  *status = 0;
  *offset = 0;
  *length = ics_row_number_bytes;
  const IcsGen g{status, pool, ccb, program};
  std::int32_t orientation_attribute = 0;
  spgpa3_c(pool, fetch, ics_orientation_kind, &orientation_attribute);
  const std::int32_t orientation = orientation_attribute == 0 ? 1 : rd(pool, orientation_attribute, attribute::value);
  wr(pool, ccb, cursor_code::orientation, orientation);
  if (orientation < 1 || orientation > 6) return g.fail("SPSPP3: Unexpected scroll type");

  const std::int32_t r = g.reserve(ics_row_number_bytes, emit::bytes_mode);
  const std::int32_t l0 = word_constant(status, pool, ccb, program, 0);
  const std::int32_t l1 = word_constant(status, pool, ccb, program, 1);
  const std::int32_t d = sqlstate_constant(status, pool, ccb, program, "02000");
  std::int32_t n0 = 0, n0p = 0;
  spasy3_c(status, pool, ccb, program, reinterpret_cast<const std::uint8_t*>("0"), 0, 1,
           symbol_type::integer_literal, &n0, &n0p);
  if (g.failed()) return;
  *offset = r;
  constexpr std::int32_t p = ics_row_precision;
  // CIN takes a word index while CBT and MVB take byte offsets, so `ended` is scaled here and
  // `current` where MVB stores it. With w = 50 the three are 52, 212 and 54.
  const std::int32_t current = w + 2, ended = 4 * (w + 3), produced = w + 4;
  std::int32_t v = 0, vp = 0;
  if (orientation == 5 || orientation == 6) {
    std::int32_t reference = 0;
    spsymbolref3_c(pool, rd(pool, fetch, node::attributes), ics_value_role, &reference);
    v = rd(pool, reference, attribute::symbol);
    std::int32_t type = 0;
    if (v != 0) spgsa3_c(pool, v, attribute::data_type, &type);
    if (v == 0 || type == 0) return g.fail("SPSPP3: No row number value");
    if (!ics_storage(g, v)) return;
    vp = rd(pool, type, attribute::type_length);
    v = rd(pool, v, storage_word::offset);
  }
  switch (orientation) {
    case 1:
      g.emit(exec::op::cin, {r, p, current});
      g.emit(exec::op::siv, {r, p});
      break;
    case 2:
      g.emit(exec::op::cin, {r, p, current});
      g.emit(exec::op::sdv, {r, p});
      break;
    case 3:
      g.emit(exec::op::szv, {r, p});
      g.emit(exec::op::siv, {r, p});
      break;
    case 4:
      // The last row is known once the end was reached. The literal distances count words with the
      // opcode: 12 passes CBT (6), CIN (4) and JMP (2) to reach SNV, and 5 passes JMP (2) and SNV
      // (3). An instruction inserted here changes them.
      g.emit(exec::op::cbt, {1, ended, l0, 4, 12});
      g.emit(exec::op::cin, {r, p, produced});
      g.emit(exec::op::jmp, {5});
      g.emit(exec::op::snv, {r, ics_row_number_bytes});
      break;
    case 5: {
      // A value of 0 or more is taken as it is. A negative one counts from the end and branches 14
      // words, past CNT (7), MVN (5) and JMP (2), to the test for the end.
      g.emit(exec::op::cnt, {5, v, vp, n0, n0p, 14});
      g.emit(exec::op::mvn, {r, p, v, vp});
      const std::int32_t to_end_1 = g.emit(exec::op::jmp, {0});
      const std::int32_t to_null = g.emit(exec::op::cbt, {1, ended, l0, 4, 0});
      g.emit(exec::op::cin, {r, p, produced});
      // With 10 rows produced, -1 gives 10 - 1 + 1 = 10, the last row, and -11 gives 0, before the
      // first.
      g.emit(exec::op::add, {2, r, p, v, vp});
      g.emit(exec::op::siv, {r, p});
      const std::int32_t to_end_2 = g.emit(exec::op::cnt, {4, r, p, n0, n0p, 0});
      // Counting back past row 1 puts the current row at 0. The jump of 9 passes itself (2), SNV
      // (3) and MVB (4).
      g.emit(exec::op::mvb, {4 * current, l0, 4});
      g.emit(exec::op::jmp, {9});
      g.land(to_null, 5);
      // With the end not reached the number stays null and word w + 5 is set to 1, which
      // orientation 4 does not do for its own null.
      g.emit(exec::op::snv, {r, ics_row_number_bytes});
      g.emit(exec::op::mvb, {4 * (w + 5), l1, 4});
      g.land(to_end_1, 1);
      g.land(to_end_2, 6);
      break;
    }
    default:
      g.emit(exec::op::cin, {r, p, current});
      g.emit(exec::op::add, {2, r, p, v, vp});
      break;
  }
  // The check of the row number: below 1, or past the rows once they are all known, it finds
  // no row and leaves the cursor where it is. The words are signed and little-endian, so the
  // numbers are compared as numbers, not byte by byte.
  const std::int32_t count = g.reserve(ics_row_number_bytes, emit::bytes_mode);
  const std::int32_t to_fetch_1 = g.emit(exec::op::tvt, {1, r, 0});
  const std::int32_t positive = g.emit(exec::op::cnt, {4, r, p, n0, n0p, 0});
  g.emit(exec::op::see, {0, d});
  const std::int32_t first = g.emit(exec::op::jmp, {0});
  g.land(positive, 6);
  // While the end is not reached, a number above `produced` may still turn out to exist, so it
  // goes to the fetch instead of being refused.
  const std::int32_t to_fetch_2 = g.emit(exec::op::cbt, {1, ended, l0, 4, 0});
  g.emit(exec::op::cin, {count, p, produced});
  // With 10 rows in total, row 10 goes on to the fetch and row 11 ends in the 02000 condition.
  const std::int32_t within = g.emit(exec::op::cnt, {3, r, p, count, p, 0});
  g.emit(exec::op::see, {0, d});
  const std::int32_t second = g.emit(exec::op::jmp, {0});
  g.land(within, 6);
  g.land(to_fetch_1, 3);
  g.land(to_fetch_2, 5);
  if (g.failed()) return;
  // Both no-row jumps still hold 0. The recorded position is that of the operand, one word after
  // the opcode from which the distance counts.
  wr(pool, ccb, cursor_code::first_open_jump, first + 1);
  wr(pool, ccb, cursor_code::second_open_jump, second + 1);
}

}  // namespace tavik::psm
