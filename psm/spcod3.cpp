#include "psm/spcod3.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spgce3.h"
#include "psm/spgci3.h"
#include "psm/spgcs3.h"
#include "psm/spgen3.h"
#include "psm/spgis3.h"
#include "psm/spgpg3.h"
#include "psm/spsym3.h"
#include "types/sqlsupport/handler_classes.h"

namespace tavik::psm {

namespace {

namespace cod_sd = exec::section_descriptor;
namespace cod_ehd = exec::ehd;
namespace cod_csh = exec::csh;

// Program list: +0 its tag, +1 unused, 4-word entries from +2, the first free one -1.
constexpr std::int32_t cod_list_tag = 26;
constexpr std::int32_t cod_list_entries = 2;
constexpr std::int32_t cod_entry_words = 4;
constexpr std::int32_t cod_list_end = -1;

// Control-block words the pass prepares.
constexpr std::array<std::int32_t, 5> cod_chain_slots = {labels::definitions, 10, labels::forward, 14, 16};
constexpr std::array<std::int32_t, 8> cod_pass_state = {87, 89, 167, 168, 170, 171, 177, 178};
constexpr std::int32_t cod_generating_part = 172;  // 2 the routine body, 1 a handler
constexpr std::int32_t cod_part_body = 2;
constexpr std::int32_t cod_part_handler = 1;
constexpr std::int32_t cod_next_ehd = 93;

// Handler symbol attributes: the handler type (+3 the type, +4 the listed conditions) and
// the condition classes (+3 the class).
constexpr std::int32_t cod_kind_handler_type = 10;
constexpr std::int32_t cod_kind_condition_class = 11;
constexpr std::int32_t cod_handler_listed = 4;

struct CodPass {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t program = 0;

  std::int32_t c(std::int32_t k) const { return rd(pool, ccb, k); }
  void set_c(std::int32_t k, std::int32_t v) const { wr(pool, ccb, k, v); }
  std::int32_t p(std::int32_t k) const { return rd(pool, program, k); }
  void set_p(std::int32_t k, std::int32_t v) const { wr(pool, program, k, v); }

