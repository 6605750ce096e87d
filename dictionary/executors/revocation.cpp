// REVOKE at catalog level (grants.h): the executors, the revoke workers that remove one
// privilege row at a time, the collectors of the objects a revoked privilege affects, and
// the items they queue on the dictionary work's pending queue, which the removal cascade's
// driver works off.
//
// Choices:
// - A whole-table privilege is removed with its table row, which takes the grantee's column
//   rows of the same table, privilege and grantor with it. The column primitive's mode for
//   "every column grant the grantee received" reaches every table, privilege and grantor,
//   so REVOKE INSERT ON one table would also take the grantee's column grants on others.
// - The foreign keys that relied on a whole-table REFERENCES are found through every column
//   of the table (the lookup goes by a referenced column); each is found once, before any is
//   removed.
// - The collectors run the sequence users after the users of mode 7 only for a sequence.
// - The item queued for a revoked grant keeps the object kind in its kind word, which the
//   driver hands back to the worker with the item.
// - The exclusive open of a table whose foreign key went finds the table's figures by its
//   name, which the list of the owner's base tables gives for its id.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/grant_support.h"
#include "dictionary/executors/grants.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/revokes.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::dictionary::executors::revocation {

namespace pr = primitives;
namespace gs = grant_support;
namespace pi = ddwork::pending_item;
namespace pa = pending::action;
namespace wa = ddwork::work_area;

// Same value as drop_behaviour::restrict in removal_cascade.h, so a drop mode can go from the
// executors to the driver and the workers unchanged.
constexpr std::int32_t restrict_mode = 1;
// The REFERENCES privilege. Losing it takes foreign keys away, which the table worker and `finish`
// handle apart from the other privileges.
constexpr std::int32_t references = 5;
// Upper bound both of the privilege codes v82_ddrtp3 accepts and of the loop that carries out ALL,
// which runs over 1 to 6.
constexpr std::int32_t last_privilege = 6;
// Object kinds the collectors meet.
// The index of a dropped foreign key, for the drop phase.
constexpr std::int32_t index_drop = 2;

using Bytes = std::span<const std::uint8_t>;
// The spans made by these overloads point into the caller's bytes and own nothing, so the name
// must outlive them.
Bytes bytes(const Name& name) { return name.span(); }
Bytes bytes(std::string_view text) { return {bytes_of(text), text.size()}; }
// The length is clamped to 0..name_bytes: a negative length gives an empty span, a longer one is
// cut at name_bytes.
Bytes bytes(const std::uint8_t* text, std::int32_t length) {
  return {text, static_cast<std::size_t>(std::clamp(length, 0, name_bytes))};
}

// --- The pending queue ---

bool same(Bytes a, Bytes b) { return std::ranges::equal(a, b); }

// The removal cascade's driver, started with `action` for the object: its answer.
std::int32_t start_driver(std::int32_t usr, std::int32_t action, std::int32_t object, std::int32_t kind,
                          std::int32_t value, const Name& grantee, const Name& revoker, const Name& column,
                          std::int32_t drop_mode) {
  // Status word 0 carries the action code into the driver and its answer back out.
  Status s(usr, action);
  ddrev2_c(s.data(), object, kind, value, grantee.bytes.data(), grantee.length, revoker.bytes.data(),
           revoker.length, column.bytes.data(), column.length, drop_mode);
  return s.result();
}

// --- The collector ---

struct Found {
  // Id of the dependent object; for a column found through a sequence, the id of its table.
  std::int32_t object = 0;
  std::int32_t kind = 0;
  // Set by the table lookup alone; 0 from the other two finders. At 1 the collector queues the
  // revocation of a system grant instead of a removal.
  std::int32_t flag = 0;
  // Filled by users_of_sequence alone. When it is empty, the collector falls back to the column
  // named in the record.
  Name column{};
};

// Lists the objects that use a table privilege of the grantee, on the named column or on the table
// when no column is named. The cursor is filled once and handed back unchanged by this code on
// each call, the first with `first_call`, the next ones with 0, until no_row. On an error `found`
// may hold part of the list, so the caller must drop it.
std::int32_t users_through_table(std::int32_t usr, const std::int32_t* record, Bytes grantee,
                                 std::vector<Found>& found) {
  namespace cu = pr::column_users;
  const Bytes column = pending::name_at(record, 2);
  std::array<std::int32_t, cu::words> cursor{};
  cursor[cu::table] = record[pi::object_id];
  cursor[cu::privilege] = record[pi::value];
  cursor[cu::owner_length] = static_cast<std::int32_t>(grantee.size());
  cursor[cu::column_length] = static_cast<std::int32_t>(column.size());
  for (std::int32_t call = first_call;; call = 0) {
    Found f;
    Status s(usr, call);
    ddgtr1(s.data(), cursor.data(), grantee.data(), column.data(), &f.object, &f.kind, &f.flag);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    found.push_back(f);
  }
}

