// unigen's collation part: the default collation table of types/collation, derived from
// the UCA 4.0.0 default table (allkeys.txt) and the character database, in the layout of
// types/collation/ducet_tables.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buildtools/unigen/ucd.h"

namespace unigen {

// One weight of allkeys.txt: [.pppp.ssss.tttt.xxxx] or [*...] for a variable weight.
struct RawElement {
  bool variable = false;
  std::uint16_t primary = 0;
  std::uint16_t secondary = 0;
  std::uint16_t tertiary = 0;
};

struct RawEntry {
  std::vector<std::uint32_t> code_points;
  std::vector<RawElement> elements;
};

struct Allkeys {
  std::vector<RawEntry> entries;           // in file order
  std::vector<bool> logical_order_exception;  // per code point (PropList.txt)
};

// Reads allkeys.txt (version line "@version 4.0.0") and the prevowels of PropList.txt.
Allkeys read_allkeys(const std::string& folder);

struct CollationTables {
  std::vector<std::uint16_t> t;  // 384 entries: cp >> 9
  std::vector<std::uint16_t> r;  // blocks of 64: (cp & 0x1FF) >> 3
  std::vector<std::uint32_t> c;  // blocks of 8: cp & 7
  std::vector<std::uint32_t> expansion;
  std::vector<std::uint32_t> contraction;  // results
  std::vector<std::uint32_t> match;        // continuation code points
  std::uint32_t largest_primary = 0;       // below the implicit weights
};

CollationTables derive_collation(const Ucd& ucd, const Allkeys& keys);

std::string emit_collation(const CollationTables& tables, const std::string& notice);

}  // namespace unigen
