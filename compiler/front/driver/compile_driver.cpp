// The compile driver: context and pool set-up, the attempts of one call, the phase
// pipeline, and the copy of the descriptor, program and section records into the SQL pool.
//
// Control flow between the phases is by jumps: the memory pool's trap is armed once per
// call (in compile_call) and the phase trap around each step that may unwind (in
// run_trapped). Every frame between these and the exits is trivially destructible; the
// only objects with destructors (the context lease) live in dqsqm2's frame, above all traps.
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/workspace/trace_file.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "compiler/ddlexec/adapters/ddl_adapters.h"
#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/front/driver/descriptor.h"
#include "compiler/front/parser/syntax_analysis.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/forward_stubs.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/walk.h"
#include "compiler/optgen/optimizer/optimizer.h"
#include "dictionary/compreaders/reader_support.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "services/cacherelease/cache_release.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::compiler {

std::atomic<std::int32_t> optflg{0};
std::atomic<std::int32_t> ordflg{0};

namespace {

// The memory pool extends by at least 65,536 bytes.
constexpr std::int32_t pool_extension_words = 16'384;

constexpr std::int32_t phase_work_area_bytes =
    std::max({syntax_phase_bytes, semantic_phase_bytes, optimizer_phase_bytes, code_phase_bytes});

// Object kind with which the references of a defined object are recorded.
constexpr std::int32_t reference_kind_statement = 22;

// Lines of the optimizer trace are copied in pieces of at most this many characters.
constexpr int trace_line_chars = 15'000;

// --- The compile context of a call ----------------------------------------------------------

// One context per thread, reused by every call; a call that starts while the thread's
// context is in use (a compilation inside a compilation) takes a fresh one for itself.
// The phase work area goes with the context: taken from the compilation's pool on every
// call, its few hundred kilobytes went back to the system at each release and every
// compilation paid to fault them in again.
struct ContextBlock {
  std::unique_ptr<CompileContext> context = std::make_unique_for_overwrite<CompileContext>();
  std::unique_ptr<std::byte[]> phase_area =
      std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(phase_work_area_bytes));
  HeldConditions held;
};
struct ThreadContext {
  std::unique_ptr<ContextBlock> block;
  bool busy = false;
};
thread_local ThreadContext thread_context;

// The context whose column descriptions outlive its calls while a KeptColumnDescriptions
// lives on the thread: the first context a call prepares there, none before it and none
// again once forgotten.
struct KeptColumns {
  std::int32_t depth = 0;
  const CompileContext* owner = nullptr;
};
thread_local KeptColumns kept_columns;

class ContextLease {
 public:
  // The thread's context is found once: each look for a thread variable with a destructor
  // also tests its initialisation.
  ContextLease() {
    ThreadContext& mine = thread_context;
    if (!mine.busy) {
      if (!mine.block) mine.block = std::make_unique<ContextBlock>();
      mine.busy = true;
      busy_ = &mine.busy;
      block_ = mine.block.get();
    } else {
      own_ = std::make_unique<ContextBlock>();
      block_ = own_.get();
    }
  }
  ~ContextLease() {
    if (busy_ != nullptr) *busy_ = false;
    // A context of its own goes with the lease: another may be made where it lay.
    if (own_ && kept_columns.owner == own_->context.get()) kept_columns.owner = nullptr;
  }
  ContextLease(const ContextLease&) = delete;
  ContextLease& operator=(const ContextLease&) = delete;
  CompileContext& context() { return *block_->context; }
  void* phase_area() { return block_->phase_area.get(); }
  HeldConditions* held() { return &block_->held; }

 private:
  std::unique_ptr<ContextBlock> own_;
  ContextBlock* block_ = nullptr;
  bool* busy_ = nullptr;  // the thread's context's flag when the lease holds that context
};

// The arguments of one call of dqsqm2.
struct Call {
  std::int32_t* result;
  const std::uint8_t* text;
  std::int32_t* offset;
  std::int32_t length;
  const std::int32_t* host_variables;
  std::int32_t* options;
  const std::int32_t* substitution_names;
  const std::uint8_t* names_base;
  void* phase_area;  // phase_work_area_bytes, kept with the context
  HeldConditions* held;  // the conditions of the current attempt, kept with the context
};

