// LOB storage: choosing, writing, reading and freeing the pages of a LOB (see
// lob_storage.h).
#include "kernel/dklobs/lob_storage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using table_detail::Page;

constexpr std::int64_t join64(std::int32_t high, std::int32_t low) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                   static_cast<std::uint32_t>(low));
}

// The control entry of the block's databank, looked up under the databank area's
// semaphore; 0 when it names no open databank.
std::int32_t lob_databank(std::int32_t id) {
  MultiUserHold hold(area::databank_hash_semaphore);
  return table_detail::databank_by_id(id);
}

bool lob_page_size(std::int32_t bytes) {
  return (bytes == lob_small_page_bytes || bytes == lob_medium_page_bytes ||
          bytes == kw(area::largest_page_bytes)) &&
         pool_of_size(bytes) != 0;
}

// Whether a run of `count` pages from `first`, `step` blocks apart, can hold LOB pages:
// never the header or a bitmap page (a run never spans one, as bitmap pages stay in use),
// and every page id a word. Page ids come from the caller's lists and from directory
// records on disk; a bad one would free or overwrite a page the databank needs.
bool lob_pages(std::int64_t first, std::int64_t step, std::int64_t count) {
  if (count == 0) return true;
  const std::int64_t last = first + (count - 1) * step;
  return count > 0 && first > header_page_id && last <= std::numeric_limits<std::int32_t>::max() &&
         first % bitmap::pages_covered != 0 &&
         bitmap_page_of(static_cast<std::int32_t>(first)) == bitmap_page_of(static_cast<std::int32_t>(last));
}

// One entry of a page list in the SQL pool.
struct ListedPage {
  std::int32_t page = 0;
  std::int32_t bytes = 0;
};

// The page list at a 1-based SQL-pool word index, walked pair by pair. A pair with an
// unsupported page size or a negative page id ends the walk with an error: a list from
// the pool steers page transfers and is checked before use.
class PageListWalk {
 public:
  explicit PageListWalk(std::int32_t index) : words_(dbdyn2 + index - 1) {}
  // The next page, or an empty ListedPage at the end; `error` set on a bad pair.
  ListedPage next() {
    const ListedPage p{words_[at_ + page_list::page], words_[at_ + page_list::page_bytes]};
    if (p.page == page_list::end_page) return {};
    if (!lob_page_size(p.bytes)) {
      error_ = err::block_size_unsupported;
      return {};
    }
    if (!lob_pages(p.page, 1, 1)) {
      error_ = err::bad_parameter;
      return {};
    }
    at_ += page_list::pair_words;
    return p;
  }
  std::int32_t error() const { return error_; }

 private:
  std::int32_t* words_;
  std::int32_t at_ = 0;
  std::int32_t error_ = 0;
};

bool page_list_usable(std::int32_t index) { return dbdyn2 != nullptr && index > 0; }

// Logs a page access failure of `function` naming the databank.
void log_failure(std::int32_t function, std::int32_t code, std::int32_t entry, std::int32_t page) {
  dkerr0_c(function, code, report_error, &page, entry);
}

// Common entry checks: the databank's control entry, or a negative code already stored
// in the block's status word.
std::int32_t enter(std::int32_t* block, std::int32_t function) {
  if (!page_list_usable(block[lob_block::page_list])) {
    block[lob_block::status] = err::bad_parameter;
    dkerr0_c(function, err::bad_parameter, report_caller_only, &block[lob_block::page_list], 0);
    return err::bad_parameter;
  }
  const std::int32_t entry = lob_databank(block[lob_block::databank_id]);
  if (entry == 0) {
    block[lob_block::status] = err::invalid_databank_id;
    dkerr0_c(function, err::invalid_databank_id, report_caller_only, &block[lob_block::databank_id], 0);
    return err::invalid_databank_id;
  }
  return entry;
}

