// Test scaffolding of the scanner: a compile context whose phase work area holds the
// scanner state, set up for a statement given as 8-bit text or as code points (the 8-bit
// copy then holds 191 for those above U+00FF, as the driver's conversion does), with a
// small SQL pool and a session whose diagnostics area receives the scanner's reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/grammar/scanner.h"
#include "compiler/front/workspace/compile_test_support.h"
#include "compiler/front/workspace/forward_stubs.h"

namespace tavik::compiler::testing {

struct ScannedToken {
  std::int32_t code;
  std::int32_t position;
  std::string text;  // value text
};

class ScannerHarness {
 public:
  // The byte the driver's 8-bit copy holds for a character above U+00FF.
  static constexpr std::int32_t not_latin1 = 191;

  ScannerHarness() {
    saved_pool_ = dbdyn2;
    dbdyn2 = pool_.p();
    context_->session_index = install_session();
    context_->phase_work_area = state_.get();
    stubs::reset_stubs();
  }
  ~ScannerHarness() {
    remove_session();
    dbdyn2 = saved_pool_;
  }
  ScannerHarness(const ScannerHarness&) = delete;
  ScannerHarness& operator=(const ScannerHarness&) = delete;

  void start(std::string_view text) {
    std::vector<std::int32_t> points(text.begin(), text.end());
    for (auto& p : points) p &= 0xFF;
    start(points);
  }

  void start(const std::vector<std::int32_t>& points) {
    text8_.clear();
    text3_.clear();
    for (const std::int32_t p : points) {
      text8_.push_back(static_cast<std::uint8_t>(p <= 0xFF ? p : not_latin1));
      text3_.push_back(static_cast<std::uint8_t>(p >> 16));
      text3_.push_back(static_cast<std::uint8_t>(p >> 8));
      text3_.push_back(static_cast<std::uint8_t>(p));
    }
    context_->statement_length = static_cast<std::int32_t>(points.size());
    context_->text3 = text3_.data();
    qfscin(context_.get(), text8_.data());
  }

  ScannedToken next() {
    qfscan(context_.get(), token_.get());
    return {token_->code, token_->position,
            std::string(reinterpret_cast<const char*>(token_->text.data()),
                        static_cast<std::size_t>(token_->length))};
  }

  // Every token up to and including the first end token.
  std::vector<ScannedToken> scan(std::string_view text) {
    start(text);
    return rest();
  }
  std::vector<ScannedToken> rest() {
    std::vector<ScannedToken> out;
    do out.push_back(next());
    while (out.back().code != 1 && out.size() < 10'000);
    return out;
  }

  CompileContext& context() { return *context_; }
  // Codes of the conditions reported since the harness was made.
  std::vector<std::int32_t> reported() const {
    std::vector<std::int32_t> codes;
    for (const Condition& c : testing::reported(context_->session_index)) codes.push_back(c.code);
    return codes;
  }

 private:
  tavik::testing::Pool pool_{1 << 16};
  std::int32_t* saved_pool_ = nullptr;
  std::unique_ptr<CompileContext> context_ = std::make_unique<CompileContext>();
  std::unique_ptr<ScannerState> state_ = std::make_unique<ScannerState>();
  std::unique_ptr<TokenRecord> token_ = std::make_unique<TokenRecord>();
  std::vector<std::uint8_t> text8_;
  std::vector<std::uint8_t> text3_;
};

}  // namespace tavik::compiler::testing
