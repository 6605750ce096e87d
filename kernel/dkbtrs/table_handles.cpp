// Tables and table handles: open-table entries (one per copy of a table on a databank
// and its shadows, chained through next_copy, the first hashed by table id), opening
// and closing, creating a directory record, marking a table dropped, freeing a tree,
// changing type and status, and the directory walk.
//
// Open tables are found by databank and table id together (find_open_table): the hash
// key stays the table id, which is the handle's check word, and entries of another
// databank with the same id are passed over. In the multi-user build the lookups and
// changes of entries run under the open-table area's semaphore; page work runs outside
// it (page release records are taken under the same semaphore).
#include <algorithm>
#include <cstdlib>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkpags/page_alloc.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/files/compress_format.h"
#include "runtime/pool/sql_pool.h"

using namespace tavik::kernel;
using namespace tavik::kernel::table_detail;

namespace tavik::kernel {

std::int32_t find_open_table(std::int32_t databank, std::int32_t table_id) {
  const std::int32_t h = kw(area::table_hash);
  const std::int32_t buckets = kw(h + hash::bucket_count);
  if (buckets < 1 || table_id == 0) return 0;
  for (std::int32_t e = kw(h + hash::first_bucket + std::abs(table_id % buckets)); e > 0;
       e = kw(e + table_entry::link)) {
    if (kw(e + table_entry::key) == table_id && kw(e + table_entry::databank) == databank) return e;
  }
  return 0;
}

std::int32_t directory_record_word(std::int32_t buffer, std::int32_t entry) {
  return buffer + kw(entry + table_entry::directory_word);
}

}  // namespace tavik::kernel

namespace {

constexpr std::int32_t type_sequential = 5;

void log_error(std::int32_t function, std::int32_t code, std::int32_t kind, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, kind, &value, databank);
}

std::int32_t table_hash() { return kw(area::table_hash); }

}  // namespace

namespace tavik::kernel::table_detail {

void free_key_description(std::int32_t entry) {
  std::int32_t record = te(entry, table_entry::key_description);
  if (record > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &record, 0);
  te(entry, table_entry::key_description) = 0;
}

void give_back_entry(std::int32_t entry) {
  move_table_shape_epoch();
  free_key_description(entry);
  for (std::int32_t w = 0; w < table_entry::words; ++w) te(entry, w) = 0;
  MultiUserHold lock(area::table_hash_semaphore);
  dkhmp0_c(table_hash(), entry);
}

}  // namespace tavik::kernel::table_detail

