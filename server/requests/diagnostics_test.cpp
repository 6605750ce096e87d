#include "server/requests/diagnostics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "exec/records/request_layout.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/routine_conditions.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::diagnostics {
namespace {

namespace ub = exec::usr_block;
namespace dia = exec::dia;

class DiagnosticsAreaTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
    word(usr_, ub::tran_diag_size) = 10;
  }
  void TearDown() override {
    // The allocated condition records go with the area.
    word(usr_, ub::dia_added_flag) = 1;
    add(-1, 0);
    SharedPoolTest::TearDown();
  }
  void add(std::int32_t error, std::int32_t keep, std::int32_t kind = 0) {
    std::int32_t record[6] = {error, usr_, 0};
    dssdi3_c(record, kind, keep, 0);
  }
  // The native errors of the area by condition number, 1 first.
  std::vector<std::int32_t> area() {
    std::vector<std::int32_t> by_number(static_cast<std::size_t>(word(usr_, ub::total_error_count)), 0);
    const std::int32_t first = usr_ + ub::dia_next;
    for (std::int32_t c = first; c != 0; c = word(c, dia::next)) {
      const std::int32_t n = word(c, dia::error_number);
      if (n > 0 && n <= static_cast<std::int32_t>(by_number.size())) {
        by_number[static_cast<std::size_t>(n - 1)] = word(c, dia::native_error);
      }
    }
    return by_number;
  }
  std::int32_t usr_ = 0;
};

TEST_F(DiagnosticsAreaTest, ConditionsAreNumberedNewestFirst) {
  add(-12200, 0);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12200}));
  add(-12201, 1);
  add(-12202, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12202, -12201, -12200}));
  add(-12202, 1);
  EXPECT_EQ(word(usr_, ub::total_error_count), 3) << "the newest condition again adds nothing";
  add(-12203, 0);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12203})) << "keep 0 replaces the area";
  add(1, 1, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{code::user_condition, -12203}));
  word(usr_, ub::dia_added_flag) = 1;
  add(-12204, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12204})) << "a new request starts a new area";
  EXPECT_EQ(word(usr_, ub::dia_added_flag), 2);
}

TEST_F(DiagnosticsAreaTest, TheNewestConditionsStayWithinTheSize) {
  word(usr_, ub::tran_diag_size) = 1;
  add(-12200, 0);
  add(-12201, 1);
  EXPECT_EQ(word(usr_, ub::total_error_count), 2);
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::next), 0) << "one record";
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::native_error), -12201);
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::error_number), 1);
}

// Request 53 from its status word: the built-in texts answer while the message tables are
// not read, under the built-in heading "TAVIK/DB" of severity 4.
TEST(MessageRequestTest, FormatsTheHeadingAndTheLines) {
  std::array<std::int32_t, 2> packed{};
  std::int32_t status[2] = {};
  lrsqlstateint2_c(status, packed.data(), "75001", 0);
  ASSERT_EQ(status[0], 0);
  const std::string line = "\xFF         ";
  struct Case {
    const char* name;
    std::int32_t error;
    std::int32_t heading_part;
    std::int32_t capacity;  // word 9
    std::string text;
    std::int32_t cut;
  };
  for (const Case& c : {
           Case{"a text with its placeholders left for the caller", -16142, 0, 100,
                "TAVIK/DB fatal error -16142" + line + "Databank <%>, file <%> not found\xFF", 0},
           Case{"no text of its own, the fallback finds none either", -12345, -1, 100,
                "TAVIK/DB fatal error -12345\xFF", 0},
           Case{"an SQLSTATE value shows the SQLSTATE message's number", packed[0], 0, 100,
                "TAVIK/DB fatal error -14043\xFF", 0},
           Case{"one word of room", -16142, 0, 10, "TAVI", 1},
           Case{"no room", -16142, 0, 9, "", 1},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> b(120, 7);
    b[3] = 1;
    b[4] = c.error;
    b[5] = c.heading_part;
    b[6] = 1;
    b[9] = c.capacity;
    dsmes3(&b[2]);
    const auto length = static_cast<std::size_t>(b[12]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[15]), length), c.text);
    EXPECT_EQ(b[2], c.cut);
    EXPECT_EQ(b[7], (b[12] - 1) / 4 + 9);
    EXPECT_EQ(b[8], 8);
    EXPECT_EQ(b[10], c.error);
    EXPECT_EQ(b[11], -1);
    EXPECT_EQ(b[13], 4);
    EXPECT_EQ(b[14], -1);
  }
}

}  // namespace
}  // namespace tavik::server::requests::diagnostics
