// Bulk load, sort and merge (see the header).
//
// Choices:
// - The kernel's load block of the table lies in the TDA (its words line up with the TDA's
//   identification and row buffer); the rows a table already holds when its first LOA comes
//   are added through a copy of that block, so the caller's row stays in the buffer for the
//   index records.
// - The page size word of the table's load (TDA word 27, which a change uses for another
//   purpose) is cleared before the first row, so the kernel takes the table's own page size.
// - MRG clears the storage-order read's position (TDA word 14), which an earlier key-order read
//   may have left: the read of the merged rows starts at the chain's first page.
// - MRG builds the index B-trees as SRT does: an index has no merged chain that a reader could
//   follow, and a merged chain no ICB names could never be given back.
// - The discard uses the kernel's own discard of a running load, which frees its runs without
//   merging them first.
#include "exec/rowlayer/bulk_loads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"

namespace tavik::exec::rowlayer::bulk_load_steps {

namespace lb = kernel::load_block;

// The load block at TDA word 13 names the table by the TDA's identification words and adds
// the row of the TDA's row buffer.
static_assert(tda::cache_block + lb::mode == tda::status);
static_assert(tda::cache_block + lb::entry == tda::handle);
static_assert(tda::cache_block + lb::check == tda::handle_second);
static_assert(tda::cache_block + lb::key_length == tda::key_length);
static_assert(tda::cache_block + lb::record_length == tda::record_length);
static_assert(tda::cache_block + lb::record == tda::key_area);
constexpr std::int32_t load_page_bytes = tda::cache_block + lb::page_bytes;
// A private block carries the identification words (LID to RECLEN) of a TCB or ICB from its
// word 8 on.
constexpr std::int32_t identification = 8;
static_assert(identification + (icb::tbl - icb::lid) == lb::entry);
static_assert(identification + (icb::tname - icb::lid) == lb::check);
static_assert(identification + (icb::keylen - icb::lid) == lb::key_length);
static_assert(identification + (icb::reclen - icb::lid) == lb::record_length);
static_assert(tda::lid + (icb::tbl - icb::lid) == tda::handle && tda::lid + (icb::reclen - icb::lid) == tda::record_length);
constexpr std::int32_t identification_words = icb::reclen - icb::lid + 1;

constexpr std::int32_t load_not_allowed = -16192;  // "Load not allowed in databank with TRANS or LOG option"

constexpr std::int32_t words_for(std::int32_t bytes) { return (std::max(bytes, 0) + 3) / 4; }

// A private load block: the load's first page and page size, and the identification of the
// B-tree it fills (six words, LID to RECLEN).
class Load {
 public:
  Load(std::int32_t page, std::int32_t page_bytes, const std::int32_t* id)
      : block_(static_cast<std::size_t>(lb::words + words_for(id[identification_words - 1]) + 1), 0) {
    block_[lb::page] = page;
    block_[lb::page_bytes] = page_bytes;
    std::copy_n(id, identification_words, block_.begin() + identification);
  }
  std::int32_t page() const { return block_[lb::page]; }
  std::int32_t page_bytes() const { return block_[lb::page_bytes]; }
  std::int32_t record_length() const { return block_[lb::record_length]; }
  std::uint8_t* record() { return reinterpret_cast<std::uint8_t*>(block_.data() + lb::record); }
  // One kernel step in `mode`: its result, not re-based.
  std::int32_t step(void (*routine)(std::int32_t*), std::int32_t mode) {
    block_[lb::mode] = mode;
    routine(block_.data());
    return block_[lb::mode];
  }

