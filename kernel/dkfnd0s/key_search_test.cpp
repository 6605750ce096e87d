// Tests of key comparison and the searches within one page: the searches against a
// lower-bound model over many page fills, both page formats and both record coders,
// damaged pages refused, key descriptions (descending columns, CHAR under a collation),
// the key fill and the handle-based comparisons.
#include "kernel/dkfnd0s/key_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/files/compress.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "types/collation/collation_interface.h"

namespace tavik::kernel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t P = 2048;
constexpr std::int32_t k = 4;

Bytes be_key(std::int32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A fixed page of entries of `e` bytes whose first k bytes are the keys.
Bytes fixed_page(std::int32_t e, const std::vector<std::int32_t>& keys) {
  Bytes page(P, 0xEE);
  set_page_field(page, btree_page::entry_length, e);
  set_page_field(page, btree_page::fill, btree_page::empty_fill + e * static_cast<std::int32_t>(keys.size()));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Bytes key = be_key(keys[i]);
    std::copy(key.begin(), key.end(), page.begin() + 16 + static_cast<std::ptrdiff_t>(i) * e);
  }
  return page;
}

// A compressed page of records of `length` bytes (key, then a repeated filler byte).
Bytes compressed_page(std::int32_t length, const std::vector<std::int32_t>& keys, std::int32_t method) {
  Bytes page(P, 0);
  set_page_field(page, btree_page::entry_length, length);
  std::int32_t fill = btree_page::empty_fill;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Bytes record(static_cast<std::size_t>(length), static_cast<std::uint8_t>(i));
    const Bytes key = be_key(keys[i]);
    std::copy(key.begin(), key.end(), record.begin());
    std::int32_t room = P - fill;
    lrzip1_c(page.data(), fill, &room, record.data(), 0, length, method);
    EXPECT_GT(room, 0);
    set_page_field(page, btree_page::slot_offset(P, static_cast<std::int32_t>(i) + 1), fill);
    fill += room;
  }
  set_page_field(page, btree_page::fill, fill);
  set_page_field(page, btree_page::record_count_offset(P), static_cast<std::int32_t>(keys.size()));
  return page;
}

std::array<std::int32_t, search_block::words> search(std::int32_t method = 0) {
  std::array<std::int32_t, search_block::words> b{};
  b[search_block::page_bytes] = P;
  b[search_block::key_length] = k;
  b[search_block::compression] = method;
  return b;
}

std::vector<std::int32_t> evens(std::int32_t n) {
  std::vector<std::int32_t> keys;
  for (std::int32_t i = 1; i <= n; ++i) keys.push_back(2 * i);
  return keys;
}

// Every probe between and around the keys lands on the first entry not below it, for
// page fills around each power of two.
TEST(KeySearch, FixedSearchFindsFirstEntryNotBelowKey) {
  constexpr std::int32_t e = 10;
  for (const std::int32_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
    const auto keys = evens(n);
    const Bytes page = fixed_page(e, keys);
    for (std::int32_t probe = 0; probe <= 2 * n + 2; ++probe) {
      auto b = search();
      const std::int32_t r = dkfnd0_c(b.data(), be_key(probe).data(), page.data(), 0);
      const auto below = std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin();
      const bool present = probe % 2 == 0 && probe >= 2 && probe <= 2 * n;
      EXPECT_EQ(r, present ? e : 0) << "n " << n << " probe " << probe;
      EXPECT_EQ(b[search_block::position], 16 + e * below) << "n " << n << " probe " << probe;
      EXPECT_EQ(b[search_block::entry_length], e);
      EXPECT_EQ(b[search_block::fill], 16 + e * n);
    }
  }
}

TEST(KeySearch, CompressedSearchFindsFirstRecordNotBelowKey) {
  for (const std::int32_t method : {1, 2}) {
    for (const std::int32_t n : {0, 1, 2, 3, 8, 13, 40}) {
      const auto keys = evens(n);
      const Bytes page = compressed_page(30, keys, method);
      for (std::int32_t probe = 0; probe <= 2 * n + 2; ++probe) {
        auto b = search(method);
        const std::int32_t r = dkfnv0_c(b.data(), be_key(probe).data(), page.data(), 0);
        const auto below = std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin();
        const bool present = probe % 2 == 0 && probe >= 2 && probe <= 2 * n;
        EXPECT_EQ(r, present ? 30 : 0) << "method " << method << " n " << n << " probe " << probe;
        EXPECT_EQ(b[search_block::position], below + 1) << "method " << method << " n " << n << " probe " << probe;
      }
    }
  }
}

