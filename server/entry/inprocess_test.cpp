/*
 * Runs the in-process engine's start, stop and sizing against a real database folder. The fixture
 * boots a database and stops its kernel again, and each test then writes a "singledefs" file or
 * none and calls the entry points as a client would. Results are read from the process-wide state:
 * spar, the pool pointer dbdyn2, the kernel pointer dkshr1 and the system index. Since that state
 * outlives a single call, tests clear or compare it explicitly.
 */
#include "server/entry/inprocess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "dictionary/boot/boot.h"
#include "exec/records/request_layout.h"
#include "kernel/dkenvs/kernel_start.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "runtime/text/event_log.h"
#include "server/session/channels.h"
#include "server/session/session_test_support.h"
#include "services/engine/engine.h"

namespace tavik::server::entry {
namespace {

namespace sp = single_parameter;

// Global because the log hook is a plain function and has no other place to keep its lines.
std::vector<std::string> logged;

void log_line(std::int32_t, const char* line, std::int32_t length) { logged.emplace_back(line, length); }

// A booted SYSDB whose kernel the boot has stopped again, as the in-process engine finds it
// in a database home.
class InProcessStartTest : public testing::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it must be checked
    // here before a half-booted kernel is stopped.
    if (HasFatalFailure()) return;
    dkend1();
    kernel::release_kernel_area();
  }
  // The log hook and its level are process-wide. They are reset here so that a test which installs
  // them does not affect the next one.
  void TearDown() override {
    mdrwol0(0, nullptr);
    mdrwolr(nullptr);
    SystemTest::TearDown();
  }
  void write_defs(const std::string& lines) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // start reads it. An earlier file is replaced.
    std::ofstream(sysdb_->folder() + "/singledefs") << lines;
  }
  std::int32_t start(std::int32_t* cha, std::int32_t* os = nullptr) {
    // Neither 99 is a result the tests expect, so a status word the start failed to write would
    // show.
    std::int32_t s[2] = {99, 99};
    dsini4_c(s, "SALES", sysdb_->folder().c_str(), 36, cha, services::engine::start_mode::generator_new);
    if (os != nullptr) *os = s[1];
    return s[0];
  }
};

TEST_F(InProcessStartTest, ParameterFileAndItsDefaults) {
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    // In the order of spar words 1 to 5: DATABANKS, TABLES, Pages2K, Pages16K, Pages64K.
    std::array<std::int32_t, 5> values;
    std::string message;  // a part of the error text; empty: none
  };
  // In the last case DATABANKS falls back to 100 and TABLES stores its refused 100. Reading stops
  // there, so Pages2K 5 is never looked at and the page words stay 0.
  const Case cases[] = {
      {"no file", "", {100, 4000, 128, 32, 32}, ""},
      {"every key at its lowest", "DATABANKS 20\nTABLES 500\nPages2K 22\nPages16K 22\nPages64K 22\n", {20, 500, 22, 22, 22}, ""},
      {"keys in any case, others ignored", "tables 9000\nTRANSACTIONS 5\n", {100, 9000, 128, 32, 32}, ""},
      {"TABLES below its range", "TABLES 100\nPages2K 5\n", {100, 100, 0, 0, 0}, "TABLES"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove(sysdb_->folder() + "/singledefs");
    if (!k.file.empty()) write_defs(k.file);
    // Cleared so that a word this call did not write reads 0 and not the previous case's value.
    spar() = {};
    // The "x" proves that a successful call empties the text.
    char error[single_error_bytes] = "x";
    std::int32_t s[2] = {-1, -1};
    single_params(s, error, "SALES", sysdb_->folder().c_str());
    EXPECT_EQ(s[0], 0);
    const std::string text = error;
    if (k.message.empty()) {
      EXPECT_EQ(text, "");
      EXPECT_GT(spar()[sp::kernel_size], 0);
    } else {
      EXPECT_NE(text.find(k.message), std::string::npos) << text;
      EXPECT_NE(text.find("Valid range is 500 to 1000000"), std::string::npos) << text;
      EXPECT_EQ(spar()[sp::kernel_size], 0);
    }
    for (std::size_t n = 0; n < k.values.size(); ++n) EXPECT_EQ(spar()[sp::databanks + n], k.values[n]) << n;
  }
}