// --- Traps ----------------------------------------------------------------------------------

// Runs fn under the phase trap; false when it unwound. fn is a lambda capturing only
// references, so nothing with a destructor lies between the trap and an exit.
template <class Fn>
[[gnu::noinline]] bool run_trapped(CompileContext& c, const Fn& fn) {
  if (setjmp(c.phase_trap) != 0) return false;
  fn();
  return true;
}

// The blocks of the SQL pool kept while a KeptCompileBlocks lives on the thread: those
// handed out (with the bytes asked for, known only here) and those given back and kept.
struct KeptBlock {
  std::int32_t index = 0;
  std::int32_t bytes = 0;
};
constexpr std::size_t kept_block_slots = 16;
struct KeptBlocks {
  std::int32_t depth = 0;
  std::int32_t* base = nullptr;
  std::array<KeptBlock, kept_block_slots> lent{};
  std::array<KeptBlock, kept_block_slots> kept{};
  std::size_t lent_count = 0;
  std::size_t kept_count = 0;

  void release() {
    for (std::size_t k = 0; k < kept_count; ++k) dgspa2_c(base, &kept[k].index, 0);
    kept_count = 0;
  }
  // A kept block of at least `bytes`, the smallest such; 0 when none.
  std::int32_t take(std::int32_t bytes) {
    std::size_t best = kept_count;
    for (std::size_t k = 0; k < kept_count; ++k) {
      if (kept[k].bytes >= bytes && (best == kept_count || kept[k].bytes < kept[best].bytes)) best = k;
    }
    if (best == kept_count) return 0;
    const KeptBlock block = kept[best];
    kept[best] = kept[--kept_count];
    lend(block);
    return block.index;
  }
  void lend(KeptBlock block) {
    if (lent_count < lent.size()) lent[lent_count++] = block;
  }
  // Keeps a block lent before instead of giving it back; false for any other block.
  bool keep(std::int32_t index) {
    for (std::size_t k = 0; k < lent_count; ++k) {
      if (lent[k].index != index) continue;
      const KeptBlock block = lent[k];
      lent[k] = lent[--lent_count];
      if (kept_count == kept.size()) return false;
      kept[kept_count++] = block;
      return true;
    }
    return false;
  }
};
thread_local KeptBlocks kept_blocks;

void space_routine(std::int32_t* base, std::int32_t* index, std::int32_t bytes) {
  KeptBlocks& k = kept_blocks;
  if (k.depth == 0 || base != k.base) {
    dgspa2_c(base, index, bytes);
    return;
  }
  if (bytes > 0) {
    if (const std::int32_t block = k.take(bytes); block != 0) {
      *index = block;
      return;
    }
    // A request the kept blocks do not cover finds the SQL pool as it would be without them.
    k.release();
    dgspa2_c(base, index, bytes);
    if (*index != 0) k.lend({*index, bytes});
    return;
  }
  if (bytes == 0 && k.keep(*index)) {
    *index = 0;
    return;
  }
  dgspa2_c(base, index, bytes);
}

// An SQL-pool block for the compiler; no block springs the memory pool's trap.
std::int32_t sql_pool_block(CompileContext& c, std::int32_t bytes) {
  std::int32_t handle = 0;
  dsaps2(&handle, &bytes);
  if (handle == 0) std::longjmp(c.pool.recovery, mem_trap_exhausted);
  return handle;
}

// --- Steps of a call ------------------------------------------------------------------------

// Drops the shared-pool entry that the look-up created for this compilation when it will not
// reach the caller (restart, errors, a call ended early): nobody else knows it. An entry of
// a published program found by the look-up is not this compilation's to drop.
void drop_created_entry(CompileContext& c) {
  if (c.shared_entry != 0 && c.compile_outcome != outcome_published) dsdsh2(&c.shared_entry);
  c.shared_entry = 0;
}

bool handed_back_type(std::int32_t type) {
  return type == 47 || type == 48 || (type >= 52 && type <= 55) || (type >= 78 && type <= 83) ||
         (type >= 86 && type <= 91) || type == 103 || type == 104;
}

