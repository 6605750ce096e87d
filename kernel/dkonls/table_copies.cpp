// Table copies: one table page by page into an empty table of the same databank or of a
// copy of it, and the LOB directory of a databank into a copy, record by record with the
// LOB pages its own records name (see databank_copies.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_internal.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkonls/databank_copies.h"
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/files/compress.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using table_detail::big_endian_word;
using table_detail::dbce_word;
using table_detail::Page;
using table_detail::te;

constexpr std::int32_t record_words = lob_directory::record_bytes / 4;

// The entry of the chain from `entry` on databank control entry `databank`, 0 when none.
std::int32_t entry_on(std::int32_t entry, std::int32_t databank) {
  for (std::int32_t e = entry; e > 0; e = te(e, table_entry::next_copy)) {
    if (te(e, table_entry::databank) == databank) return e;
  }
  return 0;
}

// A copy of the key description of `from` for `to` (which loses its own): 0 or -96.
std::int32_t copy_key_description(std::int32_t from, std::int32_t to) {
  const std::int32_t source = te(from, table_entry::key_description);
  if (from == to || source <= 0 || dbdyn2 == nullptr) return 0;
  const std::int32_t* words = key_description_words(source);
  const std::int32_t n = key_desc::record_words(words[key_desc::segment_count]);
  std::int32_t copy = 0;
  if (dgspa2_c(dbdyn2, &copy, 4 * n) == 0) return err::sql_pool_exhausted;
  std::copy_n(words, n, dbdyn2 + copy - 1);
  table_detail::free_key_description(to);
  te(to, table_entry::key_description) = copy;
  return 0;
}

// The key of the last record of a held data page, into `key`: 0 or -42 for a page whose
// header or last slot lies outside it.
std::int32_t last_key(std::span<const std::uint8_t> page, std::int32_t compression, std::int32_t key_length,
                      std::uint8_t* key) {
  const auto size = static_cast<std::int32_t>(page.size());
  const std::int32_t fill = page_field(page, btree_page::fill);
  if (compression == 0) {
    const std::int32_t e = page_field(page, btree_page::entry_length);
    if (!fixed_page_ok(size, key_length, e, fill) || fill == btree_page::empty_fill) return err::corrupt;
    std::memcpy(key, page.data() + fill - e, static_cast<std::size_t>(key_length));
    return 0;
  }
  const std::int32_t count = page_field(page, btree_page::record_count_offset(size));
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (!compressed_page_ok(size, count, fill) || count == 0 ||
      !compressed_record_bounds(page, count, fill, count, start, end)) {
    return err::corrupt;
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(max_record_bytes));
  std::int32_t length = max_record_bytes;
  lrzun1_c(record.data(), 0, &length, page.data(), start, end - start, compression);
  if (length < key_length) return err::corrupt;
  std::memcpy(key, record.data(), static_cast<std::size_t>(key_length));
  return 0;
}

// Ends a copy: the leaf chain closed and the index levels built over it (an empty source
// leaves the target empty). table_copy_done or an error.
std::int32_t finish(std::int32_t* load) {
  if (load[load_block::page] != 0) {
    load[load_block::mode] = leaf_chain_mode::close;
    dklos1(load);
    if (const std::int32_t r = load[load_block::mode]; r != 0) return r;
  }
  if (load[load_block::page] != 0) {
    load[load_block::mode] = build_mode::root_only;
    dkbin1(load);
    if (const std::int32_t r = load[load_block::mode]; r != 0) return r;
  }
  load[copy_load::next_page] = copy_load::last_page;
  return table_copy_done;
}

std::int32_t discard(std::int32_t* load, std::int32_t code) {
  load[load_block::mode] = leaf_chain_mode::discard;
  dklos1(load);
  load[load_block::page] = 0;
  return code;
}

// The fields of a table's directory record that a load block needs.
std::int32_t read_lengths(std::int32_t entry, std::int32_t& key_length, std::int32_t& record_length,
                          std::int32_t& data_bytes) {
  Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
  const std::int32_t w = te(entry, table_entry::directory_word);
  key_length = table_detail::record_field(root, w, tdr::key_length);
  record_length = table_detail::record_field(root, w, tdr::record_length);
  data_bytes = table_detail::record_field(root, w, tdr::data_page_bytes);
  return 0;
}

