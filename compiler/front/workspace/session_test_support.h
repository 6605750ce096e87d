// Test support of the front end's tests and benchmarks: the engine records a compiling
// session needs in the process's SQL pool (the system record with the shared pool's SQL
// list, and a session), and the conditions that reached the session's diagnostics area.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::compiler::testing {

// One condition of a session's diagnostics area.
struct Condition {
  std::int32_t position = 0;
  std::int32_t code = 0;
  std::int32_t severity = 0;
  std::string text;
};

inline std::int32_t& pool_word(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

inline std::int32_t pool_record(std::int32_t words) {
  std::int32_t p = 0;
  return dgspc2_c(dbdyn2, &p, 4 * words);
}

// The session that reported() reads when no other is named: the one the fixture installed.
inline std::int32_t reporting_session = 0;

// Installs in the process's pool what the engine start leaves for a compiling session: the
// system record with the shared pool's SQL list (a lock per bucket) and one session whose
// diagnostics area has no size limit. Answers the session; it becomes the reporting session.
inline std::int32_t install_session() {
  namespace hl = exec::hash_list;
  namespace sys = exec::sys;
  const std::int32_t system = pool_record(sys::words);
  set_sql_pool_system_record(dbdyn2, system);
  pool_word(system, sys::s) = 1;
  for (const std::int32_t lock : {sys::shplst_reuse_s, sys::shslst_reuse_s}) pool_word(system, lock) = 1;
  const std::int32_t list = pool_record(hl::words_locked_buckets(exec::shp::sql_buckets));
  pool_word(list, hl::bucket_count) = exec::shp::sql_buckets;
  pool_word(list, hl::head_stride) = exec::shp::sql_stride;
  pool_word(list, hl::lock_stride) = exec::shp::sql_stride;
  for (std::int32_t k = 0; k < exec::shp::sql_buckets; ++k)
    pool_word(list, hl::lock_of(exec::shp::sql_stride, k)) = 1;
  pool_word(system, sys::shp_sql_list) = list;
  pool_word(system, sys::shslst_reuse_limit) = exec::shp::reuse_limit;
  const std::int32_t usr = pool_record(exec::usr_block::words);
  pool_word(usr, exec::usr_block::usr) = usr;
  pool_word(usr, exec::usr_block::tran_diag_size) = std::numeric_limits<std::int32_t>::max();
  reporting_session = usr;
  return usr;
}

inline void remove_session() {
  if (dbdyn2 != nullptr) set_sql_pool_system_record(dbdyn2, 0);
  reporting_session = 0;
}

// The conditions of a session's diagnostics area in the order they were reported: the
// inline record holds the first when it came without text, the allocated ones are chained
// newest first.
inline std::vector<Condition> reported(std::int32_t session = reporting_session) {
  namespace ub = exec::usr_block;
  namespace dia = exec::dia;
  const auto condition_at = [](const std::int32_t* d) {
    const auto* text = reinterpret_cast<const char*>(d + dia::substitution);
    return Condition{d[dia::position], d[dia::native_error], d[dia::severity],
                     std::string(text, static_cast<std::size_t>(d[dia::substitution_length]))};
  };
  const std::int32_t* inline_record = &pool_word(session, ub::dia_next);
  std::vector<Condition> newest_first;
  for (std::int32_t p = inline_record[dia::next]; p != 0; p = pool_word(p, dia::next))
    newest_first.push_back(condition_at(&pool_word(p, 0)));
  std::vector<Condition> out;
  if (inline_record[dia::error_number] != 0) out.push_back(condition_at(inline_record));
  out.insert(out.end(), newest_first.rbegin(), newest_first.rend());
  return out;
}

// Empties a session's diagnostics area.
inline void clear_reported(std::int32_t session = reporting_session) {
  namespace ub = exec::usr_block;
  std::int32_t& next = pool_word(session, ub::dia_next);
  while (next != 0) dgspc2_c(dbdyn2, &next, 0);
  pool_word(session, ub::dia_error_number) = 0;
  pool_word(session, ub::total_error_count) = 0;
}

}  // namespace tavik::compiler::testing