bool compiled_type(std::int32_t type) { return (type >= 1 && type <= 10) || type == 57 || type == 58; }

// Steps 2-4: what the attempts of one call share.
void prepare_call(CompileContext& c, const Call& call) {
  c.driver_position = {0, 0};
  // Within a KeptColumnDescriptions the descriptions an earlier call of the same context
  // read still answer, as they answer the attempts of one call.
  KeptColumns& kept = kept_columns;
  if (kept.depth == 0 || kept.owner != &c) {
    c.column_cache_next = 0;
    for (auto& slot : c.column_cache) slot.table_id = column_slot_free;
    if (kept.depth > 0) kept.owner = &c;
  }
  c.substitution_present = 0;
  const std::int32_t* names = call.substitution_names;
  if (names != nullptr && names[substitution_presence_word] >= 0) {
    for (std::int32_t i = 0; i < substitution_pairs; ++i) {
      auto& field = c.substitution_names[static_cast<std::size_t>(i)];
      const std::int32_t start = names[2 * i];
      const std::int32_t chars = start < 0 ? 0 : std::clamp(names[2 * i + 1], 0, name_max_chars);
      if (chars > 0) std::memcpy(field.data(), call.names_base + start, static_cast<std::size_t>(chars));
      field[static_cast<std::size_t>(chars)] = '\0';
    }
    c.substitution_present = 1;
  }
  c.saved_option2 = call.options[option::value];
  c.read_only_cursor_option = call.options[option::read_only_cursor];
  c.planned_size = initial_workspace_bytes;
  c.access_path_limit = initial_access_path_limit;
  c.index_set_area = initial_index_set_area;
  c.index_set_size = initial_index_set_size;
  c.dictionary_option = call.options[option::dictionary];
}

// Step 5: the state of one attempt.
void prepare_attempt(CompileContext& c, const Call& call) {
  // What an abandoned attempt reported goes with it.
  call.held->begin(c.session_index);
  c.diagnostics_full = 0;
  c.schema_definition_open = 0;
  c.phase_work_area = call.phase_area;
  std::fill_n(call.result, result::words, 0);
  call.result[result::code] = result_conditions;
  call.result[result::type] = -1;
  c.trace_flag = optflg.load(std::memory_order_relaxed);
  c.keep_from_order_flag = ordflg.load(std::memory_order_relaxed);
  c.trace_file = trace_file_name;
  c.routine_calls = 0;
  c.access_path_block = nullptr;
  c.access_paths = nullptr;
  c.index_sets = nullptr;
  c.restart_requested = 0;
  c.compile_outcome = outcome_compile;
  c.shared_entry = 0;
  c.row_conversion_needed = 0;
  c.key_length = 0;
  c.key_item_count = 0;
  c.key_overflow = 0;
  c.cursor_variant_option = call.options[option::cursor_variant];
  c.single_statement_option = call.options[option::single_statement];
  c.option9 = call.options[option::word9];
  c.host_variables = call.host_variables;
  c.unwind_code = -1;
  c.consumed_length = 0;
  c.statement_type = -1;
  c.statement_value = c.saved_option2;
  c.root = 0;
  c.current_position = {0, 0};
  c.traversal_depth = 0;
  c.restriction_depth = 0;
  c.section_list = 0;
  c.referenced_objects = 0;
  c.program_handle = 0;
  c.program_base_offset = 0;
  c.dictionary_work_open = 0;
  c.workspace_base = nullptr;
  c.current_area = 0;
}

// Step 7: workspace, text and the first area.
void start_attempt(CompileContext& c, const Call& call) {
  qqwsin(&c);
  c.section_list = 0;
  c.referenced_objects = 0;
  c.statement_length = call.length;
  c.text3 = call.text + 3 * static_cast<std::ptrdiff_t>(*call.offset);
  c.text8 = static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, call.length + 1));
  mdrmtn_c(c.text8, 0, call.length, 1, c.text3, 0, 3 * call.length);
  c.text8[call.length] = 0;
  c.option6 = call.options[option::word6];
  c.option7 = call.options[option::word7];
  c.dictionary_work_open = 0;
  c.tail_name[0] = '\0';
  c.analysing = 0;
  c.third_alias_list = 0;
  c.trigger_row_mark = 0;
  c.fourth_alias_list = 0;
  c.trigger_chain = 0;
  c.target_table_id = 0;
  c.national_result_mark = 0;
  c.compile_mode = call.options[option::mode];
  qqwsop(&c);
}

