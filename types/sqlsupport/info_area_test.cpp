// The implementation information area: building by level, setting and reading items,
// the string pool's limits, freeing, and the value types of get-info numbers.
#include "types/sqlsupport/info_area.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/fatal.h"
#include "runtime/platform/word_reservation.h"
#include "runtime/platform/word_space.h"

namespace {

using namespace tavik;

// A formatted word space of 20000 words.
class InfoArea : public ::testing::Test {
 protected:
  // The reservation is requested larger than the 20000 words formatted here. `size` goes in by
  // address, so it has to be a variable.
  InfoArea() : array_(reserve_word_array(20000, 1 << 20)) {
    std::int32_t size = 20000;
    lrspc2_c(space(), &size, -1);
  }
  // The loop works on a copy of each handle, so the 0 that the kill writes back never reaches
  // `handles_`. This body runs before the members are destroyed, so the space still exists while
  // the areas are freed.
  ~InfoArea() override {
    for (std::int32_t h : handles_) {
      std::int32_t status[2];
      lrsiiakill2(status, space(), &h);
    }
  }
  std::int32_t* space() const { return array_.get(); }

  // Builds an area and hands it to the destructor for freeing. The status starts at 9, so a call
  // that writes no status fails the check. A test that frees the handle itself must clear
  // `handles_`, or the area would be freed twice.
  std::int32_t build(std::int32_t level, std::int32_t expected_status = 0) {
    std::int32_t status[2] = {9, 9};
    std::int32_t h = 0;
    lrsiiainit3_c(status, &h, space(), level);
    EXPECT_EQ(status[0], expected_status);
    if (h != 0) handles_.push_back(h);
    return h;
  }
  // The item arrives as raw bytes in `value`, which serves as a four-byte buffer. The odd start
  // value shows up in the caller's comparison if the query writes nothing.
  std::int32_t integer(std::int32_t h, std::int32_t item) const {
    std::int32_t status[2] = {9, 9};
    std::int32_t value = -12345, used = 0, total = 0;
    lrsiiaquery2_c(status, reinterpret_cast<std::uint8_t*>(&value), &used, 4, &total, space(), h, item);
    EXPECT_EQ(status[0], 0);
    return value;
  }
  // `used` counts the bytes copied and `total` the full length, so their equality proves that the
  // text was not cut to the buffer. The result is built from `used`, not from a terminator.
  std::string text(std::int32_t h, std::int32_t item) const {
    std::array<std::uint8_t, 1000> buffer{};
    std::int32_t status[2] = {9, 9};
    std::int32_t used = 0, total = 0;
    lrsiiaquery2_c(status, buffer.data(), &used, static_cast<std::int32_t>(buffer.size()), &total, space(), h,
                   item);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(used, total) << "item " << item;
    return {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(used)};
  }

