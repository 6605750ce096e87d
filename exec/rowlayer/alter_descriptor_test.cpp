// Tests of the record-conversion descriptor builders: the entry lists each change of the
// record produces, the refusals of a descriptor without room or with a range no entry
// holds, and the consistency checks that stop the engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "exec/rowlayer/row_support.h"
#include "runtime/platform/fatal.h"
#include "runtime/text/event_log_test_support.h"

namespace tavik::testing {
namespace alter_descriptor_tests {

namespace ad = exec::alter_descriptor;
namespace en = ad::entry;
using Words = std::vector<std::int32_t>;
// An entry as {kind, old offset, length}.
using Entry = std::array<std::int32_t, 3>;
using Entries = std::vector<Entry>;

// Status for a request the descriptor's contents contradict. A descriptor that merely lacks room
// gives 1 instead, so the tests can tell the two refusals apart.
constexpr std::int32_t bad = exec::rowlayer::code::du_inconsistent;
constexpr std::int32_t character = 1;
constexpr std::int32_t varying = 5;
constexpr std::int32_t integer = 7;

// A descriptor of `capacity` words for an old record of key and record lengths `key` and
// `length`, with the words the builders read; unused words hold 77 so that a builder that
// reads or keeps them shows.
struct Descriptor {
  // The vector is exactly as long as the capacity word says. Only three words get real values
  // here, so a test must set the new lengths and the insert offset itself when its builder uses
  // them; otherwise the builder works with 77.
  explicit Descriptor(std::int32_t key, std::int32_t length, std::int32_t capacity = ad::standard_capacity)
      : w(static_cast<std::size_t>(capacity), 77) {
    w[ad::capacity] = capacity;
    w[ad::old_key_length] = key;
    w[ad::old_record_length] = length;
  }
  // Returns the descriptor, so that the new lengths and the insert offset can be set in one
  // chained expression before a builder runs.
  Descriptor& to(std::int32_t key, std::int32_t length) {
    w[ad::new_key_length] = key;
    w[ad::new_record_length] = length;
    return *this;
  }
  Descriptor& at(std::int32_t offset) {
    w[ad::insert_offset] = offset;
    return *this;
  }
  std::int32_t* d() { return w.data(); }
  // The start word counts from list_base, not from word 0. It grows when a key description is put
  // before the entries, so a fixed position would read description words as entries.
  std::int32_t first() const { return ad::list_base + w[ad::list_start]; }
  // The entries through the end entry.
  Entries entries() const {
    // The walk is bounded by the used word as well as by the end entry. A list whose end entry is
    // lost or lies beyond the used words therefore comes back without one and fails the
    // comparison.
    Entries out;
    for (std::int32_t e = first(); e < w[ad::used]; e += en::words) {
      // Only the end entry's kind counts.
      if (w[e + en::kind] == ad::kind::end) {
        out.push_back({ad::kind::end, 0, 0});
        break;
      }
      out.push_back({w[e + en::kind], w[e + en::offset], w[e + en::length]});
    }
    return out;
  }
  // Word k of the entry number i.
  std::int32_t entry_word(std::int32_t i, std::int32_t k) const { return w[first() + i * en::words + k]; }
  Words w;
};

// The end entry as entries() reports it: kind -1, with offset and length forced to 0 whatever the
// descriptor holds there.
constexpr Entry end_entry{-1, 0, 0};

TEST(AlterDescriptorTest, EveryBuilderNeedsRoomForItsReset) {
  const std::int32_t sequence[ad::sequence_words] = {1, 100, 1, 0, 0, 0, 0};
  // The arguments agree with a 12-byte key and a 19-byte record, so that lack of room is the one
  // reason to refuse. Dropping the 7 bytes at 12, for example, leaves 19 - 7 = 12, the new record
  // length the loop sets.
  const std::vector<std::pair<std::string, std::function<void(std::int32_t*, std::int32_t*)>>> builders{
      {"add columns", [](std::int32_t* s, std::int32_t* d) { dualraddcolumn1(s, d); }},
      {"sequence column", [&](std::int32_t* s, std::int32_t* d) { dualraddcolseq1_c(s, d, 7, integer, 10, 0, sequence); }},
      {"convert", [](std::int32_t* s, std::int32_t* d) { dualrconvert1_c(s, d, 12, 7, 0, integer, 10, 0, 11, character, 10, 0); }},
      {"primary key", [](std::int32_t* s, std::int32_t* d) { dualraddpkcon1(s, d); }},
      {"drop primary key", [](std::int32_t* s, std::int32_t* d) { dualrdroppkcon1(s, d); }},
      {"key column", [](std::int32_t* s, std::int32_t* d) {
         // This builder needs a new record that holds the new key and the old bytes behind the old
         // key: 12 + (19 - 12) = 19. The shared length of 12 breaks that rule, and a breach stops
         // the process instead of returning a status.
         d[ad::new_record_length] = 19;
         dualraddpkcolumn1(s, d);
       }},
      {"drop column", [](std::int32_t* s, std::int32_t* d) { dualrdropcolumn1_c(s, d, 12, 7, 0, 0, integer); }},
      {"load graft", [](std::int32_t* s, std::int32_t* d) { dualrloadgraft1(s, d); }},
  };
  for (const auto& [name, build] : builders) {
    // One word less than the reset needs, the largest capacity that must still be refused.
    Descriptor d(12, 19, ad::reset_words - 1);
    d.to(12, 12);
    Words before = d.w;
    // A start value of -5 is neither success nor lack of room, so a builder that returns without
    // setting its status is noticed.
    std::int32_t status = -5;
    build(&status, d.d());
    EXPECT_EQ(status, 1) << name;
    // The key column case changes this word itself before it calls its builder. Taking the word
    // over keeps that change out of the comparison, which asks whether a refused call left the
    // descriptor as it was.
    before[ad::new_record_length] = d.w[ad::new_record_length];
    EXPECT_EQ(d.w, before) << name;
  }
  // A key description that does not fit is refused the same way.
  Descriptor d(12, 19, ad::reset_words + 2);
  std::int32_t status = -5;
  dualraddpkcon1(&status, d.d());
  ASSERT_EQ(status, 0);
  const Words description{1, 1, 1, 4, 3, 0, -10};
  dualrsetpkcoll1(&status, d.d(), description.data());
  EXPECT_EQ(status, 1);
  // The reset's mark for no description, -1, must survive the refusal, since 0 or more would be
  // taken as the position of a description.
  EXPECT_EQ(d.w[ad::key_description], -1);
}

TEST(AlterDescriptorTest, AddedColumnsGoAtTheirOffset) {
  struct Case {
    std::string name;
    std::int32_t offset;
    Entries entries;
  };
  // An old record of 30 bytes that grows by 9.
  const std::vector<Case> cases{
      {"at the end", 30, {{10, 0, 30}, {3, 30, 9}, end_entry}},
      {"at the start", 0, {{3, 0, 9}, {10, 0, 30}, end_entry}},
      {"in the middle", 12, {{10, 0, 12}, {3, 12, 9}, {10, 12, 18}, end_entry}},
  };
  for (const Case& c : cases) {
    Descriptor d(12, 30);
    d.to(12, 39).at(c.offset);
    std::int32_t status = -5;
    dualraddcolumn1(&status, d.d());
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(d.w[ad::operation], ad::op::add_columns) << c.name;
    EXPECT_EQ(d.entries(), c.entries) << c.name;
    // The reset already counts two entries, the copy of the whole record and the end entry. The
    // cases at either end add one entry to the used words and the middle case adds two.
    EXPECT_EQ(d.w[ad::used], ad::reset_words + static_cast<std::int32_t>(c.entries.size() - 2) * en::words) << c.name;
  }
}

TEST(AlterDescriptorTest, ASequenceColumnTakesItsValuesFromTheSequenceWords) {
  const std::int32_t sequence[ad::sequence_words] = {5, 1000, 2, 0, 0, 0, 0};
  Descriptor d(12, 30);
  d.to(12, 37).at(30);
  std::int32_t status = -5;
  dualraddcolseq1_c(&status, d.d(), 7, integer, 10, 0, sequence);
  ASSERT_EQ(status, 0);
  // The 7 new bytes come from an entry of kind 2 instead of the kind 3 of plain added columns. Its
  // old offset is 0, because the value is not taken from the old record.
  EXPECT_EQ(d.entries(), (Entries{{10, 0, 30}, {2, 0, 7}, end_entry}));
  EXPECT_EQ(d.entry_word(1, en::precision), 10);
  EXPECT_EQ(d.entry_word(1, en::scale), 0);
  EXPECT_EQ(Words(d.w.begin() + ad::sequence, d.w.begin() + ad::sequence + ad::sequence_words),
            Words(std::begin(sequence), std::end(sequence)));
  // A record shorter than its key is not a record the reset can describe.
  Descriptor broken(12, 8);
  dualraddcolseq1_c(&status, broken.d(), 7, integer, 10, 0, sequence);
  EXPECT_EQ(status, bad);
}

// Old records of a 12-byte generated key, c1 at 12..23 and c2 CHARACTER VARYING(5) at 23..29
// with its 2-byte length prefix at the end of the record; c1's prefix, when it has one,
// stands before c2's.
TEST(AlterDescriptorTest, AConvertedColumnGetsOrLosesItsLengthPrefix) {
  struct Case {
    std::string name;
    std::int32_t record_length;
    std::int32_t old_type;
    std::int32_t old_size;
    std::int32_t new_type;
    std::int32_t new_size;
    std::int32_t new_length;
    Entries entries;
    std::int32_t produced_by_prefix;  // e+8 of the prefix entry, when there is one
  };
  const std::vector<Case> cases{
      {"CHARACTER(10) to CHARACTER VARYING(10)", 31, character, 10, varying, 10, 11,
       {{10, 0, 12}, {4, 12, 11}, {10, 23, 6}, {5, 0, 0}, {10, 29, 2}, end_entry}, 3},
      {"CHARACTER VARYING(10) back to CHARACTER(10)", 34, varying, 10, character, 10, 11,
       {{10, 0, 12}, {4, 12, 11}, {10, 23, 6}, {10, 32, 2}, end_entry}, 0},
      {"CHARACTER VARYING(9) to CHARACTER VARYING(12)", 33, varying, 9, varying, 12, 13,
       {{10, 0, 12}, {4, 12, 10}, {10, 22, 7}, {5, 29, 2}, {10, 31, 2}, end_entry}, 3},
  };
  for (const Case& c : cases) {
    Descriptor d(12, c.record_length);
    // Entry 1 is the converted column itself, so its length is the column's old length.
    const std::int32_t old_length = c.entries[1][2];
    std::int32_t status = -5;
    dualrconvert1_c(&status, d.d(), 12, old_length, 29, c.old_type, c.old_size, 0, c.new_length, c.new_type,
                    c.new_size, 0);
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_EQ(d.w[ad::operation], ad::op::convert) << c.name;
    EXPECT_EQ(d.entries(), c.entries) << c.name;
    EXPECT_EQ(d.entry_word(1, en::produced), c.new_length) << c.name;
    EXPECT_EQ(d.entry_word(1, en::new_type), c.new_type) << c.name;
    // The prefix moves by as much as the column before it grows or shrinks. In the third case the
    // column goes from 10 to 13 bytes, so a prefix at 29 lands at 29 + 13 - 10 = 32.
    EXPECT_EQ(d.entry_word(1, en::new_prefix_at), 29 + c.new_length - old_length) << c.name;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      if (c.entries[i][0] == ad::kind::new_prefix) {
        EXPECT_EQ(d.entry_word(static_cast<std::int32_t>(i), en::produced), c.produced_by_prefix) << c.name;
      }
    }
  }
  // A prefix that would lie behind every produced byte adds no entry.
  Descriptor d(12, 30);
  std::int32_t status = -5;
  dualrconvert1_c(&status, d.d(), 12, 11, 0, character, 10, 0, 11, varying, 10, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(d.entries(), (Entries{{10, 0, 12}, {4, 12, 11}, {10, 23, 7}, end_entry}));
  // The call passed 0 as the prefix position, and the entry holds 30, the end of the old record.
  // The new prefix length of 3 is still kept in the column's entry, although the list has no
  // prefix entry of its own.
  EXPECT_EQ(d.entry_word(1, en::prefix_at), 30);
  EXPECT_EQ(d.entry_word(1, en::new_prefix), 3);
}

// Old records of a 12-byte generated key, a at 12..16, b at 16..21 (or 16..22), then further
// bytes; the key columns move to the front in the order given.
TEST(AlterDescriptorTest, KeyColumnsMoveToTheFrontInKeyOrder) {
  struct Column {
    std::int32_t offset, length, prefix_at, prefix_length;
  };
  struct Case {
    std::string name;
    std::int32_t record_length;
    std::vector<Column> key;
    Entries entries;
  };
  const std::vector<Case> cases{
      {"adjacent columns in order", 25, {{12, 4, 0, 0}, {16, 6, 0, 0}}, {{7, 12, 10}, {10, 22, 3}, end_entry}},
      {"adjacent columns reversed", 25, {{16, 6, 0, 0}, {12, 4, 0, 0}}, {{7, 16, 6}, {7, 12, 4}, {10, 22, 3}, end_entry}},
      {"varying columns with adjacent prefixes", 25, {{12, 4, 23, 2}, {16, 5, 21, 2}},
       {{7, 12, 9}, {9, 21, 4}, end_entry}},
  };
  for (const Case& c : cases) {
    Descriptor d(12, c.record_length);
    std::int32_t status = -5;
    dualraddpkcon1(&status, d.d());
    ASSERT_EQ(status, 0) << c.name;
    // Before a key column is named, the list already leaves out the 12-byte generated key and
    // copies only what lies behind it.
    EXPECT_EQ(d.entries()[0], (Entry{10, 12, c.record_length - 12})) << c.name;
    for (const Column& k : c.key) {
      // The order of these calls is the key order. The descriptor keeps what earlier calls moved,
      // so the same columns in another order give another list.
      dualrsetpkcolumn1_c(&status, d.d(), k.offset, k.length, k.prefix_at, k.prefix_length);
      ASSERT_EQ(status, 0) << c.name;
    }
    EXPECT_EQ(d.entries(), c.entries) << c.name;
  }
}

// The description goes in at list_base and pushes the existing entries back by its 11 words, so it
// can be set after key columns have been moved. The call gets no length and has to find the end of
// the description from the words themselves.
TEST(AlterDescriptorTest, AKeyDescriptionStandsBeforeTheEntries) {
  const Words description{2, 1, 1, 4, 3, 0, 1, 6, 0, 0, -10};
  Descriptor d(12, 25);
  std::int32_t status = -5;
  dualraddpkcon1(&status, d.d());
  dualrsetpkcolumn1_c(&status, d.d(), 12, 4, 0, 0);
  dualrsetpkcoll1(&status, d.d(), description.data());
  ASSERT_EQ(status, 0);
  // The position counts from list_base like the list start, so 0 means a description right at the
  // base, while -1 means none.
  EXPECT_EQ(d.w[ad::key_description], 0);
  EXPECT_EQ(d.w[ad::list_start], static_cast<std::int32_t>(description.size()));
  EXPECT_EQ(Words(d.w.begin() + ad::list_base, d.w.begin() + ad::list_base + 11), description);
  EXPECT_EQ(d.entries(), (Entries{{7, 12, 4}, {10, 16, 9}, end_entry}));
  // Two things were added to the reset: one entry, because cutting the column out of the copy made
  // two of one, and the 11 words of the description.
  EXPECT_EQ(d.w[ad::used], ad::reset_words + en::words + 11);
  // A second description is refused.
  dualrsetpkcoll1(&status, d.d(), description.data());
  EXPECT_EQ(status, bad);
}

// Both builders put a generated key of 12 bytes first and store an empty description. They differ
// in what they copy: dropping the constraint keeps the old key column as data, all of 0..11, while
// dropping the column keeps only 7..11.
TEST(AlterDescriptorTest, ATableThatLosesItsKeyGetsAGeneratedOne) {
  const Words empty{0, 0, -10};
  struct Case {
    std::string name;
    std::function<void(std::int32_t*, std::int32_t*)> build;
    std::int32_t operation;
    Entries entries;
  };
  // An old record of the key k INTEGER at 0..7 and c at 7..11; the new one 16 bytes.
  const std::vector<Case> cases{
      {"drop the primary key", [](std::int32_t* s, std::int32_t* d) { dualrdroppkcon1(s, d); }, ad::op::drop_primary_key,
       {{1, 0, 12}, {10, 0, 11}, end_entry}},
      {"drop the only key column", [](std::int32_t* s, std::int32_t* d) { dualrdropcolumn1_c(s, d, 0, 7, 0, 0, integer); },
       ad::op::drop_column, {{1, 0, 12}, {10, 7, 4}, end_entry}},
  };
  for (const Case& c : cases) {
    Descriptor d(7, 11);
    // The new lengths must match what the entries produce: 12 + 11 = 23 when the key column stays
    // as data, and 12 + (11 - 7) = 16 when it goes.
    d.to(12, c.operation == ad::op::drop_column ? 16 : 23);
    std::int32_t status = -5;
    c.build(&status, d.d());
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_EQ(d.w[ad::operation], c.operation) << c.name;
    EXPECT_EQ(d.w[ad::key_description], 0) << c.name;
    EXPECT_EQ(Words(d.w.begin() + ad::list_base, d.w.begin() + ad::list_base + 3), empty) << c.name;
    EXPECT_EQ(d.entries(), c.entries) << c.name;
  }
}

// The new length in each case is the old one less the column and its prefix, such as 20 - 6 - 2 =
// 12 for the varying column. A piece of the copy entry that would be empty is left out, so
// dropping the last column leaves one copy. A large object gives the same kind of list but its own
// operation, which dulpoalr0 uses to drop the object's storage before it treats the change as a
// plain column drop.
TEST(AlterDescriptorTest, DroppedColumnsLeaveTheCopyEntries) {
  struct Case {
    std::string name;
    std::int32_t offset, length, prefix_at, prefix_length, type;
    std::int32_t record_length, new_length;
    std::int32_t operation;
    Entries entries;
  };
  const std::vector<Case> cases{
      {"a fixed column in the middle", 12, 7, 0, 0, integer, 30, 23, ad::op::drop_column,
       {{10, 0, 12}, {10, 19, 11}, end_entry}},
      {"the last column", 23, 7, 0, 0, integer, 30, 23, ad::op::drop_column, {{10, 0, 23}, end_entry}},
      {"a varying column and its prefix", 12, 6, 18, 2, varying, 20, 12, ad::op::drop_column, {{10, 0, 12}, end_entry}},
      {"a large object", 12, 18, 0, 0, 32, 30, 12, ad::op::drop_lob_column, {{10, 0, 12}, end_entry}},
  };
  for (const Case& c : cases) {
    Descriptor d(12, c.record_length);
    d.to(12, c.new_length);
    std::int32_t status = -5;
    dualrdropcolumn1_c(&status, d.d(), c.offset, c.length, c.prefix_at, c.prefix_length, c.type);
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_EQ(d.w[ad::operation], c.operation) << c.name;
    EXPECT_EQ(d.w[ad::key_description], -1) << c.name;
    EXPECT_EQ(d.entries(), c.entries) << c.name;
  }
}

// The 12 bytes of the generated key are not copied, and the new column takes their place. Its 7
// bytes and the 18 copied ones make 25. A new record of 28 leaves 3 bytes over, which become an
// added range at 30, the end of the old record.
TEST(AlterDescriptorTest, ANewKeyColumnReplacesTheGeneratedKey) {
  struct Case {
    std::string name;
    std::int32_t new_length;
    Entries entries;
  };
  // Old: a generated key and 18 bytes; the new key column INTEGER takes 7 bytes.
  const std::vector<Case> cases{
      {"the column alone", 25, {{3, 0, 7}, {10, 12, 18}, end_entry}},
      {"with a prefix area behind the record", 28, {{3, 0, 7}, {10, 12, 18}, {3, 30, 3}, end_entry}},
  };
  for (const Case& c : cases) {
    Descriptor d(12, 30);
    d.to(7, c.new_length);
    std::int32_t status = -5;
    dualraddpkcolumn1(&status, d.d());
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_EQ(d.w[ad::operation], ad::op::add_key_column) << c.name;
    EXPECT_EQ(d.entries(), c.entries) << c.name;
  }
  Descriptor graft(12, 30);
  std::int32_t status = -5;
  dualrloadgraft1(&status, graft.d());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(graft.w[ad::operation], ad::op::load_graft);
  // A load graft changes no layout, so its list stays at the copy of the whole record.
  EXPECT_EQ(graft.entries(), (Entries{{10, 0, 30}, end_entry}));
}

// Each step starts from a graft descriptor, one copy entry over 0..30 and the end entry, unless it
// runs another builder first. Ranges are refused when no single copy entry holds all of them: 28 +
// 4 = 32 and 20 + 11 = 31 both pass 30. An added column cannot be dropped from either, since its
// bytes are not in the old record.
TEST(AlterDescriptorTest, RangesNoEntryHoldsAreRefused) {
  struct Case {
    std::string name;
    std::function<std::int32_t(Descriptor&)> step;
  };
  // Runs a primitive with a fresh status and returns it, so that the status of a preparing builder
  // cannot pass for that of the step under test.
  const auto status_of = [](auto&& call) {
    std::int32_t s = -5;
    call(&s);
    return s;
  };
  const std::vector<Case> cases{
      {"locate past the record", [&](Descriptor& d) {
         std::int32_t p = 0;
         return status_of([&](std::int32_t* s) { dualrlocatecolumn0_c(s, d.d(), &p, 28, 4); });
       }},
      {"split past the entry's end", [&](Descriptor& d) {
         std::int32_t p = 0;
         return status_of([&](std::int32_t* s) { dusplitalrent0_c(s, d.d(), &p, ad::list_base, 20, 11); });
       }},
      {"split of the end entry", [&](Descriptor& d) {
         std::int32_t p = 0;
         return status_of(
             [&](std::int32_t* s) { dusplitalrent0_c(s, d.d(), &p, ad::list_base + en::words, 30, 0); });
       }},
      {"drop from an added column", [&](Descriptor& d) {
         d.to(12, 39).at(30);
         status_of([&](std::int32_t* s) { dualraddcolumn1(s, d.d()); });
         return status_of([&](std::int32_t* s) { dualrdropcolumn0_c(s, d.d(), 30, 4); });
       }},
      {"a key column outside a PRIMARY KEY", [&](Descriptor& d) {
         status_of([&](std::int32_t* s) { dualrloadgraft1(s, d.d()); });
         return status_of([&](std::int32_t* s) { dualrsetpkcolumn1_c(s, d.d(), 12, 4, 0, 0); });
       }},
      {"the key end behind an added key column", [&](Descriptor& d) {
         d.to(7, 25);
         status_of([&](std::int32_t* s) { dualraddpkcolumn1(s, d.d()); });
         std::int32_t p = 0;
         return status_of([&](std::int32_t* s) { dualrlocatekeyend0(s, d.d(), &p); });
       }},
      {"a PRIMARY KEY over a record that is all key", [&](Descriptor& d) {
         d.w[ad::old_record_length] = 12;
         return status_of([&](std::int32_t* s) { dualraddpkcon1(s, d.d()); });
       }},
  };
  for (const Case& c : cases) {
    Descriptor d(12, 30);
    status_of([&](std::int32_t* s) { dualrloadgraft1(s, d.d()); });
    EXPECT_EQ(c.step(d), bad) << c.name;
  }
}

// The calls build on each other, as each one works on the list the one before left. They use the
// primitives directly and so reach states the builders avoid, such as an empty copy entry.
TEST(AlterDescriptorTest, PrimitivesFindAndCutEntries) {
  Descriptor d(12, 30);
  std::int32_t s = -5;
  dualrloadgraft1(&s, d.d());
  std::int32_t p = 0;
  // An empty range at the record's end is valid and resolves to the end entry. That is the place
  // where something appended to the record is inserted.
  dualrlocatecolumn0_c(&s, d.d(), &p, 30, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(p, ad::list_base + en::words);  // the end entry
  // Splitting off zero bytes at 12 still makes three entries, and p is set to the middle, empty
  // one. A caller gets a position between the two halves this way.
  dusplitalrent0_c(&s, d.d(), &p, ad::list_base, 12, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(d.entries(), (Entries{{10, 0, 12}, {10, 12, 0}, {10, 12, 18}, end_entry}));
  EXPECT_EQ(p, ad::list_base + en::words);
  // The new entry comes in at p with kind, offset and length 0, and the entries from p on move
  // back. The caller has to fill it in.
  duinsertalrent0_c(&s, d.d(), p);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(d.entries()[1], (Entry{0, 0, 0}));
  dualrlocatevcl0(&s, d.d(), &p);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(d.w[p], -1);
}

// The descriptor checks that stop the engine: the event names the inconsistency.
class AlterDescriptorDeathTest : public LogCapture {};

TEST_F(AlterDescriptorDeathTest, InconsistentLengthsStopTheEngine) {
  struct Case {
    std::string name;
    std::function<void()> build;
    std::string event;
  };
  // The new key length is fixed at 12 here, so the cases vary only the old lengths, the new record
  // length and the dropped range.
  const auto drop = [](std::int32_t key, std::int32_t record, std::int32_t new_record, std::int32_t offset,
                       std::int32_t length) {
    return [=] {
      Descriptor d(key, record);
      d.to(12, new_record);
      std::int32_t s = 0;
      dualrdropcolumn1_c(&s, d.d(), offset, length, 0, 0, integer);
    };
  };
  const auto key_column = [](std::int32_t key, std::int32_t new_key, std::int32_t new_record) {
    return [=] {
      Descriptor d(key, 30);
      d.to(new_key, new_record);
      std::int32_t s = 0;
      dualraddpkcolumn1(&s, d.d());
    };
  };
  // Each case breaks one length rule. A key of 7 and 18 old bytes need 25, not 24. A column at
  // 4..11 crosses a key that ends at 7. Dropping the whole key of 7 bytes must leave 12 + 4 = 16,
  // not 15, and dropping 7 of 30 bytes must leave 23, not 24.
  const std::vector<Case> cases{
      {"new record too short", key_column(12, 7, 24), "Invalid new record length detected in DUALRAddPKColumn1"},
      {"old key not generated", key_column(7, 7, 30), "Invalid key length detected in DUALRAddPKColumn1"},
      {"column across the key's end", drop(7, 11, 8, 4, 7), "Mismatching key length in DUALRDropColumn1"},
      {"key column, wrong length", drop(7, 11, 15, 0, 7), "Mismatching generated record length in DUALRDropColumn1"},
      {"other column, wrong length", drop(12, 30, 24, 12, 7), "Mismatching record length in DUALRDropColumn1"},
      {"ALTER block too large",
       [] {
         // Added columns' default bytes behind a descriptor that nearly fills the block.
         Descriptor d(12, 12, 4000);
         d.to(12, 52);
         // The 40 added bytes take 10 words of defaults, which together with the 3990 used words
         // and the block's own shift exceed the limit. The caller's 4100 words are enough, and the
         // limit is checked before them, so the stop cannot be mistaken for a block that is too
         // small for the caller.
         d.w[ad::used] = 3990;
         d.w[ad::operation] = ad::op::add_columns;
         Words t(64, 0);
         Words session(64, 0);
         Words block(4100, 0);
         std::int32_t words = 4100;
         dulpoalr0(t.data(), session.data(), block.data(), d.d(), &words);
       },
       "Too large alter structure encountered in DULPO1"},
  };
  // In this style the child process runs the test binary again up to the death statement instead
  // of continuing after a bare fork, so it does not depend on threads that exist only in the
  // parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          // The stop's dump hook shows the event log, which the test captures.
          mdrtcp_setup(+[] {
            for (const std::string& line : lines()) std::fprintf(stderr, "%s\n", line.c_str());
          });
          c.build();
        },
        c.event)
        << c.name;
  }
}

}  // namespace alter_descriptor_tests
}  // namespace tavik::testing
