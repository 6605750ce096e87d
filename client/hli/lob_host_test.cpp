// The binary value holder, the LOB steps that need no request (an empty LOB, a refused put)
// and the binary and character holders against BINARY and CHARACTER values in the value
// area. The LOB pieces themselves run against the real engine in the in-process suite.
#include "client/hli/lob_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/hli/host_conversion.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"
#include "client/hli/statements.h"
#include "types/cast/lob_descriptor.h"
#include "types/cast/lob_value.h"
#include "types/decimal/direct_integer.h"

namespace tavik::hli {
namespace {

constexpr std::int32_t lobhost_binary = 34;
constexpr std::int32_t lobhost_varbinary = 35;
constexpr std::int32_t lobhost_blob = 37;
constexpr std::int32_t lobhost_character = 1;

// A holder: word 0, the length, then the bytes.
std::array<std::uint8_t, 32> holder_of(std::string_view bytes) {
  std::array<std::uint8_t, 32> h{};
  debinsetlength1_c(h.data(), 0, 0, static_cast<std::int32_t>(bytes.size()));
  std::memcpy(h.data() + holder_header_bytes, bytes.data(), bytes.size());
  return h;
}

TEST(BinaryHolder, HeaderAndData) {
  std::array<std::uint8_t, 24> h{};
  h.fill(0x5A);
  debinsetlength1_c(h.data(), 4, 99, 6);
  std::int32_t status = -1;
  std::int32_t length = 0;
  debingetlength1_c(&status, &length, h.data(), 4);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::memcmp(h.data() + 4, "\0\0\0\0", 4), 0);
  EXPECT_EQ(debingetdataoff1_c(7, 4), 12);
  EXPECT_EQ(debinlobsize1_c(100), 111);
  // Copies into the holder stop at its length; copies out take all of it.
  debinto2_c(h.data(), 4, reinterpret_cast<const std::uint8_t*>("abcdefgh"), 1, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h.data()) + 12, 7), "bcdefg\x5A");
  std::array<char, 8> out{};
  debinfrom2_c(reinterpret_cast<std::uint8_t*>(out.data()), 1, 0, h.data(), 4);
  EXPECT_EQ(std::string(out.data(), 8), std::string("\0bcdefg\0", 8));
}

class LobHostVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    deini3_c(0, 0);
    decom3().assembled_input_length = 0;
    std::memset(area(), 0, 256);
  }
  static std::uint8_t* area() { return reinterpret_cast<std::uint8_t*>(record(decom3().parameter_data)); }
  std::array<std::int32_t, value_desc::words> value(std::int32_t type, std::int32_t length) const {
    return {0, length, 0, 0, type, 0, 1};
  }
};

// An empty host BLOB stores an empty LOB column value and sends nothing: with no statement
// behind connection word 0, any request would fail.
TEST_F(LobHostVariables, EmptyValuesSendNothing) {
  const auto d = value(lobhost_blob, 1000);
  std::memset(area(), 0x5A, 64);
  std::int32_t status = -1;
  decvplobtosrv1_c(&status, d.data(), area(), 0, nullptr, 0, 0, lob_width::bytes, lob_mode::bytes);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area()), 12), std::string(12, '\0'));
  std::uint64_t length = 99;
  lrlobgetlength2_c(&status, &length, area(), 0, 0, 1000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 0u);

  // Read back: a length of 0 reads nothing.
  std::array<std::uint8_t, 8> buffer{};
  std::int64_t read = -1;
  decvplobfromsrv1_c(&status, buffer.data(), 0, 8, &read, lob_mode::bytes, d.data(), area(), lob_width::bytes, 0, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read, 0);

  // The transfer itself refuses an empty value, and a get past the end.
  std::array<std::int32_t, lob_value::words> description{};
  std::array<std::int32_t, lob_identity_words> identity{};
  std::int64_t sent = -1;
  delobput3_c(&status, identity.data(), &sent, description.data(), buffer.data(), 0, 0, lob_mode::bytes);
  EXPECT_EQ(status, lob_code::no_data);
  std::int32_t offset = 0;
  std::int32_t free = 8;
  set_lob_word64(description.data(), lob_value::total, 5);
  set_lob_word64(description.data(), lob_value::position, 5);
  delobget3_c(&status, &sent, buffer.data(), &offset, &free, description.data(), identity.data(), 0, 0);
  EXPECT_EQ(status, lob_code::no_data);
}

