// Derivation of the default collation table from allkeys.txt.
//
// Weights are re-encoded into 32-bit elements: primaries renumbered in table order (the
// variable ones 2, 4, 6, ..., the others from 0x2002, all even so that tailorings can use
// the odd values between them), secondaries renumbered to even values in 10 bits, the
// tertiary weight kept in bits 0..4 with bit 5 set for every tertiary type that is not an
// uppercase one. Implicit weights (CJK and unassigned code points) become this format's
// implicit pairs. Precomposed characters are left out, as comparisons decompose them;
// where the table weights one differently from its decomposition, the decomposition
// becomes a contraction with the precomposed character's weights.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "buildtools/unigen/uca.h"

namespace unigen {
namespace {

constexpr std::uint32_t kLimit = 0x30000;  // the trie's range; above, everything decomposes
constexpr std::uint32_t kLastUndecomposed = 0xBF;  // comparisons decompose only above this
// These kinds and the tags below share the low byte of a table value. An ordinary element is
// stored directly when its low byte is above 6, which keeps the two apart.
constexpr std::uint32_t kValueImplicitCore = 1, kValueImplicitOther = 2, kValueNotInTable = 3;
// With the contraction and expansion tags, bits 8..15 hold a count and bits 16..31 the start of a
// list. With the prevowel tag the upper half holds the primary.
constexpr std::uint32_t kTagPrevowel = 4, kTagContraction = 5, kTagExpansion = 6;
constexpr std::uint32_t kEndOfList = 0xFFFFFFFF;

// The three bases lie 0x80 apart or more, while cp >> 14 is at most 0x43 for U+10FFFF, so the
// three kinds of implicit leads do not overlap.
std::uint32_t implicit_base(std::uint16_t raw_lead) {
  if (raw_lead < 0xFB80) return 0xFE80;
  return raw_lead < 0xFBC0 ? 0xFF00 : 0xFF80;
}
std::uint16_t raw_implicit_base(std::uint16_t raw_lead) {
  if (raw_lead < 0xFB80) return 0xFB40;
  return raw_lead < 0xFBC0 ? 0xFB80 : 0xFBC0;
}

// Recognizes the two elements that spell an implicit weight: a lead from 0xFB40 to 0xFBFF with a
// secondary, then a trail with the top bit set and no other weights. Callers that accept the pair
// must step over both.
bool implicit_pair(const std::vector<RawElement>& e, std::size_t i) {
  return e[i].primary >= 0xFB40 && e[i].primary <= 0xFBFF && e[i].secondary != 0 && i + 1 < e.size() &&
         e[i + 1].secondary == 0 && e[i + 1].tertiary == 0 && e[i + 1].primary >= 0x8000;
}

bool uppercase_type(std::uint16_t tertiary) { return (tertiary >= 0x08 && tertiary <= 0x0C) || tertiary == 0x1D; }

class Encoder {
 public:
  // Collects the distinct weights in use and numbers them in ascending order, so comparisons of
  // the new weights come out as those of the old.
  explicit Encoder(const Allkeys& keys) {
    std::set<std::uint16_t> variable;
    std::set<std::uint16_t> fixed;
    std::set<std::uint16_t> secondaries;
    for (const auto& entry : keys.entries) {
      const auto& e = entry.elements;
      for (std::size_t i = 0; i < e.size(); ++i) {
        if (implicit_pair(e, i)) {
          // The lead's secondary is renumbered like others, but its primary is left out: encode()
          // computes that from the code point.
          secondaries.insert(e[i].secondary);
          ++i;
          continue;
        }
        // Five bits hold the weight, and lower_bits() uses the next bit, 0x20, as a flag.
        if (e[i].tertiary > 0x1F) throw InputError("tertiary weight above 0x1F");
        if (e[i].secondary != 0) secondaries.insert(e[i].secondary);
        if (e[i].primary == 0) continue;
        (e[i].variable ? variable : fixed).insert(e[i].primary);
      }
    }
    // The two groups are numbered in separate ranges, variable ones first. That keeps the table's
    // order only if the groups do not interleave.
    if (!variable.empty() && !fixed.empty() && *variable.rbegin() >= *fixed.begin()) {
      throw InputError("allkeys.txt: a variable primary lies above a non-variable one");
    }
    std::uint32_t next = 2;
    for (auto p : variable) primary_[p] = static_cast<std::uint16_t>(next), next += 2;
    // next is already one step past the last number, so the highest variable primary is at most
    // 0x1FFE.
    if (next > 0x2000) throw InputError("too many variable primaries");
    next = 0x2002;
    for (auto p : fixed) primary_[p] = static_cast<std::uint16_t>(next), next += 2;
    largest_primary = next - 2;
    if (largest_primary >= 0xFE80) throw InputError("primaries reach the implicit weights");
    next = 2;
    for (auto s : secondaries) secondary_[s] = static_cast<std::uint16_t>(next), next += 2;
    // The highest number given out is next - 2, so secondaries stay within 10 bits.
    if (next > 0x3FF) throw InputError("too many secondary weights");
  }

