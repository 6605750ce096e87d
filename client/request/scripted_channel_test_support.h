// A scripted channel for the request layer's tests: it records what is sent, plays back
// canned replies in pieces of a chosen size and fails where a test asks it to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#include <gtest/gtest.h>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "client/request/channel_seam.h"
#include "client/request/request_block.h"
#include "client/request/transport.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"
#include "server/comm/client_calls.h"

namespace tavik::client::testing {

namespace cr = server::comm::channel_record;

struct Script {
  // One entry per message sent: the bytes of the sends between two receives.
  std::vector<std::vector<std::uint8_t>> sent;
  std::deque<std::vector<std::uint8_t>> replies;
  std::int32_t piece = 1 << 30;  // most bytes one receive hands out
  std::int32_t send_size = 0;    // what an open reports
  std::int32_t receive_size = 300000;
  std::int32_t fail_open = 0;    // status of the next open, when nonzero
  std::int32_t fail_receive = 0;  // status of the next receive, when nonzero
  std::int32_t mode = server::comm::connection_mode::server;
  std::int32_t block_sends = 0;     // the next sends answer "would block"
  std::int32_t block_receives = 0;  // the next receives answer "would block"
  std::int32_t slow = 0;            // the next timed receives outlast the wait limit
  std::function<void()> before_receive;  // what another thread does meanwhile
  std::int32_t sends = 0, receives = 0, opens = 0, closes = 0, cancels = 0;
  std::vector<std::string> opened;  // "name|location|service|protocol|interface"
  bool receiving = true;            // the last call was a receive: a send starts a message
};

inline Script& script() {
  static Script s;
  return s;
}

inline void scripted_open(std::int32_t* record, char* name, const char* location, const char* service,
                          char* protocol, char* interface) {
  Script& s = script();
  ++s.opens;
  s.opened.push_back(std::string(name) + "|" + location + "|" + service + "|" + protocol + "|" + interface);
  std::fill(record, record + cr::no_wait, 0);
  if (s.fail_open != 0) {
    record[cr::result] = std::exchange(s.fail_open, 0);
    record[cr::os_word] = -1;
    return;
  }
  record[cr::os_word] = -1;
  record[cr::chid] = 1;
  record[cr::count] = s.send_size;
  record[cr::maxrcv] = s.receive_size;
}

inline void scripted_send(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length) {
  Script& s = script();
  ++s.sends;
  if (s.block_sends > 0) {
    --s.block_sends;
    record[cr::result] = -21030;
    record[cr::count] = 0;
    return;
  }
  if (s.receiving) s.sent.emplace_back();
  s.receiving = false;
  s.sent.back().insert(s.sent.back().end(), buffer + offset, buffer + offset + length);
  record[cr::result] = 0;
  record[cr::count] = length;
}

inline void scripted_receive(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                             std::int32_t timed) {
  Script& s = script();
  ++s.receives;
  s.receiving = true;
  record[cr::count] = 0;
  if (s.before_receive) std::exchange(s.before_receive, nullptr)();
  if (s.block_receives > 0 || (timed != 0 && s.slow > 0)) {
    record[cr::result] = s.block_receives > 0 ? -21030 : -18594;
    --(s.block_receives > 0 ? s.block_receives : s.slow);
    return;
  }
  if (s.fail_receive != 0 || s.replies.empty()) {
    record[cr::result] = s.fail_receive != 0 ? std::exchange(s.fail_receive, 0) : -21012;
    return;
  }
  auto& reply = s.replies.front();
  const auto n = static_cast<std::int32_t>(
      std::min<std::size_t>({reply.size(), static_cast<std::size_t>(maximum), static_cast<std::size_t>(s.piece)}));
  std::memcpy(buffer + offset, reply.data(), static_cast<std::size_t>(n));
  reply.erase(reply.begin(), reply.begin() + n);
  if (reply.empty()) s.replies.pop_front();
  record[cr::result] = 0;
  record[cr::count] = n;
}

inline void scripted_send2(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length,
                           std::uint8_t* buffer2, std::int32_t offset2, std::int32_t length2) {
  scripted_send(record, buffer, offset, length);
  if (record[cr::result] != 0) return;
  std::vector<std::uint8_t>& message = script().sent.back();
  message.insert(message.end(), buffer2 + offset2, buffer2 + offset2 + length2);
  record[cr::count] = length + length2;
}

inline void scripted_receive2(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                              std::uint8_t* buffer2, std::int32_t offset2, std::int32_t maximum2,
                              std::int32_t timed) {
  const std::size_t messages = script().replies.size();
  scripted_receive(record, buffer, offset, maximum, timed);
  const std::int32_t first = record[cr::count];
  // The second part continues the same reply only.
  if (record[cr::result] != 0 || first < maximum || script().replies.size() != messages) return;
  scripted_receive(record, buffer2, offset2, maximum2, 0);
  --script().receives;
  record[cr::count] += first;
}

inline void scripted_cancel(std::int32_t* record, std::int32_t) {
  ++script().cancels;
  record[cr::result] = 0;
}
inline void scripted_close(std::int32_t* record) {
  ++script().closes;
  record[cr::result] = 0;
  record[cr::chid] = 0;
}
inline void scripted_mode(std::int32_t* mode) { *mode = script().mode; }

// Installs the scripted channel with a fresh script for the holder's lifetime.
class ScriptedChannel {
 public:
  ScriptedChannel()
      : before_(install_channel({scripted_open, scripted_send, scripted_receive, scripted_send2, scripted_receive2,
                                 scripted_cancel, scripted_close, scripted_mode})) {
    script() = Script{};
  }
  ~ScriptedChannel() { install_channel(before_); }
  ScriptedChannel(const ScriptedChannel&) = delete;
  ScriptedChannel& operator=(const ScriptedChannel&) = delete;
  Script& operator*() const { return script(); }
  Script* operator->() const { return &script(); }

