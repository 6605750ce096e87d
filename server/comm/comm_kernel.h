// The communication kernel: one process context and one channel table per process, the
// transfer descriptor that every read and write is started with, and the checks that every
// channel operation makes before it hands the channel to the code of its type.
//
// These records are native: they hold pointers and live only in the memory of one process,
// so their sizes come from sizeof. Channel numbers, counts and status words are 32-bit.
//
// Every transfer completes through the process's event routine, called with the very
// descriptor that started it; a transfer may complete inside the starting call.
#pragma once

#include <pthread.h>
#include <sys/select.h>

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::comm {

// Channel types (the word `type` of a channel entry).
namespace channel_type {
inline constexpr std::int32_t free = 0;
inline constexpr std::int32_t socket = 1;
inline constexpr std::int32_t local = 3;
inline constexpr std::int32_t single = 5;
}  // namespace channel_type

// The channel number the in-process caller of the engine is known by.
inline constexpr std::int32_t in_process_channel = -666;
// Where a channel number comes from the engine's control blocks, its low bits name it.
inline constexpr std::int32_t channel_number_mask = 0x3FFF;

namespace code {
inline constexpr std::int32_t illegal_protocol = -21006;     // "Illegal protocol specified: %"
inline constexpr std::int32_t illegal_channel = -21009;      // "Illegal channel id specified"
inline constexpr std::int32_t channel_not_open = -21012;     // "Channel is not open"
inline constexpr std::int32_t unimplemented = -21016;        // "Unimplemented feature"
inline constexpr std::int32_t multiple_reads = -21020;       // "Multiple read requests on channel"
inline constexpr std::int32_t multiple_writes = -21021;      // "Multiple write requests on channel"
inline constexpr std::int32_t cancel_illegal = -21023;       // "Cancel request illegal on channel"
inline constexpr std::int32_t no_channel_number = -21024;    // "No available channel id number"
inline constexpr std::int32_t too_many_local = -21025;       // "Tried to open too many local servers"
inline constexpr std::int32_t would_block = -21030;          // "Network request would block caller"
inline constexpr std::int32_t no_dsini4 = -21032;            // "Could not find DSINI4 in single-user library"
inline constexpr std::int32_t channel_closed = -21036;       // "The channel is closed"
inline constexpr std::int32_t cannot_map_library = -21040;   // "Could not map library for single-user mode"
inline constexpr std::int32_t cannot_initialise = -21041;    // "Could not initialize CK package"
inline constexpr std::int32_t unexpected_error = -21048;     // "Unexpected communication error"
inline constexpr std::int32_t pool_creation = -21109;        // "Error when creating memory pool in database server"
}  // namespace code

// OS words of transfers that the common checks end: where the failure was found.
namespace os_word {
inline constexpr std::int32_t read_bad_channel = static_cast<std::int32_t>(0xE0740018u);
inline constexpr std::int32_t read_not_started = static_cast<std::int32_t>(0xE0740019u);
inline constexpr std::int32_t write_bad_channel = static_cast<std::int32_t>(0xE0750018u);
inline constexpr std::int32_t write_bad_type = static_cast<std::int32_t>(0xE0750019u);
inline constexpr std::int32_t failed_by_close = static_cast<std::int32_t>(0xE0770019u);
inline constexpr std::int32_t library_not_loaded = 0x70470001;
inline constexpr std::int32_t entry_not_found = 0x70480001;
}  // namespace os_word

// Kinds of a transfer descriptor.
namespace transfer_kind {
inline constexpr std::int32_t error = -1;
inline constexpr std::int32_t read = 1;
inline constexpr std::int32_t write = 2;
inline constexpr std::int32_t accept = 3;
inline constexpr std::int32_t cancel = 4;
}  // namespace transfer_kind

// Transfer states while the transfer runs.
inline constexpr std::int32_t read_running = 3;
inline constexpr std::int32_t write_running = 2;

// A transfer descriptor, owned by the caller, which keeps it alive until the event routine
// has seen it.
struct Rqb {
  std::uint8_t* buf = nullptr;  // first buffer
  std::int32_t kind = 0;
  std::int32_t size = 0;    // read: capacity of buf; write: bytes taken from buf
  std::int32_t pdu = 0;     // write: total bytes to send (buf, then buf2)
  std::int32_t bytes = 0;   // bytes moved so far
  std::int32_t chid = 0;
  std::int32_t status = 0;  // running state, then 0 or the error
  std::int32_t oscode = -1;
  std::int32_t aflag = 0;   // the caller's own flag
  std::uint8_t* buf2 = nullptr;
  std::int32_t size2 = 0;
};

inline constexpr std::int32_t node_bytes = 64;
inline constexpr std::int32_t user_bytes = 32;

// One entry of the channel table; the index is the channel number.
struct ChannelEntry {
  std::int32_t in_use = 0;  // taken by atomic exchange; cleared first by close
  std::int32_t type = 0;
  std::int32_t maxsnd = 0;
  std::int32_t maxrcv = 0;
  std::uint8_t* bcs_data = nullptr;
  std::int32_t fd = -1;
  std::int32_t queue = 0;
  Rqb* read_rqb = nullptr;
  Rqb* write_rqb = nullptr;
  char node[node_bytes] = {};
  char user[user_bytes] = {};
};

using EventRoutine = void (*)(Rqb* rqb);
using TrapRoutine = void (*)(std::int32_t value);

// The engine's four entries that the in-process channel binds by name.
using EngineStart = void (*)(std::int32_t* status, const char* name, const char* home, std::int32_t level,
                             std::int32_t* cha, std::int32_t start_mode);
using EngineHandshake = void (*)(std::int32_t* status, std::int32_t channel, std::int32_t* block,
                                 std::int32_t* length, const std::uint8_t* name, std::int32_t name_length,
                                 std::int32_t* level);
using EngineRequest = void (*)(std::int32_t cha, std::int32_t request, std::int32_t* block, std::int32_t* length);
using EngineStop = void (*)(std::int32_t cha);

// Entries of the descriptor table.
inline constexpr std::int32_t descriptor_entries = 5000;
inline constexpr std::int32_t image_dbname_bytes = 100;
inline constexpr std::int32_t image_location_bytes = 260;

// State of the in-process engine (Mapstate); n >= 1: the engine runs and n is the number of
// its next request.
namespace map_state {
inline constexpr std::int32_t not_loaded = -3;
inline constexpr std::int32_t loaded = -2;
inline constexpr std::int32_t opened = -1;
inline constexpr std::int32_t first_request = 1;
inline constexpr std::int32_t last_request = 1'000'000'000;
inline constexpr std::int32_t wrapped_request = 5;
}  // namespace map_state

// The process context.
struct ProcessContext {
  std::int32_t start_mode = 0;
  std::int32_t euid = 0;
  std::int32_t pid = 0;
  ChannelEntry* chtab = nullptr;
  std::int32_t* fdchan = nullptr;
  std::int32_t maxcht = 0;
  EventRoutine event_routine = nullptr;
  std::int32_t pagesize = 0;
  char localnode[node_bytes] = {};
  std::int32_t last_chid = 0;
  std::int32_t selecting = 0;
  std::int32_t unblock_fdin = -1;
  std::int32_t unblock_fdout = -1;
  std::int32_t select_failures = 0;
  pthread_mutex_t mask_lock{};
  bool mask_lock_made = false;
  std::int32_t high_fd = 0;
  fd_set read_mask{};
  fd_set write_mask{};
  std::int32_t new_tcp_fd = -1;
  std::int32_t inetd_fd = -1;
  std::int32_t listen_local_fd = -1;
  void* rq = nullptr;
  std::int32_t comsrv_init = 0;
  std::int32_t local_ccs_fd = 0;
  std::int32_t bcs_size = 0;
  std::int32_t shmem_size = 0;
  std::int32_t ccs_buffers = 0;
  std::int32_t ccs_bufsiz = 0;
  std::int32_t ccs_base = 0;
  std::int32_t first_bcs = 0;
  std::int32_t Mapstate = map_state::not_loaded;
  void* image_handle = nullptr;
  std::int32_t engine_channel = 0;
  char image_dbname[image_dbname_bytes] = {};
  char image_location[image_location_bytes] = {};
  std::int32_t image_reqlen = 0;
  // Where the last write of the request ended: a write that starts there continues it.
  const std::uint8_t* image_write_end = nullptr;
  EngineStart dsini4 = nullptr;
  EngineHandshake dshnd4 = nullptr;
  EngineRequest dsgmd4 = nullptr;
  EngineStop dsump4 = nullptr;
  std::int32_t** wake_counter = nullptr;
  std::int32_t chid_allocs = 0;
  std::int32_t chid_failures = 0;
  std::int32_t bcs_allocs = 0;
  std::int32_t bcs_clean_allocs = 0;
  std::int32_t bcs_failures = 0;
  TrapRoutine dump_trap = nullptr;
};

// The process's context.
ProcessContext& pctx();

// A free channel number of the type, or -1 after a full round without one.
std::int32_t alloc_chid(std::int32_t type);

// The entry of a channel number inside the table, or null.
ChannelEntry* channel_entry(std::int32_t chid);

// Ends a transfer: status and OS word, the pending mark of its direction cleared, and the
// event routine called.
void complete_transfer(Rqb& rqb, std::int32_t status, std::int32_t oscode);
// The same on the transfer's entry, already found (null: a number outside the table).
void complete_on(ChannelEntry* e, Rqb& rqb, std::int32_t status, std::int32_t oscode);
// The same for a transfer that its channel's type ends itself: the descriptor is the
// entry's pending transfer of the direction whose mark the caller names.
void complete_pending(Rqb*& pending, Rqb& rqb, std::int32_t status, std::int32_t oscode);

// A read or a write started on the descriptor's channel (CKRead0, CKWrite0).
void start_read(Rqb& rqb);
void start_write(Rqb& rqb);
// The same on the entry of the descriptor's number, which the caller found in the table it
// handed to CKInitProcess0 after checking the number against that table's size: the checks
// that follow the number's. The client calls of this module start theirs here, so that the
// in-process channel's road is one piece of code for the compiler.
void start_read_on(ChannelEntry& e, Rqb& rqb);
void start_write_on(ChannelEntry& e, Rqb& rqb);

// The in-process channel (image_channel.cpp), on the transfer's entry.
void image_connect(std::int32_t* status, std::int32_t* chid, const char* location, const char* name);
void image_write(ChannelEntry& e, Rqb& rqb);
void image_read(ChannelEntry& e, Rqb& rqb);
void image_close(std::int32_t chid);

// The in-process exchange in its two halves, which the channel's write and read run and,
// where such a transfer can only complete at once with status 0, the client calls run
// themselves: a write on an open in-process channel (image_open), a read there once its
// engine runs (image_running). The write's half records a request of `bytes` (`single`: its
// buffer when it has only one, else null); the read's half runs the recorded request on the
// block and puts the reply's bytes into `bytes`.
bool image_open(ChannelEntry& e);
bool image_running(const ProcessContext& p);
void image_take(ProcessContext& p, const std::uint8_t* single, std::int32_t bytes);
void image_run(ProcessContext& p, std::uint8_t* block, std::int32_t& bytes);

// The library the in-process channel loads by its bare name: the loader's own search finds
// it, never a folder that the kernel names.
inline constexpr const char* engine_library = "libtavdbs.so";

}  // namespace tavik::server::comm

