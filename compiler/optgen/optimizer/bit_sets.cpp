// The optimizer's bit sets (bit_sets.h).
#include "compiler/optgen/optimizer/bit_sets.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "compiler/front/workspace/diagnostics.h"
#include "compiler/optgen/optimizer/work_area.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;

namespace {

std::int32_t bitset_capacity(const std::uint8_t* set) { return 8 * static_cast<std::int32_t>(set[0]); }

void bitset_check_member(CompileContext* c, const std::uint8_t* set, std::int32_t member, std::string_view tag) {
  if (member < 0 || member >= bitset_capacity(set)) tavik::compiler::internal_error(*c, tag, opt::err::member_range);
}

void bitset_check_sizes(CompileContext* c, const std::uint8_t* a, const std::uint8_t* b, std::string_view tag) {
  if (a[0] != b[0]) tavik::compiler::internal_error(*c, tag, opt::err::set_sizes);
}

// a := op(a, b) over the member bytes, eight at a time.
template <class Op>
void bitset_combine(std::uint8_t* a, const std::uint8_t* b, Op op) {
  const std::int32_t n = a[0];
  for (std::int32_t i = 0; i < n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    if (n - i >= 8) {
      std::memcpy(&x, a + 1 + i, 8);
      std::memcpy(&y, b + 1 + i, 8);
      x = op(x, y);
      std::memcpy(a + 1 + i, &x, 8);
      continue;
    }
    // The short last word: the bytes past the capacity belong to whatever follows the set.
    const auto count = static_cast<std::size_t>(n - i);
    std::memcpy(&x, a + 1 + i, count);
    std::memcpy(&y, b + 1 + i, count);
    x = op(x, y);
    std::memcpy(a + 1 + i, &x, count);
  }
}

constexpr std::uint8_t bitset_mask(std::int32_t member) { return static_cast<std::uint8_t>(1U << (member % 8)); }

}  // namespace

void qoinse(CompileContext*, std::uint8_t* set, std::int32_t n) {
  set[0] = static_cast<std::uint8_t>(n);
  // Sets are cleared for every candidate path: the capacities in use clear with a few
  // fixed-size stores instead of a general fill.
  switch (set[0]) {
    case opt::sco_set_bytes: std::memset(set + 1, 0, opt::sco_set_bytes); break;
    case opt::member_set_bytes: std::memset(set + 1, 0, opt::member_set_bytes); break;
    case opt::group_set_bytes: std::memset(set + 1, 0, opt::group_set_bytes); break;
    default: std::memset(set + 1, 0, static_cast<std::size_t>(set[0])); break;
  }
}

void qoamse(CompileContext* c, std::uint8_t* set, std::int32_t member) {
  bitset_check_member(c, set, member, "QOP: qoamse");
  set[1 + member / 8] |= bitset_mask(member);
}

void qormse(CompileContext* c, std::uint8_t* set, std::int32_t member) {
  bitset_check_member(c, set, member, "QOP: qormse");
  std::uint8_t& byte = set[1 + member / 8];
  if ((byte & bitset_mask(member)) == 0) tavik::compiler::internal_error(*c, "QOP: qormse", opt::err::not_a_member);
  byte &= static_cast<std::uint8_t>(~bitset_mask(member));
}

void qoasse(CompileContext* c, std::uint8_t* a, const std::uint8_t* b) {
  bitset_check_sizes(c, a, b, "QOP: qoasse");
  bitset_combine(a, b, [](std::uint64_t x, std::uint64_t y) { return x | y; });
}

void qorsse(CompileContext* c, std::uint8_t* a, const std::uint8_t* b) {
  bitset_check_sizes(c, a, b, "QOP: qorsse");
  bitset_combine(a, b, [](std::uint64_t x, std::uint64_t y) { return x & ~y; });
}

void qolase(CompileContext* c, std::uint8_t* a, const std::uint8_t* b) {
  bitset_check_sizes(c, a, b, "QOP: qolase");
  bitset_combine(a, b, [](std::uint64_t x, std::uint64_t y) { return x & y; });
}

std::int32_t qomise(CompileContext* c, const std::uint8_t* set, std::int32_t member) {
  bitset_check_member(c, set, member, "QOP: qomise");
  return (set[1 + member / 8] & bitset_mask(member)) != 0 ? 1 : 0;
}

std::int32_t qosise(CompileContext* c, const std::uint8_t* a, const std::uint8_t* b) {
  bitset_check_sizes(c, a, b, "QOP: qosise");
  const std::int32_t n = a[0];
  for (std::int32_t i = 0; i < n; i += 8) {
    const std::int32_t count = std::min(8, n - i);
    const std::uint64_t wb = opt::bitset_word(b + 1 + i, count);
    if ((opt::bitset_word(a + 1 + i, count) & wb) != wb) return 0;
  }
  return 1;
}

std::int32_t qoemse(CompileContext*, const std::uint8_t* set) {
  // Costing asks this of sets that are mostly empty: whole words are or-ed without a branch
  // each, and only the group sets have a short last word.
  const std::int32_t n = set[0];
  std::uint64_t any = 0;
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) any |= opt::bitset_word(set + 1 + i, 8);
  if (i < n) any |= opt::bitset_word(set + 1 + i, n - i);
  return any == 0 ? 1 : 0;
}

std::int32_t qonmse(CompileContext*, const std::uint8_t* set) {
  const std::int32_t n = set[0];
  std::int32_t members = 0;
  for (std::int32_t i = 0; i < n; i += 8) members += std::popcount(opt::bitset_word(set + 1 + i, std::min(8, n - i)));
  return members;
}

std::int32_t qonise(CompileContext* c, const std::uint8_t* set, std::int32_t m) {
  // The last member itself may be asked for its successor (there is none); one past it is
  // a caller's error.
  if (m < -1 || (m > 0 && m >= bitset_capacity(set))) {
    tavik::compiler::internal_error(*c, "QOP: qonise", opt::err::member_range);
  }
  return opt::bitset_next(set, m + 1);
}
