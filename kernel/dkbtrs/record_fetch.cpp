// Record fetch: committed records read out of a table's B-tree by key (at or after,
// equal, after), the next and previous record of a scan, records in storage order, the
// existence check, generated key values and a table's status.
//
// A scan keeps no page between calls: its state is the fetch block (page id, position,
// change count and the last record in the key area). A continuing call takes the next
// entry of the remembered page when that page is still buffered with the same change
// count; otherwise it descends again after the last key returned, so a scan survives any
// change of the tree and returns each record at most once, in key order.
//
// Every page figure is checked before use (kernel/dkfnd0s); a damaged page ends the call
// with its code, logged as an error of the databank with the page id. While a databank's
// data pages are not yet checked (multi-user build), the data page a descent reaches is
// checked against its index entry's key first (kernel/dkveds/data_page_guard.h).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkveds/data_page_guard.h"
#include "runtime/files/compress.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/number_field.h"
#include "types/decimal/decimal_text.h"

using namespace tavik::kernel;
using namespace tavik::kernel::table_detail;

namespace {

// Restarts of one fetch before the tree is called damaged: each restart moves to another
// leaf, so a sound tree never comes near it.
constexpr std::int32_t max_restarts = 1 << 20;
// Mode 0's remembered slot is at most the data page size over this.
constexpr std::int32_t min_slot_bytes = 5;
// Digits of the generated-key number and the characters read of it.
constexpr std::int32_t generated_digits = 20;
constexpr std::int32_t generated_prefix = 10;
constexpr std::int32_t generated_first = 2;
// Table of the generated-key values of key kind 6, and its key length: the log's LOB
// directory, whose LOB ids a new one must not meet, open with LOGDB.
constexpr std::int32_t generated_values_table = 240;
constexpr std::int32_t generated_values_key = 20;
constexpr std::int32_t generated_compare_bytes = 8;
// Bytes of the generated-key number in a key: an internal decimal number of 20 digits
// takes (p + 4) / 2 bytes.
constexpr std::size_t generated_number_bytes = (generated_digits + 4) / 2;

void log_error(std::int32_t function, std::int32_t code, std::int32_t page, std::int32_t databank) {
  dkerr0_c(function, code, report_error, &page, databank);
}

std::uint8_t* block_bytes(std::int32_t* block, std::int32_t word) { return reinterpret_cast<std::uint8_t*>(block + word); }

// What a descent needs of a table, from its directory record.
struct Table {
  std::int32_t entry = 0;  // the copy read from
  std::int32_t databank = 0;
  std::int32_t root_page = 0;
  std::int32_t height = 0;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t index_bytes = 0;
  std::int32_t data_bytes = 0;
  std::int32_t method = 0;
  std::int32_t description = 0;
};

bool page_size_ok(std::int32_t bytes) { return pool_of_size(bytes) != 0; }

// The figures of a directory record that a descent uses as sizes and copy lengths.
bool directory_shape_ok(const Table& t) {
  if (t.height < 0 || t.height > max_tree_height) return false;
  return t.height == 0 || (page_size_ok(t.data_bytes) && (t.height == 1 || page_size_ok(t.index_bytes)) &&
                           t.key_length >= 0 && t.key_length <= max_record_bytes);
}

// Reads the table's directory record through the copy dksat0_c selects, the root page
// held for reading in `root` (the descent releases it once its first page is held).
std::int32_t read_table(std::int32_t handle_entry, Table& t, Page& root, std::int32_t function) {
  t.entry = read_copy(handle_entry);
  t.databank = te(t.entry, table_entry::databank);
  if (const std::int32_t r = hold_directory(t.entry, get_mode::read, root); r != 0) return r;
  const std::int32_t word = te(t.entry, table_entry::directory_word);
  t.root_page = record_field(root, word, tdr::root_page);
  t.height = record_field(root, word, tdr::height);
  t.key_length = record_field(root, word, tdr::key_length);
  t.record_length = record_field(root, word, tdr::record_length);
  t.index_bytes = record_field(root, word, tdr::index_page_bytes);
  t.data_bytes = record_field(root, word, tdr::data_page_bytes);
  t.method = te(t.entry, table_entry::compression);
  t.description = te(t.entry, table_entry::key_description);
  if (!directory_shape_ok(t)) {
    log_error(function, err::corrupt_root_page, root.id(), t.databank);
    return err::corrupt_root_page;
  }
  if (!empty_mark_ok(t.height, t.root_page)) {
    log_error(function, err::corrupt, root.id(), t.databank);
    return err::corrupt;
  }
  return 0;
}

// A position in a held data page.
struct Leaf {
  Page page;
  bool compressed = false;
  std::int32_t position = 0;  // byte offset or slot
  std::int32_t entry_length = 0;
  std::int32_t fill = 0;
  std::int32_t count = 0;     // compressed: records

