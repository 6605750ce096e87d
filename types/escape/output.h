// Output side of the escape-clause rewriter: the output area (which may be absent, when
// the text is only measured, and is cut at its capacity while the count goes on), the
// spacing rule that regenerates the blanks between tokens, the copy of token texts and
// the in-place moves that two scalar functions need. Internal to the module.
//
// Every decision that changes the count depends only on the input and the tables, never
// on what the output area holds, so a measuring pass and a writing pass agree.
#pragma once

#include <cstdint>
#include <climits>
#include <string_view>

#include "types/escape/translation_context.h"

namespace tavik::nas {

// Classes of the pieces of native text: written like an identifier (W), an opening
// parenthesis (O), a closing parenthesis (C) or an othertoken (P).
enum class Cls : std::uint8_t { word, open, close, punct };

// The token code whose spacing class a piece class borrows.
std::int32_t class_code(Cls cls);

struct Output {
  std::uint8_t* data;      // null: the text is only measured
  std::int32_t capacity;   // characters
  std::int32_t* position;  // characters written, never more than the capacity
  std::int32_t* count;     // characters the full text has so far (saturates: count_overflow)
  std::int32_t width;      // bytes per character: 1, or 3 for national characters
};

// The count of a text too long to be counted in 32 bits.
inline constexpr std::int32_t count_overflow = INT32_MAX;

// Code point of character index of a text in the given width.
std::uint32_t char_at(const std::uint8_t* text, std::int32_t index, std::int32_t width);

void put_char(Output& out, std::uint32_t c);
// Characters already in the output's form.
void put_native(Output& out, const std::uint8_t* text, std::int32_t chars);
// 8-bit text, widened for national output.
void put_text(Output& out, std::string_view text);
// A second copy of output characters [start, start + length).
void put_again(Output& out, std::int32_t start, std::int32_t length);
// Inserts text at output character `at`, moving what follows.
void insert_text(Output& out, std::int32_t at, std::string_view text);

// The spacing rule before a token or piece whose class is that of token code `code` and
// whose first character is `first` (0 when unknown): a blank where the spacing table asks
// for one, and where the last character and the first would join into a comment start.
void space(NasContext& ctx, Output& out, std::int32_t code, std::uint32_t first);
// A token's text from the input; a delimited identifier loses the blanks before its
// closing quote.
void put_token_text(NasContext& ctx, Output& out, std::int32_t code, const std::uint8_t* text,
                    std::int32_t length);

// Exchanges two neighbouring arguments: a1 = [s1, s1 + l1), then the blank the spacing
// rule wrote (if any) and `middle` characters of native text, then a2 up to the count.
// Leaves a2, the blank a2 calls for, the middle text and a1; the blank a1 called for
// is left to the spacing state. Whoever calls it must have written the middle text with
// a class that leaves spacing state 1, so that no blank precedes a2.
void swap_arguments(NasContext& ctx, Output& out, std::int32_t s1, std::int32_t l1, std::int32_t s2,
                    std::int32_t middle);

}  // namespace tavik::nas
