/*
 * Drives the resumable transport through the request stubs against a ScriptedChannel, which is
 * told what to reply and when to block, and which records what was sent. The fixture builds a
 * ready context by hand with an idle cancel word, so that cancels are tracked. The tests then
 * compare the stub's R0, the state and cancel words and the channel's counters after suspensions,
 * cancels at different moments, an expired wait and LOB replies of several lengths.
 */
#include "client/request/context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "client/request/engine_stubs.h"
#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "runtime/platform/critical_section.h"

namespace tavik::client {
namespace {

using testing::ScriptedChannel;
using testing::wire_bytes;
using testing::wire_words;
namespace st = context_state;
namespace cw = cancel_word;
namespace cr = server::comm::channel_record;

// Word 0 is replaced by the reply's length in bytes, so {0, 39, -5} goes out as 12, 39, -5; the
// third word is the status the stub returns.
std::vector<std::uint8_t> reply(std::vector<std::int32_t> words) {
  words[0] = static_cast<std::int32_t>(4 * words.size());
  return wire_bytes(words);
}

class Context : public ::testing::Test {
 protected:
  Context() {
    std::int32_t os = 0;
    mdrtsa(&lock_, &os);
    ctx_[context::state] = st::ready;
    ctx_[context::level] = 36;
    ctx_[context::channel + cr::chid] = 1;
    ctx_[context::channel + cr::maxrcv] = block_bytes;
    ctx_[context::channel + cr::no_wait] = 1;
    ctx_[context::send_size] = 1 << 20;
    ctx_[context::cancel] = cw::idle;
    ctx_[context::lock] = lock_;
  }
  ~Context() override { mdrtsd_c(lock_); }
  std::int32_t* ctx() { return ctx_.data(); }
  // A begin-transaction request: its status comes back in R0.
  std::int32_t begin_transaction(std::int32_t session = 7) {
    r_ = {0, session};
    dsbtr5(ctx(), block_.data(), r_.data());
    return r_[0];
  }

