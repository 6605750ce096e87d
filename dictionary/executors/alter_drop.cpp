// ALTER TABLE DROP COLUMN and DROP CONSTRAINT (alter_table.h).
//
// The catalog rows go at once; the index trees that go with them (a constraint's own, and
// those of the foreign keys that referred to a dropped key) are recorded in the DDL
// transaction and dropped at the end of the routine, or only released when it fails.
// When the primary key goes, the table gets its internal key back: the 12-byte generated
// key in front of the unchanged record, the rows converted at once into a new table of the
// transaction, and every index, whose records end with the table's key, rebuilt.
//
// Choices:
// - A refusal found after the constraint's rows were removed (a kind that cannot be dropped
//   here, a foreign key in the way of RESTRICT) is left to the rollback of the statement.
// - DROP COLUMN takes the table's weighted length from the begin's figures rather than
//   reading every column again.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/foreign_key_steps.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/executors/pending_queue.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/alter_descriptor_layout.h"

namespace tavik::dictionary::executors {
namespace alter_drop_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace dc = pr::dropped_constraint;
namespace dr = drop_constraint;

// Constraint kinds as the catalog answers them.
constexpr std::int32_t primary_key_kind = 1;
constexpr std::int32_t foreign_key_kind = 3;
constexpr std::int32_t unique_kind_code = 5;
// A CHECK and the INTERNAL KEY both answer as 7; only the key has a key length.
constexpr std::int32_t check_kind = 7;
// ddgob1_c: the constraint is in use by a foreign key.
constexpr std::int32_t in_use = 2;
constexpr std::int32_t release_only = -1;
constexpr std::int32_t unique_index_kind = 4;
constexpr std::int32_t index_kind = 2;
// The generated key that takes a dropped primary key's place.
constexpr std::int32_t internal_key_bytes = 12;
constexpr std::string_view internal_key_name = "TAVIK_ROWID";

std::int32_t record_index(std::int32_t usr, const std::array<std::int32_t, dc::words>& c) {
  return drop_steps::record_for_dropping(usr, c[dc::table], c[dc::constraint], c[dc::databank], c[dc::key_length],
                                         c[dc::record_length], drop_steps::stored_index);
}

// The constraint's id in the table's schema: 0, or the refusal.
std::int32_t find_constraint(std::int32_t usr, const std::int32_t* area, std::int32_t table, const Name& name,
                             bool restrict, std::int32_t* id) {
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  std::int32_t r = 0;
  {
    Status s(usr, restrict ? 1 : 0);
    ddgob1_c(s.data(), id, schema.bytes.data(), schema.length, name.bytes.data(), name.length,
             catalog_object::constraint);
    r = s.result();
  }
  if (r == no_row) return dr::no_constraint;
  if (r != in_use) return r;
  // In use: a refusal only when the constraint is the table's.
  {
    Status s(usr);
    ddgob1_c(s.data(), id, schema.bytes.data(), schema.length, name.bytes.data(), name.length,
             catalog_object::constraint);
    if (s.result() != 0) return s.result() == no_row ? dr::no_constraint : s.result();
  }
  std::array<std::int32_t, dc::words> c{};
  c[dc::table] = table;
  c[dc::constraint] = *id;
  Status s(usr, pr::drop_mode::one_constraint);
  dddtc1(s.data(), c.data());
  if (s.result() == no_row) return dr::no_constraint;
  return s.result() < 0 ? s.result() : dr::referred_to;
}

// Removes constraint `id` of the table with its rows; the foreign keys that went with a key
// come first, each with its index recorded for dropping and its table's cached descriptors
// released. `c` answers the constraint itself. 0, no_row, or an error.
std::int32_t remove_constraint(std::int32_t usr, std::int32_t table, std::int32_t id,
                               std::array<std::int32_t, dc::words>& c) {
  for (std::int32_t mode = pr::drop_mode::one_constraint;; mode = pr::drop_mode::next) {
    c = {};
    c[dc::table] = table;
    c[dc::constraint] = id;
    Status s(usr, mode);
    dddtc1(s.data(), c.data());
    if (s.result() != 0) return s.result();
    if (c[dc::constraint] == id) return 0;
    if (const std::int32_t r = record_index(usr, c); r != 0) return r;
    Status released(usr);
    dddra2_c(released.data(), c[dc::table]);
    if (released.result() != 0) return released.result();
  }
}

// The stored rows converted into the work area's new layout, by the descriptor `build`
// makes: 0 or the error.
template <typename Build>
std::int32_t convert_rows(std::int32_t usr, std::int32_t* area, std::int32_t* work, Build build) {
  std::vector<std::int32_t> d(exec::alter_descriptor::standard_capacity);
  const std::int32_t form = table_form(area[wa::record_length], area[wa::average_record_length]);
  if (const std::int32_t r = open_conversion(usr, area, work, form, d); r != 0) return r;
  std::int32_t st = 0;
  build(&st, d.data());
  if (const std::int32_t r = built(st); r != 0) return r;
  return run_conversion(usr, area, d);
}

// The internal key's catalog rows in place of the dropped primary key `key`: its constraint
// under "SQL_INTERNAL_KEY_<key>", the table's key of 12 bytes with `columns` columns and
// records of `record_length` bytes, in which every column moved 12 bytes on, and its
// COLUMNS row. The work area takes the new figures. 0, the caller's `missing` when a row to
// update is not there, or an error.
std::int32_t internal_key_rows(std::int32_t usr, std::int32_t* area, std::int32_t table, std::int32_t key,
                               std::int32_t columns, std::int32_t record_length, std::int32_t missing) {
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  if (const std::int32_t r =
          insert_internal_key_rows(usr, schema, table, key, area[wa::table_databank], internal_key_bytes);
      r != 0)
    return unexpected(r);
  {
    // The TABLES row is written again for its figures; it has no answer that matters here.
    Status s(usr);
    ddutb1_c(s.data(), table);
  }
  area[wa::internal_key] = 1;
  area[wa::key_constraint] = key;
  area[wa::key_columns_added] = 1;
  area[wa::key_length] = internal_key_bytes;
  area[wa::column_count] = columns;
  area[wa::record_length] = record_length;
  area[wa::average_key_length] = estimated(internal_key_bytes);
  free_key_list(area);
  {
    Status s(usr);
    ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
           &area[wa::record_length]);
    if (s.result() != 0) return s.result() == no_row ? missing : unexpected(s.result());
  }
  {
    Status s(usr);
    dduvc1_c(s.data(), table, record_length, internal_key_bytes);
    if (s.result() != 0) return s.result() == no_row ? missing : unexpected(s.result());
  }
  std::int32_t length = 0;
  return insert_internal_key_column(usr, table, &length);
}

