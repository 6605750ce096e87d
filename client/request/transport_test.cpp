/*
 * Checks the blocking exchange against a scripted channel that supplies prepared replies and
 * records what was sent. The tests fill the request block directly, call the transport, then
 * compare the status word, the wire contents and the number of channel calls. The block is
 * process-wide, so a test must set the words it relies on.
 */
#include "client/request/transport.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"

namespace tavik::client {
namespace {

using testing::ConnectionArea;
using testing::ScriptedChannel;
using testing::reversed;
using testing::wire_bytes;
using testing::wire_words;

class Transport : public ::testing::Test {
 protected:
  ScriptedChannel channel_;
  ConnectionArea area_;
  std::int32_t* block_ = request_area();
};

// No connection is made here, so the swap word is set by hand: with 1 the local status must still
// come back reversed.
TEST_F(Transport, NoConnectionAnswersWithoutTheChannel) {
  for (std::int32_t swap : {0, 1}) {
    process_buffer()[com5::swap] = swap;
    block_[0] = 5;
    block_[1] = 47;
    dsnet4(block_);
    EXPECT_EQ(block_[request::status], swap ? reversed(code::not_connected) : code::not_connected);
  }
  EXPECT_EQ(channel_->sends + channel_->receives, 0);
}

TEST_F(Transport, ReadsTheReplyByItsLengthWord) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> reply;
    std::int32_t piece;
    std::int32_t status;    // w2 after the exchange
    std::int32_t receives;  // channel receives used
  };
  // The reply's bytes beyond its announced length, when more arrive than it announces.
  std::vector<std::int32_t> long_reply(30, 0);
  long_reply[0] = 100;
  long_reply[1] = 47;
  // With pieces of 3 bytes the header is complete after three receives, at 9 bytes, and the other
  // 11 of the 20 take four more, hence 7.
  const Case cases[] = {
      {"header only", {8, 47}, 1 << 20, 1234, 1},
      {"first reads shorter than the header", {20, 47, -7, 3, 4}, 3, -7, 7},
      {"more read than announced", long_reply, 1 << 20, code::reply_too_long, 1},
      {"length beyond the buffer", {2000000, 47, 0, 0}, 1 << 20, code::reply_too_long, 1},
      {"length shorter than the header", {4, 47, 0}, 1 << 20, code::reply_too_long, 1},
  };
  area_.connect();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    channel_->replies = {wire_bytes(k.reply)};
    channel_->piece = k.piece;
    channel_->receives = 0;
    block_[0] = 3;
    block_[1] = 47;
    // This value survives only if the reply ends before w2, as the 8-byte one does.
    block_[2] = 1234;
    dsnet4(block_);
    EXPECT_EQ(block_[request::status], k.status);
    EXPECT_EQ(channel_->receives, k.receives);
    EXPECT_TRUE(channel_->replies.empty() || k.reply[0] > block_bytes);
  }
}

// Five words are 20 bytes, which a send size of 8 splits into 8, 8 and 4.
TEST_F(Transport, SendsInPiecesOfTheSendSizeAndReportsChannelFailures) {
  area_.connect(0, 8);
  for (std::int32_t k = 0; k < 5; ++k) block_[k] = 0;
  block_[0] = 5;
  block_[1] = 47;
  block_[3] = 99;
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 47, 0})};
  dsnet4(block_);
  EXPECT_EQ(channel_->sends, 3);
  ASSERT_EQ(channel_->sent.size(), 1u);
  EXPECT_EQ(wire_words(channel_->sent[0]), (std::vector<std::int32_t>{20, 47, 0, 99, 0}));
  EXPECT_EQ(block_[0], 12);

  // The channel's own code reaches w2 unchanged, as this connection does not swap.
  channel_->fail_receive = -21012;
  block_[0] = 2;
  dsnet4(block_);
  EXPECT_EQ(block_[request::status], -21012);
}

// Words 3 and 4 hold four different bytes apiece, so an unwanted reversal would show; only w0 and
// w1 may be turned on the way out.
TEST_F(Transport, SwappingReversesLengthAndCodeButNotTheIdentifiers) {
  area_.connect(1);
  block_[0] = 5;
  block_[1] = 47;
  block_[2] = reversed(0);
  block_[3] = 0x01020304;
  block_[4] = 0x05060708;
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{reversed(12), reversed(47), reversed(-5)})};
  dsnet4(block_);
  ASSERT_EQ(channel_->sent.size(), 1u);
  EXPECT_EQ(wire_words(channel_->sent[0]),
            (std::vector<std::int32_t>{reversed(20), reversed(47), 0, 0x01020304, 0x05060708}));
  // The transport turns length and code back; the status stays for the stub to turn.
  EXPECT_EQ(block_[0], 12);
  EXPECT_EQ(block_[1], 47);
  EXPECT_EQ(block_[2], reversed(-5));
}

// The starting values 7 and 5 differ from the expected results, so a call that left them unwritten
// would fail.
TEST(TransportInfo, LargestRequestAndKind) {
  std::int32_t status = 7;
  EXPECT_EQ(dsnetgetinfo4_c(&status, 1), block_words);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dsnetgetinfo4_c(&status, 2), 0);
  EXPECT_EQ(status, -1);
  std::int32_t kind = 5;
  dsutl4(&kind);
  EXPECT_EQ(kind, 0);
}

}  // namespace
}  // namespace tavik::client
