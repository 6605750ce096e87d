// The PRIMARY KEY and UNIQUE constraints that ALTER TABLE adds (alter_table.h): of a column
// the statement adds, and over existing columns.
//
// An added column's key needs an empty table: the new column would give every stored row the same default, so
// a key over it could hold one row at most, and the index starts empty.
//
// A PRIMARY KEY takes the place of the table's internal key: the key columns move to the
// front of the record, the internal key's 12 bytes go, the rows are converted into a new
// table of that layout and every index, whose records end with the table's key, is rebuilt.
// A UNIQUE constraint over existing columns builds its index from the stored rows, which
// must not hold equal keys.
//
// Choices:
// - Inside CREATE SCHEMA the table is not opened and holds no rows yet; it is not read. A
//   PRIMARY KEY there would have no table to convert: it is refused as a bad request.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/storage/storage_handoffs.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors {
namespace alter_key_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace ck = column_key;

// The internal key column's storage, which a primary key replaces.
constexpr std::int32_t internal_key_bytes = 12;
// TABLE_CONSTRAINTS and KEY_COLUMN_USAGE kind of a primary key.
constexpr std::int32_t primary_key_kind = 1;
// Records above this length make the converted table compressed.
constexpr std::int32_t compress_records_above = 75;

// 0 when the altered table holds no row, the refusal when it does, or the read's error.
std::int32_t refuse_rows(std::int32_t usr, const std::int32_t* area) {
  const std::int32_t tda = area[wa::alter_table_block];
  // A zero table block gives the same 0 as an empty table, so this result alone does not prove
  // that a table was read. A caller that needs an opened one must test alter_table_block itself,
  // as add_primary_key_column does.
  if (tda == 0) return 0;
  Status s(usr);
  // The record length comes from the opened table's own block, not from the work area, whose
  // record_length was already raised when the statement's earlier step added the column.
  ddctr2_c(s.data(), tda, pool_record(tda)[exec::tda::record_length]);
  if (s.result() == storage::code::has_rows) return ck::has_rows;
  return s.result();
}

// A databank that takes unique indexes: 0, the refusal, or -19089 when there is none.
std::int32_t unique_databank(std::int32_t usr, const std::int32_t* area) {
  namespace d = pr::records::databank_description;
  std::array<std::int32_t, d::words> description{};
  // The table's databank is looked up by the id in the work area, so a missing row means that the
  // work area names a databank that does not exist. It is reported as a bad parameter, not as a
  // refusal of the user's statement.
  if (const std::int32_t r = read_databank(usr, area[wa::table_databank], Name{}, description); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  const std::int32_t kind = description[d::kind];
  return kind == databank_kind::trans_type || kind == databank_kind::log_type ? 0 : ck::no_unique_databank;
}

// The start of an added column's key: the statement's next id, the constraint's OBJECTS row
// under its name (else `prefix` and the id), and the column's facts. 0 or the refusal.
std::int32_t start_column_key(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                              const Name& given, std::string_view prefix, std::int32_t* id,
                              std::array<std::int32_t, pr::column_facts::words>& facts) {
  // The id has to be drawn before the name is chosen, because a constraint without a given name is
  // called by the prefix and this id. The same id then ties together the OBJECTS row, the key
  // column row and the index.
  if (const std::int32_t r = reserved_id(area, table, true, id); r != 0) return r;
  const Name name = given.empty() ? system_name(prefix, *id) : given;
  // This insert is also the test for a name already in use: there is no lookup before it, and a
  // duplicate row becomes name_taken. add_table_key, in contrast, looks the name up first.
  if (const std::int32_t r = insert_object(usr, name_in(area, wa::object_schema, wa::object_schema_length), name,
                                           catalog_object::constraint, *id);
      r != 0)
    return r == duplicate ? ck::name_taken : unexpected(r);
  // The column was added earlier in the same statement, so its row must be there. A missing row is
  // therefore a caller's error, while key_column_facts reports it as no_column because there the
  // user names the columns.
  if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  return is_large_object(facts[pr::column_facts::type]) ? ck::large_object : 0;
}

// Builds the one-column unique key in three stages: start_column_key names the constraint and
// fetches the column's facts, the row and databank tests may refuse it, and then the key column
// row and the index are made from those facts. The index needs no pass over stored rows, since
// refuse_rows has let only an empty table through.
std::int32_t add_unique_column_key(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                                   const Name& given) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_unique_column;
  // key_columns_added counts the columns of the table's own key, which follow the constraint's
  // column in each index record. With a table key of 3 columns the sum tested here is 4.
  if (area[wa::key_columns_added] + 1 > max_key_columns) return ck::too_many_columns;
  namespace cf = pr::column_facts;
  std::int32_t id = 0;
  std::array<std::int32_t, cf::words> facts{};
  if (const std::int32_t r = start_column_key(usr, area, table, column, given, "SQL_UNIQUE_", &id, facts); r != 0)
    return r;
  const std::int32_t type = facts[cf::type];
  if (const std::int32_t r = refuse_rows(usr, area); r != 0) return r;
  if (const std::int32_t r = unique_databank(usr, area); r != 0) return r;
  const std::int32_t length = facts[cf::internal_length];
  if (const std::int32_t r = insert_key_column(usr, table, unique_kind, id, 1, facts[cf::collation], column); r != 0)
    return unexpected(r);
  IndexKey key;
  key.description.add(type, length, facts[cf::collation]);
  key.columns = 1;
  key.length = length;
  // length_prefix works on the declared size, not on the stored length that the catalog facts
  // give, so declared_length converts it first. The length field's bytes are kept apart from
  // key.length because they count towards the record but not towards the key.
  key.prefixes = length_prefix(type, declared_length(type, length));
  key.estimate = estimated(length);
  return create_key_index(usr, area, unique_kind, id, key, ck::record_too_long);
}

