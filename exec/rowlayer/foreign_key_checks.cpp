// The checks of a new foreign key against the rows that already exist (ducheckfk1_c) and
// against one default value (ducheckfkvalue1_c), and the attaching of an index created in
// the same DDL transaction to its exclusively opened base table, so that the referenced key
// can be looked up through it (dudduattachindex_c, duddudetachindex).
//
// The lookups see every change of the running transaction: the session's view words are
// set for the whole check and given back on every path, and an attached index is always
// detached again before a check returns.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/control_block_support.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/storage_operation_layout.h"

namespace tavik::exec::rowlayer::fk_checks {

namespace rq = storage_op::index_request;

constexpr std::int32_t invalid_index_descriptor = -19035;  // "Invalid index descriptor"
constexpr std::uint8_t null_indicator = 0xFF;
// Touched-table keys of the referencing table's scan and of the lookups.
constexpr std::int32_t scan_key = 1;
constexpr std::int32_t lookup_key = 0;
// TDA word 17 while the referencing rows are read.
constexpr std::int32_t referencing_read = 2;
// Get functions and modes of the reads.
constexpr std::int32_t get_start = 1;
constexpr std::int32_t mode_start = 1;
constexpr std::int32_t mode_equal = 2;
constexpr std::int32_t get_index_lookup = 11;
// Kernel table types of an index opened as a table.
constexpr bool is_index(const std::int32_t* k) { return k[tda::table_kind] == 2 || k[tda::table_kind] == 12; }
// The index entries of a table definition: kinds 3 to 6 and 8.
constexpr bool index_entry_kind(std::int32_t kind) {
  return kind >= icb::kind_index && kind <= icb::kind_foreign_key_no_action && kind != tdef::referenced_by;
}

struct Extraction {
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::int32_t code = 0;
};

// The request's extraction entries, or none when the list is bad (no entry, a negative
// offset or length, a code outside -1..2).
std::vector<Extraction> extractions(const std::int32_t* p) {
  std::int32_t count = 0;
  const std::int32_t* list = rq::entries(p, count);
  if (count < 1) return {};
  std::vector<Extraction> out;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t* e = list + i * rq::entry::words;
    const Extraction x{e[rq::entry::offset], e[rq::entry::length], e[rq::entry::code]};
    if (x.offset < 0 || x.length < 0 || x.code < -1 || x.code > 2) return {};
    out.push_back(x);
  }
  return out;
}

// The TCB of the index opened as a table of its own (TNAME of the index's TDA), 0 when none.
std::int32_t own_block(const std::int32_t* k) {
  Hold hold(bucket_lock_of_tname(k[tda::handle_second]));
  return find_tcb(k[tda::handle_second]);
}

std::int32_t attach(std::int32_t* r, std::int32_t* k, const std::int32_t* d) {
  if (tcb_list() == 0) return code::invalid_system;
  if (own_block(k) == 0 || d == nullptr) return code::du_inconsistent;
  std::int32_t* table = record(r[tda::control_record]);
  if (table == nullptr || table[tcb::outer_access_mode] != 1 || table[tcb::icb] != 0) return code::du_inconsistent;
  for (std::int32_t at = tdef::first_entry; index_entry_kind(d[at + tdef::entry_kind]);
       at += d[at + tdef::index_xd] + tdef::index_xd) {
    if (d[at + tdef::index_xd] < 0) return code::du_inconsistent;
    if (d[at + tdef::index_tname] != k[tda::handle_second]) continue;
    if (const std::int32_t built = cb::add_index_entry(r[tda::control_record], d + at); built != 0) return built;
    const std::int32_t i = table[tcb::icb];
    std::copy(k + tda::lid, k + tda::record_length + 1, record(i) + icb::lid);
    k[tda::control_record] = i;
    k[tda::base_tname] = r[tda::handle_second];
    return 0;
  }
  return code::du_inconsistent;
}

std::int32_t detach(std::int32_t* r, std::int32_t* k) {
  if (tcb_list() == 0) return code::invalid_system;
  const std::int32_t own = own_block(k);
  if (own == 0) return code::du_inconsistent;
  k[tda::control_record] = own;
  std::int32_t* table = record(r[tda::control_record]);
  const std::int32_t i = table != nullptr ? table[tcb::icb] : 0;
  if (i == 0 || record(i)[icb::next] != 0 || record(i)[icb::tname] != k[tda::handle_second]) {
    return code::du_inconsistent;
  }
  table[tcb::icb] = 0;
  cb::release(i);
  k[tda::base_tname] = 0;
  return 0;
}

// The referenced key attached for the check when it is an index (R reading through it),
// detached again when the check ends.
class AttachedKey {
 public:
  AttachedKey(std::int32_t* k, std::int32_t* r, const std::int32_t* d) : k_(k), r_(is_index(k) ? r : nullptr) {
    if (r_ == nullptr) return;
    r_[tda::status] = 0;
    error_ = attach(r_, k_, d);
    if (error_ != 0) {
      release();
      return;
    }
    const std::int32_t* i = record(k_[tda::control_record]);
    r_[tda::base_tname] = i[icb::dirty] != 0 ? 0 : k_[tda::handle_second];
    r_[tda::cache_word_4] = 0;
  }
  AttachedKey(const AttachedKey&) = delete;
  AttachedKey& operator=(const AttachedKey&) = delete;
  ~AttachedKey() { release(); }
  std::int32_t error() const { return error_; }
  bool through_index() const { return r_ != nullptr; }
  // Detaches the index: 0 or the error of the detach.
  std::int32_t release() {
    if (r_ == nullptr || released_) return 0;
    released_ = true;
    const std::int32_t result = detach(r_, k_);
    r_[tda::base_tname] = 0;
    r_[tda::cache_word_4] = 0;
    return result;
  }

