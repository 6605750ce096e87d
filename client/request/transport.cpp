/*
 * Exchanges a request for its reply in a single process-wide word buffer, overwriting the request
 * in place. Control words in that buffer say which connection record is current and whether its
 * words are byte-swapped, and the record carries the channel state and piece sizes. The connection
 * area must be set and a connection made current before an exchange, or it ends with a
 * not-connected status and no traffic.
 */
#include "client/request/transport.h"

#include <algorithm>

#include "client/request/channel_seam.h"
#include "client/request/request_block.h"
#include "runtime/platform/random_words.h"
#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

namespace cr = server::comm::channel_record;

std::int32_t com5_words[com5::words];
std::int32_t* area_base = nullptr;

// Puts a status that arises here into the same byte order as one that arrived in a reply, so the
// caller can turn w2 alike in both cases.
void put_status(std::int32_t* block, std::int32_t status) {
  block[request::status] = status;
  swap_words(block + request::status, 1);
}

// Receives into the block at `received` up to `maximum` bytes; false on a channel failure
// (its status then in w2).
bool receive_piece(std::int32_t* record, std::int32_t* block, std::int32_t& received, std::int32_t maximum) {
  channel().receive(record, reinterpret_cast<std::uint8_t*>(block), received, maximum, 0);
  if (record[cr::result] != 0) {
    put_status(block, record[cr::result]);
    return false;
  }
  received += record[cr::count];
  return true;
}

}  // namespace

std::span<std::int32_t> process_buffer() { return com5_words; }
std::int32_t* request_area() { return com5_words + com5::block; }

void set_connection_area(std::int32_t* base) { area_base = base; }
std::int32_t* connection_area() { return area_base; }
std::int32_t* area_record(std::int32_t index) { return area_base + (index - 1); }

std::int32_t* current_connection() {
  const std::int32_t index = com5_words[com5::current];
  // Index 0 means no current connection, which is why records count from 1.
  return index == 0 || area_base == nullptr ? nullptr : area_record(index);
}

void swap_words(std::int32_t* words, std::int32_t n) {
  if (com5_words[com5::swap] != 0 && n > 0) mdrswb_c(words, n);
}

}  // namespace tavik::client

void dsnet4(std::int32_t* block) {
  using namespace tavik::client;
  std::int32_t* connection = current_connection();
  if (connection == nullptr) {
    put_status(block, code::not_connected);
    return;
  }
  std::int32_t* record = connection + net_record::channel;
  auto* bytes = reinterpret_cast<std::uint8_t*>(block);
  // The caller counts w0 in words, the wire in bytes: 5 becomes 20. The length is kept aside
  // before the swap, which may leave w0 unusable as a number.
  const std::int32_t length = 4 * block[request::length];
  block[request::length] = length;
  swap_words(block, 2);

  // At least one byte a piece, because a zero size would leave the offset standing still and the
  // loop endless.
  const std::int32_t piece = std::max(connection[net_record::send_size], 1);
  for (std::int32_t offset = 0; offset < length;) {
    channel().send(record, bytes, offset, std::min(piece, length - offset));
    if (record[cr::result] != 0) {
      put_status(block, record[cr::result]);
      return;
    }
    offset += record[cr::count];
  }

  const std::int32_t receive_size = std::clamp(record[cr::maxrcv], 1, block_bytes);
  std::int32_t received = 0;
  // Length and code take 8 bytes and must be complete before w0 can be read; a receive may stop
  // short of that or bring part of the body too.
  while (received < 8) {
    if (!receive_piece(record, block, received, std::min(receive_size, block_bytes - received))) return;
  }
  swap_words(block, 2);
  const std::int32_t total = block[request::length];
  // A length beyond the buffer, or short of what already arrived, is refused before any
  // further byte is read into the caller's memory.
  if (total > block_bytes || received > total) {
    put_status(block, code::reply_too_long);
    return;
  }
  while (received < total) {
    if (!receive_piece(record, block, received, std::min(receive_size, total - received))) return;
  }
}

std::int32_t dsnetgetinfo4_c(std::int32_t* status, std::int32_t item) {
  constexpr std::int32_t largest_request = 1;
  if (item == largest_request) {
    *status = 0;
    return tavik::client::block_words;
  }
  *status = -1;
  return 0;
}

void dsutl4(std::int32_t* kind) { *kind = tavik::client::process_buffer()[tavik::client::com5::kind]; }
