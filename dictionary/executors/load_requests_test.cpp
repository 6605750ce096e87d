// LOAD start and end on a committed table: rows put in while the LOAD runs reach the table
// only through the end's graft, and a failed or abandoned LOAD leaves nothing behind.
#include "server/requests/load_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/executors/create_index.h"
#include "dictionary/executors/definition_test_support.h"
#include "exec/rowlayer/row_support.h"
#include "services/sessions/sessions.h"

namespace tavik::testing::load_requests_test {
namespace {

namespace ld = server::requests::load;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;

// Drives the LOAD start and end requests against a small table that already holds rows A and B,
// and checks both the returned statuses and the session's own words. The usual path is start_load,
// load_rows, end_load, then held or insert_rows to see what the table really took. The loadcb word
// of the session block is the shared state: nonzero while a LOAD runs, zero after its end or a
// refused start. The tests read it for the outcome, the teardown to see whether a LOAD is still to
// be abandoned.
class LoadRequests : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before the session is used.
    if (HasFatalFailure()) return;
    table_ = create_table("T", {{"K", tc::character, 4}, {"V", tc::character, 4}}, 1);
    // The work must be ended here, since a LOAD start inside a transaction is refused.
    end_work(false);
    ASSERT_EQ(insert_rows(table_, {{"A", "1"}, {"B", "2"}}), std::vector<std::int32_t>(2, 0));
  }
  void TearDown() override {
    // A test may stop midway or end with its LOAD running, as the table-in-use test does; the
    // request needs the session, so it goes before the base teardown.
    if (pw(usr_, usr_block::loadcb) != 0) end_load(ld::abandon, table_);
    DefinitionTest::TearDown();
  }
  std::int32_t start_load(std::int32_t table) {
    std::array<std::int32_t, exec::handler::words> r{0, usr_};
    dsstartload3_c(r.data(), table);
    return r[0];
  }
  std::int32_t end_load(std::int32_t mode, std::int32_t table) {
    // Word 0 carries the mode in and the status out.
    std::array<std::int32_t, exec::handler::words> r{mode, usr_};
    dsendload3_c(r.data(), table);
    return r[0];
  }
  // Rows put in as a LOAD's INSERTs do: outside any transaction, through a descriptor of
  // the session's own.
  std::vector<std::int32_t> load_rows(const std::vector<std::vector<std::string>>& rows) {
    namespace tda = exec::tda;
    constexpr std::int32_t record_length = 2 * char4_bytes;
    std::int32_t opened = 0;
    std::vector<std::int32_t> t = open_rows(table_, char4_bytes, record_length, write_access, &opened);
    EXPECT_EQ(opened, 0);
    std::vector<std::int32_t> statuses;
    // The empty result also differs from the statuses a caller expects, so a failed open cannot
    // pass as a load.
    if (opened != 0) return statuses;
    t[tda::row_buffer_words] = tda::row_buffer_size(record_length);
    for (const auto& row : rows) {
      std::uint8_t* r = exec::rowlayer::row_of(t.data());
      std::memset(r, 0, record_length);
      for (std::size_t k = 0; k < row.size(); ++k) {
        std::uint8_t* field = r + k * char4_bytes;
        // The leading byte of each field stays 0 and the text is blank padded after it. A value
        // may have at most char4_bytes - 1 characters; a longer one would run into the next field
        // or past the record.
        std::memset(field + 1, ' ', char4_bytes - 1);
        std::memcpy(field + 1, row[k].data(), row[k].size());
      }
      duins1_c(t.data(), &pw(usr_, usr_block::trv_cond), 1);
      // Taken before the next insert reuses the descriptor; a refused row does not stop the rest.
      statuses.push_back(t[tda::status]);
    }
    EXPECT_EQ(close_rows(t), 0);
    return statuses;
  }
  // Which of the keys the table holds: a key it holds refuses a second row.
  std::vector<bool> held(const std::vector<std::string>& keys) {
    // The probe changes the table: a key that was missing is now in it with V "9", so asking for
    // it again would answer true. With a unique index on V, a second missing key would be refused
    // for its "9" and wrongly count as held.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& k : keys) rows.push_back({k, "9"});
    std::vector<bool> found;
    for (const std::int32_t s : insert_rows(table_, rows)) found.push_back(s != 0);
    return found;
  }
  // CREATE UNIQUE INDEX U ON T (V), committed.
  void unique_index_on_v() {
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    next_statement();
    auto s = status();
    const std::int32_t unique = 1;
    std::int32_t id = 0;
    // The lengths follow the order of the texts in the call: an empty name, U, an empty name, T;
    // the last word goes with the single column V.
    const std::array<std::int32_t, 5> n{0, length_of("U"), 0, length_of("T"), 1};
    const std::int32_t column_length = length_of("V");
    std::int32_t words = 0;
    v82_ddcix3(s.data(), &id, &unique, bytes_of(""), &n[0], bytes_of("U"), &n[1], bytes_of(""), &n[2],
               bytes_of("T"), &n[3], &n[4], bytes_of("V"), &column_length, &words);
    ASSERT_EQ(s[0], 0);
    end_work(false);
  }
  std::int32_t table_ = 0;
};

