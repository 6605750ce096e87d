// CREATE TABLE at catalog level (create_table.h).
//
// Choices:
// - A key description lives only within the call that builds it, so it is held by the call
//   itself rather than in the SQL pool; the primary-key column list, which lives from the
//   begin to the end, is a pool record named by the work area.
// - The table's constraint names go into the table's schema as resolved by the begin (the
//   given schema or the default schema).
// - A collation named without a schema is looked for in the default schema, then in
//   INFORMATION_SCHEMA.
#include "dictionary/executors/create_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/foreign_key_steps.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/executors/referential_triggers.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/primitives.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/storage/storage_handoffs.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "services/dbfiles/databank_files.h"
#include "runtime/pool/sql_pool.h"
#include "services/ddlwork/ddl_record.h"
#include "services/lookups/lookups.h"
#include "services/transactions/transactions.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tc = typecodes;
namespace so = storage::object;
namespace sot = storage::object_type;

// Passed to the privilege lookup when the statement names a databank: the ident must hold this
// privilege on it to place a table there.
constexpr std::int32_t databank_table_usage = 5;
// Constraint kinds of TABLE_CONSTRAINTS and KEY_COLUMN_USAGE.
constexpr std::int32_t primary_key_kind = 1;
constexpr std::int32_t internal_key_kind = 6;
constexpr std::int32_t foreign_key_kind = 3;
// The REFERENCES privilege of a column grant.
constexpr std::int32_t references_privilege = 5;
// REFER_CONSTRAINTS codes: MATCH NONE, the rules.
constexpr std::int32_t match_none = 1;
constexpr std::int32_t no_action = 4;
// The kernel's lock refusals of the referenced table's open, as a foreign key reports them.
constexpr std::int32_t locked_by_user_for_key = -16003;
constexpr std::int32_t locked_by_cursor_for_key = -16004;
// The table privileges the creator receives (1 SELECT .. 6 LOAD) and its column privileges.
constexpr std::array<std::int32_t, 6> creator_table_privileges = {1, 2, 3, 4, 5, 6};
constexpr std::array<std::int32_t, 4> creator_column_privileges = {1, 2, 4, 5};
// The databank option that takes no keys beside the primary key.
constexpr std::string_view null_option = "NULL";
// The column that stands in for a primary key when the statement gives none.
// insert_internal_key_column and insert_internal_key_rows must use the same name, as the key
// column row refers to the column by it.
constexpr std::string_view internal_key_column = "TAVIK_ROWID";
constexpr std::array<std::int32_t, tc::type_spec::words> internal_key_type = {tc::integer_precision, 20, 0};
// Level-2 names are fields of 18 bytes; the storage operation's parameters before the
// column's initial bytes.
constexpr std::int32_t level2_name_bytes = 18;
constexpr std::int32_t added_bytes = 4;
// ddcfk1_c's flag for the shadow test alone.
constexpr std::int32_t shadow_test = 1;

// --- Grants to the creator ---------------------------------------------------------------

std::int32_t grant_table(std::int32_t usr, const Name& ident, std::int32_t table) {
  namespace g = pr::table_grant;
  // Writes one row a privilege, six for a table, with the system as grantor and the right to grant
  // further. The first failure ends the loop; rows already written go with the rollback.
  for (const std::int32_t privilege : creator_table_privileges) {
    std::array<std::int32_t, g::words> record{};
    record[g::table] = table;
    record[g::privilege] = privilege;
    record[g::grantee_length] = ident.length;
    record[g::grantor_length] = length_of(system_grantor);
    record[g::grantable] = 1;
    record[g::on_table] = 1;
    Status s(usr);
    dditp1(s.data(), record.data(), ident.bytes.data(), bytes_of(system_grantor));
    if (s.result() != 0) return unexpected(s.result());
  }
  return 0;
}

// Writes four rows a column. Privilege 5 among them is the one held_references asks for, so the
// creator can later point a foreign key at the column from another table.
std::int32_t grant_column(std::int32_t usr, const Name& ident, std::int32_t table, const Name& column) {
  namespace g = pr::column_grant;
  for (const std::int32_t privilege : creator_column_privileges) {
    std::array<std::int32_t, g::words> record{};
    record[g::table] = table;
    record[g::privilege] = privilege;
    record[g::column_length] = column.length;
    record[g::grantee_length] = ident.length;
    record[g::grantor_length] = length_of(system_grantor);
    record[g::grantable] = 1;
    Status s(usr);
    ddicp1(s.data(), record.data(), column.bytes.data(), ident.bytes.data(), bytes_of(system_grantor));
    if (s.result() != 0) return unexpected(s.result());
  }
  return 0;
}

// --- Key rows ------------------------------------------------------------------------------

std::int32_t insert_key_constraint(std::int32_t usr, const std::int32_t* area, std::int32_t kind) {
  namespace c = pr::new_constraint;
  // Reads the key's running totals from the work area, so it may run only after the last key
  // column has been added to them. Key and record figures are equal here because the row describes
  // the primary key by itself.
  std::array<std::int32_t, c::words> record{};
  record[c::table] = area[wa::object_id];
  record[c::constraint] = area[wa::key_constraint];
  record[c::databank] = area[wa::table_databank];
  record[c::kind] = kind;
  record[c::key_columns] = record[c::record_columns] = area[wa::key_columns_added];
  record[c::key_length] = record[c::record_length] = area[wa::key_length];
  Status s(usr);
  dditc1(s.data(), record.data());
  return unexpected(s.result());
}


// --- CREATE TABLE begin --------------------------------------------------------------------

struct BeginRequest {
  // Empty means the default schema, which begin_table resolves once and keeps in the work area for
  // the later calls.
  Name schema;
  Name name;
  Name key_name;
  Name databank;
  // A view of the caller's array, valid for the duration of the call; what later calls need is
  // copied to the work area.
  std::span<const std::int32_t, table_counts::words> counts;
};


// The databank of the new table into +12: the named one, else the one chosen for the ident.
std::int32_t choose_databank(std::int32_t usr, std::int32_t* area, const BeginRequest& rq) {
  namespace ct = create_table;
  const Name ident = ident_name(area);
  const bool uniques = rq.counts[table_counts::uniques] > 0;
  const bool foreign_keys = rq.counts[table_counts::foreign_keys] > 0;
  // A named databank is checked in three steps: it must exist, the ident must hold the usage
  // privilege on it, and its kind must suit the announced constraints.
  if (!rq.databank.empty()) {
    namespace d = pr::records::databank_description;
    std::array<std::int32_t, d::words> description{};
    if (const std::int32_t r = read_databank(usr, 0, rq.databank, description); r != 0)
      return r == no_row ? ct::no_databank : unexpected(r);
    area[wa::table_databank] = description[d::id];
    std::int32_t held = 0;
    Status p(usr);
    ddcpr1_c(p.data(), databank_table_usage, description[d::id], ident.bytes.data(), ident.length, &held);
    if (p.result() != 0) return unexpected(p.result());
    if (held == pr::held::no) return ct::no_databank_privilege;
    // A databank of this kind takes no keys beside the primary key. The announced counts are
    // enough to refuse the statement here, before a column or constraint arrives.
    const bool null_databank = description[d::kind] == databank_kind::null_type;
    if (null_databank && foreign_keys) return ct::foreign_keys_in_null_databank;
    if (null_databank && uniques) return ct::uniques_in_null_databank;
    return 0;
  }
  std::array<std::uint8_t, pr::option_bytes> option{};
  std::int32_t databank = 0;
  Status s(usr);
  ddldb1_c(s.data(), ident.bytes.data(), ident.length, &databank, option.data());
  // Finding no databank for the ident is reported as a missing privilege, since the statement
  // named none that could be called unknown.
  if (s.result() == no_row) return ct::no_databank_privilege;
  if (s.result() != 0) return unexpected(s.result());
  area[wa::table_databank] = databank;
  Name kind;
  std::copy(option.begin(), option.end(), kind.bytes.begin());
  kind.length = pr::option_bytes;
  if (kind.is(null_option) && uniques) return ct::uniques_in_null_databank;
  if (kind.is(null_option) && foreign_keys) return ct::foreign_keys_in_null_databank;
  return 0;
}

