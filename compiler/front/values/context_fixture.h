// Test support for the node and value routines: the front end's compile-context fixture
// with its workspace started and one bottom area open, helpers to read nodes, and a way
// to run a call that is expected to leave through the phase trap.
//
// The workspace block is filled with a marker byte before the area opens, so that a
// node word its constructor forgot to set shows up instead of reading as 0.
#pragma once

#include <cstdint>
#include <cstring>

#include "compiler/front/workspace/compile_test_support.h"

namespace tavik::compiler::testing {

class ContextFixture : public CompilerTest {
 protected:
  static constexpr std::uint8_t stale_byte = 0xA5;

  void SetUp() override {
    CompilerTest::SetUp();
    start();
    std::memset(c.workspace_base, stale_byte, static_cast<std::size_t>(c.planned_size));
    c.statement_type = -1;
    qqwsop(&c);
  }

  std::int32_t word(std::int32_t node, std::int32_t w) { return get_word(c, node, w); }
  const std::uint8_t* bytes(std::int32_t offset) { return qqwsad(&c, offset); }

  Condition last_condition() { return reported().back(); }
};

}  // namespace tavik::compiler::testing
