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
#include <optional>
#include <span>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/control_blocks.h"
#include "services/messages/messages.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_seams.h"
#include "services/stmtobj/statement_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::stmtobj {

std::span<const std::int32_t> section_list(std::int32_t sd_index, std::int32_t start_word, std::int32_t words_each) {
  const std::int32_t* d = record(sd_index);
  const std::int32_t size = record_words(sd_index);
  const std::int32_t start = d[start_word];
  const std::int32_t count = d[start_word + 1];
  if (start <= 0 || count <= 0 || start + count * words_each > size) return {};
  return {d + start, static_cast<std::size_t>(count * words_each)};
}

namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::section_descriptor;

// The table descriptor areas of a table list of a command (SD and STG set), walked in place:
// the list's entries are word offsets into the storage, up to an end mark. Nothing is
// collected, so the loop bodies leave the section and storage records alone, and a walk may
// stop at the first answer.
class TablesInPlace {
 public:
  TablesInPlace(std::int32_t sd_index, std::int32_t stg, std::int32_t list = sd::permanent_start)
      : offsets_(sd_index == 0 || stg == 0 ? std::span<const std::int32_t>{}
                                           : section_list(sd_index, list, 1)),
        stg_(stg) {}

  class Iterator {
   public:
    Iterator(const std::int32_t* at, const std::int32_t* end, std::int32_t stg)
        : at_(at), end_(end), stg_(stg) {
      stop_at_end_mark();
    }
    std::int32_t* operator*() const { return record(stg_ + *at_); }
    Iterator& operator++() {
      ++at_;
      stop_at_end_mark();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void stop_at_end_mark() {
      if (at_ != end_ && *at_ < 0) at_ = end_;
    }
    const std::int32_t* at_;
    const std::int32_t* end_;
    std::int32_t stg_;
  };
  Iterator begin() const { return {offsets_.data(), offsets_.data() + offsets_.size(), stg_}; }
  Iterator end() const {
    const std::int32_t* last = offsets_.data() + offsets_.size();
    return {last, last, stg_};
  }

