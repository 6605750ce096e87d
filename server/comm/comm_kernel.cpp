// The communication kernel's process context, channel table and the checks common to every
// channel type.
#include "server/comm/comm_kernel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/platform/identity.h"
#include "runtime/platform/status.h"

namespace tavik::server::comm {

namespace {

constexpr std::int32_t protocol_limit = 10;
constexpr std::int32_t upper_name_limit = 64;
constexpr std::int32_t descriptor_table_bytes = 20000;
constexpr std::int32_t client_user_limit = 128;

// One context for the process. CKInitProcess0 fills it; the channel table it points to belongs to
// the caller.
ProcessContext context;

// Numbers run from 1 to maxcht inclusive, so the table needs maxcht + 1 entries. Entry 0 is never
// a channel, which leaves 0 free to mean none.
bool kernel_valid_chid(std::int32_t chid) { return chid >= 1 && chid <= context.maxcht && context.chtab != nullptr; }

// Stops at the NUL or after `limit` characters, whichever comes first. The cast matters: toupper
// is undefined for a negative char other than EOF.
void kernel_upper(char* text, std::size_t limit) {
  for (std::size_t k = 0; k < limit && text[k] != '\0'; ++k) {
    text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  }
}

// Copies a NUL-ended field into the caller's buffer, cut to the length the caller allows;
// the length becomes the bytes copied.
void kernel_copy_out(const char* field, std::size_t field_bytes, char* buffer, std::int32_t offset,
                     std::int32_t* length, bool upper) {
  const std::size_t have = ::strnlen(field, field_bytes);
  // A length of 0 or less allows nothing. A field "abc" with a length of 2 gives two bytes and a
  // length of 2; no NUL is added, so the caller must go by the length.
  const std::size_t n = std::min<std::size_t>(have, *length > 0 ? static_cast<std::size_t>(*length) : 0);
  for (std::size_t k = 0; k < n; ++k) {
    const char c = field[k];
    buffer[offset + static_cast<std::ptrdiff_t>(k)] =
        upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
  }
  *length = static_cast<std::int32_t>(n);
}

}  // namespace

ProcessContext& pctx() { return context; }

// Searches the table as a ring from the last number given out, trying each entry once. With maxcht
// 3 and last_chid 2 the order is 2, 3, 1. Returns -1 when there is no table or no entry could be
// claimed.
std::int32_t alloc_chid(std::int32_t type) {
  ProcessContext& p = context;
  if (p.maxcht < 1 || p.chtab == nullptr) return -1;
  std::int32_t chid = std::clamp(p.last_chid, 1, p.maxcht);
  for (std::int32_t tried = 0; tried < p.maxcht; ++tried) {
    ChannelEntry& e = p.chtab[chid];
    // The exchange is the claim: of two threads that both see the entry free, one gets the 0 and
    // the other moves on. An entry is claimable again once CKClose0 has cleared in_use and
    // CKRelease0 has set the type back to free.
    if (e.type == channel_type::free && std::atomic_ref<std::int32_t>(e.in_use).exchange(1) == 0) {
      e.type = type;
      e.maxsnd = 0;
      e.maxrcv = 0;
      e.bcs_data = nullptr;
      e.queue = 0;
      e.read_rqb = nullptr;
      e.write_rqb = nullptr;
      std::memset(e.node, 0, sizeof e.node);
      std::memset(e.user, 0, sizeof e.user);
      e.fd = -1;
      p.last_chid = chid;
      ++p.chid_allocs;
      return chid;
    }
    // Wraps to 1, since entry 0 is not a channel.
    chid = chid == p.maxcht ? 1 : chid + 1;
  }
  ++p.chid_failures;
  return -1;
}

// Checks the number alone; the entry returned may be free or closed.
ChannelEntry* channel_entry(std::int32_t chid) {
  return kernel_valid_chid(chid) ? &context.chtab[chid] : nullptr;
}

// The outcome is stored and the pending mark removed before the event routine runs, because the
// routine reads the status and may start the next transfer on the same direction, as the client's
// does for writes. A mark that belongs to another descriptor is left alone.
void complete_on(ChannelEntry* e, Rqb& rqb, std::int32_t status, std::int32_t oscode) {
  rqb.status = status;
  rqb.oscode = oscode;
  if (e != nullptr) {
    if (rqb.kind == transfer_kind::read && e->read_rqb == &rqb) e->read_rqb = nullptr;
    if (rqb.kind == transfer_kind::write && e->write_rqb == &rqb) e->write_rqb = nullptr;
  }
  if (context.event_routine != nullptr) context.event_routine(&rqb);
}

// For a caller that knows `pending` is this descriptor's own mark, so it is cleared without the
// comparison that complete_on makes.
void complete_pending(Rqb*& pending, Rqb& rqb, std::int32_t status, std::int32_t oscode) {
  rqb.status = status;
  rqb.oscode = oscode;
  pending = nullptr;
  if (context.event_routine != nullptr) context.event_routine(&rqb);
}

// The descriptor's number may lie outside the table; complete_on then gets a null entry and has no
// mark to clear.
void complete_transfer(Rqb& rqb, std::int32_t status, std::int32_t oscode) {
  complete_on(channel_entry(rqb.chid), rqb, status, oscode);
}

namespace {

// The common start of a read or a write on the entry of its number, once the number was
// found in the table: true when the transfer may go on; otherwise the transfer was
// completed with the error.
bool kernel_start_on(ChannelEntry& e, Rqb& rqb, std::int32_t kind) {
  const std::int32_t type = e.type;
  // The full barrier orders a transfer against the other threads of a channel (the
  // communication thread of the channels between processes). The in-process channel runs
  // the engine on the caller's thread and nothing else uses its entry: its transfers,
  // one per request and reply, start without one.
  if (type != channel_type::single) std::atomic_thread_fence(std::memory_order_seq_cst);
  rqb.kind = kind;
  const bool read = kind == transfer_kind::read;
  // Between CKClose0 and CKRelease0 the entry still has its type but in_use is 0, so a transfer
  // started then completes with channel_closed.
  if (std::atomic_ref<std::int32_t>(e.in_use).load() == 0) {
    complete_on(&e, rqb, code::channel_closed, read ? os_word::read_bad_channel : os_word::write_bad_channel);
    return false;
  }
  Rqb*& pending = read ? e.read_rqb : e.write_rqb;
  if (pending != nullptr) {
    // The running transfer stays the pending one: this descriptor alone completes.
    rqb.status = read ? code::multiple_reads : code::multiple_writes;
    rqb.oscode = read ? os_word::read_bad_channel : os_word::write_bad_channel;
    if (context.event_routine != nullptr) context.event_routine(&rqb);
    return false;
  }
  // Both are set before the transfer is handed on, since it may complete inside its start: set
  // afterwards, they would overwrite the outcome and leave a finished descriptor pending.
  // `pending` is a reference, so this marks the entry itself.
  rqb.status = read ? read_running : write_running;
  pending = &rqb;
  return true;
}

// A transfer on a number outside the table.
void kernel_refuse_number(Rqb& rqb, std::int32_t kind) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  rqb.kind = kind;
  complete_on(nullptr, rqb, code::illegal_channel,
              kind == transfer_kind::read ? os_word::read_bad_channel : os_word::write_bad_channel);
}

}  // namespace

