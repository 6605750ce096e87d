// Access path records. Reading a table's indexes may unwind the compile (a dictionary error,
// or a full array that restarts the compile with twice the limit), so every local here is
// trivially destructible.
#include "compiler/optgen/optimizer/access_paths.h"

#include <algorithm>
#include <array>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/optimizer/bit_sets.h"

using tavik::compiler::CompileContext;
namespace opt = tavik::compiler::optimizer;
namespace ap = tavik::compiler::optimizer::access_path;
namespace pk = tavik::compiler::optimizer::path_kind;
namespace tr = tavik::compiler::table_ref;
namespace ile = tavik::compiler::index_list_entry;
namespace idd = tavik::compiler::index_description;

namespace {

// The first record of the table, -1 when its indexes were not read yet.
std::int32_t access_first_record(CompileContext& c, std::int32_t table_id) {
  const std::int32_t count = opt::work_area(c).access_path_count;
  for (std::int32_t r = 0; r < count; ++r) {
    if (opt::access_path_record(c, r)[ap::table_id] == table_id) return r;
  }
  return -1;
}

// Appends a record with the table id and the index entry and returns its number.
std::int32_t access_new_record(CompileContext& c, std::int32_t table_id, const std::int32_t* entry) {
  opt::WorkArea& w = opt::work_area(c);
  const std::int32_t r = w.access_path_count++;
  std::int32_t* record = opt::access_path_record(c, r);
  std::fill(record, record + opt::access_path_words, 0);
  record[ap::table_id] = table_id;
  std::copy(entry, entry + ile::words, record + ap::index_entry);
  // The one word of an entry that qqddci leaves as it finds it.
  record[ap::description_word] = 0;
  qoinse(&c, opt::access_path_key_set(c, r), opt::sco_set_bytes);
  return r;
}

// The table node's statistics into a primary or internal primary path.
void access_table_statistics(CompileContext& c, std::int32_t node, std::int32_t* record) {
  record[ap::entry_count] = tavik::compiler::get_word(c, node, tr::cardinality);
  record[ap::entry_length] = tavik::compiler::get_word(c, node, tr::keylen);
  record[ap::x_length] = tavik::compiler::get_word(c, node, tr::reclen);
  record[ap::w60] = tavik::compiler::get_word(c, node, tr::primary_key_count);
}

// 1 when every column the statement uses of the table is one of the path's key columns
// with the same collation.
std::int32_t access_index_only(CompileContext& c, std::int32_t node, const std::int32_t* record) {
  namespace col = tavik::compiler::expr::column;
  const std::int32_t keys = std::clamp(record[ap::key_count], 0, ap::tested_key_columns);
  for (std::int32_t cell = tavik::compiler::get_word(c, node, tr::columns); cell != 0;
       cell = tavik::compiler::get_word(c, cell, tavik::compiler::ws::cell_next)) {
    const std::int32_t reference = tavik::compiler::get_word(c, cell, tavik::compiler::ws::cell_element);
    const std::int32_t number = tavik::compiler::get_word(c, reference, col::ordinal);
    const std::int32_t collation = tavik::compiler::get_word(c, reference, tavik::compiler::expr::collation);
    bool found = false;
    for (std::int32_t j = 0; j < keys && !found; ++j) {
      found = record[ap::column + j] == number && record[ap::collation + j] == collation;
    }
    if (!found) return 0;
  }
  return 1;
}

// Makes sure that `more` records fit; otherwise the compile starts again with twice the
// access path limit.
void access_reserve(CompileContext& c, std::int32_t more) {
  if (c.access_path_limit > opt::work_area(c).access_path_count + more) return;
  c.access_path_limit *= 2;
  c.index_set_size = (c.access_path_limit + 7) / 8 + 1;
  c.index_set_area = 257 * c.index_set_size;
  c.restart_requested = 1;
  qqretm(&c, 1, -1);
}

void access_read_indexes(CompileContext& c, std::int32_t sco) {
  const std::int32_t node = opt::work_area(c).scos[static_cast<std::size_t>(sco)].table_reference;
  const std::int32_t table_id = tavik::compiler::get_word(c, node, tr::table_id);
  const bool first_only = tavik::compiler::get_word(c, node, tr::transition_mark) != 0;
  const bool columns_valid = tavik::compiler::get_word(c, node, tr::word_145) == 1;
  // Not cleared: only the entries qqddci counts are read, and of those only the words it
  // writes (the record takes the rest from its own clearing).
  std::array<std::int32_t, opt::index_batch * ile::words> entries;
  for (std::int32_t start = 0;; start += opt::index_batch) {
    std::int32_t count = opt::index_batch;
    qqddci(&c, table_id, entries.data(), start, &count);
    if (count < 0) qqlabt(&c, count);
    if (first_only) count = std::min(count, 1);
    const bool internal = start == 0 && (count == 0 || entries[ile::index_type] != pk::primary);
    access_reserve(c, count + (internal ? 1 : 0));
    if (internal) {
      std::array<std::int32_t, ile::words> own{};
      own[ile::index_type] = pk::internal_primary;
      own[ile::index_id] = -1;
      own[ile::column_count] = 1;
      own[ile::column_count + 1] = 1;
      const std::int32_t r = access_new_record(c, table_id, own.data());
      access_table_statistics(c, node, opt::access_path_record(c, r));
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t r = access_new_record(c, table_id, entries.data() + i * ile::words);
      std::int32_t* record = opt::access_path_record(c, r);
      const std::int32_t keys = std::clamp(record[ap::key_count], 0, ap::tested_key_columns);
      for (std::int32_t j = 0; j < keys; ++j) qoamse(&c, opt::access_path_key_set(c, r), record[ap::column + j]);
      const std::int32_t kind = record[ap::kind];
      if (kind == pk::primary || kind == pk::internal_primary) {
        access_table_statistics(c, node, record);
        continue;
      }
      std::array<std::int32_t, idd::words> facts{};
      std::int32_t status = 0;
      qqddia(&c, table_id, record[ap::index_id], 1, facts.data(), &status);
      if (status < 0) qqlabt(&c, status);
      record = opt::access_path_record(c, r);
      record[ap::entry_count] = facts[idd::cardinality] == -1 ? tavik::compiler::get_word(c, node, tr::cardinality)
                                                                : facts[idd::cardinality];
      record[ap::entry_length] = facts[idd::keylen];
      record[ap::w60] = facts[idd::reccolumns] - tavik::compiler::get_word(c, node, tr::primary_key_count);
      record[ap::x_length] = facts[idd::reclen];
      record[ap::statistics_a] = facts[idd::lid];
      record[ap::statistics_b] = facts[idd::attribute];
      if (columns_valid) record[ap::index_only] = access_index_only(c, node, record);
    }
    if (first_only || count < opt::index_batch) return;
  }
}

}  // namespace

