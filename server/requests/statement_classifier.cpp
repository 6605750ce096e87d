// The statement classifier (see the header).
#include "server/requests/statement_classifier.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <string_view>

#include "cpl_tables.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::server::requests::classifier {
namespace {

constexpr std::int32_t token_end = 1;
// Blocks the classifier's pool takes from the SQL pool, in words.
constexpr std::int32_t classifier_block_words = 1024 / 4;

namespace action {
inline constexpr std::int32_t complete = 1;
inline constexpr std::int32_t routine = 2;
inline constexpr std::int32_t alter_refresh = 3;
inline constexpr std::int32_t execute = 4;
inline constexpr std::int32_t create = 5;
inline constexpr std::int32_t create_scroll = 6;
inline constexpr std::int32_t create_no_scroll = 7;
inline constexpr std::int32_t name_part = 8;
}  // namespace action

// The words that the classified forms begin with; every other first word is refused by the
// parser at once.
constexpr std::array<std::string_view, 5> leading_words{"ALTER", "CALL", "CREATE", "EXECUTE", "SET"};
constexpr std::size_t longest_leading_word = 7;

// True when the text's first token is a word that begins no classified form: the text is
// then ordinary, with no name parts, as the parser would find it. Every query and change of
// data is answered here without a pool, parser and scanner. Only the plain case is decided:
// blanks, then the characters of the identifier rule (all below 128), the token ending at
// the first other character; a comment, a quoted name or any other start goes to the parser.
bool ordinary_by_first_word(const std::uint8_t* text, std::int32_t start, std::int32_t length) {
  const auto at = [&](std::int32_t i) -> std::uint32_t {
    const std::uint8_t* c = text + 3 * (static_cast<std::ptrdiff_t>(start) + i);
    return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
  };
  const auto letter = [](std::uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::int32_t i = 0;
  while (i < length && (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r')) ++i;
  if (i >= length || !(letter(at(i)) || at(i) == '_')) return false;
  // A word that starts as no classified form does is ordinary without being read further.
  const std::uint32_t initial = at(i);
  const auto upper = static_cast<char>(initial >= 'a' && initial <= 'z' ? initial - ('a' - 'A') : initial);
  if (std::ranges::none_of(leading_words, [upper](std::string_view w) { return w.front() == upper; }))
    return true;
  std::array<char, longest_leading_word> word{};
  std::size_t n = 0;
  for (; i < length; ++i, ++n) {
    const std::uint32_t c = at(i);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '#' && c != '$') break;
    if (n < word.size()) word[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  }
  if (n > word.size()) return true;
  return std::ranges::find(leading_words, std::string_view(word.data(), n)) == leading_words.end();
}

void classifier_blocks(std::int32_t* base, std::int32_t* index, std::int32_t bytes) { dgspa2_c(base, index, bytes); }

// The run over the tokens. Frames between the pool's recovery point and the toolkit's
// allocations hold nothing with a destructor.
Classification classify(MemPool* pool, const std::uint8_t* text, std::int32_t start, std::int32_t length) {
  Classification c;
  Parser* parser = nullptr;
  Scanner* scanner = nullptr;
  dqprs1(&parser, pool);
  dqscn1(&scanner, pool);
  ScnBuffer(scanner, reinterpret_cast<const char*>(text + 3 * static_cast<std::ptrdiff_t>(start)));
  ScnSize(scanner, length);
  bool accepted = false;
  // The token before the current one: a name part is complete once the parser has seen
  // what follows it.
  std::int32_t previous_offset = 0;
  std::int32_t previous_length = 0;
  for (;;) {
    const std::int32_t token = ScnScan(scanner);
    const std::int32_t offset = ScnOffset(scanner);
    const std::int32_t token_length = ScnLength(scanner);
    std::int32_t result = PrsParse(parser, token);
    while (result >= action::routine && result <= action::name_part) {
      switch (result) {
        case action::routine: c.kind = kind::routine; break;
        case action::alter_refresh: c.kind = kind::alter_statement_refresh; break;
        case action::execute: c.kind = kind::execute_statement; break;
        case action::create: c.kind = kind::create_statement; break;
        case action::create_scroll: c.kind = kind::create_scroll_statement; break;
        case action::create_no_scroll: c.kind = kind::create_no_scroll_statement; break;
        default:
          c.first_offset = c.second_offset;
          c.first_length = c.second_length;
          c.second_offset = start + previous_offset;
          c.second_length = previous_length;
          break;
      }
      result = PrsParse(parser, token);
    }
    if (result != 0) break;  // complete, or a text the grammar does not take
    if (token == token_end) {
      accepted = true;
      break;
    }
    previous_offset = offset;
    previous_length = token_length;
  }
  // The stored-statement forms stand only as whole texts.
  if (!accepted && (c.kind == kind::execute_statement || c.kind == kind::alter_statement_refresh)) {
    c.kind = kind::ordinary;
  }
  PrsDestroy(parser);
  ScnDestroy(scanner);
  return c;
}

void store(const Classification& c, std::int32_t* kind, std::int32_t* first_offset, std::int32_t* first_length,
           std::int32_t* second_offset, std::int32_t* second_length) {
  *kind = c.kind;
  *first_offset = c.first_offset;
  *first_length = c.first_length;
  *second_offset = c.second_offset;
  *second_length = c.second_length;
}

}  // namespace
}  // namespace tavik::server::requests::classifier

namespace cls = tavik::server::requests::classifier;

TAVIK_API void dqprs1(tavik::Parser** parser, tavik::MemPool* pool) { *parser = PrsCreate(pool, &tavik::cplgrm); }

TAVIK_API void dqscn1(tavik::Scanner** scanner, tavik::MemPool* pool) {
  *scanner = ScnCreate(pool, &tavik::cpllex);
  ScnUniChar(*scanner);
}

TAVIK_API void dqdqt1_c(tavik::MemPool* pool, std::int32_t* kind, const std::uint8_t* text, std::int32_t start,
                        std::int32_t length, std::int32_t* first_offset, std::int32_t* first_length,
                        std::int32_t* second_offset, std::int32_t* second_length) {
  cls::store(cls::classify(pool, text, start, length), kind, first_offset, first_length, second_offset,
             second_length);
}

TAVIK_API void dqdqt2_c(std::int32_t* kind, const std::uint8_t* text, std::int32_t start, std::int32_t length,
                        std::int32_t* first_offset, std::int32_t* first_length, std::int32_t* second_offset,
                        std::int32_t* second_length) {
  *kind = cls::kind::failed;
  *first_offset = *first_length = *second_offset = *second_length = 0;
  if (dbdyn2 == nullptr) return;
  if (cls::ordinary_by_first_word(text, start, length)) {
    *kind = cls::kind::ordinary;
    return;
  }
  tavik::MemPool pool{};
  pool.routine.space = cls::classifier_blocks;
  pool.space_base = dbdyn2;
  pool.first_block = nullptr;
  pool.stats = nullptr;
  pool.min_extension = cls::classifier_block_words;
  std::int32_t* volatile result = kind;
  // setjmp stands alone as the controlling expression: its value may not be stored.
  if (setjmp(pool.recovery) != 0) {
    *result = cls::kind::failed;
  } else {
    dqdqt1_c(&pool, kind, text, start, length, first_offset, first_length, second_offset, second_length);
  }
  MemDestroy(&pool);
}
