// The utility and log reader requests through the real engine services and kernel, on an
// engine started normally over a booted SYSDB with its system databanks.
#include "server/requests/utility_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "kernel/dktras/write_set_layout.h"
#include "runtime/platform/thread_vars.h"
#include "server/requests/statement_close.h"
#include "services/dbfiles/databank_files_layout.h"

namespace tavik::testing {
namespace {

namespace uc = server::requests::utility::code;
namespace lrd = server::requests::log_reader;
namespace ub = exec::usr_block;
namespace wsr = kernel::ws::record;
namespace wse = kernel::ws::end_record;

// A request block from word 0; handlers take it from word 2.
using UtilityBlock = std::array<std::int32_t, 200>;

class UtilityRequestsTest : public DictionaryWorkTest {
 protected:
  UtilityBlock block(std::int32_t status) const {
    UtilityBlock b{};
    b[2] = status;
    b[3] = usr_;
    return b;
  }
  static std::int32_t& sys_word(std::int32_t k) { return pw(en::system_record(), k); }
  std::int32_t& usr_word(std::int32_t k) const { return pw(usr_, k); }
};

// --- Log reader -----------------------------------------------------------------------------

// A change record of transaction t: type `type`, databank `bank`, table `tname` and a row of
// 8 bytes whose first word is `key`.
std::vector<std::int32_t> log_change(std::int32_t t, std::int32_t type, std::int32_t bank, std::int32_t tname,
                                     std::int32_t key) {
  std::vector<std::int32_t> r(static_cast<std::size_t>(wsr::key + 2), 0);
  r[wsr::code] = type;
  r[wsr::transaction] = t;
  r[wsr::databank_id] = bank;
  r[wsr::check] = tname;
  r[wsr::key_length] = 4;
  r[wsr::record_length] = 8;
  r[wsr::statement] = 900 + t;
  r[wsr::key] = key;
  r[wsr::key + 1] = -key;
  return r;
}
// The commit record of transaction t by user `user`, marked `mark` (16 characters).
std::vector<std::int32_t> log_commit(std::int32_t t, std::int32_t user, const char* mark) {
  std::vector<std::int32_t> r(static_cast<std::size_t>(wse::logged_words), 0);
  r[wsr::code] = kernel::ws::code::end;
  r[wsr::transaction] = t;
  r[wse::outcome] = kernel::ws::outcome::committed;
  r[wse::program] = 40 + t;
  r[wse::user] = user;
  r[wse::read_count] = 5;
  std::memcpy(&r[wse::time_stamp], mark, wse::time_stamp_bytes);
  return r;
}

class LogReaderRequestsTest : public UtilityRequestsTest {
 protected:
  void SetUp() override {
    UtilityRequestsTest::SetUp();
    if (HasFatalFailure()) return;
    namespace df = services::dbfiles;
    const kernel::testing::TableCall made = kernel::testing::create_table(df::logdb, 51, df::log_tname, 0, 0, 0, 2);
    ASSERT_EQ(made.status, 0);
    ASSERT_EQ(kernel::testing::close_table(made.entry, df::log_tname), 0);
    // Transaction 13 never commits; 11, 12 and 14 do.
    const std::vector<std::vector<std::int32_t>> log = {
        log_change(11, 1, 10, 30, 1), log_change(11, 2, 10, 30, 2), log_change(13, 1, 20, 31, 9),
        log_commit(11, 70, "2026121500000001"), log_change(12, 3, 20, 31, 3),
        log_commit(12, 77, "2026121500000002"), log_change(14, 12, 10, 30, 4),
        log_commit(14, 70, "2026121500000003")};
    const kernel::testing::TableCall o = kernel::testing::open_table(3, df::logdb, 5, df::log_tname);
    ASSERT_EQ(o.status, 0);
    for (const auto& r : log) ASSERT_EQ(kernel::testing::append_record(o.entry, r).status, 0);
    ASSERT_EQ(kernel::testing::close_table(o.entry, df::log_tname), 0);
  }
  std::int32_t open_reader() {
    UtilityBlock b = block(1);
    dxopl3(&b[2]);
    EXPECT_EQ(b[2], 0);
    return b[4];
  }
  // Code 108 in `mode` with the filters and the end mark in the area.
  UtilityBlock find(std::int32_t reader, std::int32_t mode, std::array<std::int32_t, 3> filters = {},
                    std::uint8_t mark = 0xFF, std::int32_t capacity = 113) {
    UtilityBlock b = block(mode);
    b[4] = reader;
    b[7] = capacity;
    b[8] = 10;  // the area's words: the header, the filters and the mark
    b[9] = 6;   // the mark at word 8 + 6
    std::copy(filters.begin(), filters.end(), &b[11]);
    std::memset(&b[8 + 6], mark, 16);
    dxwrlt3(&b[2]);
    return b;
  }
  UtilityBlock read(std::int32_t reader, std::int32_t capacity = 110) {
    UtilityBlock b = block(0);
    b[4] = reader;
    b[7] = capacity;
    dxwrlr3(&b[2]);
    return b;
  }
};

// Code 78 wants mode 1 and registers the reader for the session's end; with no transaction
// current code 107 answers 2, and code 74 closes the reader with its clean-up entry.
TEST_F(LogReaderRequestsTest, OpenReadAtOnceAndClose) {
  UtilityBlock refused = block(0);
  dxopl3(&refused[2]);
  EXPECT_EQ(refused[2], uc::bad_reader_mode);

  const std::int32_t reader = open_reader();
  ASSERT_GT(reader, 0);
  const std::int32_t entry = usr_word(ub::cln);
  ASSERT_NE(entry, 0);
  EXPECT_EQ(pw(entry, exec::cln_record::kind), exec::cln_record::kind_request_close);
  EXPECT_EQ(pw(entry, exec::cln_record::argument), reader);

  const UtilityBlock first = read(reader);
  EXPECT_EQ(first[2], uc::end_of_log);
  EXPECT_EQ(first[5], 10);

  UtilityBlock close = block(0);
  close[4] = reader;
  dxcll3(&close[2]);
  EXPECT_EQ(close[2], 0);
  EXPECT_EQ(usr_word(ub::cln), 0);
  // The handle is no reader any more.
  const UtilityBlock stale = read(reader);
  EXPECT_LT(stale[2], 0);
}

// With every filter off and an end mark of 0xFF bytes the search finds the committed
// transactions in commit order; each one's records come back until its commit. Transaction 13
// never commits and ends the log with 2.
TEST_F(LogReaderRequestsTest, FindsCommittedTransactionsAndReadsTheirRecords) {
  const std::int32_t reader = open_reader();
  UtilityBlock found = find(reader, 1, {}, 0xFF, 116);
  ASSERT_EQ(found[2], 0);
  EXPECT_EQ(found[5], 113);
  EXPECT_EQ(found[6], 9);
  EXPECT_EQ(found[8], 70);
  EXPECT_EQ(found[9], 51);
  EXPECT_EQ(found[10], 11);
  EXPECT_EQ(found[11], 5);
  EXPECT_EQ(found[13], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&found[14]), 16), "2026121500000001");

