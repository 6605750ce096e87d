// Test support for the expression families: nodes of the analysed tree made by hand, their
// generation through qbeexp in an evaluation mode, and the program closed and run on the MAE
// over its own storage image, so that a test reads the values the code computed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/values/traversal.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/codegen_test_support.h"
#include "compiler/optgen/codegen/expressions.h"
#include "compiler/optgen/codegen/stacks.h"
#include "compiler/optgen/codegen/storage.h"
#include "compiler/optgen/codegen/walk.h"
#include "exec/da2/function_test_support.h"
#include "exec/da2/mae_test_support.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"

namespace tavik::compiler::testing {

// The compiler's type codes the expression tests use.
namespace type {
inline constexpr std::int32_t integer = 1;
inline constexpr std::int32_t approximate = 2;
inline constexpr std::int32_t decimal = 3;
inline constexpr std::int32_t character = 4;
inline constexpr std::int32_t varchar = 8;
inline constexpr std::int32_t date = 10;
}  // namespace type

class ExpressionRunTest : public CodegenTest {
 protected:
  using Words = std::vector<std::int32_t>;

  // An expression node of a kind and type, not placed yet; `words` are further node words.
  std::int32_t node(std::int32_t kind, std::int32_t type_code, std::int32_t length, std::int32_t scale = 0,
                    std::initializer_list<std::pair<std::int32_t, std::int32_t>> words = {}) {
    const std::int32_t type = blank_node(data_type::size_words);
    set_word(c, type, data_type::code, type_code);
    set_word(c, type, data_type::length, length);
    set_word(c, type, data_type::scale, scale);
    const std::int32_t n = blank_node(expr::size_words);
    set_word(c, n, expr::kind, kind);
    set_word(c, n, expr::data_type, type);
    set_word(c, n, codegen::node_word::value, -1);
    set_word(c, n, codegen::node_word::length_slot, -1);
    for (const auto& [w, v] : words) set_word(c, n, w, v);
    return n;
  }

  // A literal of the given type whose text is `text`.
  std::int32_t literal(std::int32_t type_code, std::int32_t length, std::int32_t scale,
                       std::string_view text) {
    const std::int32_t value = qqwsal(&c, 4 + static_cast<std::int32_t>(text.size()) + 4);
    set_word(c, value, data_value::length, static_cast<std::int32_t>(text.size()));
    std::memcpy(qqwsad(&c, value + data_value::first_byte), text.data(), text.size());
    return node(expr::kind_code::literal, type_code, length, scale, {{expr::literal::value, value}});
  }

  // A list cell chain of the elements, in order.
  std::int32_t list(std::initializer_list<std::int32_t> elements) {
    std::int32_t head = 0;
    for (auto it = std::rbegin(elements); it != std::rend(elements); ++it) head = new_cell(c, *it, head);
    return head;
  }

  // Opens the code block, the storage image with `constant_bytes` of constants and the
  // stacks, with the generator's words as qqbeag starts them, and emits BEG.
  void open(std::int32_t constant_bytes = 512) {
    qbmemi(&c);
    qbopsd(&c);
    qbopst(&c, constant_bytes);
    qboppg(&c);
    qbqini(&c);
    qbsini(&c);
    qbgini(&c);
    codegen::GeneratorWords& g = w().gen;
    g.expression_start = {-1, -1, -1};
    for (codegen::UserValueSlot& slot : g.user_values) slot = {-1, 0, -1};
    g.time_stamp_offset = -1;
    g.row_number_parameter = -1;
    g.cleared_area_offset = -1;
    g.header_templates = {-1, -1};
    w().condition_top = -1;
    qbemt1(&c, opcode::beg);
  }

  // Generates the node in an evaluation mode: every step of the walk's expression entries
  // until the node is done. Returns the current target it leaves.
  codegen::TargetRecord generate(std::int32_t n, std::int32_t mode) {
    w().q(1) = mode;
    const std::int32_t depth = c.traversal_depth;
    codegen::push_expression(c, 0, n);
    TraversalEntry e{};
    while (c.traversal_depth > depth && traversal_pop(c, e)) {
      EXPECT_EQ(e.action, codegen::action::expression);
      qbeexp(&c, e.node, e.sub_action);
    }
    return w().target;
  }

