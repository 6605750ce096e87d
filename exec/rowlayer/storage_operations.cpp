// Storage operation records of the write set (dulpo1): each operation's words are put at
// their places of the record layout, and the record is appended to the write set of the
// session's transaction. A create or a drop mark outside a transaction is made at once.
#include "exec/rowlayer/storage_operations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/index_rebuild_descriptor.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkbtrs/table_handle.h"

namespace tavik::exec::rowlayer {
namespace {

namespace so = storage_op;
namespace rd = rebuild_descriptor;

constexpr std::int32_t invalid_table_type = -19037;   // "Invalid internal table type encountered"
constexpr std::int32_t invalid_text_length = -19078;  // "Invalid parameter encountered in MOS"
// TRANSACTION_STATE of no transaction, and of a transaction that cannot commit.
constexpr std::int32_t no_transaction_state = 0;
constexpr std::int32_t doomed_state = 2;

// A create's kernel type: tens 1, 2, 6, 11 or 12 (a type above 100 is a table of large
// records), units the status 1, 3 or 4.
bool creatable_type(std::int32_t type) {
  const std::int32_t tens = type / 10;
  const std::int32_t units = type % 10;
  return (tens == 1 || tens == 2 || tens == 6 || tens == 11 || tens == 12) &&
         (units == 1 || units == 3 || units == 4);
}

// An operation record being built: `words` words, zero unless set. Words the caller's
// counts would put outside the record are not written, and the record is then refused.
class Record {
 public:
  Record(std::int32_t operation, std::int32_t transaction, std::int64_t words)
      : words_(static_cast<std::size_t>(std::clamp<std::int64_t>(words, so::bare_words, largest_record_words())), 0),
        bad_(words < so::bare_words || words > largest_record_words()) {
    words_[so::code] = operation;
    if (words_.size() > so::transaction) words_[so::transaction] = transaction;
  }
  void set(std::int32_t k, std::int32_t value) {
    if (std::uint8_t* at = place(k, 4)) std::memcpy(at, &value, 4);
  }
  // Words from `from` on: `count` words of `source`.
  void copy(std::int32_t from, const std::int32_t* source, std::int64_t count) {
    if (count < 0 || count > std::int64_t{largest_record_words()}) {
      bad_ = true;
      return;
    }
    bytes(from, source, static_cast<std::int32_t>(4 * count));
  }
  // Bytes from word `from` on.
  void bytes(std::int32_t from, const void* source, std::int32_t count) {
    if (count <= 0) return;
    if (std::uint8_t* at = place(from, count)) std::memcpy(at, source, static_cast<std::size_t>(count));
  }
  // A text field of the fixed size from word `from`: the text's bytes, then blanks.
  void text(std::int32_t from, const void* source, std::int32_t count) {
    if (std::uint8_t* at = place(from, so::text_bytes)) std::memset(at, ' ', so::text_bytes);
    bytes(from, source, count);
  }
  bool bad() const { return bad_; }
  std::vector<std::int32_t> take() { return std::move(words_); }

