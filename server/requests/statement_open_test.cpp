/*
 * Drives the open, output, push and pop handlers against a statement built by hand in the shared
 * pool, without compiling anything. The fixture ties a section, a storage and a frame together.
 * The tests then set storage bytes or list words directly, call a handler with a request block of
 * status, session and statement, and read the outcome from that block, the records and the
 * session's error words.
 */
#include "server/requests/statement_open.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::statement_open {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;

constexpr std::int32_t storage_words = 16;

// A statement of the session by hand: its section holds an input list of two values
// (4 bytes at byte 20, 2 bytes at byte 40), an output list of the same bytes and a dynamic
// list naming storage word 12.
class StatementOpenTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
    const std::int32_t d = alloc(40);
    word(d, sd::storage_size) = storage_words;
    word(d, sd::input_start) = 24;
    word(d, sd::output_start) = 24;
    word(d, sd::dynamic_start) = 30;
    word(d, sd::dynamic_size) = 1;
    word(d, sd::call_status) = -1;
    for (const auto& [k, v] : std::vector<std::pair<int, int>>{{24, 20}, {25, 4}, {26, 40}, {27, 2}, {28, -1}, {30, 12}}) {
      word(d, k) = v;
    }
    s_ = alloc(stm::words);
    word(s_, stm::lvl) = word(usr_, ub::lvl);
    // The handlers reach section, storage and value sizes through this word, so it must name the
    // frame inside the statement record that the fixture fills.
    word(s_, stm::active_com) = s_ + stm::com;
    word(s_, stm::sd) = d;
    word(s_, stm::stg) = alloc(storage_words);
    word(s_, stm::com + com::iparsz_w) = 2;  // 6 bytes of values take two words
    word(s_, stm::com + com::oparsz_w) = 2;
    // Neither loaded nor opened, so the 2 expected after an open must come from the handler.
    word(s_, stm::status) = 5;
  }
  std::int32_t& data(std::int32_t k) { return word(word(s_, stm::stg), k); }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(&data(0)); }

  std::int32_t usr_ = 0;
  std::int32_t s_ = 0;
};

TEST_F(StatementOpenTest, OpenTakesTheLastValuesOfTheArea) {
  // Request words 2.. : status, session, statement, then the value area from word 5.
  std::array<std::int32_t, 8> request{0, usr_, s_, 5, 0, 0, 0x04030201, 0x00000605};
  // Position 5 less two words gives 3, so the values are area words 3 and 4, which are request
  // words 6 and 7. In little-endian order they hold the bytes 1 to 6: four go to byte 20, two to
  // byte 40.
  dsopn3(request.data());
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(request[3], 3) << "the values began at area word 3";
  EXPECT_EQ(bytes()[20], 1);
  EXPECT_EQ(bytes()[23], 4);
  EXPECT_EQ(bytes()[40], 5);
  EXPECT_EQ(bytes()[41], 6);
  EXPECT_EQ(word(s_, stm::status), 2);
  EXPECT_EQ(word(s_, stm::cursor_order_number), 1) << "no transaction";

  // Four used words less the two of input leave 2, below the first value word 3.
  std::array<std::int32_t, 8> short_area{0, usr_, s_, 2 + 2};
  dsopn3(short_area.data());
  EXPECT_EQ(short_area[0], code::values_missing);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::values_missing);

  word(word(s_, stm::sd), sd::input_start) = -1;
  // A position of 1 would be too short for input values, but without an input list it is not
  // checked.
  std::array<std::int32_t, 4> none{0, usr_, s_, 1};
  word(s_, stm::status) = 5;
  dsopn3(none.data());
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(none[3], 1) << "no input values: the area is left alone";
  EXPECT_EQ(word(s_, stm::status), 2);
}

TEST_F(StatementOpenTest, OutputValuesMustFitTheArea) {
  bytes()[20] = 7;
  bytes()[40] = 9;
  std::array<std::int32_t, 24> area{};
  area[value_area::position] = 10;
  area[value_area::capacity] = 20;
  word(s_, stm::com + com::oparsz_w) = 12;
  std::array<std::int32_t, 3> r{0, usr_, s_};
  dsrop3(r.data(), area.data());
  EXPECT_EQ(r[0], code::reply_too_small);
  EXPECT_EQ(word(usr_, ub::rvec_pc), 22);
  EXPECT_EQ(area[value_area::position], 10);

  word(s_, stm::com + com::oparsz_w) = 2;
  dsrop3(r.data(), area.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(area[value_area::position], 12);
  const auto* out = reinterpret_cast<const std::uint8_t*>(&area[10]);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[4], 9) << "values travel packed";
}

