// The row conversion of ALTER TABLE (dualrload0) and the ALTER block that storage operation
// 24 makes of a record-conversion descriptor (dulpoalr0): the kernel prepares the new table,
// every row of the old one is built in the new layout and bulk-loaded into it, and the
// block is queued in the write set so that the commit swaps the new tree in.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "kernel/dkalrs/alter_conversion.h"
#include "kernel/dkbtrs/bulk_load.h"
#include "kernel/dkbtrs/table_handle.h"
#include "types/cast/alter_rebuild.h"

namespace tavik::exec::rowlayer::alter_rows {

namespace ad = alter_descriptor;
namespace ab = alter_block;
namespace lb = kernel::load_block;

// The touched-table key of the old table while it is read.
constexpr std::int32_t conversion_key = 0;
// TDA word 17 and the load block's word 4 during a conversion.
constexpr std::int32_t conversion_read = 3;
constexpr std::int32_t scan_start = 1;

// The kernel load into the new table; discarded unless finished.
class NewTableLoad {
 public:
  explicit NewTableLoad(const std::int32_t* block)
      : words_(static_cast<std::size_t>(lb::words + (std::max(block[ab::new_record_length], 0) + 3) / 4), 0) {
    words_[4] = conversion_read;
    words_[lb::entry] = block[ab::new_tbl];
    words_[lb::check] = block[ab::new_tname];
    words_[lb::key_length] = block[ab::new_key_length];
    words_[lb::record_length] = block[ab::new_record_length];
  }
  NewTableLoad(const NewTableLoad&) = delete;
  NewTableLoad& operator=(const NewTableLoad&) = delete;
  ~NewTableLoad() {
    if (started() && !finished_) run(kernel::load_mode::discard);
  }
  std::uint8_t* record() { return reinterpret_cast<std::uint8_t*>(words_.data() + lb::record); }
  bool started() const { return words_[lb::page] != 0; }
  // One call of the load in `mode`: the kernel's answer.
  std::int32_t run(std::int32_t mode) {
    words_[lb::mode] = mode;
    dkloa1(words_.data());
    return words_[lb::mode];
  }
  // Drains the last run, merges the runs and builds the tree: 0 or the error.
  std::int32_t finish() {
    finished_ = true;
    if (const std::int32_t r = run(kernel::load_mode::drain); r < 0) return rebase(r);
    dkmrg1(words_.data());
    if (words_[lb::mode] > 0) return code::primary_key_violation;
    if (words_[lb::mode] < 0) return rebase(words_[lb::mode]);
    words_[lb::mode] = kernel::build_mode::root_only;
    dkbin1(words_.data());
    return words_[lb::mode] < 0 ? rebase(words_[lb::mode]) : 0;
  }

