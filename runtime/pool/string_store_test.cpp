// String stores: positions of new and repeated strings, fetch with padding and cutting,
// positions that name no string, growth that keeps positions, exhaustion.
#include "runtime/pool/string_store.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pool/space_test_support.h"

namespace {

using tavik::testing::WordSpace;

// One store in a test's space, driven through the exported functions. The header and status start
// at values that a successful lrcstrinit2 replaces.
struct Store {
  explicit Store(const WordSpace& s) : w(s.w()) { lrcstrinit2(status, w, &header); }
  // The position of the string, or the failure status.
  std::int32_t insert(const std::string& text) {
    // Two bytes in front of the text make the offset count: an insert that ignored it would store
    // the "##".
    const std::string buffer = "##" + text;
    const std::int32_t offset = 2;
    std::int32_t position = -99;
    lrcstrinsert2_c(status, w, &position, header, reinterpret_cast<const std::uint8_t*>(buffer.data()), &offset,
                    static_cast<std::int32_t>(text.size()));
    return status[0] == 0 ? position : status[0];
  }
  // The field of `room` bytes and the string's length, or the status and an empty field.
  std::pair<std::string, std::int32_t> fetch(std::int32_t position, std::int32_t room = 6) {
    // The field has one guard byte on each side and is passed with offset 1, so a write outside
    // the room shows up as a changed '~'.
    std::string field(static_cast<std::size_t>(room) + 2, '~');
    std::int32_t length = -99;
    lrcstrfetch2_c(status, w, &length, reinterpret_cast<std::uint8_t*>(field.data()), 1, &room, header, position);
    if (status[0] != 0) return {"", status[0]};
    EXPECT_EQ(field.front(), '~');
    EXPECT_EQ(field.back(), '~');
    return {field.substr(1, static_cast<std::size_t>(room)), length};
  }
  std::int32_t used() const { return w[header]; }
  std::int32_t capacity() const { return w[header + 1]; }

  std::int32_t* w;
  std::int32_t header = -1;
  std::int32_t status[2] = {99, 99};
};

TEST(StringStore, PositionsAndFetches) {
  WordSpace s(4096);
  Store st(s);
  ASSERT_EQ(st.status[0], 0);
  EXPECT_EQ(st.capacity(), 128);
  // The strings and their NULs take 3, 2, 2 and 1 bytes, which gives positions 1, 4, 6 and 8 and a
  // used length of 8; the repeats add nothing.
  EXPECT_EQ(st.insert("ab"), 1);
  EXPECT_EQ(st.insert("ab"), 1);
  EXPECT_EQ(st.insert("c"), 4);
  EXPECT_EQ(st.insert("a"), 6) << "a prefix of a stored string is a string of its own";
  EXPECT_EQ(st.insert(""), 8);
  EXPECT_EQ(st.insert(""), 8);
  EXPECT_EQ(st.used(), 8);

  // Position 1 with room 1 is cut but still reports length 2. Position 8 is the empty string.
  // Position 2 lies inside "ab", and 9 is just past the used bytes.
  const struct {
    std::int32_t position, room;
    std::string field;
    std::int32_t length;
  } cases[] = {{4, 6, "c     ", 1}, {1, 6, "ab    ", 2}, {1, 1, "a", 2},  {8, 3, "   ", 0},
               {2, 6, "", -2},       {0, 6, "", -2},       {9, 6, "", -2}, {-1, 6, "", -2}};
  for (const auto& c : cases) {
    EXPECT_EQ(st.fetch(c.position, c.room), std::make_pair(c.field, c.length)) << c.position;
  }
}

TEST(StringStore, GrowthKeepsEveryPosition) {
  WordSpace s(4096);
  Store st(s);
  std::vector<std::pair<std::int32_t, std::string>> stored;
  int moves = 0;
  for (int i = 0; i < 15; ++i) {
    const std::string text = "string-" + std::to_string(100 + i);  // 10 bytes and a NUL each
    // Both values are read before the insert, because the insert may change them.
    const std::int32_t used = st.used();
    const std::int32_t area = s.w()[st.header - 1];
    stored.emplace_back(st.insert(text), text);
    if (s.w()[st.header - 1] != area) {
      ++moves;
      EXPECT_EQ(st.capacity(), used + 10 + 128) << "the area moved into u + m + 128 bytes";
    }
  }
  // Eleven strings fill 121 of the 128 bytes; the twelfth would need 132 and moves the area to 259
  // bytes. All fifteen take 165, so no second move follows.
  EXPECT_EQ(moves, 1);
  for (const auto& [position, text] : stored) EXPECT_EQ(st.fetch(position, 10), std::make_pair(text, 10));
  // The scan has to find the first string in the moved area too, or it would be stored again at a
  // new position.
  EXPECT_EQ(st.insert("string-100"), 1);
  lrcstrdestroy2(st.status, s.w(), &st.header);
  EXPECT_EQ(st.status[0], 0);
  EXPECT_EQ(st.header, 0);
  // This covers the area left behind by the move as well as the final area and the header.
  EXPECT_TRUE(s.all_free());
}

TEST(StringStore, ExhaustionLeavesTheStoreAsItWas) {
  WordSpace s = WordSpace::without_growth(1024);
  Store st(s);
  ASSERT_EQ(st.insert("kept"), 1);
  // The larger area would need 5 + 4000 + 128 = 4133 bytes, more than this space can give.
  EXPECT_EQ(st.insert(std::string(4000, 'x')), -1);
  // "kept" and its NUL, with nothing counted for the refused string.
  EXPECT_EQ(st.used(), 5);
  EXPECT_EQ(st.capacity(), 128);
  EXPECT_EQ(st.fetch(1), std::make_pair(std::string("kept  "), 4));
  lrcstrdestroy2(st.status, s.w(), &st.header);
  EXPECT_TRUE(s.all_free());
}

}  // namespace