 private:
  std::span<const std::int32_t> offsets_;
  std::int32_t stg_;
};

// The parameter area size in words of a {offset, length} list; nullopt when it has no entries.
std::optional<std::int32_t> area_words(std::int32_t sd_index, std::int32_t start_word) {
  const auto list = section_list(sd_index, start_word, 2);
  std::int32_t bytes = 0;
  bool any = false;
  for (std::size_t i = 0; i + 1 < list.size() && list[i] >= 0; i += 2) {
    bytes += list[i + 1];
    any = true;
  }
  const std::int32_t word = exec::dscsp2[exec::sp::bytes_per_word];
  if (!any) return std::nullopt;
  return (bytes - 1) / word + 1;
}

struct DatabankUse {
  std::int32_t dcb;
  std::int32_t level;
};

// The databanks an open's tables use, at most max_databanks; kept on the stack, as every
// execution of a statement opens it.
struct DatabankUses {
  std::array<DatabankUse, max_databanks> items;
  std::int32_t count = 0;
  std::span<const DatabankUse> used() const {
    return std::span(items).first(static_cast<std::size_t>(count));
  }
};

// Adds the databank of a table to `uses` when the databank is transactional (TRANS_MODE 2
// or 3); a table the statement may write raises the pair's level to 3. 0 or -11013.
std::int32_t add_databank(const std::int32_t* tda, DatabankUses& uses) {
  const std::int32_t tcb = tda[exec::tda::control_record];
  if (tcb <= 0) return 0;
  const std::int32_t dcb = record(tcb)[exec::tcb::dcb];
  if (dcb <= 0) return 0;
  const std::int32_t mode = record(dcb)[exec::dcb::trans_mode];
  if (mode != 2 && mode != 3) return 0;
  DatabankUse* const first = uses.items.data();
  DatabankUse* found =
      std::find_if(first, first + uses.count, [dcb](const DatabankUse& u) { return u.dcb == dcb; });
  if (found == first + uses.count) {
    if (uses.count == max_databanks) return too_many_databanks;
    *found = {dcb, 1};
    ++uses.count;
  }
  if (tda[exec::tda::access_mode] <= 3) found->level = 3;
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

// Sizes the parameter areas of a command, unless its program is of type 15 (a Level-2
// access program, whose sizes its builder set); a list without entries keeps its size.
void size_parameter_areas(std::int32_t* command) {
  if (record(command[com::sd])[sd::program_type] == 15) return;
  if (const auto words = area_words(command[com::sd], sd::output_start)) command[com::oparsz_w] = *words;
  if (const auto words = area_words(command[com::sd], sd::input_start)) command[com::iparsz_w] = *words;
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
    std::int32_t* trs = record(t);
    if (--trs[exec::trs::stm_count] >= 1 || trs[exec::trs::status] != 0) continue;
    std::int32_t* link = &record(usr)[ub::trs];
    while (*link != 0 && *link != t) link = &record(*link)[exec::trs::next];
    if (*link == 0) {
      std::int32_t* u = record(usr);
      const std::int32_t dcb = trs[exec::trs::dcb];
      u[ub::rvec_rcode] = trs_chain_corrupt;
      u[ub::rvec_lid] = dcb > 0 ? record(dcb)[exec::dcb::lid] : 0;
      u[ub::rvec_seqno] = -1;
      u[ub::rvec_bitvec] = exec::dscsu2[exec::su::class_4];
      dserr2_c(0, usr, first_error.data());
      continue;
    }
    *link = trs[exec::trs::next];
    std::int32_t freed = t;
    dgspc2_c(dbdyn2, &freed, 0);
  }
  std::int32_t freed = list;
  dgspc2_c(dbdyn2, &freed, 0);
  st[stm::ltrs] = 0;
}

// An open that fails gives back what it took: the statement stays loaded (STATUS 1), so
// neither its close nor its release would close its tables. The databank uses counted so
// far go, and the tables of the commands the open reached close again (a table that is not
// open closes as a no-op); the session's error record stays that of `error`.
void undo_open(std::int32_t* block, std::span<const std::int32_t> reached, std::int32_t error) {
  answer(block, error);
  const std::int32_t usr = block[1];
  std::array<std::int32_t, 12> kept{};
  dserr2_c(0, usr, kept.data());
  std::array<std::int32_t, 12> ignored{};
  release_databanks(block, ignored);
  for (const std::int32_t c : reached) seams::close_tables(block, c);
  dserr2_c(1, usr, kept.data());
}

// The end of every open: the databank list, the active command and STATUS 5.
void finish_open(std::int32_t* block, std::span<const DatabankUse> uses, std::span<const std::int32_t> reached) {
  const std::int32_t s = block[2];
  if (const std::int32_t e = store_databanks(block[1], s, uses); e != 0) return undo_open(block, reached, e);
  record(s)[stm::active_com] = s + stm::com;
  record(s)[stm::status] = 5;
  block[0] = 0;
}

// Whether table `tname` is in the first table list of a statement on `chain` other than `s`
// whose tables are open.
bool used_by_other(std::int32_t chain, std::int32_t s, std::int32_t tname) {
  for (std::int32_t o = chain; o != 0; o = record(o)[stm::next]) {
    const std::int32_t* other = record(o);
    if (o == s || idle(other[stm::status])) continue;
    for (const std::int32_t* tda : TablesInPlace(other[stm::sd], other[stm::stg])) {
      if (tda[exec::tda::handle_second] == tname) return true;
    }
  }
  return false;
}

// Records `code` for the table of `tda` in the session's error record.
void table_error(std::int32_t* block, std::int32_t code, const std::int32_t* tda, std::int32_t bitvec) {
  answer(block, code);
  record(block[1])[ub::rvec_tname] = tda[exec::tda::handle_second];
  if (bitvec >= 0) record(block[1])[ub::rvec_bitvec] = bitvec;
}

}  // namespace
}  // namespace tavik::services::stmtobj