  bool inside() const {
    return compressed ? position >= 1 && position <= count
                      : position >= btree_page::empty_fill && position + entry_length <= fill;
  }
  void step(std::int32_t direction) { position += direction * (compressed ? 1 : entry_length); }
};

// Reads the header of a held data page into the leaf: 0 or -42. A data page's entry
// length is the table's record length (`record_length`, 0 when not at hand): any other
// page reached as a leaf, an index page under a damaged height among them, is refused.
std::int32_t load_leaf(Leaf& leaf, std::int32_t key_length, std::int32_t record_length = 0) {
  const auto bytes = leaf.page.bytes();
  const std::int32_t size = leaf.page.size();
  leaf.entry_length = page_field(bytes, btree_page::entry_length);
  leaf.fill = page_field(bytes, btree_page::fill);
  if (record_length > 0 && leaf.entry_length != record_length) return err::corrupt;
  if (leaf.compressed) {
    leaf.count = page_field(bytes, btree_page::record_count_offset(size));
    return leaf.entry_length >= key_length && leaf.entry_length >= 1 &&
                   compressed_page_ok(size, leaf.count, leaf.fill)
               ? 0
               : err::corrupt;
  }
  return fixed_page_ok(size, key_length, leaf.entry_length, leaf.fill) ? 0 : err::corrupt;
}

// Copies (or expands) the record at the leaf's position: `bytes` bytes to `out`. 0 or -42.
std::int32_t copy_record(const Leaf& leaf, std::int32_t method, std::uint8_t* out, std::int32_t bytes) {
  const auto page = leaf.page.bytes();
  if (!leaf.compressed) {
    const std::int32_t n = std::clamp(bytes, 0, leaf.entry_length);
    std::memcpy(out, page.data() + leaf.position, static_cast<std::size_t>(n));
    return 0;
  }
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (!compressed_record_bounds(page, leaf.count, leaf.fill, leaf.position, start, end)) return err::corrupt;
  const std::int32_t wanted = std::clamp(bytes, 0, max_record_bytes);
  std::int32_t length = wanted;
  lrzun1_c(out, 0, &length, page.data(), start, end - start, method);
  // Every record of the table expands to its record length: one that ends sooner is
  // damaged, and the bytes behind it would be another record's.
  const bool short_record = length < std::min(wanted, leaf.entry_length);
  return length == tavik::compress_corrupt_length || short_record ? err::corrupt : 0;
}

// The span of the record at the leaf's position (compressed: its stored bytes). Empty
// when its slot is damaged.
std::span<const std::uint8_t> record_span(const Leaf& leaf) {
  const auto page = leaf.page.bytes();
  if (!leaf.compressed) {
    return page.subspan(static_cast<std::size_t>(leaf.position), static_cast<std::size_t>(leaf.entry_length));
  }
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (!compressed_record_bounds(page, leaf.count, leaf.fill, leaf.position, start, end)) return {};
  return page.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// How a descent treats the key.
enum class Seek {
  at_or_after,  // stay on an equal key (dkfet1 mode 1)
  equal,        // stay on an equal key; none: not found (mode 2)
  after,        // step past an equal key (modes 0, -1, 3, -2)
  at_or_before, // dkfep1 mode 1
  before,       // dkfep1 other modes
};

bool backward(Seek s) { return s == Seek::at_or_before || s == Seek::before; }

// One full descent from the root with the key in `key` (key_length bytes). On 0 the
// leaf holds the data page with the position set. `restart` keys and modes change the
// key area when the key lies beyond a leaf.
std::int32_t descend(std::int32_t* block, const Table& t, Page& root, std::uint8_t* key, std::int32_t key_length,
                     Seek seek, bool first_entry_check, Leaf& leaf, std::int32_t function) {
  const std::int32_t k = t.key_length;
  // Keys copied out of index pages before they are released (read_table bounds k).
  std::array<std::uint8_t, max_record_bytes> parent_key;
  std::array<std::uint8_t, max_record_bytes> previous_key;
  // An equal-key fetch with the whole key finds at most one record (keys are unique), in
  // the leaf below the entry: a prefetch from there would ask for that leaf, which the
  // descent holds at once anyway, and for leaves after it that this fetch never reads. An
  // equal-key fetch never restarts, so this holds for the whole descent.
  const bool one_record = seek == Seek::equal && key_length >= k;
  for (std::int32_t restarts = 0; restarts < max_restarts; ++restarts) {
    bool have_parent = false;
    bool have_previous = false;
    std::array<std::int32_t, search_block::words> search{};
    search[request::databank] = t.databank;
    search[search_block::key_length] = key_length;
    search[search_block::compression] = t.method;
    Page index[2];
    Page* above = &root;
    std::int32_t child = t.root_page;
    std::int32_t next_seek = -1;  // set when the descent restarts
    for (std::int32_t level = 1; level <= t.height; ++level) {
      const bool at_leaf = level == t.height;
      const std::int32_t bytes = at_leaf ? t.data_bytes : t.index_bytes;
      if (!child_id_ok(child, above->id())) {
        // The root named by the directory record, or a child naming its own index page,
        // the header or a bitmap page: a page held twice would stop the process.
        const std::int32_t code = level == 1 ? err::corrupt : err::corrupt_index_page;
        log_error(function, code, level == 1 ? above->id() : child, t.databank);
        return code;
      }
      Page& current = at_leaf ? leaf.page : index[level % 2];
      if (const std::int32_t r = current.get(t.databank, child, bytes, get_mode::read); r != 0) {
        block[fetch_block::mode] = r;
        return r;
      }
      above->release();
      above = &current;
      search[request::page_id] = child;
      search[search_block::page_bytes] = bytes;
      const bool compressed = at_leaf && t.method != 0;
      const std::uint8_t* page = current.bytes().data();
      std::int32_t found = 0;
      bool positioned = false;
      if (at_leaf && first_entry_check) {
        found = compressed ? dkffv0_c(search.data(), key, page, t.description)
                           : dkffd0_c(search.data(), key, page, t.description);
        positioned = found >= 0;
        if (found == search_bad_page) found = 0;
      }
      if (!positioned) {
        found = compressed ? dkfnv0_c(search.data(), key, page, t.description)
                           : dkfnd0_c(search.data(), key, page, t.description);
      }
      const std::int32_t e = search[search_block::entry_length];
      if (found >= 0 && !at_leaf && e != btree_page::index_entry_length(k)) found = search_bad_page;
      if (found < 0) {
        const std::int32_t code = search_failure_code(found, at_leaf);
        log_error(function, code, child, t.databank);
        return code;
      }
      std::int32_t position = search[search_block::position];
      const std::int32_t fill = search[search_block::fill];
      const bool equal = found > 0;
      if (!at_leaf) {
        if (!backward(seek) && equal && seek == Seek::after) position += e;
        if (position >= fill && backward(seek)) position = fill - e;  // only a damaged high key gets here
        // The entry before the chosen one bounds the subtree below (and is where a
        // backward descent restarts); the first entry keeps the bound from above.
        if (position > btree_page::empty_fill) {
          std::memcpy(previous_key.data(), page + position - e, static_cast<std::size_t>(k));
          have_previous = true;
        }
        if (position >= fill) {
          // The key is above every entry: above this subtree, or above the whole tree.
          if (level == 1 || !have_parent || seek == Seek::equal) return fetch_not_found;
          std::memcpy(key, parent_key.data(), static_cast<std::size_t>(k));
          next_seek = 1;
          break;
        }
        if (level == t.height - 1 && block[fetch_block::prefetch] != 0 && !one_record) {
          search[search_block::position] = position;
          dkpfb1_c(block, search.data(), current.buffer(), backward(seek) ? 0 : 1);
        }
        std::memcpy(parent_key.data(), page + position, static_cast<std::size_t>(k));
        have_parent = true;
        child = page_field(current.bytes(), static_cast<std::size_t>(position + k));
        continue;
      }
      leaf.compressed = compressed;
      if (const std::int32_t r = load_leaf(leaf, k, t.record_length); r != 0) {
        log_error(function, r, child, t.databank);
        return r;
      }
      const std::uint8_t* bound = have_parent ? parent_key.data() : nullptr;
      if (const std::int32_t r = guard_data_page({function, t.databank, child, current.bytes(), bound, k,
                                                  t.record_length, t.method, t.description});
          r != 0) {
        return r;
      }
      // Two comparisons a descent: the leaf holds the range of the entry that led to it.
      if (!leaf_keys_in_range(current.bytes(), k, t.method, t.description,
                              have_previous ? previous_key.data() : nullptr,
                              have_parent ? parent_key.data() : nullptr)) {
        log_error(function, err::corrupt, child, t.databank);
        return err::corrupt;
      }
      leaf.position = position;
      if (seek == Seek::equal && !equal) return fetch_not_found;
      if (seek == Seek::after && equal) leaf.step(1);
      if (seek == Seek::before || (seek == Seek::at_or_before && !equal)) leaf.step(-1);
      if (leaf.inside()) return 0;
      if (backward(seek)) {
        if (!have_previous) return fetch_not_found;
        std::memcpy(key, previous_key.data(), static_cast<std::size_t>(k));
        next_seek = 2;
        break;
      }
      if (seek == Seek::equal || t.height == 1 || !have_parent) return fetch_not_found;
      std::memcpy(key, parent_key.data(), static_cast<std::size_t>(k));
      next_seek = 1;
      break;
    }
    if (next_seek < 0) return fetch_not_found;
    // Start again from the root, now after the upper bound of the leaf (forward) or at
    // or before the key before it (backward).
    leaf.page.release();
    seek = next_seek == 1 ? Seek::after : Seek::at_or_before;
    key_length = k;
    first_entry_check = false;
    if (const std::int32_t r = hold_directory(t.entry, get_mode::read, root); r != 0) return r;
  }
  log_error(function, err::corrupt, t.root_page, t.databank);
  return err::corrupt;
}

// The fetch block's outputs for a position.
void set_position(std::int32_t* block, const Leaf& leaf, const Table& t) {
  block[fetch_block::page_id] = leaf.page.id();
  block[fetch_block::position] = leaf.position;
  block[fetch_block::change_count] = leaf.page.change_count();
  block[fetch_block::data_page_bytes] = t.data_bytes;
}

// How the record a continuing scan delivers stands to the one it delivered last (in the
// key area when the call starts): never back. A leaf whose keys are out of order (damage
// no page check sees) would otherwise send the next descent back to where the scan has
// been, round for ever. A step on the same page compares the bytes the key area holds
// of the key; where they hold the whole key, a step that comes through a descent must
// also move past it (the descents' keys then rise, so the scan ends).
enum class Step { any, forward, backward };

// True when key `now` goes back from key `last` over n bytes (or stays on it, when
// `strict`).
bool goes_back(const std::uint8_t* last, const std::uint8_t* now, std::int32_t n, Step step, bool strict,
               std::int32_t description) {
  std::int32_t order = 0;
  if (description != 0) {
    order = dkccr0_c(now, 0, last, 0, n, description);
  } else {
    // A byte loop: the keys of a scan are short, and a library call per record costs more.
    for (std::int32_t i = 0; i < n && order == 0; ++i) order = static_cast<std::int32_t>(now[i]) - last[i];
  }
  const std::int32_t along = step == Step::forward ? order : -order;
  return along < 0 || (along == 0 && strict);
}

// The key a continuing call starts from, kept while a descent (which restarts with
// index keys in the key area) or the record's copy overwrite the key area.
class LastKey {
 public:
  LastKey(const std::int32_t* block, Step step) : step_(step) {
    if (step == Step::any) return;
    n_ = std::clamp(std::min(block[fetch_block::key_length], block[fetch_block::record_bytes]), 0,
                    max_record_bytes);
    if (static_cast<std::size_t>(n_) > short_.size()) long_.resize(static_cast<std::size_t>(n_));
    std::memcpy(bytes(), block_bytes(const_cast<std::int32_t*>(block), fetch_block::key),
                static_cast<std::size_t>(n_));
  }
  LastKey(const LastKey&) = delete;
  LastKey& operator=(const LastKey&) = delete;

  // True when the record now in the key area goes back from the key (or stays on it,
  // where the bytes compared hold the table's whole key of `key_length` bytes; 0 when
  // the key length is not at hand).
  bool went_back(const std::int32_t* block, std::int32_t key_length, std::int32_t description) const {
    if (n_ == 0) return false;
    const std::uint8_t* now = block_bytes(const_cast<std::int32_t*>(block), fetch_block::key);
    return goes_back(bytes(), now, n_, step_, key_length > 0 && n_ >= key_length, description);
  }

 private:
  std::uint8_t* bytes() { return long_.empty() ? short_.data() : long_.data(); }
  const std::uint8_t* bytes() const { return long_.empty() ? short_.data() : long_.data(); }

  Step step_;
  std::int32_t n_ = 0;
  std::array<std::uint8_t, 256> short_;  // the usual short keys stay on the stack
  std::vector<std::uint8_t> long_;
};

// Copies the record at the leaf out into the key area; the fetch result.
std::int32_t deliver(std::int32_t* block, const Leaf& leaf, const Table& t, std::int32_t function) {
  if (const std::int32_t r = copy_record(leaf, t.method, block_bytes(block, fetch_block::key),
                                         block[fetch_block::record_bytes]);
      r != 0) {
    log_error(function, r, leaf.page.id(), t.databank);
    return r;
  }
  set_position(block, leaf, t);
  return 0;
}

// Delivers a continuing call's record, checked against the key the call started from;
// `key_length` is the table's, 0 when not at hand.
std::int32_t deliver_step(std::int32_t* block, const Leaf& leaf, const Table& t, std::int32_t function,
                          const LastKey& last, std::int32_t key_length) {
  if (const std::int32_t r = deliver(block, leaf, t, function); r != 0) return r;
  if (!last.went_back(block, key_length, t.description)) return 0;
  log_error(function, err::corrupt, leaf.page.id(), t.databank);
  return err::corrupt;
}

// The slow path shared by dkfet1, dkfep1 and dkfet0: a full descent; on 0 the leaf is
// positioned and held. `seen`, when given, takes the epoch and the table's change count
// as they stood before the descent (RememberedPosition).
std::int32_t full_descent(std::int32_t* block, Seek seek, bool first_entry_check, Table& t, Leaf& leaf,
                          std::int32_t function, RememberedPosition* seen = nullptr) {
  const std::int32_t entry = block[fetch_block::entry];
  if (!valid_table_handle(entry, block[fetch_block::check])) return err::invalid_table_id;
  if (seen != nullptr) seen->epoch = table_shape_epoch.load(std::memory_order_acquire);
  Page root;
  if (const std::int32_t r = read_table(entry, t, root, function); r != 0) return r;
  if (seen != nullptr) seen->changes = table_change_count(t.entry).load(std::memory_order_acquire);
  block[fetch_block::data_page_bytes] = t.data_bytes;
  if (t.height == 0) return fetch_not_found;
  const std::int32_t key_length = std::clamp(block[fetch_block::key_length], 0, t.key_length);
  return descend(block, t, root, block_bytes(block, fetch_block::key), key_length, seek, first_entry_check, leaf,
                 function);
}

// The remembered position of a continuing scan is plausible for the page size.
bool position_plausible(std::int32_t position, std::int32_t page_bytes, bool compressed) {
  return compressed ? position >= 1 && position <= page_bytes / min_slot_bytes
                    : position >= btree_page::empty_fill && position <= page_bytes;
}

// A fixed leaf's entries rise in key order (non-strictly, so that a sound page never
// fails): 0, or -42 logged. Checked once per load or change of the page, as the mark
// beside its buffer records; each entry is compared whole with the one before, which
// orders as its key does (keys are unique and lead the entry).
std::int32_t check_leaf_order(const Leaf& leaf, const Table& t, std::int32_t function) {
  std::atomic<std::int32_t>& mark = buffer_mark(leaf.page.buffer());
  const std::int32_t changes = leaf.page.change_count();
  if (mark.load(std::memory_order_relaxed) == changes) return 0;
  const std::uint8_t* page = leaf.page.bytes().data();
  const std::int32_t e = leaf.entry_length;
  const auto bytes = static_cast<std::size_t>(e);
  for (std::int32_t at = btree_page::empty_fill + e; at + e <= leaf.fill; at += e) {
    const std::uint8_t* last = page + at - e;
    const std::uint8_t* now = page + at;
    const std::int32_t order =
        t.description != 0 ? dkccr0_c(now, 0, last, 0, e, t.description) : std::memcmp(now, last, bytes);
    if (order < 0) {
      log_error(function, err::corrupt, leaf.page.id(), t.databank);
      return err::corrupt;
    }
  }
  mark.store(changes, std::memory_order_relaxed);
  return 0;
}

// The fast path of a continuing call: 0 delivered, 4 take the slow path (nothing
// delivered), or an error.
std::int32_t same_page_step(std::int32_t* block, std::int32_t mode, bool forward, std::int32_t function) {
  const std::int32_t entry = block[fetch_block::entry];
  Table t;
  t.entry = read_copy(entry);
  t.databank = te(t.entry, table_entry::databank);
  t.method = te(t.entry, table_entry::compression);
  t.description = te(t.entry, table_entry::key_description);
  t.data_bytes = block[fetch_block::data_page_bytes];
  const bool compressed = t.method != 0;
  if (mode == 0 && !position_plausible(block[fetch_block::position], t.data_bytes, compressed)) {
    return err::bad_parameter;
  }
  if (block[fetch_block::page_id] <= 0 || !page_size_ok(t.data_bytes)) return fetch_not_found;
  Leaf leaf;
  leaf.compressed = compressed;
  if (leaf.page.get(t.databank, block[fetch_block::page_id], t.data_bytes, get_mode::read_if_held) != 0 ||
      !leaf.page.held() || leaf.page.change_count() != block[fetch_block::change_count]) {
    return fetch_not_found;
  }
  // The page's key length: the table's, from its open-table entry's directory record, is
  // not at hand here; the page check needs only e >= 1.
  if (load_leaf(leaf, 1) != 0) return fetch_not_found;
  if (mode == 0) {
    leaf.position = block[fetch_block::position];
    leaf.step(forward ? 1 : -1);
  } else {
    std::array<std::int32_t, search_block::words> search{};
    search[search_block::page_bytes] = t.data_bytes;
    search[search_block::key_length] = block[fetch_block::key_length];
    search[search_block::compression] = t.method;
    const std::uint8_t* key = block_bytes(block, fetch_block::key);
    const std::uint8_t* page = leaf.page.bytes().data();
    const std::int32_t found = compressed ? dkfnv0_c(search.data(), key, page, t.description)
                                          : dkfnd0_c(search.data(), key, page, t.description);
    if (found < 0) return fetch_not_found;  // the slow path reports the page
    leaf.position = search[search_block::position];
    if (forward && found > 0 && mode == fetch_mode::after) leaf.step(1);
    if (!forward) leaf.step(-1);
  }
  if (!leaf.inside()) return fetch_not_found;
  const Step step = forward ? Step::forward : Step::backward;
  const std::int32_t before = leaf.position + (forward ? -leaf.entry_length : leaf.entry_length);
  if (mode == 0 && !compressed && before >= btree_page::empty_fill &&
      before + leaf.entry_length <= leaf.fill) {
    // The record delivered last is the entry beside this one on the unchanged page, so
    // the page's own order (checked once per load or change) keeps the step from going
    // back: no key is copied or compared per record.
    if (const std::int32_t r = check_leaf_order(leaf, t, function); r != 0) return r;
    return deliver(block, leaf, t, function);
  }
  const LastKey last(block, step);
  return deliver_step(block, leaf, t, function, last, 0);
}

// Answer of fetch_in_remembered_leaf when the fetch must descend from the root.
constexpr std::int32_t descend_from_root = std::numeric_limits<std::int32_t>::min();

// An equal-key fetch of the whole key made in the leaf where this thread's last equal-key
// fetch of the table found its record (RememberedPosition), without the descent: a grouped
// query looks up one group's key after another in its small grouping table, and a join
// fetches rows that often share a leaf. Taken while table_shape_epoch and the table's change
// count stand where that fetch read them before its descent, both read again with the leaf
// held: no change of the tree began since, and one that began before went down ahead of
// that descent and was done with the leaf before the descent reached it, so the leaf still
// holds every record of the key range it held then; its pages leave the tree only through a
// change or what moves the epoch. The leaf is taken only while the pool still has it (a
// page freed meanwhile is never read back). A key found there is the record; a key between
// the leaf's first and last keys that is not there is in no other leaf either. Anything
// else (another page, a damaged one, a key outside the leaf) descends as before, which
// also reports the damage. A short key outside the leaf's first and last keys, kept with
// the finding, descends without the leaf being asked for (a point query's next key).
std::int32_t fetch_in_remembered_leaf(std::int32_t* block) {
  Table t;
  t.entry = read_copy(block[fetch_block::entry]);
  RememberedPosition* seen = remembered_position(t.entry);
  if (seen == nullptr || block[fetch_block::key_length] < seen->key_length ||
      seen->epoch != table_shape_epoch.load(std::memory_order_acquire) ||
      seen->changes != table_change_count(t.entry).load(std::memory_order_acquire)) {
    return descend_from_root;
  }
  t.databank = te(t.entry, table_entry::databank);
  t.key_length = seen->key_length;
  t.record_length = seen->record_length;
  t.data_bytes = seen->data_page_bytes;
  t.method = te(t.entry, table_entry::compression);
  t.description = te(t.entry, table_entry::key_description);
  if (t.method != 0) return descend_from_root;
  const std::uint8_t* key = block_bytes(block, fetch_block::key);
  if (seen->bounded) {
    // Plain keys, the usual case, compared in line.
    const std::int32_t* description = t.description != 0 ? key_description_words(t.description) : nullptr;
    const auto order = [&](const std::uint8_t* bound) {
      return description == nullptr ? compare_plain_keys(key, bound, t.key_length)
                                    : compare_keys(key, bound, t.key_length, description);
    };
    if (order(seen->first_key.data()) < 0 || order(seen->last_key.data()) > 0) return descend_from_root;
  }
  Leaf leaf;
  if (leaf.page.get(t.databank, seen->page_id, t.data_bytes, get_mode::read_if_held) != 0 ||
      !leaf.page.held() || seen->epoch != table_shape_epoch.load(std::memory_order_acquire) ||
      seen->changes != table_change_count(t.entry).load(std::memory_order_acquire) ||
      load_leaf(leaf, t.key_length, t.record_length) != 0) {
    return descend_from_root;
  }
  std::array<std::int32_t, search_block::words> search{};
  search[search_block::page_bytes] = t.data_bytes;
  search[search_block::key_length] = t.key_length;
  const std::int32_t found =
      find_in_cached_fixed_page(search.data(), key, leaf.page.bytes().data(), t.description);
  const std::int32_t position = search[search_block::position];
  if (found < 0 || position < btree_page::empty_fill || position > leaf.fill) return descend_from_root;
  block[fetch_block::data_page_bytes] = t.data_bytes;
  if (found == 0) {
    const bool inside = position > btree_page::empty_fill && position < leaf.fill;
    return inside ? fetch_not_found : descend_from_root;
  }
  leaf.position = position;
  if (const std::int32_t r = deliver(block, leaf, t, fn::dkfet1); r != 0) return r;
  seen->position = position;
  return 0;
}

Seek forward_seek(std::int32_t mode) {
  switch (mode) {
    case fetch_mode::at_or_after: return Seek::at_or_after;
    case fetch_mode::equal: return Seek::equal;
    default: return Seek::after;
  }
}

std::int32_t fetch_forward(std::int32_t* block) {
  const std::int32_t mode = block[fetch_block::mode];
  if (!valid_table_handle(block[fetch_block::entry], block[fetch_block::check])) return err::invalid_table_id;
  const bool after = mode == fetch_mode::next || mode == fetch_mode::after;
  const bool continuing = after || mode == fetch_mode::at_or_after_near;
  if (continuing) {
    const std::int32_t r = same_page_step(block, mode, true, fn::dkfet1);
    if (r != fetch_not_found) return r;
  }
  const bool equal = mode == fetch_mode::equal;
  if (equal) {
    const std::int32_t r = fetch_in_remembered_leaf(block);
    if (r != descend_from_root) return r;
  }
  const LastKey last(block, continuing ? Step::forward : Step::any);
  Table t;
  Leaf leaf;
  // An equal-key fetch is often followed by an update of the record it found.
  RememberedPosition seen;
  const std::int32_t r = full_descent(block, forward_seek(mode), mode == fetch_mode::next, t, leaf,
                                      fn::dkfet1, equal ? &seen : nullptr);
  if (r != 0) return r;
  const std::int32_t delivered = deliver_step(block, leaf, t, fn::dkfet1, last, after ? t.key_length : 0);
  if (delivered == 0 && equal && t.method == 0) {
    seen.entry = t.entry;
    seen.page_id = leaf.page.id();
    seen.position = leaf.position;
    seen.data_page_bytes = t.data_bytes;
    seen.key_length = t.key_length;
    seen.record_length = t.record_length;
    seen.bounded = t.key_length <= RememberedPosition::bound_bytes;
    if (seen.bounded) {
      const std::uint8_t* page = leaf.page.bytes().data();
      const auto k = static_cast<std::size_t>(t.key_length);
      std::memcpy(seen.first_key.data(), page + btree_page::first_entry, k);
      std::memcpy(seen.last_key.data(), page + (leaf.fill - leaf.entry_length), k);
    }
    remember_position(seen);
  }
  return delivered;
}

std::int32_t fetch_backward(std::int32_t* block) {
  const std::int32_t mode = block[fetch_block::mode];
  if (!valid_table_handle(block[fetch_block::entry], block[fetch_block::check])) return err::invalid_table_id;
  if (mode == fetch_back_mode::previous || mode == fetch_back_mode::before_near) {
    const std::int32_t r = same_page_step(block, mode, false, fn::dkfep1);
    if (r != fetch_not_found) return r;
  }
  const Seek seek = mode == fetch_back_mode::at_or_before ? Seek::at_or_before : Seek::before;
  const LastKey last(block, seek == Seek::before ? Step::backward : Step::any);
  Table t;
  Leaf leaf;
  const std::int32_t r = full_descent(block, seek, false, t, leaf, fn::dkfep1);
  return r != 0 ? r : deliver_step(block, leaf, t, fn::dkfep1, last, t.key_length);
}

}  // namespace

TAVIK_API void dkfet1(std::int32_t* block) { block[fetch_block::mode] = fetch_forward(block); }

TAVIK_API void dkfep1(std::int32_t* block) { block[fetch_block::mode] = fetch_backward(block); }

TAVIK_API void dkfet0(std::int32_t* block, std::int32_t* out) {
  *out = 0;
  Table t;
  Leaf leaf;
  const std::int32_t mode = block[fetch_block::mode];
  const std::int32_t r = full_descent(block, forward_seek(mode), mode == fetch_mode::next, t, leaf, fn::dkfet0);
  block[fetch_block::mode] = r;
  if (r != 0) return;
  set_position(block, leaf, t);
  *out = leaf.page.buffer();
  leaf.page.forget();
}

TAVIK_API void dkpfb1_c(std::int32_t* fetch, std::int32_t* search, std::int32_t index_buffer, std::int32_t direction) {
  const std::int32_t data_bytes = fetch[fetch_block::data_page_bytes];
  const std::int32_t kind = fetch[fetch_block::prefetch];
  const std::int32_t n = dkcpr0_c(data_bytes, kind);
  if (n < 2) return;
  const std::int32_t e = search[search_block::entry_length];
  const std::int32_t position = search[search_block::position];
  const std::int32_t fill = search[search_block::fill];
  const std::int32_t page_bytes = search[search_block::page_bytes];
  if (e <= btree_page::child_bytes || !fixed_page_ok(page_bytes, e - btree_page::child_bytes, e, fill)) return;
  if (fetch[fetch_block::mode] == fetch_mode::next) {
    const std::int32_t q = (position - btree_page::empty_fill) / e;
    const bool go = kind == 1 || (kind == 2 && q % 5 == 4) || (kind == 3 && q % 11 == 10) ||
                    (kind == 4 && (direction != 0 ? position == btree_page::empty_fill : position == fill - e));
    if (!go) return;
  }
  const std::span<const std::uint8_t> page{reinterpret_cast<const std::uint8_t*>(&kw(index_buffer)),
                                           static_cast<std::size_t>(page_bytes)};
  const std::int32_t step = direction != 0 ? e : -e;
  for (std::int32_t i = 0, at = position; i < n && at >= btree_page::empty_fill && at + e <= fill; ++i, at += step) {
    std::array<std::int32_t, request::words> request{};
    request[request::databank] = search[request::databank];
    request[request::page_id] = page_field(page, static_cast<std::size_t>(at + e - btree_page::child_bytes));
    request[request::page_bytes] = data_bytes;
    if (dkget0_c(request.data(), get_mode::prefetch) < 0) return;
  }
}

// --- Storage order ---------------------------------------------------------------------------

namespace {

// A page reached over a chain link holds keys after the record delivered last (`last`,
// from the page before): the leaf range check with that record's key as the lower bound,
// or, where the record area holds less than the key, its bytes compared. A chain that
// loops back, or links to a page of a range already passed, would deliver for ever or
// out of order. 0, or -42 logged with the page.
std::int32_t chain_step_back(const Leaf& leaf, const Table& t, const std::vector<std::uint8_t>& last) {
  const auto k = static_cast<std::size_t>(std::max(t.key_length, 0));
  bool back = false;
  if (last.size() >= k) {
    back =
        !leaf_keys_in_range(leaf.page.bytes(), t.key_length, t.method, t.description, last.data(), nullptr);
  } else {
    std::vector<std::uint8_t> first(k);
    back = copy_record(leaf, t.method, first.data(), t.key_length) != 0 ||
           goes_back(last.data(), first.data(), static_cast<std::int32_t>(last.size()), Step::forward, true,
                     t.description);
  }
  if (!back) return 0;
  log_error(fn::dkfms1, err::corrupt, leaf.page.id(), t.databank);
  return err::corrupt;
}

}  // namespace

TAVIK_API void dkfms1(std::int32_t* block) {
  const auto done = [&](std::int32_t code) { block[storage_block::result] = code; };
  const std::int32_t entry = block[storage_block::entry];
  if (!valid_table_handle(entry, block[storage_block::check])) return done(err::invalid_table_id);
  if (block[storage_block::first_page] == 0) return done(fetch_not_found);
  const std::int32_t read_from = read_copy(entry);
  const std::int32_t databank = te(read_from, table_entry::databank);
  const std::int32_t method = te(read_from, table_entry::compression);
  const std::int32_t page_bytes = block[storage_block::data_page_bytes];
  if (!page_size_ok(page_bytes)) return done(err::bad_parameter);
  Leaf leaf;
  leaf.compressed = method != 0;
  const std::int32_t start = leaf.compressed ? 1 : btree_page::empty_fill;
  std::int32_t current = block[storage_block::page_id];
  bool advance = current != 0;
  if (advance) {
    if (!position_plausible(block[storage_block::position], page_bytes, leaf.compressed)) {
      return done(err::bad_parameter);
    }
    leaf.position = block[storage_block::position];
  } else {
    current = block[storage_block::first_page];
    leaf.position = start;
  }
  std::int32_t allowance = dkcpr0_c(page_bytes, 1);
  std::optional<Table> table;
  for (std::int32_t pages = 0; current != 0; ++pages) {
    if (pages >= max_restarts) {
      log_error(fn::dkfms1, err::corrupt, current, databank);
      return done(err::corrupt);
    }
    // The table's figures for the check of a page reached over a link, read before the
    // page is held (a link naming the directory page must not hold it twice).
    const bool crossing = current != block[storage_block::page_id] && block[storage_block::page_id] != 0;
    if (crossing && !table) {
      Page root;
      if (const std::int32_t r = read_table(entry, table.emplace(), root, fn::dkfms1); r != 0) return done(r);
    }
    if (const std::int32_t r = leaf.page.get(databank, current, page_bytes, get_mode::read); r != 0) return done(r);
    if (const std::int32_t r = load_leaf(leaf, 1); r != 0) {
      log_error(fn::dkfms1, r, current, databank);
      return done(r);
    }
    const std::int32_t next = leaf.page.field(btree_page::next_page);
    if (allowance > 0 && next != 0) {
      std::array<std::int32_t, request::words> request{};
      request[request::databank] = databank;
      request[request::page_id] = next;
      request[request::page_bytes] = page_bytes;
      dkget0_c(request.data(), get_mode::prefetch);
      --allowance;
    }
    if (advance) {
      leaf.step(1);
      advance = false;
    }
    if (leaf.inside()) {
      if (crossing) {
        const std::uint8_t* record = block_bytes(block, storage_block::record);
        const std::vector<std::uint8_t> last(
            record, record + std::clamp(block[storage_block::record_bytes], 0, max_record_bytes));
        if (const std::int32_t r = chain_step_back(leaf, *table, last); r != 0) return done(r);
      }
      if (const std::int32_t r = copy_record(leaf, method, block_bytes(block, storage_block::record),
                                             block[storage_block::record_bytes]);
          r != 0) {
        log_error(fn::dkfms1, r, current, databank);
        return done(r);
      }
      block[storage_block::page_id] = current;
      block[storage_block::position] = leaf.position;
      return done(0);
    }
    leaf.page.release();
    if (next == current) {
      log_error(fn::dkfms1, err::corrupt, current, databank);
      return done(err::corrupt);
    }
    current = next;
    if (allowance <= 0) allowance = dkcpr0_c(page_bytes, 1);
    leaf.position = start;
  }
  done(fetch_not_found);
}

// --- Existence check ---------------------------------------------------------------------------

namespace {

std::int32_t check_exists(std::int32_t* block) {
  const std::int32_t mode = block[check_block::mode];
  const std::int32_t entry = block[check_block::entry];
  if (!valid_table_handle(entry, block[check_block::check])) return err::invalid_table_id;
  const bool compressed = te(read_copy(entry), table_entry::compression) != 0;
  const std::int32_t compare_length = block[check_block::compare_length];
  if (mode == check_mode::same_record && compressed && compare_length > max_record_bytes) {
    return err::record_length_invalid;
  }
  // A fetch block around the check block's record: the descent reads its key there.
  Table t;
  Page root;
  if (const std::int32_t r = read_table(entry, t, root, fn::dkchk1); r != 0) return r;
  const bool absent_is_zero = mode != check_mode::same_record;
  if (t.height == 0) return absent_is_zero ? 0 : fetch_not_found;
  std::vector<std::uint8_t> key(block_bytes(block, check_block::record),
                                block_bytes(block, check_block::record) + t.key_length);
  std::array<std::int32_t, fetch_block::key> scratch{};
  Leaf leaf;
  const Seek seek = mode == check_mode::same_prefix ? Seek::at_or_after : Seek::equal;
  const std::int32_t r = descend(scratch.data(), t, root, key.data(), t.key_length, seek, false, leaf, fn::dkchk1);
  if (r < 0) return r;
  const std::uint8_t* record = block_bytes(block, check_block::record);
  // A compressed record that does not expand as far as the comparison reaches is damaged.
  const auto compare_stored = [&](std::int32_t length, std::int32_t& order) {
    order = tavik::compare_compressed(record_span(leaf), {record, static_cast<std::size_t>(std::max(length, 0))},
                                      t.method);
    if (order != tavik::compress_corrupt_order) return 0;
    log_error(fn::dkchk1, err::corrupt, leaf.page.id(), t.databank);
    return err::corrupt;
  };
  if (mode == check_mode::same_prefix) {
    if (r != 0) return 0;
    const std::int32_t n = block[check_block::prefix_length];
    std::int32_t order = 0;
    if (leaf.compressed) {
      if (const std::int32_t bad = compare_stored(n, order); bad != 0) return bad;
    } else {
      order = std::memcmp(record_span(leaf).data(), record,
                          static_cast<std::size_t>(std::clamp(n, 0, leaf.entry_length)));
    }
    return order == 0 ? fetch_not_found : 0;
  }
  if (mode != check_mode::same_record) return r == 0 ? fetch_not_found : 0;
  if (r != 0) return fetch_not_found;
  const auto stored = record_span(leaf);
  if (leaf.compressed) {
    std::int32_t order = 0;
    if (const std::int32_t bad = compare_stored(compare_length, order); bad != 0) return bad;
    return order == 0 ? 0 : fetch_not_found;
  }
  const auto k = static_cast<std::size_t>(t.key_length);
  return std::memcmp(stored.data() + k, record + k, stored.size() - k) == 0 ? 0 : fetch_not_found;
}

}  // namespace

TAVIK_API void dkchk1(std::int32_t* block) { block[check_block::mode] = check_exists(block); }

// --- Generated keys ------------------------------------------------------------------------------

namespace {

// The last record of a table (its key area all 0xFF): 0 with its key in `key`, 4 for an
// empty table, or an error.
std::int32_t last_key(std::int32_t entry, std::int32_t key_length, std::vector<std::uint8_t>& key) {
  const std::int32_t k = std::clamp(key_length, 0, max_record_bytes);
  std::vector<std::int32_t> block(static_cast<std::size_t>(fetch_block::key + (k + 3) / 4 + 1));
  block[fetch_block::mode] = fetch_back_mode::at_or_before;
  block[fetch_block::entry] = entry;
  block[fetch_block::check] = te(entry, table_entry::key);
  block[fetch_block::key_length] = k;
  block[fetch_block::record_bytes] = k;
  std::memset(block_bytes(block.data(), fetch_block::key), 0xFF, static_cast<std::size_t>(k));
  dkfep1(block.data());
  if (block[fetch_block::mode] == 0) {
    const std::uint8_t* p = block_bytes(block.data(), fetch_block::key);
    key.assign(p, p + k);
  }
  return block[fetch_block::mode];
}

// v + 1 into `next`; false when v is the largest word.
bool successor(std::int32_t v, std::int32_t& next) {
  if (v == std::numeric_limits<std::int32_t>::max()) return false;
  next = v + 1;
  return true;
}

std::int32_t generate_key(std::int32_t* block) {
  const std::int32_t entry = block[fetch_block::entry];
  if (!valid_table_handle(entry, block[fetch_block::check])) return err::invalid_table_id;
  if (te(entry, table_entry::generated_base) == 0) {
    Table t;
    {
      Page root;
      if (const std::int32_t r = read_table(entry, t, root, fn::dkggk1); r != 0) return r;
    }
    std::vector<std::uint8_t> key;
    const std::int32_t own = last_key(entry, t.key_length, key);
    if (own < 0) return own;
    std::int32_t base = generated_first;
    std::int32_t counter = 0;
    if (block[fetch_block::key_kind] != key_kind_two_words) {
      if (own == 0) {
        if (key.size() < generated_number_bytes) return err::no_unique_value;
        std::array<std::uint8_t, generated_digits> text{};
        const std::array<std::int32_t, 3> descriptor{0, generated_digits, 0};
        std::int32_t status = 0;
        mdrccx_c(&status, text.data(), 0, generated_digits, -2, key.data(), descriptor.data());
        if (status != 0) return err::no_unique_value;
        std::int32_t value = 0;
        mdrcic_c(&value, text.data(), 0, generated_prefix, &status);
        if (status != 0 || !successor(value, base)) return err::no_unique_value;
      }
    } else {
      std::int32_t values = 0;
      {
        MultiUserHold lock(area::table_hash_semaphore);
        values = find_open_table(kw(area::logdb_entry), generated_values_table);
      }
      if (values == 0) return err::invalid_table_id;
      std::vector<std::uint8_t> logged;
      const std::int32_t other = last_key(values, generated_values_key, logged);
      if (other < 0) return other;
      // The keys are weighed by their first 8 bytes, the table's alone by its first word.
      if (own == 0 && key.size() < (other == 0 ? generated_compare_bytes : sizeof(std::int32_t))) {
        return err::no_unique_value;
      }
      const bool own_ahead =
          own == 0 && (other != 0 || std::memcmp(key.data(), logged.data(), generated_compare_bytes) >= 0);
      if (own_ahead) {
        if (!successor(big_endian_word(key.data()), base)) return err::no_unique_value;
      } else if (other == 0) {
        base = big_endian_word(logged.data());
        if (!successor(big_endian_word(logged.data() + 4), counter)) return err::no_unique_value;
      }
    }
    MultiUserHold lock(area::table_hash_semaphore);
    if (te(entry, table_entry::generated_base) == 0) {
      te(entry, table_entry::generated_base) = base;
      te(entry, table_entry::generated_counter) = counter;
    }
  }
  MultiUserHold lock(area::table_hash_semaphore);
  std::int32_t& counter = te(entry, table_entry::generated_counter);
  std::int32_t next = 0;
  if (!successor(counter, next)) return err::no_unique_value;
  block[fetch_block::generated_base] = te(entry, table_entry::generated_base);
  block[fetch_block::generated_counter] = counter;
  counter = next;
  return 0;
}

}  // namespace

TAVIK_API void dkggk1(std::int32_t* block) { block[fetch_block::mode] = generate_key(block); }

// --- Table status -----------------------------------------------------------------------------

namespace {

// The key description of a table that is not open, loaded for the checks of its data
// page (the first leaf's range, and the page check while the databank's data pages are
// unchecked), and freed with the object.
class TemporaryKeyDescription {
 public:
  TemporaryKeyDescription(std::int32_t databank, std::int32_t table_id, std::int32_t collation,
                          bool range_check) {
    if (collation != 0 && (range_check || data_pages_unchecked(databank))) {
      dkltc0_c(&record_, databank, table_id, collation);
    }
  }
  ~TemporaryKeyDescription() {
    if (record_ > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &record_, 0);
  }
  TemporaryKeyDescription(const TemporaryKeyDescription&) = delete;
  TemporaryKeyDescription& operator=(const TemporaryKeyDescription&) = delete;
  std::int32_t record() const { return record_; }

