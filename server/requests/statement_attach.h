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
// Names, in each statement of `chain` that its units' calls attach and nothing calls yet,
// the unit's statement and the call entry (a word of the caller's section) as its caller, as
// an open would: a statement compiled and released without an open then releases its callees
// with it, where they would stay on the session's level, naming pool entries that a DROP may
// free, until the session ends.
void name_callers(std::int32_t chain);
// Whether sub-unit `u` of `chain` runs in the statement object of an earlier unit of its
// program that this compile is compiling (see dqcheckreuse3_c for when it may), as the calls
// of a program taken from the shared pool do. Opening the program's entry again would wait
// for ever for the compile lock that this compile holds; the sub-unit takes one more use of
// the entry instead, named by its SHP, which its caller's program gives back with its other
// calls' uses when it leaves the pool, or dqend2 when the compile fails first.
bool share_earlier_statement(std::int32_t chain, std::int32_t u);

}  // namespace tavik::server::requests::statement_attach
