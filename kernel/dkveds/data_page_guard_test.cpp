#include "kernel/dkveds/data_page_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkhmrs/kernel_errors.h"

namespace tavik::kernel::testing {
namespace {

// Keys 2, 4, ..., 2 * record_count: the first leaf holds the lowest of them.
constexpr std::uint64_t record_count = 60;

// A two-level table in a multi-user kernel area. Lowering an index entry's key below the
// last key of the leaf it names leaves that leaf out of place under its entry, which only
// the page checks see: every operation still finds its records.
class DataPageGuardTest : public TableTest, public ::testing::WithParamInterface<std::int32_t> {
 protected:
  DataPageGuardTest() { build_ = build_multi_user; }

  void SetUp() override {
    TableTest::SetUp();
    make_table(TableShape{.compression = GetParam()});
    for (std::uint64_t k = 1; k <= record_count; ++k) ASSERT_EQ(insert(record(2 * k)), 0);
    const Directory d = read_directory(entry_);
    ASSERT_EQ(d.height, 2);
    root_ = d.root;
    index_bytes_ = d.index_page_bytes;
  }
  // No check runs: a close would wait for one that a state of 17 announces.
  void TearDown() override {
    set_open_state(open_state::open);
    TableTest::TearDown();
  }

  // Key i of the root index page: read, and set (the page released as changed).
  std::uint64_t index_key(std::int32_t i) const {
    const Bytes page = read_pool_page(bank_, root_, index_bytes_);
    std::uint64_t key = 0;
    for (std::int32_t b = 0; b < shape_.key_length; ++b)
      key = key << 8 | page[key_offset(i) + static_cast<std::size_t>(b)];
    return key;
  }
  void set_index_key(std::int32_t i, std::uint64_t key) const {
    std::array<std::int32_t, request::words> block{bank_, root_, index_bytes_};
    const std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
    ASSERT_GT(buffer, 0);
    const Bytes bytes = record(key);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&kw(buffer)) + key_offset(i), bytes.data(),
                static_cast<std::size_t>(shape_.key_length));
    dkput0_c(put_mode::changed, buffer);
  }
  std::size_t key_offset(std::int32_t i) const {
    return btree_page::first_entry +
           static_cast<std::size_t>(i * btree_page::index_entry_length(shape_.key_length));
  }

  void set_open_state(std::int32_t state) const { databank_detail::open_state_of(bank_) = state; }

  // No buffer of the 2K pool is held.
  static void expect_nothing_held(const std::string& what) {
    const std::int32_t pool_desc = pool_of_size(databank_page_bytes);
    for (std::int32_t f = kw(pool_desc + pool::highest_frame), seen = 0;
         seen < kw(pool_desc + pool::configured_pages); ++seen, f = kw(f + bcb::ring_next)) {
      EXPECT_EQ(kw(f + bcb::users), 0) << what << ": frame " << f;
    }
  }
  // A damaged data page was reported (that page when given).
  static bool reported_damage(std::int32_t page_id = 0) {
    for (const std::string& line : lines()) {
      if (line.find("corrupt data page") == std::string::npos) continue;
      if (page_id == 0 || line.find("pageid = " + std::to_string(page_id)) != std::string::npos) return true;
    }
    return false;
  }
  // The child page that index entry i names.
  std::int32_t index_child(std::int32_t i) const {
    return page_field(read_pool_page(bank_, root_, index_bytes_),
                      key_offset(i) + static_cast<std::size_t>(shape_.key_length));
  }

  std::vector<std::int32_t> fetch_block_for(std::uint64_t key, std::int32_t mode) const {
    std::vector<std::int32_t> b(static_cast<std::size_t>(fetch_block::key + shape_.record_length / 4 + 1));
    b[fetch_block::mode] = mode;
    b[fetch_block::entry] = entry_;
    b[fetch_block::check] = check_;
    b[fetch_block::key_length] = shape_.key_length;
    b[fetch_block::record_bytes] = shape_.record_length;
    const Bytes r = record(key);
    std::memcpy(&b[fetch_block::key], r.data(), static_cast<std::size_t>(shape_.key_length));
    return b;
  }

