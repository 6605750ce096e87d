// ALTER TABLE ... ALTER COLUMN to a new type at catalog level (alter_table.h).
//
// Choices:
// - The column's old type is read back as a type specification and described again, so
//   that old and new compare in the same terms (size, decimals, storage length).
// - A column that becomes varying gets its length field where the record keeps the fields
//   of varying columns: behind those of the varying columns placed after it, in front of
//   those placed before it.
// - The new record's length is checked against the kernel's longest record before any
//   catalog row changes.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors {
namespace alter_type_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace tc = typecodes;
namespace cf = primitives::column_facts;
namespace act = alter_column_type;

// The collations that stand for none: of the 8-bit and of the national character types.
constexpr std::int32_t plain_collation = 136;
constexpr std::int32_t national_collation = 140;
// ddgcr1_c: a key depends on the column; another object than a CHECK constraint uses it.
constexpr std::int32_t column_in_key = 5;
constexpr std::int32_t column_in_use = 3;

struct TypeChange {
  Name column;
  std::span<const std::int32_t, tc::type_spec::words> spec;
  bool domain_named = false;
  Name collation_schema;
  Name collation_name;
};

using Description = std::array<std::int32_t, tc::desc::words>;

std::int32_t described(std::int32_t usr, const std::array<std::int32_t, tc::type_spec::words>& spec, Description& desc,
                       bool* level2 = nullptr) {
  std::int32_t approved = 0;
  std::array<std::int32_t, 2> s{0, usr};
  ddtps2(s.data(), spec.data(), desc.data(), &approved);
  if (level2 != nullptr) *level2 = approved != 0;
  return s[0];
}

// The types a column may change between: one group each.
std::int32_t type_group(std::int32_t code) {
  switch (code) {
    case tc::character:
    case tc::character_varying:
    case tc::national_character:
    case tc::national_character_varying:
      return 1;
    case tc::decimal:
    case tc::integer_precision:
    case tc::float_precision:
    case tc::smallint:
    case tc::integer:
    case tc::real:
    case tc::float_type:
    case tc::double_precision:
    case tc::numeric:
    case tc::bigint:
      return 2;
    case tc::interval_year:
    case tc::interval_month:
    case tc::interval_year_to_month:
      return 3;
    case tc::binary:
    case tc::binary_varying:
      return 4;
    default:
      break;
  }
  if (code >= tc::interval_day && code <= tc::interval_minute_to_second) return 5;
  return 100 + code;  // a datetime or a large object changes only to itself
}

bool takes_column_collation(std::int32_t code) {
  return code == tc::character || code == tc::character_varying || code == tc::national_character ||
         code == tc::national_character_varying;
}

// The collation a character column sorts by; a built-in one or none as the type's own.
std::int32_t effective_collation(std::int32_t code, std::int32_t collation) {
  if (!takes_column_collation(code)) return 0;
  if (collation != 0 && !builtin_collation(collation)) return collation;
  return is_national(code) ? national_collation : plain_collation;
}

// Where the length field of a column at `offset` goes in the old record: the fields of the
// varying columns before it lie at the record's end.
std::int32_t length_field_at(std::int32_t usr, const std::int32_t* area, std::int32_t offset, std::int32_t* at) {
  std::int32_t before = 0;
  const std::int32_t first = area[wa::internal_key] != 0 ? 0 : 1;
  for (std::int32_t ordinal = first; ordinal < first + area[wa::column_count]; ++ordinal) {
    std::array<std::int32_t, cf::words> column{};
    std::array<std::uint8_t, name_bytes> name{};
    column[cf::ordinal] = ordinal;
    Status s(usr);
    ddgco1_c(s.data(), pr::column_access::by_ordinal, area[wa::object_id], column.data(), name.data());
    if (s.result() != 0) return unexpected(s.result());
    if (is_varying(column[cf::type]) && column[cf::internal_offset] < offset)
      before += length_prefix(column[cf::type], column[cf::type_size]);
  }
  *at = area[wa::record_length] - before;
  return 0;
}