  std::vector<std::uint32_t> encode(const std::vector<RawElement>& e) const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (implicit_pair(e, i)) {
        // Rebuilds the code point from 15-bit pieces and splits it again at 14 bits. For U+4E00
        // the raw pair 0xFB40, 0xCE00 yields 0x4E00; the new lead primary is 0xFE80 + 1 = 0xFE81,
        // and the trail is 0x80000000 | 0x0E00 << 17 = 0x9C000000.
        const std::uint32_t cp =
            (static_cast<std::uint32_t>(e[i].primary - raw_implicit_base(e[i].primary)) << 15) |
            (e[i + 1].primary & 0x7FFFu);
        out.push_back((((cp >> 14) + implicit_base(e[i].primary)) << 16) | lower_bits(e[i]));
        out.push_back(0x80000000u | ((cp & 0x3FFFu) << 17));
        ++i;
        continue;
      }
      // A zero primary stays zero. The other lookups find their key because the constructor went
      // over the same entries.
      const std::uint32_t p = e[i].primary == 0 ? 0 : primary_.at(e[i].primary);
      out.push_back(p << 16 | lower_bits(e[i]));
    }
    return out;
  }

  // The implicit-weight kind (1 core, 2 other CJK, 3 any other) when the weights are the
  // implicit pair of cp itself, else 0.
  std::uint32_t own_implicit(std::uint32_t cp, const std::vector<RawElement>& e) const {
    // Weights computed from the kind alone have the common lower bits, so an entry with another
    // secondary or tertiary must be stored in full.
    if (e.size() != 2 || !implicit_pair(e, 0) || e[0].secondary != 0x20 || e[0].tertiary != 2) return 0;
    const std::uint32_t decoded =
        (static_cast<std::uint32_t>(e[0].primary - raw_implicit_base(e[0].primary)) << 15) | (e[1].primary & 0x7FFFu);
    // A character may carry the implicit weights of a different code point; those cannot be
    // computed from its own number.
    if (decoded != cp) return 0;
    const auto base = implicit_base(e[0].primary);
    return base == 0xFE80 ? kValueImplicitCore : base == 0xFF00 ? kValueImplicitOther : kValueNotInTable;
  }

  std::uint32_t largest_primary = 0;

 private:
  // Secondary 0x20, numbered 2, with tertiary 2 gives 2 << 6 | 0x22 = 0xA2; with the uppercase
  // tertiary 8 it gives 0x88. A zero tertiary gets no flag, so an element without weights encodes
  // as 0.
  std::uint32_t lower_bits(const RawElement& e) const {
    const std::uint32_t s = e.secondary == 0 ? 0 : secondary_.at(e.secondary);
    std::uint32_t t = e.tertiary;
    if (t != 0 && !uppercase_type(e.tertiary)) t |= 0x20;
    return s << 6 | t;
  }

  std::map<std::uint16_t, std::uint16_t> primary_;
  std::map<std::uint16_t, std::uint16_t> secondary_;
};

