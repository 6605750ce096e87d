#include "client/request/connect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "client/request/channel_seam.h"
#include "client/request/engine_stubs.h"
#include "client/request/hosts_lookup.h"
#include "client/request/request_block.h"
#include "client/request/transport.h"
#include "runtime/files/seqfile_channel.h"
#include "runtime/platform/identity.h"
#include "runtime/platform/random_words.h"
#include "runtime/platform/word_space.h"
#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

namespace cr = server::comm::channel_record;
namespace cs = connect_status;
namespace hs = handshake;

constexpr std::int32_t connect_receive_size = 300000;
constexpr std::int32_t first_session_level = 20;

// Words 0 to 9 of the handshake travel big-endian whatever the connection's swap flag.
void handshake_order(std::int32_t* words, std::int32_t n) {
  if constexpr (std::endian::native == std::endian::little) mdrswb_c(words, n);
}

std::int32_t area_allocate(std::int32_t words) {
  std::int32_t index = 0;
  if (connection_area() != nullptr) lrspc2_c(connection_area(), &index, 4 * words);
  return index;
}

void area_free(std::int32_t index) {
  if (index != 0) lrspc2_c(connection_area(), &index, 0);
}

std::string_view record_name(const std::int32_t* record, std::int32_t length_at, std::int32_t name_at) {
  return {reinterpret_cast<const char*>(record + name_at),
          static_cast<std::size_t>(std::clamp(record[length_at], 0, name_bytes))};
}

void store_name(std::int32_t* record, std::int32_t length_at, std::int32_t name_at, std::string_view name) {
  record[length_at] = static_cast<std::int32_t>(name.size());
  std::memcpy(record + name_at, name.data(), name.size());
}

// Copies a NUL-terminated text into a buffer of `size` bytes; false when it does not fit.
bool copy_text(char* to, std::int32_t size, std::string_view text) {
  if (static_cast<std::int32_t>(text.size()) >= size) return false;
  std::memcpy(to, text.data(), text.size());
  to[text.size()] = '\0';
  return true;
}

bool is_local_protocol(std::string_view protocol) {
  std::string lower(protocol);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.starts_with("single") || lower == "local";
}

void close_channel(std::int32_t* channel_record) {
  channel().close(channel_record);
  channel_record[cr::chid] = 0;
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
  received += record[cr::count];
  return true;
}

// The handshake on the open channel; its outcome in `status`.
void run_handshake(std::int32_t* connection, std::int32_t* status, std::string_view name) {
  std::int32_t* record = connection + net_record::channel;
  std::int32_t* block = request_area();
  auto* bytes = reinterpret_cast<std::uint8_t*>(block);
  const auto n = static_cast<std::int32_t>(name.size());
  block[request::length] = n == 0 ? hs::text + 1 : hs::text + (n + 3) / 4;
  block[request::code] = hs::code;
  block[hs::lowest] = hs::least_level;
  block[hs::highest] = hs::most_level;
  block[hs::release] = hs::client_release;
  block[hs::swap] = 0;
  block[hs::piece] = connect_receive_size;
  block[hs::client_level] = hs::client_level_value;
  block[hs::text_length] = n;
  std::memcpy(block + hs::text, name.data(), name.size());
  handshake_order(block, hs::text);
  const std::int32_t length = hs::header_bytes + n;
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
  std::int32_t total = block[request::length];
  handshake_order(&total, 1);
  if (total > block_bytes || received > total) {
    status[cs::status] = code::reply_too_long;
    return;
  }
  while (received < total) {
    if (!handshake_receive(record, block, received, std::min(piece, total - received), status)) return;
  }
  handshake_order(block, hs::text);
  if (received < hs::header_bytes) block[hs::lowest] = block[hs::highest] = 0;

  if (block[request::code] != hs::code) {
    status[cs::status] = connect_code::bad_handshake;
    return;
  }
  if (block[hs::lowest] > hs::most_level || block[hs::highest] < hs::least_level) {
    status[cs::status] = connect_code::incompatible;
    return;
  }
  const std::int32_t level = std::min(block[hs::highest], hs::most_level);
  const std::int32_t engine_status = block[request::status];
  if (engine_status != 0 && engine_status != hs::redirect) {
    status[cs::status] = engine_status;
    return;
  }
  const std::int32_t swap = block[hs::swap] != 0 ? 1 : 0;
  connection[net_record::swap] = swap;
  process_buffer()[com5::swap] = swap;
  connection[net_record::send_size] = std::max(block[hs::piece], connection[net_record::channel_send_size]);

  // The reply text and the client's name must both fit the status record.
  const std::int32_t text = block[hs::text_length];
  if (text < 0 || text > received - hs::header_bytes || text + n > cs::text_bytes) {
    status[cs::status] = connect_code::bad_handshake;
    return;
  }
  auto* kept = reinterpret_cast<std::uint8_t*>(status + cs::text);
  status[cs::text_length] = text;
  status[cs::client_name_length] = n;
  std::memcpy(kept, block + hs::text, static_cast<std::size_t>(text));
  if (engine_status == hs::redirect) {
    status[cs::status] = hs::redirect;
    return;
  }
  std::memcpy(kept + text, name.data(), name.size());
  connection[net_record::level] = level;
  if (level < first_session_level) dsbeg4(status);
}