// The same loop for an object identified by its id and the grantee. The lookup delivers no flag
// and no column, so both keep their defaults.
std::int32_t users_of_object(std::int32_t usr, std::int32_t object, Bytes grantee, std::vector<Found>& found) {
  for (std::int32_t call = first_call;; call = 0) {
    Found f;
    Status s(usr, call);
    ddgor1_c(s.data(), object, grantee.data(), static_cast<std::int32_t>(grantee.size()), &f.object, &f.kind);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    found.push_back(f);
  }
}

// The columns whose defaults use a sequence; their tables' packages go.
std::int32_t users_of_sequence(std::int32_t usr, std::int32_t sequence, std::vector<Found>& found) {
  for (std::int32_t call = first_call;; call = 0) {
    // The kind is set here because the lookup delivers no kind: what uses the sequence is a
    // column's default.
    Found f{0, catalog_object::column, 0, {}};
    Name schema, table;
    Status s(usr, call);
    ddgetobjectdependencies1_c(s.data(), sequence, catalog_object::sequence, &f.object, schema.bytes.data(), &schema.length,
                               table.bytes.data(), &table.length, f.column.bytes.data(), &f.column.length);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    // Tested before the push, so a table's packages are released at its first column. Two columns
    // of one table that use the sequence give two entries in `found` but one call of dddra2_c.
    const bool new_table = std::ranges::none_of(found, [&](const Found& g) { return g.object == f.object; });
    if (new_table) {
      Status r(usr);
      dddra2_c(r.data(), f.object);
      if (r.result() != 0) return r.result();
    }
    found.push_back(f);
  }
}

// The privilege kind of a usage grant on a dependent object of a kind.
std::int32_t usage_kind_of(std::int32_t object_kind) {
  // 0 means that the kind has no usage privilege of its own here; the collector then goes on to
  // its next case.
  switch (object_kind) {
    case catalog_object::domain: return privilege_kind::domain;
    case catalog_object::procedure: return privilege_kind::procedure;
    case catalog_object::function: return privilege_kind::function;
    case catalog_object::sequence: return privilege_kind::sequence;
    default: return 0;
  }
}

// Finds what depends on a revoked privilege and queues an action for it. The mode picks the finder
// and, later, the action: the table worker passes 1 when the privilege is gone and 2 when just the
// grant option is, the usage worker 4 and 5 in the same sense. Nothing is carried out here; the
// driver does that when it reaches the queued items.
std::int32_t collect(std::int32_t usr, std::int32_t mode, const std::int32_t* record, Bytes grantee, Bytes second) {
  std::int32_t* area = work_area_of(usr);
  if (area == nullptr) return pr::code::no_work_area;
  const Bytes column = pending::name_at(record, 2);
  const std::int32_t object = record[pi::object_id];
  std::vector<Found> found;
  std::int32_t r = 0;
  // A column name leads to the table lookup whatever the mode, so this test has to come before the
  // one for mode 12.
  if ((mode >= 1 && mode <= 3) || !column.empty()) {
    r = users_through_table(usr, record, grantee, found);
  } else if (mode == 12) {
    r = users_of_sequence(usr, object, found);
  } else {
    r = users_of_object(usr, object, grantee, found);
    if (r == 0 && mode == 7 && record[pi::object_kind] == catalog_object::sequence) r = users_of_sequence(usr, object, found);
  }
  // The queue is still untouched here: a lookup that fails halfway leaves no items of this call
  // behind.
  if (r != 0) return r;
  // The revoker's name plays no part: the dependent grants looked for and queued below are those
  // made by the system grantor.
  static_cast<void>(second);
  const Bytes system = bytes(system_grantor);
  const std::int32_t privilege = record[pi::value];
  for (const Found& f : found) {
    const Bytes third = f.column.empty() ? column : bytes(f.column);
    // An item that already removes the object covers whatever else could be queued for it. Any
    // other item matches just when privilege, grantee, system grantor and column agree, so
    // revocations of different privileges on one object stay separate items.
    std::int32_t* held = pending::find_if(area, [&](const std::int32_t* item) {
      if (item[pi::object_id] != f.object) return false;
      if (item[pi::action] == pa::remove_object) return true;
      return item[pi::value] == privilege && same(pending::name_at(item, 0), grantee) && same(pending::name_at(item, 1), system) &&
             same(pending::name_at(item, 2), third);
    });
    if (held != nullptr) {
      // The loss of the whole privilege outweighs the loss of the grant option. If mode 2 queued a
      // view as revoke_dependent_grant and mode 1 then finds the same view for the same grantee
      // and privilege, that item becomes remove_object and no second one is queued.
      if ((mode == 1 || mode == 4 || mode == 7) && f.flag != 1) held[pi::action] = pa::remove_object;
      continue;
    }
    // Removal is the default; the branches below replace it where something milder is enough.
    // Their order matters, as a domain fits two of them.
    pending::Item item{f.object, f.kind, pa::remove_object, 0, 0, {}};
    // In modes 2 and 5 the grantee still has the privilege itself, so tables, views and objects
    // with a usage kind survive and lose grants instead of being removed.
    const bool keeps_without_option = mode == 2 || mode == 5;
    // Comes first, so the flag decides before the mode and the kind are looked at.
    if (f.flag == 1) {
      item.action = pa::revoke_system_granted;
      item.value = privilege;
      item.names = {pending::name_of(grantee), pending::name_of(system), pending::name_of(third)};
    } else if (keeps_without_option && (f.kind == catalog_object::base_table || f.kind == catalog_object::view)) {
      item.action = pa::revoke_dependent_grant;
      item.value = privilege;
      item.names = {pending::name_of(grantee), pending::name_of(system), Name{}};
    } else if (keeps_without_option && usage_kind_of(f.kind) != 0) {
      item.action = pa::revoke_usage_grant_option;
      // The value word holds the privilege kind, not the table privilege as in the two branches
      // above, because the action concerns a usage grant.
      item.value = usage_kind_of(f.kind);
      item.names = {pending::name_of(grantee), pending::name_of(system), Name{}};
    } else if (f.kind == catalog_object::column || f.kind == catalog_object::domain) {
      item.action = pa::drop_default;
      item.names = {Name{}, Name{}, pending::name_of(third)};
    }
    // Items pushed before the failure stay queued; freeing them is the work of the driver, which
    // empties the queue on every stop.
    if (const std::int32_t q = pending::push(area, item); q != 0) return q;
  }
  return 0;
}

