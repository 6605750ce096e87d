// Page allocation and release: pages of a databank file are handed out and taken back
// through its bitmap pages, which are ordinary 2K pages of the buffer pool. This module
// owns the bitmap search (whole zero bytes for 16K pages, whole zero words for 64K
// pages), the extension of a file and the creation of new bitmap pages as it grows, the
// relocation of a held page to a new page id (the buffers of two BCBs change places; no
// page is copied), and the deferred release of pages: a page that a changed page stops
// referring to reaches the bitmap only after that changed page is on disk.
//
// Release records are 14-word entries of the open-table control area; their layout is
// the kernel's own and is named here.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Release record: up to twelve page ids of one page size, chained through word 0.
namespace release_record {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t page_bytes = 1;  // also the entry's key: never 0 while in use
inline constexpr std::int32_t first_page = 2;  // words 2-13; 0 = free slot
inline constexpr std::int32_t slots = 12;
}  // namespace release_record

// The buffer argument of dkhld0_c: allocate only, or also take a cleared buffer.
inline constexpr std::int32_t allocate_only = 0;
inline constexpr std::int32_t allocate_with_buffer = -1;

}  // namespace tavik::kernel

// --- Allocate and free ---------------------------------------------------------------------
// Allocates a page of the block's size in its databank; the page id in block word 1.
// buffer 0: allocate only; -1: also a held buffer for it, cleared from byte 4; B > 0: the
// page held in B moves to the new page id (returned held in B), its dependents written
// first; when one of them cannot be, the page stays (-31) and nothing is allocated.
TAVIK_API std::int32_t dkhld0_c(std::int32_t* block, std::int32_t buffer);
// Frees the page named by the block (buffer <= 0) or held in `buffer`: a buffered copy is
// discarded and its bits cleared. 0 or a negative kernel error.
TAVIK_API std::int32_t dkfre0_c(std::int32_t* block, std::int32_t buffer);

// --- Deferred release ----------------------------------------------------------------------
// The page (page id, size) is freed only after the page held in `buffer` reaches the disk.
TAVIK_API std::int32_t dkrpl0_c(std::int32_t buffer, std::int32_t page_id, std::int32_t page_bytes);
// Frees every page of a release list (unless the databank has an error) and gives the
// records back.
TAVIK_API void dkrpn0_c(std::int32_t databank, std::int32_t list);