  struct Expected {
    std::int32_t result, type, key;
  };
  for (const Expected e : {Expected{0, 1, 1}, Expected{0, 2, 2}, Expected{1, 0, 0}, Expected{2, 0, 0}}) {
    const UtilityBlock r = read(reader);
    ASSERT_EQ(r[2], e.result) << e.type;
    if (e.result != 0) continue;
    EXPECT_EQ(r[8], 11);
    EXPECT_EQ(r[9], e.type);
    EXPECT_EQ(r[10], 10) << "the databank";
    EXPECT_EQ(r[11], 30) << "the table";
    EXPECT_EQ(r[12], 8) << "the row's bytes";
    EXPECT_EQ(r[14], 911) << "the statement";
    EXPECT_EQ(r[15], e.key);
    EXPECT_EQ(r[16], -e.key);
    EXPECT_EQ(r[5], 12);
  }
  found = find(reader, 0);
  ASSERT_EQ(found[2], 0);
  EXPECT_EQ(found[10], 12);
  // 12 is not read: the next search passes over it rather than finding it again.
  found = find(reader, 0);
  ASSERT_EQ(found[2], 0);
  EXPECT_EQ(found[10], 14);
  // A record that does not fit the reply area is refused.
  EXPECT_EQ(read(reader, 100)[2], uc::reply_too_small) << "a type-12 record needs 384 bytes";
  EXPECT_EQ(find(reader, 0)[2], uc::end_of_log);
}

