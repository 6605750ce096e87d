// Test scaffolding of semantic analysis: a binder that binds a column reference left
// unbound from a fake dictionary's catalog (for stand-ins that bypass name binding), and
// a scope that puts stand-ins into the walk's analyser table and takes them out again.
//
// The binder searches the table primaries of the FROM list of the current level, then of
// the enclosing levels, for a table of the catalog (by table name or correlation name,
// when the reference is qualified) that has the column. It makes the table reference of
// a primary once (word 14 of the primary) and fills the column reference as binding does:
// word 23 the table reference, 5 the data type, 21/20 the column's collation, 24, 26,
// 27, 32 and 37 the column's facts. A column it cannot find stays unbound.
//
// Header only: not part of the engine library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/semantic/analysis_layout.h"
#include "compiler/front/semantic/semantic_analysis.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/operation_collation.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::testing {

// Puts stand-ins into the analyser table for the life of the scope.
class AnalyserScope {
 public:
  AnalyserScope() : saved_(analysis::analysers()) {}
  AnalyserScope(const AnalyserScope&) = delete;
  AnalyserScope& operator=(const AnalyserScope&) = delete;
  ~AnalyserScope() { analysis::analysers() = saved_; }
  analysis::AnalyserTable& table() { return analysis::analysers(); }

 private:
  analysis::AnalyserTable saved_;
};

// The catalog the binder reads (one at a time, like the fake dictionary).
inline const fake::Catalog*& binder_catalog() {
  static const fake::Catalog* catalog = nullptr;
  return catalog;
}

namespace binder_detail {

inline std::string text_of(CompileContext& c, std::int32_t string_node) {
  std::array<char, name_field_bytes> text{};
  qqrstr(&c, text.data(), name_field_bytes, string_node);
  return text.data();
}

// Text of a simple name, or of the name part of a qualified name.
inline std::string simple_text(CompileContext& c, std::int32_t simple) {
  return simple != 0 ? text_of(c, get_word(c, simple, simple_name::text)) : std::string();
}

struct Found {
  std::int32_t primary = 0;
  const fake::Table* table = nullptr;
  std::int32_t column = -1;
};

inline Found search_primary(CompileContext& c, std::int32_t primary, std::string_view qualifier,
                            std::string_view column) {
  namespace te = table_expr;
  if (get_word(c, primary, te::form) == te::form_code::joined) {
    Found f = search_primary(c, get_word(c, primary, te::preserved_operand), qualifier, column);
    return f.table != nullptr ? f
                              : search_primary(c, get_word(c, primary, te::other_operand), qualifier, column);
  }
  const std::int32_t name = get_word(c, primary, te::table_name);
  const std::string table_name = name != 0 ? simple_text(c, get_word(c, name, qualified_name::name)) : "";
  const std::int32_t correlation = get_word(c, primary, te::correlation);
  const std::string correlation_name =
      correlation != 0 ? text_of(c, get_word(c, correlation, identifier::text)) : std::string();
  if (!qualifier.empty() && qualifier != table_name && qualifier != correlation_name) return {};
  for (const fake::Table& t : binder_catalog()->tables) {
    if (t.name != table_name) continue;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      if (t.columns[i].name == column) return {primary, &t, static_cast<std::int32_t>(i)};
    }
  }
  return {};
}

inline std::int32_t table_reference(CompileContext& c, const Found& f, std::int32_t level) {
  std::int32_t reference = get_word(c, f.primary, table_expr::table_reference);
  if (reference != 0) return reference;
  std::array<std::uint8_t, table_ref::name_block_bytes> names{};
  std::copy(f.table->schema.begin(), f.table->schema.end(), names.begin());
  std::copy(f.table->name.begin(), f.table->name.end(), names.begin() + table_ref::name_field_bytes);
  const std::array<std::int32_t, table_ref::description_words> description = {
      f.table->lid,          f.table->attribute,         f.table->cardinality,
      f.table->keylen,       f.table->primary_key_count, f.table->reclen,
      f.table->check_clause, f.table->with_check_option, f.table->view_updatable};
  const std::array<std::int32_t, table_ref::storage_statistics_words> statistics = {2048, 2048, -1};
  reference = qqcsco(&c, names.data(), get_word(c, f.primary, table_expr::correlation), f.table->id,
                     description.data(), 0, level, statistics.data(), 0);
  set_word(c, f.primary, table_expr::table_reference, reference);
  return reference;
}

}  // namespace binder_detail

// The binder: a routine of the analyser table's qmbndc type.
inline void bind_from_catalog(CompileContext* c, std::int32_t node, std::int32_t* analysis) {
  namespace bd = binder_detail;
  namespace col = expr::column;
  if (binder_catalog() == nullptr || get_word(*c, node, expr::column::table_reference) != 0) return;
  const std::int32_t name = get_word(*c, node, col::name);
  const std::int32_t qualifier = get_word(*c, name, column_name::table);
  const std::string qualifier_text =
      qualifier != 0 ? bd::simple_text(*c, get_word(*c, qualifier, qualified_name::name)) : std::string();
  const std::string column =
      bd::text_of(*c, get_word(*c, get_word(*c, name, column_name::column), identifier::text));

  std::array<std::int32_t, analysis::words> level_context{};
  for (std::int32_t level = analysis[analysis::ctx::level]; level >= -1; --level) {
    const std::int32_t* context = analysis;
    if (level != analysis[analysis::ctx::level]) {
      qmqget(c, level_context.data(), level);
      context = level_context.data();
    }
    for (std::int32_t cell = context[analysis::ctx::from_list]; cell != 0;
         cell = get_word(*c, cell, ws::cell_next)) {
      const bd::Found f =
          bd::search_primary(*c, get_word(*c, cell, ws::cell_element), qualifier_text, column);
      if (f.table == nullptr) continue;
      const fake::Column& k = f.table->columns[static_cast<std::size_t>(f.column)];
      const std::int32_t code = qqctct(k.type);
      set_word(*c, node, col::table_reference, bd::table_reference(*c, f, std::max(level, 0)));
      set_word(*c, node, expr::data_type, qqctyp(c, code, k.size, k.decimals, 0));
      set_word(*c, node, col::record_offset, k.record_offset);
      set_word(*c, node, col::ordinal, f.column + 1);
      set_word(*c, node, col::blen, k.blen);
      set_word(*c, node, col::null_value_option, k.null_option);
      set_word(*c, node, col::table_id, f.table->id);
      set_word(*c, node, expr::collation, k.collation_id);
      set_word(*c, node, expr::coercibility,
               k.collation_id != 0 ? coercibility::implicit : coercibility::none);
      return;
    }
  }
}

// A scope in which bind_from_catalog reads the catalog. Name binding itself is real: the
// analyser table keeps qmbndc, and the tables are resolved through the installed fake
// dictionary.
class BinderScope : public AnalyserScope {
 public:
  explicit BinderScope(const fake::Catalog& catalog) { binder_catalog() = &catalog; }
  ~BinderScope() { binder_catalog() = nullptr; }
};

}  // namespace tavik::compiler::testing
