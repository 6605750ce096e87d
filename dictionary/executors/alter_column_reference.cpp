// The FOREIGN KEYs that ALTER TABLE adds (alter_table.h): of a column the statement adds,
// and over existing columns.
//
// For an added column the stored rows are extended by the statement's added columns at once, so that the new
// key's index can be built from them; the end of the statement then converts nothing. Every
// stored row holds the column's default, so a default other than NULL must be a key of the
// referenced table before the key is taken.
//
// Over existing columns every stored row's key must have its referenced row, unless a
// column of it is NULL; the key's index is then built from the rows.
//
// The checks read the referenced rows through the referenced table when the referenced key
// is its primary key, else through the key's unique index. The transaction holds the
// referenced table without its indexes, so the index is opened as a table of its own and,
// with the referenced table's definition from the catalog, attached to that table for the
// check only.
//
// Choices:
// - A default is NULL when its stored value begins with the NULL byte.
// - A unique key whose index the catalog does not list is an inconsistency; a failed close
//   of the index (or of the databank its open took) is the result of a check that passed.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/foreign_key_steps.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/executors/referential_triggers.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/alter_conversion.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_close.h"
#include "services/lookups/lookups.h"
#include "server/requests/databank_requests.h"

namespace tavik::dictionary::executors {
namespace alter_reference_steps {

namespace wa = ddwork::work_area;
namespace aw = ddwork::alter_work;
namespace pr = primitives;
namespace cr = column_reference;
namespace fks = foreign_key_steps;
namespace bt = pr::records::base_table;
namespace cf = pr::column_facts;

constexpr std::int32_t foreign_key_constraint = 3;
constexpr std::int32_t null_byte = 0xFF;
// The row layer's answer for a value without a referenced row.
constexpr std::int32_t parent_missing = -10105;

struct ReferenceRequest {
  Name column;
  Name name;
  Name referenced_schema;
  Name referenced_table;
  Name referenced_column;  // empty: the referenced table's primary key
  std::int32_t delete_rule = 0;
};

// The refusals of finding the referenced table and key.
struct ReferencedRefusals {
  std::int32_t no_table;
  std::int32_t null_databank;
  std::int32_t column_count;
  std::int32_t no_key;
};
constexpr ReferencedRefusals column_refusals{cr::no_table, cr::null_databank, cr::not_single_column,
                                             cr::no_unique_key};

// The referenced table and key: 0 or the refusal.
std::int32_t find_referenced(std::int32_t usr, const std::int32_t* area, const fks::ForeignKeyRequest& fk, bool self,
                             const ReferencedRefusals& refusals, fks::BaseTable& target, std::int32_t* key) {
  namespace afk = add_foreign_key;
  if (const std::int32_t r = fks::referenced_table(usr, area, fk, self, target); r != 0) {
    if (r == afk::no_table) return refusals.no_table;
    if (r == afk::null_databank) return refusals.null_databank;
    return r;
  }
  if (self) target[bt::key_columns] = area[wa::key_columns_added];
  const std::int32_t r = fks::referenced_key(usr, fk, target, key);
  if (r == afk::column_count_differs) return refusals.column_count;
  if (r == afk::no_key) return refusals.no_key;
  return r;
}

// The referenced table opened exclusively for the transaction (unless it is the altered one,
// or inside CREATE SCHEMA in the table's schema): 0 or the error. *block its access block.
std::int32_t lock_referenced(std::int32_t usr, const std::int32_t* area, const fks::ForeignKeyRequest& fk, bool self,
                             const Name& schema, const fks::BaseTable& target, std::int32_t* block) {
  *block = self ? area[wa::alter_table_block] : 0;
  const bool same_schema = fk.referenced_schema.empty() || fk.referenced_schema.same_as(schema);
  if (self || (in_schema_definition(area) && same_schema)) return 0;
  return fks::open_referenced(usr, target, block);
}

// Whether the altered table holds a row: 0 and *rows, or the read's error.
std::int32_t holds_rows(std::int32_t usr, const std::int32_t* area, bool* rows) {
  *rows = false;
  const std::int32_t tda = area[wa::alter_table_block];
  if (tda == 0) return 0;
  Status s(usr);
  ddctr2_c(s.data(), tda, pool_record(tda)[exec::tda::record_length]);
  if (s.result() < 0) return s.result();
  *rows = s.result() == storage::code::has_rows;
  return 0;
}

// The referenced key as a check reads it: the referenced table when the key is its primary
// key; else the key's unique index, opened as a table of its own (with the databank for the
// open) together with the referenced table's definition, and closed again at the end.
class ReferencedKey {
 public:
  ReferencedKey(std::int32_t usr, std::int32_t referenced_block) : usr_(usr), table_(referenced_block) {}
  ~ReferencedKey() { close(); }
  ReferencedKey(const ReferencedKey&) = delete;
  ReferencedKey& operator=(const ReferencedKey&) = delete;

