// Building the index levels over a leaf chain (dkbin1, see bulk_load.h): one pass along
// the leaves, each level's page being filled to within two entries of its end, then the
// high key on the right edge of every level and the new root and height in the table's
// directory record.
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "kernel/dkpags/page_alloc.h"
#include "runtime/files/compress.h"

namespace tavik::kernel {
namespace {

using table_detail::Page;
using table_detail::te;
using Request = std::array<std::int32_t, request::words>;

void log_error(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, kind, &value, databank);
}

std::uint8_t* buffer_bytes(std::int32_t buffer) { return reinterpret_cast<std::uint8_t*>(&kw(buffer)); }

// The levels above the leaves while they are built: the page being filled at each
// level (index 0 just above the leaves) and every page allocated, for a failure.
class Levels {
 public:
  Levels(std::int32_t databank, std::int32_t page_bytes, std::int32_t key_length, std::int32_t key_description)
      : databank_(databank), page_bytes_(page_bytes), key_length_(key_length), key_description_(key_description) {}
  ~Levels() { release_all(); }
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;

  // Adds the entry (key, child) at `level`, closing a full page first.
  std::int32_t add(std::size_t level, const std::uint8_t* key, std::int32_t child) {
    if (level == levels_.size()) levels_.push_back({});
    const std::int32_t e = btree_page::index_entry_length(key_length_);
    if (levels_[level].buffer > 0 && fill(level) > page_bytes_ - 2 * e) {
      if (const std::int32_t r = close(level); r != 0) return r;
    }
    if (levels_[level].buffer == 0) {
      Request rq{};
      rq[request::databank] = databank_;
      rq[request::page_bytes] = page_bytes_;
      const std::int32_t b = dkhld0_c(rq.data(), allocate_with_buffer);
      if (b < 0) return b;
      allocated_.push_back(rq[request::page_id]);
      levels_[level] = {b, rq[request::page_id]};
      ++levels_[level].pages;
      set(level, btree_page::entry_length, e);
      set(level, btree_page::fill, btree_page::empty_fill);
      set(level, btree_page::next_page, 0);
    }
    const std::int32_t at = fill(level);
    std::uint8_t* page = buffer_bytes(levels_[level].buffer);
    std::memcpy(page + at, key, static_cast<std::size_t>(key_length_));
    set_page_field(std::span(page, static_cast<std::size_t>(page_bytes_)), static_cast<std::size_t>(at + key_length_),
                   child);
    set(level, btree_page::fill, at + e);
    return 0;
  }

  // Gives the right edge of every level the high key and closes the levels bottom up;
  // the root page id and the number of index levels.
  std::int32_t finish(std::int32_t& root, std::int32_t& index_levels) {
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      std::uint8_t* page = buffer_bytes(levels_[level].buffer);
      const std::int32_t last = fill(level) - btree_page::index_entry_length(key_length_);
      dkigr0_c(key_fill_high, key_description_, page, last, 0, key_length_);
      if (level + 1 == levels_.size() && levels_[level].pages == 1) {
        root = levels_[level].id;
        index_levels = static_cast<std::int32_t>(levels_.size());
        release(level);
        return 0;
      }
      if (const std::int32_t r = close(level); r != 0) return r;
    }
    return err::internal_inconsistency;
  }

  const std::vector<std::int32_t>& allocated() const { return allocated_; }

  // Gives up the pages still being filled: a page is freed only once nobody holds it.
  void release_all() {
    for (Level& l : levels_) {
      if (l.buffer > 0) dkput0_c(put_mode::change_release, l.buffer);
      l.buffer = 0;
    }
  }

 private:
  struct Level {
    std::int32_t buffer = 0;
    std::int32_t id = 0;
    std::int32_t pages = 0;
  };

