// The compile context: the one record of a compilation that the compile driver owns for
// the length of one call of dqsqm2 and passes first to every routine of the SQL front end,
// the optimizer, the code generator, the DDL executors and the stored-routine compiler.
// This is the only definition of it; later subsystems add their fields here.
//
// The record holds the compilation's memory pool (whose trap is the pool's first field),
// the statement workspace fields, the phase trap, the traversal stack, the statement key
// for the shared pool of compiled statements and the column-description cache. It is an
// in-memory control block, never stored or exchanged; everything it refers to inside the
// workspace is named by byte offsets (0 for none), so nothing of it reaches a stored
// format except through the workspace's own layouts (workspace_layout.h).
//
// Size: the column-description cache alone is 20 x 3,806 words (about 300 KB), so the
// record never lives on a stack; the driver keeps one per thread and takes a fresh one
// when compilations nest.
//
// The phase trap and the memory pool's trap are jump buffers. Every frame between a trap
// and an exit (qqretm and the other exits of diagnostics.h, the pool's own traps, the
// workspace restart) must be trivially destructible: no std::string, vector or other
// object with a destructor lives on such a frame.
#pragma once

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>

#include "runtime/parse/memory_pool.h"

namespace tavik::compiler {

class HeldConditions;

// --- Limits ------------------------------------------------------------------------------

// Statement workspace: bytes planned for the first attempt of every call; each restart
// doubles it until the next doubling would leave 32 bits (the call then ends with -11002).
inline constexpr std::int32_t initial_workspace_bytes = 100'000;

// Traversal stack: entries 1..2,047 are used; a push beyond them is -11107.
inline constexpr std::int32_t traversal_entries = 2'048;
// Lists of converted subconditions that wait for their AND or OR while a view's or a
// domain's condition becomes a Level-2 restriction list.
inline constexpr std::int32_t restriction_stack_entries = 20;

// Conditions that one attempt hands to the session at most, whatever room the session's
// diagnostics area has: the area ranks each new condition by a walk over all it holds, so a
// statement with thousands of errors would otherwise cost the square of their number.
inline constexpr std::int32_t condition_ceiling = 1'000;

// Statement key: room for the shared-pool key; a key that would pass it makes the
// statement skip the shared-pool look-up.
inline constexpr std::int32_t statement_key_bytes = 512;

// Names of at most 128 characters and their terminating zero byte.
inline constexpr std::int32_t name_field_bytes = 129;
inline constexpr std::int32_t name_max_chars = 128;

// Optimizer sets at the start of every call: members (the access path limit), index set
// area bytes (257 x the index set size) and index set size bytes ((members + 7) / 8 + 1).
inline constexpr std::int32_t initial_access_path_limit = 50;
inline constexpr std::int32_t initial_index_set_area = 2'056;
inline constexpr std::int32_t initial_index_set_size = 8;

// Column-description cache: slots, words of one description (its layout belongs to the
// dictionary adapters), and the table id that marks a free slot.
inline constexpr std::int32_t column_cache_slots = 20;
inline constexpr std::int32_t column_description_words = 3'805;
inline constexpr std::int32_t column_slot_free = -1;

// The optimizer trace file, copied to standard output after a traced compilation.
inline constexpr std::array<char, 8> trace_file_name = {'S', 'Q', 'L', 'O', 'P', 'T', '.', '\0'};

// Semantic analysis: words of the analysis context, the statement summary, and the depth
// of the context save stack and of the query-result stack (the words are named in
// compiler/front/semantic/analysis_layout.h).
inline constexpr std::int32_t analysis_context_words = 27;
inline constexpr std::int32_t statement_summary_words = 32;
inline constexpr std::int32_t analysis_stack_depth = 32;

// Phase work area: one block per attempt, as large as the largest of the four phase
// records. Each phase raises its own size here when its record is defined.
inline constexpr std::int32_t syntax_phase_bytes = 300'000;  // the parser's record (parser_records.h)
inline constexpr std::int32_t semantic_phase_bytes = 8;
inline constexpr std::int32_t optimizer_phase_bytes = 211'384;  // the optimizer work area (work_area.h)
inline constexpr std::int32_t code_phase_bytes = 153'680;  // the code generator's work area (work_area.h)

// --- Codes -------------------------------------------------------------------------------

// Severities of compiler diagnostics; a phase whose highest severity exceeds
// severity_warning stops the compilation.
inline constexpr std::int32_t severity_message = 1;
inline constexpr std::int32_t severity_warning = 2;
inline constexpr std::int32_t severity_error = 3;
inline constexpr std::int32_t severity_fatal = 4;
inline constexpr std::int32_t severity_internal = 5;

// Compile modes (option word 0) that the front end tells apart.
inline constexpr std::int32_t mode_normal = 0;
inline constexpr std::int32_t mode_typed_markers = 1;
inline constexpr std::int32_t mode_no_execute = 2;
inline constexpr std::int32_t mode_execute_immediate = 3;
inline constexpr std::int32_t mode_analyse_only = 5;
inline constexpr std::int32_t mode_private_recompile = 6;
inline constexpr std::int32_t mode_host_rule_only = 7;
inline constexpr std::int32_t mode_describe_only = 8;
inline constexpr std::int32_t mode_no_privileges = 9;

// Compile outcome.
inline constexpr std::int32_t outcome_compile = 0;
inline constexpr std::int32_t outcome_published = 3;

// Consumed length when the statement runs to the end of the text.
inline constexpr std::int32_t consumed_to_end = -1;

// --- The record --------------------------------------------------------------------------

struct ColumnCacheSlot {
  std::array<std::int32_t, column_description_words> description;
  std::int32_t table_id;  // column_slot_free when the slot holds nothing
};

struct CompileContext {
  // Memory of the compilation: one pool over the SQL pool, destroyed between attempts and
  // at the end of the call. Its trap is its first field.
  MemPool pool;

