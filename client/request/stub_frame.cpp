#include "client/request/stub_frame.h"

#include <algorithm>
#include <cstring>

#include "client/request/context.h"
#include "client/request/request_block.h"
#include "client/request/transport.h"
#include "runtime/platform/random_words.h"

namespace tavik::client {
namespace {

namespace wb = word_buffer;

constexpr std::int32_t buffer_header_words = 3;

// The words a buffer puts into the block.
std::int32_t sent_words(const StubRow& row, const std::int32_t* b) {
  if (row.buffer == BufferKind::none) return 0;
  if (row.buffer == BufferKind::out) return buffer_header_words;
  return std::clamp(b[wb::length], 0, block_words - row.buffer_at);
}

void reverse(std::int32_t* block, const WordRanges& ranges) {
  for (const WordRange& r : ranges) {
    if (r.first != 0) mdrswb_c(block + r.first, r.last - r.first + 1);
  }
}

// The buffer's integer words as they go out: its word 1 words.
void reverse_buffer_sent(const StubRow& row, std::int32_t* block, std::int32_t words) {
  std::int32_t* b = block + row.buffer_at;
  mdrswb_c(b, std::clamp(b[wb::integers], 0, words));
}

// As they come back: words 0 and 1 first, then the further integers word 1 counts.
void reverse_buffer_reply(const StubRow& row, std::int32_t* block) {
  std::int32_t* b = block + row.buffer_at;
  mdrswb_c(b, 2);
  const std::int32_t integers = std::clamp(b[wb::integers], 2, block_words - row.buffer_at);
  mdrswb_c(b + 2, integers - 2);
}

// The source buffer's words: from the caller's buffer, or as the caller placed it.
std::int32_t put_source(const StubRow& row, std::int32_t* block, const std::int32_t* source, bool swap) {
  if (row.source_at == 0) return 0;
  const std::int32_t* s = source != nullptr ? source : block + row.source_at;
  const std::int32_t words = std::clamp(s[wb::length], 0, block_words - row.source_at);
  if (source != nullptr) std::copy_n(source, words, block + row.source_at);
  if (swap && row.reverse_sent_source) {
    std::int32_t* placed = block + row.source_at;
    mdrswb_c(placed, std::clamp(placed[wb::integers], 0, words));
  }
  return words;
}

void build(const StubRow& row, std::int32_t* block, const std::int32_t* r, const std::int32_t* buffer,
           std::span<const Piece> in, bool copy_buffer, bool swap, const std::int32_t* source = nullptr) {
  block[request::code] = row.code;
  std::copy_n(r, row.in, block + request::status);
  for (const Piece& p : in) {
    auto* at = reinterpret_cast<std::uint8_t*>(block + p.at);
    std::memset(at + p.bytes, 0, static_cast<std::size_t>((4 - p.bytes % 4) % 4));
    std::memcpy(at, p.data, static_cast<std::size_t>(p.bytes));
  }
  std::int32_t words = 0;
  if (row.buffer != BufferKind::none) {
    const std::int32_t* b = copy_buffer ? buffer : block + row.buffer_at;
    words = sent_words(row, b);
    if (copy_buffer) std::copy_n(buffer, words, block + row.buffer_at);
  }
  block[request::length] = row.fixed + words + put_source(row, block, source, swap);
  if (swap) {
    reverse(block, row.reverse_sent);
    if (row.reverse_sent_buffer) reverse_buffer_sent(row, block, words);
  }
}

void take_back(const StubRow& row, std::int32_t* block, std::int32_t* r, std::int32_t* buffer, std::int32_t capacity,
               std::span<const Piece> out, bool swap) {
  if (swap) {
    reverse(block, row.reverse_reply);
    if (row.reverse_reply_buffer) reverse_buffer_reply(row, block);
  }
  std::copy_n(block + request::status, row.out, r);
  for (const Piece& p : out) std::memcpy(p.data, block + p.at, static_cast<std::size_t>(p.bytes));
  if (buffer != nullptr && (row.buffer == BufferKind::in_out || row.buffer == BufferKind::out)) {
    const std::int32_t* b = block + row.buffer_at;
    // A length the peer sent never reaches past what the caller said its buffer holds.
    const std::int32_t words = std::clamp(std::min({b[wb::length], b[wb::capacity], capacity}), 0,
                                          block_words - row.buffer_at);
    std::copy_n(b, words, buffer);
  }
}

// Clears the request words past the reply's end that carried a user name or password.
void clear_credentials(const StubRow& row, std::int32_t* block, std::int32_t request_words) {
  if (!row.credentials) return;
  const std::int32_t reply_words = std::clamp((block[request::length] + 3) / 4, 0, block_words);
  const std::int32_t from = std::max(reply_words, static_cast<std::int32_t>(request::status + 3));
  if (from < request_words) std::fill(block + from, block + request_words, 0);
}

}  // namespace

void run_stub4(const StubRow& row, std::int32_t* r, std::int32_t* buffer, std::span<const Piece> in,
               std::span<const Piece> out, const std::int32_t* source) {
  std::int32_t capacity = 0;
  if (buffer != nullptr) capacity = buffer[wb::capacity];
  // A buffer that cannot fit behind its position in the block is refused before anything
  // is sent.
  const bool too_large = (buffer != nullptr && capacity > block_words - row.buffer_at - 1) ||
                         (source != nullptr && source[wb::length] > block_words - row.source_at - 1);
  if (row.limit != 0 && too_large) {
    r[0] = code::capacity_too_large;
    return;
  }
  std::int32_t* block = request_area();
  const bool swap = process_buffer()[com5::swap] != 0;
  build(row, block, r, buffer, in, true, swap, source);
  const std::int32_t request_words = block[request::length];
  dsnet4(block);
  take_back(row, block, r, buffer, capacity, out, swap);
  clear_credentials(row, block, request_words);
}

void run_stub5(const StubRow& row, std::int32_t* ctx, std::int32_t* block, std::int32_t* r, std::int32_t* buffer,
               std::span<const Piece> in, std::span<const Piece> out) {
  if (!context_usable(ctx, r)) return;
  const bool swap = ctx[context::swap] != 0;
  const bool copied = !row.in_place && buffer != nullptr;
  if (!context_pending(ctx)) build(row, block, r, buffer, in, copied, swap);
  dsnei5(ctx, block);
  if (context_pending(ctx)) return;
  const std::int32_t capacity = copied ? buffer[word_buffer::capacity] : 0;
  take_back(row, block, r, copied ? buffer : nullptr, capacity, out, swap);
  // The rows that carry credentials copy their buffer, so the caller's buffer tells how far
  // the request reached.
  clear_credentials(row, block, row.fixed + (copied ? sent_words(row, buffer) : 0));
}

}  // namespace tavik::client
