// The rule compiler's front: creating and deleting compiled collations, reading a rule
// text with the rule scanner and parser, the grammar actions, work strings and records,
// and attribute settings.
//
// Exhausted memory leaves through the memory handle's recovery point: no routine here has
// a non-trivial local object.
#include "types/collation/rule_compiler.h"

#include <algorithm>
#include <cstring>

#include "collator_tables.h"
#include "types/collation/collation_internal.h"
#include "types/unicode/normalize.h"
#include "types/unicode/unicode_db.h"

using tavik::CollationDifference;
using tavik::CollationRule;
using tavik::CompiledCollation;
using tavik::WorkString;

namespace {

constexpr std::int32_t kChunkWords = 256;
constexpr std::int32_t kRecordsPerChunk = 128;
constexpr std::int32_t kStringSlack = 4;  // room for one more decomposed code point
constexpr std::uint32_t kLargestCodePoint = 0x10FFFF;
constexpr std::int32_t kDefaultLongest = 2;
constexpr std::int32_t kDefaultHighChar = 181;

// Grammar action numbers.
enum Action : std::int32_t {
  // These are the numbers parserExecute returns for reductions, so their order is part of the
  // contract with the grammar tables. kPrimary to kIdentical must also stay consecutive, because
  // the relations 1 to 4 are computed from them.
  kNoStatements = 1, kFirstStatement, kNextStatement, kFirstDifference, kNextDifference,
  kPrimary, kSecondary, kTertiary, kIdentical, kEmptyReset, kFirstCharacter, kNextCharacter,
  kCharToken, kQuoteToken, kCodeToken, kAttribute
};

// A chunk of work memory: records or string words after the header.
struct Chunk {
  Chunk* next;
  std::int32_t used;
  std::int32_t size;  // words
  std::uint32_t words[1];
};

// The new chunk becomes the head of the chain, so the head is the one being filled and the older
// ones are kept only until they are all freed together.
Chunk* new_chunk(CompiledCollation* c, void** chain, std::int32_t words) {
  auto* chunk = static_cast<Chunk*>(memoryNew(c->handle, static_cast<std::int32_t>(sizeof(Chunk)) + 4 * words));
  chunk->next = static_cast<Chunk*>(*chain);
  chunk->used = 0;
  chunk->size = words;
  *chain = chunk;
  return chunk;
}

void free_chunks(CompiledCollation* c, void** chain) {
  for (auto* chunk = static_cast<Chunk*>(*chain); chunk != nullptr;) {
    Chunk* next = chunk->next;
    memoryDelete(c->handle, chunk);
    chunk = next;
  }
  *chain = nullptr;
}

// Work records are carved from chunks of 32-bit words. A record holds addresses, so it
// takes the larger of the two record structures rounded up to an even count of words,
// which keeps every record on an 8-byte boundary.
constexpr std::int32_t kRecordWords =
    static_cast<std::int32_t>((std::max(sizeof(CollationRule), sizeof(CollationDifference)) + 7) / 8 * 2);

// The record is not cleared here, so the caller must set each field. Records are not freed singly;
// they last until their chunks go at the end of the compile.
void* new_record(CompiledCollation* c) {
  auto* chunk = static_cast<Chunk*>(c->records);
  if (chunk == nullptr || chunk->used + kRecordWords > chunk->size) {
    chunk = new_chunk(c, &c->records, kRecordsPerChunk * kRecordWords);
  }
  void* record = chunk->words + chunk->used;
  chunk->used += kRecordWords;
  return record;
}

// String words start on an address boundary so that a WorkString pointer is aligned.
std::int32_t aligned(std::int32_t words) { return (words + 1) & ~1; }

// room is only checked, not reserved: used advances past the count word alone, and append claims
// words as code points arrive. So only the newest string may grow; starting another one fixes the
// length of the one before.
WorkString* new_string(CompiledCollation* c, std::int32_t room) {
  auto* chunk = static_cast<Chunk*>(c->strings);
  const std::int32_t words = 1 + room;
  if (chunk == nullptr || aligned(chunk->used) + words > chunk->size) {
    chunk = new_chunk(c, &c->strings, words > kChunkWords ? 2 * words : kChunkWords);
  }
  chunk->used = aligned(chunk->used);
  auto* s = reinterpret_cast<WorkString*>(chunk->words + chunk->used);
  s->count = 0;
  chunk->used += 1;
  return s;
}

// Appends code points to the newest string, which ends its chunk; a string whose chunk
// has fewer than kStringSlack free words left moves to a new chunk first.
WorkString* append(CompiledCollation* c, WorkString* s, const std::uint32_t* cps, std::int32_t n) {
  // n must not exceed kStringSlack, the only free space ensured here. A string of 252 code points
  // at the start of a 256-word chunk leaves 3 words free, so it moves; it then needs 1 + 256
  // words, more than a normal chunk, and gets one of 514.
  auto* chunk = static_cast<Chunk*>(c->strings);
  if (chunk->size - chunk->used < kStringSlack) {
    WorkString* moved = new_string(c, s->count + kStringSlack);
    std::memcpy(moved->code_points, s->code_points, static_cast<std::size_t>(s->count) * 4);
    moved->count = s->count;
    // new_string claimed only the count word, so the copied code points are claimed here.
    static_cast<Chunk*>(c->strings)->used += s->count;
    s = moved;
    chunk = static_cast<Chunk*>(c->strings);
  }
  std::memcpy(s->code_points + s->count, cps, static_cast<std::size_t>(n) * 4);
  s->count += n;
  chunk->used += n;
  return s;
}

// Also runs before each rule text is read, so settings from an earlier text do not carry over.
void set_defaults(CompiledCollation* c) {
  c->method = &tavik::collation::code_point_method;
  c->strength = 3;
  c->accent_order = 0;
  c->case_first = 0;
  c->hiragana = 0;
  c->alternate = 0;
  c->numeric = 0;
  c->match_flag = 0;
  c->differences = 0;
  c->longest = kDefaultLongest;
  c->high_char = kDefaultHighChar;
}

// Clearing the pointer at the end lets this run again on the same collation, as when
// collatorDelete follows a failed parse.
void free_tailoring(CompiledCollation* c) {
  tavik::Tailoring* t = c->tailoring;
  if (t == nullptr) return;
  for (void* area : {static_cast<void*>(t->expansion), static_cast<void*>(t->contraction), static_cast<void*>(t->match),
                     static_cast<void*>(t->base), static_cast<void*>(t->check), static_cast<void*>(t->value)}) {
    memoryDelete(c->handle, area);
  }
  memoryDelete(c->handle, t);
  c->tailoring = nullptr;
}

// Links the rule record of a statement; values: [0] the statement's value, [1] its reset
// string, [2] its differences.
CollationRule* add_rule(CompiledCollation* c, const std::intptr_t* values) {
  if (values[0] == 0) return nullptr;  // an attribute setting
  auto* rule = static_cast<CollationRule*>(new_record(c));
  rule->next = nullptr;
  rule->reset = reinterpret_cast<WorkString*>(values[1]);
  rule->differences = reinterpret_cast<CollationDifference*>(values[2]);
  if (c->last_rule != nullptr) static_cast<CollationRule*>(c->last_rule)->next = rule;
  c->last_rule = rule;
  c->last_difference = nullptr;  // the next rule starts a new list
  return rule;
}

// values holds the relation and the string. The first difference is linked to nothing here; its
// address becomes the parser value that stands for the list, and later ones are chained behind
// last_difference.
CollationDifference* add_difference(CompiledCollation* c, const std::intptr_t* values, bool first) {
  auto* d = static_cast<CollationDifference*>(new_record(c));
  d->relation = static_cast<std::int32_t>(values[0]);
  d->string = reinterpret_cast<WorkString*>(values[1]);
  d->next = nullptr;
  if (!first && c->last_difference != nullptr) static_cast<CollationDifference*>(c->last_difference)->next = d;
  c->last_difference = d;
  c->differences += 1;
  if (d->string->count > 0 && d->string->code_points[0] > c->largest_first) c->largest_first = d->string->code_points[0];
  return d;
}

// A token's parser value is the scanner, not the text, so the text is whatever token the scanner
// holds when the action runs.
const std::uint32_t* token_text(std::intptr_t scanner) {
  return scannerTokenRef(reinterpret_cast<tavik::RuleScanner*>(scanner));
}

// The token's first and last characters are skipped as delimiters. With 00E4 between them the
// length is 6, i runs from 1 to 4 and v ends as 0xE4.
std::uint32_t code_token(std::intptr_t scanner) {
  const auto* s = reinterpret_cast<tavik::RuleScanner*>(scanner);
  const std::uint32_t* t = scannerTokenRef(s);
  std::uint32_t v = 0;
  for (std::int32_t i = 1; i + 1 < scannerTokenLength(s); ++i) v = v * 16 + static_cast<std::uint32_t>(unichrHexValue(t[i]));
  return v;
}

struct AttributeSetting {
  const char* text;
  std::int32_t CompiledCollation::*field;
  std::int32_t value;
};

constexpr AttributeSetting kAttributes[] = {
    {"level 1", &CompiledCollation::strength, 1},
    {"level 2", &CompiledCollation::strength, 2},
    {"level 3", &CompiledCollation::strength, 3},
    {"level 4", &CompiledCollation::strength, 4},
    {"accentorder forward", &CompiledCollation::accent_order, 0},
    {"accentorder backward", &CompiledCollation::accent_order, 1},
    {"casefirst lower", &CompiledCollation::case_first, 0},
    {"casefirst upper", &CompiledCollation::case_first, 1},
    {"hiragana off", &CompiledCollation::hiragana, 0},
    {"hiragana on", &CompiledCollation::hiragana, 1},
    {"alternate non-ignorable", &CompiledCollation::alternate, 0},
    {"alternate shifted", &CompiledCollation::alternate, 1},
    {"alternate shift-trimmed", &CompiledCollation::alternate, 2},
    {"numeric off", &CompiledCollation::numeric, 0},
    {"numeric on", &CompiledCollation::numeric, 1},
};

}  // namespace