// The internal key of a table without a primary key: its column, constraint and key column.
std::int32_t add_internal_key(std::int32_t usr, std::int32_t* area, const Name& schema, std::int32_t table) {
  // Filled by the insertion of the column and then used for the totals and the constraint row, so
  // the column has to come first.
  std::int32_t length = 0;
  if (const std::int32_t r = insert_internal_key_column(usr, table, &length); r != 0) return r;
  area[wa::internal_key] = 1;
  // The internal key counts as one key column and one table column, so column_count starts at 1;
  // add_table_column allows for that when it tests the column limit.
  area[wa::key_columns_added] = 1;
  area[wa::column_count] = 1;
  // With one column in the record these five figures are the same number. The offset is among
  // them, so the first column of the statement is placed directly behind the internal key.
  for (const std::int32_t word : {wa::key_length, wa::record_length, wa::average_record_length, wa::column_offset,
                                  wa::average_key_length})
    area[word] = length;
  // The key gets the id after the table's, the same place a declared primary key would take, so
  // later code can use key_constraint without asking which kind it is.
  const std::int32_t r =
      insert_internal_key_rows(usr, schema, table, table + 1, area[wa::table_databank], length);
  return r == duplicate ? create_table::key_name_taken : r;
}

// Prepares the work area for the calls that follow: reserves the ids, writes the rows of the table
// and its key, chooses the databank and sets the running totals. The column, constraint and end
// calls take their state from the words set here, so a begin has to precede them.
std::int32_t begin_table(std::int32_t usr, std::int32_t* area, const BeginRequest& rq, std::int32_t* table_id) {
  namespace ct = create_table;
  namespace n = table_counts;
  // Gives back a list left by an earlier begin that did not reach its end; its word is overwritten
  // further down and the record would otherwise be lost.
  free_key_list(area);
  // While a schema is being defined its ownership is not checked again for each table in it.
  if (!in_schema_definition(area)) {
    if (const std::int32_t r = check_schema(usr, rq.schema); r != 0) return r > 0 ? ct::not_owner : r;
  }
  if (rq.counts[n::columns] > max_table_columns) return ct::too_many_columns;
  const std::int32_t key_columns = rq.counts[n::key_columns];
  area[wa::table_checks] = rq.counts[n::checks];
  // Approval can hold only for a table with a declared primary key. The later column calls may
  // clear this word but do not set it again.
  area[wa::level2_approved] = key_columns > 0 ? rq.counts[n::no_table_check] : 0;
  area[wa::key_columns_to_come] = key_columns;
  std::int32_t table = 0;
  // One id for the table, one for its key and one for each announced constraint, in a single run.
  // With one unique, one foreign key and one check, 5 ids are taken: if the table is 100, its key
  // is 101 and the constraints get 102 to 104.
  const std::int32_t ids = 2 + rq.counts[n::uniques] + rq.counts[n::foreign_keys] + rq.counts[n::checks];
  if (const std::int32_t r = new_ids(usr, ids, &table); r != 0) return r;
  *table_id = table;
  // The announced counts bound the reserved ids: a constraint call that would exceed its count is
  // refused, so constraint_id stays inside the run.
  area[wa::foreign_keys_announced] = rq.counts[n::foreign_keys];
  area[wa::uniques_announced] = rq.counts[n::uniques];
  area[wa::checks_announced] = rq.counts[n::checks];
  area[wa::foreign_keys_done] = area[wa::uniques_done] = area[wa::checks_done] = 0;
  // The resolved schema serves both OBJECTS rows below and is stored in the work area, so later
  // constraints land beside the table even when their call does not repeat it.
  const Name schema = rq.schema.empty() ? default_schema(area) : rq.schema;
  if (const std::int32_t r = insert_object(usr, schema, rq.name, catalog_object::base_table, table); r != 0)
    return r == duplicate ? ct::name_taken : unexpected(r);
  if (const std::int32_t r = choose_databank(usr, area, rq); r != 0) return r;
  if (const std::int32_t r = grant_table(usr, ident_name(area), table); r != 0) return r;
  if (key_columns > 0) {
    // An unnamed key gets a name ending in its own id, table + 1, which keeps the names of
    // different tables' keys apart.
    const Name key = rq.key_name.empty() ? system_name("SQL_PRIMARY_KEY_", table + 1) : rq.key_name;
    if (const std::int32_t r = insert_object(usr, schema, key, catalog_object::constraint, table + 1); r != 0)
      return r == duplicate ? ct::key_name_taken : unexpected(r);
    // The column calls add to these totals, so they must start at zero. Without a declared key
    // add_internal_key sets them instead, to the figures of the internal column.
    for (const std::int32_t word : {wa::key_columns_added, wa::key_length, wa::column_count, wa::record_length,
                                    wa::average_key_length, wa::average_record_length, wa::column_offset,
                                    wa::internal_key})
      area[word] = 0;
  }
  // From here on the work area is tied to this table: the exported calls compare their table id
  // with this word before they go on.
  area[wa::object_id] = table;
  area[wa::key_constraint] = table + 1;
  if (key_columns == 0) {
    if (const std::int32_t r = add_internal_key(usr, area, schema, table); r != 0) return r;
  }
  for (const std::int32_t word : {wa::length_prefixes, wa::national_columns, wa::lob_columns, wa::lob_directory})
    area[word] = 0;
  set_name(area, wa::object_name, wa::object_name_length, rq.name);
  set_name(area, wa::object_schema, wa::object_schema_length, schema);
  // The list collects type, length and collation of the key columns as they arrive, for the key
  // description built at the end. It is sized by the announced number of key columns.
  if (key_columns > 0) {
    std::int32_t list = 0;
    dgspc2_c(dbdyn2, &list, key_list::bytes(key_columns) + 4);
    if (list == 0) return code::pool_exhausted;
    area[wa::key_column_list] = area[wa::executor_area_1] = list;
  }
  return 0;
}

// --- Column --------------------------------------------------------------------------------

struct ColumnRequest {
  // The parts of a column as the caller gave them. An empty domain name means that the type comes
  // from the description, and an empty collation name that the column has no collation of its own.
  Name name;
  std::span<const std::int32_t, column_description::words> description;
  std::span<const std::uint8_t> default_text;  // its stored form
  // Counted in characters, while default_text counts bytes; the span is built with national_bytes
  // bytes a character.
  std::int32_t default_length = 0;              // characters
  Name domain_schema;
  Name domain_name;
  Name collation_schema;
  Name collation_name;
};

// The column's type as it is stored: code, size, decimals, storage length, and what else a
// domain gives.
struct ColumnType {
  // Holds the type after it has been resolved, so the code behind column_type need not know
  // whether a domain or the statement supplied it.
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t domain = 0;
  std::int32_t collation = 0;
  bool level2 = true;
};

// Resolves the type from the domain if one is named, ignoring the type words of the description,
// and otherwise from those words. A domain may bring a collation and its own Level-2 verdict
// along.
std::int32_t column_type(std::int32_t usr, const std::int32_t* area, const ColumnRequest& rq, ColumnType& type) {
  namespace ac = add_column;
  if (!rq.domain_name.empty()) {
    DomainType domain;
    if (const std::int32_t r = domain_type(usr, area, rq.domain_schema, rq.domain_name, domain); r != 0)
      return r == no_row ? ac::no_domain : r;
    type.domain = domain.id;
    type.collation = domain.collation;
    type.level2 = domain.level2;
    type.desc = domain.desc;
    return 0;
  }
  namespace cd = column_description;
  const std::array<std::int32_t, tc::type_spec::words> spec = {rq.description[cd::type], rq.description[cd::length],
                                                               rq.description[cd::scale]};
  std::int32_t level2 = 0;
  std::array<std::int32_t, 2> s{0, usr};
  // Turns the declared type, length and scale into the stored form, including the storage length
  // that offsets and record lengths are reckoned in. A failure of any sort here is reported as a
  // bad type.
  ddtps2(s.data(), spec.data(), type.desc.data(), &level2);
  if (s[0] != 0) return ac::bad_type;
  type.level2 = level2 != 0;
  return 0;
}


// The named collation's id into *id (0 for a built-in one).
std::int32_t find_collation(std::int32_t usr, const std::int32_t* area, const ColumnRequest& rq, std::int32_t code,
                            std::int32_t* id) {
  namespace ac = add_column;
  // The type is tested before the name is looked up, so a collation on an unsuitable column gets
  // this refusal even if no such collation exists.
  if (!takes_collation(code)) return ac::collation_not_allowed;
  const std::int32_t r = executors::find_collation(usr, area, rq.collation_schema, rq.collation_name, id);
  if (r == no_row) return ac::no_collation;
  if (r != 0) return unexpected(r);
  // A built-in collation is treated as none, so the caller records no use of it and leaves the
  // Level-2 approval alone.
  if (builtin_collation(*id)) *id = 0;
  return 0;
}

