// DROP at catalog level (drop.h). The removal of an object with what depends on it is the
// cascade's (removal_cascade.h); this file gives the statement's entry, which finds the
// object and its schema's owner and ends with the drop phase of the DDL transaction, and
// the removals the cascade calls for tables, triggers, referring objects and module texts.
//
// Choices:
// - The kind 17 names nothing the object lookup knows: it passes the schema test and
//   removes nothing.
// - DROP IDENT revokes what the ident granted with it named as the grantor, and what it
//   was granted with it named as the grantee.
// - A databank or an ident is dropped only by the ident whose schema it lies in (its owner
//   or creator), as every other object: without that test any ident could drop them.
// - A referring object is removed once, also when the objects taken after it refer to it
//   again.
#include "dictionary/executors/drop.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/revokes.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/primitives/views.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/records/engine_services_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"
#include "services/ddlwork/ddl_record.h"
#include "services/transactions/settings_requests.h"

namespace tavik::dictionary::executors::drop_steps {

namespace pr = primitives;
namespace wa = ddwork::work_area;
namespace kind = catalog_object;
namespace act = pending::action;
namespace ri = referring_item;
namespace ii = ident_item;

constexpr std::int32_t restrict_behaviour = drop_behaviour::restrict;
// The unused kind that passes the checks.
constexpr std::int32_t kind_without_object = 17;
// Work area removal_running while an ident or a schema goes.
constexpr std::int32_t every_routine = -1;
// ddgob1_c's answers.
constexpr std::int32_t still_used = 2;
constexpr std::int32_t kind_not_searched = 4;
// ddphe2's entry: the recorded objects released without being dropped.
constexpr std::int32_t release_only = -1;
// dstpstackcollation2_c: a collation dropped.
constexpr std::int32_t collation_dropped = 114;
// ddotx2: the table's databank file is missing.
constexpr std::int32_t databank_file_missing = -16142;
// Trigger timings and events as dddtr1_c answers them.
constexpr std::int32_t instead_of = 2;
constexpr std::int32_t insert_event = 1;
constexpr std::int32_t update_event = 2;
// dduup1_c after a trigger was dropped.
constexpr std::int32_t trigger_dropped = 2;
// Table privileges as the revoke items carry them.
constexpr std::int32_t insert_privilege = 2;
constexpr std::int32_t update_privilege = 4;
constexpr std::int32_t delete_privilege = 3;
// ddddb1_c's online answer for a master file that is online.
constexpr std::int32_t master_online = 0;
constexpr std::int32_t no_space = code::pool_exhausted;

bool restricting(std::int32_t behaviour) { return behaviour == restrict_behaviour; }

// --- The DDL transaction's list of kernel objects ------------------------------------------

std::int32_t drop_phase(std::int32_t usr) {
  Status s(usr);
  ddphe2(s.data());
  return s.result();
}

// The drop phase of a statement that dropped databanks: the phase opens each one through
// its catalog row, which the statement has removed, so the transaction's own changes are
// hidden from it while it runs.
std::int32_t drop_phase_of_databanks(std::int32_t usr) {
  std::array<std::int32_t, exec::handler::words> view{0, usr, 0, 0};
  dssvt3(view.data());
  const std::int32_t r = drop_phase(usr);
  view = {view[0], usr, 0, 0};
  dssvt3(view.data());
  return r;
}

// The end of a statement: a failure or refusal releases the recorded objects and is
// returned; success runs the drop phase.
std::int32_t finish(std::int32_t usr, std::int32_t r, bool databanks = false) {
  if (r == 0) return databanks ? drop_phase_of_databanks(usr) : drop_phase(usr);
  Status s(usr, release_only);
  ddphe2(s.data());
  return r;
}

std::int32_t record_for_dropping(std::int32_t usr, std::int32_t table, std::int32_t stored, std::int32_t databank,
                                 std::int32_t key_length, std::int32_t record_length, std::int32_t stored_kind) {
  namespace so = storage::object;
  std::array<std::int32_t, so::words> object{};
  object[so::table] = table;
  object[so::index] = stored;
  object[so::databank] = databank;
  object[so::key_length] = key_length;
  object[so::record_length] = record_length;
  Status s(usr);
  ddpht2_c(s.data(), object.data(), stored_kind);
  return s.result() < 0 ? s.result() : 0;
}

std::int32_t record_databank(std::int32_t usr, std::int32_t databank, const Name& name) {
  std::array<std::int32_t, name_bytes / 4> entry{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(entry.data());
  std::fill_n(bytes, name_bytes, ' ');
  std::copy_n(name.bytes.begin(), name.length, bytes);
  Status s(usr);
  ddphd2_c(s.data(), databank, entry.data());
  return s.result() < 0 ? s.result() : 0;
}

// --- Base tables ------------------------------------------------------------------------------

// Constraint kinds as dddtc1 answers them (a CHECK and the INTERNAL KEY both as 7).
namespace constraint_kind {
constexpr std::int32_t primary_key = 1;
constexpr std::int32_t index = 2;
constexpr std::int32_t foreign_key = 3;
constexpr std::int32_t index_unique = 4;
constexpr std::int32_t unique = 5;
}  // namespace constraint_kind

// The constraints whose index is a tree of its own: not the PRIMARY KEY, which is the
// table's, nor a CHECK or the INTERNAL KEY.
bool has_own_index(std::int32_t k) {
  return k >= constraint_kind::index && k <= constraint_kind::unique;
}

std::int32_t remove_table(std::int32_t usr, std::int32_t table, std::int32_t databank, std::int32_t key_length,
                          std::int32_t record_length, std::int32_t mode) {
  namespace dc = pr::dropped_constraint;
  if (mode == table_removal::with_storage) {
    if (const std::int32_t r = record_for_dropping(usr, table, table, databank, key_length, record_length, stored_table);
        r != 0)
      return r;
  }
  for (std::int32_t start = pr::drop_mode::of_table;; start = pr::drop_mode::next) {
    std::array<std::int32_t, dc::words> c{};
    c[dc::table] = table;
    c[dc::databank] = mode == table_removal::with_databank ? databank : 0;
    {
      Status s(usr, start);
      dddtc1(s.data(), c.data());
      if (s.result() == no_row) break;
      if (s.result() != 0) return s.result();
    }
    const std::int32_t k = c[dc::kind];
    const std::int32_t owner = c[dc::table];
    const bool own = owner == table;
    // The table's own indexes, and those of the foreign keys of other tables that referred
    // to it, go in the drop phase.
    if (own ? has_own_index(k) : k == constraint_kind::foreign_key) {
      if (const std::int32_t r = record_for_dropping(usr, owner, c[dc::constraint], c[dc::databank],
                                                     c[dc::key_length], c[dc::record_length], stored_index);
          r != 0)
        return r;
    }
    if (own) continue;
    if (k == constraint_kind::foreign_key) {
      Status s(usr);
      dddra2_c(s.data(), owner);
      if (s.result() != 0) return s.result();
    } else if (k == constraint_kind::primary_key || k == constraint_kind::unique) {
      // The key a foreign key of this table referred to: its table changes.
      if (const std::int32_t r = open_exclusively(usr, owner, Name{}); r != 0 && r != databank_file_missing)
        return r;
    }
  }
  std::array<std::int32_t, 2> s{kind::base_table, usr};
  dddrv2_c(s.data(), table);
  return s[0];
}

// --- Triggers -------------------------------------------------------------------------------

// The trigger's table opened exclusively: 0 also when the trigger has no base table.
std::int32_t open_trigger_table(std::int32_t usr, std::int32_t trigger) {
  namespace bt = pr::records::base_table;
  Name schema, name;
  {
    Status s(usr);
    ddgtt1_c(s.data(), trigger, schema.bytes.data(), &schema.length, name.bytes.data(), &name.length);
    if (s.result() > 0) return 0;
    if (s.result() < 0) return s.result();
  }
  std::array<std::int32_t, bt::words> table{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, table.data());
    if (s.result() != 0) return s.result() > 0 ? 0 : s.result();
  }
  std::int32_t tda = 0;
  const std::int32_t r = open_for_transaction(usr, table, table[bt::key_constraint], &tda);
  return r < 0 ? r : 0;
}

std::int32_t event_privilege(std::int32_t event) {
  if (event == insert_event) return insert_privilege;
  return event == update_event ? update_privilege : delete_privilege;
}

// An INSTEAD OF trigger gave the current ident a privilege of its event on the view; the
// privilege goes with it.
std::int32_t withdraw_view_privilege(std::int32_t usr, std::int32_t* area, std::int32_t view, std::int32_t event) {
  const Name ident = ident_name(area);
  std::int32_t count = 0;
  {
    Status s(usr);
    dduup1_c(s.data(), trigger_dropped, view, ident.bytes.data(), ident.length, event, &count);
    if (s.result() < 0) return s.result();
    if (s.result() > 0) return 0;  // the view is gone already
  }
  if (count <= 0 || pending::find(area, view) != 0) return 0;
  pending::Item item;
  item.object = view;
  item.kind = kind::view;
  item.action = act::revoke_system_granted;
  item.value = event_privilege(event);
  item.flag = 1;
  item.names = {ident, Name::of(system_grantor), Name{}};
  return pending::push(area, item);
}

std::int32_t remove_trigger(std::int32_t usr, std::int32_t* area, std::int32_t mode, const Name& schema,
                            std::int32_t object) {
  namespace td = pr::trigger_drop;
  if (mode == td::by_id) {
    if (const std::int32_t r = open_trigger_table(usr, object); r < 0) return r;
  }
  std::int32_t trigger = mode == td::by_id ? object : 0;
  const std::int32_t table = mode == td::of_table ? object : 0;
  std::int32_t event_table = 0, event = 0, timing = 0;
  {
    Status s(usr, mode);
    dddtr1_c(s.data(), schema.bytes.data(), schema.length, &trigger, table, &event_table, &event, &timing);
    if (s.result() != 0) return s.result();
  }
  if (event_table != 0) dstipunload2_c(event_table);
  if (timing != instead_of) return 0;
  return withdraw_view_privilege(usr, area, event_table, event);
}

// --- Referring objects ----------------------------------------------------------------------

void free_list(std::int32_t* head) {
  while (*head != 0) *head = pool_free(*head);
}

bool on_list(std::int32_t head, std::int32_t object) {
  for (std::int32_t p = head; p != 0; p = pool_record(p)[ri::previous])
    if (pool_record(p)[ri::object] == object) return true;
  return false;
}

std::int32_t collect_referring(std::int32_t usr, std::int32_t object, std::int32_t* head) {
  for (std::int32_t start = first_call;; start = 0) {
    std::int32_t user = 0, user_kind = 0;
    {
      Status s(usr, start);
      ddgor1_c(s.data(), object, nullptr, 0, &user, &user_kind);
      if (s.result() == no_row) return 0;
      if (s.result() != 0) return s.result();
    }
    if (on_list(*head, user)) continue;
    const std::int32_t p = pool_allocate(ri::words);
    if (p == 0) {
      free_list(head);
      return no_space;
    }
    std::int32_t* item = pool_record(p);
    item[ri::previous] = *head;
    item[ri::object] = user;
    item[ri::kind] = user_kind;
    *head = p;
  }
}

// One referring object by its kind; what is gone already, and the kinds that go with
// their tables, are passed over.
std::int32_t remove_referring_one(std::int32_t usr, std::int32_t object, std::int32_t object_kind) {
  std::array<std::int32_t, 2> s{0, usr};
  switch (object_kind) {
    case kind::domain:
      ddddo2_c(s.data(), object, nullptr, 0);
      break;
    case kind::view: {
      std::int32_t id = object;
      s[0] = first_call;
      dddvw1_c(s.data(), &id, nullptr, 0);
      if (s[0] != 0) break;
      s[0] = kind::view;
      dddrv2_c(s.data(), id);
      break;
    }
    case kind::procedure:
    case kind::function: {
      std::int32_t id = object;
      s[0] = pr::routine_drop::by_id;
      dddro2_c(s.data(), nullptr, 0, 0, &id, object_kind);
      break;
    }
    case kind::trigger:
      s[0] = pr::trigger_drop::by_id;
      dddtr2_c(s.data(), nullptr, 0, object, 0);
      break;
    default:
      break;
  }
  return s[0] < 0 ? s[0] : 0;
}

std::int32_t remove_referring(std::int32_t usr, std::int32_t object) {
  std::int32_t head = 0;
  if (const std::int32_t r = collect_referring(usr, object, &head); r != 0) return r;
  std::set<std::int32_t> removed;
  while (head != 0) {
    const std::int32_t taken = pool_record(head)[ri::object];
    const std::int32_t taken_kind = pool_record(head)[ri::kind];
    head = pool_free(head);
    if (!removed.insert(taken).second) continue;
    std::int32_t r = collect_referring(usr, taken, &head);
    if (r == 0) r = remove_referring_one(usr, taken, taken_kind);
    if (r != 0) {
      free_list(&head);
      return r;
    }
  }
  return 0;
}

// --- Module texts ---------------------------------------------------------------------------

std::int32_t cut_module_text(std::int32_t usr, std::int32_t module, std::int32_t offset, std::int32_t length,
                             std::int32_t total) {
  constexpr std::int32_t piece = module_piece_characters;
  constexpr auto piece_bytes = static_cast<std::size_t>(piece * national_bytes);
  const std::int32_t first_piece = offset / piece + 1;
  const std::int32_t last_piece = (total + piece - 1) / piece;
  const std::int32_t from = (first_piece - 1) * piece;  // the first character read
  std::vector<std::uint8_t> text(static_cast<std::size_t>(last_piece - first_piece + 1) * piece_bytes);
  for (std::int32_t p = first_piece; p <= last_piece; ++p) {
    Status s(usr);
    ddgmd1_c(s.data(), module, p, text.data() + static_cast<std::size_t>(p - first_piece) * piece_bytes);
    if (s.result() != 0) return unexpected(s.result());
  }
  text.resize(static_cast<std::size_t>(total - from) * national_bytes);
  const auto cut = text.begin() + static_cast<std::ptrdiff_t>(offset - from) * national_bytes;
  text.erase(cut, cut + static_cast<std::ptrdiff_t>(length) * national_bytes);
  const std::int32_t rest = total - length;
  const std::int32_t new_last = (rest + piece - 1) / piece;
  for (std::int32_t p = first_piece; p <= new_last; ++p) {
    const std::int32_t characters = std::min(piece, rest - (p - 1) * piece);
    Status s(usr);
    ddumd1_c(s.data(), module, p, text.data() + static_cast<std::size_t>(p - first_piece) * piece_bytes, characters);
    if (s.result() != 0) return unexpected(s.result());
  }
  Status s(usr);
  ddufo1_c(s.data(), module, offset, length, rest, new_last < last_piece ? new_last + 1 : 0);
  return unexpected(s.result());
}

// --- DROP IDENT -----------------------------------------------------------------------------

// A collation in the schema `schema`: the refusal it gives, 0 for none, or an error.
std::int32_t owned_collation(std::int32_t usr, const Name& schema, std::int32_t behaviour) {
  std::int32_t id = 0;
  Status s(usr);
  ddgci1_c(s.data(), schema.bytes.data(), schema.length, nullptr, 0, 0, &id);
  if (s.result() > 0) return 0;
  if (s.result() < 0) return s.result();
  return restricting(behaviour) ? drop_refusal::dependents : drop_refusal::owns_collation;
}

struct Ident {
  std::int32_t kind = 0;
  Name name;
};

// The idents still to be processed, on a stack of pool records freed on every way out.
class IdentStack {
 public:
  IdentStack() = default;
  IdentStack(const IdentStack&) = delete;
  IdentStack& operator=(const IdentStack&) = delete;
  ~IdentStack() {
    while (top_ != 0) top_ = pool_free(top_);
  }
  std::int32_t push(const Ident& ident) {
    const std::int32_t p = pool_allocate(ii::words);
    if (p == 0) return no_space;
    std::int32_t* item = pool_record(p);
    item[ii::previous] = top_;
    item[ii::kind] = ident.kind;
    item[ii::name_length] = ident.name.length;
    std::copy_n(ident.name.bytes.begin(), ident.name.length, reinterpret_cast<std::uint8_t*>(item + ii::name));
    top_ = p;
    return 0;
  }
  bool pop(Ident& ident) {
    if (top_ == 0) return false;
    const std::int32_t* item = pool_record(top_);
    ident.kind = item[ii::kind];
    ident.name.length = item[ii::name_length];
    std::copy_n(reinterpret_cast<const std::uint8_t*>(item + ii::name), ident.name.length, ident.name.bytes.begin());
    top_ = pool_free(top_);
    return true;
  }

