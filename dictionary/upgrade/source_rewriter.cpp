// The rewriters of earlier releases' source texts and the locator of a routine in a module
// text (see the header).
//
// Each release's grammar marks the constructs a rewriter reacts to with an action number
// (the roles below, the same in all four grammars), so the parser stops after each such
// reduction and the rewriter looks at the last token that the parser consumed. The
// scanner, the parser and the work copies of the text live in the scratch pool; the pool
// leaves through its recovery point when it cannot grow, so no frame between that point
// and the toolkit's calls holds anything with a destructor.
#include "dictionary/upgrade/source_rewriter.h"

#include <csetjmp>
#include <cstring>

#include "dictionary/upgrade/scratch_memory.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/parse/tables.h"
#include "sql71_tables.h"
#include "sql72_tables.h"
#include "sql73_tables.h"
#include "sql81_tables.h"

namespace tavik::dictionary::upgrade::source_texts {
namespace {

// Action numbers of the grammars.
namespace role {
inline constexpr std::int32_t quote = 1;                     // a name formed from a word reserved now
inline constexpr std::int32_t domain = 2;                    // the head of CREATE DOMAIN
inline constexpr std::int32_t table = 3;                     // a whole CREATE TABLE
inline constexpr std::int32_t view_as = 4;                   // the AS of CREATE VIEW
inline constexpr std::int32_t query_end = 5;                 // the end of a query specification
inline constexpr std::int32_t check_open = 6;                // the "(" of a CHECK condition
inline constexpr std::int32_t check_close = 7;               // its ")"
inline constexpr std::int32_t table_name = 8;                // a table name
inline constexpr std::int32_t column_reference = 9;          // a column name in an expression
inline constexpr std::int32_t routine_begins = 10;           // after a module head or a routine's ";"
inline constexpr std::int32_t routine_begins_declared = 11;  // after DECLARE
inline constexpr std::int32_t routine_ends = 12;             // the ";" after the routine is next
inline constexpr std::int32_t routine_name = 13;
}  // namespace role

struct ReleaseTables {
  std::int32_t code;
  const ScnTableSet* scanner;
  const PrsTableSet* grammar;
};

constexpr std::int32_t release_81 = 10;

const ReleaseTables* tables_of(std::int32_t release) {
  static const ReleaseTables releases[] = {{7, &sql71lex, &sql71grm},
                                           {8, &sql72lex, &sql72grm},
                                           {9, &sql73lex, &sql73grm},
                                           {release_81, &sql81lex, &sql81grm}};
  for (const ReleaseTables& r : releases) {
    if (r.code == release) return &r;
  }
  return nullptr;
}

bool is_word_char(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
         c == '$';
}

std::uint8_t upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// Whether two tokens written side by side would scan differently: two words run into one,
// and two minus signs, two quotes or two double quotes would begin a comment, a doubled
// quote inside a literal or one inside a delimited identifier.
bool runs_together(std::uint8_t last, std::uint8_t first) {
  if (is_word_char(last) && is_word_char(first)) return true;
  return last == first && (last == '-' || last == '\'' || last == '"');
}

// The output of a pass: never written past its capacity; once something did not fit, it
// stays full and takes nothing more.
struct Output {
  std::uint8_t* data;
  std::int32_t capacity;
  std::int32_t length;
  bool full;

