// Helpers shared by databank open, close and services (see databank_internal.h).
#include <algorithm>
#include <atomic>
#include <bit>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::kernel::databank_detail {

namespace {
// Whether this thread holds the databank control area's semaphore.
thread_local bool area_held = false;
}  // namespace

void DatabankAreaHold::take() {
  // A nested hold on the same thread returns here with taken_ still false, so its destructor
  // leaves the semaphore alone and the outermost object gives it back.
  if (area_held) return;
  mdrenq(&kw(area::databank_hash_semaphore));
  area_held = taken_ = true;
}

void DatabankAreaHold::give_back() {
  area_held = false;
  mdrdeq(&kw(area::databank_hash_semaphore));
}

void count_up(std::int32_t& word, std::int32_t delta) {
  if (multi_user()) {
    std::atomic_ref<std::int32_t>(word).fetch_add(delta);
  } else {
    word += delta;
  }
}

bool is_databank_entry(std::int32_t e) {
  // Without the area pointer there are no area words to read, so this test has to come before the
  // first kw().
  if (dkshr1 == nullptr) return false;
  const std::int32_t first = kw(area::first_databank_entry);
  // The range test comes first, so the remainder is taken of a non-negative distance. With 64-word
  // entries and first = 1000, word 1128 passes (128 % 64 = 0) and 1130 does not.
  return first > 0 && e >= first && e <= kw(area::last_databank_entry) &&
         (e - first) % entry_layout().words == 0;
}

std::int32_t head_entry(std::int32_t id) {
  if (id == 0) return 0;
  const std::int32_t e = dkhml0_c(kw(area::databank_hash), id);
  // Any lookup result that is not positive becomes 0, so callers have a single value to test for
  // "not open".
  return e > 0 ? e : 0;
}

std::int32_t copy_with_sequence(std::int32_t e, std::int32_t sequence) {
  for (; e > 0; e = dbw(e, dbce::next_copy)) {
    if (sequence == -1 || dbw(e, dbce::sequence) == sequence) return e;
  }
  return 0;
}

void report_value(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value,
                  std::int32_t entry) {
  dkerr0_c(function, code, kind, &value, entry);
}

std::int32_t find_copy(std::int32_t function, std::int32_t id, std::int32_t sequence) {
  const std::int32_t head = head_entry(id);
  // An unknown identifier has no entry to report against, so the no_databank word stands in; a
  // wrong sequence is reported against the head entry. Entries are positive and both errors
  // negative, so the sign tells the caller which it got.
  if (head == 0) {
    report_value(function, err::invalid_databank_id, report_caller_only, id, csp_word(csp::no_databank));
    return err::invalid_databank_id;
  }
  const std::int32_t e = copy_with_sequence(head, sequence);
  if (e == 0) {
    report_value(function, err::invalid_sequence, report_caller_only, sequence, head);
    return err::invalid_sequence;
  }
  return e;
}

// --- Pages -------------------------------------------------------------------------------

HeldPage::HeldPage(std::int32_t databank, std::int32_t page, std::int32_t mode)
    : read_hold_(mode == get_mode::read || mode == get_mode::read_if_held) {
  block_[request::databank] = databank;
  block_[request::page_id] = page;
  block_[request::page_bytes] = databank_page_bytes;
  buffer_ = dkget0_c(block_.data(), mode);
  // No buffer and no code would make result() return 0 for a page that is not held, so an error is
  // set here.
  if (buffer_ == 0 && block_[request::code] == 0) block_[request::code] = err::io_error;
}

HeldPage::~HeldPage() {
  // buffer_ is 0 when the hold failed or write() has already released the page; neither may be
  // released again.
  if (buffer_ > 0) dkput0_c(read_hold_ ? put_mode::read_release : put_mode::change_release, buffer_);
}

std::span<std::uint8_t> HeldPage::bytes() {
  // The span points straight into the pool's buffer, so it must not be used after write() or once
  // the object is gone.
  return {reinterpret_cast<std::uint8_t*>(&kw(buffer_)), static_cast<std::size_t>(databank_page_bytes)};
}

std::int32_t HeldPage::write() {
  const std::int32_t r = dkwrp0_c(block_.data(), write_mode::through, buffer_);
  // Cleared even when the write failed, so the destructor does not release the buffer a second
  // time.
  buffer_ = 0;
  return r < 0 ? r : 0;
}

// --- Bitmap chain ------------------------------------------------------------------------