  // 0 or the error of finding or opening the unique index `key` of `target`, or of reading
  // the definition.
  std::int32_t open(const fks::BaseTable& target, std::int32_t key) {
    if (key == target[bt::key_constraint]) return 0;
    namespace tk = pr::table_key;
    namespace so = storage::object;
    namespace dr = exec::databank_request;
    std::array<std::int32_t, tk::words> index{};
    for (std::int32_t call = first_call;; call = 0) {
      index[tk::table] = target[bt::id];
      Status s(usr_, call);
      ddgxt1(s.data(), index.data());
      if (s.result() == no_row) return pr::code::inconsistent;
      if (s.result() != 0) return unexpected(s.result());
      if (index[tk::constraint] == key) break;
    }
    std::array<std::int32_t, dr::open_words> databank{shared_open, usr_, index[tk::databank], 0, 0};
    dsodb3(databank.data());
    if (databank[dr::mode] != 0) return databank[dr::mode];
    lid_ = index[tk::databank];
    std::array<std::int32_t, so::words> object{};
    object[so::table] = target[bt::id];
    object[so::index] = key;
    object[so::databank] = index[tk::databank];
    object[so::key_length] = index[tk::key_length];
    object[so::record_length] = index[tk::record_length];
    control_[exec::ocr::state] = exec::ocr::at_once;
    Status opened(usr_);
    ddoix2(opened.data(), &index_, control_.data(), &databank[dr::dcb], object.data());
    if (opened.result() != 0) return opened.result();
    std::array<std::int32_t, exec::ocr::words> definition{};
    definition[exec::ocr::lid] = target[bt::databank];
    definition[exec::ocr::tname] = target[bt::id];
    definition[exec::ocr::keylen] = target[bt::key_length];
    definition[exec::ocr::reclen] = target[bt::record_length];
    Status read(usr_);
    dsltd2(read.data(), definition.data());
    if (read.result() != 0) return read.result();
    definition_ = definition[exec::ocr::definition];
    return 0;
  }
  // The block the key is read through, and the referenced table's when that is an index.
  std::int32_t* key_block() const { return pool_record(index_ != 0 ? index_ : table_); }
  std::int32_t* table_block() const { return index_ != 0 ? pool_record(table_) : key_block(); }
  const std::int32_t* definition() const {
    static constexpr std::array<std::int32_t, 1> none{};
    return definition_ != 0 ? pool_record(definition_) : none.data();
  }
  // The first failure of closing the index and the databank.
  std::int32_t close() {
    std::int32_t r = 0;
    if (index_ != 0) {
      Status s(usr_);
      ddcix2(s.data(), &index_, control_.data());
      r = s.result();
    }
    if (lid_ != 0) {
      std::array<std::int32_t, exec::databank_request::close_words> databank{0, usr_, lid_, -1};
      dscdb3(databank.data());
      if (r == 0) r = databank[exec::databank_request::mode];
      lid_ = 0;
    }
    return r;
  }

