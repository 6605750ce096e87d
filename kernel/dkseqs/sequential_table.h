// Sequential tables: append, read in both directions, delete one record, overwrite a
// record in place, roll back to a mark record, truncate and drop, on the table and on
// every usable copy of it in the shadows of its databank; page copies into another
// databank, transfers between temporary tables and the removal of log records. The page
// formats and block words are kernel/dkseqs/sequential_layout.h.
//
// Every routine takes one caller's block (a table handle block) and returns its result in
// block word 0: 0, 4 at the end of the table (1: delete found no such record), or a
// negative kernel error.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- The table and all its copies -------------------------------------------------------------
TAVIK_API void dkaps1(std::int32_t* block);
TAVIK_API void dkgns1(std::int32_t* block);
TAVIK_API void dkgps1(std::int32_t* block);
TAVIK_API void dkrol1(std::int32_t* block);
TAVIK_API void dkdrs1(std::int32_t* block);
// Removes the log records of the listed databanks up to a backup bound; the count removed.
TAVIK_API void dkdds1(std::int32_t* block);

TAVIK_API void dkups1(std::int32_t* block);
TAVIK_API void dkups0(std::int32_t* block);
// Appends every record of temporary table `from` to temporary table `to` (three-word
// records naming their open-table entries); the result in word 0 of `to`.
TAVIK_API void dkass1(std::int32_t* to, std::int32_t* from);

// --- One copy ---------------------------------------------------------------------------------
TAVIK_API void dkaxr0(std::int32_t* block);
TAVIK_API void dkgxn0(std::int32_t* block);
TAVIK_API void dkgxp0(std::int32_t* block);
TAVIK_API void dkrxt0(std::int32_t* block);
TAVIK_API void dkdxt0(std::int32_t* block);
// Deletes the record at the block's position when it holds `words` (block word 8 of them).
TAVIK_API void dkdxr0(std::int32_t* block, const std::int32_t* words);
TAVIK_API void dkuos0(std::int32_t* block);
TAVIK_API void dkdxd0(std::int32_t* block);

// --- Copies ---------------------------------------------------------------------------------
// Copies table `from` page by page into the empty table `to` (another databank's); block
// word 0 of `from` carries the transaction mark in and the result out.
TAVIK_API void dkcpx0(std::int32_t* from, std::int32_t* to);
