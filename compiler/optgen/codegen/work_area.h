// The code generator's records: the layout of the phase work area while qqbeag runs.
//
// The area holds 32-bit words only, in a fixed order: the current query and scan records,
// the condition contexts, the generator's own words, the current target, the code block
// state with its label and patch tables, the table descriptor registry, the storage image
// words and the four stacks. It is memory of one compilation, never stored or exchanged;
// the driver sizes the phase work area for it (code_phase_bytes) and qqbeag constructs it
// at each call. Every stack is a fixed array: a push copies a record and allocates nothing.
//
// Query and scan records are addressed by their 1-based word numbers through q() and s(),
// because the walk and the statement handlers name their words that way.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

// --- Capacities -----------------------------------------------------------------------------
inline constexpr std::int32_t query_record_words = 540;
inline constexpr std::int32_t scan_record_words = 12;
inline constexpr std::int32_t target_words = 5;
inline constexpr std::int32_t condition_words = 3;
inline constexpr std::int32_t condition_stack_limit = 2'048;
inline constexpr std::int32_t query_stack_limit = 37;
inline constexpr std::int32_t scan_stack_limit = 256;
inline constexpr std::int32_t scan_queue_slots = 256;
inline constexpr std::int32_t generation_stack_limit = 128;
inline constexpr std::int32_t label_limit = 1'024;         // labels 1..1,024; slot 0 serves unallocated ones
inline constexpr std::int32_t patch_limit = 1'025;
inline constexpr std::int32_t registry_limit = 256;
inline constexpr std::int32_t descriptor_words = 22;       // the SECTION DESCRIPTOR as this generator writes it
inline constexpr std::int32_t execution_words_bytes = 48;  // the machine's own words at the storage start

// --- Codes -----------------------------------------------------------------------------------
namespace err {
// Resource limits (qqfaer, empty routine tag).
inline constexpr std::int32_t query_stack = -11100;
inline constexpr std::int32_t scan_stack = -11101;
inline constexpr std::int32_t generation_stack = -11102;
inline constexpr std::int32_t descriptor_list = -11103;
inline constexpr std::int32_t patch_table = -11105;
inline constexpr std::int32_t label_table = -11106;
inline constexpr std::int32_t traversal_stack = -11107;
inline constexpr std::int32_t scan_queue = -11118;
// Internal errors (qqsyer).
inline constexpr std::int32_t constant_conversion = -19204;
inline constexpr std::int32_t generation_underflow = -19210;
inline constexpr std::int32_t set_function_mode = -19214;
inline constexpr std::int32_t switch_case = -19215;
inline constexpr std::int32_t no_descriptor = -19225;
inline constexpr std::int32_t query_underflow = -19235;
inline constexpr std::int32_t scan_underflow = -19238;
inline constexpr std::int32_t statement_kind = -19254;
inline constexpr std::int32_t constant_overflow = -19265;
inline constexpr std::int32_t queue_underflow = -19270;
inline constexpr std::int32_t temporary_index = -19272;
inline constexpr std::int32_t datetime_conversion = -19280;
}  // namespace err

// --- Records ----------------------------------------------------------------------------------

// A saved current target: {value offset, length-slot offset or -1, length or precision,
// flag, spare}.
using TargetRecord = std::array<std::int32_t, target_words>;
using QueryRecord = std::array<std::int32_t, query_record_words>;
using ScanRecord = std::array<std::int32_t, scan_record_words>;

// {sense, true label, false label}.
struct ConditionContext {
  std::int32_t sense;
  std::int32_t true_label;
  std::int32_t false_label;
};

// A user value the program fetches once (UOP): where its value and length slot lie.
struct UserValueSlot {
  std::int32_t value;          // -1 until reserved
  std::int32_t length;
  std::int32_t length_slot;
};

// The generator's own words, in their order.
struct GeneratorWords {
  std::array<std::int32_t, 3> expression_start;  // -1 at the start of qqbeag
  std::array<UserValueSlot, 4> user_values;
  std::array<std::int32_t, 4> user_value_flags;   // copied from the root
  std::int32_t row_number_exit_label;
  std::int32_t row_number_exit_bound;
  std::int32_t walk_flag;                         // cleared at the start of the walk
  std::int32_t time_stamp_offset;                 // -1 until reserved
  std::int32_t time_stamp_length;
  std::int32_t dynamic_list;
  std::array<std::int32_t, 2> expression_middle;
  std::array<std::int32_t, 2> header_templates;   // first and second TDA header template areas
  std::int32_t row_number_parameter;              // -1 until reserved
  std::int32_t cleared_area_offset;               // -1 until reserved
  std::int32_t cleared_area_size;
  std::array<std::int32_t, 6> or_bookkeeping;
  std::int32_t input_parameters;
  std::int32_t domain_check_label;
  std::int32_t type_check_label;
  std::int32_t type_check_flag;
  std::int32_t domain_check_flag;
  std::array<std::int32_t, 2> expression_end;     // 0 at the start of qqbeag
  std::array<std::int32_t, 3> target_row;         // {offset, length-slot offset, length}
  // The select item's expression whose value target_row receives; its operands and every
  // other node are placed apart, or they would overwrite the item's place before it is computed.
  std::int32_t target_row_item;
  // A scrollable cursor's program: the row-number column's offset in its result table's row,
  // the row counter, the label of a duplicate row number, the instruction where every fetch
  // resumes (the read by row number) and the loop of the query that fills the table, where a
  // read of a row not yet there goes on filling it (0 when that query has no loop).
  std::int32_t row_number_slot;
  std::int32_t row_counter;
  std::int32_t duplicate_row_label;
  std::int32_t row_number_read;
  std::int32_t fill_loop;
  std::int32_t fill_table;  // the table reference of that result table, 0 none
};

