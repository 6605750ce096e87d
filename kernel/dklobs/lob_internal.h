// LOB storage: helpers its sources share. Not exported.
#pragma once

#include <cstdint>

namespace tavik::kernel::lob_detail {

// The control entry of the databank with this identifier, looked up under the databank
// area's semaphore; 0 when it names no open databank.
std::int32_t lob_databank(std::int32_t id);
// Whether LOB pages may have this size: 2048, 16384 or the largest pool's, with a pool.
bool lob_page_size(std::int32_t bytes);
// Whether `count` pages from `first`, `step` blocks apart, may hold LOB pages: each page
// at a multiple of its step (where the allocation puts it), no block of any page on the
// header or a bitmap page, all in the part of the file one bitmap page covers. Page ids
// come from callers' lists and from directory records on disk; a bad one would free or
// overwrite a page the databank needs.
bool lob_pages(std::int64_t first, std::int64_t step, std::int64_t count);
// Inserts LOB directory record `record` (its record_bytes) into the directory table
// `entry`/`check` with change mode `mode`: 0 or the insert's status.
std::int32_t insert_directory_record(std::int32_t entry, std::int32_t check, std::int32_t mode,
                                     const std::int32_t* record);
// Brings the use counter and applied flag of a stored LOB directory record (`stored`, as
// fetched) to those of `logged`, keeping the stored run: 0 when they are equal already,
// else the update's status.
std::int32_t update_use(std::int32_t entry, std::int32_t check, const std::int32_t* stored, const std::int32_t* logged);

// A page written to the file past the buffer pool must not meet a copy of it in the pool:
// a changed one would later overwrite it, a clean one would answer reads with old bytes.
// Call before the write (drops a changed copy, which can then never be written over it)
// and again after it (drops a copy another thread read from the file meanwhile). 0, or
// the pool's error: then the page must not be written past the pool.
std::int32_t drop_buffered_copy(std::int32_t entry, std::int32_t page, std::int32_t page_bytes);

}  // namespace tavik::kernel::lob_detail