namespace {

void give_back_chain(std::int32_t first) {
  for (std::int32_t e = first; e > 0;) {
    const std::int32_t next = te(e, table_entry::next_copy);
    give_back_entry(e);
    e = next;
  }
}

// Takes open-table entries for the databank and, unless `single`, each of its shadows:
// the first of the chain, or 0 when the area is exhausted (nothing kept).
std::int32_t take_entries(std::int32_t databank, std::int32_t key, bool single) {
  std::int32_t first = 0;
  std::int32_t last = 0;
  for (std::int32_t d = databank; d > 0; d = single ? 0 : dbce_word(d, dbce::next_copy)) {
    std::int32_t e = 0;
    {
      MultiUserHold lock(area::table_hash_semaphore);
      e = dkhma0_c(table_hash());
    }
    if (e <= 0) {
      give_back_chain(first);
      return 0;
    }
    for (std::int32_t w = 0; w < table_entry::words; ++w) te(e, w) = 0;
    te(e, table_entry::key) = key;
    te(e, table_entry::access_mode) = table_entry::unused_mode;
    te(e, table_entry::databank) = d;
    te(e, table_entry::root_page) = table_entry::root_not_found;
    if (last > 0) {
      te(last, table_entry::next_copy) = e;
    } else {
      first = e;
    }
    last = e;
  }
  return first;
}

// The key description of a table with a collation value, loaded for its open-table
// entry: 0 when it cannot be built or its segments reach past the table's key, whose
// comparisons would then read past the keys.
std::int32_t load_key_description(std::int32_t databank, std::int32_t table_id, std::int32_t collation,
                                  std::int32_t key_length) {
  std::int32_t description = 0;
  dkltc0_c(&description, databank, table_id, collation);
  if (description != 0 && key_description_width(key_description_words(description)) > key_length) {
    dgspc2_c(dbdyn2, &description, 0);
    description = 0;
  }
  return description;
}

// Finds the table's directory record on the entry's databank and fills the entry from
// it; sets the lengths once for a table created without them. 0, -50, -67, -97 or a
// page error.
std::int32_t locate_table(std::int32_t entry, std::int32_t table_id, std::int32_t type, std::int32_t key_length,
                          std::int32_t record_length) {
  const std::int32_t databank = te(entry, table_entry::databank);
  Page root;
  std::int32_t word = 0;
  const std::int32_t found = walk_directory(databank, header_page_id, get_mode::read, root,
                                            [&](const Page& p, std::int32_t w) {
                                              word = w;
                                              return record_field(p, w, tdr::table_id) == table_id &&
                                                     (type < 0 || record_field(p, w, tdr::type_digit) == type);
                                            });
  if (found < 0) return found;
  if (found == 0) return err::root_entry_missing;
  // Every read of the table decodes with this method: one the coders do not know is a
  // damaged record (the open logs it as an error of the copy).
  if (!known_compression(record_field(root, word, tdr::compression))) return err::corrupt_root_page;
  // A tree whose root is the directory page, the header or a bitmap page is damaged: a
  // descent would hold the directory page twice.
  if (record_field(root, word, tdr::type_digit) != type_sequential &&
      ((record_field(root, word, tdr::height) > 0 &&
        !child_id_ok(record_field(root, word, tdr::root_page), root.id())) ||
       !empty_mark_ok(record_field(root, word, tdr::height), record_field(root, word, tdr::root_page)))) {
    return err::corrupt;
  }
  te(entry, table_entry::root_page) = root.id();
  te(entry, table_entry::directory_word) = word;
  te(entry, table_entry::type_digit) = record_field(root, word, tdr::type_digit);
  te(entry, table_entry::compression) = record_field(root, word, tdr::compression);
  const std::int32_t collation = record_field(root, word, tdr::collation);
  std::int32_t table_key_length = record_field(root, word, tdr::key_length);
  if (te(entry, table_entry::type_digit) != type_sequential) {
    const std::int32_t k = table_key_length;
    const std::int32_t r = record_field(root, word, tdr::record_length);
    if (k == 0) {
      // A table created without sizes takes the opener's, once.
      const std::int32_t id = root.id();
      root.release();
      if (const std::int32_t g = root.get(databank, id, root_page_bytes, get_mode::change); g != 0) return g;
      set_record_field(root, word, tdr::key_length, key_length);
      set_record_field(root, word, tdr::record_length, record_length);
      table_key_length = key_length;
      if (root.write(write_mode::through) < 0) {
        log_error(fn::dkopt1, err::root_io_undefined, report_error, id, databank);
        return err::root_io_undefined;
      }
    } else if (k != key_length || r != record_length) {
      return err::record_length_invalid;
    }
  }
  root.release();
  if (collation != 0) {
    const std::int32_t description = load_key_description(databank, table_id, collation, table_key_length);
    if (description == 0) return err::collation_load;
    te(entry, table_entry::key_description) = description;
  }
  return 0;
}

// A use of an existing entry given back after a failed open.
void drop_use(std::int32_t entry) {
  if (--te(entry, table_entry::use_count) <= 0) {
    te(entry, table_entry::use_count) = 0;
    te(entry, table_entry::access_mode) = table_entry::unused_mode;
  }
}

std::int32_t reopen(std::int32_t entry, std::int32_t mode, std::int32_t key_length, std::int32_t record_length) {
  {
    MultiUserHold lock(area::table_hash_semaphore);
    // An entry nobody uses conflicts with no one.
    if (te(entry, table_entry::use_count) > 0 && te(entry, table_entry::access_mode) + mode < access_conflict_sum) {
      return open_conflict;
    }
    te(entry, table_entry::access_mode) = std::min(te(entry, table_entry::access_mode), mode);
    ++te(entry, table_entry::use_count);
  }
  const std::int32_t read_from = read_copy(entry);
  if (te(read_from, table_entry::type_digit) == type_sequential) return 0;
  Page root;
  const std::int32_t r = hold_directory(read_from, get_mode::read, root);
  if (r != 0) {
    drop_use(entry);
    return r;
  }
  const std::int32_t word = te(read_from, table_entry::directory_word);
  if (record_field(root, word, tdr::key_length) != key_length ||
      record_field(root, word, tdr::record_length) != record_length) {
    drop_use(entry);
    return err::record_length_invalid;
  }
  return 0;
}

std::int32_t open_table(std::int32_t* block) {
  const std::int32_t type = block[open_block::type];
  const std::int32_t mode = block[open_block::mode];
  const std::int32_t table_id = block[open_block::table_id];
  const std::int32_t databank =
      type == open_special ? (is_databank(block[open_block::databank_id]) ? block[open_block::databank_id] : 0)
                           : databank_by_id(block[open_block::databank_id]);
  if (databank == 0) return err::invalid_databank_id;
  if (table_id == 0) return err::bad_parameter;
  const std::int32_t key_length = block[open_block::key_length];
  const std::int32_t record_length = block[open_block::record_length];
  if (type != open_anonymous && type != open_special) {
    std::int32_t existing = 0;
    {
      MultiUserHold lock(area::table_hash_semaphore);
      existing = find_open_table(databank, table_id);
    }
    if (existing > 0) {
      const std::int32_t r = reopen(existing, mode, key_length, record_length);
      if (r == 0) block[open_block::entry] = existing;
      return r;
    }
  }
  const std::int32_t key = type == open_anonymous ? table_entry::anonymous_key : table_id;
  const std::int32_t first = take_entries(databank, key, type == open_special);
  if (first == 0) {
    return err::table_area_exhausted;
  }
  te(first, table_entry::access_mode) = mode;
  te(first, table_entry::use_count) = 1;
  const std::int32_t wanted = type == open_anonymous ? open_any_type : type;
  std::int32_t found = 0;
  for (std::int32_t e = first; e > 0; e = te(e, table_entry::next_copy)) {
    const std::int32_t d = te(e, table_entry::databank);
    if (!databank_usable(d)) continue;
    const std::int32_t r = locate_table(e, table_id, wanted, key_length, record_length);
    if (r == 0) {
      if (found == 0) found = e;
      continue;
    }
    if (r == err::root_entry_missing && dbce_word(d, dbce::kind) == kind_shadow && wanted != open_any_type) {
      log_error(fn::dkopt1, r, report_error, table_id, d);
      continue;
    }
    if (r == err::root_entry_missing || r == err::record_length_invalid || r == err::collation_load) {
      give_back_chain(first);
      return r;
    }
    // A root page that cannot be read or is of an unknown level: an error of that copy.
    log_error(fn::dkopt1, r, report_error, te(e, table_entry::root_page), d);
  }
  if (found == 0 && type == open_special) {
    // The key-description table of a copy that cannot be read yet (one being created)
    // is opened all the same: its entry gets its root page when the copy is filled.
    found = first;
    te(found, table_entry::type_digit) = key_table::type_digit;
  }
  if (found == 0) {
    const std::int32_t code = dbce_word(databank, dbce::error);
    give_back_chain(first);
    return code != 0 ? code : err::root_entry_missing;
  }
  for (std::int32_t e = first; e > 0; e = te(e, table_entry::next_copy)) {
    te(e, table_entry::type_digit) = te(found, table_entry::type_digit);
    te(e, table_entry::compression) = te(found, table_entry::compression);
  }
  {
    MultiUserHold lock(area::table_hash_semaphore);
    dkhmp0_c(table_hash(), first);
  }
  block[open_block::entry] = found;
  block[open_block::table_id] = key;
  return 0;
}

// --- Freeing a tree -------------------------------------------------------------------------

// Frees a page by id (nothing held).
std::int32_t free_page(std::int32_t* tree, std::int32_t page, std::int32_t bytes) {
  tree[request::page_id] = page;
  tree[request::page_bytes] = bytes;
  return dkfre0_c(tree, 0);
}

// Frees the LOB runs that the records of a type-6 data page name (a LOB directory or a
// transaction cache of one), before the page itself goes. A record of the log's LOB
// directory always names pages of its own; elsewhere only a record that the cache marks
// as a delete (or, when the tree block asks for it, an insert) and that was not applied.
// A run freed just before is not freed twice. 0 or the error that ends the walk.
std::int32_t free_lob_runs(std::int32_t* tree, std::int32_t page, std::int32_t& last_first_page) {
  const std::int32_t databank = tree[tree_block::databank];
  const std::int32_t bytes = tree[tree_block::data_page_bytes];
  Page data;
  if (const std::int32_t r = data.get(databank, page, bytes, get_mode::read); r != 0) return r;
  const std::int32_t length = data.field(btree_page::entry_length);
  const std::int32_t fill = data.field(btree_page::fill);
  const bool cached = tree[tree_block::key_length] == lob_drop::cache_key_bytes;
  const std::size_t shift = cached ? lob_drop::cache_shift : 0;
  const std::int32_t flag = cached ? lob_drop::cache_flag : lob_drop::directory_flag;
  if (length < static_cast<std::int32_t>(lob_directory::record_bytes + shift) ||
      !fixed_page_ok(bytes, tree[tree_block::key_length], length, fill)) {
    log_error(fn::dkdrp0, err::corrupt_data_page, report_error, page, databank);
    return err::corrupt_data_page;
  }
  const bool log_directory = databank == kw(area::logdb_entry);
  const auto record_bytes = data.bytes();
  for (std::int32_t at = btree_page::first_entry; at + length <= fill; at += length) {
    const std::uint8_t* record = record_bytes.data() + at;
    const std::int32_t operation = big_endian_word(record + lob_drop::operation);
    const bool selected = log_directory ||
                          (data.field(at + shift + lob_directory::applied_flag) == flag &&
                           (operation == lob_drop::operation_delete ||
                            (operation == lob_drop::operation_insert && tree[tree_block::free_pending_runs] != 0)));
    if (!selected) continue;
    std::array<std::int32_t, run_block::runs + lob_run::words> runs{};
    runs[run_block::run_count] = 1;
    runs[run_block::runs + lob_run::first_page] = data.field(at + shift + lob_directory::first_page);
    runs[run_block::runs + lob_run::page_bytes] = data.field(at + shift + lob_directory::page_bytes);
    runs[run_block::runs + lob_run::page_count] = data.field(at + shift + lob_directory::page_count);
    if (runs[run_block::runs + lob_run::first_page] == last_first_page) continue;
    last_first_page = runs[run_block::runs + lob_run::first_page];
    dkflo1(runs.data(), &tree[tree_block::databank_id]);
    if (runs[run_block::status] != 0) return runs[run_block::status];
  }
  return 0;
}

// Frees a data page of the tree, with the LOB runs its records name in a type-6 tree.
std::int32_t free_data_page(std::int32_t* tree, std::int32_t page, std::int32_t& last_first_page) {
  if (tree[tree_block::type_digit] == lob_directory::table_type) {
    if (const std::int32_t r = free_lob_runs(tree, page, last_first_page); r != 0) return r;
  }
  return free_page(tree, page, tree[tree_block::data_page_bytes]);
}

// The walk of dkdrp0 for a tree of height >= 2: the index pages serve as the stack, each
// losing its last entry before the walk goes down through it and keeping its parent's
// page id in its next-page word. 0 or the error that ended it.
std::int32_t free_index_levels(std::int32_t* tree) {
  const std::int32_t databank = tree[tree_block::databank];
  const std::int32_t height = tree[tree_block::height];
  const std::int32_t index_bytes = tree[tree_block::index_page_bytes];
  const std::int32_t k = tree[tree_block::key_length];
  const std::int32_t e = btree_page::index_entry_length(k);
  std::int32_t current = tree[tree_block::root_page];
  std::int32_t last_first_page = 0;  // of the LOB run freed last
  std::int32_t parent = 0;  // of the current page; read from its next-page word after a climb
  bool parent_known = true;
  std::int32_t level = 1;
  while (current != 0) {
    Page page;
    if (const std::int32_t r = page.get(databank, current, index_bytes, get_mode::change); r != 0) return r;
    const std::int32_t entry_length = page.field(btree_page::entry_length);
    const std::int32_t fill = page.field(btree_page::fill);
    if (entry_length != e || !fixed_page_ok(index_bytes, k, entry_length, fill)) {
      log_error(fn::dkdrp0, err::corrupt_index_page, report_error, current, databank);
      return err::corrupt_index_page;
    }
    if (!parent_known) parent = level == 1 ? 0 : page.field(btree_page::next_page);
    if (level == height - 1) {
      // Every child is a data page: free them from the last entry to the first.
      for (std::int32_t at = fill - e; at >= btree_page::empty_fill; at -= e) {
        const std::int32_t child = page.field(static_cast<std::size_t>(at + k));
        if (const std::int32_t r = free_data_page(tree, child, last_first_page); r != 0) return r;
      }
    } else if (fill > btree_page::empty_fill) {
      // Go down through the last entry; the page forgets it and remembers its parent.
      const std::int32_t child = page.field(static_cast<std::size_t>(fill - e + k));
      page.set_field(btree_page::fill, fill - e);
      page.set_field(btree_page::next_page, parent);
      dkbsb0_c(fill - e, page.buffer());
      page.release(put_mode::changed_quiet);
      parent = current;
      parent_known = true;
      current = child;
      ++level;
      continue;
    }
    // Every entry of the page is done: free it and go on in its parent.
    page.release(put_mode::change_release);
    if (const std::int32_t r = free_page(tree, current, index_bytes); r != 0) return r;
    if (level == 1) return 0;
    current = parent;
    parent_known = false;
    --level;
  }
  return 0;
}

}  // namespace

