// An item of the dictionary work's queue of pending revocations and removals: a pool record
// named by its word index, chained through its first word from the work area's
// `pending_queue` head, new items in front. GRANT and REVOKE, DROP and the removal cascade
// queue items; the cascade's driver works them off by their action code and frees every
// item left when it stops.
#pragma once

#include <cstdint>

namespace tavik::dictionary::ddwork::pending_item {

inline constexpr std::int32_t next = 0;  // 0 ends the chain
inline constexpr std::int32_t object_id = 1;
inline constexpr std::int32_t object_kind = 2;  // 0 for an item about a privilege row
inline constexpr std::int32_t action = 3;
inline constexpr std::int32_t value = 4;  // a privilege, a privilege kind or a further id
inline constexpr std::int32_t flag = 5;
// The lengths of up to three names, which follow one after the other from `names`.
inline constexpr std::int32_t name_lengths = 6;
inline constexpr std::int32_t max_names = 3;
inline constexpr std::int32_t names = name_lengths + max_names;
inline constexpr std::int32_t names_byte = names * 4;

// The words of an item whose names take `name_bytes` bytes in all.
constexpr std::int32_t words_for(std::int32_t name_bytes) { return names + (name_bytes + 3) / 4; }

}  // namespace tavik::dictionary::ddwork::pending_item