// The TABLE_CONSTRAINTS row of a new primary key: its key columns and length, and the
// columns and length of its record.
struct KeyFigures {
  std::int32_t key_columns;
  std::int32_t key_length;
  std::int32_t record_columns;
  std::int32_t record_length;
};
std::array<std::int32_t, pr::new_constraint::words> primary_key_row(const std::int32_t* area, std::int32_t table,
                                                                    std::int32_t id, const KeyFigures& figures) {
  namespace c = pr::new_constraint;
  // Words that are not set below stay 0. The column count and record length passed in must already
  // be those of the layout without the internal key.
  std::array<std::int32_t, c::words> record{};
  record[c::table] = table;
  record[c::constraint] = id;
  record[c::databank] = area[wa::table_databank];
  record[c::kind] = primary_key_kind;
  record[c::key_columns] = figures.key_columns;
  record[c::key_length] = figures.key_length;
  record[c::record_columns] = figures.record_columns;
  record[c::record_length] = figures.record_length;
  return record;
}

// The key column list of the work area: the new primary key's one column, so that a later
// clause of the statement appends it to an index key.
std::int32_t replace_key_list(std::int32_t* area, std::int32_t type, std::int32_t length, std::int32_t collation) {
  free_key_list(area);
  const std::int32_t record = pool_allocate_bytes(key_list::bytes(1));
  if (record == 0) return code::pool_exhausted;
  // Two work area words name the same record. They must change together, or one would go on naming
  // the list freed above.
  area[wa::key_column_list] = area[wa::executor_area_1] = record;
  std::int32_t* list = pool_record(record);
  // The record has just come from the pool, so both counts are set to 0 before the first entry is
  // added.
  list[key_list::entries] = list[key_list::collated] = 0;
  add_key_list_entry(list, type, length, collation);
  return 0;
}

// The stored rows converted into a table whose key is the added column.
std::int32_t convert_to_column_key(std::int32_t usr, std::int32_t* area, std::int32_t* work,
                                   const std::vector<std::int32_t>& key) {
  namespace so = storage::object;
  // The descriptor d carries the whole conversion: open_conversion fills it, the key steps add to
  // it and run_conversion carries it out, so the order of these calls is fixed. The key
  // description is handed over only when it has more than one word.
  std::vector<std::int32_t> d(exec::alter_descriptor::standard_capacity);
  // The caller has already taken the internal key's 12 bytes off record_length, so the new layout
  // decides the form. A record of 88 bytes before becomes 76 and is compressed, one of 87 becomes
  // 75 and stays plain.
  const std::int32_t form = area[wa::record_length] > compress_records_above ? so::compressed_form : so::plain_form;
  if (const std::int32_t r = open_conversion(usr, area, work, form, d); r != 0) return r;
  std::int32_t st = 0;
  dualraddpkcolumn1(&st, d.data());
  if (const std::int32_t r = built(st); r != 0) return r;
  if (key.size() > 1) {
    dualrsetpkcoll1(&st, d.data(), key.data());
    if (st != 0) return st;
  }
  return run_conversion(usr, area, d);
}

// The order of steps matters. The refusals come first, then the work area takes on the new layout,
// because the catalog updates and the conversion read their figures from it. Only after the
// conversion are the key column and constraint rows written, and the indexes are rebuilt last,
// against the new table key.
std::int32_t add_primary_key_column(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                                    const Name& given) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr || area[wa::alter_table_block] == 0) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_primary_key_column;
  // A set internal_key means that the table has no primary key yet. It is cleared below, so a
  // second PRIMARY KEY clause in the same statement is refused here.
  if (area[wa::internal_key] == 0) return ck::has_key;
  namespace cf = pr::column_facts;
  std::int32_t id = 0;
  std::array<std::int32_t, cf::words> facts{};
  if (const std::int32_t r = start_column_key(usr, area, table, column, given, "SQL_PRIMARY_KEY_", &id, facts);
      r != 0)
    return r;
  const std::int32_t type = facts[cf::type];
  const std::int32_t collation = facts[cf::collation];
  if (const std::int32_t r = refuse_rows(usr, area); r != 0) return r;
  std::int32_t length = 0;
  {
    std::int32_t key_offset = 0;
    Status s(usr);
    // The offset passed in is 0 because the column is the whole key and goes to the front of the
    // record. Its length comes back through the last argument and feeds all key figures below.
    ddapk1_c(s.data(), table, column.bytes.data(), column.length, &key_offset, &length);
    if (s.result() == no_row) return pr::code::invalid_parameter;
    if (s.result() != 0) return unexpected(s.result());
  }
  // The work area's record_length already includes the added column, so only the internal key has
  // to come off: 100 bytes become 88. The limit is tested before the layout figures in the work
  // area are touched.
  const std::int32_t record_length = area[wa::record_length] - internal_key_bytes;
  if (record_length > max_record_length()) return ck::record_too_long;
  area[wa::internal_key] = 0;
  area[wa::key_constraint] = id;
  area[wa::key_columns_added] = 1;
  area[wa::key_length] = length;
  area[wa::record_length] = record_length;
  // The internal key counts among the columns although the user never sees it. A table with 4 user
  // columns stands at 5 here and drops to 4.
  --area[wa::column_count];
  area[wa::average_record_length] -= estimated(internal_key_bytes);
  area[wa::average_key_length] = estimated(length);
  if (const std::int32_t r = replace_key_list(area, type, length, collation); r != 0) return r;
  {
    Status s(usr);
    // The call gets pointers into the work area, so the key and record figures must have their
    // final values by now. A missing row means that the caller named a table that does not exist.
    ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
           &area[wa::record_length]);
    if (s.result() != 0) return s.result() == no_row ? pr::code::invalid_parameter : unexpected(s.result());
  }
  {
    Status s(usr);
    dduvc1_c(s.data(), table, record_length, 0);
    if (s.result() != 0) return s.result() == no_row ? pr::code::invalid_parameter : unexpected(s.result());
  }
  KeyDescription description;
  description.add(type, length, collation);
  if (const std::int32_t r = convert_to_column_key(usr, area, work, description.finish()); r != 0) return r;
  if (const std::int32_t r = insert_key_column(usr, table, primary_key_kind, id, 1, collation, column); r != 0)
    return unexpected(r);
  {
    // column_count is read after it was lowered above, so the row describes the record without the
    // internal key.
    const auto record = primary_key_row(area, table, id, {1, length, area[wa::column_count], record_length});
    Status s(usr);
    dditc1(s.data(), record.data());
    if (s.result() != 0) return unexpected(s.result());
  }
  // Every index record ends with the table's key, so replacing that key changes all of them. A
  // positive result means that a record no longer fits with the new key; negative errors are
  // passed on unchanged.
  const std::int32_t r = rebuild_indexes(usr, area, table, 1, record_length);
  return r > 0 ? ck::record_too_long : r;
}

// --- Over existing columns ----------------------------------------------------------------

struct TableKeyRequest {
  Name name;
  // One of the column_key codes of the request, not the catalog's kind. table_key_rows takes both:
  // this one selects the prefix of a system name, while its own kind argument goes into the
  // KEY_COLUMN_USAGE rows.
  std::int32_t kind;
  ColumnNames columns;
};

