// The rewriter's driver: the entry points, the mode word and the token loop that runs
// the generated scanner and parser over the statement text and hands every reduction
// with an action number to the action routine (translate mode) or copies every token
// (scan mode).
//
// The memory pool of lrnas4_c leaves through its recovery point when it cannot grow, so
// every frame between that point and the scanner and parser calls holds only trivially
// destructible objects.
#include <csetjmp>
#include <cstring>

#include "runtime/platform/status.h"
#include "types/escape/output.h"
#include "types/escape/token_codes.h"
#include "types/escape/translation_context.h"
#include "types/escape/translator.h"

namespace tavik::nas {
namespace {

// Smallest growth of the translation's memory pool, in 32-bit words.
constexpr std::int32_t pool_min_extension = 16386;

bool is_unterminated(std::int32_t code) {
  return code == nas_tok_UNTERM_S || code == nas_tok_UNTERM_HB || code == nas_tok_UNTERM_Q;
}

// Tokens that are never read as identifiers when the parser refuses them.
bool keeps_code(std::int32_t code) {
  return code == nas_tok_IDENT || code == nas_tok_RPAREN || code == nas_tok_COMMA || code == token_end;
}

// The next token. The scanner steps back only one character, so "*)" or "*)-" that did
// not grow into "*)--" arrives as one token: it is cut to its "*", and scanning goes on
// behind it.
std::int32_t next_token(Scanner* scanner) {
  std::int32_t code = ScnScan(scanner);
  if (code == nas_tok_PARTIAL_CLOSE) {
    ScnRecord* record = scanner->cursor;
    record->length = 1;
    record->text[1] = '\0';
    record->code = nas_tok_STAR;
    code = nas_tok_STAR;
  }
  return code;
}

}  // namespace
}  // namespace tavik::nas

void lrnas4_c(std::int32_t* status, std::uint8_t* output, std::int32_t output_offset, std::int32_t capacity,
              std::int32_t* length, const std::uint8_t* input, std::int32_t input_offset, std::int32_t input_length,
              std::int32_t mode, std::int32_t callback_context, std::int32_t* space_base, tavik::MemRoutine routine) {
  tavik::MemPool pool;
  pool.routine = routine;
  pool.space_base = space_base;
  pool.first_block = nullptr;
  pool.stats = nullptr;
  pool.min_extension = tavik::nas::pool_min_extension;
  switch (setjmp(pool.recovery)) {
    case 0:
      break;
    case tavik::mem_trap_exhausted:
      MemDestroy(&pool);
      [[fallthrough]];
    default:
      // A damaged pool is not touched again.
      tavik::set_status(status, tavik::nas_out_of_memory);
      *length = 0;
      return;
  }
  lrnas3_c(status, output, output_offset, capacity, length, input, input_offset, input_length, mode,
           callback_context, &pool);
  MemDestroy(&pool);
}

void lrnas3_c(std::int32_t* status, std::uint8_t* output, std::int32_t /*output_offset*/, std::int32_t capacity,
              std::int32_t* length, const std::uint8_t* input, std::int32_t /*input_offset*/,
              std::int32_t input_length, std::int32_t mode, std::int32_t callback_context, tavik::MemPool* pool) {
  tavik::Parser* parser = nullptr;
  tavik::Scanner* scanner = nullptr;
  lrnasprscreate3(&parser, pool);
  lrnasscncreate3(&scanner, pool);
  lrnas2_c(status, output, capacity, length, parser, scanner, input, input_length, mode, callback_context);
  ScnDestroy(scanner);
  PrsDestroy(parser);
}

void lrnas3(std::int32_t* status, std::uint8_t* output, const std::int32_t* output_offset,
            const std::int32_t* capacity, std::int32_t* length, const std::uint8_t* input,
            const std::int32_t* input_offset, const std::int32_t* input_length, const std::int32_t* mode,
            const std::int32_t* callback_context, tavik::MemPool* pool) {
  lrnas3_c(status, output, *output_offset, *capacity, length, input, *input_offset, *input_length, *mode,
           *callback_context, pool);
}

tavik::Parser* lrnasprscreate3(tavik::Parser** parser, tavik::MemPool* pool) {
  *parser = PrsCreate(pool, &tavik::nasgrm);
  return *parser;
}