// The filters and the end mark choose what the search reports.
TEST_F(LogReaderRequestsTest, FiltersAndTheEndMark) {
  struct Case {
    const char* what;
    std::array<std::int32_t, 3> filters;
    std::uint8_t mark;
    std::int32_t result, transaction;
  };
  const Case cases[] = {
      {"databank 20", {20, 0, 0}, 0xFF, 0, 12},
      {"table 31", {0, 31, 0}, 0xFF, 0, 12},
      {"user 77", {0, 0, 77}, 0xFF, 0, 12},
      {"program 54", {0, 0, 54}, 0xFF, 0, 14},
      {"no such databank", {99, 0, 0}, 0xFF, uc::end_of_log, 0},
      {"a mark before every commit", {0, 0, 0}, 0x00, 1, 0},
  };
  const std::int32_t reader = open_reader();
  for (const Case& c : cases) {
    const UtilityBlock b = find(reader, 1, c.filters, c.mark);
    EXPECT_EQ(b[2], c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(b[10], c.transaction) << c.what;
    }
  }
  EXPECT_EQ(find(reader, 1, {}, 0xFF, 112)[2], uc::reply_too_small);
}

// The reply (word 8 on, word 5's words) never passes the buffer the client gave (word 5 on,
// the capacity's words): the smallest capacity allowed takes a shorter count, and a refusal
// leaves no count of the client's behind.
TEST_F(LogReaderRequestsTest, TheReplyFitsTheCapacity) {
  const std::int32_t reader = open_reader();
  for (const std::int32_t capacity : {113, 115, 116, 150}) {
    const UtilityBlock b = find(reader, 1, {}, 0xFF, capacity);
    ASSERT_EQ(b[2], 0) << capacity;
    EXPECT_EQ(b[10], 11) << capacity;
    EXPECT_LE(8 + b[5], 5 + capacity) << capacity;
    EXPECT_EQ(b[5], std::min(113, capacity - 3)) << capacity;
  }
  UtilityBlock refused = block(1);
  refused[4] = reader;
  refused[5] = 100000;
  refused[7] = 112;
  dxwrlt3(&refused[2]);
  EXPECT_EQ(refused[2], uc::reply_too_small);
  EXPECT_EQ(refused[5], 0);
}

// Mode 2 without a mark in the area clears the restart position and keeps word 2; with a
// mark it starts from the oldest transaction still open at that mark, where mode 3 and a
// new search (mode 1) go back to.
TEST_F(LogReaderRequestsTest, RestartPosition) {
  const std::int32_t reader = open_reader();
  UtilityBlock b = block(2);
  b[4] = reader;
  b[8] = 2;
  b[9] = 1;
  dxwrlt3(&b[2]);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[5], 3);
  EXPECT_EQ(pw(reader, lrd::restart_position), 0);
  EXPECT_EQ(pw(reader, lrd::position), 0);

  // Up to the first commit after the mark, 13 stays open: the search starts at its first
  // record, after 11 began, and so finds 12 first.
  UtilityBlock marked = block(2);
  marked[4] = reader;
  marked[8] = 10;
  marked[9] = 6;
  std::memcpy(&marked[14], "2026121500000001", 16);
  dxwrlt3(&marked[2]);
  ASSERT_EQ(marked[2], 0);
  EXPECT_NE(pw(reader, lrd::restart_position), 0);
  UtilityBlock back = block(3);
  back[4] = reader;
  dxwrlt3(&back[2]);
  EXPECT_EQ(back[2], 3);
  // Mode 1 searches from the restart position too.
  const UtilityBlock found = find(reader, 1);
  ASSERT_EQ(found[2], 0);
  EXPECT_EQ(found[10], 12);
}

// --- Utility requests -----------------------------------------------------------------------

