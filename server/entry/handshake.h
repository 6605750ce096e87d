// The handshake: the first block a client sends on a new channel. Ten header words,
// always big-endian on the wire, then the database name (not terminated, padded to whole
// words). The answer goes back in the same block, its header big-endian again.
//
// dshnd4_c answers it on a channel of the engine: it negotiates the protocol level and
// checks the name against the engine's database. dsphs4_c answers it without an engine,
// only to learn which database a new connection asks for.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::entry {

namespace handshake {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t code = 1;          // -32
inline constexpr std::int32_t result = 2;
inline constexpr std::int32_t lowest_level = 3;
inline constexpr std::int32_t highest_level = 4;
inline constexpr std::int32_t release = 5;
inline constexpr std::int32_t reverse_words = 6;  // the engine never asks for it: 0
inline constexpr std::int32_t block_size = 7;     // client: the largest it accepts; engine: its piece size
inline constexpr std::int32_t reserved = 8;
inline constexpr std::int32_t name_length = 9;
inline constexpr std::int32_t header_words = 10;
inline constexpr std::int32_t header_bytes = 4 * header_words;

inline constexpr std::int32_t engine_lowest_level = 8;
inline constexpr std::int32_t engine_highest_level = 36;
inline constexpr std::int32_t engine_release = 921;
inline constexpr std::int32_t engine_piece_size = 16000;
}  // namespace handshake

namespace code {
inline constexpr std::int32_t unknown_database = -18501;  // "Database <%> unknown on remote node"
inline constexpr std::int32_t not_a_handshake = -18502;   // "Handshake message invalid, incompatible protocol"
inline constexpr std::int32_t incompatible_levels = -18504;  // "The network server version is not compatible"
}  // namespace code

}  // namespace tavik::server::entry

// Status: 0 accepted, 1 answered with an error in word 2, -18502 no handshake (nothing
// answered). *answer_length: on entry the bytes received, on return the answer's bytes.
// The engine's name is given in upper case; *level receives the negotiated level.
TAVIK_API void dshnd4_c(std::int32_t* status, std::int32_t channel, std::int32_t* block, std::int32_t* answer_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* level);
// *length: on entry the bytes received, on return the answer's bytes (not set for a block
// that is no handshake). The name goes to the buffer with a terminating zero byte;
// *words_to_convert tells the caller how many header words to turn big-endian again.
TAVIK_API void dsphs4_c(std::int32_t* block, std::int32_t* length, std::int32_t* words_to_convert,
                        std::uint8_t* name_buffer, std::int32_t buffer_size);