  void put(const std::uint8_t* bytes, std::int32_t n) {
    if (n <= 0 || full) return;
    if (n > capacity - length) {
      full = true;
      return;
    }
    std::memcpy(data + length, bytes, static_cast<std::size_t>(n));
    length += n;
  }
  void put(std::uint8_t byte) { put(&byte, 1); }
  // A name as the current compiler reads it: a delimited identifier as written, any other
  // in upper case.
  void put_name(const std::uint8_t* name, std::int32_t n) {
    if (n > 0 && name[0] == '"') {
      put(name, n);
      return;
    }
    if (n <= 0 || full) return;
    if (n > capacity - length) {
      full = true;
      return;
    }
    for (std::int32_t i = 0; i < n; ++i) data[length + i] = upper(name[i]);
    length += n;
  }
};

bool same_name(const std::uint8_t* line, std::int32_t line_length, const std::uint8_t* name, std::int32_t n) {
  if (line_length != n) return false;
  const bool delimited = n > 0 && name[0] == '"';
  for (std::int32_t i = 0; i < n; ++i) {
    if (line[i] != (delimited ? name[i] : upper(name[i]))) return false;
  }
  return true;
}

// Whether the name is already one of the lines of out from position `from` on.
bool listed(const Output& out, std::int32_t from, const std::uint8_t* name, std::int32_t n) {
  std::int32_t pos = from;
  while (pos < out.length) {
    if (out.data[pos] == '\n') ++pos;
    const std::int32_t line_start = pos;
    while (pos < out.length && out.data[pos] != '\n') ++pos;
    if (same_name(out.data + line_start, pos - line_start, name, n)) return true;
  }
  return false;
}

struct Run {
  Scanner* scanner;
  Parser* parser;
};

Run start_run(MemPool* pool, const ReleaseTables& t, const std::uint8_t* text, std::int32_t length) {
  Run run{ScnCreate(pool, t.scanner), PrsCreate(pool, t.grammar)};
  ScnBuffer(run.scanner, reinterpret_cast<const char*>(text));
  ScnSize(run.scanner, length);
  return run;
}

void restart(const Run& run, const std::uint8_t* text, std::int32_t length) {
  ScnBuffer(run.scanner, reinterpret_cast<const char*>(text));
  ScnSize(run.scanner, length);
}

void end_run(const Run& run) {
  PrsDestroy(run.parser);
  ScnDestroy(run.scanner);
}

// Drives the parser over the whole text and hands each marked reduction to act, which
// returns false to stop. Returns false on a parse error or when act stopped.
template <typename Act>
bool parse_text(const Run& run, Act&& act) {
  for (;;) {
    const std::int32_t token = ScnScan(run.scanner);
    std::int32_t result = PrsParse(run.parser, token);
    while (result > 0) {
      if (!act(result)) return false;
      result = PrsParse(run.parser, token);
    }
    if (result < 0) return false;
    if (token == token_end) return true;
  }
}

// The text reduced to its tokens; false when it does not fit out.
bool compact_text(const Run& run, const std::uint8_t* text, Output& out) {
  std::int32_t last = -1;
  for (;;) {
    const std::int32_t token = ScnScan(run.scanner);
    if (token == token_end) break;
    const std::int32_t offset = ScnOffset(run.scanner);
    const std::int32_t n = ScnLength(run.scanner);
    if (n <= 0) continue;
    if (last >= 0 && runs_together(static_cast<std::uint8_t>(last), text[offset])) out.put(' ');
    out.put(text + offset, n);
    last = text[offset + n - 1];
    if (out.full) return false;
  }
  return !out.full;
}

// The main pass: quotes, line feeds, and the flags that the later steps need.
struct MainPass {
  const Run* run;
  const std::uint8_t* text;
  Output* out;
  std::int32_t copied;
  bool compact;
  bool domain;
  bool table;

  void copy_to(std::int32_t position) {
    if (position > copied) out->put(text + copied, position - copied);
    if (position > copied) copied = position;
  }

  bool act(std::int32_t rule) {
    const std::int32_t offset = ScnTokoff(run->scanner);
    const std::int32_t end = offset + ScnToklen(run->scanner);
    switch (rule) {
      case role::quote:
        if (domain || offset < copied) break;
        copy_to(offset);
        out->put('"');
        out->put_name(text + offset, end - offset);
        out->put('"');
        copied = end;
        break;
      case role::domain:
        domain = true;
        break;
      case role::table:
        table = true;
        break;
      case role::view_as:
      case role::query_end:
        if (!compact) break;
        copy_to(end);
        out->put('\n');
        break;
      case role::check_open:
        if (!domain) break;
        copy_to(offset);
        out->put('\n');
        break;
      case role::check_close:
        if (!domain) break;
        copy_to(end);
        out->put('\n');
        break;
      default:
        break;
    }
    return !out->full;
  }
};

// The list pass over the main pass's result: the table name, then per check condition the
// columns it uses (each once) and the condition itself, one per line.
struct ListPass {
  const Run* run;
  const std::uint8_t* text;
  Output* out;
  std::int32_t names_from;  // the names written since the table name or the last condition
  std::int32_t open;        // offset of the open condition's "(", -1 none