TAVIK_API void dkdrp0(std::int32_t* tree) {
  tree[tree_block::code] = 0;
  const std::int32_t height = tree[tree_block::height];
  std::int32_t r = 0;
  if (height == 1) {
    std::int32_t last_first_page = 0;
    r = free_data_page(tree, tree[tree_block::root_page], last_first_page);
  } else if (height >= 2) {
    r = free_index_levels(tree);
  }
  // The pages the walk did not reach stay allocated: the next open's verification of
  // the databank takes them back.
  if (r != 0 && is_databank(tree[tree_block::databank])) dbce_word(tree[tree_block::databank], dbce::check_pending) = 1;
  tree[tree_block::code] = r;
}

namespace {

// Frees the tree of the entry's table (root page id and height become 0). 0 or an error.
std::int32_t drop_tree(std::int32_t entry, std::int32_t mode, std::int32_t databank_id) {
  Page root;
  if (const std::int32_t r = hold_directory(entry, get_mode::change, root); r != 0) {
    if (mode > 0) log_error(fn::dkdrp1, r, report_error, te(entry, table_entry::root_page), te(entry, table_entry::databank));
    return r;
  }
  const std::int32_t word = te(entry, table_entry::directory_word);
  std::array<std::int32_t, tree_block::words> tree{};
  tree[tree_block::databank] = te(entry, table_entry::databank);
  tree[tree_block::height] = record_field(root, word, tdr::height);
  if (tree[tree_block::height] == 0) return 0;
  tree[tree_block::root_page] = record_field(root, word, tdr::root_page);
  tree[tree_block::key_length] = record_field(root, word, tdr::key_length);
  tree[tree_block::index_page_bytes] = record_field(root, word, tdr::index_page_bytes);
  tree[tree_block::data_page_bytes] = record_field(root, word, tdr::data_page_bytes);
  tree[tree_block::type_digit] = record_field(root, word, tdr::type_digit);
  tree[tree_block::databank_id] = databank_id;
  set_record_field(root, word, tdr::root_page, 0);
  set_record_field(root, word, tdr::height, 0);
  if (dbce_word(tree[tree_block::databank], dbce::kind) == kind_work) {
    root.release(put_mode::changed);
  } else if (root.write(write_mode::through) < 0) {
    log_error(fn::dkdrp1, err::root_io_undefined, report_error, root.id(), tree[tree_block::databank]);
    return err::root_io_undefined;
  }
  dkdrp0(tree.data());
  if (tree[tree_block::code] != 0) {
    log_error(fn::dkdrp1, tree[tree_block::code], report_error, te(entry, table_entry::key), tree[tree_block::databank]);
  }
  return tree[tree_block::code];
}

// Clears the directory record of a dropped table's copy.
void clear_directory_record(std::int32_t entry) {
  Page root;
  if (hold_directory(entry, get_mode::change, root) != 0) return;
  const std::int32_t word = te(entry, table_entry::directory_word);
  for (std::size_t f = 0; f < tdr::bytes; f += 4) set_record_field(root, word, f, 0);
  root.release(put_mode::changed_quiet);
}

bool marked_dropped(std::int32_t entry) {
  if (te(entry, table_entry::root_page) == table_entry::root_not_found) return false;
  Page root;
  if (hold_directory(entry, get_mode::read, root) != 0) return false;
  return record_field(root, te(entry, table_entry::directory_word), tdr::status_digit) == tdr::status_dropped;
}

// Frees every page of a copy of a sequential table (its index pages list its data
// pages; it has no tree), through the sequential tables' drop of one copy.
std::int32_t drop_sequential(std::int32_t entry) {
  std::array<std::int32_t, seq::block::data> block{};
  block[seq::block::mode] = 0;  // drop, not truncate
  block[seq::block::entry] = entry;
  block[seq::block::check] = te(entry, table_entry::key);
  dkdxt0(block.data());
  return block[seq::block::mode];
}

// Drops the pages of a copy marked dropped and clears its record. The LOB runs its
// records name lie in `runs_databank`: the databank of the table the copy stands for,
// which for a replacement (a transaction cache in TRANSDB or SQLDB) is not its own.
void drop_if_marked(std::int32_t entry, std::int32_t runs_databank) {
  if (!databank_usable(te(entry, table_entry::databank)) || !marked_dropped(entry)) return;
  const std::int32_t r = te(entry, table_entry::type_digit) == type_sequential
                             ? drop_sequential(entry)
                             : drop_tree(entry, 0, dbce_word(runs_databank, dbce::id));
  if (r == 0) clear_directory_record(entry);
}

}  // namespace