std::int32_t qogidx(CompileContext* c, std::int32_t sco, std::int32_t k) {
  const std::int32_t node = opt::work_area(*c).scos[static_cast<std::size_t>(sco)].table_reference;
  const std::int32_t table_id = tavik::compiler::get_word(*c, node, tr::table_id);
  std::int32_t first = access_first_record(*c, table_id);
  if (first < 0) {
    access_read_indexes(*c, sco);
    first = access_first_record(*c, table_id);
  }
  const std::int32_t r = first + k;
  if (first < 0 || k < 0 || r >= opt::work_area(*c).access_path_count) return -1;
  return opt::access_path_record(*c, r)[ap::table_id] == table_id ? r : -1;
}

std::int32_t qogixp(CompileContext* c, std::int32_t record) {
  const std::int32_t table_id = opt::access_path_record(*c, record)[ap::table_id];
  std::int32_t r = record;
  while (r > 0 && opt::access_path_record(*c, r - 1)[ap::table_id] == table_id) --r;
  return record - r;
}

std::int32_t qofixn(CompileContext* c, std::int32_t index_id) {
  const std::int32_t count = opt::work_area(*c).access_path_count;
  for (std::int32_t r = 0; r < count; ++r) {
    if (opt::access_path_record(*c, r)[ap::index_id] == index_id) return r;
  }
  tavik::compiler::internal_error(*c, "QOP: qofixn", opt::err_no_such_index);
}

std::int32_t qogfld(CompileContext* c, std::int32_t record, std::int32_t column) {
  const std::int32_t* words = opt::access_path_record(*c, record);
  const std::int32_t keys = std::clamp(words[ap::key_count], 0, ap::tested_key_columns);
  for (std::int32_t j = 0; j < keys; ++j) {
    if (words[ap::column + j] == column) return j;
  }
  return -1;
}
