// Registration of modules, routines, triggers, object references, definition texts and
// sequences at catalog level (routines.h).
#include "dictionary/executors/routines.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/revokes.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"
#include "services/sessions/sessions.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace pth = path_record;
namespace sp = compreaders::sql_path;

namespace routine_words {
// Usage privilege kinds of ddcpr1_c and ddipr1_c.
constexpr std::int32_t domain_usage = 6;
constexpr std::int32_t procedure_execute = 7;
constexpr std::int32_t function_execute = 8;
// Used in two places: check_use asks for it when a definition refers to a sequence, and
// create_sequence_rows grants it to the ident creating one.
constexpr std::int32_t sequence_usage = 9;
// The timing word of a trigger description is compared with this value to decide whether a view or
// a base table may carry the trigger.
constexpr std::int32_t instead_of = 2;
constexpr std::int32_t instead_of_created = 1;  // dduup1_c's mode
constexpr std::string_view procedure_prefix = "SQL_PROCEDURE_SPECIFIC_";
constexpr std::string_view function_prefix = "SQL_FUNCTION_SPECIFIC_";
// A specific name is prefix, cut name, underscore and id. With the 23 characters of the procedure
// prefix and a ten-digit id it reaches 23 + 20 + 1 + 10 = 54 characters.
constexpr std::size_t specific_name_characters = 20;
}  // namespace routine_words

// An empty schema name stands for the default schema held in the work area, so callers of the
// entry points may leave the schema out.
Name schema_or_default(const std::int32_t* area, const Name& schema) {
  return schema.empty() ? default_schema(area) : schema;
}

// The default path: the default schema as the one present entry, the next one absent.
std::array<std::uint8_t, pth::compared_bytes> default_path(const Name& schema) {
  // Zero-filled first, so the bytes behind the end mark have a fixed value. store_session_path
  // compares the whole array, which makes each of these bytes count.
  std::array<std::uint8_t, pth::compared_bytes> path{};
  path[0] = sp::present;
  // The name field is blank-padded to its full width before the name is laid over its start; a
  // shorter name would otherwise be followed by zeros and fail the comparison.
  std::fill_n(path.begin() + 1, name_bytes, ' ');
  std::copy_n(schema.bytes.begin(), schema.length, path.begin() + 1);
  path[sp::entry_bytes] = sp::end;
  return path;
}

// Hands back the plain result instead of passing it through unexpected, because store_code_rows
// has to tell a duplicate path record from other failures.
std::int32_t insert_path(std::int32_t usr, std::int32_t object,
                         std::span<const std::uint8_t, pth::bytes> record) {
  Status s(usr);
  ddiso1_c(s.data(), object, pr::source_type::path, record.data(), 0, pth::bytes, nullptr, 0);
  return s.result();
}

// The session's SQL path stored with `object` when it differs from the default path: 0, 2
// when the object has a path record already, or an error.
std::int32_t store_session_path(std::int32_t usr, const std::int32_t* area, std::int32_t object) {
  // Works on a local copy of the session's path: fetch it, close it with the end mark, compare its
  // start with the default path, and insert it when they differ.
  std::array<std::uint8_t, pth::bytes> record{};
  {
    Status s(usr);
    dsgph2(s.data(), record.data());
    if (s.result() != 0) return s.result();
  }
  record[sp::bytes] = pth::end_mark;
  const auto standard = default_path(default_schema(area));
  // The comparison covers the first compared_bytes bytes of the record. When they match, no row is
  // written, so an object without a path record is one that was made under the default path.
  if (std::equal(standard.begin(), standard.end(), record.begin())) return 0;
  return insert_path(usr, object, record);
}

// The name of the session's current level, blank-trimmed.
Name level_name(std::int32_t usr) {
  // The level is reached through the user record. If either record is absent from the pool the
  // answer is an empty name, which the caller must expect.
  const std::int32_t* user = pool_record(usr);
  const std::int32_t* level = user != nullptr ? pool_record(user[exec::usr_block::lvl]) : nullptr;
  if (level == nullptr) return {};
  const auto* text = reinterpret_cast<const std::uint8_t*>(&level[exec::lvl::name]);
  // Trimming stops at zero, so a name field of nothing but blanks gives an empty name.
  std::int32_t n = name_bytes;
  while (n > 0 && text[n - 1] == ' ') --n;
  // The dereference relies on n lying between 0 and name_bytes, which the loop above guarantees.
  return *Name::of(text, n);
}

