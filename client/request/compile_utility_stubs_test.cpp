/*
 * Checks the compile and utility stubs against a scripted channel: a test queues reply bytes,
 * calls a stub, then compares the bytes sent and the words handed back. One table covers the
 * request layout of the stubs ending in 4, and further tests cover size limits, copying of results
 * and a per-connection call that has to be resumed. Replies start with their length in bytes, the
 * request code and a status, so the length must agree with the words listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "client/request/compile_stubs.h"
#include "client/request/context.h"
#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "client/request/utility_stubs.h"

namespace tavik::client {
namespace {

using testing::wire_bytes;
using testing::wire_words;

class CompileAndUtilityStubs : public testing::ProcessWideStubTest {};

// Each stub once in either byte order: length, code and the words it turns.
TEST_F(CompileAndUtilityStubs, EveryRowSendsItsLengthCodeAndSwappedWords) {
  // The longest requests here are 552 bytes, or 138 words; without length and code that leaves 136
  // words to come from r.
  std::array<std::int32_t, 140> r{};
  std::array<std::int32_t, 5> s{};
  std::array<std::int32_t, 4> b{};
  std::array<std::int32_t, 6> six{};
  std::array<std::int32_t, 3> t{};
  std::array<char, 257> text{};
  const auto reset = [&] {
    // The fill gives r's words different values, and those the rows expect turned read differently
    // with their bytes reversed. Stubs write to r and their buffers, so the inputs need restoring
    // between runs.
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = 0x0B000000 + static_cast<std::int32_t>(k);
    s = {5, 3, 5, 0x0C000001, 0x41424344};
    b = {4, 3, 4, 0};
    t = {0x0D000001, 0x0D000002, 0x0D000003};
    text.fill('q');
  };
  // The stub pointer is captured by value because the parameter is gone once this lambda returns;
  // the arrays outlive the rows and can be captured by reference.
  const auto compile = [&](void (*stub)(std::int32_t*, const std::int32_t*, std::int32_t*)) {
    return [&, stub] { stub(r.data(), s.data(), b.data()); };
  };
  // A row gives name, call, code, length in bytes and the words turned. For dqcpo4, nine words
  // precede the five of s, so 4 * 14 = 56; words 9 to 11 are the header of s, while its text in 12
  // and 13 stays as it is.
  const testing::SwapRow rows[] = {
      {"dqcpo4", compile(dqcpo4), 66, 56, {2, 5, 6, 7, 8, 9, 10, 11}},
      {"dqsdf4", [&] { dqsdf4(r.data()); }, 67, 20, {2, 4}},
      {"dqcos4", compile(dqcos4), 69, 64, {2, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"dqcpm4", compile(dqcpm4), 85, 56, {2, 6, 7, 8, 9, 10, 11}},
      {"dqcpn4", compile(dqcpn4), 118, 56, {2, 6, 7, 8, 9, 10, 11}},
      {"dxcll4", [&] { dxcll4(r.data()); }, 74, 20, {2}},
      {"dxgbs4", [&] { dxgbs4(r.data(), six.data()); }, 75, 16, {2}},
      {"dxgds4", [&] { dxgds4(r.data(), t.data()); }, 76, 28, {2, 4, 5, 6}},
      {"dxopl4", [&] { dxopl4(r.data(), t.data()); }, 78, 32, {2, 5, 6, 7}},
      {"dmparser4", compile(dmparser4), 91, 48, {2, 4, 5, 6, 7, 8, 9}},
      {"dxwcrd4", [&] { dxwcrd4(r.data()); }, 102, 552, {2, 4, 5, 6, 7, 8, 9}},
      {"dxwidb4", [&] { dxwidb4(r.data(), text.data(), six.data()); }, 103, 152, {2}},
      {"dxwrdb4", [&] { dxwrdb4(r.data(), text.data(), text.data()); }, 104, 276, {2}},
      {"dxwrfn4", [&] { dxwrfn4(r.data(), t.data(), text.data()); }, 105, 28, {2, 4, 5, 6}},
      {"dxwrsd4", [&] { dxwrsd4(r.data()); }, 106, 552, {2, 4, 5, 6, 7, 8, 9}},
      {"dxwrlr4", [&] { dxwrlr4(r.data(), b.data()); }, 107, 32, {2, 5, 6, 7}},
      {"dxwrlt4", [&] { dxwrlt4(r.data(), s.data(), b.data()); }, 108, 52, {2, 5, 6, 7, 8, 9, 10}},
      {"dxwsha4_c", [&] { dxwsha4_c(r.data(), 0x0E000001, 0x0E000002, text.data(), text.data()); }, 109, 408,
       {2, 4, 5}},
      {"dxwudb4_c", [&] { dxwudb4_c(r.data(), 0x0E000001, 0x0E000002, s.data()); }, 110, 44, {2, 4, 5, 6, 7, 8}},
      {"dxwufn4_c", [&] { dxwufn4_c(r.data(), 0x0E000001, text.data()); }, 111, 276, {2, 4}},
  };
  testing::expect_rows(area_, rows, reset);

}

TEST_F(CompileAndUtilityStubs, SourceAndResultMustFitTheBlock) {
  area_.connect();
  struct Case {
    std::int32_t source_words, capacity;
    bool sent;
  };
  // The first case meets both limits exactly: 9 + 299990 and 6 + 299993 are each 299999 words.
  // Each of the others exceeds just one limit by one word, so neither check can hide the other.
  const Case cases[] = {{299990, 299993, true}, {299991, 10, false}, {10, 299994, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.source_words);
    // Only the length word is read before the check refuses; an accepted source is sent whole.
    std::vector<std::int32_t> s(static_cast<std::size_t>(k.sent ? k.source_words : 3), 0);
    s[0] = k.source_words;
    s[1] = 2;
    // Only the header exists here, whatever capacity it claims, so the scripted reply must end at
    // the status and carry no result.
    std::array<std::int32_t, 3> b{3, 3, k.capacity};
    std::array<std::int32_t, 4> r{};
    channel_->sent.clear();
    channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 85, -9})};
    dqcpm4(r.data(), s.data(), b.data());
    EXPECT_EQ(channel_->sent.size(), k.sent ? 1u : 0u);
    EXPECT_EQ(r[0], k.sent ? -9 : code::capacity_too_large);
    if (k.sent) {
      EXPECT_EQ(channel_->sent[0].size(), 4u * (9 + 299990));
    }
    channel_->replies.clear();
  }
}

TEST_F(CompileAndUtilityStubs, ResultsComeBackWithinTheirBuffers) {
  area_.connect();
  // The engine's result lands in the caller's buffer also with an error status.
  std::vector<std::int32_t> answer{40, 85, -51, 0, 0, 0, 4, 3, 4, 0x77};
  // Words 2 to 5 of this reply go to r, and words 6 to 9 replace b from its first word, header
  // included.
  channel_->replies = {wire_bytes(answer)};
  std::array<std::int32_t, 4> s{4, 2, 4, 0x41414141};
  std::array<std::int32_t, 4> b{3, 3, 4, 0};
  std::array<std::int32_t, 4> r{};
  dqcpm4(r.data(), s.data(), b.data());
  EXPECT_EQ(r[0], -51);
  EXPECT_EQ(b, (std::array<std::int32_t, 4>{4, 3, 4, 0x77}));

  // dmparser4 copies at most the capacity it sent, whatever the engine reports.
  std::vector<std::int32_t> parsed(30, 0x66);
  // 120 bytes are 30 words, of which the result takes the 26 from word 4 on.
  parsed[0] = 120;
  parsed[1] = 91;
  parsed[2] = 0;
  parsed[4] = 26;  // the result's length and capacity words
  parsed[6] = 26;
  channel_->replies = {wire_bytes(parsed)};
  std::vector<std::int32_t> result(12, 0);
  // The buffer really has 12 words but declares 10, so word 10 shows whether the copy ran past the
  // declared capacity.
  result[0] = 3;
  result[2] = 10;
  dmparser4(r.data(), s.data(), result.data());
  EXPECT_EQ(std::count(result.begin(), result.end(), 0x66), 8);  // words 1 and 3 to 9
  EXPECT_EQ(result[10], 0);

  // dxwcrd4: 552 bytes out, five words of the record back.
  std::array<std::int32_t, 136> p{};
  p.fill(3);
  std::vector<std::int32_t> made{28, 102, -1, 11, 12, 13, 14};
  channel_->sent.clear();
  channel_->replies = {wire_bytes(made)};
  dxwcrd4(p.data());
  // The sixth word of p keeps its fill of 3, which shows that the copy back stops after five.
  EXPECT_EQ(channel_->sent[0].size(), 552u);
  EXPECT_EQ((std::vector<std::int32_t>(p.begin(), p.begin() + 6)), (std::vector<std::int32_t>{-1, 11, 12, 13, 14, 3}));

  // dxgbs4 returns its six words also after an error, whatever the reply area holds.
  std::array<std::int32_t, 6> status_words{};
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{12, 75, -3})};
  dxgbs4(r.data(), status_words.data());
  EXPECT_EQ(r[0], -3);
  // The 12-byte reply does not reach word 4, so the expected value is read from the area itself.
  EXPECT_EQ(status_words[0], request_area()[4]);
}

TEST_F(CompileAndUtilityStubs, PerConnectionCompileUsesTheBlockAsPlaced) {
  std::array<std::int32_t, context::words> ctx{};
  ctx[context::state] = context_state::ready;
  ctx[context::channel + testing::cr::chid] = 1;
  ctx[context::channel + testing::cr::maxrcv] = block_bytes;
  ctx[context::channel + testing::cr::no_wait] = 1;
  ctx[context::send_size] = 1 << 20;
  std::vector<std::int32_t> block(32, 0);
  // The header takes words 6 to 8 and the four-word source words 9 to 12, so the request is 13
  // words, or 52 bytes.
  block[6] = 3;  // the result buffer's header
  block[8] = 8;
  block[9] = 4;  // the source
  block[10] = 2;
  block[12] = 0x53514C20;
  std::array<std::int32_t, 4> r{0, 1, 2, 3};
  channel_->block_sends = 1;
  channel_->replies = {wire_bytes(std::vector<std::int32_t>{36, 118, 0, 0, 0, 0, 3, 3, 3})};
  // The blocked send makes this call return with the request unfinished. Repeating it with the
  // same context, block and record completes the send and takes the reply.
  dqcpn5(ctx.data(), block.data(), r.data());
  EXPECT_EQ(ctx[context::state], context_state::send_pending);
  dqcpn5(ctx.data(), block.data(), r.data());
  EXPECT_EQ(ctx[context::state], context_state::ready);
  const auto sent = wire_words(channel_->sent[0]);
  EXPECT_EQ(sent[0], 52);
  EXPECT_EQ(sent[1], 118);
  EXPECT_EQ(sent[12], 0x53514C20);
  EXPECT_EQ(block[6], 3);
}

}  // namespace
}  // namespace tavik::client