std::int32_t insert_column(std::int32_t usr, const std::int32_t* area, const ColumnRequest& rq,
                           const ColumnType& type, bool nullable, std::int32_t collation) {
  namespace cd = column_description;
  // The description's length and scale are passed on raw as well, as the low and high words of a
  // large object's length. The offset is the current total, so this must run before
  // add_table_column moves it past the column.
  const NewColumn column{.ordinal = rq.description[cd::ordinal],
                         .name = rq.name,
                         .domain = type.domain,
                         .desc = type.desc,
                         .lob_length_low = rq.description[cd::length],
                         .lob_length_high = rq.description[cd::scale],
                         .nullable = nullable,
                         .offset = area[wa::column_offset],
                         .collation = collation};
  return insert_column_rows(usr, area[wa::object_id], column, rq.default_text, rq.default_length,
                            add_column::name_taken);
}

// A primary-key column: its key column row, the key's figures, its entry in the key list,
// and the key's TABLE_CONSTRAINTS row after its last column.
std::int32_t add_key_column(std::int32_t usr, std::int32_t* area, const Name& column, std::int32_t code,
                            std::int32_t length, std::int32_t collation) {
  // The two counters move against each other. For a key of two columns the first call leaves 1 to
  // come and 1 added, the second leaves 0 to come and 2 added and so triggers the constraint row.
  --area[wa::key_columns_to_come];
  const std::int32_t position = ++area[wa::key_columns_added];
  if (const std::int32_t r = insert_key_column(usr, area[wa::object_id], primary_key_kind, area[wa::key_constraint],
                                               position, collation, column);
      r != 0)
    return unexpected(r);
  // The length is added before the constraint row is written, because insert_key_constraint takes
  // the key length from this word.
  area[wa::key_length] += length;
  area[wa::average_key_length] += estimated(length);
  if (area[wa::key_columns_to_come] == 0) {
    if (const std::int32_t r = insert_key_constraint(usr, area, primary_key_kind); r != 0) return r;
  }
  // The entry carries the same collation as the key column row, so that the stored key and the
  // catalog agree on the order.
  if (std::int32_t* list = pool_record(area[wa::key_column_list]); list != nullptr)
    add_key_list_entry(list, code, length, collation);
  return 0;
}

// Checks one column against the type, key and size rules, writes its rows and then advances the
// totals. The totals move after the rows because insert_column takes the column's offset from
// them.
std::int32_t add_table_column(std::int32_t usr, std::int32_t* area, const ColumnRequest& rq) {
  namespace ac = add_column;
  ColumnType type;
  if (const std::int32_t r = column_type(usr, area, rq, type); r != 0) return r;
  // One column that does not qualify clears the approval for the whole table.
  if (!type.level2) area[wa::level2_approved] = 0;
  const std::int32_t code = type.desc[tc::desc::code];
  const std::int32_t length = type.desc[tc::desc::storage];
  const std::int32_t prefix = length_prefix(code, type.desc[tc::desc::size]);
  // The primary key's columns are recognized by position alone: while some are still to come, the
  // next column is taken as one. The caller must therefore send them first and in key order.
  const bool key = area[wa::key_columns_to_come] > 0;
  if (is_national(code)) ++area[wa::national_columns];
  if (is_large_object(code)) {
    if (key) return ac::large_object_in_key;
    // The status record's result word carries the flag in and the answer out. Positive means that
    // the databank's shadow rules out large objects; negative is an error and is passed on.
    Status s(usr, shadow_test);
    ddcfk1_c(s.data(), area[wa::table_databank]);
    if (s.result() > 0) return ac::large_object_with_shadow;
    if (s.result() < 0) return s.result();
    ++area[wa::lob_columns];
  }
  // Gives the number of the statement's own columns with this one included. For the first column
  // column_count is 1 with an internal key and 0 without, and both give 1 here.
  const std::int32_t columns = area[wa::column_count] + (area[wa::internal_key] != 0 ? 0 : 1);
  if (columns > max_table_columns) return ac::too_many_columns;
  // Added in 64 bits so that a very large declared length cannot wrap round and pass the test. The
  // length prefix counts toward the record, though not toward the column offsets.
  if (static_cast<std::int64_t>(area[wa::record_length]) + length + prefix > max_record_length())
    return ac::record_too_long;
  // A primary-key column is stored as not nullable whatever the description says.
  const bool nullable = !key && rq.description[column_description::nullable] == 1;
  if (rq.default_length > 0) area[wa::level2_approved] = 0;
  std::int32_t collation = 0;
  if (!rq.collation_name.empty()) {
    if (const std::int32_t r = find_collation(usr, area, rq, code, &collation); r != 0) return r;
    if (collation != 0) {
      // The use of the collation is recorded against the table and column, for the explicitly
      // named collation here and for one inherited from a domain below.
      if (const std::int32_t r = record_collation_use(usr, area[wa::object_id], rq.name, collation); r != 0) return r;
      area[wa::level2_approved] = 0;
    }
  } else if (type.collation != 0 && !builtin_collation(type.collation)) {
    // The domain's collation applies only when the column names none itself; an explicit one takes
    // precedence.
    collation = type.collation;
    if (const std::int32_t r = record_collation_use(usr, area[wa::object_id], rq.name, collation); r != 0) return r;
  }
  if (const std::int32_t r = insert_column(usr, area, rq, type, nullable, collation); r != 0) return r;
  if (key) {
    if (const std::int32_t r = add_key_column(usr, area, rq.name, code, length, collation); r != 0) return r;
  }
  if (const std::int32_t r = grant_column(usr, ident_name(area), area[wa::object_id], rq.name); r != 0) return r;
  ++area[wa::column_count];
  area[wa::record_length] += length + prefix;
  // The offset advances by the stored length alone, while the record length above also takes in
  // the prefix.
  area[wa::column_offset] += length;
  area[wa::length_prefixes] += prefix;
  // Short columns are estimated at full size, longer ones at half, rounded down: 100 bytes with a
  // prefix of 2 count as 51 once they reach the bound. finish_table compares this sum with the
  // record length to decide on compression.
  area[wa::average_record_length] += length < estimate_full_below ? length + prefix : (length + prefix) / 2;
  return 0;
}

// --- CREATE TABLE end ----------------------------------------------------------------------


// Appends the table's primary key, which every index key ends with: the internal key as one
// run of bytes, else the key list's columns. Answers their length prefixes.
std::int32_t append_primary_key(const std::int32_t* area, KeyDescription& key) {
  // The list exists only for a declared key. Where there is none, the key goes in as a single run
  // of key_length bytes, without types or prefixes.
  const std::int32_t* list = pool_record(area[wa::key_column_list]);
  if (area[wa::internal_key] != 0 || list == nullptr) {
    key.add_bytes(area[wa::key_length]);
    return 0;
  }
  std::int32_t prefixes = 0;
  for (std::int32_t k = 0; k < list[key_list::entries]; ++k) {
    const std::int32_t* entry = list + key_list::first_entry + k * key_list::entry_words;
    key.add(entry[key_list::type], entry[key_list::length], entry[key_list::collation]);
    // The list keeps storage lengths, so the declared length is worked out again first, as the
    // prefix depends on that one.
    prefixes += length_prefix(entry[key_list::type], declared_length(entry[key_list::type], entry[key_list::length]));
  }
  return prefixes;
}

