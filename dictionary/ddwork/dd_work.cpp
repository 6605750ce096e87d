// The dictionary work bracket and the session's dictionary work area (dd_work.h).
#include "dictionary/ddwork/dd_work.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dictionary/ddwork/dd_work_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "services/ddlwork/ddl_record.h"
#include "services/stmtobj/statement_objects.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::ddwork {
namespace {

namespace ub = exec::usr_block;
namespace hr = exec::handler;
namespace tx = services::transactions;

// Scopes of the session's transaction.
constexpr std::int32_t scope_dml = 1;
constexpr std::int32_t scope_kept = 2;
constexpr std::int32_t scope_ddl = 3;
constexpr std::int32_t scope_backup = 4;
// TRANSACTION_START 2: the client starts transactions explicitly.
constexpr std::int32_t explicit_start = 2;
constexpr std::int32_t implicit_start = 1;
// Clients up to this protocol level may not keep a DDL transaction open.
constexpr std::int32_t level_21 = 21;
constexpr std::int32_t generator_new = -242;
constexpr std::int32_t generator = 242;

std::int32_t& pw(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

std::int32_t allocate(std::int32_t bytes, bool cleared) {
  std::int32_t r = 0;
  return cleared ? dgspc2_c(dbdyn2, &r, bytes) : dgspa2_c(dbdyn2, &r, bytes);
}
void release(std::int32_t& record) {
  if (record != 0) dgspc2_c(dbdyn2, &record, 0);
  record = 0;
}

// The client's protocol level; 0 for a session without a connection.
std::int32_t client_level(std::int32_t usr) {
  const std::int32_t cha = pw(usr, ub::cha);
  return cha == 0 ? 0 : pw(cha, exec::cha::protocol_version);
}

bool generator_mode() {
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  if (system == 0) return false;
  const std::int32_t mode = pw(system, exec::sys::mode);
  return mode == generator_new || mode == generator;
}

// The calling thread's THR, 0 when thread variable 1 cannot be read.
std::int32_t thread_record() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, 1);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

// A level-21 client that starts transactions explicitly runs its dictionary work as if it
// started them implicitly; the setting comes back at every exit.
class ImplicitStartForOldClients {
 public:
  explicit ImplicitStartForOldClients(std::int32_t usr) : usr_(usr) {
    lifted_ = client_level(usr) <= level_21 && pw(usr, ub::transaction_start) == explicit_start;
    if (lifted_) pw(usr, ub::transaction_start) = implicit_start;
  }
  ~ImplicitStartForOldClients() {
    if (lifted_) pw(usr_, ub::transaction_start) = explicit_start;
  }
  ImplicitStartForOldClients(const ImplicitStartForOldClients&) = delete;
  ImplicitStartForOldClients& operator=(const ImplicitStartForOldClients&) = delete;

