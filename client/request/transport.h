// The process-wide request buffer, the connection area its records live in, and the
// blocking transport that exchanges the buffer's request block on the current connection.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::client {

// The five control words and the request block (zero at load).
std::span<std::int32_t> process_buffer();
// The request block inside it.
std::int32_t* request_area();

// The word area that holds the network connection and name records; the host-language
// interface's state area hands it over, tests a word space of their own.
void set_connection_area(std::int32_t* base);
std::int32_t* connection_area();
// The first word of the record at `index` (1-based) of the connection area.
std::int32_t* area_record(std::int32_t index);
// The current network connection record, or null.
std::int32_t* current_connection();

// Reverses the bytes of `n` words at `words` when the current connection swaps.
void swap_words(std::int32_t* words, std::int32_t n);

}  // namespace tavik::client

// Sends the request block (w0 in words) on the current connection and reads the reply
// into the same place; the outcome is in w2, in the connection's byte order.
TAVIK_API void dsnet4(std::int32_t* block);
// Item 1: the largest request in words, status 0; any other item: 0, status -1.
TAVIK_API std::int32_t dsnetgetinfo4_c(std::int32_t* status, std::int32_t item);
// The connection kind of the current connection (always 0).
TAVIK_API void dsutl4(std::int32_t* kind);
