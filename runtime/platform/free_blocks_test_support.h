// The double frees that every heap built on FreeBlocks must refuse. Three records a, b
// and c are taken in that order (each from the tail of the free block, so b and c lie
// below a); the frees are applied in order and the last repeats an earlier one.
#pragma once

#include <array>
#include <vector>

namespace tavik::heap_cases {

struct DoubleFree {
  const char* what;
  std::vector<int> frees;  // 0 a, 1 b, 2 c
};

inline const std::array<DoubleFree, 3> kDoubleFrees = {{
    {"alone between records in use", {1, 1}},
    {"absorbed by the free block before it", {2, 2}},
    {"merged with free blocks on both sides", {1, 2, 2}},
}};

}  // namespace tavik::heap_cases
