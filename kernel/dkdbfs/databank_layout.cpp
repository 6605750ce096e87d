// Databank file format (see databank_layout.h): formatting of new bitmap pages.
#include "kernel/dkdbfs/databank_layout.h"

#include <algorithm>

namespace tavik::kernel {

// The multi-user entry keeps its name clear of the semaphore, and both fit their size.
static_assert(single_user_dbce.name + dbce::name_words == single_user_dbce.words);
static_assert(multi_user_dbce.name + dbce::name_words <= multi_user_dbce.semaphore);
static_assert(multi_user_dbce.semaphore + 2 <= multi_user_dbce.words);
static_assert(directory_record_offset(key_table::slot) == header::directory_area);
static_assert(registry_record_offset(registry::per_page - 1) + registry::record_bytes <= databank_page_bytes);
static_assert(bitmap::bits + bitmap::pages_covered / 8 == databank_page_bytes);

void format_bitmap_page(std::span<std::uint8_t> page, std::int32_t n, std::int32_t next) {
  std::fill(page.begin() + page_frame_word_bytes, page.begin() + databank_page_bytes, std::uint8_t{0});
  const bool first = n == 0;
  set_page_field(page, bitmap::free_count, first ? bitmap::first_new_free_count : bitmap::new_free_count);
  set_page_field(page, bitmap::search_hint, 0);
  set_page_field(page, bitmap::next, next);
  page[bitmap_byte(0)] |= bitmap_mask(0);
  if (first) page[bitmap_byte(header_page_id)] |= bitmap_mask(header_page_id);
}

}  // namespace tavik::kernel