// A LOB directory record as fetched: a run of it copied into `copy` when it names pages of
// the databank itself (its databank sequence number is the databank's), the record then
// naming the copy's run. 0 or an error.
struct RunCopy {
  std::int32_t free_runs = 0;
  std::int32_t source_list = 0;
  std::int32_t target_list = 0;
  ~RunCopy() {
    for (std::int32_t* list : {&source_list, &target_list}) {
      if (*list != 0) dgspc2_c(dbdyn2, list, 0);
    }
  }
  std::int32_t copy(std::int32_t databank, std::int32_t copy_entry, std::int32_t* record) {
    const auto bytes = std::span(reinterpret_cast<std::uint8_t*>(record), static_cast<std::size_t>(lob_directory::record_bytes));
    if (big_endian_word(bytes.data() + lob_directory::databank_sequence) != dbce_word(databank, dbce::sequence)) return 0;
    const std::int32_t size = page_field(bytes, lob_directory::page_bytes);
    const std::int32_t count = page_field(bytes, lob_directory::page_count);
    const std::int32_t first = dkalc0_c(copy_entry, size, count, &free_runs);
    if (first == lob_pool_exhausted) return err::sql_pool_exhausted;
    if (first < 0) return first;
    const std::int32_t r = dkclp1_c(databank, copy_entry, page_field(bytes, lob_directory::first_page), first, size,
                                    count, &source_list, &target_list);
    if (r != 0) {
      dkdlc0_c(copy_entry, first, size / databank_page_bytes, count, &free_runs);
      return r == lob_pool_exhausted ? err::sql_pool_exhausted : r;
    }
    set_page_field(bytes, lob_directory::first_page, first);
    return 0;
  }
  // The runs an allocation took but could not use go back to the copy.
  void release(std::int32_t copy_entry) {
    if (free_runs != 0) dkdlc0_c(copy_entry, 0, 1, 0, &free_runs);
  }
};

// A fetch block over LOB directory table (entry, check) in `mode`.
using DirectoryFetch = std::array<std::int32_t, fetch_block::key + record_words>;
DirectoryFetch directory_fetch(std::int32_t entry, std::int32_t check, std::int32_t mode) {
  DirectoryFetch f{};
  f[fetch_block::mode] = mode;
  f[fetch_block::entry] = entry;
  f[fetch_block::check] = check;
  f[fetch_block::key_length] = lob_directory::key_bytes;
  f[fetch_block::record_bytes] = lob_directory::record_bytes;
  return f;
}

std::int32_t copy_lob_directory(std::int32_t* block, std::int32_t sequence) {
  const std::int32_t entry = block[handle_block::entry];
  const std::int32_t check = block[handle_block::check];
  if (!valid_table_handle(entry, check)) return err::invalid_table_id;
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t copy = databank_detail::copy_with_sequence(databank, sequence);
  const std::int32_t target = copy == 0 || copy == databank ? 0 : entry_on(entry, copy);
  if (target == 0) {
    dkerr0_c(fn::dkcll1, err::invalid_databank_id, report_caller_only, &sequence, databank);
    return err::invalid_databank_id;
  }
  RunCopy runs;
  auto f = directory_fetch(entry, check, fetch_mode::at_or_after);
  std::int32_t r = 0;
  for (;;) {
    dkfet1(f.data());
    if (f[fetch_block::mode] == fetch_not_found) break;
    if ((r = f[fetch_block::mode]) != 0) break;
    std::array<std::int32_t, record_words> record{};
    std::copy_n(f.begin() + fetch_block::key, record_words, record.begin());
    if ((r = runs.copy(databank, copy, record.data())) != 0) break;
    r = lob_detail::insert_directory_record(target, check, change_mode::synchronous, record.data());
    if (r != 0) break;
    f[fetch_block::mode] = fetch_mode::next;
  }
  runs.release(copy);
  return r;
}

