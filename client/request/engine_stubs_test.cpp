/*
 * Drives the engine request stubs through a scripted channel and checks both the words that leave
 * and the words that come back. A test typically queues a reply in channel_->replies, calls a stub
 * with the caller's arrays, then reads channel_->sent and those arrays. Results reach r from w2 of
 * the reply on, while b is a buffer that starts with its length and has its capacity as third
 * word, both counted in words with the header included. The process-wide stubs share one request
 * block, so one request's words can still be there for the next; dsexc5 and dsbvc5 work on a
 * context and block the caller passes.
 */
#include "client/request/engine_stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "client/request/context.h"
#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "client/request/transport.h"
#include "runtime/platform/random_words.h"

namespace tavik::client {
namespace {

using testing::reversed;
using testing::wire_bytes;
using testing::wire_words;

class EngineStubs : public testing::ProcessWideStubTest {};

// Every process-wide stub: its length, its code, and the words it turns when the connection
// swaps (found by sending each request once in either byte order).
TEST_F(EngineStubs, EveryRowSendsItsLengthCodeAndSwappedWords) {
  std::array<std::int32_t, 16> r{};
  std::array<std::int32_t, 6> b{};
  const std::array<std::int32_t, 5> values{0x0A000001, 0x0A000002, 0x0A000003, 0x0A000004, 0x0A000005};
  // 128 letters and the NUL. Passing name + 20 as a second field makes it start with 'u' instead
  // of 'a', so two exchanged fields would not look alike.
  const char name[129] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop"
                         "qrstuvwxyzabcdefghijklmnopqrstuvwx";
  std::array<char, 64> first{}, second{};
  std::array<std::int32_t, 3> state{};
  // The stubs write results into r and b, so both need refilling before a request is repeated. The
  // pattern tells words apart and shows a swap: r[5] is 0x0B000005, which reversed is 0x0500000B.
  const auto reset = [&] {
    for (std::int32_t k = 0; k < 16; ++k) r[static_cast<std::size_t>(k)] = 0x0B000000 + k;
    b = {6, 4, 6, 0x0C000001, 0x0C000002, 0x0C000003};
  };
  // The small values for r[2] and r[3] are set inside the returned callable because reset would
  // overwrite them if they were set here. The stub is captured by value, since the parameter is
  // gone by the time the row runs.
  const auto begin = [&](void (*stub)(std::int32_t*)) {
    return [&r, stub] {
      r[2] = 5;
      r[3] = 3;
      stub(r.data());
    };
  };
  const auto with_r = [&](void (*stub)(std::int32_t*)) { return [&r, stub] { stub(r.data()); }; };
  const auto with_b = [&](void (*stub)(std::int32_t*, std::int32_t*)) {
    return [&r, &b, stub] { stub(r.data(), b.data()); };
  };
  // Columns are name, call, code, length in bytes and swapped word indexes. For dsexc4, six
  // leading words and the six words of b make 12 words, or 48 bytes; b starts at w6, so 6 to 9 are
  // its header and first data word, while w10 and w11 go out unswapped.
  const testing::SwapRow rows[] = {
      {"dsbeg4", begin(dsbeg4), 35, 32, {2, 3, 4, 5}},
      {"dsend4", with_r(dsend4), 36, 8, {}},
      {"dsare4", with_b(dsare4), 37, 56, {2, 8, 9, 10, 11}},
      {"dsarf4", with_b(dsarf4), 38, 56, {2, 8, 9, 10, 11}},
      {"dsbtr4", with_r(dsbtr4), 39, 16, {2}},
      {"dsbus4", [&] { dsbus4(r.data(), name, name + 20); }, 40, 60, {}},
      {"dscdb4", with_r(dscdb4), 41, 24, {2, 4, 5}},
      {"dscpd4", with_r(dscpd4), 42, 36, {2, 4, 5, 6, 7, 8}},
      {"dsdmp4_c", [&] { dsdmp4_c(r.data(), 0x0D000001); }, 44, 24, {2, 5}},
      {"dsent4", [&] { dsent4(r.data(), name, name + 20); }, 45, 60, {2}},
      {"dserm4", with_b(dserm4), 46, 32, {2, 4, 5, 6, 7}},
      {"dsetr4", with_r(dsetr4), 47, 16, {2}},
      {"dseus4", with_r(dseus4), 48, 16, {2}},
      {"dsgvm4", with_b(dsgvm4), 49, 32, {2, 5, 6, 7}},
      {"dsius4", [&] { dsius4(r.data(), state.data(), first.data(), second.data()); }, 50, 48, {2}},
      {"dslea4", with_r(dslea4), 51, 16, {2}},
      {"dslgt4", [&] { dslgt4(r.data(), values.data()); }, 52, 40, {2, 5, 6, 7, 8, 9}},
      {"dsmes4", with_b(dsmes4), 53, 40, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"dsodb4", with_r(dsodb4), 54, 20, {2, 4}},
      {"dsopn4", with_b(dsopn4), 55, 44, {2, 5, 6, 7, 8}},
      {"dspin4", with_b(dspin4), 56, 44, {2, 4, 5, 6, 7, 8}},
      {"dspop4", with_r(dspop4), 57, 20, {2}},
      {"dspsh4", with_r(dspsh4), 58, 20, {2}},
      {"dsrst4", with_r(dsrst4), 60, 20, {2}},
      {"dssiz4", [&] { dssiz4(r.data(), name, first.data(), second.data()); }, 61, 100, {2}},
      {"dsslm4", with_r(dsslm4), 62, 24, {2, 4, 5}},
      {"dsssd4", with_r(dsssd4), 63, 56, {2, 4, 5, 6, 7, 8, 9}},
      {"dssts4", with_r(dssts4), 64, 16, {2}},
      {"dssvt4", with_r(dssvt4), 65, 16, {2}},
      {"dsexc4", with_b(dsexc4), 68, 48, {2, 6, 7, 8, 9}},
      {"dsinf4", with_b(dsinf4), 70, 28, {2, 4, 5, 6}},
      {"dsgst4", with_b(dsgst4), 71, 40, {2, 4, 5, 6, 7}},
      {"dsarx4", with_b(dsarx4), 73, 52, {2, 5, 6, 7, 8, 9, 10}},
      {"dsbuc4", with_b(dsbuc4), 86, 44, {2, 5, 6, 7, 8}},
      {"dsstr4", with_b(dsstr4), 87, 40, {2, 4, 5, 6, 7}},
      {"dsbss4", begin(dsbss4), 89, 32, {2, 3, 4, 5}},
      {"dsess4", with_r(dsess4), 90, 8, {}},
      {"dsarc4", with_b(dsarc4), 93, 56, {2, 5, 8, 9, 10, 11}},
      {"dsbvc4", [&] { dsbvc4(r.data(), values.data(), b.data()); }, 95, 56, {2, 5, 6, 7, 8, 9, 10, 11}},
      {"dsaxf4", with_b(dsaxf4), 96, 56, {2, 5, 6, 8, 9, 10, 11}},
      {"dsenter4", with_b(dsenter4), 99, 44, {2, 5, 6, 7, 8}},
      {"dsddi4", with_b(dsddi4), 100, 40, {2, 4, 5, 6, 7}},
      {"dssize4", [&] { dssize4(r.data(), name, first.data(), second.data()); }, 101, 208, {2}},
      {"dsinfo4", with_b(dsinfo4), 112, 40, {2, 4, 5, 6, 7}},
      {"dsxar4", with_b(dsxar4), 113, 36, {2, 4, 5, 6, 7, 8}},
      {"dsxat4", with_b(dsxat4), 114, 48, {2, 4, 5, 6, 7, 8, 9}},
      {"dsputlob4", with_b(dsputlob4), 115, 44, {2, 5, 6, 7, 8}},
      {"dsgetlob4", with_b(dsgetlob4), 116, 44, {2, 5, 6, 7, 8}},
      {"dsstm4", with_r(dsstm4), 119, 20, {2}},
  };
  testing::expect_rows(area_, rows, reset);

}

TEST_F(EngineStubs, BuffersGoOutWholeAndComeBackBounded) {
  area_.connect();
  // The block the process-wide stubs build in, kept here so that words can be planted in it
  // between two requests.
  std::int32_t* block = request_area();
  // dsexc4 with a ten-word buffer: 16 words, the buffer from w6.
  std::array<std::int32_t, 10> ten{10, 3, 10, 1, 2, 3, 4, 5, 6, 7};
  std::array<std::int32_t, 4> r{0, 1, 2, 3};
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 68, -4})};
  dsexc4(r.data(), ten.data());
  ASSERT_EQ(channel_->sent.size(), 1u);
  const auto sent = wire_words(channel_->sent[0]);
  EXPECT_EQ(sent.size(), 16u);
  // The length word counts bytes: 16 words of 4 bytes make 64.
  EXPECT_EQ(sent[0], 64);
  EXPECT_EQ(sent[6], 10);
  EXPECT_EQ(r[0], -4);

  // A reply that claims more than the caller's buffer holds gives back only its capacity.
  std::array<std::int32_t, 8> caller{5, 3, 5, 0, 0, 0, 0, 0x5A5A};
  // Twenty words are 80 bytes: four leading words and a returned buffer of 16 words from w4.
  std::vector<std::int32_t> answer(20, 9);
  answer[0] = 80;
  answer[1] = 71;
  answer[2] = 0;
  answer[4] = 16;  // the returned buffer's length and capacity words
  answer[6] = 16;
  channel_->replies = {wire_bytes(answer)};
  dsgst4(r.data(), caller.data());
  // The length word comes back as the engine gave it, 16, but copying stops at the capacity of 5
  // that the caller passed in. So caller[4] is the last word written, and the marker in caller[7]
  // must survive.
  EXPECT_EQ(caller[0], 16);
  EXPECT_EQ(caller[4], 9);
  EXPECT_EQ(caller[5], 0);
  EXPECT_EQ(caller[7], 0x5A5A);

  // dsbus4 leaves w2 to w4 as the previous request left them.
  block[2] = 0x11;
  block[3] = 0x22;
  block[4] = 0x33;
  // Drops the two earlier requests so that sent[0] is the login.
  channel_->sent.clear();
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{20, 40, 0, 5, 6})};
  // Two blank-padded fields of 20 characters. With the 20 bytes of w0 to w4 they make the 60-byte
  // request checked below.
  const char fields[41] = "user                password            ";
  dsbus4(r.data(), fields, fields + 20);
  const auto login = wire_words(channel_->sent[0]);
  EXPECT_EQ(login[0], 60);
  EXPECT_EQ((std::vector<std::int32_t>(login.begin() + 2, login.begin() + 5)), (std::vector<std::int32_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ((std::vector<std::int32_t>(r.begin(), r.begin() + 3)), (std::vector<std::int32_t>{0, 5, 6}));

  // A failed exchange still copies back what the block holds: here the request's own buffer.
  process_buffer()[com5::current] = 0;
  // The block last held a login, so getting 7, 8 and 9 back shows that the stub had put this
  // buffer into the block before the exchange failed.
  std::array<std::int32_t, 6> mine{6, 3, 6, 7, 8, 9};
  dspin4(r.data(), mine.data());
  EXPECT_EQ(r[0], code::not_connected);
  EXPECT_EQ(mine, (std::array<std::int32_t, 6>{6, 3, 6, 7, 8, 9}));
}

TEST_F(EngineStubs, CapacityBeyondTheBlockIsRefusedBeforeSending) {
  area_.connect();
  struct Case {
    std::int32_t capacity;
    bool sent;
  };
  // The buffer of dsarc4 starts at w8, so the largest accepted capacity ends after 8 + 299991 =
  // 299999 words; one word more is refused with nothing sent.
  for (const Case& k : {Case{299991, true}, Case{299992, false}}) {
    SCOPED_TRACE(k.capacity);
    std::array<std::int32_t, 4> b{4, 3, k.capacity, 0};
    std::array<std::int32_t, 6> r{0, 1, 2, 3, 4, 5};
    channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 93, 0})};
    channel_->sent.clear();
    dsarc4(r.data(), b.data());
    EXPECT_EQ(channel_->sent.size(), k.sent ? 1u : 0u);
    EXPECT_EQ(r[0], k.sent ? 0 : code::capacity_too_large);
    // A refused request never takes its reply, so the queue is emptied by hand.
    channel_->replies.clear();
  }
}

