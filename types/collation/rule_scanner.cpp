// Scanner of the collation rule language: a comb-packed automaton over character classes
// run on code points, and the ring of token records.
//
// Invariants: the ring has at least two records; anchor, current and last lie on it in
// that order. No routine here has a non-trivial local object (memoryNew may longjmp).
#include <cctype>
#include <cstring>

#include "types/collation/rule_runtime.h"
#include "types/unicode/unicode_db.h"

using tavik::RuleScanner;
using tavik::RuleToken;

namespace {

// Index in chars of the class for end of input, just past the 256 byte entries.
constexpr std::int32_t kEndClass = 256;
// Latin-1 bytes whose classes stand for the code points above 127.
constexpr std::uint32_t kIdentifierStartByte = 170, kIdentifierPartByte = 183, kWhiteSpaceByte = 160;
constexpr std::int32_t kKeywordMax = 32;
constexpr std::uint32_t kEndText[] = {'<', 'e', 'n', 'd', '>'};

RuleToken* new_token(RuleScanner* s) {
  auto* t = static_cast<RuleToken*>(memoryNew(s->handle, sizeof(RuleToken)));
  *t = RuleToken{t, t, 0, 0, 0, nullptr};
  return t;
}

// Sets wide but does not clear it, so one flag serves a whole scan attempt. U+4E00 takes the class
// of byte 170, while U+2020 passes none of the tests and takes that of code point 0.
std::int32_t class_of(const RuleScanner* s, std::int32_t pos, bool* wide) {
  if (pos >= s->source_length) return s->tables->chars[kEndClass];
  const std::uint32_t c = s->source[pos];
  if (c <= 127) return s->tables->chars[c];
  *wide = true;
  if (unichrIsIdentifierStart(c) != 0) return s->tables->chars[kIdentifierStartByte];
  if (unichrIsIdentifierPart(c) != 0) return s->tables->chars[kIdentifierPartByte];
  if (unichrIsWhiteSpace(c) != 0) return s->tables->chars[kWhiteSpaceByte];
  return s->tables->chars[0];
}

// A token of ASCII text starting with a letter becomes the keyword it spells, if any.
std::int32_t keyword(const RuleScanner* s, const RuleToken* t) {
  // The range check comes before isalpha, whose argument must fit an unsigned char.
  if (s->index_size < 1 || t->length > kKeywordMax || t->text[0] > 127 || std::isalpha(static_cast<int>(t->text[0])) == 0) {
    return t->token;
  }
  char upper[kKeywordMax];
  for (std::int32_t i = 0; i < t->length; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<int>(t->text[i])));
  // One probe decides: a negative slot is empty, and as different words can share a slot, the text
  // is compared too. The slot's value is both the txoff index and the token number.
  const std::int32_t k = s->tables->index[tavik::table_hash(upper, t->length, s->index_size)];
  if (k < 0) return t->token;
  const std::int32_t from = s->tables->txoff[k];
  if (s->tables->txoff[k + 1] - from != t->length || std::memcmp(s->tables->txtab + from, upper, static_cast<std::size_t>(t->length)) != 0) {
    return t->token;
  }
  return k;
}

// Scans the token that starts at pos into t.
void scan(RuleScanner* s, RuleToken* t, std::int32_t pos) {
  const tavik::ScnTableSet& tb = *s->tables;
  for (;;) {
    const std::int32_t start = pos;
    bool wide = false;
    std::int32_t state = 0;
    for (;;) {
      const std::int32_t slot = tb.tbase[state] + class_of(s, pos, &wide);
      // A slot counts only if check names this state as its owner; otherwise the state's default
      // applies. A negative result ends the token: -3 selects rules[2], and the code point that
      // led to it is not consumed.
      state = tb.check[slot] == state ? tb.value[slot] : tb.tdefv[state];
      if (state < 0) break;
      ++pos;
    }
    const std::int32_t token = tb.rules[~state];
    if (token < 0) continue;  // white space and comments
    t->offset = start;
    if (token == tavik::token_end) {
      t->token = token;
      t->length = 0;
      t->text = kEndText;
      return;
    }
    // If the automaton stops at once, pos still equals start; counting one code point lets the
    // next scan start further on instead of meeting the same error again.
    t->length = pos - start > 0 ? pos - start : 1;  // an error at the first code point
    t->text = s->source + start;
    t->token = token;
    if (!wide) t->token = keyword(s, t);
    return;
  }
}

}  // namespace

RuleScanner* scannerNew(tavik::MemoryHandle handle, const tavik::ScnTableSet* descriptor) {
  auto* s = static_cast<RuleScanner*>(memoryNew(handle, sizeof(RuleScanner)));
  std::memset(static_cast<void*>(s), 0, sizeof(RuleScanner));
  s->handle = handle;
  RuleToken* first = new_token(s);
  RuleToken* second = new_token(s);
  // The second record is the free place for the first scan, while the first stands for the
  // position before any token.
  first->next = first->previous = second;
  second->next = second->previous = first;
  s->anchor = s->current = s->last = first;
  scannerContext(s, descriptor);
  return s;
}