// DROP PRIMARY KEY, after the key's rows went: the internal key returns in front of the
// unchanged record, the rows are converted and every index is rebuilt over the new key.
std::int32_t internal_key_back(std::int32_t usr, std::int32_t* area, std::int32_t* work, std::int32_t table,
                               std::int32_t key) {
  if (area[wa::alter_table_block] == 0) return pr::code::invalid_parameter;
  const std::int32_t record_length = area[wa::record_length] + internal_key_bytes;
  if (const std::int32_t r =
          internal_key_rows(usr, area, table, key, area[wa::column_count] + 1, record_length, dr::no_constraint);
      r != 0)
    return r;
  area[wa::average_record_length] += estimated(internal_key_bytes);
  if (const std::int32_t r = convert_rows(usr, area, work, [](std::int32_t* st, std::int32_t* d) {
        dualrdroppkcon1(st, d);
      });
      r != 0)
    return r;
  const std::int32_t r = rebuild_indexes(usr, area, table, 1, record_length);
  return r > 0 ? pr::code::inconsistent : r;
}

// The table a dropped foreign key referred to loses its referential trigger and check: it is
// opened exclusively for the transaction, unless it is the altered table.
std::int32_t lock_other_table(std::int32_t usr, const std::int32_t* area, std::int32_t table,
                              const std::array<std::int32_t, dc::words>& c) {
  const std::int32_t other = c[dc::other_table];
  if (other == 0 || other == table) return 0;
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  return foreign_key_steps::as_referential_lock(usr, open_exclusively(usr, other, schema));
}

