// Engine stop: the release of the engine's shared state and of one thread record's contents,
// and the system-administration privilege check of a session.
#include <array>
#include <cstdint>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkenvs/kernel_start.h"
#include "server/requests/execution_driver.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "types/collation/collation_pool.h"

namespace tavik::services::engine {
namespace {

using namespace tavik::exec;

// Every list of SYS that the start creates, in the order the stop frees their headers.
constexpr std::array<std::int32_t, 10> list_fields = {sys::dcb_list, sys::lvl2_otcb,  sys::cha_list,
                                                      sys::shp_psm_list, sys::shp_sql_list, sys::gseq_list,
                                                      sys::cip_list, sys::tix_list, sys::tip_list,
                                                      sys::dip_list};

// Calls f(head) for every bucket head of a list, last bucket first.
template <typename F>
void for_each_bucket(std::int32_t list, F f) {
  if (list == 0) return;
  const std::int32_t n = pw(list, hash_list::bucket_count);
  const std::int32_t stride = pw(list, hash_list::head_stride);
  for (std::int32_t b = n - 1; b >= 0; --b) f(pw(list, hash_list::head_of(stride, b)));
}

void free_connections(std::int32_t system, bool keep) {
  for_each_bucket(pw(system, sys::cha_list), [keep](std::int32_t& head) {
    for (std::int32_t c = head; c != 0;) {
      const std::int32_t next = pw(c, cha::next);
      std::int32_t& usr = pw(c, cha::usr);
      while (usr != 0) {
        free_chain(pw(usr, usr_block::lvl));
        dgspc2_c(dbdyn2, &usr, 0);
      }
      if (!keep) free_record(c);
      c = next;
    }
    if (!keep) head = 0;
  });
  free_chain(pw(system, sys::free_cha));
}

void free_threads(std::int32_t system, bool keep) {
  const std::int32_t own = thread_record();
  std::int32_t kept = 0;
  for (std::int32_t t = pw(system, sys::thr); t != 0;) {
    const std::int32_t next = pw(t, thr::next);
    dsdth2_c(t);
    --pw(system, sys::thr_count);
    if (t == own || keep) {
      pw(t, thr::next) = kept;
      kept = t;
    } else {
      free_record(t);
    }
    t = next;
  }
  pw(system, sys::thr) = kept;
}

void free_shared_statements(std::int32_t system) {
  for (const std::int32_t field : {sys::shp_psm_list, sys::shp_sql_list}) {
    for_each_bucket(pw(system, field), [](std::int32_t& head) {
      while (head != 0) {
        const std::int32_t entry = head;
        head = pw(entry, shp::next);
        // The section and statement descriptors are one record each: their word 0 is the
        // section identifier and the descriptor's size, not links.
        free_record(pw(entry, shp::sd));
        free_record(pw(entry, shp::snd));
        if (pw(entry, shp::dbginf) != 0) {
          std::int32_t s[2] = {};
          dsdbg2_c(s, debugger::free_information, &pw(entry, shp::dbginf));
        }
        free_record(entry);
      }
    });
    if (field == sys::shp_psm_list) {
      pw(system, sys::shplst_reuse_head) = 0;
      pw(system, sys::shplst_reuse_tail) = 0;
    } else {
      for (const std::int32_t k : {sys::shslst_reuse_head, sys::shslst_reuse_tail, sys::shslst_reuse_count,
                                   sys::shslst_reuse_marked_count}) {
        pw(system, k) = 0;
      }
    }
  }
}

// Frees every entry of a list's buckets as one record.
void free_entries(std::int32_t list) {
  for_each_bucket(list, [](std::int32_t& head) { free_chain(head); });
}

}  // namespace
}  // namespace tavik::services::engine

using namespace tavik::exec;
using namespace tavik::services::engine;

