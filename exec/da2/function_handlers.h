// Instruction handlers of the SQL functions on numbers, datetimes and LOBs, the set
// functions and grouping, and the search conditions and key bounds of index scans.
//
// Called by the interpreter like every handler (handlers.h): the address of the
// instruction's opcode word, the statement data area and the program counter, which the
// handler leaves after the instruction, at a branch target, or at 1 after recording an
// error through daerr2_c. AGH and ILB reach the row access layer and also take the run's
// session record (from TRV_COND on) and thread context.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Numeric functions: MOD, NFC (CEILING, FLOOR, ABS, SIGN), truncation, ROUND, the functions
// through doubles (TRG one argument, TRT two), sign change, add 1, subtract 1, zero
TAVIK_API void damod2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void danfc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datrn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datru2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datrg2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datrt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasrs2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasiv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasdv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void daszv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Datetimes and intervals: text to value (TDC) and back (TCD), casts among DATE, TIME and
// TIMESTAMP (TDD), numbers to intervals (TDN) and fields to numbers (TND), DAYOFYEAR, WEEK
// and DAYOFWEEK (DTW)
TAVIK_API void datdc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datcd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datdd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datdn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void datnd2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dadtw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Set functions: begin, handle and end of fixed values (SF*), varying values (SV*) and
// strings under a collation (SBX, SHX, SEX)
TAVIK_API void dasfb2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasfh2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasfe2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasvb2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasvh2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasve2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasbx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dashx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasex2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Search conditions of index scans: compare a key column with a search value, branch
// (F: when the condition fails, T: when it holds) and record the key bound; CPF and CPT
// only branch
TAVIK_API void dasbf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasbt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasnf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasnt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void daspf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void daspt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasxf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dasxt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacpf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void dacpt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// Compares of key-range programs (CC2 character values, CN2 numbers) against a constant of
// the constant area. Like NN2 they write their outcome into `outcome`, the run's copy of
// their operand 8, and continue by operand 6 when it is 0, else by operand 7.
TAVIK_API void dacc22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                      std::int32_t* outcome);
TAVIK_API void dacn22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                      std::int32_t* outcome);

// Start key of an index scan from a chain of embedded CC2/CN2 entries (RP2); called on its
// own it reads the outcomes from the entries' operand 8.
TAVIK_API void darp22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Key bounds: reposition the scan from the recorded bound (SKP), start a scan at the first
// (ISN) or last (ISP) key
TAVIK_API void daskp2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void daisn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
TAVIK_API void daisp2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- LOB column values: assignment (MLO)
TAVIK_API void damlo2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- With the row access layer --------------------------------------------------------------
// AGH slot, b: continues the current group (branch by b) or writes the finished group and
// starts the next one.
TAVIK_API void daagh2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t* session, std::intptr_t thread);
// ILB: a short character or binary value stored as a new LOB of the target table's databank.
TAVIK_API void dailb2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t* session, std::intptr_t thread);
// One copy of a new LOB into `databank`: the kernel allocates its pages into the page list
// at SQL-pool index `page_list` and writes `length` bytes of `data`; each run of the list
// becomes a LOB directory record through the row access layer. status[0]: 0, a kernel
// status re-based (n - 16140) or the row layer's; the pages of runs not recorded are freed.
TAVIK_API void dailb1_c(std::int32_t* status, std::int32_t* tda, std::int32_t databank, const std::int32_t* lob_id,
                        const std::uint8_t* data, std::int32_t length, std::int32_t page_list, std::int32_t* session,
                        std::intptr_t thread);

namespace tavik::exec {
// As dailb1_c, for a LOB of `total` bytes of which only the first `length` are written now:
// the pages for the whole total are allocated and recorded, the rest is written later at the
// LOB's end. The page list must have room for the total on the smallest LOB pages.
void create_lob(std::int32_t* status, std::int32_t* tda, std::int32_t databank, const std::int32_t* lob_id,
                std::int64_t total, const std::uint8_t* data, std::int32_t length, std::int32_t page_list,
                std::int32_t* session, std::intptr_t thread);
}  // namespace tavik::exec