// The collation of the new type: 0 for none or a built-in one.
std::int32_t new_collation(std::int32_t usr, const std::int32_t* area, const TypeChange& rq, std::int32_t code,
                           std::int32_t* collation) {
  *collation = 0;
  if (rq.collation_name.empty()) return 0;
  if (!takes_column_collation(code)) return act::collation_not_allowed;
  const std::int32_t r = find_collation(usr, area, rq.collation_schema, rq.collation_name, collation);
  if (r == no_row) return act::no_collation;
  if (r != 0) return unexpected(r);
  if (builtin_collation(*collation)) *collation = 0;
  return 0;
}

std::int32_t update_column(std::int32_t usr, const std::int32_t* area, const std::array<std::int32_t, cf::words>& old,
                           const TypeChange& rq, const Description& desc, std::int32_t collation) {
  namespace cc = pr::column_change;
  std::array<std::int32_t, cc::words> change{};
  change[cc::internal_offset] = old[cf::internal_offset];
  change[cc::type] = desc[tc::desc::code];
  change[cc::length] = desc[tc::desc::size];
  change[cc::scale] = change[cc::datetime_precision] = desc[tc::desc::decimals];
  change[cc::interval_precision] =
      tc::interval_leading_precision(desc[tc::desc::code], desc[tc::desc::size], desc[tc::desc::decimals]);
  if (is_large_object(desc[tc::desc::code])) {
    change[cc::lob_length_low] = rq.spec[tc::type_spec::length];
    change[cc::lob_length_high] = rq.spec[tc::type_spec::scale];
  }
  change[cc::internal_length] = desc[tc::desc::storage];
  change[cc::collation] = collation;
  Status s(usr);
  dduco1_c(s.data(), area[wa::object_id], change.data());
  return s.result() == no_row ? act::no_column : unexpected(s.result());
}

// The stored rows converted into the new type of the column.
std::int32_t convert_column(std::int32_t usr, std::int32_t* area, std::int32_t* work,
                            const std::array<std::int32_t, cf::words>& old, const Description& from,
                            const Description& to, std::int32_t old_record) {
  const std::int32_t offset = old[cf::internal_offset];
  std::int32_t prefix_at = 0;
  if (is_varying(from[tc::desc::code])) {
    prefix_at = old[cf::vc_offset];
  } else if (is_varying(to[tc::desc::code])) {
    const std::int32_t keep = area[wa::record_length];
    area[wa::record_length] = old_record;
    const std::int32_t r = length_field_at(usr, area, offset, &prefix_at);
    area[wa::record_length] = keep;
    if (r != 0) return r;
  }
  std::vector<std::int32_t> d(exec::alter_descriptor::standard_capacity);
  const std::int32_t form = table_form(area[wa::record_length], area[wa::average_record_length]);
  if (const std::int32_t r = open_conversion(usr, area, work, form, d); r != 0) return r;
  std::int32_t st = 0;
  dualrconvert1_c(&st, d.data(), offset, from[tc::desc::storage], prefix_at, from[tc::desc::code],
                  from[tc::desc::size], from[tc::desc::decimals], to[tc::desc::storage], to[tc::desc::code],
                  to[tc::desc::size], to[tc::desc::decimals]);
  if (const std::int32_t r = built(st); r != 0) return r;
  return run_conversion(usr, area, d);
}

