// Removal cascades at catalog level. The catalog primitives each remove one object's rows;
// this file orders them, so that what depends on an object goes with it, and carries the
// revocations and removals that a step gives rise to through the dictionary work's pending
// queue. Catalog cursors that delete the row they deliver are started anew for each object:
// the next start finds the next object still there.
#include "dictionary/executors/removal_cascade.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/ddwork/pending_queue_layout.h"
#include "dictionary/executors/alter_table_text.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/grants.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/referential_triggers.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/revokes.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/primitives/views.h"
#include "dictionary/executors/stored_statements.h"
#include "dictionary/typecodes/check_text.h"
#include "exec/records/engine_services_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "services/cacherelease/cache_release.h"
#include "services/ddlwork/ddl_record.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace kind = removed_kind;
namespace act = pending::action;

constexpr std::int32_t eight_bit_format = 1;  // the encodings' format code of 8-bit text
constexpr std::int32_t no_further = 1;  // a catalog cursor's end, or no such object
// The marker has three states: 0 while no removal is running, the id of a module that is being
// removed, or this value once a cascade has begun to take queued items.
constexpr std::int32_t removal_by_cascade = -1;  // work area removal_running
constexpr std::int32_t domain_use = 2;  // the kind of ddgetobjectdependencies1_c
constexpr std::int32_t source_text_version = 0;  // ddicd1_c: the text, not a tree
// The collection mode of the affected-objects collector for a removed object.
constexpr std::int32_t collect_removed = 7;

bool restricting(std::int32_t behaviour) { return behaviour == drop_behaviour::restrict; }

// One Tally lives as long as one run_queue call and is handed down by reference. A null Tally
// pointer further down means that no driver is running, and table_dependents then starts one
// itself.
struct Tally {
  std::int32_t revoked = 0;  // grants revoked, as the revoke workers count them
  std::int32_t removed = 0;  // objects removed by items not flagged 1
};

// These are declared ahead because the calls form a ring: perform removes an object, remove_object
// may need drop_domain or table_dependents, and table_dependents goes back to perform or
// run_queue.
std::int32_t drop_domain(std::int32_t usr, std::int32_t* area, std::int32_t domain, const Name& schema);
std::int32_t perform(std::int32_t usr, std::int32_t* area, const pending::Item& item, std::int32_t behaviour,
                     Tally& tally);
std::int32_t run_queue(std::int32_t usr, std::int32_t* area, const pending::Item& first, std::int32_t behaviour);

// --- Routines ---------------------------------------------------------------------------------

// Every routine of the module queued for removal.
std::int32_t queue_routines(std::int32_t usr, std::int32_t module) {
  Status s(usr);
  ddgmr2_c(s.data(), module);
  return s.result();
}

// The drop primitive fills this in as the routine's rows go, and routine_dropped hands it on
// unchanged to ddumd2_c. A module of 0 means that there is no module text to edit.
struct DroppedRoutine {
  std::int32_t module = 0, offset = 0, length = 0, module_length = 0;
};

// One routine through its primitive: its status (0 dropped, 1 none further).
std::int32_t routine_step(std::int32_t usr, std::int32_t mode, const Name& schema, std::int32_t* routine,
                          std::int32_t routine_kind, DroppedRoutine& out) {
  Status s(usr, mode);
  (routine_kind == kind::procedure ? dddro1_c : dddfu1_c)(s.data(), schema.bytes.data(), schema.length,
                                                          &out.module, routine, &out.offset, &out.length,
                                                          &out.module_length);
  // The primitive has a second answer for success, which is folded into 0 here. Callers recognise
  // a module's routine by the module field, not by the status.
  return s.result() == pr::routine_drop::of_module_answer ? 0 : s.result();
}

// What follows a dropped routine: its shared programs go with the DDL transaction, and a
// routine of a module leaves the module's text, unless the module goes too.
std::int32_t routine_dropped(std::int32_t usr, const std::int32_t* area, std::int32_t routine,
                             const DroppedRoutine& d) {
  std::array<std::int32_t, exec::handler::words> h{0, usr, 0, 0};
  dstpopenxroutine2_c(h.data(), routine);
  // Only a negative answer stops the removal; a positive one is let through.
  if (h[exec::handler::status] < 0) return h[exec::handler::status];
  const std::int32_t running = area[wa::removal_running];
  // With the marker at 57, a routine of module 57 leaves the text alone because the module itself
  // is going, while a routine of module 60 is still cut out of its text. With the marker at
  // removal_by_cascade no module text is edited, whatever the module.
  if (d.module == 0 || running == removal_by_cascade || d.module == running) return 0;
  Status s(usr);
  ddumd2_c(s.data(), d.module, d.offset, d.length, d.module_length);
  return s.result();
}