 private:
  ChannelCalls before_;
};

// Words as the wire carries them.
inline std::vector<std::uint8_t> wire_bytes(std::span<const std::int32_t> words) {
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}
inline std::vector<std::int32_t> wire_words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int32_t> words((bytes.size() + 3) / 4, 0);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}
inline std::int32_t reversed(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// A word space standing in for the host-language interface's state area, handed to the
// request layer for the holder's lifetime; the process-wide buffer is cleared on both ends.
class ConnectionArea {
 public:
  static constexpr std::int32_t words = 20000;
  ConnectionArea() : array_(reserve_word_array(words, std::size_t{words} * 16)) {
    std::int32_t size = words;
    lrspc2_c(array_.get(), &size, -1);
    set_connection_area(array_.get());
    std::ranges::fill(process_buffer(), 0);
  }
  ~ConnectionArea() {
    std::ranges::fill(process_buffer(), 0);
    set_connection_area(nullptr);
  }
  ConnectionArea(const ConnectionArea&) = delete;
  ConnectionArea& operator=(const ConnectionArea&) = delete;
  std::int32_t* base() const { return array_.get(); }
  // A network connection record made current on an open scripted channel.
  std::int32_t* connect(std::int32_t swap = 0, std::int32_t send_size = 1 << 20) {
    std::int32_t index = 0;
    lrspc2_c(base(), &index, 4 * net_record::words);
    std::int32_t* r = area_record(index);
    r[net_record::swap] = swap;
    r[net_record::send_size] = send_size;
    r[net_record::channel + cr::chid] = 1;
    r[net_record::channel + cr::maxrcv] = block_bytes;
    process_buffer()[com5::current] = index;
    process_buffer()[com5::swap] = swap;
    return r;
  }

 private:
  ReservedWordArray array_;
};

// Sends one process-wide request of `stub` on a connection that swaps or not and returns the
// words that went out, w0 and w1 in the client's order. The block first holds a pattern
// that no reversal leaves unchanged, standing for what the previous request left.
inline std::vector<std::int32_t> sent_by(ConnectionArea& area, const std::function<void()>& stub, std::int32_t code,
                                         std::int32_t swap) {
  area.connect(swap);
  std::int32_t* block = request_area();
  for (std::int32_t k = 0; k < 256; ++k) block[k] = 0x01020300 + k;
  std::vector<std::int32_t> answer{8, code};
  if (swap != 0) answer = {reversed(8), reversed(code)};
  script().replies = {wire_bytes(answer)};
  script().sent.clear();
  stub();
  if (script().sent.size() != 1) return {};
  auto words = wire_words(script().sent[0]);
  if (swap != 0) {
    words[0] = reversed(words[0]);
    words[1] = reversed(words[1]);
  }
  return words;
}

// The words of two sendings of one request that differ, each the reverse of the other.
inline std::vector<std::int32_t> swapped_words(const std::vector<std::int32_t>& plain,
                                               const std::vector<std::int32_t>& swapped) {
  std::vector<std::int32_t> turned;
  for (std::size_t w = 2; w < std::min(plain.size(), swapped.size()); ++w) {
    if (plain[w] != swapped[w] && swapped[w] == reversed(plain[w])) turned.push_back(static_cast<std::int32_t>(w));
    if (plain[w] != swapped[w] && swapped[w] != reversed(plain[w])) turned.push_back(-static_cast<std::int32_t>(w));
  }
  return turned;
}

// The process-wide stubs' tests: a scripted channel and a connection area.
class ProcessWideStubTest : public ::testing::Test {
 protected:
  ScriptedChannel channel_;
  ConnectionArea area_;
};

// One process-wide request stub: how to call it, and what it must send.
struct SwapRow {
  const char* name;
  std::function<void()> call;
  std::int32_t code;
  std::int32_t bytes;                  // the length word on the wire
  std::vector<std::int32_t> swapped;   // the words it turns when the connection swaps
};

// Sends each row's request once in either byte order (after `reset` puts the caller's
// records back) and checks its length, its code and the words it turns.
inline void expect_rows(ConnectionArea& area, std::span<const SwapRow> rows, const std::function<void()>& reset) {
  for (const SwapRow& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    const auto plain = sent_by(area, row.call, row.code, 0);
    reset();
    const auto swapped = sent_by(area, row.call, row.code, 1);
    ASSERT_EQ(plain.size(), swapped.size());
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[0], row.bytes);
    EXPECT_EQ(swapped[0], row.bytes);
    EXPECT_EQ(plain[1], row.code);
    EXPECT_EQ(swapped_words(plain, swapped), row.swapped);
  }
}

}  // namespace tavik::client::testing
