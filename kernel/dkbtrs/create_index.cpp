// Index creation and rebuild (dkcrx1, dkrcx1, see index_build.h): the index table is
// created (or found), every record of the base table is read in key order, its index
// record formed from the key parts and bulk-loaded; the merged leaf chain gets its index
// levels. A rebuild builds the new tree beside the old one and drops the old one only
// once the new one is recorded, so a rebuild that fails leaves the index as it was.
//
// Both recognise a write set applied again: an index that already has its root page (a
// rebuild: with the lengths the write set names) is left alone at restart. The mode is
// taken from block word 0 before anything else, so no status written on the way (a
// collation lookup's) can make a replay look like an ordinary application or back.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkbtrs/tree_load.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/files/compress_format.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::kernel {
namespace {

using table_detail::te;
namespace cx = create_index_block;
namespace rx = rebuild_index_block;

void log_error(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, report_error, &value, databank);
}
// A block or key description that does not fit is the write set's fault, not the
// databank's: it is logged without naming the databank, which would disable it.
void log_refusal(std::int32_t function, std::int32_t code, std::int32_t value) {
  dkerr0_c(function, code, report_error, &value, 0);
}

// A rebuilt index table is created with this status digit; the kind that rebuilds it
// compressed.
constexpr std::int32_t status_rebuilt = 4;
constexpr std::int32_t compressed_rebuild_kind = 12;

// Where the two blocks differ.
struct Layout {
  std::int32_t function;
  std::int32_t part_count;
  std::int32_t parts_at;
  std::int32_t types_at;
  std::int32_t type_words;
  std::int32_t words;
  bool rebuild;
};
constexpr Layout create_layout{fn::dkcrx1,     cx::part_count, cx::parts_at, cx::types_at,
                               cx::type_words, cx::words,      false};
constexpr Layout rebuild_layout{fn::dkrcx1,     rx::part_count, rx::parts_at, rx::types_at,
                                rx::type_words, rx::words,      true};

struct Part {
  std::int32_t offset = 0;
  std::int32_t length = 0;
  bool descending = false;
};

struct IndexDefinition {
  std::vector<Part> parts;
  const std::int32_t* types = nullptr;  // the type description list, or none
};

// The key parts (and the type description's place): 0 or -43. Every part must lie in
// the base record, and the parts must make up the index record exactly.
std::int32_t read_definition(const std::int32_t* block, const Layout& l, IndexDefinition& def) {
  std::int32_t count = block[l.part_count];
  const std::int32_t* list = block + l.part_count + 1;
  if (count == 0) {
    // A type-description distance of 0 means the list comes without one: the index keeps
    // the plain byte order (an upgrade's rebuild lays out its keys that way).
    const std::int32_t parts_at = block[l.parts_at] + l.part_count;
    const std::int32_t types_at = block[l.types_at] + l.part_count;
    const bool typed = block[l.types_at] != 0;
    if (parts_at < l.words || (typed && types_at < l.words)) return err::bad_parameter;
    count = block[parts_at];
    list = block + parts_at + 1;
    if (typed) def.types = block + types_at;
  }
  const std::int32_t base_length = block[cx::base_record_length];
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < count && count <= max_record_bytes; ++i) {
    const std::int32_t* t = list + i * key_part::words;
    const Part p{t[key_part::offset], t[key_part::length], t[key_part::order] == key_part::descending};
    if (p.offset < 0 || p.length < 1 || p.length > base_length || p.offset > base_length - p.length) {
      return err::bad_parameter;
    }
    sum += p.length;
    def.parts.push_back(p);
  }
  const std::int32_t length = block[cx::record_length];
  const std::int32_t key = block[cx::key_length];
  if (count < 1 || sum != length || length > max_record_bytes || key < 1 || key > length)
    return err::bad_parameter;
  return 0;
}

// The type description: announced words, segments, widths: 0 or -43; then the collations
// of its character segments. A collation that is not found stops a create with -43 and
// a rebuild with the lookup's status, so that no index is ever rebuilt empty for want of
// a collation (every search through it would find nothing).
std::int32_t check_types(const std::int32_t* block, const Layout& l, const std::int32_t* types) {
  const std::int32_t count = types[key_desc::segment_count];
  const std::int32_t announced = block[l.type_words];
  // Checked as its rows will be stored after the build, which then cannot fail on it.
  if (count < 1 || count > max_record_bytes || key_desc::record_words(count) > announced ||
      table_detail::stored_description_width(types) != block[cx::key_length]) {
    log_refusal(l.function, err::bad_parameter, count);
    return err::bad_parameter;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t* s = types + key_desc::segment_word(i);
    const std::int32_t kind = std::abs(s[key_desc::kind]);
    const std::int32_t id = s[key_desc::collation_id];
    if (kind == key_desc::kind_bytes || id < key_desc::first_collation_id) continue;
    std::int32_t index = 0;
    if (const std::int32_t r = table_detail::find_collation(id, index); r != 0) {
      log_refusal(l.function, err::collation_not_found, id);
      return l.rebuild ? r : err::bad_parameter;
    }
  }
  return 0;
}