  std::int32_t fill(std::size_t level) const {
    return page_field(std::span(buffer_bytes(levels_[level].buffer), static_cast<std::size_t>(page_bytes_)),
                      btree_page::fill);
  }
  void set(std::size_t level, std::size_t offset, std::int32_t value) {
    set_page_field(std::span(buffer_bytes(levels_[level].buffer), static_cast<std::size_t>(page_bytes_)), offset,
                   value);
  }
  void release(std::size_t level) {
    dkbsb0_c(fill(level), levels_[level].buffer);
    dkput0_c(put_mode::changed, levels_[level].buffer);
    levels_[level].buffer = 0;
  }
  // Closes the page of `level`; its last key and id go up one level.
  std::int32_t close(std::size_t level) {
    const std::int32_t e = btree_page::index_entry_length(key_length_);
    std::vector<std::uint8_t> key(static_cast<std::size_t>(key_length_));
    std::memcpy(key.data(), buffer_bytes(levels_[level].buffer) + fill(level) - e, key.size());
    const std::int32_t id = levels_[level].id;
    const std::int32_t pages = levels_[level].pages;
    release(level);
    levels_[level] = {0, 0, pages};
    return add(level + 1, key.data(), id);
  }

  std::int32_t databank_;
  std::int32_t page_bytes_;
  std::int32_t key_length_;
  std::int32_t key_description_;
  std::vector<Level> levels_;
  std::vector<std::int32_t> allocated_;
};

// After a failed build: the upper pages and then the leaf chain go.
void free_all(std::int32_t databank, Levels& levels, std::int32_t index_bytes, std::int32_t first_leaf,
              std::int32_t data_bytes, std::int32_t table_id) {
  levels.release_all();
  std::int32_t r = 0;
  for (const std::int32_t id : levels.allocated()) {
    if (r == 0) r = free_page_id(databank, id, index_bytes);
  }
  Page page;
  for (std::int32_t id = first_leaf; r == 0 && id != 0;) {
    r = page.get(databank, id, data_bytes, get_mode::change);
    if (r != 0) break;
    id = page.field(btree_page::next_page);
    page.release(put_mode::change_release);
    r = free_page_id(databank, page.id(), data_bytes);
  }
  if (r != 0) {
    log_error(fn::dkbin1, r, report_error, table_id, databank);
    kw(databank + dbce::check_pending) = 1;
  }
}

// The key of a leaf's last record (its first k bytes; on a compressed leaf, expanded
// from the record of its last slot): false for a leaf without records or whose figures
// lie outside it.
bool last_key(std::span<const std::uint8_t> leaf, std::int32_t method, std::int32_t k, std::int32_t length,
              std::vector<std::uint8_t>& key) {
  const auto page_bytes = static_cast<std::int32_t>(leaf.size());
  const std::int32_t fill = page_field(leaf, btree_page::fill);
  if (method == 0) {
    if (!fixed_page_ok(page_bytes, k, length, fill) || fill == btree_page::empty_fill) return false;
    key.assign(leaf.begin() + fill - length, leaf.begin() + fill - length + k);
    return true;
  }
  const std::int32_t n = page_field(leaf, btree_page::record_count_offset(page_bytes));
  std::int32_t start = 0;
  std::int32_t end = 0;
  if (!compressed_page_ok(page_bytes, n, fill) || n == 0 || !compressed_record_bounds(leaf, n, fill, n, start, end)) {
    return false;
  }
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(length));
  std::int32_t produced = length;
  lrzun1_c(plain.data(), 0, &produced, leaf.data(), start, end - start, method);
  if (produced != length) return false;
  key.assign(plain.begin(), plain.begin() + k);
  return true;
}

