// Scanner: the automaton's unpacked moves over character classes, keyword lookup through the
// table set's hash index, and the ring of token records (anchor .. cursor .. last).
//
// Invariants: the ring holds at least two records; anchor, cursor and last lie on it in
// that order; tokens between cursor and last were scanned already and are delivered
// again before new input is read.
#include "runtime/parse/scanner.h"

#include <cstring>

#include "runtime/parse/scanner_scan.h"

using tavik::Scanner;
using tavik::ScnRecord;

namespace {

constexpr char end_text[] = "<end>";
constexpr std::int32_t end_text_length = 5;

using tavik::scn_run::record_bytes;
using tavik::scn_run::scn_place_record;

// The ring's first two records lie behind the scanner in its own block: a block of the pool
// for each cost as much as the scan of a short token.
constexpr std::int32_t first_records = 2;
static_assert(sizeof(Scanner) % alignof(ScnRecord) == 0, "the first records are aligned behind the scanner");

char* first_record_bytes(Scanner* s) { return reinterpret_cast<char*>(s + 1); }
bool is_first_record(Scanner* s, const ScnRecord* rec) {
  const auto* at = reinterpret_cast<const char*>(rec);
  return at >= first_record_bytes(s) && at < first_record_bytes(s) + first_records * record_bytes;
}

// The record before the cursor's: the token last consumed by the parser.
const ScnRecord* previous(const Scanner* s) { return s->cursor->prev; }

}  // namespace

Scanner* ScnCreate(tavik::MemPool* pool, const tavik::ScnTableSet* tables) {
  auto* s = static_cast<Scanner*>(MemAlloc(pool, nullptr, sizeof(Scanner) + first_records * record_bytes));
  std::memset(static_cast<void*>(s), 0, sizeof(Scanner));
  s->pool = pool;
  ScnRecord* first = scn_place_record(first_record_bytes(s));
  ScnRecord* second = scn_place_record(first_record_bytes(s) + record_bytes);
  first->next = second;
  first->prev = second;
  second->next = first;
  second->prev = first;
  s->anchor = first;
  s->cursor = second;
  s->last = second;
  ScnContext(s, tables);
  ScnBuffer(s, nullptr);
  return s;
}

void ScnContext(Scanner* s, const tavik::ScnTableSet* t) {
  const tavik::ScannerMoves& unpacked = tavik::scanner_moves_of(*t);
  s->chars = t->chars;
  s->moves = unpacked.moves();
  s->blanks = unpacked.blanks();
  s->singles = unpacked.singles();
  s->rules = t->rules;
  s->index = t->index;
  s->txoff = t->txoff;
  s->txtab = t->txtab;
  s->token_count = t->sinfo[0];
  s->index_size = t->sinfo[1];
}

void ScnHook(Scanner* s, tavik::ScnTokenHook hook) { s->token_hook = hook; }

void ScnInput(Scanner* s, tavik::ScnInputHook hook) { s->input_hook = hook; }

void ScnPrivate(Scanner* s, std::intptr_t private_word) { s->private_word = private_word; }

void ScnBuffer(Scanner* s, const char* buffer) {
  s->buffer = reinterpret_cast<const unsigned char*>(buffer);
  s->length = 0;
  ScnRecord* last = s->last;
  last->code = 0;
  last->line = 0;
  last->offset = 0;
  last->length = 0;
  s->cursor = last;
}

void ScnData(Scanner* s, const char* buffer) {
  s->buffer = reinterpret_cast<const unsigned char*>(buffer);
}

void ScnSize(Scanner* s, std::int32_t length) {
  s->length = s->buffer != nullptr && length > 0 ? length : 0;
}

void ScnUniChar(Scanner* s) { s->wide = 1; }

std::int32_t ScnScan(Scanner* s) {
  return tavik::scn_scan(s, [s](std::int32_t code) { return s->token_hook(s, s->private_word, code); });
}

std::int32_t ScnLineno(Scanner* s) { return s->cursor->line; }
std::int32_t ScnOffset(Scanner* s) { return s->cursor->offset; }
std::int32_t ScnLength(Scanner* s) { return s->cursor->length; }
std::int32_t ScnTokno(Scanner* s) { return previous(s)->code; }
std::int32_t ScnToklno(Scanner* s) { return previous(s)->line; }
std::int32_t ScnTokoff(Scanner* s) { return previous(s)->offset; }

std::int32_t ScnToklen(Scanner* s) {
  const ScnRecord* p = previous(s);
  return p->code == tavik::token_end ? end_text_length : p->length;
}

const char* ScnToken(Scanner* s) {
  const tavik::ScnRecord* p = previous(s);
  return p->code == tavik::token_end ? end_text : p->text;
}

const char* ScnText(Scanner* s, std::int32_t code) {
  if (code < 0 || code >= s->token_count) code = 0;
  return s->txtab + s->txoff[code];
}

std::int32_t ScnTextlen(Scanner* s, std::int32_t code) {
  if (code < 0 || code >= s->token_count) code = 0;
  return s->txoff[code + 1] - s->txoff[code];
}

void ScnRedo(Scanner* s) {
  if (s->cursor == s->anchor) return;
  s->cursor = s->cursor->prev;
  if (s->anchored == 0) s->anchor = s->cursor->prev;
}

void ScnRetry(Scanner* s) {
  if (s->cursor == s->anchor || s->length <= 0) return;
  s->cursor = s->cursor->prev;
  s->last = s->last->prev;
}

void ScnAnchor(Scanner* s) {
  if (s->cursor != s->anchor) s->anchor = s->cursor->prev;
  s->anchored = 1;
}

void ScnReset(Scanner* s) { s->cursor = s->anchor; }

void ScnClear(Scanner* s) {
  if (s->cursor != s->anchor) s->anchor = s->cursor->prev;
  s->anchored = 0;
}

void ScnDestroy(Scanner* s) {
  ScnRecord* rec = s->anchor;
  do {
    ScnRecord* next = rec->next;
    tavik::scn_run::scn_free_text(s, rec);
    if (!is_first_record(s, rec)) MemFree(s->pool, rec);
    rec = next;
  } while (rec != s->anchor);
  MemFree(s->pool, s);
}