// Turns the collected totals into the table's remaining catalog rows and its storage object. The
// key description is built first, because the list it comes from is freed here.
std::int32_t finish_table(std::int32_t usr, std::int32_t* area) {
  // The single word 0 remains in place for a table with an internal key, which has no typed
  // columns to describe.
  std::vector<std::int32_t> key = {0};
  if (area[wa::key_column_list] != 0) {
    if (area[wa::internal_key] == 0) {
      KeyDescription description;
      append_primary_key(area, description);
      key = description.finish();
    }
    // The description has been copied into the vector by now, so the pool record can go before the
    // calls below, which may fail and return early.
    free_key_list(area);
  }
  const std::int32_t table = area[wa::object_id];
  {
    Status s(usr);
    dduvc1_c(s.data(), table, area[wa::record_length], 0);
    if (s.result() == duplicate) return end_table::name_taken;
    if (s.result() != 0) return s.result();
  }
  {
    namespace t = pr::records::new_table;
    // The row takes the totals as they stand, so a column added after this point would not be
    // counted in it.
    std::array<std::int32_t, t::words> record{};
    record[t::id] = table;
    record[t::kind] = 1;
    record[t::columns] = area[wa::column_count];
    record[t::record_length] = area[wa::record_length];
    record[t::databank] = area[wa::table_databank];
    record[t::level2_approved] = area[wa::level2_approved];
    Status s(usr);
    dditb1(s.data(), record.data());
    if (s.result() == duplicate) return end_table::name_taken;
    if (s.result() != 0) return unexpected(s.result());
  }
  // The table is stored under its key: the index word holds the id of the key constraint and the
  // key length is that key's.
  std::array<std::int32_t, so::words> object{};
  object[so::table] = table;
  object[so::index] = area[wa::key_constraint];
  object[so::databank] = area[wa::table_databank];
  object[so::key_length] = area[wa::key_length];
  object[so::record_length] = area[wa::record_length];
  // One decision sets the form, the object type and the method below. The three have to agree, so
  // they are derived from the same flag.
  const bool packed = compressed(area[wa::record_length], area[wa::average_record_length]);
  object[so::form] = packed ? so::compressed_form : so::plain_form;
  {
    Status s(usr);
    ddcrx2_c(s.data(), object.data(), packed ? sot::compressed_base_table : sot::base_table,
             packed ? sot::compressed_method : sot::plain_method, key.data());
    if (s.result() != 0) return s.result();
  }
  if (area[wa::lob_columns] == 0) return 0;
  const std::int32_t r = ensure_lob_directory(usr, area);
  // A positive result would look to the caller like a refusal of the statement, which this step
  // does not have, so it is turned into an error.
  return r > 0 ? code::invalid_parameter : r;
}


// --- Constraints ---------------------------------------------------------------------------

// The id of the constraint added last: after the table and its key, in the order added.
std::int32_t constraint_id(const std::int32_t* area) {
  // The done counters include the constraint being added, so they must be raised before this is
  // called. For table 100, the first constraint gets 100 + 1 + 1 = 102, whichever kind it is.
  return area[wa::object_id] + 1 + area[wa::foreign_keys_done] + area[wa::uniques_done] + area[wa::checks_done];
}

// Reads the schema that begin_table resolved; constraints have no schema of their own in these
// calls.
Name table_schema(const std::int32_t* area) { return name_in(area, wa::object_schema, wa::object_schema_length); }

// The constraint's OBJECTS row under its name, or the system's name for it.
std::int32_t name_constraint(std::int32_t usr, const std::int32_t* area, const Name& given, std::string_view prefix,
                             std::int32_t id) {
  // A generated name ends in the constraint's id, so two unnamed constraints do not collide.
  const Name name = given.empty() ? system_name(prefix, id) : given;
  return insert_object(usr, table_schema(area), name, catalog_object::constraint, id);
}



}  // namespace

std::int32_t insert_internal_key_column(std::int32_t usr, std::int32_t table, std::int32_t* length) {
  std::array<std::int32_t, tc::desc::words> type{};
  std::int32_t level2 = 0;
  {
    std::array<std::int32_t, 2> s{0, usr};
    ddtps2(s.data(), internal_key_type.data(), type.data(), &level2);
    if (s[0] != 0) return pr::code::inconsistent;
  }
  *length = type[tc::desc::storage];
  const Name column = Name::of(internal_key_column);
  namespace c = pr::new_column;
  std::array<std::int32_t, c::words> record{};
  // Ordinal 0 sets the column apart from the declared ones. Words not assigned here stay zero, so
  // the column is not nullable and its offset is the start of the record.
  record[c::ordinal] = 0;
  record[c::name_length] = column.length;
  record[c::type] = type[tc::desc::code];
  record[c::length] = type[tc::desc::size];
  record[c::scale] = type[tc::desc::decimals];
  record[c::internal_length] = *length;
  Status s(usr);
  ddico1_c(s.data(), table, record.data(), column.bytes.data(), nullptr, 0);
  return unexpected(s.result());
}

// Writes the constraint, its one key column and its OBJECTS row, for a column that
// insert_internal_key_column has already created. The ids are parameters and nothing is read from
// the work area.
std::int32_t insert_internal_key_rows(std::int32_t usr, const Name& schema, std::int32_t table, std::int32_t key,
                                      std::int32_t databank, std::int32_t length) {
  {
    namespace c = pr::new_constraint;
    std::array<std::int32_t, c::words> record{};
    record[c::table] = table;
    record[c::constraint] = key;
    record[c::databank] = databank;
    record[c::kind] = internal_key_kind;
    record[c::key_columns] = record[c::record_columns] = 1;
    record[c::key_length] = record[c::record_length] = length;
    Status s(usr);
    dditc1(s.data(), record.data());
    if (s.result() != 0) return unexpected(s.result());
  }
  if (const std::int32_t r = insert_key_column(usr, table, internal_key_kind, key, 1, 0, Name::of(internal_key_column));
      r != 0)
    return unexpected(r);
  const std::int32_t r = insert_object(usr, schema, system_name("SQL_INTERNAL_KEY_", key), catalog_object::constraint, key);
  // A name collision is handed back as it is, so that the caller can turn it into a refusal of its
  // own statement; add_internal_key makes key_name_taken of it.
  return r == duplicate ? r : unexpected(r);
}


namespace foreign_key_steps {

// The index's TABLE_CONSTRAINTS row, once its key is complete; `record` keeps the row.
std::int32_t index_row(std::int32_t usr, const std::int32_t* area, std::int32_t kind, std::int32_t id, IndexKey& key,
                       std::int32_t too_long, std::span<std::int32_t, pr::new_constraint::words> record) {
  // Appends the table's key behind the index columns, which makes index records distinct even
  // where the indexed values are equal. Since this extends the description, the function may run
  // once for a key, after its last column.
  key.prefixes += append_primary_key(area, key.description);
  namespace c = pr::new_constraint;
  record[c::table] = area[wa::object_id];
  record[c::constraint] = id;
  record[c::databank] = area[wa::table_databank];
  record[c::kind] = kind;
  // The count of key columns leaves out the table's key, while the key length includes it. Two
  // 5-byte columns over a 5-byte, one-column key give 2 key columns, a key length of 15 and 3
  // record columns.
  record[c::key_columns] = key.columns;
  record[c::key_length] = key.length + area[wa::key_length];
  record[c::record_columns] = key.columns + area[wa::key_columns_added];
  // The record is the key plus the length prefixes of both parts. The limit is tested on this sum
  // and before the row is written.
  record[c::record_length] = record[c::key_length] + key.prefixes;
  if (record[c::record_length] > max_record_length()) return too_long;
  Status s(usr);
  dditc1(s.data(), record.data());
  return unexpected(s.result());
}

}  // namespace foreign_key_steps

namespace {

using foreign_key_steps::index_row;

// The index in storage.
std::int32_t index_storage(std::int32_t usr, const std::int32_t* area, IndexKey& key,
                           std::span<const std::int32_t, pr::new_constraint::words> record) {
  namespace c = pr::new_constraint;
  // Takes ids and lengths from the row index_row has filled, so catalog and storage describe the
  // same index. It must run second: before that the description lacks the table's key.
  const IndexShape shape{area[wa::object_id], record[c::constraint], area[wa::table_databank], record[c::key_length],
                         record[c::record_length]};
  std::vector<std::int32_t> description = key.description.finish();
  // Compression is decided from the estimate of the index columns plus that of the table's key,
  // set against the full record length.
  return create_empty_index(usr, shape, compressed(shape.record_length, key.estimate + area[wa::average_key_length]),
                            description);
}

}  // namespace

// Completes a key whose columns have been gathered: first the catalog row, then the storage. The
// caller supplies its own code for a record that is too long, since the number differs between
// statements.
std::int32_t create_key_index(std::int32_t usr, const std::int32_t* area, std::int32_t kind, std::int32_t id,
                              IndexKey& key, std::int32_t too_long) {
  std::array<std::int32_t, pr::new_constraint::words> record{};
  if (const std::int32_t r = index_row(usr, area, kind, id, key, too_long, record); r != 0) return r;
  return index_storage(usr, area, key, record);
}