// The output list's values are delivered in list order, side by side, whether they lie next
// to each other in the storage, apart, backwards or around an empty one.
TEST_F(StatementOpenTest, OutputValuesArePackedInListOrder) {
  // Byte k holds k + 1, so all 64 bytes differ and a misplaced value shows; none equals the 0xEE
  // used as a guard below.
  for (std::int32_t k = 0; k < 4 * storage_words; ++k) bytes()[k] = static_cast<std::uint8_t>(k + 1);
  const std::vector<std::vector<std::pair<int, int>>> lists{
      {{20, 4}, {24, 2}, {40, 3}},
      {{24, 2}, {20, 4}},
      {{20, 4}, {24, 0}, {24, 2}},
      {{20, 2}, {22, 2}, {24, 2}, {30, 1}, {31, 5}},
      {{40, 2}},
  };
  const std::int32_t d = word(s_, stm::sd);
  for (const auto& list : lists) {
    std::vector<std::uint8_t> expected;
    std::int32_t at = 24;
    for (const auto& [offset, length] : list) {
      word(d, at++) = offset;
      word(d, at++) = length;
      expected.insert(expected.end(), bytes() + offset, bytes() + offset + length);
    }
    // The longest list, five pairs, fills words 24 to 33 and ends at 34, inside the 40-word
    // section. It overwrites word 30 of the dynamic list, which dsropsimple3 does not read.
    word(d, at) = -1;
    std::vector<std::uint8_t> out(expected.size() + 4, 0xEE);
    std::array<std::int32_t, 3> r{-1, usr_, s_};
    dsropsimple3(r.data(), out.data());
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(
        std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())),
        expected)
        << "list of " << list.size() << " values from byte " << list.front().first;
    EXPECT_EQ(out[expected.size()], 0xEE) << "nothing written past the values";
  }
}

TEST_F(StatementOpenTest, PopRestoresWhatThePushSaved) {
  // Two row ids take four words; the test watches the first and the last.
  const std::int32_t ids = alloc(4);
  word(s_, stm::lrid) = ids;
  word(s_, stm::lridsz) = 2;
  const auto state = [&] { return std::array{word(s_, stm::status), word(s_, stm::pc), word(ids, 0), word(ids, 3), data(5)}; };
  word(s_, stm::status) = 3;
  word(s_, stm::pc) = 17;
  word(ids, 0) = 41;
  word(ids, 3) = 44;
  data(5) = 55;
  const std::int32_t owned = alloc(2);
  // Storage word 12 is the one the dynamic list names, so this area belongs to the statement.
  data(12) = owned;
  const auto first = state();
  std::array<std::int32_t, 3> r{0, usr_, s_};
  dspsh3(r.data());
  ASSERT_EQ(r[0], 0);
  EXPECT_EQ(data(12), 0) << "the saved copy owns the area now";

  word(s_, stm::pc) = 30;
  data(5) = 66;
  const auto second = state();
  dspsh3(r.data());
  ASSERT_EQ(r[0], 0);
  word(s_, stm::status) = 4;
  word(s_, stm::pc) = 0;
  word(ids, 0) = 0;
  data(5) = 0;
  data(12) = alloc(3);  // an area made after the pushes goes with the pop
  const auto in_use = records_in_use();

  // This pop frees the area in word 12 and brings back the 0 that the second push found there. The
  // next pop then has nothing to free in that word and restores the index of the first area.
  dspop3(r.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(state(), second);
  EXPECT_EQ(records_in_use(), in_use - 2) << "the new area and the saved state are freed";
  dspop3(r.data());
  EXPECT_EQ(state(), first);
  EXPECT_EQ(data(12), owned);
  dspop3(r.data());
  EXPECT_EQ(r[0], code::nothing_to_pop);
  EXPECT_EQ(state(), first);

  std::array<std::int32_t, 3> foreign{0, usr_ + 1, s_};
  dspsh3(foreign.data());
  EXPECT_LT(foreign[0], 0);
  word(word(s_, stm::sd), sd::temporary_size) = 1;
  dspsh3(r.data());
  EXPECT_EQ(r[0], code::temporary_tables);
}

}  // namespace
}  // namespace tavik::server::requests::statement_open