 private:
  std::int32_t usr_;
  bool lifted_ = false;
};

// A handler record {kind, session} of the transaction routines: its result.
std::int32_t end_transaction(std::int32_t usr, std::int32_t kind) {
  std::array<std::int32_t, hr::words> h{kind, usr, 0, 0};
  dstpendtrans2(h.data());
  return h[hr::status];
}

std::int32_t set_scope(std::int32_t usr, std::int32_t scope) {
  std::int32_t r = 0;
  dstpsetscope2_c(&r, usr, scope);
  return r;
}

std::int32_t begin(std::int32_t kind, std::int32_t usr) {
  const ImplicitStartForOldClients start(usr);
  std::int32_t active = 0;
  if (!generator_mode()) {
    const std::int32_t scope = dstpscope2_c(usr);
    if (scope == scope_dml || scope == scope_backup || pw(usr, ub::wht) != 0) return code::mixing_ddl_dml;
    if (pw(usr, ub::xaent) != 0) return code::distributed;
    if (scope == scope_kept) {
      std::array<std::int32_t, 2> commit{0, usr};
      dsetr3(commit.data());
      if (commit[0] != 0) return commit[0];
    }
    dstpddlstate2_c(&active, usr);
    if (active < 0) return active;
  }
  if (active == 0) {
    std::array<std::int32_t, hr::words> b{kind == 0 ? 1 : kind, usr, 0, 0};
    dsbtr3(b.data());
    if (b[hr::status] != 0) return b[hr::status];
  }
  std::array<std::int32_t, 2> area{0, usr};
  ddbdd3(area.data());
  if (area[0] != 0) return area[0];
  return set_scope(usr, scope_ddl);
}

std::int32_t end(std::int32_t failed, std::int32_t usr) {
  if (pw(usr, ub::dducom) == 0) return code::no_work_area;
  std::int32_t first = 0;
  const auto note = [&first](std::int32_t r) {
    if (first == 0) first = r;
  };
  const bool keep_open = !generator_mode() && pw(usr, ub::transaction_autocommit) == tx::autocommit_off &&
                         client_level(usr) > level_21;
  if (keep_open && failed != 0) {
    std::int32_t r = 0;
    dstprollbmark2_c(&r, usr);
    note(r);
    std::array<std::int32_t, hr::words> h{tx::end_kind::rollback, usr, 0, 0};
    dstpdeallocddl2_c(h.data(), pw(usr, ub::tp));
    note(h[hr::status]);
    note(set_scope(usr, scope_ddl));
  } else if (keep_open) {
    note(set_scope(usr, scope_kept));
  } else {
    note(end_transaction(usr, failed != 0 ? tx::end_kind::rollback : tx::end_kind::commit));
  }
  std::array<std::int32_t, 2> area{0, usr};
  ddedd3(area.data());
  note(area[0]);
  return first;
}

std::int32_t create_area(std::int32_t usr) {
  const std::int32_t thr = thread_record();
  if (thr == 0) return code::thread_initialization;
  pw(thr + exec::thr::usr_start, ub::tp) = pw(usr, ub::tp);
  if (pw(usr, ub::dducom) != 0) return 0;
  const std::int32_t area = allocate(work_area::bytes, true);
  if (area == 0) return code::pool_exhausted;
  pw(usr, ub::dducom) = area;
  std::array<std::int32_t, 2> s{0, usr};
  std::int32_t length = 0;
  ddcus2(s.data(), reinterpret_cast<std::uint8_t*>(&pw(area, work_area::ident_name)), &length);
  pw(area, work_area::ident_name_length) = length;
  std::memcpy(&pw(area, work_area::default_schema), &pw(area, work_area::ident_name), work_area::name_bytes);
  pw(area, work_area::default_schema_length) = length;
  std::int32_t slots = allocate(slot::table_bytes, false);
  if (slots == 0) {
    // Nothing may find an area without its slot table.
    pw(usr, ub::dducom) = 0;
    std::int32_t record = area;
    release(record);
    return code::pool_exhausted;
  }
  for (std::int32_t k = 0; k < slot::count; ++k) pw(slots, k * slot::words + slot::statement) = 0;
  pw(area, work_area::slot_table) = slots;
  return 0;
}

std::int32_t free_area(std::int32_t usr) {
  std::int32_t area = pw(usr, ub::dducom);
  if (area == 0) return code::no_work_area;
  // The thread's session held a copy of the work's context; when the work is the thread's
  // own session the word is the context itself, which stays for the next transaction (its
  // queues are kernel tables that only the context's end closes).
  if (const std::int32_t thr = thread_record(); thr != 0 && thr + exec::thr::usr_start != usr) {
    pw(thr + exec::thr::usr_start, ub::tp) = 0;
  }
  release(pw(area, work_area::executor_area_1));
  release(pw(area, work_area::executor_area_2));
  if (const std::int32_t slots = pw(area, work_area::slot_table); slots != 0) {
    for (std::int32_t k = 0; k < slot::count; ++k) {
      std::int32_t* s = &pw(slots, k * slot::words);
      if (s[slot::statement] != 0) ddcdp1(s);
    }
    release(pw(area, work_area::slot_table));
  }
  // Freeing a link hands back its word 0, the next link.
  for (std::int32_t& link = pw(area, work_area::copy_list); link != 0;) dgspc2_c(dbdyn2, &link, 0);
  release(area);
  pw(usr, ub::dducom) = 0;
  return 0;
}

}  // namespace
}  // namespace tavik::dictionary::ddwork

using namespace tavik::dictionary::ddwork;

TAVIK_API void ddbtr3(std::int32_t* status) { status[0] = begin(status[0], status[1]); }

TAVIK_API void ddetr3(std::int32_t* status) { status[0] = end(status[0], status[1]); }

TAVIK_API void ddbdd3(std::int32_t* status) { status[0] = create_area(status[1]); }

TAVIK_API void ddedd3(std::int32_t* status) { status[0] = free_area(status[1]); }

TAVIK_API void ddcus2(std::int32_t* status, std::uint8_t* name, std::int32_t* length) {
  const std::int32_t level = pw(status[1], tavik::exec::usr_block::lvl);
  const auto* text = reinterpret_cast<const std::uint8_t*>(&pw(level, tavik::exec::lvl::name));
  std::copy_n(text, work_area::name_bytes, name);
  constexpr std::uint8_t blank = ' ';
  mdrskc_c(name, 0, -work_area::name_bytes, &blank, length);
  status[0] = 0;
}