namespace {

std::int32_t add_unique(std::int32_t usr, std::int32_t* area, const Name& given, const ColumnNames& columns) {
  namespace u = add_unique_constraint;
  // Raised before the id is computed, because constraint_id counts this constraint, and tested
  // against the announcement so that the id stays within the reserved run.
  if (++area[wa::uniques_done] > area[wa::uniques_announced]) return u::more_than_announced;
  const std::int32_t id = constraint_id(area);
  if (const std::int32_t r = name_constraint(usr, area, given, "SQL_UNIQUE_", id); r != 0)
    return r > 0 ? u::name_taken : r;
  if (columns.count > max_key_columns) return u::too_many_columns;
  const std::int32_t table = area[wa::object_id];
  IndexKey key;
  // Each column must already exist in the catalog. The loop writes its key column row and adds it
  // to the key description in the same order, so position k + 1 in the catalog is also its place
  // in the stored key.
  for (std::int32_t k = 0; k < columns.count; ++k) {
    namespace cf = pr::column_facts;
    const Name name = columns.at(k);
    std::array<std::int32_t, cf::words> facts{};
    if (const std::int32_t r = read_column(usr, table, name, facts); r != 0)
      return r == no_row ? u::no_column : unexpected(r);
    const std::int32_t type = facts[cf::type];
    // Large objects cannot be part of a key; the statement is refused and the rows written for
    // earlier columns are left to the rollback.
    if (is_large_object(type)) return u::large_object;
    const std::int32_t length = facts[cf::internal_length];
    key.prefixes += length_prefix(type, declared_length(type, length));
    if (const std::int32_t r = insert_key_column(usr, table, unique_kind, id, k + 1, facts[cf::collation], name);
        r != 0)
      return unexpected(r);
    key.description.add(type, length, facts[cf::collation]);
    key.length += length;
    // The estimate is kept apart from the true length because it only feeds the compression
    // decision, not the limits.
    key.estimate += estimated(length);
    ++key.columns;
  }
  return create_key_index(usr, area, unique_kind, id, key, u::record_too_long);
}

std::int32_t add_check(std::int32_t usr, std::int32_t* area, const Name& given, std::span<const std::uint8_t> text,
                       std::int32_t characters, std::int32_t deferrable, std::int32_t deferred, std::int32_t* out) {
  // An unannounced check has no reserved id. It is reported as an invalid parameter, as this call
  // has no refusal of its own for the case.
  if (++area[wa::checks_done] > area[wa::checks_announced]) return code::invalid_parameter;
  const std::int32_t id = constraint_id(area);
  *out = id;
  if (const std::int32_t r = name_constraint(usr, area, given, "SQL_TABLE_CHECK_", id); r != 0)
    return r > 0 ? add_check_constraint::name_taken : r;
  return check_constraint_rows(usr, area[wa::object_id], id, text, characters, deferrable, deferred);
}


// --- FOREIGN KEY ---------------------------------------------------------------------------

}  // namespace

namespace foreign_key_steps {

// The referenced table: its id, key, databank and lengths (base_table layout).
std::int32_t referenced_table(std::int32_t usr, const std::int32_t* area, const ForeignKeyRequest& rq, bool self,
                              std::array<std::int32_t, pr::records::base_table::words>& table) {
  namespace bt = pr::records::base_table;
  namespace fk = add_foreign_key;
  // A table that refers to itself is still being created, so its facts come from the work area.
  // The null-databank test is skipped, as begin_table has already refused foreign keys there. Only
  // these words are filled; open_referenced, which takes the whole record, is not called for such
  // a table.
  if (self) {
    table[bt::id] = area[wa::object_id];
    table[bt::key_constraint] = area[wa::key_constraint];
    table[bt::databank] = area[wa::table_databank];
    table[bt::key_columns] = area[wa::key_columns_added];
    return 0;
  }
  const Name schema = rq.referenced_schema.empty() ? default_schema(area) : rq.referenced_schema;
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, rq.referenced_table.bytes.data(),
             rq.referenced_table.length, table.data());
    if (s.result() == no_row) return fk::no_table;
    if (s.result() != 0) return unexpected(s.result());
  }
  namespace d = pr::records::databank_description;
  std::array<std::int32_t, d::words> description{};
  // A missing databank row is reported like a missing table, since the table cannot be referred to
  // without it.
  if (const std::int32_t r = read_databank(usr, table[bt::databank], Name{}, description); r != 0)
    return r == no_row ? fk::no_table : unexpected(r);
  return description[d::kind] == databank_kind::null_type ? fk::null_databank : 0;
}

// The referenced key: the named columns' PRIMARY KEY or UNIQUE constraint, else the primary key.
std::int32_t referenced_key(std::int32_t usr, const ForeignKeyRequest& rq,
                            const std::array<std::int32_t, pr::records::base_table::words>& table,
                            std::int32_t* constraint) {
  namespace bt = pr::records::base_table;
  namespace fk = add_foreign_key;
  // Without a column list the primary key is meant. Its number of columns must match, which is the
  // only thing to compare before the types are checked one by one.
  if (rq.referenced.count == 0) {
    if (table[bt::key_columns] != rq.columns.count) return fk::column_count_differs;
    *constraint = table[bt::key_constraint];
    return 0;
  }
  if (rq.referenced.count != rq.columns.count) return fk::column_count_differs;
  // The lookup takes the names as fields of equal width padded with blanks, so they are copied out
  // of the caller's packed buffer, name k starting at k * name_bytes.
  std::vector<std::uint8_t> names(static_cast<std::size_t>(rq.referenced.count) * pr::key_names::name_bytes, ' ');
  for (std::int32_t k = 0; k < rq.referenced.count; ++k) {
    const Name n = rq.referenced.at(k);
    std::copy_n(n.bytes.begin(), n.length, names.begin() + static_cast<std::ptrdiff_t>(k) * pr::key_names::name_bytes);
  }
  Status s(usr);
  ddcuk1_c(s.data(), table[bt::id], rq.referenced.count, names.data(), rq.referenced.lengths, constraint);
  // The columns exist or not, but no PRIMARY KEY or UNIQUE constraint is made of them, so they
  // cannot be referred to.
  if (s.result() == no_row) return fk::no_key;
  return unexpected(s.result());
}

// The referenced column of key column k: by its name, or as the k-th column of the key.
std::int32_t referenced_column(std::int32_t usr, const ForeignKeyRequest& rq, std::int32_t table,
                               std::int32_t constraint, std::int32_t k, Name& name,
                               std::array<std::int32_t, pr::column_facts::words>& facts) {
  // With a column list the name is at hand. The key was already found by these names, so a column
  // that cannot be read now is an inconsistency rather than a refusal.
  if (rq.referenced.count > 0) {
    name = rq.referenced.at(k);
    return unexpected(read_column(usr, table, name, facts) == 0 ? 0 : pr::code::inconsistent);
  }
  namespace kc = pr::key_column;
  // Without a list it takes two steps: the key's column at position k + 1 gives an ordinal, and
  // the ordinal gives the column's name and facts. Key positions start at 1, k at 0.
  std::array<std::int32_t, kc::words> key{};
  std::int32_t direction = 0;
  {
    Status s(usr);
    ddgkc1_c(s.data(), table, constraint, k + 1, key.data(), &direction);
    if (s.result() != 0) return unexpected(s.result());
  }
  std::array<std::uint8_t, name_bytes> buffer{};
  facts = {};
  // The facts record is input as well as output: the ordinal to look for goes in through it.
  facts[pr::column_facts::ordinal] = key[kc::ordinal];
  Status s(usr);
  ddgco1_c(s.data(), pr::column_access::by_ordinal, table, facts.data(), buffer.data());
  if (s.result() != 0) return unexpected(s.result());
  // The length comes from the catalog and is held between 0 and the buffer's size, so the name
  // cannot reach past the buffer.
  name = *Name::of(buffer.data(), std::clamp(facts[pr::column_facts::name_length], 0, name_bytes));
  return 0;
}

// An error also answers false, so the caller must look at *error before it takes false for a
// missing privilege.
bool held_references(std::int32_t usr, const std::int32_t* area, std::int32_t table, const Name& column,
                     std::int32_t* error) {
  const std::int32_t held = column_privilege(usr, ident_name(area), table, column, references_privilege);
  *error = held < 0 ? held : 0;
  return held > 0;
}

