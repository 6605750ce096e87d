// Test support: the section of a hand-made statement that delivers rows from a table in
// its own data area, for the tests that stand in for catalog statements.
//
// The data area holds the result slots, the parameter slots and the table, each row a key
// of `key_bytes` followed by the bytes of the result slots. The program goes through the
// table: a row whose compare instruction holds (every row without one) is moved into the
// result slots and delivered (EXI: the next run resumes behind it); after the table END
// gives the end code. The section has empty table lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {

struct RowTable {
  std::int32_t results_at = 0;  // byte offset of the first result slot
  std::span<const std::int32_t> outputs;
  std::int32_t parameters_at = 0;  // byte offset of the first parameter slot
  std::span<const std::int32_t> inputs;
  std::int32_t table_at = 0;
  std::int32_t rows = 0;
  std::int32_t key_bytes = 0;
  // The compare instruction of the row at `at` without its last operand, the length of the
  // row's block that it skips when the compare fails; none when empty.
  std::function<std::vector<std::int32_t>(std::int32_t at)> compare;
  std::int32_t end_code = 1;
};

inline std::vector<std::int16_t> row_table_section(const RowTable& t) {
  namespace sdl = exec::section_descriptor;
  std::vector<std::int16_t> w(sdl::image_words, 0);
  w[sdl::program_type] = 1;
  w[sdl::compound_stack] = w[sdl::compound_hierarchy] = w[sdl::call_status] = -1;
  for (const std::int32_t list : {sdl::permanent_start, sdl::temporary_start, sdl::dynamic_start}) {
    w[static_cast<std::size_t>(list)] = static_cast<std::int16_t>(w.size());
    w.push_back(-1);
  }
  const auto slots = [&w](std::int32_t start_field, std::int32_t first,
                          std::span<const std::int32_t> lengths) {
    w[static_cast<std::size_t>(start_field)] = static_cast<std::int16_t>(w.size());
    w[static_cast<std::size_t>(start_field + 1)] = static_cast<std::int16_t>(lengths.size());
    for (const std::int32_t l : lengths) {
      w.push_back(static_cast<std::int16_t>(first));
      w.push_back(static_cast<std::int16_t>(l));
      first += l;
    }
  };
  slots(sdl::output_start, t.results_at, t.outputs);
  slots(sdl::input_start, t.parameters_at, t.inputs);
  w[sdl::program_start] = static_cast<std::int16_t>(w.size());

  const std::int32_t mvb = exec::opcode_of("MVB");
  const std::int32_t exi = exec::opcode_of("EXI");
  const auto length = [](std::int32_t op) { return std::int32_t{exec::instruction_info(op).length}; };
  std::int32_t values = 0;
  for (const std::int32_t l : t.outputs) values += l;
  std::vector<std::int32_t> program = {exec::opcode_of("BEG")};
  for (std::int32_t i = 0; i < t.rows; ++i) {
    const std::int32_t at = t.table_at + i * (t.key_bytes + values);
    if (const std::vector<std::int32_t> compare = t.compare ? t.compare(at) : std::vector<std::int32_t>{};
        !compare.empty()) {
      program.insert(program.end(), compare.begin(), compare.end());
      program.push_back(length(compare.front()) + length(mvb) + length(exi));
    }
    program.insert(program.end(), {mvb, t.results_at, at + t.key_bytes, values});
    program.insert(program.end(), {exi, length(exi)});
  }
  program.insert(program.end(), {exec::opcode_of("END"), t.end_code});
  for (const std::int32_t v : program) w.push_back(static_cast<std::int16_t>(v));
  return w;
}

// A number of `bytes` bytes in a row of the table (the internal decimal form of precision
// 2 × bytes - 3); NULL when `value` is empty.
inline void put_row_number(std::uint8_t* at, std::int32_t bytes, std::optional<std::int32_t> value) {
  if (!value.has_value()) {
    std::fill_n(at, bytes, exec::indicator_null);
    return;
  }
  const std::int32_t desc[3] = {0, 2 * bytes - 3, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, at, desc, *value);
  EXPECT_EQ(status, 0);
}

}  // namespace tavik::testing