  // A constant holding a number of precision p; returns its offset.
  std::int32_t number_constant(std::string_view text, std::int32_t p) {
    const std::int32_t at = qbcsal(&c, qqnwdt(p));
    std::int32_t status = 0;
    qqmcxc(&status, qbstad(&c, at), p, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()), 0);
    EXPECT_EQ(status, 0) << text;
    return at;
  }

  // A constant holding a character value: indicator byte 0, then the text.
  std::int32_t text_constant(std::string_view text) {
    const std::int32_t at = qbcsal(&c, static_cast<std::int32_t>(text.size()) + 1);
    qbstad(&c, at)[0] = 0;
    std::memcpy(qbstad(&c, at) + 1, text.data(), text.size());
    return at;
  }

  // Ends the program with END 0 and closes the block; the block's words.
  Words close() {
    qbemt2(&c, opcode::end, 0);
    std::int32_t area = 0;
    qbmemc(&c, &area);
    const std::int32_t words =
        (area_word(c, area, ws::header_used) - area_word(c, area, ws::header_user)) / 4;
    Words b;
    for (std::int32_t i = 0; i < words; ++i) b.push_back(codegen::block_word(c, i));
    return b;
  }

  // Runs a closed block on the MAE over a copy of its storage image; the data area's bytes
  // after the run, or nothing when the program did not end with END 0.
  std::optional<std::vector<std::uint8_t>> run(const Words& b) {
    namespace sd = exec::section_descriptor;
    tavik::testing::MaeRun mae(true, 4096);
    tavik::testing::Assembler code;
    code.code().assign(b.begin() + b[sd::program_start], b.begin() + b[sd::storage_offset]);
    // As the statement services do: the constant-area word goes back as the image holds it.
    const std::int32_t constants =
        b[static_cast<std::size_t>(b[sd::storage_offset] + exec::constant_area_word)];
    mae.load(code, constants);
    if (::testing::Test::HasFatalFailure()) return std::nullopt;
    std::memcpy(mae.data(), b.data() + b[sd::storage_offset],
                4 * static_cast<std::size_t>(b[sd::storage_size]));
    mae.run();
    EXPECT_EQ(mae.status(exec::rvec::action), exec::action::end);
    EXPECT_EQ(mae.rvec(exec::rvec::rcode), 0);
    if (mae.rvec(exec::rvec::rcode) != 0) return std::nullopt;
    return std::vector<std::uint8_t>(mae.bytes(), mae.bytes() + 4 * 4096);
  }

  // Generates the node in mode 3 into a fresh program, runs it and gives its value as text:
  // a number with `scale` decimals, a character value as its characters (a varying one up to
  // its length), "NULL", or "failed" when the program did not end with END 0.
  std::string value_of(std::int32_t n, std::int32_t scale = 0) {
    open();
    const codegen::TargetRecord at = generate(n, 3);
    const std::int32_t type = get_word(c, n, expr::data_type);
    const std::int32_t code = get_word(c, type, data_type::code);
    const auto bytes = run(close());
    if (!bytes) return "failed";
    const auto& b = *bytes;
    const bool text = code == 4 || code == 8 || code == 29 || code == 30;
    if (!text) return number_at(b, at[0], at[2], scale);
    if (b[static_cast<std::size_t>(at[0])] == exec::indicator_null) return "NULL";
    std::int32_t length = at[2];
    if (at[1] != -1) length = std::stoi(number_at(b, at[1], qqlsiz(at[2])));
    return std::string(reinterpret_cast<const char*>(b.data() + at[0] + 1), static_cast<std::size_t>(length));
  }

  // A number of precision p in a data area, as text with `scale` decimals ("NULL").
  static std::string number_at(const std::vector<std::uint8_t>& bytes, std::int32_t at, std::int32_t p,
                               std::int32_t scale = 0) {
    if (bytes[static_cast<std::size_t>(at)] == dec_null_byte) return "NULL";
    std::array<std::uint8_t, 64> out{};
    const std::int32_t desc[3] = {at, p, -1};
    std::int32_t status = 0;
    mdrccx_c(&status, out.data(), 0, 60, scale == 0 ? -2 : scale, bytes.data(), desc);
    std::string s(reinterpret_cast<const char*>(out.data()), 60);
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

}  // namespace tavik::compiler::testing
