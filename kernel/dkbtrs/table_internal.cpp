// Helpers of the table and fetch routines (see table_internal.h).
#include "kernel/dkbtrs/table_internal.h"

#include "kernel/dkbtrs/table_handle.h"

namespace tavik::kernel::table_detail {

std::int32_t Page::write(std::int32_t mode) {
  const std::int32_t r = dkwrp0_c(block_.data(), mode, buffer_);
  // A failed write gives the hold back in every mode, as these modes do anyway.
  if (r < 0 || mode == write_mode::through || mode == write_mode::behind || mode == write_mode::discard) {
    buffer_ = 0;
  }
  return r;
}

// The last few equal-key fetches' findings of this thread (RememberedPosition), in one
// thread variable: one lookup of the thread's variables per call.
struct RememberedPositions {
  static constexpr std::size_t slots = 4;
  std::array<RememberedPosition, slots> found;
  std::size_t next = 0;
};
thread_local RememberedPositions remembered_positions;

void remember_position(const RememberedPosition& found) {
  RememberedPositions& r = remembered_positions;
  for (RememberedPosition& p : r.found) {
    if (p.entry == found.entry) {
      p = found;
      return;
    }
  }
  r.found[r.next] = found;
  r.next = (r.next + 1) % RememberedPositions::slots;
}

RememberedPosition* remembered_position(std::int32_t entry) {
  for (RememberedPosition& p : remembered_positions.found) {
    if (p.entry == entry) return &p;
  }
  return nullptr;
}

std::int32_t databank_by_id(std::int32_t id) {
  if (id == 0) return 0;
  const std::int32_t e = dkhml0_c(kw(area::databank_hash), id);
  return e > 0 ? e : 0;
}

std::int32_t hold_directory(std::int32_t entry, std::int32_t mode, Page& root) {
  const std::int32_t page = te(entry, table_entry::root_page);
  if (page == table_entry::root_not_found) return err::root_entry_missing;
  const std::int32_t word = te(entry, table_entry::directory_word);
  if (word < record_word_at(tdr::per_page - 1) || word > record_word_at(0)) return err::corrupt;
  const std::int32_t r = root.get(te(entry, table_entry::databank), page, root_page_bytes, mode);
  // A change of the table begins: moved while the root page is held for it, so that a
  // descent that read the count after this one is behind the change on every page.
  if (r == 0 && root.held() && (mode == get_mode::change || mode == get_mode::change_if_held) &&
      entry <= kw(area::last_table_entry) && entry >= kw(area::first_table_entry)) {
    move_table_change_count(entry);
  }
  return r;
}

}  // namespace tavik::kernel::table_detail