  // Reads the referenced row whose key is the value of `length` bytes in K's row buffer:
  // 0 found, positive not found, negative an error. `keyed` sets the index read's mode.
  std::int32_t look_up(std::int32_t* session, std::int32_t entry, std::int32_t length, bool keyed) {
    if (std::int32_t* e = record(entry); e != nullptr) e[touched::merge_state] = touched::merge_start;
    if (!through_index()) {
      k_[tda::get_function] = get_start;
      k_[tda::status] = mode_equal;
      dugnr1_c(k_, session, entry);
      return k_[tda::status];
    }
    r_[tda::get_function] = get_index_lookup;
    if (keyed) k_[tda::status] = mode_start;
    std::memset(row_of(k_) + length, 0, static_cast<std::size_t>(std::max(r_[tda::key_length], 0)));
    dugux1_c(r_, k_, session, entry);
    return r_[tda::status];
  }

 private:
  std::int32_t* k_;
  std::int32_t* r_;
  std::int32_t error_ = 0;
  bool released_ = false;
};

// The value of a referencing row in K's row buffer: its length, or -1 when a column of it
// is NULL (the row satisfies the foreign key) and -2 when it does not fit the buffer.
std::int32_t referencing_value(std::span<const Extraction> entries, const std::uint8_t* row, std::int32_t* k) {
  std::int32_t at = 0;
  for (const Extraction& x : entries) {
    if (x.code == rq::entry::table_key) break;
    if (row[x.offset] == null_indicator) return -1;
    if (at + x.length > k[tda::record_length]) return -2;
    std::memcpy(row_of(k) + at, row + x.offset, static_cast<std::size_t>(x.length));
    at += x.length;
  }
  return at;
}

// A lookup's answer as the check's result.
constexpr std::int32_t lookup_result(std::int32_t found) { return found > 0 ? code::parent_missing : found; }

std::int32_t check_rows(std::int32_t* c, std::int32_t* k, std::int32_t* r, std::int32_t* session,
                        const std::int32_t* p, const std::int32_t* d) {
  c[tda::status] = 0;
  k[tda::status] = 0;
  const std::vector<Extraction> entries = extractions(p);
  if (entries.empty()) return invalid_index_descriptor;
  std::int32_t scan = 0;
  std::int32_t lookup = 0;
  if (const std::int32_t registered = register_alone(c, scan_key, scan); registered != 0) return registered;
  dustc1_c(c, lookup_key, current_thread_record(), &lookup);
  if (c[tda::status] < 0) return c[tda::status];
  AttachedKey key(k, r, d);
  if (key.error() != 0) return key.error();
  c[tda::get_function] = get_start;
  c[tda::status] = 1;
  c[tda::cache_word_4] = referencing_read;
  std::memset(row_of(c), 0, static_cast<std::size_t>(std::max(c[tda::key_length], 0)));
  k[tda::cache_word_4] = 0;
  std::int32_t result = 0;
  {
    FullView view(session);
    for (;;) {
      dugrt0_c(c, session, scan);
      if (c[tda::status] != 0) {
        result = std::min(c[tda::status], 0);
        break;
      }
      const std::int32_t length = referencing_value(entries, row_of(c), k);
      if (length == -1) continue;
      if (length < 0) {
        result = invalid_index_descriptor;
        break;
      }
      const std::int32_t found = key.look_up(session, lookup, length, true);
      if (found != 0) {
        result = lookup_result(found);
        break;
      }
    }
  }
  const std::int32_t detached = key.release();
  return result == 0 ? detached : result;
}

std::int32_t check_value(std::int32_t* k, std::int32_t* r, std::int32_t* session, const std::int32_t* d,
                         const std::uint8_t* value, std::int32_t length) {
  k[tda::status] = 0;
  std::int32_t lookup = 0;
  if (const std::int32_t registered = register_alone(k, lookup_key, lookup); registered != 0) return registered;
  if (length < 0 || length > k[tda::record_length]) return code::du_inconsistent;
  AttachedKey key(k, r, d);
  if (key.error() != 0) return key.error();
  k[tda::cache_word_4] = 0;
  std::int32_t result = 0;
  {
    FullView view(session);
    std::memcpy(row_of(k), value, static_cast<std::size_t>(length));
    result = lookup_result(key.look_up(session, lookup, length, false));
  }
  const std::int32_t detached = key.release();
  return result == 0 ? detached : result;
}

}  // namespace tavik::exec::rowlayer::fk_checks

TAVIK_API void ducheckfk1_c(std::int32_t* referencing, std::int32_t* key, std::int32_t* referenced,
                            std::int32_t* session, const std::int32_t* request, const std::int32_t* definition) {
  referencing[tavik::exec::tda::status] =
      tavik::exec::rowlayer::fk_checks::check_rows(referencing, key, referenced, session, request, definition);
}

TAVIK_API void ducheckfkvalue1_c(std::int32_t* key, std::int32_t* referenced, std::int32_t* session,
                                 const std::int32_t* definition, const std::uint8_t* value, std::int32_t length) {
  const std::int32_t r =
      tavik::exec::rowlayer::fk_checks::check_value(key, referenced, session, definition, value, length);
  key[tavik::exec::tda::status] = r;
}

TAVIK_API void dudduattachindex_c(std::int32_t* status, std::int32_t* table, std::int32_t* index,
                                  const std::int32_t* definition) {
  *status = tavik::exec::rowlayer::fk_checks::attach(table, index, definition);
}

TAVIK_API void duddudetachindex(std::int32_t* status, std::int32_t* table, std::int32_t* index) {
  *status = tavik::exec::rowlayer::fk_checks::detach(table, index);
}