// Calls the collector for a revoked grant, with a record of the item's layout.
std::int32_t collect_for(std::int32_t usr, std::int32_t mode, std::int32_t object, std::int32_t kind,
                         std::int32_t privilege, Bytes grantee, Bytes grantor, Bytes column) {
  // Room for the fixed words and three names of full length, name_bytes each.
  std::array<std::int32_t, pi::names + 3 * name_bytes / 4> record{};
  record[pi::object_id] = object;
  record[pi::object_kind] = kind;
  record[pi::value] = privilege;
  auto* at = reinterpret_cast<std::uint8_t*>(record.data()) + pi::names_byte;
  const std::array<Bytes, pi::max_names> names{grantee, grantor, column};
  const std::uint8_t* starts[pi::max_names] = {};
  // The names are packed without gaps, their lengths kept in the record: names of 3, 4 and 1 bytes
  // start at offsets 0, 3 and 7 from names_byte. An empty name takes no room and shares its start
  // with the next.
  for (std::size_t k = 0; k < names.size(); ++k) {
    record[pi::name_lengths + static_cast<std::int32_t>(k)] = static_cast<std::int32_t>(names[k].size());
    starts[k] = at;
    at = std::ranges::copy(names[k], at).out;
  }
  Status s(usr, mode);
  // Grantee and grantor are passed as pointers into the record; the column has no argument of its
  // own and is read from the record by the collector. The record lives on this stack frame, for
  // the length of the call.
  ddgrc2_c(s.data(), record.data(), starts[0], starts[1]);
  // Any positive answer is turned into dependents_found, the one refusal the callers know; 0 and
  // errors pass as they are.
  return s.result() > 0 ? dependents_found : s.result();
}

// --- The table-privilege worker ---

// The foreign keys of the grantee's schema that refer to the table through the column (all
// columns when none is named).
std::int32_t foreign_keys_on(std::int32_t usr, std::int32_t table, const Name& column, const Name& owner,
                             std::vector<std::int32_t>& keys) {
  std::vector<Name> columns;
  if (column.empty()) {
    if (const std::int32_t r = gs::columns_of(usr, table, columns); r != 0) return r;
  } else {
    columns.push_back(column);
  }
  for (const Name& c : columns) {
    for (std::int32_t call = first_call;; call = 0) {
      std::int32_t key = 0;
      Status s(usr, call);
      ddgfk1_c(s.data(), table, c.bytes.data(), c.length, owner.bytes.data(), owner.length, &key);
      // The end of one column's keys, not of the search: the loop goes on with the next column.
      if (s.result() == no_row) break;
      if (s.result() != 0) return s.result();
      // A key over two columns of the table can turn up once for each of them. Kept once, it is
      // removed once.
      if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
    }
  }
  return 0;
}

