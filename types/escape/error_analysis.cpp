// Refinement of a syntax error inside an escape clause into the codes that tell the
// application what is wrong: a missing or surplus function argument, an incomplete
// clause, an unmatched quote.
#include "types/escape/token_codes.h"
#include "types/escape/translator.h"
#include "types/escape/translation_context.h"

namespace {

using namespace tavik;

// Tokens that can end an argument.
bool ends_argument(std::int32_t code) {
  return code == nas_tok_LPAREN || code == nas_tok_STRING || code == nas_tok_INTEGER || code == nas_tok_FLOAT ||
         code == nas_tok_QIDENT || code == nas_tok_DECIMAL || code == nas_tok_IDENT;
}

std::uint32_t first_char(const NasContext& ctx, const std::uint8_t* input, std::int32_t offset) {
  const std::uint8_t* p = input + static_cast<std::ptrdiff_t>(offset) * ctx.width;
  if (ctx.width != 3) return p[0];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

void lrnaserroranalysis3_c(tavik::NasContext* ctx, std::int32_t top, const std::int32_t* stack,
                           const std::uint8_t* input) {
  if (ctx->status != nas_syntax_error || stack[top - 1 + nas_rec_kind] == 0) return;
  const std::int32_t c = ctx->token;
  const std::int32_t p = ctx->previous_token;
  if (c == nas_tok_RPAREN) {
    if (ends_argument(p)) ctx->status = nas_argument_missing;
  } else if (c == nas_tok_COMMA) {
    if (ends_argument(p)) ctx->status = nas_too_many_arguments;
  } else if (p == nas_tok_LPAREN) {
    ctx->status = nas_too_many_arguments;
  } else if (c == token_end && p != token_error) {
    ctx->status = nas_incomplete;
  } else if (c == token_error || (c == token_end && p == token_error)) {
    const std::int32_t offset = c == token_error ? ctx->token_offset : ctx->previous_offset;
    if (first_char(*ctx, input, offset) == '"') ctx->status = nas_unmatched_quote;
  }
}
