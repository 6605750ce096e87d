// The SQL scanner (scanner.h): the generated automaton, the keyword check and the token
// converters.
#include "compiler/front/grammar/scanner.h"

#include <algorithm>

#include "compiler/front/grammar/scanner_tables.h"
#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/workspace/diagnostics.h"
#include "runtime/parse/scanner_moves.h"
#include "runtime/text/text_append.h"

namespace tavik::compiler {
namespace {

// Internal code of discarded text (whitespace and comments); never returned.
constexpr std::int32_t code_skipped = 299;
constexpr std::size_t longest_keyword = 32;

void read_char(ScannerState& st) {
  if (st.next < st.length) {
    st.look = st.text[st.next++];
  } else {
    st.at_end = 1;
    st.look = 0;
  }
  ++st.position;
}

// The SQL automaton's moves, unpacked once.
const ScannerMoves& scanner_moves() {
  static const ScannerMoves& moves = scanner_moves_of(sql_scanner_tables());
  return moves;
}

void report_scan_error(CompileContext* context, std::int32_t code) {
  const TokenRecord& token = *syntax_scanner(context).token;
  const std::int32_t where[2] = {token.line, token.position};
  qqlilo(context, where, "QSA", code, severity_error, "", 0, 0);
}

// Code point of the character at raw index i in the statement's 3-byte text.
std::int32_t code_point(const CompileContext* context, const ScannerState& st, std::int32_t i) {
  const std::int32_t at = st.token_start + i;
  if (context->text3 == nullptr || at < 0 || at >= st.length) return st.raw[static_cast<std::size_t>(i)];
  const std::uint8_t* p = context->text3 + 3 * static_cast<std::ptrdiff_t>(at);
  return p[0] << 16 | p[1] << 8 | p[2];
}

// Whether a character at raw indexes [from, to) of the token lies beyond U+00FF in the
// statement's 3-byte text (code_point of each, taken in one pass).
bool beyond_latin1(const CompileContext* context, const ScannerState& st, std::int32_t from,
                   std::int32_t to) {
  if (context->text3 == nullptr) return false;
  const std::int32_t first = std::max(st.token_start + from, 0);
  const std::int32_t last = std::min(st.token_start + to, st.length);
  std::uint8_t high = 0;
  for (std::int32_t at = first; at < last; ++at) {
    const std::uint8_t* p = context->text3 + 3 * static_cast<std::ptrdiff_t>(at);
    high |= p[0] | p[1];
  }
  return high != 0;
}

constexpr bool is_whitespace(std::int32_t c) { return c == 0 || (c >= 9 && c <= 13) || c == ' '; }

constexpr std::int32_t hex_digit(std::int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Walks the characters between the quotes of a raw literal or delimited name (a doubled
// quote counts as one): calls take(character, raw index) until it returns false.
template <class Take>
void for_each_quoted(const ScannerState& st, std::uint8_t quote, const Take& take) {
  const auto* raw = st.raw.data();
  const std::int32_t close = st.raw_length - 1;
  std::int32_t i = static_cast<std::int32_t>(std::find(raw, raw + st.raw_length, quote) - raw) + 1;
  while (i < close) {
    const std::int32_t at = i;
    i += raw[i] == quote ? 2 : 1;
    if (!take(raw[at], at)) return;
  }
}

void put_nchar(TokenRecord& token, std::int32_t cp) {
  token.text[static_cast<std::size_t>(token.length)] = static_cast<std::uint8_t>(cp >> 16);
  token.text[static_cast<std::size_t>(token.length) + 1] = static_cast<std::uint8_t>(cp >> 8);
  token.text[static_cast<std::size_t>(token.length) + 2] = static_cast<std::uint8_t>(cp);
  token.length += 3;
}

// The keyword that the upper-cased name spells (1 to longest_keyword characters), else code;
// `hash` is the name's keyword hash (tavik::table_hash before its slot is taken).
std::int32_t keyword_of(std::int32_t code, std::uint32_t hash, const char* upper, std::int32_t length) {
  const tavik::ScnTableSet& t = sql_scanner_tables();
  const std::int32_t keyword = t.index[tavik::table_hash_slot(hash, t.sinfo[1])];
  if (keyword < 0 || t.txoff[keyword + 1] - t.txoff[keyword] != length) return code;
  const char* spelt = t.txtab + t.txoff[keyword];
  for (std::int32_t i = 0; i < length; ++i) {
    if (spelt[i] != upper[i]) return code;
  }
  return keyword;
}

// A name that is neither delimited nor a host name, read from the statement at `from`: its
// raw text (raw_length characters) goes to `raw`, its value text is the raw text upper-cased
// (cut at name_copy_chars), and the same upper-cased text is what the keyword check compares.
// The characters are taken from the last to the first, the order of the keyword hash, so that
// one pass gives the raw text, the value text and the hash.
std::int32_t plain_name(TokenRecord& token, std::uint8_t* raw, const std::uint8_t* from,
                        std::int32_t raw_length) {
  static_assert(longest_keyword <= static_cast<std::size_t>(name_copy_chars), "a keyword is hashed whole");
  const std::int32_t n = std::min(raw_length, name_copy_chars);
  for (std::int32_t i = n; i < raw_length; ++i) raw[i] = from[i];  // a name longer than its value
  std::uint32_t hash = 0;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const std::uint8_t c = from[i];
    raw[i] = c;
    const auto upper = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    token.text[static_cast<std::size_t>(i)] = upper;
    hash = tavik::table_hash_step(hash, static_cast<char>(upper));
  }
  token.length = n;
  token.text[static_cast<std::size_t>(n)] = 0;
  if (raw_length < 1 || static_cast<std::size_t>(raw_length) > longest_keyword) return tok::identifier;
  return keyword_of(tok::identifier, hash, reinterpret_cast<const char*>(token.text.data()), raw_length);
}

void copy_number(CompileContext* context) {
  ScannerState& st = syntax_scanner(context);
  TokenRecord& token = *st.token;
  token.length = std::min(st.raw_length, token_text_bytes);
  std::copy_n(st.raw.data(), token.length, token.text.data());
  token.text[static_cast<std::size_t>(token.length)] = 0;
  if (st.raw_length > token_text_bytes) report_scan_error(context, err::number_too_long);
}

// The conversion step of a token code (not whitespace or a comment): runs its converter and
// keeps the literal kinds. Inline, so that the scanner pays for the switch alone on the
// tokens that have nothing to convert.
inline void conversion_step(CompileContext* context, ScannerState& st, std::int32_t code) {
  st.hex = st.national = st.unicode = 0;
  switch (code) {
    case tok::host_identifier:
      qfcpid(context);
      break;
    case tok::string_literal:
      // A literal right after a national, Unicode or hexadecimal one continues it.
      if (st.previous_national != 0) {
        st.national = 1;
        qfcpns(context);
      } else if (st.previous_unicode != 0) {
        st.unicode = 1;
        qfcpus(context);
      } else if (st.previous_hex != 0) {
        st.hex = 1;
        qfcphx(context);
      } else {
        qfcpst(context);
      }
      break;
    case tok::hex_string_literal:
      st.hex = 1;
      qfcphx(context);
      break;
    case tok::nstring_literal:
      st.national = 1;
      qfcpns(context);
      break;
    case tok::ustring_literal:
      st.unicode = 1;
      qfcpus(context);
      break;
    case tok::integer_literal:
    case tok::decimal_literal:
    case tok::float_literal:
      copy_number(context);
      break;
    case tok::statement_separator:
      st.at_end = 1;
      break;
    default:
      break;
  }
  st.previous_hex = st.hex;
  st.previous_national = st.national;
  st.previous_unicode = st.unicode;
}

}  // namespace
}  // namespace tavik::compiler

using tavik::compiler::CompileContext;
using tavik::compiler::ScannerState;
using tavik::compiler::TokenRecord;
namespace tc = tavik::compiler;

void qfscin(CompileContext* context, const std::uint8_t* text) {
  ScannerState& st = tc::syntax_scanner(context);
  st.text = text;
  st.length = context->statement_length;
  st.next = 0;
  st.position = 0;
  st.at_end = 0;
  st.raw_length = 0;
  st.raw[0] = 0;
  st.hex = st.national = st.unicode = 0;
  st.previous_hex = st.previous_national = st.previous_unicode = 0;
  tc::read_char(st);
}

void qfscan(CompileContext* context, TokenRecord* token) {
  ScannerState& st = tc::syntax_scanner(context);
  const tavik::ScannerMoves& automaton = tc::scanner_moves();
  st.token = token;
  // The automaton reads the text through a pointer held here and its moves by row (the start
  // state's row starts at 0); the raw text is copied from the statement once the token's end
  // is known. While the text has not ended, the look-ahead character is the one before st.next.
  const std::uint8_t* const text = st.text;
  const std::uint8_t* const end = text + st.length;
  std::uint8_t* const raw = st.raw.data();
  const std::int16_t* const chars = tc::sql_scanner_tables().chars;
  const std::int32_t* const moves = automaton.moves();
  const std::uint8_t* const blanks = automaton.blanks();
  static_assert(tavik::ScannerMoves::start_row == 0, "the start state's row starts at 0");
  // The look-ahead becomes the character at p, or the text's end.
  const auto look_at = [&](const std::uint8_t* p) {
    if (p < end) {
      st.look = *p;
      st.next = static_cast<std::int32_t>(p - text) + 1;
    } else {
      st.look = 0;
      st.at_end = 1;
      st.next = static_cast<std::int32_t>(end - text);
    }
  };
  for (;;) {
    // Blanks before a token are stepped over here: as a token of their own they would take the
    // whole token path only to be dropped.
    if (st.at_end == 0 && blanks[text[st.next - 1]] != 0) {
      const std::uint8_t* p = text + st.next;
      while (p < end && blanks[*p] != 0) ++p;
      st.position += static_cast<std::int32_t>(p - text) - (st.next - 1);
      look_at(p);
    }
    token->length = 0;
    token->text[0] = 0;
    token->line = 1;
    token->position = st.position;
    st.token_start = st.next - 1;
    std::int32_t raw_length = 0;
    std::int32_t code = tc::tok::end;
    bool plain = false;  // a plain name, already converted
    if (st.at_end == 0) {
      const std::uint8_t* const first = text + st.token_start;
      const std::uint8_t* p = first;
      std::int32_t next = moves[chars[*p]];
      if (next < 0) {
        ++p;
        code = tc::tok::illegal;
      } else {
        // The automaton never backs up: the token ends where no transition exists, and
        // it is what that state accepts (the illegal token when nothing).
        std::int32_t row = next;
        ++p;
        while (p < end && (next = moves[row + chars[*p]]) >= 0) {
          row = next;
          ++p;
        }
        // 0 when the state accepts nothing; whitespace and comments (a negative code) are skipped.
        code = automaton.accepted_code(row);
        if (code < 0) code = tc::code_skipped;
      }
      const auto consumed = static_cast<std::int32_t>(p - first);
      st.position += consumed;
      look_at(p);
      // Whitespace and comments keep the previous kinds, and nothing reads their raw text.
      if (code > tc::sql_terminals) continue;
      raw_length = std::min(consumed, tc::raw_text_chars);
      // A plain name copies its raw text in the pass that upper-cases it. Other tokens are
      // short: a plain loop beats a call.
      plain = code == tc::tok::identifier && *first != ':' && *first != '"';
      if (plain) {
        code = tc::plain_name(*token, raw, first, raw_length);
      } else {
        for (std::int32_t i = 0; i < raw_length; ++i) raw[i] = first[i];
      }
    }
    raw[raw_length] = 0;
    st.raw_length = raw_length;
    if (code == tc::tok::identifier && !plain) {
      code = si_ScreenConvert(code, raw, 0, raw_length);
      qfcpid(context);
    }
    tc::conversion_step(context, st, code);
    token->code = code;
    return;
  }
}

std::int32_t si_ScreenConvert(std::int32_t code, const std::uint8_t* raw, std::int32_t offset,
                              std::int32_t length) {
  if (code != tc::tok::identifier || length < 1 || static_cast<std::size_t>(length) > tc::longest_keyword)
    return code;
  char upper[tc::longest_keyword];
  std::uint32_t hash = 0;
  for (std::int32_t i = length - 1; i >= 0; --i) {
    const std::uint8_t c = raw[offset + i];
    upper[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    hash = tavik::table_hash_step(hash, upper[i]);
  }
  return tc::keyword_of(code, hash, upper, length);
}

void si_semantic(CompileContext* context, std::int32_t code) {
  ScannerState& st = tc::syntax_scanner(context);
  if (code > tc::sql_terminals) return;  // whitespace and comments keep the previous kinds
  tc::conversion_step(context, st, code);
}

void qfcpid(CompileContext* context) {
  ScannerState& st = tc::syntax_scanner(context);
  TokenRecord& token = *st.token;
  std::int32_t i = 0;
  if (st.raw_length > 0 && st.raw[0] == ':') {
    // A host identifier: the name starts after the colon and the blanks behind it.
    i = 1;
    while (i < st.raw_length && tc::is_whitespace(st.raw[static_cast<std::size_t>(i)])) ++i;
  }
  std::int32_t n = 0;
  if (i < st.raw_length && st.raw[static_cast<std::size_t>(i)] == '"') {
    bool wide = false;
    bool zero = false;
    tc::for_each_quoted(st, '"', [&](std::uint8_t c, std::int32_t at) {
      if (c == 0) {
        zero = true;
        return false;
      }
      if (tc::code_point(context, st, at) > 0xFF) wide = true;
      if (n < tc::name_copy_chars) token.text[static_cast<std::size_t>(n++)] = c;
      return true;
    });
    if (zero) tc::report_scan_error(context, tc::err::invalid_name);
    while (n > 1 && token.text[static_cast<std::size_t>(n - 1)] == ' ') --n;
    if (wide) tc::report_scan_error(context, tc::err::delimited_name_not_ascii);
  } else {
    for (; i < st.raw_length && n < tc::name_copy_chars; ++i) {
      const std::uint8_t c = st.raw[static_cast<std::size_t>(i)];
      token.text[static_cast<std::size_t>(n++)] =
          static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    }
  }
  token.length = n;
  token.text[static_cast<std::size_t>(n)] = 0;
}

void qfcpst(CompileContext* context) {
  ScannerState& st = tc::syntax_scanner(context);
  TokenRecord& token = *st.token;
  token.length = 0;
  bool wide = false;
  bool too_long = false;
  // Without a doubled quote inside, the value is the run between the quotes, taken at once.
  const std::uint8_t* const raw = st.raw.data();
  const std::int32_t open = static_cast<std::int32_t>(std::find(raw, raw + st.raw_length, '\'') - raw) + 1;
  const std::int32_t close = st.raw_length - 1;
  if (open <= close && std::find(raw + open, raw + close, '\'') == raw + close) {
    const std::int32_t kept = std::min(close - open, tc::token_text_bytes);
    std::copy_n(raw + open, kept, token.text.data());
    token.length = kept;
    too_long = close - open > kept;
    wide = tc::beyond_latin1(context, st, open, open + kept);
  } else {
    tc::for_each_quoted(st, '\'', [&](std::uint8_t c, std::int32_t at) {
      if (token.length == tc::token_text_bytes) {
        too_long = true;
        return false;
      }
      if (tc::code_point(context, st, at) > 0xFF) wide = true;
      token.text[static_cast<std::size_t>(token.length++)] = c;
      return true;
    });
  }
  token.text[static_cast<std::size_t>(token.length)] = 0;
  if (too_long) tc::report_scan_error(context, tc::err::string_too_long);
  if (wide) tc::report_scan_error(context, tc::err::literal_not_ascii);
  dgife1_c(token.text.data(), 0, token.length);
}

void qfcpns(CompileContext* context) {
  ScannerState& st = tc::syntax_scanner(context);
  TokenRecord& token = *st.token;
  token.length = 0;
  bool too_long = false;
  tc::for_each_quoted(st, '\'', [&](std::uint8_t, std::int32_t at) {
    if (token.length + 3 > tc::token_text_bytes) {
      too_long = true;
      return false;
    }
    tc::put_nchar(token, tc::code_point(context, st, at));
    return true;
  });
  if (too_long) tc::report_scan_error(context, tc::err::string_too_long);
}

void qfcpus(CompileContext* context) {
  ScannerState& st = tc::syntax_scanner(context);
  TokenRecord& token = *st.token;
  token.length = 0;
  // Characters between the quotes with their raw indexes, escapes still in place.
  std::int32_t code = 0;
  std::int32_t pending = 0;  // hexadecimal digits still expected after a backslash
  bool escape = false;       // a backslash was read, its form not yet known
  std::int32_t error = 0;
  tc::for_each_quoted(st, '\'', [&](std::uint8_t c, std::int32_t at) {
    std::int32_t cp = -1;
    if (pending > 0) {
      const std::int32_t d = tc::hex_digit(c);
      if (d < 0) {
        error = tc::err::invalid_hex_literal;
        return false;
      }
      code = code * 16 + d;
      if (--pending == 0) cp = code;
    } else if (escape) {
      escape = false;
      if (c == '\\') {
        cp = '\\';
      } else if (c == '+') {
        pending = 6;
        code = 0;
      } else {
        const std::int32_t d = tc::hex_digit(c);
        if (d < 0) {
          error = tc::err::invalid_hex_literal;
          return false;
        }
        pending = 3;
        code = d;
      }
    } else if (c == '\\') {
      escape = true;
    } else {
      cp = tc::code_point(context, st, at);
    }
    if (cp >= 0) {
      if (token.length + 3 > tc::token_text_bytes) {
        error = tc::err::string_too_long;
        return false;
      }
      tc::put_nchar(token, cp);
    }
    return true;
  });
  if (error == 0 && (escape || pending > 0)) error = tc::err::invalid_hex_literal;
  if (error != 0) tc::report_scan_error(context, error);
}

void qfcphx(CompileContext* context) {
  ScannerState& st = tc::syntax_scanner(context);
  TokenRecord& token = *st.token;
  token.length = 0;
  std::int32_t digits = 0;
  tc::for_each_quoted(st, '\'', [&](std::uint8_t, std::int32_t) {
    ++digits;
    return true;
  });
  std::int32_t error = digits % 2 != 0 ? tc::err::invalid_hex_literal : 0;
  std::int32_t high = -1;
  if (error == 0) {
    tc::for_each_quoted(st, '\'', [&](std::uint8_t c, std::int32_t) {
      const std::int32_t d = tc::hex_digit(c);
      if (d < 0) {
        error = tc::err::invalid_hex_literal;
        return false;
      }
      if (high < 0) {
        high = d;
        return true;
      }
      if (token.length == tc::token_text_bytes) {
        error = tc::err::string_too_long;
        return false;
      }
      token.text[static_cast<std::size_t>(token.length++)] = static_cast<std::uint8_t>(high << 4 | d);
      high = -1;
      return true;
    });
  }
  if (error != 0) tc::report_scan_error(context, error);
  dgife1_c(token.text.data(), 0, token.length);
}
