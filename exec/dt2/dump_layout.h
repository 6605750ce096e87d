// Records of the machine's diagnostics: the lister's decode result and listing output
// descriptor, the session's trace block and the section descriptor with the structures it
// points to, as the program lister, the run-time tracer and the descriptor printer read
// and write them.
//
// The output descriptor and the trace block are SQL-pool records that the request layer
// creates and reads (statement dumps, describe, the trace request); the section descriptor
// heads every compiled program the code generators store. All of them are exchanged
// formats: the word places below cannot move.
#pragma once

#include <cstdint>

#include "exec/records/call_status_layout.h"
#include "exec/records/handler_tables_layout.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::exec {

// --- Decode result: four words, filled by the lister for one instruction ---------------
namespace decode {
inline constexpr std::int32_t status = 0;  // 0; end_type; or err_unknown_opcode
inline constexpr std::int32_t length = 1;  // words, opcode word included; 0 when unknown
inline constexpr std::int32_t branch = 2;  // branch offset from the instruction's position
inline constexpr std::int32_t mode = 3;    // in: one of the modes below
inline constexpr std::int32_t words = 4;

inline constexpr std::int32_t mode_listing = 1;
inline constexpr std::int32_t mode_run_time = 0;
inline constexpr std::int32_t mode_scan = -1;

inline constexpr std::int32_t end_type = 1;
inline constexpr std::int32_t err_unknown_opcode = -19018;
}  // namespace decode

// --- Listing output descriptor: a word record whose text follows its three header words ---
namespace listing {
inline constexpr std::int32_t position = 0;     // bytes written so far; after dtend the words used
inline constexpr std::int32_t text_offset = 1;  // bytes while writing, words after dtend
inline constexpr std::int32_t capacity = 2;     // words of the record; 0 sends lines to the event log
inline constexpr std::int32_t header_words = 3;
inline constexpr std::int32_t text_offset_bytes = 4 * header_words;  // 12
inline constexpr std::uint8_t line_end = 0xFF;  // after every stored line
inline constexpr std::int32_t line_size = 160;  // longest line
}  // namespace listing

// --- Trace block: a session's trace settings, 227 words in the SQL pool --------------------
namespace trace {
inline constexpr std::int32_t record_pending = 0;  // set by the lister on a row instruction while r-trace is on
inline constexpr std::int32_t r_trace = 1;
inline constexpr std::int32_t t_trace = 2;
inline constexpr std::int32_t s_trace = 3;
inline constexpr std::int32_t print_next = 4;
inline constexpr std::int32_t last_tda = 5;        // TDA operand of the last decoded row instruction
inline constexpr std::int32_t first_count = 6;     // count of opcode n in word n + 5
inline constexpr std::int32_t count_offset = 5;
inline constexpr std::int32_t words = 227;
}  // namespace trace

// --- Section descriptor (exec/records/section_descriptor_layout.h) and what the printer adds --
namespace sd {
using namespace tavik::exec::section_descriptor;
// Section identifiers above this mark programs whose instructions end with a word -1.
inline constexpr std::int32_t last_short_section_id = 255;
// The values of a TDA's access mode (exec/records/row_access_layout.h).
inline constexpr std::int32_t mode_read = 4;
inline constexpr std::int32_t mode_write = 3;
inline constexpr std::int32_t mode_exclusive = 1;
}  // namespace sd

// Collation descriptor behind a temporary table's pointer: two words, then packages of four
// words ended by a word `end`.
namespace collation_desc {
inline constexpr std::int32_t packages = 0;
inline constexpr std::int32_t version = 1;
inline constexpr std::int32_t first_package = 2;
inline constexpr std::int32_t package_type = 0;
inline constexpr std::int32_t package_number = 1;
inline constexpr std::int32_t package_id = 2;
inline constexpr std::int32_t package_reference = 3;
inline constexpr std::int32_t package_words = 4;
inline constexpr std::int32_t end = -10;
}  // namespace collation_desc

// Parameter list entries, call-status descriptors and their chain entries: call_status_layout.h.

// Compound hierarchy and the EHD chains of its compounds (handler_tables_layout.h).
namespace compound_entry = csh;
namespace ehd_entry = ehd;

}  // namespace tavik::exec
