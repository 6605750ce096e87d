// Test support of the catalog row readers and the caches above them: cells of hand-made
// catalog rows, hand-made catalog statements (a program that delivers a table of rows,
// chosen by a key parameter) in the shapes the readers expect, and a fixture that registers
// them under the readers' internal ids and loads them into a thread's statement slots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/readers/package_layout.h"
#include "dictionary/readers/readers.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/datop2/instruction_set.h"
#include "exec/datop2/row_table_test_support.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::dictionary::reader_testing {

namespace sdl = exec::section_descriptor;
namespace seams = services::stmtpool::seams;
namespace tc = typecodes;

// --- Cells of a hand-made catalog row ------------------------------------------------------
// A cell fills one slot of `length` bytes in the form the value moves read.
struct Cell {
  enum class Kind { number, text, national, null } kind = Kind::null;
  std::int64_t number = 0;
  std::string text;

  void put(std::uint8_t* at, std::int32_t length) const {
    if (kind == Kind::null) {
      std::fill_n(at, length, exec::indicator_null);
      return;
    }
    if (kind == Kind::number) {
      const std::int32_t desc[3] = {0, 2 * length - 3, 0};
      std::int32_t status[2] = {};
      // Beyond a word the value goes in as a 64-bit integer, as a BIGINT column holds it.
      const auto wide = static_cast<std::uint64_t>(number);
      const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide >> 32));
      const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
      mdrsbiginttointernal_c(status, at, desc, &high, &low);
      EXPECT_EQ(status[0], 0);
      return;
    }
    at[0] = exec::indicator_present;
    std::fill_n(at + 1, length - 1, ' ');
    if (kind == Kind::text) {
      std::copy_n(text.begin(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1)),
                  at + 1);
    } else {
      for (std::size_t i = 0; i < text.size() && 3 * i + 3 < static_cast<std::size_t>(length); ++i) {
        at[1 + 3 * i] = 0;
        at[2 + 3 * i] = 0;
        at[3 + 3 * i] = static_cast<std::uint8_t>(text[i]);
      }
    }
  }
};
inline Cell num(std::int64_t v) { return {Cell::Kind::number, v, {}}; }
inline Cell txt(std::string s) { return {Cell::Kind::text, 0, std::move(s)}; }
inline Cell null() { return {}; }
// A varying value: its characters and their count, two cells.
inline std::array<Cell, 2> var(std::string s) {
  const auto n = static_cast<std::int64_t>(s.size());
  return {txt(std::move(s)), num(n)};
}
inline std::array<Cell, 2> nat(std::string s) {
  const auto n = static_cast<std::int64_t>(s.size());
  return {Cell{Cell::Kind::national, 0, std::move(s)}, num(n)};
}
inline std::array<Cell, 2> var_null() { return {null(), null()}; }

// The national form the cells write for `s`.
inline std::vector<std::uint8_t> national(std::string_view s) {
  std::vector<std::uint8_t> out;
  for (const char c : s) out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(c)});
  return out;
}

struct Row {
  Cell key;  // compared with the key parameter's slot; unused without one
  std::vector<Cell> cells;
};
// Builds a row's cells from single cells and two-cell varying values.
struct Cells {
  std::vector<Cell> v;
  Cells& operator<<(Cell c) {
    v.push_back(std::move(c));
    return *this;
  }
  Cells& operator<<(std::array<Cell, 2> c) {
    v.push_back(std::move(c[0]));
    v.push_back(std::move(c[1]));
    return *this;
  }
};

// --- A hand-made catalog statement ---------------------------------------------------------
// The data area holds the run-time words, the result slots, the parameter slots and a table
// of rows, each a key and the bytes of the result slots. The program goes through the table:
// a row whose key equals the key parameter's bytes (every row without a key parameter) is
// moved into the result slots and delivered, and the next run resumes behind it; after the
// table END gives the end code.
constexpr std::int32_t number_slot = 7;  // precision 11
constexpr std::int32_t big_slot = 11;    // precision 19
constexpr std::int32_t name_slot = 1 + name_bytes;
constexpr std::int32_t type_slot = 1 + tc::name_field_bytes;
constexpr std::int32_t flag_slot = 4;
constexpr std::int32_t default_slot = 1 + 3 * 400;
constexpr std::int32_t piece_slot = 1 + piece_bytes;

struct Statement {
  std::vector<std::int32_t> inputs;   // parameter slot lengths
  std::vector<std::int32_t> outputs;  // result slot lengths
  std::int32_t key = 0;               // the key parameter, 0 none
  std::int32_t max_rows = 6;
  std::int32_t end_code = 1;