 private:
  static constexpr std::int32_t shared_open = 3;
  std::int32_t usr_;
  std::int32_t table_;
  std::int32_t index_ = 0;
  std::int32_t lid_ = 0;
  std::int32_t definition_ = 0;
  std::array<std::int32_t, exec::ocr::words> control_{};
};

// The new column's default against the referenced key.
std::int32_t check_default(std::int32_t usr, const std::int32_t* work,
                           const fks::BaseTable& target, std::int32_t key, std::int32_t referenced_block,
                           const std::array<std::int32_t, cf::words>& facts) {
  const std::int32_t at = facts[cf::internal_offset] - work[aw::bare_record_length];
  const std::int32_t length = facts[cf::internal_length];
  if (at < 0 || at + length > work[aw::default_image_length]) return pr::code::inconsistent;
  const auto* value = reinterpret_cast<const std::uint8_t*>(work) + aw::default_image_byte + at;
  if (value[0] == null_byte) return 0;
  if (pool_record(referenced_block) == nullptr) return pr::code::inconsistent;
  ReferencedKey referenced(usr, referenced_block);
  if (const std::int32_t r = referenced.open(target, key); r != 0) return r;
  std::int32_t* block = referenced.key_block();
  ducheckfkvalue1_c(block, referenced.table_block(), pool_record(usr) + exec::usr_block::trv_cond,
                    referenced.definition(), value, length);
  const std::int32_t r = block[exec::tda::status];
  const std::int32_t closed = referenced.close();
  if (r == parent_missing) return cr::no_unique_key;
  if (r < 0) return r;
  return closed;
}

std::int32_t add_reference(std::int32_t usr, std::int32_t* area, std::int32_t table, const ReferenceRequest& rq) {
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_referencing_column;
  if (area[wa::key_columns_added] + 1 > max_key_columns) return cr::too_many_columns;
  std::int32_t id = 0;
  if (const std::int32_t r = reserved_id(area, table, true, &id); r != 0) return r;
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  const Name table_name = name_in(area, wa::object_name, wa::object_name_length);
  const Name name = rq.name.empty() ? system_name("SQL_FOREIGN_KEY_", id) : rq.name;
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::constraint, id); r != 0)
    return r == duplicate ? cr::name_taken : unexpected(r);
  std::array<std::int32_t, cf::words> facts{};
  if (const std::int32_t r = read_column(usr, table, rq.column, facts); r != 0)
    return r == no_row ? pr::code::invalid_parameter : unexpected(r);
  if (is_large_object(facts[cf::type])) return cr::large_object;

  const std::int32_t referenced_count = rq.referenced_column.empty() ? 0 : 1;
  const fks::ForeignKeyRequest fk{name,
                                  ColumnNames{rq.column.bytes.data(), &rq.column.length, 1},
                                  rq.referenced_schema,
                                  rq.referenced_table,
                                  ColumnNames{rq.referenced_column.bytes.data(), &rq.referenced_column.length,
                                              referenced_count},
                                  {},
                                  rq.delete_rule};
  const bool self = (rq.referenced_schema.empty() || rq.referenced_schema.same_as(schema)) &&
                    rq.referenced_table.same_as(table_name);
  fks::BaseTable target{};
  std::int32_t key = 0;
  if (const std::int32_t r = find_referenced(usr, area, fk, self, column_refusals, target, &key); r != 0) return r;
  Name target_column;
  std::array<std::int32_t, cf::words> target_facts{};
  if (fks::referenced_column(usr, fk, target[bt::id], key, 0, target_column, target_facts) != 0)
    return cr::no_unique_key;
  if (facts[cf::type] != target_facts[cf::type] || facts[cf::type_size] != target_facts[cf::type_size] ||
      facts[cf::type_size2] != target_facts[cf::type_size2])
    return cr::not_single_column;
  if (!self) {
    std::int32_t error = 0;
    const bool held = fks::held_references(usr, area, target[bt::id], target_column, &error);
    if (error != 0) return error;
    if (!held) return cr::no_privilege;
  }
  const std::int32_t collation = target_facts[cf::collation];
  if (insert_key_column(usr, table, foreign_key_constraint, id, 1, collation, rq.column) != 0)
    return pr::code::inconsistent;
  {
    IndexKey index;
    const std::int32_t length = facts[cf::internal_length];
    index.description.add(facts[cf::type], length, collation);
    index.columns = 1;
    index.length = length;
    index.prefixes = length_prefix(facts[cf::type], declared_length(facts[cf::type], length));
    index.estimate = estimated(length);
    std::array<std::int32_t, pr::new_constraint::words> record{};
    if (const std::int32_t r = fks::index_row(usr, area, foreign_key_constraint, id, index, cr::record_too_long, record);
        r != 0)
      return r > 0 && r != cr::record_too_long ? pr::code::inconsistent : r;
  }
  if (const std::int32_t r = fks::reference_rows(usr, schema, table_name, table, id, name, fk, target, key); r != 0)
    return r;
  // Inside CREATE SCHEMA the table is not open and holds no rows of its own yet.
  const bool rows_open = area[wa::alter_table_block] != 0;
  if (rows_open) {
    if (const std::int32_t r = extend_rows(usr, area, work); r != 0) return r;
    if (const std::int32_t r = record_extension(usr, area); r != 0) return r > 0 ? pr::code::invalid_parameter : r;
  }
  std::int32_t referenced_block = 0;
  if (const std::int32_t r = lock_referenced(usr, area, fk, self, schema, target, &referenced_block); r != 0) return r;
  bool has_rows = false;
  if (const std::int32_t r = holds_rows(usr, area, &has_rows); r != 0) return r;
  if (has_rows) {
    if (referenced_block == 0) {
      // The transaction holds the referenced table already: a block of this check's own.
      if (const std::int32_t r = open_for_transaction(usr, target, id, &referenced_block); r != 0)
        return r < 0 ? r : pr::code::inconsistent;
    }
    if (const std::int32_t r = check_default(usr, work, target, key, referenced_block, facts); r != 0) return r;
  }
  const std::int32_t r = build_key_index(usr, area, id, foreign_key_constraint, 1, has_rows);
  return r > 0 ? cr::record_too_long : r;
}


