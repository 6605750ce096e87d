// The contract between the table generator (buildtools/unigen) and the lookups of this
// module: the layout of the generated Unicode 4.0 tables and the names under which the
// generated source defines them. Internal to the module; other modules use the routines.
//
// Every per-code-point table is a three-level trie over [0, limit): the code point's block
// of 1,024 selects a base in `mid`, its run of 16 inside the block a base in `leaf`, and
// its position in the run the entry. Identical runs and blocks are stored once, so a
// lookup is three reads whatever the data; code points at or above the limit read as 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::unidata {

// The ranges of the three tries.
constexpr std::uint32_t kPropertyLimit = 0x110000;
constexpr std::uint32_t kDecompositionLimit = 0x30000;  // no decomposition above
constexpr std::uint32_t kCompositionLimit = 0x10000;    // every composite and part is below

// --- Property word (one per code point) --------------------------------------------
// bits 0-3 category class, 4-5 NFC quick check No, 6 NFC quick check Maybe, 7 simple
// uppercase, 8 simple lowercase, 9 titlecase differs from uppercase, 10 special casing,
// 11 identifier start, 12 identifier part, 13 white space, 14 default ignorable, 15 control
// that is not white space, 16 noncharacter or surrogate, 17-31 a signed value: the
// case-mapping delta (bits 7, 8), the combining class of a mark, the value of a digit.

namespace category {
constexpr std::uint32_t unassigned = 0, upper = 1, lower = 2, title = 3, modifier = 4,
                        other_letter = 5, decimal = 6, letter_number = 7, other_number = 8,
                        mark = 9, punctuation = 10, symbol = 11, separator = 12, other = 13;
}  // namespace category

constexpr std::uint32_t kCategoryMask = 0xF;
constexpr int kQuickCheckNoShift = 4;  // 0 yes; 1 singleton; 2, 3 length of the decomposition
constexpr std::uint32_t kQuickCheckNoMask = 0x3u << kQuickCheckNoShift;
constexpr std::uint32_t kQuickCheckMaybe = 1u << 6;
constexpr std::uint32_t kHasUpper = 1u << 7;         // upper = code point - value
constexpr std::uint32_t kHasLower = 1u << 8;         // lower = code point + value
constexpr std::uint32_t kTitleDiffers = 1u << 9;
constexpr std::uint32_t kSpecialCasing = 1u << 10;
constexpr std::uint32_t kIdentifierStart = 1u << 11;
constexpr std::uint32_t kIdentifierPart = 1u << 12;
constexpr std::uint32_t kWhiteSpace = 1u << 13;
constexpr std::uint32_t kDefaultIgnorable = 1u << 14;
constexpr std::uint32_t kControl = 1u << 15;
constexpr std::uint32_t kNonCharacter = 1u << 16;
constexpr int kValueShift = 17;
constexpr std::int32_t kValueMin = -(1 << 14), kValueMax = (1 << 14) - 1;

constexpr std::uint32_t make_word(std::uint32_t bits, std::int32_t value) {
  return bits | (static_cast<std::uint32_t>(value) << kValueShift);
}
constexpr std::int32_t word_value(std::uint32_t word) {
  return static_cast<std::int32_t>(word) >> kValueShift;  // arithmetic: keeps the sign
}

// --- Decomposition entry (one per code point below kDecompositionLimit) ------------------
// 0 none; below 0x30000 a singleton, that code point; otherwise a pair, first part in the
// high and second in the low 16 bits, both plus 0x10000 when the code point is above
// U+FFFF (a pair never leaves the plane of the code point it decomposes).
constexpr std::uint32_t kSingletonLimit = 0x30000;

// --- Composition index (one per code point below kCompositionLimit) ----------------------
// Low 7 bits: 1 + the column of a code point that is the second part of some primary
// composite; high 9 bits: 1 + the row of one that is a first part. The composite of
// (first, second) sits at slot composition_base[row] + column when composition_owner of
// that slot is 1 + row (rows share the slot arrays without overlapping).
constexpr int kColumnBits = 7;
constexpr std::uint32_t kColumnMask = (1u << kColumnBits) - 1;

// --- Generated data (defined in the generated unicode_tables.cpp) ------------------------
extern const std::uint16_t property_top[];
extern const std::uint16_t property_mid[];
extern const std::uint8_t property_leaf[];
extern const std::uint32_t property_words[];

extern const std::uint16_t decomposition_top[];
extern const std::uint16_t decomposition_mid[];
extern const std::uint32_t decomposition_leaf[];

extern const std::uint16_t composition_top[];
extern const std::uint16_t composition_mid[];
extern const std::uint16_t composition_leaf[];
extern const std::uint16_t composition_base[];
extern const std::uint16_t composition_owner[];
extern const std::uint16_t composition_value[];
extern const std::size_t kCompositionSlots;

// Code points with an unconditional multi-code-point uppercase mapping, ascending, and
// their mappings (2 or 3 code points, a third 0 when there are 2).
extern const std::uint32_t special_codes[];
extern const std::uint32_t special_upper[][3];
extern const std::size_t kSpecialCount;

template <typename Leaf>
inline Leaf trie_lookup(const std::uint16_t* top, const std::uint16_t* mid, const Leaf* leaf,
                        std::uint32_t limit, std::uint32_t cp) {
  if (cp >= limit) return 0;
  return leaf[mid[top[cp >> 10] + ((cp >> 4) & 63)] + (cp & 15)];
}

// property_words[0] is 0, the word of an unassigned code point.
inline std::uint32_t property_word(std::uint32_t cp) {
  return property_words[trie_lookup(property_top, property_mid, property_leaf, kPropertyLimit, cp)];
}

}  // namespace tavik::unidata