// Binary holders (host type 13) against BINARY and BINARY VARYING through the conversion.
TEST_F(LobHostVariables, BinaryHoldersAgainstBinaryValues) {
  auto d = value(lobhost_binary, 4);
  std::memcpy(area(), "\0\x01\x02\x03\x04", 5);
  auto host = holder_of("");
  void* const host_address = host.data();
  std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
  decvp3_c(status.data(), d.data(), &host_address, host_var::binary, 2, nullptr, 0, 0);
  EXPECT_EQ(status[conv_status::code], 0);
  EXPECT_EQ(status[conv_status::truncated], -1) << "4 bytes do not fit 2";
  std::int32_t st = 0;
  std::int32_t length = 0;
  debingetlength1_c(&st, &length, host.data(), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(host.data()) + 8, 3), std::string("\x01\x02\0", 3));

  // Into the server: zero padded, a holder longer than the column refused.
  decom3().assembled_input_length = 0;
  host = holder_of("ab");
  status = {0, 1, 0, 0};
  decvp3_c(status.data(), d.data(), &host_address, host_var::binary, 0, nullptr, 0, 0);
  EXPECT_EQ(status[conv_status::code], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area()), 5), std::string("\0ab\0\0", 5));
  host = holder_of("abcde");
  decom3().assembled_input_length = 0;
  decvp3_c(status.data(), d.data(), &host_address, host_var::binary, 0, nullptr, 0, 0);
  EXPECT_EQ(status[conv_status::code], lob_host_code::too_long);

  // BINARY VARYING takes the holder's length as its length number.
  d = value(lobhost_varbinary, 4);
  host = holder_of("xyz");
  decom3().assembled_input_length = 0;
  status = {0, 1, 0, 0};
  decvp3_c(status.data(), d.data(), &host_address, host_var::binary, 0, nullptr, 0, 0);
  EXPECT_EQ(status[conv_status::code], 0);
  const std::array<std::int32_t, 3> length_desc{5, 1, 0};
  std::int32_t varying = 0;
  mdrc32x(&st, &varying, area(), length_desc.data());
  EXPECT_EQ(varying, 3);
}

// Character holders (host types 16 and 17) against CHARACTER: non-blank characters beyond
// the column are refused, blanks are not; wide characters become 8-bit.
TEST_F(LobHostVariables, CharacterHoldersAgainstCharacterValues) {
  const auto d = value(lobhost_character, 4);
  struct Case {
    std::string_view holder;
    std::int32_t width;
    std::int32_t code;
    std::string_view value;
  };
  const Case cases[] = {
      {"ab", 1, 0, "ab  "},
      {"abcd  ", 1, 0, "abcd"},
      {"abcde", 1, lob_host_code::too_long, ""},
      {std::string_view("a\0b\0", 4), 2, 0, "ab  "},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 32> host{};
    debinsetlength1_c(host.data(), 0, 0, static_cast<std::int32_t>(c.holder.size()) / c.width);
    std::memcpy(host.data() + holder_header_bytes, c.holder.data(), c.holder.size());
    std::memset(area(), 0x5A, 8);
    std::int32_t status = -1;
    decvptosrvclob1_c(&status, lobhost_character, d.data(), area(), 0, host.data(), 0, 0, c.width);
    EXPECT_EQ(status, c.code) << c.holder;
    if (c.code == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(area()) + 1, 4), c.value) << c.holder;
    }
  }
  // Back into a holder of width 2: the length field counts characters.
  std::memcpy(area(), "\0wxyz", 5);
  std::array<std::uint8_t, 32> host{};
  std::int32_t status = -1;
  std::int32_t full = 0;
  decvpfromsrvclob1_c(&status, host.data(), 0, 6, &full, 2, lobhost_character, d.data(), area(), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(full, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(host.data()) + 8, 6), std::string("w\0x\0y\0", 6));
}

