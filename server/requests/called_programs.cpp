#include "server/requests/called_programs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "dictionary/compreaders/compiler_readers.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/called_object_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/spcom3.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/compile_unit.h"
#include "server/requests/routine_program.h"
#include "server/requests/statement_attach.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::server::requests::called_programs {
namespace {

namespace cu = compile_unit;
namespace co = exec::called_object;
namespace csd = exec::csd;
namespace sdl = exec::section_descriptor;
namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace cres = compiler::result;
namespace copt = compiler::option;
using compile_unit::unit_field;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t text_missing = -19007;  // "Inconsistency detected when trying to update dictionary"
constexpr std::int32_t unexpected_answer = -19255;  // the front end asked for an object at run time
constexpr std::int32_t compile_without_checks =
    9;  // the statements of a routine run with its definer's rights

// A program handed to a sub-unit: descriptor, data area, statement descriptor, pool entry.
struct Program {
  std::int32_t sd = 0;
  std::int32_t stg = 0;
  std::int32_t snd = 0;
  std::int32_t shp = 0;
  std::int32_t dbginf = 0;
};

// The sub-unit's statement object, its frame filled with the program; 0 or the error.
std::int32_t give_statement(std::int32_t usr, std::int32_t u, const Program& p) {
  const std::int32_t s = statement_attach::new_statement(usr);
  if (s == 0) return pool_exhausted;
  unit_field(u, cu::statement) = s;
  unit_field(u, cu::created) = 1;
  unit_field(u, cu::sd) = p.sd;
  unit_field(u, cu::pgm) = p.sd + w(p.sd, sdl::program_start);
  unit_field(u, cu::stg) = p.stg;
  unit_field(u, cu::shp) = p.shp;
  const std::int32_t frame = s + stm::com;
  w(frame, com::sd) = p.sd;
  w(frame, com::pgm) = unit_field(u, cu::pgm);
  w(frame, com::stg) = p.stg;
  w(frame, com::snd) = p.snd;
  w(frame, com::shp) = p.shp;
  w(frame, com::dbginf) = p.dbginf;
  return 0;
}

// The session's naming (schema and path of its current level), replaced by a routine's own
// while its statements compile and given back after.
class RoutineNaming {
 public:
  RoutineNaming(std::int32_t usr, std::int32_t routine) : usr_(usr), level_(w(usr, ub::lvl)) {
    if (level_ == 0 || routine <= 0) return;
    std::copy_n(&w(level_, exec::lvl::name), saved_.size(), saved_.begin());
    std::int32_t st[2] = {0, usr};
    auto* naming = reinterpret_cast<std::uint8_t*>(&w(level_, exec::lvl::name));
    std::int32_t path_length = exec::lvl::path_bytes;
    ddlvc2_c(st, routine, naming, 0, naming + 4 * (exec::lvl::path - exec::lvl::name), &path_length);
    replaced_ = true;
  }
  RoutineNaming(const RoutineNaming&) = delete;
  RoutineNaming& operator=(const RoutineNaming&) = delete;
  ~RoutineNaming() {
    if (!replaced_) return;
    std::copy(saved_.begin(), saved_.end(), &w(level_, exec::lvl::name));
    w(usr_, ub::alternate_user) = 0;
  }