// The caller has already found the entry by its number. When the start is refused, the descriptor
// has been completed and the event routine told, so there is nothing left to do here.
void start_read_on(ChannelEntry& e, Rqb& rqb) {
  if (!kernel_start_on(e, rqb, transfer_kind::read)) return;
  if (e.type == channel_type::single) return image_read(e, rqb);
  // kernel_start_on has just made this descriptor the pending one, so the mark can be cleared
  // directly.
  complete_pending(e.read_rqb, rqb, code::illegal_channel, os_word::read_not_started);
}

void start_write_on(ChannelEntry& e, Rqb& rqb) {
  if (!kernel_start_on(e, rqb, transfer_kind::write)) return;
  if (e.type == channel_type::single) return image_write(e, rqb);
  complete_pending(e.write_rqb, rqb, code::illegal_channel, os_word::write_bad_type);
}

// For callers that hold only the descriptor. A bad number is reported through the descriptor and
// the event routine, like every other outcome, and not by a return value.
void start_read(Rqb& rqb) {
  ChannelEntry* e = channel_entry(rqb.chid);
  if (e == nullptr) return kernel_refuse_number(rqb, transfer_kind::read);
  start_read_on(*e, rqb);
}

// The client's event routine also comes through here, to continue a write from inside the
// completion of the one before.
void start_write(Rqb& rqb) {
  ChannelEntry* e = channel_entry(rqb.chid);
  if (e == nullptr) return kernel_refuse_number(rqb, transfer_kind::write);
  start_write_on(*e, rqb);
}

}  // namespace tavik::server::comm

