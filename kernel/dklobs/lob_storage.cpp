// LOB storage: choosing, writing, reading and freeing the pages of a LOB (see
// lob_storage.h).
#include "kernel/dklobs/lob_storage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dirctio/vectored_io.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_internal.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace lob_detail {

// The control entry of the block's databank, looked up under the databank area's
// semaphore; 0 when it names no open databank. The hold passes through when this thread
// holds it already (a restart replay reaches here from inside a databank service).
std::int32_t lob_databank(std::int32_t id) {
  databank_detail::DatabankAreaHold hold;
  return table_detail::databank_by_id(id);
}

bool lob_page_size(std::int32_t bytes) {
  return (bytes == lob_small_page_bytes || bytes == lob_medium_page_bytes ||
          bytes == kw(area::largest_page_bytes)) &&
         pool_of_size(bytes) != 0;
}

bool lob_pages(std::int64_t first, std::int64_t step, std::int64_t count) {
  if (count == 0) return true;
  if (count < 0 || step <= 0) return false;
  const std::int64_t last_block = first + count * step - 1;
  return first > header_page_id && first % step == 0 && last_block <= std::numeric_limits<std::int32_t>::max() &&
         first % bitmap::pages_covered != 0 &&
         bitmap_page_of(static_cast<std::int32_t>(first)) == bitmap_page_of(static_cast<std::int32_t>(last_block));
}

std::int32_t drop_buffered_copy(std::int32_t entry, std::int32_t page, std::int32_t page_bytes) {
  table_detail::Page buffered;
  if (const std::int32_t r = buffered.get(entry, page, page_bytes, get_mode::change_if_held); r < 0) return r;
  if (!buffered.held()) return 0;
  const std::int32_t r = dkwrp0_c(buffered.request_block(), write_mode::discard, buffered.buffer());
  buffered.forget();
  return r < 0 ? r : 0;
}

}  // namespace lob_detail

