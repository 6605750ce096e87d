// The client connection calls: the synchronous layer through which a client uses the
// communication kernel. Each call starts one transfer and returns when the kernel has
// completed it (or at once in the no-wait mode); a call that completes with a count of 0
// must be repeated.
//
// Every call takes a channel record first: seven 32-bit words (channel_record below).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/platform/api.h"
#include "server/comm/comm_kernel.h"

namespace tavik::server::comm {

namespace channel_record {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t os_word = 1;
inline constexpr std::int32_t chid = 2;
inline constexpr std::int32_t count = 3;   // after open the channel's maxsnd, then the bytes moved
inline constexpr std::int32_t maxrcv = 4;  // after open
inline constexpr std::int32_t no_wait = 5;
inline constexpr std::int32_t timeout = 6;
inline constexpr std::int32_t words = 7;
}  // namespace channel_record

// Connection modes of dsmod0.
namespace connection_mode {
inline constexpr std::int32_t undecided = 0;
inline constexpr std::int32_t server = 1;
inline constexpr std::int32_t single = 2;
}  // namespace connection_mode

// Phases of a client channel.
namespace channel_phase {
inline constexpr std::uint8_t closed_by_caller = 0;
inline constexpr std::uint8_t found_closed = 1;
inline constexpr std::uint8_t receiving = 2;
inline constexpr std::uint8_t sending = 3;
}  // namespace channel_phase

// The client's state of one channel.
struct ClientSlot {
  Rqb read_desc;
  Rqb write_desc;
  std::int32_t left_count = 0;
  std::int32_t left_offset = 0;
  std::uint8_t read_busy = 0;
  std::uint8_t write_busy = 0;
  std::uint8_t phase = 0;
  std::uint8_t cancel_sending = 0;
  std::uint8_t broken = 0;
};

inline constexpr std::int32_t default_client_channels = 50;
inline constexpr std::int32_t most_client_channels = 100000;

// The channel limit a value of TAVIK_MAXCLIENTCHAN gives (none: not set).
std::int32_t client_channel_limit(std::optional<std::string_view> value);
// The first connection mode a value of TAVIK_MODE gives (none: not set).
std::int32_t client_first_mode(std::optional<std::string_view> value);
// The client's slot of an open channel (null when the tables are not set up or the number
// is outside them).
ClientSlot* client_slot(std::int32_t chid);

}  // namespace tavik::server::comm

// Mode word: 0 receives the current mode; another value becomes the mode and the argument
// receives the previous one.
TAVIK_API void dsmod0(std::int32_t* mode);
// Opens a channel; the database name, protocol and interface are zero-terminated and
// changed to upper case in place.
TAVIK_API void dsnco0(std::int32_t* record, char* name, const char* location, const char* service, char* protocol,
                      char* interface);
TAVIK_API void dsncs0_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length);
TAVIK_API void dsncs2_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t length,
                        std::uint8_t* buffer2, std::int32_t offset2, std::int32_t length2);
TAVIK_API void dsncr0_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                        std::int32_t wait);
TAVIK_API void dsncr2_c(std::int32_t* record, std::uint8_t* buffer, std::int32_t offset, std::int32_t maximum,
                        std::uint8_t* buffer2, std::int32_t offset2, std::int32_t maximum2, std::int32_t wait);
TAVIK_API void dsncq0_c(std::int32_t* record, std::int32_t function_code);
TAVIK_API void dsncc0(std::int32_t* record);
// The broken flag of the record's channel.
TAVIK_API std::int32_t dsncd0(const std::int32_t* record);