// Takes the redirect text of the handshake's status record into the target's buffers;
// false when a field does not fit or would turn the target into a local one.
bool follow_redirect(const std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service,
                     char* protocol, char* interface) {
  const std::string_view text(reinterpret_cast<const char*>(status + cs::text),
                              static_cast<std::size_t>(std::clamp(status[cs::text_length], 0, cs::text_bytes)));
  std::array<std::string_view, 5> fields{};
  std::size_t at = 0;
  for (auto& field : fields) {
    if (at >= text.size()) break;
    const std::size_t end = std::min(text.find('\0', at), text.size());
    field = text.substr(at, end - at);
    at = end + 1;
  }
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
  for (std::size_t k = 0; k < std::size(targets); ++k) {
    if (!fields[k + 1].empty()) copy_text(targets[k].first, targets[k].second, fields[k + 1]);
  }
  return true;
}

// The connection record whose name chain holds a name record passing `found`, with that
// record's index; {0, 0} when none does.
template <typename Found>
std::pair<std::int32_t, std::int32_t> find_name(Found found) {
  for (std::int32_t c = process_buffer()[com5::list_head]; c != 0; c = area_record(c)[net_record::link]) {
    for (std::int32_t r = area_record(c)[net_record::names]; r != 0; r = area_record(r)[name_record::link]) {
      if (found(r)) return {c, r};
    }
  }
  return {0, 0};
}

void make_current(std::int32_t connection, std::int32_t name) {
  auto b = process_buffer();
  b[com5::current] = connection;
  b[com5::current_name] = name;
  b[com5::kind] = connection == 0 ? 0 : area_record(connection)[net_record::kind];
  b[com5::swap] = connection == 0 ? 0 : area_record(connection)[net_record::swap];
}

void refuse_connect(std::int32_t* status, std::int32_t code) {
  status[cs::status] = code;
  status[cs::os_word] = -1;
  status[cs::name_record] = 0;
  status[cs::level] = 0;
  status[cs::node_length] = 0;
}

bool connect_first_call = true;

}  // namespace
}  // namespace tavik::client

void dsrci4_c(std::int32_t* status, const char* name, std::int32_t name_length, const char* node,
              const char* service, const char* protocol, const char* interface) {
  using namespace tavik::client;
  std::int32_t* connection = current_connection();
  status[cs::os_word] = -1;
  if (connection == nullptr) {
    status[cs::status] = code::not_connected;
    return;
  }
  connection[net_record::kind] = 0;
  process_buffer()[com5::kind] = 0;
  std::int32_t* record = connection + net_record::channel;
  std::fill_n(record, cr::words, 0);
  record[cr::maxrcv] = connect_receive_size;

  const std::string_view wanted(name, static_cast<std::size_t>(std::clamp(name_length, 0, name_bytes)));
  // The channel upper-cases name, protocol and interface in place: it gets copies.
  std::array<char, name_bytes + 1> name_copy{};
  std::memcpy(name_copy.data(), wanted.data(), wanted.size());
  std::array<char, target_bytes::protocol> protocol_copy{};
  std::array<char, target_bytes::interface> interface_copy{};
  if (!copy_text(protocol_copy.data(), target_bytes::protocol, protocol) ||
      !copy_text(interface_copy.data(), target_bytes::interface, interface)) {
    status[cs::status] = connect_code::bad_handshake;
    return;
  }
  channel().open(record, name_copy.data(), node, service, protocol_copy.data(), interface_copy.data());
  if (record[cr::result] != 0) {
    status[cs::status] = record[cr::result];
    status[cs::os_word] = record[cr::os_word];
    record[cr::chid] = 0;
    return;
  }
  connection[net_record::channel_send_size] = record[cr::count];
  if (record[cr::maxrcv] <= 0 || record[cr::maxrcv] > connect_receive_size) record[cr::maxrcv] = connect_receive_size;

  const std::int32_t before = status[cs::status];
  run_handshake(connection, status, wanted);
  if (status[cs::status] != before) close_channel(record);
}