std::int32_t add_table_reference(std::int32_t usr, std::int32_t* area, std::int32_t table,
                                 const fks::ForeignKeyRequest& fk) {
  namespace tr = table_reference;
  std::int32_t* work = alter_work_of(area, table);
  if (work == nullptr) return pr::code::invalid_parameter;
  work[aw::action_kind] = aw::action::add_table_constraint;
  if (fk.columns.count > max_key_columns) return tr::too_many_columns;
  std::int32_t id = 0;
  if (const std::int32_t r = reserved_id(area, table, false, &id); r != 0) return r;
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  const Name table_name = name_in(area, wa::object_name, wa::object_name_length);
  const bool self = (fk.referenced_schema.empty() || fk.referenced_schema.same_as(schema)) &&
                    fk.referenced_table.same_as(table_name);
  fks::BaseTable target{};
  std::int32_t key = 0;
  constexpr ReferencedRefusals refusals{tr::no_table, tr::null_databank, tr::not_matching, tr::not_matching};
  if (const std::int32_t r = find_referenced(usr, area, fk, self, refusals, target, &key); r != 0) return r;
  IndexKey index;
  for (std::int32_t k = 0; k < fk.columns.count; ++k) {
    const Name column = fk.columns.at(k);
    std::array<std::int32_t, cf::words> facts{};
    if (const std::int32_t r = read_column(usr, table, column, facts); r != 0)
      return r == no_row ? tr::no_column : unexpected(r);
    if (is_large_object(facts[cf::type])) return tr::large_object;
    Name target_column;
    std::array<std::int32_t, cf::words> target_facts{};
    if (fks::referenced_column(usr, fk, target[bt::id], key, k, target_column, target_facts) != 0)
      return tr::not_matching;
    if (facts[cf::type] != target_facts[cf::type] || facts[cf::type_size] != target_facts[cf::type_size] ||
        facts[cf::type_size2] != target_facts[cf::type_size2])
      return tr::not_matching;
    if (!self) {
      std::int32_t error = 0;
      const bool held = fks::held_references(usr, area, target[bt::id], target_column, &error);
      if (error != 0) return error;
      if (!held) return tr::no_privilege;
    }
    const std::int32_t collation = target_facts[cf::collation];
    if (insert_key_column(usr, table, foreign_key_constraint, id, k + 1, collation, column) != 0)
      return pr::code::inconsistent;
    const std::int32_t length = facts[cf::internal_length];
    index.description.add(facts[cf::type], length, collation);
    index.length += length;
    index.prefixes += length_prefix(facts[cf::type], declared_length(facts[cf::type], length));
    index.estimate += estimated(length);
    ++index.columns;
  }
  const Name name = fk.name.empty() ? system_name("SQL_FOREIGN_KEY_", id) : fk.name;
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::constraint, id); r != 0)
    return r == duplicate ? tr::name_taken : unexpected(r);
  {
    std::array<std::int32_t, pr::new_constraint::words> record{};
    if (const std::int32_t r = fks::index_row(usr, area, foreign_key_constraint, id, index, tr::record_too_long, record);
        r != 0)
      return r > 0 && r != tr::record_too_long ? pr::code::inconsistent : r;
  }
  if (const std::int32_t r = fks::reference_rows(usr, schema, table_name, table, id, name, fk, target, key); r != 0)
    return r;
  std::int32_t referenced_block = 0;
  if (const std::int32_t r = lock_referenced(usr, area, fk, self, schema, target, &referenced_block); r != 0) return r;
  bool has_rows = false;
  if (const std::int32_t r = holds_rows(usr, area, &has_rows); r != 0) return r;
  if (has_rows) {
    if (referenced_block == 0) {
      if (const std::int32_t r = open_for_transaction(usr, target, id, &referenced_block); r != 0)
        return r < 0 ? r : pr::code::inconsistent;
    }
    std::vector<std::int32_t> request;
    if (const std::int32_t r = key_index_request(usr, area, id, foreign_key_constraint, fk.columns.count, request);
        r != 0)
      return r > 0 ? tr::record_too_long : r;
    ReferencedKey referenced(usr, referenced_block);
    if (const std::int32_t r = referenced.open(target, key); r != 0) return r;
    std::int32_t* rows = pool_record(area[wa::alter_table_block]);
    ducheckfk1_c(rows, referenced.key_block(), referenced.table_block(), pool_record(usr) + exec::usr_block::trv_cond,
                 request.data(), referenced.definition());
    const std::int32_t r = rows[exec::tda::status];
    const std::int32_t closed = referenced.close();
    if (r == parent_missing) return tr::rows_violate;
    if (r < 0) return r;
    if (closed != 0) return closed;
  }
  const std::int32_t r = build_key_index(usr, area, id, foreign_key_constraint, fk.columns.count, has_rows);
  return r > 0 ? tr::record_too_long : r;
}

}  // namespace alter_reference_steps
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddatacf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* column,
                        const std::int32_t* column_length, const std::uint8_t* name, const std::int32_t* name_length,
                        const std::uint8_t* referenced_schema, const std::int32_t* referenced_schema_length,
                        const std::uint8_t* referenced_table, const std::int32_t* referenced_table_length,
                        const std::uint8_t* referenced_column, const std::int32_t* referenced_column_length,
                        std::int32_t*, const std::int32_t* rules) {
  const auto c = ex::Name::of(column, column_length);
  const auto n = ex::Name::of(name, name_length);
  const auto rs = ex::Name::of(referenced_schema, referenced_schema_length);
  const auto rt = ex::Name::of(referenced_table, referenced_table_length);
  const auto rc = ex::Name::of(referenced_column, referenced_column_length);
  const bool valid = c && !c->empty() && n && rs && rt && !rt->empty() && rc && table_id != nullptr && rules != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::alter_reference_steps::ReferenceRequest rq{*c, *n, *rs, *rt, *rc, rules[0]};
    return ex::alter_reference_steps::add_reference(status[1], area, *table_id, rq);
  });
}

