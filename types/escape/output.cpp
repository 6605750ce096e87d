// Output area, spacing rule and token copy of the escape-clause rewriter.
//
// Invariants: position <= capacity; position == count unless the text was cut at the
// capacity (then position == capacity); the count saturates instead of overflowing.
#include "types/escape/output.h"

#include <algorithm>
#include <cstring>

#include "runtime/text/encodings.h"
#include "types/escape/token_codes.h"
#include "types/escape/translator.h"

namespace tavik::nas {
namespace {

constexpr std::uint32_t blank = ' ';
constexpr std::uint32_t double_quote = '"';

// n may be -1: a blank taken back.
void grow_count(Output& out, std::int32_t n) {
  if (n < 0) {
    *out.count += *out.count == count_overflow ? 0 : n;
  } else {
    *out.count = *out.count > count_overflow - n ? count_overflow : *out.count + n;
  }
}

std::uint8_t* at(Output& out, std::int32_t index) {
  return out.data + static_cast<std::ptrdiff_t>(index) * out.width;
}

void store(Output& out, std::int32_t index, std::uint32_t c) {
  std::uint8_t* p = at(out, index);
  if (out.width == 1) {
    p[0] = static_cast<std::uint8_t>(c);
  } else {
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
  }
}

// The 8-bit view of a code point that the comment-start test compares.
std::int32_t narrow(std::uint32_t c) { return c <= 0xFF ? static_cast<std::int32_t>(c) : 0; }

// Two characters that, written next to each other, begin a comment.
bool joins_comment(std::int32_t last, std::uint32_t first) {
  return (last == '-' && first == '-') || (last == '/' && first == '*');
}

// Spacing classes of the table: punctuation, "(", ")", everything else.
int spacing_class(std::int32_t code) {
  if (code == nas_tok_PLUS || code == nas_tok_COMMA || code == nas_tok_MINUS || code == nas_tok_DOT ||
      code == nas_tok_EOS || code == nas_tok_OTHER) {
    return 0;
  }
  if (code == nas_tok_LPAREN) return 1;
  if (code == nas_tok_RPAREN) return 2;
  return 3;
}

// Next spacing state per class and present state (1, 2); negative: a blank goes first.
// The rule decides how the rewritten statement looks, so it is fixed here once.
constexpr std::int8_t spacing_table[4][2] = {{1, 1}, {1, -1}, {2, 2}, {2, -2}};

}  // namespace

std::int32_t class_code(Cls cls) {
  switch (cls) {
    case Cls::word: return nas_tok_IDENT;
    case Cls::open: return nas_tok_LPAREN;
    case Cls::close: return nas_tok_RPAREN;
    case Cls::punct: break;
  }
  return nas_tok_OTHER;
}

std::uint32_t char_at(const std::uint8_t* text, std::int32_t index, std::int32_t width) {
  const std::uint8_t* p = text + static_cast<std::ptrdiff_t>(index) * width;
  if (width == 1) return p[0];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

void put_char(Output& out, std::uint32_t c) {
  if (out.data != nullptr && *out.position < out.capacity) {
    store(out, *out.position, c);
    *out.position += 1;
  }
  grow_count(out, 1);
}

void put_native(Output& out, const std::uint8_t* text, std::int32_t chars) {
  if (chars <= 0) return;
  if (out.data != nullptr) {
    const std::int32_t n = std::min(chars, out.capacity - *out.position);
    if (n > 0) {
      std::memcpy(at(out, *out.position), text, static_cast<std::size_t>(n) * static_cast<std::size_t>(out.width));
      *out.position += n;
    }
  }
  grow_count(out, chars);
}

void put_text(Output& out, std::string_view text) {
  for (const char c : text) put_char(out, static_cast<unsigned char>(c));
}

void put_again(Output& out, std::int32_t start, std::int32_t length) {
  if (length <= 0) return;
  // The copied characters lie before the write position; when the text was already cut,
  // the position stands at the capacity and nothing more is written.
  if (out.data != nullptr && start >= 0 && start + length <= *out.position) {
    const std::int32_t n = std::min(length, out.capacity - *out.position);
    if (n > 0) {
      std::memmove(at(out, *out.position), at(out, start),
                   static_cast<std::size_t>(n) * static_cast<std::size_t>(out.width));
      *out.position += n;
    }
  }
  grow_count(out, length);
}

void insert_text(Output& out, std::int32_t at_char, std::string_view text) {
  const auto k = static_cast<std::int32_t>(text.size());
  if (out.data != nullptr && at_char >= 0 && at_char <= *out.position) {
    const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{*out.position} + k, out.capacity));
    const std::int32_t moved = end - (at_char + k);
    if (moved > 0) {
      std::memmove(at(out, at_char + k), at(out, at_char),
                   static_cast<std::size_t>(moved) * static_cast<std::size_t>(out.width));
    }
    for (std::int32_t j = 0; j < k && at_char + j < out.capacity; ++j) {
      store(out, at_char + j, static_cast<unsigned char>(text[static_cast<std::size_t>(j)]));
    }
    *out.position = std::max(*out.position, end);
  }
  grow_count(out, k);
}