 private:
  std::int32_t usr_;
  std::int32_t level_;
  bool replaced_ = false;
  // Written before anything reads it, and only when the naming is replaced: every compile of a
  // statement passes through here, most with no routine.
  std::array<std::int32_t, exec::lvl::words - exec::lvl::name> saved_;
};

// An embedded statement compiled from its record's text: its program, fresh (an entry
// reserved for it) or taken from the shared pool; 0 or the error.
std::int32_t compile_statement(std::int32_t usr, std::int32_t record, bool* fresh, Program* out) {
  const std::int32_t* r = pool_record(record);
  const auto* text = reinterpret_cast<const std::uint8_t*>(r + co::text);
  const std::int32_t length = std::max(r[co::text_length], 0);
  // The trigger's names follow the text; their offsets count from its first byte.
  std::array<std::int32_t, 2 * compiler::substitution_pairs> names{
      r[co::qualifier_offset], r[co::qualifier_length], r[co::subject_offset],   r[co::subject_length],
      r[co::old_table_offset], r[co::old_table_length], r[co::new_table_offset], r[co::new_table_length]};
  const std::array<std::int32_t, 1> no_host_variables{-1};
  std::array<std::int32_t, copt::words> options{};
  options[copt::mode] = compile_without_checks;
  options[copt::session] = usr;
  options[copt::value] = -1;
  options[copt::single_statement] = 1;
  // A scrollable cursor's program reads its rows by the row number given as its first input.
  options[copt::cursor_variant] = r[co::scrollable];
  options[copt::word7] = r[co::scrollable];
  options[copt::word9] = r[co::request_word];
  std::array<std::int32_t, cres::words> result{};
  std::int32_t at = 0;
  dqsqm2(result.data(), text, &at, &length, no_host_variables.data(), options.data(), names.data(), text);
  services::stmtpool::free_chain(result[cres::sections]);
  const std::int32_t code = result[cres::code];
  if (code == compiler::result_published) {
    const std::int32_t e = result[cres::entry];
    *fresh = false;
    *out = {w(e, exec::shp::sd), result[cres::second], w(e, exec::shp::snd), e, 0};
    return 0;
  }
  if (code == compiler::result_done && result[cres::program] != 0) {
    const std::int32_t sd = result[cres::program];
    *fresh = true;
    *out = {sd, sd + w(sd, sdl::storage_offset), result[cres::descriptor], result[cres::entry], 0};
    return 0;
  }
  if (result[cres::program] != 0) pool_free(result[cres::program]);
  if (result[cres::descriptor] != 0) pool_free(result[cres::descriptor]);
  if (result[cres::entry] != 0) {
    std::int32_t closed[2] = {0, usr};
    std::int32_t sd = 0, snd = 0, stg = 0, dbginf = 0;
    std::array<std::int32_t, exec::eviction::words> context{};
    std::int32_t entry = result[cres::entry];
    dscsl2_c(closed, 0, &entry, &sd, &snd, &stg, &dbginf, context.data());
  }
  const std::int32_t usr_error = w(usr, ub::rvec_rcode);
  return code < 0 ? (usr_error < 0 ? usr_error : code) : unexpected_answer;
}

// A called routine: its program from the shared pool, or compiled from its text with the
// programs it calls; 0 or the error.
std::int32_t routine_program_of(std::int32_t usr, std::int32_t chain, std::int32_t u, std::int32_t routine) {
  std::array<std::int32_t, exec::program_ref::words> reference{};
  std::int32_t opened[2] = {0, usr};
  dsosp2_c(opened, reference.data(), routine, 0);
  if (opened[0] < 0) return opened[0];
  Program p{reference[exec::program_ref::sd], reference[exec::program_ref::stg],
            reference[exec::program_ref::snd], reference[exec::program_ref::shp],
            reference[exec::program_ref::dbginf]};
  if (opened[0] == 0) {
    if (const std::int32_t r = give_statement(usr, u, p); r != 0) return r;
    unit_field(u, cu::mark) = cu::mark_published;
    std::int32_t attached[2] = {0, usr};
    dqosp2_c(attached, chain, u);
    return attached[0];
  }
  // Until the statement holds the entry, a failure closes the compile lock here.
  const auto give_back = [&](std::int32_t error) {
    std::int32_t closed[2] = {0, usr};
    std::int32_t sd = 0, snd = 0, stg = 0, dbginf = 0;
    std::array<std::int32_t, exec::eviction::words> context{};
    dscsl2_c(closed, 0, &p.shp, &sd, &snd, &stg, &dbginf, context.data());
    return error;
  };
  std::array<std::int32_t, psm::request::words> request{};
  request[psm::request::session] = usr;
  std::array<std::int32_t, psm::result::words> result{};
  std::int32_t st[2] = {0, usr};
  dqpsm2_c(st, result.data(), request.data(), routine);
  if (st[0] != 0) return give_back(st[0] == routine_program::no_text ? text_missing : st[0]);
  if (result[psm::result::descriptor] != 0) pool_free(result[psm::result::descriptor]);
  p.sd = result[psm::result::program];
  p.stg = result[psm::result::data_area];
  p.snd = 0;
  dsstg2_c(p.sd, p.stg);
  if (const std::int32_t r = give_statement(usr, u, p); r != 0) {
    pool_free(p.sd);
    services::stmtpool::free_chain(result[psm::result::called_objects]);
    return give_back(r);
  }
  unit_field(u, cu::mark) = cu::mark_to_publish;
  const std::int32_t loaded = load(usr, chain, u, p.sd, p.stg, result[psm::result::called_objects], routine);
  services::stmtpool::free_chain(result[psm::result::called_objects]);
  return loaded;
}

}  // namespace

