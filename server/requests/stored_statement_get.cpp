// EXECUTE STATEMENT: a stored statement taken from the shared pool, or read from the catalog
// with the routines it calls and then published, so that the next session finds it there.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dictionary/executors/stored_statements.h"
#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/spcom3.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/called_programs.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_unit.h"
#include "server/requests/routine_program.h"
#include "server/requests/statement_attach.h"
#include "server/requests/stored_statement_get.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"
#include "types/escape/translation_context.h"
#include "types/sqlsupport/identifier_unquote.h"

namespace tavik::server::requests::stored_statement_get {
namespace {

namespace cu = compile_unit;
namespace cw = compile_work;
namespace csd = exec::csd;
namespace sdl = exec::section_descriptor;
namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace dst = dictionary::statements;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t unknown_statement = -12640;
constexpr std::int32_t scroll_only = -12647;
constexpr std::int32_t not_scrollable = -12646;
constexpr std::int32_t other_compiler_version = -12649;
constexpr std::int32_t unexpected_catalog_answer = -19255;
constexpr std::int32_t taken_from_pool = 5;
constexpr std::int32_t plain_form = 1;
constexpr std::int32_t scroll_form = 2;
constexpr std::size_t name_room = 128;
constexpr std::int32_t national_width = 3;
constexpr std::int32_t quote_double = 1;
// Cursor statements are run from the copy read for this session and never shared.
constexpr bool kept_private(std::int32_t statement_class) {
  return statement_class == 77 || statement_class == 84 || statement_class == 85;
}

using compile_unit::unit_field;

std::int32_t fail(std::int32_t* status, std::int32_t error) {
  status[0] = error;
  if (status[1] > 0) w(status[1], ub::rvec_rcode) = error;
  return error;
}

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t size_of(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

// The catalog's answer to the look-up as the error the client gets.
std::int32_t lookup_error(std::int32_t answer, std::int32_t form) {
  switch (answer) {
    case dst::code::not_found:
      return unknown_statement;
    case dst::code::info_not_in_mode:
      return form == plain_form ? scroll_only : not_scrollable;
    case dst::code::info_other_version:
      return other_compiler_version;
    default:
      return unexpected_catalog_answer;
  }
}

// A pool area of `length` bytes for a program or descriptor read from the catalog; 0 when
// the pool is exhausted.
std::int32_t area_for(std::int32_t length) {
  const std::int32_t words = std::max((length + 3) / 4, 1);
  const std::int32_t a = pool_allocate(words);
  if (a != 0) std::fill_n(pool_record(a), words, 0);
  return a;
}

// Whether a program read from the catalog is one the engine can run: its program and data
// area inside the record that holds it.
bool program_fits(std::int32_t sd, std::int32_t length) {
  const std::int32_t words = length / 4;
  if (words <= sdl::image_words) return false;
  const std::int32_t start = w(sd, sdl::program_start);
  const std::int32_t storage = w(sd, sdl::storage_offset);
  return start >= sdl::image_words && storage >= start && storage + w(sd, sdl::storage_size) <= words;
}

// A closed compile lock on an entry this request opened and will not publish.
void give_back_entry(std::int32_t usr, std::int32_t* entry) {
  if (*entry == 0) return;
  std::int32_t status[2] = {0, usr};
  std::int32_t sd = 0;
  std::int32_t snd = 0;
  std::int32_t stg = 0;
  std::int32_t dbginf = 0;
  std::array<std::int32_t, exec::eviction::words> context{};
  dscsl2_c(status, 0, entry, &sd, &snd, &stg, &dbginf, context.data());
  *entry = 0;
}

// One routine use as the catalog stored it: the depth of the call, the routine and the
// bytes of its program.
struct Use {
  std::int32_t level = 0;
  std::int32_t routine = 0;
  std::int32_t length = 0;
};

std::int32_t read_uses(std::int32_t usr, std::int32_t id, std::int32_t form, std::vector<Use>& uses) {
  for (std::int32_t n = 1;; ++n) {
    Use u;
    std::int32_t st[2] = {0, usr};
    ddgetsdrefinfo3_c(st, id, form, n, &u.level, &u.routine, &u.length);
    if (st[0] == dst::code::not_found) return 0;
    if (st[0] != 0) return unexpected_catalog_answer;
    uses.push_back(u);
  }
}

// A program of the walk: its unit, descriptor and data area, where its call list stands,
// and whether it was read for this request (its call entries then learn their callees'
// entries).
struct Calling {
  std::int32_t unit = 0;
  std::int32_t sd = 0;
  std::int32_t stg = 0;
  std::int32_t at = -1;
  bool fresh = false;
  // Compiled from its text or taken from the shared pool: what it calls is attached with it,
  // not from the catalog's record of uses.
  bool calls_attached = false;
};

std::int32_t list_start(std::int32_t sd) {
  const std::int32_t at = w(sd, sdl::call_status);
  return at >= sdl::image_words ? at : -1;
}

bool slot_seen_before(const Calling& c, std::int32_t entry) {
  for (std::int32_t k = list_start(c.sd); k >= 0 && k < entry; k += csd::words) {
    if (w(c.sd, k + csd::csdstg) == w(c.sd, entry + csd::csdstg)) return true;
  }
  return false;
}

// The statement of the nearest program of the walk that is routine `routine`: the one a
// recursive call copies at run time.
std::int32_t running_statement(const std::vector<Calling>& walk, std::int32_t routine) {
  for (auto c = walk.rbegin(); c != walk.rend(); ++c) {
    if (unit_field(c->unit, cu::program_id) == routine) return unit_field(c->unit, cu::statement);
  }
  return 0;
}

// A called routine's sub-unit with a statement object, its program taken from the shared
// pool or read from the catalog (then published with the statement); 0 or the error.
std::int32_t attach_routine(std::int32_t usr, std::int32_t chain, const Calling& caller, std::int32_t entry,
                            const Use& use, std::int32_t form, Calling* called) {
  const std::int32_t u = statement_attach::new_sub_unit(chain, caller.unit, caller.sd, entry);
  if (u == 0) return pool_exhausted;
  // The catalog names the routine as it was stored: a fresh routine got its id then.
  unit_field(u, cu::program_id) = use.routine;
  if (statement_attach::share_earlier_statement(chain, u)) {
    *called = {u, 0, 0, -1, false, true};
    return 0;
  }

  std::array<std::int32_t, exec::program_ref::words> reference{};
  std::int32_t opened[2] = {0, usr};
  dsosp2_c(opened, reference.data(), use.routine, 0);
  if (opened[0] < 0) return opened[0];
  const std::int32_t shp = reference[exec::program_ref::shp];
  unit_field(u, cu::shp) = shp;
  std::int32_t sd = reference[exec::program_ref::sd];
  std::int32_t stg = reference[exec::program_ref::stg];
  const bool fresh = opened[0] != 0;
  // Until the sub-unit has its statement, a failure gives back what it holds here.
  const auto abandon = [&](std::int32_t error) {
    if (fresh && sd != 0) pool_free(sd);
    std::int32_t held = unit_field(u, cu::shp);
    if (fresh) {
      give_back_entry(usr, &held);
    } else {
      std::int32_t closed[2] = {0, usr};
      std::int32_t area = stg;
      std::int32_t no_sd = 0, snd = 0, dbginf = 0;
      std::array<std::int32_t, exec::eviction::words> context{};
      dscsl2_c(closed, 1, &held, &no_sd, &snd, &area, &dbginf, context.data());
    }
    unit_field(u, cu::shp) = unit_field(u, cu::sd) = 0;
    return error;
  };
  bool compiled = false;
  std::array<std::int32_t, psm::result::words> result{};
  if (fresh) {
    // A routine or trigger is compiled again from its text, so that it runs as the catalog
    // defines it now, with the programs it calls. A statement the store numbered itself (an
    // embedded statement, a cursor's query) has no text of its own there and is read back as
    // it was stored.
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::session] = usr;
    std::int32_t st[2] = {0, usr};
    dqpsm2_c(st, result.data(), request.data(), use.routine);
    if (st[0] != routine_program::no_text) {
      if (result[psm::result::descriptor] != 0) pool_free(result[psm::result::descriptor]);
      sd = result[psm::result::program];
      if (st[0] != 0 || sd == 0) return abandon(st[0] != 0 ? st[0] : unexpected_catalog_answer);
      stg = result[psm::result::data_area];
      dsstg2_c(sd, stg);
      unit_field(u, cu::mark) = cu::mark_to_publish;
      compiled = true;
    }
  }
  // The chain of what a compiled routine calls, given back on every path out.
  struct CalledObjects {
    std::int32_t head;
    ~CalledObjects() { services::stmtpool::free_chain(head); }
  } called_objects{result[psm::result::called_objects]};
  if (fresh && !compiled) {
    sd = area_for(use.length);
    if (sd == 0) return abandon(pool_exhausted);
    std::int32_t st[2] = {0, usr};
    ddgetsdref3_c(st, use.routine, form, use.length, pool_record(sd));
    if (st[0] != 0 || !program_fits(sd, use.length)) return abandon(unexpected_catalog_answer);
    stg = sd + w(sd, sdl::storage_offset);
    dsstg2_c(sd, stg);
    unit_field(u, cu::mark) = cu::mark_to_publish;
  }
  const std::int32_t s = statement_attach::new_statement(usr);
  if (s == 0) return abandon(pool_exhausted);
  unit_field(u, cu::statement) = s;
  unit_field(u, cu::created) = 1;
  unit_field(u, cu::sd) = sd;
  unit_field(u, cu::pgm) = sd + w(sd, sdl::program_start);
  unit_field(u, cu::stg) = stg;
  const std::int32_t frame = s + stm::com;
  w(frame, com::sd) = sd;
  w(frame, com::pgm) = unit_field(u, cu::pgm);
  w(frame, com::stg) = stg;
  w(frame, com::snd) = reference[exec::program_ref::snd];
  w(frame, com::shp) = shp;
  w(frame, com::dbginf) = reference[exec::program_ref::dbginf];
  *called = {u, sd, stg, list_start(sd), fresh, compiled || !fresh};
  if (compiled) return called_programs::load(usr, chain, u, sd, stg, called_objects.head, use.routine);
  if (!fresh) {
    // A routine taken from the shared pool has a data area of its own that names none of
    // its callees: they are attached from the pool, as for the routine's direct CALL.
    std::int32_t attached[2] = {0, usr};
    dqosp2_c(attached, chain, u);
    return attached[0];
  }
  return 0;
}

// Gives every call of the programs read to the routines the catalog recorded for the
// statement, in the order the store walked them: depth first, a call slot once per list,
// a recursive call a use of its own without descent. 0 or the error.
std::int32_t attach_routines(std::int32_t usr, std::int32_t chain, const Calling& top, const std::vector<Use>& uses,
                             std::int32_t form) {
  std::vector<Calling> walk{top};
  std::size_t next_use = 0;
  while (!walk.empty()) {
    Calling& c = walk.back();
    const std::int32_t words = sql_pool_record_words(dbdyn2, c.sd);
    if (c.at < 0 || c.at + csd::words > words || w(c.sd, c.at + csd::type) == csd::end) {
      walk.pop_back();
      continue;
    }
    const std::int32_t entry = c.at;
    c.at += csd::words;
    if (slot_seen_before(c, entry)) continue;
    std::int32_t* slot = pool_record(c.stg) + w(c.sd, entry + csd::csdstg);
    const auto depth = static_cast<std::int32_t>(walk.size());
    if (w(c.sd, entry + csd::recursive) != 0) {
      if (next_use < uses.size() && uses[next_use].level == depth) ++next_use;
      if (c.fresh) slot[csd::csdstg_original_stm] = running_statement(walk, w(c.sd, entry + csd::called_program));
      continue;
    }
    if (slot[csd::csdstg_original_stm] <= 0) continue;
    if (next_use >= uses.size() || uses[next_use].level != depth) return unexpected_catalog_answer;
    const Use use = uses[next_use++];
    Calling called;
    const Calling caller = c;  // the walk may grow below
    if (const std::int32_t r = attach_routine(usr, chain, caller, entry, use, form, &called); r != 0) return r;
    slot = pool_record(caller.stg) + w(caller.sd, entry + csd::csdstg);
    slot[csd::csdstg_original_stm] = unit_field(called.unit, cu::statement);
    if (caller.fresh) w(caller.sd, entry + csd::shp) = unit_field(called.unit, cu::shp);
    if (called.calls_attached) {
      // What the catalog stored below such a routine is not used.
      while (next_use < uses.size() && uses[next_use].level > depth) ++next_use;
      continue;
    }
    walk.push_back(called);
  }
  return 0;
}

}  // namespace

std::string catalog_name(const std::uint8_t* text, std::int32_t offset, std::int32_t length) {
  if (length <= 0) return {};
  std::array<std::uint8_t, name_room * 2> narrow{};
  std::int32_t narrowed = 0;
  if (lrnasmtt_c(&narrowed, narrow.data(), 0, static_cast<std::int32_t>(narrow.size()), text,
                 offset * national_width, length * national_width, national_width) != 0) {
    return {};
  }
  std::array<std::uint8_t, name_room * 2> decoded{};
  std::int32_t decoded_length = 0;
  lrcde3_c(narrow.data(), 0, narrowed, decoded.data(), 0, &decoded_length, quote_double, 0);
  return {reinterpret_cast<const char*>(decoded.data()),
          static_cast<std::size_t>(std::clamp<std::int32_t>(decoded_length, 0, static_cast<std::int32_t>(name_room)))};
}

}  // namespace tavik::server::requests::stored_statement_get

void dqrep1_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length, const std::uint8_t* name,
              std::int32_t name_length) {
  std::string text;
  if (schema_length > 0) {
    text.assign(reinterpret_cast<const char*>(schema), static_cast<std::size_t>(schema_length));
    text += '.';
  }
  if (name_length > 0) text.append(reinterpret_cast<const char*>(name), static_cast<std::size_t>(name_length));
  constexpr std::int32_t statement_kind = 3;
  std::int32_t reported[2] = {0, status[1]};
  dsrep2_c(reported, -1, status[0], statement_kind, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
}

void dqgst2_c(std::int32_t* status, std::int32_t* work, const std::int32_t* record, std::int32_t* reply,
              std::int32_t* unit, std::int32_t* chain, const std::uint8_t* text, std::int32_t schema_offset,
              std::int32_t schema_length, std::int32_t name_offset, std::int32_t name_length) {
  namespace g = tavik::server::requests::stored_statement_get;
  namespace cu = tavik::server::requests::compile_unit;
  namespace cw = tavik::server::requests::compile_work;
  namespace crec = tavik::server::requests::compile_record;
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  status[0] = 0;
  std::fill_n(work, cw::words, 0);
  const std::int32_t form = record[crec::scroll] == 1 ? g::scroll_form : g::plain_form;
  const std::int32_t end = name_offset + name_length;

  // Sessions of one user share what one of them read, in each form.
  std::array<std::int32_t, 2> qualifier{w(usr, tavik::exec::usr_block::userid), form};
  std::int32_t entry = 0;
  std::int32_t area = 0;
  std::int32_t opened[2] = {0, usr};
  dsoss2_c(opened, &entry, &area, 0, reinterpret_cast<const std::uint8_t*>(qualifier.data()), 0,
           static_cast<std::int32_t>(sizeof qualifier), text, 0, end * g::national_width);
  if (opened[0] < 0) {
    g::fail(status, opened[0]);
    return;
  }
  if (opened[0] == 0) {
    work[cw::status] = g::taken_from_pool;
    work[cw::shp] = entry;
    work[cw::data_area] = area;
    dqesc2_c(status, work, 0, end, unit, chain, 0, 0);
    if (status[0] == 0) dqecp2_c(status, work, reply, 0, end);
    return;
  }

  const std::string schema = g::catalog_name(text, schema_offset, schema_length);
  const std::string name = g::catalog_name(text, name_offset, name_length);
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::int32_t program_length = 0;
  std::int32_t descriptor_length = 0;
  std::int32_t looked[2] = {0, usr};
  ddgetstminfo3_c(looked, g::bytes(schema), g::size_of(schema), g::bytes(name), g::size_of(name), form, &id, &type,
                  &program_length, &descriptor_length);
  std::int32_t error = 0;
  if (name.empty() || looked[0] != 0) {
    error = g::fail(status, g::lookup_error(name.empty() ? 1 : looked[0], form));
    dqrep1_c(status, g::bytes(schema), g::size_of(schema), g::bytes(name), g::size_of(name));
  }

  std::int32_t sd = 0;
  std::int32_t descriptor = 0;
  if (error == 0) {
    sd = g::area_for(program_length);
    descriptor = g::area_for(descriptor_length);
    if (sd == 0 || descriptor == 0) error = g::fail(status, g::pool_exhausted);
  }
  if (error == 0) {
    std::int32_t st[2] = {0, usr};
    ddgetstm3_c(st, id, form, program_length, descriptor_length, tavik::pool_record(sd), tavik::pool_record(descriptor));
    if (st[0] != 0 || !g::program_fits(sd, program_length)) error = g::fail(status, g::unexpected_catalog_answer);
  }
  const bool shared = !g::kept_private(type);
  if (error == 0) {
    const std::int32_t u = *unit;
    g::unit_field(u, cu::sd) = sd;
    g::unit_field(u, cu::stg) = sd + w(sd, sdl::storage_offset);
    g::unit_field(u, cu::mark) = shared ? cu::mark_to_publish : cu::mark_published;
    dsstg2_c(sd, g::unit_field(u, cu::stg));
    std::vector<g::Use> uses;
    error = g::read_uses(usr, id, form, uses);
    if (error == 0) error = g::attach_routines(usr, *chain, {u, sd, g::unit_field(u, cu::stg), g::list_start(sd), true}, uses, form);
    if (error != 0) g::fail(status, error);
  }
  if (error != 0) {
    g::give_back_entry(usr, &entry);
    if (sd != 0) tavik::pool_free(sd);
    if (descriptor != 0) tavik::pool_free(descriptor);
    if (*unit != 0) g::unit_field(*unit, cu::sd) = g::unit_field(*unit, cu::stg) = 0;
    work[cw::status] = error;
    dqecp2_c(status, work, reply, 0, end);
    return;
  }
  if (!shared) g::give_back_entry(usr, &entry);
  work[cw::program] = sd;
  work[cw::descriptor] = descriptor;
  work[cw::statement_class] = type;
  work[cw::shp] = entry;
  dqesc2_c(status, work, 0, end, unit, chain, 0, 0);
  if (status[0] == 0) dqecp2_c(status, work, reply, 0, end);
}
