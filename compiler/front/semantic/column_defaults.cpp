// Column defaults (qmcdef) and the sequence node of a stored sequence default (seqnod).
#include "compiler/front/semantic/column_defaults.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/text/text_append.h"

using namespace tavik::compiler;

namespace {

namespace cd = column_description;
namespace k = expr::kind_code;

// Default words below 0: the keyword codes the catalog stores in place of a length.
namespace keyword {
inline constexpr std::int32_t user = -2;
inline constexpr std::int32_t current_date = -3;
inline constexpr std::int32_t current_time = -4;
inline constexpr std::int32_t current_timestamp = -5;
inline constexpr std::int32_t current_user = -6;
inline constexpr std::int32_t session_user = -7;
inline constexpr std::int32_t system_user = -8;
inline constexpr std::int32_t next_value = -9;
inline constexpr std::int32_t current_value = -10;
}  // namespace keyword

constexpr bool is_keyword(std::int32_t word) {
  return word <= keyword::user && word >= keyword::current_value;
}

// Session values of kind 31.
inline constexpr std::int32_t session_user_value = 0;
inline constexpr std::int32_t session_current_user = 1;
inline constexpr std::int32_t session_session_user = 2;
inline constexpr std::int32_t session_system_user = 3;

// Where the precision digit of a stored time default stands: after "CURRENT_TIME(" or
// "CURRENT_TIMESTAMP(", or after "LOCALTIME(" or "LOCALTIMESTAMP(".
inline constexpr std::int32_t digit_current_time = 13;
inline constexpr std::int32_t digit_current_timestamp = 18;
inline constexpr std::int32_t digit_localtime = 10;
inline constexpr std::int32_t digit_localtimestamp = 15;

inline constexpr std::int32_t sequence_next = 1;
inline constexpr std::int32_t sequence_current = 2;
inline constexpr std::int32_t max_name_chars = 128;

// The column facts a default literal takes its type from.
struct Column {
  std::int32_t type;
  std::int32_t size;
  std::int32_t scale;
};

const std::int32_t* position(CompileContext& c) { return c.driver_position.data(); }

// A literal of the column's type over the default block (a length word and the bytes).
std::int32_t literal(CompileContext& c, const std::uint8_t* block, const Column& column,
                     std::int32_t interval_flag) {
  const std::int32_t node = qqcvax(&c, position(c), column.type, qqcdat(&c, block), 0);
  set_word(c, node, expr::non_negative, interval_flag);
  set_word(c, node, expr::data_type, qqctyp(&c, column.type, column.size, column.scale, 0));
  return node;
}

// A datetime value of the kind with its type node.
std::int32_t datetime(CompileContext& c, std::int32_t kind, std::int32_t code, std::int32_t length,
                      std::int32_t scale) {
  const std::int32_t node = qqcunx(&c, position(c), kind, 0);
  set_word(c, node, expr::data_type, qqctyp(&c, code, length, scale, 0));
  return node;
}

// The fractional precision of a stored time default; the DDL executor always writes one.
std::int32_t precision_of(const std::uint8_t* text, std::int32_t after_current, std::int32_t after_local) {
  const std::size_t at = static_cast<std::size_t>(text[0] == 'C' ? after_current : after_local);
  if (std::strlen(reinterpret_cast<const char*>(text)) <= at) return 0;
  const std::uint8_t digit = text[at];
  return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// The expression of a keyword default; 0 for any other code.
std::int32_t keyword_expression(CompileContext& c, std::int32_t code, const std::uint8_t* text) {
  switch (code) {
    case keyword::user:
      return qqcusx(&c, position(c), session_user_value);
    case keyword::current_user:
      return qqcusx(&c, position(c), session_current_user);
    case keyword::session_user:
      return qqcusx(&c, position(c), session_session_user);
    case keyword::system_user:
      return qqcusx(&c, position(c), session_system_user);
    case keyword::current_date:
      return datetime(c, k::current_date, ctype::date, 8, 0);
    case keyword::current_time: {
      const std::int32_t p = precision_of(text, digit_current_time, digit_localtime);
      return datetime(c, k::current_time, ctype::time, 6 + p, p);
    }
    case keyword::current_timestamp: {
      const std::int32_t p = precision_of(text, digit_current_timestamp, digit_localtimestamp);
      return datetime(c, k::current_timestamp, ctype::timestamp, 14 + p, p);
    }
    case keyword::next_value:
      return seqnod(&c, sequence_next, text, 0, default_value::value_bytes);
    case keyword::current_value:
      return seqnod(&c, sequence_current, text, 0, default_value::value_bytes);
    default:
      return 0;
  }
}

// A default block: a literal for a length, a keyword's expression for a code.
std::int32_t expression_of(CompileContext& c, const std::uint8_t* block, const Column& column,
                           std::int32_t interval_flag) {
  std::int32_t length;
  std::memcpy(&length, block + data_value::length, sizeof length);
  if (length >= 0) return literal(c, block, column, interval_flag);
  return keyword_expression(c, length, block + data_value::first_byte);
}

constexpr bool converted_type(std::int32_t code) {
  return code == ctype::character || code == ctype::varchar || code == ctype::binary ||
         code == ctype::varbinary || code == ctype::nchar || code == ctype::nvarchar;
}

// Reads one name in double quotes from `at` (on its opening quote); a doubled quote stands
// for one. Leaves `at` on the closing quote; returns the name's length in `name`.
std::int32_t quoted_name(const std::uint8_t* text, std::int32_t& at, std::int32_t end,
                         std::array<std::uint8_t, max_name_chars>& name) {
  std::int32_t length = 0;
  if (at >= end || text[at] != '"') return 0;  // a text cut short names nothing more
  for (++at; at < end && text[at] != 0; ++at) {
    if (text[at] == '"') {
      if (at + 1 < end && text[at + 1] == '"') {
        ++at;
      } else {
        break;
      }
    }
    if (length < max_name_chars) name[static_cast<std::size_t>(length++)] = text[at];
  }
  return length;
}

}  // namespace

std::int32_t qmcdef(CompileContext* ctx, const std::int32_t* description) {
  CompileContext& c = *ctx;
  const Column column = {description[cd::type], description[cd::size], description[cd::decimals]};
  const auto* own = reinterpret_cast<const std::uint8_t*>(description + cd::default_length);
  const std::int32_t word = description[cd::default_length];
  if (word >= 0 || is_keyword(word)) return expression_of(c, own, column, description[cd::interval_flag]);
  // No default of its own (DEFAULT NULL is stored the same way): the domain's.
  const std::int32_t domain = description[cd::domain_id];
  if (domain == -1) return 0;
  std::array<std::int32_t, default_value::words> record;
  std::array<std::int32_t, data_type::size_words> type{};
  std::int32_t checks = 0;
  std::int32_t interval_flag = 0;
  std::int32_t status = 0;
  qqddda(ctx, domain, &checks, record.data(), type.data(), &interval_flag, &status);
  if (status != 0) qqlabt(ctx, status);
  const std::int32_t length = record[default_value::length];
  if (length < 0 && !is_keyword(length)) return 0;
  auto* block = reinterpret_cast<std::uint8_t*>(record.data());
  if (length >= 0 && converted_type(column.type)) dgife1_c(block + data_value::first_byte, 0, length);
  return expression_of(c, block, column, interval_flag);
}

std::int32_t seqnod(CompileContext* ctx, std::int32_t which, const std::uint8_t* text, std::int32_t offset,
                    std::int32_t length) {
  text += offset;
  std::int32_t at = 0;
  while (at < length && text[at] != 0 && text[at] != '"') ++at;
  std::array<std::uint8_t, max_name_chars> schema{};
  std::array<std::uint8_t, max_name_chars> name{};
  const std::int32_t schema_length = quoted_name(text, at, length, schema);
  at += 2;  // past the closing quote and the dot, onto the name's opening quote
  const std::int32_t name_length = quoted_name(text, at, length, name);
  const std::int32_t* pos = position(*ctx);
  const std::int32_t qualifier = qqcsnm(ctx, pos, qqcstr(ctx, schema.data(), 0, schema_length), 0);
  const std::int32_t simple = qqcsnm(ctx, pos, qqcstr(ctx, name.data(), 0, name_length), 0);
  return qqcseq(ctx, pos, which, qqcnm(ctx, pos, qualifier, simple));
}