// The path kept with a view: inside CREATE SCHEMA the default path itself, when the schema
// being defined is not the level's own; otherwise the session's path as for a routine.
std::int32_t store_view_path(std::int32_t usr, const std::int32_t* area, std::int32_t view) {
  // Outside CREATE SCHEMA a view is treated like a routine: its path is stored if it differs from
  // the default one.
  if (!in_schema_definition(area)) return store_session_path(usr, area, view);
  const Name schema = default_schema(area);
  // No record is needed when the schema being defined has the level's own name. For any other
  // schema the default path is written out, although store_session_path would leave such a path
  // unstored.
  if (schema.same_as(level_name(usr))) return 0;
  std::array<std::uint8_t, pth::bytes> record{};
  // The record is blanked first and the default path then copied over its start, so the part
  // behind compared_bytes holds blanks up to the end mark.
  std::fill(record.begin(), record.end(), ' ');
  const auto standard = default_path(schema);
  std::ranges::copy(standard, record.begin());
  record[sp::bytes] = pth::end_mark;
  return insert_path(usr, view, record);
}

// Stores the given stretch of text as source of the object. A length of zero or less writes no row
// and counts as success, and this is why the entry points accept a null text in that case.
std::int32_t store_text(std::int32_t usr, std::int32_t object, const std::uint8_t* text, std::int32_t offset,
                        std::int32_t characters) {
  if (characters <= 0) return 0;
  Status s(usr);
  ddiso1_c(s.data(), object, pr::source_type::routine, text, offset, characters, nullptr, 0);
  return unexpected(s.result());
}

// A routine's or trigger's text and, when the path is not the default one, its path.
std::int32_t store_text_and_path(std::int32_t usr, const std::int32_t* area, std::int32_t object,
                                 const std::uint8_t* text, std::int32_t offset, std::int32_t characters) {
  // The path is tried after the text has been stored without error; a failure of the text ends the
  // work here.
  if (const std::int32_t r = store_text(usr, object, text, offset, characters); r != 0) return r;
  return unexpected(store_session_path(usr, area, object));
}

// Called as the last step of creating a routine or trigger, when its rows are in place. The flag
// starts at 1 here, and check_use clears it when a usage privilege is held without the right to
// grant it.
void registered(std::int32_t* area, std::int32_t id) {
  area[wa::grantable_uses] = 1;
  area[wa::registered_routine] = id;
}

// --- Module ----------------------------------------------------------------------------------

// The id of schema `schema`, owned by the default schema's ident; 0 when it has none.
std::int32_t schema_id(std::int32_t usr, const std::int32_t* area, const Name& schema, std::int32_t* id) {
  // The default schema's name serves as the schema part of the lookup, and the schema asked for as
  // the object name.
  const Name owner = default_schema(area);
  Status s(usr);
  ddgob1_c(s.data(), id, owner.bytes.data(), owner.length, schema.bytes.data(), schema.length,
           catalog_object::schema);
  // A positive result means that no such object was found. It becomes id 0 with a successful
  // return, so a caller must look at the id and not at the result to tell the two apart.
  if (s.result() > 0) *id = 0;
  return s.result() < 0 ? s.result() : 0;
}

// The checked arguments of ddcmo3_c: the name is not empty, the schema may be, and the text may be
// null if characters is 0.
struct ModuleRequest {
  Name schema;
  Name name;
  const std::uint8_t* text;
  std::int32_t characters;
  // How many consecutive ids to reserve, at least 1: the module's own and those of its routines. A
  // module with two routines at positions 1 and 2 needs 3.
  std::int32_t ids;
};

// The id is handed out as soon as it is drawn, before any row is written. A later step can still
// fail, so the caller has to go by the status and not by module_id being set.
std::int32_t create_module_rows(std::int32_t usr, const std::int32_t* area, const ModuleRequest& rq,
                                std::int32_t* module_id) {
  const Name schema = schema_or_default(area, rq.schema);
  {
    // Here no_row is the answer wanted: result 0 means the module is there already, and anything
    // else is an error to pass on.
    Status s(usr);
    ddgmo1_c(s.data(), schema.bytes.data(), schema.length, rq.name.bytes.data(), rq.name.length);
    if (s.result() == 0) return create_module::exists;
    if (s.result() != no_row) return s.result();
  }
  // A positive answer is a refusal and becomes not_owner; a negative one is an error and keeps its
  // code.
  if (const std::int32_t r = check_schema(usr, schema); r != 0) return r > 0 ? create_module::not_owner : r;
  std::int32_t id = 0;
  // The ids must come as one block, because create_routine_rows works out a routine's id by adding
  // its position to the module's id.
  if (const std::int32_t r = new_ids(usr, rq.ids, &id); r != 0) return r;
  *module_id = id;
  // Stays 0 when the lookup finds no schema object, and the module row is then written with that
  // 0.
  std::int32_t in_schema = 0;
  if (const std::int32_t r = schema_id(usr, area, schema, &in_schema); r != 0) return r;
  {
    Status s(usr);
    ddimo1_c(s.data(), id, 0, in_schema, rq.characters, rq.text);
    if (s.result() != 0) return unexpected(s.result());
  }
  if (const std::int32_t r = store_text(usr, id, rq.text, 0, rq.characters); r != 0) return r;
  // The object row can still meet a duplicate after the lookup above found no module, and this is
  // reported as an existing module too.
  if (const std::int32_t r = insert_object(usr, schema, rq.name, catalog_object::module, id); r != 0)
    return r == duplicate ? create_module::exists : unexpected(r);
  return unexpected(store_session_path(usr, area, id));
}

// --- Procedure or function -------------------------------------------------------------------

Name specific_name(std::int32_t kind, const Name& name, std::int32_t id) {
  namespace rw = routine_words;
  // Any kind other than a procedure gets the function prefix; ddcrr3_c lets just these two kinds
  // through.
  std::string text(kind == routine_kind::procedure ? rw::procedure_prefix : rw::function_prefix);
  // The cut applies to the routine's name alone. ORDER_TOTAL_FOR_CUSTOMER_ACCOUNT is shortened to
  // its first 20 characters, ORDER_TOTAL_FOR_CUST, while the prefix and the id are kept whole.
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(name.length), rw::specific_name_characters);
  text.append(reinterpret_cast<const char*>(name.bytes.data()), n);
  text += '_';
  // The id keeps specific names apart when two routines share their first 20 characters.
  text += std::to_string(id);
  return Name::of(text);
}

// The checked arguments of ddcrr3_c, for a routine standing alone or for one inside a module.
struct RoutineRequest {
  // The id of the module the routine belongs to; 0 for a routine of its own.
  std::int32_t module;
  Name schema;
  Name name;
  const std::uint8_t* text;
  // Holds the offset and length of the routine within the text and, for a routine of a module, its
  // position there.
  const std::int32_t* record;
  std::int32_t kind;
};

// A routine of its own draws an id and stores its text and path. A routine of a module takes its
// id from the module's block and relies on create_module_rows having stored the text and path.
// From there on both write the same rows.
std::int32_t create_routine_rows(std::int32_t usr, std::int32_t* area, const RoutineRequest& rq,
                                 std::int32_t* routine_id) {
  namespace rr = routine_record;
  const Name schema = schema_or_default(area, rq.schema);
  {
    // The lookup is made for one kind. A name held by an object of another kind is left for
    // insert_object to report as a duplicate, which gives name_taken instead of exists.
    std::int32_t found = 0;
    Status s(usr);
    ddgqo1_c(s.data(), schema.bytes.data(), schema.length, rq.name.bytes.data(), rq.name.length, &found,
             rq.kind);
    if (s.result() == 0) return create_routine::exists;
    if (s.result() != no_row) return s.result();
  }
  std::int32_t id = 0;
  if (rq.module == 0) {
    if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
    // Stores just the routine's own stretch of the text, from its offset for its length.
    if (const std::int32_t r = store_text_and_path(usr, area, id, rq.text, rq.record[rr::text_offset],
                                                   rq.record[rr::text_length]);
        r != 0)
      return r;
    if (const std::int32_t r = check_schema(usr, schema); r != 0)
      return r > 0 ? create_routine::name_taken : r;
  } else {
    // A routine at position 2 of module 500 gets id 502. The caller must have reserved enough ids
    // when the module was created, and positions must start at 1, since 0 would give the module's
    // own id.
    id = rq.module + rq.record[rr::module_position];
  }
  *routine_id = id;
  {
    Status s(usr);
    // Procedures and functions have separate insert calls with the same arguments; the object row
    // written next takes the kind itself.
    if (rq.kind == routine_kind::procedure) {
      ddiro1_c(s.data(), id, rq.module, rq.record, rq.text);
    } else {
      ddifu1_c(s.data(), id, rq.module, rq.record, rq.text);
    }
    if (s.result() != 0) return unexpected(s.result());
  }
  if (const std::int32_t r = insert_object(usr, schema, rq.name, rq.kind, id); r != 0)
    return r == duplicate ? create_routine::name_taken : unexpected(r);
  {
    // The specific name contains the id, so it can be built no earlier than this. It is stored in
    // the routine's schema, not the session's default one.
    const Name specific = specific_name(rq.kind, rq.name, id);
    Status s(usr);
    ddisn1_c(s.data(), id, schema.bytes.data(), &schema.length, specific.bytes.data(), &specific.length);
    if (s.result() != 0) return unexpected(s.result());
  }
  // Reached when every row has been written, so the work area does not name a routine whose
  // registration failed.
  registered(area, id);
  return 0;
}

// --- Trigger ---------------------------------------------------------------------------------

struct TriggerRequest {
  // May be empty, which means the default schema. The same schema is used to look up the table, as
  // the request has no separate one for it.
  Name schema;
  Name name;
  Name table;
  const std::uint8_t* text;
  // Read here for the timing, the event and the length of the text; dditr1_c is given the whole
  // description.
  const std::int32_t* description;
  // Both aliases may be empty, but ddcrt3_c still requires them to be valid names.
  Name old_alias;
  Name new_alias;
};

// 0 when no column of the table holds large objects, 1 when one does, or an error.
std::int32_t has_large_object(std::int32_t usr, std::int32_t table) {
  // The column's type decides: the callback answers 1 for a large object type and 0 otherwise, and
  // a negative result is an error of the walk over the columns.
  return for_each_column(usr, table, [](const auto& facts, const auto&) -> std::int32_t {
    return is_large_object(facts[pr::column_facts::type]) ? 1 : 0;
  });
}

// The base table's checks: its databank is not of type NULL, and it is opened exclusively.
std::int32_t prepare_base_table(std::int32_t usr, const Name& schema, const Name& name) {
  namespace bt = pr::records::base_table;
  namespace ct = create_trigger;
  // Filled by the lookup below and needed twice afterwards: for the databank's id and for opening
  // the table.
  std::array<std::int32_t, bt::words> table{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, table.data());
    if (s.result() == no_row) return ct::no_table;
    if (s.result() != 0) return s.result();
  }
  std::array<std::int32_t, pr::records::databank_description::words> databank{};
  // The databank is looked up by the id in the table's row, so the name argument is left empty.
  if (const std::int32_t r = read_databank(usr, table[bt::databank], Name{}, databank); r != 0)
    return unexpected(r);
  if (databank[pr::records::databank_description::kind] == databank_kind::null_type) return ct::null_databank;
  std::int32_t tda = 0;
  // Positive answers of the open count as success here; just the negative ones are passed on.
  const std::int32_t r = open_for_transaction(usr, table, table[bt::key_constraint], &tda);
  return r < 0 ? r : 0;
}

