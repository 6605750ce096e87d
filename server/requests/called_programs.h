// The programs a freshly compiled routine calls: each call of its program gets the program
// it names, as a sub-unit of the compile with a statement object of its own.
#pragma once

#include <cstdint>

namespace tavik::server::requests::called_programs {

// Gives every call of the program of unit `unit` (descriptor `sd`, data area `stg`; the
// program of routine `routine`, 0 for a statement run directly) its called program:
// `objects` is the routine compiler's chain of called-object records, one per call in the
// program's order. A called routine is taken from the shared pool or compiled from its text
// (dqpsm2_c), and the programs it calls in turn are loaded the same way; an embedded
// statement is compiled from the text the record carries, under the routine's schema and
// path. New programs are marked for publication with the unit's. The caller's call entries
// learn the called programs' pool entries, and their data-area slots the statements that run
// them. 0 or the error; the chain stays the caller's.
std::int32_t load(std::int32_t usr, std::int32_t chain, std::int32_t unit, std::int32_t sd, std::int32_t stg,
                  std::int32_t objects, std::int32_t routine);

// Gives call entry `entry` of the shared program of unit `caller` (descriptor `sd`) the
// routine it names when the call was recursive where the program was compiled but is reached
// here outside that recursion: a sub-unit of the caller takes the routine's program from the
// shared pool or compiles it. The shared program is not written, so its call entry names no
// pool entry and the use the sub-unit holds goes back with its statement. 0 or the error;
// `statement` receives the statement that runs the routine.
std::int32_t attach_outside_recursion(std::int32_t usr, std::int32_t chain, std::int32_t caller,
                                      std::int32_t sd, std::int32_t entry, std::int32_t* statement);

}  // namespace tavik::server::requests::called_programs
