// Test scaffolding of the stored-routine compiler: a process SQL pool of its own with
// sessions (services_test_support.h), a
// compile pool drawing on it, and a zeroed control block. Nothing in these tests may
// exhaust the compile pool: the fixture does not arm its trap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/diagnostics_layout.h"
#include "psm/forward_stubs.h"
#include "psm/name_matching_test_support.h"
#include "psm/psm_records.h"
#include "psm/spgen3.h"
#include "psm/sppar3.h"
#include "psm/spsym3.h"
#include "runtime/parse/memory_pool.h"
#include "services/messages/services_test_support.h"
#include "types/collation/collation_test_support.h"

namespace tavik::psm::testing {

// National characters (three bytes, big-endian) of the code points.
using collation_test::nchar;

// The bytes and length of a text, as the routines take them.
inline const std::uint8_t* text_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::int32_t text_size(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

class CompilePoolTest : public tavik::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    open_compile_pool(pool_, 4096);
    pool_.stats = stats_.data();
    ccb_ = new_record(&pool_, ccb::bytes);
  }
  void TearDown() override {
    close_compile_pool(pool_);
    ServicesTest::TearDown();
  }
  std::int32_t get(std::int32_t r, std::int32_t k) const { return rd(&pool_, r, k); }
  void set(std::int32_t r, std::int32_t k, std::int32_t v) { ASSERT_EQ(wr(&pool_, r, k, v), 0); }
  // A record of `words` words with the given leading words.
  std::int32_t record(std::int32_t words, std::vector<std::int32_t> leading = {}) {
    const std::int32_t r = new_record(&pool_, words * 4);
    for (std::size_t k = 0; k < leading.size(); ++k) wr(&pool_, r, static_cast<std::int32_t>(k), leading[k]);
    return r;
  }

  // Whether an event-log line since the test began holds the text.
  static bool logged(std::string_view text) {
    for (const auto& line : text_lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Records of the compile pool in use.
  std::int32_t live() const { return stats_[0]; }

  // (code, parameter text) of each diagnostic of the compile, in position order.
  std::vector<std::pair<std::int32_t, std::string>> diagnostic_entries() {
    return ::tavik::psm::testing::diagnostic_entries(&pool_, ccb_);
  }
  std::vector<std::int32_t> diagnostic_codes() {
    std::vector<std::int32_t> codes;
    for (const auto& d : diagnostic_entries()) codes.push_back(d.first);
    return codes;
  }
  // The attribute records reachable from the compile's root symbol, in walk order.
  std::vector<std::int32_t> attributes_from_root() {
    return ::tavik::psm::testing::attributes_from_root(&pool_, ccb_);
  }

  tavik::MemPool pool_{};
  std::array<std::int32_t, 4> stats_{};
  std::int32_t ccb_ = 0;
};

// A compile with its symbol table whose text goes through the parse loop: the category
// routines built so far and the stubs of the others.
class ParseTest : public CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    stub_state() = StubState{};
    std::int32_t status = -1;
    spcst3_c(&status, &pool_, ccb_);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    stub_state() = StubState{};
    CompilePoolTest::TearDown();
  }
  std::int32_t parse(const std::string& text) {
    text_ = nchar(std::u32string(text.begin(), text.end()));
    std::int32_t status = 0;
    spcpt3_c(&status, &pool_, ccb_, text_.data(), static_cast<std::int32_t>(text.size()));
    return status;
  }
  std::vector<std::uint8_t> text_;
};

}  // namespace tavik::psm::testing