void space(NasContext& ctx, Output& out, std::int32_t code, std::uint32_t first) {
  const std::int32_t next = lrnasspctab2_c(ctx.spacing, code);
  if (next < 0 || joins_comment(ctx.last_char, first)) {
    put_char(out, blank);
    ctx.last_char = static_cast<std::int32_t>(blank);
  }
  ctx.spacing = next < 0 ? -next : next;
  ctx.last_emission = *out.count;
}

void put_token_text(NasContext& ctx, Output& out, std::int32_t code, const std::uint8_t* text,
                    std::int32_t length) {
  if (length <= 0) return;
  if (code == nas_tok_QIDENT && length >= 2) {
    // Keep the text up to its last non-blank character before the closing quote; an
    // identifier of blanks keeps one, an empty one stays empty.
    std::int32_t last = length - 2;
    while (last > 0 && char_at(text, last, out.width) == blank) --last;
    const std::int32_t keep = last > 0 ? last + 1 : std::min(length - 1, 2);
    put_native(out, text, keep);
    put_char(out, double_quote);
    ctx.last_char = static_cast<std::int32_t>(double_quote);
    return;
  }
  put_native(out, text, length);
  ctx.last_char = narrow(char_at(text, length - 1, out.width));
}

void swap_arguments(NasContext& ctx, Output& out, std::int32_t s1, std::int32_t l1, std::int32_t s2,
                    std::int32_t middle) {
  const std::int32_t end = *out.count;
  const std::int32_t l2 = end - s2;
  const std::int32_t b1 = s2 - (s1 + l1) - middle;  // blank before the middle text
  if (s1 < 0 || l1 < 0 || l2 < 0 || b1 < 0 || b1 > 1) return;
  const std::int32_t b2 = ctx.spacing == 2 ? 1 : 0;  // blank the middle text needs after a2
  if (out.data != nullptr) {
    if (*out.position == end) {
      std::uint8_t* first = at(out, s1);
      // a1 b1 middle a2  ->  a2 a1 b1 middle  ->  a2 b1 middle a1
      std::rotate(first, at(out, s2), at(out, end));
      std::rotate(at(out, s1 + l2), at(out, s1 + l2 + l1), at(out, end));
      if (b1 > b2) {
        std::memmove(at(out, s1 + l2), at(out, s1 + l2 + 1),
                     static_cast<std::size_t>(middle + l1) * static_cast<std::size_t>(out.width));
        *out.position -= 1;
        grow_count(out, -1);
      } else if (b2 > b1) {
        insert_text(out, s1 + l2, " ");
      }
    } else {
      // The arguments were cut at the capacity: what is left of them cannot be put in
      // order, so the cut text ends in blanks from the first argument on.
      for (std::int32_t i = s1; i < *out.position; ++i) store(out, i, blank);
      grow_count(out, b2 - b1);
    }
  } else {
    grow_count(out, b2 - b1);
  }
  // The blank that a1 calls for goes before the next piece.
  ctx.spacing = b1 == 1 ? 2 : 1;
  ctx.last_char = 0;
}

}  // namespace tavik::nas

std::int32_t lrnasspctab2_c(std::int32_t state, std::int32_t code) {
  return tavik::nas::spacing_table[tavik::nas::spacing_class(code)][state == 2 ? 1 : 0];
}

void lrnasputt3_c(tavik::NasContext* ctx, std::int32_t code, std::uint8_t* output, std::int32_t* position,
                  std::int32_t capacity, std::int32_t* count, const std::uint8_t* input, std::int32_t offset,
                  std::int32_t length, std::int32_t mode) {
  tavik::nas::Output out{output, capacity, position, count, (mode & tavik::nas_mode_utf24) != 0 ? 3 : 1};
  const std::uint8_t* text = input + static_cast<std::ptrdiff_t>(offset) * out.width;
  tavik::nas::space(*ctx, out, code, length > 0 ? tavik::nas::char_at(text, 0, out.width) : 0);
  tavik::nas::put_token_text(*ctx, out, code, text, length);
}

std::int32_t lrnasmtt_c(std::int32_t* length, std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity,
                        const std::uint8_t* input, std::int32_t input_offset, std::int32_t input_length,
                        std::int32_t width) {
  if (width == 3) {
    return mdrmtnnopad_c(length, buffer, offset, capacity, 1, input, input_offset, input_length);
  }
  const std::int32_t n = std::max(0, std::min(capacity, input_length));
  if (n > 0) std::memcpy(buffer + offset, input + input_offset, static_cast<std::size_t>(n));
  *length = n;
  return 0;
}
