// Databank verification: the full check (dkved0), which rebuilds the free-space bitmap
// from the pages the table directory reaches and checks the structure of every page it
// walks, and the data-page check (dkvdb0), which reads every data page of every B-tree
// table against the key of the index entry above it. The page checks look at a page the
// caller holds and change nothing; the record operations of the multi-user build use
// them while a databank's data pages are not yet checked.
//
// Nothing read from the file is trusted: every page number, count, fill and slot offset is
// range-checked before it steers the walk, and a page that fails is reported damaged.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Request: word 0 the mode in (dkved0) and the status out; word 1 the control entry.
TAVIK_API void dkved0(std::int32_t* request);
TAVIK_API void dkvdb0(std::int32_t* request);

// Marks the 2048-byte units of the page that the page request block names (page number
// and size set) in the bitmap being rebuilt: 0, -42, -11002 or a bitmap page read error.
TAVIK_API std::int32_t dkvpi0(std::int32_t* block, std::int32_t* state);

// Walks one B-tree table from its root (the page number in the block): 0 or the first
// error. Compression -1 marks a LOB
// directory table; key description 0 when none.
TAVIK_API std::int32_t dkvti0_c(std::int32_t mode, std::int32_t* block, std::int32_t* state,
                                std::int32_t height, std::int32_t key_length, std::int32_t record_length,
                                std::int32_t data_page_bytes, std::int32_t index_page_bytes,
                                std::int32_t compression, std::int32_t key_description);
// Reads every data page of the table whose directory record sits at `position` (byte
// offset) of directory page `directory_page`: 0 or the first error.
TAVIK_API std::int32_t dkvtd0_c(std::int32_t table_id, std::int32_t entry, std::int32_t directory_page,
                                std::int32_t position, std::int32_t key_length, std::int32_t compression,
                                std::int32_t key_description);
// Walks a sequential table from the directory record at `record` + `record_offset`; the
// last index page reached into *last_index_page: 0 or the first error.
TAVIK_API std::int32_t dkvsx0_c(std::int32_t* block, std::int32_t* state, const std::uint8_t* record,
                                std::int32_t record_offset, std::int32_t index_page_bytes,
                                std::int32_t data_page_bytes, std::int32_t* last_index_page);

// Page checks of a held page: the bound key is bound + bound_offset (no bound below 0).
TAVIK_API std::int32_t dkvbp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length, std::int32_t entry_length,
                                std::int32_t page_bytes, std::int32_t key_description);
TAVIK_API std::int32_t dkvlp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length,
                                std::int32_t record_length, std::int32_t* block, std::int32_t* state);
TAVIK_API std::int32_t dkvvp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length,
                                std::int32_t record_length, std::int32_t page_bytes, std::int32_t compression,
                                std::int32_t key_description);

namespace tavik::kernel {

// One run of the background data-page check: the databank control entry taken (0 when
// none was queued) and the check's status.
struct QueuedCheck {
  std::int32_t entry = 0;
  std::int32_t status = 0;
};

// The background data-page check of the multi-user build, called by a server thread
// after a wake of kind 25 (dkbtw0_c): takes one databank that its open left in open state
// 16, sets 17 and runs the data-page check, which stops with status 4 when a close asks
// for it (18) or the kernel is stopping, and ends in open state 20 (passed) or 19.
// Nothing is taken in the single-user build, which checks in the opening thread.
QueuedCheck run_queued_data_check();

}  // namespace tavik::kernel