namespace {

using lob_detail::drop_buffered_copy;
using lob_detail::lob_databank;
using lob_detail::lob_page_size;
using lob_detail::lob_pages;
using table_detail::Page;

constexpr std::int64_t join64(std::int32_t high, std::int32_t low) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                   static_cast<std::uint32_t>(low));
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
    if (!lob_pages(p.page, p.bytes / databank_page_bytes, 1)) {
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

// The byte count a LOB page claims, checked against its capacity: -1 when damaged.
std::int32_t held_bytes(std::span<const std::uint8_t> page) {
  if (page_field(page, lob_page::last_used_word) == lob_page::empty_last_word) return 0;
  const std::int32_t n = page_field(page, lob_page::byte_count);
  if (n < 0 || n > lob_page::capacity(static_cast<std::int32_t>(page.size())) ||
      page_field(page, lob_page::last_used_word) != lob_page::last_word(n) ||
      page_field(page, lob_page::trailing_count(n)) != n) {
    return -1;
  }
  return n;
}

void set_lob_id(std::span<std::uint8_t> page, const std::int32_t* block) {
  for (std::int32_t i = 0; i < lob_block::lob_id_words; ++i) {
    set_page_field(page, lob_page::lob_id + 4 * static_cast<std::size_t>(i), block[lob_block::lob_id + i]);
  }
}

// True when the page holds no LOB id: a page never written, as the file's extension left
// it.
bool without_lob_id(std::span<const std::uint8_t> page) {
  for (std::int32_t i = 0; i < lob_block::lob_id_words; ++i) {
    if (page_field(page, lob_page::lob_id + 4 * static_cast<std::size_t>(i)) != 0) return false;
  }
  return true;
}

bool same_lob_id(std::span<const std::uint8_t> page, const std::int32_t* block) {
  for (std::int32_t i = 0; i < lob_block::lob_id_words; ++i) {
    if (page_field(page, lob_page::lob_id + 4 * static_cast<std::size_t>(i)) != block[lob_block::lob_id + i]) {
      return false;
    }
  }
  return true;
}

// --- Whole pages past the pool ----------------------------------------------------------------
// A LOB page filled at once needs no buffer: its image goes straight from the caller's
// bytes to the file, and a page the pool does not hold is read straight from the file.
// The pool never serves bytes older than the file's: its copy of a page is dropped before
// the page is written past it (a changed copy could otherwise be written over it later)
// and again after (another thread may have read the old image in between), and a page it
// holds is read through it. A page the pool does not hold when it is looked up is current
// in the file: the pool writes a changed page before it lets the buffer go.
//
// A full page is its header, the data and the trailing count, with nothing between them:
// the data moves between the file and the caller's bytes in place, and only the header
// and the count (the page's frame) are kept aside.

constexpr bool trailing_count_ends_full_page(std::int32_t page_bytes) {
  return lob_page::trailing_count(lob_page::capacity(page_bytes)) ==
         lob_page::data + static_cast<std::size_t>(lob_page::capacity(page_bytes));
}
static_assert(trailing_count_ends_full_page(lob_small_page_bytes) &&
              trailing_count_ends_full_page(lob_medium_page_bytes) && trailing_count_ends_full_page(65536));

// A page's frame: its header, then its trailing count (at frame_count).
constexpr std::size_t frame_count = lob_page::data;
constexpr std::size_t frame_bytes = lob_page::overhead;

// The most bytes one direct transfer carries.
constexpr std::int32_t direct_batch_bytes = 1 << 20;
constexpr std::int32_t direct_batch_pages = direct_batch_bytes / lob_small_page_bytes;

// Whole pages of one direct transfer in parts: each page's frame in the thread's frame
// area, its data in the caller's bytes. The parts are the thread's, kept between calls:
// LOBs are moved in large pieces, and fresh ones for each would cost more than the
// transfer's bookkeeping.
class PageParts {
 public:
  std::int32_t count() const { return count_; }
  std::span<std::uint8_t> frame(std::int32_t i) const {
    return std::span(area().frames).subspan(static_cast<std::size_t>(i) * frame_bytes, frame_bytes);
  }
  // Adds a page whose data (`n` bytes) lies at `data`.
  void add(std::uint8_t* data, std::int32_t n) {
    const std::span<std::uint8_t> f = frame(count_++);
    auto& pieces = area().pieces;
    pieces.push_back({f.data(), frame_count});
    pieces.push_back({data, static_cast<std::size_t>(n)});
    pieces.push_back({f.data() + frame_count, frame_bytes - frame_count});
  }
  std::span<const iovec> pieces() const { return area().pieces; }
  void clear() {
    count_ = 0;
    area().pieces.clear();
  }

 private:
  struct Area {
    std::vector<std::uint8_t> frames = std::vector<std::uint8_t>(direct_batch_pages * frame_bytes);
    std::vector<iovec> pieces;
  };
  static Area& area() {
    thread_local Area a;
    return a;
  }
  std::int32_t count_ = 0;
};

// The file request of a transfer of `bytes` at `page` of the databank's file.
std::array<std::int32_t, fcb::words> file_request(std::int32_t entry, std::int32_t page, std::int32_t bytes) {
  std::array<std::int32_t, fcb::words> io{};
  io[fcb::slot] = table_detail::dbce_word(entry, dbce::file_slot);
  io[fcb::page] = page;
  io[fcb::bytes] = bytes;
  return io;
}

// Moves `count` pages of `page_bytes` from page `first` between the databank's file and
// `parts`: 0 or -44.
std::int32_t file_transfer(std::int32_t entry, std::int32_t first, std::int32_t count,
                           std::int32_t page_bytes, const PageParts& parts, bool write) {
  std::array<std::int32_t, fcb::words> io = file_request(entry, first, count * page_bytes);
  if (write) {
    file_write_vectored(io.data(), parts.pieces());
  } else {
    file_read_vectored(io.data(), parts.pieces());
  }
  mdrdsa(io.data());
  return io[fcb::status] == 0 ? 0 : err::io_error;
}

// Full pages of a LOB written past the pool; consecutive ones of one size go to the file
// in one transfer.
class DirectWrites {
 public:
  DirectWrites(std::int32_t entry, const std::int32_t* block) : entry_(entry), block_(block) {}
  ~DirectWrites() { parts_.clear(); }
  DirectWrites(const DirectWrites&) = delete;
  DirectWrites& operator=(const DirectWrites&) = delete;

  // Adds a full page from `bytes`, which stay in place until the flush: 0, or the error of
  // a transfer of the pages before it.
  std::int32_t add(const ListedPage& p, const std::uint8_t* bytes) {
    const std::int32_t count = parts_.count();
    const bool follows = count > 0 && p.bytes == page_bytes_ &&
                         p.page == first_ + count * (page_bytes_ / databank_page_bytes) &&
                         (count + 1) * page_bytes_ <= direct_batch_bytes;
    if (count > 0 && !follows) {
      if (const std::int32_t r = flush(); r != 0) return r;
    }
    if (parts_.count() == 0) {
      first_ = p.page;
      page_bytes_ = p.bytes;
    }
    const std::int32_t n = lob_page::capacity(p.bytes);
    const std::span<std::uint8_t> frame = parts_.frame(parts_.count());
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    set_page_field(frame, lob_page::mark, lob_page::mark_value);
    set_page_field(frame, lob_page::last_used_word, lob_page::last_word(n));
    set_page_field(frame, lob_page::byte_count, n);
    set_lob_id(frame, block_);
    set_page_field(frame, frame_count, n);
    if (const std::int32_t r = drop_buffered_copy(entry_, p.page, p.bytes); r < 0) {
      failed_page_ = p.page;
      return r;
    }
    // The transfer only reads the bytes; the piece's address type is shared with reads.
    parts_.add(const_cast<std::uint8_t*>(bytes), n);
    return 0;
  }

  // Writes the pages added so far: 0, -44, or the pool's error dropping a copy read
  // meanwhile.
  std::int32_t flush() {
    const std::int32_t count = parts_.count();
    if (count == 0) return 0;
    failed_page_ = first_;
    const std::int32_t r = file_transfer(entry_, first_, count, page_bytes_, parts_, true);
    parts_.clear();
    if (r < 0) return r;
    const std::int32_t step = page_bytes_ / databank_page_bytes;
    for (std::int32_t i = 0; i < count; ++i) {
      failed_page_ = first_ + i * step;
      if (const std::int32_t d = drop_buffered_copy(entry_, failed_page_, page_bytes_); d < 0) return d;
    }
    return 0;
  }
  // The page a failure of add or flush names.
  std::int32_t failed_page() const { return failed_page_; }

 private:
  std::int32_t entry_;
  const std::int32_t* block_;
  PageParts parts_;
  std::int32_t first_ = 0;
  std::int32_t page_bytes_ = 0;
  std::int32_t failed_page_ = 0;
};

// Whether a frame is that of a full page of the block's LOB.
bool full_page_frame(std::span<const std::uint8_t> frame, std::int32_t page_bytes,
                     const std::int32_t* block) {
  const std::int32_t n = lob_page::capacity(page_bytes);
  return page_field(frame, lob_page::last_used_word) == lob_page::last_word(n) &&
         page_field(frame, lob_page::byte_count) == n && page_field(frame, frame_count) == n &&
         same_lob_id(frame, block);
}

// Pages of a LOB read past the pool. A page whose data the read wants whole is read
// straight into the caller's buffer, with the consecutive ones the read also wants whole in
// one transfer; any other page is read whole into the thread's page buffer, or through
// the pool when the pool holds it. Bytes placed in the caller's buffer beyond what the read
// ends up returning (behind the LOB's last page, or a page that is not the LOB's) are
// cleared when the read ends.
class DirectReads {
 public:
  // A read into `buffer` that has returned `read` bytes so far.
  DirectReads(std::int32_t entry, const std::int32_t* block, std::uint8_t* buffer, const std::int32_t& read)
      : entry_(entry), block_(block), buffer_(buffer), read_(read) {}
  ~DirectReads() {
    if (placed_end_ > read_) std::fill(buffer_ + read_, buffer_ + placed_end_, std::uint8_t{0});
    parts_.clear();
  }
  DirectReads(const DirectReads&) = delete;
  DirectReads& operator=(const DirectReads&) = delete;

  // Reads the data of page `p` (the walk positioned after it) into the buffer at `read`,
  // where `wanted` (at least its capacity) more bytes are taken: true, or false when the
  // page must be looked at whole (the pool holds it, or it is not a full page of the
  // LOB). `code` is 0 or the failure.
  bool whole(const ListedPage& p, const PageListWalk& walk, std::int32_t wanted, std::int32_t& code) {
    code = 0;
    const std::int32_t step = p.bytes / databank_page_bytes;
    if (!batched(p, step)) {
      parts_.clear();
      page_.release();
      if (const std::int32_t r = page_.get(entry_, p.page, p.bytes, get_mode::read_if_held); r < 0) {
        code = r;
        return false;
      }
      if (page_.held()) return false;
      const std::int32_t capacity = lob_page::capacity(p.bytes);
      std::uint8_t* target = buffer_ + read_;
      parts_.add(target, capacity);
      PageListWalk ahead = walk;
      for (std::int32_t more = wanted - capacity;
           more >= capacity && (parts_.count() + 1) * p.bytes <= direct_batch_bytes; more -= capacity) {
        const ListedPage q = ahead.next();
        if (q.page != p.page + parts_.count() * step || q.bytes != p.bytes) break;
        Page probe;
        if (probe.get(entry_, q.page, q.bytes, get_mode::read_if_held) != 0 || probe.held()) break;
        parts_.add(target + static_cast<std::ptrdiff_t>(parts_.count()) * capacity, capacity);
      }
      const std::int32_t count = parts_.count();
      placed_end_ = std::max(placed_end_, read_ + count * capacity);
      if (const std::int32_t r = file_transfer(entry_, p.page, count, p.bytes, parts_, false); r < 0) {
        parts_.clear();
        code = r;
        return false;
      }
      first_ = p.page;
      page_bytes_ = p.bytes;
    }
    return full_page_frame(parts_.frame((p.page - first_) / step), p.bytes, block_);
  }

  // The image of page `p`, from the pool or the file.
  std::int32_t image(const ListedPage& p, std::span<const std::uint8_t>& bytes) {
    if (!page_.held() || page_.id() != p.page) {
      page_.release();
      if (const std::int32_t r = page_.get(entry_, p.page, p.bytes, get_mode::read_if_held); r < 0) return r;
    }
    if (page_.held()) {
      bytes = page_.bytes();
      return 0;
    }
    thread_local std::vector<std::uint8_t> one;
    one.resize(static_cast<std::size_t>(p.bytes));
    std::array<std::int32_t, fcb::words> io = file_request(entry_, p.page, p.bytes);
    mdrdsr(io.data(), one.data());
    mdrdsa(io.data());
    if (io[fcb::status] != 0) return err::io_error;
    bytes = one;
    return 0;
  }

 private:
  // Whether page `p` came with the last transfer.
  bool batched(const ListedPage& p, std::int32_t step) const {
    return parts_.count() > 0 && p.bytes == page_bytes_ && p.page >= first_ && (p.page - first_) % step == 0 &&
           (p.page - first_) / step < parts_.count();
  }

  std::int32_t entry_;
  const std::int32_t* block_;
  std::uint8_t* buffer_;
  const std::int32_t& read_;
  PageParts parts_;
  Page page_;
  std::int32_t first_ = 0;
  std::int32_t page_bytes_ = 0;
  std::int32_t placed_end_ = 0;
};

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
  set_lob_id(page.bytes(), block);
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
  DirectWrites direct(entry, block);
  // Pages written past the pool go out before any page of the pool is taken, and before
  // the call ends.
  const auto fail = [&](std::int32_t code, std::int32_t page) {
    log_failure(fn::dkplo1, code, entry, page);
    finish(block, code);
  };
  std::int64_t start = 0;  // LOB offset of the current page's first byte
  for (ListedPage p = walk.next(); p.page != 0 && remaining > 0; p = walk.next()) {
    const std::int32_t capacity = lob_page::capacity(p.bytes);
    if (start + capacity <= position) {
      start += capacity;
      continue;
    }
    if (position == start && remaining >= capacity && write_mode_in <= 0) {
      if (const std::int32_t r = direct.add(p, bytes); r < 0) return fail(r, direct.failed_page());
      bytes += capacity;
      remaining -= capacity;
      position += capacity;
      start += capacity;
      continue;
    }
    if (const std::int32_t r = direct.flush(); r < 0) return fail(r, direct.failed_page());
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
      held = held_bytes(page.bytes());
      if (held < 0) {
        log_failure(fn::dkplo1, err::corrupt_data_page, entry, p.page);
        finish(block, err::corrupt_data_page);
        return;
      }
      // Bytes are only ever added at the LOB's end (elsewhere the caller's request is
      // refused), and never to another LOB's page: a listed page with bytes of another
      // LOB id is damage. A page without data is this LOB's. A refused page is left as
      // it was.
      if (held > 0 && !same_lob_id(page.bytes(), block)) {
        log_failure(fn::dkplo1, err::corrupt, entry, p.page);
        finish(block, err::corrupt);
        return;
      }
      if (position - start != held) {
        finish(block, err::internal_inconsistency);
        return;
      }
      if (held == 0) set_lob_id(page.bytes(), block);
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
  if (const std::int32_t r = direct.flush(); r < 0) return fail(r, direct.failed_page());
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
  std::int32_t read = 0;
  DirectReads direct(entry, block, buffer, read);
  std::int64_t start = 0;
  for (ListedPage p = walk.next(); p.page != 0 && read < wanted; p = walk.next()) {
    const std::int32_t capacity = lob_page::capacity(p.bytes);
    if (start + capacity <= position) {
      start += capacity;
      continue;
    }
    const auto offset = static_cast<std::int32_t>(position - start);
    if (offset == 0 && wanted - read >= capacity) {
      std::int32_t r = 0;
      if (direct.whole(p, walk, wanted - read, r)) {
        read += capacity;
        position += capacity;
        block[lob_block::byte_count] = read;
        start += capacity;
        continue;
      }
      if (r < 0) {
        log_failure(fn::dkglo1, r, entry, p.page);
        finish(block, r);
        return;
      }
    }
    std::span<const std::uint8_t> bytes;
    if (const std::int32_t r = direct.image(p, bytes); r < 0) {
      log_failure(fn::dkglo1, r, entry, p.page);
      finish(block, r);
      return;
    }
    const std::int32_t n = held_bytes(bytes);
    // A listed page without bytes of this LOB: one never written (no id, no bytes) is
    // not written yet (-55); one under another id is damage (of its id or of the list),
    // logged, whatever byte count it claims.
    if (!same_lob_id(bytes, block)) {
      block[lob_block::byte_count] = 0;
      const bool unwritten = n <= 0 && without_lob_id(bytes);
      const std::int32_t code = unwritten ? err::internal_inconsistency : err::corrupt;
      if (!unwritten) log_failure(fn::dkglo1, code, entry, p.page);
      finish(block, code);
      return;
    }
    if (n < 0) {
      log_failure(fn::dkglo1, err::corrupt_data_page, entry, p.page);
      finish(block, err::corrupt_data_page);
      return;
    }
    const std::int32_t k = std::min(n - offset, wanted - read);
    if (k > 0) {
      std::memcpy(buffer + read, bytes.data() + lob_page::data + offset, static_cast<std::size_t>(k));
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
  // A run lies within the part of the file that one bitmap page covers: a longer one
  // could never be found, and the search for it would grow the file without end.
  if (!lob_page_size(page_bytes) || page_count <= 0 || dbdyn2 == nullptr ||
      std::int64_t{page_count} * (page_bytes / databank_page_bytes) >= bitmap::pages_covered) {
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
