// Table rewrite for an added column (dkact1, see bulk_load.h): every record is read in
// key order, widened with the new bytes and bulk-loaded into a new tree of the same
// table; the old tree is dropped only once the new one is recorded, so a failure leaves
// the table as it was.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"

namespace tavik::kernel {
namespace {

using table_detail::te;
namespace ac = add_column_block;

void log_error(std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(fn::dkact1, code, report_error, &value, databank);
}

// Page sizes of the new tree: given (a pool's) or chosen from the lengths.
std::int32_t page_sizes(const std::int32_t* block, std::int32_t& data, std::int32_t& index) {
  data = block[ac::data_page_bytes];
  index = block[ac::index_page_bytes];
  for (const std::int32_t size : {data, index}) {
    if (size != 0 && dkbsv0_c(fn::dkact1, size) != 0) return err::block_size_unsupported;
  }
  if (data == 0) data = dkbsc0_c(block[ac::new_record_length]);
  if (index == 0) index = dkbsc0_c(btree_page::index_entry_length(block[ac::new_key_length]));
  return 0;
}

// The old tree, dropped after the new one is recorded.
struct OldTree {
  std::int32_t root = 0;
  std::int32_t height = 0;
  std::int32_t key_length = 0;
  std::int32_t data_bytes = 0;
  std::int32_t index_bytes = 0;
  std::int32_t record_length = 0;
};

std::int32_t rewrite(std::int32_t* block) {
  const std::int32_t mode = block[ac::mode];
  const std::int32_t entry = block[ac::entry];
  if (!valid_table_handle(entry, block[ac::check])) {
    log_error(err::invalid_table_id, block[ac::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t databank = te(entry, table_entry::databank);
  std::int32_t data_bytes = 0;
  std::int32_t index_bytes = 0;
  if (const std::int32_t r = page_sizes(block, data_bytes, index_bytes); r != 0) return r;
  const std::int32_t old_length = block[ac::record_length];
  const std::int32_t new_length = block[ac::new_record_length];
  const std::int32_t new_key = block[ac::new_key_length];
  const std::int32_t offset = std::clamp(block[ac::offset], 0, std::max(old_length, 0));
  if (old_length < 1 || new_length <= old_length || new_length > max_record_bytes || new_key < 1 ||
      new_key > new_length || block[ac::key_length] < 1 || block[ac::key_length] > old_length) {
    log_error(err::bad_parameter, new_length, databank);
    return err::bad_parameter;
  }
  OldTree old;
  {
    table_detail::Page root;
    if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
    const std::int32_t word = te(entry, table_entry::directory_word);
    old = {table_detail::record_field(root, word, tdr::root_page),
           table_detail::record_field(root, word, tdr::height),
           table_detail::record_field(root, word, tdr::key_length),
           table_detail::record_field(root, word, tdr::data_page_bytes),
           table_detail::record_field(root, word, tdr::index_page_bytes),
           table_detail::record_field(root, word, tdr::record_length)};
  }
  if (old.record_length != old_length) {
    // Already rewritten (the write set applied again) or changed since it was written.
    if (mode == replay_mode || (mode == 0 && old.record_length == new_length)) return 0;
    if (mode != 0) log_error(err::record_length_invalid, old.record_length, databank);
    return err::record_length_invalid;
  }
  std::int32_t type = block[ac::type] % 100;
  std::int32_t compression = te(entry, table_entry::compression);
  if (type > 10) {
    type -= 10;
    compression = 1;
  }
  // Compressed runs are not built yet: a compressed table is not rewritten.
  if (compression != 0) {
    log_error(err::bad_parameter, compression, databank);
    return err::bad_parameter;
  }

  std::vector<std::int32_t> fetch(static_cast<std::size_t>(fetch_block::key + (old_length + 3) / 4 + 1));
  fetch[fetch_block::mode] = fetch_mode::at_or_after;
  fetch[fetch_block::entry] = entry;
  fetch[fetch_block::check] = block[ac::check];
  fetch[fetch_block::key_length] = old.key_length;
  fetch[fetch_block::record_bytes] = old_length;
  std::vector<std::int32_t> load(static_cast<std::size_t>(load_block::words + (new_length + 3) / 4));
  load[load_block::entry] = entry;
  load[load_block::check] = block[ac::check];
  load[load_block::key_length] = new_key;
  load[load_block::record_length] = new_length;
  load[load_block::page_bytes] = data_bytes;
  const auto* inserted = reinterpret_cast<const std::uint8_t*>(&block[ac::bytes]);
  auto* record = reinterpret_cast<std::uint8_t*>(&load[load_block::record]);
  const std::int32_t gap = new_length - old_length;
  bool loaded = false;
  for (;;) {
    dkfet1(fetch.data());
    const std::int32_t r = fetch[fetch_block::mode];
    if (r == fetch_not_found) break;
    if (r != 0) {
      load[load_block::mode] = r < 0 ? r : load_mode::discard;
      dkloa1(load.data());
      log_error(r, block[ac::check], databank);
      return r;
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(&fetch[fetch_block::key]);
    std::memcpy(record, source, static_cast<std::size_t>(offset));
    std::memcpy(record + offset, inserted, static_cast<std::size_t>(gap));
    std::memcpy(record + offset + gap, source + offset, static_cast<std::size_t>(old_length - offset));
    load[load_block::mode] = load_mode::add;
    dkloa1(load.data());
    if (load[load_block::mode] != 0) {
      // The load is told its own error, which discards what it holds.
      const std::int32_t code = load[load_block::mode];
      dkloa1(load.data());
      log_error(code, block[ac::check], databank);
      return code;
    }
    loaded = true;
    fetch[fetch_block::mode] = fetch_mode::next;
  }
  te(entry, table_entry::type_digit) = type;
  te(entry, table_entry::compression) = compression;
  if (!loaded) {
    // Only the directory changes.
    table_detail::Page root;
    if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::change, root); r != 0) return r;
    const std::int32_t word = te(entry, table_entry::directory_word);
    table_detail::set_record_field(root, word, tdr::compression, compression);
    table_detail::set_record_field(root, word, tdr::key_length, new_key);
    table_detail::set_record_field(root, word, tdr::record_length, new_length);
    table_detail::set_record_field(root, word, tdr::data_page_bytes, data_bytes);
    table_detail::set_record_field(root, word, tdr::index_page_bytes, index_bytes);
    if (root.write(write_mode::through) < 0) {
      log_error(err::root_io_undefined, root.id(), databank);
      return err::root_io_undefined;
    }
    return 0;
  }
  load[load_block::mode] = load_mode::drain;
  dkloa1(load.data());
  if (const std::int32_t r = load[load_block::mode]; r != 0) return r;
  load[load_block::mode] = 0;
  dkmrg1(load.data());
  if (const std::int32_t r = load[load_block::mode]; r < 0) return r;
  load[load_block::mode] = build_mode::all_fields;
  load[load_block::index_page_bytes] = index_bytes;
  dkbin1(load.data());
  if (const std::int32_t r = load[load_block::mode]; r != 0) {
    log_error(r, block[ac::check], databank);
    return r;
  }
  std::array<std::int32_t, tree_block::words> tree{};
  tree[tree_block::databank] = databank;
  tree[tree_block::key_length] = old.key_length;
  tree[tree_block::root_page] = old.root;
  tree[tree_block::height] = old.height;
  tree[tree_block::index_page_bytes] = old.index_bytes;
  tree[tree_block::data_page_bytes] = old.data_bytes;
  tree[tree_block::type_digit] = type;
  tree[tree_block::databank_id] = table_detail::dbce_word(databank, dbce::id);
  dkdrp0(tree.data());
  if (tree[tree_block::code] != 0) log_error(tree[tree_block::code], block[ac::check], databank);
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkact1(std::int32_t* block) { block[add_column_block::mode] = rewrite(block); }
