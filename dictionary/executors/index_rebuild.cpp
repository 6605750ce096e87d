// The rebuild of a table's indexes after its key changed (alter_table.h): every index
// record ends with the table's key, so each index is laid out again over the converted
// record and rebuilt from the stored rows at the commit.
//
// Choices:
// - The rebuilds are queued behind the conversion of the rows in the same transaction, so
//   they name the table with the key and record lengths it has after the conversion, which
//   the storage checks the table against when it applies them.
// - The table's indexes are listed first and rebuilt afterwards: the rewrite of an index's
//   catalog row would otherwise move under the listing.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_steps.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/dbfiles/databank_files.h"

namespace tavik::dictionary::executors {
namespace index_rebuild_steps {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tk = pr::table_key;
namespace cf = pr::column_facts;
namespace kc = pr::key_column;

// TABLE_CONSTRAINTS kinds of a unique index.
constexpr std::int32_t unique_index_kind = 4;

using Entry = std::array<std::int32_t, 3>;

// The table's key as its first columns in storage order lay it out.
struct TableKey {
  std::vector<Entry> segments;  // {type, length, collation}
  std::int32_t columns = 0;
  std::int32_t length = 0;
  std::int32_t prefixes = 0;
  std::int32_t estimate = 0;
  std::int32_t varying_from = -1;  // the first length prefix of a varying key column
};

std::int32_t read_table_key(std::int32_t usr, std::int32_t table, std::int32_t key_columns, TableKey& key) {
  std::int32_t offset = 0;
  for (std::int32_t k = 0; k < key_columns; ++k) {
    std::array<std::int32_t, cf::words> column{};
    std::array<std::uint8_t, name_bytes> name{};
    column[cf::internal_offset] = offset;
    Status s(usr);
    ddgco1_c(s.data(), pr::column_access::by_offset, table, column.data(), name.data());
    if (s.result() != 0) return s.result() == no_row ? pr::code::inconsistent : unexpected(s.result());
    const std::int32_t type = column[cf::type];
    const std::int32_t length = column[cf::internal_length];
    key.segments.push_back({type, length, column[cf::collation]});
    key.length += length;
    key.estimate += estimated(length);
    if (is_varying(type)) {
      key.prefixes += length_prefix(type, declared_length(type, length));
      key.varying_from =
          key.varying_from < 0 ? column[cf::vc_offset] : std::min(key.varying_from, column[cf::vc_offset]);
    }
    offset += length;
    ++key.columns;
  }
  return 0;
}

// The indexes of the table as the catalog lists them.
std::int32_t list_indexes(std::int32_t usr, std::int32_t table, std::vector<std::array<std::int32_t, tk::words>>& out) {
  for (std::int32_t mode = 1;; mode = 0) {
    std::array<std::int32_t, tk::words> index{};
    index[tk::table] = table;
    Status s(usr, mode);
    ddgxt1(s.data(), index.data());
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return unexpected(s.result());
    out.push_back(index);
  }
}

// An index laid out over the table's record: its columns, then the table's key, then the
// length prefixes.
struct IndexLayout {
  std::vector<Entry> entries;
  std::vector<std::int32_t> key;
  bool described = false;
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  std::int32_t estimate = 0;
};

// 0, 1 when the index record is too long, or an error.
std::int32_t lay_out(std::int32_t usr, std::int32_t table, std::int32_t constraint, std::int32_t columns,
                     const TableKey& table_key, std::int32_t table_record_length, IndexLayout& out) {
  KeyDescription description;
  std::vector<Entry> varying;
  out.estimate = table_key.estimate;
  for (std::int32_t position = 1; position <= columns; ++position) {
    std::array<std::int32_t, kc::words> column{};
    std::int32_t ascending = 1;
    Status s(usr);
    ddgkc1_c(s.data(), table, constraint, position, column.data(), &ascending);
    if (s.result() != 0) return pr::code::inconsistent;
    const std::int32_t type = column[kc::type];
    const std::int32_t length = column[kc::internal_length];
    const bool descending = ascending == 0;
    description.add(type, length, column[kc::collation], descending);
    const std::int32_t order = column[kc::collation] != 0 ? column[kc::collation] : descending ? -1 : 0;
    out.entries.push_back({column[kc::internal_offset], length, order});
    out.key_length += length;
    out.record_length += length;
    out.estimate += estimated(length);
    if (is_varying(type)) {
      const std::int32_t prefix = length_prefix(type, declared_length(type, length));
      out.record_length += prefix;
      varying.push_back({column[kc::vc_offset], prefix, index_build::varying_part});
    }
  }
  // The table's key segments follow the index columns'.
  for (const Entry& segment : table_key.segments) description.add(segment[0], segment[1], segment[2]);
  out.key_length += table_key.length;
  out.record_length += table_key.length + table_key.prefixes;
  if (out.record_length > max_record_length()) return 1;
  out.entries.push_back({0, table_key.length, index_build::table_key});
  if (table_key.varying_from >= 0)
    out.entries.push_back(
        {table_key.varying_from, table_record_length - table_key.varying_from, index_build::varying_part});
  out.entries.insert(out.entries.end(), varying.rbegin(), varying.rend());
  out.described = !description.empty();
  out.key = description.finish();
  return 0;
}

// The build request of index `constraint` of a TABLE_CONSTRAINTS kind, laid out as `ix`,
// over the work area's table. Its kind tells the duplicate-key check of a unique build
// whether rows with a NULL key column pass (a UNIQUE constraint) or not (a unique index).
IndexBuildRequest build_request(const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                                const IndexLayout& ix) {
  const std::int32_t build_kind = kind == unique_kind         ? index_build::unique_constraint
                                  : kind == unique_index_kind ? index_build::unique
                                                              : index_build::plain;
  return {
      area[ddwork::work_area::table_databank],   constraint, build_kind,   ix.key_length, ix.record_length,
      compressed(ix.record_length, ix.estimate), ix.entries, ix.described, ix.key};
}

// The index built (storage operation 11) or rebuilt (23) from the table's rows at the commit,
// behind the conversion of the rows, so with the table's lengths after it: 0 or the error.
std::int32_t queue_build(std::int32_t usr, const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                         const IndexLayout& ix, const TableKey& table_key, std::int32_t table_record_length,
                         bool rebuild) {
  const std::int32_t* old_block = pool_record(area[ddwork::work_area::alter_table_block]);
  std::vector<std::int32_t> request = index_build_words(build_request(area, constraint, kind, ix), rebuild);
  const std::int32_t operation = rebuild ? exec::storage_op::op::rebuild_index : exec::storage_op::op::create_index;
  Status s(usr);
  if (old_block[exec::tda::key_length] == table_key.length &&
      old_block[exec::tda::record_length] == table_record_length) {
    // No conversion: the build may read the rows through the table's own block.
    std::int32_t* block = pool_record(area[ddwork::work_area::alter_table_block]);
    block[exec::tda::status] = operation;
    dsloc2(s.data(), block, request.data());
    return s.result();
  }
  std::vector<std::int32_t> block(old_block, old_block + exec::tda::header_words);
  block[exec::tda::key_length] = table_key.length;
  block[exec::tda::record_length] = table_record_length;
  block[exec::tda::status] = operation;
  dsloc2(s.data(), block.data(), request.data());
  return s.result();
}

}  // namespace index_rebuild_steps

std::int32_t rebuild_indexes(std::int32_t usr, const std::int32_t* area, std::int32_t table, std::int32_t key_columns,
                             std::int32_t record_length) {
  namespace rs = index_rebuild_steps;
  namespace wa = ddwork::work_area;
  namespace tk = primitives::table_key;
  if (area[wa::alter_table_block] == 0 || key_columns < 1) return primitives::code::invalid_parameter;
  rs::TableKey key;
  if (const std::int32_t r = rs::read_table_key(usr, table, key_columns, key); r != 0) return r;
  std::vector<std::array<std::int32_t, primitives::table_key::words>> indexes;
  if (const std::int32_t r = rs::list_indexes(usr, table, indexes); r != 0) return r;
  for (const auto& index : indexes) {
    rs::IndexLayout ix;
    const std::int32_t columns = index[tk::key_columns];
    if (const std::int32_t r = rs::lay_out(usr, table, index[tk::constraint], columns, key, record_length, ix); r != 0)
      return r;
    if (const std::int32_t r = rs::queue_build(usr, area, index[tk::constraint], index[tk::kind], ix, key, record_length, true);
        r != 0)
      return unexpected(r);
    namespace kf = primitives::key_figures;
    std::array<std::int32_t, kf::words> figures{};
    figures[kf::table] = table;
    figures[kf::kind] = index[tk::kind];
    figures[kf::constraint] = index[tk::constraint];
    figures[kf::key_columns] = columns;
    figures[kf::key_length] = ix.key_length;
    figures[kf::record_columns] = columns + key.columns;
    figures[kf::record_length] = ix.record_length;
    Status s(usr);
    dduxt1(s.data(), figures.data());
    if (s.result() != 0) return primitives::code::inconsistent;
  }
  return 0;
}

namespace index_rebuild_steps {

// The layout of a new key index over the work area's table and key.
std::int32_t lay_out_key_index(std::int32_t usr, const std::int32_t* area, std::int32_t constraint,
                               std::int32_t columns, TableKey& key, IndexLayout& ix) {
  namespace wa = ddwork::work_area;
  const std::int32_t table = area[wa::object_id];
  if (const std::int32_t r = read_table_key(usr, table, area[wa::key_columns_added], key); r != 0) return r;
  return lay_out(usr, table, constraint, columns, key, area[wa::record_length], ix);
}

}  // namespace index_rebuild_steps

std::int32_t key_index_request(std::int32_t usr, const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                               std::int32_t columns, std::vector<std::int32_t>& request) {
  namespace rs = index_rebuild_steps;
  rs::TableKey key;
  rs::IndexLayout ix;
  if (const std::int32_t r = rs::lay_out_key_index(usr, area, constraint, columns, key, ix); r != 0) return r;
  request = index_build_words(rs::build_request(area, constraint, kind, ix), false);
  return 0;
}

std::int32_t build_key_index(std::int32_t usr, const std::int32_t* area, std::int32_t constraint, std::int32_t kind,
                             std::int32_t columns, bool from_rows) {
  namespace rs = index_rebuild_steps;
  namespace wa = ddwork::work_area;
  rs::TableKey key;
  rs::IndexLayout ix;
  if (const std::int32_t r = rs::lay_out_key_index(usr, area, constraint, columns, key, ix); r != 0) return r;
  if (from_rows) return rs::queue_build(usr, area, constraint, kind, ix, key, area[wa::record_length], false);
  const IndexShape shape{area[wa::object_id], constraint, area[wa::table_databank], ix.key_length, ix.record_length};
  const std::int32_t r = create_empty_index(usr, shape, compressed(ix.record_length, ix.estimate), ix.key);
  return r < 0 ? r : 0;
}

}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddrix2_c(std::int32_t* status, std::int32_t table_id, std::int32_t key_columns,
                        std::int32_t record_length) {
  ex::execute(status, key_columns > 0 && record_length > 0, [&](std::int32_t* area) {
    return ex::rebuild_indexes(status[1], area, table_id, key_columns, record_length);
  });
}
