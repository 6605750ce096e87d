// Statement descriptors: the conversion of name descriptors, section and entry lookup,
// parameter modes and flags, labels, storage sizes and the row of output values; and
// descriptors whose counts or offsets reach beyond their size. Each descriptor sits in a
// space of exactly its own words, so that a read beyond it is caught.
#include "types/cast/statement_descriptor.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::int32_t>;

// Source of one nine-word entry: type, length and scale go to words 0 to 2, the label becomes an
// offset and a length in words 3 and 4, and flags go to word 8.
struct Entry {
  std::int32_t type = 1, length = 1, scale = 0;
  std::string label;
  std::int32_t flags = 0;
};
Entry typed(std::int32_t type, std::int32_t length) { return {type, length, 0, "", 0}; }
Entry labelled(std::string label) { return {1, 1, 0, std::move(label), 0}; }
Entry flagged(std::int32_t flags) { return {1, 1, 0, "", flags}; }

struct SectionLayout {
  std::vector<Entry> outputs, inputs;
};

// Pads the text with blanks to whole words and appends its raw bytes: 5 characters become 8, hence
// two words, while an empty text adds none.
void append_text(Words& w, std::string text) {
  text.resize((text.size() + 3) / 4 * 4, ' ');
  const std::size_t at = w.size();
  w.resize(at + text.size() / 4);
  std::memcpy(w.data() + at, text.data(), text.size());
}

// A descriptor of the given sections, its labels back to back in the name area.
Words lay_out(const std::vector<SectionLayout>& sections) {
  // Words 0 to 2 are placeholders: the two sizes and the start of the name area are known once the
  // sections and names are laid out.
  Words w = {0, 0, 0, static_cast<std::int32_t>(sections.size()), 9, 8, 9, 0, 0};
  std::string names;
  for (const SectionLayout& s : sections) {
    w.insert(w.end(), {77, 0, 5, static_cast<std::int32_t>(s.outputs.size()),
                       static_cast<std::int32_t>(s.inputs.size()), 0, 0, 0});
    // Outputs go before inputs, so input n of a section lies behind its whole output list.
    for (const auto* list : {&s.outputs, &s.inputs}) {
      for (const Entry& e : *list) {
        // The label's offset is the length of the names gathered so far, so the entry must be
        // written before its own label is appended. Offsets count bytes from the start of the name
        // area.
        w.insert(w.end(), {e.type, e.length, e.scale, static_cast<std::int32_t>(names.size()),
                           static_cast<std::int32_t>(e.label.size()), 0, 0, 0, e.flags});
        names += e.label;
      }
    }
  }
  // Taken before the names are appended, so that it marks the word after the last entry. One
  // section with an output, an input and the label "A" gives 9 + 8 + 18 = 35 here and a size of 36
  // below.
  w[1] = static_cast<std::int32_t>(w.size());
  append_text(w, names);
  w[0] = w[2] = static_cast<std::int32_t>(w.size());
  return w;
}

// A space holding the words at word index 3 (two words in front).
struct Space {
  // The parentheses matter: they make two words of -7, where braces would make the words 2 and -7.
  explicit Space(const Words& descriptor) : words(2, -7) {
    words.insert(words.end(), descriptor.begin(), descriptor.end());
  }
  // Points at the filler in front, not at the descriptor: the calls take this base together with a
  // 1-based index, so index 3 means words[2].
  const std::int32_t* w() const { return words.data(); }
  std::int32_t at(std::int32_t index, int k) const { return words[index - 1 + k]; }
  static constexpr std::int32_t index = 3;
  Words words;
};

// Fetches a label at offset 1 of a buffer of dots and returns what precedes the first dot left
// untouched. Labels with a dot of their own would come back short, and room must stay below 16.
std::string label(const Space& s, std::int32_t entry, std::int32_t room, std::int32_t* length) {
  std::string text(16, '.');
  lrsndentlabel2_c(1, reinterpret_cast<std::uint8_t*>(text.data()), room, length, s.w(), entry, Space::index);
  return text.substr(1, text.find('.', 1) - 1);
}

