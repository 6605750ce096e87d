// What the engine's start and stop share: SQL-pool words and records, the system and
// thread records, event posting and the bootstrap definition records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exec/rowlayer/control_blocks.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"

namespace tavik::services::engine {

using LockHold = exec::rowlayer::Hold;

inline std::int32_t& pw(std::int32_t p, std::int32_t k) { return dbdyn2[p - 1 + k]; }
inline std::int32_t allocate(std::int32_t words) { return pool_allocate(words); }
inline void free_record(std::int32_t p) { pool_free(p); }
// Frees a chain linked through word 0: freeing stores the first word into the index.
inline void free_chain(std::int32_t& head) {
  while (head != 0) dgspc2_c(dbdyn2, &head, 0);
}
inline std::int32_t system_record() { return sql_pool_system_record(dbdyn2); }
// Thread variable 1, 0 when none.
inline std::int32_t thread_record() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, 1);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}
inline void post_event(std::string_view source, std::int32_t code, std::int32_t severity) {
  dsevp2_c(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()), code,
           severity, nullptr, 0, 0);
}

// The six bootstrap definition records that dsosy2 hands to the row layer, in boot order.
std::size_t bootstrap_table_count();
std::vector<std::int32_t> bootstrap_definition(std::size_t k);

}  // namespace tavik::services::engine
