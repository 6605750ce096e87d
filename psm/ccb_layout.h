// The compile control block (CCB): the 209-word record of one compile. Words +2..+63 are
// 31 resource slots (value, type) that the clean-up frees by type; the other words are
// the compile's state, named here where the routines built so far use them.
#pragma once

#include <cstdint>

namespace tavik::psm::ccb {

inline constexpr std::int32_t words = 209;
inline constexpr std::int32_t bytes = words * 4;

// Resource slots: slot j (1..31) has its value in +2j and its type in +2j+1.
inline constexpr std::int32_t first_slot = 1;
inline constexpr std::int32_t last_slot = 31;
inline constexpr std::int32_t slot_value(std::int32_t j) { return 2 * j; }
inline constexpr std::int32_t slot_type(std::int32_t j) { return 2 * j + 1; }

// Slot types: how the clean-up frees a slot's value.
inline constexpr std::int32_t slot_none = 0;
inline constexpr std::int32_t slot_symbol_table = 1;
inline constexpr std::int32_t slot_chain = 2;
inline constexpr std::int32_t slot_attribute_list = 3;
inline constexpr std::int32_t slot_block = 4;
inline constexpr std::int32_t slot_stack = 5;
inline constexpr std::int32_t slot_program_list = 6;

// Slots and stacks.
inline constexpr std::int32_t symbol_table = 2;
inline constexpr std::int32_t diagnostics = 18;
inline constexpr std::int32_t program_list = 20;
inline constexpr std::int32_t table_references = 28;
inline constexpr std::int32_t name_references = 30;
inline constexpr std::int32_t parameter_references = 34;
inline constexpr std::int32_t scope_stack = 36;
inline constexpr std::int32_t saved_attribute_stack = 44;
inline constexpr std::int32_t open_declaration_stack = 48;
inline constexpr std::int32_t walk_stack = 52;
inline constexpr std::int32_t jump_stack = 38;         // jumps waiting for their statement's end label
inline constexpr std::int32_t loop_stack = 40;         // label numbers of open loops, block numbers for LEAVE
inline constexpr std::int32_t false_label_stack = 42;  // the false exit of the latest condition
inline constexpr std::int32_t operand_stack = 54;
inline constexpr std::int32_t identifier_parts = 56;
inline constexpr std::int32_t message_scratch = 58;
inline constexpr std::int32_t statement_holder = 60;
inline constexpr std::int32_t saved_path = 62;

// Other words.
inline constexpr std::int32_t pending_type = 4;  // data-type attribute under construction
inline constexpr std::int32_t alias_list = 32;   // column names of the current query, and its slot type
inline constexpr std::int32_t label_counter = 100;
inline constexpr std::int32_t name_length = 99;  // the qualified name being read, from name_start
inline constexpr std::int32_t routine_counter = 103;
inline constexpr std::int32_t block_counter = 104;
inline constexpr std::int32_t current_routine = 106;
inline constexpr std::int32_t current_block = 107;
inline constexpr std::int32_t declared_together = 108;
inline constexpr std::int32_t waiting_label = 124;
inline constexpr std::int32_t literal_bytes = 128;
inline constexpr std::int32_t marker_arguments = 164;
inline constexpr std::int32_t into_targets = 166;
inline constexpr std::int32_t row_depth = 189;
inline constexpr std::int32_t keep_case = 201;
inline constexpr std::int32_t call_arguments = 204;
// Four words, 128 bits: the filter of the (qualifier, name) pairs of the symbols given a
// qualifier (spsym3.h, note_qualifier).
inline constexpr std::int32_t qualified_names = 205;
inline constexpr std::int32_t qualified_name_bits = 128;
inline constexpr std::int32_t node_stack = 46;         // saved statement tails
inline constexpr std::int32_t scope_save_stack = 50;   // saved routine and block numbers and compounds
inline constexpr std::int32_t compound = 89;           // compound-statement attribute of the innermost BEGIN
inline constexpr std::int32_t next_compound_entry = 82;    // next free CSH entry of the program
inline constexpr std::int32_t current_handler_entry = 92;  // CSH entry of the handler being generated
inline constexpr std::int32_t condition_stack = 137;       // data word of the condition stack
inline constexpr std::int32_t debugger_variable_fill = 196;  // current entry of the variable-description list
inline constexpr std::int32_t scroll_form_result_set = 16;   // +169 while a scrollable result set's code is built
inline constexpr std::int32_t handlers = 131;
inline constexpr std::int32_t open_handlers = 132;
inline constexpr std::int32_t deepest_nesting = 133;
inline constexpr std::int32_t nesting = 134;
inline constexpr std::int32_t begins = 136;
inline constexpr std::int32_t continue_handler = 173;
inline constexpr std::int32_t into_offset = 165;
inline constexpr std::int32_t subject_table = 186;     // the trigger's table symbol
inline constexpr std::int32_t old_table_used = 192;    // the trigger's OLD TABLE named by an embedded statement
inline constexpr std::int32_t new_table_used = 193;    // and its NEW TABLE
inline constexpr std::int32_t called_objects = 65;
inline constexpr std::int32_t routine_symbol = 75;
inline constexpr std::int32_t latest_statement = 80;
inline constexpr std::int32_t latest_cursor = 87;   // cursor attribute (kind 6) under construction
inline constexpr std::int32_t trigger = 88;         // trigger attribute (kind 18) of a trigger compile
inline constexpr std::int32_t latest_handler = 90;  // handler attribute (kind 10) being declared
inline constexpr std::int32_t default_schema = 76;
inline constexpr std::int32_t authorization_name = 77;
inline constexpr std::int32_t session = 78;
inline constexpr std::int32_t level_record = 79;
inline constexpr std::int32_t root_symbol = 95;
inline constexpr std::int32_t object_attributes = 96;
inline constexpr std::int32_t source_line = 91;
inline constexpr std::int32_t name_start = 98;
inline constexpr std::int32_t walk_counter = 102;
inline constexpr std::int32_t identifier_part_count = 112;
inline constexpr std::int32_t sql_depth = 118;       // above 0 inside an embedded SQL statement
inline constexpr std::int32_t query_terms = 119;     // query terms of the embedded SQL statement so far
// Offset and length of the last shifted token while parsing; the position of an error.
inline constexpr std::int32_t error_position = 120;
inline constexpr std::int32_t token_offset = 120;
inline constexpr std::int32_t token_length = 121;
inline constexpr std::int32_t statement_end = 121;  // after the parse: just past a final `;`, else 0
inline constexpr std::int32_t current_action = 123;
inline constexpr std::int32_t typed_call_arguments = 150;  // arguments of the call whose type is derived
inline constexpr std::int32_t pending_marker = 154;        // a parameter marker waiting for its type
inline constexpr std::int32_t implicit_routine = 155;
inline constexpr std::int32_t generate = 156;
inline constexpr std::int32_t dictionary_handle = 157;
inline constexpr std::int32_t parameter_types = 158;
inline constexpr std::int32_t scroll_form = 169;
inline constexpr std::int32_t row_name_parts = 188;
inline constexpr std::int32_t routine_identifier = 190;
inline constexpr std::int32_t debugging = 194;
inline constexpr std::int32_t debugger_variables = 195;
inline constexpr std::int32_t debugger_positions = 197;
inline constexpr std::int32_t latest_routine = 202;  // routine attribute (kind 13) being declared
inline constexpr std::int32_t request_word_9 = 203;
// The expression linearizer's condition state: nesting of AND and OR (+113, and +114 at
// the latest descent), of NOT (+115), and the nesting at which the false (+116) and true
// (+117) labels were taken.
inline constexpr std::int32_t logic_depth = 113;
inline constexpr std::int32_t logic_level = 114;
inline constexpr std::int32_t negations = 115;
inline constexpr std::int32_t false_level = 116;
inline constexpr std::int32_t true_level = 117;
inline constexpr std::int32_t temporary_counter = 101;
inline constexpr std::int32_t first_subquery = 81;       // the first subquery node the linearizer rewrote
inline constexpr std::int32_t statement_count = 127;    // 8 per node appended to a statement list
inline constexpr std::int32_t date_snapshot = 170;
// The current date and time the routine reads once per expression: 26 digits and a sign.
inline constexpr std::int32_t date_snapshot_length = 26;
inline constexpr std::int32_t date_snapshot_bytes = 27;
inline constexpr std::int32_t query_text_start = 97;
inline constexpr std::int32_t like_count = 135;           // LIKE predicates of the routine
inline constexpr std::int32_t sql_statements = 138;       // SQL statements and calls of the routine
inline constexpr std::int32_t sql_words = 139;            // their descriptor words
inline constexpr std::int32_t self_calls = 191;           // calls of the routine itself    // where a cursor's query text starts
inline constexpr std::int32_t data_bytes = 126;         // data size of the types declared so far      // each expression starts with a snapshot of the clock

// The node code generator's registers: they hold one statement's pending instruction
// between the calls for its nodes and are cleared when it is emitted.
inline constexpr std::int32_t pending_operation = 146;  // operator, comparison or function variant
inline constexpr std::int32_t pending_opcode = 147;     // 0 none, -1 no instruction needed
inline constexpr std::int32_t statement_collation = 148;
inline constexpr std::int32_t statement_collation_explicit = 149;
inline constexpr std::int32_t pending_arguments = 150;  // pushed arguments not yet consumed
inline constexpr std::int32_t operand_count = 151;      // operand nodes since the last instruction
inline constexpr std::int32_t first_operand = 152;      // symbol: the target or left operand
inline constexpr std::int32_t second_operand = 153;     // symbol: the latest further operand
inline constexpr std::int32_t cursor_statement = 168;   // 147 OPEN or 148 FETCH while a cursor query is generated
inline constexpr std::int32_t open_for_loops = 105;     // chain of the FOR loops whose cursor is open
inline constexpr std::int32_t statement_ends = 176;     // 1: the next instruction ends the statement
inline constexpr std::int32_t checked_kind = 178;       // 135 when the value check of the store was emitted
inline constexpr std::int32_t generated_kind = 182;     // kind of the node being generated
// Temporary storage of expressions: blocks {+1 byte offset, +2 length} free for reuse, and
// those taken by the statement being generated, freed when its value reaches a variable.
inline constexpr std::int32_t free_temporaries = 14;
inline constexpr std::int32_t statement_temporaries = 16;
inline constexpr std::int32_t temporary_block_words = 3;
inline constexpr std::int32_t block_offset = 1;
inline constexpr std::int32_t block_length = 2;
inline constexpr std::int32_t dynamic_slot = 86;          // next program word of the dynamic-word list
inline constexpr std::int32_t diagnostics_variable = 200;  // variable selecting the condition of a diagnostics item

// Sizes of the blocks the driver gives the control block at creation.
inline constexpr std::int32_t message_scratch_bytes = 158;
inline constexpr std::int32_t statement_holder_bytes = 52;
inline constexpr std::int32_t saved_path_bytes = 387;

}  // namespace tavik::psm::ccb