  ReservedWordArray array_;
  std::vector<std::int32_t> handles_;
};

// Word n of the space is `w[n - 1]` in C, so item k, at word h + k - 2, is `w[h + k - 3]`. That
// puts items 1, 2 and 3 at `w[h - 2]`, `w[h - 1]` and `w[h]`.
TEST_F(InfoArea, HeaderAndLayout) {
  std::int32_t h = build(siia::engine_level);
  const std::int32_t* w = space();
  EXPECT_EQ(w[h - 1], 167);  // item 2: the pool start
  EXPECT_EQ(w[h], 1000);     // item 3: the size
  EXPECT_GT(w[h - 2], 167);  // item 1: the first free word, behind the texts
  // Item 114 ("schema") points into the pool at word h + 166.
  std::int32_t offset = w[h + 114 - 3], length = w[h + 115 - 3];
  EXPECT_EQ(length, 6);
  // The pool's first word is item 168, thus `w[h + 165]`. The offset counts bytes, so the cast to
  // `char` has to come before the addition.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[h + 165]) + offset, 6), "schema");
}

TEST_F(InfoArea, ItemsByLevel) {
  const struct {
    // The last column is compared with an area built at `engine_level` (4711), not at level 5.
    std::int32_t item, level2, level3, level4, level5;
  } cases[] = {
      {4, 63, 63, 63, 63},
      {6, 32, 3936, 3936, 65384},
      {7, 0, 2, 2, 2},  // first set by info73
      {40, 18, 18, 18, 128},
      {50, 0, 0, 18, 128},
      {62, 0, 0, 1, 3},
      {67, 6, 46, 62, 62},
      {78, 4, 4, 31, 31},
      {121, 0, 0, 0, 14709247},
      {141, 25087, 25087, 25087, 14709247},
      {148, 0, 131071, 131071, 131071},
      {156, 1, 1, 1, 1},
      {41, 0, 0, 0, 0},  // set by no table
  };
  // All four areas are live together, so a build that wrote outside its own 1000 words could
  // disturb the values read from another.
  std::int32_t h2 = build(2), h3 = build(3), h4 = build(4), h5 = build(siia::engine_level);
  for (const auto& c : cases) {
    EXPECT_EQ(integer(h2, c.item), c.level2) << "item " << c.item;
    EXPECT_EQ(integer(h3, c.item), c.level3) << "item " << c.item;
    EXPECT_EQ(integer(h4, c.item), c.level4) << "item " << c.item;
    EXPECT_EQ(integer(h5, c.item), c.level5) << "item " << c.item;
  }
}

TEST_F(InfoArea, StringItemsByLevel) {
  const struct {
    std::int32_t level, item;
    // An empty text here covers both an item that was never set and one stored with length 0,
    // since the two read alike.
    const char* text;
  } cases[] = {
      {2, 116, ""},
      {4, 116, "procedure"},
      {siia::engine_level, 116, "procedure"},
      {siia::engine_level, 86, ""},
      {siia::engine_level, 88, ""},
      {10000, 86, "."},
      {10000, 88, "catalog"},
      {2, 98, ""},
      {3, 98, "LEAVE,START"},
      {3, 157, "LEAVE,NATURAL,START"},
      {3, 161, ""},
      {4, 161, "START"},
      {siia::engine_level, 161,
       "EACH,HOLD,LARGE,LOCALTIME,LOCALTIMESTAMP,NEW,OLD,REFERENCING,RELEASE,ROW,START,TRIGGER,WITHOUT"},
      {2, 90, "ISO 8859-1"},
      {2, 94, "09.02.0001 Tavik SQL Engine 9.2.1   "},
      {2, 110, "!"},
      {2, 112, "!\"%&'()*+,-./:;<=>?@[\\]^{|}~"},
      {2, 149, "\""},
      {2, 153, "Tavik SQL Engine"},
      {2, 159, "#$"},
  };
  // Each row builds its own area, which stays allocated until the destructor runs. With the level
  // 5 area below, that makes 21 areas of 1000 words, more than the 20000 words formatted at the
  // start.
  for (const auto& c : cases) {
    std::int32_t h = build(c.level);
    EXPECT_EQ(text(h, c.item), c.text) << "level " << c.level << " item " << c.item;
  }
  std::int32_t h5 = build(5);
  EXPECT_EQ(text(h5, 98),
            "CALL,CURRENT_PATH,DETERMINISTIC,DO,EACH,ELSEIF,FUNCTION,HOLD,IF,INOUT,LARGE,LEAVE,LOCALTIME,"
            "LOCALTIMESTAMP,LOOP,NEW,OLD,OUT,REFERENCING,RELEASE,REPEAT,RESIGNAL,RETURN,SIGNAL,SPECIFIC,"
            "SQLEXCEPTION,START,TRIGGER,UNTIL,WHILE,WITHOUT");
  // The same list as item 98 with BOTH, LEADING and NATURAL merged in at their alphabetical
  // places.
  EXPECT_EQ(text(h5, 157),
            "BOTH,CALL,CURRENT_PATH,DETERMINISTIC,DO,EACH,ELSEIF,FUNCTION,HOLD,IF,INOUT,LARGE,LEADING,LEAVE,"
            "LOCALTIME,LOCALTIMESTAMP,LOOP,NATURAL,NEW,OLD,OUT,REFERENCING,RELEASE,REPEAT,RESIGNAL,RETURN,"
            "SIGNAL,SPECIFIC,SQLEXCEPTION,START,TRIGGER,UNTIL,WHILE,WITHOUT");
}

TEST_F(InfoArea, ConcatenatedReadsLeaveRoomForTheTerminator) {
  std::int32_t h = build(siia::engine_level);
  std::array<std::uint8_t, 8> buffer{};
  std::int32_t status[2], used = 0, total = 0;
  // "schema" takes 6 of the 7 usable bytes, so the second text, 5 bytes long, gets 8 - 6 - 1 = 1
  // byte. `total` still grows by the full lengths, 6 + 5 = 11.
  for (std::int32_t item : {114, 118}) {
    lrsiiaquery2_c(status, buffer.data(), &used, 8, &total, space(), h, item);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 7), "schemat");
  // The last byte is 0 from the buffer's initialisation: the query leaves it alone and writes no
  // terminator itself.
  EXPECT_EQ(buffer[7], 0);
  EXPECT_EQ(used, 7);
  EXPECT_EQ(total, 11);
  // Without a buffer only the total length grows.
  std::int32_t size = 8, item = 153;
  // `used` is already at its ceiling of 7, so there is nothing to copy, while the 16 bytes of item
  // 153 raise `total` from 11 to 27.
  lrsiiaquery2(status, nullptr, &used, &size, &total, space(), &h, &item);
  EXPECT_EQ(used, 7);
  EXPECT_EQ(total, 27);
}