 private:
  std::int32_t top_ = 0;
};

// The databanks the ident owns: their catalog rows and tables, their files recorded.
std::int32_t drop_owned_databanks(std::int32_t usr, const Name& owner, std::int32_t behaviour) {
  for (;;) {
    std::int32_t databank = 0, online = 0;
    Name name;
    {
      Status s(usr, first_call);
      ddddb1_c(s.data(), &databank, owner.bytes.data(), owner.length, &online, name.bytes.data(), &name.length);
      if (s.result() > 0) return 0;
      if (s.result() < 0) return s.result();
    }
    if (restricting(behaviour)) return drop_refusal::dependents;
    if (online == master_online) {
      if (const std::int32_t r = record_databank(usr, databank, name); r != 0) return r;
    }
    Status s(usr);
    dddrd2(s.data(), &databank);
    if (s.result() != 0) return s.result();
  }
}

std::int32_t drop_owned_schemas(std::int32_t usr, const Name& owner, std::int32_t behaviour) {
  for (;;) {
    Name schema;
    {
      Status s(usr, first_call);
      ddgos1_c(s.data(), owner.bytes.data(), owner.length, schema.bytes.data(), &schema.length);
      if (s.result() > 0) return 0;
      if (s.result() < 0) return s.result();
    }
    if (const std::int32_t r = owned_collation(usr, schema, behaviour); r != 0) return r;
    Status s(usr);
    dddsc2_c(s.data(), owner.bytes.data(), owner.length, schema.bytes.data(), schema.length, behaviour);
    if (s.result() == removal::dependents_exist && restricting(behaviour)) return drop_refusal::dependents;
    if (s.result() != 0) return s.result();
  }
}

// The privileges the ident granted, and those granted to it.
std::int32_t revoke_ident_privileges(std::int32_t usr, const Name& ident, std::int32_t behaviour) {
  for (const std::int32_t action : {act::revoke_usage_granted_by, act::revoke_table_granted_to}) {
    const bool granted_by = action == act::revoke_usage_granted_by;
    const Name& grantee = granted_by ? Name{} : ident;
    const Name& grantor = granted_by ? ident : Name{};
    Status s(usr, action);
    ddrev2_c(s.data(), 0, 0, 0, grantee.bytes.data(), grantee.length, grantor.bytes.data(), grantor.length, nullptr,
             0, behaviour);
    if (s.result() == removal::dependents_exist && restricting(behaviour)) return drop_refusal::dependents;
    if (s.result() < 0) return s.result();
  }
  return 0;
}

// The idents the ident created: each one's USERS row, the ident on the stack.
std::int32_t take_created_idents(std::int32_t usr, const Name& creator, std::int32_t behaviour, IdentStack& stack) {
  for (;;) {
    Ident created;
    std::int32_t id = 0;
    {
      Status s(usr, first_call);
      dddid1_c(s.data(), nullptr, 0, creator.bytes.data(), creator.length, &id, &created.kind,
               created.name.bytes.data(), &created.name.length);
      if (s.result() > 0) return 0;
      if (s.result() < 0) return s.result();
    }
    if (restricting(behaviour)) return drop_refusal::dependents;
    if (const std::int32_t r = owned_collation(usr, created.name, behaviour); r != 0) return r;
    if (const std::int32_t r = stack.push(created); r != 0) return r;
  }
}

std::int32_t drop_ident(std::int32_t usr, std::int32_t* area, const Name& name, std::int32_t behaviour) {
  area[wa::removal_running] = every_routine;
  if (const std::int32_t r = owned_collation(usr, name, behaviour); r != 0) return r;
  Ident ident;
  {
    std::int32_t id = 0;
    Status s(usr, first_call);
    dddid1_c(s.data(), name.bytes.data(), name.length, nullptr, 0, &id, &ident.kind, ident.name.bytes.data(),
             &ident.name.length);
    if (s.result() > 0) return drop_refusal::not_found;
    if (s.result() < 0) return s.result();
  }
  IdentStack stack;
  do {
    const bool group = ident.kind == ident_kind::group;
    if (!group) {
      if (const std::int32_t r = drop_owned_databanks(usr, ident.name, behaviour); r != 0) return r;
      if (const std::int32_t r = drop_owned_schemas(usr, ident.name, behaviour); r != 0) return r;
    }
    if (const std::int32_t r = revoke_ident_privileges(usr, ident.name, behaviour); r != 0) return r;
    if (!group) {
      if (const std::int32_t r = take_created_idents(usr, ident.name, behaviour, stack); r != 0) return r;
    }
  } while (stack.pop(ident));
  return 0;
}

// --- DROP -----------------------------------------------------------------------------------

bool dropped_kind(std::int32_t k) {
  return (k >= kind::databank && k <= kind::base_table) || k == kind::view || (k >= kind::shadow && k <= kind::schema) ||
         k == kind_without_object || k == kind::collation || k == kind::statement;
}

// The dependency test of the lookup: none, always, or under RESTRICT.
std::int32_t dependency_test(std::int32_t k, std::int32_t behaviour) {
  if (k == kind::index || k == kind::synonym) return 0;
  if (k == kind::collation) return 1;
  return restricting(behaviour) ? 1 : 0;
}

// The object by schema and name: 0 with its id, a refusal, or an error.
std::int32_t find_object(std::int32_t usr, std::int32_t k, const Name& schema, const Name& name,
                         std::int32_t behaviour, std::int32_t* id) {
  Status s(usr, dependency_test(k, behaviour));
  ddgob1_c(s.data(), id, schema.bytes.data(), schema.length, name.bytes.data(), name.length, k);
  switch (s.result()) {
    case 0:
      return 0;
    case no_row:
      return drop_refusal::not_found;
    case still_used:
      return k == kind::collation ? drop_refusal::collation_in_use : drop_refusal::dependents;
    case kind_not_searched:
      return pr::code::invalid_parameter;
    default:
      return unexpected(s.result());
  }
}

std::int32_t drop_databank(std::int32_t usr, std::int32_t databank) {
  std::int32_t id = databank, online = 0;
  Name name;
  {
    Status s(usr, first_call);
    ddddb1_c(s.data(), &id, nullptr, 0, &online, name.bytes.data(), &name.length);
    if (s.result() > 0) return drop_refusal::not_found;
    if (s.result() < 0) return s.result();
  }
  if (online == master_online) {
    if (const std::int32_t r = record_databank(usr, id, name); r != 0) return r;
  }
  Status s(usr);
  dddrd2(s.data(), &id);
  return s.result();
}

// An object through the removal cascade's queue.
std::int32_t drop_queued(std::int32_t usr, std::int32_t* area, std::int32_t id, std::int32_t k,
                         std::int32_t behaviour) {
  area[wa::removal_running] = 0;
  Status s(usr, act::remove_object);
  ddrev2_c(s.data(), id, k, 0, nullptr, 0, nullptr, 0, nullptr, 0, behaviour);
  if (s.result() == removal::dependents_exist && restricting(behaviour)) return drop_refusal::dependents;
  return s.result();
}

std::int32_t drop_index(std::int32_t usr, std::int32_t index) {
  namespace dc = pr::dropped_constraint;
  std::array<std::int32_t, dc::words> c{};
  c[dc::constraint] = index;
  {
    Status s(usr, pr::drop_mode::one_constraint);
    dddtc1(s.data(), c.data());
    if (s.result() > 0) return drop_refusal::not_found;
    if (s.result() < 0) return s.result();
  }
  {
    Status s(usr);
    ddpcr1_c(s.data(), c[dc::table]);
    if (s.result() > 0) return drop_refusal::used_by_statement;
    if (s.result() < 0) return s.result();
  }
  {
    Status s(usr);
    dddra2_c(s.data(), c[dc::table]);
    if (s.result() != 0) return s.result();
  }
  return record_for_dropping(usr, c[dc::table], index, c[dc::databank], c[dc::key_length], c[dc::record_length],
                             stored_index);
}

std::int32_t drop_schema(std::int32_t usr, std::int32_t* area, const Name& schema, std::int32_t behaviour) {
  area[wa::removal_running] = every_routine;
  if (const std::int32_t r = owned_collation(usr, schema, behaviour); r != 0) return r;
  Status s(usr);
  dddsc2_c(s.data(), nullptr, 0, schema.bytes.data(), schema.length, behaviour);
  if (s.result() == removal::dependents_exist && restricting(behaviour)) return drop_refusal::dependents;
  return s.result();
}

std::int32_t drop_collation(std::int32_t usr, std::int32_t collation) {
  {
    Status s(usr);
    dddcs1_c(s.data(), collation);
    if (s.result() != 0) return unexpected(s.result());
  }
  std::array<std::int32_t, exec::handler::words> h{0, usr, 0, 0};
  dstpstackcollation2_c(h.data(), collation, collation_dropped);
  return h[exec::handler::status] < 0 ? h[exec::handler::status] : 0;
}

std::int32_t run_drop(std::int32_t usr, std::int32_t* area, std::int32_t k, const Name& schema, const Name& name,
                      std::int32_t behaviour) {
  if (k == kind::shadow) {
    Status s(usr);
    dddsh2_c(s.data(), name.bytes.data(), name.length);
    return s.result();
  }
  std::int32_t id = 0;
  if (k != kind_without_object) {
    if (const std::int32_t r = find_object(usr, k, schema, name, behaviour, &id); r != 0) return r;
  }
  // A databank's or an ident's schema is its owner's or creator's name: the test keeps
  // the drop to the ident itself.
  if (const std::int32_t r = check_schema(usr, k == kind::schema ? name : schema); r != 0)
    return r > 0 ? drop_refusal::not_found : r;
  switch (k) {
    case kind::databank:
      return finish(usr, drop_databank(usr, id), true);
    case kind::ident:
      return finish(usr, drop_ident(usr, area, name, behaviour), true);
    case kind::index:
      return finish(usr, drop_index(usr, id));
    case kind::schema:
      return finish(usr, drop_schema(usr, area, name, behaviour));
    case kind::collation:
      return drop_collation(usr, id);
    case kind_without_object:
      return 0;
    default:
      return finish(usr, drop_queued(usr, area, id, k, behaviour));
  }
}

}  // namespace tavik::dictionary::executors::drop_steps