CompiledCollation* collatorNew(tavik::MemoryHandle handle) {
  auto* c = static_cast<CompiledCollation*>(memoryNew(handle, sizeof(CompiledCollation)));
  // Makes tailoring null, which the first collatorDelta needs because it starts with
  // free_tailoring.
  std::memset(static_cast<void*>(c), 0, sizeof(CompiledCollation));
  c->handle = handle;
  set_defaults(c);
  return c;
}

// The old tailoring is freed before the new text is read, so a failure does not bring the earlier
// rules back.
std::int32_t collatorDelta(CompiledCollation* c, const tavik::UnicodeString* rules) {
  free_tailoring(c);
  set_defaults(c);
  c->success = 1;
  c->largest_first = 0;
  c->last_rule = nullptr;
  c->last_difference = nullptr;
  c->records = nullptr;
  c->strings = nullptr;

  tavik::RuleScanner* scanner = scannerNew(c->handle, &tavik::collatorlex);
  tavik::RuleParser* parser = parserNew(c->handle, &tavik::collatorgrm);
  scannerSource(scanner, rules);
  bool parsed = false;
  // Each round stores the scanner as the value for the coming token, reads the token and offers it
  // to the parser until it is taken. A positive result is an action to run, after which the same
  // token is offered again; zero means taken, and a negative result ends the parse.
  for (;;) {
    *parserProduction(parser) = reinterpret_cast<std::intptr_t>(scanner);
    const std::int32_t token = scannerExecute(scanner);
    std::int32_t r = parserExecute(parser, token);
    // The action's result is not looked at: a bad character clears success, but the parse goes on
    // through the text.
    for (; r > 0; r = parserExecute(parser, token)) collatorgrmAction(r, parserProduction(parser), c);
    if (r < 0) break;
    if (token == tavik::token_end) {
      parsed = true;
      break;
    }
  }
  if (!parsed) c->success = 0;
  // Must come before the deletions below: the head of the rule list is read from the parser, and
  // its records and strings lie in the chunks.
  if (c->success != 0) generateDelta(c, reinterpret_cast<CollationRule*>(parserProduction(parser)[0]));
  parserDelete(parser);
  scannerDelete(scanner);
  free_chunks(c, &c->records);
  free_chunks(c, &c->strings);
  c->last_rule = nullptr;
  c->last_difference = nullptr;
  return c->success;
}

