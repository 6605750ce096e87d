// Test-only: the stored-image writers of stored_tree_images.h, and run_probe, which
// compiles a statement in mode 5 with a probe in place of semantic analysis (or after it),
// for tests that call the fetch routines from inside a compilation.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/semantic/stored_tree_images.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/forward_stubs.h"

namespace tavik::compiler::testing {

namespace image_detail {

struct Probe {
  std::function<void(CompileContext&)> run;
  bool analyse = false;
};

inline Probe& probe() {
  static Probe p;
  return p;
}

inline void run_probe_hook(CompileContext& c) {
  if (probe().analyse) {
    stubs::stub_state().semantic = nullptr;
    qqmean(&c, c.root);
    stubs::stub_state().semantic = run_probe_hook;
    if (c.highest_severity > severity_warning) return;
  }
  probe().run(c);
}

}  // namespace image_detail

// Compiles the statement in mode 5 and runs the probe in place of semantic analysis, or
// after it when `analyse` is set (the probe is skipped when analysis reported an error).
inline image_detail::Outcome run_probe(std::int32_t session, std::string_view sql, bool analyse,
                                       std::function<void(CompileContext&)> run) {
  image_detail::probe() = {std::move(run), analyse};
  stubs::stub_state().semantic = image_detail::run_probe_hook;
  const image_detail::Outcome out = image_detail::compile_mode5(session, sql);
  stubs::stub_state().semantic = nullptr;
  image_detail::probe() = {};
  return out;
}

}  // namespace tavik::compiler::testing
