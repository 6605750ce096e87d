// Test support of the function-handler tests: decimal values given as text (or NULL, or
// not given), and instructions whose operands come from a table of cases.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/da2/mae_test_support.h"
#include "exec/datop2/instruction_set.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"

namespace tavik::testing {

// A decimal operand of a case: a number's text, NULL, or none (the bytes stay as they are).
class Decimal {
 public:
  Decimal() = default;
  Decimal(const char* text) : text_(text) {}  // NOLINT: cases read best as plain texts
  static Decimal null() {
    Decimal d;
    d.null_ = true;
    return d;
  }
  bool given() const { return null_ || text_.has_value(); }
  bool is_null() const { return null_; }

  // Writes the value of precision p at byte `at`.
  void put(std::uint8_t* bytes, std::int32_t at, std::int32_t p) const {
    if (null_) std::memset(bytes + at, dec_null_byte, static_cast<std::size_t>(stored_length(p)));
    if (!text_) return;
    const std::int32_t desc[3] = {at, p, -1};
    std::int32_t status = 0;
    mdrcxc_c(&status, bytes, desc, reinterpret_cast<const std::uint8_t*>(text_->data()), 0,
             static_cast<std::int32_t>(text_->size()));
    EXPECT_EQ(status, 0) << *text_;
  }
  // Expects the value of precision p at byte `at` to equal this one.
  void expect_at(const std::uint8_t* bytes, std::int32_t at, std::int32_t p) const {
    if (null_) {
      EXPECT_EQ(bytes[at], dec_null_byte) << "expected NULL";
      return;
    }
    if (!text_) return;
    std::array<std::uint8_t, dec_max_bytes> expected{};
    put(expected.data(), 0, p);
    const std::int32_t got_desc[3] = {at, p, -1};
    const std::int32_t expected_desc[3] = {0, p, -1};
    EXPECT_EQ(mdrcmx(bytes, got_desc, expected.data(), expected_desc), 3) << "expected " << *text_ << ", got " << text_of(bytes, at, p);
  }
  static std::string text_of(const std::uint8_t* bytes, std::int32_t at, std::int32_t p) {
    if (bytes[at] == dec_null_byte) return "NULL";
    std::array<std::uint8_t, 64> out{};
    const std::int32_t desc[3] = {at, p, -1};
    std::int32_t status = 0;
    mdrccx_c(&status, out.data(), 0, 60, -1, bytes, desc);
    return std::string(reinterpret_cast<const char*>(out.data()), 60);
  }

 private:
  std::optional<std::string_view> text_;
  bool null_ = false;
};

// Appends an instruction whose operands are a case's words; returns its position.
inline std::int32_t add_instruction(Assembler& program, std::string_view mnemonic,
                                    const std::vector<std::int32_t>& operands) {
  const std::int32_t op = exec::opcode_of(mnemonic);
  EXPECT_EQ(static_cast<std::int32_t>(operands.size()) + 1, exec::instruction_info(op).length) << mnemonic;
  const std::int32_t at = program.next();
  program.code().push_back(op);
  program.code().insert(program.code().end(), operands.begin(), operands.end());
  return at;
}

inline std::string describe(std::string_view mnemonic, const std::vector<std::int32_t>& operands) {
  std::string s(mnemonic);
  for (std::int32_t w : operands) s += " " + std::to_string(w);
  return s;
}

}  // namespace tavik::testing
