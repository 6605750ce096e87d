// The table definition record from the catalog (dsltd2): the rows of the thread's TABLEX
// statement (internal statement -254) turned into the row layer's format.
//
// Rows: the first carries the header (the key, the record, the databank, the key's kind and
// constraint, the offset d of the data that index records carry); every row is an entry or
// a key column of the current entry. An index entry's row is also its first key column, its
// result 10 the number of key columns. A row whose entry kind (result 13) is NULL carries
// the header alone (a table without indexes, references or LOB columns). The run that ends
// 0 without a row (PC 0) says that no row is left.
//
// Choices:
// - A table without a key row has no key length in its rows: the open control record's key
//   length stays.
// - A run that ends with a positive code (no TABLES row) answers -19007, as for any table
//   whose catalog rows cannot make a definition.
// - The record of the definition is built apart and copied into the thread's area (grown
//   when it is too small), so an area is never written past its size.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/lookups/lookup_support.h"
#include "services/lookups/lookups.h"

namespace tavik::services::lookups {
namespace {

namespace tdef = exec::tdef;
namespace ocr = exec::ocr;

// The size of a thread's definition work area.
constexpr std::int32_t cditcb_bytes = 5000;

// TABLEX results.
namespace result {
inline constexpr std::int32_t key_length = 1;
inline constexpr std::int32_t record_length = 3;
inline constexpr std::int32_t lid = 4;
inline constexpr std::int32_t key_kind = 5;
inline constexpr std::int32_t key_constraint = 6;
inline constexpr std::int32_t data_offset = 7;
inline constexpr std::int32_t entry = 8;
inline constexpr std::int32_t index_key_length = 9;
inline constexpr std::int32_t key_columns = 10;
inline constexpr std::int32_t index_record_length = 11;
inline constexpr std::int32_t kind = 13;
inline constexpr std::int32_t other_table = 14;
inline constexpr std::int32_t other_key = 15;
inline constexpr std::int32_t other_key_kind = 16;
inline constexpr std::int32_t unique = 17;
inline constexpr std::int32_t ascending = 18;
inline constexpr std::int32_t collation = 19;
inline constexpr std::int32_t lob_type = 20;
inline constexpr std::int32_t offset = 21;
inline constexpr std::int32_t length = 22;
inline constexpr std::int32_t length_field = 23;
inline constexpr std::int32_t max_length = 24;
inline constexpr std::int32_t consistent = 25;
inline constexpr std::int32_t delete_rule = 26;
}  // namespace result

// Entry kinds and item roles of the definition record.
constexpr std::int32_t kind_primary = 1;
constexpr std::int32_t kind_internal = 2;
constexpr std::int32_t kind_index = 3;
constexpr std::int32_t kind_foreign = 4;
constexpr std::int32_t kind_unique = 5;
constexpr std::int32_t kind_unique_index = 6;
constexpr std::int32_t kind_foreign_action = 8;
constexpr std::int32_t base_type = 1;
constexpr std::int32_t index_type = 2;
constexpr std::int32_t record_mark = 3;
constexpr std::int32_t role_ascending = 0;
constexpr std::int32_t role_descending = -1;
constexpr std::int32_t role_key = 1;
constexpr std::int32_t role_carried = 2;

// Bytes of an internal decimal number of the digits of `value`.
std::int32_t decimal_bytes(std::int32_t value) {
  const auto digits = static_cast<std::int32_t>(std::to_string(value < 0 ? -static_cast<std::int64_t>(value) : value).size());
  return (digits + 4) / 2;
}

class Builder {
 public:
  explicit Builder(std::int32_t* control) : control_(control) {}

  // One row: 0, or -19007 for a row that makes no definition.
  std::int32_t row(const InternalRun& run) {
    if (record_.empty()) header(run);
    if (columns_left_ == 0) {
      if (const std::int32_t r = entry(run); r != 0 || columns_left_ == 0) return r;
    }
    return column(run);
  }

  std::vector<std::int32_t> finish() {
    if (!lob_pairs_.empty()) {
      const auto n = static_cast<std::int32_t>(lob_pairs_.size() / 2);
      record_.insert(record_.end(), {tdef::lob_entry, n, n});
      record_.insert(record_.end(), lob_pairs_.begin(), lob_pairs_.end());
    }
    record_.push_back(tdef::end);
    return std::move(record_);
  }
  bool started() const { return !record_.empty(); }

