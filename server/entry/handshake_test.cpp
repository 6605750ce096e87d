/*
 * Drives both handshake entry points with blocks built the way a client sends them and reads the
 * answers back out of the same block. The Handshake helper holds the words in wire order, and its
 * accessors convert on each access. Tests of the engine's answer read through those accessors,
 * whereas the test without an engine reads the raw words, because that call leaves its header in
 * host order. Outputs are preset to values the code does not produce, which shows when one was
 * left alone.
 */
#include "server/entry/handshake.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::server::entry {
namespace {

namespace hs = handshake;

// The swap is its own inverse, so this serves both for building a block and for reading one.
std::int32_t big_endian(std::int32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// A handshake as a client sends it: header words big-endian, then the name.
struct Handshake {
  Handshake(std::int32_t lowest, std::int32_t highest, std::string_view name, std::int32_t code = -32)
      : words(hs::header_words + (name.size() + 3) / 4 + 1) {
    const std::int32_t n = static_cast<std::int32_t>(name.size());
    // Word 0 goes out as a count of words, 12 for "sales", while the answer's word 0 counts bytes.
    // 300000 and 4711 are recognizable values, so a test can tell whether a word was echoed or
    // overwritten.
    const std::int32_t host[hs::header_words] = {10 + (n + 3) / 4, code, 0, lowest, highest, 921, 0, 300000, 4711, n};
    for (std::int32_t k = 0; k < hs::header_words; ++k) words[k] = big_endian(host[k]);
    std::memcpy(bytes() + hs::header_bytes, name.data(), name.size());
    // Leaves out the padding: "sales" counts as 45 bytes, not 48, so a name length of 6 is already
    // too long.
    received = hs::header_bytes + n;
  }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
  std::int32_t word(std::int32_t k) const { return big_endian(words[k]); }
  void set_word(std::int32_t k, std::int32_t v) { words[k] = big_endian(v); }
  std::string name(std::int32_t n) { return std::string(reinterpret_cast<const char*>(bytes()) + hs::header_bytes, n); }
  std::vector<std::int32_t> words;
  std::int32_t received;
};

constexpr std::string_view engine_name = "SALES";

struct Answer {
  std::int32_t status;
  std::int32_t length;
  std::int32_t level;
};

Answer answer(Handshake& h) {
  // The length goes in as the bytes received and comes out as the answer's. A level still at -1
  // means that none was negotiated.
  Answer a{99, h.received, -1};
  std::int32_t status[2] = {99, 0};
  dshnd4_c(status, 5, h.words.data(), &a.length, reinterpret_cast<const std::uint8_t*>(engine_name.data()),
           static_cast<std::int32_t>(engine_name.size()), &a.level);
  a.status = status[0];
  return a;
}

TEST(Handshake, LevelsAndNames) {
  struct Case {
    std::int32_t lowest, highest;
    std::string_view name;
    std::int32_t result, level, answer_bytes;
    std::string_view echo;
  };
  // The first three cases negotiate the lower of the client's highest level and 36. The next two
  // miss the engine's range on either side, which drops the name and leaves 40 bytes. In the last
  // three the levels agree but the name does not, so a level is set although the result is an
  // error.
  const Case cases[] = {
      {8, 36, "sales", 0, 36, 45, "SALES"},
      {20, 50, "Sales", 0, 36, 45, "SALES"},
      {8, 24, "SALES", 0, 24, 45, "SALES"},
      {37, 40, "sales", code::incompatible_levels, -1, 40, ""},
      {1, 7, "sales", code::incompatible_levels, -1, 40, ""},
      {8, 36, "sale", code::unknown_database, 36, 44, "sale"},  // not converted when the lengths differ
      {8, 36, "sellers", code::unknown_database, 36, 47, "sellers"},
      {8, 36, "sales2", code::unknown_database, 36, 46, "sales2"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.lowest) + ".." + std::to_string(k.highest));
    Handshake h(k.lowest, k.highest, k.name);
    const Answer a = answer(h);
    EXPECT_EQ(a.status, k.result == 0 ? 0 : 1);
    EXPECT_EQ(a.level, k.level);
    EXPECT_EQ(a.length, k.answer_bytes);
    EXPECT_EQ(h.word(hs::length), k.answer_bytes);
    EXPECT_EQ(h.word(hs::code), -32);
    EXPECT_EQ(h.word(hs::result), k.result);
    EXPECT_EQ(h.word(hs::lowest_level), 8);
    EXPECT_EQ(h.word(hs::highest_level), 36);
    EXPECT_EQ(h.word(hs::release), 921);
    EXPECT_EQ(h.word(hs::reserved), 4711);
    EXPECT_EQ(h.name(h.word(hs::name_length)), k.echo);
    // After a level mismatch the client's words 6 and 7 come back as sent.
    EXPECT_EQ(h.word(hs::block_size), k.result == code::incompatible_levels ? 300000 : 16000);
    EXPECT_EQ(h.word(hs::reverse_words), 0);
  }
}

TEST(Handshake, NoHandshakeIsNotAnswered) {
  Handshake h(8, 36, "sales", 95);
  // A copy of the wire words, taken first because the call works on the block itself.
  const auto sent = h.words;
  const Answer a = answer(h);
  EXPECT_EQ(a.status, code::not_a_handshake);
  EXPECT_EQ(a.length, h.received);
  EXPECT_EQ(h.words[hs::result], sent[hs::result]);

  Handshake short_block(8, 36, "");
  // One byte less than the header, so the call must return before it converts anything; the whole
  // block is compared for that reason.
  short_block.received = 39;
  const auto before = short_block.words;
  EXPECT_EQ(answer(short_block).status, code::not_a_handshake);
  EXPECT_EQ(short_block.words, before);
}

TEST(Handshake, NameLengthBeyondTheBytesReceived) {
  // A name length that the received bytes do not hold is refused without reading past them.
  for (const std::int32_t n : {6, 1000, -1, -40}) {
    SCOPED_TRACE(n);
    Handshake h(8, 36, "sales");
    h.set_word(hs::name_length, n);
    const Answer a = answer(h);
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(h.word(hs::result), code::unknown_database);
    EXPECT_EQ(h.word(hs::name_length), 0);
    EXPECT_EQ(a.length, 40);
    // Still in lower case, since a refused length keeps the name from being folded.
    EXPECT_EQ(h.name(5), "sales");
  }
}

TEST(Handshake, WithoutAnEngine) {
  struct Case {
    std::string_view name;
    std::int32_t buffer_size;
    std::int32_t received;  // 0: the whole block
    std::int32_t result, answer_bytes;
    std::string_view buffer;
  };
  const Case cases[] = {
      {"sales", 32, 0, 0, 45, "SALES"},
      {"sales", 6, 0, 0, 45, "SALES"},
      {"sales", 5, 0, code::unknown_database, 45, ""},  // no room for the zero byte
      {"sales", 32, 42, code::unknown_database, 40, ""},  // the name was cut off
      {"sales", 32, 39, code::not_a_handshake, -1, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.buffer_size) + " " + std::to_string(k.received));
    Handshake h(8, 36, k.name);
    std::int32_t length = k.received != 0 ? k.received : h.received;
    const std::int32_t received = length;
    std::int32_t convert = -1;
    // The filler shows whether anything was written, as even an empty name would put a zero byte
    // first.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(k.buffer_size), 0xEE);
    dsphs4_c(h.words.data(), &length, &convert, buffer.data(), k.buffer_size);
    if (k.result == code::not_a_handshake) {
      // 39 bytes are too few for the header but do cover word 2, so the result is stored there, in
      // host order, and the other outputs keep their values.
      EXPECT_EQ(h.words[hs::result], code::not_a_handshake);
      EXPECT_EQ(length, received);
      EXPECT_EQ(convert, -1);
      continue;
    }
    // The caller turns the header big-endian again.
    EXPECT_EQ(convert, 10);
    EXPECT_EQ(h.words[hs::result], k.result);
    EXPECT_EQ(length, k.answer_bytes);
    // With a buffer of 5 the name arrived whole and its length stays, giving 45; a name cut at 42
    // bytes has its length cleared, giving 40.
    EXPECT_EQ(h.words[hs::length], k.answer_bytes);
    EXPECT_EQ(h.words[hs::block_size], 16000);
    if (k.result == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), k.buffer);
    } else {
      EXPECT_EQ(buffer[0], 0xEE);
    }
  }
}

}  // namespace
}  // namespace tavik::server::entry