// A column of the key: 0, or the refusal for a missing or large-object column.
std::int32_t key_column_facts(std::int32_t usr, std::int32_t table, const Name& column,
                              std::array<std::int32_t, pr::column_facts::words>& facts) {
  namespace tk = table_key;
  if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
    return r == no_row ? tk::no_column : unexpected(r);
  return is_large_object(facts[pr::column_facts::type]) ? tk::large_object : 0;
}

// The constraint's OBJECTS and TABLE_CONSTRAINTS rows, then a KEY_COLUMN_USAGE row per
// column: 0, name_taken or an error.
std::int32_t table_key_rows(std::int32_t usr, const std::int32_t* area, std::int32_t table, std::int32_t id,
                            std::int32_t kind, const TableKeyRequest& rq,
                            std::span<const std::int32_t, pr::new_constraint::words> record,
                            std::span<const std::int32_t> collations) {
  namespace tk = table_key;
  const Name name = !rq.name.empty()                 ? rq.name
                    : rq.kind == ck::primary_key ? system_name("SQL_PRIMARY_KEY_", id)
                                                     : system_name("SQL_UNIQUE_", id);
  if (const std::int32_t r = insert_object(usr, name_in(area, wa::object_schema, wa::object_schema_length), name,
                                           catalog_object::constraint, id);
      r != 0)
    return r == duplicate ? tk::name_taken : unexpected(r);
  {
    Status s(usr);
    dditc1(s.data(), record.data());
    if (s.result() == duplicate) return tk::name_taken;
    if (s.result() != 0) return unexpected(s.result());
  }
  // Positions in the key count from 1, so column 0 of the request is stored as position 1. The
  // collations must run parallel to the request's columns, one entry for each.
  for (std::int32_t k = 0; k < rq.columns.count; ++k) {
    if (insert_key_column(usr, table, kind, id, k + 1, collations[static_cast<std::size_t>(k)], rq.columns.at(k)) != 0)
      return pr::code::inconsistent;
  }
  return 0;
}

