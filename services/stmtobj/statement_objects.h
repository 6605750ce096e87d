// Statement objects: the run-time instance of one compiled statement for one session.
//
// `dsost3` opens a statement object (its sections, its storage, the databanks its tables
// live on), `dsostx3` opens a one-table statement by taking its table over, `dscst3`
// closes it, `dsctu2` answers whether a release can happen now or must wait for the end of
// the session's DML transaction, `dsrst3` releases it with the statements its compound
// statements called (`dsrss3`, `dsrss2`) and its shared-pool entries, and `dsrsa3` /
// `dsrsa2` free the object itself. A statement keeps its databanks in the statement
// databank list (STM LTRS): pairs {TRS, level} ended by -1, at most
// `stmtobj::max_databanks` pairs.
//
// Section lists: the entries of the table lists and of the per-statement list are word
// offsets into the statement's storage; those of the parameter lists byte offsets.
//
// Blocks: word 0 the status (in: a mode where a routine names one), word 1 the session
// (USR index), word 2 the statement (STM index). Errors are also written to the session's
// RVEC_RCODE.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::services::stmtobj {
inline constexpr std::int32_t max_databanks = 100;
inline constexpr std::int32_t too_many_databanks = -11013;  // "Too many databanks referenced in statement (max 30)"
inline constexpr std::int32_t trs_chain_corrupt = -19044;   // "Transaction control block chain corrupt"
inline constexpr std::int32_t scroll_program_corrupt = -19057;  // "Scroll program corrupt"
inline constexpr std::int32_t no_table_control_block = -19032;  // "No table control block found"
}  // namespace tavik::services::stmtobj

// Opens the statement block[2]; block[0] on entry is the access mode (negative: no
// databank bookkeeping). An open that fails closes again the tables and gives back the
// databank uses it took; the statement stays loaded.
TAVIK_API void dsost3(std::int32_t* block);
// Opens the one-table statement block[2] by taking its table over from another statement's
// table descriptor `source` (its TCB word); block[0] on entry is the access mode. -19078
// unless the statement is a single private command with exactly one table.
TAVIK_API void dsostx3(std::int32_t* block, const std::int32_t* source);
// Opens table `tda` of the statement of `block` with the open control record `control`:
// an exclusive open (access mode 1) first flushes the shared statement pool of programs
// that may use the table; block[0] := the open's step status (0 done, 1 continue) or the
// table's error, which alone goes to the session's error words.
TAVIK_API void dsopt3(std::int32_t* block, std::int32_t* tda, std::int32_t* control);
// Closes the statement block[2]: its owned transaction, its databank uses, its tables.
TAVIK_API void dscst3(std::int32_t* block);
// block[0] := 1 when the statement can be released now, 0 when it must wait for the end
// of the transaction.
TAVIK_API void dsctu2(std::int32_t* block);

// Releases the statement block[2] with the statements it called and its shared-pool
// entries; inside an active DML transaction whose tables no other statement still uses
// the release is only marked (STATUS 8 or 9, USR STM_PENDING_CLOSE := 1) for the
// transaction's end. block[0] := 0 or the first error, the session's error record as it
// was at that error.
TAVIK_API void dsrst3(std::int32_t* block);
// The nested release: releases the statements the compound statements of block[2] called,
// depth first, closes block[2] and releases its command storage (dsrss2).
TAVIK_API void dsrss3(std::int32_t* block);
// Frees the per-statement records of every command of block[2]; a shared command's use of
// its entry is marked unused (its SHP stays for the release), a private one's section freed.
TAVIK_API void dsrss2(std::int32_t* block);
// Releases the Level-2 cursor area of the cursor block block[2] and drops its use of the
// view descriptor; -19040, -19039 for no cursor block, -19032 for a descriptor missing from
// its bucket.
TAVIK_API void dsrcu2(std::int32_t* block);

// Sets the scroll position of the scrollable cursor block[2]: block[0] on entry is a row
// delta added to the position (never below row 1); with 0 the 7-byte position at word
// buffer[0] - 2 of `buffer` is taken and buffer[0] drops by 2.
TAVIK_API void dsops2(std::int32_t* block, std::int32_t* buffer);

// Frees the statement block[2] (block[2] := 0): its pushed records, per-statement pool
// records, private sections or its uses of shared-pool entries (closing them while *flag is
// 1; *flag becomes 1 when such a close removed the entry, else 0), further command records
// and row-id list; takes it off its scope's chain. block[0] := 0, or the negative answer of
// the shared pool that stopped the walk over the commands.
TAVIK_API void dsrsa3(std::int32_t* block, std::int32_t* flag);
// As dsrsa3, but of the commands only their debugger information is freed.
TAVIK_API void dsrsa2(std::int32_t* block);

// Releases shared-pool entries: with mode other than 2 entry *entry with that mode, then
// the evictions that release owes; with mode 2 the evictions status[0] names. status[0]
// becomes 0.
TAVIK_API void dsrsh3_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry);

// The session's TRANSACTION_STATE, 0 without a transaction context.
TAVIK_API std::int32_t dstpstate2_c(std::int32_t session);
// The session's TRANSACTION_SCOPE while it has a transaction, else 0.
TAVIK_API std::int32_t dstpscope2_c(std::int32_t session);