// dkubl0 on a valid block: 0 or an error.
std::int32_t apply_directory_record(std::int32_t* block) {
  std::int32_t databank = 0;
  {
    databank_detail::DatabankAreaHold hold;
    databank = table_detail::databank_by_id(block[logged_directory::databank_id]);
  }
  if (databank == 0) return err::invalid_databank_id;
  const std::int32_t entry = block[logged_directory::entry];
  const std::int32_t check = block[logged_directory::check];
  if (!valid_table_handle(entry, check)) return err::invalid_table_id;
  // The handle must name a copy of this databank: pages go from the databank into it.
  const std::int32_t copy = te(entry, table_entry::databank);
  bool in_chain = false;
  for (std::int32_t d = dbce_word(databank, dbce::next_copy); d > 0 && !in_chain; d = dbce_word(d, dbce::next_copy)) {
    in_chain = d == copy;
  }
  if (!in_chain) return err::invalid_databank_id;
  std::array<std::int32_t, record_words> record{};
  std::copy_n(block + logged_directory::record, record_words, record.begin());
  auto f = directory_fetch(entry, check, fetch_mode::equal);
  std::copy_n(record.begin(), lob_directory::key_bytes / 4, f.begin() + fetch_block::key);
  dkfet1(f.data());
  if (f[fetch_block::mode] == 0) return lob_detail::update_use(entry, check, &f[fetch_block::key], record.data());
  if (f[fetch_block::mode] != fetch_not_found) return f[fetch_block::mode];
  RunCopy runs;
  std::int32_t r = runs.copy(databank, copy, record.data());
  if (r == 0) r = lob_detail::insert_directory_record(entry, check, change_mode::synchronous, record.data());
  runs.release(copy);
  return r;
}