void dsrco4(std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service, char* protocol,
            char* interface) {
  using namespace tavik::client;
  const std::int32_t given[2] = {status[cs::status], status[cs::os_word]};
  for (std::int32_t attempt = 1;; ++attempt) {
    status[cs::status] = given[0];
    status[cs::os_word] = given[1];
    dsrci4_c(status, name, *name_length, node, service, protocol, interface);
    if (status[cs::status] != handshake::redirect) return;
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

void dsneb4(std::int32_t* status, char* name, std::int32_t* name_length, char* connection,
            std::int32_t* connection_length, char* service, char* protocol) {
  using namespace tavik::client;
  auto b = process_buffer();
  if (std::exchange(connect_first_call, false)) std::fill_n(b.begin(), com5::block, 0);
  if (*name_length < 0 || *name_length > name_bytes) return refuse_connect(status, connect_code::name_too_long);
  if (*connection_length < 0 || *connection_length > name_bytes) {
    return refuse_connect(status, connect_code::connection_name_too_long);
  }
  if (*connection_length == 0) {
    std::memcpy(connection, name, static_cast<std::size_t>(*name_length));
    *connection_length = *name_length;
  }
  if (*name_length == 0) {
    constexpr std::string_view variable = "TAVIK_DATABASE";
    mdrenv_c(name, name_length, variable.data(), static_cast<std::int32_t>(variable.size()));
  }
  dsndd5(status, name, name_length);
  if (status[cs::status] != 0) return refuse_connect(status, status[cs::status]);

  const std::string_view database(name, static_cast<std::size_t>(*name_length));
  const std::string_view connection_name(connection, static_cast<std::size_t>(*connection_length));
  std::int32_t same_database = 0;
  for (std::int32_t c = b[com5::list_head]; c != 0; c = area_record(c)[net_record::link]) {
    if (record_name(area_record(c), net_record::name_length, net_record::name) == database) same_database = c;
  }
  if (find_name([&](std::int32_t r) {
        return record_name(area_record(r), name_record::length, name_record::name) == connection_name;
      }).second != 0) {
    return refuse_connect(status, connect_code::already_connected);
  }

  const std::int32_t saved[4] = {b[com5::current], b[com5::current_name], b[com5::kind], b[com5::swap]};
  const auto restore = [&] {
    b[com5::current] = saved[0];
    b[com5::current_name] = saved[1];
    b[com5::kind] = saved[2];
    b[com5::swap] = saved[3];
  };
  const std::int32_t name_index = area_allocate(name_record::words);
  if (name_index == 0) return refuse_connect(status, connect_code::area_exhausted);
  store_name(area_record(name_index), name_record::length, name_record::name, connection_name);

  if (same_database != 0) {
    std::int32_t* joined = area_record(same_database);
    area_record(name_index)[name_record::link] = joined[net_record::names];
    joined[net_record::names] = name_index;
    make_current(same_database, name_index);
    status[cs::status] = 0;
    status[cs::os_word] = -1;
    status[cs::name_record] = name_index;
    status[cs::level] = joined[net_record::level];
    status[cs::node_length] = 0;
    return;
  }

  const std::int32_t net_index = area_allocate(net_record::words);
  if (net_index == 0) {
    area_free(name_index);
    restore();
    return refuse_connect(status, connect_code::area_exhausted);
  }
  make_current(net_index, name_index);

  const std::int32_t given[2] = {status[cs::status], status[cs::os_word]};
  std::array<std::int32_t, cs::words> shake{};
  std::string used_name;
  std::string node_used;
  std::int32_t mode = 0;
  channel().mode(&mode);
  const std::int32_t found = search_hosts(HostsRules::process_wide, database, [&](const HostsEntry& entry) {
    std::array<char, name_bytes> target{};
    std::int32_t target_length = static_cast<std::int32_t>(entry.target.size());
    std::memcpy(target.data(), entry.target.data(), entry.target.size());
    std::array<char, target_bytes::node> node{};
    std::array<char, target_bytes::interface> interface{};
    copy_text(node.data(), target_bytes::node, entry.location);
    if (entry.local) {
      copy_text(service, target_bytes::service, "");
      copy_text(protocol, target_bytes::protocol,
                mode == tavik::server::comm::connection_mode::single ? "single" : "local");
    } else {
      copy_text(service, target_bytes::service, entry.service);
      copy_text(protocol, target_bytes::protocol, entry.protocol);
      copy_text(interface.data(), target_bytes::interface, entry.interface);
    }
    shake[cs::status] = given[0];
    shake[cs::os_word] = given[1];
    dsrco4(shake.data(), target.data(), &target_length, node.data(), service, protocol, interface.data());
    used_name = entry.name;
    node_used = node.data();
    return shake[cs::status];
  });

  std::int32_t* fresh = area_record(net_index);
  status[cs::status] = found;
  status[cs::os_word] = found == shake[cs::status] ? shake[cs::os_word] : -1;
  status[cs::node_length] = static_cast<std::int32_t>(node_used.size());
  std::memcpy(status + cs::node, node_used.data(), node_used.size());
  if (found != 0) {
    area_free(net_index);
    area_free(name_index);
    restore();
    status[cs::name_record] = 0;
    status[cs::level] = 0;
    return;
  }
  fresh[net_record::link] = b[com5::list_head];
  b[com5::list_head] = net_index;
  fresh[net_record::names] = name_index;
  store_name(fresh, net_record::name_length, net_record::name, used_name);
  // A name the DEFAULT line supplied goes back to the caller.
  std::memcpy(name, used_name.data(), used_name.size());
  *name_length = static_cast<std::int32_t>(used_name.size());
  make_current(net_index, name_index);
  status[cs::name_record] = name_index;
  status[cs::level] = fresh[net_record::level];
}

void dsnes4(std::int32_t* status, char* name, std::int32_t* name_length) {
  using namespace tavik::client;
  const std::string_view wanted(name, static_cast<std::size_t>(std::clamp(*name_length, 0, name_bytes)));
  const auto [c, r] = find_name(
      [&](std::int32_t r) { return record_name(area_record(r), name_record::length, name_record::name) == wanted; });
  if (r == 0) {
    status[0] = connect_code::unknown_name;
    return;
  }
  make_current(c, r);
  const std::string_view database = record_name(area_record(c), net_record::name_length, net_record::name);
  std::memcpy(name, database.data(), database.size());
  *name_length = static_cast<std::int32_t>(database.size());
  status[0] = 0;
  status[1] = r;
}

void dsnec4(std::int32_t* status) {
  using namespace tavik::client;
  const std::int32_t wanted = status[1];
  const auto [c, r] = find_name([&](std::int32_t r) { return r == wanted; });
  if (r == 0) {
    status[0] = connect_code::unknown_name;
    return;
  }
  make_current(c, r);
  status[0] = 0;
}

void dsnee4(std::int32_t* status) {
  using namespace tavik::client;
  auto b = process_buffer();
  const std::int32_t c = b[com5::current];
  if (c == 0) {
    status[0] = 0;
    return;
  }
  std::int32_t* connection = area_record(c);
  // Unlinks `index` from the chain that starts at `head`; false when it is not there.
  const auto unlink = [](std::int32_t& head, std::int32_t index, std::int32_t link_at) {
    for (std::int32_t* at = &head; *at != 0; at = &area_record(*at)[link_at]) {
      if (*at == index) {
        *at = area_record(index)[link_at];
        return true;
      }
    }
    return false;
  };
  const std::int32_t name = b[com5::current_name];
  make_current(0, 0);
  if (!unlink(connection[net_record::names], name, name_record::link)) {
    status[0] = connect_code::corrupt;
    return;
  }
  area_free(name);
  if (connection[net_record::names] != 0) {
    status[0] = 0;
    return;
  }
  std::int32_t* record = connection + net_record::channel;
  if (record[cr::chid] != 0) {
    close_channel(record);
    if (status[0] == 0 && record[cr::result] != 0) {
      status[0] = record[cr::result];
      status[1] = record[cr::os_word];
    }
  }
  if (!unlink(b[com5::list_head], c, net_record::link)) {
    status[0] = connect_code::corrupt;
    return;
  }
  area_free(c);
}