  void new_line() {
    if (out->length > 0) out->put('\n');
  }

  bool act(std::int32_t rule) {
    const std::int32_t offset = ScnTokoff(run->scanner);
    const std::int32_t n = ScnToklen(run->scanner);
    switch (rule) {
      case role::table_name:
        out->length = 0;
        out->put_name(text + offset, n);
        names_from = out->length;
        break;
      case role::check_open:
        open = offset;
        break;
      case role::column_reference:
        if (listed(*out, names_from, text + offset, n)) break;
        new_line();
        out->put_name(text + offset, n);
        break;
      case role::check_close:
        if (open < 0) break;
        new_line();
        out->put(text + open, offset + n - open);
        names_from = out->length;
        open = -1;
        break;
      default:
        break;
    }
    return !out->full;
  }
};

std::uint8_t* scratch_copy(MemPool* pool, const std::uint8_t* text, std::int32_t length) {
  auto* copy = static_cast<std::uint8_t*>(MemAlloc(pool, nullptr, length > 0 ? length : 1));
  if (length > 0) std::memcpy(copy, text, static_cast<std::size_t>(length));
  return copy;
}

// The rewrite of one text; the result's length, 0 for a failed text.
std::int32_t rewrite(MemPool* pool, const ReleaseTables& t, std::uint8_t* output, std::int32_t capacity,
                     std::uint8_t* input, std::int32_t* input_length, bool compact) {
  const std::uint8_t* text = input;
  std::int32_t length = *input_length > 0 ? *input_length : 0;
  Run run = start_run(pool, t, text, length);
  Output out{output, capacity, 0, false};
  std::uint8_t* work = nullptr;
  if (compact) {
    if (!compact_text(run, text, out)) {
      end_run(run);
      return 0;
    }
    // A blank between a number and a word that touched in the input makes the compacted
    // text longer; the input keeps its text then, and the pass reads a copy.
    work = scratch_copy(pool, output, out.length);
    if (out.length <= length) {
      if (out.length > 0) std::memcpy(input, work, static_cast<std::size_t>(out.length));
      *input_length = out.length;
    }
    text = work;
    length = out.length;
    out.length = 0;
    restart(run, text, length);
  }
  MainPass main_pass{&run, text, &out, 0, compact, false, false};
  const bool parsed = parse_text(run, [&main_pass](std::int32_t rule) { return main_pass.act(rule); });
  if (!parsed || out.full) {
    end_run(run);
    MemFree(pool, work);
    return 0;
  }
  main_pass.copy_to(length);
  if (out.full) {
    end_run(run);
    MemFree(pool, work);
    return 0;
  }
  if (main_pass.table) {
    std::uint8_t* rewritten = scratch_copy(pool, output, out.length);
    restart(run, rewritten, out.length);
    out.length = 0;
    ListPass list{&run, rewritten, &out, 0, -1};
    // A parse error ends the list where it stands.
    parse_text(run, [&list](std::int32_t rule) { return list.act(rule); });
    MemFree(pool, rewritten);
    if (out.full) out.length = 0;
  }
  end_run(run);
  MemFree(pool, work);
  return out.length;
}

// The routine's name token compared with the wanted name: a delimited name without its
// quotes, any other in upper case.
bool names_routine(const std::uint8_t* token, std::int32_t n, const std::uint8_t* name,
                   std::int32_t name_length) {
  if (n >= 2 && token[0] == '"') {
    return n - 2 == name_length && std::memcmp(token + 1, name, static_cast<std::size_t>(name_length)) == 0;
  }
  if (n != name_length) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (upper(token[i]) != name[i]) return false;
  }
  return true;
}

void locate(MemPool* pool, std::int32_t* start, std::int32_t* length, const std::uint8_t* name,
            std::int32_t name_length, const std::uint8_t* text, std::int32_t text_length) {
  const Run run = start_run(pool, *tables_of(release_81), text, text_length);
  bool matched = false;
  parse_text(run, [&](std::int32_t rule) {
    switch (rule) {
      case role::routine_begins:
      case role::routine_begins_declared:
        *start = ScnOffset(run.scanner);
        matched = false;
        break;
      case role::routine_name:
        matched = names_routine(text + ScnTokoff(run.scanner), ScnToklen(run.scanner), name, name_length);
        break;
      case role::routine_ends:
        // The routine ends only where its ";" follows.
        if (ScnLength(run.scanner) != 1 || text[ScnOffset(run.scanner)] != ';') return false;
        if (matched) {
          *length = ScnOffset(run.scanner) - *start;
          return false;
        }
        break;
      default:
        break;
    }
    return true;
  });
  end_run(run);
}

}  // namespace
// The rewrite under the pool's recovery point: a pool that could not grow fails the text
// (0). Out of line, so that no local of the caller lives across the setjmp, where a
// longjmp would leave it indeterminate; the parameters are never changed after it.
[[gnu::noinline]] std::int32_t rewrite_recovering(MemPool* pool, const ReleaseTables& t, std::uint8_t* output,
                                                  std::int32_t capacity, std::uint8_t* input,
                                                  std::int32_t* input_length, bool compact) {
  // setjmp stands alone as the controlling expression: its value may not be stored. What
  // the rewrite held stays in the pool until clrmem.
  if (setjmp(pool->recovery) != 0) return 0;
  return rewrite(pool, t, output, capacity, input, input_length, compact);
}

}  // namespace tavik::dictionary::upgrade::source_texts

