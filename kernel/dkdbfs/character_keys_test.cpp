// Tests of the character-key services: keys by kind, NULL and descending keys, the
// session's translate tables, and key comparison by segments.
#include "kernel/dkdbfs/character_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkpags/pool_fixture.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::kernel {
namespace {

// Runs the key services against a private SQL pool that the fixture puts in place of the global
// dbdyn2 for the length of a test. The helpers key and register_table wrap the calls and share one
// collation cache, so a lookup can be affected by the tables registered earlier in the same test.
// The comparison test also needs a kernel area with a table entry, whose key description it writes
// by hand into the same pool.
constexpr std::int32_t system_words = 800;

class CharacterKeysTest : public ::testing::Test {
 protected:
  // The old pool pointer is saved before it is replaced, and the new pool gets a system record,
  // without which no translate table can be registered. Its 800 words reach past field 738, the
  // head of the chain.
  void SetUp() override {
    saved_ = dbdyn2;
    dbdyn2 = pool_.p();
    set_sql_pool_system_record(pool_.p(), pool_.alloc(4 * system_words));
  }
  void TearDown() override { dbdyn2 = saved_; }

  struct Key {
    std::int32_t status;
    std::string bytes;
  };
  // The key of `value` by kind, built by dkcos1_c or (nullable) dkcoc1_c.
  Key key(std::int32_t kind, const std::string& value, std::int32_t maximum, bool nullable = false) {
    // The key is built at offset 2 rather than 0, so a service that ignored target_offset would
    // give a wrong string.
    std::array<std::int32_t, 2> status{};
    std::array<std::uint8_t, 64> target{};
    std::int32_t length = 0;
    const auto* source = reinterpret_cast<const std::uint8_t*>(value.data());
    const auto n = static_cast<std::int32_t>(value.size());
    if (nullable) {
      dkcoc1_c(status.data(), kind, &cache_, target.data(), 2, &length, n, source, 0, maximum);
    } else {
      dkcos1_c(status.data(), kind, &cache_, target.data(), 2, &length, n, source, 0, maximum);
    }
    // Upper-case keys are blank-padded beyond the length they report, so the padding is included
    // here: "abc" with maximum 5 reports 3 but shows 5 bytes.
    const std::int32_t shown =
        kind == key_kind::upper || kind == -key_kind::upper ? std::max(length, maximum) : length;
    return {status[0],
            std::string(reinterpret_cast<const char*>(target.data() + 2), static_cast<std::size_t>(shown))};
  }
  // The table maps each byte to itself except 'a', which becomes 'z', so one changed letter proves
  // that the table was applied. The mode is passed on as it is, which lets tests use this for
  // dropping and checking too.
  static std::int32_t register_table(std::int32_t mode, std::int32_t kind) {
    std::array<std::uint8_t, translate_table::table_bytes> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
    table['a'] = 'z';
    std::array<std::int32_t, 2> status{};
    dkcol1_c(status.data(), mode, kind, table.data());
    return status[0];
  }