// Step 16: the program area into the SQL pool, then one section record per entry.
void copy_program(CompileContext& c, std::int32_t program_area, std::int32_t* result) {
  result[result::program] = 0;
  if (program_area != 0) {
    const std::int32_t previous = qqwsrb(&c);
    qqwswb(&c, program_area);
    const std::int32_t start = area_word(c, program_area, ws::header_user);
    const std::int32_t bytes = area_word(c, program_area, ws::header_used) - start;
    const std::int32_t handle = sql_pool_block(c, bytes);
    const std::int32_t zero = 0;
    dscop2(&handle, &zero, qqwsad(&c, start), &bytes);
    result[result::program] = handle;
    c.program_handle = handle;
    qqwswb(&c, previous);
  }
  result[result::sections] = 0;
  for (std::int32_t cell = c.section_list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    namespace sr = section_record;
    namespace se = section_entry;
    const std::int32_t e = get_word(c, cell, ws::cell_element);
    std::array<std::int32_t, sr::words> record{};
    record[sr::link] = result[result::sections];
    record[sr::kind] = sr::kind_value;
    record[sr::program] = c.program_handle;
    record[sr::program_start] = c.program_handle + c.program_base_offset;
    record[sr::entry14] = get_word(c, e, se::w14);
    record[sr::entry1] = get_word(c, e, se::w1);
    record[sr::entry5] = get_word(c, e, se::w4) == 0 ? get_word(c, e, se::w5) : 0;
    record[sr::entry2] = get_word(c, e, se::w2);
    record[sr::entry3] = get_word(c, e, se::w3);
    std::fill(record.begin() + sr::unset_first, record.begin() + sr::unset_last + 1, -1);
    record[sr::entry12] = get_word(c, e, se::w12);
    record[sr::entry13] = get_word(c, e, se::w13);
    constexpr std::int32_t bytes = sr::words * 4;
    const std::int32_t handle = sql_pool_block(c, bytes);
    const std::int32_t zero = 0;
    dscop2(&handle, &zero, record.data(), &bytes);
    result[result::sections] = handle;
  }
}

// Steps 12-17 once the phases are done.
void finish_compilation(CompileContext& c, const Call& call, std::int32_t second, std::int32_t root,
                        std::int32_t program_area) {
  std::int32_t* result = call.result;
  if (c.highest_severity <= severity_warning) {
    result[result::code] = result_done;
  } else if (c.highest_severity == severity_internal) {
    if (c.statement_value != c.saved_option2) {
      result[result::code] = result_hand_back;
      call.options[option::value] = c.statement_value;
    } else {
      result[result::code] = c.unwind_code;
    }
  }
  if (c.highest_severity > severity_warning) {
    drop_created_entry(c);
    return;
  }
  if (c.compile_outcome == outcome_published || c.compile_mode == mode_analyse_only) {
    if (c.compile_outcome == outcome_published) result[result::code] = result_published;
  } else if (c.statement_type == 42) {
    qmcpse(&c, &result[result::descriptor], root, *call.offset, call.length);
  } else {
    qmcpsn(&c, &result[result::descriptor], root, *call.offset, call.length);
    if (c.compile_mode != mode_describe_only) copy_program(c, program_area, result);
  }
  result[result::type] = c.statement_type;
  result[result::entry] = c.shared_entry;
  result[result::second] = second;
  c.shared_entry = 0;  // the caller's now
}

// Step 18: the optimizer trace to standard output.
void copy_trace(const CompileContext& c) {
  std::FILE* file = open_trace_file(c.trace_file.data(), false);
  if (file == nullptr) return;
  std::array<char, trace_line_chars + 1> line;
  while (std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr)
    std::fputs(line.data(), stdout);
  std::fclose(file);
}

