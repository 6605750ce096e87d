// Test support of the string handler tests: a data area that holds CHAR, NCHAR and
// decimal values, and one call of a handler with its instruction written by mnemonic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/statement_area_layout.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {

using StringHandler = void(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// What one handler call did: 0 or the error or warning it recorded, and how far it moved
// the program counter when it did not stop.
struct Outcome {
  std::int32_t code;
  std::int32_t moved;
};

class StringArea {
 public:
  static constexpr std::int32_t start_pc = 50;

  explicit StringArea(std::size_t words = 16384) : data_(words, 0) {}

  std::int32_t* data() { return data_.data(); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(data_.data()); }

  // A CHAR value of maximum `max` at `at`, blank padded; `field` its length field or -1.
  void put(std::int32_t at, std::int32_t max, std::int32_t field, std::string_view text, char pad = ' ') {
    bytes()[at] = exec::indicator_present;
    std::memset(bytes() + at + 1, pad, static_cast<std::size_t>(max));
    std::memcpy(bytes() + at + 1, text.data(), text.size());
    set_length(max, field, static_cast<std::int32_t>(text.size()));
  }
  // An NCHAR value: 3 bytes a code point, padded with U+0020.
  void put_national(std::int32_t at, std::int32_t max, std::int32_t field, std::u32string_view text) {
    bytes()[at] = exec::indicator_present;
    for (std::int32_t k = 0; k < max; ++k) {
      const char32_t ch = k < static_cast<std::int32_t>(text.size()) ? text[static_cast<std::size_t>(k)] : U' ';
      std::uint8_t* p = bytes() + at + 1 + 3 * k;
      p[0] = static_cast<std::uint8_t>(ch >> 16);
      p[1] = static_cast<std::uint8_t>(ch >> 8);
      p[2] = static_cast<std::uint8_t>(ch);
    }
    set_length(max, field, static_cast<std::int32_t>(text.size()));
  }
  void put_null(std::int32_t at) { bytes()[at] = exec::indicator_null; }
  void put_number(std::int32_t at, std::int32_t precision, std::int32_t value) {
    const std::int32_t desc[3] = {at, precision, 0};
    std::int32_t status = 0;
    mdrcxi_c(&status, bytes(), desc, value);
    EXPECT_EQ(status, 0);
  }

  bool is_null(std::int32_t at) { return bytes()[at] == exec::indicator_null; }
  std::int32_t length(std::int32_t max, std::int32_t field) {
    const std::int32_t descriptor[2] = {max, field};
    return dagcl1(data(), descriptor);
  }
  // The current characters of a CHAR value.
  std::string text(std::int32_t at, std::int32_t max, std::int32_t field) {
    const std::int32_t n = length(max, field);
    return n < 0 ? "<bad length>" : std::string(reinterpret_cast<const char*>(bytes() + at + 1), static_cast<std::size_t>(n));
  }
  // The first `n` characters of an NCHAR value (all of its current ones when n < 0).
  std::u32string national(std::int32_t at, std::int32_t max, std::int32_t field, std::int32_t n = -1) {
    if (n < 0) n = length(max, field);
    std::u32string s;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::uint8_t* p = bytes() + at + 1 + 3 * k;
      s += static_cast<char32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
    return s;
  }
  std::int32_t number(std::int32_t at, std::int32_t precision) {
    const std::int32_t desc[3] = {at, precision, 0};
    std::int32_t status = 0;
    std::int32_t value = 0;
    mdrcix(&status, &value, bytes(), desc);
    EXPECT_EQ(status, 0);
    return value;
  }

  // Calls the handler on the instruction `mnemonic` with these operands.
  Outcome run(StringHandler* handler, std::string_view mnemonic, std::initializer_list<std::int32_t> operands) {
    std::vector<std::int32_t> instruction = {exec::opcode_of(mnemonic)};
    instruction.insert(instruction.end(), operands.begin(), operands.end());
    EXPECT_EQ(static_cast<std::int32_t>(instruction.size()), exec::instruction_info(instruction[0]).length) << mnemonic;
    data_[exec::rvec::rcode] = 0;
    std::int32_t pc = start_pc;
    handler(instruction.data(), data(), &pc);
    if (pc == 1) return {data_[exec::rvec::rcode], 0};
    return {0, pc - start_pc};
  }

 private:
  void set_length(std::int32_t max, std::int32_t field, std::int32_t n) {
    if (field == -1) return;
    const std::int32_t descriptor[2] = {max, field};
    EXPECT_EQ(dascl1_c(data(), descriptor, n), 0);
  }

  std::vector<std::int32_t> data_;
};

}  // namespace tavik::testing
