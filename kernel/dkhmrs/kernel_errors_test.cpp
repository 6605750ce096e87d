// Kernel error reporter: the message lines, the first-error record of a databank, the
// error count and the fatal kinds.
#include "kernel/dkhmrs/kernel_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dkhmrs/kernel_test_support.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/platform/status.h"

namespace tavik::kernel {
namespace {

// A kernel area with two databank entries, USERBANK and the shadow SHADOWBK.
class ReporterTest : public testing::KernelLogTest {
 protected:
  // Entries lie 54 words apart in the single-user layout, so the second starts at word 254. Both
  // fit well inside the 1000 words that SetUp provides.
  static constexpr std::int32_t first = 200;
  static constexpr std::int32_t second = first + 54;

  // The area pointer is set before the kw() assignments, which fill the area it points to. From
  // then on words_ must not be resized, since a reallocation would leave dkshr1 dangling.
  void SetUp() override {
    LogCapture::SetUp();
    words_.assign(1000, 0);
    dkshr1 = words_.data();
    kw(area::build_mode) = build_single_user;
    kw(area::size_words) = static_cast<std::int32_t>(words_.size());
    kw(area::first_databank_entry) = first;
    kw(area::last_databank_entry) = second;
    name(first, "USERBANK");
    name(second, "SHADOWBK");
    kw(second + dbce::kind) = kind_shadow;
  }
  void TearDown() override {
    dkshr1 = nullptr;
    LogCapture::TearDown();
  }
  // Writes a blank-padded name at the single-user offset; `text` may be at most dbce::name_bytes
  // long. The multi-user test cannot use this helper because its name field lies elsewhere.
  static void name(std::int32_t e, const std::string& text) {
    char* field = reinterpret_cast<char*>(&kw(e + single_user_dbce.name));
    std::memset(field, ' ', dbce::name_bytes);
    std::memcpy(field, text.data(), text.size());
  }
  // The message lines after the time-stamp line.
  static std::vector<std::string> message() {
    // Works on a copy, so the captured log itself stays untouched. Only the first time stamp is
    // dropped: after several reports the result still holds the later stamps, and back() is then
    // the last line of the latest report.
    std::vector<std::string> text = lines();
    if (!text.empty()) text.erase(text.begin());
    while (!text.empty() && text.back().empty()) text.pop_back();
    return text;
  }
  static void report(std::int32_t function, std::int32_t code, std::int32_t kind, const void* argument,
                     std::int32_t entry, std::int32_t os_word) {
    // Positions 0 and 4 match report::entry and report::os_error; the words between them are left
    // zero.
    std::int32_t record[report::words] = {entry, 0, 0, 0, os_word};
    dkerp0_c(function, code, kind, argument, record);
  }

