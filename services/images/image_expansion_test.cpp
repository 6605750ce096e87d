// Tests of the image expansion: the run coding, its cut at m, and the section words.
#include "services/images/image_expansion.h"

#include <vector>

#include <gtest/gtest.h>

#include "services/images/image_layout.h"

namespace tavik::images {
namespace {

// Each case gives the runs, the size m and the words expected. The cut cases leave run words
// unread behind the cut, and m = 0 passes a count of 7 with no words after it, which must not be
// followed.
TEST(ImageExpansion, RunsExpandUntilMWords) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> runs;
    std::size_t m;
    std::vector<std::int32_t> words;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"literal and repeat runs", {2, 5, -6, -3, 9}, 5, {5, -6, 9, 9, 9}},
           {"a count 0 produces nothing", {0, 0, 1, 4, 0, -2, 8}, 3, {4, 8, 8}},
           {"a repeat run past m is cut", {1, 1, -100, 7, 3, 9, 9, 9}, 4, {1, 7, 7, 7}},
           {"a literal run past m is cut", {5, 1, 2, 3, 4, 5}, 2, {1, 2}},
           {"nothing for m = 0", {7}, 0, {}},
           {"the worked example",
            {-12, -1, -3, 0, 1, 3, -17, 0, 8, 1, 1, 0, 12, 7, 14, 0, 0, -3, -1, 1, 65535},
            45,
            [] {
              // The expected words add up to m: 12 + 4 + 17 + 12 = 45.
              std::vector<std::int32_t> w(12, -1);
              w.insert(w.end(), {0, 0, 0, 3});
              w.insert(w.end(), 17, 0);
              w.insert(w.end(), {1, 1, 0, 12, 7, 14, 0, 0, -1, -1, -1, 65535});
              return w;
            }()},
       }) {
    // The fill pattern occurs in no expected result, so a word the expansion leaves unwritten
    // fails the comparison.
    std::vector<std::int32_t> out(k.m, 0x5A5A5A5A);
    expand_storage(k.runs.data(), out);
    EXPECT_EQ(out, k.words) << k.what;
  }
}

TEST(ImageExpansion, SectionWordsAreSignExtendedAndNIsTheStorageOffset) {
  std::vector<std::int16_t> section(sd::words + 3, 0);
  section[sd::storage_offset] = 999;  // whatever the table holds, the loader writes n
  section[sd::words] = -1;
  section[sd::words + 1] = -32768;
  section[sd::words + 2] = 32767;
  const std::int32_t runs[] = {-2, -7};
  // Room for exactly n + m words: 23 of the section and 2 from the single repeat run.
  std::vector<std::int32_t> image(section.size() + 2, 0);
  expand_image(section, runs, image);
  EXPECT_EQ(image[sd::storage_offset], 23);
  EXPECT_EQ(image[sd::words], -1);
  // The ends of the 16-bit range: widening without the sign would give 32768 here and 65535 for
  // the -1 above.
  EXPECT_EQ(image[sd::words + 1], -32768);
  EXPECT_EQ(image[sd::words + 2], 32767);
  EXPECT_EQ(image[23], -7);
  EXPECT_EQ(image[24], -7);
}

}  // namespace
}  // namespace tavik::images
