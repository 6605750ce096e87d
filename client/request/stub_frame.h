// The frame every request stub follows: what one request row sends and takes back, and the
// two ways of running it, in the process-wide buffer over the blocking transport and in the
// caller's buffer over a context's resumable transport.
#pragma once

#include <cstdint>
#include <array>
#include <span>

namespace tavik::client {

enum class BufferKind : std::uint8_t {
  none,
  in,      // sent only
  in_out,  // sent, and copied back after the reply
  out,     // only its three header words are sent; the engine fills it
};

// A range of block words, inclusive; empty when `first` is 0.
struct WordRange {
  std::int16_t first = 0;
  std::int16_t last = 0;
};
using WordRanges = std::array<WordRange, 3>;

struct StubRow {
  std::int32_t code;
  std::int16_t in = 0;      // caller's header words R0.. copied to w2..
  std::int16_t fixed = 0;   // header words of the block before its word buffer
  std::int16_t out = 1;     // reply words w2.. copied back to R0..
  std::int16_t buffer_at = 0;
  BufferKind buffer = BufferKind::none;
  std::int32_t limit = 0;   // largest capacity a process-wide stub accepts; 0: no check
  bool in_place = false;    // the per-connection caller writes the buffer into its block
  WordRanges reverse_sent = {{{2, 2}}};
  bool reverse_sent_buffer = false;
  WordRanges reverse_reply = {{{2, 2}}};
  bool reverse_reply_buffer = false;
  bool credentials = false;  // words past the reply that held a user name or password are cleared
  std::int16_t source_at = 0;  // an outgoing source buffer behind the result buffer's header
  bool reverse_sent_source = false;
};

// Bytes of a caller's field copied into the block at a word (in) or out of it (out).
struct Piece {
  std::int32_t at;
  void* data;
  std::int32_t bytes;
};

// Runs the row in the process-wide buffer: the caller's header record R, its word buffer
// (or null), the fields sent and the fields taken back, and the source buffer of the rows
// that have one.
void run_stub4(const StubRow& row, std::int32_t* r, std::int32_t* buffer, std::span<const Piece> in = {},
               std::span<const Piece> out = {}, const std::int32_t* source = nullptr);
// Runs the row on a context in the caller's request block; `buffer` is the caller's word
// buffer for the rows whose buffer is copied, null for those it writes in place.
void run_stub5(const StubRow& row, std::int32_t* ctx, std::int32_t* block, std::int32_t* r,
               std::int32_t* buffer = nullptr, std::span<const Piece> in = {}, std::span<const Piece> out = {});

}  // namespace tavik::client