  bool fail(std::string_view line) const {
    internal_error(line);
    *status = status_internal;
    return false;
  }
  bool emit(std::int32_t opcode, std::initializer_list<std::int32_t> operands) {
    std::array<std::int32_t, exec::longest_instruction> words{};
    std::copy(operands.begin(), operands.end(), words.begin());
    spgci3_c(status, pool, ccb, &program, opcode, words.data());
    return *status == 0;
  }
};

// Walks a tree from `root` in post-order and generates each node.
bool cod_generate_tree(CodPass& g, std::int32_t root) {
  std::int32_t item = root;
  std::int32_t kind = item_node;
  std::int32_t stamp = 0;
  for (;;) {
    sptra3_c(g.status, g.pool, g.ccb, &item, &kind, 5, &stamp);
    if (*g.status != 0) return false;
    if (item == 0) return true;
    if (kind != item_node) continue;
    spgce3_c(g.status, g.pool, g.ccb, &g.program, item);
    if (*g.status != 0) return false;
  }
}

// One exception handler: its EHD chained to its compound statement's CSH entry, and its
// code behind what is generated so far.
bool cod_handler(CodPass& g, std::int32_t h) {
  g.program = g.c(emit::program);
  const std::int32_t table = g.program == 0 ? -1 : g.p(cod_sd::compound_hierarchy);
  std::int32_t entry = table;
  // A table without its end mark fails the compile: the walk never passes the last index.
  constexpr std::int32_t last_entry = std::numeric_limits<std::int32_t>::max() - cod_csh::words;
  while (entry != -1 && entry <= last_entry && g.p(entry + cod_csh::id) != cod_csh::end &&
         g.p(entry + cod_csh::id) != rd(g.pool, h, symbol::block)) {
    entry += cod_csh::words;
  }
  if (entry == -1 || entry > last_entry || g.p(entry + cod_csh::id) == cod_csh::end)
    return g.fail("SPGEN3: No EHD/CSH connection");
  g.set_c(ccb::current_handler_entry, entry);

  // Chain the new EHD behind the compound's last one.
  const std::int32_t e = g.c(cod_next_ehd);
  if (g.p(entry + cod_csh::ehd) == cod_csh::none) {
    g.set_p(entry + cod_csh::ehd, e);
  } else {
    std::int32_t last = g.p(entry + cod_csh::ehd);
    while (g.p(last + cod_ehd::next) != cod_ehd::end) last = g.p(last + cod_ehd::next);
    g.set_p(last + cod_ehd::next, e);
  }
  g.set_p(e + cod_ehd::mae_address, g.c(emit::next_position) - g.p(cod_sd::program_start) + 1);

  std::int32_t classes = 0;
  std::int32_t handler_type = 0;
  for (std::int32_t a = rd(g.pool, h, symbol::attributes); a != 0; a = rd(g.pool, a, attribute::next)) {
    if (rd(g.pool, a, attribute::kind) == cod_kind_condition_class) {
      lrehdclassadd1_c(&classes, rd(g.pool, a, attribute::value));
    } else if (rd(g.pool, a, attribute::kind) == cod_kind_handler_type && handler_type == 0) {
      handler_type = a;
    }
  }
  if (handler_type == 0) return g.fail("SPGEN3: No AHT for EHD");
  const std::int32_t listed = rd(g.pool, handler_type, cod_handler_listed);
  g.set_p(e + cod_ehd::sqlstates, listed);
  std::int32_t pairs = 0;
  if (listed > 0) {
    lrehdclassadd1_c(&classes, cod_ehd::class_listed);
    for (std::int32_t a = rd(g.pool, handler_type, attribute::next); a != 0; a = rd(g.pool, a, attribute::next)) {
      if (rd(g.pool, a, attribute::kind) != attribute::reference) continue;
      // Pairs past the count the handler declares would overwrite the next EHD.
      if (pairs == listed) return g.fail("SPGEN3: SQLSTATE mismatch");
      std::int32_t first = 0;
      std::int32_t second = 0;
      spgis3_c(g.status, g.pool, rd(g.pool, a, attribute::symbol), &first, &second);
      if (*g.status != 0) return false;
      const std::int32_t at = e + cod_ehd::pairs + cod_ehd::pair_words * pairs;
      g.set_p(at, first);
      g.set_p(at + 1, second);
      ++pairs;
    }
  }
  g.set_p(e + cod_ehd::klass, classes);
  const std::int32_t type = rd(g.pool, handler_type, attribute::value);
  g.set_p(e + cod_ehd::handler_type, type);
  if (pairs != listed) return g.fail("SPGEN3: SQLSTATE mismatch");
  g.set_p(e + cod_ehd::next, cod_ehd::end);
  g.set_c(cod_next_ehd, e + cod_ehd::words(pairs));

  // The handler's body, then its close: the diagnostics cleared, then back to the end of
  // the compound (EXIT, UNDO) or to the statement after the one that raised (CONTINUE).
  std::int32_t body = 0;
  spgsa3_c(g.pool, h, attribute::subtree, &body);
  if (body != 0 && rd(g.pool, body, attribute::value) != 0 && !cod_generate_tree(g, rd(g.pool, body, attribute::value))) {
    return false;
  }
  constexpr std::string_view zero = "0";
  std::int32_t offset = 0;
  std::int32_t length = 0;
  spasy3_c(g.status, g.pool, g.ccb, &g.program, reinterpret_cast<const std::uint8_t*>(zero.data()), 0,
           static_cast<std::int32_t>(zero.size()), symbol_type::boolean_literal, &offset, &length);
  if (*g.status != 0) return false;
  if (!g.emit(exec::op::mvb, {0, offset, length})) return false;
  if (!g.emit(exec::op::sdi, {1, offset})) return false;
  if (type == cod_ehd::type_exit || type == cod_ehd::type_undo) {
    return g.emit(exec::op::jmp, {g.p(entry + cod_csh::end_position) - g.c(emit::next_position)});
  }
  if (type == cod_ehd::type_continue) return g.emit(exec::op::jca, {g.c(ccb::condition_stack)});
  return g.fail("SPGEN3: Unexpected handler type");
}

void cod_pass(CodPass& g) {
  // The program list and the control block's fields of the pass.
  const std::int64_t list_bytes = (std::int64_t{g.c(ccb::routine_counter)} + 1) * 16 + 12;
  const std::int32_t list = list_bytes > 0x7fffffff ? 0 : new_record(g.pool, static_cast<std::int32_t>(list_bytes));
  if (list == 0) {
    *g.status = status_out_of_memory;
    return;
  }
  wr(g.pool, list, 0, cod_list_tag);
  wr(g.pool, list, 1, 0);
  wr(g.pool, list, cod_list_entries, cod_list_end);
  g.set_c(ccb::program_list, list);
  g.set_c(ccb::program_list + 1, ccb::slot_program_list);
  for (const std::int32_t slot : cod_chain_slots) {
    g.set_c(slot, 0);
    g.set_c(slot + 1, ccb::slot_chain);
  }
  for (const std::int32_t w : cod_pass_state) g.set_c(w, 0);
  g.set_c(emit::generating, 1);
  g.set_c(cod_generating_part, 0);

  // The routine's program, then its handlers.
  bool routine_done = false;
  std::int32_t item = g.c(ccb::root_symbol);
  std::int32_t kind = item_symbol;
  std::int32_t stamp = 0;
  for (;;) {
    sptra3_c(g.status, g.pool, g.ccb, &item, &kind, 2, &stamp);
    if (*g.status != 0) return;
    if (item == 0) break;
    if (kind != item_symbol) continue;
    const std::int32_t type = rd(g.pool, item, symbol::type);
    if (type == symbol_type::trigger || type == symbol_type::procedure || type == symbol_type::function) {
      // A unit holding several routines gets the first one's program.
      if (routine_done) continue;
      routine_done = true;
      g.set_c(cod_generating_part, cod_part_body);
      spgcs3_c(g.status, g.pool, g.ccb, &g.program, item);
      if (*g.status != 0) return;
    } else if (type == symbol_type::handler) {
      g.set_c(cod_generating_part, cod_part_handler);
      if (!cod_handler(g, item)) return;
    }
  }
  g.program = g.c(emit::program);
  if (g.program == 0) {
    g.fail("SPGEN3: No routine to generate");
    return;
  }

  // Forward branches, then the word that ends the instruction stream.
  if (const std::int32_t failed = resolve_forward_branches(g.pool, g.ccb, g.program); failed != 0) {
    *g.status = failed;
    return;
  }
  const std::int32_t code_end = g.c(emit::next_position);
  std::int32_t at = 0;
  spall3_c(g.status, g.pool, g.ccb, &g.program, &at, 4, emit::program_area, emit::words_mode);
  if (*g.status != 0) return;
  g.set_p(at, -1);
  // The hand-over copies +145 / 4 + 1 program words and starts the data area after them,
  // and the request layer loads the words from the program start to the data area. Count
  // the program up to its last instruction: the load span then ends before the closing
  // -1, which the machine's load check refuses.
  g.set_c(emit::program_used, 4 * (code_end - 1));
  g.set_p(cod_sd::storage_size, (g.c(emit::data_used) - 1) / 4 + 1);

  // The program list owns the program and its data area from here.
  for (const std::int32_t w : {labels::forward, emit::program, emit::data}) {
    g.set_c(w, 0);
    g.set_c(w + 1, ccb::slot_none);
  }
  g.set_c(87, 0);
  if (g.c(emit::debugging) != 0 && g.c(emit::positions) != 0) {
    wr(g.pool, g.c(emit::positions), g.c(emit::positions_used) * emit::position_words, -1);
  }
}

}  // namespace

void spgen3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  *status = 0;
  // A test that plans what the pass does stands in for it.
  ++stub_state().generations;
  if (stub_state().generate != nullptr) return stub_state().generate(status, pool, ccb);
  CodPass g{status, pool, ccb};
  cod_pass(g);
}

}  // namespace tavik::psm