namespace tavik::kernel::table_detail {

void give_back_replacement(std::int32_t replacement, std::int32_t runs_databank) {
  if (te(replacement, table_entry::replacement) != 0) {
    log_error(fn::dkclt1, err::internal_inconsistency, report_internal, replacement, 0);
  }
  drop_if_marked(replacement, runs_databank);
  give_back_entry(replacement);
}

}  // namespace tavik::kernel::table_detail

namespace {

// Removes a table's entries: unhashed, each copy's tree dropped when it is marked
// dropped, its key description freed; a replacement entry goes with them.
void remove_entries(std::int32_t first) {
  {
    MultiUserHold lock(area::table_hash_semaphore);
    dkhmr0_c(table_hash(), first);
  }
  for (std::int32_t e = first; e > 0;) {
    const std::int32_t next = te(e, table_entry::next_copy);
    const std::int32_t replacement = te(e, table_entry::replacement);
    if (replacement > 0) give_back_replacement(replacement, te(e, table_entry::databank));
    drop_if_marked(e, te(e, table_entry::databank));
    give_back_entry(e);
    e = next;
  }
}

std::int32_t close_table(std::int32_t* block) {
  const std::int32_t mode = block[close_block::mode];
  if (mode == close_unused_of_databank) {
    const std::int32_t databank = databank_by_id(block[close_block::databank_id]);
    if (databank == 0) return err::invalid_databank_id;
    std::array<std::int32_t, scan::words> s{};
    s[scan::area_start] = table_hash();
    for (dkhms0(s.data()); s[scan::current] > 0;) {
      const std::int32_t e = s[scan::current];
      if (te(e, table_entry::databank) == databank && te(e, table_entry::use_count) == 0) {
        remove_entries(e);
        s[scan::current] = 0;  // go on from the same bucket
      }
      dkhms0(s.data());
    }
    return 0;
  }
  const std::int32_t entry = block[close_block::entry];
  if (!valid_table_handle(entry, block[close_block::check])) return err::invalid_table_id;
  // The handle may name a shadow's copy: the chain's head is the hashed entry.
  std::int32_t head = entry;
  {
    MultiUserHold lock(area::table_hash_semaphore);
    const std::int32_t h = table_hash();
    const std::int32_t key = te(entry, table_entry::key);
    const std::int32_t buckets = kw(h + hash::bucket_count);
    for (std::int32_t e = kw(h + hash::first_bucket + std::abs(key % buckets)); e > 0; e = te(e, table_entry::link)) {
      for (std::int32_t c = e; c > 0; c = te(c, table_entry::next_copy)) {
        if (c == entry) head = e;
      }
    }
    if (--te(head, table_entry::use_count) > 0) return 0;
    te(head, table_entry::use_count) = 0;
    te(head, table_entry::access_mode) = table_entry::unused_mode;
  }
  if (mode == table_close_remove || te(head, table_entry::key) == table_entry::anonymous_key) remove_entries(head);
  return 0;
}

bool pool_page_size(std::int32_t bytes) { return pool_of_size(bytes) != 0; }

// A length above what the largest pool holds: -67 above 16000, else -76 (a 64K pool
// would hold it).
std::int32_t length_fault(std::int32_t length) {
  if (length <= kw(area::max_record_length)) return 0;
  return length > mxrlen.back() ? err::record_length_invalid : err::block_size_unsupported;
}

// Adds a root page to the end of a databank's root page chain (`last_page`): written
// first, then linked. When the last page is the one the creator holds for its turn
// (`turn`), it is linked and written in place and stays held. 0 with its id in `added`,
// or an error.
std::int32_t grow_root_chain(std::int32_t databank, std::int32_t last_page, Page& turn, std::int32_t& added) {
  std::array<std::int32_t, request::words> request{};
  request[request::databank] = databank;
  request[request::page_bytes] = root_page_bytes;
  const std::int32_t buffer = dkhld0_c(request.data(), allocate_with_buffer);
  if (buffer <= 0) return buffer < 0 ? buffer : request[request::code];
  added = request[request::page_id];
  set_page_field({reinterpret_cast<std::uint8_t*>(&kw(buffer)), root_page_bytes}, header::mark, databank_mark);
  const std::int32_t written = dkwrp0_c(request.data(), write_mode::keep, buffer);
  // A failed write has given the hold back already.
  if (written < 0) return written;
  dkput0_c(put_mode::changed, buffer);
  const bool in_turn = turn.held() && turn.id() == last_page;
  Page other;
  Page& last = in_turn ? turn : other;
  if (!in_turn) {
    if (const std::int32_t r = other.get(databank, last_page, root_page_bytes, get_mode::change); r != 0) return r;
  }
  last.set_field(header::next_directory, added);
  if (last.write(in_turn ? write_mode::keep : write_mode::through) < 0) {
    log_error(fn::dkcrt0, err::root_io_undefined, report_error, last_page, databank);
    return err::root_io_undefined;
  }
  return 0;
}

// The compression method a create gives the table on `databank`: `method`, or method 2
// when a converting copy creates it on a copy of kind 7 or 8.
std::int32_t create_method(std::int32_t mode, std::int32_t databank, std::int32_t method) {
  const std::int32_t kind = dbce_word(databank, dbce::kind);
  const bool copy = kind == databank_kind::copy_target || kind == databank_kind::new_copy;
  return mode == create_mode::converting_copy && copy ? tavik::compress_format::method_lzm : method;
}

// Fills a free directory record for the table of a create block with compression method
// `compression`; page sizes not given are chosen from the lengths (sequential tables: 2K
// index, 16K data pages).
void fill_directory_record(Page& root, std::int32_t word, const std::int32_t* block, std::int32_t compression) {
  const std::int32_t type = block[create_block::type_status] / 10;
  set_record_field(root, word, tdr::root_page, 0);
  set_record_field(root, word, tdr::height, 0);
  set_record_field(root, word, tdr::table_id, block[create_block::table_id]);
  set_record_field(root, word, tdr::type_digit, type);
  set_record_field(root, word, tdr::status_digit, block[create_block::type_status] % 10);
  set_record_field(root, word, tdr::compression, compression);
  set_record_field(root, word, tdr::collation, 0);
  std::int32_t index_bytes = block[create_block::index_page_bytes];
  std::int32_t data_bytes = block[create_block::data_page_bytes];
  const bool sequential = type == type_sequential;
  const std::int32_t k = sequential ? 0 : block[create_block::key_length];
  const std::int32_t r = sequential ? 0 : block[create_block::record_length];
  set_record_field(root, word, tdr::key_length, k);
  set_record_field(root, word, tdr::record_length, r);
  if (index_bytes == 0) index_bytes = sequential ? pgsize[0] : dkbsc0_c(k);
  if (data_bytes == 0) data_bytes = sequential ? pgsize[1] : dkbsc0_c(r);
  set_record_field(root, word, tdr::index_page_bytes, index_bytes);
  set_record_field(root, word, tdr::data_page_bytes, data_bytes);
}

}  // namespace