// Removes a foreign key of `owner`'s schema: its rows, its index in the drop phase, the
// cached descriptors of its table, and the table opened exclusively for the rest of the
// transaction.
std::int32_t remove_foreign_key(std::int32_t usr, std::int32_t key, const Name& owner) {
  namespace dc = pr::dropped_constraint;
  namespace so = storage::object;
  std::array<std::int32_t, dc::words> dropped{};
  // The constraint id is the input; table, databank and the two lengths used below are read back
  // from the same record after the call.
  dropped[dc::constraint] = key;
  {
    Status s(usr, pr::drop_mode::one_constraint);
    dddtc1(s.data(), dropped.data());

    if (s.result() == no_row) return 0;  // gone with one removed before it
    if (s.result() != 0) return unexpected(s.result());
  }
  std::array<std::int32_t, so::words> object{};
  object[so::table] = dropped[dc::table];
  // The index goes by the id of the constraint itself.
  object[so::index] = key;
  object[so::databank] = dropped[dc::databank];
  object[so::key_length] = dropped[dc::key_length];
  object[so::record_length] = dropped[dc::record_length];
  {
    Status s(usr);
    ddpht2_c(s.data(), object.data(), index_drop);

    // Positive answers of the drop phase do not stop the removal, unlike in the steps before and
    // after it.
    if (s.result() < 0) return s.result();
  }
  {
    Status s(usr);
    dddra2_c(s.data(), dropped[dc::table]);

    if (s.result() != 0) return s.result();
  }
  // Comes last, when the key's rows are gone and the cached descriptors of its table are released.
  // The owner's name is needed to find the table by its name.
  return open_exclusively(usr, dropped[dc::table], owner);
}

// One order to the table worker. ddrtp2_c fills it by position, so the order of the fields must
// match the list there.
struct TableRevoke {
  // 1 to 4, as ddrtp2_c checks. 1 and 3 take one row, 2 and 4 go on until no row is left; 3 is
  // treated as a loss of the grant option; 4 neither counts rows nor runs the collector.
  std::int32_t mode;
  std::int32_t table;
  std::int32_t object_kind;
  Name column;
  Name grantee;
  Name grantor;
  std::int32_t privilege;
  std::int32_t drop_mode;
  // The caller's counter. It is added to and not reset, so one counter can run through several
  // calls.
  std::int32_t* revoked;
  // 1 keeps the removed rows out of the counter.
  std::int32_t flag;
};

// One removed row: the primitive's delivered table, privilege, grantee, column, R and K.
struct Removed {
  std::int32_t table = 0;
  std::int32_t privilege = 0;
  Name grantee{};
  Name column{};
  // What the grantee still holds after the removal, as the primitive reports it: it decides about
  // foreign keys, collector mode and further items.
  std::int32_t remaining = 0;
  std::int32_t ident_kind = 0;
};

// Removes one privilege row and reports whose it was. A named column selects the column primitive,
// an empty one the table primitive. The row is input and output: a first call seeds it from the
// order, a later call (0) hands back what the last one delivered.
std::int32_t remove_one(std::int32_t usr, const TableRevoke& w, std::int32_t call, Removed& row) {
  if (call != 0) {
    row.table = w.table;
    row.privilege = w.privilege;
    row.grantee = w.grantee;
    row.column = w.column;
  }
  Status s(usr, call);
  if (w.column.empty()) {
    namespace rt = pr::revoke_table;
    std::array<std::int32_t, rt::words> record{};
    record[rt::table] = row.table;
    record[rt::privilege] = row.privilege;
    record[rt::grantee_length] = row.grantee.length;
    record[rt::grantor_length] = w.grantor.length;
    dddtp1(s.data(), record.data(), row.grantee.bytes.data(), w.grantor.bytes.data(), &row.ident_kind);
    row.table = record[rt::table];
    row.privilege = record[rt::privilege];
    row.remaining = record[rt::remaining];
    row.grantee.length = record[rt::grantee_length];
    // A whole-table row has no column, so that what is collected and queued for it names none.
    row.column = Name{};
  } else {
    namespace rc = pr::revoke_column;
    std::array<std::int32_t, rc::words> record{};
    record[rc::table] = row.table;
    record[rc::privilege] = row.privilege;
    record[rc::column_length] = row.column.length;
    record[rc::grantee_length] = row.grantee.length;
    record[rc::grantor_length] = w.grantor.length;
    dddcp1(s.data(), record.data(), row.column.bytes.data(), row.grantee.bytes.data(), w.grantor.bytes.data(),
           &row.remaining, &row.ident_kind);
    row.table = record[rc::table];
    row.privilege = record[rc::privilege];
    row.column.length = record[rc::column_length];
    row.grantee.length = record[rc::grantee_length];
  }
  return s.result();
}

