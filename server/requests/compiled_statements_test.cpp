#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "server/requests/compile_unit.h"

namespace tavik::server::requests::compile_unit {
namespace {

class CompileUnitReuseTest : public testing::ProcessPoolTest {
 public:
  void TearDown() override {
    for (const auto u : units_) pool_free(u);
    ProcessPoolTest::TearDown();
  }

  // A unit appended to the chain: its caller (0 outermost), program id, the kind of the
  // reference that names it, and its own statement object.
  std::int32_t unit(std::int32_t calling, std::int32_t program, std::int32_t kind_of_reference, std::int32_t stm) {
    const std::int32_t u = pool_allocate(words);
    EXPECT_GT(u, 0);
    std::int32_t* r = pool_record(u);
    std::fill_n(r, words, 0);
    r[caller] = calling;
    r[program_id] = program;
    r[reference_kind] = kind_of_reference;
    r[statement] = stm;
    if (!units_.empty()) pool_record(units_.back())[next] = u;
    units_.push_back(u);
    return u;
  }
  std::int32_t chain() const { return units_.front(); }

  std::vector<std::int32_t> units_;
};

TEST_F(CompileUnitReuseTest, SharesAnEarlierStatementObjectOnlyWhereBothCannotRunAtOnce) {
  struct Case {
    std::string name;
    // Builds the chain and answers the sub-unit to check and the program id to look for.
    std::int32_t (*build)(CompileUnitReuseTest&);
    bool reused;
  };
  constexpr std::int32_t p = 700;
  const Case cases[] = {
      {"no earlier unit of the program",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         t.unit(top, 600, 3, 12);
         return t.unit(top, p, 3, 13);
       },
       false},
      {"a procedure called twice",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         t.unit(top, p, 3, 12);
         return t.unit(top, p, 3, 13);
       },
       true},
      {"a statement that calls itself",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto first = t.unit(top, p, 3, 12);
         return t.unit(first, p, 3, 13);
       },
       false},
      {"two cursors opened under the same caller",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto routine = t.unit(top, 500, 3, 12);
         t.unit(routine, p, 1, 13);
         return t.unit(routine, p, 6, 14);
       },
       false},
      {"a cursor of the outermost unit",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto routine = t.unit(top, 500, 3, 12);
         t.unit(routine, p, 3, 13);
         return t.unit(top, p, 2, 14);
       },
       false},
      {"cursors under different callers",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto one = t.unit(top, 500, 3, 12);
         const auto other = t.unit(top, 501, 3, 13);
         t.unit(one, p, 7, 14);
         return t.unit(other, p, 1, 15);
       },
       true},
  };
  for (const auto& c : cases) {
    const std::int32_t s = c.build(*this);
    const std::int32_t own = pool_record(s)[statement];
    std::int32_t earlier_stm = own;
    for (std::int32_t u = chain(); u != 0; u = pool_record(u)[next]) {
      if (u != s && pool_record(u)[program_id] == p) {
        earlier_stm = pool_record(u)[statement];
        break;
      }
    }
    dqcheckreuse3_c(p, chain(), s);
    EXPECT_EQ(pool_record(s)[reuse], c.reused ? 1 : 0) << c.name;
    EXPECT_EQ(pool_record(s)[statement], c.reused ? earlier_stm : own) << c.name;
    for (const auto u : units_) pool_free(u);
    units_.clear();
  }
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit
