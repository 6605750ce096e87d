// The per-connection context and its resumable transport: each connection of the
// per-connection path has its own channel, its request block lives in the caller's buffer,
// a transfer that would block returns and continues on the next call, and another thread
// may cancel the request running on it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::client {

// Words of the context.
namespace context {
inline constexpr std::int32_t level = 0;
inline constexpr std::int32_t channel = 1;  // the seven words of the channel record
inline constexpr std::int32_t state = 8;
inline constexpr std::int32_t swap = 9;
inline constexpr std::int32_t channel_send_size = 10;
inline constexpr std::int32_t send_size = 11;
inline constexpr std::int32_t position = 12;
inline constexpr std::int32_t count = 13;
inline constexpr std::int32_t cancel = 14;
inline constexpr std::int32_t lock = 15;
inline constexpr std::int32_t in_process = 16;
inline constexpr std::int32_t words = 17;
}  // namespace context

namespace context_state {
inline constexpr std::int32_t closed = 1;
inline constexpr std::int32_t ready = 3;
inline constexpr std::int32_t send_pending = 4;
inline constexpr std::int32_t receive_pending = 5;
}  // namespace context_state

// The cancel word.
namespace cancel_word {
inline constexpr std::int32_t untracked = 0;
inline constexpr std::int32_t idle = 1;
inline constexpr std::int32_t sending = 2;
inline constexpr std::int32_t awaiting = 3;
inline constexpr std::int32_t asked_idle = 4;
inline constexpr std::int32_t asked_sending = 5;
inline constexpr std::int32_t channel_cancelled = 6;
}  // namespace cancel_word

namespace context_code {
inline constexpr std::int32_t wrong_state = -99;
inline constexpr std::int32_t cancelled = -113;
inline constexpr std::int32_t bad_cancel_word = -19069;
inline constexpr std::int32_t would_block = -21030;
inline constexpr std::int32_t wait_expired = -18594;
inline constexpr std::int32_t channel_cancel = -184;
}  // namespace context_code

// True when a per-connection stub may build or continue its request on the context; false
// after writing -99 to the status word.
bool context_usable(const std::int32_t* ctx, std::int32_t* status);
// True while a transfer of the context is suspended (the stub leaves its records alone).
bool context_pending(const std::int32_t* ctx);

// The canceller's side of the cancel word, for another thread than the one running the
// request: 0, or -19069 for a word in no known state (it is then reset to 0).
std::int32_t cancel_request(std::int32_t* ctx);

}  // namespace tavik::client

// Sends the block (w0 in words on a fresh request) on the context's channel and reads the
// reply into it; returns early with state 4 or 5 when the channel would block.
TAVIK_API void dsnei5(std::int32_t* ctx, std::int32_t* block);
// The same for a request whose payload lies in a separate data buffer.
TAVIK_API void dsned5_c(std::int32_t* ctx, std::int32_t* header, std::int32_t header_length, std::uint8_t* data,
                        std::int32_t data_offset, std::int32_t data_capacity, std::int32_t padding);
// Sends a channel cancel for the request running on the context.
TAVIK_API void dscan5(std::int32_t* ctx);
