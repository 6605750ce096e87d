// Rows of committed tables of the system databank through the row layer, for fixtures that
// make tables with the executors: put in, read back in key order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"

namespace tavik::testing {

template <class Fixture>
class WithStoredRows : public Fixture {
 protected:
  // An access block of a committed table of the system databank opened through the row
  // layer in the running transaction, to write or to read: dsotd2's status in *opened.
  static constexpr std::int32_t write_access = 3;
  static constexpr std::int32_t read_access = 4;
  std::vector<std::int32_t> open_rows(std::int32_t table, std::int32_t key_length, std::int32_t record_length,
                                      std::int32_t access_mode, std::int32_t* opened) {
    namespace tda = exec::tda;
    std::vector<std::int32_t> t(static_cast<std::size_t>(tda::key_area + record_length / 4 + 8), 0);
    std::array<std::int32_t, exec::ocr::words> control{};
    constexpr std::int32_t base_table_kind = 1;
    t[tda::access_mode] = access_mode;
    t[tda::table_kind] = base_table_kind;
    t[tda::lid] = sysdb;
    t[tda::handle_second] = table;
    t[tda::key_length] = key_length;
    t[tda::record_length] = record_length;
    control[exec::ocr::state] = exec::ocr::stepwise;
    control[exec::ocr::tname] = table;
    std::array<std::int32_t, 2> h{0, this->usr_};
    dsotd2(h.data(), t.data(), control.data());
    *opened = h[0];
    return t;
  }
  std::int32_t close_rows(std::vector<std::int32_t>& t) {
    std::array<std::int32_t, exec::ocr::words> control{};
    t[exec::tda::status] = 1;
    std::array<std::int32_t, 2> h{0, this->usr_};
    dsctd2(h.data(), t.data(), control.data());
    return h[0];
  }

  // Rows put into a committed table of CHARACTER(4) columns (the first its key) through the
  // row layer, in a committed dictionary work of their own: each insert's status. Columns
  // of another CHARACTER length take it as `width`.
  static constexpr std::int32_t char4_bytes = 5;  // the NULL indicator and the characters
  std::vector<std::int32_t> insert_rows(std::int32_t table, const std::vector<std::vector<std::string>>& rows,
                                        std::int32_t width = char4_bytes - 1) {
    std::vector<std::int32_t> statuses;
    const std::int32_t column_bytes = width + 1;
    const auto record_length = static_cast<std::int32_t>(rows.front().size()) * column_bytes;
    this->begin();
    std::array<std::int32_t, exec::databank_request::open_words> open{3, this->usr_, sysdb, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    std::int32_t use = pw(this->usr_, usr_block::trs);
    while (use != 0 && pw(use, exec::trs::dcb) != open[exec::databank_request::dcb]) use = pw(use, exec::trs::next);
    EXPECT_NE(use, 0);
    if (use == 0) return statuses;
    pw(use, exec::trs::status) = 3;  // changed: the commit writes the databank
    namespace tda = exec::tda;
    std::int32_t opened = 0;
    std::vector<std::int32_t> t = open_rows(table, column_bytes, record_length, write_access, &opened);
    EXPECT_EQ(opened, 0);
    if (opened != 0) return statuses;
    t[tda::transaction_flag] = 2;
    t[tda::row_buffer_words] = tda::row_buffer_size(record_length);
    for (const auto& row : rows) {
      this->next_statement();
      duitc1_c(exec::rowlayer::current_thread_record());
      std::uint8_t* r = exec::rowlayer::row_of(t.data());
      std::memset(r, 0, static_cast<std::size_t>(record_length));
      for (std::size_t k = 0; k < row.size(); ++k) {
        std::uint8_t* field = r + k * static_cast<std::size_t>(column_bytes);
        std::memset(field + 1, ' ', static_cast<std::size_t>(width));
        std::memcpy(field + 1, row[k].data(), std::min<std::size_t>(row[k].size(), static_cast<std::size_t>(width)));
      }
      duins1_c(t.data(), &pw(this->usr_, usr_block::trv_cond), 1);
      statuses.push_back(t[tda::status]);
    }
    EXPECT_EQ(close_rows(t), 0);
    this->end();
    std::array<std::int32_t, exec::databank_request::close_words> close{0, this->usr_, sysdb, -1};
    dscdb3(close.data());
    EXPECT_EQ(close[0], 0);
    return statuses;
  }
  // The committed rows of a table through the row layer, in key order.
  std::vector<std::vector<std::uint8_t>> read_rows(std::int32_t table, std::int32_t key_length, std::int32_t record_length) {
    std::vector<std::vector<std::uint8_t>> rows;
    this->begin();
    std::array<std::int32_t, exec::databank_request::open_words> open{3, this->usr_, sysdb, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    namespace tda = exec::tda;
    std::int32_t opened = 0;
    std::vector<std::int32_t> t = open_rows(table, key_length, record_length, read_access, &opened);
    EXPECT_EQ(opened, 0);
    if (opened == 0) {
      t[tda::row_buffer_words] = tda::row_buffer_size(record_length);
      this->next_statement();
      const std::intptr_t thread = exec::rowlayer::current_thread_record();
      duitc1_c(thread);
      std::int32_t entry = 0;
      dustc1_c(t.data(), 7, thread, &entry);
      std::memset(exec::rowlayer::row_of(t.data()), 0, static_cast<std::size_t>(record_length));
      t[tda::get_function] = 1;
      t[tda::status] = 1;
      for (;;) {
        dugnr1_c(t.data(), &pw(this->usr_, usr_block::trv_cond), entry);
        if (t[tda::status] != 0) break;
        const std::uint8_t* r = exec::rowlayer::row_of(t.data());
        rows.emplace_back(r, r + record_length);
      }
      EXPECT_GT(t[tda::status], 0) << "the end of the rows";
      EXPECT_EQ(close_rows(t), 0);
    }
    this->end();
    std::array<std::int32_t, exec::databank_request::close_words> close{0, this->usr_, sysdb, -1};
    dscdb3(close.data());
    return rows;
  }
};

}  // namespace tavik::testing
