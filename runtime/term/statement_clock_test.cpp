// Stamp stepping (carries, kept remainders, unreadable and unwritable stamps) and the
// statement clock of a session in a small SQL pool.
#include "runtime/term/statement_clock.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/term/session_clock_test_support.h"

namespace {

using namespace tavik::session;
using tavik::testing::SessionClock;

// The system clock's value can't be predicted, so the tests check the form of such a reading: 16
// characters, digits throughout.
bool all_digits(const std::string& s) {
  return s.size() == 16 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Seconds and hundredths step as one field of 0 to 5999: 5950 + 100 = 6050 carries one minute and
// keeps 50, so 12:30:59.50 becomes 12:31:00.50. A negative step borrows nothing from the minutes:
// 150 - 100 leaves 50, but 50 - 100 falls below zero and blanks the stamp.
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
    // With '#' preset, a byte that dgpds1 left unwritten would fail the comparison.
    out.fill('#');
    dgpds1(out.data(), &c.step, stamp.data());
    // The output is copied before the stamp is parsed, so it equals the input even in rows whose
    // stamp turns to blanks.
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

// The advanced time is stored back in the pool, so the second reading returns what the first one
// left, and the session then holds the time for a third.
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

  // The step is non-zero again, so the system clock readings below result from the broken link to
  // the session, first at the user index and then at the connection.
  set_clock(1, "2003123123595999");
  word(connection, connection_user) = 0;
  EXPECT_TRUE(all_digits(reading()));
  set_connection(0);
  EXPECT_TRUE(all_digits(reading()));
  // Neither reading reached the session record, so its time has not moved despite the step of 1.
  EXPECT_EQ(session_time(), "2003123123595999");
}

}  // namespace
