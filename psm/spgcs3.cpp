/*
 * Builds the complete program of one routine in two pool areas, a data area for storage and a
 * program area for descriptor, lists and code. The entry function sizes both areas from the counts
 * in the routine attribute, fixes the place of each program region, then emits in order the
 * prologue, the parameter code, any result-set code, the body and the epilogue. One frame object
 * carries the status, the control block and the current program through these steps, and a step
 * that sets the status ends the generation. Forward branches are emitted with a zero operand and
 * patched once their target position is known. The scrollable form also passes two code positions
 * from the result-set block to the epilogue, which branches back to them.
 */
#include "psm/spgcs3.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/routine_cursor_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/transition_table_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spgce3.h"
#include "psm/spics3.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"
#include "types/sqlsupport/condition_stack.h"

namespace tavik::psm {

namespace {

namespace cs_sd = exec::section_descriptor;
namespace cs_aro = frame::routine_words;
namespace cs_f = frame::frame_ccb;
namespace cs_vd = frame::variable_description;
namespace cs_rs = exec::transition_area::row_store;
namespace cs_op = exec::op;

// The descriptor takes words 0 to 21 of the program area, so the first list, the dynamic one,
// starts at word 22.
constexpr std::int32_t cs_descriptor_words = 22;
// The first 52 bytes of the data area are counted as used before anything is reserved, so no
// reservation can land in them.
constexpr std::int32_t cs_reserved_data_bytes = 52;
// This default and the next stand in when the routine attribute gives no tree size or no variable
// words.
constexpr std::int32_t cs_default_code_bytes = 1000;
constexpr std::int32_t cs_default_data_bytes = 4000;
constexpr std::int32_t cs_function_end = -14700;
constexpr std::int32_t cs_program_plain = 77;
constexpr std::int32_t cs_program_result_set = 84;
constexpr std::int32_t cs_program_scrollable = 85;
constexpr std::int32_t cs_program_entries = 2;  // the program list's 4-word entries from +2
constexpr std::int32_t cs_program_entry_words = 4;
// Ends the program list, the dynamic, permanent and temporary lists and the debugger's table, so
// -1 can't serve as an ordinary first word of an entry there.
constexpr std::int32_t cs_list_end = -1;

// Trigger attribute (kind 18): an OLD TABLE and a NEW TABLE name given.
constexpr std::int32_t cs_trigger_old_table = 9;
constexpr std::int32_t cs_trigger_new_table = 10;
constexpr std::int32_t cs_kind_body = attribute::subtree;
constexpr std::int32_t cs_node_kind = 3;
// These two values say why a cursor's parse tree is walked. The body itself is walked with 0, and
// any other value left with a pending tree is an internal error.
constexpr std::int32_t cs_invoker_open = 147;
constexpr std::int32_t cs_invoker_fetch = 148;
constexpr std::int32_t cs_query_node = 139;
constexpr std::int32_t cs_result_procedure_node = 146;
// Comparison and null-test codes of CNT, CBT and TVT/TVF.
constexpr std::int32_t cs_equal = 1;
constexpr std::int32_t cs_less_or_equal = 3;
constexpr std::int32_t cs_greater = 4;
constexpr std::int32_t cs_not_equal = 6;
constexpr std::int32_t cs_is_null = 1;
constexpr std::int32_t cs_is_not_null = 2;
constexpr std::int32_t cs_add_decimal = 2;
constexpr std::int32_t cs_row_precision = cs_rs::key_precision;

// A data-area constant: two operand words {byte offset, length}.
struct CsConstant {
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

// The state of one frame's generation.
struct CsFrame {
  // Owned by the caller. Status, pool and control block stay fixed for the whole generation.
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  // The emitting and reserving routines receive this field's address, so p, set_p and patch read
  // it afresh at each use and positions are kept as word numbers within it.
  std::int32_t program = 0;
  std::int32_t aro = 0;

  // A routine without the attribute has 0 here, so each count reads as 0 and the default area
  // sizes apply.
  std::int32_t a(std::int32_t k) const { return aro == 0 ? 0 : rd(pool, aro, k); }
  std::int32_t c(std::int32_t k) const { return rd(pool, ccb, k); }
  void set_c(std::int32_t k, std::int32_t v) const { wr(pool, ccb, k, v); }
  void set_p(std::int32_t k, std::int32_t v) const { wr(pool, program, k, v); }
  std::int32_t p(std::int32_t k) const { return rd(pool, program, k); }
  std::int32_t here() const { return c(emit::next_position); }
  // Takes a word number in the data area. A byte offset from a bytes-mode reservation must not be
  // passed here.
  void set_data_word(std::int32_t word, std::int32_t v) const { wr(pool, c(emit::data), word, v); }

