// Embedded SQL statements, CALL, cursor statements and RETURN inside a routine. Each SQL
// statement and call runs through a call-storage descriptor of the program: nine words that
// name its work block in the data area and its lists of input and output values. The code
// after CAL reads the outcome bytes the statement machine leaves in the data area and raises
// "no data" or "more than one row" where the statement calls for it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/call_status_layout.h"
#include "psm/ccb_layout.h"
#include "psm/node_code.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spcal3.h"
#include "psm/spexe3.h"
#include "psm/spgce3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/spics3.h"
#include "psm/sprsr3.h"
#include "psm/spsas3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {

namespace {

// Control-block words of the statement code.
constexpr std::int32_t gsq_next_descriptor = called::call_status_area;  // next call-storage descriptor
constexpr std::int32_t gsq_next_entry = 84;                             // next parameter-list slot
constexpr std::int32_t gsq_cursor_tree = 167;  // the cursor's query, walked by the driver after OPEN or FETCH
constexpr std::int32_t gsq_current_cursor = cursor_code::current_cursor;

constexpr std::int32_t gsq_descriptor_words = 9;
constexpr std::int32_t gsq_entry_words = 3;
constexpr std::int32_t gsq_work_block_bytes = 32;
constexpr std::int32_t gsq_trigger_row_bytes = 116;

// Descriptor kinds.
constexpr std::int32_t gsq_single_row = 1;
constexpr std::int32_t gsq_change_or_call = 3;

// Data-area status bytes the statement machine writes after CAL.
constexpr std::int32_t gsq_outcome_byte = 44;  // 2 no row, 3 a row
constexpr std::int32_t gsq_count_byte = 40;    // 0 when a data change touched no row

// Cursor block: words 0..7 the statement machine's, the cursor name from byte 32.
constexpr std::int32_t gsq_cursor_statement_word = 6;
constexpr std::int32_t gsq_cursor_name_byte = 32;
constexpr std::int32_t gsq_access_description = 6;  // attribute kind of a cursor's access description
constexpr std::int32_t gsq_access_statement = 10;
constexpr std::int32_t gsq_diagnostics_cursor_item = 10;  // SDC item: the cursor name

// Program words read by RETURN.
constexpr std::int32_t gsq_program_condition_stack = 17;
constexpr std::int32_t gsq_program_output_list = 14;

constexpr std::int32_t gsq_operand_words = 14;
// The branch operand of CBF and CBT {relation, byte, constant, length, branch}.
constexpr std::int32_t gsq_branch_operand = exec::instruction_info(exec::op::cbf).branch;
static_assert(gsq_branch_operand == exec::instruction_info(exec::op::cbt).branch);

using GsqNode = NodeCode;

// A constant word for the compares of the status words: its byte address and length.
struct GsqConstant {
  std::int32_t offset = 0;
  std::int32_t length = 4;
};

GsqConstant gsq_number(const GsqNode& n, std::int32_t value) {
  GsqConstant c;
  if (n.failed()) return c;
  c.offset = word_constant(n.status, n.pool, n.ccb, n.program, value);
  n.called_failed();
  return c;
}

void gsq_raise(const GsqNode& n, std::string_view state) {
  if (n.failed()) return;
  const std::int32_t word = sqlstate_constant(n.status, n.pool, n.ccb, n.program, state);
  n.called_failed();
  n.emit(exec::op::see, {0, word});
}

// A 32-byte work block in the data area: its word number.
std::int32_t gsq_work_block(const GsqNode& n) {
  std::int32_t word = 0;
  spall3_c(n.status, n.pool, n.ccb, n.program, &word, gsq_work_block_bytes, emit::data_area, emit::words_mode);
  n.called_failed();
  return word;
}

// The next call-storage descriptor with its fixed words; the lists are filled in later.
std::int32_t gsq_descriptor(const GsqNode& n, std::int32_t kind, std::int32_t block, std::int32_t word4,
                            std::int32_t word5) {
  const std::int32_t p = n.get(gsq_next_descriptor);
  n.set_word(p, kind);
  n.set_word(p + 1, block);
  n.set_word(p + 2, -1);
  n.set_word(p + 3, -1);
  n.set_word(p + 4, word4);
  n.set_word(p + 5, word5);
  return p;
}

void gsq_finish_descriptor(const GsqNode& n, std::int32_t p) { n.put(gsq_next_descriptor, p + gsq_descriptor_words); }

// A parameter list taking its entries from the control block's next free slot.
class GsqList {
 public:
  explicit GsqList(const GsqNode& n) : n_(n) {}
  // The slot of the next entry, linked after the previous one.
  std::int32_t next_slot() {
    const std::int32_t q = n_.get(gsq_next_entry);
    if (last_ != 0) n_.set_word(last_, q);
    if (first_ == 0) first_ = q;
    n_.set_word(q, -1);
    n_.set_word(q + 1, 0);
    n_.set_word(q + 2, 0);
    last_ = q;
    n_.put(gsq_next_entry, q + gsq_entry_words);
    return q;
  }
  void add(std::int32_t offset, std::int32_t length) {
    const std::int32_t q = next_slot();
    n_.set_word(q + 1, offset);
    n_.set_word(q + 2, length);
  }
  // The position of the first entry, or -1; the last entry ends the list.
  std::int32_t close() {
    if (last_ == 0) return -1;
    n_.set_word(last_, -1);
    return first_;
  }
  // Entries written by spitm3_c or spctm3_c keep a link of -1 unless more follow.
  std::int32_t reserve_linked() {
    const std::int32_t q = next_slot();
    n_.set_word(q, q + gsq_entry_words);
    return q;
  }
  std::int32_t count() const { return last_ == 0 ? 0 : (last_ - first_) / gsq_entry_words + 1; }

