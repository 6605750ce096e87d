// Databank verification: the full check with the bitmap rebuild, the data-page check and
// the page checks they share (see verification.h).
#include "kernel/dkveds/verification.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkveds/verification_layout.h"
#include "runtime/files/compress.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using databank_detail::dbw;
using databank_detail::open_state_of;

// Reporting function numbers of the two checks.
constexpr std::int32_t fn_dkved0 = -140;
constexpr std::int32_t fn_dkvdb0 = -139;

constexpr std::int32_t page_unit = databank_page_bytes;
// Where the entries or records of a B-tree page start.
constexpr auto entries_start = static_cast<std::int32_t>(btree_page::first_entry);
constexpr std::int32_t no_limit = std::numeric_limits<std::int32_t>::max();
// Result of the data-page check when a close or the kernel's stop asked it to end.
constexpr std::int32_t check_stopped = 4;
constexpr std::int32_t kernel_stopping = 2;
// The least directory record start: the header page's fields lie below.
constexpr std::int32_t lowest_directory_record = 56;
constexpr std::int32_t sequential_type_old = 15;
constexpr std::int32_t unlogged_table_id = 10;  // its sequential data pages carry no owner
// Directory record sizes by structure level.
constexpr std::int32_t record_bytes_level8 = 36;

using Key = std::array<std::uint8_t, max_record_bytes>;

std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

std::int32_t field(std::span<const std::uint8_t> page, std::int64_t offset) {
  return page_field(page, static_cast<std::size_t>(offset));
}

std::span<std::uint8_t> buffer_bytes(std::int32_t buffer, std::int32_t bytes) {
  return {reinterpret_cast<std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(bytes)};
}

