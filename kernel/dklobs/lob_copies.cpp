// LOB storage: lists of pages and runs, copies of LOB pages between databanks, LOB
// directory records made from a page list, and the replay of logged LOB directory
// operations (see lob_storage.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "kernel/dirctio/dirctio.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_internal.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using table_detail::big_endian_word;
using table_detail::dbce_word;
using table_detail::Page;
using table_detail::te;

constexpr std::int32_t record_words = lob_directory::record_bytes / 4;
// The bytes of a key that name one LOB: its id and the databank sequence number.
constexpr std::size_t lob_key_bytes = lob_directory::run_sequence;
// The largest page size a run may have besides the 2K and 16K pages.
constexpr std::int32_t lob_large_page_bytes = 65536;

using Record = std::array<std::int32_t, record_words>;

std::int32_t& pool_word(std::int32_t index, std::int32_t word) { return dbdyn2[index - 1 + word]; }

bool run_page_size(std::int32_t bytes) {
  return bytes == lob_small_page_bytes || bytes == lob_medium_page_bytes || bytes == lob_large_page_bytes;
}

// Whether a run (first page, page size, page count; from a caller or a directory record on
// disk) names LOB pages that may be listed, copied over or freed.
bool usable_run(std::int32_t first_page, std::int32_t page_bytes, std::int32_t page_count) {
  return run_page_size(page_bytes) && page_count > 0 &&
         lob_detail::lob_pages(first_page, page_bytes / databank_page_bytes, page_count);
}

const std::uint8_t* record_bytes(const std::int32_t* record) { return reinterpret_cast<const std::uint8_t*>(record); }
std::uint8_t* record_bytes(std::int32_t* record) { return reinterpret_cast<std::uint8_t*>(record); }
std::int32_t record_field(const std::int32_t* record, std::size_t offset) {
  return page_field(std::span(record_bytes(record), lob_directory::record_bytes), offset);
}
void set_record_field(std::int32_t* record, std::size_t offset, std::int32_t value) {
  set_page_field(std::span(record_bytes(record), lob_directory::record_bytes), offset, value);
}
void set_big_endian(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void free_pool_record(std::int32_t& index) {
  if (index != 0) dgspc2_c(dbdyn2, &index, 0);
  index = 0;
}

// --- Counted page lists ---------------------------------------------------------------------

// The pages a counted list names.
std::int32_t listed_pages(std::int32_t list) {
  std::int32_t n = 0;
  while (pool_word(list, counted_list::list + n * page_list::pair_words + page_list::page) != page_list::end_page) ++n;
  return n;
}

void end_list(std::int32_t list, std::int32_t pages) {
  const std::int32_t at = counted_list::list + pages * page_list::pair_words;
  pool_word(list, at + page_list::page) = page_list::end_page;
  pool_word(list, at + page_list::page_bytes) = 0;
}

// An empty counted list of exactly `capacity` pages in *list, reusing one of that
// capacity: 0 or lob_pool_exhausted.
std::int32_t empty_list(std::int32_t& list, std::int32_t capacity) {
  if (list != 0 && pool_word(list, counted_list::capacity) != capacity) free_pool_record(list);
  if (list == 0) {
    if (dgspa2_c(dbdyn2, &list, counted_list::bytes(capacity)) == 0) return lob_pool_exhausted;
    pool_word(list, counted_list::capacity) = capacity;
  }
  end_list(list, 0);
  return 0;
}

// --- Run lists ----------------------------------------------------------------------------------

std::int32_t* run_at(std::int32_t runs, std::int32_t i) { return &pool_word(runs, run_list::runs + i * lob_run::words); }

// An empty run list in *runs (an existing one is emptied): 0 or lob_pool_exhausted.
std::int32_t empty_runs(std::int32_t& runs) {
  if (runs == 0) {
    if (dgspa2_c(dbdyn2, &runs, run_list::bytes(run_list::initial_capacity)) == 0) return lob_pool_exhausted;
    pool_word(runs, run_list::capacity) = run_list::initial_capacity;
  }
  pool_word(runs, run_list::count) = 0;
  *run_at(runs, 0) = 0;
  return 0;
}

std::int32_t add_run(std::int32_t& runs, std::int32_t first_page, std::int32_t page_bytes, std::int32_t page_count) {
  if (pool_word(runs, run_list::count) == pool_word(runs, run_list::capacity)) {
    if (const std::int32_t r = dkllc0(&runs); r != 0) return r;
  }
  const std::int32_t n = pool_word(runs, run_list::count);
  std::int32_t* run = run_at(runs, n);
  run[lob_run::first_page] = first_page;
  run[lob_run::zero] = 0;
  run[lob_run::page_bytes] = page_bytes;
  run[lob_run::page_count] = page_count;
  *run_at(runs, n + 1) = 0;
  pool_word(runs, run_list::count) = n + 1;
  return 0;
}

std::int32_t run_pages(std::int32_t runs) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < pool_word(runs, run_list::count); ++i) n += run_at(runs, i)[lob_run::page_count];
  return n;
}