  testing::Pool pool_{1 << 16};
  std::int32_t* saved_ = nullptr;
  // Kept across the calls of one test; GoogleTest creates a new fixture object for each test, so
  // it starts at 0 again.
  std::int32_t cache_ = 0;
};

TEST_F(CharacterKeysTest, KeysByKind) {
  char code[7];
  // The expected code comes from the library's own soundex, so this case checks that the service
  // agrees with it and reports six bytes.
  soundex(code, "Robert", 6);
  struct Case {
    std::int32_t kind;
    const char* value;
    std::int32_t maximum;
    std::string key;
  };
  // The upper-case rows cover padding (3 bytes into 5) and cutting (6 bytes into 4); the
  // lower-case row shows that no padding is added to the key.
  const Case cases[] = {
      {key_kind::upper, "abc", 5, "ABC  "},
      {key_kind::upper, "abcdef", 4, "ABCD"},
      {key_kind::lower, "AbC", 5, "abc"},
      {key_kind::soundex, "Robert", 10, std::string(code, 6)},
  };
  for (const Case& c : cases) {
    const Key k = key(c.kind, c.value, c.maximum);
    EXPECT_EQ(k.status, 0) << c.kind;
    EXPECT_EQ(k.bytes, c.key) << c.kind << " " << c.value;
  }
}

TEST_F(CharacterKeysTest, NullAndDescendingKeys) {
  // A first byte of 0xFF marks the value as NULL, so the "x" is ignored and the key fills the
  // maximum of 4 bytes, not the 2 of the source.
  const Key null_key = key(key_kind::lower, std::string(1, '\xFF') + "x", 4, true);
  EXPECT_EQ(null_key.status, key_status_null_or_done);
  EXPECT_EQ(null_key.bytes, std::string(4, '\xFF'));
  // The NULL key of this kind is seven bytes long whatever the maximum, here 4.
  EXPECT_EQ(key(key_kind::soundex, "\xFF", 4, true).bytes.size(), 7u);
  const Key descending = key(-key_kind::lower, "AB", 4, true);
  EXPECT_EQ(descending.status, key_status_null_or_done);
  // Lower case comes first, then inversion: 'A' becomes 0x61 and then 0x9E, 'B' becomes 0x62 and
  // then 0x9D.
  const std::string inverted{static_cast<char>('a' ^ 0xFF), static_cast<char>('b' ^ 0xFF)};
  EXPECT_EQ(descending.bytes, inverted);
}

// Lengths come from the caller's descriptors: a negative source or maximum length is an
// empty key, and nothing is written outside the target's room.
TEST_F(CharacterKeysTest, NegativeLengthsGiveEmptyKeys) {
  const std::uint8_t source[] = {'a', 'b', 'c'};
  struct Case {
    std::int32_t kind, source_length, maximum;
  };
  const Case cases[] = {{key_kind::upper, -1, 4}, {-key_kind::upper, -1, 4}, {-key_kind::lower, -1, 4},
                        {key_kind::lower, 3, -1}, {-key_kind::upper, 3, -2}, {-key_kind::lower, 3, -1}};
  for (const Case& c : cases) {
    std::array<std::int32_t, 2> status{};
    std::array<std::uint8_t, 16> target{};
    // A filler other than 0, blank or 0xFF makes a stray write by padding, NULL filling or
    // clearing visible.
    target.fill(0xA5);
    // Starts at a wrong value, so the check for 0 below proves that the service set it.
    std::int32_t length = 99;
    dkcoc1_c(status.data(), c.kind, &cache_, target.data(), 8, &length, c.source_length, source, 0,
             c.maximum);
    EXPECT_EQ(status[0], key_status_null_or_done) << c.kind << " " << c.source_length << " " << c.maximum;
    EXPECT_EQ(length, 0) << c.kind << " " << c.source_length << " " << c.maximum;
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(target[i], 0xA5) << i;
    // Upper-case keys may still pad up to the maximum: with 4, bytes 8 to 11 may change and the
    // check starts at 12; with a negative maximum it starts at 8.
    for (std::size_t i = 8 + static_cast<std::size_t>(std::max(c.maximum, 0)); i < target.size(); ++i) {
      EXPECT_EQ(target[i], 0xA5) << c.kind << " byte " << i;
    }
  }
}

// The steps build on each other: empty chain, one table registered, the table dropped, and finally
// no system record.
TEST_F(CharacterKeysTest, TranslateTablesOfTheSession) {
  EXPECT_EQ(register_table(0, 9), unknown_collation);  // empty chain
  EXPECT_EQ(key(9, "abc", 3).status, unknown_collation);
  ASSERT_EQ(register_table(register_translate_table, 9), 0);
  const Key k = key(9, "abc", 3);
  EXPECT_EQ(k.status, 0);
  EXPECT_EQ(k.bytes, "zbc");
  EXPECT_GT(cache_, 0);
  EXPECT_EQ(register_table(0, 9), 0);
  EXPECT_EQ(register_table(drop_translate_table, 9), 0);
  // The cache still holds the dropped descriptor, so this shows that a lookup goes by the chain
  // and not by the cache alone.
  EXPECT_EQ(key(9, "abc", 3).status, unknown_collation);
  EXPECT_EQ(register_table(drop_translate_table, 9), unknown_collation);
  set_sql_pool_system_record(pool_.p(), 0);
  EXPECT_EQ(register_table(register_translate_table, 9), no_system_record);
}

TEST_F(CharacterKeysTest, KeysCompareBySegmentsFromAPosition) {
  fixture::PoolArea area({8, 0, 0}, build_single_user, "KEYS");
  ASSERT_TRUE(area.ok());
  const std::int32_t entry = dkhma0_c(kw(area::table_hash));
  ASSERT_GT(entry, 0);
  // This is the value the check argument is matched against: 900 is accepted below and 901 is
  // refused.
  kw(entry + table_entry::key) = 900;
  // A character segment of 2 (indicator + 2 bytes) and a binary one of 2.
  const std::int32_t d = pool_.alloc(4 * key_desc::record_words(2));
  // Pool record numbers are 1-based, hence the minus one.
  std::int32_t* w = pool_.p() + (d - 1);
  w[key_desc::segment_count] = 2;
  w[key_desc::segment_word(0) + key_desc::kind] = key_desc::kind_char;
  w[key_desc::segment_word(0) + key_desc::length] = 2;
  w[key_desc::segment_word(1) + key_desc::kind] = key_desc::kind_bytes;
  w[key_desc::segment_word(1) + key_desc::length] = 2;
  w[key_desc::segment_word(2)] = key_desc::end_mark;
  kw(entry + table_entry::key_description) = d;
  // The literals are split because a hex escape takes in all hex digits that follow: "\x00ab"
  // would be read as one escape. The bytes are the indicator, two characters and two binary bytes,
  // five in all.
  const auto* a = reinterpret_cast<const std::uint8_t*>(
      "\x00"
      "ab"
      "\x01\x02");
  const auto* b = reinterpret_cast<const std::uint8_t*>(
      "\x00"
      "ab"
      "\x01\x03");
  const auto* c = reinterpret_cast<const std::uint8_t*>(
      "\xFF"
      "ab"
      "\x01\x02");
  struct Case {
    const std::uint8_t* x;
    const std::uint8_t* y;
    std::int32_t first, length, result;
  };
  // The keys a and b differ in the last byte, so a range of 3 finds them equal. The keys c and a
  // differ in the indicator, so starting at 3 skips the character segment and finds them equal.
  const Case cases[] = {
      {a, a, 0, 5, 0}, {a, b, 0, 5, -1}, {b, a, 0, 5, 1},  {a, b, 0, 3, 0},
      {c, a, 0, 5, 1}, {c, a, 3, 2, 0},  {a, b, 3, 2, -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(dkcmx1_c(k.x, 0, k.y, 0, 900, entry, k.first, k.length), k.result)
        << k.first << " " << k.length;
  }
  EXPECT_EQ(dkcmx1_c(a, 0, b, 0, 901, entry, 0, 5), err::invalid_table_id);
  EXPECT_EQ(dkcmx1_c(a, 0, b, 0, 900, 1, 0, 5), err::invalid_table_id);
  // The character segments of a and b are equal, so the walk goes on to this unknown kind and
  // reports it.
  w[key_desc::segment_word(1) + key_desc::kind] = 7;
  EXPECT_EQ(dkcmx1_c(a, 0, b, 0, 900, entry, 0, 5), err::internal_inconsistency);
}

}  // namespace
}  // namespace tavik::kernel