  ScriptedChannel channel_;
  std::int32_t lock_ = 0;
  std::array<std::int32_t, context::words> ctx_{};
  std::vector<std::int32_t> block_ = std::vector<std::int32_t>(64, 0);
  std::array<std::int32_t, 2> r_{};
};

TEST_F(Context, SuspendedTransfersResumeAndOnlyThenFillTheRecords) {
  struct Case {
    const char* what;
    std::int32_t block_sends, block_receives;
    std::int32_t pending_state;
  };
  const Case cases[] = {
      {"send would block", 1, 0, st::send_pending},
      {"reply header would block", 0, 1, st::receive_pending},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    channel_->block_sends = k.block_sends;
    channel_->block_receives = k.block_receives;
    channel_->replies = {reply({0, 39, -5})};
    channel_->sent.clear();
    r_ = {1234, 7};
    dsbtr5(ctx(), block_.data(), r_.data());
    EXPECT_EQ(ctx_[context::state], k.pending_state);
    // R0 still holds the caller's 1234, since a suspended call must not store a result; the second
    // call finishes with the same block and registers.
    EXPECT_EQ(r_[0], 1234);
    EXPECT_EQ(ctx_[context::cancel], cw::idle);
    dsbtr5(ctx(), block_.data(), r_.data());
    EXPECT_EQ(ctx_[context::state], st::ready);
    EXPECT_EQ(r_[0], -5);
    // One message although the stub was called twice: resuming goes on with the same request. Its
    // length word has become 16, the bytes of four words.
    ASSERT_EQ(channel_->sent.size(), 1u);
    EXPECT_EQ(wire_words(channel_->sent[0]), (std::vector<std::int32_t>{16, 39, 1234, 7}));
  }
}

TEST_F(Context, CancelWordDecidesWhatTheNextRequestDoes) {
  // Asked while idle: the request is answered without being sent, the next one runs.
  EXPECT_EQ(cancel_request(ctx()), 0);
  EXPECT_EQ(ctx_[context::cancel], cw::asked_idle);
  EXPECT_EQ(begin_transaction(), context_code::cancelled);
  EXPECT_EQ(channel_->sends, 0);
  EXPECT_EQ(ctx_[context::cancel], cw::idle);
  channel_->replies = {reply({0, 39, 0})};
  EXPECT_EQ(begin_transaction(), 0);

  // Asked while the reply is awaited: one channel cancel, and the reply completes the request.
  channel_->replies = {reply({0, 39, -8})};
  // The hook runs once the request is sent and the word is awaiting, so cancel_request itself
  // sends the channel cancel; after_header then takes the word from 6 back to idle.
  channel_->before_receive = [this] { EXPECT_EQ(cancel_request(ctx()), 0); };
  EXPECT_EQ(begin_transaction(), -8);
  EXPECT_EQ(channel_->cancels, 1);
  EXPECT_EQ(ctx_[context::cancel], cw::idle);

  // A word in no known state.
  ctx_[context::cancel] = 9;
  // 9 lies outside the known values 0 to 6; the request and the canceller both report it and leave
  // 0 behind.
  EXPECT_EQ(begin_transaction(), context_code::bad_cancel_word);
  EXPECT_EQ(ctx_[context::cancel], cw::untracked);
  ctx_[context::cancel] = 9;
  EXPECT_EQ(cancel_request(ctx()), context_code::bad_cancel_word);
  EXPECT_EQ(ctx_[context::cancel], cw::untracked);
}

// A cancel that comes while a transfer is suspended leaves the channel at a request
// boundary: the next call finishes the transfer and answers -113, the one after runs anew.
TEST_F(Context, CancelOfASuspendedRequestFinishesItsTransferFirst) {
  channel_->block_receives = 1;
  channel_->replies = {reply({0, 39, 0, 0, 0})};
  // This 0 is the value begin_transaction itself put in R0; the reply has not been read yet.
  EXPECT_EQ(begin_transaction(), 0);
  ASSERT_EQ(ctx_[context::state], st::receive_pending);
  EXPECT_EQ(cancel_request(ctx()), 0);
  // Entry turns asked_idle into sending because the state is pending, the 20-byte reply is read to
  // its end, and only then is its status 0 replaced by -113.
  dsbtr5(ctx(), block_.data(), r_.data());
  EXPECT_EQ(ctx_[context::state], st::ready);
  EXPECT_EQ(r_[0], context_code::cancelled);
  EXPECT_TRUE(channel_->replies.empty());
  EXPECT_EQ(ctx_[context::cancel], cw::idle);
  channel_->replies = {reply({0, 39, -3})};
  EXPECT_EQ(begin_transaction(), -3);
  EXPECT_EQ(channel_->sent.size(), 2u);
}

TEST_F(Context, WaitLimitSendsOneCancelAndReadsTheReplyToItsEnd) {
  ctx_[context::channel + cr::timeout] = 1;
  channel_->slow = 1;
  channel_->replies = {reply({0, 39, 0})};
  // The first wait expires and a channel cancel goes out; the reply is then read without a limit,
  // and its status 0 gives way to -18594.
  EXPECT_EQ(begin_transaction(), context_code::wait_expired);
  EXPECT_EQ(channel_->cancels, 1);
  EXPECT_TRUE(channel_->replies.empty());
  EXPECT_EQ(ctx_[context::cancel], cw::idle);
  EXPECT_EQ(ctx_[context::state], st::ready);
}

TEST_F(Context, StubsOnAContextThatIsNotReady) {
  ctx_[context::state] = st::closed;
  // The stub answers -99 in R0 before anything reaches the channel.
  EXPECT_EQ(begin_transaction(), context_code::wrong_state);
  EXPECT_EQ(channel_->sends, 0);
}

TEST_F(Context, LobRepliesFitTheirBuffers) {
  constexpr std::int32_t header_words = 19;
  struct Case {
    const char* what;
    std::int32_t reply_data;  // data bytes behind the reply's header
    std::int32_t announced;   // extra bytes the length word claims beyond what is sent
    std::int32_t status;
  };
  // With a 76-byte header and 10 bytes of capacity, 86 is the longest reply accepted. The cases
  // announce 36, 86, 82 (with 86 bytes sent) and 88; the third fails with position beyond total,
  // the fourth with total beyond the room.
  const Case cases[] = {
      {"reply shorter than the header", -40, 0, 0},
      {"whole piece", 10, 0, 0},
      {"more read than announced", 10, -4, code::reply_too_long},
      {"longer than header and capacity", 12, 0, code::reply_too_long},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::int32_t> head(header_words, 0);
    head[1] = 116;
    const auto bytes = static_cast<std::int32_t>(4 * head.size()) + k.reply_data;
    auto wire = wire_bytes(head);
    wire.resize(static_cast<std::size_t>(bytes), 0xAB);
    const std::int32_t length = bytes + k.announced;
    std::memcpy(wire.data(), &length, 4);
    channel_->replies = {wire};
    std::fill(block_.begin(), block_.end(), 0);
    block_[5] = 14;   // the piece buffer: 14 words, its integer words, capacity
    block_[6] = 14;
    block_[14] = 10;  // the piece length
    std::array<std::uint8_t, 16> data{};
    std::array<std::int32_t, 3> r{0, 1, 2};
    dsgetlob5_c(ctx(), block_.data(), r.data(), data.data(), 2);
    EXPECT_EQ(r[0], k.status);
    EXPECT_EQ(ctx_[context::state], st::ready);
    if (k.status == 0 && k.reply_data > 0) {
      // Ten bytes from offset 2 fill data[2] to data[11]; data[12] lies past the capacity and must
      // stay 0.
      EXPECT_EQ(data[2], 0xAB);
      EXPECT_EQ(data[11], 0xAB);
      EXPECT_EQ(data[12], 0);
    }
    channel_->replies.clear();
  }
  // A put sends header and data as one message without the padding.
  channel_->sent.clear();
  channel_->replies = {reply({0, 115, 0})};
  std::fill(block_.begin(), block_.end(), 0);
  block_[5] = 17;  // header 14 words and three data words
  block_[6] = 14;
  block_[14] = 10;
  std::array<std::uint8_t, 12> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::array<std::int32_t, 3> r{0, 1, 2};
  dsputlob5_c(ctx(), block_.data(), r.data(), data.data(), 0);
  EXPECT_EQ(r[0], 0);
  ASSERT_EQ(channel_->sent.size(), 1u);
  // The 76 header bytes are followed by 10 of the 12 bytes in the three data words. The 2 padding
  // bytes are also left out of the length word, which reads 86 and not 88.
  ASSERT_EQ(channel_->sent[0].size(), 76u + 10u);
  EXPECT_EQ(channel_->sent[0][76 + 9], 10);
  EXPECT_EQ(wire_words(channel_->sent[0])[0], 86);
}

}  // namespace
}  // namespace tavik::client