TAVIK_API void dkopt1(std::int32_t* block) { block[open_block::mode] = open_table(block); }

TAVIK_API void dkclt1(std::int32_t* block) { block[close_block::mode] = close_table(block); }

std::int32_t tavik::kernel::table_detail::usable_copy(std::int32_t entry) {
  for (std::int32_t e = te(entry, table_entry::next_copy); e > 0; e = te(e, table_entry::next_copy)) {
    const std::int32_t d = te(e, table_entry::databank);
    if (dbce_word(d, dbce::error) == 0 && dbce_word(d, dbce::offline) == offline_accessible &&
        dbce_word(d, dbce::kind) != kind_special && te(e, table_entry::root_page) != table_entry::root_not_found) {
      return e;
    }
  }
  return entry;
}

TAVIK_API std::int32_t dksat0_c(std::int32_t entry) { return read_copy(entry); }

// --- Create -----------------------------------------------------------------------------------

TAVIK_API void dkcrt0_c(std::int32_t* block, std::int32_t databank) {
  const std::int32_t mode = block[create_block::mode];
  const std::int32_t table_id = block[create_block::table_id];
  const std::int32_t type = block[create_block::type_status] / 10;
  const std::int32_t head = databank_by_id(block[create_block::databank_id]);
  const auto fail = [&](std::int32_t code) { block[create_block::mode] = code; };
  if (head == 0 || !is_databank(databank)) return fail(err::invalid_databank_id);
  // An unnamed table (id -1, a transaction's queue) is a new table at every create: no
  // other unnamed table is its entry or its directory record. Only the copies of one
  // create (dkcrt1's loop over the shadows) share the entries the first copy took.
  const bool unnamed = table_id == table_entry::anonymous_key;
  std::int32_t first = 0;
  if (unnamed) {
    const std::int32_t taken_before = block[create_block::entry];
    if (taken_before >= kw(area::first_table_entry) && taken_before <= kw(area::last_table_entry) &&
        te(taken_before, table_entry::key) == table_entry::anonymous_key &&
        te(taken_before, table_entry::databank) == head) {
      first = taken_before;
    }
  } else {
    MultiUserHold lock(area::table_hash_semaphore);
    first = find_open_table(head, table_id);
  }
  bool taken = false;
  if (first == 0) {
    first = take_entries(head, table_id, false);
    if (first == 0) return fail(err::table_area_exhausted);
    te(first, table_entry::access_mode) = mode < create_mode::synchronous ? create_access_mode_low : create_access_mode;
    te(first, table_entry::use_count) = 1;
    for (std::int32_t e = first; e > 0; e = te(e, table_entry::next_copy)) {
      const std::int32_t method = block[create_block::compression];
      te(e, table_entry::compression) = create_method(mode, te(e, table_entry::databank), method);
    }
    MultiUserHold lock(area::table_hash_semaphore);
    dkhmp0_c(table_hash(), first);
    taken = true;
  }
  block[create_block::entry] = first;
  std::int32_t entry = first;
  while (entry > 0 && te(entry, table_entry::databank) != databank) entry = te(entry, table_entry::next_copy);
  const auto undo = [&](std::int32_t code) {
    if (taken && type != type_sequential) drop_use(first);
    fail(code);
  };
  if (entry == 0) return undo(err::invalid_databank_id);
  if (te(entry, table_entry::root_page) != table_entry::root_not_found ||
      (dbce_word(databank, dbce::offline) != 0 && mode >= create_mode::synchronous)) {
    block[create_block::mode] = 0;
    return;
  }
  std::int32_t start = header_page_id;
  if (dbce_word(databank, dbce::id) == databank_id::transdb) {
    Page header_page;
    if (const std::int32_t r = header_page.get(databank, header_page_id, root_page_bytes, get_mode::read); r != 0) {
      return undo(r);
    }
    if (const std::int32_t alternate = header_page.field(header::registry_page); alternate > header_page_id) {
      start = alternate;
    }
  }
  // Creators on one databank take turns: the scan's first root page stays held for
  // change until the record is filled, so that two creates never take one free record
  // nor grow the chain from one last page.
  Page turn;
  if (const std::int32_t r = turn.get(databank, start, root_page_bytes, get_mode::change); r != 0) return undo(r);
  Page other;
  DirectorySlot free_slot;
  std::int32_t last_page = 0;
  bool exists = false;
  const auto visit = [&](Page& p, std::int32_t word) {
    last_page = p.id();
    if (!unnamed && record_field(p, word, tdr::table_id) == table_id &&
        record_field(p, word, tdr::type_digit) == type) {
      exists = true;
      free_slot = {p.id(), word};
      return true;
    }
    // The header page's last slot is the key-description table's.
    const bool reserved = p.id() == header_page_id && word == record_word_at(key_table::slot) &&
                          table_id != key_table::table_id;
    if (free_slot.page == 0 && !reserved && record_field(p, word, tdr::table_id) == tdr::free_id) {
      free_slot = {p.id(), word};
    }
    return false;
  };
  if (const std::int32_t walked = walk_directory(databank, start, get_mode::change, other, visit, &turn);
      walked < 0) {
    return undo(walked);
  }
  if (free_slot.page == 0) {
    std::int32_t added = 0;
    if (const std::int32_t r = grow_root_chain(databank, last_page, turn, added); r != 0) return undo(r);
    free_slot = {added, record_word_at(0)};
  }
  Page& root = free_slot.page == start ? turn : other;
  if (!root.held() || root.id() != free_slot.page) {
    if (const std::int32_t r = root.get(databank, free_slot.page, root_page_bytes, get_mode::change); r != 0) {
      return undo(r);
    }
  }
  const std::int32_t word = free_slot.word;
  // The entry carries the method the table takes here: the block's when the create took
  // it, or the one a converting copy's open gave it (RLE became LZM there).
  if (!exists) {
    const std::int32_t method = create_method(mode, databank, te(entry, table_entry::compression));
    fill_directory_record(root, word, block, method);
  }
  if (exists && !known_compression(record_field(root, word, tdr::compression))) {
    log_error(fn::dkcrt0, err::corrupt_root_page, report_error, root.id(), databank);
    return undo(err::corrupt_root_page);
  }
  te(entry, table_entry::root_page) = root.id();
  te(entry, table_entry::directory_word) = word;
  te(entry, table_entry::type_digit) = record_field(root, word, tdr::type_digit);
  te(entry, table_entry::compression) = record_field(root, word, tdr::compression);
  block[create_block::index_page_bytes] = record_field(root, word, tdr::index_page_bytes);
  block[create_block::data_page_bytes] = record_field(root, word, tdr::data_page_bytes);
  const std::int32_t collation = record_field(root, word, tdr::collation);
  const std::int32_t key_length = record_field(root, word, tdr::key_length);
  if (exists) {
    root.release(put_mode::change_release);
    turn.release();  // the key description is read outside the turn
    if (collation != 0 && te(entry, table_entry::key_description) == 0) {
      te(entry, table_entry::key_description) = load_key_description(databank, table_id, collation, key_length);
    }
  } else if (mode == create_mode::synchronous) {
    if (root.write(write_mode::through) < 0) {
      log_error(fn::dkcrt0, err::root_io_undefined, report_error, te(entry, table_entry::root_page), databank);
      return undo(err::root_io_undefined);
    }
  } else {
    if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, root.buffer());
    root.release(put_mode::changed_quiet);
  }
  block[create_block::mode] = 0;
}

