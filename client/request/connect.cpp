/*
 * Connects to databases for the whole process, sharing one channel among several connection names.
 * Connections and names are records in an area, addressed by index with 0 as the end mark; the
 * process buffer heads the chain of connections, and each connection heads a chain of its names.
 * dsneb4 joins an open connection or tries the hosts lines through dsrco4, which repeats dsrci4_c
 * while the peer redirects. An attempt works on the current connection, so the new record is made
 * current first and the former one is put back on failure. dsnes4 and dsnec4 switch between names;
 * dsnee4 drops the current one.
 */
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
#include "client/request/handshake.h"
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

// Bytes offered to the engine in the handshake; also the upper limit and the fallback for the
// channel's own receive size.
constexpr std::int32_t connect_receive_size = 300000;

// Takes a size in words and asks for it in bytes. The index stays 0 when there is no area, so
// callers treat 0 as exhausted.
std::int32_t area_allocate(std::int32_t words) {
  std::int32_t index = 0;
  if (connection_area() != nullptr) lrspc2_c(connection_area(), &index, 4 * words);
  return index;
}

// Index 0 stands for no record; passing it on with size 0 would not name anything to free.
void area_free(std::int32_t index) {
  if (index != 0) lrspc2_c(connection_area(), &index, 0);
}

// The view points into the record, so it must not outlive it. The clamp keeps a damaged length
// from reaching past the name field.
std::string_view record_name(const std::int32_t* record, std::int32_t length_at, std::int32_t name_at) {
  return {reinterpret_cast<const char*>(record + name_at),
          static_cast<std::size_t>(std::clamp(record[length_at], 0, name_bytes))};
}

// Copies without a bound or a terminator: the caller must bring a name that fits the field.
void store_name(std::int32_t* record, std::int32_t length_at, std::int32_t name_at, std::string_view name) {
  record[length_at] = static_cast<std::int32_t>(name.size());
  std::memcpy(record + name_at, name.data(), name.size());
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

// Kind and swap in the process buffer are copies of the connection's fields, so the four words
// have to change together. With connection 0 there is no record to read and both copies become 0.
void make_current(std::int32_t connection, std::int32_t name) {
  auto b = process_buffer();
  b[com5::current] = connection;
  b[com5::current_name] = name;
  b[com5::kind] = connection == 0 ? 0 : area_record(connection)[net_record::kind];
  b[com5::swap] = connection == 0 ? 0 : area_record(connection)[net_record::swap];
}

// Fills each word a caller may look at after a refusal; node length 0 tells it that no node text
// follows.
void refuse_connect(std::int32_t* status, std::int32_t code) {
  status[cs::status] = code;
  status[cs::os_word] = -1;
  status[cs::name_record] = 0;
  status[cs::level] = 0;
  status[cs::node_length] = 0;
}

// Cleared by the first dsneb4 call, even one that is then refused. That call zeroes the process
// buffer up to its block before the list head is read.
bool connect_first_call = true;

}  // namespace
}  // namespace tavik::client

// Runs one attempt on the current connection's record, which dsneb4 has set up but not yet linked
// into the list. Failure and redirect both show as a changed status, and then the channel is
// closed again before the return.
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
  // A redirect runs this again on the same record, so what the last channel left there is wiped
  // before the receive size is set.
  std::fill_n(record, cr::words, 0);
  record[cr::maxrcv] = connect_receive_size;

  const std::string_view wanted(name, static_cast<std::size_t>(std::clamp(name_length, 0, name_bytes)));
  // The channel id is zeroed on failure because dsnee4 takes a nonzero id for an open channel.
  if (!open_channel(record, status, wanted, node, service, protocol, interface)) {
    record[cr::chid] = 0;
    return;
  }
  connection[net_record::channel_send_size] = record[cr::count];
  if (record[cr::maxrcv] <= 0 || record[cr::maxrcv] > connect_receive_size) record[cr::maxrcv] = connect_receive_size;

  // The handshake is judged by change, not by zero: a status other than this one afterwards means
  // the channel is of no use.
  const std::int32_t before = status[cs::status];
  const auto n = static_cast<std::int32_t>(wanted.size());
  // The length word counts the header's words plus the name's, rounded up: for "sales" n is 5, (5
  // + 3) / 4 is 2, and 10 + 2 gives 12. An empty name still counts one word.
  const ShakeSide side{.record = record,
                       .block = request_area(),
                       .length_word = n == 0 ? handshake::text + 1 : handshake::text + (n + 3) / 4,
                       .offered = connect_receive_size,
                       .channel_send_size = connection[net_record::channel_send_size],
                       .swap = connection + net_record::swap,
                       .send_size = connection + net_record::send_size,
                       .level = connection + net_record::level,
                       .begin = [&](std::int32_t* record_of_begin) {
                         // The handshake stores swap in the connection record, and the buffer's
                         // copy dates from make_current, so it is refreshed before the begin
                         // request goes out.
                         process_buffer()[com5::swap] = connection[net_record::swap];
                         dsbeg4(record_of_begin);
                       }};
  run_handshake(side, status, wanted);
  if (status[cs::status] != before) close_channel(record);
}