TEST_F(InProcessStartTest, StartStopAndStartAgainOnTheSamePool) {
  std::int32_t* const pool = dbdyn2;
  // The second round shows that a stop leaves the process fit for another start.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::int32_t cha = 0;
    std::int32_t os = 0;
    ASSERT_EQ(start(&cha, &os), 0);
    EXPECT_EQ(os, -1);
    EXPECT_EQ(spar()[sp::start_level], start_level::channel);
    EXPECT_EQ(dbdyn2, pool);
    EXPECT_NE(kernel::dkshr1, nullptr);
    ASSERT_NE(system(), 0);
    ASSERT_NE(cha, 0);
    EXPECT_EQ(word(cha, exec::cha::channelno), session::in_process_channel);
    // The level that start() passes to dsini4_c. The channel is read before the stop that ends it.
    EXPECT_EQ(word(cha, exec::cha::protocol_version), 36);

    dsump4_c(cha);
    EXPECT_EQ(system(), 0);
    EXPECT_EQ(kernel::dkshr1, nullptr);
    EXPECT_EQ(spar()[sp::start_level], start_level::channel);  // kept until the next start
  }
}

TEST_F(InProcessStartTest, RefusedParameterFileIsLoggedAndKeepsTheNewPool) {
  // The first start of a process without a pool creates it.
  dictionary::boot::release_sql_pool();
  ASSERT_EQ(dbdyn2, nullptr);
  std::int32_t cha = 0;
  ASSERT_EQ(start(&cha), 0);
  std::int32_t* const pool = dbdyn2;
  ASSERT_NE(pool, nullptr);
  dsump4_c(cha);

  write_defs("TABLES 100\n");
  logged.clear();
  mdrwolr(log_line);
  // The same figure as the severity dsini4_c logs the refusal with.
  mdrwol0(3, nullptr);
  cha = 0;
  std::int32_t os = 0;
  EXPECT_EQ(start(&cha, &os), code::parameter_file);
  EXPECT_EQ(os, -1);
  // The refusal returns before the channel is begun, so the caller's index is untouched.
  EXPECT_EQ(cha, 0);
  bool found = false;
  for (const std::string& line : logged) found = found || line.find("Parameter TABLES") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(spar()[sp::start_level], start_level::nothing);
  EXPECT_EQ(kernel::dkshr1, nullptr);
  EXPECT_EQ(dbdyn2, pool);
  // A stop after the refusal has nothing to end.
  dsump4_c(cha);
  EXPECT_EQ(system(), 0);

  // Mended, the same process starts again on its pool.
  write_defs("TABLES 600\n");
  // 600 lies within 500 to 1000000, so the file is accepted this time.
  ASSERT_EQ(start(&cha), 0);
  EXPECT_EQ(dbdyn2, pool);
  dsump4_c(cha);
}

TEST_F(InProcessStartTest, SizingForTheControlUtility) {
  namespace sr = sizing_record;
  struct Case {
    const char* what;
    std::int32_t request_threads;
    bool sized;
  };
  for (const Case& k : {Case{"one request thread", 1, true}, Case{"two request threads", 2, false}}) {
    SCOPED_TRACE(k.what);
    std::array<std::int32_t, sr::words> record{};
    record[sr::databanks] = 100;
    record[sr::tables] = 4000;
    record[sr::transactions] = 50;
    record[sr::pages_2k] = 128;
    // The three page counts sit in adjacent words 5, 6 and 7, and dsvgp9 passes them on by the
    // address of the first.
    record[sr::pages_2k + 1] = 32;
    record[sr::pages_2k + 2] = 32;
    record[sr::request_threads] = k.request_threads;
    record[sr::users] = 1;
    std::int32_t s[2] = {-1, -1};
    dsvgp9(s, record.data());
    EXPECT_EQ(s[0] == 0, k.sized);
    // A refused sizing must leave 0 in word 0, so status and size have to agree.
    EXPECT_EQ(record[sr::size_out] > 0, k.sized);
    if (k.sized) {
      EXPECT_EQ(record[sr::size_out] % 512, 0);
    }
  }
}

}  // namespace
}  // namespace tavik::server::entry