// Step 20: end a CREATE SCHEMA and record the references of the defined object.
void end_definitions(CompileContext& c) {
  std::int32_t status[2] = {0, c.session_index};
  if (c.schema_definition_open != 0) qqdesc(&c, status);
  // An object compiled again from its text (a view whose stored tree a change of its table
  // took) keeps the references recorded when it was defined; recorded here they would name
  // it a stored statement, which no ALTER TABLE of its tables may pass.
  if (c.dictionary_option <= 0 || c.compile_mode == mode_private_recompile) return;
  for (std::int32_t r = c.referenced_objects; r != 0; r = get_word(c, r, object_ref::next)) {
    std::int32_t stop = 0;
    const auto* name = reinterpret_cast<const char*>(qqwsad(&c, r + object_ref::name_byte));
    qqdior(&c, c.dictionary_option, reference_kind_statement, "", get_word(c, r, object_ref::id),
           get_word(c, r, object_ref::kind), name, &stop);
    if (stop != 0) break;
  }
}

// A restart can leave an executor's dictionary transaction open (the workspace filled up
// inside it, a CREATE SCHEMA body above all): the next attempt runs the statement again
// from the start, so the abandoned work and the catalog's schema in progress go first. A
// rollback that fails ends the call.
void abandon_dictionary_work(CompileContext& c) {
  if (c.schema_definition_open != 0) {
    std::int32_t status = 0;
    qqdesc(&c, &status);
    c.schema_definition_open = 0;
  }
  if (c.dictionary_work_open == 0) return;
  c.dictionary_work_open = 0;
  std::int32_t status = 0;
  qqdetr(&c, &status, 1);
  if (status < 0) qqfaer(&c, status, "", 0, 0);
}

// Steps 5-21: the attempts of one call, under the memory pool's trap armed by the caller.
void run_attempts(CompileContext& c, const Call& call) {
  std::int32_t* result = call.result;
  std::int32_t second = 0;
  std::int32_t root = 0;
  std::int32_t program_area = 0;
  bool finished = false;  // the phases ran (the first area was opened)
  bool handed_back = false;
  for (;;) {
    prepare_attempt(c, call);
    second = root = program_area = 0;
    c.highest_severity = 0;
    if (!run_trapped(c, [&] { start_attempt(c, call); })) {
      result[result::code] = c.unwind_code;
      break;
    }
    // The phases read the statement's tables through one kept package each; it goes back
    // before anything below (a DDL statement's execution above all) may change the catalog.
    const bool keeps_tables = dictionary::compreaders::TableKeep::open();
    qmcomp(&c, c.text8, &c.highest_severity, &c.shared_entry, &second, &root, &program_area, c.planned_size);
    if (keeps_tables) dictionary::compreaders::TableKeep::close();

    const std::int32_t type = c.statement_type;
    if (c.highest_severity <= severity_warning && c.restart_requested == 0) {
      if (type >= 100 && type <= 104) call.options[option::value] = c.statement_value;
      if (handed_back_type(type)) {
        result[result::code] = result_done;
        result[result::type] = type;
        finished = handed_back = true;
        break;
      }
    }
    if (c.highest_severity <= severity_warning && qqddls(type) != 0 && c.compile_mode != mode_no_execute &&
        c.restart_requested == 0 && c.compile_outcome == outcome_compile &&
        c.consumed_length == consumed_to_end) {
      if (!run_trapped(c, [&] { qqrtex(&c, root); })) c.highest_severity = severity_internal;
    }
    if (c.restart_requested != 0) {
      drop_created_entry(c);
      if (c.schema_definition_open != 0) {
        dstipfreeall2_c(0);
        dsdipfreeall2_c(0);
        dstixfreeall2_c(0);
      }
      if (!run_trapped(c, [&] { abandon_dictionary_work(c); })) {
        result[result::code] = c.unwind_code;
        break;
      }
      MemDestroy(&c.pool);
      continue;
    }
    if (!run_trapped(c, [&] { finish_compilation(c, call, second, root, program_area); })) {
      result[result::code] = c.unwind_code;
      drop_created_entry(c);
    }
    finished = true;
    break;
  }

  if (c.trace_flag != 0 && !handed_back) copy_trace(c);
  if (result[result::code] <= 0 || result[result::code] == result_published) {
    *call.offset += c.consumed_length == consumed_to_end ? call.length : c.consumed_length;
  }
  if (finished && !run_trapped(c, [&] { end_definitions(c); })) result[result::code] = c.unwind_code;
  if (c.statement_type == 35 && c.row_conversion_needed != 0) {
    call.options[option::value] = c.statement_value;
    result[result::code] = result_hand_back;
  }
}

