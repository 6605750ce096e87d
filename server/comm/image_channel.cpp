// The in-process channel: the engine library loaded into the client's own process and run
// on the caller's thread and buffer. A write only records the request's length; the read
// that follows runs the engine on that same buffer and returns with the reply in place.
#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "runtime/platform/status.h"
#include "server/comm/comm_kernel.h"

namespace tavik::server::comm {

namespace {

// Binds the four entries in their order: 0, or the error of the first one missing.
std::int32_t image_bind(ProcessContext& p) {
  struct Entry {
    const char* name;
    void** slot;
  };
  const Entry entries[] = {{"dsini4_c", reinterpret_cast<void**>(&p.dsini4)},
                           {"dshnd4_c", reinterpret_cast<void**>(&p.dshnd4)},
                           {"dsgmd4_c", reinterpret_cast<void**>(&p.dsgmd4)},
                           {"dsump4_c", reinterpret_cast<void**>(&p.dsump4)}};
  std::int32_t error = code::no_dsini4;
  for (const Entry& e : entries) {
    *e.slot = dlsym(p.image_handle, e.name);
    if (*e.slot == nullptr) return error;
    --error;
  }
  return 0;
}

// The first exchange, which carries the handshake and starts the engine. It runs once per
// channel: kept apart, its frame and calls stay out of the path of every later request.
[[gnu::noinline, gnu::cold]] void image_first_exchange(ProcessContext& p, ChannelEntry& e, Rqb& rqb) {
  // The length received is what was written.
  rqb.bytes = p.image_reqlen;
  std::int32_t shake[2] = {0, 0};
  p.dshnd4(shake, in_process_channel, reinterpret_cast<std::int32_t*>(rqb.buf), &rqb.bytes,
           reinterpret_cast<const std::uint8_t*>(p.image_dbname),
           static_cast<std::int32_t>(::strnlen(p.image_dbname, image_dbname_bytes)), &shake[1]);
  if (shake[0] != 0) {
    // The refusal travels in the answer; the channel takes no further request.
    p.Mapstate = map_state::loaded;
    return complete_pending(e.read_rqb, rqb, 0, -1);
  }
  std::int32_t start[2] = {0, -1};
  p.dsini4(start, p.image_dbname, p.image_location, shake[1], &p.engine_channel, p.start_mode);
  if (start[0] != 0) return complete_pending(e.read_rqb, rqb, start[0], start[1]);
  p.Mapstate = map_state::first_request;
  complete_pending(e.read_rqb, rqb, 0, -1);
}

}  // namespace

void image_connect(std::int32_t* status, std::int32_t* chid, const char* location, const char* name) {
  ProcessContext& p = pctx();
  if (p.Mapstate >= map_state::opened) return set_status(status, code::too_many_local);
  // The names are kept for the first exchange; longer ones would be cut into another
  // database's name, so they are refused before anything is taken.
  const std::size_t name_length = ::strnlen(name, image_dbname_bytes);
  const std::size_t location_length = ::strnlen(location, image_location_bytes);
  if (name_length >= image_dbname_bytes || location_length >= image_location_bytes) {
    return set_status(status, code::illegal_protocol);
  }
  if (p.Mapstate == map_state::not_loaded) {
    if (p.image_handle == nullptr) p.image_handle = dlopen(engine_library, RTLD_NOW);
    if (p.image_handle == nullptr) return set_status(status, code::cannot_map_library, os_word::library_not_loaded);
    if (const std::int32_t error = image_bind(p); error != 0) {
      return set_status(status, error, os_word::entry_not_found);
    }
    p.Mapstate = map_state::loaded;
  }
  const std::int32_t k = alloc_chid(channel_type::single);
  if (k < 0) return set_status(status, code::no_channel_number);
  p.Mapstate = map_state::opened;
  *chid = k;
  std::memset(p.image_dbname, 0, sizeof p.image_dbname);
  std::memset(p.image_location, 0, sizeof p.image_location);
  std::memcpy(p.image_dbname, name, name_length);
  std::memcpy(p.image_location, location, location_length);
  set_status(status, 0);
}

bool image_open(ChannelEntry& e) {
  return e.type == channel_type::single && std::atomic_ref<std::int32_t>(e.in_use).load() != 0;
}

bool image_running(const ProcessContext& p) { return p.Mapstate >= map_state::first_request; }

void image_take(ProcessContext& p, const std::uint8_t* single, std::int32_t bytes) {
  // A request longer than the channel's send size arrives as consecutive writes from one
  // buffer; together they are the request the engine reads.
  const bool continues = single != nullptr && single == p.image_write_end;
  p.image_reqlen = continues ? p.image_reqlen + bytes : bytes;
  p.image_write_end = single != nullptr ? single + bytes : nullptr;
}

void image_run(ProcessContext& p, std::uint8_t* block, std::int32_t& bytes) {
  const std::int32_t request = p.Mapstate;
  // After the last number the count goes on at 5: it never passes through 0, which the
  // engine would not take for a request.
  const std::int32_t next = request >= map_state::last_request ? map_state::wrapped_request : request + 1;
  // The engine reads no further into the block than the bytes it was given: the request's.
  bytes = p.image_reqlen;
  p.image_write_end = nullptr;
  p.dsgmd4(p.engine_channel, request, reinterpret_cast<std::int32_t*>(block), &bytes);
  p.Mapstate = next;
}

void image_write(ChannelEntry& e, Rqb& rqb) {
  image_take(pctx(), rqb.buf2 == nullptr ? rqb.buf : nullptr, rqb.pdu);
  rqb.bytes = rqb.pdu;
  complete_pending(e.write_rqb, rqb, 0, -1);
}

void image_read(ChannelEntry& e, Rqb& rqb) {
  ProcessContext& p = pctx();
  if (p.Mapstate < map_state::opened)
    return complete_pending(e.read_rqb, rqb, code::channel_closed, os_word::read_not_started);
  if (p.Mapstate == map_state::opened) return image_first_exchange(p, e, rqb);
  image_run(p, rqb.buf, rqb.bytes);
  complete_pending(e.read_rqb, rqb, 0, -1);
}

void image_close(std::int32_t) {
  ProcessContext& p = pctx();
  if (p.Mapstate < map_state::opened) return;
  p.Mapstate = map_state::loaded;
  p.dsump4(p.engine_channel);
}

}  // namespace tavik::server::comm
