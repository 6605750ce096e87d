// ADD CHECK of ALTER TABLE, a CHECK of a column ALTER TABLE adds, and the checks DROP DOMAIN
// hands over to tables.
#include "dictionary/executors/alter_table_text.h"

#include <span>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_frame.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;

}  // namespace

// Hands out the next id of the block reserved for the statement. The count is raised first and
// then added to reserved_before, so ids start one above it: with reserved_before 500 and
// reserved_count 3, the calls give 501, 502 and 503, and a fourth is refused.
std::int32_t reserved_id(std::int32_t* area, std::int32_t table, bool of_column, std::int32_t* id) {
  std::int32_t* work = pool_record(area[wa::alter_record]);
  if (work == nullptr || table != area[wa::object_id]) return primitives::code::invalid_parameter;
  // A column's check leaves the kind alone, because it belongs to the action that adds the column.
  if (!of_column) work[aw::action_kind] = aw::action::add_table_constraint;
  // The count goes up even when the call is refused, so further calls are refused as well, and *id
  // keeps its old value.
  if (++work[aw::reserved_used] > work[aw::reserved_count]) return primitives::code::invalid_parameter;
  *id = work[aw::reserved_before] + work[aw::reserved_used];
  return 0;
}

namespace {

// Where a check comes from.
enum class CheckOf { table, column, domain };

// Common path of both entry points. The id comes first because the generated name and both inserts
// need it; *out is set before the inserts, so it holds the id even when one of them is refused.
std::int32_t table_check(std::int32_t usr, std::int32_t* area, CheckOf of, std::int32_t table,
                             const Name& given, std::span<const std::uint8_t> text, std::int32_t characters,
                             const std::int32_t* deferral, std::int32_t* out) {
  std::int32_t id = 0;
  if (of != CheckOf::domain) {
    if (const std::int32_t r = reserved_id(area, table, of == CheckOf::column, &id); r != 0) return r;
  } else {
    // No reserved block exists on this path, so reserved_id would refuse it. The release comes
    // before the new id is taken and is not undone if that fails.
    dstipunload2_c(table);
    if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  }
  *out = id;
  const Name name = given.empty() ? system_name("SQL_TABLE_CHECK_", id) : given;
  // The schema is no parameter: for all three origins it must already be in the work area.
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::constraint, id); r != 0)
    return r == duplicate ? add_table_check::name_taken : unexpected(r);
  // The deferral pair is read as two words, though the entry points test only that the pointer is
  // not null.
  if (const std::int32_t r = check_constraint_rows(usr, table, id, text, characters, deferral[0], deferral[1]);
      r != 0)
    return r;
  // The rows stored before must be checked against a new column's check.
  if (of == CheckOf::column) pool_record(area[wa::alter_record])[aw::check_rows] = 1;
  return 0;
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatath3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                        const std::int32_t* deferral, std::int32_t* constraint_id) {
  // Word 0 also carries the result back, so the mode is copied before execute gets the record.
  const std::int32_t mode = status[0];
  const auto n = ex::Name::of(name, name_length);
  // A missing length becomes -1 and so fails the same test as a negative one.
  const std::int32_t characters = text_length != nullptr ? *text_length : -1;
  const bool valid = n && table_id != nullptr && characters >= 0 && (characters == 0 || text != nullptr) &&
                     deferral != nullptr && constraint_id != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    // The span is measured in bytes and the count beside it in characters: a text of 10 characters
    // gives a span of 30 bytes.
    return ex::table_check(
        status[1], area, mode == ex::add_table_check::in_statement ? ex::CheckOf::table : ex::CheckOf::domain,
        *table_id, *n,
        std::span<const std::uint8_t>(text, static_cast<std::size_t>(characters) * ex::national_bytes), characters,
        deferral, constraint_id);
  });
}

// Status word 0 selects nothing here: the origin is fixed as column, the one that sets check_rows.
TAVIK_API void ddatach3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t*, const std::int32_t*,
                        const std::uint8_t* name, const std::int32_t* name_length, const std::uint8_t* text,
                        const std::int32_t* text_length, std::int32_t* deferral, std::int32_t* constraint_id) {
  const auto n = ex::Name::of(name, name_length);
  const std::int32_t characters = text_length != nullptr ? *text_length : -1;
  const bool valid = n && table_id != nullptr && characters >= 0 && (characters == 0 || text != nullptr) &&
                     deferral != nullptr && constraint_id != nullptr;
  // The lambda dereferences n and table_id untested, relying on execute to run it only for valid
  // arguments.
  ex::execute(status, valid, [&](std::int32_t* area) {
    return ex::table_check(
        status[1], area, ex::CheckOf::column, *table_id, *n,
        std::span<const std::uint8_t>(text, static_cast<std::size_t>(characters) * ex::national_bytes), characters,
        deferral, constraint_id);
  });
}