TAVIK_API void dkcrt1(std::int32_t* block) {
  const std::int32_t table_id = block[create_block::table_id];
  const auto done = [&](std::int32_t code) { block[create_block::mode] = code; };
  block[create_block::type_status] %= large_records_kind;
  if (table_id == 0) return done(err::bad_parameter);
  const std::int32_t head = databank_by_id(block[create_block::databank_id]);
  if (head == 0) return done(err::invalid_databank_id);
  for (const std::int32_t size : {block[create_block::index_page_bytes], block[create_block::data_page_bytes]}) {
    if (size != 0 && !pool_page_size(size)) return done(err::block_size_unsupported);
  }
  const std::int32_t type = block[create_block::type_status] / 10;
  if (type != type_sequential) {
    for (const std::int32_t length : {block[create_block::key_length], block[create_block::record_length]}) {
      if (const std::int32_t fault = length_fault(length); fault != 0) return done(fault);
    }
  }
  const std::int32_t mode = block[create_block::mode];
  const std::int32_t status = block[create_block::type_status] % 10;
  const bool only_itself =
      dbce_word(head, dbce::id) == databank_id::transdb && (status == 3 || status == 4);
  block[create_block::entry] = 0;
  std::int32_t last = 0;
  for (std::int32_t d = head; d > 0; d = only_itself ? 0 : dbce_word(d, dbce::next_copy)) {
    block[create_block::mode] = mode;
    dkcrt0_c(block, d);
    const std::int32_t r = block[create_block::mode];
    if (r != 0 && !(mode == create_mode::shadows_quiet && dbce_word(d, dbce::kind) == kind_shadow)) last = r;
  }
  if (type == type_sequential) block[create_block::key_length] = 0;
  block[create_block::mode] = last;
}

