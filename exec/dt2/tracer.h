// The run-time tracer: a session's trace settings (the trace block, dump_layout.h) and the
// hooks that print a traced run - a banner at the start and end of a run, one listing line
// per executed instruction, the record trace of the row a row instruction has just
// handled, and per-opcode execution counts.
//
// Only the record trace can be switched on; the instruction and count traces refuse with
// -1 and stay off. A trace block belongs to one session and is used without a lock.
//
// The record trace writes whole row images to the event log. A row of a catalog table that
// holds credentials is shown up to the end of its key; the rest is replaced by the same
// stand-in that the tools' line I/O logs for a password, so neither the stored digest nor
// its length reaches the log.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::exec {

// The catalog table whose rows hold password digests (SYSTEM.USERS), by table id.
inline constexpr std::int32_t credential_table_id = 14;

}  // namespace tavik::exec

// --- Switches (each takes the trace block) ------------------------------------------------
TAVIK_API void dtron2(std::int32_t* trace);
TAVIK_API void dtrof2(std::int32_t* trace);
// The instruction trace cannot be switched on: -1.
TAVIK_API std::int32_t dtton2(std::int32_t* trace);
TAVIK_API void dttof2(std::int32_t* trace);
// The count trace cannot be switched on: -1.
TAVIK_API std::int32_t dtson2(std::int32_t* trace);
TAVIK_API void dtsof2(std::int32_t* trace);

// --- Printing -------------------------------------------------------------------------------
// The execution counts and their total, to the event log; nothing when all are 0.
TAVIK_API void dtiec2(const std::int32_t* trace);
// Start and end of a traced run.
TAVIK_API void dtbeg2(std::int32_t* trace);
TAVIK_API void dtstp2(const std::int32_t* trace);
// Called before the instruction at 1-based position pc runs; available: the program words
// from the instruction on; data: the statement data area of data_words words.
TAVIK_API void dttrc2_c(const std::int32_t* instruction, std::int32_t available, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t pc, std::int32_t* trace, std::int32_t* output);
// The record trace of the TDA at 1-based word index `tda` of the data area.
TAVIK_API void dtrec2_c(const std::int32_t* data, std::int32_t data_words, std::int32_t tda);
// Replaces the bytes outside the record trace's printable set by '.'.
TAVIK_API void dtctc2_c(char* text, std::int32_t offset, std::int32_t length);
// Writes the bytes as upper-case hexadecimal digit pairs (2 * length characters).
TAVIK_API void dtchc2_c(char* target, std::int32_t target_offset, const std::uint8_t* bytes, std::int32_t offset,
                        std::int32_t length);