  std::int32_t root_ = 0;
  std::int32_t index_bytes_ = 0;
};

// Each operation reaches the first leaf (keys up to 5): its status, whether it is one
// that checks the leaf (the others are the same in both builds and get on with the
// change or fetch: 0, or a result such as "key exists"), and whether it reaches it
// through an index entry, which every descent checks the leaf's keys against: a leaf
// holding keys above its entry is refused (-42) whatever the open state.
struct Operation {
  const char* name;
  std::function<std::int32_t()> run;
  bool guarded;
  bool range_checked = true;
};

TEST_P(DataPageGuardTest, OperationsRefuseAnUncheckedLeafUntilTheCheckHasPassed) {
  const std::vector<Operation> operations{
      {"dkfet0",
       [this] {
         auto b = fetch_block_for(2, fetch_mode::equal);
         std::int32_t buffer = 0;
         dkfet0(b.data(), &buffer);
         if (buffer > 0) dkput0_c(put_mode::read_release, buffer);
         return b[fetch_block::mode];
       },
       true},
      {"dkfet1",
       [this] {
         auto b = fetch_block_for(4, fetch_mode::at_or_after);
         dkfet1(b.data());
         return b[fetch_block::mode];
       },
       true},
      {"dkfep1",
       [this] {
         auto b = fetch_block_for(4, fetch_back_mode::at_or_before);
         dkfep1(b.data());
         return b[fetch_block::mode];
       },
       true},
      {"dkchk1",
       [this] {
         auto b = block_for(record(2), check_mode::same_record);
         b[check_block::compare_length] = shape_.record_length;
         dkchk1(b.data());
         return b[check_block::mode];
       },
       true},
      // Its first leaf is read only for a compressed table.
      {"dkgts1",
       [] {
         std::array<std::int32_t, status_block::words> b{};
         b[status_block::databank_id] = bank_id;
         b[status_block::table_id] = table_id;
         b[status_block::type] = 1;
         dkgts1(b.data());
         return b[status_block::result] < 0 ? b[status_block::result] : 0;
       },
       GetParam() != 0, GetParam() != 0},
      {"dkins1", [this] { return insert(record(1)); }, false},
      {"dkins0_c",
       [this] {
         auto b = block_for(record(3), 0);
         dkins0_c(b.data(), 0);
         return b[change_block::mode];
       },
       true},
      {"dkdel1", [this] { return remove(record(4)); }, true},
  };
  set_index_key(0, 5);  // the first leaf holds keys 2, 4, 6 and more
  for (const Operation& op : operations) {
    for (const std::int32_t state :
         {open_state::check_in_background, open_state::checking_data, open_state::failed}) {
      set_open_state(state);
      lines().clear();
      const std::int32_t status = op.run();
      if (op.guarded || op.range_checked) {
        EXPECT_EQ(status, op.guarded ? err::corrupt_data_page : err::corrupt)
            << op.name << " in state " << state;
      } else {
        EXPECT_GE(status, 0) << op.name << " in state " << state;
      }
      expect_nothing_held(op.name);
      EXPECT_EQ(reported_damage(), op.guarded) << op.name;
    }
    // Once the data pages have been checked the page check is not run: the descents
    // still find the leaf out of its range.
    set_open_state(open_state::open);
    lines().clear();
    const std::int32_t status = op.run();
    if (op.range_checked) {
      EXPECT_EQ(status, err::corrupt) << op.name;
    } else {
      EXPECT_GE(status, 0) << op.name;
    }
    EXPECT_FALSE(reported_damage()) << op.name;
    expect_nothing_held(op.name);
  }
}