// Opens the referenced table exclusively for the rest of the transaction.
std::int32_t open_referenced(std::int32_t usr, const std::array<std::int32_t, pr::records::base_table::words>& table,
                             std::int32_t* opened) {
  namespace bt = pr::records::base_table;
  // A positive result counts as success but yields no handle, so *opened is 0 then, as it is after
  // an error. A caller that does not need the handle passes null.
  std::int32_t tda = 0;
  std::int32_t r = open_for_transaction(usr, table, table[bt::key_constraint], &tda);
  if (opened != nullptr) *opened = r == 0 ? tda : 0;
  return r > 0 ? 0 : as_referential_lock(usr, r);
}

// Replaces the two general lock refusals by the ones a foreign key reports and passes other
// results through. The new code is also put in the user block, so that both places show the same
// reason.
std::int32_t as_referential_lock(std::int32_t usr, std::int32_t r) {
  if (r == storage::code::locked_by_user) r = locked_by_user_for_key;
  if (r == storage::code::locked_by_cursor) r = locked_by_cursor_for_key;
  if (r == locked_by_user_for_key || r == locked_by_cursor_for_key) pool_record(usr)[exec::usr_block::rvec_rcode] = r;
  return r;
}

// The REFER_CONSTRAINTS row and, for a delete rule that acts, its generated trigger.
std::int32_t reference_rows(std::int32_t usr, const Name& schema, const Name& table_name, std::int32_t table,
                            std::int32_t id, const Name& name, const ForeignKeyRequest& fk, const BaseTable& target,
                            std::int32_t key) {
  namespace bt = pr::records::base_table;
  {
    namespace rf = pr::reference;
    // MATCH and the update rule are fixed values here; the delete rule is the one thing taken from
    // the statement.
    std::array<std::int32_t, rf::words> reference{};
    reference[rf::table] = table;
    reference[rf::constraint] = id;
    reference[rf::referenced_table] = target[bt::id];
    reference[rf::referenced_constraint] = key;
    reference[rf::match] = match_none;
    reference[rf::update_rule] = no_action;
    reference[rf::delete_rule] = fk.delete_rule;
    Status s(usr);
    ddirf1(s.data(), reference.data());
    if (s.result() != 0) return unexpected(s.result());
  }
  namespace rule = referential::delete_rule;
  // A rule outside this range needs no trigger, so the row above is all there is to write.
  if (fk.delete_rule < rule::cascade || fk.delete_rule > rule::set_default) return 0;
  // The status record's first word carries the delete rule in and the result out, so the rule is
  // not found among the arguments.
  std::array<std::int32_t, 2> s{fk.delete_rule, usr};
  ddond2_c(s.data(), schema.bytes.data(), schema.length, table_name.bytes.data(), table_name.length, fk.columns.count,
           fk.columns.names, fk.columns.lengths, fk.referenced_schema.bytes.data(), fk.referenced_schema.length,
           fk.referenced_table.bytes.data(), fk.referenced_table.length, target[bt::id], fk.referenced.count,
           fk.referenced.names, fk.referenced.lengths, name.bytes.data(), name.length, id);
  return unexpected(s[0]);
}

}  // namespace foreign_key_steps