TEST(StatementDescriptor, ConvertsANameDescriptor) {
  // Two outputs and one input; the names ID, NAME, P1 and the statement's name CUR1.
  Words nmd = {25, 22, 0, 2, 1, 4 * 22 + 8, 4};
  // Five words per entry: type, length, scale, name offset and name length. 7 + 3 * 5 = 22 is
  // where the names begin, and their 12 characters bring the size to 25.
  nmd.insert(nmd.end(), {-1, 10, 0, 0, 2, 2, 5, 2, 2, 4, 11, 8, 0, 6, 2});
  append_text(nmd, "IDNAMEP1CUR1");
  Space s(nmd);
  // 9 header words, 8 for the section, 3 * 9 for the entries and 3 for the names make 47.
  ASSERT_EQ(lrnmdtosndsize2_c(s.w(), Space::index), 47);

  Words converted(2 + 47, 0);
  converted.insert(converted.begin(), s.words.begin(), s.words.end());
  // The source space has 27 words, so the target is index 30, leaving two zero words between
  // source and target.
  const std::int32_t target = static_cast<std::int32_t>(s.words.size()) + 3;
  lrnmdtosnd2_c(converted.data(), Space::index, target, 4, 99);
  const Space d(Words(converted.begin() + target - 1, converted.end()));

  // The name area moves from word 22 to word 44, so the byte offset of the statement's name grows
  // from 96 to 184. The arguments 4 and 99 arrive in words 0 and 2 of the section.
  const Words header = {47, 44, 47, 1, 9, 8, 9, 0, 0, 4, 0, 99, 2, 1, 4 * 44 + 8, 4, 0};
  EXPECT_EQ(Words(d.words.begin() + 2, d.words.begin() + 2 + 17), header);
  const Words entry = {2, 5, 2, 2, 4, 0, 0, 0, 0};
  // The second output begins at word 9 + 8 + 9 = 26. Its name offset stays 2, being relative to
  // the name area.
  EXPECT_EQ(Words(d.words.begin() + 2 + 26, d.words.begin() + 2 + 35), entry);

  std::int32_t length = 0, section = 0, e = 0;
  lrsndsndstmnth2_c(&section, d.w(), Space::index, 1);
  EXPECT_EQ(section, Space::index + 9);
  lrsndsndentnth2_c(&e, d.w(), Space::index, section, 2);
  EXPECT_EQ(label(d, e, 10, &length), "NAME");
  lrsndsndentinth2_c(&e, d.w(), Space::index, section, 1);
  EXPECT_EQ(label(d, e, 10, &length), "P1");
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(d.w() + 2) + 4 * 44 + 8, "CUR1", 4), 0);
}

TEST(StatementDescriptor, ConvertsAnEmptyNameDescriptor) {
  Words nmd = {8, 7, 0, 0, 0, 28, 4};
  append_text(nmd, "ABCD");
  const Space s(nmd);
  ASSERT_EQ(lrnmdtosndsize2_c(s.w(), Space::index), 18);
  // Filling the target with -1 shows up a word the conversion fails to write, including those
  // expected to be 0.
  Words t(18, -1);
  Words both = s.words;
  both.insert(both.end(), t.begin(), t.end());
  const std::int32_t target = static_cast<std::int32_t>(s.words.size()) + 1;
  lrnmdtosnd2(both.data(), &Space::index, &target, &nmd[1], &nmd[2]);
  // 9 + 8 + 1 = 18 words. The name moves from word 7 to word 17, ten words on, which adds 40 to
  // its byte offset of 28.
  const Words expected = {18, 17, 18, 1, 9, 8, 9, 0, 0, 7, 0, 0, 0, 0, 28 + 40, 4, 0, nmd[7]};
  EXPECT_EQ(Words(both.begin() + target - 1, both.end()), expected);
}

