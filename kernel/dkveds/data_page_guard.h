// The guard of the record operations while a databank's data pages are not yet checked.
//
// The multi-user build opens a databank that was not closed properly before the
// background data-page check (verification.h) has read its data pages: until that check
// has passed (open state 20), a fetch, an insert or delete, or a careful reorganisation
// checks each data page it holds on the way to a record with the page checks, against
// the key of the index entry above the page, and refuses a damaged page instead of
// reading or changing it. The single-user build checks every page at open, so there the
// guard costs the test of the build mode word and nothing else.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::kernel {

// True while the data pages of databank control entry `databank` are unchecked: the
// multi-user build, and an open state other than 20 (the databank is being opened,
// checked or restarted, or its background check was stopped or failed).
inline bool data_pages_unchecked(std::int32_t databank) {
  if (!multi_user()) return false;
  const std::int32_t state = std::atomic_ref<std::int32_t>(kw(databank + multi_user_dbce.open_state))
                                 .load(std::memory_order_relaxed);
  return state != open_state::open;
}

// A data page held on the way to a record, and what its check needs of the table.
struct HeldDataPage {
  std::int32_t function;  // the operation's function number, under which a damaged page is reported
  std::int32_t databank;  // databank control entry
  std::int32_t page_id;
  std::span<const std::uint8_t> page;
  const std::uint8_t* bound;  // the key of the index entry above the page; nullptr for a root page
  std::int32_t key_length;
  std::int32_t record_length;
  std::int32_t compression;  // 0 fixed entries, else the compressed-page check
  std::int32_t key_description;
};

// Checks the page: 0, or -65 (", corrupt data page, pageid = ") reported with kind 3
// under the operation's function number.
std::int32_t check_held_data_page(const HeldDataPage& held);

// The guard itself: 0 at once while the databank's data pages are checked, else the page
// check. On -65 the caller releases its pages and ends the operation with the code.
inline std::int32_t guard_data_page(const HeldDataPage& held) {
  return data_pages_unchecked(held.databank) ? check_held_data_page(held) : 0;
}

}  // namespace tavik::kernel