namespace {

// The routine `called` of call entry `entry` of the unit's program, attached as a sub-unit;
// a recursive call is given the statement that already runs it. The entry names the routine,
// as a query's own calls do: the program taken from the shared pool knows its calls only by
// their entries, and a recursive call, which names no pool entry, is found by that number
// among the units that run it (dqosp2_c). 0 or the error.
std::int32_t attach_called_routine(std::int32_t usr, std::int32_t chain, std::int32_t unit, std::int32_t sd,
                                   std::int32_t stg, std::int32_t entry, std::int32_t called) {
  w(sd, entry + csd::called_program) = called;
  std::int32_t* slot = pool_record(stg) + w(sd, entry + csd::csdstg);
  const std::int32_t running = statement_attach::running_unit(unit, called);
  if (w(sd, entry + csd::recursive) != 0 || running != 0) {
    statement_attach::give_callee(slot, running == 0 ? 0 : unit_field(running, cu::statement), running != 0);
    return 0;
  }
  const std::int32_t u = statement_attach::new_sub_unit(chain, unit, sd, entry);
  if (u == 0) return pool_exhausted;
  unit_field(u, cu::program_id) = called;
  if (!statement_attach::share_earlier_statement(chain, u)) {
    if (const std::int32_t e = routine_program_of(usr, chain, u, called); e != 0) return e;
  }
  slot = pool_record(stg) + w(sd, entry + csd::csdstg);
  statement_attach::give_callee(slot, unit_field(u, cu::statement), false);
  w(sd, entry + csd::shp) = unit_field(u, cu::shp);
  return 0;
}

}  // namespace

std::int32_t attach_outside_recursion(std::int32_t usr, std::int32_t chain, std::int32_t caller,
                                      std::int32_t sd, std::int32_t entry, std::int32_t* statement) {
  const std::int32_t u = statement_attach::new_sub_unit(chain, caller, sd, entry);
  if (u == 0) return pool_exhausted;
  if (const std::int32_t e = routine_program_of(usr, chain, u, unit_field(u, cu::program_id)); e != 0)
    return e;
  *statement = unit_field(u, cu::statement);
  return 0;
}

std::int32_t load(std::int32_t usr, std::int32_t chain, std::int32_t unit, std::int32_t sd, std::int32_t stg,
                  std::int32_t objects, std::int32_t routine) {
  const RoutineNaming naming(usr, routine);
  const std::int32_t sd_words = sql_pool_record_words(dbdyn2, sd);
  const auto inside = [&](std::int32_t entry) {
    return entry >= sdl::image_words && entry + csd::words <= sd_words &&
           w(sd, entry + csd::type) != csd::end;
  };
  for (std::int32_t record = objects; record != 0; record = pool_record(record)[co::next]) {
    const std::int32_t* r = pool_record(record);
    const std::int32_t entry = r[co::call_status_area];
    if (!inside(entry)) return unexpected_answer;
    if (r[co::kind] == co::kind_routine) {
      if (const std::int32_t e = attach_called_routine(usr, chain, unit, sd, stg, entry, r[co::routine_id]);
          e != 0) {
        return e;
      }
      continue;
    }
    const std::int32_t u = statement_attach::new_sub_unit(chain, unit, sd, entry);
    if (u == 0) return pool_exhausted;
    bool fresh = false;
    Program p;
    if (const std::int32_t e = compile_statement(usr, record, &fresh, &p); e != 0) return e;
    if (const std::int32_t e = give_statement(usr, u, p); e != 0) {
      if (fresh) pool_free(p.sd);
      return e;
    }
    unit_field(u, cu::mark) = fresh ? cu::mark_to_publish : cu::mark_published;
    pool_record(stg)[w(sd, entry + csd::csdstg) + csd::csdstg_original_stm] = unit_field(u, cu::statement);
    w(sd, entry + csd::shp) = p.shp;
    // The statement's own calls: the functions its query names and the triggers its change
    // fires. A shared program names them by their pool entries.
    if (fresh) {
      if (const std::int32_t e = load(usr, chain, u, p.sd, p.stg, 0, 0); e != 0) return e;
    } else {
      std::int32_t attached[2] = {0, usr};
      dqosp2_c(attached, chain, u);
      if (attached[0] < 0) return attached[0];
    }
  }
  // The routines a program names by number alone: a query's functions, a data change's
  // triggers.
  const std::int32_t list = w(sd, sdl::call_status);
  for (std::int32_t entry = list; list > 0 && inside(entry); entry += csd::words) {
    const std::int32_t called = w(sd, entry + csd::called_program);
    const std::int32_t* slot = pool_record(stg) + w(sd, entry + csd::csdstg);
    if (!csd::routine_type(w(sd, entry + csd::type)) || called <= 0 || w(sd, entry + csd::shp) != 0 ||
        slot[csd::csdstg_original_stm] != 0) {
      continue;
    }
    if (const std::int32_t e = attach_called_routine(usr, chain, unit, sd, stg, entry, called); e != 0)
      return e;
  }
  return 0;
}

}  // namespace tavik::server::requests::called_programs