namespace {

using foreign_key_steps::ForeignKeyRequest;
using foreign_key_steps::held_references;
using foreign_key_steps::open_referenced;
using foreign_key_steps::referenced_column;
using foreign_key_steps::referenced_key;
using foreign_key_steps::referenced_table;

// Works in stages: name the constraint, find the referenced table and key, check the columns pair
// by pair, write the rows, lock the referenced table and create the index. Column problems are
// collected over the whole loop, so the caller gets a flag for each column it passed and the first
// problem as the result.
std::int32_t foreign_key_rows(std::int32_t usr, std::int32_t* area, const ForeignKeyRequest& rq) {
  namespace fk = add_foreign_key;
  namespace bt = pr::records::base_table;
  namespace cf = pr::column_facts;
  if (++area[wa::foreign_keys_done] > area[wa::foreign_keys_announced]) return code::invalid_parameter;
  const std::int32_t id = constraint_id(area);
  const Name constraint_name = rq.name.empty() ? system_name("SQL_FOREIGN_KEY_", id) : rq.name;
  if (const std::int32_t r = insert_object(usr, table_schema(area), constraint_name, catalog_object::constraint, id); r != 0)
    return r > 0 ? fk::name_taken : r;
  const Name schema = table_schema(area);
  const Name name = name_in(area, wa::object_name, wa::object_name_length);
  // A reference without a schema is taken as one to the table's own schema for this test. If the
  // names match, the table refers to itself and needs neither a privilege check nor a lock.
  const bool self = (rq.referenced_schema.empty() || rq.referenced_schema.same_as(schema)) &&
                    rq.referenced_table.same_as(name);
  std::array<std::int32_t, bt::words> target{};
  if (const std::int32_t r = referenced_table(usr, area, rq, self, target); r != 0) return r;
  std::int32_t target_key = 0;
  if (const std::int32_t r = referenced_key(usr, rq, target, &target_key); r != 0) return r;
  const std::int32_t table = area[wa::object_id];
  IndexKey key;
  std::int32_t noted = 0;
  for (std::int32_t k = 0; k < rq.columns.count; ++k) {
    const Name column = rq.columns.at(k);
    std::array<std::int32_t, cf::words> facts{};
    if (read_column(usr, table, column, facts) != 0) return code::invalid_parameter;
    if (is_large_object(facts[cf::type])) return fk::large_object;
    Name target_column;
    std::array<std::int32_t, cf::words> target_facts{};
    if (const std::int32_t r = referenced_column(usr, rq, target[bt::id], target_key, k, target_column, target_facts);
        r != 0)
      return r;
    // Cleared first, so the caller sees no leftover from an earlier call for a column that passes.
    rq.flags[k] = 0;
    // Code and both size words must be equal; a CHARACTER(4) column does not match a CHARACTER(5)
    // one. Collation and nullability are not compared.
    if (facts[cf::type] != target_facts[cf::type] || facts[cf::type_size] != target_facts[cf::type_size] ||
        facts[cf::type_size2] != target_facts[cf::type_size2]) {
      rq.flags[k] = fk::flag_type_differs;
      if (noted == 0) noted = fk::type_differs;
    }
    if (!self) {
      std::int32_t error = 0;
      const bool held = held_references(usr, area, target[bt::id], target_column, &error);
      if (error != 0) return error;
      if (!held) {
        // A missing privilege overwrites a type flag on the same column, while the result keeps
        // whichever problem was noted first.
        rq.flags[k] = fk::flag_no_privilege;
        if (noted == 0) noted = fk::no_privilege;
      }
    }
    // The referenced column's collation is used, not the column's own, so the index on this side
    // sorts its values as the referenced key does.
    const std::int32_t collation = target_facts[cf::collation];
    // Once a problem is noted the statement will be refused, so no more rows are written and the
    // loop goes on just to set the remaining flags.
    if (noted == 0) {
      if (const std::int32_t r = insert_key_column(usr, table, foreign_key_kind, id, k + 1, collation, column); r != 0)
        return unexpected(r);
    }
    const std::int32_t length = facts[cf::internal_length];
    key.prefixes += length_prefix(facts[cf::type], declared_length(facts[cf::type], length));
    key.description.add(facts[cf::type], length, collation);
    key.length += length;
    key.estimate += estimated(length);
    ++key.columns;
  }
  if (noted != 0) return noted;
  std::array<std::int32_t, pr::new_constraint::words> record{};
  if (const std::int32_t r = index_row(usr, area, foreign_key_kind, id, key, fk::record_too_long, record); r != 0)
    return r;
  if (const std::int32_t r =
          foreign_key_steps::reference_rows(usr, schema, name, table, id, constraint_name, rq, target, target_key);
      r != 0)
    return r;
  const bool same_schema = rq.referenced_schema.empty() || rq.referenced_schema.same_as(schema);
  // No lock is taken on the table itself, nor on a table of the same schema while that schema is
  // being defined. In the other cases it is taken before the index is created.
  if (!self && !(in_schema_definition(area) && same_schema)) {
    if (const std::int32_t r = open_referenced(usr, target); r != 0) return r;
  }
  return index_storage(usr, area, key, record);
}


// --- Level-2 ADD COLUMN --------------------------------------------------------------------

// A name of a Level-2 field: 18 bytes, its trailing blanks dropped.
Name level2_name(const std::uint8_t* field) {
  // Counts down from the full field: "CITY" followed by 14 blanks gives 4. A field of blanks gives
  // 0, which the exported call refuses.
  std::int32_t n = level2_name_bytes;
  while (n > 0 && field[n - 1] == ' ') --n;
  return *Name::of(field, n);
}

// The request in the form the Level-2 call gives it: single letters for type and key, and names
// already trimmed.
struct Level2Column {
  Name table;
  Name name;
  std::uint8_t type_letter;
  std::int32_t length;
  std::int32_t scale;
  std::uint8_t key_letter;
};

// The existing columns, read by offset: 0, their estimate into *estimate, or result 1.
std::int32_t level2_columns(std::int32_t usr, const std::array<std::int32_t, pr::records::base_table::words>& table,
                            std::int32_t* estimate) {
  namespace bt = pr::records::base_table;
  namespace cf = pr::column_facts;
  // Walks the columns by storage position: each length leads to the offset of the next, so lengths
  // of 5, 5 and 9 are looked up at 0, 5 and 10. A gap, a varying-length column or an empty length
  // ends the walk, and the table is treated as one this call cannot extend.
  std::int32_t offset = 0;
  for (std::int32_t k = 0; k < table[bt::columns]; ++k) {
    std::array<std::int32_t, cf::words> facts{};
    std::array<std::uint8_t, name_bytes> name{};
    facts[cf::internal_offset] = offset;
    Status s(usr);
    ddgco1_c(s.data(), pr::column_access::by_offset, table[bt::id], facts.data(), name.data());
    if (s.result() != 0 || facts[cf::type] == tc::character_varying || facts[cf::internal_length] <= 0)
      return level2_add::no_table;
    offset += facts[cf::internal_length];
    *estimate += estimated(facts[cf::internal_length]);
  }
  return 0;
}

// Checks everything the catalog can answer first, then opens the table and confirms that it is
// empty, lets the storage grow and updates the catalog last. Offsets and lengths used for the rows
// are those the storage was given.
std::int32_t add_level2_column(std::int32_t usr, const std::int32_t* area, const Level2Column& rq) {
  namespace l2 = level2_add;
  namespace bt = pr::records::base_table;
  constexpr std::string_view type_letters = "CDIF";
  const auto letter = type_letters.find(static_cast<char>(rq.type_letter));
  if (letter == std::string_view::npos) return l2::bad_type;
  // The letter's position is added to the code of the first type, so the codes must follow one
  // another in the order of type_letters: C adds 0 and F adds 3.
  const std::array<std::int32_t, tc::type_spec::words> spec{static_cast<std::int32_t>(letter) + tc::character,
                                                            rq.length, rq.scale};
  std::array<std::int32_t, tc::desc::words> type{};
  {
    std::int32_t level2 = 0;
    std::array<std::int32_t, 2> s{0, usr};
    ddtps2(s.data(), spec.data(), type.data(), &level2);
    if (s[0] != 0) return l2::bad_type;
  }
  // Other values, lower-case letters included, are refused rather than taken as N.
  if (rq.key_letter != 'N' && rq.key_letter != 'Y') return l2::bad_key_letter;
  const bool key = rq.key_letter == 'Y';
  const Name ident = ident_name(area);
  std::array<std::int32_t, bt::words> table{};
  {
    Status s(usr);
    // The table is looked for in the schema named like the ident, as the call has no schema
    // argument.
    ddgtx1_c(s.data(), ident.bytes.data(), ident.length, rq.table.bytes.data(), rq.table.length, table.data());
    if (s.result() == no_row) return l2::no_table;
    if (s.result() != 0) return unexpected(s.result());
  }
  std::int32_t estimate = 0;
  if (const std::int32_t r = level2_columns(usr, table, &estimate); r != 0) return r;
  // Key columns lie at the front of the record, so a new one can be appended only while the table
  // consists of key columns alone.
  if (key && table[bt::key_columns] != table[bt::columns]) return l2::key_after_columns;
  if (table[bt::columns] + 1 > max_table_columns) return l2::too_many_columns;
  const std::int32_t length = type[tc::desc::storage];
  const std::int32_t old_length = table[bt::record_length];
  // The new column goes behind the present record: from 10 bytes, a 5-byte column gives 15 and
  // starts at offset 10.
  const std::int32_t new_length = old_length + length;
  if (new_length > max_record_length()) return l2::record_too_long;
  estimate += estimated(length);
  // The table, open for the rest of the transaction, must be empty.
  std::array<std::int32_t, so::words> object{};
  // Describes the table as it is stored now, so the old record length is used here; the new one
  // appears only in the parameters of the change.
  object[so::table] = table[bt::id];
  object[so::index] = table[bt::key_constraint];
  object[so::databank] = table[bt::databank];
  object[so::key_length] = table[bt::key_length];
  object[so::record_length] = old_length;
  std::array<std::int32_t, exec::ocr::words> control{};
  std::int32_t tda = 0;
  std::int32_t dcb = 0;
  {
    Status s(usr);
    ddotx2(s.data(), &tda, &dcb, control.data(), object.data());
    if (s.result() < 0) return s.result();
    // Held already: the table changed in this transaction, and grows in storage only at its
    // commit, so another column cannot be laid out behind the stored record yet.
    if (tda == 0) return pr::code::inconsistent;
  }
  {
    Status s(usr);
    ddctr2_c(s.data(), tda, old_length);
    // A stored row would turn the request into a refusal; other results are errors and go back
    // unchanged.
    if (s.result() == storage::code::has_rows) return l2::not_empty;
    if (s.result() != 0) return s.result();
  }
  // The stored table grows by the column, NULL in every row.
  {
    // Four words of parameters, then room for the column's initial bytes rounded up to whole
    // words: a 5-byte column needs 2 more, 6 in all.
    std::vector<std::int32_t> parameters(static_cast<std::size_t>(added_bytes + (length + 3) / 4), 0);
    parameters[0] = old_length;
    // The key grows by the column's length if it joins the key and by nothing otherwise.
    parameters[1] = key ? length : 0;
    parameters[2] = length;
    // The form is decided afresh, since the added column can tip the balance between record length
    // and estimate.
    parameters[3] = compressed(new_length, estimate) ? so::compressed_form : so::plain_form;
    std::memset(parameters.data() + added_bytes, 0xFF, static_cast<std::size_t>(length));
    // The operation is chosen through the status word of the opened table's record, so it must be
    // set before the call.
    pool_record(tda)[exec::tda::status] = exec::storage_op::op::add_column;
    Status s(usr);
    dsloc2(s.data(), pool_record(tda), parameters.data());
    if (s.result() < 0) return s.result();
  }
  {
    namespace c = pr::new_column;
    std::array<std::int32_t, c::words> record{};
    // The column takes the next ordinal, and its offset is the old record length, the place where
    // the storage change has put it.
    record[c::ordinal] = table[bt::columns] + 1;
    record[c::name_length] = rq.name.length;
    record[c::type] = type[tc::desc::code];
    record[c::length] = type[tc::desc::size];
    record[c::scale] = type[tc::desc::decimals];
    record[c::nullable] = key ? 0 : 1;
    record[c::updatable] = 1;
    record[c::internal_length] = length;
    record[c::internal_offset] = old_length;
    Status s(usr);
    ddico1_c(s.data(), table[bt::id], record.data(), rq.name.bytes.data(), nullptr, 0);
    if (s.result() == duplicate) return l2::name_taken;
    if (s.result() != 0) return unexpected(s.result());
  }
  if (const std::int32_t r = grant_column(usr, ident, table[bt::id], rq.name); r != 0) return r;
  const std::int32_t columns = table[bt::columns] + 1;
  std::int32_t key_columns = table[bt::key_columns];
  std::int32_t key_length = table[bt::key_length];
  if (key) {
    ++key_columns;
    key_length += length;
    // The count of columns serves as the key position. That holds because a key column is accepted
    // only when every column so far is in the key: after two of two, the new one is third in both.
    if (const std::int32_t r = insert_key_column(usr, table[bt::id], primary_key_kind, table[bt::key_constraint],
                                                 columns, 0, rq.name);
        r != 0)
      return unexpected(r);
  }
  Status s(usr);
  // Writes the new totals back to the table's row. It comes last so that the figures cover the
  // rows written above.
  ddutx1(s.data(), &table[bt::id], &key_columns, &key_length, &columns, &new_length);
  return unexpected(s.result());
}

}  // namespace

