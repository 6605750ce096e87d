// Connection set-up of the per-connection path: one channel per context, no sharing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "client/request/channel_seam.h"
#include "client/request/connect.h"
#include "client/request/context.h"
#include "client/request/engine_stubs.h"
#include "client/request/handshake.h"
#include "client/request/hosts_lookup.h"
#include "client/request/request_block.h"
#include "runtime/platform/identity.h"
#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

namespace ccr = server::comm::channel_record;

// The context after a failed or redirected handshake: channel closed, state closed.
void context_closed(std::int32_t* ctx) {
  // Zeroing the id keeps dsnee5 from closing the same channel a second time.
  std::int32_t* record = ctx + context::channel;
  if (record[ccr::chid] != 0) close_channel(record);
  record[ccr::chid] = 0;
  ctx[context::state] = context_state::closed;
}

}  // namespace
}  // namespace tavik::client

// Makes one attempt like dsrci4_c, but everything it touches is the caller's context and block, so
// no current connection is involved. A changed status after the handshake, redirects included,
// leaves the context closed.
void dsrci5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, const char* name,
              std::int32_t name_length, const char* node, const char* service, const char* protocol,
              const char* interface) {
  using namespace tavik::client;
  namespace cs = connect_status;
  namespace cr = tavik::server::comm::channel_record;
  status[cs::os_word] = -1;
  ctx[context::in_process] = is_single_protocol(protocol) ? 1 : 0;
  std::int32_t* record = ctx + context::channel;
  // Read before the channel is opened, since opening may put its own value there. After a redirect
  // this picks up the size settled by the attempt before.
  const std::int32_t preset = record[cr::maxrcv];
  const std::string_view wanted(name, static_cast<std::size_t>(std::clamp(name_length, 0, name_bytes)));
  if (!open_channel(record, status, wanted, node, service, protocol, interface)) {
    context_closed(ctx);
    return;
  }
  ctx[context::state] = context_state::ready;
  ctx[context::channel_send_size] = record[cr::count];
  // The caller's receive size stands; without one, the channel's, within the block.
  if (preset > 0) record[cr::maxrcv] = preset;
  // A preset of 5000 passes unchanged; zero, a negative value or one beyond the block becomes the
  // block's full size.
  if (record[cr::maxrcv] <= 0 || record[cr::maxrcv] > block_bytes) record[cr::maxrcv] = block_bytes;
  const std::int32_t before = status[cs::status];
  // The length word is the header's 40 bytes whatever the name, whereas dsrci4_c sends a count of
  // words that includes the name.
  const ShakeSide side{.record = record,
                       .block = block,
                       .length_word = handshake::header_bytes,
                       .offered = record[cr::maxrcv],
                       .channel_send_size = ctx[context::channel_send_size],
                       .swap = ctx + context::swap,
                       .send_size = ctx + context::send_size,
                       .level = ctx + context::level,
                       .begin = [&](std::int32_t* begin_record) { dsbeg5(ctx, block, begin_record); }};
  run_handshake(side, status, wanted);
  if (status[cs::status] != before) {
    // A word of -1 means the handshake reported no system error, so a failed channel call supplies
    // its own. It is fetched before closing, which works on the same record.
    if (status[cs::os_word] == -1 && record[cr::result] != 0) status[cs::os_word] = record[cr::os_word];
    context_closed(ctx);
  }
}

void dsrco5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, char* name, std::int32_t* name_length,
            char* node, char* service, char* protocol, char* interface) {
  using namespace tavik::client;
  // Name length and target buffers are read again in each round, so the next attempt goes where
  // the redirect pointed.
  attempt_loop(status, name, name_length, node, service, protocol, interface,
               [&] { dsrci5_c(ctx, block, status, name, *name_length, node, service, protocol, interface); });
}

// Settles the database name, then tries the hosts lines on the context's own channel until one
// connects. The name buffer is rewritten only after success; node and protocol tell of the last
// line tried even if it failed.
void dsneb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, char* name, std::int32_t* name_length,
            char* node, char* service, char* protocol) {
  using namespace tavik::client;
  namespace cs = connect_status;
  namespace cr = tavik::server::comm::channel_record;
  // Set before the checks, so that a refusal for a bad name leaves a closed context too.
  ctx[context::state] = context_state::closed;
  ctx[context::channel + cr::no_wait] = 0;
  if (*name_length < 0 || *name_length > name_bytes) {
    *status = connect_code::name_too_long;
    return;
  }
  if (*name_length == 0) {
    constexpr std::string_view variable = "TAVIK_DATABASE";
    mdrenv_c(name, name_length, variable.data(), static_cast<std::int32_t>(variable.size()));
  }
  dsndd5(status, name, name_length);
  if (*status != 0) return;
  const std::string_view database(name, static_cast<std::size_t>(*name_length));
  // This is 0, as a failed mapping has already returned. Each line starts from it, because an
  // attempt is judged by whether the status changed.
  const std::int32_t given = *status;
  std::array<std::int32_t, cs::words> shake{};
  std::string used_name;
  *status = search_hosts(HostsRules::per_connection, database, [&](const HostsEntry& entry) {
    LineTarget t = line_target(entry, service, protocol);
    shake[cs::status] = given;
    shake[cs::os_word] = -1;
    dsrco5(ctx, block, shake.data(), t.name.data(), &t.name_length, t.node.data(), service, protocol,
           t.interface.data());
    // The target lives only as long as this call, and its node may have been replaced by a
    // redirect, so it is copied out now.
    copy_text(node, target_bytes::node, t.node.data());
    // A local line reports no node and no service.
    if (entry.local) node[0] = '\0';
    used_name = entry.name;
    return shake[cs::status];
  });
  // The database view looks into this same buffer, which is why the used name is written back only
  // when the search is over.
  if (*status == 0) {
    std::memcpy(name, used_name.data(), used_name.size());
    *name_length = static_cast<std::int32_t>(used_name.size());
  }
}

// The end request needs the channel, so it precedes the close, and its error takes precedence over
// the close's result. A second call finds state closed and id 0 and returns 0 without touching the
// channel.
void dsnee5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status) {
  using namespace tavik::client;
  namespace cr = tavik::server::comm::channel_record;
  constexpr std::int32_t first_session_level = 20;
  *status = 0;
  // The level alone is not enough: a context that did not connect may hold level 0, and the state
  // keeps the end request from being sent for it.
  if (ctx[context::level] < first_session_level && ctx[context::state] == context_state::ready) {
    dsend5(ctx, block, status);
  }
  std::int32_t* record = ctx + context::channel;
  if (record[cr::chid] != 0) {
    close_channel(record);
    if (*status == 0) *status = record[cr::result];
  }
  record[cr::chid] = 0;
  ctx[context::state] = context_state::closed;
  ctx[context::level] = 0;
}