 private:
  const GsqNode& n_;
  std::int32_t first_ = 0;
  std::int32_t last_ = 0;
};

std::int32_t gsq_symbol_type(MemPool* pool, std::int32_t s) { return rd(pool, s, symbol::type); }

// Storage of the symbol, given on first use.
bool gsq_storage(const GsqNode& n, std::int32_t s) {
  if (rd(n.pool, s, storage_word::size) == 0) {
    spass3_c(n.status, n.pool, n.ccb, n.program, s, 0);
    n.called_failed();
  }
  return !n.failed();
}

// The input list of an embedded statement: the trigger's row areas it uses, then the
// routine's variables, parameters and host values it reads. The scan stops at a cursor
// symbol, answered in *cursor.
std::int32_t gsq_input_list(const GsqNode& n, std::int32_t statement, std::int32_t* cursor) {
  GsqList list(n);
  if (rd(n.pool, statement, embedded::old_table) != 0) list.add(n.get(ccb::old_table_used), gsq_trigger_row_bytes);
  if (rd(n.pool, statement, embedded::new_table) != 0) list.add(n.get(ccb::new_table_used), gsq_trigger_row_bytes);
  for (std::int32_t a = rd(n.pool, n.node, node::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = rd(n.pool, a, attribute::symbol);
    const std::int32_t type = gsq_symbol_type(n.pool, s);
    if (type == symbol_type::cursor) {
      if (cursor != nullptr) *cursor = s;
      break;
    }
    if (rd(n.pool, a, attribute::role) != reference_value) continue;
    if (type != symbol_type::parameter && type != symbol_type::variable && type != symbol_type::host_variable) continue;
    if (!gsq_storage(n, s)) return -1;
    list.add(rd(n.pool, s, storage_word::offset), rd(n.pool, s, storage_word::size));
  }
  return list.close();
}

// The scalar values a target stands for: the target itself, or each field of a row, the
// fields given their places in the row's storage one after the other. Empty for a nested
// row or an untyped target.
std::vector<std::int32_t> gsq_leaves(const GsqNode& n, std::int32_t target) {
  std::int32_t type = 0;
  spgsa3_c(n.pool, target, attribute::data_type, &type);
  if (type == 0) return {};
  if (rd(n.pool, type, attribute::type_code) != psm_type::row) {
    if (!gsq_storage(n, target)) return {};
    return {target};
  }
  std::vector<std::int32_t> fields;
  std::int32_t total = 0;
  for (std::int32_t a = rd(n.pool, type, attribute::type_fields); a != 0; a = rd(n.pool, a, attribute::next)) {
    const std::int32_t f = rd(n.pool, a, attribute::symbol);
    std::int32_t field_type = 0;
    spgsa3_c(n.pool, f, attribute::data_type, &field_type);
    if (field_type == 0 || rd(n.pool, field_type, attribute::type_code) == psm_type::row) return {};
    fields.push_back(f);
    total += spgsd2(address(n.pool, field_type, 0));
  }
  if (rd(n.pool, target, storage_word::size) == 0) {
    std::int32_t at = 0;
    spall3_c(n.status, n.pool, n.ccb, n.program, &at, total, emit::data_area, emit::bytes_mode);
    n.called_failed();
    if (n.failed()) return {};
    wr(n.pool, target, storage_word::offset, at);
    wr(n.pool, target, storage_word::size, total);
  }
  std::int32_t at = rd(n.pool, target, storage_word::offset);
  for (const std::int32_t f : fields) {
    std::int32_t field_type = 0;
    spgsa3_c(n.pool, f, attribute::data_type, &field_type);
    const std::int32_t size = spgsd2(address(n.pool, field_type, 0));
    if (rd(n.pool, f, storage_word::size) == 0) {
      wr(n.pool, f, storage_word::offset, at);
      wr(n.pool, f, storage_word::size, size);
    }
    at += size;
  }
  return fields;
}

// The output list of a single-row query: one entry per INTO target, converted from the
// type of the result column it receives.
std::int32_t gsq_output_list(const GsqNode& n, std::int32_t statement, std::string_view mismatch) {
  const std::int32_t described = rd(n.pool, statement, embedded::descriptor);
  const std::int32_t columns = described == 0 ? 0 : rd(n.pool, described, 12);
  const std::int32_t first = described == 0 ? 0 : 9 + rd(n.pool, described, 5);
  const std::int32_t step = described == 0 ? 0 : rd(n.pool, described, 6);
  std::vector<std::int32_t> targets;
  for (std::int32_t a = rd(n.pool, n.node, node::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) == attribute::reference && rd(n.pool, a, attribute::role) == reference_into) {
      const std::vector<std::int32_t> leaves = gsq_leaves(n, rd(n.pool, a, attribute::symbol));
      if (n.failed()) return -1;
      if (leaves.empty()) targets.push_back(0);
      targets.insert(targets.end(), leaves.begin(), leaves.end());
    }
  }
  if (static_cast<std::int32_t>(targets.size()) != columns || std::ranges::find(targets, 0) != targets.end()) {
    n.fail(mismatch);
    return -1;
  }
  GsqList list(n);
  for (std::int32_t i = 0; i < columns; ++i) {
    const std::int32_t at = first + i * step;
    const std::int32_t q = list.reserve_linked();
    if (i + 1 == columns) n.set_word(q, -1);
    spitm3_c(n.status, n.pool, n.ccb, n.program, targets[static_cast<std::size_t>(i)],
             spdtt3_c(std::abs(rd(n.pool, described, at)), 1), rd(n.pool, described, at + 1),
             rd(n.pool, described, at + 2), q);
    n.called_failed();
    if (n.failed()) return -1;
  }
  return list.close();
}

void gsq_pending_moves(const GsqNode& n) {
  if (n.failed()) return;
  spptm3_c(n.status, n.pool, n.ccb, n.program);
  n.called_failed();
}

std::int32_t gsq_statement(const GsqNode& n, std::string_view what) {
  std::int32_t statement = 0;
  spgpa3_c(n.pool, n.node, attribute::sql_statement, &statement);
  if (statement == 0) n.fail(std::string("SPGCE3: ").append(what).append(", no statement record"));
  return statement;
}

// ---- single-row query ------------------------------------------------------------------

void gsq_select_into(const GsqNode& n) {
  const std::int32_t statement = gsq_statement(n, "PTE_DML_SELECT_INTO");
  if (n.failed()) return;
  spcal3_c(n.status, n.pool, n.ccb, statement, 0, 0, n.kind);
  n.called_failed();
  const std::int32_t block = n.failed() ? 0 : gsq_work_block(n);
  if (n.failed()) return;
  const std::int32_t p = gsq_descriptor(n, gsq_single_row, block, -1, -1);
  n.set_word(p + 2, gsq_input_list(n, statement, nullptr));
  if (n.failed()) return;
  n.set_word(p + 3, gsq_output_list(n, statement, "SPGCE3: PTE_DML_SELECT_INTO, out parameter mismatch"));
  const GsqConstant zero = gsq_number(n, 0);
  const GsqConstant one = gsq_number(n, 1);
  const GsqConstant two = gsq_number(n, 2);
  const GsqConstant three = gsq_number(n, 3);
  if (n.failed()) return;
  // The statement is run as a cursor: the first row is taken, then a second is looked for.
  wr(n.pool, n.get(emit::data), block + gsq_cursor_statement_word, 3);
  n.emit(exec::op::opn, {block});
  n.emit(exec::op::cal, {p});
  n.emit(exec::op::cbf, {1, gsq_outcome_byte, two.offset, two.length, n.kind == 137 ? 11 : 8});
  if (n.kind == 137) gsq_raise(n, "02000");
  const std::int32_t jump = n.here();
  n.emit(exec::op::jmp, {0});
  const std::int32_t other_outcome = n.here();
  n.emit(exec::op::cbf, {1, gsq_outcome_byte, three.offset, three.length, 0});
  n.emit(exec::op::cal, {p});
  const std::int32_t one_row = n.here();
  n.emit(exec::op::cbt, {1, gsq_outcome_byte, two.offset, two.length, 0});
  n.emit(exec::op::mvb, {gsq_count_byte, zero.offset, zero.length});
  // The query stands on its second row: it is closed before the condition is raised, as an
  // EXIT handler leaves the statement without coming back to the CLO below, and the next
  // run of the routine would find its cursor still open.
  n.emit(exec::op::clo, {block});
  gsq_raise(n, "21000");
  const std::int32_t past_close = n.here();
  n.emit(exec::op::jmp, {0});
  if (n.failed()) return;
  n.set_word(one_row + gsq_branch_operand, n.here() - one_row);
  n.emit(exec::op::mvb, {gsq_count_byte, one.offset, one.length});
  n.emit(exec::op::mvb, {gsq_outcome_byte, three.offset, three.length});
  if (n.failed()) return;
  n.set_word(other_outcome + gsq_branch_operand, n.here() - other_outcome);
  gsq_pending_moves(n);
  if (n.failed()) return;
  n.set_word(jump + 1, n.here() - jump);
  n.emit(exec::op::clo, {block});
  if (n.failed()) return;
  n.set_word(past_close + 1, n.here() - past_close);
  gsq_finish_descriptor(n, p);
}

bool gsq_cursor_block(const GsqNode& n, std::int32_t cursor);

// ---- data changes ----------------------------------------------------------------------

constexpr std::int32_t gsq_positioned_delete = 144;

void gsq_data_change(const GsqNode& n) {
  const std::int32_t statement = gsq_statement(n, "PTE_DML");
  if (n.failed()) return;
  spcal3_c(n.status, n.pool, n.ccb, statement, 0, 0, n.kind);
  n.called_failed();
  const std::int32_t block = n.failed() ? 0 : gsq_work_block(n);
  if (n.failed()) return;
  const std::int32_t p = gsq_descriptor(n, gsq_change_or_call, block, -1, -1);
  std::int32_t cursor = 0;
  n.set_word(p + 2, gsq_input_list(n, statement, &cursor));
  if (n.failed()) return;
  const bool positioned = n.kind == 143 || n.kind == 144;
  if (positioned) {
    if (cursor == 0) return n.fail("SPGCE3: PTE_DML_X_CURRENT, cursor symbol not found");
    if (!gsq_cursor_block(n, cursor)) return;
  }
  const std::int32_t cursor_block = positioned ? rd(n.pool, cursor, storage_word::offset) / 4 : -1;
  n.set_word(p + 4, cursor_block);
  // The statement machine finds the cursor a positioned change works on in the descriptor's
  // "where current" word: without it the change runs on no row at all and touches nothing.
  n.set_word(p + exec::csd::where_current, cursor_block);
  n.emit(exec::op::cal, {p});
  if (!positioned) {
    const GsqConstant zero = gsq_number(n, 0);
    n.emit(exec::op::cbf, {1, gsq_count_byte, zero.offset, zero.length, 9});
    gsq_raise(n, "02000");
  } else if (n.kind == gsq_positioned_delete) {
    // The deleted row is gone from under the cursor: until the next FETCH a positioned
    // change of the cursor has no row to work on and fails, instead of doing nothing.
    const GsqConstant zero = gsq_number(n, 0);
    n.emit(exec::op::mvb, {4 * cursor_block + 4 * exec::csdstg::rows, zero.offset, zero.length});
  }
  if (!n.failed()) gsq_finish_descriptor(n, p);
}

// ---- cursors ---------------------------------------------------------------------------

// The cursor's block in the data area: 32 bytes for the statement machine, then its name.
// Given on first use: its byte offset in +8, its size in +9.
bool gsq_cursor_block(const GsqNode& n, std::int32_t cursor) {
  if (rd(n.pool, cursor, storage_word::size) != 0) return true;
  const std::int32_t name_length = rd(n.pool, cursor, symbol::name_length);
  std::int32_t word = 0;
  spall3_c(n.status, n.pool, n.ccb, n.program, &word, gsq_cursor_name_byte + name_length, emit::data_area,
           emit::words_mode);
  n.called_failed();
  if (n.failed()) return false;
  wr(n.pool, cursor, storage_word::offset, 4 * word);
  wr(n.pool, cursor, storage_word::size, gsq_cursor_name_byte + name_length);
  auto* bytes = reinterpret_cast<std::uint8_t*>(address(n.pool, n.get(emit::data), 0));
  std::memcpy(bytes + 4 * word + gsq_cursor_name_byte, address(n.pool, cursor, symbol::name),
              static_cast<std::size_t>(name_length));
  return true;
}

std::int32_t gsq_cursor(const GsqNode& n, std::string_view what) {
  std::int32_t reference = 0;
  spsymboltype3_c(n.pool, rd(n.pool, n.node, node::attributes), symbol_type::cursor, &reference);
  const std::int32_t cursor = reference == 0 ? 0 : rd(n.pool, reference, attribute::symbol);
  if (cursor == 0) {
    n.fail(std::string("SPGCE3: ").append(what).append(", cursor symbol not found"));
    return 0;
  }
  if (!gsq_cursor_block(n, cursor)) return 0;
  n.put(gsq_current_cursor, cursor);
  return cursor;
}

// The cursor instruction between the naming and clearing of the cursor for diagnostics.
void gsq_named(const GsqNode& n, std::int32_t cursor, std::int32_t opcode, std::int32_t operand) {
  const std::int32_t offset = rd(n.pool, cursor, storage_word::offset);
  n.emit(exec::op::sdc, {gsq_diagnostics_cursor_item, offset + gsq_cursor_name_byte,
                         rd(n.pool, cursor, symbol::name_length)});
  n.emit(opcode, {operand});
  n.emit(exec::op::sdc, {gsq_diagnostics_cursor_item, 0, 0});
}

// OPEN and FETCH leave the cursor's query to the driver, which walks it next.
bool gsq_hand_query_over(const GsqNode& n, std::int32_t cursor, std::string_view invalid) {
  std::int32_t access = 0;
  spgsa3_c(n.pool, cursor, gsq_access_description, &access);
  if (access == 0) {
    n.fail(invalid);
    return false;
  }
  n.put(ccb::latest_cursor, access);
  std::int32_t tree = 0;
  spgsa3_c(n.pool, cursor, attribute::subtree, &tree);
  n.put(gsq_cursor_tree, tree == 0 ? 0 : rd(n.pool, tree, attribute::value));
  n.put(ccb::cursor_statement, n.kind);
  n.put(ccb::latest_statement, n.node);
  return true;
}

void gsq_open(const GsqNode& n) {
  const std::int32_t cursor = gsq_cursor(n, "PTE_OPEN");
  if (n.failed()) return;
  const std::int32_t block = rd(n.pool, cursor, storage_word::offset) / 4;
  gsq_named(n, cursor, exec::op::opn, block);
  if (n.failed() || !gsq_hand_query_over(n, cursor, "SPGCE3: PTE_OPEN, invalid ACU")) return;
  wr(n.pool, n.get(emit::data), block + gsq_cursor_statement_word,
     rd(n.pool, n.get(ccb::latest_cursor), gsq_access_statement));
}

void gsq_fetch(const GsqNode& n) {
  const std::int32_t cursor = gsq_cursor(n, "PTE_FETCH");
  if (n.failed()) return;
  gsq_hand_query_over(n, cursor, "SPGCE3: PTE_FETCH, invalid ACU");
}

void gsq_close(const GsqNode& n) {
  const std::int32_t cursor = gsq_cursor(n, "PTE_CLOSE");
  if (n.failed()) return;
  gsq_named(n, cursor, exec::op::clo, rd(n.pool, cursor, storage_word::offset) / 4);
}

// ---- calls -----------------------------------------------------------------------------

constexpr std::int32_t gsq_call_reference_role = 8;  // the routine's reference once the call is prepared
constexpr std::int32_t gsq_mode_in = 1, gsq_mode_inout = 2, gsq_mode_out = 3;

struct GsqCall {
  std::int32_t routine = 0;
  std::int32_t description = 0;  // the routine attribute
  std::int32_t inputs = 0;
  std::int32_t outputs = 0;
  std::int32_t arguments = 0;
};

// The routine a call node names, prepared and registered once per call.
bool gsq_prepare_call(const GsqNode& n, GsqCall& c, std::string_view name) {
  std::int32_t reference = 0;
  for (std::int32_t a = rd(n.pool, n.node, node::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t type = gsq_symbol_type(n.pool, rd(n.pool, a, attribute::symbol));
    if (type == symbol_type::procedure || type == symbol_type::function) {
      reference = a;
      break;
    }
  }
  if (reference != 0) {
    c.routine = rd(n.pool, reference, attribute::symbol);
    spgsa3_c(n.pool, c.routine, attribute::routine, &c.description);
  }
  if (c.description == 0) {
    n.fail(std::string("SPGCE3: ").append(name).append(", Invalid ARO"));
    return false;
  }
  spcal3_c(n.status, n.pool, n.ccb, c.routine, c.description, 0, n.kind);
  n.called_failed();
  if (n.failed()) return false;
  wr(n.pool, reference, attribute::role, gsq_call_reference_role);
  c.inputs = rd(n.pool, c.description, 6);
  c.outputs = rd(n.pool, c.description, 5);
  std::int32_t count = 0;
  spgpa3_c(n.pool, n.node, attribute_kind::item_count, &count);
  c.arguments = count == 0 ? 0 : rd(n.pool, count, attribute::value);
  return true;
}

// `count` list slots from the next free one, linked in order; the position of the first or -1.
std::int32_t gsq_slots(const GsqNode& n, std::int32_t count) {
  if (count <= 0) return -1;
  const std::int32_t first = n.get(gsq_next_entry);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t q = first + gsq_entry_words * i;
    n.set_word(q, i + 1 == count ? -1 : q + gsq_entry_words);
    n.set_word(q + 1, 0);
    n.set_word(q + 2, 0);
  }
  n.put(gsq_next_entry, first + gsq_entry_words * count);
  return first;
}

// Matches the pushed arguments with the routine's parameters in order: an IN argument
// fills the next input slot, an OUT one the next output slot, an INOUT one both.
void gsq_bind_arguments(const GsqNode& n, const GsqCall& c, std::int32_t in_first, std::int32_t out_first,
                        std::string_view name, bool outputs_allowed) {
  const std::int32_t stack = n.ccb + ccb::operand_stack;
  std::int32_t i = 0, ins = 0, outs = 0;
  for (std::int32_t a = rd(n.pool, c.routine, symbol::attributes); a != 0 && i < c.arguments;
       a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t parameter = rd(n.pool, a, attribute::symbol);
    const std::int32_t type = gsq_symbol_type(n.pool, parameter);
    if (type != symbol_type::parameter && type != symbol_type::marker && type != symbol_type::host_variable) continue;
    ++i;
    const std::int32_t reference = sprop3_c(n.pool, stack, i - c.arguments);
    const std::int32_t argument = reference == 0 ? 0 : rd(n.pool, reference, attribute::symbol);
    std::int32_t mode_attribute = 0;
    spgsa3_c(n.pool, parameter, attribute::parameter_mode, &mode_attribute);
    const std::int32_t mode = mode_attribute == 0 ? gsq_mode_in : rd(n.pool, mode_attribute, attribute::value);
    std::int32_t declared = 0;
    spgsa3_c(n.pool, parameter, attribute::data_type, &declared);
    // A NULL argument (no symbol) can only be read: an output needs a target.
    if (declared == 0 || (argument == 0 && mode != gsq_mode_in)) {
      return n.fail(std::string("SPGCE3: ").append(name).append(", in-param mismatch"));
    }
    const std::int32_t code = rd(n.pool, declared, attribute::type_code);
    const std::int32_t length = rd(n.pool, declared, attribute::type_length);
    const std::int32_t scale = rd(n.pool, declared, attribute::type_scale);
    if (mode == gsq_mode_in || mode == gsq_mode_inout) {
      if (ins >= c.inputs) return n.fail(std::string("SPGCE3: ").append(name).append(", in-param mismatch"));
      spctm3_c(n.status, n.pool, n.ccb, n.program, argument, 1, code, length, scale,
               in_first + gsq_entry_words * ins++, 0);
      n.called_failed();
      if (n.failed()) return;
    }
    if (mode == gsq_mode_out || mode == gsq_mode_inout) {
      if (!outputs_allowed) return n.fail(std::string("SPGCE3: ").append(name).append(", unexpected out parameter"));
      if (outs >= c.outputs) return n.fail(std::string("SPGCE3: ").append(name).append(", out-param mismatch"));
      spitm3_c(n.status, n.pool, n.ccb, n.program, argument, code, length, scale, out_first + gsq_entry_words * outs++);
      n.called_failed();
      if (n.failed()) return;
    }
  }
}

void gsq_pop_arguments(const GsqNode& n, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) sppop3_c(n.pool, n.ccb + ccb::operand_stack);
}

