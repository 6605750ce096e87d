// The duplicate-key check of an index build over a UNIQUE constraint or a unique index
// (ducux0): the keys of the table's rows are sorted into an unnamed kernel work table by
// the bulk load, whose merge counts the keys met twice; the work table is dropped at the end.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/storage_operations.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkmbp0/kernel_area_layout.h"

namespace tavik::exec::rowlayer {
namespace {

namespace rq = storage_op::index_request;

constexpr std::int32_t invalid_index_descriptor = -19035;  // "Invalid index descriptor"
constexpr std::uint8_t key_null_indicator = 0xFF;
// The touched-table key the check registers the table under.
constexpr std::int32_t check_key = 1;
// The work table: an index-type table (type 2, status 3) without a name.
constexpr std::int32_t work_table_type = 23;
// Key-description segments beyond this many are refused.
constexpr std::int32_t most_segments = 252;
// TDA word 17 while the rows are read for a check.
constexpr std::int32_t check_read = 3;
constexpr std::int32_t check_scan_start = 1;

struct Extraction {
  std::int32_t offset = 0;
  std::int32_t length = 0;
};

// The entries of the request that make the check key (those before the first of the table
// key's code), or none with `bad` set when the list is malformed.
struct KeyColumns {
  std::vector<Extraction> columns;
  bool bad = false;
};
KeyColumns key_columns(const std::int32_t* p) {
  std::int32_t count = 0;
  const std::int32_t* list = rq::entries(p, count);
  KeyColumns out;
  if (count < 0) return {{}, true};
  bool ended = false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t* e = list + i * rq::entry::words;
    if (e[rq::entry::offset] < 0 || e[rq::entry::length] < 0) return {{}, true};
    ended = ended || e[rq::entry::code] == rq::entry::table_key;
    if (!ended) out.columns.push_back({e[rq::entry::offset], e[rq::entry::length]});
  }
  return out;
}

// Bytes a key-description segment takes: kind 1 its length, 2 its length and one, 3 three
// times its length and one; -1 for another kind.
std::int32_t segment_bytes(std::int32_t kind, std::int32_t length) {
  switch (std::abs(kind)) {
    case 1:
      return length;
    case 2:
      return length + 1;
    case 3:
      return 3 * length + 1;
    default:
      return -1;
  }
}

// The key description `d` cut to `width` bytes: the segments from the first until they
// cover the width, the last one shortened (it must then be of kind 1). Empty when a segment
// is bad.
std::vector<std::int32_t> cut_description(const std::int32_t* d, std::int32_t width) {
  namespace kd = kernel::key_desc;
  const std::int32_t n = d[kd::segment_count];
  std::vector<std::int32_t> out(d, d + kd::first_segment + n * kd::segment_words + 1);
  std::int32_t kept = 0;
  std::int32_t covered = 0;
  while (kept < n && covered < width) {
    std::int32_t* s = out.data() + kd::first_segment + kept * kd::segment_words;
    const std::int32_t bytes = segment_bytes(s[kd::kind], s[kd::length]);
    if (bytes < 0) return {};
    ++kept;
    covered += bytes;
    if (covered > width) {
      if (std::abs(s[kd::kind]) != 1) return {};
      s[kd::length] -= covered - width;
    }
  }
  out.resize(static_cast<std::size_t>(kd::first_segment + kept * kd::segment_words + 1));
  out.back() = kd::end_mark;
  out[kd::segment_count] = kept;
  return out;
}

// The unnamed work table of the check, closed with its storage dropped when it goes.
class WorkTable {
 public:
  WorkTable(std::int32_t lid, std::int32_t width) : lid_(lid) {
    namespace c = kernel::create_block;
    std::array<std::int32_t, c::words> b{};
    b[c::databank_id] = lid;
    b[c::type_status] = work_table_type;
    b[c::table_id] = kernel::table_entry::anonymous_key;
    b[c::key_length] = width;
    b[c::record_length] = width;
    dkcrt1(b.data());
    status_ = b[c::mode];
    entry_ = status_ == 0 ? b[c::entry] : 0;
  }
  WorkTable(const WorkTable&) = delete;
  WorkTable& operator=(const WorkTable&) = delete;
  ~WorkTable() { close(); }
  std::int32_t status() const { return status_; }
  std::int32_t entry() const { return entry_; }
  // Closes the table, its storage dropped: 0 or the kernel's status.
  std::int32_t close() {
    if (entry_ == 0) return 0;
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::mode] = kernel::table_close_remove;
    c[kernel::close_block::databank_id] = lid_;
    c[kernel::close_block::entry] = entry_;
    c[kernel::close_block::check] = kernel::table_entry::anonymous_key;
    dkclt1(c.data());
    entry_ = 0;
    return c[kernel::close_block::mode];
  }

 private:
  std::int32_t lid_;
  std::int32_t entry_ = 0;
  std::int32_t status_ = 0;
};

