// Table sets of generated grammars: the one definition of their layout.
//
// A scanner table set (named <prefix>lex) and a parser table set (<prefix>grm) are
// read-only static data that the build's table generator writes as C++ sources; the
// scanner and parser read them only through these descriptors. Token code 0 is the
// error token and 1 the end of input in every set.
#pragma once

#include <cstdint>

namespace tavik {

struct ScnTableSet {
  const std::int32_t* sinfo;  // T (token codes), H (keyword index size)
  const std::int16_t* chars;  // 257 character classes; entry 256 is end of input
  const std::int16_t* tbase;  // per state: base in the comb vectors
  const std::int16_t* tdefv;  // per state: entry when the comb has none
  const std::int16_t* check;  // comb: owning state of each slot
  const std::int16_t* value;  // comb: >= 0 next state, e < 0 accepts rule ~e
  const std::int16_t* rules;  // per rule: token code, negative for discarded text
  const std::int16_t* index;  // H slots: keyword token code or -1
  const std::int16_t* txoff;  // T + 1 offsets into txtab
  const char* txtab;          // texts of all token codes, concatenated
};

struct PrsTableSet {
  const std::int32_t* pinfo;  // NT (terminal codes), NC (states with a continuation)
  const std::int32_t* nbase;  // per nonterminal: goto base in value
  const std::int16_t* ndefv;  // per nonterminal: default goto state
  const std::int32_t* tbase;  // per state: terminal base in value
  // Per state the default action (> 0 reduce, 0 stop, -1 error, -k lookahead list at k),
  // followed by the lookahead lists' rules.
  const std::int16_t* tdefv;
  // Per state its accessing symbol (token code, or -nonterminal), followed by the
  // lookahead lists' tokens (0 ends a list).
  const std::int16_t* check;
  const std::int16_t* value;  // comb of candidate target states
  const std::int16_t* lside;  // per rule: left-hand nonterminal
  const std::int16_t* rsize;  // per rule: right-hand side length
  const std::int16_t* rules;  // per rule: semantic action number, 0 for none
  const std::int16_t* tcont;  // per state below NC: continuation token, 0 for none
  // Per state: the rule it reduces by whatever the token (it shifts no terminal), else 0.
  const std::int16_t* treduce;
};

// Hash of a name: h = h * 31 + signed byte over the bytes from the last to the first, in
// unsigned 32-bit arithmetic, modulo n (n below 1 counts as 1). The generator sizes the
// keyword index with it, so it is part of the table format.
// One character of table_hash, which takes them from the last to the first, and the slot
// of the finished hash: for a caller that reads the characters in that order anyway.
constexpr std::uint32_t table_hash_step(std::uint32_t h, char c) {
  return h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
}
constexpr std::int32_t table_hash_slot(std::uint32_t h, std::int32_t n) {
  return static_cast<std::int32_t>(h % static_cast<std::uint32_t>(n < 1 ? 1 : n));
}

constexpr std::int32_t table_hash(const char* name, std::int32_t length, std::int32_t n) {
  std::uint32_t h = 0;
  for (std::int32_t i = length - 1; i >= 0; --i) h = table_hash_step(h, name[i]);
  return table_hash_slot(h, n);
}

inline constexpr std::int32_t token_error = 0;
inline constexpr std::int32_t token_end = 1;

}  // namespace tavik