// Works in two halves around the conversion. Before it, the facts of all key columns are gathered
// and entered in the descriptor; after it, the catalog and the remaining work area figures are
// moved to the new layout, the constraint's rows are written and the indexes rebuilt.
std::int32_t add_table_primary_key(std::int32_t usr, std::int32_t* area, std::int32_t* work, std::int32_t table,
                                   std::int32_t id, const TableKeyRequest& rq) {
  namespace cf = pr::column_facts;
  namespace ad = exec::alter_descriptor;
  const auto n = static_cast<std::size_t>(rq.columns.count);
  // The facts are kept for all columns because they describe the old record: the conversion needs
  // the old offsets to find each key column, and the key column list is filled from them again
  // afterwards.
  std::vector<std::array<std::int32_t, cf::words>> facts(n);
  std::vector<std::int32_t> collations(n);
  KeyDescription description;
  std::int32_t key_length = 0;
  std::int32_t key_estimate = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (const std::int32_t r = key_column_facts(usr, table, rq.columns.at(static_cast<std::int32_t>(k)), facts[k]);
        r != 0)
      return r;
    const std::int32_t length = facts[k][cf::internal_length];
    key_length += length;
    key_estimate += estimated(length);
    collations[k] = facts[k][cf::collation];
    description.add(facts[k][cf::type], length, collations[k]);
  }
  const std::int32_t record_length = area[wa::record_length] - internal_key_bytes;
  const std::int32_t estimate = area[wa::average_record_length] - internal_key_bytes;
  // Only the key length and the record length change before the conversion, which is opened with
  // this work area. The other figures follow once it has succeeded, so until then they still
  // describe the table with its internal key.
  area[wa::key_length] = key_length;
  area[wa::record_length] = record_length;
  std::vector<std::int32_t> d(ad::standard_capacity);
  if (const std::int32_t r = open_conversion(usr, area, work, table_form(record_length, estimate), d); r != 0)
    return r;
  std::int32_t st = 0;
  dualraddpkcon1(&st, d.data());
  if (const std::int32_t r = built(st); r != 0) return r;
  for (const auto& column : facts) {
    const std::int32_t type = column[cf::type];
    const std::int32_t prefix = length_prefix(type, declared_length(type, column[cf::internal_length]));
    // The columns are entered in key order, each with its place in the old record. An offset of -1
    // and a length of 0 mark a column without a length field: a fixed column of 5 bytes at offset
    // 14 is passed as 14, 5, -1, 0.
    dualrsetpkcolumn1_c(&st, d.data(), column[cf::internal_offset], column[cf::internal_length],
                        is_varying(type) ? column[cf::vc_offset] : -1, is_varying(type) ? prefix : 0);
    if (const std::int32_t r = built(st); r != 0) return r;
  }
  const std::vector<std::int32_t> key = description.finish();
  if (key.size() > 1) {
    dualrsetpkcoll1(&st, d.data(), key.data());
    if (st != 0) return st;
  }
  if (const std::int32_t r = run_conversion(usr, area, d); r != 0) return r;
  std::int32_t key_offset = 0;
  for (std::int32_t k = 0; k < rq.columns.count; ++k) {
    const Name column = rq.columns.at(k);
    // The offset goes in through a copy, so the running sum advances only by the length that comes
    // back. Key columns of 9 and 21 bytes are placed at offsets 0 and 9, and the sum ends at 30.
    std::int32_t at = key_offset;
    std::int32_t length = 0;
    Status s(usr);
    ddapk1_c(s.data(), table, column.bytes.data(), column.length, &at, &length);
    if (s.result() == no_row) return table_key::no_column;
    if (s.result() != 0) return unexpected(s.result());
    key_offset += length;
  }
  area[wa::internal_key] = 0;
  area[wa::key_constraint] = id;
  area[wa::key_columns_added] = rq.columns.count;
  --area[wa::column_count];
  area[wa::average_record_length] = estimate;
  area[wa::average_key_length] = key_estimate;
  free_key_list(area);
  {
    // The same rebuild as in replace_key_list, but with room for all key columns, entered in key
    // order.
    const std::int32_t list = pool_allocate_bytes(key_list::bytes(rq.columns.count));
    if (list == 0) return code::pool_exhausted;
    area[wa::key_column_list] = area[wa::executor_area_1] = list;
    pool_record(list)[key_list::entries] = pool_record(list)[key_list::collated] = 0;
    for (const auto& column : facts)
      add_key_list_entry(pool_record(list), column[cf::type], column[cf::internal_length], column[cf::collation]);
  }
  {
    Status s(usr);
    ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
           &area[wa::record_length]);
    // By now the rows are converted and the key columns moved, so even a missing row counts as an
    // inconsistent catalog and not as a wrong parameter.
    if (s.result() != 0) return pr::code::inconsistent;
  }
  {
    Status s(usr);
    dduvc1_c(s.data(), table, record_length, 0);
    if (s.result() != 0) return pr::code::inconsistent;
  }
  const auto record =
      primary_key_row(area, table, id, {rq.columns.count, key_length, rq.columns.count, key_length});
  if (const std::int32_t r = table_key_rows(usr, area, table, id, primary_key_kind, rq, record, collations); r != 0)
    return r;
  return rebuild_indexes(usr, area, table, rq.columns.count, record_length);
}

std::int32_t add_table_unique(std::int32_t usr, std::int32_t* area, std::int32_t table, std::int32_t id,
                              const TableKeyRequest& rq) {
  namespace cf = pr::column_facts;
  namespace tk = table_key;
  // The two statements have separate refusal codes, so the one from the shared test is translated
  // to its table_key counterpart. Errors pass through as they are.
  if (const std::int32_t r = unique_databank(usr, area); r != 0) return r == ck::no_unique_databank ? tk::no_unique_databank : r;
  IndexKey key;
  std::vector<std::int32_t> collations;
  for (std::int32_t k = 0; k < rq.columns.count; ++k) {
    std::array<std::int32_t, cf::words> facts{};
    if (const std::int32_t r = key_column_facts(usr, table, rq.columns.at(k), facts); r != 0) return r;
    const std::int32_t type = facts[cf::type];
    const std::int32_t length = facts[cf::internal_length];
    key.length += length;
    key.prefixes += length_prefix(type, declared_length(type, length));
    key.estimate += estimated(length);
    ++key.columns;
    collations.push_back(facts[cf::collation]);
    // This early test covers the constraint's own columns only. The one below adds the table's
    // key, which also has to fit in the index record.
    if (key.length + key.prefixes > max_record_length()) return tk::record_too_long;
  }
  namespace c = pr::new_constraint;
  std::array<std::int32_t, c::words> record{};
  record[c::table] = table;
  record[c::constraint] = id;
  record[c::databank] = area[wa::table_databank];
  record[c::kind] = unique_kind;
  record[c::key_columns] = key.columns;
  // Length fields count in the record length but not in the key length. For columns of 20 and 30
  // bytes, one with a 3-byte length field, and a one-column table key of 12 bytes, the key length
  // is 62, the record length 65 and the record has 3 columns.
  record[c::key_length] = key.length + area[wa::key_length];
  record[c::record_columns] = key.columns + area[wa::key_columns_added];
  record[c::record_length] = record[c::key_length] + key.prefixes;
  if (record[c::record_length] > max_record_length()) return tk::record_too_long;
  // The rows are written before the index is built, because build_key_index is given the
  // constraint's id, kind and number of columns, but not the columns themselves.
  if (const std::int32_t r = table_key_rows(usr, area, table, id, unique_kind, rq, record, collations); r != 0)
    return r;
  // Inside CREATE SCHEMA the table holds no rows yet.
  const std::int32_t r =
      build_key_index(usr, area, id, unique_kind, rq.columns.count, area[wa::alter_table_block] != 0);
  // Equal keys in the stored rows are picked out before the general test, which reports any other
  // positive result as a record that is too long.
  if (r == index_build::unique_violation) return tk::duplicate_keys;
  return r > 0 ? tk::record_too_long : r;
}

