// Test scaffolding of the collation tests: an SQL pool installed as the process's pool
// while a test runs, the memory handle's recovery point, and code-point texts.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "runtime/pool/sql_pool_test_support.h"
#include "types/unicode/unicode_string.h"

namespace tavik::collation_test {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { dbdyn2 = pool.p(); }
  void TearDown() override { dbdyn2 = saved; }
  // A code-point string object holding the text (owned, in the pool).
  UnicodeString* text(const std::u32string& t) {
    return unistrNewFromUniChr(&env, reinterpret_cast<const std::uint32_t*>(t.data()), static_cast<std::int32_t>(t.size()));
  }
  std::int64_t in_use() const { return dgsta2_c(pool.p(), 31); }

  tavik::testing::Pool pool{1 << 18};
  std::int32_t* saved = dbdyn2;
  std::jmp_buf env;
};

// NCHAR storage form: three bytes per code point, big-endian.
inline std::vector<std::uint8_t> nchar(const std::u32string& t) {
  std::vector<std::uint8_t> out;
  for (char32_t c : t) {
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

inline std::u32string from_nchar(const std::uint8_t* bytes, std::int32_t n) {
  std::u32string out;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* c = bytes + 3 * i;
    out.push_back(static_cast<char32_t>(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]));
  }
  return out;
}

}  // namespace tavik::collation_test
