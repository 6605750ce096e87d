// The call-status descriptors (CSD) of a compiled program: one nine-word entry per cursor,
// embedded statement or called routine, in the program from the section descriptor's
// call_status word on and ended by an entry whose type is -1, with the three-word entries
// of the parameter lists they name and the two-word entries of a program's own input and
// output lists. The routine compiler writes them; the request layer's execution driver,
// the statement attach and the descriptor printer read them. Word positions are program
// word positions, all signed 32-bit.
#pragma once

#include <cstdint>

#include "exec/records/routine_cursor_layout.h"

namespace tavik::exec {

namespace csd {
inline constexpr std::int32_t type = 0;           // type_* below; end after the last entry
inline constexpr std::int32_t csdstg = 1;         // storage word of the entry's cursor block (csdstg::)
inline constexpr std::int32_t input_chain = 2;    // position of the first input chain entry, -1 none
inline constexpr std::int32_t output_chain = 3;   // and of the first output chain entry
inline constexpr std::int32_t compound_id = 4;    // the compound statement that declares it, -1 none
inline constexpr std::int32_t where_current = 5;  // cursor block of "where current", -1 none
inline constexpr std::int32_t called_program = 6; // system identification of the called program
inline constexpr std::int32_t shp = 7;            // the shared-pool entry of the called program
inline constexpr std::int32_t recursive = 8;      // non-zero: the call is recursive
inline constexpr std::int32_t words = 9;
inline constexpr std::int32_t end = -1;

inline constexpr std::int32_t type_cursor = 1;
inline constexpr std::int32_t type_cursor_2 = 2;
inline constexpr std::int32_t type_procedure = 3;
inline constexpr std::int32_t type_atomic = 4;
inline constexpr std::int32_t type_trigger = 5;
inline constexpr std::int32_t type_cursor_with_hold = 6;
inline constexpr std::int32_t type_scroll_with_hold = 7;
inline constexpr std::int32_t type_call_with_hold = 8;
inline constexpr std::int32_t type_scroll_call_with_hold = 9;
constexpr bool routine_type(std::int32_t t) { return t >= type_procedure && t <= type_trigger; }

// Words of the entry's cursor block (routine_cursor_layout.h) under their older names.
inline constexpr std::int32_t csdstg_stm = exec::csdstg::stm;
inline constexpr std::int32_t csdstg_original_stm = exec::csdstg::original_stm;
inline constexpr std::int32_t csdstg_recursive = exec::csdstg::recursive;
}  // namespace csd

// A parameter chain entry of a CSD: the next entry (below 1 ends), byte offset, byte length.
// A list's entries are consecutive: a next word other than -1 is the entry's position + 3.
namespace chain_entry {
inline constexpr std::int32_t next = 0;
inline constexpr std::int32_t offset = 1;
inline constexpr std::int32_t length = 2;
inline constexpr std::int32_t words = 3;
inline constexpr std::int32_t last = -1;
}  // namespace chain_entry

// An entry of a program's input or output parameter list: byte offset in the storage and
// byte length; a negative offset ends the list.
namespace parameter_entry {
inline constexpr std::int32_t offset = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t words = 2;
inline constexpr std::int32_t end = -1;
}  // namespace parameter_entry

static_assert(csd::words == 9 && chain_entry::words == 3 && parameter_entry::words == 2);

}  // namespace tavik::exec
