// The frame of a routine's MAE program: its size, the SECTION DESCRIPTOR and the program's
// lists, storage for the parameters and result items, the prologue, the result-set code
// of a procedure that returns a result set, the body (node by node) and the epilogue.
//
// Program regions, each directly after the previous one (word positions):
//   section descriptor 0..21 | dynamic list at 22 | temporary table list T | permanent
//   table list Q | input list I | output list O | call-status descriptors C (call_status_
//   layout.h) | compound hierarchy H and handler area E (handler_tables_layout.h) | the
//   current user name U | the first instruction S, BEG.
#pragma once

#include <cstdint>

#include "psm/spcal3.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm::frame {

// Words of the routine attribute (attribute kind 13) that size the frame.
namespace routine_words {
inline constexpr std::int32_t out_parameters = 5;
inline constexpr std::int32_t in_parameters = 6;
inline constexpr std::int32_t result_items = 8;
inline constexpr std::int32_t tree_size = 12;          // estimated instruction words
inline constexpr std::int32_t variable_words = 13;
inline constexpr std::int32_t literal_words = 14;
inline constexpr std::int32_t condition_entries = 16;  // compound statements: condition-stack entries
inline constexpr std::int32_t compound_entries = 17;   // compound statements: CSH entries
inline constexpr std::int32_t call_status_words = 18;
inline constexpr std::int32_t sql_statements = 19;
inline constexpr std::int32_t handler_words = 20;
inline constexpr std::int32_t data_access = 21;
inline constexpr std::int32_t dynamic_entries = 23;
}  // namespace routine_words

// Control-block words the frame sets or reads.
namespace frame_ccb {
inline constexpr std::int32_t next_csh = 82;          // next free CSH position
inline constexpr std::int32_t call_status = called::call_status_area;  // the call-status-descriptor area
inline constexpr std::int32_t next_chain_entry = 84;  // next free parameter chain position after it
inline constexpr std::int32_t result_block = 85;      // data word of the result-set block
inline constexpr std::int32_t dynamic_list = 86;
inline constexpr std::int32_t next_handler = 93;      // next free position of the handler area
inline constexpr std::int32_t condition_stack = 137;  // data word of the condition stack
inline constexpr std::int32_t pending_cursor = 167;   // a cursor's parse tree waiting for its code
inline constexpr std::int32_t cursor_invoker = 168;   // the node kind that left it: 147 OPEN, 148 FETCH
inline constexpr std::int32_t result_set = 174;       // 1 for a procedure with result items
inline constexpr std::int32_t resume_point = 175;     // where a scrollable result set's next call resumes
inline constexpr std::int32_t scroll_return = 183;    // where a backward fetch comes back to
inline constexpr std::int32_t variable_fill = 196;
inline constexpr std::int32_t scroll_switch = 16;     // the value of +169 for a scrollable result set
}  // namespace frame_ccb

// The debugger's variable descriptions: the list record (compile control block +195) holds
// 2-word entries {compound statement id, chain} ended by -1 after 2 * (compound entries) +
// 2 words; the first entry, compound 0, chains the parameters. Each description is name
// length + 36 bytes of the SQL pool.
namespace variable_description {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t sub_chain = 1;  // a row's description: the chain of its fields'
inline constexpr std::int32_t type_code = 3;
inline constexpr std::int32_t length = 4;
inline constexpr std::int32_t scale = 5;
inline constexpr std::int32_t offset = 6;
inline constexpr std::int32_t size = 7;
inline constexpr std::int32_t name_length = 8;
inline constexpr std::int32_t name = 9;
inline constexpr std::int32_t fixed_bytes = 36;
inline constexpr std::int32_t list_chain = 1;
}  // namespace variable_description

}  // namespace tavik::psm::frame

namespace tavik::psm {

// Builds the whole program of the routine symbol (a trigger, procedure or function) into a
// fresh program and data area, named by the control block's slots and by a new entry of
// the module's program list (compile control block +20); *program is the program record.
// Status 0; -19290 when an area or a debugging record cannot be allocated; -19301 on an
// internal inconsistency (logged); or the status of a called routine.
TAVIK_API void spgcs3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                        std::int32_t routine_symbol);

}  // namespace tavik::psm
