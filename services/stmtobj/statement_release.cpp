// Freeing a statement object (see the header): its pushed records, its per-statement pool
// records, its private sections or its uses of shared-pool entries, its further command
// records and row-id list, and its place on the scope's chain.
#include <atomic>
#include <utility>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::stmtobj {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;

std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

void free_record(std::int32_t& p) {
  if (p > 0) dgspc2_c(dbdyn2, &p, 0);
  p = 0;
}

void free_chain(std::int32_t head) {
  while (head > 0) dgspc2_c(dbdyn2, &head, 0);
}

// Frees the records that the storage holds at the offsets of the per-statement list of the
// section (values 0 and -1 name none) and clears their slots.
void free_statement_records(std::int32_t sd_index, std::int32_t stg) {
  if (sd_index == 0 || stg == 0) return;
  const std::int32_t* d = record(sd_index);
  const std::int32_t size = sql_pool_record_words(dbdyn2, sd_index);
  const std::int32_t start = d[sd::dynamic_start];
  const std::int32_t count = d[sd::dynamic_size];
  if (start <= 0 || count <= 0 || start + count > size) return;
  for (std::int32_t i = 0; i < count && d[start + i] >= 0; ++i) {
    std::int32_t& slot = record(stg)[d[start + i] / 4];
    if (slot != 0 && slot != -1) free_record(slot);
    slot = 0;
  }
}

void end_debugging(std::int32_t usr, std::int32_t& dbginf) {
  if (dbginf == 0) return;
  std::int32_t status[2] = {0, usr};
  dsdbg2_c(status, debugger::free_information, &dbginf);
  dbginf = 0;
}

// Takes the statement off the chain that starts at `head`; false when it is not there.
bool unlink(std::int32_t& head, std::int32_t s) {
  for (std::int32_t* link = &head; *link != 0; link = &record(*link)[stm::next]) {
    if (*link == s) {
      *link = record(s)[stm::next];
      return true;
    }
  }
  return false;
}

// dsrsa3 (full, with the caller's close flag) and dsrsa2 (pushed records and debugger
// information only) share everything after the command walk.
void free_object(std::int32_t* block, std::int32_t* close_flag) {
  namespace lvl = exec::lvl;
  const std::int32_t usr = block[1];
  const std::int32_t s = block[2];
  std::int32_t* st = record(s);
  std::int32_t answer = 0;
  free_chain(std::exchange(st[stm::push], 0));
  std::vector<std::int32_t> chained;
  for (std::int32_t c = s + stm::com; c != 0; c = record(c)[com::next_com]) {
    if (c != s + stm::com) chained.push_back(c);
    if (answer < 0) continue;
    std::int32_t* command = record(c);
    if (close_flag == nullptr) {
      end_debugging(usr, command[com::dbginf]);
      continue;
    }
    free_statement_records(command[com::sd], command[com::stg]);
    if (command[com::shp] == 0) {
      free_record(command[com::sd]);
      free_record(command[com::snd]);
      end_debugging(usr, command[com::dbginf]);
      continue;
    }
    std::int32_t status[2] = {0, usr};
    if (*close_flag == 1) {
      dscsh2_c(status, c);
      *close_flag = status[0] == 0 ? 1 : 0;
    } else {
      dsusp2_c(status, c);
    }
    if (status[0] < 0) answer = status[0];
  }
  for (std::int32_t c : chained) free_record(c);
  free_record(st[stm::lrid]);

  const std::int32_t level = st[stm::lvl];
  bool counted = true;
  if (level != 0 && !unlink(record(level)[lvl::stm], s) && unlink(record(level)[lvl::cucb], s)) counted = false;
  if (counted) {
    if (const std::int32_t system = sql_pool_system_record(dbdyn2); system != 0) {
      std::atomic_ref(record(system)[exec::sys::st_statements]).fetch_sub(1);
    }
  }
  st[stm::lvl] = 0;
  std::int32_t freed = s;
  free_record(freed);
  block[2] = 0;
  block[0] = answer;
}

}  // namespace
}  // namespace tavik::services::stmtobj

TAVIK_API void dsrsa3(std::int32_t* block, std::int32_t* flag) { tavik::services::stmtobj::free_object(block, flag); }

TAVIK_API void dsrsa2(std::int32_t* block) { tavik::services::stmtobj::free_object(block, nullptr); }

TAVIK_API void dsrsh3_c(std::int32_t* status, std::int32_t mode, std::int32_t* entry) {
  tavik::services::stmtpool::release_with_evictions(status, mode, entry);
}