TEST(StatementDescriptor, RefusesMalformedNameDescriptors) {
  const Words cases[] = {
      {20, 10, 0, 1, 1, 0, 0, 0, 0, 0},  // two entries do not fit before the name area
      {20, 7, 0, -1, 1, 0, 0},           // a negative count
      {8, 9, 0, 0, 0, 0, 0, 0},          // the name area begins beyond the size
  };
  for (const Words& nmd : cases) {
    Space s(nmd);
    EXPECT_EQ(lrnmdtosndsize2_c(s.w(), Space::index), 0);
    // Room for a target right behind the source; the conversion must leave its first and last word
    // at -3.
    s.words.resize(s.words.size() + 40, -3);
    lrnmdtosnd2_c(s.words.data(), Space::index, static_cast<std::int32_t>(nmd.size()) + 3, 1, 1);
    EXPECT_EQ(s.words.back(), -3);
    EXPECT_EQ(s.words[nmd.size() + 2], -3);
  }
}

TEST(StatementDescriptor, FindsSectionsAndEntries) {
  const Space s(lay_out({SectionLayout{{Entry{}}, {}}, SectionLayout{{Entry{}, Entry{}}, {Entry{}}}}));
  // The first section takes 8 words and one entry of 9, so the second begins 17 words later.
  // Results are indexes from the same base as Space::index, not offsets within the descriptor.
  const std::int32_t first = Space::index + 9, second = first + 8 + 9;
  struct Case {
    std::int32_t n, section;
  } sections[] = {{1, first}, {2, second}, {0, 0}, {3, 0}, {-1, 0}};
  for (const Case& c : sections) {
    std::int32_t found = -1;
    lrsndsndstmnth2_c(&found, s.w(), Space::index, c.n);
    EXPECT_EQ(found, c.section) << c.n;
  }
  // The variable is both input and output: it holds the current section and is replaced by the
  // following one, or by 0 after the last.
  std::int32_t next = first;
  lrsndsndstmnext2(&next, s.w(), &Space::index);
  EXPECT_EQ(next, second);
  lrsndsndstmnext2_c(&next, s.w(), Space::index);
  EXPECT_EQ(next, 0);
  next = first + 1;  // no section begins there
  lrsndsndstmnext2_c(&next, s.w(), Space::index);
  EXPECT_EQ(next, 0);

  // Inputs are numbered from 1 on their own: input 1 lies behind the 8 section words and two
  // outputs, at second + 8 + 18.
  struct EntryCase {
    bool input;
    std::int32_t n, entry;
  } entries[] = {{false, 1, second + 8},
                 {false, 2, second + 17},
                 {false, 0, 0},
                 {false, 3, 0},
                 {true, 1, second + 8 + 18},
                 {true, 2, 0},
                 {true, 0, 0},
                 {true, -1, 0}};
  for (const EntryCase& c : entries) {
    std::int32_t e = -1;
    if (c.input) {
      lrsndsndentinth2_c(&e, s.w(), Space::index, second, c.n);
    } else {
      lrsndsndentnth2_c(&e, s.w(), Space::index, second, c.n);
    }
    EXPECT_EQ(e, c.entry) << (c.input ? "input " : "output ") << c.n;
  }
}

