// Test-only: statements compiled through the compile driver with the real parser and the
// semantic walk, the analyser stubs' log as routine names, and the words of the tree that
// an optimizer hook reads after the walk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/semantic/test_binder.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace tavik::compiler::testing {

struct Compiled {
  std::int32_t code = 0;
  std::int32_t type = 0;
  std::vector<std::int32_t> codes;  // of every condition reported
  bool internal_error = false;      // a condition of severity 4 or 5
  std::int32_t program = 0;         // SQL-pool block of the copied program, 0 none
};

struct CompileOptions {
  std::int32_t mode = mode_analyse_only;
  std::int32_t read_only_cursor = 0;
  std::int32_t cursor_variant = 0;
  std::int32_t character_limit = 0;  // option word 6
  std::int32_t scroll = 0;           // option word 7
  // A compilation handed back for a stored tree that is missing or unusable (result 1,
  // no diagnostics) fails the test unless the test expects it: otherwise a test would
  // pass while analysis never reached what it checks.
  bool hand_back = false;
  // The client's host-variable list ({host type, length, scale} triples, then a zero
  // triple) that types the `?` markers in mode 0; null: none.
  const std::int32_t* host_variables = nullptr;
};

class WalkTest : public CompilerTest {
 protected:

  Compiled compile(std::string_view sql, CompileOptions o = {}) { return compile_text3(text3_of(sql), o); }

  // A statement already in the three-byte form, for characters beyond one byte.
  Compiled compile_text3(const std::vector<std::uint8_t>& text, CompileOptions o = {}) {
    clear_reported();
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size() / 3);
    std::array<std::int32_t, option::words> options{};
    options[option::mode] = o.mode;
    options[option::read_only_cursor] = o.read_only_cursor;
    options[option::cursor_variant] = o.cursor_variant;
    options[option::word6] = o.character_limit;
    options[option::word7] = o.scroll;
    options[option::session] = session_;
    std::array<std::int32_t, result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, o.host_variables, options.data(), nullptr, nullptr);
    Compiled out{r[result::code], r[result::type], {}, false, r[result::program]};
    if (!o.hand_back) {
      EXPECT_NE(out.code, result_hand_back)
          << "handed back for the stored tree of " << options[option::value];
    }
    for (const Condition& k : reported()) {
      out.codes.push_back(k.code);
      if (k.severity >= severity_fatal) out.internal_error = true;
    }
    return out;
  }
};

}  // namespace tavik::compiler::testing
