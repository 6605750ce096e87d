// Tests of the collation pool and the collation interface by id: creating and dropping
// the pool, loading, duplicate loads and inserts, negative ids, a missing pool, rule
// errors, exhaustion of the SQL pool, and the comparison, search, match, skip and
// highest-character entry points.
#include "types/collation/collation_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_interface.h"
#include "types/collation/collation_test_support.h"

namespace {

using tavik::CompiledCollation;
using tavik::collation_test::nchar;

// The record has to reach past the anchor at word 745, which every test reads or sets through it.
constexpr std::int32_t kSystemWords = 800;

class CollationPoolTest : public tavik::collation_test::PoolTest {
 protected:
  // Only the system record is set up here; each test decides for itself whether a pool header
  // exists.
  void SetUp() override {
    PoolTest::SetUp();
    tavik::set_sql_pool_system_record(pool.p(), pool.alloc(4 * kSystemWords));
  }
  // Both the record's index and the anchor's word number count from 1, so each loses one: a record
  // at index 101 puts the anchor at p()[844].
  std::int32_t anchor() const {
    return pool.p()[tavik::sql_pool_system_record(pool.p()) - 1 + tavik::collation_pool::kAnchorWord - 1];
  }
  // The length passed is in characters, not bytes: "& a < b" counts as 7 although its NCHAR text
  // takes 21 bytes.
  std::int32_t load(std::int32_t id, const std::u32string& rules) {
    const auto text = nchar(rules);
    return cspload2_c(id, text.data(), static_cast<std::int32_t>(rules.size()));
  }
  // The 99 is no status the pool returns, so a call that forgets to set its status fails the
  // check.
  CompiledCollation* lookup(std::int32_t id, std::int32_t expected_status = 0) {
    std::int32_t status[2] = {99, 99};
    CompiledCollation* c = nullptr;
    csplookup1_c(status, &c, id);
    EXPECT_EQ(status[0], expected_status);
    return c;
  }
};

TEST_F(CollationPoolTest, CreateLoadFindAndDrop) {
  const std::int64_t before = in_use();
  ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
  const std::int32_t header = anchor();
  ASSERT_NE(header, 0);
  EXPECT_EQ(pool.p()[header - 1], 40);
  EXPECT_EQ(pool.p()[header - 1 + 4], 1);  // the free semaphore
  EXPECT_EQ(tavik::collation_pool::create_pool(), 0);                   // already there: unchanged
  EXPECT_EQ(anchor(), header);

  EXPECT_EQ(load(5, U"& a < b"), 0);
  // The second text differs from the first on purpose: strength 3 below shows that the collation
  // of the first load was kept.
  EXPECT_EQ(load(5, U"[level 1]"), 1);  // loaded already: nothing compiled
  EXPECT_EQ(load(-7, U""), 0);
  EXPECT_EQ(load(7, U"[level 1]"), 0);  // shares the bucket of -7
  EXPECT_EQ(load(8, U"& a <"), -10361);
  CompiledCollation* five = lookup(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->strength, 3);
  EXPECT_NE(five->tailoring, nullptr);
  // Ids -7 and 7 sit in one chain, so finding the right contents for each proves that the whole id
  // is compared, not just the bucket.
  EXPECT_EQ(lookup(-7)->tailoring, nullptr);
  EXPECT_EQ(lookup(7)->strength, 1);
  lookup(8, -10361);
  std::int32_t status[2] = {};
  std::int32_t index = 0;
  csplookupindex1_c(status, &index, 5);
  EXPECT_EQ(status[0], 0);
  // The index counts 4-byte words from 1: index 101 would be 400 bytes from the pool base.
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(five), reinterpret_cast<std::uint8_t*>(pool.p() + (index - 1)));

  // Inserting under a present id hands back the pool's collation and drops the caller's.
  CompiledCollation* mine = nullptr;
  const auto rules = nchar(U"& x < y");
  ASSERT_EQ(csploadcollation_c(&mine, rules.data(), 7), 0);
  cspinsert1_c(status, &mine, 5);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(mine, five);
  // Here mine still points at the pool's collation of id 5; the load replaces only the pointer. Id
  // 9 is free, so the insert hands the new collation to the pool, which drops it later.
  ASSERT_EQ(csploadcollation_c(&mine, rules.data(), 7), 0);
  cspinsert1_c(status, &mine, 9);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(lookup(9), mine);
  EXPECT_EQ(csploadcollation_c(&mine, rules.data(), 3), 1);  // "& x" alone does not compile
  EXPECT_EQ(mine, nullptr);

  tavik::collation_pool::drop_pool();
  EXPECT_EQ(anchor(), 0);
  lookup(5, -19040);
  // Equal use also proves that the rejected duplicate and the failed compilations left nothing
  // behind.
  EXPECT_EQ(in_use(), before);
}

TEST_F(CollationPoolTest, MissingPool) {
  EXPECT_EQ(load(1, U""), -19040);
  lookup(1, -19040);
  std::int32_t status[2] = {};
  std::int32_t index = 0;
  csplookupindex1_c(status, &index, 1);
  EXPECT_EQ(status[0], -19040);
  CompiledCollation* c = nullptr;
  cspinsert1_c(status, &c, 1);
  EXPECT_EQ(status[0], -19040);
  std::uint8_t high = 0;
  EXPECT_EQ(csphighchar_c(&high, 1), -19040);
  // With index 0 there is no anchor word to read, so loading must report a missing pool and
  // dropping must simply return.
  tavik::set_sql_pool_system_record(pool.p(), 0);  // no system record either
  EXPECT_EQ(load(1, U""), -19040);
  tavik::collation_pool::drop_pool();
}