 private:
  std::vector<std::int32_t> block_;
};

// The load of ICB `icb` as its load words name it; its words back into the ICB.
Load index_load(std::int32_t icb) {
  const std::int32_t* c = record(icb);
  return Load(c[icb::sortid], c[icb::sort_blksiz], c + icb::lid);
}
void keep_index_load(std::int32_t icb, const Load& load) {
  std::int32_t* c = record(icb);
  c[icb::sortid] = load.page();
  c[icb::sort_blksiz] = load.page_bytes();
}

// Empties the B-tree of identification `id`: 0 or the kernel's error.
std::int32_t drop_tree(const std::int32_t* id) {
  std::array<std::int32_t, ktb::words> block{};
  std::copy_n(id, identification_words, block.begin() + ktb::lid);
  dkdrp1(block.data());
  return block[ktb::result];
}

// Adds every record of the B-tree of identification `id` to `load` in key order from the
// lowest key, then empties the B-tree: 0 or the kernel's error.
std::int32_t join_contents(const std::int32_t* id, Load& load) {
  namespace fb = kernel::fetch_block;
  const std::int32_t key_length = id[icb::keylen - icb::lid];
  const std::int32_t length = id[icb::reclen - icb::lid];
  std::vector<std::int32_t> fetch(static_cast<std::size_t>(fb::key + words_for(std::max(key_length, length)) + 1), 0);
  fetch[fb::entry] = id[icb::tbl - icb::lid];
  fetch[fb::check] = id[icb::tname - icb::lid];
  fetch[fb::key_length] = key_length;
  fetch[fb::record_bytes] = length;
  std::memset(fetch.data() + fb::key, dscsp2_byte(sp::zero_fill_byte), static_cast<std::size_t>(std::max(key_length, 0)));
  for (std::int32_t mode = kernel::fetch_mode::at_or_after;; mode = kernel::fetch_mode::next) {
    fetch[fb::mode] = mode;
    dkfet1(fetch.data());
    const std::int32_t r = fetch[fb::mode];
    if (r < 0) return r;
    if (r > 0) break;  // past the last record
    std::memcpy(load.record(), fetch.data() + fb::key, static_cast<std::size_t>(std::max(length, 0)));
    if (const std::int32_t added = load.step(dkloa1, kernel::load_mode::add); added < 0) return added;
  }
  return drop_tree(id);
}

// Ends an index's input, merges its runs and builds its B-tree: 0 or the first error, the
// index's load words kept as the failing step left them.
std::int32_t finish_index(std::int32_t icb) {
  Load load = index_load(icb);
  std::int32_t r = load.step(dkloa1, kernel::load_mode::drain);
  if (r >= 0) r = std::min(load.step(dkmrg1, 0), 0);
  if (r >= 0) r = load.step(dkbin1, kernel::build_mode::root_only);
  if (r < 0) {
    keep_index_load(icb, load);
    return r;
  }
  record(icb)[icb::sortid] = 0;
  return 0;
}

// Gives a failure's answer: every load discarded, the error in the status word.
void fail(std::int32_t* t, std::int32_t kernel_status) {
  dudsr0(t);
  t[tda::status] = rebase(kernel_status);
}

void load_row(std::int32_t* t) {
  if (t[tda::transaction_flag] > 0) {
    t[tda::status] = load_not_allowed;
    return;
  }
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) {
    t[tda::status] = code::invalid_descriptor;
    return;
  }
  const std::vector<std::int32_t> indexes = table_indexes(table);
  const bool first = t[tda::cache_block] == 0;
  if (first) t[load_page_bytes] = 0;
  t[tda::status] = kernel::load_mode::add;
  dkloa1(t + tda::cache_block);
  if (t[tda::status] < 0) return fail(t, t[tda::status]);
  if (first) {
    // What the table holds joins the load; its B-trees are built anew by SRT.
    for (const std::int32_t i : indexes) {
      Load load = index_load(i);
      const std::int32_t r = join_contents(record(i) + icb::lid, load);
      keep_index_load(i, load);
      if (r < 0) return fail(t, r);
    }
    Load load(t[tda::cache_block], t[load_page_bytes], t + tda::lid);
    const std::int32_t r = join_contents(t + tda::lid, load);
    t[tda::cache_block] = load.page();
    if (r < 0) return fail(t, r);
  }
  if (!indexes.empty()) {
    std::array<IndexItem, max_index_items> items;
    for (const std::int32_t i : indexes) {
      Load load = index_load(i);
      const std::int32_t n = index_items(i, items);
      build_index_record(std::span<const IndexItem>(items.data(), static_cast<std::size_t>(n)), row_of(t),
                         load.record());
      const std::int32_t r = load.step(dkloa1, kernel::load_mode::add);
      keep_index_load(i, load);
      if (r < 0) return fail(t, r);
    }
  }
  t[tda::get_function] = tda::load_pending;
  t[tda::status] = 0;
}