// The search of a fixed page compares plain keys of each length by a comparison chosen
// for that length: keys of every length, differing at any byte (signed-looking bytes
// among them), land where the unsigned-byte order puts them, found or not.
TEST(KeySearch, FixedSearchOrdersKeysOfEveryLengthAsUnsignedBytes) {
  std::mt19937 random(52);
  const std::array<std::uint8_t, 4> values = {0x00, 0x7F, 0x80, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  for (const std::int32_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17, 33}) {
    const auto key = [&] {
      Bytes b(static_cast<std::size_t>(length));
      for (std::uint8_t& x : b) x = values[pick(random)];
      return b;
    };
    std::vector<Bytes> keys;
    for (int i = 0; i < 60; ++i) keys.push_back(key());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Every other key goes on the page; the rest, and fresh keys, are probes that miss.
    std::vector<Bytes> stored;
    for (std::size_t i = 0; i < keys.size(); i += 2) stored.push_back(keys[i]);
    const std::int32_t e = length + 3;
    Bytes page(P, 0xEE);
    set_page_field(page, btree_page::entry_length, e);
    set_page_field(page, btree_page::fill,
                   btree_page::empty_fill + e * static_cast<std::int32_t>(stored.size()));
    for (std::size_t i = 0; i < stored.size(); ++i) {
      std::copy(stored[i].begin(), stored[i].end(), page.begin() + 16 + static_cast<std::ptrdiff_t>(i) * e);
    }
    std::vector<Bytes> probes = keys;
    for (int i = 0; i < 20; ++i) probes.push_back(key());
    for (const Bytes& probe : probes) {
      auto b = search();
      b[search_block::key_length] = length;
      const std::int32_t r = dkfnd0_c(b.data(), probe.data(), page.data(), 0);
      const auto below = std::lower_bound(stored.begin(), stored.end(), probe) - stored.begin();
      const bool present = std::binary_search(stored.begin(), stored.end(), probe);
      EXPECT_EQ(r, present ? e : 0) << "length " << length;
      EXPECT_EQ(b[search_block::position], 16 + e * below) << "length " << length;
    }
  }
}

// A page whose figures lie outside it is refused before any byte is read by them.
TEST(KeySearch, DamagedPagesAreRefused) {
  struct Case {
    const char* what;
    bool compressed;
    std::size_t offset;
    std::int32_t value;
    std::int32_t result;
  };
  const Case cases[] = {
      {"fill past the page", false, btree_page::fill, P + 10, err::corrupt},
      {"fill below the header", false, btree_page::fill, 8, err::corrupt},
      {"fill not a whole entry", false, btree_page::fill, 16 + 10 * 3 + 4, err::corrupt},
      {"entry length 0", false, btree_page::entry_length, 0, search_bad_page},
      {"entry length below the key", false, btree_page::entry_length, k - 1, search_bad_page},
      {"record count past the page", true, btree_page::record_count_offset(P), 100000, err::corrupt},
      {"negative record count", true, btree_page::record_count_offset(P), -3, err::corrupt},
      {"slot past the fill", true, btree_page::slot_offset(P, 3), 1900, err::corrupt},
      {"slots out of order", true, btree_page::slot_offset(P, 2), 15, err::corrupt},
      {"fill into the slots", true, btree_page::fill, P - 8, err::corrupt},
  };
  for (const Case& c : cases) {
    Bytes page = c.compressed ? compressed_page(30, evens(5), 2) : fixed_page(10, evens(5));
    set_page_field(page, c.offset, c.value);
    auto b = search(2);
    const std::int32_t r = c.compressed ? dkfnv0_c(b.data(), be_key(6).data(), page.data(), 0)
                                        : dkfnd0_c(b.data(), be_key(6).data(), page.data(), 0);
    EXPECT_EQ(r, c.result) << c.what;
    if (c.compressed && (c.offset == btree_page::fill || c.offset == btree_page::record_count_offset(P))) {
      EXPECT_EQ(dkffv0_c(b.data(), be_key(1).data(), page.data(), 0), err::corrupt) << c.what;
    }
  }
}

