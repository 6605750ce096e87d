// CREATE INDEX at catalog level (create_index.h).
//
// Choices:
// - The key description lives only within the call, so the call holds it itself.
// - The table is opened for the transaction under the new index's id, so that a second
//   CREATE INDEX on the same table in one transaction opens it again rather than finding
//   it held without an access block to build from.
// - A build request whose key has no collated column carries its extraction entries in the
//   part-count form, which needs no key description: the storage's list form requires one.
// - Both the index record's length in storage and its TABLE_CONSTRAINTS row count the
//   length prefixes of the varying index and primary-key columns, so that the extraction
//   entries make up the record exactly.
#include "dictionary/executors/create_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/descriptor_release.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/executors/key_building.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/dbfiles/databank_files.h"

namespace tavik::dictionary::executors {

// Both forms share the words before part_count. The part-count form puts its entries straight
// after that word. The list form leaves the word at zero and puts a seven-word header there, then
// the entries, then the key description.
std::vector<std::int32_t> index_build_words(const IndexBuildRequest& rq, bool rebuild) {
  // The request's words before its extraction entries. A rebuild has two more, the lengths
  // that a replay takes as rebuilt already, before the part count.
  namespace ib = index_build;
  constexpr std::int32_t attribute = 0;
  constexpr std::int32_t databank = 1;
  constexpr std::int32_t kind = 2;
  constexpr std::int32_t index = 4;
  constexpr std::int32_t key_length = 5;
  constexpr std::int32_t record_length = 6;
  constexpr std::int32_t method = 7;
  constexpr std::int32_t rebuilt_key_length = 8;
  constexpr std::int32_t rebuilt_record_length = 9;
  // Every later position is derived from this one, so the two extra rebuild words shift the whole
  // tail by two: the list form's entries start at word 15 for a first build and at 17 for a
  // rebuild.
  const std::int32_t part_count = rebuild ? 10 : 8;  // the part-count form: the entries follow
  const std::int32_t list_words = part_count + 1;     // the list form: its words from part_count on
  const std::int32_t list_at = part_count + 2;
  constexpr std::int32_t list_at_value = 6;
  const std::int32_t list_end = part_count + 3;
  const std::int32_t description_at = part_count + 4;
  const std::int32_t description_words = part_count + 5;
  const std::int32_t entry_count = part_count + 6;
  const std::int32_t entries = part_count + 7;
  constexpr std::int32_t list_header = 7;  // from part_count to entry_count
  const auto n = static_cast<std::int32_t>(rq.entries.size());
  const auto key_words = rq.described ? static_cast<std::int32_t>(rq.key.size()) : 0;
  // Sized for the list form in both cases. The part-count form starts its entries six words
  // earlier, so six zero words stay at its end.
  std::vector<std::int32_t> p(static_cast<std::size_t>(entries + 3 * n + key_words), 0);
  p[attribute] = rq.packed ? ib::compressed_record : ib::plain_record;
  p[databank] = rq.databank;
  p[kind] = rq.kind;
  p[index] = rq.index;
  p[key_length] = rq.key_length;
  p[record_length] = rq.record_length;
  // The packed choice is written twice, here as the storage method and in the attribute word as
  // the record form; the two must agree.
  p[method] = rq.packed ? storage::object_type::compressed_method : storage::object_type::plain_method;
  if (rebuild) {
    p[rebuilt_key_length] = rq.key_length;
    p[rebuilt_record_length] = rq.record_length;
  }
  auto at = p.begin() + entries;
  if (rq.described) {
    // Counts the words from part_count to the end of the request. With 2 entries and a 20-word key
    // it is 6 + 20 + 7 = 33, and 8 + 33 = 41 is the whole size of a first build.
    p[list_words] = 3 * n + key_words + list_header;
    p[list_at] = list_at_value;
    p[list_end] = 3 * n + 1;
    // Counted from part_count, not from the start of the request: the description follows the
    // seven header words and the three words of each entry.
    p[description_at] = 3 * n + list_header;
    p[description_words] = key_words;
    p[entry_count] = n;
  } else {
    p[part_count] = n;
    at = p.begin() + part_count + 1;
  }
  for (const auto& entry : rq.entries) at = std::copy(entry.begin(), entry.end(), at);
  // Continues where the entries ended, which is the place that description_at gives, so the
  // description has to be copied after them.
  if (rq.described) std::copy(rq.key.begin(), rq.key.end(), at);
  return p;
}

namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tc = typecodes;

namespace index_kinds {
// TABLE_CONSTRAINTS kinds.
constexpr std::int32_t plain = 2;
// These kinds go into the catalog rows; the storage request takes its kind from index_build
// instead, so the two sets must not be mixed.
constexpr std::int32_t unique = 4;
}  // namespace index_kinds

// Decides whether a column may be given a collation of its own in the index.
bool character_column(std::int32_t code) {
  return code == tc::character || code == tc::character_varying || is_national(code);
}

struct IndexRequest {
  bool unique = false;
  Name index_schema;
  Name index_name;
  Name table_schema;
  Name table_name;
  ColumnNames columns;
  // One word per column, read and written. On the way in, a negative word means descending and an
  // absolute value above 1 names a collation. The span covers the caller's own array, which gets
  // the missing-column marks back.
  std::span<std::int32_t> words;
};

// One index column as found.
struct IndexColumn {
  Name name;
  // Zero means that no collation has to be applied, recorded or loaded, which is also how a
  // built-in collation named in the request is kept.
  std::int32_t collation = 0;
  bool descending = false;
};

// The index's key and record as they are laid out.
struct IndexLayout {
  KeyDescription description;
  // Each entry is an offset in the table record, a length, and either the column's order or an
  // index_build mark. Their sequence is the sequence of the parts in the index record.
  std::vector<std::array<std::int32_t, 3>> entries;
  // Held back until the primary key has been added, because the length prefixes come after all the
  // key parts.
  std::vector<std::array<std::int32_t, 3>> varying;  // of the index columns, in index order
  std::vector<IndexColumn> columns;
  // Covers the index columns and the primary key, but no length prefixes; record_length has those
  // as well. A varying column of 10 bytes with a 2-byte prefix, on a table with a 4-byte fixed
  // key, gives 14 here and 16 there.
  std::int32_t key_length = 0;
  std::int32_t record_length = 0;
  // Sum of the estimated column lengths, weighed against record_length to decide on compression.
  std::int32_t estimate = 0;
  std::int32_t key_columns = 0;  // the primary key's
};

// The schema of the index and its table: both given and equal, one given and the default
// schema, or none given.
std::int32_t index_schema(const std::int32_t* area, const IndexRequest& rq, Name& schema) {
  const Name fallback = default_schema(area);
  if (!rq.index_schema.empty() && !rq.table_schema.empty()) {
    schema = rq.index_schema;
    return rq.index_schema.same_as(rq.table_schema) ? 0 : create_index::other_schema;
  }
  if (rq.index_schema.empty() && rq.table_schema.empty()) {
    schema = fallback;
    return 0;
  }
  // The name without a schema belongs to the default schema, so the given one must be that same
  // schema. With default S, an index S.I on T is accepted and R.I on T is refused.
  schema = rq.index_schema.empty() ? rq.table_schema : rq.index_schema;
  return schema.same_as(fallback) ? 0 : create_index::other_schema;
}

// The index columns in order: 0, or a refusal. Missing columns get out word 1 (into
// `missing`), the others 0.
std::int32_t index_columns(std::int32_t usr, const IndexRequest& rq, std::int32_t table, IndexLayout& ix,
                           std::vector<std::int32_t>& missing) {
  namespace ci = create_index;
  namespace cf = pr::column_facts;
  // A missing column does not end the loop, so that one call can mark all of them. Any other
  // refusal returns at once, and the marks gathered so far are then not handed back.
  bool any_missing = false;
  for (std::int32_t k = 0; k < rq.columns.count; ++k) {
    const Name name = rq.columns.at(k);
    const std::int32_t word = rq.words[static_cast<std::size_t>(k)];
    std::array<std::int32_t, cf::words> facts{};
    if (const std::int32_t r = read_column(usr, table, name, facts); r != 0) {
      if (r != no_row) return unexpected(r);
      missing[static_cast<std::size_t>(k)] = index_word::missing;
      any_missing = true;
      continue;
    }
    const std::int32_t type = facts[cf::type];
    if (is_large_object(type)) return ci::large_object;
    if (std::abs(word) > 1 && !character_column(type)) return ci::not_character;
    IndexColumn column{name, facts[cf::collation], word < 0};
    // The column's own collation stands unless the word names another. Word -1 is descending with
    // the column's collation; word -500 is descending with collation 500, or with none if 500 is
    // built in.
    if (std::abs(word) > 1) column.collation = builtin_collation(std::abs(word)) ? 0 : std::abs(word);
    const std::int32_t length = facts[cf::internal_length];
    ix.description.add(type, length, column.collation, column.descending);
    // The entry has a single word for both facts, and a collation takes it. The direction of a
    // collated column therefore reaches storage through the key description alone.
    const std::int32_t order = column.collation != 0 ? column.collation
                               : column.descending   ? index_word::descending
                                                     : index_word::ascending;
    ix.entries.push_back({facts[cf::internal_offset], length, order});
    ix.key_length += length;
    ix.record_length += length;
    ix.estimate += estimated(length);
    if (is_varying(type)) {
      const std::int32_t prefix = length_prefix(type, declared_length(type, length));
      ix.record_length += prefix;
      ix.varying.push_back({facts[cf::vc_offset], prefix, index_build::varying_part});
    }
    // Tested after each column, so the sum stops growing soon after it passes the limit.
    if (ix.record_length > max_record_length()) return ci::record_too_long;
    ix.columns.push_back(column);
  }
  return any_missing ? ci::no_column : 0;
}

// The base table's primary key behind the index columns, then the varying parts.
std::int32_t primary_key(std::int32_t usr, const std::array<std::int32_t, pr::records::base_table::words>& table,
                         IndexLayout& ix) {
  namespace bt = pr::records::base_table;
  namespace kc = pr::key_column;
  // Summed apart from the index columns, because the primary key is extracted as one piece of this
  // length.
  std::int32_t key_length = 0;
  std::int32_t varying_from = -1;
  for (std::int32_t position = 1; position <= table[bt::key_columns]; ++position) {
    std::array<std::int32_t, kc::words> column{};
    std::int32_t ascending = 0;
    Status s(usr);
    ddgkc1_c(s.data(), table[bt::id], table[bt::key_constraint], position, column.data(), &ascending);
    // The table's record says that this position exists, so a missing row is no ordinary "not
    // found" and is passed on under another code.
    if (s.result() != 0) return unexpected(s.result() == no_row ? duplicate : s.result());
    const std::int32_t type = column[kc::type];
    const std::int32_t length = column[kc::internal_length];
    ix.description.add(type, length, column[kc::collation]);
    key_length += length;
    ix.estimate += estimated(length);
    ix.record_length += length;
    if (is_varying(type)) {
      ix.record_length += length_prefix(type, declared_length(type, length));
      // Keeps the lowest offset of the key's length prefixes, whatever order the key columns come
      // in.
      varying_from = varying_from < 0 ? column[kc::vc_offset] : std::min(varying_from, column[kc::vc_offset]);
    }
    if (ix.record_length > max_record_length()) return create_index::record_too_long;
  }
  ix.key_length += key_length;
  ix.key_columns = table[bt::key_columns];
  // A single entry from offset 0 copies the whole key, which relies on the key columns standing
  // first and without gaps in the table record.
  ix.entries.push_back({0, key_length, index_build::table_key});
  // Takes everything from the first prefix to the end of the table record. In a record of 60 bytes
  // with prefixes at 56 and 58 the entry is 4 bytes long. It matches record_length only while that
  // tail holds nothing but the key's prefixes.
  if (varying_from >= 0)
    ix.entries.push_back({varying_from, table[bt::record_length] - varying_from, index_build::varying_part});
  // The index columns' prefixes go in last and in reverse: for varying columns A and B, B's prefix
  // comes before A's.
  ix.entries.insert(ix.entries.end(), ix.varying.rbegin(), ix.varying.rend());
  return 0;
}

// The index in storage: built from the table's rows, or created empty inside CREATE SCHEMA.
std::int32_t index_storage(std::int32_t usr, const std::int32_t* area, const IndexRequest& rq, std::int32_t id,
                           const std::array<std::int32_t, pr::records::base_table::words>& table, IndexLayout& ix) {
  namespace bt = pr::records::base_table;
  std::vector<std::int32_t> key = ix.description.finish();
  // Needs the final lengths, so primary_key must have run before.
  const bool packed = compressed(ix.record_length, ix.estimate);
  if (in_schema_definition(area)) {
    const IndexShape shape{table[bt::id], id, table[bt::databank], ix.key_length, ix.record_length};
    const std::int32_t r = create_empty_index(usr, shape, packed, key);
    return r < 0 ? r : 0;
  }
  std::int32_t tda = 0;
  if (const std::int32_t r = open_for_transaction(usr, table, id, &tda); r < 0) return r;
  // The build writes into this access block's record, so it cannot go on without one.
  if (tda == 0) return pr::code::inconsistent;
  const IndexBuildRequest build{table[bt::databank],
                                id,
                                rq.unique ? index_build::unique : index_build::plain,
                                ix.key_length,
                                ix.record_length,
                                packed,
                                ix.entries,
                                !ix.description.empty(),
                                key};
  std::vector<std::int32_t> request = index_build_words(build, false);
  // Storage is told the operation through this word, so it must be set before the call.
  pool_record(tda)[exec::tda::status] = exec::storage_op::op::create_index;
  Status s(usr);
  dsloc2(s.data(), pool_record(tda), request.data());
  // Repeated keys in the existing rows are a refusal of the statement, not a storage error, and
  // are told apart before the general test. Other positive results count as success.
  if (s.result() == index_build::unique_violation) return create_index::duplicate_keys;
  return s.result() < 0 ? s.result() : 0;
}

// The index's OBJECTS, TABLE_CONSTRAINTS and KEY_COLUMN_USAGE rows and its uses of
// collations.
std::int32_t index_rows(std::int32_t usr, const IndexRequest& rq, const Name& schema, std::int32_t id,
                        const std::array<std::int32_t, pr::records::base_table::words>& table,
                        const IndexLayout& ix) {
  namespace bt = pr::records::base_table;
  namespace k = index_kinds;
  if (const std::int32_t r = insert_object(usr, schema, rq.index_name, catalog_object::index, id); r != 0)
    return r == duplicate ? create_index::name_taken : unexpected(r);
  const std::int32_t kind = rq.unique ? k::unique : k::plain;
  {
    namespace c = pr::new_constraint;
    std::array<std::int32_t, c::words> record{};
    record[c::table] = table[bt::id];
    record[c::constraint] = id;
    record[c::databank] = table[bt::databank];
    record[c::kind] = kind;
    record[c::key_columns] = static_cast<std::int32_t>(ix.columns.size());
    record[c::key_length] = ix.key_length;
    // Index columns plus primary-key columns: an index on two columns of a table with a one-column
    // key has 2 key columns and 3 record columns. The key length above already includes the
    // primary key.
    record[c::record_columns] = record[c::key_columns] + ix.key_columns;
    record[c::record_length] = ix.record_length;
    Status s(usr);
    dditc1(s.data(), record.data());
    if (s.result() == duplicate) return create_index::name_taken;
    if (s.result() != 0) return unexpected(s.result());
  }
  std::int32_t position = 0;
  for (const IndexColumn& column : ix.columns) {
    if (const std::int32_t r = insert_key_column(usr, table[bt::id], kind, id, ++position, column.collation,
                                                 column.name, column.descending);
        r != 0)
      return unexpected(r);
    if (column.collation == 0) continue;
    Status s(usr);
    ddior1_c(s.data(), id, catalog_object::index, column.collation, catalog_object::collation);
    // Two index columns may share a collation; the second one finds the use recorded already,
    // which is fine.
    if (s.result() != 0 && s.result() != duplicate) return unexpected(s.result());
    if (const std::int32_t r = load_collation(usr, column.collation); r != 0) return unexpected(r);
  }
  return 0;
}

std::int32_t create_index_at(std::int32_t usr, const std::int32_t* area, const IndexRequest& rq,
                             std::int32_t* index_id) {
  namespace ci = create_index;
  namespace bt = pr::records::base_table;
  Name schema;
  // Settles the one schema that the owner test and both name lookups below work with.
  if (const std::int32_t r = index_schema(area, rq, schema); r != 0) return r;
  if (const std::int32_t r = owner_test(usr, area, schema, ci::not_owner); r != 0) return r;
  if (rq.columns.count > max_index_columns) return ci::too_many_columns;
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  *index_id = id;
  {
    std::int32_t found = 0;
    Status s(usr);
    ddgob1_c(s.data(), &found, schema.bytes.data(), schema.length, rq.index_name.bytes.data(), rq.index_name.length,
             catalog_object::index);
    // Here the row's absence is the good case; finding one means the name is in use.
    if (s.result() == 0) return ci::name_taken;
    if (s.result() != no_row) return unexpected(s.result());
  }
  std::array<std::int32_t, bt::words> table{};
  {
    Status s(usr);
    ddgtx1_c(s.data(), schema.bytes.data(), schema.length, rq.table_name.bytes.data(), rq.table_name.length,
             table.data());
    if (s.result() == no_row) return ci::no_table;
    if (s.result() != 0) return unexpected(s.result());
  }
  {
    namespace d = pr::records::databank_description;
    std::array<std::int32_t, d::words> databank{};
    if (const std::int32_t r = read_databank(usr, table[bt::databank], Name{}, databank); r != 0)
      return r == no_row ? ci::no_table : unexpected(r);
    // A unique index is accepted only in a databank of one of these two kinds, and this is tested
    // before any storage is touched.
    const bool logged = databank[d::kind] == databank_kind::trans_type || databank[d::kind] == databank_kind::log_type;
    if (rq.unique && !logged) return ci::unique_needs_logging;
  }
  IndexLayout ix;
  std::vector<std::int32_t> missing(static_cast<std::size_t>(rq.columns.count), 0);
  if (const std::int32_t r = index_columns(usr, rq, table[bt::id], ix, missing); r != 0) {
    // Only this refusal overwrites the caller's words: 0 for columns that were found and the
    // missing mark for the others. After other refusals they still hold the request.
    if (r == ci::no_column) std::ranges::copy(missing, rq.words.begin());
    return r;
  }
  if (const std::int32_t r = primary_key(usr, table, ix); r != 0) return r;
  // Storage comes before the catalog rows, so a build refused for duplicate keys has written none
  // of them.
  if (const std::int32_t r = index_storage(usr, area, rq, id, table, ix); r != 0) return r;
  if (const std::int32_t r = index_rows(usr, rq, schema, id, table, ix); r != 0) return r;
  if (in_schema_definition(area)) return 0;
  Status s(usr);
  dddra2_c(s.data(), table[bt::id]);
  return unexpected(s.result());
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void v82_ddcix3(std::int32_t* status, std::int32_t* index_id, const std::int32_t* unique,
                          const std::uint8_t* index_schema, const std::int32_t* index_schema_length,
                          const std::uint8_t* index_name, const std::int32_t* index_name_length,
                          const std::uint8_t* table_schema, const std::int32_t* table_schema_length,
                          const std::uint8_t* table_name, const std::int32_t* table_name_length,
                          const std::int32_t* count, const std::uint8_t* names, const std::int32_t* lengths,
                          std::int32_t* words) {
  const auto is = ex::Name::of(index_schema, index_schema_length);
  const auto in = ex::Name::of(index_name, index_name_length);
  const auto ts = ex::Name::of(table_schema, table_schema_length);
  const auto tn = ex::Name::of(table_name, table_name_length);
  // A null count becomes -1, which the test for a positive count below turns away.
  const ex::ColumnNames columns{names, lengths, count != nullptr ? *count : -1};
  // The two schema names may be empty, which selects the default schema; the index and table names
  // may not.
  const bool valid = is && in && !in->empty() && ts && tn && !tn->empty() && index_id != nullptr &&
                     unique != nullptr && columns.valid() && columns.count > 0 && words != nullptr;
  // The body dereferences the pointers that were tested for null above, so it depends on execute
  // running it only when valid is true.
  ex::execute(status, valid, [&](std::int32_t* area) {
    const ex::IndexRequest rq{*unique != 0, *is, *in, *ts, *tn, columns,
                              std::span<std::int32_t>(words, static_cast<std::size_t>(columns.count))};
    return ex::create_index_at(status[1], area, rq, index_id);
  });
}
