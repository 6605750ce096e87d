// The tables unigen derives from the UCD, in the layout of types/unicode/unicode_tables.h,
// and the C++ source that defines them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "buildtools/unigen/ucd.h"

namespace unigen {

// A three-level trie over [0, limit): leaf[mid[top[c >> 10] + ((c >> 4) & 63)] + (c & 15)].
struct Trie {
  std::vector<std::uint16_t> top;
  std::vector<std::uint16_t> mid;
  std::vector<std::uint32_t> leaf;
};

// Packs one value per code point of [0, values.size()); the size is a multiple of 1,024.
Trie pack_trie(const std::vector<std::uint32_t>& values);

struct Tables {
  std::vector<std::uint32_t> property_words;  // [0] is 0
  Trie properties;                            // leaf: index into property_words
  Trie decompositions;                        // leaf: the encoded decomposition
  Trie composition_index;                     // leaf: row and column of the code point
  std::vector<std::uint16_t> composition_base;
  std::vector<std::uint16_t> composition_owner;
  std::vector<std::uint16_t> composition_value;
  std::vector<std::uint32_t> special_codes;
  std::vector<std::array<std::uint32_t, 3>> special_upper;
};

// Derives the tables and checks every assumption the lookups and the normalizer make of
// the data; throws InputError when one does not hold.
Tables derive_tables(const Ucd& ucd);

// The C++ source defining the tables; `notice` is the data licence, quoted in its header.
std::string emit_tables(const Tables& tables, const std::string& notice);

}  // namespace unigen