TEST(StatementDescriptor, ParameterModesAndFlags) {
  // Inputs: no mode, in, out, in-out, and in-out with the tens and units digits set.
  SectionLayout inputs_only{{}, {flagged(0), flagged(100), flagged(200), flagged(300), flagged(311)}};
  const Space s(lay_out({inputs_only}));
  const std::int32_t section = Space::index + 9;
  // The results fit flags 100, 300 and 311 for kind 1, 200, 300 and 311 for kind 2, and 300 and
  // 311 for kind 3. The input without a mode is not counted, although it answers 1 to the five
  // questions below.
  EXPECT_EQ(lrsndcountparm2_c(s.w(), Space::index, section, 1), 3);
  EXPECT_EQ(lrsndcountparm2_c(s.w(), Space::index, section, 2), 3);
  EXPECT_EQ(lrsndcountparm2_c(s.w(), Space::index, section, 3), 2);

  // Answers of lrsndparmmode2_c to the questions 1..5 by mode none, in, out, in-out.
  const std::int32_t answers[4][5] = {{1, 1, 1, 1, 1}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {1, 1, 0, 0, 1}};
  for (std::int32_t mode = 0; mode < 4; ++mode) {
    std::int32_t entry = 0;
    lrsndsndentinth2_c(&entry, s.w(), Space::index, section, mode + 1);
    EXPECT_EQ(lrsndgetparmm2_c(s.w(), entry), 100 * mode);
    for (std::int32_t q = 1; q <= 5; ++q) {
      EXPECT_EQ(lrsndparmmode2_c(s.w(), entry, q), answers[mode][q - 1])
          << "mode " << mode << " question " << q;
    }
  }

  std::int32_t entry = 0, updatable = -1, unnamed = -1;
  // Inputs 4 and 5 have flags 300 and 311, the same mode, so the differing answers come from the
  // lower two digits.
  for (std::int32_t n : {4, 5}) {
    lrsndsndentinth2_c(&entry, s.w(), Space::index, section, n);
    lrsndentupdatable2_c(&updatable, s.w(), entry);
    lrsndentunnamed2_c(&unnamed, s.w(), entry);
    EXPECT_EQ(updatable, n == 5 ? 1 : 0);
    EXPECT_EQ(unnamed, n == 5 ? 1 : 0);
  }
}

TEST(StatementDescriptor, LabelsAreCutToTheRoom) {
  const Space s(lay_out({SectionLayout{{labelled("AMOUNT"), labelled("")}, {}}}));
  const std::int32_t first = Space::index + 9 + 8;
  std::int32_t length = 0;
  EXPECT_EQ(label(s, first, 10, &length), "AMOUNT");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(label(s, first, 3, &length), "AMO");
  // The length reported is that of the whole label, not of the part copied, so a caller can tell
  // that it was cut.
  EXPECT_EQ(length, 6);
  EXPECT_EQ(label(s, first, -1, &length), "");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(label(s, first + 9, 10, &length), "");
  EXPECT_EQ(length, 0);
}

TEST(StatementDescriptor, StorageSizesByHostType) {
  struct Case {
    // The sign of the type does not change the size: 1 and -1 both give 4 for length 3. Unknown
    // types and a negative length give 0, as does type 39 at the largest length, where a computed
    // size would overflow.
    std::int32_t code, length, scale, size;
  } cases[] = {
      {1, 3, 0, 4},    {-1, 3, 0, 4},           {34, 8, 0, 9},          {5, 10, 0, 13}, {11, 10, 0, 14},
      {35, 9, 0, 12},  {39, 2, 0, 7},           {40, 10, 0, 34},        {2, 5, 2, 4},   {12, 8, 0, 6},
      {33, 19, 0, 11}, {37, 2147483646, 0, 19}, {41, 0, 1, 23},         {36, 5, 0, 0},  {0, 5, 0, 0},
      {42, 5, 0, 0},   {1, -1, 0, 0},           {39, 2147483647, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lrsndtypestoragesize1_c(c.code, c.length, c.scale), c.size) << c.code << " " << c.length;
  }
  EXPECT_EQ(lrsndvarcharstoragesize1_c(10), 3);
  // The same type and length as the 40, 10 case above, now negative and read from an entry.
  const Space s(lay_out({SectionLayout{{typed(-40, 10)}, {}}}));
  std::int32_t size = 0;
  lrsndentstoragesize2_c(&size, s.w(), Space::index + 17);
  EXPECT_EQ(size, 34);
}

