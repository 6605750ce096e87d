// Derivation of the property words, decomposition, composition and special-casing tables
// from the UCD, with the checks that make the lookups' shortcuts safe: every fact the
// runtime takes for granted about the data (value ranges, encodings, the bounds of a
// normalization segment) is verified here, so new data cannot silently break them.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "buildtools/unigen/tables.h"
#include "types/unicode/unicode_tables.h"

namespace unigen {
namespace {

namespace ud = tavik::unidata;

// Throws InputError with the code point in front of the message, padded to four digits, as in
// "U+0041: ...". It does not return, so callers go on to use the value they have just checked.
[[noreturn]] void fail(const std::string& what, std::uint32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", c);
  throw InputError(std::string(hex) + ": " + what);
}

// Folds the two-letter general category into one class. A letter pair other than Lu, Ll, Lt and Lm
// becomes other_letter, and a pair outside the L, N, M, P, S and Z groups becomes other unless its
// second letter is n.
std::uint32_t category_class(std::array<char, 2> gc) {
  namespace cat = ud::category;
  switch (gc[0]) {
    case 'L':
      switch (gc[1]) {
        case 'u': return cat::upper;
        case 'l': return cat::lower;
        case 't': return cat::title;
        case 'm': return cat::modifier;
        default: return cat::other_letter;
      }
    case 'N': return gc[1] == 'd' ? cat::decimal : gc[1] == 'l' ? cat::letter_number : cat::other_number;
    case 'M': return cat::mark;
    case 'P': return cat::punctuation;
    case 'S': return cat::symbol;
    case 'Z': return cat::separator;
    default: return gc[1] == 'n' ? cat::unassigned : cat::other;
  }
}

bool is(const Ucd& ucd, std::uint32_t c, const char* gc) {
  return ucd.category[c][0] == gc[0] && ucd.category[c][1] == gc[1];
}

// Full canonical decomposition (Hangul syllables apart, which the runtime computes).
std::vector<std::uint32_t> full_decomposition(const Ucd& ucd, std::uint32_t c) {
  const auto& d = ucd.decomposition[c];
  if (d.size == 0) return {c};
  // Recursing into the first part alone is complete, because a second part that decomposes is
  // rejected below. U+1EA4 gives U+00C2 U+0301, and U+00C2 gives U+0041 U+0302, so the result is
  // U+0041 U+0302 U+0301. A code point without a decomposition yields itself, so the result is
  // never empty and callers may take its front.
  auto result = full_decomposition(ucd, d.parts[0]);
  if (d.size == 2) {
    if (ucd.decomposition[d.parts[1]].size != 0) fail("second part of a decomposition decomposes", c);
    result.push_back(d.parts[1]);
  }
  return result;
}

// Maps a pair of code points back to the character that decomposes into it. Characters that must
// not be recomposed stay out of the map, so compose() needs no exclusion test of its own.
class Compositions {
 public:
  explicit Compositions(const Ucd& ucd) {
    for (std::uint32_t c = 0; c < kCodeSpace; ++c) {
      const auto& d = ucd.decomposition[c];
      if (d.size == 0) continue;
      // A decomposition is not reversed when it is listed as excluded, is a singleton, or has a
      // mark as the character itself or as its first part. The result has to agree with both
      // published properties, which ties three sources of the data together.
      const bool derived = ucd.composition_exclusion[c] || d.size == 1 || ucd.combining_class[c] != 0 ||
                           ucd.combining_class[d.parts[0]] != 0;
      if (derived != ucd.full_composition_exclusion[c]) fail("composition exclusion differs from the published one", c);
      if (ucd.nfc_no[c] != derived) fail("NFC quick check No differs from the composition exclusions", c);
      if (!derived) pairs_[{d.parts[0], d.parts[1]}] = c;
    }
  }
  const std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>& pairs() const { return pairs_; }
  std::uint32_t find(std::uint32_t a, std::uint32_t b) const {
    const auto it = pairs_.find({a, b});
    // Zero can stand for "no composite" because U+0000 has no decomposition and so is no value of
    // the map.
    return it == pairs_.end() ? 0 : it->second;
  }