// The checks on schema, table, columns and databank come before new_id, so these refusals happen
// with no row of the trigger written. A name already taken is found later, by insert_object.
std::int32_t create_trigger_rows(std::int32_t usr, std::int32_t* area, const TriggerRequest& rq,
                                 std::int32_t* trigger_id) {
  namespace ct = create_trigger;
  namespace td = pr::trigger_description;
  namespace found = pr::records::table_found;
  const Name schema = schema_or_default(area, rq.schema);
  // A trigger in a schema that the ident does not own is refused first, before its table is looked
  // at.
  if (const std::int32_t r = check_schema(usr, schema); r != 0) return r > 0 ? ct::not_owner : r;
  const bool instead_of = rq.description[td::timing] == routine_words::instead_of;
  std::int32_t table = 0;
  std::int32_t kind = 0;
  {
    // ddgtb1 takes names and lengths through pointers, so it is given copies; schema and rq.table
    // are used again below and must keep their values.
    Name in = schema;
    Name name = rq.table;
    Status s(usr);
    ddgtb1(s.data(), in.bytes.data(), &in.length, name.bytes.data(), &name.length, &table, &kind);
    if (s.result() == no_row) return ct::no_table;
    if (s.result() != 0) return s.result();
  }
  // A synonym is refused even if the object behind it would qualify. With SE as a synonym for a
  // table, CREATE TRIGGER ... ON SE ends here.
  if (kind == found::base_table_by_synonym || kind == found::view_by_synonym) return ct::through_synonym;
  // The timing must fit the target: a view takes INSTEAD OF triggers and no others, and a base
  // table takes the other timings.
  if (kind == found::view && !instead_of) return ct::view_not_instead_of;
  if (kind == found::base_table && instead_of) return ct::instead_of_on_table;
  {
    // A positive result refuses the trigger because a stored statement uses the table; a negative
    // one is an error.
    Status s(usr);
    ddpcr1_c(s.data(), table);
    if (s.result() > 0) return ct::used_by_stored_statement;
    if (s.result() < 0) return s.result();
  }
  if (const std::int32_t r = has_large_object(usr, table); r != 0) return r > 0 ? ct::large_object_column : r;
  // A view has no databank of its own to check and is not opened, so this step is for base tables.
  if (kind == found::base_table) {
    if (const std::int32_t r = prepare_base_table(usr, schema, rq.table); r != 0) return r;
  }
  dstipunload2_c(table);
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  *trigger_id = id;
  // A trigger's text starts at offset 0 of the buffer, unlike a routine's, which may lie further
  // in.
  if (const std::int32_t r =
          store_text_and_path(usr, area, id, rq.text, 0, rq.description[trigger_record::text_length]);
      r != 0)
    return r;
  {
    Status s(usr);
    dditr1_c(s.data(), id, table, rq.description, rq.text, rq.old_alias.bytes.data(), rq.old_alias.length,
             rq.new_alias.bytes.data(), rq.new_alias.length);
    if (s.result() != 0) return unexpected(s.result());
  }
  // There is no earlier lookup of the trigger's name; a duplicate at this insert is how a taken
  // name is noticed.
  if (const std::int32_t r = insert_object(usr, schema, rq.name, catalog_object::trigger, id); r != 0)
    return r == duplicate ? ct::name_taken : unexpected(r);
  // The timing check above has let just INSTEAD OF triggers through for views, so the mode passed
  // here fits without another test.
  if (kind == found::view) {
    const Name ident = ident_name(area);
    std::int32_t revoke = 0;
    Status s(usr);
    dduup1_c(s.data(), routine_words::instead_of_created, table, ident.bytes.data(), ident.length,
             rq.description[td::event], &revoke);
    if (s.result() != 0) return unexpected(s.result());
  }
  {
    Status s(usr);
    ddutb1_c(s.data(), table);
    if (s.result() != 0) return unexpected(s.result());
  }
  registered(area, id);
  return 0;
}

// --- Object references -----------------------------------------------------------------------

struct Reference {
  std::int32_t user;
  std::int32_t user_kind;
  // The column of the using object, if the use belongs to one. When it is given, record_reference
  // writes a column row in addition to the general use row.
  Name column;
  std::int32_t used;
  std::int32_t used_kind;
  // Empty when the use concerns the object as a whole.
  Name used_column;
  // 0 when no table privilege is involved; a table or view is then recorded without a check of the
  // definer's rights.
  std::int32_t privilege;
};

// The usage privilege that a use of an object of `kind` needs; 0 for kinds not asked about.
std::int32_t usage_needed(std::int32_t kind) {
  namespace rw = routine_words;
  // Tables, views and collations are dealt with by check_use before it asks here, so they need no
  // case.
  switch (kind) {
    case catalog_object::domain:
      return rw::domain_usage;
    case routine_kind::procedure:
      return rw::procedure_execute;
    case routine_kind::function:
      return rw::function_execute;
    case catalog_object::sequence:
      return rw::sequence_usage;
    default:
      return 0;
  }
}

