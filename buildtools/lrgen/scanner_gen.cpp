// Scanner table set: Thompson NFA of the token patterns, bytes grouped into classes that
// no pattern tells apart, subset construction into a DFA (earlier rule wins a tie), the
// comb vector, the keyword index and the token texts.
//
// The runtime accepts a token when the next character has no transition, so a DFA state
// without transition accepts its rule, or the error rule when it accepts none; state 0
// accepts the end rule at the end of input.
#include <algorithm>
#include <map>
#include <set>

#include "buildtools/lrgen/tables_out.h"
#include "runtime/parse/tables.h"

namespace lrgen {
namespace {

// Turns a TokenDescription into the arrays of ScannerTables. build_scanner lets fragment add one
// piece per rule to a shared NFA, joins the pieces to one start state, and then explores sets of
// NFA states, put into a comparable form by epsilon_closure, to number the DFA states. The order
// of the steps matters: byte classes need the finished edges, rows need the classes, and packing
// needs the finished rows. NFA states are indexes into three parallel vectors, so they stay valid
// while the vectors grow.
struct Nfa {
  struct Edge {
    std::bitset<256> bytes;
    int target;
  };
  std::vector<std::vector<Edge>> edges;
  std::vector<std::vector<int>> epsilon;
  std::vector<int> accepts;  // rule index or -1

