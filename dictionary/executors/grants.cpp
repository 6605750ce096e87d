// GRANT and SET PATH at catalog level (grants.h), and the lookups GRANT and REVOKE share
// (grant_support.h).
//
// Choices:
// - GRANT ALL PRIVILEGES writes, for a column privilege the grantor holds with grant option
//   on some columns only, the column rows and then a table row that is neither grantable
//   nor on the whole table, completed by the column bookkeeping, as a grant of one column
//   does: a column grant never stands without its table row, which the privilege tests
//   read first.
// - A column grant of DELETE or LOAD, which have no column privilege, is refused with -19089.
// - MEMBER names a group: an ident of another kind is no object of the grant (3).
// - Granting a group to a group walks the groups above the named group for each new member
//   of the grantee, as a grant to a single ident does.
#include "dictionary/executors/grants.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/executors/grant_support.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "services/sessions/sessions.h"

namespace tavik::dictionary::executors::grant_support {

namespace pr = primitives;

// Hands the primitive's result on unchanged, so a missing ident reaches the caller as no_row for
// it to interpret. Whatever lands in out and out_length is dropped; callers get the id and the
// kind alone.
std::int32_t find_ident(std::int32_t usr, const Name& name, std::int32_t* id, std::int32_t* kind) {
  const std::int32_t by_name = 0;
  std::array<std::uint8_t, name_bytes> out{};
  std::int32_t out_length = 0;
  Status s(usr);
  ddgid1(s.data(), &by_name, name.bytes.data(), &name.length, id, out.data(), &out_length, kind);
  return s.result();
}

// PUBLIC answers 0 with kind 0, which is why the grant paths never take it for a group and never
// look for its members. For other grantees the id found here is dropped, so a caller that needs a
// group's id has to call find_ident again.
std::int32_t find_grantee(std::int32_t usr, const Name& grantee, std::int32_t* kind) {
  *kind = 0;
  if (grantee.is(public_ident)) return 0;
  std::int32_t id = 0;
  return find_ident(usr, grantee, &id, kind);
}

std::int32_t find_table(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                        std::int32_t* id, std::int32_t* object_kind) {
  // An empty schema is replaced only while a schema definition is running; otherwise it goes to
  // the lookup as it is. Both names are local copies, so the caller's const names stay untouched
  // whatever the call does through the pointers.
  Name in = schema.empty() && in_schema_definition(area) ? default_schema(area) : schema;
  Name table = name;
  std::int32_t found = 0;
  Status s(usr);
  ddgtb1(s.data(), in.bytes.data(), &in.length, table.bytes.data(), &table.length, id, &found);
  // On a nonzero result object_kind is left as it was, so callers may read it only after 0. The
  // kind then comes from the order of the found codes: up to base_table_by_synonym is a base
  // table, anything above it a view.
  if (s.result() != 0) return s.result();
  *object_kind = found > pr::records::table_found::base_table_by_synonym ? catalog_object::view : catalog_object::base_table;
  return 0;
}

// Appends to columns without clearing it, so the caller passes an empty vector.
std::int32_t columns_of(std::int32_t usr, std::int32_t table, std::vector<Name>& columns) {
  return for_each_column(usr, table, [&](const auto& facts, const auto& name) -> std::int32_t {
    // Name::of gives an optional that is dereferenced at once, so the length is first brought into
    // 0..name_bytes; a length of -1 would become 0.
    columns.push_back(*Name::of(name.data(), std::clamp(facts[pr::column_facts::name_length], 0, name_bytes)));
    return 0;
  });
}

// Both lookups answer a missing row with the same 1, which in the callers' refusals means
// not_grantable or nothing_revoked. Each no_row is therefore turned into its own refusal here: 2
// for the grantee, 3 for the table. Errors pass through unchanged.
std::int32_t grantee_and_table(std::int32_t usr, const std::int32_t* area, const Name& grantee, const Name& schema,
                               const Name& name, std::int32_t* grantee_kind, std::int32_t* table,
                               std::int32_t* object_kind) {
  // Tested before the lookups, as it needs nothing but the current ident's name.
  if (grantee.same_as(ident_name(area))) return refusal::oneself;
  if (const std::int32_t r = find_grantee(usr, grantee, grantee_kind); r != 0)
    return r == no_row ? refusal::no_grantee : r;
  const std::int32_t r = find_table(usr, area, schema, name, table, object_kind);
  return r == no_row ? refusal::no_object : r;
}

// Unlike grantee_and_table this does not test for the current ident as grantee; grant_usage_rows
// does that itself before calling.
std::int32_t grantee_and_object(std::int32_t usr, const Name& grantee, std::int32_t kind, const Name& schema,
                                const Name& name, std::int32_t* grantee_kind, std::int32_t* object) {
  if (const std::int32_t r = find_grantee(usr, grantee, grantee_kind); r != 0)
    return r == no_row ? refusal::no_grantee : r;
  const std::int32_t r = find_privilege_object(usr, kind, schema, name, object);
  return r == no_row ? refusal::no_object : r;
}

bool known_privilege_kind(std::int32_t kind) {
  namespace pk = privilege_kind;
  // last is an exclusive bound, so the kinds taken are 1 to 13, 15 and 17. A new kind has to be
  // let in here and also be given a way to its object in find_privilege_object.
  return kind >= pk::databank && kind < pk::last && kind != 14 && kind != 16;
}

// Chooses the lookup by kind: nothing for system privileges, the ident catalog for program and
// member, the databank description for table, and the general object lookup for the kinds in the
// array below.
std::int32_t find_privilege_object(std::int32_t usr, std::int32_t kind, const Name& schema, const Name& name,
                                   std::int32_t* id) {
  namespace pk = privilege_kind;
  *id = 0;
  switch (kind) {
    case pk::databank:
    case pk::ident:
    case pk::backup:
    case pk::shadow:
    case pk::schema:
    case pk::statistics:
      return 0;
    case pk::program:
    case pk::member: {
      std::int32_t ident_kind = 0;
      const std::int32_t r = find_ident(usr, name, id, &ident_kind);
      // By now *id already holds the id of the ident that was found, even if it is no group, so
      // the id counts only when the result is 0.
      if (r == 0 && kind == pk::member && ident_kind != executors::ident_kind::group) return no_row;
      return r;
    }
    // The table privilege is held on a databank, so name is a databank's name here and schema is
    // not used.
    case pk::table: {
      std::array<std::int32_t, pr::records::databank_description::words> description{};
      const std::int32_t r = read_databank(usr, 0, name, description);
      if (r == 0) *id = description[pr::records::databank_description::id];
      return r;
    }
    default:
      break;
  }
  // Translates a privilege kind into the object kind the lookup expects, as the two are numbered
  // differently: domain is privilege kind 6 but object kind 2, procedure 7 but 11.
  static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 6> object_kinds = {
      {{pk::domain, 2}, {pk::procedure, 11}, {pk::function, 12}, {pk::sequence, 14}, {pk::collation, 18},
       {pk::statement, 22}}};
  const auto found = std::ranges::find(object_kinds, kind, &std::pair<std::int32_t, std::int32_t>::first);
  // Kinds with no entry, such as 14 and 16, end here as an invalid parameter instead of reaching
  // the lookup with a wrong object kind.
  if (found == object_kinds.end()) return pr::code::invalid_parameter;
  Status s(usr);
  ddgqo1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, id, found->second);
  return s.result();
}

}  // namespace tavik::dictionary::executors::grant_support

