// The MAE interpreter `damae2` and the routines its instruction handlers share: error
// recording, the collation exit, the copy-out of the result vector and the length fields
// of varying values.
//
// One call of damae2 is one run: it runs a checked program (mae_program.h) on the storage
// of one open statement from a given position until the program ends, asks its caller for
// a service, suspends, yields its thread, is cancelled or stops on an error. In every case
// it reports through the result vector (exec/records/statement_area_layout.h), copied into
// the caller's status record, and hands back in the caller's program counter the position
// at which a later call resumes. The run keeps nothing in the program: what NN2 (and the
// key-range compares) record for later instructions stays with the run.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::exec {
class MaeProgram;
}

// --- The interpreter --------------------------------------------------------------------
// status: the caller's 12-word status record (a copy of the result vector, or only -16234
// in word 0 on a yield). program: a checked program; a bare code pointer would tell
// neither the program's length nor that it was checked. data_area: the statement data
// area, at least the program's declared storage. pc: in the start position (2 for a fresh
// run), out the resume position. user_name: the session's 128-character user name.
// session: the session record from its TRV_COND word on.
TAVIK_API void damae2(std::int32_t* status, const tavik::exec::MaeProgram* program, std::int32_t* data_area,
                      std::int32_t* pc, const std::uint8_t* user_name, std::int32_t* session);

// --- For instruction handlers -----------------------------------------------------------
// Records error `code` for the instruction whose words begin at `instruction` (table
// context for the row instructions) and sets the program counter to 1.
TAVIK_API void daerr2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t code);
// -10361 (collation not loaded): records service exit 23 for the collation, resuming at the
// same instruction; any other code as daerr2_c.
TAVIK_API void danotfoundcollation2_c(std::int32_t code, std::int32_t collation, std::int32_t* data_area,
                                      const std::int32_t* instruction, std::int32_t* pc);
// Copies the result vector into the status record and RVEC_PC into the caller's counter.
TAVIK_API void daprc2(std::int32_t* status, const std::int32_t* data_area, std::int32_t* pc);

// --- Length fields of varying values ------------------------------------------------------
// A length descriptor is two words: the maximum length and the byte offset of the length
// field (-1: a fixed-length value, whose length is the maximum). The length field is an
// internal decimal number of as many digits as the maximum has.
// The current length, or a negative error (n - 19060 for a conversion status n, -10312
// for a length below 0 or above the maximum).
TAVIK_API std::int32_t dagcl1(const std::int32_t* data_area, const std::int32_t* descriptor);
// Stores a current length; 0, or n - 19060 for a conversion status n.
TAVIK_API std::int32_t dascl1_c(std::int32_t* data_area, const std::int32_t* descriptor, std::int32_t length);
