// Opening, closing and the release question of statement objects (see the header).
//
// A statement object and its records belong to one session and are handled on that
// session's request thread, so nothing here takes a lock. Words read from the records are
// checked where a wrong one would send a walk outside the pool: a table descriptor without
// a TCB or a TCB without a DCB is passed over, a section list whose place or count lies
// outside its record is taken as empty.
#include "services/stmtobj/statement_objects.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_seams.h"

namespace tavik::services::stmtobj {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;

std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

std::int32_t record_words(std::int32_t p) { return p > 0 ? sql_pool_record_words(dbdyn2, p) : 0; }

void answer(std::int32_t* block, std::int32_t code) {
  block[0] = code;
  if (code < 0) record(block[1])[ub::rvec_rcode] = code;
}

// The command records of a statement: the embedded one first, then its NEXT_COM chain.
std::vector<std::int32_t> commands(std::int32_t s) {
  std::vector<std::int32_t> all;
  for (std::int32_t c = s + stm::com; c != 0; c = record(c)[com::next_com]) all.push_back(c);
  return all;
}

// The words of a list of a section descriptor, {start, count} at `start_word`, or an empty
// span when the list lies outside the descriptor's record.
std::span<const std::int32_t> section_list(std::int32_t sd_index, std::int32_t start_word, std::int32_t words_each) {
  const std::int32_t* d = record(sd_index);
  const std::int32_t size = record_words(sd_index);
  const std::int32_t start = d[start_word];
  const std::int32_t count = d[start_word + 1];
  if (start <= 0 || count <= 0 || start + count * words_each > size) return {};
  return {d + start, static_cast<std::size_t>(count * words_each)};
}

// The table descriptor areas of the first table list of a command (SD and STG set).
std::vector<std::int32_t*> first_tables(std::int32_t sd_index, std::int32_t stg) {
  std::vector<std::int32_t*> tdas;
  if (sd_index == 0 || stg == 0) return tdas;
  for (const std::int32_t offset : section_list(sd_index, sd::permanent_start, 1)) {
    if (offset < 0) break;
    tdas.push_back(record(stg + offset / 4));
  }
  return tdas;
}

// The parameter area size in words of a {offset, length} list, 0 when it has no entries.
std::int32_t area_words(std::int32_t sd_index, std::int32_t start_word) {
  const auto list = section_list(sd_index, start_word, 2);
  std::int32_t bytes = 0;
  bool any = false;
  for (std::size_t i = 0; i + 1 < list.size() && list[i] >= 0; i += 2) {
    bytes += list[i + 1];
    any = true;
  }
  const std::int32_t word = exec::dscsp2[exec::sp::bytes_per_word];
  return any ? (bytes - 1) / word + 1 : 0;
}

struct DatabankUse {
  std::int32_t dcb;
  std::int32_t level;
};

// Adds the databanks of a command's tables to `uses`; 0 or -11013.
std::int32_t collect_databanks(std::int32_t sd_index, std::int32_t stg, std::vector<DatabankUse>& uses) {
  for (const std::int32_t* tda : first_tables(sd_index, stg)) {
    const std::int32_t tcb = tda[exec::tda::control_record];
    if (tcb <= 0) continue;
    const std::int32_t dcb = record(tcb)[exec::tcb::dcb];
    if (dcb <= 0) continue;
    const std::int32_t mode = record(dcb)[exec::dcb::trans_mode];
    if (mode != 2 && mode != 3) continue;
    auto found = std::find_if(uses.begin(), uses.end(), [dcb](const DatabankUse& u) { return u.dcb == dcb; });
    if (found == uses.end()) {
      if (static_cast<std::int32_t>(uses.size()) == max_databanks) return too_many_databanks;
      uses.push_back({dcb, 1});
      found = uses.end() - 1;
    }
    if (tda[exec::tda::access_mode] <= 3) found->level = 3;
  }
  return 0;
}

// The session's TRS of databank `dcb`, appended (STATUS 0) when there is none; 0 when the
// pool is exhausted.
std::int32_t databank_use(std::int32_t usr, std::int32_t dcb) {
  std::int32_t* link = &record(usr)[ub::trs];
  for (; *link != 0; link = &record(*link)[exec::trs::next]) {
    if (record(*link)[exec::trs::dcb] == dcb) return *link;
  }
  std::int32_t t = 0;
  if (dgspc2_c(dbdyn2, &t, 4 * exec::trs::words) == 0) return 0;
  record(t)[exec::trs::dcb] = dcb;
  *link = t;
  return t;
}

// Stores the statement databank list: pairs {TRS, level}, each followed by -1 as it is
// made, so that a list cut short by an exhausted pool still closes cleanly.
std::int32_t store_databanks(std::int32_t usr, std::int32_t s, std::span<const DatabankUse> uses) {
  if (uses.empty()) return 0;
  std::int32_t list = 0;
  if (dgspc2_c(dbdyn2, &list, 4 * (2 * static_cast<std::int32_t>(uses.size()) + 1)) == 0) {
    return code::pool_exhausted;
  }
  record(list)[0] = -1;
  record(s)[stm::ltrs] = list;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const std::int32_t t = databank_use(usr, uses[i].dcb);
    if (t == 0) return code::pool_exhausted;
    ++record(t)[exec::trs::stm_count];
    std::int32_t* pair = record(list) + 2 * i;
    pair[0] = t;
    pair[1] = uses[i].level;
    pair[2] = -1;
  }
  return 0;
}