std::int32_t highest_set(std::span<const std::uint8_t> page, std::int32_t n) {
  for (std::int32_t byte = databank_page_bytes - 1; byte >= static_cast<std::int32_t>(bitmap::bits); --byte) {
    const std::uint8_t b = page[static_cast<std::size_t>(byte)];
    if (b == 0) continue;
    // Bit k of a byte is mask 0x80 >> k: its lowest set bit is its highest page.
    const std::int32_t k = 7 - std::countr_zero(b);
    // For n = 16256 and byte 18 holding 0x50, the lowest set bit is 0x10, so k = 3 and the result
    // is 16256 + 2 * 8 + 3 = 16275.
    return n + (byte - static_cast<std::int32_t>(bitmap::bits)) * 8 + k;
  }
  return n;
}

BitmapChain walk_bitmaps(std::int32_t databank, std::int32_t function) {
  BitmapChain chain;
  // The walk goes on only when a page names exactly n + 16256, so n always rises and a damaged
  // link cannot make it loop. Each page is released before the next is held.
  for (std::int32_t n = 0;; n += bitmap::pages_covered) {
    HeldPage page(databank, n, get_mode::read);
    if (page.result() != 0) {
      // On any error the other fields cover only the pages read so far, so callers must look at
      // result first.
      chain.result = page.result();
      return chain;
    }
    const auto bytes = page.bytes();
    const std::int32_t free_count = page_field(bytes, bitmap::free_count);
    const std::int32_t next = page_field(bytes, bitmap::next);
    // A bitmap page marks itself in use, so a free count equal to the full range is damage too.
    if (free_count < 0 || free_count >= bitmap::pages_covered || next < n) {
      report_value(function, err::corrupt_bitmap, report_error, n, databank);
      chain.result = err::corrupt_bitmap;
      return chain;
    }
    chain.pages_in_use += bitmap::pages_covered - free_count;
    // With last page 20000, page 0 holds 16256 and the walk continues; page 16256 holds 20000,
    // inside its own range, and so is the last.
    if (next == n + bitmap::pages_covered) {
      chain.previous_bitmap = n;
      continue;
    }
    if (next > n + bitmap::pages_covered) {
      report_value(function, err::corrupt_bitmap, report_error, n, databank);
      chain.result = err::corrupt_bitmap;
      return chain;
    }
    chain.last_bitmap = n;
    chain.last_page = next;
    chain.highest_in_use = highest_set(bytes, n);
    return chain;
  }
}

// --- Files -------------------------------------------------------------------------------

std::int32_t close_file(std::int32_t slot, bool remove, std::int32_t* os_error) {
  std::array<std::int32_t, fcb::words> r{};
  r[fcb::status] = remove ? close_and_remove : 0;
  r[fcb::slot] = slot;
  mdrdsc(r.data());
  *os_error = r[fcb::os_error];
  return r[fcb::status];
}

std::int32_t cut_file(std::int32_t databank, std::int32_t last) {
  std::array<std::int32_t, fcb::words> r{};
  r[fcb::slot] = dbw(databank, dbce::file_slot);
  // Pages count from 0, so the first page to go is last + 1: last = 99 keeps pages 0 to 99.
  r[fcb::page] = last + 1;
  mdrdst(r.data());
  return r[fcb::status];
}

void flush_and_forget(std::int32_t databank) {
  std::array<std::int32_t, request::words> block{};
  block[request::databank] = databank;
  dkpag0_c(block.data(), csp_word(csp::flush_on_close));
  // The block also carries the pool's answers, so it is cleared before it serves the second
  // request.
  block = {};
  block[request::databank] = databank;
  dkpag0_c(block.data(), flush_mode::forget);
}

// --- Header page ---------------------------------------------------------------------------

void write_key_table_record(std::span<std::uint8_t> page) {
  const std::size_t at = directory_record_offset(key_table::slot);
  // Zeroing first leaves root page, height, compression and collation at 0, which describes an
  // empty table without a root.
  std::fill(page.begin() + static_cast<std::ptrdiff_t>(at),
            page.begin() + static_cast<std::ptrdiff_t>(at + tdr::bytes), std::uint8_t{0});
  set_page_field(page, at + tdr::key_length, key_table::key_length);
  set_page_field(page, at + tdr::record_length, key_table::record_length);
  // A non-zero identifier is what marks the slot as taken; 0 would leave it free.
  set_page_field(page, at + tdr::table_id, key_table::table_id);
  set_page_field(page, at + tdr::type_digit, key_table::type_digit);
  set_page_field(page, at + tdr::status_digit, tdr::status_normal);
  set_page_field(page, at + tdr::data_page_bytes, dkbsc0_c(key_table::record_length));
  set_page_field(page, at + tdr::index_page_bytes, dkbsc0_c(key_table::key_length));
}

}  // namespace tavik::kernel::databank_detail
