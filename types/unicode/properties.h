// Inline readers of the property word and the decomposition and composition tables,
// shared by the module's routines (internal to the module; other modules call the
// exported routines of unicode_db.h, normalize.h and case_map.h).
#pragma once

#include <cstdint>

#include "types/unicode/unicode_tables.h"

namespace tavik::unicode {

constexpr std::uint32_t kFirstMark = 0x300;         // no combining mark lies below
constexpr std::uint32_t kFirstQuickCheckNo = 0x340; // nor any code point that NFC replaces
constexpr std::uint32_t kYpogegrammeni = 0x345;     // a mark with a case mapping in its value
constexpr std::uint32_t kYpogegrammeniClass = 240;

inline std::uint32_t category_of(std::uint32_t word) { return word & unidata::kCategoryMask; }

inline std::uint32_t combining_class(std::uint32_t cp) {
  if (cp < kFirstMark) return 0;
  if (cp == kYpogegrammeni) return kYpogegrammeniClass;
  const auto word = unidata::property_word(cp);
  return category_of(word) == unidata::category::mark ? static_cast<std::uint32_t>(unidata::word_value(word)) : 0;
}

// 0 when the code point may stay in NFC; 1 when NFC replaces it by its singleton
// decomposition; 2 or 3 when by its full decomposition of that many code points.
inline std::uint32_t quick_check_no(std::uint32_t cp) {
  if (cp < kFirstQuickCheckNo) return 0;
  return (unidata::property_word(cp) & unidata::kQuickCheckNoMask) >> unidata::kQuickCheckNoShift;
}

// A code point that may combine with what precedes it in canonical composition.
inline bool may_combine(std::uint32_t cp) {
  if (cp < kFirstMark) return false;
  return (unidata::property_word(cp) & unidata::kQuickCheckMaybe) != 0 || combining_class(cp) != 0;
}

inline std::uint32_t to_upper(std::uint32_t cp) {
  const auto word = unidata::property_word(cp);
  return (word & unidata::kHasUpper) != 0 ? cp - static_cast<std::uint32_t>(unidata::word_value(word)) : cp;
}

inline std::uint32_t to_lower(std::uint32_t cp) {
  const auto word = unidata::property_word(cp);
  return (word & unidata::kHasLower) != 0 ? cp + static_cast<std::uint32_t>(unidata::word_value(word)) : cp;
}

// One step of the canonical decomposition table: 0 none, else the encoded entry.
inline std::uint32_t decomposition_entry(std::uint32_t cp) {
  return unidata::trie_lookup(unidata::decomposition_top, unidata::decomposition_mid, unidata::decomposition_leaf,
                              unidata::kDecompositionLimit, cp);
}

}  // namespace tavik::unicode