TEST(StatementDescriptor, RowOfOutputValues) {
  // An invalid type spoils the whole row: even the valid value before it gets offset -1. In the
  // three-value case the last value, of length 0, still takes the row from 8 to 12, a multiple of
  // 4.
  struct Case {
    const char* what;
    std::vector<Entry> outputs;
    std::int32_t row;
    std::vector<std::int32_t> offsets;
  } cases[] = {
      {"two values", {typed(1, 3), typed(2, 5)}, 8, {0, 4}},
      {"three values", {typed(1, 3), typed(2, 5), typed(1, 0)}, 12, {0, 4, 8}},
      {"an invalid type", {typed(1, 3), typed(36, 1)}, -1, {-1, -1}},
      {"no values", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The extra input must not count: the row without outputs stays 0, and the position after the
    // last output, tried below, must give -1 instead of reaching the input.
    const Space s(lay_out({SectionLayout{c.outputs, {Entry{}}}}));
    const std::int32_t section = Space::index + 9;
    std::int32_t row = 0;
    lrsndentrowsize2_c(&row, s.w(), Space::index, section);
    EXPECT_EQ(row, c.row);
    for (std::size_t n = 1; n <= c.offsets.size() + 1; ++n) {
      std::int32_t offset = 0;
      lrsndentoutputoffset2_c(&offset, s.w(), Space::index, section, static_cast<std::int32_t>(n));
      EXPECT_EQ(offset, n <= c.offsets.size() ? c.offsets[n - 1] : -1) << n;
    }
  }
}

// Counts and offsets that reach beyond the descriptor: nothing is found, nothing is read.
TEST(StatementDescriptor, RejectsCountsAndOffsetsBeyondItsSize) {
  struct Case {
    const char* what;
    int word;  // descriptor word to spoil
    std::int32_t value;
  } cases[] = {
      {"too many outputs", 9 + 3, 1000},
      {"a negative input count", 9 + 4, -1},
      {"a first section beyond the size", 4, 500},
      {"a size below the header", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 36 words when intact: 9 + 8 + 2 * 9 + 1. A count of 1000 outputs would need over 9000.
    Words w = lay_out({SectionLayout{{labelled("A")}, {Entry{}}}});
    w[c.word] = c.value;
    const Space s(w);
    std::int32_t section = -1, entry = -1, row = 0;
    lrsndsndstmnth2_c(&section, s.w(), Space::index, 1);
    EXPECT_EQ(section, 0);
    // Where the section lies in the intact layout. Passing it directly shows that the entry, count
    // and row calls check the descriptor themselves, without relying on the failed section lookup.
    const std::int32_t named = Space::index + 9;
    lrsndsndentnth2_c(&entry, s.w(), Space::index, named, 1);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(lrsndcountparm2_c(s.w(), Space::index, named, 1), -1);
    lrsndentrowsize2_c(&row, s.w(), Space::index, named);
    EXPECT_EQ(row, -1);
  }

  struct LabelCase {
    const char* what;
    std::int32_t offset, length;
  } labels[] = {{"a label past the end", 3, 2}, {"a negative offset", -1, 1}, {"a negative length", 0, -1}};
  for (const LabelCase& c : labels) {
    SCOPED_TRACE(c.what);
    Words w = lay_out({SectionLayout{{labelled("ABCD")}, {}}});
    // The entry starts at word 9 + 8 = 17, with its label offset and length in words 3 and 4. The
    // name area has 4 bytes, so offset 3 with length 2 ends one byte past it.
    w[17 + 3] = c.offset;
    w[17 + 4] = c.length;
    const Space s(w);
    std::int32_t length = 0;
    EXPECT_EQ(label(s, Space::index + 17, 10, &length), "");
    // A length of -1 sets a refused label apart from an empty one, which reports 0.
    EXPECT_EQ(length, -1);
  }
}

}  // namespace