std::int32_t drop_routine(std::int32_t usr, const std::int32_t* area, std::int32_t mode, const Name& schema,
                          std::int32_t* routine, std::int32_t routine_kind) {
  DroppedRoutine d;
  const std::int32_t r = routine_step(usr, mode, schema, routine, routine_kind, d);
  // A missing routine is an error only when no removal is running; during one, an earlier step may
  // already have taken it. This test has to precede the general one below, since no_further is
  // itself not 0.
  if (r == no_further) return area[wa::removal_running] != 0 ? 0 : removal::routine_gone;
  if (r != 0) return r;
  return routine_dropped(usr, area, *routine, d);
}

// --- Revoke workers and collectors ---------------------------------------------------------------

// The table-privilege worker in `mode` for an item: its names are the grantee, the grantor
// and a column, its value the privilege.
std::int32_t revoke_table_privilege(std::int32_t usr, std::int32_t mode, const pending::Item& item,
                                    std::int32_t behaviour, std::int32_t* revoked) {
  // The order of names is fixed as grantee, grantor, column. ddrev2_c and queue_member_privileges
  // fill it that way, and drop_default in perform reads the column from the third place. The
  // worker takes them in another order, the column first.
  const auto& [grantee, grantor, column] = item.names;
  Status s(usr, mode);
  ddrtp2_c(s.data(), item.object, item.kind, column.bytes.data(), column.length, grantee.bytes.data(),
           grantee.length, grantor.bytes.data(), grantor.length, item.value, behaviour, revoked, item.flag);
  return s.result();
}

// The same for the other privileges, the privilege kind the item's value.
std::int32_t revoke_usage_privilege(std::int32_t usr, std::int32_t mode, const pending::Item& item,
                                    std::int32_t behaviour, std::int32_t* revoked) {
  const auto& [grantee, grantor, column] = item.names;
  Status s(usr, mode);
  ddrdp2_c(s.data(), item.value, item.object, grantee.bytes.data(), grantee.length, grantor.bytes.data(),
           grantor.length, item.flag, revoked, behaviour);
  return s.result();
}

// The objects that `item`'s object affects, queued by the collector in `mode`.
std::int32_t collect_affected(std::int32_t usr, std::int32_t mode, const pending::Item& item) {
  // The item is flattened to a record for the collector, but the record does not replace the
  // names: the first two are passed beside it.
  const std::vector<std::int32_t> record = pending::record_of(item);
  Status s(usr, mode);
  ddgrc2_c(s.data(), record.data(), item.names[0].bytes.data(), item.names[1].bytes.data());
  return s.result();
}

// --- Dependents of tables and views -----------------------------------------------------------

// One trigger through dddtr2_c in `mode`: 0, 1 when there is none (further), or an error.
std::int32_t drop_trigger(std::int32_t usr, std::int32_t mode, const Name& schema, std::int32_t object) {
  // The mode decides which argument counts: the schema name for of_schema, the object for of_table
  // and by_id. Callers leave the other one empty or 0.
  Status s(usr, mode);
  dddtr2_c(s.data(), schema.bytes.data(), schema.length, object, 0);
  return s.result();
}

// A base table's constraints, storage and dependents, after its own rows went.
std::int32_t drop_table(std::int32_t usr, std::int32_t table, std::int32_t databank, std::int32_t key_length,
                        std::int32_t record_length) {
  Status s(usr);
  dddrt2_c(s.data(), table, databank, key_length, record_length, table_removal::with_storage);
  return s.result();
}

// Every object that refers to a removed one.
std::int32_t drop_referring(std::int32_t usr, std::int32_t object) {
  Status s(usr);
  dddor2(s.data(), &object);
  return s.result();
}

// Inside the driver (`tally` not null) what the grants carry joins the driver's own queue,
// so that RESTRICT counts every removal of the statement; a driver of its own would count
// afresh and miss the second one.
std::int32_t table_dependents(std::int32_t usr, std::int32_t* area, std::int32_t object, std::int32_t object_kind,
                              std::int32_t behaviour, Tally* tally) {
  // Synonyms and triggers go directly and are not entered in the tally, so they do not make
  // RESTRICT refuse the statement. Only objects removed through queued items count.
  for (;;) {
    std::int32_t synonym = 0;
    Status s(usr, 2);  // every synonym of the object
    dddsy1_c(s.data(), object, nullptr, 0, &synonym);
    if (s.result() < 0) return s.result();
    // An id of 0 ends the loop as well, so that an answer of success without a synonym cannot keep
    // it turning for ever.
    if (s.result() > 0 || synonym == 0) break;
  }
  for (;;) {
    const std::int32_t r = drop_trigger(usr, pr::trigger_drop::of_table, Name{}, object);
    if (r < 0) return r;
    if (r > 0) break;
  }
  pending::Item grants;
  grants.object = object;
  grants.kind = object_kind;
  grants.action = act::revoke_dependents_of_grants;
  // With a tally, perform only runs the collector, and the outer run_queue loop takes what it
  // queued. A nested run_queue would also end in free_all on the same work area and so throw away
  // the items the outer loop still has to perform.
  return tally != nullptr ? perform(usr, area, grants, behaviour, *tally) : run_queue(usr, area, grants, behaviour);
}