void dsrco4(std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service, char* protocol,
            char* interface) {
  using namespace tavik::client;
  // The lambda reads the name length anew on each attempt, so a name rewritten by a redirect is
  // sent with its new length.
  attempt_loop(status, name, name_length, node, service, protocol, interface,
               [&] { dsrci4_c(status, name, *name_length, node, service, protocol, interface); });
}

// Works in stages: check the lengths, settle both names, look for an open connection, then
// allocate and connect. Nothing is linked into a chain until it has succeeded, so each failure
// only has to free its records and restore the current words.
void dsneb4(std::int32_t* status, char* name, std::int32_t* name_length, char* connection,
            std::int32_t* connection_length, char* service, char* protocol) {
  using namespace tavik::client;
  auto b = process_buffer();
  if (std::exchange(connect_first_call, false)) std::fill_n(b.begin(), com5::block, 0);
  if (*name_length < 0 || *name_length > name_bytes) return refuse_connect(status, connect_code::name_too_long);
  if (*connection_length < 0 || *connection_length > name_bytes) {
    return refuse_connect(status, connect_code::connection_name_too_long);
  }
  // The default is taken before the database name is replaced or mapped: if the caller gives
  // "sales_dsn" and the data-source file turns it into "sales", the connection is still known as
  // "sales_dsn".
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
  // The scan does not stop at a match. Since new connections go to the head of the list, the
  // oldest of several with this name is the one joined.
  std::int32_t same_database = 0;
  for (std::int32_t c = b[com5::list_head]; c != 0; c = area_record(c)[net_record::link]) {
    if (record_name(area_record(c), net_record::name_length, net_record::name) == database) same_database = c;
  }
  // A connection name must be unique across all databases, as dsnes4 looks it up by name alone.
  // Refusing here, before anything is saved or allocated, leaves the current connection as it was.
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

  // Joining opens no channel: the new name goes to the head of the shared connection's chain, the
  // level comes from its earlier handshake, and no node is reported.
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
  // dsrci4_c finds its record through the current connection, so this has to come before the
  // search.
  make_current(net_index, name_index);

  const std::int32_t given[2] = {status[cs::status], status[cs::os_word]};
  std::array<std::int32_t, cs::words> shake{};
  std::string used_name;
  std::string node_used;
  // Called for each line the search tries. Every line starts from the same status words, so a
  // failed line does not colour the next, and the node is read afterwards because a redirect may
  // have changed it.
  const std::int32_t found = search_hosts(HostsRules::process_wide, database, [&](const HostsEntry& entry) {
    LineTarget t = line_target(entry, service, protocol);
    shake[cs::status] = given[0];
    shake[cs::os_word] = given[1];
    dsrco4(shake.data(), t.name.data(), &t.name_length, t.node.data(), service, protocol, t.interface.data());
    used_name = entry.name;
    node_used = t.node.data();
    return shake[cs::status];
  });

  std::int32_t* fresh = area_record(net_index);
  status[cs::status] = found;
  // The system's word belongs to the last attempt and is passed on only if the search returned
  // that attempt's status. When no line matched, the search has its own code and the word is -1.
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
  // Repeated because the first call copied kind and swap before the handshake had filled them in.
  make_current(net_index, name_index);
  status[cs::name_record] = name_index;
  status[cs::level] = fresh[net_record::level];
}

// The buffer is both input and output: the search by connection name must be over before the
// database name is copied over it. An unknown name leaves buffer and current connection unchanged.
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
  // The caller's index is compared with the chains and not followed, so 0 or an index that no
  // chain holds ends as unknown.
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
    // Walks the address of each link rather than the records, so the head and a middle record are
    // unlinked by the same assignment.
    for (std::int32_t* at = &head; *at != 0; at = &area_record(*at)[link_at]) {
      if (*at == index) {
        *at = area_record(index)[link_at];
        return true;
      }
    }
    return false;
  };
  const std::int32_t name = b[com5::current_name];
  // Done once both indexes have been read and before anything can fail, so nothing stays current
  // on any path below, even if other names still use the connection.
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
    // The close's result fills only a status that is still 0; an error already there is kept.
    if (status[0] == 0 && record[cr::result] != 0) {
      status[0] = record[cr::result];
      status[1] = record[cr::os_word];
    }
  }
  if (!unlink(b[com5::list_head], c, net_record::link)) {
    status[0] = connect_code::corrupt;
    return;
  }
  // Comes last because the channel record lies inside the connection's record.
  area_free(c);
}