  // Emits; false once the status is set.
  bool emit(std::int32_t opcode, std::initializer_list<std::int32_t> operands) {
    // The buffer holds at most 16 operands, which bounds the list a caller may pass. Words beyond
    // the given operands stay zero.
    std::array<std::int32_t, 16> words{};
    std::copy(operands.begin(), operands.end(), words.begin());
    spgci3_c(status, pool, ccb, &program, opcode, words.data());
    return *status == 0;
  }
  // Emits an instruction whose last operand is a branch patched later; answers the
  // instruction's position (the operand is its last word).
  std::int32_t emit_forward(std::int32_t opcode, std::initializer_list<std::int32_t> operands) {
    const std::int32_t at = here();
    // 0 can mark a failure because code starts behind the 22 descriptor words and is never at
    // position 0. patch skips a 0, so a caller may collect several branches and test the status
    // once afterwards.
    return emit(opcode, operands) ? at : 0;
  }
  // Points the forward branch of the instruction at `from` to `target`.
  void patch(std::int32_t from, std::int32_t target) const {
    // The distance counts from the first word of the branching instruction, not from its end. A
    // branch at word 60 to word 75 gets 15, written into the instruction's last word.
    if (from != 0) set_p(here_end_of(from) - 1, target - from);
  }
  // The position after the instruction at `at`.
  std::int32_t here_end_of(std::int32_t at) const {
    std::array<std::int32_t, 2> info_status{};
    std::int32_t length = 0;
    std::int32_t branch = 0;
    ::dainf2_c(info_status.data(), p(at), &length, &branch);
    // The length is looked up from the opcode stored at the position, so the instruction must have
    // been emitted already.
    return at + length;
  }
  // Reserves data-area bytes: mode 1 answers the byte offset, mode 2 the word number.
  std::int32_t reserve(std::int32_t bytes, std::int32_t mode) {
    // The answer carries no failure mark, so callers test the status before they use it.
    std::int32_t at = 0;
    spall3_c(status, pool, ccb, &program, &at, bytes, emit::data_area, mode);
    return at;
  }
  // Puts a literal in the data area through the symbol entry routine. The type decides how the
  // text is stored, which is why "0" is requested both as a boolean and as an integer literal
  // further down.
  CsConstant constant(std::string_view text, std::int32_t type) {
    CsConstant k;
    spasy3_c(status, pool, ccb, &program, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), type, &k.offset, &k.length);
    return k;
  }
  bool fail_internal(const std::string& line) const {
    // Answers false in each case, so a bool step can report the error and leave in one return
    // statement.
    internal_error(line);
    *status = status_internal;
    return false;
  }
};

// A parameter list under construction: entries {byte offset, length} from `start`, room
// for `room` of them.
struct CsList {
  // The list must have one word more than its entries need, because close writes the end mark
  // behind the last entry.
  std::int32_t start = 0;
  std::int32_t room = 0;
  std::int32_t count = 0;
  std::int32_t bytes = 0;
  // Stays -1 until an entry is added. With the byte sum it describes the output row that the row
  // store copies.
  std::int32_t first_offset = -1;