namespace comm = tavik::server::comm;
using comm::ChannelEntry;
using comm::Rqb;

// Keeps the pointers to both tables without copying them, so the caller must keep them alive while
// the kernel is used. `chtab` needs maxcht + 1 entries and `fdchan` at least descriptor_entries. A
// repeated call resets the context and table but keeps the mutex and the pipe.
TAVIK_API void CKInitProcess0(std::int32_t* status, comm::EventRoutine event_routine, ChannelEntry* chtab,
                              std::int32_t* fdchan, std::int32_t maxcht, std::int32_t** wake_counter) {
  comm::ProcessContext& p = comm::pctx();
  rlimit files{};
  // Raises the soft limit of open files to the hard one. A failure is ignored and the old limit
  // stays.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  p.euid = static_cast<std::int32_t>(geteuid());
  p.pid = static_cast<std::int32_t>(getpid());
  p.pagesize = static_cast<std::int32_t>(sysconf(_SC_PAGESIZE));
  p.event_routine = event_routine;
  p.chtab = chtab;
  p.fdchan = fdchan;
  p.maxcht = maxcht;
  p.wake_counter = wake_counter;
  p.last_chid = 1;
  p.new_tcp_fd = -1;
  p.inetd_fd = -1;
  p.listen_local_fd = -1;
  p.Mapstate = comm::map_state::not_loaded;
  p.image_handle = nullptr;
  p.dsini4 = nullptr;
  p.dshnd4 = nullptr;
  p.dsgmd4 = nullptr;
  p.dsump4 = nullptr;
  p.chid_allocs = p.chid_failures = p.bcs_allocs = p.bcs_clean_allocs = p.bcs_failures = 0;
  p.dump_trap = nullptr;
  for (std::int32_t chid = 1; chid <= maxcht && chtab != nullptr; ++chid) chtab[chid] = ChannelEntry{};
  if (fdchan != nullptr) std::fill_n(fdchan, comm::descriptor_entries, 0);
  FD_ZERO(&p.read_mask);
  FD_ZERO(&p.write_mask);
  // Initialising a mutex that is already initialised is undefined, so the flag lets a repeated
  // call pass this by.
  if (!p.mask_lock_made) {
    if (const int e = pthread_mutex_init(&p.mask_lock, nullptr); e != 0) {
      tavik::set_status(status, comm::code::cannot_initialise, e);
      return;
    }
    p.mask_lock_made = true;
  }
  std::int32_t length = comm::node_bytes - 1;
  std::memset(p.localnode, 0, sizeof p.localnode);
  mdrnod_c(p.localnode, 0, &length);
  // Writing to a pipe or socket whose reader has gone would otherwise end the process; now the
  // write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  // A negative descriptor means that the pipe is not made yet. Despite the names, unblock_fdout is
  // the end that is read and unblock_fdin the one that is written.
  if (p.unblock_fdout < 0) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
      tavik::set_status(status, comm::code::cannot_initialise, errno);
      return;
    }
    p.unblock_fdout = ends[0];
    p.unblock_fdin = ends[1];
  }
  // FD_SET with a number of FD_SETSIZE or more would write outside the mask, and the raised file
  // limit makes such numbers possible.
  if (p.unblock_fdout < FD_SETSIZE) FD_SET(p.unblock_fdout, &p.read_mask);
  p.high_fd = p.unblock_fdout;
  tavik::set_status(status, 0);
}