TAVIK_API void dsend2_c(std::int32_t* status, std::int32_t keep) {
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = tavik::services::code::invalid_system;
    return;
  }
  const bool keeping = keep == 1;
  free_connections(system, keeping);
  std::int32_t s[2] = {};
  duend1(s);
  if (pw(system, sys::dcb_list) != 0) {
    namespace cb = tavik::services::databanks::close_block;
    std::array<std::int32_t, cb::words> c{};
    c[cb::mode] = 2;
    dscdb2(c.data());
  }
  free_chain(pw(system, sys::collcb));
  dkend1();
  free_threads(system, keeping);
  s[0] = 0;
  s[1] = system + sys::usr_start;
  std::int32_t none = 0;
  dsdbg2_c(s, tavik::services::debugger::remove_all, &none);
  free_shared_statements(system);
  free_entries(pw(system, sys::gseq_list));
  // The collation pool drops its collations with their entries and its list; a restart
  // keeps an empty list, as it keeps the others.
  tavik::collation_pool::drop_pool();
  if (keeping) tavik::collation_pool::create_pool();
  // No session runs any more, so no package is held and the frees do not wait.
  dstixfreeall2_c(0);
  dstipfreeall2_c(0);
  dsdipfreeall2_c(0);
  if (!keeping) {
    for (const std::int32_t field : list_fields) {
      free_record(pw(system, field));
      pw(system, field) = 0;
    }
  }
  status[0] = 0;
}

TAVIK_API void dsend2(std::int32_t* status, const std::int32_t* keep) { dsend2_c(status, *keep); }

TAVIK_API void dsdth2_c(std::int32_t thr) {
  const std::int32_t usr = thr + thr::usr_start;
  std::int32_t& chain = pw(thr + thr::lvl_start, lvl::stm);
  // The statements are freed as a statement release frees them, each taking itself off
  // the chain; with flag 0 a shared-pool entry only loses its use.
  while (chain != 0) {
    const std::int32_t before = chain;
    std::array<std::int32_t, 3> block{0, usr, chain};
    std::int32_t flag = 0;
    dsrsa3(block.data(), &flag);
    if (chain == before) chain = pw(before, stm::next);  // not taken off: step past it
  }
  free_chain(pw(thr, thr::tcc));
  for (std::int32_t k = thr::stm_mos_databank; k <= thr::stm_lv2_last; ++k) pw(thr, k) = 0;
  pw(thr, thr::stm_ddl_trc) = 0;
  free_record(pw(thr, thr::cditcb));
  pw(thr, thr::cditcb) = 0;

  std::int32_t s[2] = {};
  std::intptr_t table = 0;
  constexpr std::int32_t record_table_variable = 3;
  mdrthg_c(s, &table, record_table_variable);
  if (s[0] == 0 && table > 0) {
    mdrths_c(s, 0, record_table_variable);
    const auto t = static_cast<std::int32_t>(table);
    for (std::int32_t k = 1; k <= pw(t, 0); ++k) free_record(pw(t, k));
    free_record(t);
  }
}

TAVIK_API void dsdth2(const std::int32_t* thr) { dsdth2_c(*thr); }

TAVIK_API void dscup2(std::int32_t* block) {
  const std::int32_t usr = block[1];
  const std::int32_t thr = thread_record();
  if (thr == 0) {
    block[0] = tavik::services::engine::code::thread_initialization;
    if (usr != 0) pw(usr, usr_block::rvec_rcode) = block[0];
    return;
  }
  const std::int32_t stm = pw(thr, thr::stm_mos_ident);
  if (stm == 0) {
    block[0] = tavik::services::engine::code::sysdb_initialization;
    if (usr != 0) pw(usr, usr_block::rvec_rcode) = block[0];
    return;
  }
  constexpr std::string_view admin = "_SYSTEM_ADM";
  constexpr std::int32_t name_bytes = 128;
  std::int32_t s = 0;
  dsmsv2_c(&s, stm, 1, reinterpret_cast<const std::uint8_t*>(admin.data()), 0,
           static_cast<std::int32_t>(admin.size()));
  dsmsv2_c(&s, stm, 4, reinterpret_cast<const std::uint8_t*>(&pw(usr, usr_block::name)), 0, name_bytes);
  std::array<std::int32_t, 6> run{0, thr + thr::usr_start, stm};
  constexpr std::int32_t first_pc = 2;
  pw(stm, stm::pc) = first_pc;
  // The statement runs unopened: it reads as of the session's current statement.
  pw(stm, stm::cursor_order_number) = pw(run[1], usr_block::cursor_order_number);
  dsexe3(run.data());
  // The image finds the group whatever the session's password; its grant output decides.
  constexpr std::int32_t granted_output = 5;
  std::int32_t granted = 0;
  if (run[0] == 0) dsmis2_c(&s, stm, granted_output, &granted);
  block[0] = run[0] == 0 && s == 0 && granted == 1 ? 0 : 1;
}