// The conditions of the kept attempt go to the session; later ones go there at once.
void hand_over_conditions(CompileContext& c) {
  HeldConditions* held = c.held_conditions;
  c.held_conditions = nullptr;
  if (held != nullptr) held->deliver();
}

// An unwind of the memory pool's trap: the pool goes and the call ends with the code,
// which the session's diagnostics tell too, once the pool's memory is back.
void end_by_pool_trap(CompileContext& c, std::int32_t* result, std::int32_t code) {
  // The trap may have sprung inside the phases, past the close of the kept table package;
  // an enclosing compile merely takes its packages afresh.
  dictionary::compreaders::TableKeep::close();
  drop_created_entry(c);
  MemDestroy(&c.pool);
  hand_over_conditions(c);
  qqlilo(&c, nullptr, "QMN", code, severity_internal, "", 0, 0);
  std::fill_n(result, result::words, 0);
  result[result::code] = code;
  result[result::type] = -1;
}

// Step 1 and 22: the memory pool and its trap around the attempts.
void compile_call(CompileContext& c, const Call& call) {
  std::int32_t* result = call.result;
  if (dbdyn2 == nullptr) {
    std::fill_n(result, result::words, 0);
    result[result::code] = err::pool_exhausted;
    result[result::type] = -1;
    return;
  }
  c.pool.routine.space = space_routine;
  c.pool.space_base = dbdyn2;
  c.pool.first_block = nullptr;
  c.pool.stats = nullptr;
  c.pool.min_extension = pool_extension_words;
  // The trap may spring before the first attempt.
  c.shared_entry = 0;
  c.session_index = call.options[option::session];
  c.held_conditions = call.held;
  CompileContext* volatile context = &c;
  std::int32_t* volatile words = result;
  // setjmp stands alone as the controlling expression: its value may not be stored.
  switch (setjmp(c.pool.recovery)) {
    case 0:
      break;
    case mem_trap_exhausted:
      end_by_pool_trap(*context, words, err::pool_exhausted);
      return;
    default:
      end_by_pool_trap(*context, words, err::pool_inconsistent);
      return;
  }
  prepare_call(c, call);
  run_attempts(c, call);
  MemDestroy(&c.pool);
  hand_over_conditions(c);
}

}  // namespace
}  // namespace tavik::compiler

namespace tavik::compiler {

KeptCompileBlocks::KeptCompileBlocks() {
  if (kept_blocks.depth++ == 0) kept_blocks.base = dbdyn2;
}

KeptCompileBlocks::~KeptCompileBlocks() {
  if (--kept_blocks.depth > 0) return;
  kept_blocks.release();
  kept_blocks.lent_count = 0;
  kept_blocks.base = nullptr;
}

KeptColumnDescriptions::KeptColumnDescriptions() {
  if (kept_columns.depth++ == 0) kept_columns.owner = nullptr;
}

KeptColumnDescriptions::~KeptColumnDescriptions() {
  if (--kept_columns.depth == 0) kept_columns.owner = nullptr;
}

void KeptColumnDescriptions::forget() { kept_columns.owner = nullptr; }

}  // namespace tavik::compiler

using namespace tavik::compiler;

void dqsqm2(std::int32_t* result, const std::uint8_t* text, std::int32_t* offset, const std::int32_t* length,
            const std::int32_t* host_variables, std::int32_t* options, const std::int32_t* substitution_names,
            const std::uint8_t* names_base) {
  ContextLease lease;
  const Call call{result,
                  text,
                  offset,
                  std::max(*length, 0),
                  host_variables,
                  options,
                  substitution_names,
                  names_base,
                  lease.phase_area(),
                  lease.held()};
  compile_call(lease.context(), call);
  // An optimizer run left by a long jump never closed its trace.
  release_trace(&lease.context());
}

