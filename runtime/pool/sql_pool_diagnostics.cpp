// Diagnostics of the process's SQL pool (see sql_pool.h): the report of blocks still in
// use and the consistency check of boundary tags and free lists, both to the event log.
//
// The check compares each free block's list neighbours with their links back to it: the
// list is kept in insertion order, not in address order, so neighbours on the list are
// not neighbours in memory. Links are followed only to blocks known to be free.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_layout.h"
#include "runtime/text/event_log.h"
#include "runtime/text/number_field.h"

namespace tavik {
namespace {

using namespace sql_pool;

constexpr std::int32_t number_width = 12;

void log_line(std::string_view text) { dgwol1_c(text.data(), static_cast<std::int32_t>(text.size())); }

// Writes the number right-aligned into 12 characters at `at`.
void put_number(char* line, std::int32_t value) {
  std::int32_t status = 0;
  mdrcci_c(reinterpret_cast<std::uint8_t*>(line), 0, number_width, value, &status);
  if (status != 0) {
    dgass1_c(0, leak_conversion_failed.data(), static_cast<std::int32_t>(leak_conversion_failed.size()));
  }
}

// A warning event of alternating text pieces and integers, ended by a line break.
void warn(std::initializer_list<std::string_view> texts, std::initializer_list<std::int32_t> integers) {
  std::string text;
  std::vector<std::int32_t> pieces;
  auto integer = integers.begin();
  for (std::string_view t : texts) {
    text += t;
    pieces.push_back(static_cast<std::int32_t>(t.size()));
    if (integer != integers.end()) {
      pieces.push_back(-1);
      ++integer;
    }
  }
  pieces.push_back(0);
  dgevl1_c(0, event_warning, text.data(), std::data(integers), pieces.data(), static_cast<std::int32_t>(pieces.size()));
}

// Walks the areas of class c: back tags and block extents; returns the free blocks found.
std::vector<std::int32_t> check_blocks(const std::int32_t* p, std::int32_t c) {
  const std::int32_t d = descriptor(c);
  std::vector<std::int32_t> free_blocks;
  for (std::int32_t e = p[d + d_first_area]; e != 0; e = p[e - 1]) {
    const std::int32_t size = p[e];
    const std::int32_t end = e + size - end_sentinel_back;
    std::int32_t prev = e + start_sentinel;
    std::int32_t h = first_block(p, d, e);
    for (; h < end; h += std::abs(p[h]) + block_overhead) {
      if (p[h - 1] != prev) warn({check_word, check_previous}, {h, prev});
      const std::int32_t s = std::abs(p[h]);
      if (s >= size || h + s + block_overhead > end) {
        warn({check_dsa, check_outside, check_of_size}, {h, e, size});
        break;
      }
      if (p[h] > 0) free_blocks.push_back(h);
      prev = h;
    }
    if (h == end && p[end - 1] != prev) warn({check_word, check_previous}, {end, prev});
  }
  return free_blocks;
}

// Each member of class c's free list (its free blocks and the anchor) must be linked
// back by the neighbours its own links name.
void check_links(const std::int32_t* p, std::int32_t c, std::vector<std::int32_t> members) {
  members.push_back(p[descriptor(c) + d_first_area] + start_sentinel);
  std::vector<std::int32_t> known = members;
  std::sort(known.begin(), known.end());
  auto is_member = [&](std::int32_t x) { return std::binary_search(known.begin(), known.end(), x); };
  for (std::int32_t h : members) {
    const std::int32_t next = p[h + 3];
    const std::int32_t prev = p[h + 4];
    if (!is_member(next)) {
      warn({check_word, check_next_free}, {h + 4, next});
    } else if (p[next + 4] != h) {
      warn({check_word, check_previous_free}, {next + 5, h});
    }
    if (!is_member(prev)) {
      warn({check_word, check_previous_free}, {h + 5, prev});
    } else if (p[prev + 3] != h) {
      warn({check_word, check_next_free}, {prev + 4, h});
    }
  }
}

}  // namespace
}  // namespace tavik

TAVIK_API void dgleak1_c(std::int32_t record) {
  using namespace tavik;
  using namespace tavik::sql_pool;
  const std::int32_t* p = dbdyn2;
  if (p == nullptr) return;
  bool any = false;
  bool reported = false;
  std::int32_t offset = record_offset;
  std::int32_t total = 0;
  for (std::int32_t c = 1; c <= class_count; ++c) {
    for_each_block(p, c, [&](std::int32_t h) {
      if (p[h] >= 0) return;
      if (!any) {
        any = true;
        if (std::memcmp(p + h + 2, sub_allocator_tag.data(), sub_allocator_tag.size()) == 0) offset = tagged_offset;
      }
      if (record != 0 && record != h + offset) return;
      if (!reported) {
        dgevl2_c(0, event_warning, leak_intro.data(), nullptr, static_cast<std::int32_t>(leak_intro.size()));
        reported = true;
      }
      char line[2 * number_width];
      put_number(line, h + offset);
      put_number(line + number_width, -p[h]);
      log_line({line, sizeof line});
      total -= p[h];
    });
  }
  if (record == 0 && any) {
    char line[number_width];
    put_number(line, total);
    log_line("");
    log_line(leak_total_label);
    log_line({line, sizeof line});
  }
}

TAVIK_API void dgwcheck1() {
  using namespace tavik;
  const std::int32_t* p = dbdyn2;
  if (p == nullptr) return;
  for (std::int32_t c = 1; c <= sql_pool::class_count; ++c) check_links(p, c, check_blocks(p, c));
}
