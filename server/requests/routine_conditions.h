// Conditions, handlers and cursors of programs that the execution driver runs, and the
// diagnostics area that failed statements write. All work on the driver's execution
// record (server/requests/execution_driver.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Raises the condition of record +0 with a condition kind (0 an engine error, 1 and 3 a
// user condition, 2 and 3 signalled, 4 RESIGNAL, 5 an error handed in from outside) and the
// object of the diagnostics; finds and enters a handler or ends (*done := 1).
TAVIK_API void dsexeerror3_c(std::int32_t* done, std::int32_t* record, std::int32_t kind, std::int32_t object);
// The condition that the innermost handler of `statement` is handling: its status in *code
// and its condition kind in *condition (0 an engine error); without one, mode 0 answers the
// status of the statement's last run and any other mode 0. Unless `no_state` is set,
// `sqlstate` receives its five characters (blanks for a user condition).
TAVIK_API void dsexegetexc3_c(std::int32_t* record, std::int32_t statement, std::int32_t mode, std::int32_t no_state,
                              std::int32_t* code, char* sqlstate, std::int32_t* condition);
// Opens and closes the cursor whose run-time slot is `slot`.
TAVIK_API void dsexecrsropen3_c(std::int32_t* record, std::int32_t* slot);
TAVIK_API void dsexecrsrclose3_c(std::int32_t* record, std::int32_t* slot);
// Ends compound statement `id` of statement `statement`.
TAVIK_API void dsexeendcomp3_c(std::int32_t* record, std::int32_t statement, std::int32_t id);
// Leaves every open compound statement whose id is not below `id`.
TAVIK_API void dsexeleave3_c(std::int32_t* record, std::int32_t statement, std::int32_t id);
// Adds the condition of record +0 to the session's diagnostics area.
TAVIK_API void dssdi3_c(std::int32_t* record, std::int32_t kind, std::int32_t keep, std::int32_t object);
// GET DIAGNOSTICS in a program: `position` is the program position of the GDI or GDC
// operands of the record's statement: {item, byte offset of the condition number (0 for
// statement information) and its precision, the target's byte offset and its precision
// (a text's maximum length), and for GDC the byte offset of the text's length field}. A
// number goes to the target's internal decimal; a text to the characters after the target's
// indicator byte, which becomes 0, blank-padded, with its length in the length field.
// Status in record +0: 0, -14651 (no such condition), -16183 (an item not served), -10311
// (a text longer than its target).
TAVIK_API void dsdia3_c(std::int32_t* record, std::int32_t position, std::int32_t* storage);