 private:
  void header(const InternalRun& run) {
    record_.assign(tdef::first_entry, 0);
    if (const auto k = run.integer(result::key_length)) control_[ocr::keylen] = *k;
    if (const auto r = run.integer(result::record_length)) control_[ocr::reclen] = *r;
    if (const auto l = run.integer(result::lid)) control_[ocr::lid] = *l;
    record_[tdef::kind] = run.starts_with(result::key_kind, "PRIMARY KEY") ? kind_primary : kind_internal;
    record_[tdef::constraint_sysid] = run.integer(result::key_constraint).value_or(0);
    data_offset_ = run.integer(result::data_offset).value_or(0);
    record_[tdef::tname] = control_[ocr::tname];
    record_[tdef::lid] = control_[ocr::lid];
    record_[tdef::type] = base_type;
    record_[tdef::keylen] = control_[ocr::keylen];
    record_[tdef::reclen] = control_[ocr::reclen];
    record_[tdef::three] = record_mark;
  }

  std::int32_t entry(const InternalRun& run) {
    const auto kind = run.fixed(result::kind);
    if (!kind) return 0;
    const auto is = [&kind](std::string_view text) {
      std::string_view k(reinterpret_cast<const char*>(kind->data()), kind->size());
      while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
      return k == text;
    };
    if (is("LOBCOLUMNS")) {
      lob_pairs_.push_back(run.integer(result::lob_type).value_or(0));
      lob_pairs_.push_back(run.integer(result::offset).value_or(0));
      return 0;
    }
    const std::int32_t id = run.integer(result::entry).value_or(0);
    if (is("REFERENCE")) {
      const std::int32_t key =
          run.starts_with(result::other_key_kind, "PRIMARY KEY") ? control_[ocr::tname] : id;
      record_.insert(record_.end(), {tdef::referenced_by, run.integer(result::other_key).value_or(0),
                                     run.integer(result::other_table).value_or(0), key});
      return 0;
    }
    std::int32_t k = 0;
    std::int32_t child_table = 0;
    std::int32_t child_key = 0;
    if (is("FOREIGN KEY")) {
      k = run.starts_with(result::delete_rule, "NO ACTION") ? kind_foreign : kind_foreign_action;
      child_table = run.integer(result::other_table).value_or(0);
      child_key = run.starts_with(result::other_key_kind, "PRIMARY KEY") ? child_table
                                                                          : run.integer(result::other_key).value_or(0);
    } else if (is("UNIQUE")) {
      k = kind_unique;
    } else if (is("INDEX")) {
      k = run.starts_with(result::unique, "YES") ? kind_unique_index : kind_index;
    } else {
      return code::inconsistent;
    }
    entry_at_ = static_cast<std::int32_t>(record_.size());
    record_.resize(record_.size() + tdef::index_xd + 1, 0);
    std::int32_t* e = record_.data() + entry_at_;
    e[tdef::entry_kind] = k;
    e[tdef::index_tname] = id;
    e[tdef::index_lid] = record_[tdef::lid];
    e[tdef::index_type] = index_type;
    e[tdef::index_keylen] = run.integer(result::index_key_length).value_or(0);
    e[tdef::index_reclen] = run.integer(result::index_record_length).value_or(0);
    e[tdef::index_fk_tname] = child_table;
    e[tdef::index_fk_xname] = child_key;
    e[tdef::index_dirty] = run.starts_with(result::consistent, "YES") ? 0 : 1;
    e[tdef::index_constraint_sysid] = id;
    columns_left_ = run.integer(result::key_columns).value_or(0);
    items_ = 0;
    carried_.clear();
    return columns_left_ > 0 ? 0 : code::inconsistent;
  }

