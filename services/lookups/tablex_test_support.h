// Test support: a stand-in of the thread's TABLEX statement (internal statement -254) for
// fixtures without a booted SYSDB. It is a hand-made statement that delivers, for the table
// of parameter 1, the rows the catalog statement delivers for a table defined by a given
// definition record (the row layer's format), so that the real table definition lookup
// (dsltd2) builds that record again from them.
//
// Rows of a definition: one per key column of each index entry (the entry's words on each),
// one per entry referring to the table, one per LOB column; a table with none of these gets
// one row with the header alone. A varying key column's length field is given to the first
// key columns in the order the lookup reads them back; the offset of the data that index
// records carry is the first carried item that reaches the end of the record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/datop2/row_table_test_support.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::testing {

class TablexStandIn {
 public:
  static constexpr std::int32_t internal_id = -254;
  static constexpr std::int32_t max_rows = 48;

  TablexStandIn() : kept_(services::stmtpool::seams::find_internal_image(internal_id)) {
    section_ = row_table_section({.results_at = results_at,
                                  .outputs = lengths,
                                  .parameters_at = parameters_at,
                                  .inputs = parameter_lengths,
                                  .table_at = table_at,
                                  .rows = max_rows,
                                  .key_bytes = number_bytes,
                                  .compare =
                                      [](std::int32_t at) {
                                        constexpr std::int32_t equal = 1;
                                        return std::vector<std::int32_t>{
                                            exec::opcode_of("CNF"), equal, at, precision, parameters_at, precision};
                                      },
                                  .end_code = 0});
    services::stmtpool::seams::register_internal_image(internal_id, {section_, storage_.data(), data_words});
  }
  ~TablexStandIn() { services::stmtpool::seams::register_internal_image(internal_id, kept_); }
  TablexStandIn(const TablexStandIn&) = delete;
  TablexStandIn& operator=(const TablexStandIn&) = delete;

  // Loads the stand-in as the TABLEX statement of thread `thr`, for its own session.
  void load(std::int32_t thr) {
    const auto im = services::stmtpool::seams::find_internal_image(internal_id);
    std::int32_t status[3] = {0, thr + exec::thr::usr_start, 0};
    dslmp2_c(status, internal_id, im.code.data(), static_cast<std::int32_t>(im.code.size()), im.storage,
             im.storage_words);
    ASSERT_EQ(status[0], 0);
    dbdyn2[thr - 1 + exec::thr::stm_mos_tablex] = status[2];
    {
      // Engine threads of one test load their statements at the same time.
      const std::lock_guard lock(loading_);
      statements_.push_back(status[2]);
    }
    put_rows(status[2]);
  }
  // The table of definition record `d` (its TNAME in word 1), in place of an earlier one.
  void define(const std::vector<std::int32_t>& d) {
    tables_[d[exec::tdef::tname]] = d;
    refresh();
  }
  void define_pool_record(std::int32_t p) {
    define(std::vector<std::int32_t>(dbdyn2 + p - 1, dbdyn2 + p - 1 + sql_pool_record_words(dbdyn2, p)));
  }
  void forget(std::int32_t tname) {
    tables_.erase(tname);
    refresh();
  }
  // Forgets every table and statement without touching the statements.
  void reset() {
    tables_.clear();
    all_rows_.clear();
    statements_.clear();
  }

 private:
  static constexpr std::int32_t number_bytes = 7;
  static constexpr std::int32_t precision = 2 * number_bytes - 3;
  static constexpr std::int32_t text_bytes = 21;
  static constexpr std::int32_t flag_bytes = 4;
  // The 26 results: numbers, the key's kind (5), the entry's kind (13), the referenced
  // key's kind (16), uniqueness (17), ascending (18), consistency (25), the delete rule (26).
  static constexpr std::array<std::int32_t, 26> lengths = [] {
    std::array<std::int32_t, 26> l{};
    l.fill(number_bytes);
    for (const std::int32_t k : {5, 13, 16, 26}) l[static_cast<std::size_t>(k - 1)] = text_bytes;
    for (const std::int32_t k : {17, 18, 25}) l[static_cast<std::size_t>(k - 1)] = flag_bytes;
    return l;
  }();
  static constexpr std::array<std::int32_t, 1> parameter_lengths = {number_bytes};
  static constexpr std::int32_t row_bytes = [] {
    std::int32_t n = 0;
    for (const std::int32_t l : lengths) n += l;
    return n;
  }();
  static constexpr std::int32_t results_at = exec::data_area_header_bytes;
  static constexpr std::int32_t parameters_at = results_at + row_bytes;
  static constexpr std::int32_t table_at = parameters_at + number_bytes;
  static constexpr std::int32_t table_row_bytes = number_bytes + row_bytes;
  static constexpr std::int32_t data_words = (table_at + max_rows * table_row_bytes + 3) / 4;
  static_assert(table_at + max_rows * table_row_bytes < 32768, "section words hold the offsets");