// Canonical decomposition (full, canonically ordered) from the character database.
class Decomposer {
 public:
  explicit Decomposer(const Ucd& ucd) : ucd_(ucd) {}
  std::vector<std::uint32_t> nfd(std::uint32_t cp) const {
    std::vector<std::uint32_t> out;
    append(cp, out);
    // Stable ordering of each run of marks by combining class.
    for (std::size_t i = 1; i < out.size(); ++i) {
      // A mark moves left past marks of higher class and stops at equal ones, which keeps their
      // order. It also stops at a starter, whose class 0 is not higher.
      for (std::size_t j = i; j > 0 && ccc(out[j]) != 0 && ccc(out[j - 1]) > ccc(out[j]); --j) {
        std::swap(out[j], out[j - 1]);
      }
    }
    return out;
  }
  std::uint8_t ccc(std::uint32_t cp) const { return cp < kCodeSpace ? ucd_.combining_class[cp] : 0; }

 private:
  void append(std::uint32_t cp, std::vector<std::uint32_t>& out) const {
    constexpr std::uint32_t s_base = 0xAC00, l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
    if (cp >= s_base && cp < s_base + 11172) {
      // Each lead consonant covers 588 syllables and each vowel 28. U+D55C is syllable 10588,
      // which gives lead 18, vowel 0 and trail 4: U+1112 U+1161 U+11AB. Trail 0 means there is
      // none, so t_base lies one below the first trailing consonant.
      const std::uint32_t s = cp - s_base;
      out.push_back(l_base + s / 588);
      out.push_back(v_base + (s % 588) / 28);
      if (s % 28 != 0) out.push_back(t_base + s % 28);
      return;
    }
    const auto& d = ucd_.decomposition[cp];
    if (d.size == 0) {
      out.push_back(cp);
      return;
    }
    for (std::size_t i = 0; i < d.size; ++i) append(d.parts[i], out);
  }
  const Ucd& ucd_;
};

// One step in a tree of contractions, keyed by the next code point. own is empty for a sequence
// that is just the beginning of longer ones.
struct Node {
  std::map<std::uint32_t, Node> next;
  std::optional<std::vector<std::uint32_t>> own;  // the weights of the sequence ending here
};

// Sorts the entries into single weights, implicit kinds and contraction trees, simulates the
// comparison to find which decompositions need contractions of their own, and then encodes the
// result. The tables are complete only after build() has run through.
class Builder {
 public:
  Builder(const Ucd& ucd, const Allkeys& keys) : ucd_(ucd), keys_(keys), enc_(keys), dec_(ucd) {}

  CollationTables build() {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> precomposed;
    for (const auto& entry : keys_.entries) {
      const auto elements = enc_.encode(entry.elements);
      if (entry.code_points.size() == 1) {
        const std::uint32_t cp = entry.code_points[0];
        if (cp >= kLimit) {
          check_ignorable_above_limit(cp, elements);
          continue;
        }
        // Held back until the loop has read the whole file, since the weights of a decomposition
        // depend on the contractions and on entries that may come later.
        if (cp > kLastUndecomposed && dec_.nfd(cp) != std::vector<std::uint32_t>{cp}) {
          precomposed.emplace_back(cp, elements);
          continue;
        }
        if (const auto kind = enc_.own_implicit(cp, entry.elements); kind != 0) {
          implicit_[cp] = kind;
        } else {
          single_[cp] = elements;
        }
      } else {
        std::vector<std::uint32_t> seq;
        for (auto cp : entry.code_points) {
          // Contractions are matched against decomposed text, so their keys must be decomposed
          // too.
          for (auto part : dec_.nfd(cp)) seq.push_back(part);
        }
        add_contraction(seq, elements);
      }
    }
    // Shorter decompositions first, so that longer ones see their contractions.
    std::stable_sort(precomposed.begin(), precomposed.end(), [&](const auto& a, const auto& b) {
      return dec_.nfd(a.first).size() < dec_.nfd(b.first).size();
    });
    for (const auto& [cp, elements] : precomposed) {
      const auto seq = dec_.nfd(cp);
      // A decomposition that already yields the right weights costs no entry. natural() sees the
      // contractions added so far, so the order of this loop matters.
      if (natural(seq) != elements) add_contraction(seq, elements);
    }
    // A contraction added late can change the result of a sequence tested earlier, so the whole
    // list is tested again once the set is final.
    for (const auto& [cp, elements] : precomposed) {
      if (natural(dec_.nfd(cp)) != elements) {
        throw InputError("precomposed U+" + hex(cp) + " does not reproduce its weights");
      }
    }
    check_fingerprint();
    return emit_tables();
  }