TAVIK_API void CKConnect0(std::int32_t* status, std::int32_t* chid, char* name, const char* location, char* protocol,
                          char* interface, const char* service) {
  *chid = 0;
  // Looking at one character past the limit is enough to tell 10 from too long: a longer protocol
  // gives 11 and is refused before the caller's texts are changed.
  const std::size_t protocol_length = ::strnlen(protocol, comm::protocol_limit + 1);
  if (protocol_length > static_cast<std::size_t>(comm::protocol_limit)) {
    tavik::set_status(status, comm::code::illegal_protocol);
    return;
  }
  // Changes the caller's buffers in place, so they must be writable. The protocol has to be done
  // before the comparisons below, which know only upper case. The interface may be null; the name
  // is changed in at most its first 64 characters.
  comm::kernel_upper(protocol, protocol_length);
  if (interface != nullptr) comm::kernel_upper(interface, std::strlen(interface));
  comm::kernel_upper(name, comm::upper_name_limit);
  // An empty protocol counts as TCP.
  const std::string_view word = protocol_length == 0 ? std::string_view("TCP") : std::string_view(protocol);
  static_cast<void>(service);
  if (word == "SINGLE") {
    comm::image_connect(status, chid, location, name);
  } else if (word == "TCP" || word == "LOCAL") {
    // The multi-user channels are not part of this build yet.
    tavik::set_status(status, comm::code::unimplemented);
  } else {
    tavik::set_status(status, comm::code::illegal_protocol);
  }
}

TAVIK_API void CKRead0(Rqb* rqb) { comm::start_read(*rqb); }

TAVIK_API void CKWrite0(Rqb* rqb) { comm::start_write(*rqb); }

// Ends the channel's use but leaves its type set, so alloc_chid can't give the number away until
// CKRelease0.
TAVIK_API void CKClose0(std::int32_t* status, std::int32_t chid) {
  comm::ProcessContext& p = comm::pctx();
  if (!comm::kernel_valid_chid(chid)) return tavik::set_status(status, comm::code::illegal_channel);
  ChannelEntry& e = p.chtab[chid];
  if (e.type == comm::channel_type::free) return tavik::set_status(status, comm::code::channel_not_open);
  // Cleared first, so that a transfer started from here on is refused, including one started by
  // the event routine during the completions below.
  std::atomic_ref<std::int32_t>(e.in_use).store(0);
  if (e.type == comm::channel_type::single) comm::image_close(chid);
  // Taken out of the entry before either is completed, so the event routine finds no transfer
  // pending on a channel that is closing.
  Rqb* const pending[] = {e.read_rqb, e.write_rqb};
  e.read_rqb = nullptr;
  e.write_rqb = nullptr;
  for (Rqb* rqb : pending) {
    if (rqb != nullptr) comm::complete_transfer(*rqb, comm::code::channel_closed, comm::os_word::failed_by_close);
  }
  tavik::set_status(status, 0);
}

// Comes after CKClose0. Without it in_use stays 1, the claim in alloc_chid fails, and the number
// is not given out again.
TAVIK_API void CKRelease0(std::int32_t* status, std::int32_t chid) {
  comm::ProcessContext& p = comm::pctx();
  if (!comm::kernel_valid_chid(chid)) return tavik::set_status(status, comm::code::illegal_channel);
  ChannelEntry& e = p.chtab[chid];
  e.bcs_data = nullptr;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // The descriptor is set to -1 so that a second release doesn't close a number the system may
  // have given to another file.
  if (e.type == comm::channel_type::socket && e.fd >= 0) {
    close(e.fd);
    e.fd = -1;
  }
  // Stored last: once the type is free, alloc_chid may hand the entry to another caller, so its
  // fields must be finished with.
  std::atomic_ref<std::int32_t>(e.type).store(comm::channel_type::free);
  tavik::set_status(status, 0);
}

