// Helpers of the statement areas' syntax actions (statement_actions_internal.h).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::parser {

namespace {
constexpr std::int32_t minus_sign = 45;
}  // namespace

void report_with_item(const Rhs& rhs, const std::int32_t* position, std::int32_t code,
                      std::string_view text) {
  ParameterList items;
  items.add('N', text);
  report(*rhs.context(), position, module_tag, code, severity_error, items.view());
}

std::int32_t source_order(const Rhs& rhs, std::int32_t k) {
  return qqrevl(rhs.context(), rhs.word(k, sv::list));
}

std::int32_t counted_text(CompileContext* context, const std::uint8_t* bytes, std::int32_t length) {
  // Built in place, laid out and cleared as qqcdat does: a block assembled on the side would
  // leave the text (a password, say) behind in freed pool memory.
  const std::int32_t n = length > 0 ? length : 0;
  const std::int64_t size = std::int64_t{data_value::first_byte} + n + 1;
  const std::int32_t node = qqwsal(context, static_cast<std::int32_t>(std::min<std::int64_t>(
                                                size, std::numeric_limits<std::int32_t>::max())));
  std::uint8_t* out = qqwsad(context, node);
  std::memset(out, 0, static_cast<std::size_t>((size + 3) / 4 * 4));
  std::memcpy(out + data_value::length, &n, sizeof n);
  if (n > 0) std::memcpy(out + data_value::first_byte, bytes, static_cast<std::size_t>(n));
  return node;
}

std::int32_t value_text(const Rhs& rhs, std::int32_t k) {
  const SemanticValue& v = rhs.value(k);
  return counted_text(rhs.context(), v.text, v.text != nullptr ? v.word[sv::text_len] : 0);
}

std::int32_t token_text(const Rhs& rhs, std::int32_t k) {
  const StackToken& t = rhs.token(k);
  return counted_text(rhs.context(), t.text, t.text != nullptr ? t.length : 0);
}

std::int32_t signed_integer(const Rhs& rhs, std::int32_t k) {
  ParseScratch& s = rhs.scratch();
  const bool negative = s.sign == minus_sign;
  s.sign = 0;
  const StackToken& t = rhs.token(k);
  const char* first = reinterpret_cast<const char*>(t.text);
  const char* last = first + (t.text != nullptr ? t.length : 0);
  // Converted with its sign, so that the most negative word is still a valid value.
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(first, last, magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (error != std::errc() || end != last || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    rhs.report(rhs.pos(k), err::invalid_numeric_literal);
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace tavik::compiler::parser