  // Canonical composition of a canonically ordered sequence (no Hangul).
  std::vector<std::uint32_t> compose(const Ucd& ucd, const std::vector<std::uint32_t>& s) const {
    // The sequence must not be empty. Its first code point serves as the starter even if it is a
    // mark; nothing then composes with it, since pairs that begin with a mark are not in the map.
    std::vector<std::uint32_t> out{s.front()};
    std::size_t starter = 0;
    int last = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      const int cc = ucd.combining_class[s[i]];
      const auto composite = find(out[starter], s[i]);
      // last is the class of the latest code point kept after the starter, or 0 if nothing stands
      // between. A kept mark of equal or higher class blocks the composition. In U+0061 U+0327
      // U+0301 the classes are 202 and 230, so U+0301 passes the cedilla and the result is U+00E1
      // U+0327.
      if (composite != 0 && !(last != 0 && last >= cc)) {
        out[starter] = composite;
        continue;
      }
      out.push_back(s[i]);
      last = cc;
      if (cc == 0) starter = out.size() - 1;
    }
    return out;
  }

 private:
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> pairs_;
};

// Bits 4-5: 1 for a singleton (its target is then the code point's NFC), else the length
// of the full decomposition, which is then the NFC as it is.
std::uint32_t quick_check_no(const Ucd& ucd, const Compositions& comp, std::uint32_t c) {
  if (!ucd.nfc_no[c]) return 0;
  if (c < 0x340) fail("NFC quick check No below U+0340", c);
  const auto full = full_decomposition(ucd, c);
  // Decomposing fully and composing again gives the NFC. U+212B becomes U+0041 U+030A and then
  // U+00C5, its direct target, so the answer is 1. U+0958 becomes U+0915 U+093C, which stays apart
  // because the pair is excluded, so the answer is 2.
  const auto alone = comp.compose(ucd, full);
  if (ucd.decomposition[c].size == 1) {
    if (alone.size() != 1 || alone[0] != ucd.decomposition[c].parts[0]) fail("singleton target is not its own NFC", c);
    return 1;
  }
  if (full.size() < 2 || full.size() > 3 || alone != full) fail("excluded decomposition is not 2 or 3 code points of NFC", c);
  return static_cast<std::uint32_t>(full.size());
}

std::uint32_t property_word(const Ucd& ucd, const Compositions& comp, const std::set<std::uint32_t>& special,
                            std::uint32_t c) {
  namespace cat = ud::category;
  const auto cls = category_class(ucd.category[c]);
  // The shift binds tighter than the bitwise or, so the quick check result lands above the class
  // bits. At most 3 comes back, which fits the two bits it has.
  std::uint32_t bits = cls | quick_check_no(ucd, comp, c) << ud::kQuickCheckNoShift;
  if (ucd.nfc_maybe[c]) {
    if (c < 0x300) fail("NFC quick check Maybe below U+0300", c);
    bits |= ud::kQuickCheckMaybe;
  }
  // A mapping of 0 and a mapping to itself both count as none. A missing titlecase falls back to
  // the uppercase form, or to the code point itself if there is none.
  const bool has_upper = ucd.upper[c] != 0 && ucd.upper[c] != c;
  const bool has_lower = ucd.lower[c] != 0 && ucd.lower[c] != c;
  const auto upper = has_upper ? ucd.upper[c] : c;
  const auto title = ucd.title[c] != 0 ? ucd.title[c] : upper;
  std::int64_t value = 0;
  // One delta serves both directions: it is subtracted to reach the uppercase form and added to
  // reach the lowercase one. U+0061 stores 0x61 - 0x41 = 32, and so does U+0041. A code point with
  // both mappings must lie midway, as U+01C5 does with 1 to either side.
  if (has_upper) value = static_cast<std::int64_t>(c) - upper;
  if (has_lower) {
    const auto delta = static_cast<std::int64_t>(ucd.lower[c]) - c;
    if (has_upper && delta != value) fail("upper and lower mappings need different deltas", c);
    value = delta;
  }
  if (has_upper) bits |= ud::kHasUpper;
  if (has_lower) bits |= ud::kHasLower;
  // For the trio U+01C4, U+01C5, U+01C6 the title is U+01C5. It is c + 1 for the first, which has
  // no uppercase mapping, c - 1 for the last, which has no lowercase one, and c for the middle
  // one, which has both.
  if (title != upper) {
    // The lookup derives the titlecase from the case bits: the uppercase form's title is
    // the next code point, the lowercase form's the previous one, the titlecase form itself.
    const auto expected = !has_upper ? c + 1 : !has_lower ? c - 1 : c;
    if (title != expected) fail("titlecase is not next to the uppercase form", c);
    bits |= ud::kTitleDiffers;
  }
  // The value field carries a combining class for marks alone, so a class on another character
  // would be lost.
  if (ucd.combining_class[c] != 0 && cls != cat::mark) fail("combining class outside the marks", c);
  // The value field has three uses, told apart by the case bits and the class: case delta,
  // combining class or digit value. A code point that needed two of them could not be encoded,
  // hence the rejection.
  if (has_upper || has_lower) {
    // U+0345 is the one mark with a case mapping; the lookups supply its class, 240.
    if (cls == cat::decimal || (cls == cat::mark && c != 0x345)) fail("case mapping on a digit or mark", c);
  } else if (cls == cat::mark) {
    value = ucd.combining_class[c];
  } else if (cls == cat::decimal) {
    if (ucd.decimal_digit[c] < 0) fail("decimal digit without a value", c);
    value = ucd.decimal_digit[c];
  }
  // Tested while the value is still 64 bits wide, so a large delta is caught before the narrowing
  // below could change it.
  if (value < ud::kValueMin || value > ud::kValueMax) fail("value does not fit 15 bits", c);

  if (special.count(c)) bits |= ud::kSpecialCasing;
  const bool letter = cls >= cat::upper && cls <= cat::other_letter;
  // These four Hangul fillers are letters by category but display as blank, so they may not start
  // an identifier. They still count as identifier parts through the letter test below.
  const bool filler = c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
  if ((letter || cls == cat::letter_number) && !filler) bits |= ud::kIdentifierStart;
  if (letter || cls == cat::decimal || cls == cat::letter_number || is(ucd, c, "Mn") || is(ucd, c, "Mc") ||
      is(ucd, c, "Pc") || is(ucd, c, "Cf") || c == 0xB7) {
    bits |= ud::kIdentifierPart;
  }
  if (ucd.white_space[c]) bits |= ud::kWhiteSpace;
  if (ucd.default_ignorable[c]) bits |= ud::kDefaultIgnorable;
  // Controls that are white space, such as tab and line feed, get the white space bit but not this
  // one.
  if (is(ucd, c, "Cc") && !ucd.white_space[c]) bits |= ud::kControl;
  // Surrogates share the bit of the noncharacters.
  if (ucd.noncharacter[c] || (c >= 0xD800 && c <= 0xDFFF)) bits |= ud::kNonCharacter;
  return ud::make_word(bits, static_cast<std::int32_t>(value));
}

// The normalizer works segment by segment in a buffer of 32 code points: a lead code point
// (or the up to 3 code points of its case folding) and up to 14 code points that may
// combine with what precedes, all fully decomposed. These bounds keep that within 32.
constexpr std::size_t kLeadBound = 4;
// One lead and 14 followers give 4 + 14 * 2 = 32 code points, exactly the buffer; raising either
// bound breaks that sum.
constexpr std::size_t kFollowerBound = 2;

void check_segment_bounds(const Ucd& ucd, const Compositions& comp) {
  for (std::uint32_t c = 0; c < kCodeSpace; ++c) {
    const auto length = full_decomposition(ucd, c).size();
    if (length > kLeadBound) fail("decomposition longer than the segment lead bound", c);
    const bool may_combine = c >= 0x300 && (ucd.nfc_maybe[c] || ucd.combining_class[c] != 0);
    // Catches characters that join the preceding segment although their own class is 0. U+0F73 is
    // one: it decomposes into U+0F71 U+0F72, which are marks.
    const bool continues =
        ucd.nfc_no[c] && ucd.combining_class[full_decomposition(ucd, c).front()] != 0;
    if ((may_combine || continues) && length > kFollowerBound) fail("combining code point decomposes too far", c);
  }
  for (const auto& s : ucd.special) {
    // The mapped code points are counted after decomposition, once as they are and once
    // lowercased, as the whole expansion is a single lead. U+0399 U+0308 U+0301 counts 3 both
    // ways.
    std::size_t upper = 0;
    std::size_t lower = 0;
    for (auto part : s.upper) {
      upper += full_decomposition(ucd, part).size();
      lower += full_decomposition(ucd, ucd.lower[part] != 0 ? ucd.lower[part] : part).size();
    }
    if (upper > kLeadBound || lower > kLeadBound) fail("special casing decomposes beyond the lead bound", s.code);
  }
  for (const auto& [parts, composite] : comp.pairs()) {
    if (ucd.combining_class[parts.first] != 0) fail("composite whose first part is a mark", composite);
  }
}

// An entry of 0 means no decomposition, a value below kSingletonLimit is a singleton's target, and
// a larger one packs a pair into two 16-bit halves.
std::vector<std::uint32_t> decomposition_entries(const Ucd& ucd) {
  std::vector<std::uint32_t> entries(ud::kDecompositionLimit, 0);
  for (std::uint32_t c = 0; c < kCodeSpace; ++c) {
    const auto& d = ucd.decomposition[c];
    if (d.size == 0) continue;
    if (c >= ud::kDecompositionLimit) fail("decomposition above the table limit", c);
    if (d.size == 1) {
      if (d.parts[0] >= ud::kSingletonLimit) fail("singleton target too large to encode", c);
      entries[c] = d.parts[0];
      continue;
    }
    // The halves are relative to the plane of the character itself, so both parts must share it.
    // U+1D15E, made of U+1D157 U+1D165, is stored as 0xD157D165.
    const std::uint32_t plane = c > 0xFFFF ? 0x10000 : 0;
    for (auto part : d.parts) {
      if ((part & ~0xFFFFu) != plane) fail("decomposition leaves its plane", c);
    }
    entries[c] = (d.parts[0] - plane) << 16 | (d.parts[1] - plane);
    // The first part sits in the high half, so a small one gives a small number: U+226E, made of
    // U+003C U+0338, becomes 0x003C0338. Even that must not drop into the singleton range.
    if (entries[c] < ud::kSingletonLimit) fail("pair encodes like a singleton", c);
  }
  return entries;
}

// Stores the sparse table of first by second code points as overlapping rows. The slot of a pair
// is the base of its row plus its column, and the owner array tells which row a slot belongs to.
void build_compositions(const Compositions& comp, Tables& t) {
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> rows;  // first -> (second, composite)
  std::set<std::uint32_t> seconds;
  for (const auto& [parts, composite] : comp.pairs()) {
    if (parts.first >= ud::kCompositionLimit || parts.second >= ud::kCompositionLimit ||
        composite >= ud::kCompositionLimit) {
      fail("composition outside the table limit", composite);
    }
    rows[parts.first].push_back({parts.second, composite});
    seconds.insert(parts.second);
  }
  std::map<std::uint32_t, std::uint32_t> column;
  // The right side is evaluated before the subscript inserts the key, so columns count from 0.
  for (auto s : seconds) column[s] = static_cast<std::uint32_t>(column.size());
  // Columns and rows are stored plus one, with 0 for "none", so the highest stored number must
  // still fit its share of the 16 bits.
  if (column.size() >= (1u << ud::kColumnBits) || rows.size() >= (1u << (16 - ud::kColumnBits))) {
    throw InputError("too many composition rows or columns for the index");
  }

  std::vector<std::uint32_t> index(ud::kCompositionLimit, 0);
  // A code point can be both a second and a first part, so the two numbers are or-ed into one
  // entry.
  for (const auto& [second, col] : column) index[second] |= col + 1;
  // Rows with many entries are placed first; each goes to the first base where its slots
  // are free (first-fit row displacement).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // (first, row)
  std::uint32_t row = 0;
  for (const auto& [first, entries] : rows) {
    index[first] |= (row + 1) << ud::kColumnBits;
    order.push_back({first, row++});
  }
  // Rows keep the numbers given above; just the order of placement changes. The stable sort leaves
  // rows of equal size in code point order, which keeps the output reproducible.
  std::stable_sort(order.begin(), order.end(),
                   [&](const auto& a, const auto& b) { return rows[a.first].size() > rows[b.first].size(); });
  t.composition_base.assign(rows.size(), 0);
  for (const auto& [first, r] : order) {
    const auto& entries = rows[first];
    std::size_t base = 0;
    // Ends at the latest when base reaches the current size, since slots past the end count as
    // free. With base 5, columns 0 and 3 take slots 5 and 8 and leave 6 and 7 to other rows.
    for (;; ++base) {
      const bool free = std::all_of(entries.begin(), entries.end(), [&](const auto& e) {
        const auto slot = base + column[e.first];
        return slot >= t.composition_owner.size() || t.composition_owner[slot] == 0;
      });
      if (free) break;
    }
    if (base > 0xFFFF) throw InputError("composition slots overflow");
    t.composition_base[r] = static_cast<std::uint16_t>(base);
    for (const auto& [second, composite] : entries) {
      const auto slot = base + column[second];
      if (slot >= t.composition_owner.size()) {
        t.composition_owner.resize(slot + 1, 0);
        t.composition_value.resize(slot + 1, 0);
      }
      // Stored plus one so that 0 marks a free slot. A pair with no composite lands on a free slot
      // or on one owned by another row.
      t.composition_owner[slot] = static_cast<std::uint16_t>(r + 1);
      t.composition_value[slot] = static_cast<std::uint16_t>(composite);
    }
  }
  t.composition_index = pack_trie(index);
}

}  // namespace

