// Native-error translation: the run-time translation table that turns native error
// numbers and states into five-character SQLSTATEs and their class and subclass origins.
//
// A translation table lives in a word space (the SQL pool in the engine) and is named by
// the record index h of its 7-word record: W[h-1] a hash table of code entries (503
// buckets, 7-word entries keyed by word 0), W[h] a string store of origin texts, W[h+1] a
// region table of range entries (8 words, bounds in words 0 and 1), W[h+2..h+3] the
// default state of negative codes ("00000" at creation), W[h+4..h+5] that of codes 1..99
// ("01000" at creation). Code entry: code, qualifier, state (5 bytes in 2 words), origin
// offset, class-origin and subclass-origin positions in the string store; a range entry
// has the lowest and highest code in place of code and qualifier, and a 0 behind.
// Loading a table over another overrides equal codes.
//
// The routines with a status record set both its words (0, -1 when the word space is
// exhausted, -99 another failure of a container while loading). No locks: one thread at
// a time per table.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Creates an empty translation table into *handle.
TAVIK_API void lriniterrtable2(std::int32_t* status, std::int32_t* space, std::int32_t* handle);
// Frees the table and sets *handle to 0 (nothing when it is 0).
TAVIK_API void lrkillerrtable2(std::int32_t* status, std::int32_t* space, std::int32_t* handle);
// Loads one SQLSTATE table (types/sqlsupport/sqlstate_table_format.h). A failure leaves
// what was loaded so far usable.
TAVIK_API void lrloaderrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle,
                                 const std::int32_t* table);
TAVIK_API void lrloaderrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle,
                               const std::int32_t* table);
// Loads the standard table, then the states of the general message table.
TAVIK_API void lrlstderrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle);
TAVIK_API void lrlstderrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle);
// Load the CLI, ODBC 2 and ODBC 3 tables.
TAVIK_API void lrlclierrtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle);
TAVIK_API void lrlclierrtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle);
TAVIK_API void lrlod2errtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle);
TAVIK_API void lrlod2errtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle);
TAVIK_API void lrlod3errtable2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle);
TAVIK_API void lrlod3errtable2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle);
// Loads the code and SQLSTATE of every message of the general message table.
TAVIK_API void lrloaddgmsg2_c(std::int32_t* status, std::int32_t* space, std::int32_t handle);
TAVIK_API void lrloaddgmsg2(std::int32_t* status, std::int32_t* space, const std::int32_t* handle);

// Writes the five-character SQLSTATE of a native code to state[0..4]: code 0 by the
// warning kind (0 "00000", 1 "01004", 2 "01003", 3 "01000", 4 "01005", 5 "01007", 7
// "01002"; another kind writes nothing), codes above 99 "02000", otherwise the code's
// entry, then its range, then the failure kind (1 "08001", 2 "01002", 3 and 6 "40003", 4
// and 5 "08006"), then the default state. Never fails.
TAVIK_API void lrxlateerror2_c(std::int32_t code, std::int32_t warning_kind, std::int32_t failure_kind,
                               std::int32_t* space, std::int32_t handle, char* state);
TAVIK_API void lrxlateerror2(const std::int32_t* code, const std::int32_t* warning_kind,
                             const std::int32_t* failure_kind, std::int32_t* space, const std::int32_t* handle,
                             char* state);
// Writes the class origin (which 1) or subclass origin (which 2) stored for a code into
// the field buffer[offset .. offset+*length), blank-padded, and sets *length to the bytes
// of text; "ISO 9075" for a code without an origin; code 0 changes nothing.
TAVIK_API void lrxlateclass2_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t* space,
                               std::int32_t handle, std::int32_t code, std::int32_t which);
TAVIK_API void lrxlateclass2(char* buffer, const std::int32_t* offset, std::int32_t* length, std::int32_t* space,
                             const std::int32_t* handle, const std::int32_t* code, const std::int32_t* which);
// Replaces the origin in the field for states outside the standard's classes (then the
// field is rewritten blank-padded to field_length) and sets *length to the length of
// the origin text in the field.
TAVIK_API void lrcheckclass2_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t field_length,
                               const char* state, std::int32_t which);
TAVIK_API void lrcheckclass2(char* buffer, const std::int32_t* offset, std::int32_t* length,
                             const std::int32_t* field_length, const char* state, const std::int32_t* which);