 private:
  std::vector<std::int32_t> words_;
  bool finished_ = false;
};

// The new table's next generated key into the record's first bytes: 0 or the error.
std::int32_t generated_key(const std::int32_t* block, std::uint8_t* record) {
  namespace fb = kernel::fetch_block;
  std::array<std::int32_t, fb::generated_counter + 1> g{};
  g[fb::entry] = block[ab::new_tbl];
  g[fb::check] = block[ab::new_tname];
  dkggk1(g.data());
  if (g[fb::mode] != 0) return rebase(g[fb::mode]);
  return put_generated_key(record, g[fb::generated_base], g[fb::generated_counter]) ? 0 : code::du_inconsistent;
}

std::int32_t convert_rows(std::int32_t* t, std::int32_t* block, std::int32_t* session) {
  std::int32_t entry = 0;
  if (const std::int32_t r = register_alone(t, conversion_key, entry); r != 0) return r;

  NewTableLoad load(block);
  t[tda::get_function] = scan_start;
  t[tda::cache_word_4] = conversion_read;
  t[tda::status] = 1;
  std::memset(row_of(t), 0, static_cast<std::size_t>(std::max(t[tda::key_length], 0)));
  // The record is prepared once: each row overwrites what its entries produce.
  std::uint8_t* record = load.record();
  if (block[ab::kind] == ad::op::add_columns) {
    std::array<std::int32_t, 2> status{};
    lralrbuilddef1(status.data(), block, record);
    if (status[0] < 0) return status[0];
  }
  std::int32_t loaded = 0;
  for (;;) {
    dugrt0_c(t, session, entry);
    if (t[tda::status] != 0) break;
    std::array<std::int32_t, 2> status{};
    lralrbuildrec1(status.data(), block, record, row_of(t));
    if (status[0] < 0) return status[0];
    if (status[0] == 1) {
      if (const std::int32_t r = generated_key(block, record); r != 0) return r;
    }
    loaded = load.run(kernel::load_mode::add);
    if (loaded != 0) break;
  }
  if (t[tda::status] < 0) return t[tda::status];
  if (loaded < 0) return rebase(loaded);
  if (!load.started()) return 0;
  return load.finish();
}

// Words of the ALTER block of a descriptor: its own words and two, and the default bytes of
// added columns.
std::int64_t block_words(const std::int32_t* d) {
  std::int64_t n = std::int64_t{d[ad::used]} + ab::shift;
  if (d[ad::operation] == ad::op::add_columns) {
    const std::int64_t bytes = std::int64_t{d[ad::new_record_length]} - d[ad::old_record_length];
    if (bytes > 0) n += (bytes - 1) / 4 + 1;
  }
  return n;
}

// Fills the block from the descriptor (and the default bytes from the TDA's row buffer).
void fill_block(std::int32_t* b, const std::int32_t* d, std::int32_t words, std::int32_t* t, std::int32_t transaction) {
  std::fill(b, b + words, 0);
  const std::int32_t n = d[ad::used];
  b[ab::transaction] = transaction;
  std::copy_n(d + ad::old_table, ad::table_words, b + ab::old_table);
  b[ab::kind] = d[ad::operation];
  b[ab::record_words] = words;
  b[ab::first_entry] = d[ad::list_start] + ab::list;
  b[ab::entry_words] = ad::entry::words;
  std::copy_n(d + ad::new_table, ad::table_words, b + ab::new_table);
  std::copy(d + ad::sequence, d + ad::key_description, b + ab::sequence);
  b[ab::key_description] = d[ad::key_description] >= 0 ? d[ad::key_description] + ab::list : 0;
  std::copy(d + ad::list_base, d + n, b + ab::list);
  if (d[ad::operation] == ad::op::add_columns) {
    const std::int32_t at = n + ab::shift;
    b[ab::defaults] = at;
    const std::int32_t bytes = d[ad::new_record_length] - d[ad::old_record_length];
    if (bytes > 0) std::memcpy(b + at, row_of(t), static_cast<std::size_t>(bytes));
  }
}

std::int32_t build_and_run(std::int32_t* t, std::int32_t* session, std::int32_t* b, std::int32_t* d,
                           std::int32_t* words) {
  const std::int64_t n = block_words(d);
  if (n > ab::most_words) cb::internal_error("Too large alter structure encountered in DULPO1");
  if (n > *words || d[ad::used] < ad::reset_words) return code::du_inconsistent;
  *words = static_cast<std::int32_t>(n);
  const std::int32_t* tp = transaction_of(session);
  fill_block(b, d, *words, t, tp != nullptr ? tp[tp::transaction_number] : 0);
  if (b[ab::kind] == ad::op::drop_lob_column) {
    b[ab::kind] = ad::op::drop_column;
    dudroplobcolumn0(t, session, d);
    if (t[tda::status] != 0) return t[tda::status];
  }
  b[ab::mode] = kernel::conversion_mode::check;
  dkalr1(b);
  const std::int32_t prepared = b[ab::mode];
  b[ab::mode] = storage_op::op::alter_conversion;
  if (prepared != 0) return rebase(prepared);
  if (b[ab::kind] == ad::op::load_graft) return 0;
  dualrload0(t, b, session);
  std::copy_n(b + ab::sequence_running, ad::sequence_running_words, d + ad::sequence_running);
  return t[tda::status];
}

}  // namespace tavik::exec::rowlayer::alter_rows

TAVIK_API void dualrload0(std::int32_t* tda, std::int32_t* block, std::int32_t* session) {
  tda[tavik::exec::tda::status] = tavik::exec::rowlayer::alter_rows::convert_rows(tda, block, session);
}

TAVIK_API void dulpoalr0(std::int32_t* tda, std::int32_t* session, std::int32_t* block, std::int32_t* descriptor,
                         std::int32_t* words) {
  tda[tavik::exec::tda::status] =
      tavik::exec::rowlayer::alter_rows::build_and_run(tda, session, block, descriptor, words);
}
