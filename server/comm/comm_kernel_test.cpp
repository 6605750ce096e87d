/*
 * Drives the channel kernel through its entry points on a small table that the test owns, then
 * checks the statuses, the recorded completions and the table entries behind them. Each test
 * begins by initialising the one process context again, which has to come before any other kernel
 * call. Transfers report through the event routine rather than a return value, so refusals are
 * read from the list of completed descriptors and from the descriptors themselves. Where a state
 * cannot be reached through a call, such as a transfer left pending, the test writes it straight
 * into the table entry.
 */
#include "server/comm/comm_kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/identity.h"

namespace tavik::server::comm {
namespace {

// Holds plain pointers to descriptors that live on a test's stack, so an element may be used only
// while its descriptor is in scope. The list outlives a test, hence the clearing in SetUp.
std::vector<Rqb*> completed;

void record_completion(Rqb* rqb) { completed.push_back(rqb); }

// A process context over a table of three channels; every completion is recorded.
class KernelTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t channels = 3;

  void SetUp() override {
    completed.clear();
    std::int32_t s[2] = {-1, -1};
    CKInitProcess0(s, record_completion, table_.data(), descriptors_.data(), channels, nullptr);
    ASSERT_EQ(s[0], 0);
  }

  // A channel of a type whose transfers this build cannot run, opened as a connect would.
  std::int32_t open(std::int32_t type = channel_type::socket) { return alloc_chid(type); }

  // The index is the channel number and number 0 is illegal, so three channels need four entries,
  // of which 1 to 3 are handed out.
  std::vector<ChannelEntry> table_ = std::vector<ChannelEntry>(channels + 1);
  // Filled with 7 so that the zeros checked later prove that the process start wrote them.
  std::vector<std::int32_t> descriptors_ = std::vector<std::int32_t>(descriptor_entries, 7);
};

TEST_F(KernelTest, ProcessStartClearsTheTablesAndTheEngineState) {
  const ProcessContext& p = pctx();
  EXPECT_EQ(p.maxcht, channels);
  EXPECT_EQ(p.last_chid, 1);
  EXPECT_EQ(p.Mapstate, map_state::not_loaded);
  EXPECT_EQ(p.new_tcp_fd, -1);
  EXPECT_EQ(p.listen_local_fd, -1);
  EXPECT_GE(p.unblock_fdout, 0);
  EXPECT_TRUE(FD_ISSET(p.unblock_fdout, &p.read_mask));
  EXPECT_EQ(descriptors_[0], 0);
  EXPECT_EQ(descriptors_[descriptor_entries - 1], 0);
  for (std::int32_t k = 1; k <= channels; ++k) EXPECT_EQ(table_[static_cast<std::size_t>(k)].type, 0);
  // 5000 entries of 4 bytes make 20000, whether the argument is 1 or 100000.
  EXPECT_EQ(CKSize0(1), 20000);
  EXPECT_EQ(CKSize0(100000), 20000);
}

TEST_F(KernelTest, ChannelNumbersRunRoundTheTable) {
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(open(channel_type::local), 2);
  EXPECT_EQ(open(), 3);
  EXPECT_EQ(table_[2].type, channel_type::local);
  EXPECT_EQ(table_[2].fd, -1);
  // All three numbers are taken, so a full round finds nothing; it counts as a failure and leaves
  // the allocation count at 3.
  EXPECT_EQ(open(), -1);
  EXPECT_EQ(pctx().chid_failures, 1);
  EXPECT_EQ(pctx().chid_allocs, 3);

  // After a release the search starts at the number handed out last and wraps.
  std::int32_t s[2] = {};
  // The last number handed out is 3, so the next search passes 3 and 1, both in use, and reaches
  // 2. From 2 it then passes 3 and wraps to the released 1.
  CKClose0(s, 2);
  EXPECT_EQ(s[0], 0);
  CKRelease0(s, 2);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(open(), 2);
  CKClose0(s, 1);
  CKRelease0(s, 1);
  EXPECT_EQ(open(), 1);
}

TEST_F(KernelTest, TransfersRefusedBeforeTheChannelsType) {
  const std::int32_t open_channel = open();
  const std::int32_t closed_channel = open();
  std::int32_t s[2] = {};
  CKClose0(s, closed_channel);
  struct Case {
    const char* what;
    std::int32_t chid;
    bool read;
    std::int32_t status, oscode;
  };
  // A bad number and an open type without transfers share the status illegal_channel, and only the
  // OS word tells them apart. Number 4 lies one past the last element of the table, so it must be
  // refused before an entry is touched.
  const Case cases[] = {
      {"read on 0", 0, true, code::illegal_channel, os_word::read_bad_channel},
      {"read above the table", channels + 1, true, code::illegal_channel, os_word::read_bad_channel},
      {"write on a negative number", -5, false, code::illegal_channel, os_word::write_bad_channel},
      {"read on a closed channel", closed_channel, true, code::channel_closed, os_word::read_bad_channel},
      {"write on a closed channel", closed_channel, false, code::channel_closed, os_word::write_bad_channel},
      {"write on a type without transfers", open_channel, false, code::illegal_channel, os_word::write_bad_type},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    completed.clear();
    Rqb rqb;
    rqb.chid = k.chid;
    k.read ? CKRead0(&rqb) : CKWrite0(&rqb);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0], &rqb);
    EXPECT_EQ(rqb.kind, k.read ? transfer_kind::read : transfer_kind::write);
    EXPECT_EQ(rqb.status, k.status);
    EXPECT_EQ(rqb.oscode, k.oscode);
  }
  // A refused write must leave no pending mark: it would point to a descriptor that is gone and
  // make the next write fail as a second one.
  EXPECT_EQ(table_[static_cast<std::size_t>(open_channel)].write_rqb, nullptr);
}

