// Allocation (dkmbp0_c) and layout of the kernel area.
//
// The area is allocated once per process, page-aligned, from the size dksiz9 computed,
// and laid out at kernel start: the header, then the databank, open-table and
// transaction state control areas (each a hash area followed by its entries, all on the
// free list), one reserved word, the pool descriptors, and per pool its partition record,
// hash table and frames growing upwards while the page buffers are taken from the top of
// the area downwards. A pool gets fewer frames than configured when the area runs short.
#include "kernel/dkmbp0/kernel_area.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dksizs/kernel_sizing.h"
#include "runtime/files/seqfile_descriptor.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/platform_memory.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

constexpr std::int32_t page_aligned = 2;           // allocation kind of mdrall0
constexpr std::int32_t query_async_blocks = 2;     // file layer: I/O control blocks
constexpr std::int32_t query_buffer_alignment = 4; // file layer: buffer alignment, -1 none
// A frame is made only while its buffer ends above the header after next.
std::int32_t frame_margin() { return 2 * bcb_words(); }

std::array<std::int32_t, sizing::words> sizing_record{};

// The buffers' check marks (buffer_marks), one per smallest page of the area.
std::unique_ptr<std::atomic<std::int32_t>[]> buffer_mark_store;
// The open-table entries' change counts (table_change_counts), one per entry.
std::unique_ptr<std::atomic<std::uint64_t>[]> table_change_store;

// Formats a control area at word at: its hash area of hash_words words, then `count`
// entries of entry_words words on the free list, the lowest first to be taken. Returns
// the first word after it; first and last receive the first and last entry.
std::int32_t lay_out_control_area(std::int32_t at, std::int32_t hash_words, std::int32_t count,
                                  std::int32_t entry_words, std::int32_t& first, std::int32_t& last) {
  dkhmi0_c(at, hash_words);
  first = at + hash_words;
  last = first + (count - 1) * entry_words;
  for (std::int32_t e = last; e >= first; e -= entry_words) dkhmp0_c(at, e);
  return first + count * entry_words;
}

std::int32_t hash_size_for(std::int32_t pages) {
  const std::int32_t size = pages % pool::hash_size_divisor == 0 ? pages - 1 : pages;
  return std::max(size, 1);  // a pool without pages still hashes somewhere
}

[[noreturn]] void bad_parameter(std::int32_t value) {
  kw(area::async_io_left) = 0;
  dkerr0_c(fn::dkbeg1, err::bad_parameter, report_fatal, &value, csp_word(csp::no_databank));
  // dkerr0_c does not return for a fatal kind.
  std::abort();
}

// Pool descriptors after the reserved word at `at`; returns the first word after them.
std::int32_t lay_out_descriptors(std::int32_t at, std::int32_t pools) {
  kw(area::first_pool) = at;
  for (std::int32_t i = 0; i < pools; ++i) {
    const std::int32_t p = at + i * pool_words();
    const std::int32_t bytes = pgsize[static_cast<std::size_t>(i)];
    const std::int32_t pages = sizing_record[static_cast<std::size_t>(sizing::pages_2k + i)];
    const bool largest = i == pools - 1;
    kw(p + pool::next) = largest ? 0 : p + pool_words();
    kw(p + pool::page_bytes) = bytes;
    kw(p + pool::page_units) = pgunit[static_cast<std::size_t>(i)];
    kw(p + pool::max_record) = (bytes - 32) / 4;
    kw(p + pool::suggested_record) = largest ? kw(p + pool::max_record) : (bytes - 16) / 10;
    kw(p + pool::hash_size) = hash_size_for(pages);
    kw(p + pool::hash_size_copy) = kw(p + pool::hash_size);
    kw(p + pool::partitions) = 1;
    kw(p + pool::configured_pages) = pages;
    kw(p + pool::sorter_pages) = pages - pool::sorter_reserve;
    if (multi_user()) free_semaphore(p + pool_mu::sort_semaphore);
    if (largest) {
      kw(area::largest_page_bytes) = bytes;
      kw(area::max_record_length) = mxrlen[static_cast<std::size_t>(i)];
    }
  }
  return at + pools * pool_words();
}

// Partition record, hash table and frames of pool p from word `low`, buffers below `top`.
// Returns the first word after the pool's frames; top moves down over its buffers.
std::int32_t lay_out_frames(std::int32_t p, std::int32_t low, std::int32_t& top) {
  const std::int32_t partition = low;
  const std::int32_t hash_table = partition + partition_words();
  if (multi_user()) free_semaphore(partition + partition_mu::semaphore);
  kw(p + pool::first_partition) = partition;
  kw(p + pool::hash_table) = hash_table;
  const std::int32_t page_words = kw(p + pool::page_bytes) / 4;
  const std::int32_t alignment = mdrdsq_c(query_buffer_alignment);

  const std::int32_t first = hash_table + kw(p + pool::hash_size);
  std::int32_t last = 0;
  for (std::int32_t n = 0, f = first; n < kw(p + pool::configured_pages); ++n, f += bcb_words()) {
    if (top - page_words < f + frame_margin()) break;
    top -= page_words;
    if (alignment > 0 && mdrvma_c(&kw(top), alignment) != 0) bad_parameter(alignment);
    kw(top) = f;
    kw(f + bcb::buffer) = top;
    if (multi_user()) {
      for (std::int32_t s : {bcb_mu::r_semaphore, bcb_mu::w_semaphore, bcb_mu::x_semaphore}) free_semaphore(f + s);
    }
    kw(f + bcb::hash_link) = kw(hash_table);
    kw(hash_table) = f;
    if (last != 0) {
      kw(last + bcb::ring_next) = f;
      kw(f + bcb::ring_prev) = last;
    }
    last = f;
  }
  if (last != 0) {
    kw(last + bcb::ring_next) = first;
    kw(first + bcb::ring_prev) = last;
  }
  kw(partition + partition::victim_head) = last;
  kw(partition + partition::free_pid) = 0;
  kw(p + pool::highest_frame) = last;
  return last != 0 ? last + bcb_words() : first;
}

}  // namespace