// SRT (`build`) and MRG.
void finish_loads(std::int32_t* t, bool build) {
  const std::int32_t done = build ? 0 : tda::merge_pending;
  if (t[tda::cache_block] == 0) {
    t[tda::status] = 0;
    t[tda::get_function] = done;
    return;
  }
  const std::int32_t* table = record(t[tda::control_record]);
  if (table == nullptr) {
    t[tda::status] = code::invalid_descriptor;
    return;
  }
  for (const std::int32_t i : table_indexes(table)) {
    if (const std::int32_t r = finish_index(i); r < 0) return fail(t, r);
  }
  t[tda::status] = kernel::load_mode::drain;
  dkloa1(t + tda::cache_block);
  if (t[tda::status] < 0) return fail(t, t[tda::status]);
  t[tda::status] = 0;
  dkmrg1(t + tda::cache_block);
  const std::int32_t merged = t[tda::status];
  if (merged < 0) return fail(t, merged);
  if (build) {
    t[tda::status] = kernel::build_mode::root_only;
    dkbin1(t + tda::cache_block);
    if (t[tda::status] < 0) return fail(t, t[tda::status]);
    t[tda::cache_block] = 0;
  } else {
    t[tda::kernel_block] = 0;  // the storage-order read starts at the chain's first page
  }
  t[tda::status] = merged;
  t[tda::get_function] = done;
}

void discard_index(std::int32_t icb) {
  if (record(icb)[icb::sortid] > 0) {
    Load load = index_load(icb);
    load.step(dkloa1, kernel::load_mode::discard);  // a failure leaves the pages to the verification
  }
  record(icb)[icb::sortid] = 0;
}

}  // namespace tavik::exec::rowlayer::bulk_load_steps

namespace tavik::exec::rowlayer {

void discard_index_loads(std::int32_t table) {
  const std::int32_t* t = record(table);
  if (t == nullptr) return;
  for (const std::int32_t i : table_indexes(t)) bulk_load_steps::discard_index(i);
}

}  // namespace tavik::exec::rowlayer

TAVIK_API void duloa1(std::int32_t* tda, std::int32_t*) { tavik::exec::rowlayer::bulk_load_steps::load_row(tda); }

TAVIK_API void dusrt1(std::int32_t* tda) { tavik::exec::rowlayer::bulk_load_steps::finish_loads(tda, true); }

TAVIK_API void dumrg1(std::int32_t* tda) { tavik::exec::rowlayer::bulk_load_steps::finish_loads(tda, false); }

TAVIK_API void dudsr0(std::int32_t* tda) {
  namespace steps = tavik::exec::rowlayer::bulk_load_steps;
  namespace x = tavik::exec;
  std::int32_t* t = tda;
  const std::int32_t on_entry = t[x::tda::status];
  const std::int32_t* table = tavik::exec::rowlayer::record(t[x::tda::control_record]);
  if (table != nullptr) {
    for (const std::int32_t i : tavik::exec::rowlayer::table_indexes(table)) {
      steps::discard_index(i);
      steps::drop_tree(tavik::exec::rowlayer::record(i) + x::icb::lid);
    }
  }
  if (t[x::tda::cache_block] != 0) {
    // A merged chain is given back by the merge, a running load by the loader.
    t[x::tda::status] = tavik::kernel::load_mode::discard;
    t[x::tda::get_function] == x::tda::merge_pending ? dkmrg1(t + x::tda::cache_block)
                                                    : dkloa1(t + x::tda::cache_block);
    t[x::tda::cache_block] = 0;
  }
  if (table != nullptr) steps::drop_tree(t + x::tda::lid);
  t[x::tda::status] = on_entry;
  t[x::tda::get_function] = 0;
}