// The index table stays open while the build runs; closed at the end.
class IndexTable {
 public:
  ~IndexTable() {
    if (entry_ == 0) return;
    std::array<std::int32_t, close_block::words> c{};
    c[close_block::entry] = entry_;
    c[close_block::check] = check_;
    dkclt1(c.data());
  }
  std::int32_t create(const std::int32_t* block, std::int32_t databank_id, std::int32_t status,
                      std::int32_t compression, std::int32_t data_bytes, std::int32_t index_bytes) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = block[cx::create_mode];
    c[create_block::databank_id] = databank_id;
    c[create_block::type_status] = block[cx::kind] * 10 + status;
    c[create_block::table_id] = block[cx::table_id];
    c[create_block::key_length] = block[cx::key_length];
    c[create_block::record_length] = block[cx::record_length];
    c[create_block::compression] = compression;
    c[create_block::data_page_bytes] = data_bytes;
    c[create_block::index_page_bytes] = index_bytes;
    dkcrt1(c.data());
    if (c[create_block::mode] != 0) return c[create_block::mode];
    entry_ = c[create_block::entry];
    check_ = block[cx::table_id];
    return 0;
  }
  std::int32_t entry() const { return entry_; }
  std::int32_t check() const { return check_; }

 private:
  std::int32_t entry_ = 0;
  std::int32_t check_ = 0;
};

// Stores the type description as the index's key-description rows and raises its
// collation value, once the tree built under it is recorded: 0 or the first error.
std::int32_t store_types(std::int32_t entry, std::int32_t check, std::int32_t key_length,
                         const std::int32_t* types) {
  const std::int32_t collation = types[key_desc::collation_value];
  if (const std::int32_t r = tree_load::store_key_rows(entry, check, key_length, types, collation); r != 0) {
    return r;
  }
  std::array<std::int32_t, collation_block::collation + 1> b{};
  b[collation_block::mode] = change_mode::synchronous;
  b[collation_block::entry] = entry;
  b[collation_block::check] = check;
  b[collation_block::collation] = collation;
  dkscv1(b.data());
  return b[collation_block::mode];
}

// What a build changes in the index's open-table entry before its tree is recorded (the
// compression and the key description the new tree is sorted under): put back when the
// build fails, so the old tree is read as before.
class EntryState {
 public:
  explicit EntryState(std::int32_t entry)
      : entry_(entry),
        compression_(te(entry, table_entry::compression)),
        description_(te(entry, table_entry::key_description)) {
    te(entry, table_entry::key_description) = 0;
  }
  ~EntryState() {
    if (kept_) return;
    table_detail::free_key_description(entry_);
    te(entry_, table_entry::compression) = compression_;
    te(entry_, table_entry::key_description) = description_;
  }
  EntryState(const EntryState&) = delete;
  EntryState& operator=(const EntryState&) = delete;
  // The new state stays; the old description goes.
  void keep() {
    kept_ = true;
    if (description_ > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &description_, 0);
  }

 private:
  std::int32_t entry_;
  std::int32_t compression_;
  std::int32_t description_;
  bool kept_ = false;
};

// Writes the figures of an index left without records into its directory record.
std::int32_t record_empty_index(std::int32_t entry, const std::int32_t* block, std::int32_t data_bytes,
                                std::int32_t index_bytes) {
  table_detail::Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::change, root); r != 0) return r;
  const std::int32_t word = te(entry, table_entry::directory_word);
  table_detail::set_record_field(root, word, tdr::root_page, 0);
  table_detail::set_record_field(root, word, tdr::height, 0);
  table_detail::set_record_field(root, word, tdr::type_digit, te(entry, table_entry::type_digit));
  table_detail::set_record_field(root, word, tdr::compression, te(entry, table_entry::compression));
  table_detail::set_record_field(root, word, tdr::key_length, block[cx::key_length]);
  table_detail::set_record_field(root, word, tdr::record_length, block[cx::record_length]);
  table_detail::set_record_field(root, word, tdr::data_page_bytes, data_bytes);
  table_detail::set_record_field(root, word, tdr::index_page_bytes, index_bytes);
  if (root.write(write_mode::through) < 0) {
    log_error(fn::dkrcx1, err::root_io_undefined, root.id(), te(entry, table_entry::databank));
    return err::root_io_undefined;
  }
  return 0;
}