// The definer's privilege on a table or view: grantable_uses becomes what it allows.
std::int32_t check_table_use(std::int32_t usr, std::int32_t* area, const Reference& rq) {
  // Asks about the whole table first. If the privilege is held grantably on all of it, the columns
  // need no look; otherwise a use of one column is decided by that column's own privilege.
  const Name ident = ident_name(area);
  {
    namespace t = pr::table_test;
    std::array<std::int32_t, t::words> record{};
    record[t::table] = rq.used;
    record[t::privilege] = rq.privilege;
    record[t::grantee_length] = ident.length;
    Status s(usr);
    ddctp1(s.data(), record.data(), ident.bytes.data());
    if (s.result() < 0) return s.result();
    if (s.result() == pr::table_held::all_grantable) {
      area[wa::grantable_uses] = 1;
      return 0;
    }
    // A use of the whole table by a definer who holds the privilege on none of its columns
    // is refused, as a column not held is.
    if (rq.used_column.empty() && s.result() == pr::table_held::no) return object_reference::not_held;
  }
  if (rq.used_column.empty()) {
    // The privilege is held on the whole table or part of it, but not grantably throughout, so the
    // use is allowed and the flag cleared.
    area[wa::grantable_uses] = 0;
    return 0;
  }
  // A definer holding SELECT on column Y alone passes for a use of Y and is refused for a use of
  // X.
  const std::int32_t held = column_privilege(usr, ident, rq.used, rq.used_column, rq.privilege);
  if (held < 0) return held;
  if (held == pr::held::no) return object_reference::not_held;
  // Being allowed to use the column is not enough for the flag: a privilege held without the grant
  // right gives 0.
  area[wa::grantable_uses] = held == pr::held::grantable ? 1 : 0;
  return 0;
}

// Returns 0 when the use may be recorded; any other value makes record_reference stop before it
// writes a row.
std::int32_t check_use(std::int32_t usr, std::int32_t* area, const Reference& rq, std::int32_t entry) {
  namespace rw = routine_words;
  if (rq.used_kind == catalog_object::base_table || rq.used_kind == catalog_object::view)
    return rq.privilege != 0 ? check_table_use(usr, area, rq) : 0;
  // Using a collation needs no privilege, so there is nothing to ask.
  if (rq.used_kind == catalog_object::collation) return 0;
  const std::int32_t usage = usage_needed(rq.used_kind);
  // For a kind without a usage privilege the answer is the status the caller came in with: 0 lets
  // the use be recorded, anything else is returned unchanged.
  if (usage == 0) return entry;
  const Name ident = ident_name(area);
  std::int32_t held = 0;
  Status s(usr);
  ddcpr1_c(s.data(), usage, rq.used, ident.bytes.data(), ident.length, &held);
  if (s.result() != 0) return unexpected(s.result());
  if (held == pr::held::no) return object_reference::not_held;
  // This branch can lower the flag but not raise it, so an earlier 0 survives a usage that is
  // grantable.
  if (held != pr::held::grantable) area[wa::grantable_uses] = 0;
  return 0;
}

// A use row that exists already adds nothing.
std::int32_t use_answer(std::int32_t r) { return r == duplicate ? 0 : unexpected(r); }

// The privilege check comes first, so a refused use leaves no row. After it come the row for the
// user's column, if there is one, and the row for the use itself.
std::int32_t record_reference(std::int32_t usr, std::int32_t* area, const Reference& rq, std::int32_t entry) {
  if (const std::int32_t r = check_use(usr, area, rq, entry); r != 0) return r;
  if (!rq.column.empty()) {
    Status s(usr);
    ddcor1_c(s.data(), rq.used_kind, rq.used, rq.user, rq.column.bytes.data(), rq.column.length);
    // A row already present counts as 0, so the use row below is still written when the same
    // column is reported again.
    if (const std::int32_t r = use_answer(s.result()); r != 0) return r;
  }
  Status s(usr);
  // With privilege 0 and no used column an object use is written. If either is given it becomes a
  // column use, so a privilege on a whole table goes there too, with a blank as column name.
  if (rq.privilege == 0 && rq.used_column.empty()) {
    ddior1_c(s.data(), rq.user, rq.user_kind, rq.used, rq.used_kind);
  } else {
    // The whole table is named by one blank.
    const Name column = rq.used_column.empty() ? Name::of(" ") : rq.used_column;
    ddocr1_c(s.data(), rq.user, rq.user_kind, rq.used, column.bytes.data(), column.length, rq.privilege);
  }
  return use_answer(s.result());
}

// --- Definition text and syntax tree ---------------------------------------------------------