std::int32_t build(std::int32_t* block) {
  const std::int32_t entry = block[load_block::entry];
  if (!valid_table_handle(entry, block[load_block::check])) {
    log_error(fn::dkbin1, err::invalid_table_id, report_caller_only, block[load_block::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t mode = block[load_block::mode];
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t k = block[load_block::key_length];
  const std::int32_t length = block[load_block::record_length];
  const std::int32_t data_bytes = block[load_block::page_bytes];
  const std::int32_t key_description = te(entry, table_entry::key_description);
  const std::int32_t method = te(entry, table_entry::compression);
  const std::int32_t word = te(entry, table_entry::directory_word);
  std::int32_t index_bytes = block[load_block::index_page_bytes];
  if (mode != build_mode::all_fields) {
    Page root;
    if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
    index_bytes = table_detail::record_field(root, word, tdr::index_page_bytes);
  }
  if (dkbsv0_c(fn::dkbin1, index_bytes) != 0) return err::block_size_unsupported;
  if (k < 1 || k > length || !fixed_page_ok(index_bytes, k, btree_page::index_entry_length(k),
                                            btree_page::empty_fill + 3 * btree_page::index_entry_length(k))) {
    return err::bad_parameter;
  }
  const std::int32_t first = block[load_block::page];
  const std::int32_t prefetch = dkcpr0_c(data_bytes, 5);
  Levels levels(databank, index_bytes, k, key_description);
  std::int32_t root_id = first;
  std::int32_t height = 1;
  // A failure after the walk began gives back the pages built so far and the chain.
  const auto fail = [&](std::int32_t code) {
    free_all(databank, levels, index_bytes, first, data_bytes, block[load_block::check]);
    block[load_block::page] = 0;
    return code;
  };
  {
    Page leaf;
    bool single = true;
    for (std::int32_t id = first; id != 0;) {
      if (const std::int32_t r = leaf.get(databank, id, data_bytes, get_mode::change); r != 0) {
        return fail(r);
      }
      const std::int32_t next = leaf.field(btree_page::next_page);
      std::vector<std::uint8_t> key;
      if (leaf.field(btree_page::entry_length) != length || !last_key(leaf.bytes(), method, k, length, key)) {
        log_error(fn::dkbin1, err::corrupt_data_page, report_error, id, databank);
        leaf.release(put_mode::change_release);
        // A damaged page's link is not followed: the chain stays for the verification.
        free_all(databank, levels, index_bytes, 0, data_bytes, block[load_block::check]);
        log_error(fn::dkbin1, err::corrupt_data_page, report_error, block[load_block::check], databank);
        kw(databank + dbce::check_pending) = 1;
        block[load_block::page] = 0;
        return err::corrupt_data_page;
      }
      if (next != 0 && prefetch > 0) {
        Request rq{};
        rq[request::databank] = databank;
        rq[request::page_id] = next;
        rq[request::page_bytes] = data_bytes;
        dkget0_c(rq.data(), get_mode::prefetch);
      }
      if (single && next == 0) break;  // a chain of one leaf is the whole tree
      single = false;
      leaf.release(put_mode::change_release);
      if (const std::int32_t r = levels.add(0, key.data(), id); r != 0) return fail(r);
      id = next;
    }
    if (!single) {
      std::int32_t index_levels = 0;
      if (const std::int32_t r = levels.finish(root_id, index_levels); r != 0) return fail(r);
      height = index_levels + 1;
    }
  }
  const bool work = table_detail::dbce_word(databank, dbce::kind) == table_detail::kind_work;
  if (!work) {
    Request flush{};
    flush[request::databank] = databank;
    if (const std::int32_t r = dkpag0_c(flush.data(), flush_mode::databank); r != 0) return fail(r);
  }
  // Until the directory record names the new tree, a failure gives its pages back.
  Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::change, root); r != 0) return fail(r);
  table_detail::set_record_field(root, word, tdr::root_page, root_id);
  table_detail::set_record_field(root, word, tdr::height, height);
  if (mode == build_mode::all_fields) {
    table_detail::set_record_field(root, word, tdr::type_digit, te(entry, table_entry::type_digit));
    table_detail::set_record_field(root, word, tdr::compression, te(entry, table_entry::compression));
    table_detail::set_record_field(root, word, tdr::key_length, k);
    table_detail::set_record_field(root, word, tdr::record_length, length);
    table_detail::set_record_field(root, word, tdr::data_page_bytes, data_bytes);
    table_detail::set_record_field(root, word, tdr::index_page_bytes, index_bytes);
  }
  if (work) {
    root.release(put_mode::changed_quiet);
    return 0;
  }
  if (const std::int32_t r = root.write(write_mode::through); r < 0) {
    log_error(fn::dkbin1, err::root_io_undefined, report_error, root.id(), databank);
    return err::root_io_undefined;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkbin1(std::int32_t* block) { block[load_block::mode] = build(block); }
