// Test support of the interpreter tests: a small assembler that writes MAE programs by
// mnemonic, and a fixture that loads a program, owns its data area and the session's
// records and runs it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/records_test_support.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/platform/thread_vars.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing {

// A program under construction: BEG at position 1, then instructions by mnemonic.
class Assembler {
 public:
  Assembler() { code_.push_back(exec::opcode_of("BEG")); }

  // Appends an instruction and returns its position; the operands must fill its length.
  std::int32_t add(std::string_view mnemonic, std::initializer_list<std::int32_t> operands = {}) {
    const std::int32_t op = exec::opcode_of(mnemonic);
    EXPECT_NE(op, 0) << mnemonic;
    if (op == 0) return next();
    EXPECT_EQ(static_cast<std::int32_t>(operands.size()) + 1, exec::instruction_info(op).length) << mnemonic;
    const std::int32_t at = next();
    code_.push_back(op);
    code_.insert(code_.end(), operands.begin(), operands.end());
    return at;
  }
  // Appends `n` one-word SIC instructions, so that the next instruction starts further on.
  void pad_to(std::int32_t position) {
    while (next() < position) add("SIC");
  }
  // Sets operand k of the instruction at `at` to the relative distance to `target`.
  void branch(std::int32_t at, std::int32_t k, std::int32_t target) { code_[static_cast<std::size_t>(at - 1 + k)] = target - at; }

  std::int32_t next() const { return static_cast<std::int32_t>(code_.size()) + 1; }
  const std::vector<std::int32_t>& code() const { return code_; }
  std::vector<std::int32_t>& code() { return code_; }

 private:
  std::vector<std::int32_t> code_;
};

// Decimal values in a data area.
inline void put_number(std::int32_t* data_area, std::int32_t offset, std::int32_t precision, std::int32_t value) {
  const std::int32_t desc[3] = {offset, precision, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, reinterpret_cast<std::uint8_t*>(data_area), desc, value);
  EXPECT_EQ(status, 0);
}
inline std::int32_t number_at(const std::int32_t* data_area, std::int32_t offset, std::int32_t precision) {
  const std::int32_t desc[3] = {offset, precision, 0};
  std::int32_t status = 0;
  std::int32_t value = 0;
  mdrcix(&status, &value, reinterpret_cast<const std::uint8_t*>(data_area), desc);
  EXPECT_EQ(status, 0);
  return value;
}

// One statement: its data area, the session's records and a loaded program.
class MaeRun {
 public:
  static constexpr std::int32_t data_words = 1024;

  // `words`: the data area's size (a LOB literal of 15000 bytes needs more than the default).
  explicit MaeRun(bool with_connection = true, std::int32_t words = data_words)
      : records_(with_connection), data_(static_cast<std::size_t>(words), 0) {
    std::int32_t st[2] = {0, -1};
    mdrthi(st);  // once per process; later calls keep the first set-up
    user_name_.fill(' ');
  }

  // Loads the program for the data area; the check must pass.
  void load(const Assembler& program, std::int32_t constant_word = 0) {
    code_ = program.code();
    auto loaded = exec::load_program(code_, {4 * static_cast<std::int32_t>(data_.size()), constant_word});
    ASSERT_EQ(loaded.check.code, 0) << "refused at position " << loaded.check.position;
    program_ = std::move(loaded.program);
  }
  // Runs from `start` (2: a fresh run); returns the position handed back.
  std::int32_t run(std::int32_t start = 2) {
    pc_ = start;
    damae2(status_.data(), program_.get(), data_.data(), &pc_, user_name_.data(), records_.session());
    return pc_;
  }

  std::int32_t* data() { return data_.data(); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(data_.data()); }
  std::int32_t rvec(std::int32_t word) const { return data_[static_cast<std::size_t>(word)]; }
  std::int32_t status(std::int32_t word) const { return status_[static_cast<std::size_t>(word)]; }
  std::vector<std::int32_t>& code() { return code_; }
  const exec::MaeProgram& program() const { return *program_; }
  RequestRecords& records() { return records_; }
  void set_user_name(std::string_view name) {
    user_name_.fill(' ');
    std::memcpy(user_name_.data(), name.data(), name.size());
  }
  const std::uint8_t* user_name() const { return user_name_.data(); }

  // A character value: indicator byte 0, then the text.
  void put_text(std::int32_t offset, std::string_view text) {
    bytes()[offset] = exec::indicator_present;
    std::memcpy(bytes() + offset + 1, text.data(), text.size());
  }
  std::string_view text_at(std::int32_t offset, std::int32_t n) {
    return {reinterpret_cast<const char*>(bytes() + offset), static_cast<std::size_t>(n)};
  }

 private:
  RequestRecords records_;
  std::vector<std::int32_t> data_;
  std::vector<std::int32_t> code_;
  std::unique_ptr<const exec::MaeProgram> program_;
  std::array<std::int32_t, exec::rvec::words> status_{};
  std::array<std::uint8_t, 128> user_name_{};
  std::int32_t pc_ = 0;
};

}  // namespace tavik::testing
