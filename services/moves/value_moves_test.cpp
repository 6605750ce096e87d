// Moves into parameter slots and out of result slots, on a statement whose parameter and
// result tables name the same slots, so that what one move stores the next one reads.
#include "services/moves/value_moves.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "exec/records/section_descriptor_layout.h"
#include "services/messages/services_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace {

namespace sd = tavik::exec::section_descriptor;
using tavik::testing::ServicesTest;

class ValueMoves : public ServicesTest {
 protected:
  // A statement whose slots 1.. have the given lengths, laid out one behind the other in
  // its data area; the data area is filled with '#'.
  std::int32_t statement(const std::vector<std::int32_t>& lengths) {
    const std::int32_t stm = alloc(tavik::exec::stm::words);
    const auto n = static_cast<std::int32_t>(lengths.size());
    const std::int32_t descriptor = alloc(sd::image_words + 2 * n);
    word(descriptor, sd::input_start) = sd::image_words;
    word(descriptor, sd::output_start) = sd::image_words;
    std::int32_t offset = 3;  // any byte offset will do
    for (std::int32_t k = 0; k < n; ++k) {
      word(descriptor, sd::image_words + 2 * k) = offset;
      word(descriptor, sd::image_words + 2 * k + 1) = lengths[static_cast<std::size_t>(k)];
      offset += lengths[static_cast<std::size_t>(k)];
    }
    data_bytes_ = offset + 8;
    data_ = alloc((data_bytes_ + 3) / 4);
    std::fill_n(bytes(0), data_bytes_, '#');
    slots_ = descriptor;
    word(stm, tavik::exec::stm::active_com) = stm + tavik::exec::stm::com;
    word(stm, tavik::exec::stm::sd) = descriptor;
    word(stm, tavik::exec::stm::stg) = data_;
    return stm;
  }
  std::uint8_t* bytes(std::int32_t offset) {
    return reinterpret_cast<std::uint8_t*>(&word(data_, 0)) + offset;
  }
  // The bytes of slot k.
  std::string slot(std::int32_t k) {
    const std::int32_t at = word(slots_, sd::image_words + 2 * (k - 1));
    return {reinterpret_cast<const char*>(bytes(at)),
            static_cast<std::size_t>(word(slots_, sd::image_words + 2 * (k - 1) + 1))};
  }
  static const std::uint8_t* text(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }
  // The internal decimal form of v at precision p.
  static std::string number(std::int32_t v, std::int32_t length) {
    std::string b(static_cast<std::size_t>(length), '\0');
    std::array<std::int32_t, 2> s{};
    const std::array<std::int32_t, 3> d{0, 2 * length - 3, 0};
    mdrcxi_c(s.data(), reinterpret_cast<std::uint8_t*>(b.data()), d.data(), v);
    return b;
  }

  std::int32_t data_ = 0;
  std::int32_t data_bytes_ = 0;
  std::int32_t slots_ = 0;
};

TEST_F(ValueMoves, CharacterAndBinaryValuesIntoSlots) {
  const std::int32_t stm = statement({11, 5, 5, 4});
  std::int32_t status = 9;
  dsmscl2_c(&status, stm, 1, text("xxabc"), 2, 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slot(1), std::string(1, '\0') + "abc" + std::string(7, ' '));
  dsmsal2_c(&status, stm, 2, text("abcdefgh"), 0, 8);  // longer than the slot: L-1 bytes
  EXPECT_EQ(slot(2), std::string(1, '\0') + "abcd");
  dsmsal2_c(&status, stm, 2, text("ab"), 0, 2);
  EXPECT_EQ(slot(2), std::string(1, '\0') + "ab" + std::string(2, '\0'));
  dsmsa2_c(&status, stm, 3, text("-wxyz"), 1);
  EXPECT_EQ(slot(3), std::string(1, '\0') + "wxyz");
  dsmsb2_c(&status, stm, 4, text("1234"), 0);
  EXPECT_EQ(slot(4), "1234");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(0)), 3), "###");  // nothing before the slots

  std::array<std::uint8_t, 12> out{};
  dsmas2_c(&status, stm, 3, out.data(), 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 2, 4), "wxyz");
  dsmbs2_c(&status, stm, 4, out.data(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 4), "1234");
  dsmsn2_c(&status, stm, 3);
  EXPECT_EQ(slot(3), std::string(5, '\xFF'));
  out.fill('.');
  dsmas2_c(&status, stm, 3, out.data(), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out[0], '.');
}

TEST_F(ValueMoves, NumbersInAndOut) {
  const std::int32_t stm = statement({7, 12});
  std::int32_t status = 9;
  dsmsi2_c(&status, stm, 1, -1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slot(1), number(-1, 7));  // precision 11
  std::int32_t value = 0;
  dsmis2_c(&status, stm, 1, &value);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, -1);
  dsmsbi2_c(&status, stm, 2, 0x12, 0x345);
  EXPECT_EQ(status, 0);
  std::int32_t high = 0, low = 0;
  dsmbis2_c(&status, stm, 2, &high, &low);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(high, 0x12);
  EXPECT_EQ(low, 0x345);
  dsmsn2_c(&status, stm, 1);
  dsmis2_c(&status, stm, 1, &value);
  EXPECT_NE(status, 0);  // NULL is no integer
}