// Gives up the statement's databank uses: a TRS that no statement holds and the
// transaction did not touch leaves the session's chain.
void release_databanks(std::int32_t* block, std::array<std::int32_t, 12>& first_error) {
  std::int32_t* st = record(block[2]);
  const std::int32_t list = st[stm::ltrs];
  if (list == 0) return;
  const std::int32_t usr = block[1];
  const std::int32_t size = record_words(list);
  for (std::int32_t k = 0; k + 1 < size && record(list)[k] > 0; k += 2) {
    const std::int32_t t = record(list)[k];
    std::int32_t* link = &record(usr)[ub::trs];
    while (*link != 0 && *link != t) link = &record(*link)[exec::trs::next];
    if (*link == 0) {
      std::int32_t* u = record(usr);
      const std::int32_t dcb = record(t)[exec::trs::dcb];
      u[ub::rvec_rcode] = trs_chain_corrupt;
      u[ub::rvec_lid] = dcb > 0 ? record(dcb)[exec::dcb::lid] : 0;
      u[ub::rvec_seqno] = -1;
      u[ub::rvec_bitvec] = exec::dscsu2[exec::su::class_4];
      dserr2_c(0, usr, first_error.data());
      continue;
    }
    std::int32_t* trs = record(t);
    if (--trs[exec::trs::stm_count] < 1 && trs[exec::trs::status] == 0) {
      *link = trs[exec::trs::next];
      std::int32_t freed = t;
      dgspc2_c(dbdyn2, &freed, 0);
    }
  }
  std::int32_t freed = list;
  dgspc2_c(dbdyn2, &freed, 0);
  st[stm::ltrs] = 0;
}

bool idle(std::int32_t state) { return state == 1 || state == 6 || state == 9; }

// Whether table `tname` is in the first table list of a statement on `chain` other than `s`
// whose tables are open.
bool used_by_other(std::int32_t chain, std::int32_t s, std::int32_t tname) {
  for (std::int32_t o = chain; o != 0; o = record(o)[stm::next]) {
    const std::int32_t* other = record(o);
    if (o == s || idle(other[stm::status])) continue;
    for (const std::int32_t* tda : first_tables(other[stm::sd], other[stm::stg])) {
      if (tda[exec::tda::handle_second] == tname) return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace tavik::services::stmtobj

TAVIK_API void dsost3(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  const std::int32_t mode = block[0];
  const std::int32_t s = block[2];
  std::vector<DatabankUse> uses;
  for (const std::int32_t c : commands(s)) {
    std::int32_t* command = record(c);
    if (command[com::shp] == 0) {
      if (const std::int32_t e = seams::open_private_section(block, c); e != 0) return answer(block, e);
    }
    if (const std::int32_t e = seams::open_storage(block, c); e != 0) return answer(block, e);
    if (command[com::sd] == 0) continue;
    if (mode >= 0) {
      if (const std::int32_t e = collect_databanks(command[com::sd], command[com::stg], uses); e != 0) {
        return answer(block, e);
      }
    }
    if (record(command[com::sd])[sd::program_type] != 15) {
      command[com::oparsz_w] = area_words(command[com::sd], sd::output_start);
      command[com::iparsz_w] = area_words(command[com::sd], sd::input_start);
    }
  }
  if (const std::int32_t e = store_databanks(block[1], s, uses); e != 0) return answer(block, e);
  record(s)[stm::active_com] = s + stm::com;
  record(s)[stm::status] = 5;
  block[0] = 0;
}

TAVIK_API void dscst3(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  namespace tp = tavik::exec::tp;
  const std::int32_t usr = block[1];
  const std::int32_t s = block[2];
  std::int32_t* st = record(s);
  std::array<std::int32_t, 12> first_error{};
  if (const std::int32_t t = st[stm::tp]; t != 0 && record(t)[tp::owner_stm] == s) {
    std::int32_t* session = record(usr) + ub::trv_cond;
    record(t)[tp::next] = session[tavik::exec::usr::tp];
    session[tavik::exec::usr::tp] = t;
    session[tavik::exec::usr::trv_cond] = 3;
    duetp1(session);
    st[stm::tp] = 0;
  }
  release_databanks(block, first_error);
  for (const std::int32_t c : commands(s)) {
    if (record(c)[com::sd] == 0) continue;
    if (seams::close_tables(block, c) < 0) dserr2_c(0, usr, first_error.data());
  }
  st[stm::status] = 6;
  if (first_error[0] != 0) {
    dserr2_c(1, usr, first_error.data());
    block[0] = first_error[0];
    return;
  }
  block[0] = 0;
}

TAVIK_API void dsctu2(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  namespace lvl = tavik::exec::lvl;
  const std::int32_t s = block[2];
  const std::int32_t level = block[1] > 0 ? record(block[1])[ub::lvl] : 0;
  if (s <= 0 || record_words(s) < stm::words || level == 0) return dssec2(block);
  const std::int32_t* st = record(s);
  block[0] = 1;
  if (st[stm::status] == 1) return;
  for (const std::int32_t* tda : first_tables(st[stm::sd], st[stm::stg])) {
    const std::int32_t tname = tda[tavik::exec::tda::handle_second];
    if (!used_by_other(record(level)[lvl::stm], s, tname) && !used_by_other(record(level)[lvl::cucb], s, tname)) {
      block[0] = 0;
      return;
    }
  }
}

TAVIK_API std::int32_t dstpstate2_c(std::int32_t session) {
  using namespace tavik::services::stmtobj;
  const std::int32_t t = record(session)[ub::tp];
  return t == 0 ? 0 : record(t)[tavik::exec::tp::transaction_state];
}

TAVIK_API std::int32_t dstpscope2_c(std::int32_t session) {
  using namespace tavik::services::stmtobj;
  const std::int32_t t = record(session)[ub::tp];
  if (t == 0 || record(t)[tavik::exec::tp::transaction_state] == 0) return 0;
  return record(t)[tavik::exec::tp::transaction_scope];
}