std::int32_t change_type(std::int32_t usr, std::int32_t* area, std::int32_t table, const TypeChange& rq) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::alter_column_type;
  if (rq.domain_named) return act::domain;
  Description to{};
  bool level2 = true;
  const std::array<std::int32_t, tc::type_spec::words> spec{rq.spec[0], rq.spec[1], rq.spec[2]};
  if (described(usr, spec, to, &level2) != 0) return act::bad_type;
  const std::int32_t code = to[tc::desc::code];
  std::int32_t collation = 0;
  if (const std::int32_t r = new_collation(usr, area, rq, code, &collation); r != 0) return r;
  std::array<std::int32_t, cf::words> old{};
  if (const std::int32_t r = read_column(usr, table, rq.column, old); r != 0)
    return r == no_row ? act::no_column : r;
  if (old[cf::domain] != 0) return act::domain;
  Description from{};
  // The row holds an interval's leading precision; the specification counts every digit.
  const std::int32_t old_size = tc::interval_size(old[cf::type], old[cf::type_size], old[cf::type_size2]);
  if (described(usr, {old[cf::type], old_size, old[cf::type_size2]}, from) != 0)
    return pr::code::inconsistent;
  from[tc::desc::storage] = old[cf::internal_length];
  const bool changed = from[tc::desc::code] != code || from[tc::desc::size] != to[tc::desc::size] ||
                       from[tc::desc::decimals] != to[tc::desc::decimals];
  const bool collation_changed =
      effective_collation(from[tc::desc::code], old[cf::collation]) != effective_collation(code, collation);
  {
    namespace cm = pr::column_check;
    Status s(usr);
    ddgcr1_c(s.data(), table, rq.column.bytes.data(), rq.column.length, changed ? cm::keyless : cm::unused);
    if (s.result() == column_in_key) return act::in_key;
    if (s.result() == column_in_use) return act::in_use;
    if (s.result() == no_row) return act::no_column;
    if (s.result() != 0) return unexpected(s.result());
  }
  if (!changed && !collation_changed) return 0;
  if (type_group(from[tc::desc::code]) != type_group(code)) return act::incompatible;
  const std::int32_t old_record = area[wa::record_length];
  const std::int32_t old_prefix = length_prefix(from[tc::desc::code], from[tc::desc::size]);
  const std::int32_t new_prefix = length_prefix(code, to[tc::desc::size]);
  const std::int64_t new_record = static_cast<std::int64_t>(old_record) - from[tc::desc::storage] +
                                  to[tc::desc::storage] + new_prefix - old_prefix;
  if (changed && new_record > max_record_length()) return act::record_too_long;
  if (collation_changed && collation != 0) {
    if (const std::int32_t r = record_collation_use(usr, table, rq.column, collation); r != 0) return r;
    area[wa::level2_approved] = 0;
  }
  if (!level2) area[wa::level2_approved] = 0;
  if (const std::int32_t r = update_column(usr, area, old, rq, to, collation); r != 0) return r;
  if (!changed) return 0;
  area[wa::record_length] = static_cast<std::int32_t>(new_record);
  area[wa::average_record_length] += estimated(to[tc::desc::storage]) - estimated(from[tc::desc::storage]);
  {
    Status s(usr);
    ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
           &area[wa::record_length]);
    if (s.result() != 0) return s.result() == no_row ? act::no_column : unexpected(s.result());
  }
  {
    Status s(usr);
    dduvc1_c(s.data(), table, area[wa::record_length], 0);
    if (s.result() != 0) return unexpected(s.result());
  }
  // Inside CREATE SCHEMA the table is not open and holds no rows of its own yet.
  if (area[wa::alter_table_block] == 0) return 0;
  return convert_column(usr, area, work, old, from, to, old_record);
}

}  // namespace alter_type_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;
namespace ats = tavik::dictionary::executors::alter_type_steps;

TAVIK_API void v83_ddatact3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                            const std::int32_t* name_length, const std::int32_t* type, const std::uint8_t*,
                            const std::int32_t*, const std::uint8_t*, const std::int32_t* domain_name_length,
                            const std::uint8_t* collation_schema, const std::int32_t* collation_schema_length,
                            const std::uint8_t* collation_name, const std::int32_t* collation_name_length) {
  namespace ts = tavik::dictionary::typecodes::type_spec;
  const auto n = ex::Name::of(name, name_length);
  const auto cs = ex::Name::of(collation_schema, collation_schema_length);
  const auto cn = ex::Name::of(collation_name, collation_name_length);
  const bool valid = n && !n->empty() && cs && cn && table_id != nullptr && type != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ats::TypeChange rq{*n, std::span<const std::int32_t, ts::words>(type, ts::words),
                             domain_name_length != nullptr && *domain_name_length > 0, *cs, *cn};
    return ats::change_type(status[1], area, *table_id, rq);
  });
}
