// Test support of the databank services: a user databank (LID 6) whose catalog rows name
// its file, the engine records of the row layer's fixture with the shared pool's lists,
// every test thread's catalog statements STM_MOS_DATABANK (a hand-made program that
// delivers the rows a test sets) and STM_MOS_TABLEX (the stand-in that delivers the catalog
// rows of the tables a test defines), and statements whose section lists name tables of
// that databank.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/datop2/row_table_test_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "exec/rowlayer/engine_fixture.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/lookups/tablex_test_support.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/shared_pool.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {

namespace db = services::databanks;
namespace ob = db::open_block;
using Block = std::array<std::int32_t, ob::words>;

constexpr std::int32_t lid = 6;

// The hand-made image of internal statement -255, STM_MOS_DATABANK. Its data area holds,
// behind the run-time words, the nine result slots of a catalog row, the two parameter
// slots (LID, master sequence number) and a table of rows, each a LID number followed by
// the bytes of the result slots. The program goes through the table: a row whose LID equals
// parameter 1 is moved into the result slots and delivered (EXI resumes behind it); after
// the table END 1 says that no row is left.
namespace catalog_statement {
constexpr std::int32_t internal_id = -255;
constexpr std::int32_t max_rows = 4;
constexpr std::int32_t number_bytes = 7;  // precision 11
constexpr std::int32_t number_precision = 2 * number_bytes - 3;
// Result slot lengths: the name and its length, the file name and its length, the option,
// the sequence number, the shadow flag, the offline flag, the LOB directory table.
constexpr std::array<std::int32_t, 9> result_lengths = {
    129, number_bytes, 257, number_bytes, 2, number_bytes, 2, 2, number_bytes};
constexpr std::int32_t results_at = exec::data_area_header_bytes;
constexpr std::int32_t row_bytes = [] {
  std::int32_t n = 0;
  for (const std::int32_t l : result_lengths) n += l;
  return n;
}();
constexpr std::int32_t parameters_at = results_at + row_bytes;  // LID, then the master's seqno
constexpr std::int32_t table_at = parameters_at + 2 * number_bytes;
constexpr std::int32_t table_row_bytes = number_bytes + row_bytes;
constexpr std::int32_t data_words = (table_at + max_rows * table_row_bytes + 3) / 4;
// Byte offset of result slot k (from 1) within a row.
constexpr std::int32_t result_offset(std::int32_t k) {
  std::int32_t at = 0;
  for (std::int32_t j = 1; j < k; ++j) at += result_lengths[static_cast<std::size_t>(j - 1)];
  return at;
}
constexpr std::int32_t row_at(std::int32_t i) { return table_at + i * table_row_bytes; }

struct Image {
  std::vector<std::int16_t> section;
  std::array<std::int32_t, 2> storage = {-data_words, 0};  // zero words
};
// Per row CNF skips the row unless its LID equals parameter 1; MVB and EXI deliver it,
// and the next run resumes at the next row.
inline const Image& image() {
  static const Image built = [] {
    constexpr std::array<std::int32_t, 2> parameter_lengths = {number_bytes, number_bytes};
    const std::int32_t cnf = exec::opcode_of("CNF");
    constexpr std::int32_t equal = 1;
    constexpr std::int32_t no_row = 1;
    Image im;
    im.section =
        row_table_section({.results_at = results_at,
                           .outputs = result_lengths,
                           .parameters_at = parameters_at,
                           .inputs = parameter_lengths,
                           .table_at = table_at,
                           .rows = max_rows,
                           .key_bytes = number_bytes,
                           .compare =
                               [cnf](std::int32_t at) {
                                 return std::vector<std::int32_t>{
                                     cnf, equal, at, number_precision, parameters_at, number_precision};
                               },
                           .end_code = no_row});
    return im;
  }();
  return built;
}

// A number of the data area (NULL when `value` is empty).
inline void put_number(std::uint8_t* at, std::optional<std::int32_t> value) {
  put_row_number(at, number_bytes, value);
}
// A character value: indicator 0 and `text` blank-padded to `length` - 1 bytes.
inline void put_text(std::uint8_t* at, std::int32_t length, std::string_view text) {
  at[0] = exec::indicator_present;
  std::fill_n(at + 1, length - 1, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1)), at + 1);
}
// Row i of the table of data area `data`: the LID it belongs to (none: a NULL LID that no
// parameter equals) and its columns.
inline void put_row(std::uint8_t* data, std::int32_t i, std::optional<std::int32_t> bank,
                    const db::CatalogRow& row) {
  std::uint8_t* at = data + row_at(i);
  put_number(at, bank);
  std::uint8_t* r = at + number_bytes;
  const auto slot = [r](std::int32_t k) { return r + result_offset(k); };
  const auto length = [](std::int32_t k) { return result_lengths[static_cast<std::size_t>(k - 1)]; };
  put_text(slot(1), length(1), row.databank_name);
  put_number(slot(2), static_cast<std::int32_t>(row.databank_name.size()));
  put_text(slot(3), length(3), row.file_name);
  put_number(slot(4), static_cast<std::int32_t>(row.file_name.size()));
  put_text(slot(5), length(5), std::string_view(&row.option, 1));
  put_number(slot(6), row.seqno);
  put_text(slot(7), length(7), row.shadow_in_use ? "Y" : "N");
  put_text(slot(8), length(8), row.offline ? "Y" : "N");
  put_number(slot(9), row.lobdir_tname == 0 ? std::nullopt : std::optional(row.lobdir_tname));
}
}  // namespace catalog_statement