std::int32_t store_code_rows(std::int32_t usr, const std::int32_t* area, std::int32_t object,
                             std::span<const std::int32_t, code_lengths::words> lengths,
                             const std::uint8_t* text, const std::uint8_t* tree) {
  namespace cl = code_lengths;
  // Text and tree go through the same insert call for the same object. The version keeps them
  // apart: 0 marks the text, and the tree carries the version given in lengths.
  constexpr std::int32_t source_version = 0;
  // A length of zero or less skips the part, so a caller can store the text, the tree, both or
  // neither.
  if (lengths[cl::text] > 0) {
    Status s(usr);
    ddicd1_c(s.data(), object, source_version, lengths[cl::text], text);
    if (s.result() < 0) return s.result();
    // The path is stored along with the text, and just for the view that the work area names as
    // being defined; other objects get their code rows alone.
    if (area[wa::view_in_definition] != 0 && area[wa::view_id] == object) {
      const std::int32_t r = store_view_path(usr, area, object);
      // A path record already there has an answer of its own, so the caller can tell it from a
      // failed insert.
      if (r == duplicate) return store_code::path_exists;
      if (r != 0) return unexpected(r);
    }
  }
  if (lengths[cl::tree] > 0) {
    Status s(usr);
    ddicd1_c(s.data(), object, lengths[cl::version], lengths[cl::tree], tree);
    if (s.result() < 0) return s.result();
  }
  return 0;
}

// --- Sequence --------------------------------------------------------------------------------

// A new sequence's current value: the one before its start, so that the first value handed
// out is the start; the start itself where that value lies outside the words.
std::int32_t value_before_start(
    std::span<const std::int32_t, pr::records::sequence_definition::words> sequence) {
  namespace sd = pr::records::sequence_definition;
  // Computed in 64 bits so that the subtraction cannot overflow. Start 1 with increment 1 gives 0,
  // and start 10 with increment -5 gives 15.
  const std::int64_t before = std::int64_t{sequence[sd::start]} - sequence[sd::increment];
  const bool fits = before >= std::numeric_limits<std::int32_t>::min() &&
                    before <= std::numeric_limits<std::int32_t>::max();
  // With the start at -2147483648 and increment 1, the value before it would be -2147483649, which
  // 32 bits cannot hold, so the start itself is kept.
  return fits ? static_cast<std::int32_t>(before) : sequence[sd::start];
}

// Existence is tested before ownership, so an existing sequence is reported as such even to an
// ident that does not own the schema. The rows follow in the order definition, object, privilege.
std::int32_t create_sequence_rows(
    std::int32_t usr, const std::int32_t* area, const Name& given_schema, const Name& name,
    std::span<const std::int32_t, pr::records::sequence_definition::words> sequence) {
  namespace cs = create_sequence;
  namespace sd = pr::records::sequence_definition;
  const Name schema = schema_or_default(area, given_schema);
  {
    std::int32_t found = 0;
    Status s(usr);
    ddgse1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, &found);
    if (s.result() == 0) return cs::exists;
    if (s.result() != no_row) return s.result();
  }
  // The last argument is the answer wanted for a schema that is not the ident's own, so the result
  // can be returned as it is.
  if (const std::int32_t r = owner_test(usr, area, schema, cs::not_owner); r != 0) return r;
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  {
    Status s(usr);
    ddise1_c(s.data(), sd::new_sequence, id, sequence.data(), value_before_start(sequence));
    if (s.result() != 0) return unexpected(s.result());
  }
  // A name found taken at this point gets the same answer as one found by the lookup above.
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::sequence, id); r != 0)
    return r == duplicate ? cs::exists : unexpected(r);
  const Name ident = ident_name(area);
  Status s(usr);
  // The creating ident receives the usage privilege with the system as grantor; check_use later
  // looks for this kind of privilege when a definition refers to a sequence.
  ddipr1_c(s.data(), routine_words::sequence_usage, id, ident.bytes.data(), ident.length,
           bytes_of(system_grantor), length_of(system_grantor), 1);
  return unexpected(s.result());
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

// The name must be given while the schema may be empty. A null text is accepted with length 0, and
// ids must be at least 1 because the module itself takes one.
TAVIK_API void ddcmo3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t* module_id,
                        const std::uint8_t* text, std::int32_t text_length, std::int32_t ids) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const bool valid = s && n && !n->empty() && module_id != nullptr && text_length >= 0 &&
                     (text_length == 0 || text != nullptr) && ids >= 1;
  // The body dereferences both names, so it depends on execute not running it when valid is false.
  // status[1] carries the session.
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::create_module_rows(status[1], area, {*s, *n, text, text_length, ids}, module_id);
  });
}