std::int32_t build_index(std::int32_t* block, const Layout& l) {
  const std::int32_t mode = block[cx::mode];
  block[cx::duplicates] = 0;
  const std::int32_t base = block[cx::entry];
  if (!valid_table_handle(base, block[cx::check])) {
    log_error(l.function, err::invalid_table_id, block[cx::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t databank = te(base, table_entry::databank);
  const std::int32_t kind = block[cx::kind];
  const bool kind_ok =
      l.rebuild ? kind > 0 && kind % 10 == 2 : kind == 1 || kind == 2 || kind == 11 || kind == 12;
  if (!kind_ok) {
    log_refusal(l.function, err::invalid_function_code, kind);
    return err::invalid_function_code;
  }
  IndexDefinition def;
  if (read_definition(block, l, def) != 0) {
    log_refusal(l.function, err::bad_parameter, block[cx::record_length]);
    return err::bad_parameter;
  }
  if (def.types != nullptr) {
    if (const std::int32_t r = check_types(block, l, def.types); r != 0) return r;
  }
  tree_load::Tree base_tree;
  if (const std::int32_t r = tree_load::read_tree(base, base_tree); r != 0) return r;
  if (base_tree.record_length != block[cx::base_record_length]) {
    // The base table changed after the write set was made.
    if (mode == replay_mode) return 0;
    log_error(l.function, err::record_length_invalid, base_tree.record_length, databank);
    return err::record_length_invalid;
  }
  std::int32_t data_bytes = 0;
  std::int32_t index_bytes = 0;
  std::int32_t compression = block[cx::compression];
  if (l.rebuild) {
    data_bytes = block[rx::data_page_bytes];
    index_bytes = block[rx::index_page_bytes];
    if (const std::int32_t r = tree_load::page_sizes(l.function, block[cx::record_length],
                                                     block[cx::key_length], data_bytes, index_bytes);
        r != 0)
      return r;
    compression = kind == compressed_rebuild_kind ? compress_format::method_lzm : 0;
  }
  IndexTable index;
  if (const std::int32_t r =
          index.create(block, table_detail::dbce_word(databank, dbce::id),
                       l.rebuild ? status_rebuilt : tdr::status_normal, compression, data_bytes, index_bytes);
      r != 0) {
    log_error(l.function, r, block[cx::table_id], databank);
    return r;
  }
  const std::int32_t entry = index.entry();
  tree_load::Tree old;
  if (const std::int32_t r = tree_load::read_tree(entry, old); r != 0) return r;
  const auto rebuilt = [&] {
    return (old.record_length == block[cx::record_length] && old.key_length == block[cx::key_length]) ||
           (old.record_length == block[rx::other_record_length] &&
            old.key_length == block[rx::other_key_length]);
  };
  if (mode == replay_mode && old.root != 0 && (!l.rebuild || rebuilt())) return 0;
  if (l.rebuild) {
    // The replaced entry goes back under the semaphore that guards taking entries (the
    // hash area's own is taken inside it).
    MultiUserHold entries(area::table_entry_semaphore);
    tree_load::release_replacement(entry);
  }
  // A create starts from no description; a rebuild replaces the index's own.
  EntryState state(entry);
  te(entry, table_entry::compression) = compression;
  if (def.types != nullptr) {
    if (const std::int32_t r = tree_load::attach_types(entry, index.check(), def.types); r != 0) {
      log_refusal(l.function, r, block[cx::table_id]);
      return r;
    }
  }

  tree_load::Load load(entry, index.check(), block[cx::key_length], block[cx::record_length], data_bytes);
  tree_load::KeyOrderReader reader(base, block[cx::check], block[cx::base_key_length],
                                   base_tree.record_length);
  for (;;) {
    const std::uint8_t* row = nullptr;
    const std::int32_t r = reader.next(row);
    if (r == fetch_not_found) break;
    if (r != 0) return r;
    std::uint8_t* out = load.record();
    for (const Part& p : def.parts) {
      for (std::int32_t i = 0; i < p.length; ++i) {
        const std::uint8_t b = row[p.offset + i];
        out[i] = p.descending ? static_cast<std::uint8_t>(b ^ 0xFF) : b;
      }
      out += p.length;
    }
    if (const std::int32_t a = load.add(); a != 0) return a;
  }
  if (load.loaded()) {
    std::int32_t duplicates = 0;
    const std::int32_t r =
        load.finish(l.rebuild ? build_mode::all_fields : build_mode::root_only, index_bytes, duplicates);
    block[cx::duplicates] = duplicates;
    if (r != 0) {
      log_error(l.function, r, block[cx::table_id], databank);
      return r;
    }
  } else if (l.rebuild) {
    if (const std::int32_t r = record_empty_index(entry, block, data_bytes, index_bytes); r != 0) return r;
  }
  state.keep();
  // The tree the index had before (a create applied again has one too) is no longer named:
  // it goes whatever happens to the rows below.
  if (l.rebuild || load.loaded()) tree_load::drop_tree(l.function, databank, old, block[cx::table_id]);
  if (def.types != nullptr) {
    if (const std::int32_t r = store_types(entry, index.check(), block[cx::key_length], def.types); r != 0) {
      log_error(l.function, r, block[cx::table_id], databank);
      return r;
    }
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkcrx1(std::int32_t* block) {
  block[create_index_block::mode] = build_index(block, create_layout);
}

TAVIK_API void dkrcx1(std::int32_t* block) {
  block[create_index_block::mode] = build_index(block, rebuild_layout);
}
