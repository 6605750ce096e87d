// Error repair of the LR parser: after a syntax error it scores replacements of the
// previous token, insertions, replacements and deletions of the failing token by how far
// the following input then parses, applies the best one or skips tokens behind inserted
// continuation tokens, and goes on parsing to the end in repair mode, recording one error
// record per error.
//
// Trial parses run without semantic actions and jump between configurations kept on the
// parser's backup stack. The scanner is anchored for the whole repair so that the token
// records read ahead stay valid. Nothing here owns objects with destructors: a pool
// exhausted mid-repair leaves through the owner's recovery point.
#include <cctype>
#include <cstring>
#include <string_view>

#include "runtime/parse/parser.h"
#include "runtime/parse/parser_internal.h"

using tavik::ErrRecord;
using tavik::Parser;
using tavik::PrsBackup;
using tavik::Scanner;
using tavik::ScnRecord;

namespace {

constexpr std::int32_t best_score = 6;
constexpr std::int32_t phase_one_needed = 5;
constexpr std::int32_t phase_two_needed = 3;
constexpr std::int32_t max_insertions = 32;
constexpr std::int32_t message_limit = 32;
constexpr std::int32_t backup_slots = 4;
constexpr char end_text[] = "<end>";
constexpr char ellipsis[] = " ...";

// A growing text in the pool; cut is set once the message limit added " ...".
struct Text {
  char* data;
  std::int32_t length;
  std::int32_t capacity;
  bool cut;
};

void text_reserve(tavik::MemPool* pool, Text* t, std::int32_t more) {
  if (t->length + more + 1 <= t->capacity) return;
  std::int32_t capacity = t->capacity > 0 ? t->capacity * 2 : 64;
  while (capacity < t->length + more + 1) capacity *= 2;
  t->data = static_cast<char*>(MemAlloc(pool, t->data, capacity));
  t->capacity = capacity;
}

void text_append(tavik::MemPool* pool, Text* t, const char* s, std::int32_t n) {
  text_reserve(pool, t, n);
  if (n > 0) std::memcpy(t->data + t->length, s, static_cast<std::size_t>(n));
  t->length += n;
  t->data[t->length] = '\0';
}

// Appends one token's text after a blank; non-printable characters become blanks. A
// limited text stops growing once it is longer than the message limit.
void text_token(tavik::MemPool* pool, Text* t, const char* s, std::int32_t n, bool limited) {
  if (limited && t->cut) return;
  text_reserve(pool, t, n + 1);
  t->data[t->length++] = ' ';
  for (std::int32_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    t->data[t->length++] = std::isprint(c) ? static_cast<char>(c) : ' ';
  }
  t->data[t->length] = '\0';
  if (limited && t->length > message_limit) {
    text_append(pool, t, ellipsis, sizeof ellipsis - 1);
    t->cut = true;
  }
}

char* text_finish(tavik::MemPool* pool, Text* t) {
  text_reserve(pool, t, 0);
  t->data[t->length] = '\0';
  return t->data;
}

char* empty_text(tavik::MemPool* pool) {
  char* s = static_cast<char*>(MemAlloc(pool, nullptr, 1));
  s[0] = '\0';
  return s;
}

// --- backups ---------------------------------------------------------------------------

std::int32_t backup_push(Parser* p) {
  if (p->backups == nullptr) {
    p->backups = static_cast<PrsBackup*>(
        MemAlloc(p->pool, nullptr, backup_slots * static_cast<std::int32_t>(sizeof(PrsBackup))));
    std::memset(static_cast<void*>(p->backups), 0, backup_slots * sizeof(PrsBackup));
  }
  PrsBackup& b = p->backups[p->backup_count];
  if (b.capacity < p->capacity) {
    b.stack = static_cast<std::int32_t*>(
        MemAlloc(p->pool, b.stack, p->capacity * static_cast<std::int32_t>(sizeof(std::int32_t))));
    b.capacity = p->capacity;
  }
  p->states[p->stack_pointer] = p->state;
  b.state = p->state;
  b.continuation = p->continuation;
  b.stack_pointer = p->stack_pointer;
  tavik::prs_copy_stack(p, b.stack, p->stack_pointer + 1);
  return p->backup_count++;
}

// Goes to a backed-up configuration; a rejected token then comes back to it too.
void backup_restore(Parser* p, std::int32_t i) {
  const PrsBackup& b = p->backups[i];
  p->state = b.state;
  p->stack_pointer = b.stack_pointer;
  p->continuation = b.continuation;
  std::memcpy(p->states, b.stack, static_cast<std::size_t>(b.stack_pointer + 1) * sizeof(std::int32_t));
  tavik::prs_save_current(p);
}

void backups_release(Parser* p) {
  if (p->backups == nullptr) return;
  for (std::int32_t i = 0; i < backup_slots; ++i) MemFree(p->pool, p->backups[i].stack);
  MemFree(p->pool, p->backups);
  p->backups = nullptr;
  p->backup_count = 0;
}

// --- tokens read ahead -----------------------------------------------------------------

struct TokenRef {
  std::int32_t code;
  ScnRecord* record;
};

struct Repair {
  Parser* parser;
  Scanner* scanner;
  tavik::MemPool* pool;
  TokenRef* tokens;         // tokens[0] is the first failing token
  std::int32_t count;
  std::int32_t capacity;
  ScnRecord* before_first;  // the token before tokens[0]
  bool end_seen;            // the end token was parsed
};

TokenRef token_at(Repair* r, std::int32_t i) {
  while (r->count <= i) {
    const TokenRef& last = r->tokens[r->count - 1];
    TokenRef next = last;
    if (last.code != tavik::token_end) {
      next.code = ScnScan(r->scanner);
      next.record = r->scanner->cursor;
    }
    if (r->count == r->capacity) {
      r->capacity *= 2;
      r->tokens = static_cast<TokenRef*>(MemAlloc(
          r->pool, r->tokens, r->capacity * static_cast<std::int32_t>(sizeof(TokenRef))));
    }
    r->tokens[r->count++] = next;
  }
  return r->tokens[i];
}

// Text of the scanned token at index i (-1: the token before the first failing one).
const char* token_text(Repair* r, std::int32_t i, std::int32_t* length) {
  const ScnRecord* rec = i < 0 ? r->before_first : token_at(r, i).record;
  const std::int32_t code = i < 0 ? rec->code : token_at(r, i).code;
  if (code == tavik::token_end) {
    *length = sizeof end_text - 1;
    return end_text;
  }
  *length = rec->length;
  return rec->text;
}

void add_scanned(Repair* r, Text* t, std::int32_t i, bool limited) {
  std::int32_t n = 0;
  const char* s = token_text(r, i, &n);
  text_token(r->pool, t, s, n, limited);
}

void add_code(Repair* r, Text* t, std::int32_t code) {
  text_token(r->pool, t, ScnText(r->scanner, code), ScnTextlen(r->scanner, code), false);
}

bool feed(Repair* r, std::int32_t code) {
  if (PrsParse(r->parser, code) < 0) return false;
  if (code == tavik::token_end) r->end_seen = true;
  return true;
}

// Parses the tokens from index i on, adding one per accepted token to score until a
// token is rejected or the score is the best. The end token adds nothing, or (when
// end_wins) makes the best score if the parser accepts it.
std::int32_t score_from(Repair* r, std::int32_t i, std::int32_t score, bool end_wins) {
  while (score < best_score) {
    const std::int32_t code = token_at(r, i).code;
    if (code == tavik::token_end) {
      if (end_wins && PrsParse(r->parser, code) >= 0) score = best_score;
      break;
    }
    if (PrsParse(r->parser, code) < 0) break;
    ++score;
    ++i;
  }
  return score;
}

ErrRecord* new_record(Repair* r, std::int32_t i, std::int32_t kind) {
  auto* rec = static_cast<ErrRecord*>(MemAlloc(r->pool, nullptr, sizeof(ErrRecord)));
  const ScnRecord* at = token_at(r, i).record;
  auto* tokens = static_cast<std::int32_t*>(MemAlloc(r->pool, nullptr, sizeof(std::int32_t)));
  tokens[0] = 0;
  *rec = ErrRecord{nullptr,       r->pool,           at->line,          at->offset, at->length,
                   kind,          empty_text(r->pool), empty_text(r->pool), empty_text(r->pool),
                   tokens};
  ErrRecord** tail = &r->parser->errors;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = rec;
  return rec;
}

void set_texts(Repair* r, ErrRecord* rec, Text* message, Text* repair) {
  MemFree(r->pool, rec->message);
  MemFree(r->pool, rec->repair);
  rec->message = text_finish(r->pool, message);
  rec->repair = text_finish(r->pool, repair);
}

bool could_be_misspelt(Repair* r, std::int32_t code, const char* found, std::int32_t n) {
  return spellcheck(found, n, ScnText(r->scanner, code), ScnTextlen(r->scanner, code)) != 0;
}

// Phase one: replace the token before the failing one. Returns the index to go on at,
// or -1 when no replacement scores well enough.
std::int32_t replace_previous(Repair* r, std::int32_t k, std::int32_t b) {
  Parser* p = r->parser;
  std::int32_t found_length = 0;
  const char* found = token_text(r, k - 1, &found_length);
  std::int32_t best = 0;
  std::int32_t best_code = 0;
  for (std::int32_t c = 2; c < p->terminal_count; ++c) {
    backup_restore(p, b);
    if (PrsParse(p, c) < 0) continue;
    const std::int32_t score = score_from(r, k, 1, false);
    if (score > best || (score == best && could_be_misspelt(r, c, found, found_length))) {
      best = score;
      best_code = c;
    }
  }
  if (best < phase_one_needed) return -1;
  ErrRecord* rec = new_record(r, k, tavik::repair_replace_previous);
  Text message{};
  Text repair{};
  add_scanned(r, &message, k - 1, true);
  add_scanned(r, &message, k, true);
  add_code(r, &repair, best_code);
  add_scanned(r, &repair, k, false);
  set_texts(r, rec, &message, &repair);
  backup_restore(p, b);
  feed(r, best_code);
  feed(r, token_at(r, k).code);
  feed(r, token_at(r, k + 1).code);
  return k + 2;
}

// Kind 5: skip tokens until one can follow inserted continuation tokens. Returns the
// index to go on at, or -1 when the end of input was reached without a repair.
std::int32_t skip_tokens(Repair* r, ErrRecord* rec, std::int32_t k, std::int32_t a) {
  Parser* p = r->parser;
  Text message{};
  Text repair{};
  std::int32_t inserted[max_insertions];
  std::int32_t n = 0;
  std::int32_t x = k;
  for (;;) {
    backup_restore(p, a);
    n = 0;
    const std::int32_t code = token_at(r, x).code;
    bool accepted = PrsParse(p, code) >= 0;
    for (std::int32_t tries = 0; !accepted && p->continuation > 1 && tries < max_insertions;
         ++tries) {
      const std::int32_t c = p->continuation;
      if (PrsParse(p, c) >= 0) inserted[n++] = c;
      accepted = PrsParse(p, code) >= 0;
    }
    if (accepted) break;
    if (code == tavik::token_end) {
      set_texts(r, rec, &message, &repair);
      return -1;
    }
    add_scanned(r, &message, x, true);
    ++x;
  }
  backup_restore(p, a);
  for (std::int32_t i = 0; i < n; ++i) {
    feed(r, inserted[i]);
    add_code(r, &repair, inserted[i]);
  }
  feed(r, token_at(r, x).code);
  add_scanned(r, &message, x, true);
  add_scanned(r, &repair, x, false);
  set_texts(r, rec, &message, &repair);
  return x + 1;
}

// Phase two and the skipping repair for the failing token at index k, from the
// configuration backed up at a. Returns the index to go on at, -1 when the repair ends.
std::int32_t repair_failing(Repair* r, std::int32_t k, std::int32_t a) {
  Parser* p = r->parser;
  backup_restore(p, a);
  ErrRecord* rec = new_record(r, k, tavik::repair_skip);
  std::int32_t found_length = 0;
  const char* found = token_text(r, k, &found_length);
  const std::int32_t failing = token_at(r, k).code;
  const std::int32_t recorded = p->backups[a].continuation;

  std::int32_t best = 0;
  std::int32_t best_kind = 0;
  std::int32_t best_code = 0;
  for (std::int32_t t = 1; t < p->terminal_count; ++t) {
    backup_restore(p, a);
    const bool included = include(p, r->scanner, t) != 0;
    if (included) expect(rec, r->scanner, t);
    const std::int32_t c = t == tavik::token_end ? recorded : t;
    const bool usable = c > tavik::token_end;

    // Insert c before the failing token.
    backup_restore(p, a);
    if (usable && PrsParse(p, c) >= 0) {
      const std::int32_t score = score_from(r, k, 0, true);
      if (score > best) {
        best = score;
        best_kind = tavik::repair_insert;
        best_code = c;
      }
    }
    // Replace the failing token by c.
    backup_restore(p, a);
    if (usable && PrsParse(p, c) >= 0) {
      const std::int32_t score = score_from(r, k + 1, 1, true);
      if (score > best ||
          (score == best && best > 0 && (included || t == tavik::token_end) &&
           could_be_misspelt(r, c, found, found_length))) {
        best = score;
        best_kind = tavik::repair_replace;
        best_code = c;
      }
    }
    // Delete the failing token (the same for every t).
    if (t == tavik::token_end) {
      backup_restore(p, a);
      const std::int32_t score = score_from(r, k + 1, 1, true);
      if (score > best) {
        best = score;
        best_kind = tavik::repair_delete;
        best_code = 0;
      }
    }
  }

  if (best < phase_two_needed) return skip_tokens(r, rec, k, a);
  Text message{};
  Text repair{};
  backup_restore(p, a);
  rec->action = best_kind;
  std::int32_t next = k + 1;
  add_scanned(r, &message, k, true);
  if (best_kind == tavik::repair_insert) {
    add_code(r, &repair, best_code);
    add_scanned(r, &repair, k, false);
    feed(r, best_code);
    feed(r, failing);
  } else if (best_kind == tavik::repair_replace) {
    add_code(r, &repair, best_code);
    feed(r, best_code);
  } else {
    add_scanned(r, &message, k + 1, true);
    add_scanned(r, &repair, k + 1, false);
    feed(r, token_at(r, k + 1).code);
    next = k + 2;
  }
  set_texts(r, rec, &message, &repair);
  return next;
}

// Repairs the error at token index k; returns where parsing goes on, -1 when it ends.
std::int32_t repair_error(Repair* r, std::int32_t k, bool has_previous) {
  Parser* p = r->parser;
  const std::int32_t base = p->backup_count;
  const std::int32_t a = backup_push(p);
  std::int32_t next = -1;
  if (has_previous) {
    // The configuration saved at the shift before the last one: the previous token next.
    const tavik::PrsSaved& before = p->saved[1 - p->saved_current];
    p->state = before.state;
    p->stack_pointer = before.stack_pointer;
    p->continuation = 0;
    std::memcpy(p->states, before.stack,
                static_cast<std::size_t>(before.stack_pointer + 1) * sizeof(std::int32_t));
    const std::int32_t b = backup_push(p);
    next = replace_previous(r, k, b);
  }
  if (next < 0 && !r->end_seen) next = repair_failing(r, k, a);
  p->backup_count = base;
  return next;
}

bool is_keyword_text(const char* text, std::int32_t length) {
  return length > 0 && text[0] >= 'A' && text[0] <= 'Z';
}

// Code of the identifier token, 0 when the grammar has none.
std::int32_t identifier_code(Scanner* s) {
  for (std::int32_t code = 2; code < s->token_count; ++code) {
    const std::string_view text(ScnText(s, code), static_cast<std::size_t>(ScnTextlen(s, code)));
    if (text == "identifier" || text == "<identifier>") return code;
  }
  return 0;
}

// State in which the error token fails after token; -1 when token is rejected.
std::int32_t failing_state_after(Parser* p, std::int32_t base, std::int32_t token) {
  backup_restore(p, base);
  if (PrsParse(p, token) < 0) return -1;
  if (PrsParse(p, tavik::token_error) >= 0) return -2;
  return p->error_state;
}

}  // namespace

