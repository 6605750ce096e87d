// Layouts of the client request layer: the request block as it travels, the word buffer,
// the process-wide request buffer and the records of the connections in the caller's word
// area. Every word is named here; no other file counts words.
#pragma once

#include <cstdint>

namespace tavik::client {

// The largest request or reply, in words and in bytes.
inline constexpr std::int32_t block_words = 300000;
inline constexpr std::int32_t block_bytes = 4 * block_words;

// Header words of a request block.
namespace request {
inline constexpr std::int32_t length = 0;  // words while built, bytes on the wire
inline constexpr std::int32_t code = 1;
inline constexpr std::int32_t status = 2;
inline constexpr std::int32_t session = 3;
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t header_words = 2;  // length and code: the least block
}  // namespace request

// Header words of a word buffer.
namespace word_buffer {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t integers = 1;
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t data = 3;
}  // namespace word_buffer

// The process-wide request buffer: five control words, then the request block.
namespace com5 {
inline constexpr std::int32_t list_head = 0;
inline constexpr std::int32_t current = 1;
inline constexpr std::int32_t current_name = 2;
inline constexpr std::int32_t kind = 3;
inline constexpr std::int32_t swap = 4;
inline constexpr std::int32_t block = 5;
inline constexpr std::int32_t words = block + block_words;
}  // namespace com5

// The network connection record in the connection area, as offsets from its first word
// (the link to the next record of the list).
namespace net_record {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t names = 1;
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t swap = 3;
inline constexpr std::int32_t channel_send_size = 4;
inline constexpr std::int32_t send_size = 5;
inline constexpr std::int32_t channel = 6;  // the seven words of the channel record
inline constexpr std::int32_t name_length = 13;
inline constexpr std::int32_t level = 14;
inline constexpr std::int32_t name = 15;  // 128 bytes
inline constexpr std::int32_t words = 47;
}  // namespace net_record

// The connection name record: its link to the next name of the same connection, the
// length and 128 bytes of name.
namespace name_record {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t length = 1;
inline constexpr std::int32_t name = 2;
inline constexpr std::int32_t words = 34;
}  // namespace name_record

inline constexpr std::int32_t name_bytes = 128;

// The handshake block, words 0 to 9 big-endian, then the name or the reply text.
namespace handshake {
inline constexpr std::int32_t code = -32;
inline constexpr std::int32_t lowest = 3;
inline constexpr std::int32_t highest = 4;
inline constexpr std::int32_t release = 5;
inline constexpr std::int32_t swap = 6;
inline constexpr std::int32_t piece = 7;
inline constexpr std::int32_t client_level = 8;
inline constexpr std::int32_t text_length = 9;
inline constexpr std::int32_t text = 10;
inline constexpr std::int32_t header_bytes = 4 * text;
inline constexpr std::int32_t least_level = 8;
inline constexpr std::int32_t most_level = 36;
inline constexpr std::int32_t client_release = 921;
inline constexpr std::int32_t client_level_value = 29;
inline constexpr std::int32_t redirect = -18513;
inline constexpr std::int32_t most_attempts = 10;
}  // namespace handshake

// The connect status record of dsneb4, and the handshake's status record of the same shape.
namespace connect_status {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t os_word = 1;
inline constexpr std::int32_t name_record = 2;
inline constexpr std::int32_t level = 3;
inline constexpr std::int32_t node_length = 4;
inline constexpr std::int32_t node = 5;
// In the handshake's record: the reply text's length, the client's name length and from
// word 4 the text followed by the name, in 628 bytes.
inline constexpr std::int32_t text_length = 2;
inline constexpr std::int32_t client_name_length = 3;
inline constexpr std::int32_t text = 4;
inline constexpr std::int32_t text_bytes = 628;
inline constexpr std::int32_t words = text + text_bytes / 4;
}  // namespace connect_status

// Status codes of the layer.
namespace code {
inline constexpr std::int32_t not_connected = -14002;
inline constexpr std::int32_t reply_too_long = -18552;
inline constexpr std::int32_t capacity_too_large = -21300;
}  // namespace code

}  // namespace tavik::client