TEST_F(CollationPoolTest, ExhaustedSqlPool) {
  tavik::testing::Pool small(6000, 20000);  // a small extension budget
  tavik::set_sql_pool_system_record(small.p(), small.alloc(4 * kSystemWords));
  ASSERT_EQ(llspoolini(small.p()), 0);
  // Loads find their pool through dbdyn2, whereas llspoolini takes it as an argument.
  dbdyn2 = small.p();
  std::u32string rules = U"& a";
  // This makes 3 + 20000 * 4 = 80003 characters, too much for the small pool to compile.
  for (int i = 0; i < 20000; ++i) rules += U" < b";
  EXPECT_EQ(load(1, rules), -11002);
  EXPECT_EQ(load(2, U"& a < b"), 0);  // the semaphore was released
  // Every small record taken: no room for an entry.
  for (const std::int32_t bytes : {64, 16}) {
    // An entry is 4 words, so the pass with 16 bytes ends only when a request of an entry's size
    // fails.
    while (small.alloc(bytes) != 0) {
    }
  }
  EXPECT_EQ(load(3, U""), -11002);
  tavik::testing::Pool full(2000, 4000);
  tavik::set_sql_pool_system_record(full.p(), full.alloc(4 * kSystemWords));
  // Requests of the header's own size, 188 bytes, run until one fails, so the header cannot fit
  // either.
  while (full.alloc(4 * tavik::collation_pool::kHeaderWords) != 0) {
  }
  EXPECT_EQ(llspoolini(full.p()), -11002);
}

TEST_F(CollationPoolTest, InterfaceById) {
  ASSERT_EQ(tavik::collation_pool::create_pool(), 0);
  ASSERT_EQ(load(1, U"[level 1]"), 0);
  ASSERT_EQ(load(2, U"& c < ch"), 0);
  const std::string s = "xxabc";
  const auto* sb = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::string p = "AB";
  const auto* pb = reinterpret_cast<const std::uint8_t*>(p.data());
  // Results are 2 for less, 3 for equal and 4 for greater; errors are negative. Offset 2 and
  // length 2 select "ab".
  EXPECT_EQ(cspcompchar_c(sb, 2, 2, pb, 0, 2, 1), 3);
  EXPECT_EQ(cspcompchar_c(sb, 2, 2, pb, 0, 2, 2), 2);  // lowercase first
  EXPECT_EQ(cspcompchar_c(sb, 0, 1, pb, 0, 1, 2), 4);
  EXPECT_EQ(cspcompchar_c(sb, 0, 1, pb, 0, 1, 3), -10361);
  EXPECT_EQ(cspcompwxchar_c(sb, 2, 2, pb, 0, 2, lookup(1)), 3);

  std::int32_t matched = -1;
  // The search returns a position counted from 1, or 0 for no match, and sets matched to the
  // length found in the subject.
  EXPECT_EQ(cspsmchar_c(sb, 0, 5, pb, 0, 2, &matched, 1), 3);
  EXPECT_EQ(matched, 2);
  EXPECT_EQ(cspsmchar_c(sb, 0, 5, pb, 0, 2, &matched, 2), 0);
  EXPECT_EQ(cspsmchar_c(sb, 0, 0, pb, 0, 2, &matched, 1), 0);
  EXPECT_EQ(cspsmchar_c(sb, 0, 5, pb, 0, 2, &matched, 4), -10361);
  EXPECT_EQ(cspmchar_c(sb, 2, 3, pb, 0, 2, 1), 1);
  EXPECT_EQ(cspmchar_c(sb, 1, 3, pb, 0, 2, 1), 0);
  EXPECT_EQ(cspmchar_c(sb, 1, 3, pb, 0, 0, 1), 0);

  const std::string blanks = "ab  ";
  const auto* bb = reinterpret_cast<const std::uint8_t*>(blanks.data());
  const std::uint8_t blank = ' ';
  const std::uint8_t a = 'A';
  // A negative length skips from the end. The result is the position, from 1, of the first
  // character not skipped: here "b", at 2. Zero means that nothing remains.
  EXPECT_EQ(cspskchar_c(bb, 0, -4, &blank, 1), 2);
  EXPECT_EQ(cspskchar_c(bb, 0, 4, &a, 1), 2);
  EXPECT_EQ(cspskchar_c(bb, 0, 1, &a, 1), 0);
  EXPECT_EQ(cspskchar_c(bb, 0, 0, &a, 1), 0);

  const auto ns = nchar(U"xch\u00E9e\u0301");
  const auto np = nchar(U"e\u0301");
  // Positions count characters, so ch still takes two and é is the fourth. The match is one
  // character long although the pattern has two.
  EXPECT_EQ(cspsmnchar_c(ns.data(), 0, 6, np.data(), 0, 2, &matched, 2), 4);  // ch is one unit
  EXPECT_EQ(matched, 1);
  // Offsets are in bytes and lengths in characters: byte 9 is the fourth character, é.
  EXPECT_EQ(cspmnchar_c(ns.data(), 9, 2, np.data(), 0, 2, 2), 1);
  EXPECT_EQ(cspcompnchar_c(ns.data(), 9, 1, np.data(), 0, 2, 2), 3);
  EXPECT_EQ(cspcompwxnchar_c(ns.data(), 0, 1, np.data(), 0, 1, lookup(2)), 4);
  const auto e = nchar(U"E");
  EXPECT_EQ(cspsknchar_c(ns.data(), 9, 2, e.data(), 1), 0);  // é and e equal at level 1

  std::uint8_t high = 0;
  EXPECT_EQ(csphighchar_c(&high, 1), 0);
  EXPECT_EQ(high, 0xB5);
  tavik::collation_pool::drop_pool();
}

}  // namespace
