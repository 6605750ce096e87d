// Table rewrites (dkact1, dkdct1, see index_build.h): every record is read in key order,
// reshaped (bytes inserted for an added column; ranges cut out, and a row number put in
// front, for dropped or changed columns) and bulk-loaded into a new tree of the same
// table; the old tree is dropped only once the new one is recorded, so a failure leaves
// the table as it was. A rewrite applied again sees the new record length and does
// nothing.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkbtrs/tree_load.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/buffer_pool.h"
#include "runtime/files/compress_format.h"
#include "types/decimal/decimal_text.h"

namespace tavik::kernel {
namespace {

using table_detail::te;
namespace ac = add_column_block;
namespace dc = drop_column_block;

// A new type code above this one names a compressed table of the type code less this.
constexpr std::int32_t compressed_types = 10;

// What a rewrite does with each record: old record in, new record out.
using Reshape = std::function<void(const std::uint8_t* old_record, std::uint8_t* new_record)>;

struct Rewrite {
  std::int32_t function = 0;
  std::int32_t type = 0;         // the new type digit
  std::int32_t compression = 0;  // the new compression method
  bool type_changes = false;     // an empty table's directory gets the type too
  Reshape reshape;
};

void log_error(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank,
               std::int32_t kind = report_error) {
  dkerr0_c(function, code, kind, &value, databank);
}

// Writes the new figures of a table left without records into its directory record.
std::int32_t record_empty_table(std::int32_t entry, const std::int32_t* block, const Rewrite& w,
                                std::int32_t data_bytes, std::int32_t index_bytes) {
  table_detail::Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::change, root); r != 0) return r;
  const std::int32_t word = te(entry, table_entry::directory_word);
  table_detail::set_record_field(root, word, tdr::compression, w.compression);
  if (w.type_changes) table_detail::set_record_field(root, word, tdr::type_digit, w.type);
  table_detail::set_record_field(root, word, tdr::key_length, block[ac::new_key_length]);
  table_detail::set_record_field(root, word, tdr::record_length, block[ac::new_record_length]);
  table_detail::set_record_field(root, word, tdr::data_page_bytes, data_bytes);
  table_detail::set_record_field(root, word, tdr::index_page_bytes, index_bytes);
  if (root.write(write_mode::through) < 0) {
    log_error(w.function, err::root_io_undefined, root.id(), te(entry, table_entry::databank));
    return err::root_io_undefined;
  }
  return 0;
}

std::int32_t rewrite(std::int32_t* block, const Rewrite& w) {
  const std::int32_t mode = block[ac::mode];
  const std::int32_t entry = block[ac::entry];
  const std::int32_t check = block[ac::check];
  const std::int32_t databank = te(entry, table_entry::databank);
  tree_load::release_replacement(entry);
  std::int32_t data_bytes = block[ac::data_page_bytes];
  std::int32_t index_bytes = block[ac::index_page_bytes];
  const std::int32_t new_length = block[ac::new_record_length];
  const std::int32_t new_key = block[ac::new_key_length];
  if (const std::int32_t r = tree_load::page_sizes(w.function, new_length, new_key, data_bytes, index_bytes);
      r != 0)
    return r;
  tree_load::Tree old;
  if (const std::int32_t r = tree_load::read_tree(entry, old); r != 0) return r;
  if (old.record_length != block[ac::record_length]) {
    // Already rewritten (the write set applied again) or changed since it was written.
    if (mode == replay_mode || (mode == 0 && old.record_length == new_length)) return 0;
    if (mode != 0) log_error(w.function, err::record_length_invalid, old.record_length, databank);
    return err::record_length_invalid;
  }
  // The old tree is read as it is; the load writes the new one with the new type and
  // compression, which the entry carries only while the load works.
  const std::int32_t old_type = te(entry, table_entry::type_digit);
  const std::int32_t old_compression = te(entry, table_entry::compression);
  const auto as_new = [&](auto step) {
    te(entry, table_entry::type_digit) = w.type;
    te(entry, table_entry::compression) = w.compression;
    const std::int32_t r = step();
    te(entry, table_entry::type_digit) = old_type;
    te(entry, table_entry::compression) = old_compression;
    return r;
  };
  // An error passed through was reported where it arose: the rewrite repeats it under its
  // own name.
  const auto fail = [&](std::int32_t code) {
    log_error(w.function, code, check, databank, report_repeated);
    return code;
  };
  {
    tree_load::Load load(entry, check, new_key, new_length, data_bytes);
    tree_load::KeyOrderReader reader(entry, check, old.key_length, old.record_length);
    for (;;) {
      const std::uint8_t* row = nullptr;
      const std::int32_t r = reader.next(row);
      if (r == fetch_not_found) break;
      if (r != 0) return fail(r);
      w.reshape(row, load.record());
      if (const std::int32_t a = as_new([&] { return load.add(); }); a != 0) return fail(a);
    }
    if (!load.loaded()) {
      // Only the directory changes, and the type only where the rewrite changes it.
      if (const std::int32_t r = record_empty_table(entry, block, w, data_bytes, index_bytes); r != 0)
        return fail(r);
      te(entry, table_entry::compression) = w.compression;
      if (w.type_changes) te(entry, table_entry::type_digit) = w.type;
      return 0;
    }
    std::int32_t duplicates = 0;
    if (const std::int32_t r =
            as_new([&] { return load.finish(build_mode::all_fields, index_bytes, duplicates); });
        r != 0)
      return fail(r);
  }
  te(entry, table_entry::type_digit) = w.type;
  te(entry, table_entry::compression) = w.compression;
  tree_load::drop_tree(w.function, databank, old, check);
  return 0;
}

