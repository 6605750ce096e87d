// The listing of a statement's compiled programs (see the header).
#include "server/requests/program_dump.h"

#include <array>

#include "exec/dt2/descriptor_printer.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/lister.h"
#include "exec/dt2/listing_output.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::program_dump {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace sd = exec::sd;
namespace csd = exec::csd;
using services::stmtpool::w;

// Words of the pool record from word `from` of record `p` on; 0 when p names no record.
std::int32_t dmp_words_from(std::int32_t p, std::int32_t from) {
  const std::int32_t words = sql_pool_record_words(dbdyn2, p);
  return words > from ? words - from : 0;
}

class Dump {
 public:
  Dump(std::int32_t mode, std::int32_t flag, std::int32_t* listing) : mode_(mode), flag_(flag), listing_(listing) {}

  // Lists every frame of statement s and, with calls, the statements their calls attach.
  void statement(std::int32_t s, std::int32_t depth) {
    for (std::int32_t frame = s + stm::com; frame != 0; frame = w(frame, com::next_com)) {
      const std::int32_t d = w(frame, com::sd);
      if (d == 0) continue;
      section(d, w(frame, com::stg), depth);
      if (mode_ != statement_only && depth < deepest_call) calls(d, w(frame, com::stg), depth);
    }
  }

  bool listed() const { return listed_; }

 private:
  void section(std::int32_t d, std::int32_t storage, std::int32_t depth) {
    if (mode_ >= separators_only) {
      dtlsd2_c(dbdyn2, d, listing_, depth + 1);
      return;
    }
    dtdsd2_c(dbdyn2, d, listing_, storage);
    const std::int32_t start = w(d, sd::program_start);
    const std::int32_t words = start > 0 ? dmp_words_from(d, start) : 0;
    if (words == 0) return;
    // Routines end each instruction with a word -1.
    const std::int32_t lister_mode = w(d, sd::section_id) > sd::last_short_section_id ? 1 : 0;
    dtdmp2_c(&w(d, start), words, storage == 0 ? nullptr : &w(storage, 0), dmp_words_from(storage, 0), lister_mode,
             flag_, listing_);
    listed_ = true;
  }

  // The statements the call slots of a section attach, depth first; empty, absent and
  // recursive slots are passed over.
  void calls(std::int32_t d, std::int32_t storage, std::int32_t depth) {
    const std::int32_t list = w(d, sd::call_status);
    if (list <= 0 || storage == 0) return;
    for (std::int32_t e = d + list; w(e, csd::type) != csd::end; e += csd::words) {
      if (w(e, csd::recursive) != 0 || w(e, csd::csdstg) < 0) continue;
      const std::int32_t called = w(storage + w(e, csd::csdstg), csd::csdstg_stm);
      if (called > 0) statement(called, depth + 1);
    }
  }

  std::int32_t mode_;
  std::int32_t flag_;
  std::int32_t* listing_;
  bool listed_ = false;
};

}  // namespace
}  // namespace tavik::server::requests::program_dump

TAVIK_API void dsdmp2_c(std::int32_t* record, std::int32_t mode, std::int32_t flag, std::int32_t* listing) {
  namespace pd = tavik::server::requests::program_dump;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = record[1];
  const std::int32_t s = record[2];
  // Only the session's own statements are listed: their programs are the session's.
  if (tavik::services::stmtpool::system_record() == 0 || usr <= 0 ||
      !tavik::server::requests::statement_open::session_statement(usr, s)) {
    std::array<std::int32_t, 2> refusal{0, tavik::services::stmtpool::system_record() == 0 ? 0 : usr};
    dssec2(refusal.data());
    record[0] = refusal[0];
    return;
  }
  // A listing into the record is framed; without room every line goes to the log.
  const bool into_record = listing[tavik::exec::listing::capacity] > 0;
  if (into_record) dtini(listing);
  pd::Dump dump(mode, flag, listing);
  dump.statement(s, 0);
  if (const std::int32_t trace = w(usr, ub::traceflags); trace != 0) w(trace, 0) = 0;
  if (into_record) dtend(listing);
  record[0] = dump.listed() || mode >= pd::separators_only ? 0 : 1;
}

TAVIK_API void dsdmp3_c(std::int32_t* record, std::int32_t mode) {
  // The request's block has no room for the listing: every line goes to the server's log.
  std::array<std::int32_t, tavik::exec::listing::header_words> to_the_log{};
  dsdmp2_c(record, mode, 0, to_the_log.data());
}