std::int32_t collatorDeltaNCHAR(CompiledCollation* c, const std::uint8_t* text, std::int32_t length) {
  tavik::UnicodeString* rules = unistrNewFromNCHAR(c->handle, text, length);
  const std::int32_t result = collatorDelta(c, rules);
  unistrDelete(rules);
  return result;
}

void collatorDelete(CompiledCollation* c) {
  if (c == nullptr) return;
  free_tailoring(c);
  memoryDelete(c->handle, c);
}

// v points at the values of the reduced grammar rule, and v[0] is both the first input and the
// place of the result. An action that leaves v[0] alone passes the first value on, as
// kNextDifference does with the head of its list.
std::int32_t collatorgrmAction(std::int32_t action, std::intptr_t* v, CompiledCollation* c) {
  switch (action) {
    case kNoStatements:
      v[0] = 0;
      break;
    case kFirstStatement:
      v[0] = reinterpret_cast<std::intptr_t>(add_rule(c, v));
      break;
    case kNextStatement: {
      CollationRule* rule = add_rule(c, v + 1);
      // The list is still empty when the earlier statements were attributes; this rule then
      // becomes its head.
      if (v[0] == 0) v[0] = reinterpret_cast<std::intptr_t>(rule);
      break;
    }
    case kFirstDifference:
      v[0] = reinterpret_cast<std::intptr_t>(add_difference(c, v, true));
      break;
    case kNextDifference:
      add_difference(c, v + 1, false);
      break;
    case kPrimary:
    case kSecondary:
    case kTertiary:
    case kIdentical:
      // kPrimary is 6 and kSecondary 7, so a secondary difference gets 7 - 6 + 1 = 2.
      v[0] = action - kPrimary + 1;
      break;
    case kEmptyReset:
      v[0] = reinterpret_cast<std::intptr_t>(new_string(c, kStringSlack));
      break;
    case kFirstCharacter:
      v[0] = reinterpret_cast<std::intptr_t>(string(c, nullptr, static_cast<std::uint32_t>(v[0])));
      break;
    case kNextCharacter:
      v[0] = reinterpret_cast<std::intptr_t>(string(c, reinterpret_cast<WorkString*>(v[0]), static_cast<std::uint32_t>(v[1])));
      break;
    case kCharToken:
      v[0] = token_text(v[0])[0];
      break;
    case kQuoteToken:
      v[0] = token_text(v[0])[1];
      break;
    case kCodeToken:
      v[0] = code_token(v[0]);
      break;
    case kAttribute:
      attribute(c, reinterpret_cast<tavik::RuleScanner*>(v[0]));
      // Zero marks a statement without a rule, which add_rule then keeps out of the list.
      v[0] = 0;
      break;
    default:
      break;
  }
  return c->success;
}