std::int32_t drop_steps(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& name,
                        std::int32_t behaviour) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::drop_constraint;
  std::int32_t id = 0;
  if (const std::int32_t r = find_constraint(usr, area, table, name, behaviour != 0, &id); r != 0) return r;
  std::array<std::int32_t, dc::words> c{};
  if (const std::int32_t r = remove_constraint(usr, table, id, c); r != 0)
    return r == no_row ? dr::no_constraint : r;
  switch (c[dc::kind]) {
    case check_kind:
      return c[dc::key_length] == 0 ? 0 : dr::no_constraint;
    case foreign_key_kind:
      if (const std::int32_t r = record_index(usr, c); r != 0) return r;
      return lock_other_table(usr, area, table, c);
    case unique_kind_code:
      return record_index(usr, c);
    case primary_key_kind:
      return internal_key_back(usr, area, work, table, id);
    default:
      return dr::no_constraint;
  }
}


// --- DROP COLUMN ----------------------------------------------------------------------------

namespace dcr = drop_column;
namespace dcf = pr::dropped_column;
// ddgcr1_c: a key or another object depends on the column.
constexpr std::int32_t column_used = 5;

// The refusal for a column that may not go as the last or as the internal key's.
std::int32_t last_or_internal(const Name& column) {
  return column.is(internal_key_name) ? dcr::no_column : dcr::last_column;
}

// Every constraint that uses the column goes, with the foreign keys that referred to a key
// among them. *key_went true when the primary key went.
std::int32_t remove_column_constraints(std::int32_t usr, const std::int32_t* area, std::int32_t table, const Name& column,
                                       bool* key_went) {
  namespace cc = pr::column_constraint;
  // The constraints first, then their removal: the cursor does not run over its own deletions.
  std::vector<std::int32_t> ids;
  for (std::int32_t first = 1;; first = 0) {
    std::array<std::int32_t, cc::words> record{};
    record[cc::table] = table;
    Status s(usr, first);
    ddgcc1_c(s.data(), record.data(), column.bytes.data(), column.length);
    if (s.result() == no_row) break;
    if (s.result() != 0) return unexpected(s.result());
    ids.push_back(record[cc::constraint]);
  }
  for (const std::int32_t id : ids) {
    std::array<std::int32_t, dc::words> c{};
    const std::int32_t r = remove_constraint(usr, table, id, c);
    // A foreign key that went with a key removed before.
    if (r == no_row) continue;
    if (r != 0) return unexpected(r);
    switch (c[dc::kind]) {
      case primary_key_kind:
        *key_went = true;
        break;
      case foreign_key_kind:
        if (const std::int32_t e = record_index(usr, c); e != 0) return e;
        if (const std::int32_t e = lock_other_table(usr, area, table, c); e != 0) return e;
        break;
      case index_kind:
      case unique_index_kind:
      case unique_kind_code:
        if (const std::int32_t e = record_index(usr, c); e != 0) return e;
        break;
      default:
        break;
    }
  }
  return 0;
}