// The checks both rewrites make of their block: 0, or -46 / -43 (logged).
std::int32_t check_block(const std::int32_t* block, std::int32_t function, std::int32_t removed) {
  if (!valid_table_handle(block[ac::entry], block[ac::check])) {
    log_error(function, err::invalid_table_id, block[ac::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t old_length = block[ac::record_length];
  const std::int32_t new_length = block[ac::new_record_length];
  const std::int32_t new_key = block[ac::new_key_length];
  if (old_length < 1 || old_length > max_record_bytes || new_length < 1 || new_length > max_record_bytes ||
      new_key < 1 || new_key > new_length || block[ac::key_length] < 1 ||
      block[ac::key_length] > old_length || removed < 0) {
    // The write set's fault, not the databank's: logged without disabling the databank.
    log_error(function, err::bad_parameter, new_length, 0);
    return err::bad_parameter;
  }
  return 0;
}

std::int32_t add_column(std::int32_t* block) {
  const std::int32_t old_length = block[ac::record_length];
  const std::int32_t gap = block[ac::new_record_length] - old_length;
  if (const std::int32_t r = check_block(block, fn::dkact1, gap > 0 ? 0 : -1); r != 0) return r;
  const std::int32_t offset = std::clamp(block[ac::offset], 0, old_length);
  Rewrite w;
  w.function = fn::dkact1;
  w.type = block[ac::type] % 100;
  w.compression = te(block[ac::entry], table_entry::compression);
  if (w.type > compressed_types) {
    w.type -= compressed_types;
    w.compression = compress_format::method_rle;
  }
  const auto* inserted = reinterpret_cast<const std::uint8_t*>(&block[ac::bytes]);
  w.reshape = [=](const std::uint8_t* source, std::uint8_t* record) {
    std::memcpy(record, source, static_cast<std::size_t>(offset));
    std::memcpy(record + offset, inserted, static_cast<std::size_t>(gap));
    std::memcpy(record + offset + gap, source + offset, static_cast<std::size_t>(old_length - offset));
  };
  return rewrite(block, w);
}

// The row number n as an internal decimal number of row_number_precision digits.
void row_number(std::uint64_t n, std::uint8_t* out) {
  std::array<char, row_number_precision + 1> digits{};
  std::snprintf(digits.data(), digits.size(), "%020llu", static_cast<unsigned long long>(n));
  const std::array<std::int32_t, 3> descriptor{0, row_number_precision, 0};
  std::int32_t status = 0;
  mdrcxc_c(&status, out, descriptor.data(), reinterpret_cast<const std::uint8_t*>(digits.data()), 0,
           row_number_precision);
}

std::int32_t drop_column(std::int32_t* block) {
  const std::int32_t old_length = block[ac::record_length];
  const std::int32_t first = block[dc::first_cut];
  const std::int32_t first_length = block[dc::first_cut_length];
  const std::int32_t second = block[dc::second_cut];
  const std::int32_t second_length = block[dc::second_cut_length];
  const bool numbered = block[dc::number_rows] > 0;
  const std::int32_t front = numbered ? block[ac::new_key_length] : 0;
  // The cuts lie in the old record, the second after the first; what is left (after the
  // row number) makes the new record exactly.
  const bool cuts_ok = first >= 0 && first_length >= 0 && first <= old_length - first_length &&
                       (second_length == 0 || (second >= first + first_length && second_length > 0 &&
                                               second <= old_length - second_length));
  const std::int32_t kept = old_length - first_length - second_length;
  const bool fits =
      cuts_ok && front + kept == block[ac::new_record_length] && (!numbered || front >= row_number_bytes);
  if (const std::int32_t r = check_block(block, fn::dkdct1, fits ? 0 : -1); r != 0) return r;
  Rewrite w;
  w.function = fn::dkdct1;
  w.type = te(block[ac::entry], table_entry::type_digit);
  w.compression = te(block[ac::entry], table_entry::compression);
  if (const std::int32_t code = block[ac::type]; code != 0) {
    w.type_changes = true;
    w.type = code % 100;
    w.compression = 0;
    if (w.type > compressed_types) {
      w.type %= compressed_types;
      w.compression = compress_format::method_lzm;
    }
  }
  w.reshape = [=, number = std::uint64_t{0}](const std::uint8_t* source, std::uint8_t* record) mutable {
    std::uint8_t* out = record;
    if (numbered) {
      std::memset(out, 0, static_cast<std::size_t>(front));
      row_number(++number, out);
      out += front;
    }
    const auto copy = [&](std::int32_t from, std::int32_t to) {
      std::memcpy(out, source + from, static_cast<std::size_t>(to - from));
      out += to - from;
    };
    copy(0, first);
    if (second_length == 0) {
      copy(first + first_length, old_length);
    } else {
      copy(first + first_length, second);
      copy(second + second_length, old_length);
    }
  };
  return rewrite(block, w);
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkact1(std::int32_t* block) { block[add_column_block::mode] = add_column(block); }

TAVIK_API void dkdct1(std::int32_t* block) { block[add_column_block::mode] = drop_column(block); }