// --- One dependent object ---------------------------------------------------------------------

// Removes the object's own rows; *removed false when it was gone already.
std::int32_t remove_object(std::int32_t usr, std::int32_t* area, std::int32_t behaviour, std::int32_t object,
                           std::int32_t object_kind, Tally* tally, bool* removed) {
  const Name none;
  *removed = true;
  std::int32_t id = object;
  // The first status word carries the mode in and the result out. Each case either lets its
  // primitive overwrite it or stores the result of a longer sequence there, and the common end of
  // the function reads it.
  Status s(usr, first_call);
  switch (object_kind) {
    case kind::domain:
      // The empty schema name exempts no column, so each column that uses the domain receives its
      // checks.
      s.words[0] = drop_domain(usr, area, object, none);
      break;
    case kind::synonym: {
      std::int32_t synonym = 0;
      dddsy1_c(s.data(), object, nullptr, 0, &synonym);
      break;
    }
    case kind::base_table: {
      std::int32_t databank = 0, key_length = 0, record_length = 0;
      // The databank and the two lengths have to be fetched by this call, because the table's own
      // rows are gone when drop_table needs them.
      dddtb1_c(s.data(), &id, &databank, nullptr, 0, &key_length, &record_length);
      if (s.result() == 0) s.words[0] = drop_table(usr, id, databank, key_length, record_length);
      break;
    }
    case kind::view:
      dddvw1_c(s.data(), &id, nullptr, 0);
      if (s.result() == 0) s.words[0] = table_dependents(usr, area, id, kind::view, behaviour, tally);
      break;
    case kind::module:
      s.words[0] = pr::module_drop::by_id;
      dddmo1_c(s.data(), nullptr, 0, &id);
      if (s.result() == 0) {
        // The id must be in place before the queued routines are performed: routine_dropped
        // compares it with each routine's module and then leaves the text alone. A marker that is
        // already set belongs to a removal further out and is kept.
        if (area[wa::removal_running] == 0) area[wa::removal_running] = id;
        s.words[0] = queue_routines(usr, id);
      }
      break;
    case kind::procedure:
    case kind::function: {
      DroppedRoutine d;
      const std::int32_t r = routine_step(usr, pr::routine_drop::by_id, none, &id, object_kind, d);
      // A routine has its own answer for being gone. Within a running removal it is skipped like
      // any other object, but outside one the caller gets an error, which the common end of the
      // function would not give.
      if (r == no_further) {
        *removed = false;
        return area[wa::removal_running] != 0 ? 0 : removal::dependent_routine_gone;
      }
      s.words[0] = r != 0 ? r : routine_dropped(usr, area, id, d);
      break;
    }
    case kind::trigger:
      s.words[0] = drop_trigger(usr, pr::trigger_drop::by_id, none, object);
      break;
    case kind::sequence: {
      // The primitive takes the length of a schema name through a pointer. Here it points to 0 and
      // the name is null, so the sequence is chosen by id; drop_schema uses the same call with a
      // real name and an id of 0.
      const std::int32_t by_id = 0;
      s.words[0] = 3;
      dddse1(s.data(), &id, nullptr, &by_id);
      break;
    }
    case kind::check_constraint:
      dddch1_c(s.data(), object);
      break;
    case kind::statement:
      ddremstm1_c(s.data(), object, nullptr, 0, nullptr);
      break;
    default:
      // This leaves *removed true, so callers have to look at the status before the flag.
      return pr::code::invalid_parameter;
  }
  // A positive answer means that no such object was found. That is no error in a cascade, where
  // two paths can lead to the same object, but the flag keeps it from being counted or collected
  // for again.
  if (s.result() > 0) {
    *removed = false;
    return 0;
  }
  return s.result();
}

// Removes the object first and then lets the collector queue what it affected. When the object was
// gone already the status is 0 and the collector is not run, so the same dependents are not queued
// a second time for it.
std::int32_t remove_dependent(std::int32_t usr, std::int32_t* area, std::int32_t behaviour, std::int32_t object,
                              std::int32_t object_kind, Tally* tally, bool* removed) {
  if (const std::int32_t r = remove_object(usr, area, behaviour, object, object_kind, tally, removed);
      r != 0 || !*removed)
    return r;
  pending::Item removed_object;
  removed_object.object = object;
  removed_object.kind = object_kind;
  return collect_affected(usr, collect_removed, removed_object);
}

// --- The driver -------------------------------------------------------------------------------