TEST(KeySearch, FirstEntryCheck) {
  struct Case {
    std::int32_t n;
    std::int32_t probe;
    std::int32_t result;
  };
  for (const Case c : {Case{3, 1, 0}, Case{3, 2, 10}, Case{3, 3, -1}, Case{0, 5, 0}}) {
    const Bytes fixed = fixed_page(10, evens(c.n));
    auto b = search();
    EXPECT_EQ(dkffd0_c(b.data(), be_key(c.probe).data(), fixed.data(), 0), c.result);
    if (c.result >= 0) {
      EXPECT_EQ(b[search_block::position], 16);
    }
    const Bytes compressed = compressed_page(10, evens(c.n), 1);
    auto v = search(1);
    EXPECT_EQ(dkffv0_c(v.data(), be_key(c.probe).data(), compressed.data(), 0), c.result);
    if (c.result >= 0) {
      EXPECT_EQ(v[search_block::position], 1);
    }
  }
}

// --- Key descriptions ----------------------------------------------------------------------

class KeyDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { dbdyn2 = pool.p(); }
  void TearDown() override { dbdyn2 = saved; }

  // A key description of (kind, length, collation handle) segments.
  std::int32_t describe(const std::vector<std::array<std::int32_t, 3>>& segments) {
    const auto n = static_cast<std::int32_t>(segments.size());
    const std::int32_t r = pool.alloc(key_desc::record_words(n) * 4);
    std::int32_t* d = dbdyn2 + (r - 1);
    d[key_desc::segment_count] = n;
    d[key_desc::collation_value] = 7;
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t* s = d + key_desc::segment_word(i);
      s[key_desc::kind] = segments[static_cast<std::size_t>(i)][0];
      s[key_desc::length] = segments[static_cast<std::size_t>(i)][1];
      s[key_desc::collation_id] = segments[static_cast<std::size_t>(i)][2] != 0 ? 2 : 0;
      s[key_desc::collation_handle] = segments[static_cast<std::size_t>(i)][2];
    }
    d[key_desc::segment_word(n)] = key_desc::end_mark;
    return r;
  }
  // A table entry of the kernel area (made by the test's PoolArea) whose handle check is
  // `check`: its index.
  std::int32_t table_entry_checked_by(std::int32_t check) {
    const std::int32_t entry = dkhma0_c(kw(area::table_hash));
    EXPECT_GT(entry, 0);
    kw(entry + table_entry::key) = check;
    return entry;
  }
  // The default collation, loaded into the pool: its handle.
  std::int32_t default_collation() {
    CompiledCollation* c = nullptr;
    EXPECT_EQ(csploadcollation_c(&c, nullptr, 0), 0);
    return static_cast<std::int32_t>(reinterpret_cast<std::int32_t*>(c) - dbdyn2) + 1;
  }
  static std::int32_t compare(const Bytes& a, const Bytes& b, std::int32_t description) {
    return dkccr0_c(a.data(), 0, b.data(), 0, static_cast<std::int32_t>(a.size()), description);
  }

  tavik::testing::Pool pool{1 << 18};
  std::int32_t* saved = dbdyn2;
};

// Plain keys of 4 and 8 bytes, keys of 5 to 7 and 9 to 32 bytes compared by overlapping
// words, and long keys take paths of their own: every length orders as unsigned bytes
// from the first, whichever byte differs and whatever is next to it.
TEST(KeySearch, PlainKeysCompareAsUnsignedBytes) {
  const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (const std::int32_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17, 32, 33}) {
    for (std::int32_t at = 0; at < length; ++at) {
      for (const std::uint8_t x : values) {
        for (const std::uint8_t y : values) {
          // Bytes after the differing one run the other way, so they never decide.
          Bytes a(static_cast<std::size_t>(length), 0x80);
          Bytes b = a;
          a[static_cast<std::size_t>(at)] = x;
          b[static_cast<std::size_t>(at)] = y;
          for (std::int32_t i = at + 1; i < length; ++i) {
            a[static_cast<std::size_t>(i)] = 0xFF;
            b[static_cast<std::size_t>(i)] = 0x00;
          }
          const std::int32_t expected = x == y ? 0 : (x < y ? -1 : 1);
          EXPECT_EQ(dkccr0_c(a.data(), 0, b.data(), 0, length, 0), x == y && at + 1 < length ? 1 : expected)
              << "length " << length << " at " << at << " " << int{x} << " " << int{y};
        }
      }
    }
  }
}

