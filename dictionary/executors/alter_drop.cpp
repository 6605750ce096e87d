// ALTER TABLE DROP CONSTRAINT (alter_table.h).
//
// The constraint's catalog rows go at once; the index trees that go with it (its own, and
// those of the foreign keys that referred to a dropped key) are recorded in the DDL
// transaction and dropped at the end of the routine, or only released when it fails.
//
// Choices:
// - A refusal found after the constraint's rows were removed (a kind that cannot be dropped
//   here, a foreign key in the way of RESTRICT) is left to the rollback of the statement.
// - Dropping a PRIMARY KEY, which gives the table its internal key back and converts the
//   rows, is not offered yet: it answers as an operation the dictionary lacks.
#include <array>
#include <cstdint>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/storage/storage_handoffs.h"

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
constexpr std::int32_t operation_not_offered = -19075;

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

std::int32_t drop_steps(std::int32_t usr, std::int32_t* area, std::int32_t table, const Name& name,
                        std::int32_t behaviour) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::drop_constraint;
  std::int32_t id = 0;
  if (const std::int32_t r = find_constraint(usr, area, table, name, behaviour != 0, &id); r != 0) return r;
  // The foreign keys that went with a key come first, then the constraint itself.
  std::array<std::int32_t, dc::words> c{};
  for (std::int32_t mode = pr::drop_mode::one_constraint;; mode = pr::drop_mode::next) {
    c = {};
    c[dc::table] = table;
    c[dc::constraint] = id;
    Status s(usr, mode);
    dddtc1(s.data(), c.data());
    if (s.result() == no_row) return dr::no_constraint;
    if (s.result() != 0) return s.result();
    if (c[dc::constraint] == id) break;
    if (const std::int32_t r = record_index(usr, c); r != 0) return r;
    Status released(usr);
    dddra2_c(released.data(), c[dc::table]);
    if (released.result() != 0) return released.result();
  }
  switch (c[dc::kind]) {
    case check_kind:
      return c[dc::key_length] == 0 ? 0 : dr::no_constraint;
    case foreign_key_kind:
    case unique_kind_code:
      return record_index(usr, c);
    case primary_key_kind:
      return operation_not_offered;
    default:
      return dr::no_constraint;
  }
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