class DatabanksTest : public EngineTest {
 protected:
  DatabanksTest() { build_ = kernel::build_multi_user; }

  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    install_shared_pool_lists();
    // The catalog statement of the thread the engine fixture attached, and of every later one.
    const catalog_statement::Image& im = catalog_statement::image();
    services::stmtpool::seams::register_internal_image(
        catalog_statement::internal_id, {im.section, im.storage.data(), catalog_statement::data_words});
    ASSERT_NO_FATAL_FAILURE(load_catalog_statement(current_thread()));
    ASSERT_NO_FATAL_FAILURE(tablex_.load(current_thread()));
    ASSERT_EQ(create_databank("BANK6", lid, 20), 0);
    ASSERT_EQ(close_databank(lid), 0);
    rows({master()});
  }
  void TearDown() override {
    if (system_ != 0) {
      std::array<std::int32_t, db::close_block::words> all{2, 0, -1};
      dscdb2(all.data());
      close_databank(lid);
    }
    services::stmtpool::seams::register_internal_image(catalog_statement::internal_id, {});
    forget_definitions();
    EngineTest::TearDown();
  }

  // Gives the calling thread a THR with its catalog statement loaded. Returns the THR.
  std::int32_t attach_thread() {
    const std::int32_t thr = EngineTest::attach_thread();
    load_catalog_statement(thr);
    tablex_.load(thr);
    return thr;
  }
  // The calling thread's THR.
  static std::int32_t current_thread() {
    std::int32_t s[2] = {};
    std::intptr_t thr = 0;
    mdrthg_c(s, &thr, 1);
    return static_cast<std::int32_t>(thr);
  }

  db::CatalogRow master() const { return {"BANK6", path("BANK6"), 'L', 0}; }
  // The file name the fixture gives `file` in its folder.
  std::string path(const std::string& file) const {
    const auto r = request(0, file, lid, 0);
    const char* name = reinterpret_cast<const char*>(&r[kernel::open_request::file_name]);
    return {name, strnlen(name, kernel::open_request::file_name_bytes)};
  }
  // Sets the catalog rows of databank `bank` that the catalog statement of every thread
  // delivers (the master last), in place of those of any other databank.
  void rows(std::vector<db::CatalogRow> list, std::int32_t bank = lid) {
    ASSERT_LE(list.size(), static_cast<std::size_t>(catalog_statement::max_rows));
    std::lock_guard guard(catalog_mutex_);
    catalog_bank_ = bank;
    catalog_rows_ = std::move(list);
    for (const std::int32_t s : catalog_statements_) put_rows(s);
  }
  // The data area of a statement.
  static std::uint8_t* data_of(std::int32_t s) {
    return reinterpret_cast<std::uint8_t*>(&word(word(s, exec::stm::stg), 0));
  }

  static Block open(std::int32_t mode, std::int32_t bank = lid) {
    Block b{};
    b[ob::mode] = mode;
    b[ob::lid] = bank;
    dsodl2(b.data());
    return b;
  }
  static std::int32_t close(std::int32_t mode = 0, std::int32_t bank = lid) {
    std::array<std::int32_t, db::close_block::words> c{mode, bank, db::close_block::release_one};
    dscdb2(c.data());
    return c[db::close_block::mode];
  }
  static std::int32_t uses(std::int32_t bank = lid) {
    std::int32_t n = 0;
    dsdcbuc2_c(&n, bank);
    return n;
  }
  static void connection(std::int32_t cha) {
    std::int32_t s[2] = {};
    mdrths_c(s, cha, 2);
  }

  // --- Tables and statements ---------------------------------------------------------------------

  // A table of the databank (key 4 bytes, record `reclen` bytes) whose catalog rows the
  // TABLEX stand-in delivers. The databank must be open.
  void define(std::int32_t tname, std::int32_t reclen = 8) {
    define_in_catalog(define_table(TableSpec(tname).in(lid).record(reclen)));
  }
  // The table of definition record `p` (an SQL-pool record) in the catalog the lookup reads.
  void define_in_catalog(std::int32_t p) {
    tablex_.define_pool_record(p);
    defined_.push_back(word(p, exec::tdef::tname));
  }

  // Words of a TDA with its row buffer in a statement's storage.
  static constexpr std::int32_t tda_words = exec::tda::header_words + 16;
  static constexpr std::int32_t first_tda = 12;  // after the program's run-time words
  // Storage word offset of the k-th TDA.
  static constexpr std::int32_t tda_offset(std::int32_t k) { return first_tda + k * tda_words; }

  // A statement of session `usr` (on its first level) with one section whose permanent list
  // names `tables` {TNAME, access mode} and whose temporary list names `temporary` the same
  // way (each TDA with key 4 and record 8 bytes unless `reclen` says otherwise).
  struct TableRef {
    std::int32_t tname;
    std::int32_t mode;
    std::int32_t reclen = 8;
  };
  std::int32_t statement(std::int32_t usr, const std::vector<TableRef>& tables,
                         const std::vector<TableRef>& temporary = {}) {
    namespace sdl = exec::section_descriptor;
    const std::int32_t s = alloc(exec::stm::words);
    const std::int32_t count = static_cast<std::int32_t>(tables.size() + temporary.size());
    const std::int32_t sd = alloc(sdl::image_words + count + 2);
    const std::int32_t stg = alloc(tda_offset(count));
    word(sd, sdl::program_type) = 1;
    word(sd, sdl::permanent_start) = sdl::image_words;
    word(sd, sdl::permanent_size) = static_cast<std::int32_t>(tables.size());
    word(sd, sdl::temporary_start) = sdl::image_words + static_cast<std::int32_t>(tables.size()) + 1;
    word(sd, sdl::temporary_size) = static_cast<std::int32_t>(temporary.size());
    std::int32_t k = 0;
    std::int32_t at = sdl::image_words;
    for (const auto* list : {&tables, &temporary}) {
      for (const TableRef& t : *list) {
        std::int32_t* tda = &word(stg, tda_offset(k));
        tda[exec::tda::access_mode] = t.mode;
        tda[exec::tda::lid] = lid;
        tda[exec::tda::table_kind] = 1;
        tda[exec::tda::handle_second] = t.tname;
        tda[exec::tda::key_length] = 4;
        tda[exec::tda::record_length] = t.reclen;
        word(sd, at++) = tda_offset(k++);
      }
      word(sd, at++) = -1;
    }
    word(s, exec::stm::sd) = sd;
    word(s, exec::stm::stg) = stg;
    word(s, exec::stm::status) = exec::stm::status_loaded;
    const std::int32_t level = word(usr, exec::usr_block::lvl);
    word(s, exec::stm::lvl) = level;
    word(s, exec::stm::next) = word(level, exec::lvl::stm);
    word(level, exec::lvl::stm) = s;
    return s;
  }
  static std::int32_t* tda_of(std::int32_t s, std::int32_t k) {
    return &word(word(s, exec::stm::stg), tda_offset(k));
  }

 private:
  std::vector<std::int32_t> defined_;

  // Loads the catalog statement for the thread's own session into the thread's field, as
  // the thread start does, with the rows set so far.
  void load_catalog_statement(std::int32_t thr) {
    const auto im = services::stmtpool::seams::find_internal_image(catalog_statement::internal_id);
    std::int32_t status[3] = {0, thr + exec::thr::usr_start, 0};
    dslmp2_c(status, catalog_statement::internal_id, im.code.data(),
             static_cast<std::int32_t>(im.code.size()), im.storage, im.storage_words);
    ASSERT_EQ(status[0], 0);
    word(thr, exec::thr::stm_mos_databank) = status[2];
    std::lock_guard guard(catalog_mutex_);
    catalog_statements_.push_back(status[2]);
    put_rows(status[2]);
  }
  // The rows set into the table of statement `s` (catalog_mutex_ held).
  void put_rows(std::int32_t s) const {
    for (std::int32_t i = 0; i < catalog_statement::max_rows; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (k < catalog_rows_.size()) {
        catalog_statement::put_row(data_of(s), i, catalog_bank_, catalog_rows_[k]);
      } else {
        catalog_statement::put_row(data_of(s), i, std::nullopt, {});
      }
    }
  }
  std::mutex catalog_mutex_;
  std::int32_t catalog_bank_ = lid;
  std::vector<db::CatalogRow> catalog_rows_;
  std::vector<std::int32_t> catalog_statements_;

 protected:
  // At the end of a test, when the statements of threads gone may be freed already.
  void forget_definitions() {
    tablex_.reset();
    defined_.clear();
  }
  TablexStandIn tablex_;
};

}  // namespace tavik::testing
