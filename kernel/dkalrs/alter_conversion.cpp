// ALTER TABLE record conversion (see alter_conversion.h).
#include "kernel/dkalrs/alter_conversion.h"

#include <algorithm>
#include <array>
#include <cstdio>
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
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/files/compress_format.h"
#include "types/cast/alter_rebuild.h"
#include "types/decimal/decimal_text.h"

namespace tavik::kernel {
namespace {

using table_detail::te;
namespace cb = conversion_block;

void log_error(std::int32_t code, std::int32_t kind, std::int32_t value, std::int32_t databank) {
  dkerr0_c(fn::dkalr1, code, kind, &value, databank);
}

// The databank kind of a shadow's second copy; the first is kind_shadow.
constexpr std::int32_t kind_shadow_copy = 6;
// A new type above this one names a compressed table of the type less this.
constexpr std::int32_t compressed_types = 10;
// The generated row key: two words as ten decimal digits each, one number.
constexpr std::int32_t generated_key_digits = 20;

// The type description list for the new key: the block's own when its header carries
// one, else none.
const std::int32_t* given_types(const std::int32_t* block) {
  if (block[cb::header_words] < cb::types_header || block[cb::types_at] < 1) return nullptr;
  return block + block[cb::types_at];
}

// The work table's entry when it is open in the source's databank, 0 when not.
std::int32_t find_work_table(std::int32_t databank, std::int32_t id) {
  MultiUserHold lock(area::table_hash_semaphore);
  return find_open_table(databank, id);
}

// Creates the work table in the source's databank: 0 and its entry, or the error.
std::int32_t create_work_table(const std::int32_t* block, std::int32_t databank, std::int32_t type,
                               std::int32_t compression, std::int32_t data_bytes, std::int32_t index_bytes,
                               std::int32_t& entry) {
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = change_mode::synchronous;
  c[create_block::databank_id] = table_detail::dbce_word(databank, dbce::id);
  // Marked dropped: a work table left behind by a failure goes when it is closed.
  c[create_block::type_status] = type * 10 + tdr::status_dropped;
  c[create_block::table_id] = block[cb::work_check];
  c[create_block::key_length] = block[cb::new_key_length];
  c[create_block::record_length] = block[cb::new_record_length];
  c[create_block::data_page_bytes] = data_bytes;
  c[create_block::index_page_bytes] = index_bytes;
  c[create_block::compression] = compression;
  dkcrt0_c(c.data(), databank);
  entry = c[create_block::entry];
  return c[create_block::mode];
}

// Takes the tree out of the work table's directory record (`take`: its root, height and
// compression into `tree`, root and height cleared) or puts it back: 0 or -61 (logged).
std::int32_t name_tree(std::int32_t work, tree_load::Tree& tree, bool take) {
  table_detail::Page root;
  if (const std::int32_t r = table_detail::hold_directory(work, get_mode::change, root); r != 0) return r;
  const std::int32_t word = te(work, table_entry::directory_word);
  if (take) {
    tree.root = table_detail::record_field(root, word, tdr::root_page);
    tree.height = table_detail::record_field(root, word, tdr::height);
    tree.compression = table_detail::record_field(root, word, tdr::compression);
  }
  table_detail::set_record_field(root, word, tdr::root_page, take ? 0 : tree.root);
  table_detail::set_record_field(root, word, tdr::height, take ? 0 : tree.height);
  if (root.write(write_mode::through) < 0) {
    log_error(err::root_io_undefined, report_error, root.id(), te(work, table_entry::databank));
    return err::root_io_undefined;
  }
  return 0;
}

// Puts the work table's next generated key at the record's start.
std::int32_t put_generated_key(std::int32_t work, std::int32_t work_check, std::uint8_t* record) {
  std::array<std::int32_t, fetch_block::key + 4> g{};
  g[fetch_block::entry] = work;
  g[fetch_block::check] = work_check;
  // The key is the decimal number this routine writes: the next one follows the table's
  // last key (its first ten digits the base), counted on in the open-table entry.
  g[fetch_block::key_kind] = 0;
  dkggk1(g.data());
  if (g[fetch_block::mode] != 0) return g[fetch_block::mode];
  std::array<char, generated_key_digits + 1> digits{};
  std::snprintf(digits.data(), digits.size(), "%010u%010u",
                static_cast<unsigned>(g[fetch_block::generated_base]),
                static_cast<unsigned>(g[fetch_block::generated_counter]));
  const std::array<std::int32_t, 3> descriptor{0, row_number_precision, 0};
  std::int32_t status = 0;
  mdrcxc_c(&status, record, descriptor.data(), reinterpret_cast<const std::uint8_t*>(digits.data()), 0,
           generated_key_digits);
  return 0;
}

// Converts every record of the source into the work table's tree: 0 or the error
// (logged).
std::int32_t convert(std::int32_t* block, std::int32_t work, std::int32_t work_check, std::int32_t data_bytes,
                     const tree_load::Tree& old, std::int32_t databank) {
  const std::int32_t new_length = block[cb::new_record_length];
  std::vector<std::uint8_t> templ(static_cast<std::size_t>(new_length));
  if (block[cb::kind] == conversion_kind::defaults) {
    std::array<std::int32_t, 2> status{};
    lralrbuilddef1(status.data(), block, templ.data());
  }
  tree_load::Load load(work, work_check, block[cb::new_key_length], new_length, data_bytes);
  tree_load::KeyOrderReader reader(block[cb::entry], block[cb::check], old.key_length, old.record_length);
  // Rows that merge into one (the positive duplicate status) are the data's fault, not
  // the databank's: only a kernel error names the databank, which disables it.
  const auto fail = [&](std::int32_t code, std::int32_t kind) {
    log_error(code, kind, block[cb::check], code < 0 ? databank : 0);
    return code;
  };
  for (;;) {
    const std::uint8_t* row = nullptr;
    const std::int32_t r = reader.next(row);
    if (r == fetch_not_found) break;
    if (r != 0) return fail(r, report_error);
    std::uint8_t* record = load.record();
    std::memcpy(record, templ.data(), templ.size());
    std::array<std::int32_t, 2> status{};
    lralrbuildrec1(status.data(), block, record, row);
    if (status[0] < 0) {
      // The row's fault (a NULL for a key column), not the databank's: logged without it.
      log_error(err::internal_inconsistency, report_error, status[0], 0);
      return err::internal_inconsistency;
    }
    if (status[0] > 0) {
      if (const std::int32_t g = put_generated_key(work, work_check, record); g != 0)
        return fail(g, report_error);
    }
    if (const std::int32_t a = load.add(); a != 0) return fail(a, report_error);
  }
  if (!load.loaded()) return 0;
  std::int32_t duplicates = 0;
  if (const std::int32_t r = load.finish(build_mode::root_only, 0, duplicates, true); r != 0) {
    return fail(r, report_error);
  }
  return 0;
}

std::int32_t convert_table(std::int32_t* block) {
  const std::int32_t source = block[cb::entry];
  if (!valid_table_handle(source, block[cb::check])) {
    log_error(err::invalid_table_id, report_error, block[cb::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t databank = te(source, table_entry::databank);
  const std::int32_t kind = block[cb::kind];
  std::int32_t mode = block[cb::mode];
  const std::int32_t databank_kind = table_detail::dbce_word(databank, dbce::kind);
  if (mode == conversion_mode::swap && (databank_kind == kind_shadow || databank_kind == kind_shadow_copy)) {
    mode = conversion_mode::build;
  }
  const bool existing = kind == conversion_kind::existing;
  std::int32_t work = 0;
  std::int32_t work_check = block[cb::work_check];
  if (mode == conversion_mode::build && existing) {
    work = find_work_table(databank, work_check);
    if (work == 0) return 0;
  } else if (mode != conversion_mode::build) {
    work = block[cb::work_entry];
    if (!valid_table_handle(work, work_check)) {
      log_error(err::invalid_table_id, report_error, work_check, databank);
      return err::invalid_table_id;
    }
  }
  // The work table is a temporary table: anything else would be swapped away.
  if (!existing && work_check >= 0) {
    log_error(err::bad_parameter, report_internal, work_check, databank);
    return err::bad_parameter;
  }
  std::int32_t data_bytes = block[cb::data_page_bytes];
  std::int32_t index_bytes = block[cb::index_page_bytes];
  if (const std::int32_t r = tree_load::page_sizes(fn::dkalr1, block[cb::new_record_length],
                                                   block[cb::new_key_length], data_bytes, index_bytes);
      r != 0)
    return r;
  tree_load::Tree old;
  if (const std::int32_t r = tree_load::read_tree(source, old); r != 0) return r;
  if (old.record_length != block[cb::record_length]) {
    if (mode == conversion_mode::build) return 0;
    if (mode == conversion_mode::check && old.record_length == block[cb::new_record_length]) return 0;
    log_error(err::record_length_invalid, report_error, old.record_length, databank);
    return err::record_length_invalid;
  }
  std::int32_t type =
      block[cb::new_type] == -1 ? te(source, table_entry::type_digit) : block[cb::new_type] % 100;
  std::int32_t compression = 0;
  if (type > compressed_types) {
    type -= compressed_types;
    compression = compress_format::method_rle;
  }
  if (block[cb::header_words] >= cb::compression_header) compression = block[cb::compression];
  const std::int32_t* types = given_types(block);
  // The description is stored as the table's rows only at the swap, when the new tree is
  // built: checked here as the rows must hold it, so that the swap cannot fail on it. An
  // empty description (no segments) leaves the new key compared byte by byte.
  if (types != nullptr && types[key_desc::segment_count] != 0 &&
      table_detail::stored_description_width(types) != block[cb::new_key_length]) {
    log_error(err::bad_parameter, report_error, types[key_desc::segment_count], 0);
    return err::bad_parameter;
  }
  if (mode == conversion_mode::build && !existing) {
    if (const std::int32_t r =
            create_work_table(block, databank, type, compression, data_bytes, index_bytes, work);
        r != 0)
      return r;
  }
  if (!existing && mode != conversion_mode::swap) {
    const std::int32_t* description =
        types != nullptr ? types : key_description_words(te(source, table_entry::key_description));
    if (description != nullptr) {
      if (const std::int32_t r = tree_load::attach_types(work, work_check, description); r != 0) return r;
    }
  }
  if (mode == conversion_mode::build && !existing) {
    if (const std::int32_t r = convert(block, work, work_check, data_bytes, old, databank); r != 0) return r;
  }
  if (mode == conversion_mode::swap) tree_load::release_replacement(source);
  if (mode == conversion_mode::check) return 0;

  // The swap: the work table's tree becomes the source's. The work table stops naming it
  // first (two tables never name one tree); until the source names it, a failure hands it
  // back to the work table.
  tree_load::Tree built;
  if (const std::int32_t r = name_tree(work, built, true); r != 0) return r;
  if (existing && built.root == 0) return 0;
  const auto give_back = [&](std::int32_t code) {
    name_tree(work, built, false);
    return code;
  };
  const std::int32_t new_key = block[cb::new_key_length];
  if (types != nullptr) {
    if (const std::int32_t r = tree_load::store_key_rows(source, block[cb::check], new_key, types,
                                                         types[key_desc::collation_value]);
        r != 0)
      return give_back(r);
  }
  std::int32_t old_collation = 0;
  {
    table_detail::Page root;
    if (const std::int32_t r = table_detail::hold_directory(source, get_mode::change, root); r != 0)
      return give_back(r);
    const std::int32_t word = te(source, table_entry::directory_word);
    old_collation = table_detail::record_field(root, word, tdr::collation);
    table_detail::set_record_field(root, word, tdr::root_page, built.root);
    table_detail::set_record_field(root, word, tdr::height, built.height);
    table_detail::set_record_field(root, word, tdr::key_length, new_key);
    table_detail::set_record_field(root, word, tdr::record_length, block[cb::new_record_length]);
    table_detail::set_record_field(root, word, tdr::data_page_bytes, data_bytes);
    table_detail::set_record_field(root, word, tdr::index_page_bytes, index_bytes);
    table_detail::set_record_field(root, word, tdr::compression, built.compression);
    if (types != nullptr) {
      table_detail::set_record_field(root, word, tdr::collation, types[key_desc::collation_value]);
    }
    if (root.write(write_mode::through) < 0) {
      log_error(err::root_io_undefined, report_error, root.id(), databank);
      return err::root_io_undefined;
    }
  }
  te(source, table_entry::compression) = built.compression;
  table_detail::free_key_description(source);
  te(source, table_entry::key_description) = te(work, table_entry::key_description);
  te(work, table_entry::key_description) = 0;
  // The old tree is no longer named: it goes whatever happens to the old rows.
  tree_load::drop_tree(fn::dkalr1, databank, old, block[cb::check]);
  if (types != nullptr && old_collation != types[key_desc::collation_value]) {
    if (const std::int32_t r =
            tree_load::store_key_rows(source, block[cb::check], new_key, nullptr, old_collation);
        r != 0)
      return r;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkalr1(std::int32_t* block) { block[conversion_block::mode] = convert_table(block); }