TEST_F(ValueMoves, VaryingValuesNeverReachPastTheirSlot) {
  const std::int32_t stm = statement({11, 7});
  std::int32_t status = 9;
  std::int32_t length = -5;
  std::array<std::uint8_t, 40> out{};
  // 20 bytes into a slot of 10: the length slot says 10, the bytes actually stored.
  dsmsv2_c(&status, stm, 1, text("abcdefghijklmnopqrst"), 0, 20);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slot(2), number(10, 7));
  dsmvs2_c(&status, stm, 1, out.data(), 1, &length);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 1, 10), "abcdefghij");
  // A length word larger than the slot: at most its L-1 bytes.
  std::int32_t at = word(slots_, sd::image_words + 2);
  const std::string big = number(500, 7);
  std::copy(big.begin(), big.end(), bytes(at));
  out.fill('.');
  dsmvs2_c(&status, stm, 1, out.data(), 0, &length);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(out[10], '.');
  // Length 0: one blank.
  dsmsi2_c(&status, stm, 2, 0);
  out.fill('.');
  dsmvs2_c(&status, stm, 1, out.data(), 3, &length);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 5), "... .");
  // NULL.
  dsmsn2_c(&status, stm, 1);
  length = 7;
  dsmvs2_c(&status, stm, 1, out.data(), 0, &length);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(length, 0);
}

TEST_F(ValueMoves, VaryingNationalCharacters) {
  const std::int32_t stm = statement({10, 7});  // three characters of three bytes
  const std::string two = std::string("\0\0A\0\0B", 6);
  std::int32_t status = 9;
  dsmsvn2_c(&status, stm, 1, reinterpret_cast<const std::uint8_t*>(two.data()), 0, 2);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slot(1), std::string(1, '\0') + two + std::string("\0\0 ", 3));
  EXPECT_EQ(slot(2), number(2, 7));
  std::array<std::uint8_t, 12> out{};
  out.fill('.');
  std::int32_t length = 0;
  dsmvsn2_c(&status, stm, 1, out.data(), 1, &length);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 10), "..." + two + ".");
  dsmsi2_c(&status, stm, 2, 0);
  out.fill('.');
  dsmvsnb2_c(&status, stm, 1, out.data(), 0, &length);  // nothing written
  EXPECT_EQ(length, 0);
  EXPECT_EQ(out[0], '.');
  dsmvsn2_c(&status, stm, 1, out.data(), 1, &length);  // one blank byte at 3c
  EXPECT_EQ(out[3], ' ');
  EXPECT_EQ(out[4], '.');
}

TEST_F(ValueMoves, NationalValuesLongerThanTheirSlot) {
  const std::int32_t stm = statement({10, 7});  // three characters
  const std::string blank("\0\0 ", 3), x("\0\0X", 3);
  const struct {
    std::string source;  // five characters
    std::int32_t status;
    std::int32_t stored;  // the length slot afterwards, -1 untouched
  } cases[] = {
      {x + x + x + blank + blank, 0, 3},  // blanks beyond the slot: the characters actually stored
      {x + x + x + x + blank, 1, -1},     // a character that does not fit ends the move
  };
  for (const auto& c : cases) {
    std::int32_t status = 9;
    dsmsi2_c(&status, stm, 2, -1);
    dsmsvn2_c(&status, stm, 1, reinterpret_cast<const std::uint8_t*>(c.source.data()), 0, 5);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(slot(2), number(c.stored, 7));
  }
  // A length word beyond the slot: the readers take at most its three characters.
  const std::string big = number(500, 7);
  std::copy(big.begin(), big.end(), bytes(word(slots_, sd::image_words + 2)));
  for (const auto move : {dsmvsn2_c, dsmvsnb2_c}) {
    std::array<std::uint8_t, 16> out{};
    out.fill('.');
    std::int32_t length = 0, status = 9;
    move(&status, stm, 1, out.data(), 0, &length);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 10), x + x + x + ".");
  }
}

TEST_F(ValueMoves, SqlPathOnlyIntoASlotOfItsLength) {
  const std::int32_t session = new_session();
  auto* path = reinterpret_cast<std::uint8_t*>(
      &word(word(session, tavik::exec::usr_block::lvl), tavik::exec::lvl::path));
  for (std::int32_t i = 0; i < tavik::exec::lvl::path_bytes; ++i)
    path[i] = static_cast<std::uint8_t>('a' + i % 26);
  const std::int32_t stm = statement({386, 387});
  std::int32_t status = 9;
  dslph2_c(&status, stm, 1, session);
  EXPECT_EQ(status, -19052);
  EXPECT_EQ(slot(1), std::string(386, '#'));
  dslph2_c(&status, stm, 2, session);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slot(2), std::string(reinterpret_cast<const char*>(path), 387));
}

}  // namespace