  // Statement text and its parts.
  std::int32_t statement_length;   // characters
  std::int32_t consumed_length;    // 0 at each attempt; consumed_to_end, or the separator position
  const std::uint8_t* text3;       // the statement in the NCHAR storage form (3 bytes a character)
  std::uint8_t* text8;             // the statement converted to one byte a character

  // Option words of the caller.
  std::int32_t session_index;              // option word 1: session word of every status record
  std::int32_t saved_option2;              // option word 2 as it came in
  std::int32_t compile_mode;               // option word 0
  std::int32_t read_only_cursor_option;    // option word 3
  std::int32_t cursor_variant_option;      // option word 4
  std::int32_t option6;                    // read by the optimizer and code generator
  std::int32_t option7;                    // also ends the statement key
  std::int32_t single_statement_option;    // option word 8: a statement separator is an error
  std::int32_t option9;                    // read by the code generator
  std::int32_t dictionary_option;          // option word 12: object whose references are recorded
  const std::int32_t* host_variables;      // triples {host type, length, scale}, ended by a type < 1

  // Statement workspace (workspace.h): the block of this attempt and its areas.
  std::int32_t planned_size;       // bytes; doubled by each workspace restart
  void* workspace_raw;             // the block from the pool (planned size + 12 bytes)
  std::uint8_t* workspace_base;    // the block rounded up to 8 bytes; area offset 1 is here
  std::uint8_t* copy_map;          // planned-size block of the tree copier
  // Bytes from its start that belong to the current copy (zero where it mapped nothing);
  // the rest is cleared only as the copy's entries reach it.
  std::int32_t copy_map_valid;
  std::int32_t workspace_limit;    // lowest byte offset taken by a top area, else the planned size
  std::int32_t first_area;         // head of the area chain, 0 when none
  std::int32_t current_area;       // area that node offsets are relative to, 0 when none
  std::int32_t last_bottom_area;   // the bottom area open for allocation
  std::int32_t last_bottom_used;   // its used bytes

  // Statement.
  std::int32_t statement_type;        // 1..116; -1 until the syntax actions set it
  std::int32_t root;                  // root node offset that the syntax actions leave
  std::int32_t statement_value;       // value word: returned in option word 2 (types 100-104, hand-back)
  std::array<std::int32_t, 2> driver_position;   // zero node: position of the driver's own reports
  std::array<std::int32_t, 2> current_position;  // source position handed to node constructors
  std::array<char, name_field_bytes> tail_name;  // appended to the result descriptor; empty at start

  // Statement key for the shared pool: table items, kind letter, host-variable items,
  // option word 7. Appends go through append_key (below).
  std::array<std::uint8_t, statement_key_bytes> key;
  std::int32_t key_length;        // bytes used
  std::int32_t key_item_count;
  std::int32_t key_overflow;      // 1: an append did not fit; the look-up is skipped

  // Phases and their outcome.
  std::jmp_buf phase_trap;        // target of every unwind of a phase (diagnostics.h)
  std::int32_t highest_severity;  // largest severity reported in this attempt
  std::int32_t unwind_code;       // result code left by the last unwind; -1 at each attempt
  std::int32_t restart_requested; // 1 when a phase ran out of a doubled limit
  std::int32_t compile_outcome;   // outcome_compile or outcome_published
  std::int32_t shared_entry;      // shared-pool entry of this attempt's look-up until the caller has it
  void* phase_work_area;          // this attempt's phase work area

  // Conditions: held back until the attempt is kept (null: each goes to the session at
  // once), and the mark that one of this attempt could not be kept (the area is full).
  HeldConditions* held_conditions;
  std::int32_t diagnostics_full;