// Stores identical runs of 16 values and identical blocks of 64 runs once. The upper levels hold
// offsets, not run numbers, so a lookup just adds the low bits: 0x1234 uses top[4], then position
// 35 of the block, then position 4 of the run.
Trie pack_trie(const std::vector<std::uint32_t>& values) {
  if (values.size() % 1024 != 0) throw InputError("trie range is not whole blocks");
  Trie t;
  std::map<std::vector<std::uint32_t>, std::uint16_t> runs;
  std::map<std::vector<std::uint16_t>, std::uint16_t> blocks;
  for (std::size_t block = 0; block < values.size(); block += 1024) {
    std::vector<std::uint16_t> bases;
    for (std::size_t run = block; run < block + 1024; run += 16) {
      std::vector<std::uint32_t> entries(values.begin() + run, values.begin() + run + 16);
      // The cast would wrap at 65,536 entries, but a new run at that size is refused below before
      // its offset is used.
      auto [it, added] = runs.try_emplace(entries, static_cast<std::uint16_t>(t.leaf.size()));
      if (added) {
        if (t.leaf.size() + 16 > 0x10000) throw InputError("trie leaf overflow");
        t.leaf.insert(t.leaf.end(), entries.begin(), entries.end());
      }
      bases.push_back(it->second);
    }
    auto [it, added] = blocks.try_emplace(bases, static_cast<std::uint16_t>(t.mid.size()));
    if (added) {
      if (t.mid.size() + 64 > 0x10000) throw InputError("trie block overflow");
      t.mid.insert(t.mid.end(), bases.begin(), bases.end());
    }
    t.top.push_back(it->second);
  }
  return t;
}