// Removes rows one by one and, after each, deals with what hung on it: foreign keys at once, other
// dependents and the grants passed on by way of the queue. That queue is what makes the revocation
// spread: the driver takes up the items and may come back here for the next grantee.
std::int32_t revoke_table_rows(std::int32_t usr, const TableRevoke& w) {
  std::int32_t* area = work_area_of(usr);
  if (area == nullptr) return pr::code::no_work_area;
  // In mode 3 a row granted by the system is removed without being counted.
  const bool by_system = w.grantor.is(system_grantor) || w.grantor.is("SYSTEM");
  Removed row;
  for (std::int32_t call = w.mode;; call = 0) {
    const std::int32_t r = remove_one(usr, w, call, row);
    // No further row is a normal end, even when none was found at all; the caller learns that from
    // the counter.
    if (r > 0) return 0;
    if (r != 0) return r;
    if (w.flag != 1 && w.mode != 4 && !(by_system && w.mode == 3)) ++*w.revoked;
    std::int32_t remaining = row.remaining;
    // In mode 3 the privilege counts as kept without its grant option. So the foreign keys below
    // are left alone, and the collector runs in mode 2 and not in 1.
    if (remaining == pr::remaining::none && (w.mode == 3 || w.mode == 5)) remaining = pr::remaining::without_option;
    if (remaining == pr::remaining::none && row.privilege == references) {
      std::vector<std::int32_t> keys;
      if (const std::int32_t k = foreign_keys_on(usr, row.table, row.column, row.grantee, keys); k != 0) return k;

      // Tested before the loop, so under RESTRICT no foreign key is removed at all. CASCADE goes
      // on and removes each one.
      if (!keys.empty() && w.drop_mode == restrict_mode) return dependents_found;
      for (const std::int32_t key : keys) {
        if (const std::int32_t k = remove_foreign_key(usr, key, row.grantee); k != 0) return k;
      }
    }
    if (remaining >= 0) {
      // A group's own dependents are not collected, but the item below is queued for it all the
      // same.
      if (w.mode != 4 && row.ident_kind != ident_kind::group) {
        const std::int32_t mode = remaining == pr::remaining::without_option ? 2 : 1;
        const std::int32_t c = collect_for(usr, mode, row.table, w.object_kind, row.privilege, bytes(row.grantee),
                                           bytes(w.grantor), bytes(row.column));
        if (c != 0) return c;
      }
      // The former grantee stands in the grantor's place and the grantee is left empty: the next
      // round takes back what this ident had granted on. If ADAM revokes from EVE, the item names
      // EVE as grantor, with the same table, privilege and column.
      const pending::Item item{row.table, w.object_kind, pa::revoke_grants_of_grantee, row.privilege, row.ident_kind,
                      {Name{}, row.grantee, row.column}};
      if (const std::int32_t q = pending::push(area, item); q != 0) return q;
    }
    // The single-row modes end here; 2 and 4 loop with call 0 until the primitive finds no more.
    if (w.mode == 1 || w.mode == 3) return 0;
  }
}

// --- The object-privilege worker ---

struct UsageRevoke {
  std::int32_t mode;
  std::int32_t kind;
  std::int32_t object;
  Name grantee;
  Name grantor;
  std::int32_t flag;
  std::int32_t* revoked;
};