// The code block: positions are workspace offsets inside the code block's area, never
// addresses, so that they survive nothing but also need nothing to survive.
struct CodeBlockState {
  std::int32_t descriptor_at;         // the SECTION DESCRIPTOR's offset in the code block area
  std::int32_t instruction_base;      // offset of the program start in the code block area
  std::int32_t tree_area;             // the area current when generation began
  std::int32_t code_area;
  std::int32_t descriptor_offset;     // as descriptor_at; the area header names it too
  std::int32_t label_at_end;          // index a label was bound to at the program's end, -1 none
  std::int32_t program_start;         // word index from the SECTION DESCRIPTOR
  std::int32_t last_instruction;      // index from the program start; -1 before the first
};

struct PatchRecord {
  std::int32_t instruction;  // index from the program start
  std::int32_t position;     // 1-based from the opcode word
  std::int32_t label;
};

struct RegistryEntry {
  std::int32_t table_reference;  // 0 for an index TDA
  std::int32_t key;              // base index id of a main TDA, chosen index id of an index TDA
  std::int32_t tda;              // word offset in the storage image
};

struct StorageWords {
  std::int32_t next_free;        // byte offset
  std::int32_t constant_next;    // byte offset of the next constant
  std::int32_t constant_size;    // bytes: the machine's words and the constants
  std::int32_t final_length;     // bytes, set when the block is closed
};

struct StackPositions {
  std::int32_t query_top;
  std::int32_t scan_top;
  std::int32_t queue_write;      // slot last written, -1 the slot before slot 0
  std::int32_t queue_read;       // slot last read, likewise
  std::int32_t generation_top;
};

struct WorkArea {
  QueryRecord query;
  ScanRecord scan;
  std::array<ConditionContext, condition_stack_limit> condition_stack;
  std::int32_t condition_top;  // -1 when empty
  std::array<std::int32_t, 8> key_compare;  // operand position, opcode (-90000 none), six operands
  GeneratorWords gen;
  ConditionContext condition;
  TargetRecord target;
  CodeBlockState block;
  std::array<std::int32_t, label_limit + 1> labels;
  std::int32_t label_count;
  std::array<PatchRecord, patch_limit> patches;
  std::int32_t patch_count;
  std::array<RegistryEntry, registry_limit> registry;
  std::int32_t registry_count;
  StorageWords storage;
  std::array<QueryRecord, query_stack_limit> query_stack;
  std::array<ScanRecord, scan_stack_limit> scan_stack;
  std::array<ScanRecord, scan_queue_slots> scan_queue;
  std::array<TargetRecord, generation_stack_limit> generation_stack;
  StackPositions stacks;

  // 1-based words of the current query and scan records.
  std::int32_t& q(std::int32_t word) { return query[static_cast<std::size_t>(word - 1)]; }
  std::int32_t& s(std::int32_t word) { return scan[static_cast<std::size_t>(word - 1)]; }
};

static_assert(sizeof(GeneratorWords) == 55 * 4);
static_assert(sizeof(CodeBlockState) == 8 * 4);
static_assert(std::is_trivially_copyable_v<WorkArea> && std::is_standard_layout_v<WorkArea>);
static_assert(sizeof(WorkArea) == 38'420 * 4);
static_assert(sizeof(WorkArea) <= static_cast<std::size_t>(code_phase_bytes));

// Query record words that the stacks themselves maintain.
namespace query_word {
inline constexpr std::int32_t nesting = 5;
inline constexpr std::int32_t join_top = 539;
}  // namespace query_word

// Scan record words that the stacks themselves maintain.
namespace scan_word {
inline constexpr std::int32_t nesting = 9;
inline constexpr std::int32_t query_nesting = 10;
}  // namespace scan_word

inline WorkArea& work_area(CompileContext& c) { return *static_cast<WorkArea*>(c.phase_work_area); }

}  // namespace tavik::compiler::codegen