// A directory fetch block for the LOB directory of handle (entry, check).
struct DirectoryFetch {
  std::array<std::int32_t, fetch_block::key + record_words> block{};
  DirectoryFetch(std::int32_t entry, std::int32_t check, const std::uint8_t* key, std::int32_t sequence,
                 std::int32_t mode) {
    block[fetch_block::mode] = mode;
    block[fetch_block::entry] = entry;
    block[fetch_block::check] = check;
    block[fetch_block::key_length] = lob_directory::key_bytes;
    block[fetch_block::record_bytes] = lob_directory::record_bytes;
    std::memcpy(&block[fetch_block::key], key, lob_key_bytes);
    set_big_endian(record_bytes(&block[fetch_block::key]) + lob_directory::run_sequence, sequence);
  }
  // 0 found, fetch_not_found, or an error.
  std::int32_t fetch() {
    dkfet1(block.data());
    return block[fetch_block::mode];
  }
  std::int32_t* record() { return &block[fetch_block::key]; }
};

// Appends to *runs the runs of the LOB of `key` from run `sequence` on while the run
// numbers follow one another: 0, lob_pool_exhausted or a fetch error.
std::int32_t collect_runs(std::int32_t& runs, std::int32_t entry, std::int32_t check, const std::uint8_t* key,
                          std::int32_t sequence) {
  DirectoryFetch f(entry, check, key, sequence, fetch_mode::at_or_after);
  for (std::int32_t r = f.fetch();; r = f.fetch()) {
    if (r == fetch_not_found) return 0;
    if (r != 0) return r;
    const std::uint8_t* found = record_bytes(f.record());
    if (std::memcmp(found, key, lob_key_bytes) != 0 ||
        big_endian_word(found + lob_directory::run_sequence) != sequence) {
      return 0;
    }
    const std::int32_t first = record_field(f.record(), lob_directory::first_page);
    const std::int32_t bytes = record_field(f.record(), lob_directory::page_bytes);
    const std::int32_t count = record_field(f.record(), lob_directory::page_count);
    // The runs size the page lists and steer page copies: a damaged record stops here.
    if (!usable_run(first, bytes, count)) {
      dkerr0_c(fn::dkflc0, err::corrupt, report_error, &sequence, te(entry, table_entry::databank));
      return err::corrupt;
    }
    if (const std::int32_t a = add_run(runs, first, bytes, count); a != 0) return a;
    ++sequence;
    f.block[fetch_block::mode] = fetch_mode::next;
  }
}

// A counted list of exactly `capacity` pages in *list naming the pages of the runs.
std::int32_t list_of_runs(std::int32_t& list, std::int32_t runs, std::int32_t capacity) {
  if (const std::int32_t r = empty_list(list, capacity); r != 0) return r;
  for (std::int32_t i = 0; i < pool_word(runs, run_list::count); ++i) {
    const std::int32_t* run = run_at(runs, i);
    if (const std::int32_t r =
            dkelc0_c(&list, run[lob_run::first_page], run[lob_run::page_bytes], run[lob_run::page_count]);
        r != 0) {
      return r;
    }
  }
  return 0;
}

// The replay's result, in the logged block's operation word.
void answer(std::int32_t* logged, std::int32_t code) { logged[logged_directory::operation] = code; }

// The step of a run's page ids.
constexpr std::int32_t page_step(std::int32_t page_bytes) { return page_bytes / databank_page_bytes; }

}  // namespace