 private:
  // The record's bytes from word `k` on when `count` bytes fit there.
  std::uint8_t* place(std::int32_t k, std::int32_t count) {
    const std::size_t total = 4 * words_.size();
    if (k < 0 || count < 0 || 4 * static_cast<std::size_t>(k) + static_cast<std::size_t>(count) > total) {
      bad_ = true;
      return nullptr;
    }
    return reinterpret_cast<std::uint8_t*>(words_.data()) + 4 * static_cast<std::size_t>(k);
  }
  std::vector<std::int32_t> words_;
  bool bad_ = false;
};

// Words 2..7 of the table rewrites and index builds: LID, the caller's kind word, the table.
void put_table(Record& r, const std::int32_t* t, std::int32_t kind) {
  namespace tc = so::table_change;
  r.set(tc::lid, t[tda::lid]);
  r.set(tc::kind, kind);
  r.set(tc::tbl, t[tda::handle]);
  r.set(tc::tname, t[tda::handle_second]);
  r.set(tc::key_length, t[tda::key_length]);
  r.set(tc::record_length, t[tda::record_length]);
}

// Where an index build (code 11) or rebuild (code 23) takes its words: after the table, the
// caller's words about the index from parameter 4 on, then the parts. The parameter at
// `count_at` is the part count: not 0, that many parts of 3 words follow it; 0, the next
// parameter is the length of the caller's list, which starts at the count.
struct IndexLayout {
  std::int32_t index_words;  // caller's words from parameter 4
  std::int32_t count_at;
  std::int32_t part_count;  // record word of the count
  std::int32_t words;       // record words before the parts
};
constexpr IndexLayout build_layout{4, 8, so::index::part_count, so::index::words};
constexpr IndexLayout rebuild_layout{3, rd::conversion_count, so::rebuild::part_count, so::rebuild::words};
static_assert(so::index::index_words == so::rebuild::index_words);

Record index_record(std::int32_t operation, std::int32_t transaction, const std::int32_t* t, const std::int32_t* p,
                    const IndexLayout& l) {
  const std::int32_t count = p[l.count_at];
  const std::int32_t list_words = p[l.count_at + 1];
  Record r(operation, transaction, (count != 0 ? 3 * std::int64_t{count} : list_words) + l.words);
  put_table(r, t, p[0]);
  r.copy(so::index::index_words, p + 4, l.index_words);
  if (count != 0) {
    r.set(l.part_count, count);
    r.copy(l.part_count + 1, p + l.count_at + 1, 3 * std::int64_t{count});
  } else {
    r.copy(l.part_count, p + l.count_at, list_words);
  }
  return r;
}

// The record of operation `operation`, or the error that refuses it.
struct Built {
  std::int32_t error = 0;
  std::vector<std::int32_t> words;
};

Built build(std::int32_t operation, std::int32_t transaction, const std::int32_t* t, const std::int32_t* p) {
  // A record the caller's counts do not fit is an inconsistency of the caller's words.
  const auto made = [](Record&& r) { return r.bad() ? Built{code::du_inconsistent, {}} : Built{0, r.take()}; };
  switch (operation) {
    case so::op::create_keyed_table:
    case so::op::create_table: {
      const bool keyed = operation == so::op::create_keyed_table;
      Record r(operation, transaction, keyed ? so::create::words_with(p[0]) : so::create::words);
      r.copy(so::create::table, t + tda::lid, so::create::table_words);
      if (keyed) r.copy(so::create::collations, p, so::create::collation_list_words(p[0]));
      return made(std::move(r));
    }
    case so::op::drop_columns: {
      namespace dc = so::drop_columns;
      Record r(operation, transaction, dc::words);
      put_table(r, t, p[4]);
      r.set(dc::numbered, p[5] != 0 ? 1 : 0);
      r.set(dc::new_key_length, p[5] != 0 ? p[5] : t[tda::key_length]);
      r.set(dc::new_record_length, t[tda::record_length] - p[1] - p[3] + p[5]);
      r.copy(dc::cuts, p, dc::cut_words);
      return made(std::move(r));
    }
    case so::op::mark_dropped: {
      Record r(operation, transaction, so::dropped::words);
      r.copy(so::dropped::table, t + tda::lid, so::dropped::table_words);
      return made(std::move(r));
    }
    case so::op::add_column: {
      namespace ac = so::add_column;
      const std::int32_t bytes = std::max(p[2], 0);
      Record r(operation, transaction, ac::words_with(p[2]));
      put_table(r, t, p[3]);
      r.set(ac::offset, p[0]);
      r.set(ac::new_key_length, t[tda::key_length] + p[1]);
      r.set(ac::new_record_length, t[tda::record_length] + p[2]);
      r.bytes(ac::bytes, p + 4, bytes);
      return made(std::move(r));
    }
    case so::op::create_index:
      return made(index_record(operation, transaction, t, p, build_layout));
    case so::op::rebuild_index: {
      Record r = index_record(operation, transaction, t, p, rebuild_layout);
      r.copy(so::rebuild::other_lengths, p + rd::old_key_length, 2);
      return made(std::move(r));
    }
    case so::op::databank_text:
    case so::op::file_text: {
      // A name longer than its field is refused before anything is written.
      const std::int32_t length = t[so::text_length_tda_word] + so::text_base_bytes;
      if (length < 0 || length > so::text_bytes) return {invalid_text_length, {}};
      if (operation == so::op::databank_text) {
        Record r(operation, transaction, so::databank_text::words);
        r.copy(so::databank_text::tda_words, t, so::databank_text::tda_word_count);
        r.text(so::databank_text::text, p, length);
        return made(std::move(r));
      }
      Record r(operation, transaction, so::file_text::words);
      r.set(so::file_text::lid, t[tda::lid]);
      r.set(so::file_text::function, t[tda::get_function]);
      r.text(so::file_text::text, p, length);
      return made(std::move(r));
    }
    case so::op::registry_mark:
    case so::op::registry_io_mark: {
      Record r(operation, transaction, so::registry::words);
      r.set(so::header_words, p[1]);
      r.set(so::header_words + 1, p[2]);
      r.set(so::header_words + 2, p[0]);
      r.copy(so::header_words + 3, p + 3, 5);
      return made(std::move(r));
    }
    case so::op::state_mark: {
      Record r(operation, transaction, so::state::words);
      r.copy(so::header_words, p + 1, 7);
      return made(std::move(r));
    }
    case so::op::shadow_state:
    case so::op::reread_databank:
    case so::op::copy_start: {
      Record r(operation, transaction, so::pair::words);
      r.copy(so::header_words, p + 1, 2);
      return made(std::move(r));
    }
    case so::op::clear_restart_18:
    case so::op::clear_restart_19: {
      namespace cr = so::clear_restart;
      Record r(operation, transaction, cr::words);
      r.set(cr::lid, t[tda::lid]);
      r.set(cr::function, t[tda::get_function]);
      r.copy(cr::parameters, p, cr::parameter_words);
      return made(std::move(r));
    }
    case so::op::copy_end: {
      Record r(operation, transaction, so::copy_end::words);
      r.copy(so::header_words, p + 1, 4);
      return made(std::move(r));
    }
    case so::op::bare:
      return made(Record(operation, transaction, so::bare_words));
    default:
      if (operation < so::op::first || operation > so::op::last) return {code::invalid_function, {}};
      return made(Record(operation, transaction, so::header_words));
  }
}

// Closes a table the operation opened: 0 or the kernel's status.
std::int32_t close_kernel_table(std::int32_t lid, std::int32_t entry, std::int32_t tname) {
  std::array<std::int32_t, kernel::close_block::words> c{};
  c[kernel::close_block::databank_id] = lid;
  c[kernel::close_block::entry] = entry;
  c[kernel::close_block::check] = tname;
  dkclt1(c.data());
  return c[kernel::close_block::mode];
}

// Sets the type, status and page sizes of the table's root-directory entry: 0 or re-based.
std::int32_t set_root_entry(std::int32_t type, std::int32_t entry, std::int32_t tname, std::int32_t index_bytes,
                            std::int32_t data_bytes) {
  std::array<std::int32_t, kernel::type_block::words> b{};
  b[kernel::type_block::type_status] = type;
  b[kernel::type_block::entry] = entry;
  b[kernel::type_block::check] = tname;
  b[kernel::type_block::index_page_bytes] = index_bytes;
  b[kernel::type_block::data_page_bytes] = data_bytes;
  dkmot1(b.data());
  const std::int32_t r = b[kernel::type_block::result];
  return r != 0 ? rebase(r) : 0;
}

// A create outside a transaction: the table made and opened at once, its root-directory
// entry set, closed again. 0 or the error.
std::int32_t create_now(const std::int32_t* t) {
  std::array<std::int32_t, kernel::create_block::words> b{};
  std::copy_n(t + tda::status, kernel::create_block::words, b.begin());
  b[kernel::create_block::mode] = kernel::create_mode::synchronous;
  dkcrt1(b.data());
  const std::int32_t r = b[kernel::create_block::mode];
  if (r > 0) return code::table_locked_by_user;
  if (r < 0) return rebase(r);
  const std::int32_t lid = t[tda::lid];
  const std::int32_t tname = t[tda::handle_second];
  const std::int32_t entry = b[kernel::create_block::entry];
  const std::int32_t set = set_root_entry(t[tda::table_kind], entry, tname, b[kernel::create_block::index_page_bytes],
                                          b[kernel::create_block::data_page_bytes]);
  const std::int32_t closed = close_kernel_table(lid, entry, tname);
  if (set != 0) return set;
  return closed != 0 ? rebase(closed) : 0;
}

// The collation value that an index rebuild without a part list records for its table.
std::int32_t read_rebuild_collation(std::int32_t* p) {
  constexpr std::int32_t base = 11;
  if (p[rd::description_at] + base <= base) return 0;
  std::int32_t& value = p[p[rd::description_at] + base];
  std::int32_t status = 0;
  duxcv0_c(&status, &value, p[rd::databank], p[rd::index], p[rd::old_key_length], p[rd::old_record_length]);
  if (status != 0) return status;
  ++value;
  return 0;
}

// The ALTER block of the descriptor P, built and run (the new table prepared and filled),
// then queued: 0 or the error.
std::int32_t write_alter(std::int32_t* t, std::int32_t* session, std::int32_t* tp, std::int32_t* p) {
  std::vector<std::int32_t> block(alter_block::most_words, 0);
  std::int32_t words = alter_block::most_words;
  dulpoalr0(t, session, block.data(), p, &words);
  if (t[tda::status] != 0) return t[tda::status];
  block.resize(static_cast<std::size_t>(words));
  const std::int32_t r = append_words(tp, tp::ws_queue, block);
  if (r == 0) return 0;
  tp[tp::transaction_state] = doomed_state;
  return rebase(r);
}

std::int32_t write_operation(std::int32_t* t, std::int32_t* session, std::int32_t* p) {
  std::int32_t operation = t[tda::status];
  std::int32_t* tp = transaction_of(session);
  const bool in_transaction = tp != nullptr && tp[tp::transaction_state] != no_transaction_state;
  if (operation == so::op::create_keyed_table || operation == so::op::create_table) {
    if (!creatable_type(t[tda::table_kind])) return invalid_table_type;
    if (operation == so::op::create_keyed_table && p[0] <= 0) operation = so::op::create_table;
    if (!in_transaction) return create_now(t);
  }
  if (operation == so::op::mark_dropped && !in_transaction) {
    return set_root_entry(t[tda::table_kind], t[tda::handle], t[tda::handle_second], 0, 0);
  }
  if (tp == nullptr) return code::transaction_required;
  if (operation == so::op::create_index &&
      (p[so::index_request::kind] == so::index_request::unique_constraint ||
       p[so::index_request::kind] == so::index_request::unique_index)) {
    ducux0(t, session, p);
    if (t[tda::status] != 0) return t[tda::status];
  }
  if (operation == so::op::rebuild_index && p[rd::conversion_count] == 0) {
    if (const std::int32_t r = read_rebuild_collation(p); r != 0) return r;
  }
  if (operation == so::op::alter_conversion) return write_alter(t, session, tp, p);
  const Built record = build(operation, tp[tp::transaction_number], t, p);
  if (record.error != 0) return record.error;
  const std::int32_t r = append_words(tp, tp::ws_queue, record.words);
  if (r == 0) return 0;
  tp[tp::transaction_state] = doomed_state;
  return rebase(r);
}

}  // namespace
}  // namespace tavik::exec::rowlayer

TAVIK_API void dulpo1(std::int32_t* tda, std::int32_t* session, std::int32_t* parameters) {
  tda[tavik::exec::tda::status] = tavik::exec::rowlayer::write_operation(tda, session, parameters);
}