WorkString* string(CompiledCollation* c, WorkString* s, std::uint32_t cp) {
  // Created before the check, so even a rejected code point returns a string and the following
  // actions have one to work on.
  if (s == nullptr) s = new_string(c, kStringSlack);
  if (cp == 0 || cp > kLargestCodePoint || unichrIsNonCharacter(cp) != 0) {
    c->success = 0;
    return s;
  }
  std::uint32_t parts[4];
  const std::int32_t n = unichrDecompose(parts, cp);
  // append may move the string, so the address it returns must replace s. One code point
  // decomposes into at most 4 parts, which is the room append ensures.
  s = append(c, s, parts, n);
  // Covers the whole string because a new mark may sort before marks already there: a, U+0301
  // followed by U+0316 becomes a, U+0316, U+0301.
  unichrCombiningClassOrder(s->code_points, s->count);
  return s;
}

// For [Level 2] the token length is 9 and n is 7, which matches the entry "level 2" and sets
// strength to 2. A later setting of the same field overrides an earlier one, and a text not in the
// table makes the compile fail.
void attribute(CompiledCollation* c, tavik::RuleScanner* scanner) {
  const std::uint32_t* text = scannerTokenRef(scanner);
  const std::int32_t n = scannerTokenLength(scanner) - 2;  // without the brackets
  for (const auto& a : kAttributes) {
    // Equal lengths keep the comparison below inside both texts.
    if (static_cast<std::int32_t>(std::strlen(a.text)) != n) continue;
    bool equal = true;
    for (std::int32_t i = 0; i < n && equal; ++i) {
      // Only the token is lower-cased, so the texts in kAttributes must be written in lower case.
      equal = unichrToLowerCase(text[i + 1]) == static_cast<std::uint8_t>(a.text[i]);
    }
    if (equal) {
      c->*a.field = a.value;
      return;
    }
  }
  c->success = 0;
}