namespace rw_upgrade = tavik::dictionary::upgrade;
namespace rw_texts = tavik::dictionary::upgrade::source_texts;

TAVIK_API void sqlstm_c(std::int32_t release, std::uint8_t* output, std::int32_t* output_length,
                        std::uint8_t* input, std::int32_t* input_length, std::int32_t compact) {
  const rw_texts::ReleaseTables* tables = rw_texts::tables_of(release);
  if (tables == nullptr || output_length == nullptr) return;
  tavik::MemPool* pool = rw_upgrade::scratch_pool();
  if (pool == nullptr || output == nullptr || input == nullptr || input_length == nullptr) {
    *output_length = 0;
    return;
  }
  const std::int32_t capacity = *output_length > 0 ? *output_length : 0;
  *output_length =
      rw_texts::rewrite_recovering(pool, *tables, output, capacity, input, input_length, compact != 0);
}

TAVIK_API void sqlstm(const std::int32_t* release, std::uint8_t* output, std::int32_t* output_length,
                      std::uint8_t* input, std::int32_t* input_length, const std::int32_t* compact) {
  sqlstm_c(*release, output, output_length, input, input_length, *compact);
}

TAVIK_API void psmstm_c(std::int32_t* start, std::int32_t* length, const std::uint8_t* name,
                        std::int32_t name_length, const std::uint8_t* text, std::int32_t text_length) {
  if (start == nullptr || length == nullptr) return;
  *start = 0;
  *length = 0;
  tavik::MemPool* pool = rw_upgrade::scratch_pool();
  if (pool == nullptr || name == nullptr || text == nullptr || name_length < 0) return;
  if (setjmp(pool->recovery) != 0) {
    *length = 0;
    return;
  }
  rw_texts::locate(pool, start, length, name, name_length, text, text_length);
}

TAVIK_API void psmstm(std::int32_t* start, std::int32_t* length, const std::uint8_t* name,
                      const std::int32_t* name_length, const std::uint8_t* text,
                      const std::int32_t* text_length) {
  psmstm_c(start, length, name, *name_length, text, *text_length);
}
