/*
 * Checks listings of a compiled program on a normally started system, reaching them in three ways:
 * dsdmp2_c into a record the test owns, dsdmp3_c to the log, and item 31 of dsinfo3 into a reply
 * block. The fixture supplies one statement that belongs to the session. The helper lines turns a
 * listing record back into text lines, so the record and the captured log can be searched alike.
 * The refusals are tested with values that are no statement of the session.
 */
#include "server/requests/program_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "exec/dt2/dump_layout.h"
#include "runtime/text/event_log.h"
#include "server/requests/information.h"

namespace tavik::testing {
namespace {

namespace pd = server::requests::program_dump;
namespace ir = server::requests::information::record;
namespace ls = exec::listing;

// The thread's ident statement, a statement of the thread's own session after a normal
// start, is listed.
class ProgramDumpTest : public ThreadImages {
 protected:
  void SetUp() override {
    ThreadImages::SetUp();
    if (HasFatalFailure()) return;
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    statement_ = pw(thr_, thr::stm_mos_ident);
  }
  // The lines of a listing record after its end.
  static std::vector<std::string> lines(const std::vector<std::int32_t>& listing) {
    const auto* text = reinterpret_cast<const char*>(&listing[ls::header_words]);
    // The position is a word index that counts the header, so with a header of H words a position
    // of H + 3 stands for 12 bytes of text.
    const auto bytes = static_cast<std::size_t>(4 * (listing[ls::position] - ls::header_words));
    std::vector<std::string> out;
    std::string line;
    for (std::size_t k = 0; k < bytes; ++k) {
      // Only a line end completes a line; bytes behind the last one yield nothing.
      if (static_cast<std::uint8_t>(text[k]) == ls::line_end) {
        out.push_back(line);
        line.clear();
      } else {
        line += text[k];
      }
    }
    return out;
  }
  std::int32_t statement_ = 0;
};

TEST_F(ProgramDumpTest, ListsTheSessionsStatementIntoTheRecord) {
  struct Case {
    std::int32_t mode;
    bool program;  // the program's lines follow the descriptor's
  };
  // In separators_only mode the dump returns before the descriptor and the program, so one section
  // leaves exactly one line, yet the status is still 0.
  for (const Case c : {Case{pd::statement_only, true}, Case{pd::separators_only, false}}) {
    std::vector<std::int32_t> listing(4000, 0);
    listing[ls::capacity] = static_cast<std::int32_t>(listing.size());
    std::array<std::int32_t, 3> record{-1, usr_, statement_};
    dsdmp2_c(record.data(), c.mode, 0, listing.data());
    EXPECT_EQ(record[0], 0);
    const std::vector<std::string> shown = lines(listing);
    ASSERT_FALSE(shown.empty());
    if (c.program) {
      EXPECT_GT(shown.size(), 5u) << "the descriptor and the program";
    } else {
      EXPECT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].substr(0, 1), "-");
    }
  }
}

TEST_F(ProgramDumpTest, OnlyTheSessionsOwnStatements) {
  std::vector<std::int32_t> listing(100, 0);
  listing[ls::capacity] = 100;
  // A descriptor is a live record but no statement, so the refusal rests on ownership and not on a
  // bad address.
  const std::int32_t descriptor = pw(statement_, exec::stm::sd);
  std::array<std::int32_t, 3> record{-1, usr_, descriptor};
  dsdmp2_c(record.data(), pd::statement_only, 0, listing.data());
  EXPECT_EQ(record[0], -19039);
  // The refusal comes before dtini, so the record keeps its initial zeros.
  EXPECT_EQ(listing[ls::position], 0) << "nothing listed";
  record = {-1, usr_, 0};
  dsdmp3_c(record.data(), pd::statement_only);
  EXPECT_EQ(record[0], -19039);
}

// Request 44 writes the listing to the server's log; request 112's item 31 into its reply.
TEST_F(ProgramDumpTest, RequestsListToTheLogOrIntoTheReply) {
  // The callback captures nothing, so it reaches the local vector through this static pointer.
  static std::vector<std::string>* logged = nullptr;
  std::vector<std::string> log;
  logged = &log;
  mdrwolr([](std::int32_t, const char* line, std::int32_t length) { logged->emplace_back(line, length); });
  mdrwol0(3, nullptr);
  std::array<std::int32_t, 3> record{-1, usr_, statement_};
  dsdmp3_c(record.data(), pd::statement_only);
  mdrwol0(0, nullptr);
  // Withdrawn before log goes out of scope, or later log lines would be appended through a
  // dangling pointer.
  mdrwolr(nullptr);
  EXPECT_EQ(record[0], 0);

  std::vector<std::int32_t> block(4000, 0);
  block[ir::item] = 31;
  block[ir::session] = usr_;
  block[ir::capacity] = 3990;
  block[ir::value] = statement_;
  dsinfo3(block.data());
  EXPECT_EQ(block[ir::item], 0);
  // The reply part is itself a listing record with its own header, which lets lines read it.
  const std::vector<std::int32_t> reply(block.begin() + ir::reply_words, block.end());
  const std::vector<std::string> shown = lines(reply);
  const std::vector<std::string>& written = log;
  for (const std::vector<std::string>* lines_of : {&shown, &written}) {
    EXPECT_NE(std::find(lines_of->begin(), lines_of->end(), "SECTION DESCRIPTOR"), lines_of->end());
    EXPECT_NE(std::find(lines_of->begin(), lines_of->end(), "PROGRAM"), lines_of->end());
  }
}

}  // namespace
}  // namespace tavik::testing
