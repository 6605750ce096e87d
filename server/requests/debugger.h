// The stored-routine debugger: request 97 of a debugger connection and of the connection it
// debugs, the breakpoint instances of their shared block (DBS), the stop of a debugged
// program at a breakpoint, the placing of a step's breakpoints and the watched values.
//
// Breakpoints are written as BRK into the shared compiled program while their instances
// exist. Only the debugged session stops at them: every run of a program with breakpoints
// loads a copy in which the words the breakpoints replaced stand again (the program check
// could not read a program with BRK over a longer instruction), and the debugged session's
// copy gets BRK back where its own block has a breakpoint written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/platform/api.h"

namespace tavik::server::requests::debugger {
namespace code {
inline constexpr std::int32_t invalid_parameter = -19078;
inline constexpr std::int32_t too_small = -10301;
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t not_operational = -21118;  // "Database server not operational"
inline constexpr std::int32_t deallocated = -19088;
inline constexpr std::int32_t routine_not_found = -19301;
inline constexpr std::int32_t ended_by_debugger = -16229;
}  // namespace code

namespace reason {
inline constexpr std::int32_t set = 1032;
inline constexpr std::int32_t stopped = 1033;
inline constexpr std::int32_t removed = 1035;
}  // namespace reason

// Request 97's payload (from block word 4).
namespace payload {
inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t second = 1;
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t command = 3;  // the reply code out
inline constexpr std::int32_t first = 4;
}  // namespace payload
inline constexpr std::int32_t stop_event = 103;
// The value of command 3 that the debugger client checks.
inline constexpr std::int32_t check_value = 0x54564244;

// The program a run of statement section `image` (the code words of shared program `shp`)
// loads for session `usr`: true when `copy` was filled with the words the breakpoints
// replaced standing again; `armed` then receives the addresses where the session's own
// debugger block has BRK written, to be written into the copy once it passed the check.
bool program_for_run(std::int32_t usr, std::int32_t shp, std::span<const std::int32_t> image,
                     std::vector<std::int32_t>& copy, std::vector<std::int32_t>& armed);

}  // namespace tavik::server::requests::debugger

// Request 97 from block word 2 (+0 the status, +1 the session, the payload from +2).
TAVIK_API void dsdbg3(std::int32_t* record);
// At program action 21 (a BRK met): record is the execution record.
TAVIK_API void dsbreak2_c(std::int32_t* done, std::int32_t* record, std::int32_t action);
// Adds an instance of `kind` at (program, address) of block `block`: *added 1, or -1 when a
// permanent one there was removed instead.
TAVIK_API void dsaddbis2_c(std::int32_t* status, std::int32_t* added, std::int32_t block, std::int32_t program,
                           std::int32_t address, std::int32_t kind);
// Removes the permanent instance at (program, address); -19078 when there is none.
TAVIK_API void dsrembis2_c(std::int32_t* status, std::int32_t block, std::int32_t program, std::int32_t address,
                           std::int32_t kind);
// Places the instances of a step of `kind` from statement *stm, whose instruction under the
// break has `opcode`; *stm may become the statement the step goes on in.
TAVIK_API void dsprestp2_c(std::int32_t* status, std::int32_t block, std::int32_t opcode, std::int32_t* stm,
                           std::int32_t kind);
// The watched values of statement `stm` and its callers into request 97's payload.
TAVIK_API void dsgvs3_c(std::int32_t* status, std::int32_t* payload, std::int32_t stm, std::int32_t block);
