// Character-class automaton used to scan escape sequences: a 1-based table of 32-bit
// words A[1..] holding the back-step and token-code columns (A[1], A[2]), the start row
// S (A[3]), the class-size list P (A[4]), the class members Q (A[5], as bytes) and the
// 256-byte class map R (A[6]); a state v's entry for class c is A[v + c].
#include <cstring>

#include "runtime/parse/scanner.h"

namespace {

// A[i] of the 1-based table.
std::int32_t at(const std::int32_t* table, std::int32_t i) { return table[i - 1]; }

std::uint8_t* class_map(std::int32_t* table) {
  return reinterpret_cast<std::uint8_t*>(table + (at(table, 6) - 1));
}

}  // namespace

void lricl0_c(std::uint8_t* map, const std::uint8_t* members, std::int32_t offset,
              std::int32_t count, std::int32_t char_class) {
  for (std::int32_t i = 0; i < count; ++i) {
    map[members[offset + i]] = static_cast<std::uint8_t>(char_class);
  }
}

void lricl0(std::uint8_t* map, const std::uint8_t* members, const std::int32_t* offset,
            const std::int32_t* count, const std::int32_t* char_class) {
  lricl0_c(map, members, *offset, *count, *char_class);
}

std::int32_t lrisc1(std::int32_t* table) {
  std::uint8_t* map = class_map(table);
  std::memset(map, 1, 256);
  const auto* members = reinterpret_cast<const std::uint8_t*>(table + (at(table, 5) - 1));
  std::int32_t offset = 0;
  std::int32_t char_class = 2;
  for (std::int32_t p = at(table, 4); at(table, p) != 0; ++p, ++char_class) {
    lricl0_c(map, members, offset, at(table, p), char_class);
    offset += at(table, p);
  }
  map[0] = static_cast<std::uint8_t>(char_class);
  return char_class;
}

void lrsca1(const std::int32_t* table, std::int32_t* cursor, const std::uint8_t* text) {
  const auto* map =
      reinterpret_cast<const std::uint8_t*>(table + (at(table, 6) - 1));
  const std::int32_t start_row = at(table, 3);
  const std::int32_t start = cursor[0];
  std::int32_t state = start_row - 1;
  std::int32_t pos = start;
  for (;;) {
    const std::int32_t entry = at(table, state + map[text[pos]]);
    ++pos;
    if (entry > 0) {
      state = entry;
      continue;
    }
    if (entry == 0) {
      if (pos == start + 1) {
        cursor[1] = 0;
        cursor[0] = start;
      } else {
        cursor[1] = at(table, start_row - 1);
        cursor[0] = pos - 1;
      }
      return;
    }
    const std::int32_t action = -entry;
    cursor[0] = pos - at(table, at(table, 1) + action - 1);
    cursor[1] = at(table, at(table, 2) + action - 1);
    return;
  }
}