// Code 75 answers for a session connected on the calling thread's channel.
TEST_F(UtilityRequestsTest, SystemStartState) {
  const std::int32_t channel = services::stmtpool::allocate_bytes(4 * exec::cha::words);
  ASSERT_NE(channel, 0);
  std::int32_t s[2] = {};
  std::intptr_t kept = 0;
  mdrthg_c(s, &kept, 2);
  struct Case {
    const char* what;
    bool on_channel;
    std::int32_t status, asked, result, word4, word6;
  };
  const Case cases[] = {
      {"healthy", true, 0, 0, 0, 1, 0},
      {"not on the channel", false, 0, 0, uc::not_started, 2, -1},
      {"not on the channel, asked as the start", false, 0, 2, 0, 2, -1},
      {"restricted start", true, -1, 0, 0, 7, -16142},
      {"start failed", true, -2, 0, 0, 4, -16142},
  };
  for (const Case& c : cases) {
    pw(channel, exec::cha::usr) = c.on_channel ? usr_ : 0;
    mdrths_c(s, channel, 2);
    const std::int32_t status = sys_word(sys::system_status);
    sys_word(sys::system_status) = c.status;
    sys_word(sys::gbs_action) = 7;
    sys_word(sys::rvec) = c.status == 0 ? 0 : -16142;
    sys_word(sys::rvec_lid) = 4;
    UtilityBlock b = block(c.asked);
    b[6] = -1;
    dxgbs3(&b[2]);
    sys_word(sys::system_status) = status;
    EXPECT_EQ(b[2], c.result) << c.what;
    EXPECT_EQ(b[4], c.word4) << c.what;
    EXPECT_EQ(b[5], 2) << c.what;
    EXPECT_EQ(b[6], c.word6) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(b[7], 4) << c.what;
      EXPECT_EQ(usr_word(ub::gbs_action), c.word4) << c.what;
    }
    if (!c.on_channel) {
      EXPECT_EQ(sys_word(sys::rvec), uc::not_connected_here) << c.what;
    }
  }
  sys_word(sys::rvec) = 0;
  mdrths_c(s, kept, 2);
  services::stmtpool::free_record(channel);
}

// Code 76: the kernel's state of a databank; for the master (-1) word 5 returns the
// sequence number its header carries.
TEST_F(UtilityRequestsTest, DatabankStatusFromTheKernel) {
  UtilityBlock b = block(0);
  b[4] = services::dbfiles::sysdb;
  b[5] = -1;
  b[6] = 9;
  dxgds3(&b[2]);
  EXPECT_EQ(b[2], 0);
  EXPECT_NE(b[5], -1);
  EXPECT_EQ(b[6], 0);

  // A databank that is not open is the kernel's positive answer; a file it does not have
  // is its error, re-based.
  UtilityBlock closed = block(0);
  closed[4] = 77;
  closed[5] = 0;
  dxgds3(&closed[2]);
  EXPECT_GT(closed[2], 0);
  UtilityBlock unknown = block(0);
  unknown[4] = services::dbfiles::sysdb;
  unknown[5] = 55;
  dxgds3(&unknown[2]);
  EXPECT_LT(unknown[2], -16140);
  EXPECT_EQ(usr_word(ub::rvec_rcode), unknown[2]);
  EXPECT_EQ(usr_word(ub::rvec_lid), services::dbfiles::sysdb);
  EXPECT_EQ(usr_word(ub::rvec_seqno), 55);
}

// Code 110 answers 0 whatever was sent; code 109 acts on mode 5 alone.
TEST_F(UtilityRequestsTest, NoOperationAndOtherShadowModes) {
  UtilityBlock b = block(-5);
  dxwudb3_c(&b[2]);
  EXPECT_EQ(b[2], 0);
  UtilityBlock shadow = block(4);
  shadow[4] = 4;
  shadow[5] = 1;
  const UtilityBlock sent = shadow;
  dxwsha3_c(&shadow[2]);
  EXPECT_EQ(shadow, sent);
}

// Code 111 stores a databank's file name, code 105 reads it back; a databank without a
// master row is unknown.
TEST_F(UtilityRequestsTest, FileNameInTheCatalog) {
  constexpr std::int32_t sqldb = 4;
  const std::string name = "/moved/SQLDB.dbf";
  begin();
  UtilityBlock store = block(0);
  store[4] = sqldb;
  std::memset(&store[5], ' ', 256);
  std::memcpy(&store[5], name.data(), name.size());
  dxwufn3_c(&store[2]);
  ASSERT_EQ(store[2], 0);
  end();

  UtilityBlock read = block(0);
  read[4] = sqldb;
  dxwrfn3(&read[2]);
  EXPECT_EQ(read[2], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&read[7]), 256), name + std::string(256 - name.size(), ' '));
  EXPECT_EQ(read[5], 0) << "the master's sequence number";
  EXPECT_EQ(read[6], 0);

  UtilityBlock unknown = block(0);
  unknown[4] = 99;
  dxwrfn3(&unknown[2]);
  EXPECT_EQ(unknown[2], uc::unknown_databank);
  EXPECT_EQ(usr_word(ub::rvec_lid), 99);
  EXPECT_EQ(usr_word(ub::rvec_seqno), -1);
}

