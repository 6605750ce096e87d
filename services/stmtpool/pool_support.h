// What the shared pool's sources share: words of SQL-pool records, allocation, the buckets
// of a pool hash list, the error codes and how an error reaches the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"

namespace tavik::services::stmtpool {

namespace code {
using services::code::invalid_parameter;                // -19078
using services::code::invalid_system;                   // -19040
using services::code::pool_exhausted;                   // -11002
inline constexpr std::int32_t routine_in_use = -16401;  // "Routine cannot be dropped because it is in use"
inline constexpr std::int32_t routine_being_dropped =
    -16402;  // "Routine cannot be used because it is being dropped"
inline constexpr std::int32_t hash_table_missing = -19081;  // "Hash table missing in system control block"
}  // namespace code

// Word k of the SQL-pool record at index p.
inline std::int32_t& w(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }

inline std::int32_t system_record() { return sql_pool_system_record(dbdyn2); }

// A cleared record of `bytes` bytes, 0 when the pool is exhausted.
inline std::int32_t allocate_bytes(std::int32_t bytes) {
  std::int32_t p = 0;
  return dgspc2_c(dbdyn2, &p, bytes);
}
inline void free_record(std::int32_t p) {
  if (p != 0) dgspc2_c(dbdyn2, &p, 0);
}
// Frees the chain that starts at `p` (linked through each record's first word); p becomes 0.
inline void free_chain(std::int32_t& p) {
  while (p != 0) dgspc2_c(dbdyn2, &p, 0);
}

// The result `code` into the status record and the session's RVEC_RCODE.
inline void fail(std::int32_t* status, std::int32_t error) {
  status[0] = error;
  if (status[1] > 0) w(status[1], exec::usr_block::rvec_rcode) = error;
}

// The lock and chain head of one bucket of a pool hash list.
struct Bucket {
  std::int32_t* lock;
  std::int32_t* head;
};
inline Bucket bucket_at(std::int32_t list, std::int32_t k) {
  namespace hl = exec::hash_list;
  return {&w(list, hl::lock_of(w(list, hl::lock_stride), k)),
          &w(list, hl::head_of(w(list, hl::head_stride), k))};
}
inline Bucket bucket(std::int32_t list, std::int32_t key) {
  return bucket_at(list, exec::hash_list::bucket_of(key, w(list, exec::hash_list::bucket_count)));
}

// Raises or lowers a statistics counter of SYS. Sessions count at once, so the change is
// atomic; the counters order nothing else, so it needs none of the fences of mdrali_c
// (a hit of the pool counts three times).
inline void count(std::int32_t& counter, std::int32_t delta) {
  std::atomic_ref(counter).fetch_add(delta, std::memory_order_relaxed);
}

// Posts an event of `severity` for `code`, met in the routine `source`.
inline void post_event(std::string_view source, std::int32_t error, std::int32_t severity) {
  dsevl2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()),
           error, severity);
}

// Frees debugger information for the session; the word becomes 0.
void free_debugger_information(std::int32_t usr, std::int32_t& dbginf);

// Clears the per-use words of a data area (dsstg2_c).
void clear_per_use_words(std::int32_t sd, std::int32_t area);

}  // namespace tavik::services::stmtpool
