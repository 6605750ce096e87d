#include "client/request/engine_stubs.h"

#include <algorithm>
#include <cstring>

#include "client/request/request_block.h"
#include "client/request/transport.h"

namespace tavik::client {
namespace {

constexpr std::int32_t code_begin = 35;
constexpr std::int32_t code_end = 36;

// Sends the block of `words` words with `code` and returns the status the reply brought,
// turned into the client's byte order.
std::int32_t stub_exchange(std::int32_t* block, std::int32_t code, std::int32_t words) {
  block[request::length] = words;
  block[request::code] = code;
  dsnet4(block);
  swap_words(block + request::status, 1);
  return block[request::status];
}

}  // namespace
}  // namespace tavik::client

void dsbeg4(std::int32_t* record) {
  using namespace tavik::client;
  namespace cs = connect_status;
  std::int32_t* block = request_area();
  constexpr std::int32_t header = 4;  // status, OS word, text length, name length
  constexpr std::int32_t at = request::status + header;
  const std::int32_t bytes =
      std::clamp(record[cs::text_length], 0, cs::text_bytes) +
      std::clamp(record[cs::client_name_length], 0, cs::text_bytes);
  const std::int32_t text = std::min(bytes, cs::text_bytes);
  std::copy_n(record, header, block + request::status);
  std::memset(block + at, 0, static_cast<std::size_t>((text + 3) / 4 * 4 + 4));
  std::memcpy(block + at, record + cs::text, static_cast<std::size_t>(text));
  swap_words(block + request::status, header);
  record[cs::status] = stub_exchange(block, code_begin, text == 0 ? at + 1 : at + (text + 3) / 4);
}

void dsend4(std::int32_t* status) {
  using namespace tavik::client;
  *status = stub_exchange(request_area(), code_end, request::header_words);
}