// Counterpart of revoke_table_rows for usage privileges. The removal does not report what the
// grantee still holds, so a second primitive is asked after each row.
std::int32_t revoke_usage_rows(std::int32_t usr, const UsageRevoke& w) {
  std::int32_t* area = work_area_of(usr);
  if (area == nullptr) return pr::code::no_work_area;
  const bool by_system = w.grantor.is(system_grantor) || w.grantor.is("SYSTEM");
  // Local copies, because the primitive writes the kind, object and grantee of the removed row
  // into them and reads them again on the next call.
  std::int32_t kind = w.kind;
  std::int32_t object = w.object;
  Name grantee = w.grantee;
  for (std::int32_t call = w.mode;; call = 0) {
    std::int32_t ident = 0;
    {
      Status s(usr, call);
      dddpr1_c(s.data(), &kind, &object, grantee.bytes.data(), &grantee.length, w.grantor.bytes.data(),
               w.grantor.length, &ident);
      if (s.result() > 0) return 0;
      if (s.result() != 0) return s.result();
    }
    // A session finds its EXECUTE STATEMENT in the shared pool by the text and its user
    // alone, before any privilege is looked at; once a right to a stored statement goes,
    // directly or through a group, no such entry may match again.
    if (kind == privilege_kind::statement || kind == privilege_kind::member)
      tavik::services::stmtpool::outdate_sql_entries();
    if (w.flag != 1 && w.mode != 4 && !(by_system && w.mode == 3)) ++*w.revoked;
    std::int32_t held = 0;
    {
      Status s(usr);
      ddcpr1_c(s.data(), kind, object, grantee.bytes.data(), grantee.length, &held);
      if (s.result() != 0) return s.result();
    }
    // A grantee who still holds the privilege with its grant option, say from another grantor, has
    // lost nothing that others rely on: no dependents are collected and no item is queued.
    if (held != pr::held::grantable) {
      const bool routine = kind == privilege_kind::procedure || kind == privilege_kind::function;
      // Dependents are looked up for procedures and functions alone; the other kinds go straight
      // to the queued item.
      if (routine && w.mode != 4 && ident != ident_kind::group) {
        // 5 when the privilege is still held without its grant option, 4 when it is gone: the pair
        // that 2 and 1 form for tables.
        const std::int32_t mode = held == pr::held::yes ? 5 : 4;
        const std::int32_t object_kind = kind == privilege_kind::procedure ? catalog_object::procedure : catalog_object::function;
        const std::int32_t c =
            collect_for(usr, mode, object, object_kind, kind, bytes(grantee), bytes(w.grantor), Bytes{});
        if (c != 0) return c;
      }
      // The kind word is 0 and the privilege kind goes into the value word. As for tables, the
      // former grantee is named as grantor, so that the grants it made are revoked next.
      const pending::Item item{object, 0, pa::revoke_usage_grants_of_grantee, kind, ident, {Name{}, grantee, Name{}}};
      if (const std::int32_t q = pending::push(area, item); q != 0) return q;
    }
    if (kind == privilege_kind::member) {
      // What the member received through the group goes with the membership.
      Status s(usr);
      // For a membership, `object` is the group and the grantee its member.
      ddgmp2_c(s.data(), object, grantee.bytes.data(), grantee.length);
      if (s.result() != 0) return s.result();
    }
    if (w.mode == 1 || w.mode == 3) return 0;
  }
}

// --- Routines of a module ---

std::int32_t mark_routines(std::int32_t usr, std::int32_t module) {
  // Queues the removal of a module's routines. The list is read to its end before the queue is
  // touched, so an error while reading leaves the queue as it was.
  std::int32_t* area = work_area_of(usr);
  if (area == nullptr) return pr::code::no_work_area;
  std::vector<std::pair<std::int32_t, std::int32_t>> routines;
  for (std::int32_t call = first_call;; call = 0) {
    std::int32_t routine = 0;
    std::int32_t kind = 0;
    Status s(usr, call);
    ddgmr1_c(s.data(), module, &routine, &kind);
    if (s.result() == no_row) break;
    if (s.result() != 0) return s.result();
    routines.emplace_back(routine, kind);
  }
  for (const auto& [routine, kind] : routines) {
    // A routine that is already queued, for whatever action, has that item turned into a removal
    // and gets no second one.
    std::int32_t* item = pending::find_if(area, [&](const std::int32_t* i) { return i[pi::object_id] == routine; });
    if (item != nullptr) {
      item[pi::action] = pa::remove_object;
      continue;
    }
    // The item is flagged 1, so the driver does not count it as a dependent under RESTRICT.
    if (const std::int32_t q = pending::push(area, pending::Item{routine, kind, pa::remove_object, 0, 1, {}}); q != 0) return q;
  }
  return 0;
}

// --- The REVOKE executors ---

// The end of a REVOKE: the driver's answer turned into the result; the recorded kernel
// objects are dropped on success and only released otherwise.
std::int32_t finish(std::int32_t usr, std::int32_t answer, std::int32_t dependents, bool references_revoked) {
  constexpr std::int32_t release_only = -1;
  if (answer != 0) {
    // The result of this release is not looked at: the driver's answer is what the statement
    // reports.
    Status s(usr, release_only);
    ddphe2(s.data());
    // The caller names the refusal, as tables and other objects have different ones.
    if (answer == dependents_found) return dependents;
    return answer > 0 ? revoke_refusal::nothing_revoked : answer;
  }
  Status s(usr);
  ddphe2(s.data());
  std::int32_t r = s.result();
  if (references_revoked && (r == storage::code::locked_by_user || r == storage::code::locked_by_cursor)) {
    // Another session holds a table whose foreign key went: told apart from a plain lock.
    r -= 2;
    // The session's own return code is changed too, so that it agrees with the result returned
    // here.
    pool_record(usr)[exec::usr_block::rvec_rcode] = r;
  }
  return r;
}

