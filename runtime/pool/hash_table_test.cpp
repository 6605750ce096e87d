// Hash tables in a word space: key and wildcard matching, chain order of insert and
// replace, removal of every match, and exhaustion that leaves the table as it was.
#include "runtime/pool/hash_table.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pool/space_test_support.h"

namespace {

using tavik::hash_wildcard;
using tavik::testing::WordSpace;
using Entry = std::vector<std::int32_t>;

// Wraps one table for the tests. The constructor asserts nothing, so a test that needs a valid
// table checks status[0] itself, and the refused ones can be inspected the same way.
struct Table {
  Table(const WordSpace& s, std::int32_t n, std::int32_t length, std::int32_t k1, std::int32_t k2)
      : w(s.w()), length(length) {
    lrhashinit2_c(status, w, &header, n, length, k1, k2);
  }
  std::int32_t insert(Entry e) {
    lrhashinsert2_c(status, w, header, e.data(), 1);
    return status[0];
  }
  std::int32_t replace(Entry e) {
    lrhashreplace2_c(status, w, header, e.data(), 1);
    return status[0];
  }
  std::int32_t remove(Entry e) {
    lrhashremove2_c(status, w, header, e.data(), 1);
    return status[0];
  }
  // The stored entry that matches `key` (padded to the entry length), or {-2}.
  Entry fetch(Entry key) {
    Entry e(1, -77);  // one word in front: the entry sits at offset 2
    e.insert(e.end(), key.begin(), key.end());
    // Short keys are filled up with zeros to L words plus the one in front, since a hit writes a
    // whole entry. In a table with a second key, a key given as {1} would search for second word
    // 0.
    e.resize(static_cast<std::size_t>(length) + 1, 0);
    lrhashfetch2_c(status, w, header, e.data(), 2);
    // The word in front must survive both a hit and a miss, which shows that offset 2 is honoured
    // for writing as well as reading.
    EXPECT_EQ(e[0], -77);
    if (status[0] != 0) return {status[0]};
    return Entry(e.begin() + 1, e.end());
  }
  // Record indexes of the chain of bucket b.
  std::vector<std::int32_t> chain(std::int32_t b) const {
    std::vector<std::int32_t> records;
    // Reads the layout directly: w[header - 1] is the bucket array's index, and bucket b is b
    // words after that array's first word.
    for (std::int32_t r = w[w[header - 1] - 1 + b]; r != 0; r = w[r - 1]) records.push_back(r);
    return records;
  }