std::int32_t drop_column_steps(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& column,
                               std::int32_t behaviour) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr || area[wa::alter_table_block] == 0) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::drop_column;
  {
    Status s(usr, -1);
    ddgcr1_c(s.data(), table, column.bytes.data(), column.length,
             behaviour != 0 ? pr::column_check::drop : 0);
    if (s.result() == no_row) return dcr::no_column;
    if (s.result() == column_used) return dcr::in_use;
    if (s.result() != 0) return unexpected(s.result());
  }
  const bool internal_key = area[wa::internal_key] != 0;
  if (area[wa::column_count] == (internal_key ? 2 : 1)) return last_or_internal(column);
  {
    std::array<std::int32_t, pr::column_facts::words> facts{};
    if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
      return r == no_row ? dcr::no_column : unexpected(r);
    if (facts[pr::column_facts::ordinal] == 0) return last_or_internal(column);
  }
  const std::int32_t key = area[wa::key_constraint];
  bool key_went = false;
  if (const std::int32_t r = remove_column_constraints(usr, area, table, column, &key_went); r != 0) return r;
  std::array<std::int32_t, dcf::words> facts{};
  {
    Status s(usr);
    dddcr1_c(s.data(), table, column.bytes.data(), column.length, facts.data());
    if (s.result() == no_row) return dcr::no_column;
    if (s.result() != 0) return unexpected(s.result());
  }
  const std::int32_t old_length = area[wa::record_length];
  const std::int32_t taken = facts[dcf::internal_length] + facts[dcf::field_size];
  const std::int32_t record_length = old_length - taken + (key_went ? internal_key_bytes : 0);
  area[wa::average_record_length] -= estimated(facts[dcf::internal_length]);
  if (key_went) {
    area[wa::average_record_length] += estimated(internal_key_bytes);
    if (const std::int32_t r =
            internal_key_rows(usr, area, table, key, area[wa::column_count], record_length, dcr::no_column);
        r != 0)
      return r;
  } else {
    --area[wa::column_count];
    area[wa::record_length] = record_length;
    {
      Status s(usr);
      ddutx1(s.data(), &table, &area[wa::key_columns_added], &area[wa::key_length], &area[wa::column_count],
             &area[wa::record_length]);
      if (s.result() != 0) return s.result() == no_row ? dcr::no_column : unexpected(s.result());
    }
    Status s(usr);
    dduvc1_c(s.data(), table, record_length, 0);
    if (s.result() != 0) return s.result() == no_row ? dcr::no_column : unexpected(s.result());
  }
  const std::int32_t prefix_at = old_length - facts[dcf::field_size] - facts[dcf::fields_before];
  if (const std::int32_t r = convert_rows(usr, area, work, [&](std::int32_t* st, std::int32_t* d) {
        dualrdropcolumn1_c(st, d, facts[dcf::internal_offset], facts[dcf::internal_length], prefix_at,
                           facts[dcf::field_size], facts[dcf::type]);
      });
      r != 0)
    return r;
  if (behaviour == 0) {
    Status s(usr, pending::action::revoke_dependents_of_grants);
    ddrev2_c(s.data(), table, catalog_object::base_table, 0, nullptr, 0, nullptr, 0, column.bytes.data(),
             column.length, behaviour);
    if (s.result() < 0) return s.result();
  }
  if (!key_went) return 0;
  const std::int32_t r = rebuild_indexes(usr, area, table, 1, record_length);
  return r > 0 ? pr::code::inconsistent : r;
}

}  // namespace alter_drop_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatdrt3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* behaviour) {
  const auto n = ex::Name::of(name, name_length);
  const bool valid = n && !n->empty() && table_id != nullptr && behaviour != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const std::int32_t r = ex::alter_drop_steps::drop_steps(status[1], area, *table_id, *n, *behaviour);
    // The recorded trees are dropped after success and only released after a failure; the
    // statement's own result stands.
    ex::Status s(status[1], r == 0 ? 0 : ex::alter_drop_steps::release_only);
    ddphe2(s.data());
    return r != 0 ? r : s.result();
  });
}

TAVIK_API void ddatdrc3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* behaviour) {
  const auto n = ex::Name::of(name, name_length);
  const bool valid = n && !n->empty() && table_id != nullptr && behaviour != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const std::int32_t r = ex::alter_drop_steps::drop_column_steps(status[1], area, *table_id, *n, *behaviour);
    ex::Status s(status[1], r == 0 ? 0 : ex::alter_drop_steps::release_only);
    ddphe2(s.data());
    return r != 0 ? r : s.result();
  });
}