namespace ex = tavik::dictionary::executors;
namespace dropx = tavik::dictionary::executors::drop_steps;

TAVIK_API void v82_dddro3(std::int32_t* status, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* behaviour) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const bool valid = kind != nullptr && dropx::dropped_kind(*kind) && s && n && behaviour != nullptr;
  ex::execute(status, valid,
              [&](std::int32_t* area) { return dropx::run_drop(status[1], area, *kind, *s, *n, *behaviour); });
}

TAVIK_API void dddrt2_c(std::int32_t* status, std::int32_t table, std::int32_t databank, std::int32_t key_length,
                        std::int32_t record_length, std::int32_t mode) {
  const bool valid = mode == ex::table_removal::with_storage || mode == ex::table_removal::with_databank;
  ex::execute(status, valid, [&](std::int32_t*) {
    return dropx::remove_table(status[1], table, databank, key_length, record_length, mode);
  });
}

TAVIK_API void dddor2(std::int32_t* status, const std::int32_t* object) {
  ex::execute(status, object != nullptr, [&](std::int32_t*) { return dropx::remove_referring(status[1], *object); });
}

TAVIK_API void ddgor2_c(std::int32_t* status, std::int32_t object, std::int32_t* head) {
  ex::execute(status, head != nullptr,
              [&](std::int32_t*) { return dropx::collect_referring(status[1], object, head); });
}

TAVIK_API void dddtr2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t object, std::int32_t /*unused*/) {
  namespace td = tavik::dictionary::primitives::trigger_drop;
  const std::int32_t mode = status[0];
  const auto s = ex::Name::of(schema, schema_length);
  const bool valid = s && (mode == td::by_id || mode == td::of_schema || mode == td::of_table);
  ex::execute(status, valid,
              [&](std::int32_t* area) { return dropx::remove_trigger(status[1], area, mode, *s, object); });
}

TAVIK_API void ddumd2_c(std::int32_t* status, std::int32_t module, std::int32_t offset, std::int32_t length,
                        std::int32_t total) {
  const bool valid = offset >= 0 && length >= 0 && total >= 0 && offset <= total - length;
  ex::execute(status, valid, [&](std::int32_t*) {
    return length == 0 ? 0 : dropx::cut_module_text(status[1], module, offset, length, total);
  });
}