void gsq_call(const GsqNode& n) {
  GsqCall c;
  if (!gsq_prepare_call(n, c, "PTE_CALL")) return;
  const std::int32_t block = gsq_work_block(n);
  if (n.failed()) return;
  const std::int32_t p = gsq_descriptor(n, gsq_change_or_call, block, 0, -1);
  const std::int32_t in_first = gsq_slots(n, c.inputs);
  const std::int32_t out_first = gsq_slots(n, c.outputs);
  n.set_word(p + 2, in_first);
  n.set_word(p + 3, out_first);
  gsq_bind_arguments(n, c, in_first, out_first, "PTE_CALL", n.get(gsq_cursor_tree) == 0);
  if (n.failed()) return;
  gsq_pop_arguments(n, c.arguments);
  n.emit(exec::op::cal, {p});
  gsq_pending_moves(n);
  if (!n.failed()) gsq_finish_descriptor(n, p);
}

// Storage of `bytes` for a target too small for a call's result: its old block goes to
// the free chain, and the first free block long enough is taken, else new storage. A block
// taken from the free chain is kept on the statement's chain too, so that it returns with
// the statement's other temporaries.
bool gsq_regive_storage(const GsqNode& n, std::int32_t target, std::int32_t bytes) {
  const auto make_block = [&n](std::int32_t offset, std::int32_t length) {
    const std::int32_t block = new_record(n.pool, ccb::temporary_block_words * 4);
    if (block == 0) {
      *n.status = status_out_of_memory;
      return 0;
    }
    wr(n.pool, block, ccb::block_offset, offset);
    wr(n.pool, block, ccb::block_length, length);
    return block;
  };
  if (const std::int32_t old = rd(n.pool, target, storage_word::size); old > 0) {
    const std::int32_t block = make_block(rd(n.pool, target, storage_word::offset), old);
    if (block == 0) return false;
    wr(n.pool, block, 0, n.get(ccb::free_temporaries));
    n.put(ccb::free_temporaries, block);
  }
  std::int32_t before = 0;
  for (std::int32_t b = n.get(ccb::free_temporaries); b != 0; before = b, b = rd(n.pool, b, 0)) {
    if (rd(n.pool, b, ccb::block_length) < bytes) continue;
    if (before == 0) {
      n.put(ccb::free_temporaries, rd(n.pool, b, 0));
    } else {
      wr(n.pool, before, 0, rd(n.pool, b, 0));
    }
    wr(n.pool, target, storage_word::offset, rd(n.pool, b, ccb::block_offset));
    wr(n.pool, target, storage_word::size, rd(n.pool, b, ccb::block_length));
    wr(n.pool, b, 0, n.get(ccb::statement_temporaries));
    n.put(ccb::statement_temporaries, b);
    return true;
  }
  std::int32_t offset = 0;
  spall3_c(n.status, n.pool, n.ccb, n.program, &offset, bytes, emit::data_area, emit::bytes_mode);
  n.called_failed();
  if (n.failed()) return false;
  wr(n.pool, target, storage_word::offset, offset);
  wr(n.pool, target, storage_word::size, bytes);
  return true;
}