// The byte count a held LOB page claims, checked against its capacity: -1 when damaged.
std::int32_t held_bytes(const Page& page) {
  if (page.field(lob_page::last_used_word) == lob_page::empty_last_word) return 0;
  const std::int32_t n = page.field(lob_page::byte_count);
  if (n < 0 || n > lob_page::capacity(page.size()) ||
      page.field(lob_page::last_used_word) != lob_page::last_word(n) ||
      page.field(lob_page::trailing_count(n)) != n) {
    return -1;
  }
  return n;
}

void set_lob_id(Page& page, const std::int32_t* block) {
  for (std::int32_t i = 0; i < lob_block::lob_id_words; ++i) {
    page.set_field(lob_page::lob_id + 4 * static_cast<std::size_t>(i), block[lob_block::lob_id + i]);
  }
}

bool same_lob_id(const Page& page, const std::int32_t* block) {
  for (std::int32_t i = 0; i < lob_block::lob_id_words; ++i) {
    if (page.field(lob_page::lob_id + 4 * static_cast<std::size_t>(i)) != block[lob_block::lob_id + i]) return false;
  }
  return true;
}

// Appends bytes to the held page that already holds `held`, updating its counts.
void append(Page& page, std::int32_t held, const std::uint8_t* bytes, std::int32_t k) {
  const auto data = page.bytes();
  std::memcpy(data.data() + lob_page::data + held, bytes, static_cast<std::size_t>(k));
  const std::int32_t n = held + k;
  // Whatever the buffer held before behind the data never reaches the file: the page's
  // tail is cleared as the data grows (a page taken without reading has a stale tail).
  const std::size_t end = lob_page::data + static_cast<std::size_t>(n);
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(end), data.end(), std::uint8_t{0});
  page.set_field(lob_page::byte_count, n);
  page.set_field(lob_page::trailing_count(n), n);
  page.set_field(lob_page::last_used_word, lob_page::last_word(n));
}

// A page of the list taken without reading, as an empty page of this LOB.
std::int32_t start_page(Page& page, std::int32_t entry, const ListedPage& p, const std::int32_t* block) {
  if (const std::int32_t r = page.get(entry, p.page, p.bytes, get_mode::new_page); r < 0) return r;
  const auto data = page.bytes();
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(page_frame_word_bytes),
            data.begin() + static_cast<std::ptrdiff_t>(lob_page::data), std::uint8_t{0});
  page.set_field(lob_page::mark, lob_page::mark_value);
  page.set_field(lob_page::last_used_word, lob_page::empty_last_word);
  set_lob_id(page, block);
  return 0;
}

// Frees `count` pages from `first`, `step` blocks apart: 0 or the first error (each logged
// under `function`); the pages after a failed one are still freed.
std::int32_t free_pages(std::int32_t function, std::int32_t entry, std::int32_t first, std::int32_t step,
                        std::int32_t count) {
  if (!lob_pages(first, step, count)) {
    dkerr0_c(function, err::bad_parameter, report_error, &first, entry);
    return err::bad_parameter;
  }
  std::int32_t code = 0;
  for (std::int32_t j = 0; j < count; ++j) {
    std::array<std::int32_t, request::words> request{};
    request[request::databank] = entry;
    request[request::page_id] = first + j * step;
    request[request::page_bytes] = step * databank_page_bytes;
    if (const std::int32_t r = dkfre0_c(request.data(), 0); r < 0) {
      log_failure(function, r, entry, request[request::page_id]);
      if (code == 0) code = r;
    }
  }
  return code;
}

std::int32_t& node_word(std::int32_t node, std::int32_t word) { return dbdyn2[node - 1 + word]; }

// Unlinks the node after `before` (0: the head) from the list and releases it.
void drop_node(std::int32_t* head, std::int32_t before, std::int32_t node) {
  const std::int32_t next = node_word(node, free_run::next);
  (before == 0 ? *head : node_word(before, free_run::next)) = next;
  dgspc2_c(dbdyn2, &node, 0);
}