// Once per process, before any other call: tables, limits and the event routine.
TAVIK_API void CKInitProcess0(std::int32_t* status, tavik::server::comm::EventRoutine event_routine,
                              tavik::server::comm::ChannelEntry* chtab, std::int32_t* fdchan, std::int32_t maxcht,
                              std::int32_t** wake_counter);
// Opens a client channel; protocol, interface and the database name's first 64 characters
// are changed to upper case in place.
TAVIK_API void CKConnect0(std::int32_t* status, std::int32_t* chid, char* name, const char* location, char* protocol,
                          char* interface, const char* service);
TAVIK_API void CKRead0(tavik::server::comm::Rqb* rqb);
TAVIK_API void CKWrite0(tavik::server::comm::Rqb* rqb);
TAVIK_API void CKClose0(std::int32_t* status, std::int32_t chid);
TAVIK_API void CKRelease0(std::int32_t* status, std::int32_t chid);
TAVIK_API void CKCancel0(std::int32_t* status, std::int32_t chid);
TAVIK_API void CKSetupDumpTrap(tavik::server::comm::TrapRoutine routine);
// The client information the engine records at connect.
TAVIK_API void ckgci0_c(std::int32_t chid, std::int32_t* maxsnd, std::int32_t* maxrcv, std::int32_t* is_local,
                        char* node, std::int32_t node_offset, std::int32_t* node_length, char* user,
                        std::int32_t user_offset, std::int32_t* user_length, std::int32_t* type);
TAVIK_API void ckutl0_c(std::int32_t value);
TAVIK_API void ckutl0(const std::int32_t* value);
// Bytes of the descriptor table to allocate, whatever the channel count.
TAVIK_API std::int32_t CKSize0(std::int32_t channels);
