#include "client/hli/state.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/request/transport.h"

namespace tavik::hli {
namespace {

std::int32_t hash_of(std::string_view text) {
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(text.data()), 0, static_cast<std::int32_t>(text.size()));
  return h;
}

TEST(NameHash, StartsFoldsXorsSignedBytesAndRotates) {
  EXPECT_EQ(hash_of(""), 0x23FCFCAA);
  EXPECT_EQ(hash_of("\x80"), static_cast<std::int32_t>(0x8060655Bu));  // a byte above 127 counts as negative
  EXPECT_EQ(hash_of("AB"), static_cast<std::int32_t>(0xF3F3A4CFu));
  EXPECT_EQ(hash_of("ab"), hash_of("AB"));
  EXPECT_EQ(hash_of("abc"), hash_of("ABC"));
  const std::string blanks(128, ' ');
  std::int32_t by_reference = 0;
  const std::int32_t offset = 0;
  const std::int32_t count = 128;
  hash(&by_reference, reinterpret_cast<const std::uint8_t*>(blanks.data()), &offset, &count);
  EXPECT_EQ(by_reference, hash_of(blanks));
  // The bucket takes the magnitude of the remainder with the sign of the hash.
  EXPECT_EQ(name_bucket(-201), 1);
  EXPECT_EQ(name_bucket(299), 99);
}

// The hash of a blank-padded field is the byte-by-byte hash of every byte, blanks and all,
// for any number of blanks (more than one period of the rotation too) and any offset.
TEST(NameHash, TrailingBlanksHashAsTheirBytes) {
  const auto by_bytes = [](std::string_view text) {
    std::uint32_t h = 0x23FCFCAAu;
    for (const char c : text) {
      auto b = static_cast<std::uint8_t>(c);
      if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
      h = std::rotl(h ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b))),
                    5);
    }
    return static_cast<std::int32_t>(h);
  };
  for (const std::string_view name : {"", "x", "Area_1", " lead", "mid dle", "\xC3\xA4t"}) {
    for (const std::size_t blanks : {0, 1, 31, 32, 33, 64, 65, 122, 128, 200}) {
      SCOPED_TRACE(std::string(name) + "+" + std::to_string(blanks));
      const std::string field = "##" + std::string(name) + std::string(blanks, ' ');
      std::int32_t h = 0;
      hash_c(&h, reinterpret_cast<const std::uint8_t*>(field.data()), 2,
             static_cast<std::int32_t>(field.size() - 2));
      EXPECT_EQ(h, by_bytes(std::string_view(field).substr(2)));
    }
  }
}

TEST(TrimmedCopy, ModesStripPadsAndReportTheLength) {
  deini3_c(0, 0);
  ASSERT_EQ(decom3().state, interface_state::ready);
  struct Case {
    std::int32_t mode;
    std::string source;
    std::string target;
    std::int32_t length;
  };
  const std::array<Case, 4> cases{{
      {2, "  ab c  ", "ab c    ", 4},
      {3, " x      ", "x       ", 1},
      {1, "   yz   ", "yz      ", 8},
      {2, "        ", "????????", 0},  // nothing but blanks: the target stays as it was
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string target(c.source.size(), '?');
    std::int32_t length = static_cast<std::int32_t>(c.source.size());
    detrm3_c(c.mode, target.data(), c.source.data(), &length);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(length, c.length);
  }
}

TEST(StateArea, FirstCallsOfManyThreadsMakeOneLockAndOneArea) {
  std::vector<std::thread> threads;
  std::array<std::int32_t*, 8> bases{};
  std::array<std::int32_t, 8> locks{};
  for (std::size_t k = 0; k < bases.size(); ++k) {
    threads.emplace_back([&, k] {
      const InterfaceEntry entry;
      bases[k] = dynde3();
      locks[k] = decom3().interface_lock;
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t k = 0; k < bases.size(); ++k) {
    EXPECT_EQ(bases[k], bases[0]);
    EXPECT_EQ(locks[k], locks[0]);
  }
  EXPECT_NE(bases[0], nullptr);
  EXPECT_GE(locks[0], 2);
  EXPECT_EQ(client::connection_area(), dynde3());
}

TEST(StateArea, InitialisationLaysOutTheInterfaceRecordAndTheSubAreas) {
  // A fresh initialisation, whatever the tests before this one left in the interface record
  // and its areas (names of a connect, the last error's text).
  std::int32_t status = -1;
  deipc4(&status);
  ASSERT_EQ(status, 0);
  const Decom3& c = decom3();
  const std::int32_t* r = interface_record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(c.state, interface_state::ready);
  EXPECT_EQ(c.next_statement_identifier, first_statement_identifier);
  EXPECT_EQ(r[iface::trace + 1], -1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + iface::database_name), 4), "    ");
  EXPECT_NE(r[iface::error_table], 0);
  EXPECT_EQ(c.parameter_data, c.parameter_area + 3);
  EXPECT_EQ(record(c.parameter_area)[0], 3);
  EXPECT_EQ(record(c.compile_reply_area)[2], 2000);
  EXPECT_EQ(record(c.error_text_area)[1], 250);
  EXPECT_EQ(std::string(c.message_words[6].data(), 12), " in function");
  EXPECT_NE(c.statement_names, 0);

  // Rebuilding the sub-areas keeps the interface record and makes working areas again.
  const std::int32_t self = r[iface::self];
  deini3_c(2, 0);
  EXPECT_EQ(interface_record()[iface::self], self);
  EXPECT_NE(decom3().parameter_area, 0);
  EXPECT_EQ(decom3().state, interface_state::ready);
}

}  // namespace
}  // namespace tavik::hli