TAVIK_API void ddcrr3_c(std::int32_t* status, std::int32_t module_id, const std::uint8_t* schema,
                        std::int32_t schema_length, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t* routine_id, const std::uint8_t* text, const std::int32_t* routine,
                        std::int32_t kind) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  // The text is required for a routine of its own with a positive length. For a routine of a
  // module it may be null here, because that branch does not store it. The null test on routine
  // stands before its length is read.
  const bool valid = s && n && !n->empty() && routine_id != nullptr && routine != nullptr && module_id >= 0 &&
                     (kind == ex::routine_kind::procedure || kind == ex::routine_kind::function) &&
                     (module_id != 0 || routine[ex::routine_record::text_length] <= 0 || text != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::create_routine_rows(status[1], area, {module_id, *s, *n, text, routine, kind}, routine_id);
  });
}

TAVIK_API void ddcrt3_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, const std::uint8_t* table,
                        std::int32_t table_length, std::int32_t* trigger_id, const std::uint8_t* text,
                        const std::int32_t* description, const std::uint8_t* old_alias,
                        std::int32_t old_alias_length, const std::uint8_t* new_alias,
                        std::int32_t new_alias_length) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const auto t = ex::Name::of(table, table_length);
  const auto o = ex::Name::of(old_alias, old_alias_length);
  const auto w = ex::Name::of(new_alias, new_alias_length);
  // The null test on description has to precede the read of its text length, and the order of the
  // operands ensures that.
  const bool valid = s && n && t && o && w && !n->empty() && !t->empty() && trigger_id != nullptr &&
                     description != nullptr &&
                     (description[ex::trigger_record::text_length] <= 0 || text != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::create_trigger_rows(status[1], area, {*s, *n, *t, text, description, *o, *w}, trigger_id);
  });
}

TAVIK_API void ddior3(std::int32_t* status, const std::int32_t* user, const std::int32_t* user_kind,
                      const std::uint8_t* column, const std::int32_t* column_length, const std::int32_t* used,
                      const std::int32_t* used_kind, const std::uint8_t* used_column,
                      const std::int32_t* used_column_length, const std::int32_t* privilege) {
  // The incoming status is saved before execute is handed the status array; check_use returns it
  // for kinds that have no usage privilege.
  const std::int32_t entry = status[0];
  const auto c = ex::Name::of(column, column_length);
  const auto u = ex::Name::of(used_column, used_column_length);
  const bool valid = c && u && user != nullptr && user_kind != nullptr && used != nullptr &&
                     used_kind != nullptr && privilege != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    // The pointers are dereferenced inside the body, after valid has covered them.
    return ex::record_reference(status[1], area, {*user, *user_kind, *c, *used, *used_kind, *u, *privilege},
                                entry);
  });
}

TAVIK_API void ddcod3(std::int32_t* status, const std::int32_t* object, const std::int32_t* lengths,
                      const std::uint8_t* text, const std::uint8_t* tree) {
  namespace cl = ex::code_lengths;
  // lengths is tested before its words are read. Each part needs a buffer if its length is
  // positive, so a null text or tree is accepted for a part that is not stored.
  const bool valid = object != nullptr && lengths != nullptr && (lengths[cl::text] <= 0 || text != nullptr) &&
                     (lengths[cl::tree] <= 0 || tree != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    // The span has a fixed size, so the caller must supply cl::words words even if it stores just
    // one part.
    return ex::store_code_rows(status[1], area, *object,
                               std::span<const std::int32_t, cl::words>(lengths, cl::words), text, tree);
  });
}

TAVIK_API void v82_ddcse3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length,
                          const std::int32_t* sequence) {
  namespace sd = tavik::dictionary::primitives::records::sequence_definition;
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  // An empty schema is accepted and replaced by the default one later; an empty sequence name is
  // not.
  const bool valid = s && n && !n->empty() && sequence != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::create_sequence_rows(status[1], area, *s, *n,
                                    std::span<const std::int32_t, sd::words>(sequence, sd::words));
  });
}