std::int32_t add_table_key(std::int32_t usr, std::int32_t* area, std::int32_t table, const TableKeyRequest& rq) {
  namespace tk = table_key;
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_table_constraint;
  const bool primary = rq.kind == ck::primary_key;
  if (primary && area[wa::internal_key] == 0) return tk::has_key;
  if (!primary && rq.columns.count > max_key_columns) return tk::too_many_columns;
  if (primary && area[wa::alter_table_block] == 0) return pr::code::invalid_parameter;
  // A given name is tested up front because the primary key path inserts the OBJECTS row only
  // after the conversion; without this lookup a taken name would show up after all rows had been
  // converted. System names are built from the new id and are not looked up.
  if (!rq.name.empty()) {
    const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
    std::int32_t found = 0;
    Status s(usr);
    ddgob1_c(s.data(), &found, schema.bytes.data(), schema.length, rq.name.bytes.data(), rq.name.length,
             catalog_object::constraint);
    if (s.result() == 0) return tk::name_taken;
    if (s.result() != no_row) return unexpected(s.result());
  }
  std::int32_t id = 0;
  if (const std::int32_t r = reserved_id(area, table, false, &id); r != 0) return r;
  return primary ? add_table_primary_key(usr, area, work, table, id, rq) : add_table_unique(usr, area, table, id, rq);
}

}  // namespace alter_key_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatacu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* column,
                        const std::int32_t* column_length, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::int32_t* kind, std::int32_t*) {
  const auto c = ex::Name::of(column, column_length);
  const auto n = ex::Name::of(name, name_length);
  // The column must have a name, but the constraint's may be empty, which asks for a system name.
  // The lambda below dereferences these arguments, so it depends on running only when this test
  // holds.
  const bool valid = c && !c->empty() && n && table_id != nullptr && kind != nullptr &&
                     (*kind == ex::column_key::primary_key || *kind == ex::column_key::unique);
  ex::execute(status, valid, [&](std::int32_t* area) {
    if (*kind == ex::column_key::primary_key)
      return ex::alter_key_steps::add_primary_key_column(status[1], area, *table_id, *c, *n);
    return ex::alter_key_steps::add_unique_column_key(status[1], area, *table_id, *c, *n);
  });
}

TAVIK_API void ddatatu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* kind, const std::int32_t* count,
                        const std::uint8_t* names, const std::int32_t* lengths) {
  const auto n = ex::Name::of(name, name_length);
  // A missing count becomes -1, so the test for a positive count below refuses it along with an
  // empty column list.
  const ex::ColumnNames columns{names, lengths, count != nullptr ? *count : -1};
  const bool valid = n && table_id != nullptr && kind != nullptr &&
                     (*kind == ex::column_key::primary_key || *kind == ex::column_key::unique) && columns.valid() &&
                     columns.count > 0;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::alter_key_steps::TableKeyRequest rq{*n, *kind, columns};
    return ex::alter_key_steps::add_table_key(status[1], area, *table_id, rq);
  });
}
