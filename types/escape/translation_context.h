// The translation context and nesting records of the escape-clause rewriter, and the
// exported steps of a translation that work on them: the action routine, the token copy
// of scan mode, the spacing table, the error refinement and two small text routines.
//
// One context and one nesting-record stack exist per translation, on the frame of the
// token loop (lrnas2_c); nothing here is kept between translations.
#pragma once

#include <cstdint>

#include "runtime/parse/parser.h"
#include "runtime/platform/api.h"

namespace tavik {

// Nesting records: five words each in a word array, addressed by the 1-based word index
// of their first word (the stack top). The base record at index 1 describes the text
// outside all clauses; a push that would move the top beyond 123 fails (-235), so at most
// 24 records are open above the base.
inline constexpr std::int32_t nas_record_words = 5;
inline constexpr std::int32_t nas_base_record = 1;
inline constexpr std::int32_t nas_top_limit = 123;
inline constexpr std::int32_t nas_max_records = 25;
inline constexpr std::int32_t nas_stack_words = nas_max_records * nas_record_words;
// Word offsets inside a record.
inline constexpr std::int32_t nas_rec_kind = 0;      // clause kind, 0 in the base record
inline constexpr std::int32_t nas_rec_source = 1;    // input offset of the opening token
inline constexpr std::int32_t nas_rec_start = 2;     // output count where the text begins
inline constexpr std::int32_t nas_rec_length = 3;    // 0 while open
inline constexpr std::int32_t nas_rec_argument = 4;  // 0 for a clause record, n for argument n

// What the rewriter keeps per nesting record beside its five words: the parameter
// markers ("?") copied before the record opened and before it closed (a second copy of
// an argument must not duplicate a marker), and the clause's variant (the interval
// keyword of TIMESTAMPADD and TIMESTAMPDIFF).
struct NasRecordExtra {
  std::int32_t markers_open;
  std::int32_t markers_close;
  std::int32_t variant;
};

struct NasContext {
  std::int32_t token;             // current token code (the lookahead during an action)
  std::int32_t status;            // 0, or the code that ends the translation
  std::int32_t token_offset;      // characters into the input
  std::int32_t token_length;
  std::int32_t previous_offset;   // the token shifted before the current one: the one
  std::int32_t previous_length;   // that a reduction is about
  std::int32_t previous_token;
  std::int32_t spacing;           // spacing state 1 or 2
  std::int32_t last_emission;     // output count where the latest piece of output began
  std::int32_t vendor_mismatch;   // vendor clause names did not match
  std::int32_t call_open;         // inside a procedure clause
  std::int32_t callback_context;  // passed to the database-name call-back
  // Beyond the twelve words above:
  std::int32_t last_char;         // last character written (its 8-bit view), 0 when unknown
  std::int32_t markers;           // parameter markers copied so far
  std::int32_t width;             // bytes per input character: 1, or 3 for national text
  NasRecordExtra extra[nas_max_records];
};

}  // namespace tavik

// Performs action 1..15 of the grammar (others do nothing); may set ctx->status.
TAVIK_API void lrnasaction3_c(tavik::NasContext* ctx, std::int32_t action, const std::uint8_t* input,
                              std::uint8_t* output, std::int32_t* position, std::int32_t capacity,
                              std::int32_t* count, std::int32_t* top, std::int32_t* stack,
                              tavik::Parser* parser, std::int32_t mode);
// Copies one token in scan mode: spacing rule, then the token's text.
TAVIK_API void lrnasputt3_c(tavik::NasContext* ctx, std::int32_t code, std::uint8_t* output,
                            std::int32_t* position, std::int32_t capacity, std::int32_t* count,
                            const std::uint8_t* input, std::int32_t offset, std::int32_t length,
                            std::int32_t mode);
// The spacing table: the next state for the token's class in state `state`, negative
// when a blank must be written before the token.
TAVIK_API std::int32_t lrnasspctab2_c(std::int32_t state, std::int32_t code);
// Refines -155 inside a clause into -175, -176, -177 or -179 from the current and the
// previous token.
TAVIK_API void lrnaserroranalysis3_c(tavik::NasContext* ctx, std::int32_t top, const std::int32_t* stack,
                                     const std::uint8_t* input);
// Moves text into an 8-bit buffer; width 3 narrows national characters (non-zero result:
// a character did not fit or had no 8-bit form).
TAVIK_API std::int32_t lrnasmtt_c(std::int32_t* length, std::uint8_t* buffer, std::int32_t offset,
                                  std::int32_t capacity, const std::uint8_t* input,
                                  std::int32_t input_offset, std::int32_t input_length, std::int32_t width);
// GUID literal cleaning: copies without "-" and puts the first three fields in
// little-endian byte order.
TAVIK_API void lrnascleanguid1_c(std::uint8_t* output, std::int32_t output_offset, std::int32_t capacity,
                                 std::int32_t* count, const std::uint8_t* input, std::int32_t input_offset,
                                 std::int32_t input_length);