 private:
  static std::string hex(std::uint32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", cp);
    return text;
  }

  // Code points from kLimit on have no table entry. Their weights must therefore be implicit or
  // zero, and zero is accepted only where the character's properties or category show it.
  void check_ignorable_above_limit(std::uint32_t cp, const std::vector<std::uint32_t>& elements) {
    const bool zero = std::all_of(elements.begin(), elements.end(), [](std::uint32_t e) { return e == 0; });
    const bool implicit = elements.size() == 2 && (elements[0] >> 16) >= 0xFE80;
    if (!zero && !implicit) throw InputError("U+" + hex(cp) + " above the table's range has weights");
    if (zero && !ucd_.default_ignorable[cp] && !ucd_.noncharacter[cp] && !(ucd_.category[cp][0] == 'C')) {
      throw InputError("U+" + hex(cp) + " above the table's range is ignorable only in allkeys.txt");
    }
  }

  void add_contraction(const std::vector<std::uint32_t>& seq, const std::vector<std::uint32_t>& elements) {
    if (seq.size() < 2 || seq[0] >= kLimit) throw InputError("bad contraction at U+" + hex(seq[0]));
    Node* node = &roots_[seq[0]];
    for (std::size_t i = 1; i < seq.size(); ++i) node = &node->next[seq[i]];
    // Two sources may give the same sequence, for instance a contraction in the file and a
    // precomposed character; that is accepted if the weights agree.
    if (node->own && *node->own != elements) throw InputError("conflicting weights for a contraction at U+" + hex(seq[0]));
    node->own = elements;
  }

  // The weights of one code point on its own, without contractions.
  std::vector<std::uint32_t> alone(std::uint32_t cp) const {
    // Stored weights win over implicit kinds, and those over the ranges below. The ranges are
    // repeated in value(), and the two must change together, or the simulation would no longer
    // match the emitted table.
    if (const auto it = single_.find(cp); it != single_.end()) return it->second;
    const auto it = implicit_.find(cp);
    std::uint32_t kind = it != implicit_.end() ? it->second : kValueNotInTable;
    if (it == implicit_.end()) {
      if ((cp >= 0x4E00 && cp <= 0x9FA5)) kind = kValueImplicitCore;
      if ((cp >= 0x3400 && cp <= 0x4DB5) || (cp >= 0x20000 && cp <= 0x2A6D6)) kind = kValueImplicitOther;
      if (kind == kValueNotInTable && (ucd_.default_ignorable[cp] || ucd_.noncharacter[cp])) return {};
    }
    const std::uint32_t base = kind == kValueImplicitCore ? 0xFE80 : kind == kValueImplicitOther ? 0xFF00 : 0xFF80;
    // 0xA2 is the common secondary and the common lowercase tertiary, as check_fingerprint()
    // confirms. U+4E00 gives 0xFE8100A2, 0x9C000000, the same as encode() makes of its raw pair.
    return {(((cp >> 14) + base) << 16) | 0xA2, 0x80000000u | ((cp & 0x3FFFu) << 17)};
  }

