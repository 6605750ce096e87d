// A tree built straight from the page format with an index page below the root that
// holds a single entry: its only child, less than half full, has no neighbour to merge
// with or take from. The reorganisation leaves every page as it is and the descent goes
// on into the child.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/dkbtrs/fetch_test_support.h"
#include "kernel/dkreos/page_reorganise.h"

namespace tavik::kernel::testing {
namespace {

class SingleEntryParentTest : public BtreeTest {};

TEST_F(SingleEntryParentTest, UnderfullOnlyChildIsLeftUnchanged) {
  constexpr std::int32_t key_length = 4;
  constexpr std::int32_t record_length = 100;
  constexpr std::int32_t bytes = 2048;
  const std::int32_t entry = create_table(900, key_length, record_length);
  std::vector<Bytes> records;
  for (std::int32_t v = 1; v <= 20; ++v) records.push_back(record_of(v * 10, record_length));
  // Four leaves of five records; index pages of three entries: the second index page of
  // level 2 holds the last leaf alone.
  const Tree tree = build_tree(entry, records, 5, 3);
  ASSERT_EQ(tree.levels.size(), 3u);
  ASSERT_EQ(tree.levels[1].size(), 2u);
  const std::int32_t parent_id = tree.levels[1][1];
  const std::int32_t leaf_id = tree.levels[2][3];

  for (const auto routine : {dkreo0, dkwre0}) {
    std::array<std::int32_t, descent::words> d{};
    d[descent::databank] = databank();
    d[descent::page_bytes] = bytes;
    d[descent::key_length] = key_length;
    auto hold = [&](std::int32_t id) {
      d[descent::page_id] = id;
      return dkget0_c(d.data(), get_mode::change);
    };
    std::int32_t parent = hold(parent_id);
    std::int32_t current = hold(leaf_id);
    ASSERT_GT(parent, 0);
    ASSERT_GT(current, 0);
    const auto* parent_bytes = reinterpret_cast<const std::uint8_t*>(&kw(parent));
    const auto* leaf_bytes = reinterpret_cast<const std::uint8_t*>(&kw(current));
    const Bytes parent_before(parent_bytes, parent_bytes + bytes);
    const Bytes leaf_before(leaf_bytes, leaf_bytes + bytes);
    // The block as the delete's descent leaves it after searching the parent.
    const std::int32_t ep = btree_page::index_entry_length(key_length);
    d[descent::entry_length] = ep;
    d[descent::position] = btree_page::first_entry;
    d[descent::fill] = btree_page::empty_fill + ep;
    d[descent::parent_page] = parent_id;
    d[descent::level] = 3;
    d[descent::height] = 3;
    d[descent::index_page_bytes] = bytes;
    d[descent::data_page_bytes] = bytes;
    const Bytes key = be_bytes(190);

    EXPECT_EQ(routine(d.data(), key.data(), &parent, &current), 0);
    EXPECT_EQ(d[descent::page_id], leaf_id);
    ASSERT_GT(parent, 0);
    ASSERT_GT(current, 0);
    EXPECT_EQ(Bytes(parent_bytes, parent_bytes + bytes), parent_before);
    EXPECT_EQ(Bytes(leaf_bytes, leaf_bytes + bytes), leaf_before);
    dkput0_c(put_mode::change_release, current);
    dkput0_c(put_mode::change_release, parent);
  }
  EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace tavik::kernel::testing