namespace tavik::dictionary::executors::grant_rows {

namespace pr = primitives;
namespace gs = grant_support;
namespace gr = grant_refusal;
namespace rr = revoke_refusal;
// The shared lookups return these codes and the GRANT code hands them on unconverted. If one of
// the three lists is renumbered alone, the build stops here rather than a statement reporting the
// wrong refusal.
static_assert(gs::refusal::oneself == gr::to_oneself && gs::refusal::oneself == rr::from_oneself &&
              gs::refusal::no_grantee == gr::no_grantee && gs::refusal::no_grantee == rr::no_grantee &&
              gs::refusal::no_object == gr::no_object && gs::refusal::no_object == rr::no_object);

// The loops over privileges run from select to last_privilege without gaps, so a privilege added
// at the end must also move last_privilege.
constexpr std::int32_t select = 1;
constexpr std::int32_t delete_privilege = 3;
constexpr std::int32_t load = 6;
constexpr std::int32_t last_privilege = 6;

// Decides whether a table grant brings column rows with it, and whether the entry point accepts a
// column name for the privilege.
bool has_columns(std::int32_t privilege) { return privilege != delete_privilege && privilege != load; }

// One row of a table grant: a table privilege, a column privilege, or the completion of a
// table privilege granted column by column.
struct Row {
  // The kind selects the record write_row fills. The column name matters for column rows only,
  // on_table for table rows only, and a complete row uses nothing but its privilege.
  enum class Kind { table, column, complete } kind;
  std::int32_t privilege;
  Name column{};
  bool grantable = false;
  bool on_table = false;
};

// The answer comes back in the status result itself: a negative value is an error, anything else a
// pr::table_held code. Callers must test for < 0 before comparing.
std::int32_t table_held(std::int32_t usr, std::int32_t table, std::int32_t privilege, const Name& ident) {
  namespace t = pr::table_test;
  std::array<std::int32_t, t::words> record{};
  record[t::table] = table;
  record[t::privilege] = privilege;
  record[t::grantee_length] = ident.length;
  Status s(usr);
  ddctp1(s.data(), record.data(), ident.bytes.data());
  return s.result();
}

// The row carries neither grantee nor grantor, so one list of rows can be written first for the
// grantee and then again for every member of a group. Records start zeroed, so a word not set here
// goes in as 0.
std::int32_t write_row(std::int32_t usr, std::int32_t table, const Row& row, const Name& grantee, const Name& grantor) {
  Status s(usr);
  switch (row.kind) {
    case Row::Kind::table: {
      namespace g = pr::table_grant;
      std::array<std::int32_t, g::words> record{};
      record[g::table] = table;
      record[g::privilege] = row.privilege;
      record[g::grantee_length] = grantee.length;
      record[g::grantor_length] = grantor.length;
      record[g::grantable] = row.grantable ? 1 : 0;
      record[g::on_table] = row.on_table ? 1 : 0;
      dditp1(s.data(), record.data(), grantee.bytes.data(), grantor.bytes.data());
      break;
    }
    case Row::Kind::column: {
      namespace g = pr::column_grant;
      std::array<std::int32_t, g::words> record{};
      record[g::table] = table;
      record[g::privilege] = row.privilege;
      record[g::column_length] = row.column.length;
      record[g::grantee_length] = grantee.length;
      record[g::grantor_length] = grantor.length;
      record[g::grantable] = row.grantable ? 1 : 0;
      ddicp1(s.data(), record.data(), row.column.bytes.data(), grantee.bytes.data(), grantor.bytes.data());
      break;
    }
    case Row::Kind::complete: {
      namespace a = pr::all_columns;
      std::array<std::int32_t, a::words> record{};
      record[a::table] = table;
      record[a::privilege] = row.privilege;
      record[a::grantee_length] = grantee.length;
      record[a::grantor_length] = grantor.length;
      ddacp1(s.data(), record.data(), grantee.bytes.data(), grantor.bytes.data());
      break;
    }
  }
  // The callers return a nonzero result as the answer of the whole grant, where small positive
  // numbers are refusals, so the raw result goes through unexpected first.
  return unexpected(s.result());
}

// The members of a group that are not groups themselves.
std::int32_t members_of(std::int32_t usr, std::int32_t group, std::vector<Name>& members,
                        std::vector<Name>* groups = nullptr) {
  // The first call starts the scan and later ones, with 0, continue it until no_row. Groups inside
  // the group are not opened: join_group gives a member its rows in the groups above as well, so
  // those members are listed directly.
  for (std::int32_t call = first_call;; call = 0) {
    Name member;
    std::int32_t kind = 0;
    Status s(usr, call);
    ddgmg1_c(s.data(), group, member.bytes.data(), &member.length, &kind);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    if (kind != ident_kind::group) {
      members.push_back(member);
    } else if (groups != nullptr) {
      groups->push_back(member);
    }
  }
}

// The rows of ALL PRIVILEGES: every privilege the grantor holds with grant option.
std::int32_t all_rows(std::int32_t usr, std::int32_t table, const Name& grantor, bool grantable,
                      std::vector<Row>& rows) {
  // Read once, since the same columns are tested for each privilege that has column privileges.
  std::vector<Name> columns;
  if (const std::int32_t r = gs::columns_of(usr, table, columns); r != 0) return r;
  for (std::int32_t p = select; p <= last_privilege; ++p) {
    const std::int32_t held = table_held(usr, table, p, grantor);
    if (held < 0) return held;
    // Holding the privilege without grant option, or on part of the table, does not count as
    // whole. The columns are still tested one by one below in either case.
    const bool whole = held == pr::table_held::all_grantable;
    if (whole) rows.push_back({Row::Kind::table, p, {}, grantable, true});
    if (!has_columns(p)) continue;
    bool any_column = false;
    for (const Name& c : columns) {
      const std::int32_t on_column = column_privilege(usr, grantor, table, c, p);
      if (on_column < 0) return on_column;
      if (on_column != pr::held::grantable) continue;
      rows.push_back({Row::Kind::column, p, c, grantable, false});
      any_column = true;
    }
    // Example: with UPDATE grantable on columns a and b of a, b and c, the rows are column a,
    // column b, a table row with both flags false, then the completion. The completion comes last
    // because it works on the rows before it.
    if (!whole && any_column) {
      rows.push_back({Row::Kind::table, p, {}, false, false});
      rows.push_back({Row::Kind::complete, p});
    }
  }
  // Nothing collected means the grantor has no grant option on the table or on any column, which
  // ALL PRIVILEGES reports as a refusal and not as an empty success.
  return rows.empty() ? gr::not_grantable : 0;
}

// Works in three stages: resolve the names and test the grantor, build the complete list of rows,
// then write it. Refusals all fall in the first two stages, so a refused grant has written
// nothing.
std::int32_t grant_table_rows(std::int32_t usr, const std::int32_t* area, const Name& grantee,
                              std::int32_t privilege, const Name& schema, const Name& table_name,
                              const Name& column, bool grantable) {
  const Name grantor = ident_name(area);
  std::int32_t grantee_kind = 0;
  std::int32_t table = 0;
  std::int32_t object_kind = 0;
  if (const std::int32_t r =
          gs::grantee_and_table(usr, area, grantee, schema, table_name, &grantee_kind, &table, &object_kind);
      r != 0)
    return r;
  // A grantor who holds no privilege at all on the table gets the same answer as for a table that
  // does not exist. Any answer other than no is enough, so the loop stops at the first privilege
  // held.
  bool holds_any = false;
  for (std::int32_t p = select; p <= last_privilege && !holds_any; ++p) {
    const std::int32_t held = table_held(usr, table, p, grantor);
    if (held < 0) return held;
    holds_any = held != pr::table_held::no;
  }
  if (!holds_any) return gr::no_object;

  std::vector<Row> rows;
  if (privilege == 0) {
    if (const std::int32_t r = all_rows(usr, table, grantor, grantable, rows); r != 0) return r;
  } else if (column.empty()) {
    const std::int32_t held = table_held(usr, table, privilege, grantor);
    if (held < 0) return held;
    // A grant on the whole table needs the grant option on the whole table; holding it on some
    // columns is refused here, while ALL PRIVILEGES passes on those columns.
    if (held != pr::table_held::all_grantable) return gr::not_grantable;
    rows.push_back({Row::Kind::table, privilege, {}, grantable, true});
    // SELECT on a table of three columns gives four rows, the table row and three column rows.
    // DELETE and LOAD give the table row alone.
    if (has_columns(privilege)) {
      std::vector<Name> columns;
      if (const std::int32_t r = gs::columns_of(usr, table, columns); r != 0) return r;
      for (const Name& c : columns) rows.push_back({Row::Kind::column, privilege, c, grantable, false});
    }
  } else {
    const std::int32_t held = column_privilege(usr, grantor, table, column, privilege);
    if (held < 0) return held;
    if (held != pr::held::grantable) return gr::not_grantable;
    // The grant option stands on the column row only. The table row says neither grantable nor
    // whole table, since one column proves neither, and the completion follows once both rows
    // exist.
    rows.push_back({Row::Kind::column, privilege, column, grantable, false});
    rows.push_back({Row::Kind::table, privilege, {}, false, false});
    rows.push_back({Row::Kind::complete, privilege});
  }

  for (const Row& row : rows) {
    if (const std::int32_t r = write_row(usr, table, row, grantee, grantor); r != 0) return r;
  }
  // A single ident and PUBLIC, whose kind is 0, are finished here.
  if (grantee_kind != ident_kind::group) return 0;
  std::int32_t group = 0;
  // grantee_and_table gives the kind but not the id, hence the second lookup. The grantee was
  // found a moment ago, so no_row is no ordinary refusal any more.
  if (const std::int32_t r = gs::find_ident(usr, grantee, &group, &grantee_kind); r != 0) return unexpected(r);
  std::vector<Name> members;
  if (const std::int32_t r = members_of(usr, group, members); r != 0) return r;
  for (const Name& member : members) {
    // Members get the same rows with the group as grantor, not the current ident. If A grants to
    // group G with members x and y, the rows run from A to G, G to x and G to y, so a right that
    // came through the group can be told from a direct one.
    for (const Row& row : rows) {
      if (const std::int32_t r = write_row(usr, table, row, member, grantee); r != 0) return r;
    }
  }
  return 0;
}

// --- System and object privileges, membership ---

std::int32_t usage_held(std::int32_t usr, std::int32_t kind, std::int32_t object, const Name& ident,
                        std::int32_t* held) {
  // Here the return value is the status alone and the pr::held code arrives through held, the
  // reverse of table_held.
  Status s(usr);
  ddcpr1_c(s.data(), kind, object, ident.bytes.data(), ident.length, held);
  return s.result();
}

// A usage row: 0 when new, `duplicate` when the grantee held it already, or an error.
std::int32_t usage_row(std::int32_t usr, std::int32_t kind, std::int32_t object, const Name& grantee,
                       const Name& grantor, bool grantable) {
  Status s(usr);
  ddipr1_c(s.data(), kind, object, grantee.bytes.data(), grantee.length, grantor.bytes.data(), grantor.length,
           grantable ? 1 : 0);
  // duplicate is kept apart from errors because callers treat it as success: some stop there,
  // others go on with the next row.
  return s.result() == duplicate ? duplicate : unexpected(s.result());
}

// This record is separate from the MEMBER usage row. join_group writes it only if the member did
// not hold the membership before, so a second grantor adds a usage row but no second record.
std::int32_t membership_record(std::int32_t usr, const Name& member, const Name& group) {
  Status s(usr);
  ddmem1_c(s.data(), member.bytes.data(), member.length, group.bytes.data(), group.length);
  return s.result();
}

// The groups above `group`, each with its id.
struct Group {
  std::int32_t id;
  Name name;
};
// Scans like members_of and appends to above. The grant_option byte is received but not used: the
// rows join_group writes for these groups take the option of the new grant.
std::int32_t groups_above(std::int32_t usr, const Name& group, std::vector<Group>& above) {
  for (std::int32_t call = first_call;; call = 0) {
    Group g{};
    std::uint8_t grant_option = 0;
    Status s(usr, call);
    ddgmp1_c(s.data(), group.bytes.data(), group.length, &g.id, g.name.bytes.data(), &g.name.length, &grant_option);
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    above.push_back(g);
  }
}

// `member` becomes a member of group `group_id` named `group`: its MEMBER row with the
// grantor, the membership record and the same through the groups above. A member that was
// one already ends it.
std::int32_t join_group(std::int32_t usr, const Name& member, std::int32_t group_id, const Name& group,
                        const Name& grantor, bool grantable) {
  namespace pk = privilege_kind;
  std::int32_t held = 0;
  // Must be read before usage_row, because afterwards the new row itself would count as held.
  if (const std::int32_t r = usage_held(usr, pk::member, group_id, member, &held); r != 0) return r;
  const std::int32_t inserted = usage_row(usr, pk::member, group_id, member, grantor, grantable);
  // Two cases end here: this grantor had granted it already, or the row is new but the membership
  // existed through another grantor. In both the record and the groups above were dealt with when
  // the member first joined.
  if (inserted == duplicate || (inserted == 0 && held != pr::held::no)) return 0;
  if (inserted != 0) return inserted;
  if (const std::int32_t r = membership_record(usr, member, group); r != 0) return r;
  std::vector<Group> above;
  if (const std::int32_t r = groups_above(usr, group, above); r != 0) return r;
  for (const Group& g : above) {
    if (const std::int32_t r = usage_held(usr, pk::member, g.id, member, &held); r != 0) return r;
    // The grantor of these rows is the group that was joined. If x joins G and G belongs to H, x
    // gets a MEMBER row on G from the grantor and one on H from G. A duplicate does not end the
    // loop, since a later group may still lack its row.
    const std::int32_t row = usage_row(usr, pk::member, g.id, member, group, grantable);
    if (row != 0 && row != duplicate) return row;
    if (held == pr::held::no) {
      if (const std::int32_t r = membership_record(usr, member, g.name); r != 0) return r;
    }
  }
  return 0;
}

// Refusals that need no lookup come first, then the lookups, then the test of the grantor's own
// right; rows are written only after that.
std::int32_t grant_usage_rows(std::int32_t usr, const std::int32_t* area, const Name& grantee, std::int32_t kind,
                              const Name& schema, const Name& name, bool grantable) {
  namespace pk = privilege_kind;
  const Name grantor = ident_name(area);
  if (grantee.same_as(grantor)) return gr::to_oneself;
  // Stops unknown kinds before any lookup or write sees them.
  if (!gs::known_privilege_kind(kind)) return pr::code::invalid_parameter;
  if (kind == pk::member) {
    // PUBLIC can be neither group nor member. The grantee has to be tested here because
    // find_grantee accepts PUBLIC with kind 0, and join_group would then treat it as a single
    // ident.
    if (name.is(gs::public_ident)) return gr::member_of_public;
    if (grantee.is(gs::public_ident)) return gr::public_member;
  }
  // Limited to the two kinds whose object is an ident. For the others an equal name belongs to
  // another sort of object and is no conflict.
  if ((kind == pk::member || kind == pk::program) && grantee.same_as(name)) return gr::ident_itself;
  std::int32_t grantee_kind = 0;
  std::int32_t object = 0;
  if (const std::int32_t r = gs::grantee_and_object(usr, grantee, kind, schema, name, &grantee_kind, &object); r != 0)
    return r;
  std::int32_t held = 0;
  if (const std::int32_t r = usage_held(usr, kind, object, grantor, &held); r != 0) return r;
  // Holding the privilege is not enough; the grantor needs it with grant option. For system
  // privileges the object tested is 0.
  if (held != pr::held::grantable) return gr::not_grantable;

  if (kind != pk::member) {
    std::int32_t grantee_held = 0;
    // Read before the row is written, so that it tells whether the group had the privilege earlier
    // from someone else.
    if (const std::int32_t r = usage_held(usr, kind, object, grantee, &grantee_held); r != 0) return r;
    const std::int32_t inserted = usage_row(usr, kind, object, grantee, grantor, grantable);
    // A repeated grant counts as success and ends here.
    if (inserted != 0) return inserted == duplicate ? 0 : inserted;
    // Members need rows only when the group gains the privilege for the first time. If it held it
    // from another grantor, the new row for the group is enough.
    if (grantee_kind != ident_kind::group || grantee_held != pr::held::no) return 0;
    std::int32_t group = 0;
    if (const std::int32_t r = gs::find_ident(usr, grantee, &group, &grantee_kind); r != 0) return unexpected(r);
    std::vector<Name> members;
    if (const std::int32_t r = members_of(usr, group, members); r != 0) return r;
    for (const Name& member : members) {
      const std::int32_t r = usage_row(usr, kind, object, member, grantee, grantable);
      // A member who already has this row from the group is passed over, and the remaining members
      // still get theirs.
      if (r != 0 && r != duplicate) return r;
    }
    return 0;
  }

  if (grantee_kind != ident_kind::group) return join_group(usr, grantee, object, name, grantor, grantable);
  // A group joins a group: refused when the named group is among its members already.
  std::int32_t grantee_id = 0;
  if (const std::int32_t r = gs::find_ident(usr, grantee, &grantee_id, &grantee_kind); r != 0) return unexpected(r);
  std::vector<Name> members;
  std::vector<Name> member_groups;
  // One scan fills both lists: the member groups for the circularity test and the single idents
  // for the joins below. The test has to come before the first write.
  if (const std::int32_t r = members_of(usr, grantee_id, members, &member_groups); r != 0) return r;
  if (std::ranges::any_of(member_groups, [&](const Name& g) { return g.same_as(name); })) {
    return gr::circular_membership;
  }
  {
    // The group itself gets a MEMBER row but no membership record; those are written for single
    // idents, in join_group. A duplicate does not end the grant, so members not yet joined are
    // still picked up below.
    const std::int32_t r = usage_row(usr, pk::member, object, grantee, grantor, grantable);
    if (r != 0 && r != duplicate) return r;
  }
  for (const Name& member : members) {
    // The grantee group is passed as grantor, so the members' rows name it as their source.
    // join_group returns 0 for a member who already belongs, and the loop goes on.
    if (const std::int32_t r = join_group(usr, member, object, name, grantee, grantable); r != 0) return r;
  }
  return 0;
}

// --- SET PATH ---

std::int32_t set_path(std::int32_t usr, std::int32_t count, const std::uint8_t* names, const std::int32_t* lengths) {
  namespace sp = compreaders::sql_path;
  // The path has fixed-width entries, each a present mark followed by the name. Filling it with
  // blanks first pads names shorter than their entry.
  std::array<std::uint8_t, sp::bytes> path{};
  path.fill(' ');
  std::size_t at = 0;
  const std::uint8_t* name = names;
  for (std::int32_t k = 0; k < count; ++k) {
    path[at] = sp::present;
    std::copy_n(name, lengths[k], path.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    // The two positions advance differently: names are packed without separators, entries are not.
    // With the bytes ABCD and lengths 3 and 1, the first entry gets ABC and the second D.
    name += lengths[k];
    at += sp::entry_bytes;
  }
  // The end mark takes the place of the first unused entry, so a count of 0 puts it at the very
  // start. A full path has no room for it and goes without.
  if (count < sp::entries) path[at] = sp::end;
  Status s(usr);
  dssph2(s.data(), path.data());
  return s.result();
}

// The tests are ordered so that nothing is read before it is known to be there: count first, then
// the pointers, then the lengths. A count of 0 is valid even with null names and lengths, as
// set_path then reads neither.
bool valid_path(const std::int32_t* count, const std::uint8_t* names, const std::int32_t* lengths) {
  if (count == nullptr || *count < 0 || *count > compreaders::sql_path::entries) return false;
  if (*count == 0) return true;
  if (lengths == nullptr || names == nullptr) return false;
  // Empty names are refused, and the upper bound limits what set_path copies into one entry.
  return std::all_of(lengths, lengths + *count, [](std::int32_t n) { return n > 0 && n <= name_bytes; });
}

}  // namespace tavik::dictionary::executors::grant_rows

namespace ex = tavik::dictionary::executors;
namespace exg = tavik::dictionary::executors::grant_rows;

TAVIK_API void v82_ddgtp3(std::int32_t* status, const std::uint8_t* grantee, const std::int32_t* grantee_length,
                          const std::int32_t* privilege, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* table,
                          const std::int32_t* table_length, const std::uint8_t* column,
                          const std::int32_t* column_length, const std::int32_t* grant_option) {
  const auto to = ex::Name::of(grantee, grantee_length);
  const auto in = ex::Name::of(schema, schema_length);
  const auto name = ex::Name::of(table, table_length);
  const auto col = ex::Name::of(column, column_length);
  // A null privilege becomes -1, which the range test below rejects, so it needs no test of its
  // own.
  const std::int32_t p = privilege != nullptr ? *privilege : -1;
  // An empty schema is allowed, an empty grantee or table is not. A column name goes only with a
  // privilege that has columns: 4 with a column is valid, 0, 3 or 6 with one is not.
  const bool valid = to && !to->empty() && in && name && !name->empty() && col && grant_option != nullptr &&
                     p >= 0 && p <= exg::last_privilege && (col->empty() || (p != 0 && exg::has_columns(p)));
  // The lambda dereferences the optionals and pointers unchecked, so it depends on being run only
  // when valid is true.
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exg::grant_table_rows(status[1], area, *to, p, *in, *name, *col, *grant_option != 0);
  });
}

TAVIK_API void v82_ddgdp3(std::int32_t* status, const std::uint8_t* grantee, const std::int32_t* grantee_length,
                          const std::int32_t* kind, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* grant_option) {
  const auto to = ex::Name::of(grantee, grantee_length);
  const auto in = ex::Name::of(schema, schema_length);
  const auto object = ex::Name::of(name, name_length);
  // The object name may be empty, since system privileges name nothing. The range of kind is left
  // to grant_usage_rows.
  const bool valid = to && !to->empty() && in && object && kind != nullptr && grant_option != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exg::grant_usage_rows(status[1], area, *to, *kind, *in, *object, *grant_option != 0);
  });
}

TAVIK_API void v82_ddsph3(std::int32_t* status, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths) {
  // *count is read inside the lambda, so valid_path has to have accepted the arguments first.
  ex::execute(status, exg::valid_path(count, names, lengths),
              [&](std::int32_t*) { return exg::set_path(status[1], *count, names, lengths); });
}