// REVOKE on a table or view: resolves the names, runs the driver once for a single privilege or
// once per privilege for ALL, and lets `finish` close the kernel side. The revoker is the current
// ident, so the driver is asked for grants made by that ident.
std::int32_t revoke_table(std::int32_t usr, std::int32_t* area, bool option_only, const Name& grantee,
                          std::int32_t privilege, const Name& schema, const Name& name, const Name& column,
                          std::int32_t drop_mode) {
  namespace rr = revoke_refusal;
  const Name revoker = ident_name(area);
  std::int32_t grantee_kind = 0;
  std::int32_t table = 0;
  std::int32_t kind = 0;
  if (const std::int32_t r = gs::grantee_and_table(usr, area, grantee, schema, name, &grantee_kind, &table, &kind);
      r != 0)
    return r;
  if (!column.empty()) {
    // The facts themselves are not used; the read shows whether the column exists, and no_row
    // becomes the refusal no_column.
    std::array<std::int32_t, pr::column_facts::words> facts{};
    if (const std::int32_t r = read_column(usr, table, column, facts); r != 0) return r == no_row ? rr::no_column : r;
  }
  const std::int32_t action = option_only ? pa::revoke_dependent_grant : pa::revoke_system_granted;
  const auto start = [&](std::int32_t p) {
    return start_driver(usr, action, table, kind, p, grantee, revoker, column, drop_mode);
  };
  std::int32_t answer = 0;
  if (privilege != 0) {
    answer = start(privilege);
  } else {
    // ALL: succeeds when any privilege was revoked.
    answer = rr::nothing_revoked;
    // With driver answers 1, 0, 1, 1, 1, 1 the result is 0; with 1 six times it stays
    // nothing_revoked. An error or a dependent under RESTRICT ends the loop and replaces an
    // earlier success.
    for (std::int32_t p = 1; p <= last_privilege; ++p) {
      const std::int32_t r = start(p);
      if (r < 0 || r == dependents_found) {
        answer = r;
        break;
      }
      if (r == 0) answer = 0;
    }
  }
  // ALL counts as revoking REFERENCES, since the loop passes through 5; a lock met in `finish` may
  // then come from a table that lost a foreign key.
  return finish(usr, answer, rr::table_dependents, privilege == references || privilege == 0);
}

// REVOKE on an object other than a table. The kind is checked and a revoke from oneself refused
// before any name is looked up.
std::int32_t revoke_usage(std::int32_t usr, std::int32_t* area, bool option_only, const Name& grantee,
                          std::int32_t kind, const Name& schema, const Name& name, std::int32_t drop_mode) {
  namespace rr = revoke_refusal;
  if (!gs::known_privilege_kind(kind)) return pr::code::invalid_parameter;
  const Name revoker = ident_name(area);
  if (grantee.same_as(revoker)) return rr::from_oneself;
  std::int32_t grantee_kind = 0;
  std::int32_t object = 0;
  if (const std::int32_t r = gs::grantee_and_object(usr, grantee, kind, schema, name, &grantee_kind, &object); r != 0)
    return r;
  const std::int32_t action = option_only ? pa::revoke_usage_grant_option : pa::revoke_usage;
  // The object kind is 0 and the privilege kind travels as the value, the same layout as the items
  // that revoke_usage_rows queues.
  const std::int32_t answer =
      start_driver(usr, action, object, 0, kind, grantee, revoker, Name{}, drop_mode);
  // `false`, because the lock codes are given their special reading for REFERENCES alone.
  return finish(usr, answer, rr::object_dependents, false);
}

}  // namespace tavik::dictionary::executors::revocation

namespace ex = tavik::dictionary::executors;
namespace exr = tavik::dictionary::executors::revocation;

// Entry for REVOKE on a table. The lambda dereferences the names and pointers unchecked, so
// anything it uses must be covered by `valid`.
TAVIK_API void v82_ddrtp3(std::int32_t* status, const std::int32_t* option_only, const std::uint8_t* grantee,
                          const std::int32_t* grantee_length, const std::int32_t* privilege,
                          const std::uint8_t* schema, const std::int32_t* schema_length, const std::uint8_t* table,
                          const std::int32_t* table_length, const std::uint8_t* column,
                          const std::int32_t* column_length, const std::int32_t* drop_mode) {
  const auto from = ex::Name::of(grantee, grantee_length);
  const auto in = ex::Name::of(schema, schema_length);
  const auto name = ex::Name::of(table, table_length);
  const auto col = ex::Name::of(column, column_length);
  // A missing privilege becomes -1, which the range check below refuses; 0 cannot serve for that,
  // as it means ALL.
  const std::int32_t p = privilege != nullptr ? *privilege : -1;
  // An empty schema or column is accepted, an empty grantee or table name is not. ALL (0) cannot
  // be combined with a column.
  const bool valid = option_only != nullptr && from && !from->empty() && in && name && !name->empty() && col &&
                     drop_mode != nullptr && p >= 0 && p <= exr::last_privilege && (col->empty() || p != 0);
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exr::revoke_table(status[1], area, *option_only != 0, *from, p, *in, *name, *col, *drop_mode);
  });
}