// An external routine used as a value: its result lands in the assignment's target, and
// the assignment node that follows emits the CAL.
void gsq_invoke_external(const GsqNode& n) {
  GsqCall c;
  if (!gsq_prepare_call(n, c, "PTE_INVOKE_EXTERNAL")) return;
  // The statement machine keeps the called program's statement in the descriptor's block,
  // as for a CALL: storage of its own, not the words of whatever the data area holds there.
  const std::int32_t block = gsq_work_block(n);
  if (n.failed()) return;
  const std::int32_t p = gsq_descriptor(n, gsq_change_or_call, block, 0, -1);
  const std::int32_t in_first = gsq_slots(n, c.inputs);
  n.set_word(p + 2, in_first);
  // An argument of another type than its parameter's is converted into a temporary, and
  // each instruction emitted clears the node registers: the assignment this call is the
  // value of keeps its target there, so they are carried over the conversions.
  std::array<std::int32_t, std::size(emit::node_work)> registers{};
  for (std::size_t i = 0; i < registers.size(); ++i) registers[i] = n.get(emit::node_work[i]);
  gsq_bind_arguments(n, c, in_first, -1, "PTE_INVOKE_EXTERNAL", false);
  if (n.failed()) return;
  for (std::size_t i = 0; i < registers.size(); ++i) n.put(emit::node_work[i], registers[i]);
  std::int32_t result = 0;
  spgsa3_c(n.pool, c.routine, attribute::data_type, &result);
  const std::int32_t target = n.get(ccb::first_operand);
  std::int32_t target_type = 0;
  spgsa3_c(n.pool, target, attribute::data_type, &target_type);
  if (result == 0 || target == 0 || target_type == 0) return n.fail("SPGCE3: PTE_INVOKE_EXTERNAL, no result target");
  const std::int32_t size = spgsd2(address(n.pool, result, 0));
  if (rd(n.pool, target, storage_word::size) < size && !gsq_regive_storage(n, target, size)) return;
  wr(n.pool, target_type, attribute::type_code, rd(n.pool, result, attribute::type_code));
  wr(n.pool, target_type, attribute::type_length, rd(n.pool, result, attribute::type_length));
  const std::int32_t out = gsq_slots(n, 1);
  n.set_word(out + 1, rd(n.pool, target, storage_word::offset));
  n.set_word(out + 2, size);
  n.set_word(p + 3, out);
  n.put(ccb::pending_marker, 0);
  gsq_pop_arguments(n, c.arguments);
  n.put(ccb::pending_opcode, exec::op::cal);
  n.put(ccb::pending_operation, p);
  gsq_finish_descriptor(n, p);
}