  // Traversal stack: action, sub-action and node of each pending tree-walk step.
  std::int32_t traversal_depth;
  std::array<std::int32_t, traversal_entries> traversal_action;
  std::array<std::int32_t, traversal_entries> traversal_sub_action;
  std::array<std::int32_t, traversal_entries> traversal_node;

  // Restriction operand stack: the first entries of the lists that wait for their AND or
  // OR while a condition becomes a Level-2 restriction list.
  std::int32_t restriction_depth;
  std::array<std::int32_t, restriction_stack_entries> restriction_stack;

  // Semantic analysis. The walk keeps its records here, so that it allocates nothing per
  // node. `analysing` is set while the walk runs (also while a view is expanded in it).
  std::int32_t analysing;
  std::array<std::int32_t, statement_summary_words> summary;
  std::array<std::int32_t, analysis_context_words> analysis;  // the walk's analysis context
  std::int32_t expression_context_kind;  // the kind of predicate entered last
  std::int32_t set_function_mark;        // 1 once a set function was left in the current item
  std::int32_t saved_context_top;        // -1 when no context is saved
  std::array<std::array<std::int32_t, analysis_context_words>, analysis_stack_depth> saved_contexts;
  std::int32_t query_result_top;  // -1 when empty
  std::array<std::int32_t, analysis_stack_depth> query_results;
  // Written by name binding: the lists of table references that stand for the third and
  // the fourth substitution name, the mark that a trigger uses a transition row or table,
  // the trigger nodes of the statement (a chain through their word 0), the object
  // identifier of the table a data change changes, and the mark that a select list
  // delivers a national character value.
  std::int32_t third_alias_list;
  std::int32_t trigger_row_mark;
  std::int32_t fourth_alias_list;
  std::int32_t trigger_chain;
  std::int32_t target_table_id;
  std::int32_t national_result_mark;

  // Code generation and the copied program.
  std::int32_t section_list;         // offset of the code generator's section list
  std::int32_t referenced_objects;   // offset of the chain built by the dictionary adapters
  std::int32_t program_handle;       // SQL-pool block of the copied program
  std::int32_t program_base_offset;  // offset of the program inside it
  // The storage image of the program being generated: a buffer of the compilation's pool
  // that grows while the walk reserves storage (its size in bytes, and how many bytes from
  // its start are cleared or written: the rest is cleared as reservations reach it), and
  // the word index at which the closed code block holds its copy.
  std::uint8_t* storage_image;
  std::int32_t storage_image_bytes;
  std::int32_t storage_image_cleared;
  std::int32_t storage_image_index;

  // Substitution names: schema, table and two aliases, each zero-terminated.
  std::int32_t substitution_present;
  std::array<std::array<char, name_field_bytes>, 4> substitution_names;

  // Dictionary work and DDL.
  std::int32_t dictionary_work_open;    // non-zero while a dictionary transaction is open
  std::int32_t schema_definition_open;  // non-zero while a CREATE SCHEMA is being executed
  std::array<char, name_field_bytes> schema_name;
  std::int32_t row_conversion_needed;   // the existing-rows check flag of ALTER TABLE

  // Optimizer sets; doubled by the optimizer through a restart.
  std::int32_t access_path_limit;   // members
  std::int32_t index_set_area;      // bytes
  std::int32_t index_set_size;      // bytes

  // Optimizer records of one qqopt call, taken from the pool and freed before it returns
  // (an unwind leaves them to the pool): the access path records, which begin at the first
  // 8-byte boundary of their allocation, and the index set area.
  void* access_path_block;
  std::int32_t* access_paths;
  std::uint8_t* index_sets;
  // Head of the chain of routine-call records (a workspace offset, 0 when empty); cleared
  // at each attempt.
  std::int32_t routine_calls;

  // Optimizer trace: copies of the process-wide flags taken at each attempt.
  std::int32_t trace_flag;             // optflg
  std::int32_t keep_from_order_flag;   // ordflg
  std::array<char, trace_file_name.size()> trace_file;

  // Column descriptions kept by the dictionary adapters for the whole call.
  std::int32_t column_cache_next;  // round-robin slot chosen for the next description
  std::array<ColumnCacheSlot, column_cache_slots> column_cache;
};

// Appends bytes to the statement key. An append that would pass the key's room writes
// nothing, sets key_overflow and returns false; the key is then not used.
inline bool append_key(CompileContext& context, const std::uint8_t* bytes, std::int32_t length) {
  if (context.key_overflow != 0 || length > statement_key_bytes - context.key_length) {
    context.key_overflow = 1;
    return false;
  }
  std::copy_n(bytes, length, context.key.begin() + context.key_length);
  context.key_length += length;
  return true;
}

}  // namespace tavik::compiler
