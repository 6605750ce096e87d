// The condition stack of running stored routines: one entry per condition raised into a
// handler, pushed when the handler is entered, popped when it leaves, searched by
// GET DIAGNOSTICS and RESIGNAL.
//
// The stack is an area of 5n + 1 words in a word space (the SQL pool in the engine),
// sized and allocated by the caller and named by its record index i: word i - 1 holds the
// number of entries, entry k (0 at the bottom) the five words from i + 5k: condition id,
// condition item pointer (a program position), SQLSTATE word, atomic flag, SQL condition
// id. The executor's instructions address these words directly, so the layout is fixed.
// The area holds the n entries it was sized for: the caller counts before pushing.
//
// Every routine takes a status word first (0 success, -1 the stack is empty, -2 no entry
// matches), then the word space and the area's index.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Words of a stack of n entries: 5n + 1.
TAVIK_API std::int32_t lrcsssize1_c(std::int32_t entries);
TAVIK_API std::int32_t lrcsssize1(const std::int32_t* entries);
// Empties the stack.
TAVIK_API void lrcssinit1(std::int32_t* status, std::int32_t* space, const std::int32_t* area);
TAVIK_API void lrcsspush1_c(std::int32_t* status, std::int32_t* space, std::int32_t area, std::int32_t condition_id,
                            std::int32_t item_pointer, std::int32_t sqlstate, std::int32_t atomic,
                            std::int32_t sql_condition_id);
TAVIK_API void lrcsspush1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                          const std::int32_t* condition_id, const std::int32_t* item_pointer,
                          const std::int32_t* sqlstate, const std::int32_t* atomic,
                          const std::int32_t* sql_condition_id);
// Copies the top entry out and removes it.
TAVIK_API void lrcsspop1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                         std::int32_t* condition_id, std::int32_t* item_pointer, std::int32_t* sqlstate,
                         std::int32_t* atomic, std::int32_t* sql_condition_id);
// One word of the top entry.
TAVIK_API void lrcsspollcid1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                             std::int32_t* condition_id);
TAVIK_API void lrcsspollcip1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                             std::int32_t* item_pointer);
TAVIK_API void lrcsspollsqlsta1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                                std::int32_t* sqlstate);
TAVIK_API void lrcsspollatomic1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                                std::int32_t* atomic);
// Overwrites one word of the top entry.
TAVIK_API void lrcsspokecip1_c(std::int32_t* status, std::int32_t* space, std::int32_t area,
                               std::int32_t item_pointer);
TAVIK_API void lrcsspokecip1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                             const std::int32_t* item_pointer);
TAVIK_API void lrcsspokesqlsta1_c(std::int32_t* status, std::int32_t* space, std::int32_t area,
                                  std::int32_t sqlstate);
TAVIK_API void lrcsspokesqlsta1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                                const std::int32_t* sqlstate);
// The SQLSTATE word and SQL condition id of the topmost entry with the condition id.
TAVIK_API void lrcsspollsqlcid1_c(std::int32_t* status, std::int32_t* space, std::int32_t area,
                                  std::int32_t condition_id, std::int32_t* sqlstate,
                                  std::int32_t* sql_condition_id);
TAVIK_API void lrcsspollsqlcid1(std::int32_t* status, std::int32_t* space, const std::int32_t* area,
                                const std::int32_t* condition_id, std::int32_t* sqlstate,
                                std::int32_t* sql_condition_id);