TEST_F(LoadRequests, FinishedLoadGraftsItsRowsBesideTheTablesOwn) {
  ASSERT_EQ(start_load(table_), 0);
  EXPECT_NE(pw(usr_, usr_block::loadcb), 0);
  EXPECT_NE(pw(usr_, usr_block::locked_tcb), 0) << "the table is held exclusively";
  EXPECT_EQ(load_rows({{"C", "3"}, {"D", "4"}}), std::vector<std::int32_t>(2, 0));
  ASSERT_EQ(end_load(ld::finish, table_), 0);
  EXPECT_EQ(pw(usr_, usr_block::loadcb), 0);
  EXPECT_EQ(pw(usr_, usr_block::locked_tcb), 0);
  // E was never inserted; its false shows that the probe can tell a missing key from a held one.
  EXPECT_EQ(held({"A", "B", "C", "D", "E"}), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(LoadRequests, FinishedLoadGraftsTheIndexesToo) {
  ASSERT_NO_FATAL_FAILURE(unique_index_on_v());
  const std::int32_t before = next_id();
  ASSERT_EQ(start_load(table_), 0);
  // The 3 covers the ids the message names, the 1 the step between two answers of next_id.
  EXPECT_EQ(next_id(), before + 1 + 3) << "ids for the table's and the index's work tables and one more";
  EXPECT_EQ(load_rows({{"C", "3"}, {"D", "4"}}), std::vector<std::int32_t>(2, 0));
  ASSERT_EQ(end_load(ld::finish, table_), 0);
  // New keys whose V the unique index holds from before the LOAD or from it are refused.
  std::vector<std::int32_t> refused;
  // E brings the "1" of row A, F the "3" of loaded row C, and G a new value. All three keys are
  // new, so only the index on V can refuse them.
  for (const std::int32_t s : insert_rows(table_, {{"E", "1"}, {"F", "3"}, {"G", "5"}})) refused.push_back(s);
  EXPECT_EQ(refused, (std::vector<std::int32_t>{exec::rowlayer::code::unique_violation,
                                                exec::rowlayer::code::unique_violation, 0}));
}

TEST_F(LoadRequests, AbandonedLoadDropsItsRows) {
  ASSERT_EQ(start_load(table_), 0);
  EXPECT_EQ(load_rows({{"C", "3"}}), std::vector<std::int32_t>(1, 0));
  EXPECT_EQ(end_load(ld::abandon, table_), 0);
  EXPECT_EQ(pw(usr_, usr_block::loadcb), 0);
  EXPECT_EQ(held({"A", "C"}), (std::vector<bool>{true, false}));
}

TEST_F(LoadRequests, RefusalsLeaveTheSessionAsItWas) {
  EXPECT_EQ(end_load(ld::finish, table_), ld::code::not_running);
  ASSERT_NO_FATAL_FAILURE(begin());
  EXPECT_EQ(start_load(table_), ld::code::already_running) << "inside a transaction";
  EXPECT_EQ(pw(usr_, usr_block::loadcb), 0) << "nothing allocated";
  // Without this the next start would be refused for the transaction again, with the same code as
  // a second LOAD.
  end_work(false);
  ASSERT_EQ(start_load(table_), 0);
  // Kept to show later that the same control block is still in place, not merely some nonzero one.
  const std::int32_t control = pw(usr_, usr_block::loadcb);
  EXPECT_EQ(start_load(table_), ld::code::already_running) << "a second LOAD";
  EXPECT_EQ(end_load(ld::finish, table_ + 1), ld::code::other_table);
  EXPECT_EQ(pw(usr_, usr_block::rvec_tname), table_);
  EXPECT_EQ(pw(usr_, usr_block::loadcb), control) << "the LOAD keeps running";
  EXPECT_EQ(end_load(ld::abandon, table_ + 1), 0) << "abandoning names no table";
}

TEST_F(LoadRequests, TableInUseRefusesTheStartWithoutTrace) {
  // A descriptor open outside any statement of the session: the table is in use by another
  // user as far as the session's statements can tell.
  constexpr std::int32_t record_length = 2 * char4_bytes;
  std::int32_t opened = 0;
  // Read access is enough: the LOAD needs the table exclusively.
  std::vector<std::int32_t> other = open_rows(table_, char4_bytes, record_length, read_access, &opened);
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(start_load(table_), services::sessions::code::locked_by_user);
  EXPECT_EQ(pw(usr_, usr_block::loadcb), 0);
  EXPECT_EQ(pw(usr_, usr_block::locked_tcb), 0);
  EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), services::sessions::code::locked_by_user);
  EXPECT_EQ(close_rows(other), 0);
  EXPECT_EQ(start_load(table_), 0) << "the table free again";
}

}  // namespace
}  // namespace tavik::testing::load_requests_test