  void add(const CsFrame& f, std::int32_t offset, std::int32_t size) {
    // An entry beyond the room is counted but not written. The region behind the list stays
    // intact, and the entry function later sees the count differ from the attribute and reports
    // it.
    if (count < room) {
      f.set_p(start + exec::parameter_entry::words * count + exec::parameter_entry::offset, offset);
      f.set_p(start + exec::parameter_entry::words * count + exec::parameter_entry::length, size);
    }
    if (count == 0) first_offset = offset;
    ++count;
    bytes += size;
  }
  void close(const CsFrame& f) const {
    // The smaller of count and room keeps the end mark inside the region even when too many
    // entries were added.
    f.set_p(start + exec::parameter_entry::words * std::min(count, room), exec::parameter_entry::end);
  }
};

// Allocates one of the two areas, zero-filled.
std::int32_t cs_allocate(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t bytes) {
  std::int32_t none = 0;
  std::int32_t fresh = 0;
  sprma3_c(status, pool, ccb, 0, &none, bytes, &fresh);
  return fresh;
}

// A record of the SQL pool, handed on with the compile's result; 0 with -19290.
std::int32_t cs_debug_record(std::int32_t* status, std::int32_t bytes) {
  const std::int32_t r = pool_allocate_bytes(bytes);
  if (r == 0) *status = status_out_of_memory;
  return r;
}

// The debugger's description of a parameter, chained at the head of the list's chain.
bool cs_describe(CsFrame& f, std::int32_t s, std::int32_t type) {
  const std::int32_t list = f.c(ccb::debugger_variables);
  // Without a list record there is nothing to chain to, which counts as success.
  if (list == 0) return true;
  // A negative name length is taken as 0, so neither the record size nor the copy below can go
  // negative.
  const std::int32_t length = std::max(rd(f.pool, s, symbol::name_length), 0);
  const std::int32_t d = cs_debug_record(f.status, length + cs_vd::fixed_bytes);
  if (d == 0) return false;
  // The old head is linked before the new record becomes the head, otherwise the rest of the chain
  // would be lost. The parameters therefore appear in reverse order.
  wr(f.pool, d, cs_vd::next, rd(f.pool, list, cs_vd::list_chain));
  wr(f.pool, d, cs_vd::type_code, rd(f.pool, type, attribute::type_code));
  wr(f.pool, d, cs_vd::length, rd(f.pool, type, attribute::type_length));
  wr(f.pool, d, cs_vd::scale, rd(f.pool, type, attribute::type_scale));
  wr(f.pool, d, cs_vd::offset, rd(f.pool, s, storage_word::offset));
  wr(f.pool, d, cs_vd::size, rd(f.pool, s, storage_word::size));
  wr(f.pool, d, cs_vd::name_length, length);
  std::memcpy(address(f.pool, d, cs_vd::name), address(f.pool, s, symbol::name), static_cast<std::size_t>(length));
  wr(f.pool, list, cs_vd::list_chain, d);
  return true;
}

// Storage for the parameters and result items, entered in the two lists.
bool cs_parameters(CsFrame& f, std::int32_t routine, CsList& in, CsList& out) {
  for (std::int32_t a = rd(f.pool, routine, symbol::attributes); a != 0; a = rd(f.pool, a, attribute::next)) {
    const std::int32_t kind = rd(f.pool, a, attribute::kind);
    // A data type hanging directly on the routine is a result value. It has no symbol to remember
    // its storage, so the place is kept just in the output list.
    if (kind == attribute::data_type) {
      const std::int32_t size = spgsd2(address(f.pool, a, 0));
      const std::int32_t offset = f.reserve(size, emit::bytes_mode);
      if (*f.status != 0) return false;
      out.add(f, offset, size);
      continue;
    }
    if (kind != attribute::reference) continue;
    const std::int32_t s = rd(f.pool, a, attribute::symbol);
    const std::int32_t type_of_symbol = rd(f.pool, s, symbol::type);
    // References to symbols of other types get no storage here and enter neither list.
    if (type_of_symbol != symbol_type::parameter && type_of_symbol != symbol_type::marker &&
        type_of_symbol != symbol_type::host_variable && type_of_symbol != 21) {
      continue;
    }
    // Size 0 means that the symbol has no storage yet. A symbol that already has some keeps its
    // offset, and the list entries below use that.
    if (rd(f.pool, s, storage_word::size) == 0) {
      const std::int32_t size = spgsd3_c(f.pool, s);
      wr(f.pool, s, storage_word::size, size);
      const std::int32_t offset = f.reserve(size, emit::bytes_mode);
      if (*f.status != 0) return false;
      wr(f.pool, s, storage_word::offset, offset);
    }
    const std::int32_t offset = rd(f.pool, s, storage_word::offset);
    const std::int32_t size = rd(f.pool, s, storage_word::size);
    std::int32_t mode_attribute = 0;
    spgsa3_c(f.pool, s, attribute::parameter_mode, &mode_attribute);
    std::int32_t type = 0;
    spgsa3_c(f.pool, s, attribute::data_type, &type);
    const std::int32_t mode = rd(f.pool, mode_attribute, attribute::value);
    const std::int32_t code = rd(f.pool, type, attribute::type_code);
    const std::int32_t length = rd(f.pool, type, attribute::type_length);
    constexpr std::int32_t in_mode = 1;
    constexpr std::int32_t inout_mode = 2;
    constexpr std::int32_t out_mode = 3;
    constexpr std::int32_t nchar_code = psm_type::nchar;
    constexpr std::int32_t nvarchar_code = psm_type::nvarchar;
    if ((mode == in_mode || mode == inout_mode) && (code == nchar_code || code == nvarchar_code)) {
      // National input values are checked when they arrive.
      if (!f.emit(cs_op::vdt, {code, offset, length, code == nchar_code ? -1 : offset + 3 * length + 1}))
        return false;
    }
    // The order of the attribute chain becomes the order of the list entries. An INOUT parameter
    // is entered in both lists with the same storage.
    if (mode == in_mode || mode == inout_mode) in.add(f, offset, size);
    if (mode == inout_mode || mode == out_mode) out.add(f, offset, size);
    if (mode == out_mode) {
      // An OUT parameter starts as null: the routine may not set it.
      constexpr std::int32_t varchar_code = psm_type::varchar;
      constexpr std::int32_t varbinary_code = psm_type::varbinary;
      // For the varying types the operand comes from the declared length, not from the storage
      // size: length 10 gives 11 for the single-byte and binary types and 31 for the national one.
      // Other types use their full size.
      std::int32_t n = size;
      if (code == varchar_code || code == varbinary_code) n = length + 1;
      if (code == nvarchar_code) n = 3 * length + 1;
      if (!f.emit(cs_op::snv, {offset, n})) return false;
    }
    // Comes last because the description copies the offset and size, which are set by now.
    if (f.c(ccb::debugging) != 0 && type_of_symbol == symbol_type::parameter && !cs_describe(f, s, type)) return false;
  }
  return true;
}

// The code of the body: each node of the statement list, children before their parent,
// and after a node any cursor parse tree it left pending.
bool cs_walk(CsFrame& f, std::int32_t root, std::int32_t invoker);

// One node's code by its generator (1 the node, 2 a query cursor's set-up, 3 a result-
// procedure cursor's). A test that plans the node code (stub_state) stands in for them,
// so that the frame can be tested around any body.
void cs_node_code(CsFrame& f, std::int32_t node, std::int32_t which) {
  if (stub_state().node_code != nullptr) {
    *f.status = 0;
    stub_state().node_code(f.status, f.pool, f.ccb, &f.program, node, which);
    return;
  }
  if (which == 2) return spics3_c(f.status, f.pool, f.ccb, &f.program, node);
  if (which == 3) return spicr3_c(f.status, f.pool, f.ccb, &f.program, node);
  spgce3_c(f.status, f.pool, f.ccb, &f.program, node);
}

// Chooses the generator for one node by the reason for the walk. When the body itself is walked
// (invoker 0), it then runs the cursor tree that the node left pending.
bool cs_generate_node(CsFrame& f, std::int32_t node, std::int32_t invoker) {
  const std::int32_t kind = rd(f.pool, node, cs_node_kind);
  // A fetch walk generates code for the cursor nodes alone. The tree's other nodes are passed over
  // without code.
  if (invoker == cs_invoker_fetch) {
    if (kind == cs_query_node || kind == cs_result_procedure_node) cs_node_code(f, node, 1);
  } else if (invoker == cs_invoker_open && kind == cs_query_node) {
    cs_node_code(f, node, 2);
  } else if (invoker == cs_invoker_open && kind == cs_result_procedure_node) {
    cs_node_code(f, node, 3);
  } else {
    cs_node_code(f, node, 1);
  }
  if (*f.status != 0) return false;
  // A walk of a pending tree stops here, so pending trees are not followed from inside one another
  // and the nesting stays one level deep.
  if (invoker != 0) return true;
  const std::int32_t pending = f.c(cs_f::pending_cursor);
  if (pending == 0) return true;
  const std::int32_t pending_invoker = f.c(cs_f::cursor_invoker);
  if (pending_invoker != cs_invoker_open && pending_invoker != cs_invoker_fetch) {
    return f.fail_internal("SPGCS3: Unexpected cursor parse tree invoker");
  }
  if (!cs_walk(f, pending, pending_invoker)) return false;
  // Cleared after the walk, otherwise the next body node would find the same tree and generate its
  // code again.
  f.set_c(cs_f::pending_cursor, 0);
  f.set_c(cs_f::cursor_invoker, 0);
  return true;
}

bool cs_walk(CsFrame& f, std::int32_t root, std::int32_t invoker) {
  // The traversal keeps its place in item, kind and stamp between calls, so they live outside the
  // loop. A nested walk has its own set and leaves the outer one undisturbed.
  std::int32_t item = root;
  std::int32_t kind = item_node;
  std::int32_t stamp = 0;
  for (;;) {
    sptra3_c(f.status, f.pool, f.ccb, &item, &kind, 5, &stamp);
    if (*f.status != 0) return false;
    // An item of 0 marks the end of the tree. Items that are not nodes are stepped over without
    // code.
    if (item == 0) return true;
    if (kind == item_node && !cs_generate_node(f, item, invoker)) return false;
  }
}

// Positions of the scrollable result-set code that the epilogue branches to.
struct CsScroll {
  // Set by the entry function before the result-set code is built, since that code tests and
  // rewrites the row number.
  std::int32_t in0 = 0;    // byte offset of the requested row number
  std::int32_t read = 0;   // G: reads row IN0 from the row store
  std::int32_t leave = 0;  // X: leaves without a row
  CsConstant l0, l1;
};

// The result-set control block and, for the scrollable form, the row store and the code
// that answers each call with the row it asks for.
bool cs_result_set(CsFrame& f, bool scrollable, std::int32_t rowlen, std::int32_t first_output, std::int32_t temporaries,
                   CsScroll& sc) {
  const bool implicit = f.c(ccb::implicit_routine) != 0;
  // Reserved by word number because data words and some operands address the block by words, while
  // MVB and CBT take bytes. The lambda below converts: word 50 and field 3 give byte 212.
  const std::int32_t w = f.reserve(exec::csdstg::bytes, emit::words_mode);
  if (*f.status != 0) return false;
  f.set_c(cs_f::result_block, w);
  const auto at = [w](std::int32_t k) { return 4 * (w + k); };
  // The implicit form issues OPN on the block. The other form instead clears four of its fields
  // further down.
  if (implicit) {
    if (!f.emit(cs_op::opn, {w})) return false;
    f.set_data_word(w + exec::csdstg::access_mode, f.a(cs_aro::data_access));
  }
  // A plain result set needs only the control block.
  if (!scrollable) return true;
  namespace slot = exec::csdstg;
  const CsConstant l0 = f.constant("0", symbol_type::boolean_literal);
  const CsConstant l1 = f.constant("1", symbol_type::boolean_literal);
  const CsConstant l2 = f.constant("2", symbol_type::boolean_literal);
  const CsConstant n0 = f.constant("0", symbol_type::integer_literal);
  if (*f.status != 0) return false;
  sc.l0 = l0;
  sc.l1 = l1;
  const std::int32_t in0 = sc.in0;

  // The row store: a keyed work table of row number and output values.
  const std::int32_t r = f.reserve(cs_rs::area_bytes(rowlen), emit::words_mode);
  if (*f.status != 0) return false;
  // The store becomes the single entry of the temporary list. The end mark follows in the next
  // word once the block is complete.
  f.set_p(temporaries, r);
  f.set_data_word(r + cs_rs::access_mode, cs_rs::access_write);
  f.set_data_word(r + cs_rs::lid, cs_rs::work_lid);
  f.set_data_word(r + cs_rs::table_kind, cs_rs::work_table);
  f.set_data_word(r + cs_rs::tname, cs_rs::unnamed);
  f.set_data_word(r + cs_rs::key_length, cs_rs::key_bytes);
  f.set_data_word(r + cs_rs::record_length, cs_rs::record_bytes(rowlen));
  const std::int32_t key = 4 * (r + cs_rs::key_word);
  if (!f.emit(cs_op::szv, {key, cs_row_precision})) return false;
  if (!implicit) {
    for (const std::int32_t k : {slot::end_of_query, slot::row_position, slot::rows, slot::fetch_abs_neg}) {
      if (!f.emit(cs_op::mvb, {at(k), l0.offset, l0.length})) return false;
    }
  }
  // Unlike the branches, its open operand does not become a distance from the instruction, so it
  // is filled in directly at the end instead of through patch.
  const std::int32_t sca = f.emit_forward(cs_op::sca, {f.c(cs_f::condition_stack), 0});
  if (sca == 0) return false;
  // Lies behind SCA, so a call that re-enters through EXI or EXN repeats the row number tests but
  // not the set-up before them.
  const std::int32_t resume = f.here();
  f.set_c(cs_f::resume_point, resume);

  // Branches waiting for their targets.
  std::vector<std::int32_t> to_continue;  // the JCA at the end
  // Each of these branches is taken when the requested row can't exist, such as for row number 0.
  std::vector<std::int32_t> to_leave;     // the EXN
  std::int32_t to_count = 0;              // the row count's CIN
  std::int32_t to_reset = 0;              // the MVB after the next JMP
  std::int32_t to_read = 0;               // G
  if (!implicit) {
    // A null row number runs on into the body through JCA. Zero or a negative number leaves
    // without a row, as this form does not count from the end.
    to_continue.push_back(f.emit_forward(cs_op::tvt, {cs_is_null, in0, 0}));
    to_leave.push_back(f.emit_forward(cs_op::cnt, {cs_less_or_equal, in0, cs_row_precision, n0.offset, n0.length, 0}));
  } else {
    // Fixed distances hold as long as the instructions between stay the same. TVF has 4 words, MVB
    // 4 and JMP 2, so 10 lands on the CNT behind them.
    constexpr std::int32_t over_two = 10;
    // CNT has 7 words, MVB 4 and JMP 2. The 13 lands on the MVB that resets the flag.
    constexpr std::int32_t over_three = 13;
    if (!f.emit(cs_op::tvf, {cs_is_null, in0, over_two})) return false;
    // The value 2 records a null request and 1 a negative one. The test at the saved return
    // position tells them apart, and 0 is put back before the row is read.
    if (!f.emit(cs_op::mvb, {at(slot::fetch_abs_neg), l2.offset, l2.length})) return false;
    to_continue.push_back(f.emit_forward(cs_op::jmp, {0}));
    to_count = f.emit_forward(cs_op::cnt, {cs_greater, in0, cs_row_precision, n0.offset, n0.length, 0});
    to_leave.push_back(f.emit_forward(cs_op::cnt, {cs_equal, in0, cs_row_precision, n0.offset, n0.length, 0}));
    if (!f.emit(cs_op::mvb, {at(slot::fetch_abs_neg), l1.offset, l1.length})) return false;
    // Kept in the control block so that code generated later can come back to this test.
    f.set_c(cs_f::scroll_return, f.here());
    to_reset = f.emit_forward(cs_op::cbt, {cs_equal, at(slot::fetch_abs_neg), l2.offset, l2.length, 0});
    // A negative number counts from the last row, so the total must be known first. While the
    // query has not ended, the body is continued.
    to_continue.push_back(f.emit_forward(cs_op::cbt, {cs_equal, at(slot::end_of_query), l0.offset, l0.length, 0}));
    const std::int32_t b1 = f.reserve(cs_rs::key_bytes, emit::bytes_mode);
    if (*f.status != 0) return false;
    // The request is saved because the next instruction overwrites it with the row count. With 10
    // rows and a request of -3, ADD then leaves 7, which goes through SIV before the test against
    // zero.
    if (!f.emit(cs_op::mvn, {b1, cs_row_precision, in0, cs_row_precision})) return false;
    if (!f.emit(cs_op::cin, {in0, cs_row_precision, w + slot::rows})) return false;
    if (!f.emit(cs_op::add, {cs_add_decimal, in0, cs_row_precision, b1, cs_row_precision})) return false;
    if (!f.emit(cs_op::siv, {in0, cs_row_precision})) return false;
    if (!f.emit(cs_op::cnt, {cs_greater, in0, cs_row_precision, n0.offset, n0.length, over_three})) return false;
    // Reached when the request points before the first row: the position is set to 0 and the call
    // leaves without a row.
    if (!f.emit(cs_op::mvb, {at(slot::row_position), l0.offset, l0.length})) return false;
    to_leave.push_back(f.emit_forward(cs_op::jmp, {0}));
    f.patch(to_reset, f.here());
    if (!f.emit(cs_op::mvb, {at(slot::fetch_abs_neg), l0.offset, l0.length})) return false;
    to_read = f.emit_forward(cs_op::jmp, {0});
  }
  // A single test covers all the forward branches collected above, since a failed one holds 0.
  if (*f.status != 0) return false;

  // A row number within the rows produced reads that row; beyond them the body runs on
  // until it has produced it or ended.
  const std::int32_t b2 = f.reserve(cs_rs::key_bytes, emit::bytes_mode);
  if (*f.status != 0) return false;
  // In the form that is not implicit, this branch and the one to the read are 0 and patch ignores
  // them. The code simply falls through to here.
  f.patch(to_count, f.here());
  if (!f.emit(cs_op::cin, {b2, cs_row_precision, w + slot::rows})) return false;
  // CNT 7, MVN 5, GUR 3, MVB 4, CNI 4 and EXI 2 words make 25, which reaches the end-of-query
  // test.
  constexpr std::int32_t to_check_end = 25;
  // Counted from GUR: 3 + 4 + 4 + 2 words, then 6 for CBT, make 19 and reach the EXN that leaves
  // without a row.
  constexpr std::int32_t to_no_row = 19;
  // CBT has 6 words and EXN 2, so 8 reaches the JCA that continues the body.
  constexpr std::int32_t to_jca = 8;
  // With 3 rows produced, a request for row 2 is read from the store. A request for row 5 goes to
  // the end-of-query test, which continues the body or, if the query has ended, leaves without a
  // row.
  if (!f.emit(cs_op::cnt, {cs_greater, in0, cs_row_precision, b2, cs_row_precision, to_check_end})) return false;
  sc.read = f.here();
  f.patch(to_read, sc.read);
  if (!f.emit(cs_op::mvn, {key, cs_row_precision, in0, cs_row_precision})) return false;
  if (!f.emit(cs_op::gur, {r + 1, to_no_row})) return false;
  // The row is copied as one block onto the first output, so the output values must lie one behind
  // the other in list order.
  if (!f.emit(cs_op::mvb, {first_output, 4 * r + cs_rs::row_byte, rowlen})) return false;
  if (!f.emit(cs_op::cni, {w + slot::row_position, in0, cs_row_precision})) return false;
  // The distance is negative and counts from EXI itself, because here() is evaluated before the
  // instruction is emitted.
  if (!f.emit(cs_op::exi, {resume - f.here()})) return false;
  if (!f.emit(cs_op::cbt, {cs_not_equal, at(slot::end_of_query), l1.offset, l1.length, to_jca})) return false;
  sc.leave = f.here();
  for (const std::int32_t from : to_leave) f.patch(from, sc.leave);
  if (!f.emit(cs_op::exn, {resume - f.here()})) return false;
  // JCA is the next instruction, so these branches can be resolved only now. Any instruction added
  // before it must also be reflected in the fixed distance of 8.
  for (const std::int32_t from : to_continue) f.patch(from, f.here());
  if (!f.emit(cs_op::jca, {f.c(cs_f::condition_stack)})) return false;
  // SCA keeps where JCA goes on: the first position after this block, from the start.
  f.set_p(f.here_end_of(sca) - 1, f.here() - f.p(cs_sd::program_start));
  // The list has two words in use, the store and this mark. The third word of the region belongs
  // to the collation list.
  f.set_p(temporaries + 1, cs_list_end);
  return true;
}

}  // namespace

// Generates the program of the given routine. The program is handed back only on success, so after
// an early return the caller finds 0 there and the reason in the status.
void spgcs3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
              std::int32_t routine_symbol) {
  *status = 0;
  *program = 0;
  CsFrame f{status, pool, ccb};
  spgsa3_c(pool, routine_symbol, attribute::routine, &f.aro);
  const std::int32_t routine_type = rd(pool, routine_symbol, symbol::type);

  // Modes.
  const std::int32_t result_items = f.a(cs_aro::result_items);
  const bool result_set = result_items >= 1 && routine_type == symbol_type::procedure;
  f.set_c(cs_f::result_set, result_set ? 1 : 0);
  // Switched off in the control block itself, so steps that read it later agree with the mode
  // chosen here.
  if (!result_set) f.set_c(ccb::scroll_form, 0);
  const bool scrollable = result_set && f.c(ccb::scroll_form) == cs_f::scroll_switch;
  // Added to the counts because the scrollable form needs one more input for the row number, one
  // more condition entry for its compound and one temporary list entry for the row store.
  const std::int32_t rs = scrollable ? 1 : 0;

  // A trigger's transition tables: an area each for the names given. A trigger's input
  // count already holds them.
  const std::int32_t trigger = routine_type == symbol_type::trigger ? f.c(ccb::trigger) : 0;
  const bool old_table = rd(pool, trigger, cs_trigger_old_table) != 0;
  const bool new_table = rd(pool, trigger, cs_trigger_new_table) != 0;

  // Counts and sizes.
  const std::int32_t nin = f.a(cs_aro::in_parameters) + rs;
  const std::int32_t nout = f.a(cs_aro::out_parameters) + result_items;
  const std::int32_t ncss = f.a(cs_aro::condition_entries) + rs;
  const std::int32_t dynamic = f.a(cs_aro::dynamic_entries);
  const std::int32_t csd_words = f.a(cs_aro::call_status_words);
  const std::int32_t statements = f.a(cs_aro::sql_statements);
  const std::int32_t compounds = f.a(cs_aro::compound_entries);
  const std::int32_t handler_words = f.a(cs_aro::handler_words);
  // Sizes in 64 bits: a size no pool record can hold fails as an exhausted pool does.
  const auto w64 = [](std::int32_t v) { return std::int64_t{v}; };
  // The limit is tested before the size function is called. A larger stack gets half the 64-bit
  // range instead, so the sums below can't overflow and the size check rejects it.
  constexpr std::int32_t most_stack_entries = 100'000'000;  // a stack of more needs more than a record holds
  const std::int64_t stack_size = ncss == 0                       ? 8
                                  : ncss > most_stack_entries ? std::numeric_limits<std::int64_t>::max() / 2
                                                              : 4 * w64(lrcsssize1_c(ncss)) + 8;
  const std::int32_t variables = f.a(cs_aro::variable_words);
  // The parts are the condition stack, the reserved bytes, the variables and the literals.
  const std::int64_t data_size = stack_size + cs_reserved_data_bytes +
                                 (variables == 0 ? cs_default_data_bytes : 4 * w64(variables)) +
                                 4 * w64(f.a(cs_aro::literal_words));
  const std::int32_t user = f.c(ccb::authorization_name);
  const std::int32_t user_length = user == 0 ? 0 : std::max(rd(pool, user, symbol::name_length), 0);
  // One word for the length, then the name with at least one byte to spare: a length of 5 gives 3
  // words, and 4 also gives 3.
  const std::int32_t user_words = user == 0 ? 0 : (user_length + 8) / 4;
  const std::int32_t tree = f.a(cs_aro::tree_size);
  // Must cover the regions laid out below plus the code. The 92 is the 22-word descriptor and the
  // single word of the permanent list.
  const std::int64_t program_size = 4 * (2 * w64(rs) + 1) + (tree == 0 ? cs_default_code_bytes : 4 * w64(tree)) + 92 +
                                    (4 * w64(dynamic) + 4) + (8 * w64(nin) + 4) + (8 * w64(nout) + 4) +
                                    (4 * w64(csd_words) + 12 * w64(rs)) + (24 * w64(compounds) + 4) +
                                    4 * w64(handler_words) + (user == 0 ? 0 : w64(user_length) + 8);
  const std::int64_t debug_size = (w64(tree) + 1) * 4 * emit::position_words + 8 * w64(compounds) + 12;
  constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
  // Checked before anything is allocated, because a negative count would move the regions into
  // each other while the total could still look valid.
  for (const std::int32_t count : {nin, nout, ncss, dynamic, csd_words, compounds, handler_words, tree, variables}) {
    if (count < 0) {
      f.fail_internal("SPGCS3: Negative count in the routine attribute");
      return;
    }
  }
  if (data_size > largest || program_size > largest || debug_size > largest) {
    *status = status_out_of_memory;
    return;
  }
  const auto stack_bytes = static_cast<std::int32_t>(stack_size);
  const auto data_bytes = static_cast<std::int32_t>(data_size);
  const auto program_bytes = static_cast<std::int32_t>(program_size);

  // The two areas, named by the control block's slots.
  const std::int32_t data = cs_allocate(status, pool, ccb, data_bytes);
  if (*status != 0) return;
  f.set_c(emit::data, data);
  // The word after each area's record names the kind of slot. Both areas are entered in the same
  // way.
  f.set_c(emit::data + 1, ccb::slot_block);
  f.program = cs_allocate(status, pool, ccb, program_bytes);
  if (*status != 0) return;
  f.set_c(emit::program, f.program);
  f.set_c(emit::program + 1, ccb::slot_block);

  // Program regions.
  const std::int32_t dynamic_list = cs_descriptor_words;
  const std::int32_t t = dynamic_list + dynamic + 1;
  const std::int32_t q = t + 2 * rs + 1;
  const std::int32_t i = q + 1;
  const std::int32_t o = i + 2 * nin + 1;
  const std::int32_t c = o + 2 * nout + 1;
  const std::int32_t h = c + csd_words + 3 * rs;
  const std::int32_t e = h + exec::csh::words * compounds + 1;
  const std::int32_t u = e + handler_words;
  const std::int32_t s = u + user_words;

  // The section descriptor and the lists' ends.
  f.set_p(cs_sd::section_id, rd(pool, routine_symbol, symbol::identifier));
  f.set_p(cs_sd::program_start, s);
  f.set_p(cs_sd::storage_offset, data);
  f.set_p(cs_sd::storage_size, data_bytes);
  f.set_p(cs_sd::constant_size, 0);
  f.set_p(cs_sd::permanent_start, q);
  f.set_p(cs_sd::permanent_size, 0);
  f.set_p(q, cs_list_end);
  f.set_p(cs_sd::temporary_start, t);
  f.set_p(cs_sd::temporary_size, rs);
  f.set_p(cs_sd::dynamic_start, dynamic_list);
  f.set_p(cs_sd::dynamic_size, dynamic);
  f.set_p(dynamic_list, cs_list_end);
  // The list is marked at its first word as empty and at its last word as ended. With no entries
  // both are the same word.
  if (dynamic > 0) f.set_p(dynamic_list + dynamic, cs_list_end);
  f.set_p(cs_sd::input_start, i);
  f.set_p(cs_sd::input_size, nin);
  f.set_p(cs_sd::output_start, o);
  f.set_p(cs_sd::output_size, nout);
  f.set_p(cs_sd::read_set_offset, 0);
  // A descriptor field of -1 says that the routine has no such region. The end mark is written
  // either way.
  f.set_p(cs_sd::compound_hierarchy, compounds == 0 ? -1 : h);
  f.set_p(h + exec::csh::words * compounds, exec::csh::end);
  f.set_p(cs_sd::call_status, statements == 0 ? -1 : c);
  f.set_p(c + exec::csd::words * statements, exec::csd::end);
  if (user == 0) {
    f.set_p(cs_sd::current_user, -1);
  } else {
    f.set_p(cs_sd::current_user, u);
    // The length goes in front of the name, which starts in the next word.
    f.set_p(u, user_length);
    std::memcpy(address(pool, f.program, u + 1), address(pool, user, symbol::name),
                static_cast<std::size_t>(user_length));
  }
  if (scrollable) {
    // The region at t holds three words in this form: the row store, the end mark and, at t + 2,
    // this list.
    f.set_p(cs_sd::collation_list, t + rs + 1);
    f.set_p(t + rs + 1, 0);
  } else {
    f.set_p(cs_sd::collation_list, -1);
  }

  // Control-block fields of the later steps.
  f.set_c(cs_f::next_csh, h);
  f.set_c(cs_f::call_status, c);
  // Chain entries start behind the end mark of the statement entries.
  f.set_c(cs_f::next_chain_entry, c + exec::csd::words * statements + 1);
  f.set_c(cs_f::dynamic_list, dynamic_list);
  f.set_c(cs_f::next_handler, e);
  // Counted in bytes, while s is a word number. Code begins at this point, behind the lists.
  f.set_c(emit::program_used, 4 * s);
  f.set_c(emit::program_capacity, program_bytes);
  f.set_c(emit::data_used, cs_reserved_data_bytes);
  f.set_c(emit::data_capacity, data_bytes);

  // The program's entry in the module's program list: its first free entry.
  const std::int32_t list = f.c(ccb::program_list);
  if (list == 0) {
    f.fail_internal("SPGCS3: No program list");
    return;
  }
  // The list must end with -1 and have room for one more entry. With two programs present the
  // entries are at 2 and 6, so the new one goes to 10 and the end mark moves to 14.
  std::int32_t entry = cs_program_entries;
  while (rd(pool, list, entry) != cs_list_end) entry += cs_program_entry_words;
  wr(pool, list, entry, rd(pool, routine_symbol, symbol::identifier));
  wr(pool, list, entry + emit::entry_record, f.program);
  wr(pool, list, entry + emit::entry_used, 0);
  wr(pool, list, entry + emit::entry_capacity, program_bytes);
  wr(pool, list, entry + cs_program_entry_words, cs_list_end);
  f.set_c(emit::program_entry, list + entry);

  // The condition stack.
  const std::int32_t stack = f.reserve(stack_bytes, emit::words_mode);
  if (*status != 0) return;
  f.set_c(cs_f::condition_stack, stack);
  f.set_p(cs_sd::compound_stack, ncss == 0 ? -1 : stack);

  // The debugger's records.
  if (f.c(ccb::debugging) != 0) {
    // One word for the chain, two for each compound and one behind them, plus the end mark. Two
    // compounds give 28 bytes, with the mark in word 6, the last one.
    const std::int32_t descriptions = cs_debug_record(status, 8 * compounds + 12);
    if (descriptions == 0) return;
    wr(pool, descriptions, 0, 0);
    wr(pool, descriptions, 2 * compounds + 2, cs_list_end);
    f.set_c(ccb::debugger_variables, descriptions);
    f.set_c(cs_f::variable_fill, 0);
    // Without a tree size no table is allocated, and the capacity below is then 0.
    if (tree > 0) {
      // Room for the word that closes the table.
      const std::int32_t positions = cs_debug_record(status, (tree + 1) * 4 * emit::position_words);
      if (positions == 0) return;
      f.set_c(emit::positions, positions);
    }
    f.set_c(emit::positions_capacity, tree);
    f.set_c(emit::positions_used, 0);
  }

  // The prologue.
  if (!f.emit(cs_op::beg, {})) return;
  if (!f.emit(cs_op::ipr, {stack, c, statements})) return;
  f.set_p(cs_sd::program_type,
          result_items == 0 ? cs_program_plain : (scrollable ? cs_program_scrollable : cs_program_result_set));
  // A result-set compound without a mark carries -1 as its mark flag.
  if (scrollable && !f.emit(cs_op::bcs, {stack, 0, -1})) return;

  // The input and output lists.
  CsList in{i, nin};
  CsList out{o, nout};
  CsScroll sc;
  // The row number is the first input, ahead of transition tables and parameters, so the caller's
  // values must come in that order.
  if (scrollable) {
    sc.in0 = f.reserve(cs_rs::key_bytes, emit::bytes_mode);
    if (*status != 0) return;
    in.add(f, sc.in0, cs_rs::key_bytes);
  }
  for (const auto& [given, word] : {std::pair{old_table, ccb::old_table_used}, std::pair{new_table, ccb::new_table_used}}) {
    if (!given) continue;
    const std::int32_t area = f.reserve(exec::transition_area::bytes, emit::words_mode);
    if (*status != 0) return;
    // Stored as a byte offset, although the area was reserved by word number. The old table
    // precedes the new one in the input list.
    f.set_c(word, 4 * area);
    in.add(f, 4 * area, exec::transition_area::bytes);
  }
  if (!cs_parameters(f, routine_symbol, in, out)) return;
  in.close(f);
  out.close(f);
  // The region sizes came from the attribute's counts, so a different number of entries found
  // would mean a layout that doesn't fit. The row number is taken off because the attribute
  // doesn't count it.
  if (in.count - rs != f.a(cs_aro::in_parameters)) {
    f.fail_internal("SPGCS3: Counted IPARNO=" + std::to_string(in.count - rs) +
                    ", not equal to ARO_IN_PARAM=" + std::to_string(f.a(cs_aro::in_parameters)));
    return;
  }
  if (out.count != nout) {
    std::string line = "SPGCS3: Counted OPARNO=" + std::to_string(out.count) +
                       ", not equal to ARO_OUT_PARAM=" + std::to_string(f.a(cs_aro::out_parameters));
    if (result_items != 0) line += " + ARO_RESULT_ITEMS =" + std::to_string(result_items);
    f.fail_internal(line);
    return;
  }

  // The result-set code.
  if ((result_set && f.c(ccb::implicit_routine) != 0) || scrollable) {
    if (!cs_result_set(f, scrollable, out.bytes, out.first_offset, t, sc)) return;
  }
  // In the scrollable form the block above has already filled this word with the row store.
  if (!scrollable) f.set_p(t, cs_list_end);

  // The body.
  std::int32_t body = 0;
  spgsa3_c(pool, routine_symbol, cs_kind_body, &body);
  f.set_c(cs_f::pending_cursor, 0);
  f.set_c(cs_f::cursor_invoker, 0);
  // A routine with no body still gets its epilogue.
  if (body != 0 && rd(pool, body, attribute::value) != 0 && !cs_walk(f, rd(pool, body, attribute::value), 0)) return;

  // The epilogue.
  if (!result_set) {
    // Control that reaches the end of a function's body ends with -14700, while other routines
    // without a result set end with 0.
    f.emit(cs_op::end, {routine_type == symbol_type::function ? cs_function_end : 0});
  } else if (!scrollable) {
    f.emit(cs_op::end, {1});
  } else {
    // The epilogue branches backwards to these positions, so both must have been set by the
    // result-set code.
    if (sc.read == 0 || sc.leave == 0) {
      f.fail_internal("SPGCS3: Label mismatch");
      return;
    }
    // The body has ended: a row asked for and not produced leaves without a row; a null
    // row number reads the current row again.
    namespace slot = exec::csdstg;
    // Set before the branches, so that later calls find the query ended and do not continue the
    // body again for a row that was not produced.
    if (!f.emit(cs_op::mvb, {4 * (f.c(cs_f::result_block) + slot::end_of_query), sc.l1.offset, sc.l1.length})) return;
    if (!f.emit(cs_op::tvt, {cs_is_not_null, sc.in0, sc.leave - f.here()})) return;
    if (!f.emit(cs_op::cin, {sc.in0, cs_row_precision, f.c(cs_f::result_block) + slot::row_position})) return;
    f.emit(cs_op::jmp, {sc.read - f.here()});
  }
  if (*status != 0) return;
  *program = f.program;
}

}  // namespace tavik::psm