// --- Mark dropped, drop the tree ------------------------------------------------------------

TAVIK_API void dkdrt1(std::int32_t* block) {
  const std::int32_t head = databank_by_id(block[mark_dropped_block::databank_id]);
  if (head == 0) {
    block[mark_dropped_block::group] = err::invalid_databank_id;
    return;
  }
  const std::int32_t group = block[mark_dropped_block::group];
  const std::int32_t copies = block[mark_dropped_block::copies];
  const std::int32_t table_id = block[mark_dropped_block::table_id];
  for (std::int32_t d = copies == 0 ? dbce_word(head, dbce::next_copy) : head; d > 0;
       d = copies > 0 ? 0 : dbce_word(d, dbce::next_copy)) {
    if (dbce_word(d, dbce::offline) != offline_accessible || !databank_usable(d)) continue;
    Page root;
    std::int32_t changed_page = 0;
    const std::int32_t r = walk_directory(d, header_page_id, get_mode::change, root, [&](Page& p, std::int32_t word) {
      if (record_field(p, word, tdr::table_id) == table_id) {
        move_table_shape_epoch();
        set_record_field(p, word, tdr::status_digit, tdr::status_dropped);
        if (changed_page != p.id()) {
          changed_page = p.id();
          if (group > 0) dkmrk0_c(group, mark_code::join_commit, p.buffer());
          p.set_release_mode(put_mode::changed_quiet);
        }
      }
      return false;
    });
    if (r < 0) log_error(fn::dkdrt1, r, report_error, header_page_id, d);
  }
  block[mark_dropped_block::group] = 0;
}