TAVIK_API void ddatatf3(std::int32_t* status, const std::int32_t* table_id, const std::uint8_t* name,
                        const std::int32_t* name_length, const std::int32_t* count, const std::uint8_t* names,
                        const std::int32_t* lengths, const std::uint8_t* referenced_schema,
                        const std::int32_t* referenced_schema_length, const std::uint8_t* referenced_table,
                        const std::int32_t* referenced_table_length, const std::int32_t* referenced_count,
                        const std::uint8_t* referenced_names, const std::int32_t* referenced_lengths, std::int32_t*,
                        const std::int32_t* rules) {
  const auto n = ex::Name::of(name, name_length);
  const auto rs = ex::Name::of(referenced_schema, referenced_schema_length);
  const auto rt = ex::Name::of(referenced_table, referenced_table_length);
  const ex::ColumnNames columns{names, lengths, count != nullptr ? *count : -1};
  const ex::ColumnNames referenced{referenced_names, referenced_lengths,
                                   referenced_count != nullptr ? *referenced_count : -1};
  const bool valid = n && rs && rt && !rt->empty() && table_id != nullptr && rules != nullptr && columns.valid() &&
                     columns.count > 0 && referenced.valid();
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::foreign_key_steps::ForeignKeyRequest fk{*n, columns, *rs, *rt, referenced, {}, rules[0]};
    return ex::alter_reference_steps::add_table_reference(status[1], area, *table_id, fk);
  });
}