std::int32_t finish(std::int32_t* block, std::int32_t code) {
  block[lob_block::status] = code;
  return code;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkalo1(std::int32_t* block) {
  std::int32_t* list =
      page_list_usable(block[lob_block::page_list]) ? dbdyn2 + block[lob_block::page_list] - 1 : nullptr;
  // The list is ended before anything can fail: a caller frees whatever it names after a
  // failure, and pairs left from an earlier LOB are not this one's to free.
  if (list != nullptr) list[page_list::page] = page_list::end_page;
  const std::int32_t entry = enter(block, fn::dkalo1);
  if (entry < 0) return;
  std::int64_t remaining = join64(block[lob_block::length_high], block[lob_block::length_low]);
  if (remaining < 0) {
    dkerr0_c(fn::dkalo1, err::bad_parameter, report_caller_only, &block[lob_block::length_low], entry);
    finish(block, err::bad_parameter);
    return;
  }
  const std::int32_t largest = kw(area::largest_page_bytes);
  std::int32_t code = 0;
  while (remaining > 0) {
    // Full pages of the largest pool; the last page the smallest that holds the rest.
    const std::int32_t size = remaining <= lob_page::capacity(lob_small_page_bytes)    ? lob_small_page_bytes
                              : remaining <= lob_page::capacity(lob_medium_page_bytes) ? lob_medium_page_bytes
                                                                                       : largest;
    std::array<std::int32_t, request::words> request{};
    request[request::databank] = entry;
    request[request::page_bytes] = size;
    code = dkhld0_c(request.data(), allocate_only);
    if (code < 0) {
      log_failure(fn::dkalo1, code, entry, size);
      break;
    }
    list[page_list::page] = request[request::page_id];
    list[page_list::page_bytes] = size;
    list += page_list::pair_words;
    remaining -= lob_page::capacity(size);
  }
  list[page_list::page] = page_list::end_page;
  list[page_list::page_bytes] = 0;
  finish(block, code < 0 ? code : 0);
}

TAVIK_API void dkplo1(std::int32_t* block, const std::uint8_t* bytes) {
  const std::int32_t write_mode_in = block[lob_block::status];
  const std::int32_t entry = enter(block, fn::dkplo1);
  if (entry < 0) return;
  std::int64_t position = join64(block[lob_block::position_high], block[lob_block::position_low]) - 1;
  std::int32_t remaining = block[lob_block::byte_count];
  if (position < 0 || remaining < 0) {
    dkerr0_c(fn::dkplo1, err::bad_parameter, report_caller_only, &block[lob_block::position_low], entry);
    finish(block, err::bad_parameter);
    return;
  }
  PageListWalk walk(block[lob_block::page_list]);
  std::int64_t start = 0;  // LOB offset of the current page's first byte
  for (ListedPage p = walk.next(); p.page != 0 && remaining > 0; p = walk.next()) {
    const std::int32_t capacity = lob_page::capacity(p.bytes);
    if (start + capacity <= position) {
      start += capacity;
      continue;
    }
    Page page;
    std::int32_t held = 0;
    if (position == start) {
      if (const std::int32_t r = start_page(page, entry, p, block); r < 0) {
        log_failure(fn::dkplo1, r, entry, p.page);
        finish(block, r);
        return;
      }
    } else {
      if (const std::int32_t r = page.get(entry, p.page, p.bytes, get_mode::change); r < 0) {
        log_failure(fn::dkplo1, r, entry, p.page);
        finish(block, r);
        return;
      }
      held = held_bytes(page);
      if (held < 0) {
        log_failure(fn::dkplo1, err::corrupt_data_page, entry, p.page);
        finish(block, err::corrupt_data_page);
        return;
      }
      // Bytes are only ever added at the LOB's end, and never to another LOB's page; a
      // page without data is this LOB's. A refused page is left as it was.
      if (position - start != held || (held > 0 && !same_lob_id(page, block))) {
        finish(block, err::internal_inconsistency);
        return;
      }
      if (held == 0) set_lob_id(page, block);
    }
    const std::int32_t k = std::min(remaining, capacity - held);
    append(page, held, bytes, k);
    std::int32_t r = 0;
    if (write_mode_in > 0) {
      dkmrk0_c(write_mode_in, mark_code::join_log, page.buffer());
      r = page.write(write_mode::behind);
    } else {
      page.release(put_mode::changed_quiet);
    }
    if (r < 0) {
      log_failure(fn::dkplo1, r, entry, p.page);
      finish(block, r);
      return;
    }
    bytes += k;
    remaining -= k;
    position += k;
    start += capacity;
  }
  if (walk.error() != 0) {
    dkerr0_c(fn::dkplo1, walk.error(), report_error, &block[lob_block::page_list], entry);
    finish(block, walk.error());
    return;
  }
  if (remaining > 0) {
    // A list too short for the bytes would cut the LOB without a word to the caller.
    dkerr0_c(fn::dkplo1, err::lob_list_exhausted, report_error, &remaining, entry);
    finish(block, err::lob_list_exhausted);
    return;
  }
  finish(block, 0);
}

TAVIK_API void dkglo1(std::int32_t* block, std::uint8_t* buffer) {
  const std::int32_t wanted = block[lob_block::byte_count];
  block[lob_block::byte_count] = 0;
  const std::int32_t entry = enter(block, fn::dkglo1);
  if (entry < 0) return;
  std::int64_t position = join64(block[lob_block::position_high], block[lob_block::position_low]) - 1;
  if (position < 0 || wanted < 0) {
    dkerr0_c(fn::dkglo1, err::bad_parameter, report_caller_only, &block[lob_block::position_low], entry);
    finish(block, err::bad_parameter);
    return;
  }
  PageListWalk walk(block[lob_block::page_list]);
  std::int64_t start = 0;
  std::int32_t read = 0;
  for (ListedPage p = walk.next(); p.page != 0 && read < wanted; p = walk.next()) {
    const std::int32_t capacity = lob_page::capacity(p.bytes);
    if (start + capacity <= position) {
      start += capacity;
      continue;
    }
    Page page;
    if (const std::int32_t r = page.get(entry, p.page, p.bytes, get_mode::read); r < 0) {
      log_failure(fn::dkglo1, r, entry, p.page);
      finish(block, r);
      return;
    }
    if (!same_lob_id(page, block)) {
      block[lob_block::byte_count] = 0;
      finish(block, err::internal_inconsistency);
      return;
    }
    const std::int32_t n = held_bytes(page);
    if (n < 0) {
      log_failure(fn::dkglo1, err::corrupt_data_page, entry, p.page);
      finish(block, err::corrupt_data_page);
      return;
    }
    const auto offset = static_cast<std::int32_t>(position - start);
    const std::int32_t k = std::min(n - offset, wanted - read);
    if (k > 0) {
      std::memcpy(buffer + read, page.bytes().data() + lob_page::data + offset, static_cast<std::size_t>(k));
      read += k;
      position += k;
      block[lob_block::byte_count] = read;
    }
    if (n < capacity) break;  // the LOB's last page
    start += capacity;
  }
  if (walk.error() != 0) {
    dkerr0_c(fn::dkglo1, walk.error(), report_error, &block[lob_block::page_list], entry);
    finish(block, walk.error());
    return;
  }
  finish(block, 0);
}

TAVIK_API void dkflx1(std::int32_t* block) {
  const std::int32_t entry = enter(block, fn::dkflx1);
  if (entry < 0) return;
  // Every page is tried, so that one failure leaks no more than its own page; the first
  // failure is the answer.
  std::int32_t first = 0;
  PageListWalk walk(block[lob_block::page_list]);
  for (ListedPage p = walk.next(); p.page != 0; p = walk.next()) {
    const std::int32_t r = free_pages(fn::dkflx1, entry, p.page, p.bytes / databank_page_bytes, 1);
    if (first == 0) first = r;
  }
  if (walk.error() != 0) {
    dkerr0_c(fn::dkflx1, walk.error(), report_error, &block[lob_block::page_list], entry);
    if (first == 0) first = walk.error();
  }
  finish(block, first);
}

TAVIK_API void dkflo1(std::int32_t* block, const std::int32_t* databank_id) {
  const std::int32_t entry = lob_databank(*databank_id);
  if (entry == 0) {
    dkerr0_c(fn::dkflo1, err::invalid_databank_id, report_caller_only, databank_id, 0);
    finish(block, err::invalid_databank_id);
    return;
  }
  std::int32_t first = 0;
  const std::int32_t runs = std::max(block[run_block::run_count], 0);
  for (std::int32_t i = 0; i < runs; ++i) {
    const std::int32_t* run = block + run_block::runs + i * lob_run::words;
    const std::int32_t size = run[lob_run::page_bytes];
    const std::int32_t count = run[lob_run::page_count];
    if (!lob_page_size(size)) {
      dkerr0_c(fn::dkflo1, err::block_size_unsupported, report_error, &run[lob_run::page_bytes], entry);
      if (first == 0) first = err::block_size_unsupported;
      continue;
    }
    const std::int32_t r = free_pages(fn::dkflo1, entry, run[lob_run::first_page], size / databank_page_bytes, count);
    if (first == 0) first = r;
  }
  finish(block, first);
}

TAVIK_API std::int32_t dkalc0_c(std::int32_t entry, std::int32_t page_bytes, std::int32_t page_count,
                                std::int32_t* free_runs) {
  if (!table_detail::is_databank(entry)) return err::invalid_databank_id;
  if (!lob_page_size(page_bytes) || page_count <= 0 || dbdyn2 == nullptr) {
    dkerr0_c(fn::dkalc0, err::bad_parameter, report_caller_only, &page_count, entry);
    return err::bad_parameter;
  }
  const std::int32_t step = page_bytes / databank_page_bytes;
  // A free run of exactly this shape is the run.
  for (std::int32_t before = 0, node = *free_runs; node != 0; before = node, node = node_word(node, free_run::next)) {
    if (node_word(node, free_run::page_step) == step && node_word(node, free_run::page_count) == page_count) {
      const std::int32_t first = node_word(node, free_run::first_page);
      drop_node(free_runs, before, node);
      return first;
    }
  }
  // The smallest larger one goes back to the databank, so that its pages can be taken
  // again as part of this run.
  const auto extent = [](std::int32_t node) {
    return std::int64_t{node_word(node, free_run::page_step)} * node_word(node, free_run::page_count);
  };
  std::int32_t best = 0;
  std::int32_t best_before = 0;
  for (std::int32_t before = 0, node = *free_runs; node != 0; before = node, node = node_word(node, free_run::next)) {
    if (extent(node) > std::int64_t{step} * page_count && (best == 0 || extent(node) < extent(best))) {
      best = node;
      best_before = before;
    }
  }
  if (best != 0) {
    const std::int32_t r = free_pages(fn::dkalc0, entry, node_word(best, free_run::first_page),
                                      node_word(best, free_run::page_step), node_word(best, free_run::page_count));
    drop_node(free_runs, best_before, best);
    if (r < 0) {
      dkdlc0_c(entry, 0, step, 0, free_runs);
      return r;
    }
  }
  std::int32_t first = 0;
  std::int32_t taken = 0;
  for (;;) {
    std::array<std::int32_t, request::words> request{};
    request[request::databank] = entry;
    request[request::page_bytes] = page_bytes;
    if (const std::int32_t r = dkhld0_c(request.data(), allocate_only); r < 0) {
      log_failure(fn::dkalc0, r, entry, page_bytes);
      dkdlc0_c(entry, first, step, taken, free_runs);
      return r;
    }
    const std::int32_t page = request[request::page_id];
    if (taken > 0 && page != first + taken * step) {
      // The run so far cannot grow: keep it for a later request and start again here.
      std::int32_t node = 0;
      if (dgspc2_c(dbdyn2, &node, free_run::bytes) == 0) {
        free_pages(fn::dkalc0, entry, page, step, 1);
        dkdlc0_c(entry, first, step, taken, free_runs);
        return lob_pool_exhausted;
      }
      node_word(node, free_run::next) = *free_runs;
      node_word(node, free_run::first_page) = first;
      node_word(node, free_run::page_step) = step;
      node_word(node, free_run::page_count) = taken;
      *free_runs = node;
      taken = 0;
    }
    if (taken == 0) first = page;
    if (++taken == page_count) return first;
  }
}

TAVIK_API std::int32_t dkdlc0_c(std::int32_t entry, std::int32_t first_page, std::int32_t page_step,
                                std::int32_t page_count, std::int32_t* free_runs) {
  if (!table_detail::is_databank(entry)) return err::invalid_databank_id;
  std::int32_t code = page_count > 0 ? free_pages(fn::dkdlc0, entry, first_page, page_step, page_count) : 0;
  while (*free_runs != 0) {
    const std::int32_t node = *free_runs;
    const std::int32_t r = free_pages(fn::dkdlc0, entry, node_word(node, free_run::first_page),
                                      node_word(node, free_run::page_step), node_word(node, free_run::page_count));
    if (code == 0) code = r;
    drop_node(free_runs, 0, node);
  }
  return code;
}

TAVIK_API void dkdld0(std::int32_t* block) {
  constexpr std::int32_t record_words = lob_directory::record_bytes / 4;
  std::array<std::int32_t, fetch_block::key + record_words> fetch{};
  fetch[fetch_block::mode] = fetch_mode::equal;
  fetch[fetch_block::entry] = block[fetch_block::entry];
  fetch[fetch_block::check] = block[fetch_block::check];
  fetch[fetch_block::key_length] = lob_directory::key_bytes;
  fetch[fetch_block::record_bytes] = lob_directory::record_bytes;
  std::copy_n(block + fetch_block::key, lob_directory::key_bytes / 4, fetch.begin() + fetch_block::key);
  dkfet1(fetch.data());
  const std::int32_t found = fetch[fetch_block::mode];
  if (found != 0) {
    block[directory_delete::write_mode] = found == fetch_not_found ? 0 : found;
    return;
  }
  std::array<std::int32_t, change_block::record + record_words> change{};
  change[change_block::mode] = block[directory_delete::write_mode];
  change[change_block::entry] = block[fetch_block::entry];
  change[change_block::check] = block[fetch_block::check];
  change[change_block::record_length] = lob_directory::record_bytes;
  std::copy_n(fetch.begin() + fetch_block::key, record_words, change.begin() + change_block::record);
  dkdel1(change.data());
  if (change[change_block::mode] != 0) {
    block[directory_delete::write_mode] = change[change_block::mode];
    return;
  }
  const auto record = std::span(reinterpret_cast<const std::uint8_t*>(fetch.data() + fetch_block::key),
                                static_cast<std::size_t>(lob_directory::record_bytes));
  std::array<std::int32_t, run_block::runs + lob_run::words> runs{};
  runs[run_block::run_count] = 1;
  runs[run_block::runs + lob_run::first_page] = page_field(record, lob_directory::first_page);
  runs[run_block::runs + lob_run::page_bytes] = page_field(record, lob_directory::page_bytes);
  runs[run_block::runs + lob_run::page_count] = page_field(record, lob_directory::page_count);
  dkflo1(runs.data(), &block[directory_delete::databank_id]);
  block[directory_delete::write_mode] = runs[run_block::status];
}