// A national LOB read into 7 bytes of 8-bit characters asks for at most 21 engine bytes a
// piece, and stops when the engine delivers less than it asked for.
TEST(LobTransfer, NationalPiecesAreAskedForInEngineBytes) {
  namespace ld = lob_descriptor;
  testing::ScriptedConnection connection(36);
  const InterfaceEntry entry;
  constexpr std::int32_t statement_id = 4242;
  constexpr std::int32_t server_statement = 44;
  std::int32_t h = 0;
  const std::int32_t connection_record = interface_record()[iface::current_connection];
  deustmallocate2_c(&h, statement_id, record(connection_record)[conn::current_context], connection_record, nullptr);
  ASSERT_NE(h, 0);
  record(h)[stmt::server_statement] = server_statement;

  // The engine's answer: 21 bytes, seven national "a", with 9 bytes left.
  std::vector<std::int32_t> piece(ld::header_words + 6, 0);
  piece[ld::at_header_words] = ld::header_words + 6;
  piece[ld::at_size] = ld::header_words + 8;
  piece[ld::at_position + 1] = 9;
  piece[ld::at_piece_bytes + 1] = 21;
  auto* bytes = reinterpret_cast<std::uint8_t*>(piece.data() + ld::header_words);
  for (std::int32_t k = 0; k < 7; ++k) bytes[3 * k + 2] = 'a';
  connection.reply(116, {0, testing::scripted_session, server_statement}, piece);

  std::array<std::int32_t, lob_value::words> description{};
  description[lob_value::statement] = statement_id;
  description[lob_value::parameter] = 1;
  set_lob_word64(description.data(), lob_value::total, 30);
  description[lob_value::width_code] = lob_width::national;
  const std::array<std::int32_t, lob_identity_words> identity{5, 6, 7};
  std::array<std::uint8_t, 7> buffer{};
  std::int32_t status = -1;
  std::int64_t remaining = 0;
  std::int32_t offset = 0;
  std::int32_t free = 7;
  delobget3_c(&status, &remaining, buffer.data(), &offset, &free, description.data(), identity.data(),
              lob_mode::narrow, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(remaining, 10) << "characters";
  EXPECT_EQ(offset, 7);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "aaaaaaa");
  ASSERT_EQ(connection.codes(), std::vector<std::int32_t>{116});
  const std::vector<std::int32_t> sent = connection.sent(0);
  constexpr std::size_t piece_at = 5;
  EXPECT_EQ(sent.at(piece_at + ld::at_piece_bytes + 1), 21);
  EXPECT_EQ(sent.at(piece_at + ld::at_position + 1), 1) << "from the first byte";
  EXPECT_EQ(sent.at(piece_at + ld::at_lob_id + 2), 7);
  EXPECT_EQ(lob_word64(description.data(), lob_value::position), 21);
}

// A CLOB column value in the value area read through the conversion: into a fixed string and
// as a number, each read one piece from the engine.
TEST(LobTransfer, ClobValuesReadThroughTheConversion) {
  namespace ld = lob_descriptor;
  testing::ScriptedConnection connection(36);
  const InterfaceEntry entry;
  constexpr std::int32_t statement_id = 4243;
  constexpr std::int32_t server_statement = 45;
  std::int32_t h = 0;
  const std::int32_t connection_record = interface_record()[iface::current_connection];
  deustmallocate2_c(&h, statement_id, record(connection_record)[conn::current_context], connection_record, nullptr);
  ASSERT_NE(h, 0);
  record(h)[stmt::server_statement] = server_statement;

  // The row: CLOB(1000) holding "  42" under the id 5, 6, 7.
  auto* area = reinterpret_cast<std::uint8_t*>(record(decom3().parameter_data));
  const std::array<std::int32_t, lob_identity_words> id{5, 6, 7};
  std::int32_t st = 0;
  lrlobsetid1_c(&st, area, 0, 0, 1000, reinterpret_cast<const std::uint8_t*>(id.data()));
  lrlobsetlength2_c(&st, area, 0, 0, 1000, 4);
  std::vector<std::int32_t> piece(ld::header_words + 1, 0);
  piece[ld::at_header_words] = ld::header_words + 1;
  piece[ld::at_size] = ld::header_words + 1;
  piece[ld::at_piece_bytes + 1] = 4;
  std::memcpy(piece.data() + ld::header_words, "  42", 4);
  for (int k = 0; k < 3; ++k) connection.reply(116, {0, testing::scripted_session, server_statement}, piece);

  const auto convert = [&](void* host, std::int32_t host_type, std::int32_t host_length) {
    std::array<std::int32_t, value_desc::words> d{0, 1000, 0, 0, -38, 2, 1};
    std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
    void* const address = host;
    decom3().assembled_input_length = 0;
    decvp3_c(status.data(), d.data(), &address, host_type, host_length, nullptr, 0, statement_id);
    return status[conv_status::code];
  };
  std::array<char, 6> text{};
  EXPECT_EQ(convert(text.data(), host_var::chars_any, 6), 0);
  EXPECT_EQ(std::string(text.data(), 6), "  42  ");
  std::int32_t number = 0;
  EXPECT_EQ(convert(&number, host_var::int32, 4), 0);
  EXPECT_EQ(number, 42);
  // The whole LOB into a block of DYNDE3, its characters from the block's byte 1.
  std::array<std::int32_t, value_desc::words> d{0, 1000, 0, 0, -38, 2, 1};
  std::int32_t block = 0;
  std::int64_t length = 0;
  decvplobfromsrvall1_c(&st, &block, &length, lob_mode::narrow, area, d.data(), lob_width::single, statement_id, 0);
  EXPECT_EQ(st, 0);
  ASSERT_NE(block, 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record(block)) + 1, 4), "  42");
  release(block);
  ASSERT_EQ(connection.codes(), (std::vector<std::int32_t>{116, 116, 116}));
  EXPECT_EQ(connection.sent(0).at(5 + ld::at_column), 3) << "the value's LOB number plus 1";
}

}  // namespace
}  // namespace tavik::hli
