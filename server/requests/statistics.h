// Service requests: server statistics, the counters' pool words, and the ping.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::requests::statistics {

// Request 71 from its status word on; the payload P starts at `payload`.
namespace statistics_record {
inline constexpr std::int32_t mode = 0;  // in: 0; out: the result
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t payload = 2;
}  // namespace statistics_record

// The statistics payload: P[0] used words, P[1] the words before the time stamp, P[2] the
// capacity, the items from P[3].
namespace payload {
inline constexpr std::int32_t used = 0;
inline constexpr std::int32_t before_stamp = 1;
inline constexpr std::int32_t capacity = 2;
inline constexpr std::int32_t first_item = 3;
inline constexpr std::int32_t shortest = 4;
inline constexpr std::int32_t longest = 259;
inline constexpr std::int32_t stamp_words = 4;
}  // namespace payload

// Request 56 from its status word on; the payload starts at `payload`, its first word the
// used words.
namespace ping_record {
inline constexpr std::int32_t repetitions = 0;  // in; out: the result
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t block_size = 2;
inline constexpr std::int32_t payload = 3;
}  // namespace ping_record

namespace code {
inline constexpr std::int32_t bad_parameter = -16183;
inline constexpr std::int32_t output_overflow = -19053;
inline constexpr std::int32_t kernel_error_base = -16140;
}  // namespace code

}  // namespace tavik::server::requests::statistics

// Request 71: server statistics of the items the payload lists.
TAVIK_API void dsgst3(std::int32_t* record);
// The pool index of the system's counter of statistics item `item` (1, 43, 44, 45, 46, 50),
// 0 for other items or without a system record.
TAVIK_API std::int32_t dsgsi3_c(std::int32_t item);
// Request 56: the ping.
TAVIK_API void dspin3(std::int32_t* record);