// Code 109 mode 5 removes a shadow's catalog row; one that is not there is -19048.
TEST_F(UtilityRequestsTest, ShadowRowRemoved) {
  constexpr std::int32_t sqldb = 4;
  begin();
  databank_row({.sysid = sqldb, .seqno = 1, .name = "SQLDB", .file = "/s1.dbf", .type = "NULL", .master = "NO",
                .shadow = std::string("S1")});
  end();
  for (const std::int32_t expected : {4, uc::no_shadow_row}) {
    begin();
    UtilityBlock b = block(5);
    b[4] = sqldb;
    b[5] = 1;
    dxwsha3_c(&b[2]);
    EXPECT_EQ(b[2], expected);
    if (expected < 0) {
      EXPECT_EQ(usr_word(ub::rvec_rcode), expected);
      EXPECT_EQ(usr_word(ub::rvec_lid), sqldb);
      EXPECT_EQ(usr_word(ub::rvec_pc), 1);
    }
    end();
  }
}

// After the transaction databank was made anew, the indexes and keys it held are marked for a
// rebuild; other kinds and other databanks keep their mark.
TEST_F(UtilityRequestsTest, IndexesOfTheTransactionDatabankMarkedForRebuild) {
  struct Row {
    const char* type;
    std::int32_t constraint, databank;
    const char* after;
  };
  const Row rows[] = {{"INDEX", 601, 2, "NO"},         {"UNIQUE", 602, 2, "NO"},  {"PRIMARY KEY", 603, 2, "YES"},
                      {"INDEX", 604, 10, "YES"},       {"FOREIGN KEY", 605, 2, "NO"},
                      {"INDEX UNIQUE", 606, 2, "NO"},  {"CHECK", 607, 2, "YES"}};
  begin();
  for (const Row& r : rows) {
    write("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 500},
                                {"CONSTRAINT_TYPE", r.type},
                                {"CONSTRAINT_SYSID", r.constraint},
                                {"DATABANK_SYSID", r.databank},
                                {"IS_CONSISTENT", "YES"}});
  }
  end();
  begin();
  std::array<std::int32_t, 2> dirty{-1, usr_};
  dxdirty2(dirty.data());
  EXPECT_EQ(dirty[0], 0);
  end();
  for (const Row& r : rows) {
    const auto got = read("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 500}, {"CONSTRAINT_TYPE", r.type},
                                                 {"CONSTRAINT_SYSID", r.constraint}},
                          {{"IS_CONSISTENT", ""}});
    ASSERT_TRUE(got.has_value()) << r.constraint;
    EXPECT_EQ(show((*got)[0]), '"' + std::string(r.after) + '"') << r.constraint;
  }
}

// Names sent with a file request stay in the database home.
TEST_F(UtilityRequestsTest, FileNamesConfinedToTheHome) {
  const std::string home = std::string(reinterpret_cast<const char*>(&sys_word(sys::multidir)),
                                       static_cast<std::size_t>(sys_word(sys::mlen)));
  std::string first = home.substr(0, home.find(':'));
  first = std::filesystem::absolute(first.empty() ? "." : first).lexically_normal().string();
  if (first.size() > 1 && first.back() == '/') first.pop_back();
  struct Case {
    std::string name;
    bool confined;
  };
  const Case cases[] = {
      {"", true},
      {"d.dbf", true},
      {"sub/d.dbf", true},
      {first + "/d.dbf", true},
      {"../d.dbf", false},
      {"sub/../../d.dbf", false},
      {first + "/../d.dbf", false},
      {"/etc/passwd", false},
      {first + "x/d.dbf", false},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 256> field{};
    field.fill(' ');
    std::memcpy(field.data(), c.name.data(), c.name.size());
    EXPECT_EQ(server::requests::utility::confined_to_home(field), c.confined) << c.name;
  }
}

}  // namespace
}  // namespace tavik::testing
