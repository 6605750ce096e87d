// Stamp stepping (carries, kept remainders, unreadable and unwritable stamps), the
// statement clock of a session in a small SQL pool, and the literal conversions with the
// statement clock and with the tools' clock.
#include "runtime/term/statement_clock.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/session_words.h"
#include "runtime/term/term_test_support.h"
#include "types/datetime/datetime_test_support.h"

namespace {

using namespace tavik::session;

bool all_digits(const std::string& s) {
  return s.size() == 16 && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(StatementClock, StampSteps) {
  const std::string blanks(16, ' ');
  const struct {
    const char* stamp;
    std::int32_t step;
    std::string after;
  } cases[] = {
      {"2003123123595999", 1, "2004010100000000"},
      {"2004022823595999", 1, "2004022900000000"},
      {"2003022823595999", 1, "2003030100000000"},
      {"2000022823595999", 1, "2000022900000000"},
      {"2100022823595999", 1, "2100030100000000"},  // not a leap year
      {"2003043023595999", 1, "2003050100000000"},
      {"2003101512305950", 100, "2003101512310050"},      // the remainder is kept
      {"2003101512305950", 360000, "2003101513305950"},   // an hour
      {"2003123100000000", 8640000, "2004010100000000"},  // a day
      {"2003101500000150", -100, "2003101500000050"},
      {"2003 1 512305950", 1, "2003010512305951"},  // leading blanks are read, zeros written
      {"2003101500000050", -100, blanks},           // before the minute
      {"9999123123595999", 1, blanks},              // past the year 9999
      {"2003AB3123595999", 1, blanks},
      {"2003130100000000", 1, blanks},
      {"20031015000000 0", 1, blanks},
      {"                ", 1, blanks},
  };
  for (const auto& c : cases) {
    std::array<char, 16> stamp;
    std::copy_n(c.stamp, 16, stamp.begin());
    std::array<char, 16> out;
    out.fill('#');
    dgpds1(out.data(), &c.step, stamp.data());
    EXPECT_EQ(std::string(out.data(), 16), c.stamp);
    EXPECT_EQ(std::string(stamp.data(), 16), c.after) << c.stamp << " + " << c.step;
  }
}

TEST(StatementClock, StepZeroReadsTheSystemClock) {
  std::array<char, 16> stamp;
  std::copy_n("2003123123595999", 16, stamp.begin());
  std::array<char, 16> out{};
  dgpds1_c(out.data(), 0, stamp.data());
  EXPECT_TRUE(all_digits(std::string(out.data(), 16)));
  EXPECT_EQ(std::string(stamp.data(), 16), "2003123123595999");
}

// A connection record at word index 10 whose user session is at index 40, in a pool that
// dbdyn2 points at while the test runs, and the connection as the thread's current one.
class SessionClock : public ::testing::Test {
 protected:
  static constexpr std::int32_t connection = 10;
  static constexpr std::int32_t user = 40;

  void SetUp() override {
    std::int32_t status[2] = {0, 0};
    mdrthi(status);  // once per process; later calls keep the first set-up
    saved_pool_ = dbdyn2;
    dbdyn2 = pool_.data();
    set_connection(connection);
    word(connection, connection_user) = user;
  }
  void TearDown() override {
    set_connection(0);
    dbdyn2 = saved_pool_;
  }

  std::int32_t& word(std::int32_t record, std::int32_t position) {
    return pool_[static_cast<std::size_t>(record - 1 + position)];
  }
  void set_connection(std::intptr_t value) {
    std::int32_t status[2] = {0, 0};
    mdrths_c(status, value, connection_thread_variable);
    ASSERT_EQ(status[0], 0);
  }
  void set_clock(std::int32_t step, const char* time) {
    word(user, user_simulation_mode) = step;
    std::memcpy(&word(user, user_simulation_time), time, 16);
  }
  std::string session_time() {
    return std::string(reinterpret_cast<const char*>(&word(user, user_simulation_time)), 16);
  }
  static std::string reading() {
    std::array<char, 16> out;
    out.fill('#');
    dgtdc0(out.data());
    return std::string(out.data(), 16);
  }

  std::vector<std::int32_t> pool_ = std::vector<std::int32_t>(100, 0);
  std::int32_t* saved_pool_ = nullptr;
};

TEST_F(SessionClock, SimulatedTimeAdvancesPerReading) {
  set_clock(1, "2003123123595999");
  EXPECT_EQ(reading(), "2003123123595999");
  EXPECT_EQ(reading(), "2004010100000000");
  EXPECT_EQ(session_time(), "2004010100000001");
}

TEST_F(SessionClock, SystemClockWithoutASimulatedSession) {
  set_clock(0, "2003123123595999");
  EXPECT_TRUE(all_digits(reading()));
  EXPECT_EQ(session_time(), "2003123123595999");

  set_clock(1, "2003123123595999");
  word(connection, connection_user) = 0;
  EXPECT_TRUE(all_digits(reading()));
  set_connection(0);
  EXPECT_TRUE(all_digits(reading()));
  EXPECT_EQ(session_time(), "2003123123595999");
}

// A TIME literal read as a TIMESTAMP takes its date from the clock.
dttest::Value time_as_timestamp(void (*convert)(std::int32_t*, std::uint8_t*, std::int32_t*,
                                                const std::uint8_t*, std::int32_t, std::int32_t,
                                                std::int32_t)) {
  dttest::Value v;
  v.d = dttest::desc(3);
  const std::string literal = "TIME '10:00:00'";
  convert(&v.status, v.data(), v.dp(), dttest::bytes_of(literal), 0,
          static_cast<std::int32_t>(literal.size()), 3);
  return v;
}

TEST_F(SessionClock, LiteralTakesTheDateOfTheStatementClock) {
  set_clock(100, "2003123123595999");
  dttest::Value v = time_as_timestamp(dgtdc1_c);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(dttest::format(v, 3), "2003-12-31 10:00:00");
  EXPECT_EQ(session_time(), "2004010100000099");
}

TEST(ToolClock, LiteralTakesTheDateOfTheToolsClock) {
  // In a test mode the tools' clock starts on 1990-12-24; its state is per process.
  tavik::testing::ChildRun run = tavik::testing::run_on_pipes(
      [] {
        tavik::testing::set_env({{"TAVIK_TM_MODE", "TIMMOD"}, {"TAVIK_TM_STARTTIME", nullptr}});
        dttest::Value by_value = time_as_timestamp(mdrtdc_c);
        dttest::Value by_reference = time_as_timestamp(
            [](std::int32_t* status, std::uint8_t* target, std::int32_t* desc, const std::uint8_t* text,
               std::int32_t offset, std::int32_t length,
               std::int32_t mode) { mdrtdc(status, target, desc, text, &offset, &length, &mode); });
        return std::to_string(by_value.status) + " " + dttest::format(by_value, 3) + "|" +
               std::to_string(by_reference.status) + " " + dttest::format(by_reference, 3);
      },
      "");
  EXPECT_EQ(run.result, "0 1990-12-24 10:00:00|0 1990-12-24 10:00:00");
}

}  // namespace
