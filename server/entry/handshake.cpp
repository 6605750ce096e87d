/*
 * Answers a client's handshake in the block it arrived in. Both entry points check the size, turn
 * the header to host order, check the code and then judge the name; their answers share one helper
 * for the engine's levels, release and length. The first compares the name with the engine's own
 * and turns the header back itself, while the second copies the name out and leaves the header in
 * host order for its caller. Nothing is kept between calls.
 */
#include "server/entry/handshake.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "server/entry/request_codes.h"

namespace tavik::server::entry {
namespace {

// The header words travel big-endian; the same swap turns them to host order and back.
void handshake_swap_header(std::int32_t* block) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::int32_t k = 0; k < handshake::header_words; ++k) {
      const auto u = static_cast<std::uint32_t>(block[k]);
      // The unsigned copy makes the right shifts bring in zeros. A code of -32, 0xFFFFFFE0,
      // becomes 0xE0FFFFFF and a second swap restores it.
      block[k] = static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
    }
  }
}

std::uint8_t* handshake_name(std::int32_t* block) { return reinterpret_cast<std::uint8_t*>(block) + handshake::header_bytes; }

void handshake_upper(std::span<std::uint8_t> name) {
  for (auto& b : name) {
    if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
  }
}

// A name length that the bytes received cannot hold is no name at all.
bool handshake_name_fits(const std::int32_t* block, std::int32_t received) {
  const std::int32_t n = block[handshake::name_length];
  // Callers have already ensured a whole header, so the subtraction cannot go negative. With 42
  // bytes received, 2 remain and a length of 5 does not fit.
  return n >= 0 && n <= received - handshake::header_bytes;
}

void handshake_engine_words(std::int32_t* block) {
  block[handshake::lowest_level] = handshake::engine_lowest_level;
  block[handshake::highest_level] = handshake::engine_highest_level;
  block[handshake::release] = handshake::engine_release;
  // Counts bytes without padding, so the name length must be final by now: 5 gives 45, and a
  // cleared one gives 40.
  block[handshake::length] = handshake::header_bytes + block[handshake::name_length];
}

}  // namespace
}  // namespace tavik::server::entry

TAVIK_API void dshnd4_c(std::int32_t* status, std::int32_t, std::int32_t* block, std::int32_t* answer_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* level) {
  using namespace tavik::server::entry;
  const std::int32_t received = *answer_length;
  if (received < handshake::header_bytes) {
    status[0] = code::not_a_handshake;
    return;
  }
  handshake_swap_header(block);
  if (block[handshake::code] != handshake_code) {
    status[0] = code::not_a_handshake;
    return;
  }
  // The two ranges must share a level: a client with 37..40 or 1..7 is turned away, while 20..50
  // goes on with level 36.
  if (block[handshake::lowest_level] > handshake::engine_highest_level || block[handshake::highest_level] < handshake::engine_lowest_level) {
    block[handshake::name_length] = 0;
    block[handshake::result] = code::incompatible_levels;
  } else {
    *level = std::min(block[handshake::highest_level], handshake::engine_highest_level);
    block[handshake::result] = code::unknown_database;
    if (!handshake_name_fits(block, received)) {
      block[handshake::name_length] = 0;
    } else if (block[handshake::name_length] == name_length) {
      const std::span<std::uint8_t> client(handshake_name(block), static_cast<std::size_t>(name_length));
      // Folds the client's bytes in place, so a name of the right length is echoed in upper case
      // even when it then fails to match.
      handshake_upper(client);
      if (name_length == 0 || std::memcmp(client.data(), name, client.size()) == 0) block[handshake::result] = 0;
    }
    block[handshake::block_size] = handshake::engine_piece_size;
    block[handshake::reverse_words] = 0;
  }
  handshake_engine_words(block);
  *answer_length = block[handshake::length];
  // Read before the header is swapped back, while the result is still in host order.
  status[0] = block[handshake::result] == 0 ? 0 : 1;
  handshake_swap_header(block);
}

TAVIK_API void dsphs4_c(std::int32_t* block, std::int32_t* length, std::int32_t* words_to_convert,
                        std::uint8_t* name_buffer, std::int32_t buffer_size) {
  using namespace tavik::server::entry;
  const std::int32_t received = *length;
  if (received < handshake::header_bytes) {
    // Too short to hold the header: it is neither converted nor answered.
    if (received >= 4 * (handshake::result + 1)) block[handshake::result] = code::not_a_handshake;
    return;
  }
  handshake_swap_header(block);
  if (block[handshake::code] != handshake_code) {
    block[handshake::result] = code::not_a_handshake;
    return;
  }
  const std::int32_t n = block[handshake::name_length];
  // The strict comparison leaves room for the zero byte: a name of 5 needs a buffer of 6.
  if (handshake_name_fits(block, received) && n < buffer_size) {
    const std::span<std::uint8_t> client(handshake_name(block), static_cast<std::size_t>(n));
    handshake_upper(client);
    std::copy(client.begin(), client.end(), name_buffer);
    name_buffer[n] = 0;
    block[handshake::result] = 0;
  } else {
    if (!handshake_name_fits(block, received)) block[handshake::name_length] = 0;
    block[handshake::result] = code::unknown_database;
  }
  block[handshake::block_size] = handshake::engine_piece_size;
  block[handshake::reverse_words] = 0;
  handshake_engine_words(block);
  *length = block[handshake::length];
  *words_to_convert = handshake::header_words;
}
