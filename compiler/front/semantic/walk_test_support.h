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
#include "compiler/front/semantic/analyser_stubs.h"
#include "compiler/front/semantic/test_binder.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace tavik::compiler::testing {

struct Compiled {
  std::int32_t code = 0;
  std::int32_t type = 0;
  std::vector<std::int32_t> codes;  // of every condition reported
  bool internal_error = false;      // a condition of severity 4 or 5
};

struct CompileOptions {
  std::int32_t mode = mode_analyse_only;
  std::int32_t read_only_cursor = 0;
  std::int32_t cursor_variant = 0;
};

class WalkTest : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    analysis::stubs::reset_call_log();
  }

  Compiled compile(std::string_view sql, CompileOptions o = {}) { return compile_text3(text3_of(sql), o); }

  // A statement already in the three-byte form, for characters beyond one byte.
  Compiled compile_text3(const std::vector<std::uint8_t>& text, CompileOptions o = {}) {
    clear_reported();
    analysis::stubs::reset_call_log();
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size() / 3);
    std::array<std::int32_t, option::words> options{};
    options[option::mode] = o.mode;
    options[option::read_only_cursor] = o.read_only_cursor;
    options[option::cursor_variant] = o.cursor_variant;
    options[option::session] = session_;
    std::array<std::int32_t, result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, nullptr, options.data(), nullptr, nullptr);
    Compiled out{r[result::code], r[result::type], {}, false};
    for (const Condition& k : reported()) {
      out.codes.push_back(k.code);
      if (k.severity >= severity_fatal) out.internal_error = true;
    }
    return out;
  }

  // The routines the stubs recorded, in call order; those not in `only` are left out
  // when `only` is not empty.
  static std::vector<std::string> logged(const std::vector<std::string_view>& only = {}) {
    std::vector<std::string> names;
    const analysis::stubs::CallLog& log = analysis::stubs::call_log();
    for (std::int32_t i = 0; i < log.kept; ++i) {
      const std::string_view name = log.calls[static_cast<std::size_t>(i)].routine;
      if (only.empty() || std::find(only.begin(), only.end(), name) != only.end()) names.emplace_back(name);
    }
    return names;
  }
};

}  // namespace tavik::compiler::testing