std::int32_t perform(std::int32_t usr, std::int32_t* area, const pending::Item& item, std::int32_t behaviour,
                     Tally& tally) {
  // Performs exactly one item. What a collector finds goes to the pending queue instead of being
  // performed here, so a long chain of dependents lengthens the queue and not the call stack. The
  // worker modes do not follow the order of the cases: keep each pair of action and mode as it
  // stands.
  switch (item.action) {
    case act::revoke_system_granted:
      return revoke_table_privilege(usr, 1, item, behaviour, &tally.revoked);
    case act::revoke_dependent_grant:
      return revoke_table_privilege(usr, 3, item, behaviour, &tally.revoked);
    case act::revoke_grants_of_grantee:
      return revoke_table_privilege(usr, 2, item, behaviour, &tally.revoked);
    case act::revoke_table_granted_to:
      return revoke_table_privilege(usr, 4, item, behaviour, &tally.revoked);
    case act::revoke_usage:
      return revoke_usage_privilege(usr, 1, item, behaviour, &tally.revoked);
    case act::revoke_usage_grant_option:
      return revoke_usage_privilege(usr, 3, item, behaviour, &tally.revoked);
    case act::revoke_usage_grants_of_grantee:
      return revoke_usage_privilege(usr, 2, item, behaviour, &tally.revoked);
    case act::revoke_usage_granted_by:
      return revoke_usage_privilege(usr, 4, item, behaviour, &tally.revoked);
    case act::remove_object: {
      bool removed = false;
      const std::int32_t r = remove_dependent(usr, area, behaviour, item.object, item.kind, &tally, &removed);
      // An item flagged 1 still removes its object but does not count, so it cannot make RESTRICT
      // refuse. An object that was gone already does not count either.
      if (r == 0 && removed && item.flag != 1) ++tally.removed;
      return r;
    }
    case act::revoke_dependents_of_grants:
      // The action's own value serves as the collector's mode, unlike a removed object, which is
      // collected for with collect_removed.
      return collect_affected(usr, act::revoke_dependents_of_grants, item);
    case act::drop_default: {
      Status s(usr);
      // The item's kind tells whether the object is a domain, with one default, or a table, where
      // the third name picks the column. Neither branch touches the tally, so a dropped default
      // counts neither as a removal nor as a revocation.
      if (item.kind == kind::domain) {
        dddropdomaindefault1_c(s.data(), item.object);
      } else {
        const Name& column = item.names[2];
        ddudf1_c(s.data(), item.object, column.bytes.data(), column.length, 0, nullptr, 0);
      }
      return unexpected(s.result());
    }
    default:
      return pr::code::invalid_parameter;
  }
}

// Performs the first item and then takes queued items until the queue is empty, an item fails or
// RESTRICT refuses. Items pushed while one is performed are taken by the same loop. All state of
// the run is in the tally, the queue and the work area's marker.
std::int32_t run_queue(std::int32_t usr, std::int32_t* area, const pending::Item& first, std::int32_t behaviour) {
  Tally tally;
  // Under RESTRICT a statement that starts with a removal may remove one object, its own;
  // a revocation none: the first object it would take with it refuses the statement.
  const bool removal_first =
      first.action == act::remove_object || first.action == act::revoke_dependents_of_grants;
  const std::int32_t removals_allowed = removal_first ? 1 : 0;
  // For a removal under RESTRICT, the object itself brings the count to 1, and 1 > 1 is false, so
  // the run goes on; a second object brings it to 2 and refuses. For a revocation the limit is 0,
  // so the first object removed already refuses. The count rises after the removal, so the rows of
  // the object that broke the limit are gone by then, and nothing here puts them back.
  const auto refused = [&] { return restricting(behaviour) && tally.removed > removals_allowed; };
  std::int32_t r = perform(usr, area, first, behaviour, tally);
  bool taken = false;
  while (r == 0 && !refused()) {
    const auto item = pending::take(area);
    if (!item) break;
    // The marker is set only when the first queued item is taken, not before the first item is
    // performed. A single routine removed as the first item is therefore still cut out of its
    // module's text, and a module removed first has put its own id here, which must stay.
    if (!taken && area[wa::removal_running] == 0) area[wa::removal_running] = removal_by_cascade;
    taken = true;
    r = perform(usr, area, *item, behaviour, tally);
  }
  // An error or a refusal leaves items in the queue, so it is emptied on each way out before the
  // result is chosen.
  pending::free_all(area);
  if (r != 0) return r;
  if (refused()) return removal::dependents_exist;
  // An error outranks a refusal, and both outrank this. Only a revocation that neither revoked nor
  // removed anything reports nothing_done; a removal that found its object gone returns 0.
  return tally.removed == 0 && tally.revoked == 0 && !removal_first ? removal::nothing_done : 0;
}

// --- DROP DOMAIN --------------------------------------------------------------------------------

// A name between double quotes, each double quote in it doubled.
void append_quoted(std::string& text, const Name& name) {
  text += '"';
  for (const std::uint8_t c : name.span()) {
    text += static_cast<char>(c);
    // The name a"b comes out as "a""b", so a quote inside a name cannot end the identifier early.
    if (c == '"') text += '"';
  }
  text += '"';
}