// ---- cursor fetch from a query ---------------------------------------------------------

constexpr std::int32_t gsq_cursor_form_scroll = 1;
constexpr std::int32_t gsq_last = 4;
constexpr std::int32_t gsq_absolute = 5;

// The INTO targets of the statement that invoked the query: one output entry per column.
std::int32_t gsq_fetch_targets(const GsqNode& n, std::int32_t statement) {
  if (rd(n.pool, statement, embedded::outputs) == 0) return -1;
  if (rd(n.pool, statement, embedded::descriptor) == 0) {
    n.fail("SPGCE3: PTE_DML_SELECT, No naming descriptor");
    return -1;
  }
  const GsqNode invoker{n.status, n.pool, n.ccb, n.program, n.get(ccb::latest_statement), n.kind};
  return gsq_output_list(invoker, statement, "SPGCE3: PTE_DML_SELECT, out parameter mismatch");
}

// A scrollable fetch first works out the row number asked for (its code starts the fetch,
// where the outcome tests come back to) and passes it as the fetch's first input.
struct GsqRowNumber {
  std::int32_t start = 0;
  std::int32_t row_number = 0;
  std::int32_t length = 0;
};

// After a scrollable fetch the row number names the row it reached, or the row count when it
// passed the end: either way the rows produced so far reach it. The words are signed and
// little-endian, so the two are compared as numbers.
void gsq_rows_produced(const GsqNode& n, std::int32_t w, const GsqRowNumber& row) {
  std::int32_t count = 0;
  spall3_c(n.status, n.pool, n.ccb, n.program, &count, row.length, emit::data_area, emit::bytes_mode);
  n.called_failed();
  n.emit(exec::op::cin, {count, 10, w + exec::csdstg::rows});
  const std::int32_t within = n.here();
  n.emit(exec::op::cnt, {3, row.row_number, 10, count, 10, 0});
  n.emit(exec::op::cni, {w + exec::csdstg::rows, row.row_number, 10});
  if (!n.failed()) n.set_word(within + exec::instruction_info(exec::op::cnt).branch, n.here() - within);
}

// The CAL of a cursor fetch and the tests of its outcome: "no data" is raised past the end
// of the rows; a scrollable cursor keeps its current row and row count in its block.
void gsq_fetch_outcome(const GsqNode& n, std::int32_t cursor, std::int32_t p, bool scrolls,
                       const GsqRowNumber& row) {
  const std::int32_t w = rd(n.pool, cursor, storage_word::offset) / 4;
  const std::int32_t b = 4 * w;
  const GsqConstant zero = gsq_number(n, 0);
  const GsqConstant one = gsq_number(n, 1);
  const GsqConstant two = gsq_number(n, 2);
  const GsqConstant three = gsq_number(n, 3);
  if (n.failed()) return;
  gsq_named(n, cursor, exec::op::cal, p);
  const std::int32_t orientation = n.get(cursor_code::orientation);
  if (scrolls) gsq_rows_produced(n, w, row);
  if (scrolls && orientation == gsq_last) {
    n.emit(exec::op::mvb, {b + 4 * exec::csdstg::end_of_query, one.offset, one.length});
    n.emit(exec::op::cbt, {1, gsq_outcome_byte, three.offset, three.length, 11});
  } else if (scrolls) {
    n.emit(exec::op::cbt, {1, gsq_outcome_byte, three.offset, three.length, 21});
    n.emit(exec::op::cbt, {5, b + 4 * exec::csdstg::original_stm, one.offset, one.length, 15});
    n.emit(exec::op::mvb, {b + 4 * exec::csdstg::end_of_query, two.offset, two.length});
  } else {
    n.emit(exec::op::cbt, {1, gsq_outcome_byte, one.offset, one.length, 21});
    n.emit(exec::op::cbf, {1, gsq_outcome_byte, two.offset, two.length, 19});
    n.emit(exec::op::mvb, {b + 4 * exec::csdstg::end_of_query, two.offset, two.length});
  }
  gsq_raise(n, "02000");
  const std::int32_t to_end = n.here();
  n.emit(exec::op::jmp, {0});
  if (scrolls) {
    n.emit(exec::op::cni, {w + exec::csdstg::row_position, row.row_number, 10});
    if (orientation == gsq_absolute) {
      const std::int32_t unchanged = n.here();
      n.emit(exec::op::cbt, {1, b + 4 * exec::csdstg::fetch_abs_neg, zero.offset, zero.length, 0});
      n.emit(exec::op::mvb, {b + 4 * exec::csdstg::fetch_abs_neg, zero.offset, zero.length});
      n.emit(exec::op::mvb, {b + 4 * exec::csdstg::end_of_query, one.offset, one.length});
      n.emit(exec::op::jmp, {row.start - n.here()});
      if (!n.failed()) n.set_word(unchanged + 5, n.here() - unchanged);
    }
  } else {
    n.emit(exec::op::mvb, {b + 4 * exec::csdstg::end_of_query, one.offset, one.length});
    // The cursor now stands on a row: a positioned UPDATE or DELETE is let through only
    // while its row count is not 0. The word before it names the cursor's own statement.
    n.emit(exec::op::mvb, {b + 4 * exec::csdstg::rows, one.offset, one.length});
  }
  gsq_pending_moves(n);
  if (n.failed()) return;
  n.set_word(to_end + 1, n.here() - to_end);
  if (scrolls) {
    for (const std::int32_t operand : {n.get(cursor_code::first_open_jump), n.get(cursor_code::second_open_jump)}) {
      if (operand > 0) n.set_word(operand, n.here() - (operand - 1));
    }
  }
}

GsqRowNumber gsq_row_number(const GsqNode& n, bool scrolls, std::int32_t w, GsqList& inputs) {
  GsqRowNumber row;
  if (!scrolls) return row;
  row.start = n.here();
  std::int32_t length = 0;
  spspp3_c(n.status, n.pool, n.ccb, n.program, n.get(ccb::latest_statement), w, &row.row_number, &length);
  n.called_failed();
  row.length = length;
  if (!n.failed()) inputs.add(row.row_number, length);
  return row;
}

void gsq_for_query(const GsqNode& n);