// The shadows' states that forbid a table copy: one being created or out of use.
bool copies_settled(std::int32_t databank) {
  for (std::int32_t d = databank; d > 0; d = dbce_word(d, dbce::next_copy)) {
    if (dbce_word(d, dbce::error) != 0 || dbce_word(d, dbce::offline) != offline_accessible) return false;
  }
  return true;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API std::int32_t dkcpi0_c(std::int32_t* source, std::int32_t target) {
  const std::int32_t entry = source[handle_block::entry];
  // The key-description table has one entry per databank control entry, not a chain.
  const bool key_table = entry == table_detail::dbce_key_table(te(entry, table_entry::databank));
  const std::int32_t copy = key_table ? table_detail::dbce_key_table(target) : entry_on(entry, target);
  if (copy <= 0) return err::bad_parameter;
  if (const std::int32_t r = copy_key_description(entry, copy); r != 0) {
    dkerr0_c(fn::dkcpi0, r, report_error, &source[handle_block::check], target);
    return r;
  }
  if (key_table && copy != entry) {
    // A copy's key-description table lies where the databank's does.
    te(copy, table_entry::root_page) = te(entry, table_entry::root_page);
    te(copy, table_entry::directory_word) = te(entry, table_entry::directory_word);
  }
  const std::int32_t description = te(copy, table_entry::key_description);
  if (copy != entry && description > 0 && key_description_words(description)[key_desc::collation_value] != 0) {
    std::array<std::int32_t, collation_block::collation + 1> raise{};
    raise[collation_block::mode] = change_mode::synchronous;
    raise[collation_block::entry] = copy;
    raise[collation_block::check] = te(copy, table_entry::key);
    raise[collation_block::collation] = key_description_words(description)[key_desc::collation_value];
    dkscv1(raise.data());
    if (raise[collation_block::mode] < 0) return raise[collation_block::mode];
  }
  return copy;
}

TAVIK_API std::int32_t dkcpt0_c(std::int32_t* source, std::int32_t* load) {
  if (load[copy_load::next_page] == copy_load::last_page) return table_copy_done;
  // Each step descends to the first record after the last one copied (an all-zero key at
  // first), and takes that record's data page from there on.
  const std::int32_t key_length = load[load_block::key_length];
  // The lengths come from the target's directory record on disk, and size the key copies.
  if (key_length <= 0 || key_length > load[load_block::record_length] ||
      load[load_block::record_length] > max_record_bytes) {
    dkerr0_c(fn::dkcpt0, err::corrupt, report_error, &load[load_block::key_length],
             te(load[load_block::entry], table_entry::databank));
    return load[load_block::page] != 0 ? discard(load, err::corrupt) : err::corrupt;
  }
  std::vector<std::int32_t> f(static_cast<std::size_t>(fetch_block::key + max_record_bytes / 4 + 1));
  f[fetch_block::mode] = load[copy_load::next_page] == 0 ? fetch_mode::at_or_after : fetch_mode::after;
  f[fetch_block::entry] = source[handle_block::entry];
  f[fetch_block::check] = source[handle_block::check];
  f[fetch_block::key_length] = key_length;
  std::memcpy(&f[fetch_block::key], &load[copy_load::last_key], static_cast<std::size_t>(key_length));
  std::int32_t buffer = 0;
  dkfet0(f.data(), &buffer);
  const std::int32_t r = f[fetch_block::mode];
  if (r == fetch_not_found) return finish(load);
  if (r != 0) return discard(load, r);
  const std::int32_t page_bytes = f[fetch_block::data_page_bytes];
  const std::int32_t compression = te(dksat0_c(source[handle_block::entry]), table_entry::compression);
  const auto page = std::span(reinterpret_cast<const std::uint8_t*>(&kw(buffer)), static_cast<std::size_t>(page_bytes));
  const std::int32_t last = last_key(page, compression, key_length, reinterpret_cast<std::uint8_t*>(&load[copy_load::last_key]));
  load[leaf_chain_block::from] = f[fetch_block::position];
  load[load_block::mode] = leaf_chain_mode::append;
  if (last == 0) dklos0_c(load, buffer, page_bytes, compression);
  dkput0_c(put_mode::read_release, buffer);
  if (last != 0) return discard(load, last);
  if (const std::int32_t a = load[load_block::mode]; a != 0) return discard(load, a);
  load[copy_load::next_page] = 1;
  return 0;
}

TAVIK_API void dkcpt1(std::int32_t* source, std::int32_t* target) {
  const auto done = [&](std::int32_t code) { source[handle_block::mode] = code; };
  const std::int32_t target_entry = target[handle_block::entry];
  if (dkcpi0_c(source, te(target_entry, table_entry::databank)) <= 0) return done(err::bad_parameter);
  std::vector<std::int32_t> load(copy_load::words);
  load[load_block::entry] = target_entry;
  load[load_block::check] = target[handle_block::check];
  std::int32_t data_bytes = 0;
  if (const std::int32_t r = read_lengths(target_entry, load[load_block::key_length], load[load_block::record_length],
                                          data_bytes);
      r != 0) {
    return done(r);
  }
  load[load_block::page_bytes] = data_bytes;
  std::int32_t r = 0;
  while ((r = dkcpt0_c(source, load.data())) == 0) {
  }
  done(r == table_copy_done ? 0 : r);
}

TAVIK_API void dkcpl1(std::int32_t* source, std::int32_t* target) {
  const auto done = [&](std::int32_t code) { source[handle_block::mode] = code; };
  if (!valid_table_handle(source[handle_block::entry], source[handle_block::check]) ||
      !valid_table_handle(target[handle_block::entry], target[handle_block::check])) {
    return done(err::invalid_table_id);
  }
  std::int32_t databank = 0;
  {
    databank_detail::DatabankAreaHold hold;
    if (source[handle_block::databank_id] == target[handle_block::databank_id] && source[handle_block::databank_id] != 0) {
      databank = table_detail::databank_by_id(source[handle_block::databank_id]);
    }
  }
  if (databank == 0) {
    dkerr0_c(fn::dkcpl1, err::bad_parameter, report_internal, &target[handle_block::databank_id], 0);
    return done(err::bad_parameter);
  }
  if (!copies_settled(databank)) return done(table_copy_refused);
  const std::int32_t mode = source[handle_block::mode];
  if (mode != table_copy_mode::load && mode != table_copy_mode::shadows) {
    dkerr0_c(fn::dkcpl1, err::invalid_function_code, report_internal, &mode, databank);
    return done(err::invalid_function_code);
  }
  if (const std::int32_t r = copy_key_description(source[handle_block::entry], target[handle_block::entry]); r != 0) {
    dkerr0_c(fn::dkcpl1, r, report_error, &target[handle_block::check], databank);
    return done(r);
  }
  if (mode == table_copy_mode::load) return dkcpt1(source, target);
  // The target, filled on its own databank, is copied into each further copy in turn.
  std::array<std::int32_t, handle_block::words> from{};
  from[handle_block::databank_id] = target[handle_block::databank_id];
  from[handle_block::entry] = target[handle_block::entry];
  from[handle_block::check] = target[handle_block::check];
  std::int32_t r = 0;
  for (std::int32_t e = te(target[handle_block::entry], table_entry::next_copy); e > 0 && r >= 0;
       e = te(e, table_entry::next_copy)) {
    std::array<std::int32_t, handle_block::words> to = from;
    to[handle_block::entry] = e;
    dkcpt1(from.data(), to.data());
    r = from[handle_block::mode];
  }
  done(r);
}

TAVIK_API std::int32_t dkcll1_c(std::int32_t* block, std::int32_t sequence) {
  const std::int32_t r = copy_lob_directory(block, sequence);
  block[handle_block::mode] = r;
  return r;
}

TAVIK_API void dkubl0(std::int32_t* block) {
  if (const std::int32_t r = apply_directory_record(block); r != 0) block[logged_directory::operation] = r;
}