  static constexpr std::int32_t offset_of(std::int32_t k) {
    std::int32_t at = 0;
    for (std::int32_t j = 1; j < k; ++j) at += lengths[static_cast<std::size_t>(j - 1)];
    return at;
  }

  // One row: its key (the table) and its values by result number.
  struct Row {
    std::int32_t table = 0;
    std::map<std::int32_t, std::int32_t> numbers;
    std::map<std::int32_t, std::string> texts;
  };

  static std::vector<Row> rows_of(const std::vector<std::int32_t>& d) {
    namespace tdef = exec::tdef;
    Row header;
    header.table = d[tdef::tname];
    header.numbers = {{1, d[tdef::keylen]}, {3, d[tdef::reclen]}, {4, d[tdef::lid]}, {6, d[tdef::constraint_sysid]}};
    if (d[tdef::kind] == exec::tcb::primary_key) header.texts[5] = "PRIMARY KEY";
    std::vector<Row> rows;
    std::size_t e = tdef::first_entry;
    std::int32_t data_offset = 0;
    while (e < d.size() && d[e] != tdef::end) {
      const std::int32_t kind = d[e];
      if (kind == tdef::referenced_by) {
        Row r = header;
        r.texts[13] = "REFERENCE";
        const std::int32_t key = d[e + tdef::ref_key];
        r.numbers[8] = key;
        r.numbers[15] = d[e + tdef::ref_child_index];
        r.numbers[14] = d[e + tdef::ref_child_table];
        r.texts[16] = key == d[tdef::tname] ? "PRIMARY KEY" : "UNIQUE";
        rows.push_back(r);
        e += tdef::ref_words;
        continue;
      }
      if (kind == tdef::lob_entry) {
        const std::int32_t n = d[e + tdef::lob_count];
        for (std::int32_t i = 0; i < n; ++i) {
          Row r = header;
          r.texts[13] = "LOBCOLUMNS";
          r.numbers[20] = d[e + tdef::lob_pairs + 2 * static_cast<std::size_t>(i)];
          r.numbers[21] = d[e + tdef::lob_pairs + 2 * static_cast<std::size_t>(i) + 1];
          rows.push_back(r);
        }
        e += tdef::lob_pairs + 2 * static_cast<std::size_t>(n);
        continue;
      }
      // An index entry: its key columns up to the base key item, then what it carries.
      Row entry = header;
      entry.numbers[8] = d[e + tdef::index_tname];
      entry.numbers[9] = d[e + tdef::index_keylen];
      entry.numbers[11] = d[e + tdef::index_reclen];
      entry.texts[25] = d[e + tdef::index_dirty] == 0 ? "YES" : "NO ";
      switch (kind) {
        case exec::icb::kind_index: entry.texts[13] = "INDEX", entry.texts[17] = "NO "; break;
        case exec::icb::kind_unique_index: entry.texts[13] = "INDEX", entry.texts[17] = "YES"; break;
        case exec::icb::kind_unique_constraint: entry.texts[13] = "UNIQUE"; break;
        default:
          entry.texts[13] = "FOREIGN KEY";
          // The row layer checks the children of kind 4 at a parent's delete: NO ACTION.
          entry.texts[26] = kind == exec::icb::kind_foreign_key ? "NO ACTION" : "CASCADE";
          entry.numbers[14] = d[e + tdef::index_fk_tname];
          entry.numbers[15] = d[e + tdef::index_fk_xname];
          entry.texts[16] = d[e + tdef::index_fk_xname] == d[e + tdef::index_fk_tname] ? "PRIMARY KEY" : "UNIQUE";
      }
      const std::size_t items = static_cast<std::size_t>(d[e + tdef::index_xd] - 2) / 3;
      const std::size_t first = e + tdef::index_xd + 1;
      std::vector<Row> columns;
      std::vector<std::array<std::int32_t, 2>> carried;
      bool base_key_seen = false;
      for (std::size_t i = 0; i < items; ++i) {
        const std::int32_t offset = d[first + 3 * i], length = d[first + 3 * i + 1], role = d[first + 3 * i + 2];
        if (role == exec::xd::kind_base_key) {
          base_key_seen = true;
        } else if (!base_key_seen) {
          Row c = entry;
          c.numbers[21] = offset;
          c.numbers[22] = length;
          c.texts[18] = role >= 0 ? "YES" : "NO ";
          if (role != 0 && role != -1) c.numbers[19] = role < 0 ? -role : role;
          columns.push_back(c);
        } else if (data_offset == 0 && carried.empty() && offset + length == d[tdef::reclen]) {
          data_offset = offset;
        } else {
          carried.push_back({offset, length});
        }
      }
      // Read back in reverse: the first key column's length field is the last one carried.
      for (std::size_t i = 0; i < carried.size() && i < columns.size(); ++i) {
        const auto& [at, bytes] = carried[carried.size() - 1 - i];
        columns[i].numbers[23] = at;
        std::int64_t max_length = 1;
        for (std::int32_t digits = 1; (digits + 4) / 2 < bytes; ++digits) max_length *= 10;
        columns[i].numbers[24] = static_cast<std::int32_t>(max_length);
      }
      for (Row& c : columns) c.numbers[10] = static_cast<std::int32_t>(columns.size());
      rows.insert(rows.end(), columns.begin(), columns.end());
      e = first + 3 * items + 1;
    }
    if (rows.empty()) rows.push_back(header);
    for (Row& r : rows) r.numbers[7] = data_offset;
    return rows;
  }