TAVIK_API void dkdrp1(std::int32_t* block) {
  const std::int32_t entry = block[drop_block::entry];
  if (!valid_table_handle(entry, block[drop_block::check])) {
    block[drop_block::mode] = err::invalid_table_id;
    return;
  }
  block[drop_block::mode] = drop_tree(entry, block[drop_block::mode], block[drop_block::databank_id]);
}

// --- Type, status and page sizes ---------------------------------------------------------------

TAVIK_API void dkmot1(std::int32_t* block) {
  const std::int32_t entry = block[type_block::entry];
  const auto done = [&](std::int32_t code) { block[type_block::result] = code; };
  if (!valid_table_handle(entry, block[type_block::check])) return done(err::invalid_table_id);
  // A table of large records (hundreds digit) keeps its storage as created: only its type
  // and status go into the entry, as dkcrt1 takes them.
  const std::int32_t type_status = block[type_block::type_status] % large_records_kind;
  const std::int32_t type = type_status / 10;
  const std::int32_t status = type_status % 10;
  if ((status != 1 && status != 3 && status != 4) || (type != 1 && type != 2 && type != 5 && type != 6)) {
    return done(err::bad_parameter);
  }
  const std::int32_t index_bytes = block[type_block::index_page_bytes];
  const std::int32_t data_bytes = block[type_block::data_page_bytes];
  for (const std::int32_t size : {index_bytes, data_bytes}) {
    if (size != 0 && !pool_page_size(size)) return done(err::block_size_unsupported);
  }
  Page root;
  if (const std::int32_t r = hold_directory(entry, get_mode::change, root); r != 0) return done(r);
  // An open table's kind and page sizes change under whoever remembered them.
  move_table_shape_epoch();
  const std::int32_t word = te(entry, table_entry::directory_word);
  set_record_field(root, word, tdr::type_digit, type);
  set_record_field(root, word, tdr::status_digit, status);
  const bool empty = record_field(root, word, tdr::height) == 0 &&
                     (type != type_sequential || record_field(root, word, tdr::record_length) == 0);
  if (empty) {
    if (data_bytes != 0) set_record_field(root, word, tdr::data_page_bytes, data_bytes);
    if (index_bytes != 0) set_record_field(root, word, tdr::index_page_bytes, index_bytes);
  }
  for (std::int32_t e = entry; e > 0; e = te(e, table_entry::next_copy)) te(e, table_entry::type_digit) = type;
  const std::int32_t id = root.id();
  if (root.write(write_mode::through) < 0) {
    log_error(fn::dkmot1, err::root_io_undefined, report_error, id, te(entry, table_entry::databank));
    return done(err::root_io_undefined);
  }
  done(0);
}

// --- Directory walk ----------------------------------------------------------------------------

TAVIK_API void dknte1(std::int32_t* result, std::int32_t* position) {
  const std::int32_t databank = position[directory_position::databank];
  const auto end = [&]() {
    position[directory_position::databank] = -1;
    result[next_table_block::result] = fetch_not_found;
  };
  if (!is_databank(databank)) return end();
  std::int32_t page_id = position[directory_position::root_page] == 0 ? header_page_id
                                                                        : position[directory_position::root_page];
  std::int32_t word = position[directory_position::root_page] == 0 ? directory_position::start_offset
                                                                     : position[directory_position::word_offset];
  for (std::int32_t pages = 0; page_id != 0 && pages < max_root_pages; ++pages) {
    Page root;
    if (const std::int32_t r = root.get(databank, page_id, root_page_bytes, get_mode::read); r != 0) {
      result[next_table_block::result] = r;
      return;
    }
    // Records lie at word offsets 501, 490, ..., 17: the next one below the last returned.
    for (std::int32_t i = 0; i < tdr::per_page; ++i) {
      const std::int32_t w = record_word_at(i);
      if (w >= word || record_field(root, w, tdr::table_id) == tdr::free_id) continue;
      const std::int32_t type = record_field(root, w, tdr::type_digit);
      const std::int32_t compression = record_field(root, w, tdr::compression);
      result[next_table_block::type_status] =
          type * 10 + record_field(root, w, tdr::status_digit) + (compression != 0 ? 100 : 0);
      result[next_table_block::table_id] = record_field(root, w, tdr::table_id);
      const bool keyed = type == 1 || type == 2 || type == 6 || type == 7;
      result[next_table_block::key_length] = keyed ? record_field(root, w, tdr::key_length) : 0;
      result[next_table_block::record_length] = keyed ? record_field(root, w, tdr::record_length) : 0;
      result[next_table_block::index_page_bytes] = record_field(root, w, tdr::index_page_bytes);
      result[next_table_block::data_page_bytes] = record_field(root, w, tdr::data_page_bytes);
      result[next_table_block::compression] = compression;
      position[directory_position::root_page] = page_id;
      position[directory_position::word_offset] = w;
      result[next_table_block::result] = 0;
      return;
    }
    page_id = root.field(header::next_directory);
    word = directory_position::start_offset;
  }
  end();
}