  std::int32_t column(const InternalRun& run) {
    std::int32_t role = run.starts_with(result::ascending, "YES") ? role_ascending : role_descending;
    if (const std::int32_t collation = run.integer(result::collation).value_or(0); collation != 0) {
      role = role == role_descending ? -collation : collation;
    }
    item(run.integer(result::offset).value_or(0), run.integer(result::length).value_or(0), role);
    if (const auto at = run.integer(result::length_field)) {
      carried_.emplace_back(*at, decimal_bytes(run.low_word(result::max_length).value_or(0)));
    }
    if (--columns_left_ > 0) return 0;
    item(0, record_[tdef::keylen], role_key);
    if (data_offset_ != 0) item(data_offset_, record_[tdef::reclen] - data_offset_, role_carried);
    for (auto it = carried_.rbegin(); it != carried_.rend(); ++it) item(it->first, it->second, role_carried);
    record_[static_cast<std::size_t>(entry_at_ + tdef::index_xd)] = 3 * items_ + 2;
    record_.push_back(tdef::end);
    return 0;
  }

  void item(std::int32_t offset, std::int32_t length, std::int32_t role) {
    record_.insert(record_.end(), {offset, length, role});
    ++items_;
  }

  std::int32_t* control_;
  std::vector<std::int32_t> record_;
  std::vector<std::int32_t> lob_pairs_;
  std::vector<std::pair<std::int32_t, std::int32_t>> carried_;
  std::int32_t data_offset_ = 0;
  std::int32_t entry_at_ = 0;
  std::int32_t columns_left_ = 0;
  std::int32_t items_ = 0;
};

// The thread's definition work area (THR CDITCB) of at least `words` words, grown when
// needed; 0 without pool space.
std::int32_t definition_area(std::int32_t thr, std::int32_t words) {
  std::int32_t& area = w(thr, exec::thr::cditcb);
  std::int32_t& bytes = w(thr, exec::thr::cditcb_size);
  if (area != 0 && bytes >= 4 * words) return area;
  if (area != 0) dgspc2_c(dbdyn2, &area, 0);
  area = 0;
  bytes = std::max(cditcb_bytes, 4 * words);
  dgspc2_c(dbdyn2, &area, bytes);
  if (area == 0) bytes = 0;
  return area;
}

std::int32_t build(std::int32_t* control, std::vector<std::int32_t>& record) {
  if (control[ocr::lid] == old_sysdb_lid) {
    const std::int32_t tname = control[ocr::tname];
    record = {kind_primary, tname, old_sysdb_lid, base_type, control[ocr::keylen], control[ocr::reclen],
              record_mark, 0, tname + 1, tdef::end};
    return 0;
  }
  const std::int32_t thr = thread_record();
  if (thr == 0) return code::no_thread_variable;
  const std::int32_t stm = w(thr, exec::thr::stm_mos_tablex);
  if (stm == 0) return code::inconsistent;
  InternalRun run(thr + exec::thr::usr_start, stm);
  if (run.integer(1, control[ocr::tname]) != 0) return code::inconsistent;
  Builder builder(control);
  for (std::int32_t r = run.start();; r = run.next()) {
    if (r != 0) {
      note_system_error(r);
      return r < 0 ? r : code::inconsistent;
    }
    if (!run.delivered()) break;
    if (const std::int32_t e = builder.row(run); e != 0) return e;
  }
  if (!builder.started()) return code::inconsistent;
  record = builder.finish();
  return 0;
}

}  // namespace
}  // namespace tavik::services::lookups

using namespace tavik::services::lookups;

TAVIK_API void dsltd2(std::int32_t* status, std::int32_t* control) {
  if (tavik::sql_pool_system_record(dbdyn2) == 0) {
    status[0] = code::invalid_system;
    return;
  }
  std::vector<std::int32_t> record;
  if (const std::int32_t r = build(control, record); r != 0) {
    status[0] = r;
    if (r == code::no_thread_variable && status[1] > 0) w(status[1], tavik::exec::usr_block::rvec_rcode) = r;
    return;
  }
  const std::int32_t thr = thread_record();
  if (thr == 0) {
    status[0] = code::no_thread_variable;
    return;
  }
  const std::int32_t area = definition_area(thr, static_cast<std::int32_t>(record.size()));
  if (area == 0) {
    status[0] = code::pool_exhausted;
    return;
  }
  std::copy(record.begin(), record.end(), &w(area, 0));
  control[ocr::definition] = area;
  status[0] = 0;
}