TEST_F(EngineStubs, RepliesAreTurnedBackByTheRow) {
  area_.connect(1);
  // dsmes4: after the reply only w2 and the returned buffer's integers.
  std::vector<std::int32_t> answer{reversed(48), reversed(53), reversed(-7), 4, 5, 6, 7,
                                   reversed(6), reversed(4), reversed(6), reversed(0x101), 0x41424344};
  // The integers of this reply are byte-reversed, but 0x41424344 is not: it is a data word that
  // must reach the caller exactly as it came.
  channel_->replies = {wire_bytes(answer)};
  std::array<std::int32_t, 6> b{3, 3, 6, 0, 0, 0};
  std::array<std::int32_t, 5> r{0, 1, 2, 3, 4};
  dsmes4(r.data(), b.data());
  EXPECT_EQ(r[0], -7);
  // The returned buffer starts at w7 of the reply. Its header and 0x101 are turned back, and it
  // may grow from the 3 words sent to 6 because the capacity passed in was 6.
  EXPECT_EQ(b, (std::array<std::int32_t, 6>{6, 4, 6, 0x101, 0x41424344, 0}));
}

// The password of a login does not outlive the exchange in the process-wide buffer.
TEST_F(EngineStubs, LoginClearsTheCredentialWords) {
  area_.connect();
  std::array<std::int32_t, 10> b{10, 3, 10, 0x75736572, 0x73656372, 0x65743132, 0x33343536, 0x37383930, 0x31323334,
                                 0x35363738};
  std::array<std::int32_t, 3> r{};
  // The reply is five words long and ends before w5, so it cannot be what overwrites the
  // credentials.
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{20, 86, 0, 0x1111, 0})};
  dsbuc4(r.data(), b.data());
  EXPECT_EQ(r[1], 0x1111);
  const std::int32_t* block = request_area();
  // The buffer of dsbuc4 starts at w5, so its ten words fill w5 to w14, the range checked here.
  EXPECT_TRUE(std::all_of(block + 5, block + 15, [](std::int32_t w) { return w == 0; }));
}

