// The in-process engine's start and stop: what the client library's in-process channel
// calls after the handshake and at close, on the application's own thread. The start reads
// the parameter file "singledefs" of the database home, sizes and allocates the kernel
// area, creates the process's SQL pool on first use (it stays for every later start),
// begins the system and then the channel of the in-process caller.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::entry {

// Words of `spar`, the in-process engine's parameters.
namespace single_parameter {
inline constexpr std::int32_t kernel_size = 0;
inline constexpr std::int32_t databanks = 1;
inline constexpr std::int32_t tables = 2;
inline constexpr std::int32_t pages_2k = 3;
inline constexpr std::int32_t pages_16k = 4;
inline constexpr std::int32_t pages_64k = 5;
inline constexpr std::int32_t start_level = 6;
inline constexpr std::int32_t words = 7;
}  // namespace single_parameter

// Start levels.
namespace start_level {
inline constexpr std::int32_t nothing = 0;
inline constexpr std::int32_t system = 1;
inline constexpr std::int32_t channel = 2;
}  // namespace start_level

// Words of the parameter record of dsvgp9.
namespace sizing_record {
inline constexpr std::int32_t size_out = 0;
inline constexpr std::int32_t databanks = 1;
inline constexpr std::int32_t tables = 2;
inline constexpr std::int32_t transactions = 4;
inline constexpr std::int32_t pages_2k = 5;
inline constexpr std::int32_t request_threads = 8;
inline constexpr std::int32_t background_threads = 9;
inline constexpr std::int32_t io_servers = 10;
inline constexpr std::int32_t users = 12;
inline constexpr std::int32_t words = 13;
}  // namespace sizing_record

inline constexpr const char* single_defs_file = "singledefs";
inline constexpr std::int32_t single_pool_words = 51200;
// Bytes of the error text of single_params.
inline constexpr std::int32_t single_error_bytes = 256;

namespace code {
inline constexpr std::int32_t parameter_file = -21106;  // "Error in parameter file"
}  // namespace code

// The in-process engine's parameters.
std::array<std::int32_t, single_parameter::words>& spar();

}  // namespace tavik::server::entry

// Starts the in-process engine on the database (name and home zero-terminated); *cha
// receives the channel of every later request. Status 0 with OS word -1 on success.
TAVIK_API void dsini4_c(std::int32_t* status, const char* name, const char* home, std::int32_t level,
                        std::int32_t* cha, std::int32_t start_mode);
// Stops what dsini4_c started.
TAVIK_API void dsump4_c(std::int32_t cha);
// Reads "singledefs" of the home into spar and sizes the kernel area. A value out of its
// range leaves its message in `error` (single_error_bytes bytes) with status 0.
TAVIK_API void single_params(std::int32_t* status, char* error, const char* name, const char* home);
// Sizes the kernel area for a parameter record (sizing_record): the size into word 0.
TAVIK_API void dsvgp9(std::int32_t* status, std::int32_t* record);
