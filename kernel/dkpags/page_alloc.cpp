// Page allocation and release (see page_alloc.h).
#include "kernel/dkpags/page_alloc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/pool_internal.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel {

using namespace pool_detail;

namespace {

constexpr std::int32_t bits_per_bitmap = bitmap::pages_covered;
constexpr std::int32_t disk_full = -6;  // the file layer's code for a full disk

std::span<std::uint8_t> bitmap_bytes(std::int32_t buffer) { return page_of(buffer, databank_page_bytes); }

bool bit_set(std::span<const std::uint8_t> page, std::int32_t k) {
  return (page[bitmap_byte(k)] & bitmap_mask(k)) != 0;
}

std::array<std::int32_t, request::words> page_block(std::int32_t databank, std::int32_t page,
                                                    std::int32_t bytes) {
  std::array<std::int32_t, request::words> b{};
  b[request::databank] = databank;
  b[request::page_id] = page;
  b[request::page_bytes] = bytes;
  return b;
}

void report_bitmap(std::int32_t function, std::int32_t code, std::int32_t page, std::int32_t databank) {
  dkerr0_c(function, code, report_error, &page, databank);
}

// The lowest clear bit at or after bit `from` (0 <= from), or bits_per_bitmap when every
// bit from there on is set. Runs of set bits are passed eight bytes at a time.
std::int32_t first_clear(std::span<const std::uint8_t> page, std::int32_t from) {
  std::int32_t k = from;
  for (; k < bits_per_bitmap && k % 8 != 0; ++k) {
    if (!bit_set(page, k)) return k;
  }
  if (k >= bits_per_bitmap) return bits_per_bitmap;
  constexpr std::uint64_t all_set = ~std::uint64_t{0};
  std::size_t byte = bitmap_byte(k);
  for (std::uint64_t eight = 0; byte + sizeof eight <= page.size(); byte += sizeof eight) {
    std::memcpy(&eight, &page[byte], sizeof eight);
    if (eight != all_set) break;
  }
  while (byte < page.size() && page[byte] == 0xFF) ++byte;
  if (byte == page.size()) return bits_per_bitmap;
  // The first block of a byte is its highest bit.
  return static_cast<std::int32_t>(byte - bitmap::bits) * 8 + std::countl_one(page[byte]);
}

// The first bit at or after s (a multiple of u) where u clear bits start, stepping by u;
// -1 when none. Whole zero bytes serve 16K pages and whole zero words 64K pages.
std::int32_t search_bits(std::span<const std::uint8_t> page, std::int32_t s, std::int32_t u) {
  if (u == 1) {
    const std::int32_t k = first_clear(page, s);
    return k < bits_per_bitmap ? k : -1;
  }
  for (std::int32_t k = s; k + u <= bits_per_bitmap; k += u) {
    bool clear = true;
    if (u % 8 == 0) {
      for (std::int32_t byte = 0; byte < u / 8 && clear; ++byte) clear = page[bitmap_byte(k) + byte] == 0;
    } else {
      for (std::int32_t i = 0; i < u && clear; ++i) clear = !bit_set(page, k + i);
    }
    if (clear) return k;
  }
  return -1;
}

// Extends the file from page `from` by at least `bytes`: the pages added, or a kernel
// error for the databank (disk full by databank, else -44) with the OS word in *os_error.
std::int32_t extend_file(std::int32_t databank, std::int32_t from, std::int32_t bytes,
                         std::int32_t* os_error) {
  std::array<std::int32_t, fcb::words> request_words{};
  request_words[fcb::slot] = field(databank, dbce::file_slot);
  request_words[fcb::page] = from;
  request_words[fcb::bytes] = bytes;
  mdrdsx(request_words.data());
  add(kw(area::statistic_154), 1);
  count_databank(databank, dbce::count_extend);
  *os_error = request_words[fcb::os_error];
  const std::int32_t added = request_words[fcb::status];
  if (added > 0) return added;
  if (added != disk_full) return err::io_error;
  if (databank == kw(area_alloc::disk_full_23_databank)) return err::disk_full_23;
  if (databank == kw(area_alloc::disk_full_22_databank)) return err::disk_full_22;
  if (databank == kw(area_alloc::disk_full_24_databank)) return err::disk_full_24;
  return err::disk_full_21;
}

// The pages that exist in the file of the last bitmap page q (the bitmap's word names
// its last page, `last`): its real last page, or -1 when the word is damaged. The word
// must lie in the bitmap page's range, and the file may be longer (an extension whose
// bitmap page was not written before a crash) but not shorter. An extension then starts
// after the real end: a word lowered by damage would have it write zeros over pages in
// use, and a negative one over the file's first pages.
std::int64_t existing_last_page(std::int32_t databank, std::int32_t q, std::int32_t last) {
  const std::int64_t pages = file_page_count(field(databank, dbce::file_slot));
  if (last < q || last >= std::int64_t{q} + bits_per_bitmap || pages <= last) return -1;
  return pages - 1;
}

// A bitmap page whose word of the file's last page is damaged: released unchanged and
// refused.
std::int32_t fail_last_page(std::int32_t* block, std::int32_t q, std::int32_t bitmap_buffer) {
  dkput0_c(put_mode::change_release, bitmap_buffer);
  report_bitmap(fn::dkhld0, err::corrupt_bitmap, q, block[request::databank]);
  block[request::code] = err::corrupt_bitmap;
  return err::corrupt_bitmap;
}

// An extension failure: reported to the caller only, the bitmap page released.
std::int32_t fail_extension(std::int32_t* block, std::int32_t code, std::int32_t os_error,
                            std::int32_t first_missing, std::int32_t bitmap_buffer) {
  dkput0_c(put_mode::change_release, bitmap_buffer);
  block[request::code] = code;
  block[request::os_error] = os_error;
  block[request::page_id] = first_missing;
  dkerr0_c(fn::dkhld0, code, report_caller_only, &first_missing, block[request::databank]);
  return code;
}

// The file ends before bitmap page `next`: extends it up to there and creates that page.
// Returns 0 or a kernel error (the bitmap page at `bitmap_buffer` released).
std::int32_t grow_to_next_bitmap(std::int32_t* block, std::int32_t bitmap_buffer, std::int32_t next) {
  const std::int32_t databank = block[request::databank];
  auto page = bitmap_bytes(bitmap_buffer);
  const std::int64_t existing =
      existing_last_page(databank, next - bits_per_bitmap, page_field(page, bitmap::next));
  if (existing < 0) return fail_last_page(block, next - bits_per_bitmap, bitmap_buffer);
  std::int32_t last =
      static_cast<std::int32_t>(std::min<std::int64_t>(existing, std::numeric_limits<std::int32_t>::max()));
  set_page_field(page, bitmap::next, std::min(last, next));
  while (last < next) {
    std::int32_t os_error = -1;
    const std::int32_t added = extend_file(databank, last + 1, databank_page_bytes, &os_error);
    if (added < 0) return fail_extension(block, added, os_error, last + 1, bitmap_buffer);
    last += added;
    set_page_field(page, bitmap::next, std::min(last, next));
  }
  auto nb = page_block(databank, next, databank_page_bytes);
  const std::int32_t new_buffer = dkget0_c(nb.data(), get_mode::new_page);
  if (new_buffer < 0) {
    dkput0_c(put_mode::change_release, bitmap_buffer);
    block[request::code] = new_buffer;
    return new_buffer;
  }
  auto fresh = bitmap_bytes(new_buffer);
  std::fill(fresh.begin() + page_frame_word_bytes, fresh.end(), std::uint8_t{0});
  format_bitmap_page(fresh, next, std::min(last, next + bits_per_bitmap - 1));
  std::int32_t r = dkwrp0_c(nb.data(), write_mode::through, new_buffer);
  if (r < 0) {
    report_bitmap(fn::dkhld0, err::bitmap_io_undefined, next, databank);
    dkput0_c(put_mode::change_release, bitmap_buffer);
    block[request::code] = err::bitmap_io_undefined;
    return err::bitmap_io_undefined;
  }
  set_page_field(page, bitmap::next, next);
  auto ob = page_block(databank, next - bits_per_bitmap, databank_page_bytes);
  r = dkwrp0_c(ob.data(), write_mode::through, bitmap_buffer);
  if (r < 0) {
    report_bitmap(fn::dkhld0, err::bitmap_io_undefined, next - bits_per_bitmap, databank);
    block[request::code] = err::bitmap_io_undefined;
    return err::bitmap_io_undefined;
  }
  return 0;
}

// Takes the databank's pending release list and frees it.
void free_pending(std::int32_t databank) {
  if (!is_databank_entry(databank)) return;
  std::int32_t* semaphore = multi_user() ? &field(databank, dbce_words().semaphore) : nullptr;
  if (semaphore != nullptr) mdrenq(semaphore);
  const std::int32_t list = std::exchange(field(databank, dbce::pending_release), 0);
  if (semaphore != nullptr) mdrdeq(semaphore);
  dkrpn0_c(databank, list);
}

// Gives back the page just allocated for a relocation that cannot be made: the code,
// in the block with the page id of the held page, which stays where it is.
std::int32_t refuse_relocation(std::int32_t* block, std::int32_t old_bcb, std::int32_t code) {
  auto nb = page_block(block[request::databank], block[request::page_id], block[request::page_bytes]);
  dkfre0_c(nb.data(), 0);
  block[request::page_id] = field(old_bcb, bcb::io_page_id);
  block[request::code] = code;
  return code;
}

// Moves the held page in `old_buffer` to the newly allocated page of the block: the two
// BCBs exchange buffers, and the old page id is discarded. The pages that must reach the
// disk before the held page (its dependents) are written first, while the old BCB still
// has its own buffer: should one of them fail, the page stays where it is and the new id
// is freed again, since a discard that failed after the exchange would leave the old id
// buffered over the other buffer, changed, for a later write to put on the disk there.
std::int32_t relocate(std::int32_t* block, std::int32_t old_buffer) {
  const std::int32_t old_bcb = kw(old_buffer);
  if (dkgpa0_c(bcb_field_code::dependent_count, old_buffer) > 0) {
    std::array<std::int32_t, request::words> dependents{};
    dependents[request::databank] = field(old_bcb, bcb::databank);
    dependents[request::bcb] = old_bcb;
    dkpag0_c(dependents.data(), flush_mode::dependents);
  }
  if (dkgpa0_c(bcb_field_code::dependent_count, old_buffer) > 0 ||
      field(old_bcb, bcb::dependent_errors) > 0) {
    return refuse_relocation(block, old_bcb, err::dependent_io);
  }
  const std::int32_t new_page_buffer = dkget0_c(block, get_mode::new_page);
  if (new_page_buffer < 0) return refuse_relocation(block, old_bcb, new_page_buffer);
  const std::int32_t new_bcb = kw(new_page_buffer);
  field(old_bcb, bcb::buffer) = new_page_buffer;
  field(new_bcb, bcb::buffer) = old_buffer;
  kw(new_page_buffer) = old_bcb;
  kw(old_buffer) = new_bcb;
  auto ob =
      page_block(field(old_bcb, bcb::databank), field(old_bcb, bcb::io_page_id), block[request::page_bytes]);
  dkwrp0_c(ob.data(), write_mode::discard, new_page_buffer);  // no dependents: it cannot fail
  return old_buffer;
}

// The record of the BCB's release list with room for a page of `bytes`, or 0.
std::int32_t record_with_room(std::int32_t list, std::int32_t bytes, std::int32_t* slot) {
  for (std::int32_t r = list; r != 0; r = field(r, release_record::link)) {
    if (field(r, release_record::page_bytes) != bytes) continue;
    for (std::int32_t i = 0; i < release_record::slots; ++i) {
      if (field(r, release_record::first_page + i) == 0) {
        *slot = i;
        return r;
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using namespace tavik::kernel::pool_detail;

TAVIK_API std::int32_t dkhld0_c(std::int32_t* block, std::int32_t buffer) {
  const std::int32_t databank = block[request::databank];
  free_pending(databank);
  const std::int32_t pool_desc = pool_of_size(block[request::page_bytes]);
  if (pool_desc == 0) {
    block[request::page_id] = 0;
    block[request::code] = err::block_size_unsupported;
    block[request::os_error] = -1;
    dkerr0_c(fn::dkhld0, err::block_size_unsupported, report_caller_only, &block[request::page_bytes],
             databank);
    return err::block_size_unsupported;
  }
  if (!is_databank_entry(databank)) {  // its fields below would be any kernel words
    block[request::page_id] = 0;
    block[request::code] = err::invalid_databank_id;
    block[request::os_error] = -1;
    dkerr0_c(fn::dkhld0, err::invalid_databank_id, report_caller_only, &block[request::databank],
             csp_word(csp::no_databank));
    return err::invalid_databank_id;
  }
  const std::int32_t u = field(pool_desc, pool::page_units);
  std::int32_t q = field(databank, dbce::alloc_bitmap);
  for (;;) {
    auto bb = page_block(databank, q, databank_page_bytes);
    const std::int32_t bitmap_buffer = dkget0_c(bb.data(), get_mode::change);
    if (bitmap_buffer < 0) {
      block[request::code] = bb[request::code];
      block[request::os_error] = bb[request::os_error];
      return bitmap_buffer;
    }
    auto page = bitmap_bytes(bitmap_buffer);
    const std::int32_t free_count = page_field(page, bitmap::free_count);
    // The hint only shortens the search: one past the page's bits (damage) counts as 0,
    // rather than overflow or skip the whole page.
    std::int32_t hint = page_field(page, bitmap::search_hint);
    if (hint > bits_per_bitmap) hint = 0;
    const std::int32_t s = hint <= 0 ? u : (hint + u - 1) / u * u;
    std::int32_t k = -1;
    if (free_count >= u && s + u <= bits_per_bitmap) k = search_bits(page, s, u);
    if (k < 0) {
      if (free_count < 0) {
        dkput0_c(put_mode::change_release, bitmap_buffer);
        report_bitmap(fn::dkhld0, err::corrupt_bitmap, q, databank);
        block[request::code] = err::corrupt_bitmap;
        return err::corrupt_bitmap;
      }
      const std::int32_t next = q + bits_per_bitmap;
      if (page_field(page, bitmap::next) >= next) {
        if (field(databank, dbce::alloc_bitmap) == q && free_count == 0) {
          std::atomic_ref<std::int32_t>(field(databank, dbce::alloc_bitmap)).compare_exchange_strong(q, next);
        }
        dkput0_c(put_mode::change_release, bitmap_buffer);
      } else {
        const std::int32_t r = grow_to_next_bitmap(block, bitmap_buffer, next);
        if (r < 0) return r;
      }
      q = next;
      continue;
    }

    // A page found free that is still in the pool under its name is in use (a damaged
    // bitmap): handing it out would give it two owners, or hold it twice.
    if (page_buffered(databank, q + k, block[request::page_bytes])) {
      dkput0_c(put_mode::change_release, bitmap_buffer);
      report_bitmap(fn::dkhld0, err::corrupt, q + k, databank);
      block[request::code] = err::corrupt;
      return err::corrupt;
    }

    // Found at bit k: the page's blocks beyond the file's end are added first.
    const std::int32_t page_id = q + k;
    std::int32_t last = page_field(page, bitmap::next);
    bool extended = false;
    if (page_id + u - 1 > last) {
      const std::int64_t existing = existing_last_page(databank, q, last);
      if (existing < 0) return fail_last_page(block, q, bitmap_buffer);
      last = static_cast<std::int32_t>(std::min<std::int64_t>(existing, q + bits_per_bitmap - 1));
      if (page_id + u - 1 > last) {
        std::int32_t os_error = -1;
        const std::int32_t missing = page_id + u - 1 - last;
        const std::int32_t added = extend_file(databank, last + 1, missing * databank_page_bytes, &os_error);
        if (added < 0) return fail_extension(block, added, os_error, last + 1, bitmap_buffer);
        last = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{last} + added, q + bits_per_bitmap - 1));
      }
      set_page_field(page, bitmap::next, last);
      extended = true;
    }
    for (std::int32_t i = 0; i < u; ++i) {
      if (bit_set(page, k + i)) {
        dkput0_c(put_mode::change_release, bitmap_buffer);
        report_bitmap(fn::dkhld0, err::corrupt_bitmap, q, databank);
        block[request::code] = err::corrupt_bitmap;
        return err::corrupt_bitmap;
      }
      page[bitmap_byte(k + i)] |= bitmap_mask(k + i);
    }
    set_page_field(page, bitmap::free_count, free_count - u);
    // The hint passes the bits now set, so that the next search does not scan them
    // again; a clear bit below the new page (room for a smaller page) keeps it there.
    set_page_field(page, bitmap::search_hint, first_clear(page, std::clamp(hint, 0, bits_per_bitmap)));
    if (extended) {
      // On the disk before any page can name the pages past the file's old end: the
      // bitmap's word of the last page bounds them after a crash. It names no page itself,
      // so the pages written unforced before it need not reach the disk first: its own
      // completion syncs them with it.
      if (write_through_unordered(bb.data(), bitmap_buffer) < 0) {
        report_bitmap(fn::dkhld0, err::bitmap_io_undefined, q, databank);
        block[request::code] = err::bitmap_io_undefined;
        return err::bitmap_io_undefined;
      }
    } else {
      dkput0_c(put_mode::changed_quiet, bitmap_buffer);
    }
    count_databank(databank, dbce::count_allocate);
    add(kw(area::pages_allocated), 1);
    block[request::page_id] = page_id;
    block[request::code] = 0;

    if (buffer == allocate_only) return 0;
    if (buffer > 0) return relocate(block, buffer);
    const std::int32_t new_buffer = dkget0_c(block, get_mode::new_page);
    if (new_buffer < 0) return new_buffer;
    auto bytes = page_of(new_buffer, block[request::page_bytes]);
    std::fill(bytes.begin() + page_frame_word_bytes, bytes.end(), std::uint8_t{0});
    return new_buffer;
  }
}

TAVIK_API std::int32_t dkfre0_c(std::int32_t* block, std::int32_t buffer) {
  // Before anything moves: a thread that remembered this page as a table's must look again.
  move_table_shape_epoch();
  const std::int32_t pool_desc = pool_of_size(block[request::page_bytes]);
  if (pool_desc == 0) {
    block[request::code] = err::block_size_unsupported;
    dkerr0_c(fn::dkfre0, err::block_size_unsupported, report_caller_only, &block[request::page_bytes],
             block[request::databank]);
    return err::block_size_unsupported;
  }
  std::int32_t databank = block[request::databank];
  std::int32_t page_id = block[request::page_id];
  // The buffered copy goes first; while it cannot go (a failed get or discard) the page
  // stays allocated, so that no changed copy outlives its bits.
  std::int32_t dropped = 0;
  std::array<std::int32_t, request::words> db{};
  if (buffer > 0) {
    const std::int32_t b = kw(buffer);
    databank = field(b, bcb::databank);
    page_id = field(b, bcb::io_page_id);
    db = page_block(databank, page_id, block[request::page_bytes]);
    dropped = dkwrp0_c(db.data(), write_mode::discard, buffer);
  } else {
    if (page_id == 0) return 0;
    db = page_block(databank, page_id, block[request::page_bytes]);
    dropped = dkget0_c(db.data(), get_mode::change_if_held);
    if (dropped > 0) dropped = dkwrp0_c(db.data(), write_mode::discard, dropped);
  }
  if (dropped < 0) {
    block[request::code] = db[request::code];
    block[request::os_error] = db[request::os_error];
    return dropped;
  }
  if (page_id <= 0) {
    report_bitmap(fn::dkfre0, err::corrupt_bitmap, page_id, databank);
    block[request::code] = err::corrupt_bitmap;
    return err::corrupt_bitmap;
  }
  const std::int32_t u = field(pool_desc, pool::page_units);
  const std::int32_t q = bitmap_page_of(page_id);
  const std::int32_t k = page_id - q;
  auto bb = page_block(databank, q, databank_page_bytes);
  const std::int32_t bitmap_buffer = dkget0_c(bb.data(), get_mode::change);
  if (bitmap_buffer < 0) {
    block[request::code] = bb[request::code];
    block[request::os_error] = bb[request::os_error];
    return bitmap_buffer;
  }
  auto page = bitmap_bytes(bitmap_buffer);
  for (std::int32_t i = 0; i < u; ++i) {
    if (k + i >= bits_per_bitmap || !bit_set(page, k + i)) {
      // Nothing is changed: the bits cleared so far are set again.
      for (std::int32_t j = 0; j < i; ++j) page[bitmap_byte(k + j)] |= bitmap_mask(k + j);
      dkput0_c(put_mode::change_release, bitmap_buffer);
      report_bitmap(fn::dkfre0, err::corrupt_bitmap, page_id, databank);
      block[request::code] = err::corrupt_bitmap;
      return err::corrupt_bitmap;
    }
    page[bitmap_byte(k + i)] &= static_cast<std::uint8_t>(~bitmap_mask(k + i));
  }
  if (page_field(page, bitmap::search_hint) > k) set_page_field(page, bitmap::search_hint, k);
  set_page_field(page, bitmap::free_count, page_field(page, bitmap::free_count) + u);
  std::atomic_ref<std::int32_t> hint(field(databank, dbce::alloc_bitmap));
  for (std::int32_t seen = hint.load(); seen > q && !hint.compare_exchange_weak(seen, q);) {
  }
  dkput0_c(put_mode::changed_quiet, bitmap_buffer);
  count_databank(databank, dbce::count_dealloc);
  add(kw(area::pages_freed), 1);
  block[request::code] = 0;
  return 0;
}

namespace tavik::kernel {

std::int32_t pool_detail::take_release_list(std::int32_t b) {
  return std::exchange(field(b, bcb::release_list), 0);
}

void pool_detail::add_release_list(std::int32_t b, std::int32_t list) {
  if (list == 0) return;
  std::int32_t tail = list;
  while (field(tail, release_record::link) != 0) tail = field(tail, release_record::link);
  field(tail, release_record::link) = field(b, bcb::release_list);
  field(b, bcb::release_list) = list;
}

namespace {

// Release records are entries of the open-table area, which every thread takes from and
// gives back to: under the area's semaphore in the multi-user build.
std::int32_t take_release_record() {
  MultiUserHold lock(area::table_hash_semaphore);
  return dkhma0_c(kw(area::table_hash));
}

void give_back_release_record(std::int32_t record) {
  MultiUserHold lock(area::table_hash_semaphore);
  dkhmp0_c(kw(area::table_hash), record);
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkrpl0_c(std::int32_t buffer, std::int32_t page_id, std::int32_t page_bytes) {
  const std::int32_t b = kw(buffer);
  std::int32_t slot = 0;
  std::int32_t record = record_with_room(field(b, bcb::release_list), page_bytes, &slot);
  if (record == 0) {
    record = take_release_record();
    if (record == 0) {
      std::int32_t limit = kw(area::table_count);
      dkerr0_c(fn::dkrpl0, err::table_area_exhausted, report_caller_only, &limit, field(b, bcb::databank));
      return err::table_area_exhausted;
    }
    for (std::int32_t i = 0; i < release_record::slots; ++i)
      field(record, release_record::first_page + i) = 0;
    field(record, release_record::page_bytes) = page_bytes;
    field(record, release_record::link) = 0;
    field(record, release_record::first_page) = page_id;
    add_release_list(b, record);
    return 0;
  }
  field(record, release_record::first_page + slot) = page_id;
  return 0;
}

TAVIK_API void dkrpn0_c(std::int32_t databank, std::int32_t list) {
  const bool usable = is_databank_entry(databank) && field(databank, dbce::error) == 0;
  while (list != 0) {
    const std::int32_t record = list;
    list = field(record, release_record::link);
    const std::int32_t bytes = field(record, release_record::page_bytes);
    for (std::int32_t i = 0; usable && i < release_record::slots; ++i) {
      const std::int32_t page_id = field(record, release_record::first_page + i);
      if (page_id == 0) continue;
      auto fb = page_block(databank, page_id, bytes);
      dkfre0_c(fb.data(), 0);
    }
    field(record, release_record::link) = 0;
    field(record, release_record::page_bytes) = 0;  // key 0: back on the free list
    give_back_release_record(record);
  }
}