  // The weights of a node's sequence when no further code point matches.
  std::vector<std::uint32_t> node_alone(const std::vector<std::uint32_t>& path, const Node& node) const {
    // A sequence that merely begins a longer contraction has no weights of its own and gets those
    // of its code points one after the other.
    if (node.own) return *node.own;
    std::vector<std::uint32_t> out;
    for (auto cp : path) {
      const auto w = alone(cp);
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }

  bool ignorable(std::uint32_t cp) const {
    const auto w = alone(cp);
    // A code point that starts a contraction is kept even if its own weights are zero. An empty
    // list counts as ignorable as well.
    return std::all_of(w.begin(), w.end(), [](std::uint32_t e) { return e == 0; }) && !roots_.count(cp);
  }

  // The weights the comparison produces for a decomposed sequence: contractions are
  // matched as the comparison matches them (first the next code point, then marks of
  // rising combining class).
  std::vector<std::uint32_t> natural(std::vector<std::uint32_t> pending) const {
    std::vector<std::uint32_t> out;
    while (!pending.empty()) {
      const std::uint32_t cp = pending.front();
      pending.erase(pending.begin());
      const auto root = roots_.find(cp);
      if (root == roots_.end()) {
        const auto w = alone(cp);
        out.insert(out.end(), w.begin(), w.end());
        continue;
      }
      const Node* node = &root->second;
      std::vector<std::uint32_t> path{cp};
      // Goes one node deeper with each match. Ignorable code points in front of the next candidate
      // are dropped for good, even if no match follows.
      while (!node->next.empty()) {
        while (!pending.empty() && ignorable(pending.front())) pending.erase(pending.begin());
        bool found = false;
        int previous = -1;
        for (std::size_t k = 0; k < pending.size(); ++k) {
          const int cc = dec_.ccc(pending[k]);
          // The first pending code point may have any class; a later one must have a higher class
          // than the one skipped just before it. With classes 220, 230 the second can match past
          // the first, with 230, 230 it cannot.
          if (k > 0 && cc <= previous) break;
          if (const auto it = node->next.find(pending[k]); it != node->next.end()) {
            node = &it->second;
            path.push_back(pending[k]);
            // Removes just the matched code point. Those skipped stay pending in their order and
            // are weighed after the contraction.
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(k));
            found = true;
            break;
          }
          previous = cc;
        }
        if (!found) break;
      }
      const auto w = node_alone(path, *node);
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }

  // Catches a numbering that has shifted. 0x0012 is the ninth variable primary, 2 * 9, and 0x2066
  // the 51st of the others, 0x2002 + 2 * 50. The lower half also proves the 0xA2 that alone()
  // relies on.
  void check_fingerprint() const {
    const auto space = alone(0x20);
    const auto a = alone(0x61);
    if (space.size() != 1 || space[0] != 0x001200A2 || a.size() != 1 || a[0] != 0x206600A2) {
      throw InputError("allkeys.txt: SPACE and 'a' do not get the expected weights 0x001200A2 and 0x206600A2");
    }
  }

  std::uint32_t encode_elements(const std::vector<std::uint32_t>& e, bool prevowel) {
    if (std::all_of(e.begin(), e.end(), [](std::uint32_t x) { return x == 0; })) return 0;
    if (prevowel) {
      // The tag replaces the lower 16 bits, so they must be the common ones, which can be restored
      // from the tag.
      if (e.size() != 1 || (e[0] & 0xFFFF) != 0xA2) throw InputError("prevowel with unexpected weights");
      return (e[0] & 0xFFFF0000u) | kTagPrevowel;
    }
    // A low byte of 6 or less would read as a kind or a tag, so such an element becomes an
    // expansion list of length one.
    if (e.size() == 1 && (e[0] & 0xFF) > kTagExpansion) return e[0];
    if (e.size() > 255 || out_.expansion.size() > 0xFFFF) throw InputError("expansion list overflow");
    const auto start = static_cast<std::uint32_t>(out_.expansion.size());
    out_.expansion.insert(out_.expansion.end(), e.begin(), e.end());
    // Two elements placed at offset 300 give 0x012C0206.
    return start << 16 | static_cast<std::uint32_t>(e.size()) << 8 | kTagExpansion;
  }

  std::uint32_t encode_node(const std::vector<std::uint32_t>& path, const Node& node) {
    const auto n = node.next.size();
    const auto start = out_.match.size();
    if (n > 255 || start + n + 1 > 0xFFFF) throw InputError("contraction list overflow");
    // Reserves the whole list, with one slot for the end, before any child is encoded. Children
    // append their own lists to the same arrays, and this list has to stay contiguous.
    out_.match.resize(start + n + 1, kEndOfList);
    out_.contraction.resize(start + n + 1, 0);
    std::size_t k = start;
    for (const auto& [cp, child] : node.next) {
      auto child_path = path;
      child_path.push_back(cp);
      out_.match[k] = cp;
      // The recursion may reallocate the arrays, but the right side is evaluated before the slot
      // on the left is located. A child without successors has weights, since add_contraction()
      // sets them on the last node of a sequence.
      out_.contraction[k] = child.next.empty() ? encode_elements(*child.own, false) : encode_node(child_path, child);
      ++k;
    }
    const bool prevowel = path.size() == 1 && keys_.logical_order_exception[path[0]];
    // The slot beside the end mark holds the weights for when no continuation matches. The map
    // iterates in ascending order and the end mark exceeds every code point, so the list is sorted
    // throughout.
    out_.contraction[start + n] = encode_elements(node_alone(path, node), prevowel);
    return static_cast<std::uint32_t>(start) << 16 | static_cast<std::uint32_t>(n) << 8 | kTagContraction;
  }

  std::uint32_t value(std::uint32_t cp) {
    // Contraction roots come first: a root may also have a single weight, and node_alone() puts
    // that into the root's own list.
    if (const auto it = roots_.find(cp); it != roots_.end()) return encode_node({cp}, it->second);
    if (const auto it = single_.find(cp); it != single_.end()) {
      return encode_elements(it->second, keys_.logical_order_exception[cp]);
    }
    if (const auto it = implicit_.find(cp); it != implicit_.end()) return it->second;
    if (cp >= 0x4E00 && cp <= 0x9FA5) return kValueImplicitCore;
    if ((cp >= 0x3400 && cp <= 0x4DB5) || (cp >= 0x20000 && cp <= 0x2A6D6)) return kValueImplicitOther;
    return kValueNotInTable;
  }

  CollationTables emit_tables() {
    out_.largest_primary = enc_.largest_primary;
    std::vector<std::uint32_t> values(kLimit);
    // value() also appends to the expansion, contraction and match lists, so it must run once per
    // code point; a second call would add duplicate lists.
    for (std::uint32_t cp = 0; cp < kLimit; ++cp) values[cp] = value(cp);
    std::map<std::vector<std::uint32_t>, std::uint16_t> runs;
    std::map<std::vector<std::uint16_t>, std::uint16_t> blocks;
    // Blocks of 512 split into 64 runs of 8, and equal runs and blocks are shared. U+0061 uses
    // t[0], then position 12 of the block, then position 1 of the run. The limit makes 0x30000 /
    // 512 = 384 top entries.
    for (std::uint32_t block = 0; block < kLimit; block += 512) {
      std::vector<std::uint16_t> bases;
      for (std::uint32_t run = block; run < block + 512; run += 8) {
        std::vector<std::uint32_t> entries(values.begin() + run, values.begin() + run + 8);
        auto [it, added] = runs.try_emplace(entries, static_cast<std::uint16_t>(out_.c.size()));
        if (added) {
          if (out_.c.size() + 8 > 0x10000) throw InputError("collation trie overflow");
          out_.c.insert(out_.c.end(), entries.begin(), entries.end());
        }
        bases.push_back(it->second);
      }
      auto [it, added] = blocks.try_emplace(bases, static_cast<std::uint16_t>(out_.r.size()));
      if (added) {
        if (out_.r.size() + 64 > 0x10000) throw InputError("collation trie overflow");
        out_.r.insert(out_.r.end(), bases.begin(), bases.end());
      }
      out_.t.push_back(it->second);
    }
    return out_;
  }

  // Both inputs are held by reference and must outlive the builder.
  const Ucd& ucd_;
  const Allkeys& keys_;
  Encoder enc_;
  Decomposer dec_;
  std::map<std::uint32_t, std::vector<std::uint32_t>> single_;
  std::map<std::uint32_t, std::uint32_t> implicit_;
  std::map<std::uint32_t, Node> roots_;
  CollationTables out_;
};

}  // namespace

// The builder lasts for this one call, and the tables are returned by value, so nothing refers to
// the inputs afterwards.
CollationTables derive_collation(const Ucd& ucd, const Allkeys& keys) { return Builder(ucd, keys).build(); }

}  // namespace unigen
