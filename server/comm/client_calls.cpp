// The client connection calls over the communication kernel.
#include "server/comm/client_calls.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/platform/critical_section.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/platform/status.h"

namespace tavik::server::comm {

namespace {

namespace cr = channel_record;

constexpr std::int32_t client_setup_section = 1;
constexpr std::int32_t cancel_block_bytes = 8;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The process's client state: the cancel block, the mode and the three tables.
struct ClientContext {
  std::int32_t cancel_block[2] = {};
  std::int32_t mode = connection_mode::undecided;
  bool mode_decided = false;
  std::unique_ptr<ChannelEntry, FreeDeleter> channels;
  std::unique_ptr<ClientSlot, FreeDeleter> slots;
  std::unique_ptr<std::int32_t, FreeDeleter> descriptors;
  std::int32_t limit = 0;
  std::int32_t ready = 0;
  std::int32_t* wake_counter = nullptr;  // stays null: the client counts no wake-ups
};

ClientContext ncctx;

std::optional<std::string_view> client_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

template <typename T>
std::unique_ptr<T, FreeDeleter> client_zeroed(std::size_t count, std::size_t bytes_each) {
  return std::unique_ptr<T, FreeDeleter>(static_cast<T*>(std::calloc(count, bytes_each)));
}

// The kernel's completion routine: the direction's busy flag and the closed-channel mark.
void dsevt0(Rqb* rqb) {
  ClientSlot* slot = client_slot(rqb->aflag);
  if (slot == nullptr) return;
  if (rqb->kind == transfer_kind::read) {
    slot->read_busy = 0;
  } else if (rqb->kind == transfer_kind::write) {
    slot->write_busy = 0;
    if (rqb->status == 0 && slot->cancel_sending != 0 && rqb->bytes < rqb->pdu) return start_write(*rqb);
  }
  if (rqb->status == code::channel_closed) slot->phase = channel_phase::found_closed;
}

// Sets up the tables once per process; 0 or the error, with the OS word in *os.
std::int32_t client_set_up(std::int32_t* os) {
  if (std::atomic_ref<std::int32_t>(ncctx.ready).load() != 0) return 0;
  mdrtsb_c(client_setup_section);
  std::int32_t result = 0;
  if (ncctx.ready == 0) {
    const std::int32_t limit = client_channel_limit(client_env("TAVIK_MAXCLIENTCHAN"));
    const auto n = static_cast<std::size_t>(limit) + 1;
    auto slots = client_zeroed<ClientSlot>(n, sizeof(ClientSlot));
    auto channels = client_zeroed<ChannelEntry>(n, sizeof(ChannelEntry));
    auto descriptors = client_zeroed<std::int32_t>(static_cast<std::size_t>(CKSize0(limit)), 1);
    if (!slots || !channels || !descriptors) {
      result = code::pool_creation;
      *os = errno;
    } else {
      std::int32_t s[2] = {0, -1};
      CKInitProcess0(s, dsevt0, channels.get(), descriptors.get(), limit, &ncctx.wake_counter);
      if (s[0] != 0) {
        result = s[0];
        *os = s[1];
      } else {
        ncctx.slots = std::move(slots);
        ncctx.channels = std::move(channels);
        ncctx.descriptors = std::move(descriptors);
        ncctx.limit = limit;
        mdrsts_c(&ncctx.ready, 1);
      }
    }
  }
  mdrtse_c(client_setup_section);
  return result;
}

void client_fail(std::int32_t* record, std::int32_t code, std::int32_t os = -1) {
  record[cr::result] = code;
  record[cr::os_word] = os;
}

// The outcome of a transfer into the record.
void client_outcome(std::int32_t* record, std::int32_t status, std::int32_t os, std::int32_t count) {
  record[cr::result] = status;
  record[cr::os_word] = os;
  record[cr::count] = count;
}

// Waits for the transfer on the descriptor to complete and puts its outcome into the
// record. The in-process channel completes inside the starting call; a transfer still
// running has no completer in this build.
void dscom0(std::int32_t* record, ClientSlot& slot, Rqb& rqb, bool send) {
  const std::uint8_t& busy = send ? slot.write_busy : slot.read_busy;
  if (busy != 0) {
    if (record[cr::no_wait] == 1) return client_fail(record, code::would_block);
    return client_fail(record, code::unexpected_error);
  }
  if (send && rqb.status == 0 && slot.cancel_sending != 0) {
    if (rqb.bytes == rqb.pdu) {
      rqb.buf = nullptr;
      slot.cancel_sending = 0;
    }
    record[cr::result] = 0;
    record[cr::count] = 0;
    return;
  }
  const std::int32_t status = rqb.status;
  client_outcome(record, status, rqb.oscode, rqb.bytes);
  rqb.buf = nullptr;
  if (status != 0) slot.broken = 1;
}

// The slot of the record's channel, or null after the record got the error.
ClientSlot* client_record_slot(std::int32_t* record) {
  ClientSlot* slot = client_slot(record[cr::chid]);
  if (slot == nullptr) client_fail(record, code::illegal_channel);
  return slot;
}

// The kernel's entry of a channel whose slot was found: the channel table that the client
// handed to the kernel has the slot table's size and index, so the number's check of the
// slot holds for the entry, and the transfer starts past the kernel's own.
ChannelEntry& client_entry(std::int32_t chid) { return ncctx.channels.get()[chid]; }

// The kernel's road of a send and of a receive: the transfer started on the channel's
// entry and waited for. They take the kernel's start of their transfer, and the in-process
// channel's part of it, into their own body where the compiler sees them (one batch of the
// module): past the call of the engine, only the event routine is called through.
[[gnu::noinline, gnu::flatten]] void client_send_started(std::int32_t* record, std::uint8_t* buffer,
                                                         std::int32_t length, std::uint8_t* buffer2,
                                                         std::int32_t length2) {
  ClientSlot* slot = client_record_slot(record);
  if (slot == nullptr) return;
  Rqb& rqb = slot->write_desc;
  if (rqb.buf == nullptr) {
    rqb.buf = buffer;
    rqb.size = length;
    rqb.buf2 = buffer2;
    rqb.size2 = length2;
    rqb.pdu = length + length2;
    rqb.bytes = 0;
    slot->phase = channel_phase::sending;
    slot->write_busy = 1;
    start_write_on(client_entry(record[cr::chid]), rqb);
  }
  dscom0(record, *slot, rqb, true);
}

[[gnu::noinline, gnu::flatten]] void client_receive_started(std::int32_t* record, std::uint8_t* buffer,
                                                            std::int32_t maximum, std::uint8_t* buffer2,
                                                            std::int32_t maximum2) {
  ClientSlot* slot = client_record_slot(record);
  if (slot == nullptr) return;
  Rqb& rqb = slot->read_desc;
  if (rqb.buf == nullptr) {
    rqb.buf = buffer;
    rqb.size = maximum;
    rqb.buf2 = buffer2;
    rqb.size2 = maximum2;
    rqb.bytes = 0;
    slot->phase = channel_phase::receiving;
    slot->read_busy = 1;
    start_read_on(client_entry(record[cr::chid]), rqb);
  }
  dscom0(record, *slot, rqb, false);
}

// The slot of a channel whose descriptor of the direction holds no transfer left over, now in
// the phase of the transfer starting (either road starts it there); null otherwise.
ClientSlot* client_starting(std::int32_t chid, Rqb ClientSlot::*desc, std::uint8_t phase) {
  ClientSlot* slot = client_slot(chid);
  if (slot == nullptr || (slot->*desc).buf != nullptr) return nullptr;
  slot->phase = phase;
  return slot;
}

// A transfer on the in-process channel completes inside its start, on the caller's thread,
// so none of the channel's is ever left pending. Where it can only complete with status 0
// (image_open, image_running), a send and a receive with no transfer of their own left over
// run the exchange's half themselves and put that outcome into the record. The kernel's road
// would leave the same words there and, past the descriptor's fields that only it reads, the
// same slot and entry: the event routine clears the busy flag it set, and the pending mark
// is gone before the start returns. Everything else takes that road.
[[gnu::flatten]] void client_send(std::int32_t* record, std::uint8_t* buffer, std::int32_t length,
                                  std::uint8_t* buffer2, std::int32_t length2) {
  const std::int32_t chid = record[cr::chid];
  if (client_starting(chid, &ClientSlot::write_desc, channel_phase::sending) != nullptr &&
      image_open(client_entry(chid))) {
    const std::int32_t pdu = length + length2;
    image_take(pctx(), buffer2 == nullptr ? buffer : nullptr, pdu);
    return client_outcome(record, 0, -1, pdu);
  }
  client_send_started(record, buffer, length, buffer2, length2);
}

[[gnu::flatten]] void client_receive(std::int32_t* record, std::uint8_t* buffer, std::int32_t maximum,
                                     std::uint8_t* buffer2, std::int32_t maximum2) {
  const std::int32_t chid = record[cr::chid];
  ProcessContext& p = pctx();
  if (client_starting(chid, &ClientSlot::read_desc, channel_phase::receiving) != nullptr &&
      image_open(client_entry(chid)) && image_running(p)) {
    // The engine puts the reply's bytes straight into the record's count.
    client_outcome(record, 0, -1, 0);
    return image_run(p, buffer, record[cr::count]);
  }
  client_receive_started(record, buffer, maximum, buffer2, maximum2);
}

}  // namespace

std::int32_t client_channel_limit(std::optional<std::string_view> value) {
  if (!value) return default_client_channels;
  std::int32_t n = 0;
  const char* end = value->data() + value->size();
  const auto [at, error] = std::from_chars(value->data(), end, n);
  // Out of range, empty or with anything after the digits: not a number.
  if (error != std::errc() || at != end || value->empty()) return default_client_channels;
  return std::clamp(n, 1, most_client_channels);
}

std::int32_t client_first_mode(std::optional<std::string_view> value) {
  if (!value) return connection_mode::server;
  std::string lower(*value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "single" ? connection_mode::single : connection_mode::server;
}

ClientSlot* client_slot(std::int32_t chid) {
  // The limit stays 0 until the tables exist, so the number's check also finds them missing.
  // One unsigned comparison: a number below 1 wraps above every limit.
  if (static_cast<std::uint32_t>(chid) - 1u >= static_cast<std::uint32_t>(ncctx.limit)) return nullptr;
  return ncctx.slots.get() + chid;
}

}  // namespace tavik::server::comm

namespace comm = tavik::server::comm;
namespace ccr = tavik::server::comm::channel_record;

TAVIK_API void dsmod0(std::int32_t* mode) {
  auto& c = comm::ncctx;
  if (!c.mode_decided) {
    c.mode = comm::client_first_mode(comm::client_env("TAVIK_MODE"));
    c.mode_decided = true;
  }
  const std::int32_t previous = c.mode;
  if (*mode != 0) c.mode = *mode;
  *mode = previous;
}

TAVIK_API void dsnco0(std::int32_t* record, char* name, const char* location, const char* service, char* protocol,
                      char* interface) {
  std::int32_t os = -1;
  if (const std::int32_t error = comm::client_set_up(&os); error != 0) return comm::client_fail(record, error, os);
  std::int32_t chid = 0;
  std::int32_t s[2] = {0, -1};
  CKConnect0(s, &chid, name, location, protocol, interface, service);
  record[ccr::result] = s[0];
  record[ccr::os_word] = s[1];
  if (s[0] != 0) return;
  const comm::ChannelEntry& e = comm::pctx().chtab[chid];
  record[ccr::chid] = chid;
  record[ccr::count] = e.maxsnd;
  record[ccr::maxrcv] = e.maxrcv;
  comm::ClientSlot& slot = *comm::client_slot(chid);
  slot = comm::ClientSlot{};
  for (comm::Rqb* rqb : {&slot.read_desc, &slot.write_desc}) {
    rqb->chid = chid;
    rqb->aflag = chid;
    rqb->buf = nullptr;
  }
  slot.phase = comm::channel_phase::receiving;
}

TAVIK_API void dsncs0_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length) {
  comm::client_send(record, buffer + offset, length, nullptr, 0);
}