TEST_F(KernelTest, ASecondTransferInOneDirectionLeavesTheFirstPending) {
  const std::int32_t chid = open();
  ChannelEntry& e = table_[static_cast<std::size_t>(chid)];
  // The order matters: the read pass closes the channel and marks it taken again, and the write
  // pass then uses the same entry.
  for (const bool read : {true, false}) {
    SCOPED_TRACE(read ? "read" : "write");
    Rqb running;
    running.chid = chid;
    (read ? e.read_rqb : e.write_rqb) = &running;
    completed.clear();
    Rqb second;
    second.chid = chid;
    read ? CKRead0(&second) : CKWrite0(&second);
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(second.status, read ? code::multiple_reads : code::multiple_writes);
    // The refused transfer completes with an error, yet the mark must still name the first one, or
    // its later completion would be lost.
    EXPECT_EQ(read ? e.read_rqb : e.write_rqb, &running);

    // Closing the channel fails the transfer still pending.
    completed.clear();
    std::int32_t s[2] = {};
    if (read) {
      CKClose0(s, chid);
      EXPECT_EQ(s[0], 0);
      ASSERT_EQ(completed.size(), 1u);
      EXPECT_EQ(completed[0], &running);
      EXPECT_EQ(running.status, code::channel_closed);
      EXPECT_EQ(running.oscode, os_word::failed_by_close);
      EXPECT_EQ(e.read_rqb, nullptr);
      // Close cleared this word; without setting it again the write pass would meet a closed
      // channel instead of a second write.
      std::atomic_ref<std::int32_t>(e.in_use).store(1);
    } else {
      // The descriptor dies at the end of this pass, so the entry must not keep its address.
      e.write_rqb = nullptr;
    }
  }
}

