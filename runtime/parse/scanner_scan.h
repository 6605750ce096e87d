// The toolkit scanner's scan of the next token, built into each caller: ScnScan, and a
// routine compiler's parse loop, which hands its token hook in to be called without a
// pointer. Internal to the parser toolkit and the parse loops built on it; not exported.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/parse/scanner.h"
#include "runtime/parse/scanner_moves.h"
#include "runtime/parse/tables.h"

namespace tavik {

namespace scn_run {

constexpr std::int32_t initial_text = 32;
constexpr std::int32_t end_class_index = 256;

// A record's first text lies behind it in the record's own block: a block of the pool for
// each cost as much as the scan of a short token. A longer token's text gets a block of its
// own.
inline char* scn_first_text(ScnRecord* rec) { return reinterpret_cast<char*>(rec + 1); }

// Bytes of a record with its first text.
constexpr std::int32_t record_bytes = static_cast<std::int32_t>(sizeof(ScnRecord)) + initial_text;
static_assert(record_bytes % alignof(ScnRecord) == 0, "records placed one behind the other stay aligned");

// An empty record with its first text, made at `at`, record_bytes bytes of the pool.
inline ScnRecord* scn_place_record(void* at) {
  auto* rec = static_cast<ScnRecord*>(at);
  char* text = scn_first_text(rec);
  text[0] = '\0';
  *rec = ScnRecord{nullptr, nullptr, 0, 0, 0, 0, text, initial_text};
  return rec;
}

inline ScnRecord* scn_new_record(Scanner* s) {
  return scn_place_record(MemAlloc(s->pool, nullptr, record_bytes));
}

// Gives rec's text back unless it is the first one, which goes with the record.
inline void scn_free_text(Scanner* s, ScnRecord* rec) {
  if (rec->text != scn_first_text(rec)) MemFree(s->pool, rec->text);
}

// The character at position pos (below the input's length) as an 8-bit character: a
// narrow input's byte, or a wide input's 3-byte code point, where the line and paragraph
// separators read as new lines and every other code point above 255 as 191.
template <bool Wide>
int scn_input_char(const unsigned char* buffer, std::int32_t pos) {
  if constexpr (!Wide) {
    return buffer[pos];
  } else {
    const unsigned char* p = buffer + 3 * static_cast<std::ptrdiff_t>(pos);
    // Most characters are 8-bit: their two high bytes, read as one, are zero.
    std::uint16_t high = 0;
    std::memcpy(&high, p, sizeof high);
    if (high == 0) return p[2];
    const std::uint32_t code = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    if (code == 0x2028 || code == 0x2029) return '\n';
    return 191;
  }
}

// The characters a scan reads: none when the input has no buffer.
inline std::int32_t scn_input_length(const Scanner* s) { return s->buffer != nullptr ? s->length : 0; }

// Runs the automaton from pos over one token or one stretch that is skipped: answers the
// position of the character that ended it and stores the final (negative) entry. The
// moves and the input are read into locals once, not per character. Each character read
// is also written to text while room bytes allow: the token's text, without reading the
// input again, when it fits (the character that ended it lies behind it, where the text's
// end mark goes).
template <bool Wide>
std::int32_t scn_run_automaton(const Scanner* s, std::int32_t pos, std::int32_t* final_entry, char* text,
                               std::int32_t room) {
  const unsigned char* const buffer = s->buffer;
  const std::int32_t length = scn_input_length(s);
  const std::int16_t* const chars = s->chars;
  const std::int32_t* const moves = s->moves;
  const std::int32_t start = pos;
  std::int32_t row = tavik::ScannerMoves::start_row;
  for (;; ++pos) {
    std::int32_t cls = end_class_index;
    if (pos < length) {
      const int c = scn_input_char<Wide>(buffer, pos);
      if (pos - start < room) text[pos - start] = static_cast<char>(c);
      cls = c;
    }
    const std::int32_t entry = moves[row + chars[cls]];
    if (entry < 0) {
      *final_entry = entry;
      return pos;
    }
    row = entry;
  }
}

// Scans the next token or skipped stretch from pos as scn_run_automaton does, and stores
// where it starts. A run of blanks before it is passed over first: text the automaton would
// skip as a stretch of its own, ending exactly where the run ends, only to scan again behind
// it. A character that is a token of its own is taken without the automaton's second step.
template <bool Wide>
std::int32_t scn_next_stretch(const Scanner* s, std::int32_t pos, std::int32_t* start,
                              std::int32_t* final_entry, char* text, std::int32_t room) {
  const unsigned char* const buffer = s->buffer;
  const std::int32_t length = scn_input_length(s);
  const std::uint8_t* const blanks = s->blanks;
  int c = 0;
  while (pos < length && blanks[c = scn_input_char<Wide>(buffer, pos)] != 0) ++pos;
  *start = pos;
  if (pos < length && s->singles[c] < 0) {
    *final_entry = s->singles[c];
    text[0] = static_cast<char>(c);
    return pos + 1;
  }
  return scn_run_automaton<Wide>(s, pos, final_entry, text, room);
}

// Copies count characters from start into text; a position past the input gives a NUL.
template <bool Wide>
void scn_copy_token(const Scanner* s, std::int32_t start, std::int32_t count, char* text) {
  const unsigned char* const buffer = s->buffer;
  const std::int32_t length = scn_input_length(s);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t pos = start + i;
    text[i] = static_cast<char>(pos < length ? scn_input_char<Wide>(buffer, pos) : 0);
  }
}

// ASCII letters, which is what the character tests of the programs' C locale answer.
constexpr bool scn_is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char scn_upper(unsigned char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// Code of a keyword spelt by the characters (already known to start with a letter).
inline std::int32_t keyword_code(Scanner* s, const ScnRecord* rec, std::int32_t code) {
  const std::int32_t length = rec->length;
  if (length > tavik::keyword_max || s->index_size < 1) return code;
  // Upper-cased from the last character to the first, the hash's order: one pass gives both.
  char* const work = s->work;
  std::uint32_t hash = 0;
  for (std::int32_t i = length - 1; i >= 0; --i) {
    work[i] = scn_upper(static_cast<unsigned char>(rec->text[i]));
    hash = tavik::table_hash_step(hash, work[i]);
  }
  const std::int32_t k = s->index[tavik::table_hash_slot(hash, s->index_size)];
  if (k < 0 || s->txoff[k + 1] - s->txoff[k] != length) return code;
  const char* const spelt = s->txtab + s->txoff[k];
  for (std::int32_t i = 0; i < length; ++i) {
    if (spelt[i] != work[i]) return code;
  }
  return k;
}

// Scans one token into rec, starting behind rec's previous offset and length.
[[gnu::always_inline]] inline std::int32_t scan_one(Scanner* s, ScnRecord* rec) {
  std::int32_t pos = rec->offset + rec->length;
  for (;;) {
    std::int32_t start = 0;
    std::int32_t entry = 0;
    pos = s->wide == 0 ? scn_next_stretch<false>(s, pos, &start, &entry, rec->text, rec->capacity)
                       : scn_next_stretch<true>(s, pos, &start, &entry, rec->text, rec->capacity);
    const std::int32_t code = s->rules[~entry];
    if (code < 0) continue;  // white space, comments
    if (code == tavik::token_end) {
      s->length = 0;
      rec->code = code;
      rec->offset = start;
      rec->length = 0;
      rec->text[0] = '\0';
      return code;
    }
    const std::int32_t length = pos - start > 1 ? pos - start : 1;
    // The run wrote the text already unless the token outgrows the record's text, or the
    // automaton ended on its first character (a token of one character it did not take).
    if (rec->capacity <= length || pos == start) {
      if (rec->capacity <= length) {
        // The token's characters are copied below: the old text need not be.
        char* const grown = static_cast<char*>(MemAlloc(s->pool, nullptr, length + 1));
        scn_free_text(s, rec);
        rec->text = grown;
        rec->capacity = length + 1;
      }
      if (s->wide == 0) {
        scn_copy_token<false>(s, start, length, rec->text);
      } else {
        scn_copy_token<true>(s, start, length, rec->text);
      }
    }
    rec->text[length] = '\0';
    rec->offset = start;
    rec->length = length;
    rec->code = code;
    if (scn_is_letter(static_cast<unsigned char>(rec->text[0]))) {
      rec->code = keyword_code(s, rec, code);
    }
    return rec->code;
  }
}

}  // namespace scn_run

// ScnScan with the token hook built in: hook(code) answers what the scanner's token hook
// answers for code, and is called where ScnScan calls that hook, only while one is set.
template <class Hook>
[[gnu::always_inline]] inline std::int32_t scn_scan(Scanner* s, Hook hook) {
  std::int32_t result = 0;
  if (s->cursor != s->last) {
    s->cursor = s->cursor->next;
    result = s->cursor->code;
  } else {
    ScnRecord* rec = s->last;
    if (rec->code == tavik::token_end && s->length > 0) {
      rec->line += 1;
      rec->offset = 0;
      rec->length = 0;
    } else {
      if (rec->next == s->anchor) {
        ScnRecord* fresh = scn_run::scn_new_record(s);
        fresh->next = rec->next;
        fresh->prev = rec;
        rec->next->prev = fresh;
        rec->next = fresh;
      }
      ScnRecord* before = rec;
      rec = rec->next;
      rec->line = before->line;
      rec->offset = before->offset;
      rec->length = before->length;
    }
    s->last = rec;
    s->cursor = rec;
    // One place scans, so that the scan is built in here: it runs for every token.
    for (;;) {
      result = scn_run::scan_one(s, rec);
      if (s->input_hook == nullptr || result != tavik::token_end) break;
      s->input_hook(s, s->private_word);
      if (s->length == 0) break;
      rec->line += 1;
      rec->offset = 0;
      rec->length = 0;
    }
  }
  if (s->in_hook != 0) return result;
  if (s->token_hook != nullptr) {
    s->in_hook = 1;
    result = hook(result);
    s->in_hook = 0;
  }
  if (s->anchored == 0) s->anchor = s->cursor->prev;
  return result;
}

}  // namespace tavik