// Entry for REVOKE on other objects. An empty object name passes here, unlike an empty table name
// in v82_ddrtp3, and the kind's value is checked later in revoke_usage.
TAVIK_API void v82_ddrdp3(std::int32_t* status, const std::int32_t* option_only, const std::uint8_t* grantee,
                          const std::int32_t* grantee_length, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* drop_mode) {
  const auto from = ex::Name::of(grantee, grantee_length);
  const auto in = ex::Name::of(schema, schema_length);
  const auto object = ex::Name::of(name, name_length);
  const bool valid =
      option_only != nullptr && from && !from->empty() && in && object && kind != nullptr && drop_mode != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exr::revoke_usage(status[1], area, *option_only != 0, *from, *kind, *in, *object, *drop_mode);
  });
}

TAVIK_API void ddrtp2_c(std::int32_t* status, std::int32_t table, std::int32_t object_kind, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* grantee, std::int32_t grantee_length,
                        const std::uint8_t* grantor, std::int32_t grantor_length, std::int32_t privilege,
                        std::int32_t drop_mode, std::int32_t* revoked, std::int32_t flag) {
  const auto col = ex::Name::of(column, column_length);
  const auto from = ex::Name::of(grantee, grantee_length);
  const auto by = ex::Name::of(grantor, grantor_length);
  // Taken from status word 0 up front, as the same word brings the result back.
  const std::int32_t mode = status[0];
  // Modes outside 1 to 4 are refused. `revoked` must be set, since the worker adds to it without a
  // check.
  const bool valid = col && from && by && revoked != nullptr && mode >= 1 && mode <= 4;
  ex::execute(status, valid, [&](std::int32_t*) {
    return exr::revoke_table_rows(status[1], {mode, table, object_kind, *col, *from, *by, privilege, drop_mode,
                                              revoked, flag});
  });
}

TAVIK_API void ddrdp2_c(std::int32_t* status, std::int32_t kind, std::int32_t object, const std::uint8_t* grantee,
                        std::int32_t grantee_length, const std::uint8_t* grantor, std::int32_t grantor_length,
                        std::int32_t flag, std::int32_t* revoked, std::int32_t drop_mode) {
  // The drop mode has no effect on this worker: it removes its rows and queues items, and RESTRICT
  // is left to the driver.
  static_cast<void>(drop_mode);
  const auto from = ex::Name::of(grantee, grantee_length);
  const auto by = ex::Name::of(grantor, grantor_length);
  const std::int32_t mode = status[0];
  const bool valid = from && by && revoked != nullptr && mode >= 1 && mode <= 4;
  ex::execute(status, valid, [&](std::int32_t*) {
    return exr::revoke_usage_rows(status[1], {mode, kind, object, *from, *by, flag, revoked});
  });
}

TAVIK_API void ddgrc2_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* grantee,
                        const std::uint8_t* second_name) {
  namespace pi = tavik::dictionary::ddwork::pending_item;
  const std::int32_t mode = status[0];
  // The three lengths are checked before a span is made from them. A name's pointer may be null if
  // its length is 0; the third name has no pointer, as it is read from the record.
  const bool valid = record != nullptr &&
                     std::all_of(record + pi::name_lengths, record + pi::name_lengths + pi::max_names,
                                 [](std::int32_t n) { return n >= 0 && n <= ex::name_bytes; }) &&
                     (record[pi::name_lengths] == 0 || grantee != nullptr) &&
                     (record[pi::name_lengths + 1] == 0 || second_name != nullptr);
  ex::execute(status, valid, [&](std::int32_t*) {
    return exr::collect(status[1], mode, record, exr::bytes(grantee, record[pi::name_lengths]),
                        exr::bytes(second_name, record[pi::name_lengths + 1]));
  });
}

TAVIK_API void ddgmr2_c(std::int32_t* status, std::int32_t module) {
  ex::execute(status, true, [&](std::int32_t*) { return exr::mark_routines(status[1], module); });
}