// A text of 8-bit characters in the national stored form; empty when it has none.
std::vector<std::uint8_t> national_of(std::span<const std::uint8_t> text) {
  // An empty result can mean an empty input or a failed conversion. Callers have to tell the two
  // apart by looking at what they passed in.
  std::vector<std::uint8_t> out(text.size() * national_bytes);
  const auto n = static_cast<std::int32_t>(text.size());
  if (mdrmnt_c(out.data(), 0, static_cast<std::int32_t>(out.size()), text.data(), 0, n, eight_bit_format) < 0)
    out.clear();
  return out;
}

// The rewritten check text in the SQL pool, freed with the guard.
class RewrittenCheck {
 public:
  RewrittenCheck(std::span<const std::uint8_t> check, const Name& column) {
    const auto length = static_cast<std::int32_t>(check.size());
    // The area stays 0 when no rewritten text was delivered, and empty() reports that. Call text()
    // only after this has been checked.
    ddeditcheck2(&area_, &length_, check.data(), &length, column.bytes.data(), &column.length);
  }
  ~RewrittenCheck() { pool_free(area_); }
  // The object owns its pool area; a copy would free the same area a second time.
  RewrittenCheck(const RewrittenCheck&) = delete;
  RewrittenCheck& operator=(const RewrittenCheck&) = delete;
  bool empty() const { return area_ == 0; }
  // The span points into the pool area and is valid only as long as this object lives.
  std::span<const std::uint8_t> text() const {
    return {reinterpret_cast<const std::uint8_t*>(pool_record(area_)), static_cast<std::size_t>(length_)};
  }

 private:
  std::int32_t area_ = 0;
  std::int32_t length_ = 0;
};

struct ColumnUse {
  std::int32_t table = 0;
  Name schema, name, column;
};

// The check of a domain as a check of one column's table, with the statement that adds it.
std::int32_t hand_over_check(std::int32_t usr, std::int32_t* area, std::span<const std::uint8_t> check,
                             const ColumnUse& use) {
  // The rewriting depends on the column's name, so it is done anew for each use of the domain,
  // even for two columns of the same table.
  const RewrittenCheck rewritten(check, use.column);
  if (rewritten.empty()) return code::pool_exhausted;
  const std::vector<std::uint8_t> clause = national_of(rewritten.text());
  if (clause.empty() && !rewritten.text().empty()) return referential::conversion_failed;
  // The check goes into the table's schema, which the regeneration reads from the work area.
  set_name(area, wa::object_schema, wa::object_schema_length, use.schema);
  std::int32_t id = 0;
  {
    const std::array<std::int32_t, 2> deferral{0, 0};
    const std::int32_t none = 0;
    // The length is passed in characters, which equals the byte count of the 8-bit text. The size
    // of the clause would be too large by the factor national_bytes.
    const auto characters = static_cast<std::int32_t>(rewritten.text().size());
    std::array<std::int32_t, 2> s{1, usr};  // regeneration
    ddatath3(s.data(), &use.table, nullptr, &none, clause.data(), &characters, deferral.data(), &id);
    if (s[0] != 0) return s[0];
  }
  // With schema S, table T and the rewritten text C > 0 this gives alter table "S"."T"add check(C
  // > 0). No blank is needed before add, because the closing quote ends the name.
  std::string statement = "alter table ";
  append_quoted(statement, use.schema);
  statement += '.';
  append_quoted(statement, use.name);
  statement += "add check(";
  statement.append(reinterpret_cast<const char*>(rewritten.text().data()), rewritten.text().size());
  statement += ')';
  const std::vector<std::uint8_t> text = national_of(std::span(bytes_of(statement), statement.size()));
  // The statement is never empty, so an empty result can only be a failed conversion here.
  if (text.empty()) return referential::conversion_failed;
  Status s(usr);
  // The id is the one ddatath3 delivered for the new check, so the text can only be stored after
  // the check has been added.
  ddicd1_c(s.data(), id, source_text_version, length_of(statement), text.data());
  return unexpected(s.result());
}

// The columns that use the domain, each with its table, one a call: 0, no_further at the end.
std::int32_t next_use(std::int32_t usr, std::int32_t domain, std::int32_t start, ColumnUse& use) {
  // A start of first_call begins the list and 0 continues it; the loops in drop_domain rely on
  // this. The same ColumnUse is overwritten by each call.
  Status s(usr, start);
  ddgetobjectdependencies1_c(s.data(), domain, domain_use, &use.table, use.schema.bytes.data(), &use.schema.length,
                             use.name.bytes.data(), &use.name.length, use.column.bytes.data(), &use.column.length);
  return s.result();
}