TEST_F(KernelTest, CloseAndCancelCheckTheNumber) {
  const std::int32_t chid = open();
  struct Case {
    const char* what;
    std::int32_t chid;
    std::int32_t close, cancel;
  };
  const Case cases[] = {
      {"number 0", 0, code::illegal_channel, code::illegal_channel},
      {"above the table", channels + 1, code::illegal_channel, code::illegal_channel},
      {"never opened", chid + 1, code::channel_not_open, code::channel_not_open},
      {"open, of a type that cannot cancel", chid, 0, code::cancel_illegal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::int32_t s[2] = {-1, -1};
    // Cancel goes first because a successful close would turn the last row's cancel_illegal into
    // channel_not_open.
    CKCancel0(s, k.chid);
    EXPECT_EQ(s[0], k.cancel);
    CKClose0(s, k.chid);
    EXPECT_EQ(s[0], k.close);
  }
}

TEST_F(KernelTest, ConnectChecksTheProtocolWord) {
  struct Case {
    std::string protocol;
    std::int32_t status;
    std::string upper;
  };
  // A word of more than 10 characters is refused before any text is changed, while "decnet" is put
  // into upper case first and refused afterwards. The accepted words, the empty one included, get
  // past the check and end as unimplemented.
  const Case cases[] = {
      {"singlesingl", code::illegal_protocol, "singlesingl"},  // 11 characters: before anything else
      {"tcp", code::unimplemented, "TCP"},
      {"", code::unimplemented, ""},
      {"Local", code::unimplemented, "LOCAL"},
      {"decnet", code::illegal_protocol, "DECNET"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.protocol);
    // Connect changes its text arguments in place, so each case works on fresh writable copies.
    std::string protocol = k.protocol;
    std::string name = "sales";
    std::string interface = "x";
    // Starts at 99 to show that a failed connect sets the number to 0.
    std::int32_t chid = 99;
    std::int32_t s[2] = {};
    CKConnect0(s, &chid, name.data(), "/home/db", protocol.data(), interface.data(), "");
    EXPECT_EQ(s[0], k.status);
    EXPECT_EQ(chid, 0);
    EXPECT_EQ(protocol, k.upper);
    EXPECT_EQ(name, k.status == code::illegal_protocol && k.protocol.size() > 10 ? "sales" : "SALES");
  }
  EXPECT_EQ(pctx().chid_allocs, 0);
}

TEST_F(KernelTest, ClientInformation) {
  const std::int32_t chid = open(channel_type::local);
  ChannelEntry& e = table_[static_cast<std::size_t>(chid)];
  e.maxsnd = 4000;
  e.maxrcv = 4000;
  std::strcpy(e.node, "hostname");
  std::strcpy(e.user, "adam");
  const std::int32_t socket = open(channel_type::socket);
  // An entry of this type yields zeros and empty names, although the in-process number reports the
  // very same type.
  table_[static_cast<std::size_t>(socket)].type = channel_type::single;

  char local_node[64] = {};
  std::int32_t local_length = 64;
  mdrnod_c(local_node, 0, &local_length);

  struct Case {
    const char* what;
    std::int32_t chid;
    std::int32_t node_room;
    std::int32_t maxsnd, is_local, type;
    std::string node, user;
  };
  // Channel 1 with the high bit set is 0x4001, and masking with 0x3FFF gives 1 again. With room
  // for 4 characters "hostname" comes back as "host", and the user "adam" is returned in upper
  // case.
  const Case cases[] = {
      {"in-process caller", in_process_channel, 64, 0, 1, channel_type::single,
       std::string(local_node, static_cast<std::size_t>(local_length)), ""},
      {"local channel, high bits ignored", chid | 0x4000, 64, 4000, 1, channel_type::local, "hostname", "ADAM"},
      {"node cut to the room given", chid, 4, 4000, 1, channel_type::local, "host", "ADAM"},
      {"a type without client information", socket, 64, 0, 0, 0, "", ""},
      {"number 0", 0, 64, 0, 0, 0, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::int32_t maxsnd = -1, maxrcv = -1, is_local = -1, type = -1;
    char node[70] = {};
    char user[140] = {};
    // Both lengths carry the room on the way in and the characters written on the way out, so they
    // are set anew for every case.
    std::int32_t node_length = k.node_room;
    std::int32_t user_length = 128;
    ckgci0_c(k.chid, &maxsnd, &maxrcv, &is_local, node, 2, &node_length, user, 0, &user_length, &type);
    EXPECT_EQ(maxsnd, k.maxsnd);
    EXPECT_EQ(maxrcv, k.maxsnd);
    EXPECT_EQ(is_local, k.is_local);
    EXPECT_EQ(type, k.type);
    EXPECT_EQ(std::string(node + 2, static_cast<std::size_t>(node_length)), k.node);
    // This user name depends on the account running the test, so only its being non-empty and free
    // of blanks can be checked.
    if (k.chid == in_process_channel) {
      EXPECT_GT(user_length, 0);
      EXPECT_EQ(std::string(user, static_cast<std::size_t>(user_length)).find(' '), std::string::npos);
    } else {
      EXPECT_EQ(std::string(user, static_cast<std::size_t>(user_length)), k.user);
    }
  }
}

// Both entries set the same word, one by value and one through a pointer; the non-zero value goes
// first so that the later 0 is seen to be written.
TEST_F(KernelTest, StartModeWord) {
  ckutl0_c(-245);
  EXPECT_EQ(pctx().start_mode, -245);
  const std::int32_t zero = 0;
  ckutl0(&zero);
  EXPECT_EQ(pctx().start_mode, 0);
}

}  // namespace
}  // namespace tavik::server::comm
