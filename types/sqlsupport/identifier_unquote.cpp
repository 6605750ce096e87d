// Identifier unquoting, segment by segment between quote characters.
#include "types/sqlsupport/identifier_unquote.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "runtime/text/bytes.h"

namespace {

constexpr std::int32_t fold_upper = 2;  // mdralc_c mode

std::optional<std::uint8_t> quote_of(std::int32_t kind) {
  switch (kind) {
    case 0: return std::uint8_t{' '};
    case 1: return std::uint8_t{'"'};
    case 2: return std::uint8_t{'\''};
    default: return std::nullopt;  // no quote character: every identifier is regular
  }
}

}  // namespace

void lrcde3_c(const std::uint8_t* source, std::int32_t source_offset, std::int32_t source_length,
              std::uint8_t* target, std::int32_t target_offset, std::int32_t* result_length,
              std::int32_t quote_kind, std::int32_t keep_case) {
  if (source_length < 1) {
    *result_length = 0;
    return;
  }
  const std::uint8_t* src = source + source_offset;
  const std::uint8_t* end = src + source_length;
  std::uint8_t* dst = target + target_offset;
  const std::optional<std::uint8_t> quote = quote_of(quote_kind);
  if (!quote || src[0] != *quote) {
    std::memmove(dst, src, static_cast<std::size_t>(source_length));
    if (keep_case == 0) mdralc_c(target, target_offset, source_length, fold_upper);
    *result_length = source_length;
    return;
  }
  std::uint8_t* out = dst;
  // After each segment the quote and the byte behind it are passed over; a quote is
  // written only when text follows, so the closing quote disappears.
  for (const std::uint8_t* at = src + 1; at < end;) {
    const std::uint8_t* next = std::find(at, end, *quote);
    out = std::copy(at, next, out);
    at = next + std::min<std::ptrdiff_t>(2, end - next);
    if (at < end) *out++ = *quote;
  }
  *result_length = static_cast<std::int32_t>(out - dst);
}

void lrcde3(const std::uint8_t* source, const std::int32_t* source_offset, const std::int32_t* source_length,
            std::uint8_t* target, const std::int32_t* target_offset, std::int32_t* result_length,
            const std::int32_t* quote_kind, const std::int32_t* keep_case) {
  lrcde3_c(source, *source_offset, *source_length, target, *target_offset, result_length, *quote_kind, *keep_case);
}