// A delete from the first leaf holds its right neighbour for a merge or a shift; with
// the second entry lowered below that neighbour's last key (still above the first
// entry), the careful reorganisation refuses the neighbour.
TEST_P(DataPageGuardTest, CarefulReorganisationChecksTheNeighbour) {
  const std::uint64_t first_leaf_last = index_key(0);
  const std::int32_t neighbour = index_child(1);
  set_index_key(1, first_leaf_last + 1);
  set_open_state(open_state::checking_data);
  // Only keys of the first leaf, whose own entry is sound, are deleted.
  std::int32_t status = 0;
  for (std::uint64_t k = 2; k <= first_leaf_last && status == 0; k += 2) status = remove(record(k));
  EXPECT_EQ(status, err::corrupt_data_page);
  EXPECT_TRUE(reported_damage(neighbour)) << ::testing::PrintToString(lines());
  expect_nothing_held("delete");
}

// The status of a table that is not open takes its figures from the directory record,
// read from disk: a negative key length is refused like an open table's, never used as
// the copy length of the descent through a compressed tree's first index entries.
TEST_P(DataPageGuardTest, TableStatusRefusesANegativeKeyLength) {
  constexpr std::int32_t key_length = -2;
  std::array<std::int32_t, request::words> block{bank_, kw(entry_ + table_entry::root_page),
                                                 databank_page_bytes};
  std::int32_t buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  kw(buffer + kw(entry_ + table_entry::directory_word) + static_cast<std::int32_t>(tdr::key_length / 4)) =
      key_length;
  dkput0_c(put_mode::changed, buffer);
  // The root index page agrees: its entries are as long as such a key's entries would be.
  block = {bank_, root_, index_bytes_};
  buffer = dkget0_c(block.data(), get_mode::change);
  ASSERT_GT(buffer, 0);
  set_page_field(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&kw(buffer)),
                                         static_cast<std::size_t>(index_bytes_)),
                 btree_page::entry_length, btree_page::index_entry_length(key_length));
  dkput0_c(put_mode::changed, buffer);
  // Closed for good: the status reads the directory record itself.
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = table_close_remove;
  c[close_block::entry] = entry_;
  c[close_block::check] = check_;
  dkclt1(c.data());
  ASSERT_EQ(c[close_block::mode], 0);
  std::array<std::int32_t, status_block::words> b{};
  b[status_block::databank_id] = bank_id;
  b[status_block::table_id] = table_id;
  b[status_block::type] = 1;
  dkgts1(b.data());
  EXPECT_LT(b[status_block::result], 0);
  expect_nothing_held("dkgts1");
}

// The single-user build has checked every data page at open: its record operations take
// the leaf as it is whatever the open state holds (the word is not even the open state's
// in the multi-user layout).
class SingleUserDataPageGuardTest : public DataPageGuardTest {
 protected:
  SingleUserDataPageGuardTest() { build_ = build_single_user; }
};

TEST_P(SingleUserDataPageGuardTest, TheOpenStateIsNotLookedAt) {
  set_index_key(0, 5);
  set_open_state(open_state::checking_data);
  auto b = fetch_block_for(4, fetch_mode::at_or_after);
  dkfet1(b.data());
  // Not the page check's code: the descents find the leaf out of its range.
  EXPECT_EQ(b[fetch_block::mode], err::corrupt);
  EXPECT_EQ(remove(record(4)), err::corrupt);
  EXPECT_FALSE(reported_damage()) << ::testing::PrintToString(lines());
  expect_nothing_held("single-user");
}

std::string table_kind(const ::testing::TestParamInfo<std::int32_t>& info) {
  return info.param == 0 ? "Fixed" : "Compressed";
}

INSTANTIATE_TEST_SUITE_P(Tables, DataPageGuardTest, ::testing::Values(0, 1), table_kind);
INSTANTIATE_TEST_SUITE_P(Tables, SingleUserDataPageGuardTest, ::testing::Values(0, 1), table_kind);

}  // namespace
}  // namespace tavik::kernel::testing
