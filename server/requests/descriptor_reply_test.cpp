/*
 * Checks the descriptor writers word by word on small hand-built arrays. descriptor() makes a
 * source descriptor and reply_area() a block filled with a marker value, so a test can see both
 * what was written and what was left alone. entry_word() reads an entry back through the layout
 * words of the result itself. The first three tests write into such a block and also try one that
 * is too small, while the last two run adapt_for_protocol directly on a built descriptor.
 */
#include "server/requests/descriptor_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "server/requests/compile_record.h"

namespace tavik::server::requests::descriptor_reply {
namespace {

namespace sd = tavik::statement_descriptor;
namespace cr = compile_reply;

// One parameter entry as descriptor() lays it down. A `byte_length` of 0 stands for an entry
// without data bytes, whose position join must not move.
struct Entry {
  std::int32_t type;
  std::int32_t length;
  std::int32_t byte_position;
  std::int32_t byte_length;
};

// A descriptor in the default shape (class word at 9, entries after the class part) with
// its parameter entries and `data_words` words of data numbered from `data_mark`.
std::vector<std::int32_t> descriptor(std::int32_t statement_class, const std::vector<Entry>& inputs,
                                     std::int32_t data_words, std::int32_t data_mark = 100,
                                     std::int32_t own_position = 0, std::int32_t own_length = 0) {
  const auto entries = static_cast<std::int32_t>(inputs.size());
  const std::int32_t first_entry = sd::header_words + sd::section_header_words;
  // One entry gives a header of 9 + 8 + 9 = 26 words, two give 35; the sizes expected in the tests
  // below rest on this.
  const std::int32_t head = first_entry + sd::entry_words * entries;
  std::vector<std::int32_t> d(static_cast<std::size_t>(head + data_words), 0);
  d[sd::at_size] = head + data_words;
  d[sd::at_names] = head;
  d[sd::at_sections] = 1;
  d[sd::at_first_section] = sd::header_words;
  d[sd::at_section_header_words] = sd::section_header_words;
  d[sd::at_entry_words] = sd::entry_words;
  const std::int32_t ci = sd::header_words;
  d[ci] = statement_class;
  // The output count stays 0 from the initial fill, so all entries are inputs.
  d[ci + sd::at_inputs] = entries;
  d[ci + sd::at_name_offset] = own_position;
  d[ci + sd::at_name_length] = own_length;
  for (std::int32_t k = 0; k < entries; ++k) {
    const std::int32_t e = first_entry + k * sd::entry_words;
    d[e + sd::at_type] = inputs[k].type;
    d[e + sd::at_length] = inputs[k].length;
    d[e + sd::at_label_offset] = inputs[k].byte_position;
    d[e + sd::at_label_length] = inputs[k].byte_length;
  }
  // Consecutive numbers show after a join which descriptor each data word came from and whether
  // the order held.
  for (std::int32_t k = 0; k < data_words; ++k) d[head + k] = data_mark + k;
  return d;
}

std::vector<std::int32_t> reply_area(std::int32_t capacity, std::int32_t block_words = 200) {
  // The -7 marks words nobody has written; the tests look for it past the end of a result and
  // after a refused join.
  std::vector<std::int32_t> r(static_cast<std::size_t>(block_words), -7);
  r[cr::capacity] = capacity;
  return r;
}

std::int32_t entry_word(std::span<const std::int32_t> r, std::int32_t k, std::int32_t word) {
  // For a joined reply this reaches the entries of the first statement only, as the later ones lie
  // behind a class part of their own.
  return r[r[sd::at_first_section] + r[sd::at_section_header_words] + k * r[sd::at_entry_words] + word];
}

TEST(DescriptorReplyTest, DefaultDescriptorNamesClassAndTextRange) {
  auto r = reply_area(40);
  std::int32_t needed = 0;
  ASSERT_EQ(write_default(r, 45, 3, 28, &needed), 0);
  // Word 2 is the client's 40, not a descriptor value. Both leading words are 17 because the
  // header is the whole descriptor and no data follows.
  const std::vector<std::int32_t> expected = {17, 17, 40, 1, 9, 8, 9, 0, 0, 45, 3, 28, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::int32_t>(r.begin(), r.begin() + 17), expected);
  EXPECT_EQ(r[17], -7);

  // Room for 12 words is less than the 17 needed, so only the size word changes, to the capacity.
  auto small = reply_area(12);
  EXPECT_EQ(write_default(small, 45, 0, 1, &needed), code::does_not_fit);
  EXPECT_EQ(needed, 17);
  EXPECT_EQ(small[sd::at_size], 12);
}

TEST(DescriptorReplyTest, SingleDescriptorCopiesWhatFitsAndKeepsTheCapacity) {
  // 26 header words and 5 of data, 31 in all: it fits a capacity of 60 but not one of 20.
  const auto d = descriptor(1, {{2, 4, 0, 4}}, 5);
  std::int32_t needed = 0;
  auto r = reply_area(60);
  ASSERT_EQ(copy_single(r, d, &needed), 0);
  // Compares just the words before the capacity, where the reply must differ from the source.
  EXPECT_EQ(std::vector<std::int32_t>(r.begin(), r.begin() + cr::capacity), std::vector<std::int32_t>(d.begin(), d.begin() + 2));
  EXPECT_EQ(r[cr::capacity], 60);
  EXPECT_EQ(r[d.size() - 1], d.back());

  auto small = reply_area(20);
  EXPECT_EQ(copy_single(small, d, &needed), code::does_not_fit);
  EXPECT_EQ(needed, std::ssize(d));
  EXPECT_EQ(small[sd::at_size], 20);
  // The partial copy of 20 words ran over this word, so it shows that the capacity was put back
  // before the size word was set from it.
  EXPECT_EQ(small[cr::capacity], 20);
  EXPECT_EQ(small[20], -7) << "nothing is written past the capacity";

  // A capacity word larger than the block itself is not believed.
  auto lying = reply_area(1000, 20);
  // The room is cut to the block's 20 words, fewer than the 31 to be copied.
  EXPECT_EQ(copy_single(lying, d, &needed), code::does_not_fit);
}

TEST(DescriptorReplyTest, JoinedDescriptorMovesLaterBytePositionsPastEarlierData) {
  // The two descriptors use different data marks, 100 and 200, and have data bytes of their own
  // besides those of their entries, so both kinds of position are covered.
  const auto first = descriptor(1, {{2, 4, 0, 4}}, 2, 100, 4, 4);
  const auto second = descriptor(2, {{2, 4, 0, 4}, {3, 8, 4, 0}}, 3, 200, 8, 4);
  const std::vector<std::span<const std::int32_t>> both = {first, second};
  std::int32_t needed = 0;

  // Headers of 26 and 35 words, data of 2 and 3: 26 + (35 - 9) + 5 words joined.
  auto r = reply_area(57);
  ASSERT_EQ(join(r, both, &needed), 0);
  EXPECT_EQ(r[sd::at_size], 57);
  EXPECT_EQ(r[sd::at_names], 52);
  EXPECT_EQ(r[cr::capacity], 57);
  EXPECT_EQ(r[sd::at_sections], 2);
  EXPECT_EQ(entry_word(r, 0, sd::at_label_offset), 0) << "the first statement's positions stay";
  // The second statement's class part follows the first header, its first nine words left out.
  const std::int32_t second_class = 26;
  EXPECT_EQ(r[second_class], 2);
  // The first descriptor's two data words take 8 bytes, which are added to the original position
  // 8.
  EXPECT_EQ(r[second_class + sd::at_name_offset], 8 + 8);
  const std::int32_t second_entries = second_class + sd::section_header_words;
  EXPECT_EQ(r[second_entries + sd::at_label_offset], 0 + 8);
  EXPECT_EQ(r[second_entries + sd::entry_words + sd::at_label_offset], 4) << "an entry without data bytes stays";
  EXPECT_EQ(std::vector<std::int32_t>(r.begin() + 52, r.begin() + 57), (std::vector<std::int32_t>{100, 101, 200, 201, 202}));

  // One word less than the joined size, the tightest case that must be refused.
  auto small = reply_area(56);
  EXPECT_EQ(join(small, both, &needed), code::does_not_fit);
  EXPECT_EQ(needed, 57);
  EXPECT_EQ(small[sd::at_size], 56);
  EXPECT_EQ(small[sd::at_names], -7) << "nothing is joined into a reply that cannot hold it";

  auto broken = second;
  // With entries from word 17, the fiftieth would end at 17 + 49 * 9 + 9 = 467, far beyond the
  // 35-word header.
  broken[sd::header_words + sd::at_inputs] = 50;  // entries past the header
  const std::vector<std::span<const std::int32_t>> bad = {first, broken};
  EXPECT_EQ(join(r, bad, &needed), code::bad_descriptor);
}

TEST(DescriptorReplyTest, OlderClientsGetTheTypesOfTheirLevel) {
  struct Case {
    std::int32_t protocol;
    std::int32_t work_class;
    std::vector<std::int32_t> types;
    std::vector<std::int32_t> lengths;
    std::int32_t status;
  };
  // Each type that gets rewritten appears with both signs, and 5 is there as a type that no level
  // changes.
  const std::vector<std::int32_t> sent = {32, -32, 31, -31, 11, -11, 5};
  // The levels sit on the limits themselves: 30 is above the range, 29 is in it but changes
  // nothing, and 24, 20 and 4 each add their own rewrites to those before. The row with class 42
  // expects length 18 even for types that stay, and in place of 19 for type 3.
  const std::vector<Case> cases = {
      {30, 1, sent, {10, 10, 10, 10, 10, 10, 10}, 0},
      {29, 1, sent, {10, 10, 10, 10, 10, 10, 10}, 0},
      {24, 1, {3, -3, 31, -31, 11, -11, 5}, {19, 19, 10, 10, 10, 10, 10}, 0},
      {24, 42, {3, -3, 31, -31, 11, -11, 5}, {18, 18, 18, 18, 18, 18, 18}, 0},
      {20, 1, {3, -3, 2, -2, 11, -11, 5}, {19, 19, 10, 10, 10, 10, 10}, 0},
      {4, 1, {3, -3, 2, -2, 1, -1, 5}, {19, 19, 10, 10, 10, 10, 10}, code::type_not_supported},
  };
  for (const auto& c : cases) {
    std::vector<Entry> entries;
    for (const auto t : sent) entries.push_back({t, 10, 0, 0});
    // Built afresh for each case, since the rewrite happens in place and would carry over.
    auto r = descriptor(1, entries, 0);
    EXPECT_EQ(adapt_for_protocol(r, c.protocol, c.work_class, 0), c.status) << "level " << c.protocol;
    for (std::size_t k = 0; k < sent.size(); ++k) {
      const auto at = static_cast<std::int32_t>(k);
      EXPECT_EQ(entry_word(r, at, sd::at_type), c.types[k]) << "level " << c.protocol << " entry " << k;
      EXPECT_EQ(entry_word(r, at, sd::at_length), c.lengths[k]) << "level " << c.protocol << " entry " << k;
    }
  }
  // An error already in the status is kept.
  auto r = descriptor(1, {{11, 4, 0, 0}}, 0);
  // The entry's type 11 would raise type_not_supported on its own, but only a status of 0 gives
  // way to it.
  EXPECT_EQ(adapt_for_protocol(r, 4, 1, -10101), -10101);
}

TEST(DescriptorReplyTest, StatementDataPositionMovesOncePerReply) {
  struct Case {
    std::int32_t statement_class;
    std::int32_t protocol;
    std::size_t entries;
    bool moved;
  };
  // With no entries the position must still move, and with three it must move once, so the move
  // cannot hang on the entry loop. Level 25 and class 1 each miss one of the two conditions.
  const Case cases[] = {
      {5, 24, 0, true}, {5, 24, 1, true}, {8, 24, 3, true}, {5, 25, 2, false}, {1, 24, 2, false},
  };
  for (const auto& c : cases) {
    auto r = descriptor(c.statement_class, std::vector<Entry>(c.entries, Entry{2, 4, 0, 0}), 1, 100, 12, 30);
    adapt_for_protocol(r, c.protocol, 1, 0);
    const std::int32_t ci = sd::header_words;
    // Read after the call, which leaves the header length as it was. Without entries it is 17, so
    // the position becomes 12 + 68 = 80; with three it is 44, giving 12 + 176 = 188.
    const std::int32_t head = r[sd::at_names];
    EXPECT_EQ(r[ci + sd::at_name_offset], c.moved ? 12 + 4 * head : 12)
        << "class " << c.statement_class << " entries " << c.entries;
    // The length 30 is above the limit of 18, so the cut shows in the moved cases.
    EXPECT_EQ(r[ci + sd::at_name_length], c.moved ? 18 : 30);
  }
}

}  // namespace
}  // namespace tavik::server::requests::descriptor_reply
