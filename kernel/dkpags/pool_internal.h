// Buffer pools: the word accessors and helpers shared by the page access routines
// (buffer_pool.cpp) and the page allocation routines (page_alloc.cpp). Not exported.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel::pool_detail {

// Word `field` of the record at kernel-area word `record`. The sum is taken in the
// address width, so that a record's words cost one load each, with no sign extension.
inline std::int32_t& field(std::int32_t record, std::int32_t field) {
  return dkshr1[std::ptrdiff_t{record} + field - 1];
}

// Adds to a word shared by the threads of the multi-user build; a plain add otherwise.
inline void add(std::int32_t& word, std::int32_t delta) {
  if (multi_user()) {
    std::atomic_ref<std::int32_t>(word).fetch_add(delta);
  } else {
    word += delta;
  }
}

// The bytes of the page buffer at word `buffer`.
inline std::span<std::uint8_t> page_of(std::int32_t buffer, std::int32_t bytes) {
  return {reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(bytes)};
}

// The databank control entry layout of the build in force.
inline const DbceLayout& dbce_words() { return dbce_layout(multi_user()); }

// Counter `which` (dbce::count_*) of the databank entry.
inline void count_databank(std::int32_t entry, std::int32_t which) {
  if (entry > 0) add(field(entry, dbce_words().counters + which), 1);
}

// True when `entry` names a databank control entry of the area.
inline bool is_databank_entry(std::int32_t entry) {
  return entry >= kw(area::first_databank_entry) && entry <= kw(area::last_databank_entry) && entry > 0;
}

// True when the page is in its pool under its own name (held or not): a page the
// bitmap calls free is never there, since a free discards its buffered copy first.
bool page_buffered(std::int32_t databank, std::int32_t page, std::int32_t bytes);

// The deferred release list of BCB b, taken off it (0 when it has none). Only the holder
// of b's page, or the write that completes it, changes the list.
std::int32_t take_release_list(std::int32_t b);
// Puts the release list `list` (0: none) in front of BCB b's own.
void add_release_list(std::int32_t b, std::int32_t list);

}  // namespace tavik::kernel::pool_detail