namespace lob_detail {

std::int32_t insert_directory_record(std::int32_t entry, std::int32_t check, std::int32_t mode,
                                     const std::int32_t* record) {
  std::array<std::int32_t, change_block::record + record_words> change{};
  change[change_block::mode] = mode;
  change[change_block::entry] = entry;
  change[change_block::check] = check;
  change[change_block::record_length] = lob_directory::record_bytes;
  std::copy_n(record, record_words, change.begin() + change_block::record);
  dkins1(change.data());
  return change[change_block::mode];
}

std::int32_t update_use(std::int32_t entry, std::int32_t check, const std::int32_t* stored, const std::int32_t* logged) {
  if (record_field(stored, lob_directory::use_count) == record_field(logged, lob_directory::use_count) &&
      record_field(stored, lob_directory::applied_flag) == record_field(logged, lob_directory::applied_flag)) {
    return 0;
  }
  std::array<std::int32_t, change_block::record + record_words> change{};
  change[change_block::mode] = change_mode::synchronous;
  change[change_block::entry] = entry;
  change[change_block::check] = check;
  change[change_block::record_length] = lob_directory::record_bytes;
  std::int32_t* record = change.data() + change_block::record;
  std::copy_n(stored, record_words, record);
  set_record_field(record, lob_directory::use_count, record_field(logged, lob_directory::use_count));
  set_record_field(record, lob_directory::applied_flag, record_field(logged, lob_directory::applied_flag));
  dkupd1(change.data());
  return change[change_block::mode];
}

}  // namespace lob_detail