std::int32_t spellcheck(const char* found, std::int32_t found_length, const char* candidate,
                        std::int32_t candidate_length) {
  if (candidate_length < 1) return 0;
  const auto first = static_cast<unsigned char>(candidate[0]);
  if (first < 65 || first > 127) return 0;
  if (found_length < 3 && candidate_length < 3) return 0;
  auto f = [found](std::int32_t i) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(found[i])));
  };
  // Whether found[fi..] equals candidate[ci..] to their ends.
  auto rest_equal = [&](std::int32_t fi, std::int32_t ci) {
    if (found_length - fi != candidate_length - ci) return false;
    for (; fi < found_length; ++fi, ++ci) {
      if (f(fi) != candidate[ci]) return false;
    }
    return true;
  };
  auto prefix = [&](std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (f(i) != candidate[i]) return false;
    }
    return true;
  };
  if (found_length >= candidate_length + 2) return prefix(candidate_length) ? 1 : 0;
  if (candidate_length >= found_length + 2) return prefix(found_length) ? 1 : 0;
  const std::int32_t shorter = found_length < candidate_length ? found_length : candidate_length;
  std::int32_t i = 0;
  while (i < shorter && f(i) == candidate[i]) ++i;
  if (i == shorter) return 1;
  if (found_length == candidate_length + 1) return rest_equal(i + 1, i) ? 1 : 0;
  if (candidate_length == found_length + 1) return rest_equal(i, i + 1) ? 1 : 0;
  const bool transposed = i + 1 < found_length && f(i) == candidate[i + 1] &&
                          f(i + 1) == candidate[i] && rest_equal(i + 2, i + 2);
  return transposed || rest_equal(i + 1, i + 1) ? 1 : 0;
}