  std::int32_t* w;
  std::int32_t length;
  // Neither -1 nor 99 is a value that creation leaves behind, so a test can tell that both were
  // set.
  std::int32_t header = -1;
  std::int32_t status[2] = {99, 99};
};

TEST(HashTable, MatchesOnTheFirstKeyAlone) {
  WordSpace s(4096);
  Table t(s, 7, 3, 0, -1);
  ASSERT_EQ(t.status[0], 0);
  EXPECT_EQ(t.insert({5, 1, 100}), 0);
  EXPECT_EQ(t.insert({5, 2, 200}), 0);
  EXPECT_EQ(t.insert({-5, 3, 300}), 0);  // same bucket: |-5| mod 7
  EXPECT_EQ(t.insert({std::numeric_limits<std::int32_t>::min(), 4, 400}), 0);
  EXPECT_EQ(t.fetch({5, 9}), (Entry{5, 2, 200})) << "the newest of two equal keys";
  EXPECT_EQ(t.fetch({-5}), (Entry{-5, 3, 300}));
  EXPECT_EQ(t.fetch({std::numeric_limits<std::int32_t>::min()}),
            (Entry{std::numeric_limits<std::int32_t>::min(), 4, 400}));
  // 12 mod 7 is 5, so this search walks the chain of 5 and -5 and has to reject each entry by its
  // key.
  EXPECT_EQ(t.fetch({12}), (Entry{-2}));
  // The three are 5, 5 and -5; the most negative key went to bucket 2.
  EXPECT_EQ(t.chain(5).size(), 3U);
}

TEST(HashTable, SecondKeyWithWildcards) {
  WordSpace s(4096);
  Table t(s, 3, 3, 0, 1);
  t.insert({1, hash_wildcard, 10});
  t.insert({1, 5, 20});
  t.insert({4, 5, 40});  // the same bucket as key 1
  // Bucket 1 now runs {4, 5, 40}, {1, 5, 20}, {1, wildcard, 10}. Both entries of key 1 match, and
  // the one inserted later is met first.
  EXPECT_EQ(t.fetch({1, 5}), (Entry{1, 5, 20}));
  EXPECT_EQ(t.fetch({1, 6}), (Entry{1, hash_wildcard, 10})) << "a stored wildcard matches any word";
  EXPECT_EQ(t.fetch({1, hash_wildcard}), (Entry{1, 5, 20})) << "a given wildcard matches the first entry";
  EXPECT_EQ(t.fetch({2, 5}), (Entry{-2}));

  // The given wildcard takes both entries of key 1, which are neighbours in the chain, while key 4
  // in front of them stays.
  EXPECT_EQ(t.remove({1, hash_wildcard}), 0);
  EXPECT_EQ(t.fetch({1, 5}), (Entry{-2})) << "every entry of key 1 went";
  EXPECT_EQ(t.fetch({4, 5}), (Entry{4, 5, 40}));
  EXPECT_EQ(t.chain(1).size(), 1U);
  EXPECT_EQ(t.remove({9, 9}), 0) << "removing nothing is no error";
}

TEST(HashTable, ReplaceAppendsNewKeysAndKeepsLinks) {
  WordSpace s(4096);
  Table t(s, 1, 2, 0, -1);  // one bucket: one chain to inspect
  t.replace({1, 10});
  t.replace({2, 20});
  t.replace({3, 30});
  const std::vector<std::int32_t> chain = t.chain(0);
  ASSERT_EQ(chain.size(), 3U);
  // A record's index used directly on the words gives the entry's first word, here the key.
  EXPECT_EQ(s.w()[chain[0]], 1);
  EXPECT_EQ(s.w()[chain[2]], 3) << "a new key goes to the end";
  t.replace({2, 21});
  EXPECT_EQ(t.chain(0), chain) << "replacing an existing key changes no link";
  EXPECT_EQ(t.fetch({2}), (Entry{2, 21}));
  // Insert does not look for an equal key, so {2, 21} stays in the chain behind the new entry.
  t.insert({2, 22});
  EXPECT_EQ(t.chain(0).size(), 4U);
  EXPECT_EQ(t.fetch({2}), (Entry{2, 22})) << "insert puts the entry in front";
}

TEST(HashTable, DestroyFreesEverything) {
  WordSpace s(4096);
  Table t(s, 5, 4, 2, -1);
  // The key is word 2, so keys 0 to 19 give each of the five buckets a chain of four records to
  // free.
  for (std::int32_t k = 0; k < 20; ++k) t.insert({0, 0, k, k});
  lrhashdestroy2(t.status, s.w(), &t.header);
  EXPECT_EQ(t.status[0], 0);
  EXPECT_EQ(t.header, 0);
  EXPECT_TRUE(s.all_free());
  // The header is 0 by now, so the second call has nothing to free and still reports success.
  lrhashdestroy2(t.status, s.w(), &t.header);
  EXPECT_EQ(t.status[0], 0);
}

TEST(HashTable, ExhaustionLeavesTheTableAsItWas) {
  WordSpace s = WordSpace::without_growth(1024);
  Table too_big(s, 2000, 1, 0, -1);
  EXPECT_EQ(too_big.status[0], -1);
  EXPECT_EQ(too_big.header, 0);
  EXPECT_TRUE(s.all_free()) << "the header went back";
  // In turn: no buckets, a first key position equal to the entry length, and a second key position
  // equal to it.
  for (const auto& [n, length, k1, k2] : {std::array{0, 1, 0, -1}, std::array{1, 2, 2, -1}, std::array{1, 2, 0, 2}}) {
    Table bad(s, n, length, k1, k2);
    EXPECT_EQ(bad.status[0], -1);
    EXPECT_EQ(bad.header, 0);
  }

  Table t(s, 10, 100, 0, -1);
  ASSERT_EQ(t.status[0], 0);
  // Counts the entries that fit and serves as the next key. All 100 words of an entry carry its
  // key, so the comparison below would show damage to any of them.
  std::int32_t stored = 0;
  while (t.insert(Entry(100, stored)) == 0) ++stored;
  ASSERT_GT(stored, 2);
  // Key 999 is not in the table, so replace has to take a new record and fails like the last
  // insert; the fetches after it show that the older entries are intact.
  EXPECT_EQ(t.replace(Entry(100, 999)), -1);
  for (std::int32_t k = 0; k < stored; ++k) EXPECT_EQ(t.fetch({k}), Entry(100, k));
  lrhashdestroy2(t.status, s.w(), &t.header);
  EXPECT_TRUE(s.all_free());
}

}  // namespace
