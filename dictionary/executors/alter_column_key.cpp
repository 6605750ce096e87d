// The PRIMARY KEY or UNIQUE constraint of a column that ALTER TABLE adds (alter_table.h).
//
// The table must be empty: the new column would give every stored row the same default, so
// a key over it could hold one row at most, and the index starts empty.
//
// A PRIMARY KEY takes the place of the table's internal key: the key column moves to the
// front of the record, the internal key's 12 bytes go, the (empty) table is converted into a
// new one of that layout and every index, whose records end with the table's key, is
// rebuilt.
//
// Choices:
// - Inside CREATE SCHEMA the table is not opened and holds no rows yet; it is not read. A
//   PRIMARY KEY there would have no table to convert: it is refused as a bad request.
#include <array>
#include <cstdint>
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
  if (tda == 0) return 0;
  Status s(usr);
  ddctr2_c(s.data(), tda, pool_record(tda)[exec::tda::record_length]);
  if (s.result() == storage::code::has_rows) return ck::has_rows;
  return s.result();
}

// A databank that takes unique indexes: 0, the refusal, or -19089 when there is none.
std::int32_t unique_databank(std::int32_t usr, const std::int32_t* area) {
  namespace d = pr::records::databank_description;
  std::array<std::int32_t, d::words> description{};
  if (const std::int32_t r = read_databank(usr, area[wa::table_databank], Name{}, description); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  const std::int32_t kind = description[d::kind];
  return kind == databank_kind::trans_type || kind == databank_kind::log_type ? 0 : ck::no_unique_databank;
}

std::int32_t add_unique_column_key(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                                   const Name& given) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_unique_column;
  if (area[wa::key_columns_added] + 1 > max_key_columns) return ck::too_many_columns;
  std::int32_t id = 0;
  if (const std::int32_t r = reserved_id(area, table, true, &id); r != 0) return r;
  const Name name = given.empty() ? system_name("SQL_UNIQUE_", id) : given;
  if (const std::int32_t r = insert_object(usr, name_in(area, wa::object_schema, wa::object_schema_length), name,
                                           catalog_object::constraint, id);
      r != 0)
    return r == duplicate ? ck::name_taken : unexpected(r);
  namespace cf = pr::column_facts;
  std::array<std::int32_t, cf::words> facts{};
  if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  const std::int32_t type = facts[cf::type];
  if (is_large_object(type)) return ck::large_object;
  if (const std::int32_t r = refuse_rows(usr, area); r != 0) return r;
  if (const std::int32_t r = unique_databank(usr, area); r != 0) return r;
  const std::int32_t length = facts[cf::internal_length];
  if (const std::int32_t r = insert_key_column(usr, table, unique_kind, id, 1, facts[cf::collation], column); r != 0)
    return unexpected(r);
  IndexKey key;
  key.description.add(type, length, facts[cf::collation]);
  key.columns = 1;
  key.length = length;
  key.prefixes = length_prefix(type, declared_length(type, length));
  key.estimate = estimated(length);
  return create_key_index(usr, area, unique_kind, id, key, ck::record_too_long);
}

// The key column list of the work area: the new primary key's one column, so that a later
// clause of the statement appends it to an index key.
std::int32_t replace_key_list(std::int32_t* area, std::int32_t type, std::int32_t length, std::int32_t collation) {
  free_key_list(area);
  const std::int32_t record = pool_allocate_bytes(key_list::bytes(1));
  if (record == 0) return code::pool_exhausted;
  area[wa::key_column_list] = area[wa::executor_area_1] = record;
  std::int32_t* list = pool_record(record);
  list[key_list::entries] = list[key_list::collated] = 0;
  add_key_list_entry(list, type, length, collation);
  return 0;
}

// The stored rows converted into a table whose key is the added column.
std::int32_t convert_to_column_key(std::int32_t usr, std::int32_t* area, std::int32_t* work,
                                   const std::vector<std::int32_t>& key) {
  namespace so = storage::object;
  std::vector<std::int32_t> d(exec::alter_descriptor::standard_capacity);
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

std::int32_t add_primary_key_column(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                                    const Name& given) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr || area[wa::alter_table_block] == 0) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_primary_key_column;
  if (area[wa::internal_key] == 0) return ck::has_key;
  std::int32_t id = 0;
  if (const std::int32_t r = reserved_id(area, table, true, &id); r != 0) return r;
  const Name name = given.empty() ? system_name("SQL_PRIMARY_KEY_", id) : given;
  if (const std::int32_t r = insert_object(usr, name_in(area, wa::object_schema, wa::object_schema_length), name,
                                           catalog_object::constraint, id);
      r != 0)
    return r == duplicate ? ck::name_taken : unexpected(r);
  namespace cf = pr::column_facts;
  std::array<std::int32_t, cf::words> facts{};
  if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  const std::int32_t type = facts[cf::type];
  const std::int32_t collation = facts[cf::collation];
  if (is_large_object(type)) return ck::large_object;
  if (const std::int32_t r = refuse_rows(usr, area); r != 0) return r;
  std::int32_t length = 0;
  {
    std::int32_t key_offset = 0;
    Status s(usr);
    ddapk1_c(s.data(), table, column.bytes.data(), column.length, &key_offset, &length);
    if (s.result() == no_row) return pr::code::invalid_parameter;
    if (s.result() != 0) return unexpected(s.result());
  }
  const std::int32_t record_length = area[wa::record_length] - internal_key_bytes;
  if (record_length > max_record_length()) return ck::record_too_long;
  area[wa::internal_key] = 0;
  area[wa::key_constraint] = id;
  area[wa::key_columns_added] = 1;
  area[wa::key_length] = length;
  area[wa::record_length] = record_length;
  --area[wa::column_count];
  area[wa::average_record_length] -= estimated(internal_key_bytes);
  area[wa::average_key_length] = estimated(length);
  if (const std::int32_t r = replace_key_list(area, type, length, collation); r != 0) return r;
  {
    Status s(usr);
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
    namespace c = pr::new_constraint;
    std::array<std::int32_t, c::words> record{};
    record[c::table] = table;
    record[c::constraint] = id;
    record[c::databank] = area[wa::table_databank];
    record[c::kind] = primary_key_kind;
    record[c::key_columns] = 1;
    record[c::key_length] = length;
    record[c::record_columns] = area[wa::column_count];
    record[c::record_length] = record_length;
    Status s(usr);
    dditc1(s.data(), record.data());
    if (s.result() != 0) return unexpected(s.result());
  }
  const std::int32_t r = rebuild_indexes(usr, area, table, 1, record_length);
  return r > 0 ? ck::record_too_long : r;
}

}  // namespace alter_key_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatacu3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* column,
                        const std::int32_t* column_length, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::int32_t* kind, std::int32_t*) {
  const auto c = ex::Name::of(column, column_length);
  const auto n = ex::Name::of(name, name_length);
  const bool valid = c && !c->empty() && n && table_id != nullptr && kind != nullptr &&
                     (*kind == ex::column_key::primary_key || *kind == ex::column_key::unique);
  ex::execute(status, valid, [&](std::int32_t* area) {
    if (*kind == ex::column_key::primary_key)
      return ex::alter_key_steps::add_primary_key_column(status[1], area, *table_id, *c, *n);
    return ex::alter_key_steps::add_unique_column_key(status[1], area, *table_id, *c, *n);
  });
}