TAVIK_API void CKCancel0(std::int32_t* status, std::int32_t chid) {
  comm::ProcessContext& p = comm::pctx();
  if (!comm::kernel_valid_chid(chid)) return tavik::set_status(status, comm::code::illegal_channel);
  if (p.chtab[chid].type == comm::channel_type::free) return tavik::set_status(status, comm::code::channel_not_open);
  // Only a LOCAL channel of a client can be cancelled, and this build has none yet.
  tavik::set_status(status, comm::code::cancel_illegal);
}

TAVIK_API void CKSetupDumpTrap(comm::TrapRoutine routine) { comm::pctx().dump_trap = routine; }

// Both lengths go in as the room in the caller's buffers and come back as the bytes written; the
// texts get no NUL. An unknown channel gives zeros throughout.
TAVIK_API void ckgci0_c(std::int32_t chid, std::int32_t* maxsnd, std::int32_t* maxrcv, std::int32_t* is_local,
                        char* node, std::int32_t node_offset, std::int32_t* node_length, char* user,
                        std::int32_t user_offset, std::int32_t* user_length, std::int32_t* type) {
  const comm::ProcessContext& p = comm::pctx();
  *maxsnd = 0;
  *maxrcv = 0;
  *is_local = 0;
  *type = 0;
  // This number stands for the in-process channel and is not looked up in the table: the node and
  // user are the process's own.
  if (chid == comm::in_process_channel) {
    *is_local = 1;
    *type = comm::channel_type::single;
    mdrnod_c(node, node_offset, node_length);
    char field[tavik::user_name_field_bytes];
    std::int32_t flag = 0;
    mdrgun(&flag, field);
    std::size_t n = 0;
    while (n < sizeof field && field[n] != ' ') ++n;
    // The name ends at its first blank, or fills the field. It is cut to the caller's room and
    // then to client_user_limit: a name of 4 characters with room for 3 gives 3 bytes.
    const std::size_t limit = std::min<std::size_t>(n, *user_length > 0 ? static_cast<std::size_t>(*user_length) : 0);
    std::memcpy(user + user_offset, field, std::min<std::size_t>(limit, comm::client_user_limit));
    *user_length = static_cast<std::int32_t>(std::min<std::size_t>(limit, comm::client_user_limit));
    return;
  }
  // The bits above the mask are dropped, so a number carrying more in them still finds its entry.
  const std::int32_t k = chid & comm::channel_number_mask;
  const bool known = k != 0 && k <= p.maxcht && p.chtab != nullptr &&
                     (p.chtab[k].type == comm::channel_type::socket || p.chtab[k].type == comm::channel_type::local);
  if (!known) {
    *node_length = 0;
    *user_length = 0;
    return;
  }
  const ChannelEntry& e = p.chtab[k];
  *maxsnd = e.maxsnd;
  *maxrcv = e.maxrcv;
  *is_local = e.type == comm::channel_type::local ? 1 : 0;
  // The node is copied as it is stored, the user name in upper case.
  comm::kernel_copy_out(e.node, sizeof e.node, node, node_offset, node_length, false);
  comm::kernel_copy_out(e.user, sizeof e.user, user, user_offset, user_length, true);
  *type = e.type;
}

TAVIK_API void ckutl0_c(std::int32_t value) { comm::pctx().start_mode = value; }
TAVIK_API void ckutl0(const std::int32_t* value) { ckutl0_c(*value); }

// The size is in bytes and does not depend on the limit passed. The client allocates its
// descriptor table from it, and CKInitProcess0 then fills descriptor_entries of four bytes each,
// so the two must agree: 20000 bytes hold 5000 entries.
TAVIK_API std::int32_t CKSize0(std::int32_t) { return comm::descriptor_table_bytes; }
