/*
 * Agrees a protocol level, byte order and piece size with the engine over a channel, and follows
 * the engine's redirects to other targets. open_channel has to succeed before run_handshake, which
 * sends one block, reads the reply into the same block and leaves the outcome and the reply text
 * in the status record. attempt_loop repeats the caller's shake for as long as that outcome is a
 * redirect, and follow_redirect turns the text into new target buffers between attempts. Failures
 * are reported through the status record, so its words must be read before the next attempt resets
 * them.
 */
#include "client/request/handshake.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>

#include "client/request/channel_seam.h"
#include "client/request/connect.h"
#include "client/request/request_block.h"
#include "runtime/platform/random_words.h"
#include "server/comm/client_calls.h"

namespace tavik::client {

namespace {

namespace cr = server::comm::channel_record;
namespace cs = connect_status;
namespace hs = handshake;

// Engines that agree on a level below this still need the separate begin request: level 19 gets
// one, level 20 does not.
constexpr std::int32_t first_session_level = 20;

// Words 0 to 9 of the handshake travel big-endian whatever the connection's swap flag.
void handshake_order(std::int32_t* words, std::int32_t n) {
  // Swaps in place, so the same call serves both directions: a second pass restores the native
  // order.
  if constexpr (std::endian::native == std::endian::little) mdrswb_c(words, n);
}

// Receives into the block at `received`; false on a channel failure, its status in `status`.
bool handshake_receive(std::int32_t* record, std::int32_t* block, std::int32_t& received, std::int32_t maximum,
                       std::int32_t* status) {
  channel().receive(record, reinterpret_cast<std::uint8_t*>(block), received, maximum, 0);
  if (record[cr::result] != 0) {
    status[cs::status] = record[cr::result];
    status[cs::os_word] = record[cr::os_word];
    return false;
  }
  // Advances the caller's offset by what this receive brought, so repeated calls fill the block
  // piece by piece.
  received += record[cr::count];
  return true;
}


// Takes the redirect text of the handshake's status record into the target's buffers;
// false when a field does not fit or would turn the target into a local one.
bool follow_redirect(const std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service,
                     char* protocol, char* interface) {
  const std::string_view text(reinterpret_cast<const char*>(status + cs::text),
                              static_cast<std::size_t>(std::clamp(status[cs::text_length], 0, cs::text_bytes)));
  std::array<std::string_view, 5> fields{};
  std::size_t at = 0;
  // The fields are name, node, service, protocol and interface, each ended by a NUL or by the end
  // of the text. "DB2\0host\0" gives a name and a node and leaves the other three empty.
  for (auto& field : fields) {
    if (at >= text.size()) break;
    const std::size_t end = std::min(text.find('\0', at), text.size());
    field = text.substr(at, end - at);
    at = end + 1;
  }
  // All fields are checked before the first is copied, so a refused redirect leaves the old target
  // whole. The name may fill its buffer completely because its length is kept separately; the
  // others need room for a NUL.
  if (fields[0].size() > static_cast<std::size_t>(name_bytes) ||
      fields[1].size() >= static_cast<std::size_t>(target_bytes::node) ||
      fields[2].size() >= static_cast<std::size_t>(target_bytes::service) ||
      fields[3].size() >= static_cast<std::size_t>(target_bytes::protocol) ||
      fields[4].size() >= static_cast<std::size_t>(target_bytes::interface) ||
      (!fields[3].empty() && is_local_protocol(fields[3]))) {
    return false;
  }
  if (!fields[0].empty()) {
    std::memcpy(name, fields[0].data(), fields[0].size());
    *name_length = static_cast<std::int32_t>(fields[0].size());
  }
  const std::pair<char*, std::int32_t> targets[] = {
      {node, target_bytes::node}, {service, target_bytes::service},
      {protocol, target_bytes::protocol}, {interface, target_bytes::interface}};
  // An empty field means that the current value stays in force.
  for (std::size_t k = 0; k < std::size(targets); ++k) {
    if (!fields[k + 1].empty()) copy_text(targets[k].first, targets[k].second, fields[k + 1]);
  }
  return true;
}

}  // namespace

// Copies a NUL-terminated text into a buffer of `size` bytes; false when it does not fit.
bool copy_text(char* to, std::int32_t size, std::string_view text) {
  // Equality is refused too, to leave room for the NUL: a buffer of 5 bytes takes at most 4
  // characters. A text that does not fit leaves the buffer untouched.
  if (static_cast<std::int32_t>(text.size()) >= size) return false;
  std::memcpy(to, text.data(), text.size());
  to[text.size()] = '\0';
  return true;
}

namespace {
std::string lower_case(std::string_view text) {
  std::string lower(text);
  // The character is taken as unsigned because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}
}  // namespace

// Only the beginning is compared, in any letter case, so "SINGLE" and "single2" both match,
// whereas "local" below must match as a whole word.
bool is_single_protocol(std::string_view protocol) { return lower_case(protocol).starts_with("single"); }

bool is_local_protocol(std::string_view protocol) {
  return is_single_protocol(protocol) || lower_case(protocol) == "local";
}

void close_channel(std::int32_t* channel_record) {
  channel().close(channel_record);
  channel_record[cr::chid] = 0;
}

LineTarget line_target(const HostsEntry& entry, char* service, char* protocol) {
  LineTarget t;
  // A name that fills all name_bytes has no NUL after it, so readers must go by name_length.
  t.name_length = static_cast<std::int32_t>(std::min<std::size_t>(entry.target.size(), name_bytes));
  std::memcpy(t.name.data(), entry.target.data(), static_cast<std::size_t>(t.name_length));
  copy_text(t.node.data(), target_bytes::node, entry.location);
  // A local entry has no service or interface; its protocol word depends on the mode the channel
  // reports at this moment.
  if (entry.local) {
    std::int32_t mode = 0;
    channel().mode(&mode);
    copy_text(service, target_bytes::service, "");
    copy_text(protocol, target_bytes::protocol, mode == server::comm::connection_mode::single ? "single" : "local");
  } else {
    copy_text(service, target_bytes::service, entry.service);
    copy_text(protocol, target_bytes::protocol, entry.protocol);
    copy_text(t.interface.data(), target_bytes::interface, entry.interface);
  }
  return t;
}

bool open_channel(std::int32_t* record, std::int32_t* status, std::string_view name, const char* node,
                  const char* service, const char* protocol, const char* interface) {
  // The channel upper-cases name, protocol and interface in place: it gets copies.
  std::array<char, name_bytes + 1> name_copy{};
  // The copy is zeroed and one byte longer than the longest name kept, so it stays NUL-terminated
  // even when the name is cut.
  std::memcpy(name_copy.data(), name.data(), std::min<std::size_t>(name.size(), name_bytes));
  std::array<char, target_bytes::protocol> protocol_copy{};
  std::array<char, target_bytes::interface> interface_copy{};
  if (!copy_text(protocol_copy.data(), target_bytes::protocol, protocol) ||
      !copy_text(interface_copy.data(), target_bytes::interface, interface)) {
    status[cs::status] = connect_code::bad_handshake;
    return false;
  }
  channel().open(record, name_copy.data(), node, service, protocol_copy.data(), interface_copy.data());
  if (record[cr::result] != 0) {
    status[cs::status] = record[cr::result];
    status[cs::os_word] = record[cr::os_word];
    return false;
  }
  return true;
}

void run_handshake(const ShakeSide& side, std::int32_t* status, std::string_view name) {
  std::int32_t* record = side.record;
  std::int32_t* block = side.block;
  auto* bytes = reinterpret_cast<std::uint8_t*>(block);
  const auto n = static_cast<std::int32_t>(name.size());
  block[request::length] = side.length_word;
  block[request::code] = hs::code;
  block[hs::lowest] = hs::least_level;
  block[hs::highest] = hs::most_level;
  block[hs::release] = hs::client_release;
  block[hs::swap] = 0;
  block[hs::piece] = side.offered;
  block[hs::client_level] = hs::client_level_value;
  block[hs::text_length] = n;
  // The name follows the header as plain bytes, which is why the reordering below stops at
  // hs::text.
  std::memcpy(block + hs::text, name.data(), name.size());
  handshake_order(block, hs::text);
  const std::int32_t length = hs::header_bytes + n;
  // The channel may take only part of the block at a time, so sending goes on from the count it
  // reports.
  for (std::int32_t offset = 0; offset < length;) {
    channel().send(record, bytes, offset, length - offset);
    if (record[cr::result] != 0) {
      status[cs::status] = record[cr::result];
      status[cs::os_word] = record[cr::os_word];
      return;
    }
    offset += record[cr::count];
  }

  // The reply is read until its length word is complete, however the channel splits it.
  const std::int32_t piece = record[cr::maxrcv];
  std::int32_t received = 0;
  while (received < 8) {
    if (!handshake_receive(record, block, received, std::min(piece, block_bytes - received), status)) return;
  }
  // The length is turned in a copy, because the whole header is reordered once the reply is
  // complete and this word would otherwise be turned twice.
  std::int32_t total = block[request::length];
  handshake_order(&total, 1);
  // A length below what has already arrived is refused as well: a length word of 0 after 8
  // received bytes ends here.
  if (total > block_bytes || received > total) {
    status[cs::status] = code::reply_too_long;
    return;
  }
  while (received < total) {
    if (!handshake_receive(record, block, received, std::min(piece, total - received), status)) return;
  }
  handshake_order(block, hs::text);
  // The reply was read over the request, so after a short one these words could still hold the
  // client's own levels and pass for the engine's.
  if (received < hs::header_bytes) block[hs::lowest] = block[hs::highest] = 0;

  if (block[request::code] != hs::code) {
    status[cs::status] = connect_code::bad_handshake;
    return;
  }
  // The two level ranges must overlap; the level used is then the highest that both sides know.
  if (block[hs::lowest] > hs::most_level || block[hs::highest] < hs::least_level) {
    status[cs::status] = connect_code::incompatible;
    return;
  }
  const std::int32_t level = std::min(block[hs::highest], hs::most_level);
  const std::int32_t engine_status = block[request::status];
  // A redirect is not a failure at this point: its text still has to be checked and kept for
  // follow_redirect.
  if (engine_status != 0 && engine_status != hs::redirect) {
    status[cs::status] = engine_status;
    return;
  }
  *side.swap = block[hs::swap] != 0 ? 1 : 0;
  *side.send_size = std::max(block[hs::piece], side.channel_send_size);

  // The reply text and the client's name must both fit the status record.
  const std::int32_t text = block[hs::text_length];
  // The length comes from the engine, so it is held against the bytes really received before
  // anything is copied. A reply shorter than the header always fails here, because the room left
  // is negative.
  if (text < 0 || text > received - hs::header_bytes || text + n > cs::text_bytes) {
    status[cs::status] = connect_code::bad_handshake;
    return;
  }
  auto* kept = reinterpret_cast<std::uint8_t*>(status + cs::text);
  status[cs::text_length] = text;
  status[cs::client_name_length] = n;
  std::memcpy(kept, block + hs::text, static_cast<std::size_t>(text));
  // A redirect ends before the level is set and before any begin request, since the session will
  // be opened at another target.
  if (engine_status == hs::redirect) {
    status[cs::status] = hs::redirect;
    return;
  }
  std::memcpy(kept + text, name.data(), name.size());
  *side.level = level;
  if (level < first_session_level) side.begin(status);
}

void attempt_loop(std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service,
                  char* protocol, char* interface, const std::function<void()>& shake) {
  // Each attempt starts from the status words the caller passed in, so the redirect code of the
  // previous one does not leak into it.
  const std::int32_t given[2] = {status[cs::status], status[cs::os_word]};
  for (std::int32_t attempt = 1;; ++attempt) {
    status[cs::status] = given[0];
    status[cs::os_word] = given[1];
    shake();
    if (status[cs::status] != handshake::redirect) return;
    // The count is tested before the redirect is followed, so the target named by the last
    // permitted attempt is never tried.
    if (attempt == handshake::most_attempts) {
      status[cs::status] = connect_code::too_many_redirects;
      status[cs::os_word] = -1;
      return;
    }
    if (!follow_redirect(status, name, name_length, node, service, protocol, interface)) {
      status[cs::status] = connect_code::bad_handshake;
      status[cs::os_word] = -1;
      return;
    }
  }
}

}  // namespace tavik::client
