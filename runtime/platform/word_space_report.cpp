// Leak reports of a word space on standard output (see word_space.h). The texts and the
// 12-character number columns are read by developers' tools: keep them as they are.
#include <cstdio>
#include <string_view>
#include <utility>

#include "runtime/platform/word_space.h"
#include "runtime/platform/word_space_layout.h"

namespace tavik {
namespace {

constexpr std::string_view leak_heading = "TAVIK/DB warning";
constexpr std::string_view leak_intro = "The following indexes / lengths remain allocated in the client dynamic area";
// The trailing blanks are part of the output, and this label ends in more of them than the
// summary's, so the two cannot share one constant.
constexpr std::string_view total_words_label = "The total number of allocated words is:                ";
constexpr std::string_view summary_words_label = "The total number of allocated words is:            ";
constexpr std::string_view summary_blocks_label = "The total number of extents is:                    ";
constexpr std::string_view summary_used_label = "The total number of allocated extents is:          ";

void put_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// One line of numbers, each right-aligned in 12 characters.
void put_numbers(long long a) {
  char line[24];  // a long long takes up to 20 characters
  std::snprintf(line, sizeof line, "%12lld", a);
  put_line(line);
}

// The widths are minimums with no separator between the columns, so a value of 12 or more
// characters runs into its neighbour. Two values of 20 characters and the terminator need 41
// bytes.
void put_numbers(long long a, long long b) {
  char line[48];
  std::snprintf(line, sizeof line, "%12lld%12lld", a, b);
  put_line(line);
}

}  // namespace
}  // namespace tavik

// Walks every area's blocks and lists those in use, recognised by a negative size, as record index
// and length in words. A nonzero record limits the list to that index and drops the total.
TAVIK_API void lrleak1_c(std::int32_t record, std::int32_t* base) {
  using namespace tavik;
  long long total = 0;
  bool found = false;
  word_space::for_each_block(base, [&](std::int32_t h) {
    const std::int32_t s = base[h];
    if (s >= 0) return;
    const std::int32_t r = h + word_space::block_overhead;
    if (record != 0 && record != r) return;
    // The heading waits for the first match, so a space with nothing to report prints nothing.
    if (!found) {
      put_line(leak_heading);
      put_line(leak_intro);
      found = true;
    }
    // Widened before the sign change, because negating the lowest 32-bit value would overflow.
    put_numbers(r, -static_cast<long long>(s));
    total -= s;
  });
  if (record == 0 && total > 0) {
    put_line("");
    put_line(total_words_label);
    put_numbers(total);
  }
  std::fflush(stdout);
}

TAVIK_API void lrleak1(const std::int32_t* record, std::int32_t* base) { lrleak1_c(*record, base); }

// Counts free blocks and blocks in use alike, but adds up words only for those in use, without
// their two words of overhead. Unlike the leak list, it prints its three figures even when they
// are zero.
TAVIK_API void lrleaksummary1(std::int32_t* base) {
  using namespace tavik;
  long long words = 0;
  long long blocks = 0;
  long long used = 0;
  word_space::for_each_block(base, [&](std::int32_t h) {
    ++blocks;
    if (base[h] < 0) {
      ++used;
      words -= base[h];
    }
  });
  for (auto [label, value] : {std::pair{summary_words_label, words}, std::pair{summary_blocks_label, blocks},
                              std::pair{summary_used_label, used}}) {
    put_line("");
    put_line(label);
    put_numbers(value);
  }
  std::fflush(stdout);
}
