// A stored routine compiled again into a program to run, when a call finds no program of it
// in the shared pool.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::routine_program {
// dqpsm2_c's status when the catalog holds no text under the id: nothing was compiled.
inline constexpr std::int32_t no_text = 1;
// Characters of the routine's text read from the catalog at a time.
inline constexpr std::int32_t read_characters = 4000;
}  // namespace tavik::server::requests::routine_program

// Compiles routine (or trigger) `routine` into a program for the session of status[1]: its
// text and the schema it was defined in are read from the catalog, and the routine compiler
// generates its program under that schema as authorization name. `request` is the caller's
// 13-word compile request record: words 0 (the kind), 4 (the scroll switch) and 11 (the
// debugger switch, cleared unless the schema is the session's current name) are set for the
// compile and restored after it; word 10 keeps the routine's id. `result` is the 11-word
// compile result, whose program block, data area, descriptor and chain of called objects
// belong to the caller. status[0]: 0; 1 (no_text) when
// the catalog holds no routine text under that id; or the compile's or the catalog's error.
TAVIK_API void dqpsm2_c(std::int32_t* status, std::int32_t* result, std::int32_t* request,
                        std::int32_t routine);