Tables derive_tables(const Ucd& ucd) {
  Tables t;
  const Compositions comp(ucd);
  check_segment_bounds(ucd, comp);

  std::set<std::uint32_t> special;
  for (const auto& s : ucd.special) {
    special.insert(s.code);
    t.special_codes.push_back(s.code);
    // Needs at least two code points in the mapping; a missing third one is stored as 0.
    t.special_upper.push_back({s.upper[0], s.upper[1], s.upper.size() > 2 ? s.upper[2] : 0});
  }

  // Word 0 is entered before the loop, so index 0 means an empty word whatever the data hold, and
  // entries that are not assigned below read as that word.
  std::map<std::uint32_t, std::uint32_t> word_index{{0, 0}};
  t.property_words.push_back(0);
  std::vector<std::uint32_t> indexes(ud::kPropertyLimit);
  for (std::uint32_t c = 0; c < kCodeSpace; ++c) {
    const auto word = property_word(ucd, comp, special, c);
    auto [it, added] = word_index.try_emplace(word, static_cast<std::uint32_t>(t.property_words.size()));
    if (added) t.property_words.push_back(word);
    indexes[c] = it->second;
  }
  // Keeps an index within one byte.
  if (t.property_words.size() > 256) throw InputError("more than 256 distinct property words");
  t.properties = pack_trie(indexes);
  t.decompositions = pack_trie(decomposition_entries(ucd));
  build_compositions(comp, t);
  return t;
}

}  // namespace unigen
