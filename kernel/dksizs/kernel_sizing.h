// Sizing of the kernel area: checks the start figures of a build and computes the size of
// its kernel area in words (a multiple of 512).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Words of the figures dksiz9 reads.
namespace start_figures {
inline constexpr std::int32_t size_out = 0;
inline constexpr std::int32_t transactions = 1;  // multi-user build
inline constexpr std::int32_t databanks = 2;
inline constexpr std::int32_t tables = 3;
}  // namespace start_figures
namespace thread_figures {
inline constexpr std::int32_t request = 0;
inline constexpr std::int32_t background = 1;
inline constexpr std::int32_t io_servers = 2;
inline constexpr std::int32_t users = 3;
}  // namespace thread_figures

// Result codes of the sizing.
inline constexpr std::int32_t too_few_databanks = -3;
inline constexpr std::int32_t too_few_tables = -4;  // also too few transactions (multi-user)
inline constexpr std::int32_t bad_thread_figure = -5;
inline constexpr std::int32_t bad_background_threads = -6;
inline constexpr std::int32_t bad_page_count = -5;  // a negative pool page count

inline constexpr std::int32_t size_granule = 512;
inline constexpr std::int32_t min_multi_user_transactions = 10;

// Words of a control hash area for `count` entries: count / 3, but at least one bucket.
constexpr std::int32_t hash_area_words(std::int32_t count) { return count / 3 < 4 ? 4 : count / 3; }

// dksiz9 for either build (build_single_user or build_multi_user); the server's control
// program sizes the multi-user area through it.
void size_kernel_area(std::int32_t* status, std::int32_t* figures, const std::int32_t* pages,
                      const std::int32_t* threads, std::int32_t build);

}  // namespace tavik::kernel

// Checks the start figures of the in-process engine and computes the size of its kernel
// area into figures word 0 (0 on an error, with a three-line startup entry in the log).
TAVIK_API void dksiz9(std::int32_t* status, std::int32_t* figures, const std::int32_t* pages,
                      const std::int32_t* threads);
