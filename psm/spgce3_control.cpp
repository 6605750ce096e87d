// The node kinds whose code is a short fixed pattern: transaction and session statements,
// SIGNAL and RESIGNAL, the brackets of compound statements and handlers, LEAVE, the reset
// of the statement status, the initialisation of a row variable and the rollback to a
// compound's mark.
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "psm/ccb_layout.h"
#include "psm/node_code.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spgce3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/spgis3.h"
#include "psm/spgpg3.h"
#include "psm/spgst3.h"
#include "psm/spsem3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/text/number_field.h"

namespace tavik::psm {

namespace {

namespace gcc_stm = exec::stm_code;

namespace gcc_compound = compound_attribute;

// CSH type words.
constexpr std::int32_t gcc_plain_compound = 1;
constexpr std::int32_t gcc_handler_body = 2;

// A procedure with result items (its routine attribute's word 8) keeps its compounds open
// across the calls that deliver rows: an unmarked compound of it says so with -1.
constexpr std::int32_t gcc_result_items = 8;

constexpr std::int32_t gcc_condition_name_item = 9;  // SDC's item: the name of the condition being raised
constexpr std::int32_t gcc_return_status_byte = 4 * exec::rvec::return_status;
constexpr std::int32_t gcc_reserved_byte = 4 * exec::rvec::reserved;

using GccNode = NodeCode;

// ---- transaction and session statements --------------------------------------------------

// The STM code of a session or transaction statement kind.
std::int32_t gcc_statement_code(std::int32_t kind) {
  switch (kind) {
    case 150: return gcc_stm::transaction_view_2;
    case 151: return gcc_stm::transaction_view_3;
    case 152: return gcc_stm::transaction_start_2;
    case 153: return gcc_stm::transaction_start_1;
    case 154: return gcc_stm::next_isolation_first;
    case 155: return gcc_stm::next_isolation_first + 1;
    case 156: return gcc_stm::next_isolation_first + 2;
    case 157: return gcc_stm::next_isolation_last;
    case 158: return gcc_stm::next_read_write_31;
    case 159: return gcc_stm::next_read_write_0;
    case 160: return gcc_stm::transaction_diagnostics_size;
    case 161: return gcc_stm::session_isolation_first;
    case 162: return gcc_stm::session_isolation_first + 1;
    case 163: return gcc_stm::session_isolation_first + 2;
    case 164: return gcc_stm::session_isolation_last;
    case 165: return gcc_stm::session_read_write_31;
    case 166: return gcc_stm::session_read_write_0;
    default: return gcc_stm::session_diagnostics_size;  // 167
  }
}

void gcc_setting(const GccNode& n, std::int32_t kind) {
  const std::int32_t code = gcc_statement_code(kind);
  std::int32_t value = 0;
  if (code == gcc_stm::transaction_diagnostics_size || code == gcc_stm::session_diagnostics_size) {
    // The diagnostics size as written. A routine stored without a check (compile option 3)
    // reaches its first code generation unchecked: the size is refused here by the rule the
    // semantic pass reports.
    const std::int32_t s = spgsp3_c(n.pool, n.node);
    if (s == 0) return n.fail("SPGCE3: Diagnostics size without its value");
    if (diagnostics_size_of(n.pool, s).fault != DiagnosticsSize::Fault::none) {
      *n.status = status_diagnostics_size;
      return;
    }
    std::int32_t converted = 0;
    mdrcic_c(&value, reinterpret_cast<const std::uint8_t*>(address(n.pool, s, symbol::name)), 0,
             rd(n.pool, s, symbol::name_length), &converted);
    if (converted != 0) return n.fail("SPGCE3: Diagnostics size is not an integer");
  }
  n.emit(exec::op::stm, {code, value});
}

// ---- SIGNAL and RESIGNAL -------------------------------------------------------------------

// Raises the condition of the node's reference; `resignal` gives the RESIGNAL kinds.
void gcc_raise(const GccNode& n, bool resignal) {
  const std::int32_t s = spgsp3_c(n.pool, n.node);
  if (s == 0) {
    if (!resignal) return n.fail("SPGCE3: SIGNAL without a condition");
    return n.emit(exec::op::see, {exec::see_kind::resignal_current, 0});
  }
  // A declared condition names itself in the session while it is raised (the diagnostics
  // area's condition identifier); the name is cleared once the SEE has returned.
  const bool named = rd(n.pool, s, symbol::type) == symbol_type::condition;
  if (named) {
    const std::int32_t length = rd(n.pool, s, symbol::name_length);
    const std::int32_t m = n.reserve(length, emit::bytes_mode);
    if (n.failed()) return;
    std::memcpy(n.data_bytes() + m, address(n.pool, s, symbol::name), static_cast<std::size_t>(length));
    n.emit(exec::op::sdc, {gcc_condition_name_item, m, length});
    if (n.failed()) return;
  }
  const std::int32_t word = n.reserve(4, emit::words_mode);
  if (n.failed()) return;
  std::int32_t kind = 0;
  std::int32_t value = 0;
  spgis3_c(n.status, n.pool, s, &kind, &value);
  if (n.failed()) return n.fail("");
  wr(n.pool, n.get(emit::data), word, value);
  // An SQLSTATE goes as its integer form; a condition declared without one as its key,
  // which stays the same for the compile's whole life and beyond it.
  std::int32_t see = kind == exec::ehd::pair_sqlstate ? exec::see_kind::sqlstate : exec::see_kind::condition_key;
  if (resignal) {
    see = kind == exec::ehd::pair_sqlstate ? exec::see_kind::resignal_sqlstate
                                           : exec::see_kind::resignal_condition_key;
  }
  n.emit(exec::op::see, {see, word});
  if (n.failed() || !named) return;
  n.emit(exec::op::sdc, {gcc_condition_name_item, 0, 0});
}

// ---- compound statements and handlers ------------------------------------------------------

void gcc_compound_begin(const GccNode& n) {
  const std::int32_t h = n.attribute(gcc_compound::kind);
  if (h == 0) return n.fail("SPGCE3: Compound statement without its attribute");
  const bool debugging = n.get(ccb::debugging) != 0;
  if (debugging) n.put(ccb::debugger_variable_fill, n.get(ccb::debugger_variable_fill) + 2);
  n.put(ccb::operand_count, 0);
  sppus3_c(n.status, n.pool, n.ccb + ccb::scope_save_stack, n.get(ccb::compound));
  if (n.failed()) return n.called_failed();
  n.put(ccb::compound, h);
  if (debugging && n.get(ccb::debugger_variables) != 0) {
    wr(n.pool, n.get(ccb::debugger_variables), n.get(ccb::debugger_variable_fill), rd(n.pool, h, gcc_compound::number));
  }

  // The owning entry: entries are written in the order the compounds begin, so an owner's
  // lies between the table start and the next free entry.
  const std::int32_t program = *n.program;
  const std::int32_t k = n.get(ccb::next_compound_entry);
  std::int32_t owner = -1;
  if (const std::int32_t id = rd(n.pool, h, gcc_compound::owner); id != 0) {
    for (std::int32_t e = rd(n.pool, program, exec::section_descriptor::compound_hierarchy);
         e > 0 && e < k && rd(n.pool, program, e + exec::csh::id) != exec::csh::end; e += exec::csh::words) {
      if (rd(n.pool, program, e + exec::csh::id) == id) {
        owner = e;
        break;
      }
    }
    if (owner < 0) return n.fail("SPGCE3: CSH owner not found");
  }
  const std::int32_t type = rd(n.pool, h, gcc_compound::handler_type);
  if (type < 0) return n.fail("SPGCE3: Unexpected ACH_HANDLER value");
  if (k <= 0) return n.fail("SPGCE3: No compound hierarchy table");
  wr(n.pool, program, k + exec::csh::id, rd(n.pool, h, gcc_compound::number));
  wr(n.pool, program, k + exec::csh::type, type == 0 ? gcc_plain_compound : gcc_handler_body);
  wr(n.pool, program, k + exec::csh::surrounding, owner);
  wr(n.pool, program, k + exec::csh::ehd, exec::csh::none);
  wr(n.pool, h, gcc_compound::entry, k);
  n.put(ccb::next_compound_entry, k + exec::csh::words);

  const std::int32_t needs_mark = rd(n.pool, h, gcc_compound::needs_mark);
  std::int32_t mark_operand = needs_mark;
  if (needs_mark == 0) {
    const std::int32_t routine = n.get(ccb::routine_symbol);
    std::int32_t attribute = 0;
    if (routine != 0) spgsa3_c(n.pool, routine, attribute::routine, &attribute);
    if (routine != 0 && rd(n.pool, routine, symbol::type) == symbol_type::procedure && attribute != 0 &&
        rd(n.pool, attribute, gcc_result_items) > 0) {
      mark_operand = -1;
    }
  }
  n.emit(exec::op::bcs, {n.get(ccb::condition_stack), rd(n.pool, h, gcc_compound::number), mark_operand});
  if (n.failed() || needs_mark == 0) return;
  const std::int32_t mark = n.reserve(4, emit::words_mode);
  if (n.failed()) return;
  wr(n.pool, *n.program, k + exec::csh::mark_word, mark);
  n.emit(exec::op::smk, {mark});
}

void gcc_compound_end(const GccNode& n) {
  // The parse gives an END node no attribute of its own: it closes the compound that the
  // latest open BEGIN made current.
  std::int32_t h = n.attribute(gcc_compound::kind);
  if (h == 0) h = n.get(ccb::compound);
  if (h == 0) return n.fail("SPGCE3: Compound statement without its attribute");
  const std::int32_t k = rd(n.pool, h, gcc_compound::entry);
  if (k <= 0) return n.fail("SPGCE3: Compound end before its begin");
  wr(n.pool, *n.program, k + exec::csh::end_position, n.get(emit::next_position));
  // In the result-set call form the compound stays open between the calls that deliver
  // rows: no ECS, and the nesting is left as it is.
  if (n.get(ccb::scroll_form) == ccb::scroll_form_result_set) return;
  n.emit(exec::op::ecs, {n.get(ccb::condition_stack)});
  if (n.failed()) return;
  n.put(ccb::compound, sppop3_c(n.pool, n.ccb + ccb::scope_save_stack));
}

void gcc_condition_check(const GccNode& n) {
  n.emit(exec::op::sca, {n.get(ccb::condition_stack), 0});
  if (n.failed()) return;
  sppus3_c(n.status, n.pool, n.ccb + ccb::scope_save_stack, n.get(emit::next_position) - 1);
  n.called_failed();
}

// The check's target is where the code goes on after it, counted from the code's start.
void gcc_condition_check_end(const GccNode& n) {
  const std::int32_t at = sppop3_c(n.pool, n.ccb + ccb::scope_save_stack);
  if (at <= 0) return n.fail("SPGCE3: Condition check end without its check");
  wr(n.pool, *n.program, at,
     n.get(emit::next_position) - rd(n.pool, *n.program, exec::section_descriptor::program_start));
}

// ---- the other fixed patterns --------------------------------------------------------------

void gcc_leave(const GccNode& n) {
  const std::int32_t label = n.attribute(labels::label_kind);
  if (label == 0) return n.fail("SPGCE3: LEAVE without its label");
  n.emit(exec::op::lea, {rd(n.pool, label, attribute::value)});
}

void gcc_status_reset(const GccNode& n) {
  constexpr std::string_view zero = "0";
  std::int32_t offset = 0;
  std::int32_t length = 0;
  spasy3_c(n.status, n.pool, n.ccb, n.program, reinterpret_cast<const std::uint8_t*>(zero.data()), 0,
           static_cast<std::int32_t>(zero.size()), symbol_type::boolean_literal, &offset, &length);
  if (n.failed()) return n.called_failed();
  n.emit(exec::op::mvb, {gcc_return_status_byte, offset, length});
  if (n.failed()) return;
  n.emit(exec::op::mvb, {gcc_reserved_byte, offset, length});
}

// Walks the scalar fields of a row type that have no storage yet; false when the walk
// ran out of space (the walk is reset).
template <typename Visit>
bool gcc_unplaced_fields(const GccNode& n, std::int32_t type, Visit visit) {
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  for (;;) {
    std::int32_t walk = 0;
    sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
    if (walk < 0) {
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
      return false;
    }
    if (current == 0) return true;
    if (current == type || rd(n.pool, current, attribute::type_code) == psm_type::row) continue;
    if (field == 0 || rd(n.pool, field, storage_word::offset) > 1) continue;
    if (!visit(field)) {
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
      return true;
    }
  }
}

void gcc_row_initialisation(const GccNode& n) {
  const std::int32_t v = spgsp3_c(n.pool, n.node);
  std::int32_t type = 0;
  if (v != 0) spgsa3_c(n.pool, v, attribute::data_type, &type);
  if (type == 0 || rd(n.pool, type, attribute::type_code) != psm_type::row) {
    return n.fail("SPGCE3: Row initialisation without a row variable");
  }
  std::int32_t sum = 0;
  bool empty_leaf = false;
  const bool walked = gcc_unplaced_fields(n, type, [&](std::int32_t field) {
    const std::int32_t size = spgsd3_c(n.pool, field);
    if (size < 1) {
      empty_leaf = true;
      return false;
    }
    sum += size;
    return true;
  });
  if (!walked) {
    *n.status = status_out_of_memory;
    return;
  }
  if (empty_leaf) return n.fail("");
  const std::int32_t a = sum > 0 ? n.reserve(sum, emit::bytes_mode) : 0;
  if (n.failed()) return;
  wr(n.pool, v, storage_word::offset, a);
  wr(n.pool, v, storage_word::size, sum);
  wr(n.pool, type, attribute::type_length, sum);
  n.emit(exec::op::snv, {a, sum});
  if (n.failed()) return;
  std::int32_t next = a;
  if (!gcc_unplaced_fields(n, type, [&](std::int32_t field) {
        const std::int32_t size = spgsd3_c(n.pool, field);
        wr(n.pool, field, storage_word::offset, next);
        wr(n.pool, field, storage_word::size, size);
        next += size;
        return true;
      })) {
    *n.status = status_out_of_memory;
  }
}

// Rolls back to the mark word of the current exception-handler entry's compound.
void gcc_rollback_to_mark(const GccNode& n) {
  const std::int32_t entry = n.get(ccb::current_handler_entry);
  if (entry <= 0) return n.fail("SPGCE3: Mark outside an exception handler");
  n.emit(exec::op::rmk, {rd(n.pool, *n.program, entry + exec::csh::mark_word)});
}

}  // namespace

std::vector<std::int32_t> control_node_kinds() {
  std::vector<std::int32_t> kinds;
  for (std::int32_t k = 150; k <= 176; ++k) kinds.push_back(k);
  for (const std::int32_t k : {178, 179, 183, 184}) kinds.push_back(k);
  return kinds;
}

void generate_control(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                      std::int32_t node, std::int32_t kind) {
  *status = 0;
  const GccNode n{status, pool, ccb, program, node};
  if (kind >= 150 && kind <= 167) return gcc_setting(n, kind);
  switch (kind) {
    case 168: return n.emit(exec::op::etr, {exec::etr_code::commit});
    case 169: return n.emit(exec::op::etr, {exec::etr_code::rollback});
    case 170: return n.emit(exec::op::str, {});
    case 171: return gcc_raise(n, false);
    case 172: return gcc_raise(n, true);
    case 173: return gcc_compound_begin(n);
    case 174: return gcc_compound_end(n);
    case 175: return gcc_condition_check(n);
    case 176: return gcc_condition_check_end(n);
    case 178: return gcc_leave(n);
    case 179: return gcc_status_reset(n);
    case 183: return gcc_row_initialisation(n);
    case 184: return gcc_rollback_to_mark(n);
    default:
      internal_error("SPGCE3: Unexpected PTE entry, PTE=", kind);
      *status = status_internal;
  }
}

}  // namespace tavik::psm