  std::vector<std::int32_t> words_;
};

TEST_F(ReporterTest, MessageLinesFollowTheCodeFlags) {
  const std::int32_t value = 1234;
  const std::int32_t io = os_errno_word(os_op("pread"), EIO);
  const char file[] = "/data/user.dbk";
  struct Case {
    std::int32_t function, code, entry, os_word;
    const void* argument;
    std::vector<std::string> lines;
  };
  // The expected OS text comes from the same message routine and error word, so the cases don't
  // depend on the platform's wording for EIO. Its length is taken from `used`, not from a
  // terminator.
  const std::string io_text = [&] {
    char text[100];
    std::int32_t status[2], used = 0;
    mdrerm_c(status, text, 0, &used, 79, io);
    return "'" + std::string(text, static_cast<std::size_t>(used)) + "'";
  }();
  // Printed codes are the code minus 16140, so -44 appears as -16184. Code -10 has no text and
  // prints neither the argument nor the OS error, although both are passed. An OS word of -1 drops
  // the OS part. Functions 72 and -160 lie just outside the range -159 to 71 and print as numbers.
  // Entry 17 matches no databank, which leaves the name empty and a leading blank before
  // "corrupt".
  const std::vector<Case> cases = {
      {fn::dkget0, -10, first, io, &value,
       {"TAVIK/DB kernel error -16150 in function DKGET0", "Unknown error message text..."}},
      {fn::dkget0, -44, first, io, &value,
       {"TAVIK/DB kernel error -16184 in function DKGET0",
        "Databank USERBANK, I/O error, pageid = 1234, OS error message:", io_text}},
      {fn::dkget0, -44, first, -1, &value,
       {"TAVIK/DB kernel error -16184 in function DKGET0", "Databank USERBANK, I/O error, pageid = 1234"}},
      {fn::dkopd1, -2, second, io, file,
       {"TAVIK/DB kernel error -16142 in function DKOPD1", "Shadow SHADOWBK, filename /data/user.dbk",
        "File not found, OS error message:", io_text}},
      {72, -43, 0, -1, &value, {"TAVIK/DB kernel error -16183 in function 72", "Bad parameter, value = 1234"}},
      {-160, -55, 0, -1, nullptr,
       {"TAVIK/DB kernel error -16195 in function -160", "Internal inconsistency detected"}},
      {-159, -42, 17, -1, nullptr, {"TAVIK/DB kernel error -16182 in function DKCWH0", " corrupt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Without this, message() would also return the lines of the earlier cases.
    lines().clear();
    report(c.function, c.code, report_error, c.argument, c.entry, c.os_word);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0].substr(lines()[0].size() - 10), "   <Error>");
    EXPECT_EQ(message(), c.lines);
  }
}

TEST_F(ReporterTest, HeadersByKindAndRepeatedMessages) {
  // A repeated report replaces the code's own text with the pointer to the earlier message, while
  // the code and function line stays.
  report(fn::dkget0, -44, report_repeated, nullptr, first, -1);
  EXPECT_EQ(message(), (std::vector<std::string>{
                           "TAVIK/DB kernel error -16184 in function DKGET0",
                           "Repeated error message, please see previous message for an explanation"}));
  // The time stamp: "yyyy-mm-dd hh:mm:ss.hh" and the header.
  const std::string& stamp = lines()[0];
  // The date takes 10 characters, a blank 1, the time 8 and the hundredths 3, which makes 22. The
  // header after it takes 10 more, as "   <Error>" does.
  ASSERT_EQ(stamp.size(), 22u + 10u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[19], '.');
}

TEST_F(ReporterTest, FirstErrorOfADatabankIsKeptAndErrorsCounted) {
  report(fn::dkget0, -44, report_error, nullptr, first, -1);
  report(fn::dkget0, -49, report_error, nullptr, first, -1);
  report(fn::dkget0, -49, report_repeated, nullptr, second, -1);
  // The later -49 does not overwrite -44. The repeated kind also records its code when the entry
  // has none yet, and it counts as an error like the others.
  EXPECT_EQ(kw(first + dbce::error), -44);
  EXPECT_EQ(kw(second + dbce::error), -49);
  EXPECT_EQ(kw(area::error_count), 3);
  // An index inside an entry, or outside the entries, names no databank.
  report(fn::dkget0, -44, report_error, nullptr, first + 1, -1);
  // Both the name and the value are empty here: the index matches no entry start, and the null
  // argument leaves nothing to print after "pageid = ".
  EXPECT_EQ(message().back(), ", I/O error, pageid = ");
}

TEST_F(ReporterTest, QuietKindsChangeNothing) {
  for (std::int32_t kind : {report_information, report_caller_only}) {
    dkerr0_c(fn::dkget0, -44, kind, nullptr, first);
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(kw(first + dbce::error), 0);
  EXPECT_EQ(kw(area::error_count), 0);
}

TEST_F(ReporterTest, LongNamesWrapAtTheLogLineWidth) {
  const std::string file(200, 'f');
  // The 200-character name cannot fit on one 80-column line, so the databank line has to be split.
  // The error text still starts on a line of its own.
  report(fn::dkopd1, -2, report_error, file.c_str(), first, -1);
  const auto text = message();
  ASSERT_GE(text.size(), 4u);
  for (const auto& line : text) EXPECT_LE(line.size(), 80u);
  EXPECT_EQ(text.back(), "File not found");
}

TEST(FunctionNames, MultiUserTableHasTheBackgroundWriter) {
  struct Case {
    std::int32_t number;
    bool multi;
    const char* name;
  };
  // DKBTW0 takes -12 in the multi-user table, which moves DKCCR0 from -12 to -13 and the last name
  // from -159 to -160. Numbers up to -11 are the same in both, and one step past either end gives
  // an empty string.
  for (const Case& c : {Case{-11, false, "DKBSW0"}, Case{-12, false, "DKCCR0"}, Case{-159, false, "DKCWH0"},
                        Case{0, false, "zero  "}, Case{71, false, "DKASS1"}, Case{-160, false, ""},
                        Case{72, false, ""}, Case{-11, true, "DKBSW0"}, Case{-12, true, "DKBTW0"},
                        Case{-13, true, "DKCCR0"}, Case{-160, true, "DKCWH0"}, Case{-161, true, ""}}) {
    EXPECT_STREQ(function_name(c.number, c.multi), c.name) << c.number << " " << c.multi;
  }
}

// The multi-user build: threads report at once on one databank; the count stays exact,
// the first code stays recorded and the databank is disabled once, with its alert.
TEST_F(ReporterTest, MultiUserReportsFromManyThreads) {
  constexpr std::int32_t threads = 8;
  // Using max_align_t elements gives the slot area the strictest fundamental alignment; the extra
  // element makes up for the division rounding down.
  std::vector<std::max_align_t> slots(static_cast<std::size_t>(enqdeq_size(threads)) / sizeof(std::max_align_t) + 1);
  ASSERT_EQ(enqdeq_init(slots.data(), threads, nullptr, nullptr, 0), 0);
  kw(area::build_mode) = build_multi_user;
  kw(area::log_semaphore) = 1;
  kw(area::log_semaphore + 1) = 0;
  const char database[] = "PAYROLL";
  std::memcpy(&kw(area::database_name), database, 7);
  kw(area::database_name_length) = 7;
  const std::int32_t e = first;  // 64-word entries: the name one word later
  // Only one entry is left, because the second one, placed 54 words on, would overlap a 64-word
  // entry.
  kw(area::last_databank_entry) = e;
  char* field = reinterpret_cast<char*>(&kw(e + multi_user_dbce.name));
  std::memset(field, ' ', dbce::name_bytes);
  std::memcpy(field, "USERBANK", 8);

  std::vector<std::thread> pool;
  for (std::int32_t i = 0; i < threads; ++i) {
    pool.emplace_back([i] {
      // Each thread attaches under its own number, 1 to 8, before it reports.
      enqdeq_attach(nullptr, i + 1);
      // Every thread reports a different code, from -44 down to -51. Which one arrives first is
      // not fixed, so the recorded code is checked against that range further down.
      dkerr0_c(fn::dkget0, -44 - i, report_error, nullptr, e);
    });
  }
  for (auto& t : pool) t.join();
  // Runs only after all threads have been joined, as `slots` must outlive their use of it.
  enqdeq_init(nullptr, 0, nullptr, nullptr, 0);

  EXPECT_EQ(kw(area::error_count), threads);
  EXPECT_LE(kw(e + dbce::error), -44);
  EXPECT_GE(kw(e + dbce::error), -44 - threads + 1);
  EXPECT_EQ(std::count(lines().begin(), lines().end(), "Fatal databank error in TAVIK/DB database PAYROLL"), 1);
  EXPECT_EQ(std::count(lines().begin(), lines().end(), "Databank USERBANK has been disabled"), 1);
  // Counting whole line endings also shows that the reports did not mix: a header broken up by
  // another thread's output would not match.
  EXPECT_EQ(std::count_if(lines().begin(), lines().end(),
                          [](const std::string& l) { return l.ends_with("   <Error>"); }),
            threads);
  // The kernel reports under the single-user numbers; the multi-user names match them.
  EXPECT_EQ(std::count_if(lines().begin(), lines().end(),
                          [](const std::string& l) { return l.ends_with(" in function DKGET0"); }),
            threads);
  kw(area::build_mode) = build_single_user;
}

using ReporterDeathTest = ReporterTest;

TEST_F(ReporterDeathTest, FatalKindsStopTheProcess) {
  // Each statement runs in a child process, so the test program survives the stop. Kinds 5 and 6
  // must exit with code 3; for kind 7 and the undefined kind 9, any abnormal end or non-zero exit
  // will do.
  EXPECT_EXIT(report(fn::dkget0, -55, report_fatal, nullptr, 0, -1), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(report(fn::dkget0, -55, report_repeated_fatal, nullptr, 0, -1), ::testing::ExitedWithCode(3), "");
  EXPECT_DEATH(report(fn::dkget0, -55, report_internal, nullptr, 0, -1), "");
  EXPECT_DEATH(report(fn::dkget0, -55, 9, nullptr, 0, -1), "");
}

}  // namespace
}  // namespace tavik::kernel