void scannerContext(RuleScanner* s, const tavik::ScnTableSet* descriptor) {
  s->tables = descriptor;
  s->token_count = descriptor->sinfo[0];
  s->index_size = descriptor->sinfo[1];
}

// The text is borrowed, not copied: it must outlive the scanning and the token texts, which point
// into it. The last record becomes an empty token at offset 0, where the first scan starts.
void scannerSource(RuleScanner* s, const tavik::UnicodeString* string) {
  s->source = string->value;
  s->source_length = string->length;
  s->backup = 0;
  RuleToken* t = s->last;
  *t = RuleToken{t->next, t->previous, 0, 0, 0, s->source};
  s->anchor = s->current = t;
}

std::int32_t scannerExecute(RuleScanner* s) {
  if (s->current != s->last) {
    s->current = s->current->next;
    return s->current->token;
  }
  // The record after last is reused unless it is the anchor. Without a backup the ring settles at
  // three records: the second token adds the third, and later ones overwrite the oldest.
  if (s->last->next == s->anchor) {
    RuleToken* fresh = new_token(s);
    fresh->previous = s->last;
    fresh->next = s->last->next;
    s->last->next->previous = fresh;
    s->last->next = fresh;
  }
  RuleToken* t = s->last->next;
  const std::int32_t pos = s->last->token == tavik::token_end ? s->last->offset : s->last->offset + s->last->length;
  scan(s, t, pos);
  s->last = s->current = t;
  // Leaves one token to undo. During a backup the anchor stays put, so the tokens read since then
  // remain on the ring.
  if (s->backup == 0) s->anchor = t->previous;
  // The flag keeps a hook that itself calls scannerExecute from being entered again. The result is
  // stored in the record, so a repeated delivery gives the replaced number.
  if (s->hook != nullptr && s->hook_running == 0) {
    s->hook_running = 1;
    t->token = s->hook(s, t->token, s->hook_context);
    s->hook_running = 0;
  }
  return t->token;
}

void scannerUndo(RuleScanner* s) {
  if (s->current != s->anchor) s->current = s->current->previous;
}

std::int32_t scannerOffset(const RuleScanner* s) { return s->current->offset; }
std::int32_t scannerLength(const RuleScanner* s) { return s->current->length; }
const std::uint32_t* scannerTokenRef(const RuleScanner* s) { return s->current->previous->text; }
std::int32_t scannerTokenLength(const RuleScanner* s) { return s->current->previous->length; }

tavik::UnicodeString* scannerToken(RuleScanner* s) {
  return unistrNewFromUniChr(s->handle, scannerTokenRef(s), scannerTokenLength(s));
}

// txoff needs an entry after the last token, as the length is the difference of neighbours. A
// number out of range gives the text of token 0.
tavik::UnicodeString* scannerSymbol(RuleScanner* s, std::int32_t n) {
  if (n < 0 || n >= s->token_count) n = 0;
  const std::int32_t from = s->tables->txoff[n];
  return unistrNewFromConstant(s->handle, reinterpret_cast<const std::uint8_t*>(s->tables->txtab + from),
                               s->tables->txoff[n + 1] - from);
}

// Hashes the symbol's own text and asks whether that slot leads back to n.
std::int32_t scannerIsKeyword(const RuleScanner* s, std::int32_t n) {
  if (n < 0 || n >= s->token_count || s->index_size < 1) return 0;
  const std::int32_t from = s->tables->txoff[n];
  return s->tables->index[tavik::table_hash(s->tables->txtab + from, s->tables->txoff[n + 1] - from, s->index_size)] == n
             ? 1
             : 0;
}

// The generated tables reserve every keyword.
std::int32_t scannerIsNotReserved(const RuleScanner*, std::int32_t) { return 0; }

std::int32_t scannerPreviousTokno(const RuleScanner* s) {
  return s->current == s->anchor ? 0 : s->current->previous->token;
}

void scannerBackup(RuleScanner* s) {
  s->backup = 1;
  s->anchor = s->current;
}

// Tokens up to last are then delivered again; backup mode stays on until scannerClear.
void scannerRestore(RuleScanner* s) { s->current = s->anchor; }

// Keeps current and one step of undo, and releases the records before that for reuse. With current
// at the anchor there is nothing to move.
void scannerClear(RuleScanner* s) {
  s->backup = 0;
  if (s->current != s->anchor) s->anchor = s->current->previous;
}

void scannerHook(RuleScanner* s, tavik::RuleTokenHook routine, void* context) {
  s->hook = routine;
  s->hook_context = context;
}

const std::uint32_t* scannerBuffer(const RuleScanner* s) { return s->source; }

void scannerDelete(RuleScanner* s) {
  if (s == nullptr) return;
  // The anchor marks the end of the walk, so it is freed after the loop. The source text and the
  // tables are not the scanner's to free.
  RuleToken* t = s->anchor->next;
  while (t != s->anchor) {
    RuleToken* next = t->next;
    memoryDelete(s->handle, t);
    t = next;
  }
  memoryDelete(s->handle, s->anchor);
  memoryDelete(s->handle, s);
}