std::int32_t lay_out_kernel_area(std::int32_t build, std::string_view database_name, std::int32_t transactions) {
  const std::int32_t size = sizing_record[sizing::size_words];
  if (dkshr1 == nullptr || size <= area::multi_user_header_words ||
      database_name.size() > static_cast<std::size_t>(area::database_name_bytes)) {
    return err::bad_parameter;
  }
  const bool multi = build == build_multi_user;
  move_table_shape_epoch();
  std::fill_n(dkshr1, size, 0);

  // Header.
  kw(area::build_mode) = build;
  std::memcpy(&kw(area::database_name), database_name.data(), database_name.size());
  kw(area::database_name_length) = static_cast<std::int32_t>(database_name.size());
  pdtmd0(reinterpret_cast<char*>(&kw(area::start_stamp)));
  kw(area::size_words) = size;
  kw(area::release) = release_number;
  kw(area::state) = state_built;
  kw(area::verification_option) = verify_at_start;
  kw(area::minus_one) = -1;
  if (multi) {
    free_semaphore(area::log_semaphore);
    free_semaphore(area::databank_hash_semaphore);
    free_semaphore(area::table_hash_semaphore);
    free_semaphore(area::table_entry_semaphore);
    free_semaphore(area::state_semaphore);
    free_semaphore(area::state_free_semaphore);
    free_semaphore(area::cache_semaphore);
    free_semaphore(area::commit_semaphore);
    free_semaphore(area::apply_semaphore);
  }

  // Control areas.
  const std::int32_t databanks = sizing_record[sizing::databanks];
  const std::int32_t tables = sizing_record[sizing::tables];
  const std::int32_t states = multi ? transactions : single_user_state_entries;
  std::int32_t at = (multi ? area::multi_user_header_words : area::single_user_header_words) + 1;
  kw(area::databank_hash) = at;
  kw(area::databank_count) = databanks;
  at = lay_out_control_area(at, hash_area_words(databanks), databanks, databank_entry_words(),
                            kw(area::first_databank_entry), kw(area::last_databank_entry));
  kw(area::table_hash) = at;
  kw(area::table_count) = tables;
  at = lay_out_control_area(at, hash_area_words(tables), tables, table_entry_words, kw(area::first_table_entry),
                            kw(area::last_table_entry));
  table_change_store = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(tables));
  table_change_counts = table_change_store.get();
  kw(area::state_hash) = at;
  kw(area::state_entry_count) = states;
  at = lay_out_control_area(at, multi ? hash_area_words(states) : single_user_state_hash_words, states,
                            state_entry_words(), kw(area::first_state_entry), kw(area::last_state_entry));
  kw(area::after_state_entries) = at;
  at += 1;  // reserved word

  // Buffer pools.
  const std::int32_t pools = sizing_record[sizing::pages_64k] != 0 ? pool_count_max : pool_count_max - 1;
  const std::int32_t blocks = mdrdsq_c(query_async_blocks);
  if (blocks < pools + 1) bad_parameter(blocks);
  kw(area::async_io_left) = blocks - 1 - pools;
  std::int32_t low = lay_out_descriptors(at, pools);
  std::int32_t top = size + 1;
  for (std::int32_t p = kw(area::first_pool); p != 0; p = kw(p + pool::next)) low = lay_out_frames(p, low, top);
  kw(area::lowest_buffer) = top;
  const std::size_t marks = (static_cast<std::size_t>(size) >> buffer_mark_shift) + 1;
  buffer_mark_store = std::make_unique<std::atomic<std::int32_t>[]>(marks);
  buffer_marks = buffer_mark_store.get();
  if (multi) kw(area::state) = state_ready;
  return 0;
}

void release_kernel_area() {
  move_table_shape_epoch();
  mdrdal_c(&dkshr1, 0, page_aligned);
  sizing_record = {};
  buffer_marks = nullptr;
  buffer_mark_store.reset();
  table_change_counts = nullptr;
  table_change_store.reset();
}

}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkmbp0_c(std::int32_t* status, std::int32_t size, std::int32_t databanks, std::int32_t tables,
                        const std::int32_t* pages) {
  release_kernel_area();
  std::int32_t count = size;
  mdrall0(status, &dkshr1, &count, page_aligned);
  if (status[0] != 0 || dkshr1 == nullptr) return;
  std::fill_n(dkshr1, count, 0);  // no build is chosen until the area is laid out
  sizing_record = {size, databanks, tables, pages[0], pages[1], pages[2]};
}

TAVIK_API void dkmbp0(std::int32_t* status, const std::int32_t* size, const std::int32_t* databanks,
                      const std::int32_t* tables, const std::int32_t* pages) {
  dkmbp0_c(status, *size, *databanks, *tables, pages);
}

TAVIK_API void dkexi1(std::int32_t* sizing) { std::copy(sizing_record.begin(), sizing_record.end(), sizing); }