// The domain's check `constraint` as 8-bit text into `text`.
std::int32_t check_text(std::int32_t usr, std::int32_t domain, std::int32_t constraint, std::int32_t characters,
                        std::vector<std::uint8_t>& text) {
  // There is room for one character more than the length asked for, which also keeps the buffer
  // from being empty when that length is 0.
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(characters) * national_bytes + national_bytes);
  std::int32_t length = 0;
  {
    Status s(usr, pr::records::check_clause::text);
    ddgetcheck1_c(s.data(), domain, &constraint, stored.data(), &length);
    if (s.result() != 0) return unexpected(s.result());
  }
  text.assign(static_cast<std::size_t>(length), 0);
  // The text needs one byte for each character, so the conversion fails when a character has no
  // 8-bit form. The domain is then not dropped, since drop_domain returns before it deletes the
  // domain's rows.
  if (mdrmtn_c(text.data(), 0, length, eight_bit_format, stored.data(), 0, length * national_bytes) != 0)
    return check_not_8bit;
  return 0;
}

// Hands the domain's checks over to the tables that use it and deletes the domain's own rows last,
// because both the checks and the list of uses are looked up through the domain. Each check goes
// to each use outside the given schema: two checks and three such columns make six table checks.
std::int32_t drop_domain(std::int32_t usr, std::int32_t* area, std::int32_t domain, const Name& schema) {
  dsdipunload2_c(domain);
  bool used = false;
  // Checks are numbered from 0, and the first number without one ends the loop. Only the length is
  // asked for here; the text is read when a first use needs it and then kept for the other uses of
  // the same check.
  for (std::int32_t constraint = 0;; ++constraint) {
    std::int32_t characters = 0;
    {
      Status s(usr, pr::records::check_clause::length_only);
      ddgetcheck1_c(s.data(), domain, &constraint, nullptr, &characters);
      if (s.result() == no_further) break;
      if (s.result() != 0) return s.result();
    }
    std::vector<std::uint8_t> text;
    bool read = false;
    ColumnUse use;
    for (std::int32_t start = first_call;; start = 0) {
      const std::int32_t r = next_use(usr, domain, start, use);
      if (r == no_further) break;
      if (r != 0) return r;
      // Columns in the given schema get no check. Within drop_schema their tables are being
      // removed as well, so a check added to them would be pointless. An empty schema name skips
      // nothing.
      if (!schema.empty() && use.schema.same_as(schema)) continue;
      used = true;
      if (!read) {
        if (const std::int32_t e = check_text(usr, domain, constraint, characters, text); e != 0) return e;
        read = true;
      }
      if (const std::int32_t e = hand_over_check(usr, area, text, use); e != 0) return e;
    }
  }
  // This runs when no check was handed over, either because the domain has none or because no use
  // lay outside the given schema. The set makes a table with two columns of the domain be released
  // once, not twice.
  if (!used) {
    std::set<std::int32_t> released;
    ColumnUse use;
    for (std::int32_t start = first_call;; start = 0) {
      const std::int32_t r = next_use(usr, domain, start, use);
      if (r == no_further) break;
      if (r != 0) return r;
      if (released.insert(use.table).second) dstipunload2_c(use.table);
    }
  }
  std::int32_t id = domain;
  Status s(usr, first_call);
  ddddo1_c(s.data(), &id, nullptr, 0);
  return s.result();
}

// --- DROP SCHEMA ----------------------------------------------------------------------------------