  void refresh() {
    all_rows_.clear();
    for (const auto& [tname, d] : tables_) {
      const std::vector<Row> rows = rows_of(d);
      all_rows_.insert(all_rows_.end(), rows.begin(), rows.end());
    }
    ASSERT_LE(all_rows_.size(), static_cast<std::size_t>(max_rows));
    for (const std::int32_t s : statements_) put_rows(s);
  }

  static void put_number(std::uint8_t* at, std::optional<std::int32_t> value) {
    put_row_number(at, number_bytes, value);
  }

  void put_rows(std::int32_t s) const {
    auto* data = reinterpret_cast<std::uint8_t*>(dbdyn2 + dbdyn2[s - 1 + exec::stm::stg] - 1);
    for (std::int32_t i = 0; i < max_rows; ++i) {
      std::uint8_t* at = data + table_at + i * table_row_bytes;
      const Row* r = static_cast<std::size_t>(i) < all_rows_.size() ? &all_rows_[static_cast<std::size_t>(i)] : nullptr;
      put_number(at, r != nullptr ? std::optional(r->table) : std::nullopt);
      for (std::int32_t k = 1; k <= static_cast<std::int32_t>(lengths.size()); ++k) {
        std::uint8_t* slot = at + number_bytes + offset_of(k);
        const std::int32_t length = lengths[static_cast<std::size_t>(k - 1)];
        std::fill_n(slot, length, exec::indicator_null);
        if (r == nullptr) continue;
        if (const auto text = r->texts.find(k); text != r->texts.end()) {
          slot[0] = exec::indicator_present;
          std::fill_n(slot + 1, length - 1, ' ');
          std::copy_n(text->second.begin(),
                      std::min(text->second.size(), static_cast<std::size_t>(length - 1)), slot + 1);
        } else if (const auto number = r->numbers.find(k); number != r->numbers.end()) {
          put_number(slot, number->second);
        }
      }
    }
  }

  services::stmtpool::seams::InternalImage kept_;
  std::vector<std::int16_t> section_;
  std::array<std::int32_t, 2> storage_ = {-data_words, 0};  // zero words
  std::map<std::int32_t, std::vector<std::int32_t>> tables_;
  std::vector<Row> all_rows_;
  std::vector<std::int32_t> statements_;
  std::mutex loading_;
};

}  // namespace tavik::testing