  static std::int32_t total(const std::vector<std::int32_t>& v) {
    std::int32_t n = 0;
    for (const std::int32_t l : v) n += l;
    return n;
  }
  std::int32_t results_at() const { return exec::data_area_header_bytes; }
  std::int32_t parameters_at() const { return results_at() + total(outputs); }
  std::int32_t parameter_at(std::int32_t k) const {
    return parameters_at() + total({inputs.begin(), inputs.begin() + (k - 1)});
  }
  std::int32_t key_bytes() const { return key == 0 ? 0 : inputs[static_cast<std::size_t>(key - 1)]; }
  std::int32_t table_at() const { return parameters_at() + total(inputs); }
  std::int32_t row_bytes() const { return key_bytes() + total(outputs); }
  std::int32_t row_at(std::int32_t i) const { return table_at() + i * row_bytes(); }
  std::int32_t data_words() const { return (row_at(max_rows) + 3) / 4; }

  std::vector<std::int16_t> section() const {
    const std::int32_t cbf = exec::opcode_of("CBF");
    constexpr std::int32_t equal = 1;
    return ::tavik::testing::row_table_section(
        {.results_at = results_at(),
         .outputs = outputs,
         .parameters_at = parameters_at(),
         .inputs = inputs,
         .table_at = table_at(),
         .rows = max_rows,
         .key_bytes = key_bytes(),
         .compare =
             [&](std::int32_t at) {
               return key == 0 ? std::vector<std::int32_t>{}
                               : std::vector<std::int32_t>{cbf, equal, at, parameter_at(key), key_bytes()};
             },
         .end_code = end_code});
  }
};

// The statements as the readers expect them.
inline Statement column_statement() {
  return {{number_slot, number_slot, name_slot, number_slot},
          {name_slot,       number_slot,  number_slot, number_slot, number_slot, number_slot,
           type_slot,       type_slot,    big_slot,    number_slot, number_slot, number_slot,
           number_slot,     number_slot,  flag_slot,   flag_slot,   number_slot, 1 + value_bytes,
           1 + value_bytes, default_slot, number_slot, number_slot},
          2};
}
inline Statement long_default_statement() {
  return {{number_slot, 11, name_slot, number_slot, number_slot}, {number_slot, piece_slot, number_slot}, 5};
}
inline Statement index_statement() {
  return {{number_slot},
          {2, number_slot, number_slot, number_slot, number_slot, 2, flag_slot, number_slot, number_slot,
           number_slot, number_slot, number_slot, number_slot, number_slot},
          0,
          8};
}
inline Statement trigger_statement() {
  return {{number_slot, 7},
          {number_slot, number_slot, 11, 10, flag_slot, flag_slot, flag_slot, number_slot, number_slot},
          2};
}
inline Statement check_statement() { return {{number_slot, number_slot, number_slot}, {number_slot}, 3}; }
inline Statement domain_statement() {
  return {{number_slot},
          {name_slot, number_slot, name_slot, number_slot, number_slot, type_slot, type_slot, big_slot,
           number_slot, number_slot, number_slot, number_slot, flag_slot, default_slot, number_slot,
           number_slot, name_slot, number_slot},
          1};
}
inline Statement stored_text_statement() {
  return {{number_slot, 2, number_slot, number_slot, number_slot},
          {number_slot, piece_slot, number_slot, number_slot, piece_slot, number_slot},
          5};
}

// A column row: name, number, offset, length, varying offset, type, qualifier, length,
// P, S, D, I, domain, nullable, updatable, cardinality, low, high, default, collation.
inline Row column_row(std::int32_t number, std::string name, std::string type, std::int64_t length) {
  Cells c;
  c << var(name) << num(number) << num(10) << num(length + 2) << num(10 + length) << txt(type) << null()
    << num(length) << null() << null() << null() << null() << null() << txt("NO") << txt("YES") << null()
    << null() << null() << var_null() << null();
  return {num(number), c.v};
}

// An index row: letter, id, key position, column, width, direction, consistent, collation,
// key columns, key length, record columns, record length, databank, cardinality.
inline Row index_row(std::string letter, std::int32_t id, std::int32_t column, std::int32_t width,
                     std::string direction, std::optional<std::int32_t> collation, std::int32_t keycols,
                     std::int32_t keylen) {
  Cells c;
  c << txt(letter) << num(id) << num(1) << num(column) << num(width) << txt(direction) << txt("YES")
    << (collation ? num(*collation) : null()) << num(keycols) << num(keylen) << num(keycols + 1)
    << num(keylen + 8) << num(6) << null();
  return {null(), c.v};
}

class ReadersTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    // The database generator's start keeps internal statements private: every test loads
    // its own hand-made program under the readers' ids.
    sys(exec::sys::mode) = -242;
    usr_ = session();
  }
  void TearDown() override {
    for (const auto& [n, image] : images_)
      seams::register_internal_image(reader_statement::internal_id(n), {});
    images_.clear();
    SharedPoolTest::TearDown();
  }

  // Registers statement n's image and loads it into the calling thread's slot with the rows.
  std::int32_t install(std::int32_t n, const Statement& s, const std::vector<Row>& rows) {
    EXPECT_LE(rows.size(), static_cast<std::size_t>(s.max_rows));
    Image& im = images_[n];
    im.statement = s;
    im.rows = rows;
    im.section = s.section();
    im.storage = {-s.data_words(), 0};
    seams::register_internal_image(reader_statement::internal_id(n),
                                   {im.section, im.storage.data(), s.data_words()});
    std::int32_t record[3] = {0, usr_, 0};
    ddlld1_c(record, n, im.section.data(), static_cast<std::int32_t>(im.section.size()), im.storage.data(),
             s.data_words());
    EXPECT_EQ(record[0], 0);
    put_rows(record[2], s, rows);
    return record[2];
  }
  // Loads installed statement n with its rows into the slot of the calling thread, which
  // is not the installing one; reads the fixture's images only, so threads may call it at once.
  std::int32_t load_here(std::int32_t n, std::int32_t session) const {
    const Image& im = images_.at(n);
    std::int32_t record[3] = {0, session, 0};
    ddlld1_c(record, n, im.section.data(), static_cast<std::int32_t>(im.section.size()), im.storage.data(),
             im.statement.data_words());
    EXPECT_EQ(record[0], 0);
    put_rows(record[2], im.statement, im.rows);
    return record[2];
  }
  static void put_rows(std::int32_t stm, const Statement& s, const std::vector<Row>& rows) {
    auto* data =
        reinterpret_cast<std::uint8_t*>(&word(word(word(stm, exec::stm::active_com), exec::com::stg), 0));
    for (std::int32_t i = 0; i < s.max_rows; ++i) {
      std::uint8_t* at = data + s.row_at(i);
      const auto k = static_cast<std::size_t>(i);
      if (s.key != 0) {
        // A row that is not set has a key no parameter holds.
        if (k < rows.size()) {
          rows[k].key.put(at, s.key_bytes());
        } else {
          std::fill_n(at, s.key_bytes(), 0xEE);
        }
      }
      at += s.key_bytes();
      if (s.key == 0 && k >= rows.size()) {
        // Without a key every slot of the table is delivered: the table ends at the rows.
        ADD_FAILURE() << "a keyless statement needs max_rows equal to its rows";
      }
      for (std::size_t c = 0; c < s.outputs.size(); ++c) {
        const Cell cell = k < rows.size() && c < rows[k].cells.size() ? rows[k].cells[c] : null();
        cell.put(at, s.outputs[c]);
        at += s.outputs[c];
      }
    }
  }
  // The bytes of parameter slot k of statement stm.
  std::vector<std::uint8_t> parameter(std::int32_t stm, std::int32_t n, std::int32_t k) {
    const Statement& s = images_[n].statement;
    const auto* data = reinterpret_cast<const std::uint8_t*>(
        &word(word(word(stm, exec::stm::active_com), exec::com::stg), 0));
    const std::int32_t at = s.parameter_at(k);
    return {data + at, data + at + s.inputs[static_cast<std::size_t>(k - 1)]};
  }
  static std::vector<std::uint8_t> slot_of(const Cell& c, std::int32_t length) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(length));
    c.put(v.data(), length);
    return v;
  }

  std::array<std::int32_t, 2> status(std::int32_t first = 0) const { return {first, usr_}; }

  // The arguments of one column read (ddlca1_c); a test sets the inputs it needs first.
  struct ColumnRead {
    std::vector<std::uint8_t> name = std::vector<std::uint8_t>(name_bytes);
    std::int32_t name_length = 0;
    std::int32_t number = 0;
    std::array<std::int32_t, tipcol::read_words> entry{};
    std::int32_t default_length = 0;
    std::array<std::uint8_t, lowhigh_bytes> low_high{};
  };
  // Reads a column of `table` into `c`, its default to package + position; the status.
  std::int32_t read_column(ColumnRead& c, std::int32_t table, std::uint8_t* package = nullptr,
                           std::int32_t position = 0) const {
    auto st = status();
    ddlca1_c(st.data(), table, c.name.data(), &c.name_length, &c.number, c.entry.data(), package, position,
             &c.default_length, c.low_high.data());
    return st[0];
  }
  static std::int32_t current_thr() {
    std::int32_t s[2] = {};
    std::intptr_t thr = 0;
    mdrthg_c(s, &thr, 1);
    return static_cast<std::int32_t>(thr);
  }

  struct Image {
    Statement statement;
    std::vector<std::int16_t> section;
    std::array<std::int32_t, 2> storage{};
    std::vector<Row> rows;
  };
  std::map<std::int32_t, Image> images_;
  std::int32_t usr_ = 0;
};

}  // namespace tavik::dictionary::reader_testing