// A page of the databank held through the pool while the object lives. A read hold is
// released as one; a change hold as changed (quietly) when marked so, else unchanged.
class Hold {
 public:
  Hold(std::int32_t entry, std::int32_t page, std::int32_t bytes, std::int32_t mode) : mode_(mode) {
    block_[request::databank] = entry;
    take(page, bytes);
  }
  ~Hold() { release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  void take(std::int32_t page, std::int32_t bytes) {
    release();
    block_[request::page_id] = page;
    block_[request::page_bytes] = bytes;
    block_[request::code] = 0;
    buffer_ = dkget0_c(block_.data(), mode_);
    if (buffer_ <= 0 && block_[request::code] == 0) block_[request::code] = err::io_error;
    if (buffer_ < 0) buffer_ = 0;
  }
  void release() {
    if (buffer_ == 0) return;
    const bool read = mode_ == get_mode::read;
    dkput0_c(read       ? put_mode::read_release
             : changed_ ? put_mode::changed_quiet
                        : put_mode::change_release,
             buffer_);
    buffer_ = 0;
  }
  std::int32_t result() const { return buffer_ > 0 ? 0 : block_[request::code]; }
  std::span<std::uint8_t> bytes() { return buffer_bytes(buffer_, block_[request::page_bytes]); }
  std::int32_t buffer() const { return buffer_; }
  std::int32_t id() const { return block_[request::page_id]; }
  void mark_changed() { changed_ = true; }
  // Hands the hold over to the caller, who releases the buffer.
  void keep() { buffer_ = 0; }
  const std::int32_t* block() const { return block_.data(); }

 private:
  std::array<std::int32_t, request::words> block_{};
  std::int32_t buffer_ = 0;
  std::int32_t mode_;
  bool changed_ = false;
};

// -1, 0, 1 as key a sorts before, equal to or after key b.
std::int32_t compare_keys(const std::uint8_t* a, const std::uint8_t* b, std::int32_t length,
                          std::int32_t key_description) {
  if (key_description != 0) return dkccr0_c(a, 0, b, 0, length, key_description);
  const int c = std::memcmp(a, b, static_cast<std::size_t>(length));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool valid_page_bytes(std::int32_t bytes) { return bytes >= page_unit && bytes % page_unit == 0; }

// A page number read from a page: inside the file and not a bitmap page.
bool valid_page_id(std::int64_t page, std::int32_t last_page) {
  return page > 0 && page <= last_page && !is_bitmap_page(static_cast<std::int32_t>(page));
}

// A page id of a table or registry page read from a page: inside the file, and one that
// may name such a page while the walk holds `held` and `also_held` (0: none).
bool valid_child_id(std::int64_t page, std::int32_t last_page, std::int32_t held,
                    std::int32_t also_held = 0) {
  return valid_page_id(page, last_page) && child_id_ok(static_cast<std::int32_t>(page), held, also_held);
}

// Pages of a directory or registry chain met so far: a page met again closes a loop,
// which would otherwise be walked round, tables and all, until the page count ran out.
bool met_before(std::vector<std::int32_t>& met, std::int32_t page) {
  if (std::ranges::find(met, page) != met.end()) return true;
  met.push_back(page);
  return false;
}

// The file's last page as far as the registration state tells: its held bitmap page
// when that is the last one, else no bound (the bitmap page reads bound the walk).
std::int32_t last_page_of(const std::int32_t* state) {
  const std::int32_t buffer = state[verify::registration::buffer];
  if (buffer <= 0) return no_limit;
  const std::int32_t n = state[verify::registration::bitmap_page];
  const std::int32_t next = field(buffer_bytes(buffer, page_unit), bitmap::next);
  return static_cast<std::int64_t>(next) == static_cast<std::int64_t>(n) + bitmap::pages_covered ? no_limit
                                                                                                 : next;
}

// --- Registration ----------------------------------------------------------------------------

// Appends bit number `bit` to the databank's list of doubly claimed pages.
std::int32_t list_double_claim(std::int32_t entry, std::int32_t bit) {
  namespace dc = verify::double_claim;
  std::int32_t head = dbw(entry, dbce::double_claims);
  if (head == 0 || pool_word(head, dc::count) >= dc::entries_per_record) {
    std::int32_t record = 0;
    if (dbdyn2 == nullptr || dgspc2_c(dbdyn2, &record, dc::words * 4) == 0) return verify::no_pool_room;
    pool_word(record, dc::link) = head;
    pool_word(record, dc::capacity) = dc::entries_per_record;
    pool_word(record, dc::count) = 0;
    dbw(entry, dbce::double_claims) = record;
    head = record;
  }
  const std::int32_t used = pool_word(head, dc::count);
  pool_word(head, dc::first + used) = bit;
  pool_word(head, dc::count) = used + 1;
  return 0;
}

// Registers a page with the file's last page known.
std::int32_t register_page(std::int32_t* block, std::int32_t* state, std::int32_t last_page) {
  const std::int64_t page = block[request::page_id];
  const std::int32_t bytes = block[request::page_bytes];
  if (page <= 0 || !valid_page_bytes(bytes) || page + bytes / page_unit - 1 > last_page) return err::corrupt;
  return dkvpi0(block, state);
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API std::int32_t dkvpi0(std::int32_t* block, std::int32_t* state) {
  namespace reg = verify::registration;
  const std::int32_t entry = block[request::databank];
  const std::int32_t page = block[request::page_id];
  const std::int32_t bytes = block[request::page_bytes];
  if (page < 0 || !valid_page_bytes(bytes) || state[reg::buffer] <= 0) return err::corrupt;
  const std::int32_t n = bitmap_page_of(page);
  const std::int32_t b0 = page - n;
  const std::int32_t units = bytes / page_unit;
  if (n != state[reg::bitmap_page]) {
    std::array<std::int32_t, request::words> bitmap_block{};
    bitmap_block[request::databank] = entry;
    bitmap_block[request::page_id] = n;
    bitmap_block[request::page_bytes] = page_unit;
    const std::int32_t buffer = dkget0_c(bitmap_block.data(), get_mode::change);
    if (buffer <= 0) return bitmap_block[request::code] != 0 ? bitmap_block[request::code] : err::io_error;
    dkput0_c(put_mode::changed_quiet, state[reg::buffer]);
    state[reg::buffer] = buffer;
    state[reg::bitmap_page] = n;
  }
  auto bitmap_bytes = buffer_bytes(state[reg::buffer], page_unit);
  const std::int64_t next = field(bitmap_bytes, bitmap::next);
  const bool last = next != static_cast<std::int64_t>(n) + bitmap::pages_covered;
  // A bitmap page that names neither its successor nor a last page in its range is not
  // one of the chain that the check has just rebuilt.
  if (last && (next < n || next >= static_cast<std::int64_t>(n) + bitmap::pages_covered)) return err::corrupt;
  if (last && b0 + units - 1 > state[reg::last_bit]) return err::corrupt;
  if (b0 + units > bitmap::pages_covered) return err::corrupt;
  for (std::int32_t u = 0; u < units; ++u) {
    const std::int32_t bit = b0 + u;
    std::uint8_t& byte = bitmap_bytes[bitmap_byte(bit)];
    const std::uint8_t mask = bitmap_mask(bit);
    if ((byte & mask) != 0) {
      if (const std::int32_t code = list_double_claim(entry, bit); code != 0) return code;
      continue;
    }
    byte = static_cast<std::uint8_t>(byte | mask);
    const std::int32_t free_count = field(bitmap_bytes, bitmap::free_count) - 1;
    if (free_count < 0) return err::corrupt;
    set_page_field(bitmap_bytes, bitmap::free_count, free_count);
  }
  return 0;
}

// --- Page checks -------------------------------------------------------------------------------

TAVIK_API std::int32_t dkvbp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length, std::int32_t entry_length,
                                std::int32_t page_bytes, std::int32_t key_description) {
  const std::span<const std::uint8_t> bytes(page, static_cast<std::size_t>(page_bytes));
  if (key_length <= 0 || page_bytes < btree_page::header_bytes) return err::corrupt;
  const std::int32_t fill = field(bytes, btree_page::fill);
  if (field(bytes, btree_page::entry_length) != entry_length ||
      !fixed_page_ok(page_bytes, key_length, entry_length, fill) || fill == btree_page::empty_fill) {
    return err::corrupt;
  }
  for (std::int32_t at = entries_start + entry_length; at < fill; at += entry_length) {
    if (compare_keys(page + at - entry_length, page + at, key_length, key_description) >= 0)
      return err::corrupt;
  }
  if (bound_offset >= 0 &&
      compare_keys(page + fill - entry_length, bound + bound_offset, key_length, key_description) > 0) {
    return err::corrupt;
  }
  return 0;
}

TAVIK_API std::int32_t dkvlp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length,
                                std::int32_t record_length, std::int32_t* block, std::int32_t* state) {
  namespace ld = verify::lob_directory;
  const std::int32_t page_bytes = block[request::page_bytes];
  if (page_bytes < btree_page::header_bytes || record_length < ld::record_bytes || key_length <= 0 ||
      key_length > record_length) {
    return err::corrupt;
  }
  const std::span<const std::uint8_t> bytes(page, static_cast<std::size_t>(page_bytes));
  const std::int32_t fill = field(bytes, btree_page::fill);
  if (field(bytes, btree_page::entry_length) != record_length || fill < btree_page::empty_fill ||
      fill > page_bytes || (fill - btree_page::empty_fill) % record_length != 0) {
    return err::corrupt;
  }
  const bool registers = state[verify::registration::buffer] > 0;
  const std::int32_t last_page = registers ? last_page_of(state) : no_limit;
  for (std::int32_t at = entries_start; at < fill; at += record_length) {
    if (at > entries_start && compare_keys(page + at - record_length, page + at, key_length, 0) >= 0) {
      return err::corrupt;
    }
    const std::int32_t count = field(bytes, at + ld::page_count);
    if (!registers || field(bytes, at + ld::in_use) == 0 || count <= 0) continue;
    const std::int32_t run_bytes = field(bytes, at + ld::page_bytes);
    if (!valid_page_bytes(run_bytes)) return err::corrupt;
    const std::int64_t first = field(bytes, at + ld::first_page);
    const std::int64_t step = run_bytes / page_unit;
    if (first <= 0 || first + step * count - 1 > last_page) return err::corrupt;
    std::array<std::int32_t, request::words> run{};
    run[request::databank] = block[request::databank];
    run[request::page_bytes] = run_bytes;
    for (std::int32_t i = 0; i < count; ++i) {
      run[request::page_id] = static_cast<std::int32_t>(first + step * i);
      if (const std::int32_t code = dkvpi0(run.data(), state); code != 0) return code;
    }
  }
  if (bound_offset >= 0 && fill > btree_page::empty_fill &&
      compare_keys(page + fill - record_length, bound + bound_offset, key_length, 0) > 0) {
    return err::corrupt;
  }
  return 0;
}

namespace tavik::kernel {
namespace {

// Expands compressed record `slot` of a page whose slots were checked into `out`, at most
// `room` bytes: the bytes produced, or -1 when its slot does not lie in the page.
std::int32_t expand_slot(std::span<const std::uint8_t> page, std::int32_t count, std::int32_t fill,
                         std::int32_t slot, std::int32_t room, std::int32_t method, std::uint8_t* out) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (!compressed_record_bounds(page, count, fill, slot, start, end)) return -1;
  std::int32_t length = room;
  lrzun1_c(out, 0, &length, page.data(), start, end - start, method);
  return length;
}

// The first `key_length` bytes of a compressed record: false when it does not expand to
// that many bytes.
bool expand_key(std::span<const std::uint8_t> page, std::int32_t count, std::int32_t fill, std::int32_t slot,
                std::int32_t key_length, std::int32_t method, std::uint8_t* out) {
  return expand_slot(page, count, fill, slot, key_length, method, out) == key_length;
}

// A compressed record expanded whole into `out` (room for record_length + 1 bytes): true
// when its bytes, from its slot to the next slot or the fill, make exactly one record of
// record_length bytes. So count, slots and fill are compared: a count lowered by damage
// leaves the bytes of the records behind the last one counted before the fill, which
// expand further.
bool expand_record(std::span<const std::uint8_t> page, std::int32_t count, std::int32_t fill,
                   std::int32_t slot, std::int32_t record_length, std::int32_t method, std::uint8_t* out) {
  return expand_slot(page, count, fill, slot, record_length + 1, method, out) == record_length;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkvvp0_c(const std::uint8_t* page, const std::uint8_t* bound,
                                std::int32_t bound_offset, std::int32_t key_length,
                                std::int32_t record_length, std::int32_t page_bytes, std::int32_t compression,
                                std::int32_t key_description) {
  constexpr std::int32_t least_record_cost = 6;
  if (page_bytes < btree_page::header_bytes + 4 || key_length <= 0 || record_length < key_length ||
      record_length > max_record_bytes) {
    return err::corrupt;
  }
  const std::span<const std::uint8_t> bytes(page, static_cast<std::size_t>(page_bytes));
  const std::int32_t fill = field(bytes, btree_page::fill);
  if (field(bytes, btree_page::entry_length) != record_length || (key_description != 0 && compression != 2) ||
      fill < btree_page::empty_fill || fill > page_bytes) {
    return err::corrupt;
  }
  const std::int32_t count = field(bytes, btree_page::record_count_offset(page_bytes));
  if (count < 1 || count >= page_bytes / least_record_cost ||
      static_cast<std::int64_t>(page_bytes) - 4 * (static_cast<std::int64_t>(count) + 1) < fill ||
      field(bytes, btree_page::slot_offset(page_bytes, 1)) != entries_start) {
    return err::corrupt;
  }
  std::int32_t previous = entries_start;
  for (std::int32_t i = 2; i <= count; ++i) {
    const std::int32_t s = field(bytes, btree_page::slot_offset(page_bytes, i));
    if (s < entries_start || s <= previous || s >= fill) return err::corrupt;
    previous = s;
  }
  std::array<std::uint8_t, max_record_bytes + 1> records[2];
  if (!expand_record(bytes, count, fill, 1, record_length, compression, records[0].data()))
    return err::corrupt;
  for (std::int32_t i = 2; i <= count; ++i) {
    std::uint8_t* before = records[i % 2].data();
    std::uint8_t* current = records[(i + 1) % 2].data();
    if (!expand_record(bytes, count, fill, i, record_length, compression, current)) return err::corrupt;
    if (compare_keys(before, current, key_length, key_description) >= 0) return err::corrupt;
  }
  if (bound_offset >= 0 &&
      compare_keys(records[(count + 1) % 2].data(), bound + bound_offset, key_length, key_description) > 0) {
    return err::corrupt;
  }
  return 0;
}

namespace tavik::kernel {
namespace {

// What a walk knows of one table.
struct Shape {
  std::int32_t height;
  std::int32_t key_length;
  std::int32_t record_length;
  std::int32_t data_bytes;
  std::int32_t index_bytes;
  std::int32_t compression;  // -1 for a LOB directory table
  std::int32_t key_description;
};

constexpr std::int32_t page_overhead_bytes = 32;

bool shape_ok(const Shape& t) {
  return t.height >= 1 && t.height <= verify::max_height && valid_page_bytes(t.data_bytes) &&
         valid_page_bytes(t.index_bytes) && t.record_length > 0 &&
         t.record_length <= (t.data_bytes - page_overhead_bytes) / 4 && t.key_length > 0 &&
         t.key_length <= t.record_length && t.key_length <= (t.index_bytes - page_overhead_bytes) / 4;
}

// The data page check the compression method chooses.
std::int32_t check_data_page(std::span<const std::uint8_t> page, const std::uint8_t* bound,
                             std::int32_t bound_offset, const Shape& t, std::int32_t* block,
                             std::int32_t* state) {
  if (t.compression < 0) {
    std::array<std::int32_t, request::words> run{};
    run[request::databank] = block[request::databank];
    run[request::page_bytes] = t.data_bytes;
    return dkvlp0_c(page.data(), bound, bound_offset, t.key_length, t.record_length, run.data(), state);
  }
  if (t.compression == 0) {
    return dkvbp0_c(page.data(), bound, bound_offset, t.key_length, t.record_length, t.data_bytes,
                    t.key_description);
  }
  return dkvvp0_c(page.data(), bound, bound_offset, t.key_length, t.record_length, t.data_bytes,
                  t.compression, t.key_description);
}

// The first key of a checked data page into `out`.
void first_data_key(std::span<const std::uint8_t> page, const Shape& t, std::uint8_t* out) {
  if (t.compression > 0) {
    const std::int32_t count = field(page, btree_page::record_count_offset(t.data_bytes));
    expand_key(page, count, field(page, btree_page::fill), 1, t.key_length, t.compression, out);
    return;
  }
  std::memcpy(out, page.data() + entries_start, static_cast<std::size_t>(t.key_length));
}

// Copies a failed hold's request block (code and OS error) into the walk's block.
std::int32_t hold_failed(const Hold& hold, std::int32_t* block) {
  std::copy_n(hold.block(), request::words, block);
  return hold.result();
}

// Reads ahead for the page checks: the count the pool allows for this kind of reader.
constexpr std::int32_t prefetch_kind = 4;

std::int32_t prefetch_count(std::int32_t bytes) { return std::max(dkcpr0_c(bytes, prefetch_kind), 0); }

// Requests a page ahead (nothing held): false when the request failed or the page number
// is not one of the file's.
bool prefetch(std::int32_t entry, std::int32_t page_id, std::int32_t bytes, std::int32_t last_page) {
  if (!valid_page_id(page_id, last_page)) return false;
  std::array<std::int32_t, request::words> ahead{};
  ahead[request::databank] = entry;
  ahead[request::page_id] = page_id;
  ahead[request::page_bytes] = bytes;
  return dkget0_c(ahead.data(), get_mode::prefetch) >= 0 && ahead[request::code] == 0;
}

// Requests the children of index entries [first, end) of a page ahead, stopping at the
// first failure.
void prefetch_children(std::span<const std::uint8_t> page, std::int32_t entry, std::int32_t key_length,
                       std::int32_t first, std::int32_t end, std::int32_t bytes, std::int32_t last_page) {
  const std::int32_t entry_length = btree_page::index_entry_length(key_length);
  for (std::int32_t at = first; at < end; at += entry_length) {
    if (!prefetch(entry, field(page, at + key_length), bytes, last_page)) return;
  }
}

// Registers a page of `bytes` bytes through the walk's block.
std::int32_t register_at(std::int32_t* block, std::int32_t* state, std::int32_t page, std::int32_t bytes,
                         std::int32_t last_page) {
  block[request::page_id] = page;
  block[request::page_bytes] = bytes;
  return register_page(block, state, last_page);
}

// The B-tree table walk from the root page in block word 1, while the caller holds page
// `held` (its directory page; 0 none).
std::int32_t walk_btree(std::int32_t mode, std::int32_t* block, std::int32_t* state, const Shape& t,
                        std::int32_t last_page, std::int32_t held) {
  const std::int32_t entry = block[request::databank];
  const std::int32_t root = block[request::page_id];
  const std::int32_t k = t.key_length;
  Key bound{};
  if (const std::int32_t code = dkigr0_c(key_fill_high, t.key_description, bound.data(), 0, 0, k);
      code != 0) {
    return code;
  }
  if (!valid_child_id(root, last_page, held)) return err::corrupt;
  if (t.height == 1) {
    if (const std::int32_t code = register_at(block, state, root, t.data_bytes, last_page); code != 0)
      return code;
    if (mode == verify::mode_index) return 0;
    Hold page(entry, root, t.data_bytes, get_mode::read);
    if (page.result() != 0) return hold_failed(page, block);
    return check_data_page(page.bytes(), nullptr, -1, t, block, state);
  }
  const std::int32_t h = t.height;
  const std::int32_t last = mode == verify::mode_read_data ? h : h - 1;
  const std::int32_t entry_length = btree_page::index_entry_length(k);
  std::array<std::int32_t, verify::max_height + 1> pages{};
  std::array<std::int32_t, verify::max_height + 1> positions{};
  Key first{};
  // The children of the level above the last one read are requested ahead.
  const std::int32_t child_bytes = last == h ? t.data_bytes : t.index_bytes;
  std::int32_t ahead = 0;
  std::int32_t level = 1;
  std::int32_t page_id = root;
  for (;;) {
    // Visit the page at `level`, bounded by the key of the entry that led to it.
    const std::int32_t bytes = level == h ? t.data_bytes : t.index_bytes;
    if (const std::int32_t code = register_at(block, state, page_id, bytes, last_page); code != 0)
      return code;
    {
      Hold page(entry, page_id, bytes, get_mode::read);
      if (page.result() != 0) return hold_failed(page, block);
      const auto b = page.bytes();
      const std::int32_t checked =
          level == h ? check_data_page(b, bound.data(), 0, t, block, state)
                     : dkvbp0_c(b.data(), bound.data(), 0, k, entry_length, bytes, t.key_description);
      if (checked != 0) return checked;
      if (level < last) {
        if (level == last - 1) {
          const std::int32_t fill = field(b, btree_page::fill);
          ahead = prefetch_count(child_bytes);
          prefetch_children(b, entry, k, entries_start, std::min(fill, entries_start + ahead * entry_length),
                            child_bytes, last_page);
        }
        pages[level] = page_id;
        positions[level] = entries_start;
        page_id = field(b, entries_start + k);
        if (!valid_child_id(page_id, last_page, held)) return err::corrupt;
        std::memcpy(bound.data(), b.data() + entries_start, static_cast<std::size_t>(k));
        ++level;
        continue;
      }
      if (level < h) {
        // The lowest index level in modes 0 and 1: its data pages are registered unread.
        const std::int32_t fill = field(b, btree_page::fill);
        for (std::int32_t at = entries_start; at < fill; at += entry_length) {
          const std::int32_t child = field(b, at + k);
          if (!valid_child_id(child, last_page, held)) return err::corrupt;
          if (const std::int32_t code = register_at(block, state, child, t.data_bytes, last_page);
              code != 0) {
            return code;
          }
        }
      }
      if (level == h) {
        first_data_key(b, t, first.data());
      } else {
        std::memcpy(first.data(), b.data() + entries_start, static_cast<std::size_t>(k));
      }
    }
    // Leave pages upwards until a parent has an entry left to go down through.
    for (;;) {
      if (level == 1) return 0;
      --level;
      Hold parent(entry, pages[level], t.index_bytes, get_mode::read);
      if (parent.result() != 0) return hold_failed(parent, block);
      const auto b = parent.bytes();
      const std::int32_t fill = field(b, btree_page::fill);
      const std::int32_t at = positions[level];
      if (field(b, btree_page::entry_length) != entry_length || fill > t.index_bytes ||
          at + entry_length > fill) {
        return err::corrupt;
      }
      if (at > entries_start &&
          compare_keys(b.data() + at - entry_length, first.data(), k, t.key_description) >= 0) {
        return err::corrupt;
      }
      const std::int32_t next = at + entry_length;
      if (level == last - 1) {
        const std::int32_t further = next + ahead * entry_length;
        if (further < fill) prefetch(entry, field(b, further + k), child_bytes, last_page);
      }
      if (next < fill) {
        positions[level] = next;
        page_id = field(b, next + k);
        if (!valid_child_id(page_id, last_page, held)) return err::corrupt;
        std::memcpy(bound.data(), b.data() + next, static_cast<std::size_t>(k));
        ++level;
        break;
      }
      std::memcpy(first.data(), b.data() + entries_start, static_cast<std::size_t>(k));
    }
  }
}

// Checks a sequential data page listed by index page `index_page`.
std::int32_t check_sequential_data(std::span<const std::uint8_t> page, std::int32_t index_page,
                                   std::int32_t table_id) {
  const auto words = static_cast<std::int32_t>(page.size() / 4);
  const auto word = [&](std::int32_t w) { return field(page, 4 * static_cast<std::int64_t>(w)); };
  if (word(seq::data_page::mark) != seq::data_page_mark) return err::corrupt;
  const std::int32_t used = word(seq::data_page::used);
  if (used < seq::data_page::first_record || used >= words) return err::corrupt;
  std::int32_t position = seq::data_page::first_record;
  while (position < used) {
    const std::int32_t length = word(position);
    if (length < seq::frame_words || static_cast<std::int64_t>(position) + length >= words ||
        word(position + length - 1) != length) {
      return err::corrupt;
    }
    position += length;
  }
  if (position != used) return err::corrupt;
  if (table_id != unlogged_table_id && word(seq::data_page::owner) != index_page) return err::corrupt;
  return 0;
}

// The sequential table walk while the caller holds page `held` (its directory page; 0
// none); the last index page reached into *last_index.
std::int32_t walk_sequential(std::int32_t* block, std::int32_t* state, std::span<const std::uint8_t> record,
                             std::int32_t index_bytes, std::int32_t data_bytes, std::int32_t last_page,
                             std::int32_t held, std::int32_t* last_index) {
  namespace ip = seq::index_page;
  const std::int32_t entry = block[request::databank];
  const std::int32_t table_id = field(record, tdr::table_id);
  *last_index = 0;
  if (field(record, tdr::height) != 0 || !valid_page_bytes(index_bytes) || !valid_page_bytes(data_bytes)) {
    return err::corrupt;
  }
  const std::int32_t words = index_bytes / 4;
  std::int32_t previous = 0;
  std::unordered_set<std::int32_t> listed;
  // A chain that loops meets a page it noted again within a few rounds: the page noted
  // is replaced after 1, 2, 4, ... steps, so no list of the (long) chain is kept.
  std::int32_t noted = 0;
  std::int64_t steps = 0;
  std::int64_t span = 1;
  for (std::int32_t p = field(record, seq::directory::first_index_page); p != 0;) {
    if (!valid_child_id(p, last_page, held) || p == noted) return err::corrupt;
    if (++steps == span) {
      noted = p;
      steps = 0;
      span *= 2;
    }
    *last_index = p;
    if (const std::int32_t code = register_at(block, state, p, index_bytes, last_page); code != 0)
      return code;
    Hold index(entry, p, index_bytes, get_mode::change);
    if (index.result() != 0) return hold_failed(index, block);
    const auto b = index.bytes();
    const auto word = [&](std::int32_t w) { return field(b, 4 * static_cast<std::int64_t>(w)); };
    if (word(ip::mark) != list_page_mark || word(ip::data_page_bytes) != data_bytes) return err::corrupt;
    if (word(ip::previous) != previous) {
      set_page_field(b, 4 * static_cast<std::size_t>(ip::previous), previous);
      index.mark_changed();
    }
    std::int32_t first_zero = words;
    for (std::int32_t w = ip::first_entry; w < words; ++w) {
      if (word(w) == 0) {
        first_zero = std::min(first_zero, w);
      } else if (first_zero < words) {
        return err::corrupt;
      }
    }
    const std::int32_t end = word(ip::entry_end);
    if (end < ip::empty_end || end > words - 1 || end > first_zero) return err::corrupt;
    const std::int32_t next = word(ip::next);
    if (next == 0) {
      for (std::int32_t w = end + 1; w < words; ++w) {
        if (word(w) == 0) continue;
        set_page_field(b, 4 * static_cast<std::size_t>(w), 0);
        index.mark_changed();
      }
    }
    // The next index page, or the listed data pages of the last one, are requested ahead.
    const std::int32_t ahead = next != 0 ? 0 : prefetch_count(data_bytes);
    if (next != 0) prefetch(entry, next, index_bytes, last_page);
    for (std::int32_t w = ip::first_entry; w < ip::first_entry + ahead && w <= end; ++w) {
      if (!prefetch(entry, word(w), data_bytes, last_page)) break;
    }
    for (std::int32_t w = ip::first_entry; w <= end; ++w) {
      const std::int32_t data = word(w);
      if (!valid_child_id(data, last_page, held, p)) return err::corrupt;
      // A data page listed twice would have a read of the table come back to it for ever.
      if (!listed.insert(data).second) return err::corrupt;
      if (const std::int32_t code = register_at(block, state, data, data_bytes, last_page); code != 0)
        return code;
      if (next != 0) continue;
      if (ahead > 0 && w + ahead <= end) prefetch(entry, word(w + ahead), data_bytes, last_page);
      Hold page(entry, data, data_bytes, get_mode::read);
      if (page.result() != 0) return hold_failed(page, block);
      if (const std::int32_t code = check_sequential_data(page.bytes(), p, table_id); code != 0) return code;
    }
    previous = p;
    p = next;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkvti0_c(std::int32_t mode, std::int32_t* block, std::int32_t* state,
                                std::int32_t height, std::int32_t key_length, std::int32_t record_length,
                                std::int32_t data_page_bytes, std::int32_t index_page_bytes,
                                std::int32_t compression, std::int32_t key_description) {
  if (height == 0) return block[request::page_id] == 0 ? 0 : err::corrupt;
  const Shape t{height,           key_length,  record_length,  data_page_bytes,
                index_page_bytes, compression, key_description};
  if (!shape_ok(t)) return err::corrupt;
  return walk_btree(mode, block, state, t, last_page_of(state), 0);
}

TAVIK_API std::int32_t dkvsx0_c(std::int32_t* block, std::int32_t* state, const std::uint8_t* record,
                                std::int32_t record_offset, std::int32_t index_page_bytes,
                                std::int32_t data_page_bytes, std::int32_t* last_index_page) {
  const std::span<const std::uint8_t> r(record + record_offset, tdr::type_digit);
  return walk_sequential(block, state, r, index_page_bytes, data_page_bytes, last_page_of(state), 0,
                         last_index_page);
}

namespace tavik::kernel {
namespace {

using Block = std::array<std::int32_t, request::words>;

// Frees a key description loaded for one table.
void free_key_description(std::int32_t key_description) {
  if (key_description > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &key_description, 0);
}

// The key description of a table with a collation value, 0 when none.
std::int32_t load_key_description(std::int32_t entry, std::int32_t table_id, std::int32_t collation) {
  std::int32_t key_description = 0;
  if (collation != 0) dkltc0_c(&key_description, entry, table_id, collation);
  return key_description;
}

// The table data check: one pass per lowest index page, found again from the directory
// record each time, so that nothing but the search key is kept between passes.
std::int32_t check_table_data(std::int32_t table_id, std::int32_t entry, std::int32_t directory_page,
                              std::int32_t position, std::int32_t key_length, std::int32_t compression,
                              std::int32_t key_description, std::int32_t last_page) {
  const std::int32_t k = key_length;
  // The method comes from the directory record: one the record coders do not know would
  // stop the process in them (-1 marks a LOB directory table).
  if (!known_compression(compression) && compression != -1) return err::corrupt;
  if (k <= 0 || k > max_record_bytes || position < lowest_directory_record ||
      position + static_cast<std::int32_t>(tdr::bytes) > databank_page_bytes) {
    return err::corrupt;
  }
  Key search{};
  Key came_through{};
  if (const std::int32_t code = dkigr0_c(key_fill_low, key_description, search.data(), 0, 0, k); code != 0) {
    return code;
  }
  // The state of a check that registers nothing.
  std::array<std::int32_t, verify::registration::words> no_registration{};
  Block block{};
  block[request::databank] = entry;
  for (;;) {
    Shape t{};
    std::int32_t root = 0;
    {
      Hold directory(entry, directory_page, databank_page_bytes, get_mode::read);
      if (directory.result() != 0) return directory.result();
      const auto d = directory.bytes();
      t.height = field(d, position + tdr::height);
      if (t.height < 1 || field(d, position + tdr::table_id) != table_id) return 0;
      root = field(d, position + tdr::root_page);
      t.key_length = k;
      t.record_length = field(d, position + tdr::record_length);
      t.data_bytes = field(d, position + tdr::data_page_bytes);
      t.index_bytes = field(d, position + tdr::index_page_bytes);
      t.compression = compression;
      t.key_description = key_description;
    }
    if (!shape_ok(t) || !valid_child_id(root, last_page, directory_page)) return err::corrupt;
    if (t.height == 1) {
      Hold data(entry, root, t.data_bytes, get_mode::read);
      if (data.result() != 0) return data.result();
      return check_data_page(data.bytes(), nullptr, -1, t, block.data(), no_registration.data());
    }
    const std::int32_t entry_length = btree_page::index_entry_length(k);
    std::int32_t page_id = root;
    for (std::int32_t level = 1;; ++level) {
      Hold index(entry, page_id, t.index_bytes, get_mode::read);
      if (index.result() != 0) return index.result();
      const auto b = index.bytes();
      const std::int32_t fill = field(b, btree_page::fill);
      if (field(b, btree_page::entry_length) != entry_length ||
          !fixed_page_ok(t.index_bytes, k, entry_length, fill)) {
        return err::corrupt;
      }
      // The first entry whose key is above the search key.
      std::int32_t low = 0;
      std::int32_t high = (fill - entries_start) / entry_length;
      const std::int32_t count = high;
      while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::uint8_t* key = b.data() + entries_start + middle * entry_length;
        if (compare_keys(key, search.data(), k, key_description) > 0) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      if (low == count) {
        if (level == 1) return 0;
        search = came_through;
        break;
      }
      const std::int32_t at = entries_start + low * entry_length;
      if (level < t.height - 1) {
        std::memcpy(came_through.data(), b.data() + at, static_cast<std::size_t>(k));
        page_id = field(b, at + k);
        if (!valid_child_id(page_id, last_page, 0)) return err::corrupt;
        continue;
      }
      const std::int32_t ahead = prefetch_count(t.data_bytes);
      prefetch_children(b, entry, k, at, std::min(fill, at + ahead * entry_length), t.data_bytes, last_page);
      for (std::int32_t e = at; e < fill; e += entry_length) {
        const std::int32_t child = field(b, e + k);
        if (!valid_child_id(child, last_page, page_id)) return err::corrupt;
        Hold data(entry, child, t.data_bytes, get_mode::read);
        if (data.result() != 0) return data.result();
        if (const std::int32_t code =
                check_data_page(data.bytes(), b.data(), e, t, block.data(), no_registration.data());
            code != 0) {
          return code;
        }
      }
      // The next pass starts above this page's last key; on a damaged page whose keys do
      // not ascend that key may not lie above the search key, and the check would come
      // back here for ever.
      const std::uint8_t* last_key = b.data() + fill - entry_length;
      if (compare_keys(last_key, search.data(), k, key_description) <= 0) return err::corrupt;
      std::memcpy(search.data(), last_key, static_cast<std::size_t>(k));
      break;
    }
  }
}

void set_open_state(std::int32_t entry, std::int32_t state) {
  std::atomic_ref<std::int32_t>(open_state_of(entry)).store(state);
}

bool is_sequential(std::int32_t type) { return type == seq::table_type || type == sequential_type_old; }

// The data-page check over every B-tree table of the databank.
std::int32_t check_data_pages(std::int32_t entry) {
  const auto chain = databank_detail::walk_bitmaps(entry, fn_dkvdb0);
  if (chain.result != 0) return chain.result;
  const std::int32_t last_page = chain.last_page;
  std::vector<std::int32_t> met;
  for (std::int32_t directory_page = header_page_id; directory_page != 0;) {
    if (multi_user()) {
      const std::int32_t state = std::atomic_ref<std::int32_t>(open_state_of(entry)).load();
      if (state == open_state::abandon_check ||
          std::atomic_ref<std::int32_t>(kw(area::state)).load() == kernel_stopping) {
        return check_stopped;
      }
    }
    if (!valid_page_id(directory_page, last_page) || met_before(met, directory_page)) return err::corrupt;
    Hold directory(entry, directory_page, databank_page_bytes, get_mode::read);
    if (directory.result() != 0) return directory.result();
    for (std::int32_t at = databank_page_bytes - static_cast<std::int32_t>(tdr::bytes);
         at >= lowest_directory_record; at -= static_cast<std::int32_t>(tdr::bytes)) {
      const auto d = directory.bytes();
      const std::int32_t id = field(d, at + tdr::table_id);
      const std::int32_t type = field(d, at + tdr::type_digit);
      if (id == tdr::free_id || is_sequential(type)) continue;
      const bool lob_directory = type == verify::lob_directory::table_type;
      const std::int32_t compression = lob_directory ? -1 : field(d, at + tdr::compression);
      if (!lob_directory && !known_compression(compression)) return err::corrupt;
      const std::int32_t key_length = field(d, at + tdr::key_length);
      const std::int32_t collation = field(d, at + tdr::collation);
      directory.release();
      const std::int32_t key_description = load_key_description(entry, id, collation);
      const std::int32_t code = check_table_data(id, entry, directory_page, at, key_length, compression,
                                                 key_description, last_page);
      free_key_description(key_description);
      if (code != 0) return code;
      directory.take(directory_page, databank_page_bytes);
      if (directory.result() != 0) return directory.result();
    }
    directory_page = field(directory.bytes(), header::next_directory);
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

TAVIK_API std::int32_t dkvtd0_c(std::int32_t table_id, std::int32_t entry, std::int32_t directory_page,
                                std::int32_t position, std::int32_t key_length, std::int32_t compression,
                                std::int32_t key_description) {
  const auto chain = databank_detail::walk_bitmaps(entry, fn_dkvdb0);
  if (chain.result != 0) return chain.result;
  return check_table_data(table_id, entry, directory_page, position, key_length, compression, key_description,
                          chain.last_page);
}

TAVIK_API void dkvdb0(std::int32_t* request) {
  namespace rw = verify::request_word;
  const std::int32_t entry = request[rw::entry];
  if (!databank_detail::is_databank_entry(entry)) {
    databank_detail::report_value(fn_dkvdb0, err::invalid_databank_id, report_caller_only, entry,
                                  csp_word(csp::no_databank));
    request[rw::mode] = err::invalid_databank_id;
    return;
  }
  const std::int32_t code = check_data_pages(entry);
  request[rw::mode] = code;
  set_open_state(entry, code == 0 ? open_state::open : open_state::failed);
}

namespace tavik::kernel {
namespace {

// One run of the full check. The held bitmap page (the registration state's) is released
// as changed whatever the outcome: every bitmap page was rebuilt.
class FullCheck {
 public:
  FullCheck(std::int32_t entry, std::int32_t mode) : entry_(entry), mode_(mode) {
    block_[request::databank] = entry;
  }
  ~FullCheck() {
    if (state_[verify::registration::buffer] > 0)
      dkput0_c(put_mode::changed_quiet, state_[verify::registration::buffer]);
  }
  FullCheck(const FullCheck&) = delete;
  FullCheck& operator=(const FullCheck&) = delete;

  std::int32_t run() {
    if (const std::int32_t code = settle_releases(); code != 0) return code;
    if (const std::int32_t code = reset_bitmaps(); code != 0) return code;
    if (const std::int32_t code = probe_last_page(); code != 0) return code;
    return walk_directory();
  }
  // The report record of a page error: the block of the failing page request.
  const std::int32_t* report_record() const { return block_.data(); }

 private:
  // Pages whose release waits for a changed page to reach the disk are still in use under
  // the old bitmap. The rebuild would mark them free, a later allocation could hand one
  // out, and the release would then free a page in use. So the databank's changed pages
  // are written and every waiting release is carried out before the rebuild.
  std::int32_t settle_releases() {
    Block flush{};
    flush[request::databank] = entry_;
    if (const std::int32_t code = dkpag0_c(flush.data(), flush_mode::databank); code < 0) {
      block_ = flush;
      return code;
    }
    std::int32_t list = 0;
    {
      MultiUserHold hold(databank_detail::entry_semaphore(entry_));
      list = std::exchange(dbw(entry_, dbce::pending_release), 0);
    }
    dkrpn0_c(entry_, list);
    return 0;
  }

  // Overwrites every bitmap page as empty (only itself in use) and keeps the last one held.
  std::int32_t reset_bitmaps() {
    for (std::int32_t n = 0;;) {
      Hold page(entry_, n, page_unit, get_mode::change);
      if (page.result() != 0) return hold_failed(page, block_.data());
      const auto b = page.bytes();
      const std::int64_t next = field(b, bitmap::next);
      std::fill(b.begin() + bitmap::free_count, b.end(), std::uint8_t{0});
      set_page_field(b, bitmap::free_count, bitmap::new_free_count);
      set_page_field(b, bitmap::next, static_cast<std::int32_t>(next));
      b[bitmap_byte(0)] = bitmap_mask(0);
      page.mark_changed();
      if (next == static_cast<std::int64_t>(n) + bitmap::pages_covered) {
        n = static_cast<std::int32_t>(next);
        continue;
      }
      if (next < n || next >= static_cast<std::int64_t>(n) + bitmap::pages_covered) {
        databank_detail::report_value(fn_dkved0, err::corrupt_bitmap, report_error, n, entry_);
        reported_ = true;
        return err::corrupt_bitmap;
      }
      last_page_ = static_cast<std::int32_t>(next);
      state_[verify::registration::last_bit] = last_page_ - n;
      state_[verify::registration::bitmap_page] = n;
      state_[verify::registration::buffer] = page.buffer();
      page.keep();
      return 0;
    }
  }

  // A file shorter than its bitmap says is damaged.
  std::int32_t probe_last_page() {
    if (last_page_ == state_[verify::registration::bitmap_page]) return 0;
    Block probe{};
    probe[request::databank] = entry_;
    probe[request::page_id] = last_page_;
    probe[request::page_bytes] = page_unit;
    const std::int32_t buffer = dkget0_c(probe.data(), get_mode::change);
    if (buffer <= 0) return err::corrupt;
    dkwrp0_c(probe.data(), write_mode::discard, buffer);
    return 0;
  }

  std::int32_t walk_directory() {
    std::vector<std::int32_t> met;
    for (std::int32_t page_id = header_page_id; page_id != 0;) {
      if (!valid_page_id(page_id, last_page_) || met_before(met, page_id)) return err::corrupt;
      if (const std::int32_t code = register_at(block_.data(), state_.data(), page_id, page_unit, last_page_);
          code != 0) {
        return code;
      }
      Hold directory(entry_, page_id, page_unit, get_mode::change);
      if (directory.result() != 0) return hold_failed(directory, block_.data());
      if (field(directory.bytes(), header::mark) != databank_mark) {
        databank_detail::report_value(fn_dkved0, err::corrupt_root_page, report_error, page_id, entry_);
        reported_ = true;
        return err::corrupt_root_page;
      }
      if (page_id == header_page_id) {
        const std::int32_t level = field(directory.bytes(), header::structure_level);
        level_ = level;
        record_bytes_ = level <= 8 ? record_bytes_level8
                        : level == structure_level_short_records
                            ? static_cast<std::int32_t>(tdr::level9_bytes)
                            : static_cast<std::int32_t>(tdr::bytes);
      }
      for (std::int32_t at = databank_page_bytes - record_bytes_; at >= lowest_directory_record;
           at -= record_bytes_) {
        if (field(directory.bytes(), at + tdr::table_id) == tdr::free_id) continue;
        if (const std::int32_t code = check_record(directory, page_id, at); code != 0) return code;
      }
      if (const std::int32_t code = walk_registry(directory); code != 0) return code;
      page_id = field(directory.bytes(), header::next_directory);
    }
    return 0;
  }

  // The record checks and the treatment by type of the record at byte `at`.
  std::int32_t check_record(Hold& directory, std::int32_t page_id, std::int32_t at) {
    auto d = directory.bytes();
    const auto word = [&](std::size_t offset) {
      return field(directory.bytes(), at + static_cast<std::int64_t>(offset));
    };
    const std::int32_t type = word(tdr::type_digit);
    const std::int32_t status = word(tdr::status_digit);
    const bool current = level_ >= structure_level_short_records;
    const std::int32_t method = current ? word(tdr::compression) : 0;
    const bool type_ok =
        current ? (type == 1 || type == 2 || type == 5 || type == 6 || type == 7)
                : (type == 1 || type == 2 || type == 5 || type == 11 || type == 12 || type == 15);
    if (!type_ok || !known_compression(method) || (status != 1 && status != 3 && status != 4)) {
      return err::corrupt;
    }
    const std::int32_t data_bytes = word(tdr::data_page_bytes);
    const std::int32_t index_bytes = word(tdr::index_page_bytes);
    if (const std::int32_t code = dkbsv0_c(fn_dkved0, data_bytes); code != 0) return quiet(code);
    if (const std::int32_t code = dkbsv0_c(fn_dkved0, index_bytes); code != 0) return quiet(code);
    const std::int32_t height = word(tdr::height);
    const bool transdb = dbw(entry_, dbce::id) == databank_id::transdb;
    if (height < 0 || (transdb && status == tdr::status_dropped)) {
      std::fill_n(d.begin() + at, record_bytes_, std::uint8_t{0});
      directory.mark_changed();
      return 0;
    }
    if (is_sequential(type)) {
      std::int32_t last_index = 0;
      const std::int32_t code =
          walk_sequential(block_.data(), state_.data(), d.subspan(static_cast<std::size_t>(at)), index_bytes,
                          data_bytes, last_page_, page_id, &last_index);
      if (code != 0) return code;
      if (last_index != word(seq::directory::last_index_page)) {
        set_page_field(directory.bytes(), static_cast<std::size_t>(at) + seq::directory::last_index_page,
                       last_index);
        directory.mark_changed();
      }
      return 0;
    }
    const std::int32_t key_length = word(tdr::key_length);
    const std::int32_t record_length = word(tdr::record_length);
    const std::int32_t root = word(tdr::root_page);
    if (type == verify::lob_directory::table_type) {
      return walk_table(verify::mode_read_data, root, page_id,
                        Shape{height, key_length, record_length, data_bytes, index_bytes, -1, 0});
    }
    const std::int32_t compression = current ? method : (type == 11 || type == 12) ? 1 : 0;
    std::int32_t key_description = 0;
    if (level_ >= structure_level_current && word(tdr::collation) != 0) {
      const std::int32_t table_id = word(tdr::table_id);
      const std::int32_t collation = word(tdr::collation);
      directory.release();
      key_description = load_key_description(entry_, table_id, collation);
      directory.take(page_id, page_unit);
      if (directory.result() != 0) {
        free_key_description(key_description);
        return hold_failed(directory, block_.data());
      }
    }
    const std::int32_t code = walk_table(
        mode_, root, page_id,
        Shape{height, key_length, record_length, data_bytes, index_bytes, compression, key_description});
    free_key_description(key_description);
    return code;
  }

  // The tree of a directory record of page `directory`, which stays held meanwhile.
  std::int32_t walk_table(std::int32_t mode, std::int32_t root, std::int32_t directory, const Shape& t) {
    if (t.height == 0) return empty_mark_ok(t.height, root) ? 0 : err::corrupt;
    if (!shape_ok(t)) return err::corrupt;
    block_[request::page_id] = root;
    return walk_btree(mode, block_.data(), state_.data(), t, last_page_, directory);
  }

  // The databank registry chain named by bytes 16-19 of a directory page.
  std::int32_t walk_registry(Hold& directory) {
    std::int32_t page_id = field(directory.bytes(), header::registry_page);
    if (page_id == 0) return 0;
    if (dbw(entry_, dbce::id) == databank_id::transdb) {
      set_page_field(directory.bytes(), header::registry_page, 0);
      directory.mark_changed();
      return 0;
    }
    std::vector<std::int32_t> met;
    while (page_id != 0) {
      if (!valid_child_id(page_id, last_page_, directory.id()) || met_before(met, page_id))
        return err::corrupt;
      if (const std::int32_t code = register_at(block_.data(), state_.data(), page_id, page_unit, last_page_);
          code != 0) {
        return code;
      }
      Hold registry_page(entry_, page_id, page_unit, get_mode::read);
      if (registry_page.result() != 0) return hold_failed(registry_page, block_.data());
      page_id = field(registry_page.bytes(), registry::next);
    }
    return 0;
  }

  // A failure the routine that found it has reported already.
  std::int32_t quiet(std::int32_t code) {
    reported_ = true;
    return code;
  }

 public:
  bool reported() const { return reported_; }

 private:
  std::int32_t entry_;
  std::int32_t mode_;
  Block block_{};
  std::array<std::int32_t, verify::registration::words> state_{};
  std::int32_t last_page_ = 0;
  std::int32_t level_ = structure_level_current;
  std::int32_t record_bytes_ = static_cast<std::int32_t>(tdr::bytes);
  bool reported_ = false;
};

}  // namespace
}  // namespace tavik::kernel

TAVIK_API void dkved0(std::int32_t* request) {
  namespace rw = verify::request_word;
  std::int32_t mode = request[rw::mode];
  const std::int32_t entry = request[rw::entry];
  if (mode < verify::mode_quiet || mode > verify::mode_read_data) {
    databank_detail::report_value(fn_dkved0, err::invalid_function_code, report_caller_only, mode, entry);
    request[rw::mode] = err::invalid_function_code;
    return;
  }
  if (!databank_detail::is_databank_entry(entry)) {
    databank_detail::report_value(fn_dkved0, err::invalid_databank_id, report_caller_only, entry,
                                  csp_word(csp::no_databank));
    request[rw::mode] = err::invalid_databank_id;
    return;
  }
  if (mode == verify::mode_quiet) {
    mode = verify::mode_index;
  } else {
    dkerr0_c(fn_dkved0, err::not_closed, report_information, nullptr, entry);
  }
  request[rw::mode] = 0;
  set_open_state(entry, open_state::full_check);
  std::int32_t code = 0;
  {
    FullCheck check(entry, mode);
    code = check.run();
    if (code == err::corrupt) {
      dkerr0_c(fn_dkved0, err::corrupt, report_error, nullptr, entry);
    } else if (code != 0 && !check.reported()) {
      dkerp0_c(fn_dkved0, code, report_repeated, nullptr, check.report_record());
    }
  }
  if (code != 0 || mode != verify::mode_then_data) {
    set_open_state(entry, open_state::open);
    request[rw::mode] = code;
    return;
  }
  // The data-page check runs in the opening thread in both builds.
  set_open_state(entry, open_state::checking_data);
  dkvdb0(request);
}

namespace tavik::kernel {

namespace {

// The first databank control entry in open state 16, 0 when none; with `take`, that
// entry is turned into 17 on the way.
std::int32_t queued_entry(bool take) {
  const std::int32_t last = kw(area::last_databank_entry);
  for (std::int32_t e = kw(area::first_databank_entry); e > 0 && e <= last;
       e += databank_detail::entry_layout().words) {
    std::int32_t state = open_state::check_in_background;
    std::atomic_ref<std::int32_t> word(open_state_of(e));
    const bool found =
        take ? word.compare_exchange_strong(state, open_state::checking_data) : word.load() == state;
    if (found) return e;
  }
  return 0;
}

}  // namespace

QueuedCheck run_queued_data_check() {
  // Every wake of a background thread asks: the common answer costs no semaphore.
  if (!multi_user() || queued_entry(false) == 0) return {};
  QueuedCheck run;
  {
    // A queued check is taken from the close that would abandon it (16 to 18) under the
    // databank control area's semaphore, which entries are found and given back under.
    databank_detail::DatabankAreaHold hold;
    run.entry = queued_entry(true);
  }
  if (run.entry == 0) return run;
  // The check's own end (20 or 19, one atomic store) is its last touch of the entry: a
  // close waiting for an abandoned check holds the control area's semaphore meanwhile.
  std::array<std::int32_t, verify::request_word::words> request{0, run.entry};
  dkvdb0(request.data());
  run.status = request[verify::request_word::mode];
  if (run.status == err::corrupt) databank_detail::count_up(kw(area::verification_failures));
  return run;
}

}  // namespace tavik::kernel