TEST_F(KeyDescriptionTest, SegmentsDecideInKeyOrder) {
  const std::int32_t asc_desc = describe({{1, 2, 0}, {-1, 2, 0}});
  struct Case {
    Bytes a;
    Bytes b;
    std::int32_t result;
  };
  const Case cases[] = {
      {{1, 0, 5, 5}, {2, 0, 0, 0}, -1},        // the first column decides, ascending
      {{1, 0, 9, 9}, {1, 0, 0, 1}, -1},        // the second is descending
      {{1, 0, 0, 1}, {1, 0, 9, 9}, 1},
      {{0x80, 0, 0, 0}, {0x7F, 0, 0, 0}, 1},   // bytes compare unsigned
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(compare(c.a, c.b, asc_desc), c.result);
  // Keys that differ only after the key length compare equal.
  EXPECT_EQ(dkccr0_c(Bytes{1, 2, 3, 4, 5}.data(), 0, Bytes{1, 2, 3, 4, 6}.data(), 0, 4, asc_desc), 0);
  EXPECT_EQ(dkccr0_c(Bytes{1, 2, 3, 4, 5}.data(), 0, Bytes{1, 2, 3, 4, 6}.data(), 0, 4, 0), 0);
}

TEST_F(KeyDescriptionTest, CharColumnsCompareUnderTheirCollation) {
  const std::int32_t collated = describe({{2, 1, default_collation()}});
  const std::int32_t bytes = describe({{1, 2, 0}});
  const Bytes lower_a{0, 'a'};
  const Bytes upper_b{0, 'B'};
  EXPECT_EQ(compare(upper_b, lower_a, bytes), -1);
  EXPECT_EQ(compare(upper_b, lower_a, collated), 1);
  // The NULL indicator byte decides before the collation is asked.
  EXPECT_EQ(compare(Bytes{1, 'a'}, Bytes{0, 'B'}, collated), 1);
  // A descending CHAR column reverses the collation's order.
  const std::int32_t descending = describe({{-2, 1, default_collation()}});
  EXPECT_EQ(compare(upper_b, lower_a, descending), -1);
}

// Compressed records compare in place, decoded only as far as the key segments.
TEST_F(KeyDescriptionTest, CompressedRecordsCompareBySegments) {
  const std::int32_t description = describe({{1, 2, 0}, {-1, 2, 0}});
  for (const std::int32_t method : {1, 2}) {
    const Bytes page = compressed_page(200, {0x01000002, 0x01000001}, method);
    std::array<std::int32_t, search_block::words> b = search(method);
    // Under the description the second column is descending: 01 00 00 02 sorts first.
    EXPECT_EQ(dkfnv0_c(b.data(), be_key(0x01000001).data(), page.data(), description), 200) << method;
    EXPECT_EQ(b[search_block::position], 2) << method;
    const std::int32_t first = page_field(page, btree_page::slot_offset(P, 1));
    EXPECT_EQ(compare_compressed_key(std::span(page).subspan(static_cast<std::size_t>(first)), be_key(0x01000003).data(),
                                     k, method, key_description_words(description)),
              1);
  }
  const Bytes page = compressed_page(200, {0x01000002}, 2);
  EXPECT_EQ(dkczr0_c(page.data(), 16, be_key(0x01000001).data(), 0, k, description), -1);
}

TEST_F(KeyDescriptionTest, KeyFill) {
  const std::int32_t description = describe({{1, 2, 0}, {-1, 1, 0}, {2, 1, 0}});
  struct Case {
    std::int32_t mode;
    std::int32_t description;
    std::int32_t from;
    std::int32_t to;
    Bytes expected;
    std::int32_t result;
  };
  const std::int32_t bad_kind = describe({{9, 1, 0}});
  const Case cases[] = {
      {key_fill_high, 0, 1, 4, {7, 255, 255, 255, 7}, 0},
      {key_fill_low, 0, 0, 2, {0, 0, 7, 7, 7}, 0},
      {key_fill_high, description, 1, 5, {7, 255, 0, 255, 255}, 0},
      {key_fill_low, description, 0, 5, {0, 0, 255, 0, 0}, 0},
      {2, description, 0, 5, {7, 7, 7, 7, 7}, err::invalid_function_code},
      {key_fill_low, bad_kind, 0, 1, {7, 7, 7, 7, 7}, err::internal_inconsistency},
  };
  for (const Case& c : cases) {
    Bytes key(5, 7);
    EXPECT_EQ(dkigr0_c(c.mode, c.description, key.data(), 0, c.from, c.to), c.result);
    EXPECT_EQ(key, c.expected);
  }
}

// --- Handle-based comparisons ------------------------------------------------------------------

TEST_F(KeyDescriptionTest, RecordAgainstKeyAnswersTwoThreeFour) {
  fixture::PoolArea area({8, 0, 0}, build_single_user, "KEYTEST");
  ASSERT_TRUE(area.ok());
  const std::int32_t entry = table_entry_checked_by(77);
  kw(entry + table_entry::key_description) = describe({{-1, 4, 0}});
  std::array<std::int32_t, 12> block{};
  block[compare_block::entry] = entry;
  block[compare_block::check] = 77;
  block[compare_block::key_length] = k;
  const Bytes record = be_key(50);
  std::memcpy(&block[compare_block::record], record.data(), record.size());
  // The key description is descending: the record (50) sorts before 40 and after 60.
  EXPECT_EQ(dkctk1(block.data(), be_key(40).data()), 2);
  EXPECT_EQ(dkctk1(block.data(), be_key(50).data()), 3);
  EXPECT_EQ(dkctk1(block.data(), be_key(60).data()), 4);
  std::int32_t value = -1;
  dkgcv1(block.data(), &value);
  EXPECT_EQ(block[compare_block::result], 0);
  EXPECT_EQ(value, 7);
  block[compare_block::check] = 78;
  EXPECT_EQ(dkctk1(block.data(), be_key(40).data()), err::invalid_table_id);
  dkgcv1(block.data(), &value);
  EXPECT_EQ(block[compare_block::result], err::invalid_table_id);
}

// Keys kept apart by their bytes alone (a grouping's groups in memory) must be kept apart
// exactly as the table's comparison keeps them: not under a collation, and not where the
// segments leave bytes of the key uncompared or compare bytes beyond it.
TEST_F(KeyDescriptionTest, KeysAreEqualAsBytesOnlyWhereTheComparisonIsPlain) {
  fixture::PoolArea area({8, 0, 0}, build_single_user, "KEYTEST");
  ASSERT_TRUE(area.ok());
  const std::int32_t entry = table_entry_checked_by(77);
  const std::int32_t collation = default_collation();
  const struct {
    std::string_view name;
    std::int32_t description;
    std::int32_t length;
    bool plain;
  } cases[] = {
      {"no description", 0, 8, true},
      {"byte segments, one descending", describe({{1, 4, 0}, {-1, 4, 0}}), 8, true},
      {"a character segment without a collation", describe({{2, 3, 0}, {1, 4, 0}}), 8, true},
      {"a character segment under a collation", describe({{1, 4, 0}, {2, 3, collation}}), 8, false},
      {"segments ending before the key does", describe({{1, 6, 0}}), 8, false},
      {"a segment reaching past the key", describe({{1, 6, 0}, {1, 4, 0}}), 8, false},
  };
  std::array<std::int32_t, 12> block{};
  block[compare_block::entry] = entry;
  block[compare_block::check] = 77;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kw(entry + table_entry::key_description) = c.description;
    EXPECT_EQ(keys_equal_as_bytes(block.data(), c.length), c.plain);
  }
  kw(entry + table_entry::key_description) = 0;
  block[compare_block::check] = 78;
  EXPECT_FALSE(keys_equal_as_bytes(block.data(), 8)) << "an invalid handle";
}

}  // namespace
}  // namespace tavik::kernel
