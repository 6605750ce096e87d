// Index creation (dkcrx1, see bulk_load.h): the index table is created, every record of
// the base table is read in key order, its index record formed from the key parts and
// handed to the bulk load; the merged leaf chain gets its index levels. A write set
// applied again (or replayed at restart) is recognised and does nothing.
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

namespace tavik::kernel {
namespace {

using table_detail::te;
namespace cx = create_index_block;

void log_error(std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(fn::dkcrx1, code, report_error, &value, databank);
}

struct Part {
  std::int32_t offset = 0;
  std::int32_t length = 0;
  bool descending = false;
};

// Reads the directory field of an open table: 0 or an error.
std::int32_t directory_field(std::int32_t entry, std::size_t field, std::int32_t& value) {
  table_detail::Page root;
  if (const std::int32_t r = table_detail::hold_directory(entry, get_mode::read, root); r != 0) return r;
  value = table_detail::record_field(root, te(entry, table_entry::directory_word), field);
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
  std::int32_t create(const std::int32_t* block, std::int32_t databank_id) {
    std::array<std::int32_t, create_block::words> c{};
    c[create_block::mode] = block[cx::create_mode];
    c[create_block::databank_id] = databank_id;
    c[create_block::type_status] = block[cx::kind] * 10 + tdr::status_normal;
    c[create_block::table_id] = block[cx::table_id];
    c[create_block::key_length] = block[cx::key_length];
    c[create_block::record_length] = block[cx::record_length];
    c[create_block::compression] = block[cx::compression];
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

// Reads the base table in key order and loads the index records. 0, or the error of the
// fetch or the load (the load then discarded).
std::int32_t load_index(const std::int32_t* block, const std::vector<Part>& parts, std::vector<std::int32_t>& load,
                        bool& loaded) {
  const std::int32_t base_key = block[cx::base_key_length];
  const std::int32_t base_length = block[cx::base_record_length];
  std::vector<std::int32_t> fetch(static_cast<std::size_t>(fetch_block::key + (std::max(base_key, base_length) + 3) / 4));
  fetch[fetch_block::mode] = fetch_mode::at_or_after;
  fetch[fetch_block::entry] = block[cx::entry];
  fetch[fetch_block::check] = block[cx::check];
  fetch[fetch_block::key_length] = base_key;
  fetch[fetch_block::record_bytes] = base_length;
  auto* index_record = reinterpret_cast<std::uint8_t*>(&load[load_block::record]);
  for (;;) {
    dkfet1(fetch.data());
    const std::int32_t r = fetch[fetch_block::mode];
    if (r == fetch_not_found) return 0;
    if (r != 0) return r;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&fetch[fetch_block::key]);
    std::int32_t at = 0;
    for (const Part& p : parts) {
      for (std::int32_t i = 0; i < p.length; ++i) {
        const std::uint8_t b = base[p.offset + i];
        index_record[at + i] = p.descending ? static_cast<std::uint8_t>(b ^ 0xFF) : b;
      }
      at += p.length;
    }
    load[load_block::mode] = load_mode::add;
    dkloa1(load.data());
    if (load[load_block::mode] != 0) return load[load_block::mode];
    loaded = true;
    fetch[fetch_block::mode] = fetch_mode::next;
  }
}

std::int32_t create_index(std::int32_t* block) {
  // The mode is taken before anything writes a status into word 0.
  const std::int32_t mode = block[cx::mode];
  block[cx::duplicates] = 0;
  const std::int32_t base = block[cx::entry];
  if (!valid_table_handle(base, block[cx::check])) {
    log_error(err::invalid_table_id, block[cx::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t databank = te(base, table_entry::databank);
  const std::int32_t kind = block[cx::kind];
  if (kind != 1 && kind != 2 && kind != 11 && kind != 12) {
    log_error(err::invalid_function_code, kind, databank);
    return err::invalid_function_code;
  }
  // Key parts; a type description (collated segments) is not taken by this build yet.
  if (block[cx::part_count] == 0) {
    log_error(err::bad_parameter, block[cx::part_count], databank);
    return err::bad_parameter;
  }
  const std::int32_t count = block[cx::part_count];
  const std::int32_t base_length = block[cx::base_record_length];
  const std::int32_t length = block[cx::record_length];
  std::vector<Part> parts;
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < count && count <= max_record_bytes; ++i) {
    const std::int32_t* t = block + cx::first_part + i * key_part::words;
    const Part p{t[key_part::offset], t[key_part::length], t[key_part::order] == key_part::descending};
    if (p.offset < 0 || p.length < 1 || p.offset + p.length > base_length) sum = -1;
    if (sum < 0) break;
    sum += p.length;
    parts.push_back(p);
  }
  if (sum != length || count < 1 || length > max_record_bytes) {
    log_error(err::bad_parameter, sum, databank);
    return err::bad_parameter;
  }
  std::int32_t base_now = 0;
  if (const std::int32_t r = directory_field(base, tdr::record_length, base_now); r != 0) return r;
  if (base_now != base_length) {
    if (mode == replay_mode) return 0;
    log_error(err::record_length_invalid, base_now, databank);
    return err::record_length_invalid;
  }
  IndexTable index;
  if (const std::int32_t r = index.create(block, table_detail::dbce_word(databank, dbce::id)); r != 0) {
    log_error(r, block[cx::table_id], databank);
    return r;
  }
  std::int32_t root = 0;
  if (const std::int32_t r = directory_field(index.entry(), tdr::root_page, root); r != 0) return r;
  if (mode == replay_mode && root != 0) return 0;

  std::vector<std::int32_t> load(static_cast<std::size_t>(load_block::words + (length + 3) / 4));
  load[load_block::entry] = index.entry();
  load[load_block::check] = index.check();
  load[load_block::key_length] = block[cx::key_length];
  load[load_block::record_length] = length;
  bool loaded = false;
  if (const std::int32_t r = load_index(block, parts, load, loaded); r != 0) {
    load[load_block::mode] = r < 0 ? r : load_mode::discard;
    dkloa1(load.data());
    return r;
  }
  if (!loaded) return 0;
  load[load_block::mode] = load_mode::drain;
  dkloa1(load.data());
  if (load[load_block::mode] != 0) return load[load_block::mode];
  load[load_block::mode] = 0;
  dkmrg1(load.data());
  if (load[load_block::mode] < 0) return load[load_block::mode];
  block[cx::duplicates] = load[load_block::mode];
  load[load_block::mode] = build_mode::root_only;
  dkbin1(load.data());
  return load[load_block::mode];
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkcrx1(std::int32_t* block) { block[create_index_block::mode] = create_index(block); }