void gsq_cursor_fetch(const GsqNode& n) {
  const std::int32_t invoker = n.get(ccb::cursor_statement);
  if (invoker != 147 && invoker != 148) return gsq_for_query(n);
  const std::int32_t cursor = n.get(gsq_current_cursor);
  if (cursor == 0) return n.fail("SPGCE3: PTE_DML_SELECT, No current cursor");
  spics3_c(n.status, n.pool, n.ccb, n.program, n.node);
  n.called_failed();
  if (n.failed() || invoker == 147) return;
  const std::int32_t access = n.get(ccb::latest_cursor);
  const std::int32_t statement = rd(n.pool, access, access_word::statement);
  const std::int32_t w = rd(n.pool, cursor, storage_word::offset) / 4;
  const bool scrolls = rd(n.pool, access, access_word::scroll) == gsq_cursor_form_scroll;
  const std::int32_t p = gsq_descriptor(n, 0, w, rd(n.pool, cursor, symbol::block), -1);
  GsqList inputs(n);
  const GsqRowNumber row = gsq_row_number(n, scrolls, w, inputs);
  if (n.failed()) return;
  n.set_word(p, cursor_descriptor_kind(n.pool, access, false));
  if (rd(n.pool, statement, embedded::old_table) != 0) inputs.add(n.get(ccb::old_table_used), gsq_trigger_row_bytes);
  if (rd(n.pool, statement, embedded::new_table) != 0) inputs.add(n.get(ccb::new_table_used), gsq_trigger_row_bytes);
  if (rd(n.pool, statement, embedded::inputs) > 0) {
    std::int32_t at = rd(n.pool, access, access_word::parameters);
    for (std::int32_t a = rd(n.pool, n.node, node::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
      if (rd(n.pool, a, attribute::kind) != attribute::reference || rd(n.pool, a, attribute::role) != reference_value) {
        continue;
      }
      const std::int32_t size = rd(n.pool, rd(n.pool, a, attribute::symbol), storage_word::size);
      inputs.add(at, size);
      at += size;
    }
  }
  n.set_word(p + 2, inputs.close());
  n.set_word(p + 3, gsq_fetch_targets(n, statement));
  gsq_fetch_outcome(n, cursor, p, scrolls, row);
  if (!n.failed()) gsq_finish_descriptor(n, p);
}

// ---- result-set procedures -------------------------------------------------------------

constexpr std::int32_t gsq_result_set_form = 16;
constexpr std::int32_t gsq_result_storage = 85;

// The result items of the routine matched with the INTO targets of `into_node`.
std::int32_t gsq_result_targets(const GsqNode& n, std::int32_t routine, std::int32_t into_node) {
  std::vector<std::int32_t> items;
  for (std::int32_t a = rd(n.pool, routine, symbol::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) == attribute::data_type) items.push_back(a);
  }
  std::vector<std::int32_t> targets;
  for (std::int32_t a = rd(n.pool, into_node, node::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) == attribute::reference && rd(n.pool, a, attribute::role) == reference_into) {
      targets.push_back(rd(n.pool, a, attribute::symbol));
    }
  }
  if (targets.size() > items.size()) {
    n.fail("SPGCE3: PTE_RESULT_PROCEDURE, unexpected out parameters");
    return -1;
  }
  if (targets.size() < items.size()) {
    n.fail("SPGCE3: PTE_RESULT_PROCEDURE, out-par mismatch");
    return -1;
  }
  GsqList list(n);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::int32_t q = list.reserve_linked();
    if (i + 1 == items.size()) n.set_word(q, -1);
    spitm3_c(n.status, n.pool, n.ccb, n.program, targets[i], rd(n.pool, items[i], attribute::type_code),
             rd(n.pool, items[i], attribute::type_length), rd(n.pool, items[i], attribute::type_scale), q);
    n.called_failed();
    if (n.failed()) return -1;
  }
  return list.close();
}