std::int32_t dqsql2(std::int32_t* result, const std::uint8_t* text, const std::int32_t* length,
                    const std::int32_t* host_variables, std::int32_t* options) {
  std::array<std::int32_t, option::words> words{};
  std::copy_n(options, 6, words.begin());
  words[option::single_statement] = 1;
  std::int32_t offset = 0;
  dqsqm2(result, text, &offset, length, host_variables, words.data(), nullptr, nullptr);
  options[option::value] = words[option::value];
  return words[option::value];
}

void dqsdf2(std::int32_t* status, const std::int32_t* option, const std::int32_t* value) {
  status[0] = 0;
  if (*option == 5) {
    optflg.store(*value, std::memory_order_relaxed);
  } else if (*option == 6) {
    ordflg.store(*value, std::memory_order_relaxed);
  } else {
    status[0] = -1;
  }
}

namespace tavik::compiler {
namespace {

void pipeline(CompileContext* c, const std::uint8_t* text8, std::int32_t* entry, std::int32_t* second,
              std::int32_t* root, std::int32_t* program_area, std::int32_t planned_size) {
  std::int32_t* highest = &c->highest_severity;
  const auto stopped = [&] {
    return *highest > severity_warning || c->restart_requested != 0 || c->planned_size != planned_size;
  };
  if (!run_trapped(*c, [&] { qqsyna(c, root, text8); })) *highest = severity_internal;
  if (handed_back_type(c->statement_type) || stopped()) return;

  if (!run_trapped(*c, [&] { qqmean(c, *root); })) *highest = severity_internal;
  if (stopped() || c->compile_mode == mode_analyse_only || c->compile_mode == mode_describe_only) return;
  if (!compiled_type(c->statement_type)) return;

  if (c->compile_mode != mode_private_recompile) {
    static constexpr std::array<std::uint8_t, 2> none = {0, 0};
    const std::int32_t type = c->statement_type;
    const std::uint8_t letter[2] = {static_cast<std::uint8_t>(type == 1    ? 'R'
                                                              : type == 2  ? 'W'
                                                              : type == 57 ? 'S'
                                                              : type == 58 ? 'X'
                                                                           : 0),
                                    0};
    append_key(*c, letter[0] != 0 ? letter : none.data(), 2);
    if (!run_trapped(*c, [&] { qqshva(c); })) *highest = severity_internal;
    if (*highest > severity_warning) return;
    std::uint8_t option7[4];
    std::memcpy(option7, &c->option7, sizeof option7);
    append_key(*c, option7, sizeof option7);
    if (c->key_overflow == 0) {
      std::int32_t status[2] = {0, c->session_index};
      dsoss2_c(status, entry, second, 0, c->key.data(), 0, c->key_length, c->text3, 0,
               3 * c->statement_length);
      if (status[0] == 0) {
        c->compile_outcome = outcome_published;
        return;
      }
      if (status[0] < 0) {
        qqlilo(c, c->driver_position.data(), "QMN", status[0], severity_internal, "", 0, 0);
        return;
      }
    }
  }

  if (!run_trapped(*c, [&] { qqopt(c, *root); })) *highest = severity_internal;
  if (stopped()) return;
  if (!run_trapped(*c, [&] { qqbeag(c, *root, program_area); })) *highest = severity_internal;
}

}  // namespace
}  // namespace tavik::compiler

void qmcomp(CompileContext* c, const std::uint8_t* text8, std::int32_t* highest, std::int32_t* entry,
            std::int32_t* second, std::int32_t* root, std::int32_t* program_area, std::int32_t planned_size) {
  c->traversal_depth = 0;
  pipeline(c, text8, entry, second, root, program_area, planned_size);
  *highest = c->highest_severity;
}

std::int32_t qqddls(std::int32_t type) {
  const auto in = [type](std::int32_t low, std::int32_t high) { return type >= low && type <= high; };
  return type == 11 || in(17, 41) || in(44, 46) || in(49, 51) || type == 56 || in(60, 72) || type == 75 ||
                 type == 76 || in(94, 99) || in(107, 110) || in(112, 114) || type == 116
             ? 1
             : 0;
}

void qqgsrc(CompileContext* c, const std::uint8_t** address, std::int32_t* length) {
  *address = c->text3;
  *length = c->statement_length;
}