std::int32_t drop_schema(std::int32_t usr, std::int32_t* area, const Name& owner_given, const Name& schema,
                         std::int32_t behaviour) {
  // Without an owner, the current ident's name is used.
  const Name owner = owner_given.empty() ? ident_name(area) : owner_given;
  {
    Name dropped;
    Status s(usr, first_call);
    dddsc1_c(s.data(), schema.bytes.data(), schema.length, owner.bytes.data(), owner.length, dropped.bytes.data(),
             &dropped.length);
    // When the schema's row is not found, the removal ends with 0 before any object in the schema
    // is touched.
    if (s.result() > 0) return 0;
    if (s.result() < 0) return s.result();
  }
  const bool refuse = restricting(behaviour);
  const std::uint8_t* sb = schema.bytes.data();
  const std::int32_t sl = schema.length;
  // Base tables.
  for (;;) {
    std::int32_t table = 0, databank = 0, key_length = 0, record_length = 0;
    Status s(usr, 3);
    dddtb1_c(s.data(), &table, &databank, sb, sl, &key_length, &record_length);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    // The primitive has already deleted the table's rows when it delivers the table, so under
    // RESTRICT the refusal comes after the first deletion. Nothing here restores it, nor the
    // schema's row that went before. Base tables go before domains, so that drop_domain can leave
    // out the columns of this schema.
    if (refuse) return removal::dependents_exist;
    if (const std::int32_t r = drop_table(usr, table, databank, key_length, record_length); r != 0) return r;
  }
  // Views.
  for (;;) {
    std::int32_t view = 0;
    Status s(usr, 2);
    dddvw1_c(s.data(), &view, sb, sl);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    if (refuse) return removal::dependents_exist;
    // RESTRICT has returned by now, so the driver that this starts for want of a tally does not
    // run under it.
    if (const std::int32_t r = table_dependents(usr, area, view, kind::view, behaviour, nullptr); r != 0)
      return r;
  }
  // Synonyms.
  for (;;) {
    std::int32_t synonym = 0;
    Status s(usr, 3);
    dddsy1_c(s.data(), 0, sb, sl, &synonym);
    if (s.result() < 0) return s.result();
    if (s.result() > 0 || synonym == 0) break;
    if (refuse) return removal::dependents_exist;
  }
  // Modules: their routines follow by the schema.
  for (;;) {
    std::int32_t module = 0;
    Status s(usr, pr::module_drop::of_schema);
    dddmo1_c(s.data(), sb, sl, &module);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    if (refuse) return removal::dependents_exist;
  }
  for (const std::int32_t routine_kind : {kind::procedure, kind::function}) {
    for (;;) {
      std::int32_t routine = 0;
      DroppedRoutine d;
      const std::int32_t r = routine_step(usr, pr::routine_drop::of_schema, schema, &routine, routine_kind, d);
      if (r > 0) break;
      if (r < 0) return r;
      if (refuse) return removal::dependents_exist;
      if (const std::int32_t e = routine_dropped(usr, area, routine, d); e != 0) return e;
      // This path runs no collector, so the objects that refer to the routine have to be removed
      // explicitly.
      if (const std::int32_t e = drop_referring(usr, routine); e != 0) return e;
    }
  }
  // Triggers.
  for (;;) {
    const std::int32_t r = drop_trigger(usr, pr::trigger_drop::of_schema, schema, 0);
    if (r > 0) break;
    if (r < 0) return r;
    if (refuse) return removal::dependents_exist;
  }
  // Sequences.
  for (;;) {
    std::int32_t sequence = 0;
    Status s(usr, first_call);
    dddse1(s.data(), &sequence, sb, &sl);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    if (refuse) return removal::dependents_exist;
    if (const std::int32_t e = drop_referring(usr, sequence); e != 0) return e;
  }
  // Domains.
  for (;;) {
    std::int32_t domain = 0;
    Status s(usr, first_call);
    // Unlike the other primitives used in these loops, this one only finds a domain. The loop
    // advances because drop_domain deletes it; if the rows stayed, the same domain would be
    // delivered again.
    ddgetdomain1_c(s.data(), sb, sl, &domain);
    if (s.result() > 0) break;
    if (s.result() < 0) return s.result();
    if (refuse) return removal::dependents_exist;
    if (const std::int32_t e = drop_domain(usr, area, domain, schema); e != 0) return unexpected(e);
    if (const std::int32_t e = drop_referring(usr, domain); e != 0) return e;
  }
  // Stored statements.
  const std::int32_t restrict_flag = 1;
  Status s(usr);
  // The pointer itself is the switch: a null one asks for removal without restriction. The refusal
  // is therefore the primitive's decision here, not that of this function.
  ddremstm1_c(s.data(), 0, sb, sl, refuse ? &restrict_flag : nullptr);
  if (s.result() == removal::dependents_exist) return refuse ? removal::dependents_exist : unexpected(s.result());
  return s.result() == no_further ? 0 : s.result();
}

// --- Privileges a member had from its group ----------------------------------------------------

