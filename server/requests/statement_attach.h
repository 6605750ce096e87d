// The pieces of a compile's attachment that the stored-statement reader shares: statement
// objects on the session's level and sub-units for the statements a routine calls.
#pragma once

#include <cstdint>

namespace tavik::server::requests::statement_attach {

// A new statement object at the head of the session's current level, counted in the
// system's statements; 0 when the pool is exhausted.
std::int32_t new_statement(std::int32_t usr);
// A sub-unit called from unit `caller` through call entry `entry` (a word of descriptor
// `sd`), linked at the end of `chain`, with no statement yet; 0 when the pool is exhausted.
std::int32_t new_sub_unit(std::int32_t chain, std::int32_t caller, std::int32_t sd, std::int32_t entry);
// The nearest unit from `unit` outwards that runs program `program_id`, 0 when none does. A
// call of such a program is recursive: it runs a copy of that unit's statement, made at run
// time.
std::int32_t running_unit(std::int32_t unit, std::int32_t program_id);
// Gives call slot `slot` (a cursor block in the caller's data area) its callee statement,
// marked recursive or not. The mark is written on every attach, as a statement taken again
// keeps its data area and with it the slot of a run that has ended.
void give_callee(std::int32_t* slot, std::int32_t statement, bool recursive);

}  // namespace tavik::server::requests::statement_attach