TEST_F(InfoArea, EmptyAreaSetAndDefault) {
  std::int32_t status[2], h = 0;
  lrsiiainit2_c(status, &h, space(), 0);
  ASSERT_EQ(status[0], 0);
  handles_.push_back(h);
  EXPECT_EQ(space()[h], 1000);
  lrsiiaseti1_c(space(), h, 42, 77);
  // Item 168 would be the first word of the string pool, so storing it would overwrite text.
  lrsiiaseti1_c(space(), h, 168, 5);  // outside the items: ignored
  EXPECT_EQ(integer(h, 42), 77);
  std::int32_t value = 99, item = 43, length = 4;
  lrsiiaset2(status, space(), &h, &item, reinterpret_cast<const std::uint8_t*>(&value), &length);
  EXPECT_EQ(integer(h, 43), 99);
  const std::int32_t list[] = {44, 1, 45, 2, 0};
  lrsiiagen2_c(space(), h, list);
  EXPECT_EQ(integer(h, 44) + integer(h, 45), 3);

  lrsiiaset2_c(status, space(), h, 90, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(text(h, 90), "abc");
  lrsiiadefault2(space(), &h);
  // Item 90 holds the offset and item 91 the length; the -1 in the offset alone makes the text
  // read as empty.
  EXPECT_EQ(space()[h + 90 - 3], -1);
  EXPECT_EQ(text(h, 90), "");   // never set reads as empty
  // Item 114 is not among those the default call marks, so it keeps the zeros of the new area.
  EXPECT_EQ(text(h, 114), "");  // zeroed: offset 0, length 0

  // The values lie on both sides of 4..167: 3 is the header's size word and 168 the start of the
  // pool. Unlike `lrsiiaseti1_c`, these calls report the bad item.
  for (std::int32_t bad : {0, 3, 168}) {
    lrsiiaset2_c(status, space(), h, bad, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    EXPECT_EQ(status[0], -4) << bad;
    std::int32_t used = 0, total = 0;
    lrsiiaquery2_c(status, reinterpret_cast<std::uint8_t*>(&value), &used, 4, &total, space(), h, bad);
    EXPECT_EQ(status[0], -4) << bad;
  }
}

TEST_F(InfoArea, PoolFullAndSizes) {
  std::int32_t status[2], h = 0;
  lrsiiainit2_c(status, &h, space(), 170);  // a pool of three words
  ASSERT_EQ(status[0], 0);
  handles_.push_back(h);
  const auto* text8 = reinterpret_cast<const std::uint8_t*>("123456789abc");
  lrsiiaset2_c(status, space(), h, 110, text8, 12);  // 12 / 4 + 1 = 4 words: too many
  EXPECT_EQ(status[0], -3);
  // This fits only because the refused text before it took no pool words.
  lrsiiaset2_c(status, space(), h, 110, text8, 7);  // 2 words
  EXPECT_EQ(status[0], 0);
  lrsiiaset2_c(status, space(), h, 112, text8, 4);  // 2 words, one left
  EXPECT_EQ(status[0], -3);
  // 3 / 4 + 1 = 1 word, exactly what is left.
  lrsiiaset2_c(status, space(), h, 112, text8, 3);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(text(h, 110), "1234567");
  EXPECT_EQ(text(h, 112), "123");
  // 167 + 2 + 1 = 170: the first free word equals the area's size, which means the pool is full.
  EXPECT_EQ(space()[h - 2], 170);

  const struct {
    std::int32_t words, status;
  } sizes[] = {{167, -2}, {-5, -2}, {INT32_MAX, -1}, {1000000, -1}};  // beyond the reservation
  for (const auto& s : sizes) {
    // The nonzero preset proves that a failed call itself sets the handle to 0. The area made
    // above is not lost, as `handles_` holds its handle.
    h = 7;
    lrsiiainit2_c(status, &h, space(), s.words);
    EXPECT_EQ(status[0], s.status) << s.words;
    EXPECT_EQ(h, 0);
  }
}

TEST_F(InfoArea, KillFreesTheArea) {
  std::int32_t status[2] = {9, 9};
  std::int32_t h = build(2);
  // `h` is a copy, so the kill would leave the old index in `handles_` for the destructor to free
  // again.
  handles_.clear();
  lrsiiakill2(status, space(), &h);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(h, 0);
  lrsiiakill2(status, space(), &h);  // a second kill does nothing
  // The space takes a full area again afterwards, many times over.
  for (int i = 0; i < 50; ++i) {
    // The 50 rounds request 50000 words in total from a space formatted with 20000, and `build`
    // expects status 0 each time.
    h = build(siia::engine_level);
    handles_.clear();
    lrsiiakill2(status, space(), &h);
  }
}

// The fatal stop's dump routine leaves this mark, so that the stop is told apart from
// any other way of dying.
void mark_fatal_stop() { std::fputs("fatal stop\n", stderr); }

TEST_F(InfoArea, GenWithABadItemIsAFatalStop) {
  std::int32_t status[2], h = 0;
  lrsiiainit2_c(status, &h, space(), 0);
  handles_.push_back(h);
  const std::int32_t list[] = {44, 1, 200, 2, 0};
  // The statement runs in a child process, so the installed dump routine and the abort do not
  // touch this one, where the area stays live for the destructor. The anchored pattern demands
  // that the mark be the only output on stderr.
  EXPECT_EXIT(
      {
        mdrtcp_setup(mark_fatal_stop);
        lrsiiagen2_c(space(), h, list);
      },
      ::testing::KilledBySignal(SIGABRT), "^fatal stop\n$");
}

TEST(InfoAreaItems, StringItems) {
  std::int32_t count = 0;
  // The function returns 0 or 1, so the sum counts the string items. The range runs past both ends
  // of the item numbers, where an answer of 1 would spoil the count.
  for (std::int32_t k = -1; k <= 170; ++k) count += lrsiiaisstringitem1_c(k);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(lrsiiaisstringitem1_c(86), 1);
  EXPECT_EQ(lrsiiaisstringitem1_c(87), 0);
  EXPECT_EQ(lrsiiaisstringitem1_c(163), 1);
}

TEST(InfoAreaItems, GetInfoValueTypes) {
  const struct {
    std::int32_t number, type;
  } cases[] = {
      {INT32_MIN, 6}, {-1, 6},    {0, 3},     {1, 3},     {2, 5},     {3, 1},     {5, 1},     {8, 1},
      {16, 5},        {21, 5},    {22, 3},    {26, 1},    {35, 3},    {42, 5},    {43, 1},    {48, 1},
      {72, 1},        {73, 5},    {86, 1},    {88, 3},    {89, 5},    {101, 3},   {121, 1},   {122, 6},
      {126, 6},       {127, 1},   {146, 6},   {148, 1},   {170, 1},   {171, 5},   {172, 1},   {173, 6},
      {1027, 6},      {1028, 3},  {1029, 6},  {9999, 6},  {10000, 5}, {10001, 1}, {10004, 5}, {10005, 1},
      {10006, 6},     {10020, 6}, {10021, 1}, {10022, 1}, {10023, 6}, {65003, 1}, {65004, 6}, {INT32_MAX, 6},
  };
  // Many rows sit on either side of a change of type, such as 121 and 122 or 172 and 173, so a
  // range shifted by one is caught.
  for (const auto& c : cases) {
    std::int32_t type = 0;
    lrogetinfotype1_c(&type, c.number);
    EXPECT_EQ(type, c.type) << c.number;
  }
  std::int32_t type = 0, number = 10004;
  lrogetinfotype1(&type, &number);
  EXPECT_EQ(type, 5);
}

}  // namespace
