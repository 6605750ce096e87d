// Compiling the embedded SQL statements of a routine through the SQL front end: each
// statement (or search condition), rewritten with typed parameter markers, is compiled
// while the parser reads the routine; its result descriptor and outcome stay in the
// statement's record for the checks of the semantic pass and for the code generator. The
// front end's errors become diagnostics of the routine at their place in the routine text.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Words of the compiled-statement holder (CCB +60).
namespace holder {
inline constexpr std::int32_t program = 1;
inline constexpr std::int32_t program_end = 3;  // no counterpart in the front end's result: 0
inline constexpr std::int32_t descriptor = 4;
inline constexpr std::int32_t entry = 7;
}  // namespace holder

// Modes of the front end's compile the routine compiler uses.
inline constexpr std::int32_t compile_definition = 8;  // a routine definition: no program
inline constexpr std::int32_t compile_generate = 9;    // a generate request: no privilege checks
inline constexpr std::int32_t compile_object = 6;      // an object the front end asked for

// Compiles the embedded statement `statement` of the routine text `text` (national form)
// and stores the outcome in its record. Status 0 also when the front end reported errors
// (they become the routine's diagnostics); negative only for a resource failure.
TAVIK_API void spcmp3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t statement,
                        const std::uint8_t* text);

// Runs the front end on `length` characters from `offset` of `text` in `mode` for the
// session, compiling first every dictionary object it asks for. `result` is the front
// end's 8-word result record: word 0 the outcome, 2 the descriptor, 3 the program, 5 the
// shared-pool entry.
TAVIK_API void spcmp2_c(std::int32_t* result, MemPool* pool, std::int32_t session, const std::uint8_t* text,
                        std::int32_t offset, std::int32_t length, std::int32_t mode, std::int32_t ccb,
                        std::int32_t statement);

}  // namespace tavik::psm