TAVIK_API void dsost3(std::int32_t* block) {
  using namespace tavik::services::stmtobj;
  const std::int32_t mode = block[0];
  DatabankUses uses;
  const Commands commands(block[2]);
  const std::span<const std::int32_t> all = commands.all();
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::span<const std::int32_t> reached(all.data(), k + 1);
    std::int32_t* command = record(all[k]);
    if (command[com::shp] == 0) {
      if (const std::int32_t e = seams::open_private_section(block, all[k]); e != 0) {
        return undo_open(block, reached, e);
      }
    }
    if (const std::int32_t e = seams::open_storage(block, all[k]); e != 0) return undo_open(block, reached, e);
    if (command[com::sd] == 0) continue;
    if (mode >= 0) {
      for (const std::int32_t* tda : TablesInPlace(command[com::sd], command[com::stg])) {
        if (const std::int32_t e = add_databank(tda, uses); e != 0) return undo_open(block, reached, e);
      }
    }
    size_parameter_areas(command);
  }
  finish_open(block, uses.used(), all);
}

TAVIK_API void dsostx3(std::int32_t* block, const std::int32_t* source) {
  using namespace tavik::services::stmtobj;
  namespace code = tavik::services::code;
  const std::int32_t mode = block[0];
  std::int32_t* command = record(block[2] + stm::com);
  const std::int32_t d = command[com::sd];
  const bool single = command[com::next_com] == 0 && command[com::shp] == 0 && d != 0 && command[com::stg] != 0 &&
                      record(d)[sd::program_type] != 15;
  // The statement's one table, in its permanent or its temporary list.
  std::int32_t* tda = nullptr;
  std::int32_t tables = 0;
  if (single) {
    for (const std::int32_t list : {sd::permanent_start, sd::temporary_start}) {
      for (std::int32_t* t : TablesInPlace(d, command[com::stg], list)) {
        tda = t;
        ++tables;
      }
    }
  }
  if (tables != 1) return answer(block, code::invalid_parameter);
  duostx1_c(tda, mode, source[tavik::exec::tda::control_record]);
  if (tda[tavik::exec::tda::status] != 0) return answer(block, tda[tavik::exec::tda::status]);
  const std::int32_t reached[] = {block[2] + stm::com};
  DatabankUses uses;
  if (mode >= 0) {
    for (const std::int32_t* first : TablesInPlace(d, command[com::stg])) {
      if (const std::int32_t e = add_databank(first, uses); e != 0) return undo_open(block, reached, e);
    }
  }
  size_parameter_areas(command);
  finish_open(block, uses.used(), reached);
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
  for (const std::int32_t c : CommandChain(s)) {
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
  for (const std::int32_t* tda : TablesInPlace(st[stm::sd], st[stm::stg])) {
    const std::int32_t tname = tda[tavik::exec::tda::handle_second];
    if (!used_by_other(record(level)[lvl::stm], s, tname) && !used_by_other(record(level)[lvl::cucb], s, tname)) {
      block[0] = 0;
      return;
    }
  }
}

TAVIK_API void dsopt3(std::int32_t* block, std::int32_t* tda, std::int32_t* control) {
  using namespace tavik::services::stmtobj;
  namespace tda_word = tavik::exec::tda;
  if (tda[tda_word::access_mode] == 1) {
    std::int32_t users = 0;
    dutcbuc1_c(&users, tda[tda_word::handle_second]);
    if (users < 0) return table_error(block, users, tda, -1);
    const std::int32_t kind = tda[tda_word::table_kind];
    const bool index = kind == tavik::exec::icb::index_type || kind == 12;
    if (index || users > 0) {
      std::int32_t status[2] = {0, block[1]};
      dsfsh2_c(status, 2, tda[tda_word::handle_second]);
    }
  }
  duopt1(tda, control);
  // The open goes in steps: a positive status asks the caller to continue and is passed on
  // without touching the session's error words.
  const std::int32_t e = tda[tda_word::status];
  if (e < 0) return table_error(block, e, tda, tavik::exec::dscsu2[tavik::exec::su::class_duplicate]);
  block[0] = e;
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