// The routine of a result-procedure node with its parameters checked: IN only, as many as
// declared.
bool gsq_result_routine(const GsqNode& n, std::int32_t* routine, std::vector<std::int32_t>* parameters) {
  std::int32_t reference = 0;
  spgpa3_c(n.pool, n.node, attribute::reference, &reference);
  *routine = reference == 0 ? 0 : rd(n.pool, reference, attribute::symbol);
  std::int32_t description = 0;
  if (*routine != 0) spgsa3_c(n.pool, *routine, attribute::routine, &description);
  if (description == 0) {
    n.fail("SPGCE3: PTE_RESULT_PROCEDURE, Invalid ARO");
    return false;
  }
  for (std::int32_t a = rd(n.pool, *routine, symbol::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = rd(n.pool, a, attribute::symbol);
    if (gsq_symbol_type(n.pool, s) != symbol_type::parameter) continue;
    std::int32_t mode = 0;
    spgsa3_c(n.pool, s, attribute::parameter_mode, &mode);
    if (mode != 0 && rd(n.pool, mode, attribute::value) != gsq_mode_in) {
      n.fail("SPGCE3: PTE_RESULT_PROCEDURE, Unexpected out paramaters");
      return false;
    }
    parameters->push_back(s);
  }
  if (static_cast<std::int32_t>(parameters->size()) != rd(n.pool, description, 6)) {
    n.fail("SPGCE3: PTE_RESULT_PROCEDURE, inpar mismatch");
    return false;
  }
  return true;
}

// Leaves the routine with each row the CALL's result-set procedure delivers, until it
// delivers none; `p` is the CALL's descriptor, its lists filled in, and each row is asked for
// again from `start`.
void gsq_result_rows(const GsqNode& n, std::int32_t p, std::int32_t block, std::int32_t start) {
  const GsqConstant two = gsq_number(n, 2);
  if (n.failed()) return;
  n.emit(exec::op::cal, {p});
  n.emit(exec::op::cbf, {1, gsq_outcome_byte, two.offset, two.length, 11});
  gsq_raise(n, "02000");
  const std::int32_t to_end = n.here();
  n.emit(exec::op::jmp, {0});
  gsq_pending_moves(n);
  n.emit(exec::op::exi, {start - n.here()});
  if (n.failed()) return;
  n.set_word(to_end + 1, n.here() - to_end);
  n.emit(exec::op::clo, {block});
  if (!n.failed()) gsq_finish_descriptor(n, p);
}

// A client's CALL of a result-set procedure, which the implicit procedure wraps: the
// arguments go in as a CALL's do, and each row lands in the implicit procedure's own result
// storage (its output list, typed as the callee's result items) and leaves with it.
void gsq_direct_result_call(const GsqNode& n) {
  GsqCall c;
  if (!gsq_prepare_call(n, c, "PTE_RESULT_PROCEDURE")) return;
  const std::int32_t block = n.get(gsq_result_storage);
  const std::int32_t p = gsq_descriptor(n, gsq_single_row, block, -1, -1);
  const std::int32_t in_first = gsq_slots(n, c.inputs);
  n.set_word(p + 2, in_first);
  gsq_bind_arguments(n, c, in_first, -1, "PTE_RESULT_PROCEDURE", false);
  if (n.failed()) return;
  gsq_pop_arguments(n, c.arguments);
  GsqList outputs(n);
  for (std::int32_t e = n.word(gsq_program_output_list); n.word(e) != exec::parameter_entry::end;
       e += exec::parameter_entry::words) {
    outputs.add(n.word(e + exec::parameter_entry::offset), n.word(e + exec::parameter_entry::length));
  }
  n.set_word(p + 3, outputs.close());
  gsq_result_rows(n, p, block, n.here());
}

void gsq_result_procedure(const GsqNode& n) {
  const std::int32_t access = n.get(ccb::latest_cursor);
  if (access == 0) {
    // A CALL of a result-set procedure: each row it delivers leaves this routine.
    if (n.get(ccb::scroll_form) == gsq_result_set_form) {
      return n.fail("SPGCE3: PTE_RESULT_PROCEDURE inside a result set, not generated here");
    }
    if (n.get(ccb::implicit_routine) != 0) return gsq_direct_result_call(n);
    std::int32_t routine = 0;
    std::vector<std::int32_t> parameters;
    if (!gsq_result_routine(n, &routine, &parameters)) return;
    const std::int32_t start = n.here();
    const std::int32_t block = n.get(gsq_result_storage);
    const std::int32_t p = gsq_descriptor(n, gsq_single_row, block, -1, -1);
    n.set_word(p + 3, gsq_result_targets(n, routine, n.get(ccb::latest_statement)));
    if (n.failed()) return;
    return gsq_result_rows(n, p, block, start);
  }
  const std::int32_t cursor = n.get(gsq_current_cursor);
  if (cursor == 0) return n.fail("SPGCE3: PTE_RESULT_PROCEDURE, No current cursor");
  spicr3_c(n.status, n.pool, n.ccb, n.program, n.node);
  n.called_failed();
  if (n.failed() || n.get(ccb::cursor_statement) == 147) return;
  std::int32_t routine = 0;
  std::vector<std::int32_t> parameters;
  if (!gsq_result_routine(n, &routine, &parameters)) return;
  const std::int32_t w = rd(n.pool, cursor, storage_word::offset) / 4;
  const bool scrolls = rd(n.pool, access, access_word::scroll) == gsq_cursor_form_scroll;
  // Kinds 8 and 9 are the held forms, which the run-time refuses to open: a cursor over a
  // result procedure without WITH HOLD is an ordinary one.
  const std::int32_t p = gsq_descriptor(n, cursor_descriptor_kind(n.pool, access, true), w,
                                        rd(n.pool, cursor, symbol::block), -1);
  GsqList inputs(n);
  const GsqRowNumber row = gsq_row_number(n, scrolls, w, inputs);
  if (n.failed()) return;
  for (const std::int32_t s : parameters) inputs.add(rd(n.pool, s, storage_word::offset), rd(n.pool, s, storage_word::size));
  n.set_word(p + 2, inputs.close());
  n.set_word(p + 3, gsq_result_targets(n, routine, n.get(ccb::latest_statement)));
  if (n.failed()) return;
  gsq_fetch_outcome(n, cursor, p, scrolls, row);
  if (n.failed()) return;
  n.put(ccb::latest_cursor, 0);
  gsq_finish_descriptor(n, p);
}

// ---- FOR loops -------------------------------------------------------------------------
//
// The FOR's query opens an implicit cursor before the loop; the loop head fetches the next
// row into the loop variable's fields and leaves the loop when there is none, without
// raising a condition; after the loop's end the cursor is closed. The loops open during
// code generation are chained from the control block.

namespace for_loop {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t descriptor = 1;
inline constexpr std::int32_t block = 2;
inline constexpr std::int32_t exit_branch = 3;  // position of the loop head's branch out
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t ended_branch = 5;  // and of its branch out once the query ended
inline constexpr std::int32_t named = 6;         // 1 when the loop names its cursor
inline constexpr std::int32_t words = 7;
}  // namespace for_loop

void gsq_for_query(const GsqNode& n) {
  const std::int32_t statement = gsq_statement(n, "PTE_DML_SELECT");
  if (n.failed()) return;
  spcal3_c(n.status, n.pool, n.ccb, statement, 0, 0, n.kind);
  n.called_failed();
  if (n.failed()) return;
  // A named cursor of the loop keeps its own block, so that the body can use it.
  std::int32_t reference = 0;
  spsymboltype3_c(n.pool, rd(n.pool, n.node, node::attributes), symbol_type::cursor, &reference);
  const std::int32_t cursor = reference == 0 ? 0 : rd(n.pool, reference, attribute::symbol);
  std::int32_t block = 0;
  if (cursor != 0) {
    if (!gsq_cursor_block(n, cursor)) return;
    block = rd(n.pool, cursor, storage_word::offset) / 4;
  } else {
    block = gsq_work_block(n);
  }
  if (n.failed()) return;
  // The loop's cursor belongs to the compound the FOR stands in: the end of a compound in its
  // body, or of a handler's, must leave it open for the next row.
  const std::int32_t compound = n.get(ccb::compound);
  const std::int32_t p = gsq_descriptor(
      n, gsq_single_row, block, compound == 0 ? -1 : rd(n.pool, compound, compound_attribute::number), -1);
  n.set_word(p + 2, gsq_input_list(n, statement, nullptr));
  if (n.failed()) return;
  const std::int32_t record = new_record(n.pool, 4 * for_loop::words);
  if (record == 0) {
    *n.status = status_out_of_memory;
    return;
  }
  wr(n.pool, record, for_loop::next, n.get(ccb::open_for_loops));
  wr(n.pool, record, for_loop::descriptor, p);
  wr(n.pool, record, for_loop::block, block);
  wr(n.pool, record, for_loop::statement, statement);
  wr(n.pool, record, for_loop::named, cursor != 0 ? 1 : 0);
  n.put(ccb::open_for_loops, record);
  wr(n.pool, n.get(emit::data), block + gsq_cursor_statement_word, 3);
  if (cursor != 0) {
    gsq_named(n, cursor, exec::op::opn, block);
  } else {
    n.emit(exec::op::opn, {block});
  }
  gsq_finish_descriptor(n, p);
}


void gsq_for_fetch(const GsqNode& n) {
  const std::int32_t record = n.get(ccb::open_for_loops);
  std::int32_t reference = 0;
  spsymboltype3_c(n.pool, rd(n.pool, n.node, node::attributes), symbol_type::loop_variable, &reference);
  if (record == 0 || reference == 0) return n.fail("SPGCE3: FOR loop without its query");
  const std::int32_t p = rd(n.pool, record, for_loop::descriptor);
  const std::vector<std::int32_t> fields = gsq_leaves(n, rd(n.pool, reference, attribute::symbol));
  if (n.failed()) return;
  const std::int32_t described = rd(n.pool, rd(n.pool, record, for_loop::statement), embedded::descriptor);
  if (fields.empty() || (described != 0 && rd(n.pool, described, 12) != static_cast<std::int32_t>(fields.size()))) {
    return n.fail("SPGCE3: FOR loop, out parameter mismatch");
  }
  GsqList outputs(n);
  for (const std::int32_t f : fields) outputs.add(rd(n.pool, f, storage_word::offset), rd(n.pool, f, storage_word::size));
  n.set_word(p + 3, outputs.close());
  const GsqConstant one = gsq_number(n, 1);
  const GsqConstant three = gsq_number(n, 3);
  if (n.failed()) return;
  // A row comes when the query stops on it (3) and when it ends with it (1), as a query of one
  // row by its key does. A query that ended is not called again, which would raise NOT FOUND:
  // its end is marked in the cursor block, as a FETCH marks it, and the next turn leaves.
  const std::int32_t ended = 4 * rd(n.pool, record, for_loop::block) + 4 * exec::csdstg::end_of_query;
  wr(n.pool, record, for_loop::ended_branch, n.here());
  n.emit(exec::op::cbt, {1, ended, one.offset, one.length, 0});
  n.emit(exec::op::cal, {p});
  const std::int32_t ended_on_row = n.here();
  n.emit(exec::op::cbt, {1, gsq_outcome_byte, one.offset, one.length, 0});
  wr(n.pool, record, for_loop::exit_branch, n.here());
  n.emit(exec::op::cbf, {1, gsq_outcome_byte, three.offset, three.length, 0});
  const std::int32_t to_body = n.here();
  n.emit(exec::op::jmp, {0});
  if (n.failed()) return;
  n.set_word(ended_on_row + gsq_branch_operand, n.here() - ended_on_row);
  n.emit(exec::op::mvb, {ended, one.offset, one.length});
  if (n.failed()) return;
  n.set_word(to_body + 1, n.here() - to_body);
  if (rd(n.pool, record, for_loop::named) != 0) {
    // The named cursor now stands on a row, as after a FETCH: the body's positioned UPDATE
    // or DELETE of it is let through while the row count is not 0.
    n.emit(exec::op::mvb,
           {4 * rd(n.pool, record, for_loop::block) + 4 * exec::csdstg::rows, one.offset, one.length});
  }
}

void gsq_for_close(const GsqNode& n) {
  const std::int32_t record = n.get(ccb::open_for_loops);
  if (record == 0) return n.fail("SPGCE3: FOR loop end without its query");
  for (const std::int32_t word : {for_loop::exit_branch, for_loop::ended_branch}) {
    const std::int32_t exit = rd(n.pool, record, word);
    if (exit != 0) n.set_word(exit + gsq_branch_operand, n.here() - exit);
  }
  n.emit(exec::op::clo, {rd(n.pool, record, for_loop::block)});
  n.put(ccb::open_for_loops, rd(n.pool, record, for_loop::next));
  free_record(n.pool, record);
}

// ---- RETURN ----------------------------------------------------------------------------

// Stores the value into the result items of the routine: into the program's output list
// (`outputs` >= 0), or from `row_byte` on, one item after the other. A row value, as the
// parenthesised list of RETURN (a, b), gives each scalar item its own field, depth first,
// as the semantic pass pairs them.
bool gsq_store_result(const GsqNode& n, std::int32_t value, std::int32_t outputs, std::int32_t row_byte) {
  const std::int32_t routine = n.get(ccb::routine_symbol);
  std::int32_t value_type = 0;
  if (value != 0) spgsa3_c(n.pool, value, attribute::data_type, &value_type);
  const bool row_value = value_type != 0 && rd(n.pool, value_type, attribute::type_code) == psm_type::row;
  std::int32_t item_number = 0;
  std::int32_t at = row_byte;
  for (std::int32_t a = rd(n.pool, routine, symbol::attributes); a != 0; a = rd(n.pool, a, attribute::next)) {
    if (rd(n.pool, a, attribute::kind) != attribute::data_type) continue;
    const std::int32_t entry = outputs + 2 * item_number++;
    const std::int32_t size = spgsd2(address(n.pool, a, 0));
    const std::int32_t offset = outputs >= 0 ? n.word(entry) : at;
    const std::int32_t length = outputs >= 0 ? n.word(entry + 1) : size;
    at += size;
    std::array<std::int32_t, store_operand_words> operands{};
    std::int32_t opcode = 0;
    const std::int32_t code = rd(n.pool, a, attribute::type_code);
    if (row_value && code != psm_type::row) {
      spsad_field_c(n.status, n.pool, n.ccb, n.program, value, item_number, a, symbol_type::parameter, code,
                    offset, length, &opcode, operands.data());
    } else {
      spsad3_c(n.status, n.pool, n.ccb, n.program, value, a, symbol_type::parameter, code, offset, length,
               &opcode, operands.data());
    }
    n.called_failed();
    if (n.failed()) return false;
    if (opcode > 0) {
      spgci3_c(n.status, n.pool, n.ccb, n.program, opcode, operands.data());
      n.called_failed();
      if (n.failed()) return false;
    }
  }
  return true;
}

constexpr std::int32_t gsq_program_start = 2;
constexpr std::int32_t gsq_program_temporary_list = 8;
constexpr std::int32_t gsq_program_input_list = 12;
constexpr std::int32_t gsq_condition_stack_word = 137;
constexpr std::int32_t gsq_resume_position = 175;
constexpr std::int32_t gsq_row_image_byte = 116;  // the row of the temporary table, from its block
constexpr std::int32_t gsq_row_values_word = 25;  // where the values start in the row image

// RETURN of a scrollable result-set procedure: the row is numbered, appended to the
// routine's temporary table and delivered when it is the row asked for.
void gsq_result_set_return(const GsqNode& n, std::int32_t value) {
  const std::int32_t s = n.get(gsq_result_storage);
  if (s == 0) return n.fail("SPGCE3: No CSDSTG at PTE_RETURN");
  std::int32_t x = 0;
  spall3_c(n.status, n.pool, n.ccb, n.program, &x, 7, emit::data_area, emit::bytes_mode);
  if (n.failed()) return;  // the allocator's own status
  const std::int32_t k = n.word(n.word(gsq_program_temporary_list));
  const std::int32_t row = 4 * k + gsq_row_image_byte;
  n.emit(exec::op::cin, {x, 10, s + 4});
  n.emit(exec::op::siv, {x, 10});
  n.emit(exec::op::cni, {s + 4, x, 10});
  n.emit(exec::op::mvb, {4 * s + 8, 4 * s + 16, 4});
  n.emit(exec::op::cin, {row, 10, s + 2});
  if (n.failed()) return;
  if (!gsq_store_result(n, value, -1, row + rd(n.pool, n.get(emit::data), k + gsq_row_values_word))) return;
  const std::int32_t insert = n.here();
  n.emit(exec::op::ins, {k + 1, 0});
  const std::int32_t compare = n.here();
  n.emit(exec::op::cnf, {3, n.word(n.word(gsq_program_input_list)), 10, row, 10, 0});
  if (n.failed() || !gsq_store_result(n, value, n.word(gsq_program_output_list), 0)) return;
  const std::int32_t resume = n.here();
  n.emit(exec::op::sca, {n.get(gsq_condition_stack_word), 0});
  n.emit(exec::op::exi, {n.get(gsq_resume_position) - n.here()});
  if (n.failed()) return;
  n.set_word(insert + 2, n.here() - insert);
  const std::int32_t failed_insert = word_constant(n.status, n.pool, n.ccb, n.program, -19629);
  n.called_failed();
  n.emit(exec::op::see, {0, failed_insert / 4});
  if (n.failed()) return;
  n.set_word(compare + 6, n.here() - compare);
  n.set_word(resume + 2, n.here() - n.word(gsq_program_start));
}

void gsq_return(const GsqNode& n) {
  const std::int32_t stack = n.ccb + ccb::operand_stack;
  const std::int32_t reference = spsiz3_c(n.pool, stack) > 0 ? sppop3_c(n.pool, stack) : 0;
  const std::int32_t value = reference == 0 ? 0 : rd(n.pool, reference, attribute::symbol);
  const std::int32_t routine = n.get(ccb::routine_symbol);
  if (n.get(ccb::scroll_form) == gsq_result_set_form) return gsq_result_set_return(n, value);
  if (!gsq_store_result(n, value, n.word(gsq_program_output_list), 0)) return;
  if (gsq_symbol_type(n.pool, routine) == symbol_type::function) {
    if (n.word(gsq_program_condition_stack) > 0) n.emit(exec::op::lea, {0});
    n.emit(exec::op::end, {0});
  } else {
    n.emit(exec::op::exi, {2});
  }
}

}  // namespace

std::vector<std::int32_t> sql_statement_node_kinds() {
  return {35, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 188, 189};
}

void generate_sql_statement(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                            std::int32_t node) {
  *status = 0;
  const GsqNode n{status, pool, ccb, program, node, rd(pool, node, node::kind)};
  switch (n.kind) {
    case 35: return gsq_invoke_external(n);
    case 136: return gsq_return(n);
    case 139: return gsq_cursor_fetch(n);
    case 145: return gsq_call(n);
    case 146: return gsq_result_procedure(n);
    case 137:
    case 138: return gsq_select_into(n);
    case 147: return gsq_open(n);
    case 148: return gsq_fetch(n);
    case 149: return gsq_close(n);
    case 188: return gsq_for_fetch(n);
    case 189: return gsq_for_close(n);
    default: return gsq_data_change(n);
  }
}

}  // namespace tavik::psm