std::int32_t include(Parser* p, Scanner* s, std::int32_t token) {
  const std::int32_t repairing = p->repairing;
  const tavik::PrsActionHook hook = p->hook;
  p->repairing = 1;
  p->hook = nullptr;
  const std::int32_t base = backup_push(p);
  std::int32_t result = 1;
  const std::int32_t after_token = failing_state_after(p, base, token);
  if (after_token == -1) {
    result = 0;
  } else if (is_keyword_text(ScnText(s, token), ScnTextlen(s, token))) {
    const std::int32_t identifier = identifier_code(s);
    if (identifier > 0 && identifier != token &&
        failing_state_after(p, base, identifier) == after_token && after_token >= 0) {
      result = 0;
    }
  }
  backup_restore(p, base);
  p->backup_count = base;
  p->repairing = repairing;
  p->hook = hook;
  return result;
}

void expect(ErrRecord* rec, Scanner* s, std::int32_t token) {
  const std::int32_t count = rec->tokens[0];
  const char* text = ScnText(s, token);
  const std::int32_t length = ScnTextlen(s, token);
  bool listed = false;
  for (std::int32_t i = 1; i <= count && !listed; ++i) {
    listed = ScnTextlen(s, rec->tokens[i]) == length &&
             std::memcmp(ScnText(s, rec->tokens[i]), text, static_cast<std::size_t>(length)) == 0;
  }
  rec->tokens = static_cast<std::int32_t*>(MemAlloc(
      rec->pool, rec->tokens, (count + 2) * static_cast<std::int32_t>(sizeof(std::int32_t))));
  rec->tokens[0] = count + 1;
  rec->tokens[count + 1] = token;
  if (listed) return;
  const auto old_length = static_cast<std::int32_t>(std::strlen(rec->expected));
  const std::int32_t blank = old_length > 0 ? 1 : 0;
  rec->expected = static_cast<char*>(MemAlloc(rec->pool, rec->expected, old_length + blank + length + 1));
  if (blank != 0) rec->expected[old_length] = ' ';
  std::memcpy(rec->expected + old_length + blank, text, static_cast<std::size_t>(length));
  rec->expected[old_length + blank + length] = '\0';
}

