// The PRIMARY KEY or UNIQUE constraint of a column that ALTER TABLE adds (alter_table.h).
//
// The table must be empty: the new column would give every stored row the same default, so
// a key over it could hold one row at most, and the index starts empty.
//
// Choices:
// - Inside CREATE SCHEMA the table is not opened and holds no rows yet; it is not read.
// - A PRIMARY KEY of an added column, which converts the rows into a table without the
//   internal key, is not offered yet: it answers as an operation the dictionary lacks.
#include <array>
#include <cstdint>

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
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors {
namespace alter_key_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace ck = column_key;

// What the dictionary answers for an operation it does not offer.
constexpr std::int32_t operation_not_offered = -19075;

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
    if (*kind == ex::column_key::primary_key) return ex::alter_key_steps::operation_not_offered;
    return ex::alter_key_steps::add_unique_column_key(status[1], area, *table_id, *c, *n);
  });
}