TAVIK_API void dsncs2_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length,
                        std::uint8_t* buffer2, std::int32_t offset2, std::int32_t length2) {
  comm::client_send(record, buffer + offset, length, buffer2 + offset2, length2);
}

TAVIK_API void dsncr0_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                        std::int32_t) {
  comm::client_receive(record, buffer + offset, maximum, nullptr, 0);
}

TAVIK_API void dsncr2_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                        std::uint8_t* buffer2, std::int32_t offset2, std::int32_t maximum2, std::int32_t) {
  comm::client_receive(record, buffer + offset, maximum, buffer2 + offset2, maximum2);
}

TAVIK_API void dsncq0_c(std::int32_t* record, std::int32_t) {
  comm::ClientSlot* slot = comm::client_record_slot(record);
  if (slot == nullptr) return;
  const std::int32_t type = comm::pctx().chtab[record[ccr::chid]].type;
  if (type == comm::channel_type::free) return comm::client_fail(record, comm::code::channel_not_open);
  // The in-process engine runs on the caller's thread: there is nothing to interrupt.
  if (type == comm::channel_type::single) return comm::client_fail(record, 0);
  comm::client_fail(record, comm::code::unimplemented);
}

TAVIK_API void dsncc0(std::int32_t* record) {
  comm::ClientSlot* slot = comm::client_record_slot(record);
  if (slot == nullptr) return;
  std::int32_t s[2] = {0, -1};
  CKClose0(s, record[ccr::chid]);
  slot->phase = comm::channel_phase::closed_by_caller;
  std::int32_t released[2] = {0, -1};
  CKRelease0(released, record[ccr::chid]);
  const std::int32_t* kept = s[0] != 0 ? s : released;
  record[ccr::result] = kept[0];
  record[ccr::os_word] = kept[1];
}

TAVIK_API std::int32_t dsncd0(const std::int32_t* record) {
  const comm::ClientSlot* slot = comm::client_slot(record[ccr::chid]);
  return slot == nullptr ? 0 : slot->broken;
}