tavik::Scanner* lrnasscncreate3(tavik::Scanner** scanner, tavik::MemPool* pool) {
  *scanner = ScnCreate(pool, &tavik::naslex);
  return *scanner;
}

void lrnas2_c(std::int32_t* status, std::uint8_t* output, std::int32_t capacity, std::int32_t* length,
              tavik::Parser* parser, tavik::Scanner* scanner, const std::uint8_t* input, std::int32_t input_length,
              std::int32_t mode, std::int32_t callback_context) {
  using namespace tavik;
  using namespace tavik::nas;
  NasContext ctx;
  std::memset(&ctx, 0, sizeof ctx);
  ctx.previous_token = nas_tok_OTHER;
  ctx.spacing = 1;
  ctx.callback_context = callback_context;
  ctx.width = lrnasmodeutf24q1_c(mode) != 0 ? 3 : 1;
  std::int32_t stack[nas_stack_words] = {};
  std::int32_t top = nas_base_record;
  std::int32_t position = 0;
  std::int32_t count = 0;
  const bool translate = lrnasmodescanq1_c(mode) == 0;

  if (ctx.width == 3) ScnUniChar(scanner);
  ScnBuffer(scanner, reinterpret_cast<const char*>(input));
  ScnSize(scanner, input_length);
  for (;;) {
    const std::int32_t code = next_token(scanner);
    if (translate && code == nas_tok_COMMENT) continue;
    ctx.token = code;
    ctx.token_offset = ScnOffset(scanner);
    ctx.token_length = ScnLength(scanner);
    // A token that the grammar cannot take here is read as an identifier when that fits:
    // this keeps the keywords usable as names. The check runs before the token is fed, so
    // no action runs for a reading that is then given up.
    if (!keeps_code(code) && PrsCheck(parser, code) == 0) {
      if (translate && is_unterminated(code) && stack[top - 1 + nas_rec_kind] != 0) {
        ctx.status = code == nas_tok_UNTERM_Q ? nas_unmatched_quote : nas_unmatched_apostrophe;
        break;
      }
      if (PrsCheck(parser, nas_tok_IDENT) != 0) ctx.token = nas_tok_IDENT;
    }
    std::int32_t result = PrsParse(parser, ctx.token);
    while (result > 0) {
      // An action may consume the token itself and put another in its place.
      if (translate) {
        lrnasaction3_c(&ctx, result, input, output, &position, capacity, &count, &top, stack, parser, mode);
      }
      if (ctx.status != 0) break;
      result = PrsParse(parser, ctx.token);
    }
    if (ctx.status != 0) break;
    if (result < 0) {
      ctx.status = nas_syntax_error;
      break;
    }
    if (code == token_end) break;
    if (!translate) {
      lrnasputt3_c(&ctx, code, output, &position, capacity, &count, input, ctx.token_offset, ctx.token_length,
                   mode);
    }
    ctx.previous_token = ctx.token;
    ctx.previous_offset = ctx.token_offset;
    ctx.previous_length = ctx.token_length;
  }
  if (ctx.status < 0) {
    lrnaserroranalysis3_c(&ctx, top, stack, input);
  } else if ((output != nullptr && count >= capacity) || count == count_overflow) {
    // Cut at the capacity; the length is the full text's. A text too long to count
    // cannot be produced at all, measured or not.
    ctx.status = nas_truncated;
  }
  *length = count;
  set_status(status, ctx.status);
}

std::int32_t lrnasmodescanq1_c(std::int32_t mode) { return (mode & tavik::nas_mode_translate) == 0 ? 1 : 0; }
std::int32_t lrnasmodeversion1_c(std::int32_t mode) { return mode & tavik::nas_mode_version_mask; }
std::int32_t lrnasmodeerrorq1_c(std::int32_t mode) { return (mode >> 6) & 1; }
std::int32_t lrnasmodespaceq1_c(std::int32_t mode) { return (mode >> 7) & 1; }
std::int32_t lrnasmodeutf24q1_c(std::int32_t mode) { return (mode >> 8) & 1; }
std::int32_t lrnasmodeoutputq1_c(std::int32_t mode) { return (mode & tavik::nas_mode_no_output) == 0 ? 1 : 0; }