TEST_F(EngineStubs, PerConnectionStubsResumeWithoutRebuilding) {
  std::array<std::int32_t, context::words> ctx{};
  ctx[context::state] = context_state::ready;
  // The context is filled by hand in place of a connect. A receive size of block_bytes lets a
  // reply arrive in one piece, and no_wait lets a call return with its exchange still pending.
  ctx[context::channel + testing::cr::chid] = 1;
  ctx[context::channel + testing::cr::maxrcv] = block_bytes;
  ctx[context::channel + testing::cr::no_wait] = 1;
  ctx[context::send_size] = 1 << 20;
  std::vector<std::int32_t> block(64, 0);

  // dsexc5 in state 4 continues the suspended send of the block as it stands.
  block[6] = 4;  // the caller's buffer at w6
  block[7] = 3;
  block[8] = 4;
  block[9] = 0x77;
  std::array<std::int32_t, 4> r{0, 1, 2, 3};
  // Makes the first send report that it would block, so the first call stops at send_pending and
  // the second has to finish it.
  channel_->block_sends = 1;
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 68, -2})};
  dsexc5(ctx.data(), block.data(), r.data());
  ASSERT_EQ(ctx[context::state], context_state::send_pending);
  block[1] = 0;  // a rebuild would put the code back
  dsexc5(ctx.data(), block.data(), r.data());
  EXPECT_EQ(r[0], -2);
  ASSERT_EQ(channel_->sent.size(), 1u);
  const auto sent = wire_words(channel_->sent[0]);
  // Six leading words and the four of the buffer make 40 bytes. The zero in w1 is the one planted
  // between the calls, so the resumed call sent the block without building it again.
  EXPECT_EQ(sent[0], 40);
  EXPECT_EQ(sent[1], 0);

  // dsbvc5 copies the returned buffer back on the first call and on a resumed one.
  for (std::int32_t blocked : {0, 1}) {
    SCOPED_TRACE(blocked);
    channel_->block_receives = blocked;
    std::vector<std::int32_t> answer(12, 0);
    answer[0] = 48;
    answer[1] = 95;
    answer[8] = 4;
    answer[9] = 3;
    answer[10] = 4;
    answer[11] = 0x99;
    channel_->replies = {wire_bytes(answer)};
    std::array<std::int32_t, 4> b{4, 3, 4, 0x55};
    const std::array<std::int32_t, 3> login{1, 2, 3};
    std::array<std::int32_t, 3> rr{};
    dsbvc5(ctx.data(), block.data(), rr.data(), login.data(), b.data());
    if (blocked != 0) {
      // Until the reply has arrived, the caller's buffer must keep its own data word.
      EXPECT_EQ(b[3], 0x55);
      dsbvc5(ctx.data(), block.data(), rr.data(), login.data(), b.data());
    }
    EXPECT_EQ(ctx[context::state], context_state::ready);
    EXPECT_EQ(b[3], 0x99);
  }
}

}  // namespace
}  // namespace tavik::client
