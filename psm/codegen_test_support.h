// Test-only: a compile with a program and a data area ready for code generation (the
// program starts with BEG at position 1), typed variables with storage, the instructions
// emitted read back by mnemonic, and the MAE's load check of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "exec/datop2/instruction_set.h"
#include "exec/datop2/program_check.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spgce3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::psm::testing {

class CodeGenTest : public TreeTest {
 protected:
  static constexpr std::int32_t program_bytes = 1200;
  static constexpr std::int32_t data_bytes = 400;
  static constexpr std::int32_t descriptor_words = exec::section_descriptor::collation_list + 1;

  void SetUp() override {
    TreeTest::SetUp();
    program_ = pool_allocate_bytes(program_bytes);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, program_bytes);
    set(ccb_, emit::data, pool_allocate_bytes(data_bytes));
    set(ccb_, emit::data_capacity, data_bytes);
    // The section descriptor comes first: the allocator keeps the data area's words there.
    set(ccb_, emit::program_used, 4 * descriptor_words);
    emit("BEG", {});
    begin_ = get(ccb_, emit::next_position);
  }
  void TearDown() override {
    pool_free(get(ccb_, emit::program));
    pool_free(get(ccb_, emit::data));
    TreeTest::TearDown();
  }

  void emit(std::string_view mnemonic, std::vector<std::int32_t> operands) {
    operands.resize(exec::longest_instruction);
    std::int32_t status = -1;
    spgci3_c(&status, &pool_, ccb_, &program_, exec::opcode_of(mnemonic), operands.data());
    ASSERT_EQ(status, 0) << mnemonic;
  }

  // The code of one node, as the code generation pass asks for it: the status.
  std::int32_t gen(std::int32_t node) {
    std::int32_t status = -1;
    spgce3_c(&status, &pool_, ccb_, &program_, node);
    return status;
  }
  // A node of the kind carrying a label attribute (a jump, or the label's definition).
  std::int32_t labelled(std::int32_t kind, std::int32_t label) {
    const std::int32_t n = op(kind);
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, n, attribute_kind::label, label);
    EXPECT_EQ(status, 0);
    return n;
  }

  // A data-type attribute.
  std::int32_t type(std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, 0, attribute::data_type, &a, code);
    EXPECT_EQ(status, 0);
    set(a, attribute::type_length, length);
    set(a, attribute::type_scale, scale);
    return a;
  }
  // A variable of the type, with its storage unless it is a row.
  std::int32_t typed_as(std::string_view name, std::int32_t type_attribute,
                        std::int32_t kind = symbol_type::variable) {
    const std::int32_t s = variable(name, kind);
    set(type_attribute, attribute::next, get(s, symbol::attributes));
    set(s, symbol::attributes, type_attribute);
    if (get(type_attribute, attribute::type_code) != psm_type::row) {
      std::int32_t status = -1;
      spass3_c(&status, &pool_, ccb_, &program_, s, 0);
      EXPECT_EQ(status, 0) << name;
    }
    return s;
  }
  std::int32_t typed(std::string_view name, std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
    return typed_as(name, type(code, length, scale));
  }
  // A row type of the field types, each field a symbol of its own.
  std::int32_t row(const std::vector<std::int32_t>& field_types) {
    const std::int32_t r = type(psm_type::row, 0);
    std::int32_t size = 0;
    for (const std::int32_t t : field_types) {
      std::int32_t status = 0;
      std::int32_t f = 0;
      const std::string name = "F" + std::to_string(++fields_);
      spcsy2_c(&status, &pool_, &f, text_bytes(name), 0, text_size(name), 1, 1, symbol_type::variable, 1);
      set(f, symbol::attributes, t);
      std::int32_t reference = 0;
      spbat3_c(&status, &pool_, 0, attribute::reference, &reference, f);
      EXPECT_EQ(status, 0);
      spale3_c(&pool_, r + attribute::type_fields, reference);
      // A field without a type stands for an untyped NULL of a row value, as in (1, NULL).
      if (t != 0) size += spgsd2(address(&pool_, t, 0));
    }
    set(r, attribute::type_length, size);
    return r;
  }
  // A row variable placed by hand at fresh data-area bytes.
  std::int32_t row_variable(std::string_view name, std::int32_t row_type) {
    const std::int32_t s = typed_as(name, row_type);
    const std::int32_t size = get(row_type, attribute::type_length);
    std::int32_t status = -1;
    std::int32_t at = 0;
    spall3_c(&status, &pool_, ccb_, &program_, &at, size, emit::data_area, emit::bytes_mode);
    EXPECT_EQ(status, 0);
    set(s, storage_word::offset, at);
    set(s, storage_word::size, size);
    return s;
  }

  struct Instruction {
    std::string mnemonic;
    std::vector<std::int32_t> operands;
    std::int32_t position = 0;
  };
  // The instructions from position `from` (after BEG by default) to the end.
  std::vector<Instruction> code(std::int32_t from = 0) {
    if (from == 0) from = begin_;
    std::vector<Instruction> out;
    const std::int32_t end = get(ccb_, emit::next_position);
    for (std::int32_t p = from; p < end;) {
      const std::int32_t op = get(program_, p);
      if (!exec::is_opcode(op)) {
        ADD_FAILURE() << "no opcode at " << p;
        break;
      }
      const auto& info = exec::instruction_info(op);
      Instruction i{std::string(info.mnemonic), {}, p};
      for (std::int32_t k = 1; k < info.length; ++k) i.operands.push_back(get(program_, p + k));
      out.push_back(std::move(i));
      p += info.length;
    }
    return out;
  }
  std::string mnemonics(std::int32_t from = 0) {
    std::string text;
    for (const Instruction& i : code(from)) text += (text.empty() ? "" : " ") + i.mnemonic;
    return text;
  }
  // The program so far, closed with END, checked as the MAE checks a program it loads.
  exec::ProgramCheck load_check() {
    const std::int32_t end = get(ccb_, emit::next_position);
    std::vector<std::int32_t> words;
    for (std::int32_t p = begin_ - 1; p < end; ++p) words.push_back(get(program_, p));
    words.push_back(exec::opcode_of("END"));
    words.push_back(0);
    return exec::check_program(words, {get(ccb_, emit::data_capacity), 0});
  }
  // The integer held by a decimal constant of the data area.
  std::int32_t decimal_at(std::int32_t offset, std::int32_t precision) {
    const std::array<std::int32_t, 3> desc = {offset, precision, 0};
    std::array<std::int32_t, 2> st{};
    std::int32_t value = 0;
    mdrcix(st.data(), &value, reinterpret_cast<const std::uint8_t*>(address(&pool_, get(ccb_, emit::data), 0)),
           desc.data());
    EXPECT_EQ(st[0], 0);
    return value;
  }
  std::int32_t data_word(std::int32_t word) { return get(get(ccb_, emit::data), word); }

  std::int32_t program_ = 0;
  std::int32_t begin_ = 0;  // the position after BEG
  std::int32_t fields_ = 0;
};

}  // namespace tavik::psm::testing