std::int32_t queue_member_privileges(std::int32_t usr, std::int32_t* area, std::int32_t group, const Name& member) {
  // Queues the privileges that the member holds with the group as grantor, and performs none of
  // them. The group arrives as an id but grants are looked up by name, so its name is fetched
  // first; if that fails, nothing is queued.
  Name group_name;
  {
    std::int32_t id = 0, ident_kind = 0;
    Status s(usr, 2);
    ddgid1(s.data(), &group, nullptr, nullptr, &id, group_name.bytes.data(), &group_name.length, &ident_kind);
    if (s.result() != 0) return s.result();
  }
  pending::Item item;
  // Member as grantee and group as grantor is the order in which the revoke workers unpack the
  // names. The empty third name stands for no particular column.
  item.names = {member, group_name, Name{}};
  for (std::int32_t start = first_call;; start = 0) {
    Status s(usr, start);
    // The cursor writes the privilege and the object straight into the item, where
    // revoke_usage_privilege later reads them.
    ddgpr1_c(s.data(), &item.value, &item.object, member.bytes.data(), member.length, group_name.bytes.data(),
             group_name.length);
    if (s.result() == no_further) break;
    if (s.result() != 0) return s.result();
    item.action = act::revoke_usage;
    if (const std::int32_t r = pending::push(area, item); r != 0) return r;
  }
  for (std::int32_t start = first_call;; start = 0) {
    namespace gt = pr::granted_table;
    std::array<std::int32_t, gt::words> granted{};
    Status s(usr, start);
    dddtg1(s.data(), granted.data(), member.bytes.data(), &member.length, group_name.bytes.data(),
           &group_name.length);
    if (s.result() == no_further) break;
    if (s.result() != 0) return s.result();
    // The item is reused from the loop above, so object, value and action all have to be set again
    // before each push.
    item.object = granted[gt::table];
    item.value = granted[gt::privilege];
    item.action = act::revoke_system_granted;
    if (const std::int32_t r = pending::push(area, item); r != 0) return r;
  }
  return 0;
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddrev2_c(std::int32_t* status, std::int32_t object, std::int32_t kind, std::int32_t value,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length, const std::uint8_t* column, std::int32_t column_length,
                        std::int32_t behaviour) {
  // The first status word holds the action on entry and the result on return, so it is copied
  // before execute gets the array.
  const std::int32_t action = status[0];
  const auto g = ex::Name::of(grantee, grantee_length);
  const auto r = ex::Name::of(grantor, grantor_length);
  const auto c = ex::Name::of(column, column_length);
  ex::execute(status, g && r && c, [&](std::int32_t* area) {
    // The names are dereferenced here, so this may run only when all three were accepted, which is
    // what the condition passed to execute states. The flag of 0 makes a first removal count
    // towards the RESTRICT limit.
    const ex::pending::Item first{object, kind, action, value, 0, {*g, *r, *c}};
    return ex::run_queue(status[1], area, first, behaviour);
  });
}

TAVIK_API void dddnc2_c(std::int32_t* status, std::int32_t behaviour, std::int32_t object, std::int32_t kind) {
  ex::execute(status, true, [&](std::int32_t* area) {
    // No tally is passed, so a view's dependents get a driver of their own. What the final
    // collector queues is not taken by this function.
    bool removed = false;
    return ex::remove_dependent(status[1], area, behaviour, object, kind, nullptr, &removed);
  });
}

TAVIK_API void dddsc2_c(std::int32_t* status, const std::uint8_t* owner, std::int32_t owner_length,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t behaviour) {
  const auto o = ex::Name::of(owner, owner_length);
  const auto s = ex::Name::of(schema, schema_length);
  // The schema name must not be empty, but the owner may be: drop_schema then fills in the current
  // ident.
  ex::execute(status, o && s && !s->empty(),
              [&](std::int32_t* area) { return ex::drop_schema(status[1], area, *o, *s, behaviour); });
}

TAVIK_API void ddddo2_c(std::int32_t* status, std::int32_t domain, const std::uint8_t* schema,
                        std::int32_t schema_length) {
  const auto s = ex::Name::of(schema, schema_length);
  // An empty schema name is accepted and means that no table is exempt from receiving the domain's
  // checks.
  ex::execute(status, s.has_value(), [&](std::int32_t* area) { return ex::drop_domain(status[1], area, domain, *s); });
}

TAVIK_API void dddro2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t /*unused*/, std::int32_t* routine, std::int32_t kind) {
  const std::int32_t mode = status[0];
  const auto s = ex::Name::of(schema, schema_length);
  ex::execute(status, s && routine != nullptr,
              [&](std::int32_t* area) { return ex::drop_routine(status[1], area, mode, *s, routine, kind); });
}

TAVIK_API void dddrv2_c(std::int32_t* status, std::int32_t object) {
  // A status of 0 on entry stands for a base table; any other value is itself the object's kind.
  // The removal always cascades, so it cannot be refused because of dependents.
  const std::int32_t kind = status[0] == 0 ? ex::removed_kind::base_table : status[0];
  ex::execute(status, true, [&](std::int32_t* area) {
    return ex::table_dependents(status[1], area, object, kind, ex::drop_behaviour::cascade, nullptr);
  });
}

TAVIK_API void dddrd2(std::int32_t* status, const std::int32_t* databank) {
  ex::execute(status, databank != nullptr, [&](std::int32_t*) {
    for (;;) {
      // The databank is copied afresh for each round, because the primitive gets a pointer to it
      // and the caller's value is const. The loop ends because each call deletes the row of the
      // table it delivers.
      std::int32_t table = 0, bank = *databank, key_length = 0, record_length = 0;
      ex::Status s(status[1], 2);  // the next table of the databank
      dddtb1_c(s.data(), &table, &bank, nullptr, 0, &key_length, &record_length);
      if (s.result() > 0) return 0;
      if (s.result() < 0) return s.result();
      ex::Status t(status[1]);
      dddrt2_c(t.data(), table, bank, key_length, record_length, ex::table_removal::with_databank);
      if (t.result() != 0) return t.result();
    }
  });
}

TAVIK_API void ddgmp2_c(std::int32_t* status, std::int32_t group, const std::uint8_t* member,
                        std::int32_t member_length) {
  const auto m = ex::Name::of(member, member_length);
  // This only fills the pending queue; the revocations happen when a driver later takes the items.
  ex::execute(status, m && !m->empty(),
              [&](std::int32_t* area) { return ex::queue_member_privileges(status[1], area, group, *m); });
}