  // The three vectors must grow together, since one state number indexes them all.
  int add() {
    edges.emplace_back();
    epsilon.emplace_back();
    accepts.push_back(-1);
    return static_cast<int>(accepts.size()) - 1;
  }
};

// Builds the fragment of r between two new states; returns (start, finish).
std::pair<int, int> fragment(Nfa& n, const Regex& r) {
  // A concat or repeat node must have at least one part, because parts[0] is read without a test.
  // The token reader rejects empty patterns and empty quoted texts, so it builds no such node.
  switch (r.kind) {
    case Regex::Kind::set: {
      const int s = n.add();
      const int f = n.add();
      n.edges[static_cast<std::size_t>(s)].push_back({r.bytes, f});
      return {s, f};
    }
    case Regex::Kind::concat: {
      auto [s, f] = fragment(n, r.parts[0]);
      for (std::size_t i = 1; i < r.parts.size(); ++i) {
        auto [s2, f2] = fragment(n, r.parts[i]);
        n.epsilon[static_cast<std::size_t>(f)].push_back(s2);
        f = f2;
      }
      return {s, f};
    }
    case Regex::Kind::alt: {
      const int s = n.add();
      const int f = n.add();
      for (const Regex& part : r.parts) {
        auto [s2, f2] = fragment(n, part);
        n.epsilon[static_cast<std::size_t>(s)].push_back(s2);
        n.epsilon[static_cast<std::size_t>(f2)].push_back(f);
      }
      return {s, f};
    }
    case Regex::Kind::star:
    case Regex::Kind::plus:
    case Regex::Kind::optional: {
      const int s = n.add();
      const int f = n.add();
      auto [s2, f2] = fragment(n, r.parts[0]);
      n.epsilon[static_cast<std::size_t>(s)].push_back(s2);
      n.epsilon[static_cast<std::size_t>(f2)].push_back(f);
      // The bypass s to f allows zero occurrences and the edge f2 to s2 allows repetition: star
      // gets both, plus only the second, optional only the first.
      if (r.kind != Regex::Kind::plus) n.epsilon[static_cast<std::size_t>(s)].push_back(f);
      if (r.kind != Regex::Kind::optional) n.epsilon[static_cast<std::size_t>(f2)].push_back(s2);
      return {s, f};
    }
  }
  return {0, 0};
}

// The vector doubles as the worklist and grows during the loop, hence the index instead of
// iterators. The result is read from the set, sorted and without duplicates, so equal state sets
// are equal keys in the map of DFA states.
std::vector<int> epsilon_closure(const Nfa& n, std::vector<int> states) {
  std::set<int> seen(states.begin(), states.end());
  for (std::size_t i = 0; i < states.size(); ++i) {
    for (int t : n.epsilon[static_cast<std::size_t>(states[i])]) {
      if (seen.insert(t).second) states.push_back(t);
    }
  }
  return {seen.begin(), seen.end()};
}

// Throws instead of truncating, as a cut value would name a different state, rule or offset.
std::int16_t narrow(long v, const char* what) {
  if (v < INT16_MIN || v > INT16_MAX) throw InputError(std::string("scanner table too large: ") + what);
  return static_cast<std::int16_t>(v);
}

}  // namespace

ScannerTables build_scanner(const TokenDescription& tokens) {
  ScannerTables out;
  out.token_count = tokens.count();

  Nfa nfa;
  const int start = nfa.add();
  const int rule_count = static_cast<int>(tokens.rules.size());
  for (int r = 0; r < rule_count; ++r) {
    auto [s, f] = fragment(nfa, tokens.rules[static_cast<std::size_t>(r)].pattern);
    nfa.epsilon[static_cast<std::size_t>(start)].push_back(s);
    nfa.accepts[static_cast<std::size_t>(f)] = r;
  }
  const int error_rule = rule_count;
  const int end_rule = rule_count + 1;
  for (const LexRule& r : tokens.rules) out.rules.push_back(narrow(r.code < 0 ? -1 : r.code, "token code"));
  // Two extra rules follow the real ones: with 5 token rules, rule 5 yields code 0 (error) and
  // rule 6 yields code 1 (end).
  out.rules.push_back(0);
  out.rules.push_back(1);

  // Byte classes: bytes that belong to the same edge sets.
  std::vector<std::bitset<256>> sets;
  for (const auto& list : nfa.edges) {
    for (const auto& e : list) sets.push_back(e.bytes);
  }
  std::map<std::vector<bool>, int> class_of_signature;
  std::vector<int> byte_class(256);
  for (int b = 0; b < 256; ++b) {
    std::vector<bool> sig(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) sig[i] = sets[i].test(static_cast<std::size_t>(b));
    // Classes are numbered in order of first appearance. With the sets [a-z], i and f, byte 0 gets
    // class 0, 'a' class 1, 'f' class 2 and 'i' class 3, so end_class is 4.
    auto [it, fresh] = class_of_signature.emplace(sig, static_cast<int>(class_of_signature.size()));
    byte_class[static_cast<std::size_t>(b)] = it->second;
  }
  const int classes = static_cast<int>(class_of_signature.size());
  const int end_class = classes;
  std::vector<int> representative(static_cast<std::size_t>(classes), -1);
  // One byte can stand for its class because all its members lie in the same edge sets.
  for (int b = 255; b >= 0; --b) representative[static_cast<std::size_t>(byte_class[static_cast<std::size_t>(b)])] = b;
  for (int b = 0; b < 256; ++b) out.chars.push_back(narrow(byte_class[static_cast<std::size_t>(b)], "class"));
  out.chars.push_back(narrow(end_class, "class"));

  // Subset construction.
  std::map<std::vector<int>, int> dfa_of;
  std::vector<std::vector<int>> dfa_states;
  std::vector<int> accepts;
  std::vector<std::vector<std::pair<int, int>>> rows;
  // Returns the number of a state set, adding it on first sight. The lowest rule index among its
  // accepting members wins, which is how an earlier rule takes a tie.
  auto intern = [&](const std::vector<int>& set) {
    auto [it, fresh] = dfa_of.emplace(set, static_cast<int>(dfa_states.size()));
    if (fresh) {
      dfa_states.push_back(set);
      int accept = -1;
      for (int s : set) {
        const int a = nfa.accepts[static_cast<std::size_t>(s)];
        if (a >= 0 && (accept < 0 || a < accept)) accept = a;
      }
      accepts.push_back(accept);
    }
    return it->second;
  };
  // Interned first, so the start set is DFA state 0.
  intern(epsilon_closure(nfa, {start}));
  if (accepts[0] >= 0) {
    throw InputError("token pattern of line " + std::to_string(tokens.rules[static_cast<std::size_t>(accepts[0])].line) + " matches the empty text");
  }
  // The size is read again on each pass because intern appends newly found states. The loop ends
  // when no row leads to a new set.
  for (std::size_t d = 0; d < dfa_states.size(); ++d) {
    std::vector<std::pair<int, int>> row;
    for (int c = 0; c < classes; ++c) {
      const auto byte = static_cast<std::size_t>(representative[static_cast<std::size_t>(c)]);
      std::vector<int> moved;
      for (int s : dfa_states[d]) {
        for (const auto& e : nfa.edges[static_cast<std::size_t>(s)]) {
          if (e.bytes.test(byte)) moved.push_back(e.target);
        }
      }
      if (moved.empty()) continue;
      // intern may reallocate dfa_states, so it is called only after the loop over dfa_states[d]
      // has ended.
      row.emplace_back(c, intern(epsilon_closure(nfa, moved)));
    }
    // Rule numbers are stored complemented, so they are negative and differ from target states:
    // rule 6 becomes -7. The end column is the highest, which keeps the row in the ascending order
    // pack_rows relies on.
    if (d == 0) row.emplace_back(end_class, ~end_rule);
    rows.push_back(std::move(row));
  }
  out.states = static_cast<int>(dfa_states.size());
  if (out.states > INT16_MAX) throw InputError("too many scanner states");

  std::vector<int> cells;
  std::vector<int> owner;
  // Rows may share a base, because check records the owning state of each cell.
  const std::vector<bool> distinct(rows.size(), false);
  const std::vector<std::int32_t> base = pack_rows(rows, distinct, cells, owner, 0);
  std::size_t size = cells.size();
  // Makes base + class a valid index for every state and class: a base of 10 with end_class 4
  // needs at least 15 cells. Added cells get owner -1, which matches no state.
  for (std::int32_t b : base) size = std::max(size, static_cast<std::size_t>(b + end_class + 1));
  cells.resize(size, 0);
  owner.resize(size, -1);
  for (std::size_t i = 0; i < size; ++i) {
    out.value.push_back(narrow(cells[i], "entry"));
    out.check.push_back(narrow(owner[i], "state"));
  }
  for (int d = 0; d < out.states; ++d) {
    out.tbase.push_back(narrow(base[static_cast<std::size_t>(d)], "base"));
    const int accept = accepts[static_cast<std::size_t>(d)];
    out.tdefv.push_back(narrow(~(accept >= 0 ? accept : error_rule), "rule"));
  }

  // Keyword index: the smallest size at which no two keywords share a slot.
  std::vector<int> keywords;
  for (int code = 0; code < tokens.count(); ++code) {
    if (tokens.is_keyword[static_cast<std::size_t>(code)]) keywords.push_back(code);
  }
  constexpr std::int32_t largest_index = 1 << 20;
  // Fewer slots than keywords must collide, so the search starts at their count, or at 1 when
  // there are none. The limit ends a search that cannot succeed, as when two keywords have the
  // same text.
  std::int32_t h = std::max<std::int32_t>(1, static_cast<std::int32_t>(keywords.size()));
  std::vector<std::int16_t> index;
  for (;; ++h) {
    if (h > largest_index) throw InputError("no collision-free keyword index up to 2^20 slots");
    index.assign(static_cast<std::size_t>(h), -1);
    bool clash = false;
    for (int code : keywords) {
      const std::string& text = tokens.texts[static_cast<std::size_t>(code)];
      // The slot depends on the runtime's table_hash, the exact text and h, so a change to any of
      // them requires a new index.
      const auto slot = static_cast<std::size_t>(tavik::table_hash(text.data(), static_cast<std::int32_t>(text.size()), h));
      if (index[slot] >= 0) {
        clash = true;
        break;
      }
      index[slot] = narrow(code, "token code");
    }
    if (!clash) break;
  }
  out.index = std::move(index);
  out.index_size = h;

  for (const std::string& text : tokens.texts) {
    // The text of code c runs from txoff[c] to txoff[c + 1]. "<error>" and "<end>" give offsets 0,
    // 7 and 12, and a gap in the codes gives two equal offsets.
    out.txoff.push_back(narrow(static_cast<long>(out.txtab.size()), "token texts"));
    out.txtab += text;
  }
  out.txoff.push_back(narrow(static_cast<long>(out.txtab.size()), "token texts"));
  return out;
}

}  // namespace lrgen