// Writes the rows of a check whose id and name the caller has already settled. Only its arguments
// are used, none of the work area.
std::int32_t check_constraint_rows(std::int32_t usr, std::int32_t table, std::int32_t id,
                                   std::span<const std::uint8_t> text, std::int32_t characters,
                                   std::int32_t deferrable, std::int32_t deferred) {
  namespace c = pr::new_check;
  std::array<std::int32_t, c::words> record{};
  record[c::table] = table;
  record[c::constraint] = id;
  record[c::deferrable] = deferrable;
  record[c::initially_deferred] = deferred;
  {
    Status s(usr);
    ddith1_c(s.data(), record.data(), text.data(), characters);
    if (s.result() != 0) return unexpected(s.result());
  }
  // A text above the limit of the check row is stored a second time, in full, as source text under
  // the constraint's id.
  if (characters > pr::check_clause::max_characters) {
    Status s(usr);
    ddiso1_c(s.data(), id, pr::source_type::check, text.data(), 0, characters, nullptr, 0);
    if (s.result() != 0) return unexpected(s.result());
  }
  return 0;
}

}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void v82_ddctb3(std::int32_t* status, std::int32_t* table_id, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* key_name,
                          const std::int32_t* key_name_length, const std::uint8_t* databank,
                          const std::int32_t* databank_length, const std::int32_t* counts) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const auto k = ex::Name::of(key_name, key_name_length);
  const auto d = ex::Name::of(databank, databank_length);
  // The body below dereferences the names and pointers without testing them, so everything it
  // touches has to be covered by this condition. The schema, key name and databank may be empty;
  // the table name may not.
  const bool valid = s && n && !n->empty() && k && d && counts != nullptr && table_id != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::BeginRequest rq{*s, *n, *k, *d, std::span<const std::int32_t, ex::table_counts::words>(counts,
                                                                                                    ex::table_counts::words)};
    return ex::begin_table(status[1], area, rq, table_id);
  });
}

TAVIK_API void ddctc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                      const std::int32_t* name_length, const std::int32_t* column, const std::uint8_t* default_text,
                      const std::int32_t* default_length, const std::uint8_t* domain_schema,
                      const std::int32_t* domain_schema_length, const std::uint8_t* domain_name,
                      const std::int32_t* domain_name_length, const std::uint8_t* collation_schema,
                      const std::int32_t* collation_schema_length, const std::uint8_t* collation_name,
                      const std::int32_t* collation_name_length) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const auto n = ex::Name::of(name, name_length);
  const auto ds = ex::Name::of(domain_schema, domain_schema_length);
  const auto dn = ex::Name::of(domain_name, domain_name_length);
  const auto cs = ex::Name::of(collation_schema, collation_schema_length);
  const auto cn = ex::Name::of(collation_name, collation_name_length);
  // A missing length means no default, so 0 is a valid value here and the text pointer may then be
  // null.
  const std::int32_t characters = default_length != nullptr ? *default_length : 0;
  const bool valid = n && !n->empty() && ds && dn && cs && cn && column != nullptr && table_id != nullptr &&
                     characters >= 0 && (characters == 0 || default_text != nullptr);
  ex::execute(status, valid, [&](std::int32_t* area) {
    // The call must be for the table the last begin has set up; the totals in the work area would
    // be wrong for another one.
    if (*table_id != area[wa::object_id]) return ex::code::invalid_parameter;
    const ex::ColumnRequest rq{
        *n,
        std::span<const std::int32_t, ex::column_description::words>(column, ex::column_description::words),
        std::span<const std::uint8_t>(default_text, static_cast<std::size_t>(characters) * ex::national_bytes),
        characters,
        *ds,
        *dn,
        *cs,
        *cn};
    return ex::add_table_column(status[1], area, rq);
  });
}

TAVIK_API void v82_ddcte3(std::int32_t* status, const std::int32_t* table_id) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  ex::execute(status, table_id != nullptr, [&](std::int32_t* area) {
    if (*table_id != area[wa::object_id]) return ex::code::invalid_parameter;
    return ex::finish_table(status[1], area);
  });
}

TAVIK_API void v82_ddctu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const auto n = ex::Name::of(name, name_length);
  // A missing count is passed on as -1, so that it is not confused with a list of no columns.
  const ex::ColumnNames columns{names, lengths, count != nullptr ? *count : -1};
  ex::execute(status, n && table_id != nullptr && columns.valid(), [&](std::int32_t* area) {
    // Unlike the other calls for a table under construction, this one has a refusal of its own for
    // a different table.
    if (*table_id != area[wa::object_id]) return ex::add_unique_constraint::other_table;
    return ex::add_unique(status[1], area, *n, columns);
  });
}

TAVIK_API void v82_ddcth3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                          const std::int32_t* deferrable, const std::int32_t* initially_deferred,
                          std::int32_t* constraint_id) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const auto n = ex::Name::of(name, name_length);
  // A missing length becomes -1 and fails the test below, whereas an empty text of length 0 is let
  // through.
  const std::int32_t characters = text_length != nullptr ? *text_length : -1;
  const bool valid = n && table_id != nullptr && characters >= 0 && (characters == 0 || text != nullptr) &&
                     deferrable != nullptr && initially_deferred != nullptr && constraint_id != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    if (*table_id != area[wa::object_id]) return ex::code::invalid_parameter;
    return ex::add_check(status[1], area, *n,
                         std::span<const std::uint8_t>(text, static_cast<std::size_t>(characters) * ex::national_bytes),
                         characters, *deferrable, *initially_deferred, constraint_id);
  });
}

TAVIK_API void v82_ddctf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                          const std::int32_t* lengths, const std::uint8_t* referenced_schema,
                          const std::int32_t* referenced_schema_length, const std::uint8_t* referenced_table,
                          const std::int32_t* referenced_table_length, const std::int32_t* referenced_count,
                          const std::uint8_t* referenced_names, const std::int32_t* referenced_lengths,
                          std::int32_t* flags, const std::int32_t* delete_rule) {
  namespace wa = tavik::dictionary::ddwork::work_area;
  const auto n = ex::Name::of(name, name_length);
  const auto rs = ex::Name::of(referenced_schema, referenced_schema_length);
  const auto rt = ex::Name::of(referenced_table, referenced_table_length);
  const ex::ColumnNames columns{names, lengths, count != nullptr ? *count : -1};
  const ex::ColumnNames referenced{referenced_names, referenced_lengths,
                                   referenced_count != nullptr ? *referenced_count : -1};
  // At least one referencing column is required, but the referenced list may be empty, which
  // stands for the primary key of the referenced table.
  const bool valid = n && rs && rt && !rt->empty() && table_id != nullptr && columns.valid() && columns.count > 0 &&
                     referenced.valid() && flags != nullptr && delete_rule != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    // Tested before the span over the flags is made and before any row is written, so a list that
    // is too long leaves the flags untouched.
    if (columns.count > ex::max_key_columns) return ex::add_foreign_key::too_many_columns;
    if (*table_id != area[wa::object_id]) return ex::code::invalid_parameter;
    const ex::ForeignKeyRequest rq{*n, columns, *rs, *rt, referenced,
                                   std::span<std::int32_t>(flags, static_cast<std::size_t>(columns.count)),
                                   *delete_rule};
    return ex::foreign_key_rows(status[1], area, rq);
  });
}

// The names come without lengths: each pointer must lead to a full 18-byte field padded with
// blanks. An empty result after trimming is refused in the body, since it can be known only once
// the fields are read.
TAVIK_API void ddat23_c(std::int32_t* status, const std::uint8_t* table, const std::uint8_t* column,
                        std::uint8_t type_letter, std::int32_t length, std::int32_t scale, std::uint8_t key_letter) {
  ex::execute(status, table != nullptr && column != nullptr, [&](std::int32_t* area) {
    const ex::Level2Column rq{ex::level2_name(table), ex::level2_name(column), type_letter, length, scale,
                              key_letter};
    if (rq.table.empty() || rq.name.empty()) return ex::code::invalid_parameter;
    return ex::add_level2_column(status[1], area, rq);
  });
}