 private:
  std::int32_t record_ = 0;
};

// Records of the first leaf of a compressed tree (its single page for height 1). The
// leaf's range is checked where its keys' order is known (`ordered`: plain bytes, or
// the key description at hand).
std::int32_t first_leaf_count(const Table& t, std::int32_t& root_entries, bool ordered) {
  std::int32_t page_id = t.root_page;
  std::array<std::uint8_t, max_record_bytes> bound{};
  for (std::int32_t level = 1; level <= t.height; ++level) {
    const bool at_leaf = level == t.height;
    Page page;
    if (const std::int32_t r = page.get(t.databank, page_id, at_leaf ? t.data_bytes : t.index_bytes, get_mode::read);
        r != 0) {
      return r;
    }
    const std::int32_t e = page.field(btree_page::entry_length);
    const std::int32_t fill = page.field(btree_page::fill);
    if (at_leaf) {
      const std::int32_t n = page.field(btree_page::record_count_offset(page.size()));
      if (!compressed_page_ok(page.size(), n, fill)) return err::corrupt;
      if (const std::int32_t r = guard_data_page({fn::dkgts1, t.databank, page_id, page.bytes(),
                                                  level > 1 ? bound.data() : nullptr, t.key_length,
                                                  t.record_length, t.method, t.description});
          r != 0) {
        return r;
      }
      // The first leaf holds keys up to the first entry above it; a sound leaf of another
      // range would give another leaf's count.
      if (ordered && level > 1 &&
          !leaf_keys_in_range(page.bytes(), t.key_length, t.method, t.description, nullptr, bound.data())) {
        return err::corrupt;
      }
      if (level == 1) root_entries = n;
      return n;
    }
    if (e != btree_page::index_entry_length(t.key_length) || !fixed_page_ok(page.size(), t.key_length, e, fill) ||
        fill == btree_page::empty_fill) {
      return err::corrupt_index_page;
    }
    if (level == 1) root_entries = (fill - btree_page::empty_fill) / e;
    std::memcpy(bound.data(), page.bytes().data() + btree_page::first_entry,
                static_cast<std::size_t>(t.key_length));
    page_id = page.field(btree_page::first_entry + static_cast<std::size_t>(t.key_length));
  }
  return 0;
}

std::int32_t table_status(std::int32_t* block) {
  const std::int32_t table_id = block[status_block::table_id];
  const std::int32_t databank = databank_by_id(block[status_block::databank_id]);
  std::int32_t entry = 0;
  if (databank != 0) {
    MultiUserHold lock(area::table_hash_semaphore);
    entry = find_open_table(databank, table_id);
  }
  Table t;
  bool own_compressed = false;
  if (entry != 0) {
    {
      Page root;
      if (const std::int32_t r = read_table(entry, t, root, fn::dkgts1); r != 0) return r;
    }
    own_compressed = t.method != 0;
    const std::int32_t replacement = te(entry, table_entry::replacement);
    if (t.height == 0 && replacement > 0) {
      Page root;
      if (const std::int32_t r = read_table(replacement, t, root, fn::dkgts1); r != 0) return r;
    }
  }
  std::int32_t collation = 0;
  if (entry == 0) {
    if (databank == 0) return err::invalid_databank_id;
    Page root;
    std::int32_t word = 0;
    const std::int32_t wanted = block[status_block::type];
    const std::int32_t found = walk_directory(databank, header_page_id, get_mode::read, root,
                                              [&](const Page& p, std::int32_t w) {
                                                word = w;
                                                return record_field(p, w, tdr::table_id) == table_id &&
                                                       record_field(p, w, tdr::type_digit) % 10 == wanted;
                                              });
    if (found < 0) return found;
    if (found == 0) return err::root_entry_missing;
    t.databank = databank;
    t.root_page = record_field(root, word, tdr::root_page);
    t.height = record_field(root, word, tdr::height);
    t.key_length = record_field(root, word, tdr::key_length);
    t.record_length = record_field(root, word, tdr::record_length);
    t.index_bytes = record_field(root, word, tdr::index_page_bytes);
    t.data_bytes = record_field(root, word, tdr::data_page_bytes);
    t.method = record_field(root, word, tdr::compression);
    collation = record_field(root, word, tdr::collation);
    own_compressed = t.method != 0;
    block[status_block::type] = record_field(root, word, tdr::type_digit);
    if (!directory_shape_ok(t)) {
      log_error(fn::dkgts1, err::corrupt_root_page, root.id(), databank);
      return err::corrupt_root_page;
    }
  }
  // Loaded once the root page is released: loading reads the key-description table.
  std::optional<TemporaryKeyDescription> temporary;
  if (entry == 0 && (t.height == 1 || t.method != 0)) {
    temporary.emplace(databank, table_id, collation, t.method != 0 && t.height > 1);
    t.description = temporary->record();
  }
  if (entry != 0) block[status_block::type] = te(t.entry, table_entry::type_digit);
  if (t.method != 0) block[status_block::type] += 10;
  block[status_block::key_length] = t.key_length;
  block[status_block::record_length] = t.record_length;
  block[status_block::index_page_bytes] = t.index_bytes;
  block[status_block::data_page_bytes] = t.data_bytes;
  block[status_block::compression] = t.method;
  block[status_block::height] = t.height;
  block[status_block::root_entries] = 0;
  if (t.height == 0) return 0;
  if (t.method == 0) {
    Page page;
    const std::int32_t bytes = t.height == 1 ? t.data_bytes : t.index_bytes;
    if (const std::int32_t r = page.get(t.databank, t.root_page, bytes, get_mode::read); r != 0) return r;
    const std::int32_t e = page.field(btree_page::entry_length);
    const std::int32_t fill = page.field(btree_page::fill);
    if (!fixed_page_ok(bytes, 0, e, fill)) {
      log_error(fn::dkgts1, err::corrupt, t.root_page, t.databank);
      return err::corrupt;
    }
    if (t.height == 1) {
      if (const std::int32_t r = guard_data_page({fn::dkgts1, t.databank, t.root_page, page.bytes(), nullptr,
                                                  t.key_length, t.record_length, 0, t.description});
          r != 0) {
        return r;
      }
    }
    block[status_block::root_entries] = (fill - btree_page::empty_fill) / e;
    return 0;
  }
  std::int32_t root_entries = 0;
  const std::int32_t count = first_leaf_count(t, root_entries, collation == 0 || t.description != 0);
  if (count < 0) {
    // The guard has reported its page already.
    if (count != err::corrupt_data_page) log_error(fn::dkgts1, count, t.root_page, t.databank);
    return count;
  }
  block[status_block::root_entries] = root_entries;
  if (!own_compressed) return 0;
  return std::max(count, 0);
}

}  // namespace

TAVIK_API void dkgts1(std::int32_t* block) { block[status_block::result] = table_status(block); }

std::int32_t tavik::kernel::stored_key_length(std::int32_t entry, std::int32_t function) {
  Table t;
  Page root;
  if (const std::int32_t r = read_table(entry, t, root, function); r != 0) return r;
  return t.key_length;
}