// Attaches the cut key description to the work table: 0 or the error.
std::int32_t attach_description(const WorkTable& work, const std::int32_t* d, std::int32_t width) {
  namespace kd = kernel::key_desc;
  if (d[kd::segment_count] > most_segments) return code::du_inconsistent;
  if (d[kd::segment_count] <= 0) return 0;
  const std::vector<std::int32_t> cut = cut_description(d, width);
  if (cut.empty()) return code::du_inconsistent;
  namespace ab = kernel::attach_keys_block;
  std::vector<std::int32_t> b(static_cast<std::size_t>(ab::description) + cut.size(), 0);
  b[ab::entry] = work.entry();
  b[ab::check] = kernel::table_entry::anonymous_key;
  std::copy(cut.begin(), cut.end(), b.begin() + ab::description);
  dkatc1(b.data());
  return b[ab::result] != 0 ? rebase(b[ab::result]) : 0;
}

// Reads the table's rows and checks their keys; the result for TDA word 19.
std::int32_t check_unique_keys(std::int32_t* t, std::int32_t* session, const std::int32_t* p) {
  const std::int32_t width = p[rq::key_length] - t[tda::key_length];
  const KeyColumns key = key_columns(p);
  if (key.bad) return invalid_index_descriptor;
  std::int32_t entry = 0;
  if (const std::int32_t r = register_alone(t, check_key, entry); r != 0) return r;

  WorkTable work(p[rq::lid], width);
  if (work.status() != 0) return rebase(work.status());
  const bool has_description = p[rq::entry_count] == 0 && p[rq::description_at] != 0;
  if (has_description) {
    const std::int32_t* d = p + p[rq::description_at] + rq::relative_base;
    if (const std::int32_t r = attach_description(work, d, width); r != 0) return r;
  }

  namespace lb = kernel::load_block;
  std::vector<std::int32_t> load(static_cast<std::size_t>(lb::words + (std::max(width, 0) + 3) / 4), 0);
  load[lb::entry] = work.entry();
  load[lb::check] = kernel::table_entry::anonymous_key;
  load[lb::key_length] = width;
  load[lb::record_length] = width;
  auto* record = reinterpret_cast<std::uint8_t*>(load.data() + lb::record);
  const bool nulls_pass = p[rq::kind] == rq::unique_constraint;

  t[tda::get_function] = check_scan_start;
  t[tda::cache_word_4] = check_read;
  t[tda::status] = 1;
  std::memset(row_of(t), 0, static_cast<std::size_t>(std::max(t[tda::key_length], 0)));
  bool loaded = false;
  std::int32_t result = 0;
  for (;;) {
    dugrt0_c(t, session, entry);
    if (t[tda::status] != 0) {
      if (t[tda::status] < 0) result = t[tda::status];
      break;
    }
    const std::uint8_t* row = row_of(t);
    if (nulls_pass && std::any_of(key.columns.begin(), key.columns.end(),
                                  [row](const Extraction& c) { return row[c.offset] == key_null_indicator; })) {
      continue;
    }
    std::memset(record, 0, static_cast<std::size_t>(std::max(width, 0)));
    std::int32_t at = 0;
    for (const Extraction& c : key.columns) {
      const std::int32_t n = std::min(c.length, width - at);
      if (n > 0) std::memcpy(record + at, row + c.offset, static_cast<std::size_t>(n));
      at += std::max(n, 0);
    }
    load[lb::mode] = kernel::load_mode::add;
    dkloa1(load.data());
    loaded = true;
    if (load[lb::mode] < 0) {
      result = rebase(load[lb::mode]);
      break;
    }
  }

  std::int32_t kernel_status = 0;
  std::int32_t duplicates = 0;
  if (loaded && result == 0) {
    load[lb::mode] = kernel::load_mode::drain;
    dkloa1(load.data());
    kernel_status = load[lb::mode];
    if (kernel_status >= 0) {
      dkmrg1(load.data());
      duplicates = std::max(load[lb::mode], 0);
      kernel_status = std::min(load[lb::mode], 0);
      if (kernel_status == 0) {
        load[lb::mode] = kernel::build_mode::root_only;
        dkbin1(load.data());
        kernel_status = std::min(load[lb::mode], 0);
      }
    }
  }
  if (result == 0) {
    result = kernel_status != 0 ? rebase(kernel_status) : duplicates > 0 ? code::unique_violation : 0;
  }
  const std::int32_t closed = work.close();
  return result == 0 && closed != 0 ? rebase(closed) : result;
}

}  // namespace
}  // namespace tavik::exec::rowlayer

TAVIK_API void ducux0(std::int32_t* tda, std::int32_t* session, const std::int32_t* request) {
  tda[tavik::exec::tda::status] = tavik::exec::rowlayer::check_unique_keys(tda, session, request);
}