ErrRecord* PrsError(Parser* p, Scanner* s) {
  const tavik::PrsActionHook hook = p->hook;
  p->hook = nullptr;
  p->repairing = 1;
  ScnAnchor(s);
  Repair r{p, s, p->pool, nullptr, 1, 16, s->cursor->prev, false};
  r.tokens = static_cast<TokenRef*>(
      MemAlloc(p->pool, nullptr, r.capacity * static_cast<std::int32_t>(sizeof(TokenRef))));
  r.tokens[0] = TokenRef{p->last_token, s->cursor};

  std::int32_t k = 0;
  bool has_previous = p->shifts > 0;
  for (;;) {
    std::int32_t i = repair_error(&r, k, has_previous);
    if (i < 0) break;
    // Go on in repair mode; a token rejected again starts the next repair.
    while (!r.end_seen && feed(&r, token_at(&r, i).code)) ++i;
    if (r.end_seen) break;
    k = i;
    has_previous = p->shifts > 0;
  }

  MemFree(p->pool, r.tokens);
  backups_release(p);
  ErrRecord* chain = p->errors;
  p->errors = nullptr;
  p->repairing = 0;
  p->continuation = 0;
  p->hook = hook;
  tavik::prs_reset(p);
  ScnClear(s);
  return chain;
}