namespace {

// Replays a directory record that the target does not hold yet: a new run in the target
// databank, the LOB's pages copied from the log once all its runs are there, and the
// record inserted naming the new run. 0 or an error; a failure frees the new run.
std::int32_t replay_insert(std::int32_t* work, std::int32_t entry, std::int32_t check, const std::int32_t* logged_record) {
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t bytes = record_field(logged_record, lob_directory::page_bytes);
  const std::int32_t count = record_field(logged_record, lob_directory::page_count);
  std::int32_t free_runs = 0;
  const std::int32_t first = dkalc0_c(databank, bytes, count, &free_runs);
  if (first <= lob_pool_exhausted) return first;
  // The runs the allocation could not use go back at once.
  dkdlc0_c(databank, 0, page_step(bytes), 0, &free_runs);
  Record record{};
  std::copy_n(logged_record, record_words, record.begin());
  set_record_field(record.data(), lob_directory::first_page, first);
  std::int32_t r = dkrlc0_c(work, entry, check, record.data());
  if (r == 0) r = lob_detail::insert_directory_record(entry, check, change_mode::synchronous, record.data());
  if (r != 0) dkdlc0_c(databank, first, page_step(bytes), count, &free_runs);
  return r;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API std::int32_t dkelc0_c(std::int32_t* list, std::int32_t first_page, std::int32_t page_bytes,
                                std::int32_t page_count) {
  if (!run_page_size(page_bytes)) {
    dkerr0_c(fn::dkelc0, err::block_size_unsupported, report_error, &page_bytes, 0);
    return err::block_size_unsupported;
  }
  if (dbdyn2 == nullptr || (page_count != 0 && !usable_run(first_page, page_bytes, page_count))) {
    dkerr0_c(fn::dkelc0, err::bad_parameter, report_caller_only, &page_count, 0);
    return err::bad_parameter;
  }
  const std::int32_t used = *list == 0 ? 0 : listed_pages(*list);
  const std::int32_t capacity = *list == 0 ? 0 : pool_word(*list, counted_list::capacity);
  if (*list == 0 || used + page_count > capacity) {
    const std::int64_t wanted = *list == 0 ? std::max(page_count, counted_list::initial_capacity)
                                           : std::max(std::int64_t{capacity} + capacity / 2, std::int64_t{used} + page_count);
    // A list the pool's sizes cannot express is a list the pool has no room for.
    if (wanted > counted_list::max_pairs) return lob_pool_exhausted;
    const auto grown = static_cast<std::int32_t>(wanted);
    std::int32_t fresh = 0;
    if (dgspa2_c(dbdyn2, &fresh, counted_list::bytes(grown)) == 0) return lob_pool_exhausted;
    pool_word(fresh, counted_list::capacity) = grown;
    if (*list != 0) {
      std::copy_n(&pool_word(*list, counted_list::list), used * page_list::pair_words,
                  &pool_word(fresh, counted_list::list));
      free_pool_record(*list);
    }
    *list = fresh;
  }
  for (std::int32_t j = 0; j < page_count; ++j) {
    const std::int32_t at = counted_list::list + (used + j) * page_list::pair_words;
    pool_word(*list, at + page_list::page) = first_page + j * page_step(page_bytes);
    pool_word(*list, at + page_list::page_bytes) = page_bytes;
  }
  end_list(*list, used + page_count);
  return 0;
}

TAVIK_API std::int32_t dkclp0_c(std::int32_t source, std::int32_t target, const std::int32_t* source_list,
                                const std::int32_t* target_list) {
  if (!table_detail::is_databank(source) || !table_detail::is_databank(target)) return err::invalid_databank_id;
  const std::int32_t s = *source_list;
  const std::int32_t t = *target_list;
  if (dbdyn2 == nullptr || s <= 0 || t <= 0 || pool_word(s, counted_list::capacity) < 1 ||
      pool_word(s, counted_list::capacity) != pool_word(t, counted_list::capacity)) {
    return err::bad_parameter;
  }
  const auto pair = [](std::int32_t list, std::int32_t i, std::int32_t field) {
    return pool_word(list, counted_list::list + i * page_list::pair_words + field);
  };
  for (std::int32_t i = 0; pair(s, i, page_list::page) != page_list::end_page; ++i) {
    const std::int32_t from = pair(s, i, page_list::page);
    const std::int32_t to = pair(t, i, page_list::page);
    const std::int32_t bytes = pair(s, i, page_list::page_bytes);
    // Both pages are checked: the target one is written past the pool, over whatever
    // the file holds there.
    if (to == page_list::end_page || pair(t, i, page_list::page_bytes) != bytes || !usable_run(from, bytes, 1) ||
        !usable_run(to, bytes, 1)) {
      return err::bad_parameter;
    }
    Page page;
    if (const std::int32_t r = page.get(source, from, bytes, get_mode::read); r != 0) {
      dkerr0_c(fn::dkclp0, r, report_error, &from, source);
      return r;
    }
    // The next source page is on its way while this one is written.
    if (pair(s, i + 1, page_list::page) != page_list::end_page) {
      Page ahead;
      ahead.get(source, pair(s, i + 1, page_list::page), pair(s, i + 1, page_list::page_bytes), get_mode::prefetch);
    }
    // The write bypasses the target's pool: a copy of the page there would be stale.
    if (const std::int32_t r = lob_detail::drop_buffered_copy(target, to, bytes); r < 0) {
      dkerr0_c(fn::dkclp0, r, report_error, &to, target);
      return r;
    }
    std::array<std::int32_t, fcb::words> io{};
    io[fcb::slot] = dbce_word(target, dbce::file_slot);
    io[fcb::page] = to;
    io[fcb::bytes] = bytes;
    mdrdsw(io.data(), page.bytes().data());
    mdrdsa(io.data());
    if (io[fcb::status] != 0) {
      dkerr0_c(fn::dkclp0, err::io_error, report_error, &to, target);
      return err::io_error;
    }
    if (const std::int32_t r = lob_detail::drop_buffered_copy(target, to, bytes); r < 0) {
      dkerr0_c(fn::dkclp0, r, report_error, &to, target);
      return r;
    }
  }
  return 0;
}

TAVIK_API std::int32_t dkclp1_c(std::int32_t source, std::int32_t target, std::int32_t source_first,
                                std::int32_t target_first, std::int32_t page_bytes, std::int32_t page_count,
                                std::int32_t* source_list, std::int32_t* target_list) {
  if (!run_page_size(page_bytes)) {
    dkerr0_c(fn::dkclp1, err::block_size_unsupported, report_error, &page_bytes, source);
    return err::block_size_unsupported;
  }
  if (dbdyn2 == nullptr || !usable_run(source_first, page_bytes, page_count) ||
      !usable_run(target_first, page_bytes, page_count)) {
    dkerr0_c(fn::dkclp1, err::bad_parameter, report_caller_only, &page_count, source);
    return err::bad_parameter;
  }
  for (const auto& [list, first] : {std::pair{source_list, source_first}, std::pair{target_list, target_first}}) {
    if (*list != 0 && pool_word(*list, counted_list::capacity) < page_count) free_pool_record(*list);
    if (*list == 0 && dgspa2_c(dbdyn2, list, counted_list::bytes(page_count)) == 0) return lob_pool_exhausted;
    // A larger list is reused; its capacity word names the run, so that the two lists
    // always agree.
    pool_word(*list, counted_list::capacity) = page_count;
    end_list(*list, 0);
    if (const std::int32_t r = dkelc0_c(list, first, page_bytes, page_count); r != 0) return r;
  }
  return dkclp0_c(source, target, source_list, target_list);
}

TAVIK_API std::int32_t dkflc0_c(std::int32_t* runs, std::int32_t entry, std::int32_t check, const std::int32_t* key) {
  if (!valid_table_handle(entry, check)) return err::invalid_table_id;
  if (dbdyn2 == nullptr) return err::bad_parameter;
  if (*runs == 0) {
    if (const std::int32_t r = empty_runs(*runs); r != 0) return r;
  }
  return collect_runs(*runs, entry, check, record_bytes(key), 1);
}

TAVIK_API std::int32_t dkllc0(std::int32_t* runs) {
  const std::int32_t capacity = pool_word(*runs, run_list::capacity);
  std::int32_t fresh = 0;
  if (dgspa2_c(dbdyn2, &fresh, run_list::bytes(2 * capacity)) == 0) return lob_pool_exhausted;
  const std::int32_t used = run_list::runs + lob_run::words * pool_word(*runs, run_list::count) + 1;
  std::copy_n(&pool_word(*runs, 0), used, &pool_word(fresh, 0));
  pool_word(fresh, run_list::capacity) = 2 * capacity;
  free_pool_record(*runs);
  *runs = fresh;
  return 0;
}

TAVIK_API std::int32_t dkilc0_c(std::int32_t entry, std::int32_t check, std::int32_t mode, const std::int32_t* key,
                                std::int32_t page_list) {
  if (!valid_table_handle(entry, check)) return err::invalid_table_id;
  if (dbdyn2 == nullptr || page_list <= 0) return err::bad_parameter;
  const std::int32_t* pairs = &pool_word(page_list, 0);
  Record record{};
  std::memcpy(record.data(), key, lob_key_bytes);
  std::int32_t sequence = 1;
  for (std::int32_t i = 0; pairs[i + page_list::page] != page_list::end_page;) {
    const std::int32_t first = pairs[i + page_list::page];
    const std::int32_t bytes = pairs[i + page_list::page_bytes];
    if (!usable_run(first, bytes, 1)) return err::bad_parameter;
    std::int32_t count = 0;
    // A run goes on while the pages are consecutive and of one size.
    do {
      ++count;
      i += page_list::pair_words;
    } while (pairs[i + page_list::page] == first + count * page_step(bytes) && pairs[i + page_list::page_bytes] == bytes &&
             usable_run(first, bytes, count + 1));
    set_big_endian(record_bytes(record.data()) + lob_directory::run_sequence, sequence++);
    set_record_field(record.data(), lob_directory::first_page, first);
    set_record_field(record.data(), lob_directory::page_bytes, bytes);
    set_record_field(record.data(), lob_directory::page_count, count);
    if (const std::int32_t r = lob_detail::insert_directory_record(entry, check, mode, record.data()); r != 0)
      return r;
  }
  return 0;
}

TAVIK_API std::int32_t dkrlc0_c(std::int32_t* work, std::int32_t entry, std::int32_t check, const std::int32_t* record) {
  const std::int32_t log = work[replay_work::log_directory];
  if (!valid_table_handle(entry, check) || !valid_table_handle(log, replay_work::log_directory_table)) {
    return err::invalid_table_id;
  }
  if (dbdyn2 == nullptr) return err::bad_parameter;
  const std::uint8_t* key = record_bytes(record);
  const std::int32_t sequence = big_endian_word(key + lob_directory::run_sequence);
  std::int32_t& runs = work[replay_work::run_list];
  // The target's runs in run order, the new record's at its own place.
  if (const std::int32_t r = empty_runs(runs); r != 0) return r;
  if (const std::int32_t r = collect_runs(runs, entry, check, key, 1); r != 0) return r;
  if (pool_word(runs, run_list::count) != sequence - 1) return 0;  // earlier runs are still to come
  if (const std::int32_t r = add_run(runs, record_field(record, lob_directory::first_page),
                                     record_field(record, lob_directory::page_bytes),
                                     record_field(record, lob_directory::page_count));
      r != 0) {
    return r;
  }
  if (const std::int32_t r = collect_runs(runs, entry, check, key, sequence + 1); r != 0) return r;
  const std::int32_t target_pages = run_pages(runs);
  if (const std::int32_t r = list_of_runs(work[replay_work::target_list], runs, target_pages); r != 0) return r;
  // The pages of the log's copy.
  if (const std::int32_t r = empty_runs(runs); r != 0) return r;
  if (const std::int32_t r = collect_runs(runs, log, replay_work::log_directory_table, key, 1); r != 0) return r;
  const std::int32_t log_pages = run_pages(runs);
  if (log_pages > target_pages) return 0;  // later runs of the LOB are still to come
  if (log_pages < target_pages) {
    // The log's copy of the LOB is shorter than the runs its records name in the target:
    // damage of one of the two directories, logged; the replay ends with it.
    std::int32_t pages = log_pages;
    dkerr0_c(fn::dkrlc0, err::corrupt, report_error, &pages, te(log, table_entry::databank));
    return err::corrupt;
  }
  if (const std::int32_t r = list_of_runs(work[replay_work::source_list], runs, log_pages); r != 0) return r;
  return dkclp0_c(te(log, table_entry::databank), te(entry, table_entry::databank), &work[replay_work::source_list],
                  &work[replay_work::target_list]);
}

TAVIK_API void dkclo1(std::int32_t* logged, std::int32_t* work) {
  const std::int32_t operation = logged[logged_directory::operation];
  if (operation == replay_operation::release_lists || operation == replay_operation::forget_lists) {
    for (const std::int32_t w : {replay_work::source_list, replay_work::target_list, replay_work::run_list}) {
      if (operation == replay_operation::release_lists && dbdyn2 != nullptr) free_pool_record(work[w]);
      work[w] = 0;
    }
    return answer(logged, 0);
  }
  if (operation != replay_operation::insert && operation != replay_operation::update &&
      operation != replay_operation::erase) {
    dkerr0_c(fn::dkclo1, err::bad_parameter, report_internal, &operation, 0);
    return answer(logged, err::bad_parameter);
  }
  const std::int32_t entry = logged[logged_directory::entry];
  const std::int32_t check = logged[logged_directory::check];
  if (!valid_table_handle(entry, check) ||
      !valid_table_handle(work[replay_work::log_directory], replay_work::log_directory_table)) {
    return answer(logged, err::invalid_table_id);
  }
  const std::int32_t* record = logged + logged_directory::record;
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t sequence = big_endian_word(record_bytes(record) + lob_directory::databank_sequence);
  if (sequence != dbce_word(databank, dbce::sequence)) {
    dkerr0_c(fn::dkclo1, err::bad_parameter, report_error, &sequence, databank);
    return answer(logged, err::bad_parameter);
  }
  DirectoryFetch f(entry, check, record_bytes(record), big_endian_word(record_bytes(record) + lob_directory::run_sequence),
                   fetch_mode::equal);
  const std::int32_t found = f.fetch();
  if (found == fetch_not_found) {
    return answer(logged, operation == replay_operation::insert ? replay_insert(work, entry, check, record) : 0);
  }
  if (found != 0) return answer(logged, found);
  if (operation == replay_operation::erase) {
    std::array<std::int32_t, fetch_block::key + record_words> erase{};
    erase[directory_delete::write_mode] = change_mode::synchronous;
    erase[directory_delete::databank_id] = dbce_word(databank, dbce::id);
    erase[fetch_block::entry] = entry;
    erase[fetch_block::check] = check;
    std::copy_n(record, lob_directory::key_bytes / 4, erase.begin() + fetch_block::key);
    dkdld0(erase.data());
    return answer(logged, erase[directory_delete::write_mode]);
  }
  answer(logged, lob_detail::update_use(entry, check, f.record(), record));
}
