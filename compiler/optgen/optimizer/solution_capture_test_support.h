// Test support: what the solution routines were handed, copied out in their stub's hook
// (the records are released when the block ends), and a small catalog builder with
// column statistics.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/front/parser/statement_corpus_test_support.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/optgen/optimizer/bit_sets.h"
#include "compiler/optgen/optimizer/operands.h"
#include "compiler/optgen/optimizer/optimizer_test_support.h"
#include "compiler/optgen/optimizer/path_building.h"
#include "compiler/optgen/optimizer/rewrites.h"
#include "compiler/optgen/optimizer/solutions.h"
#include "compiler/optgen/optimizer/work_area.h"

namespace tavik::compiler::testing {

struct RecordSeen {
  std::int32_t clause_state = -1;
  std::int32_t outer_reference = 0;
  std::int32_t simple_predicates = 0;
  std::int32_t key1 = -1;
  std::int32_t key2 = -1;
  float selectivity = 0;  // of the record's group: its own bound, or the range of a keyed group
  float cost = 0;
  std::vector<std::int32_t> referenced, lower_bound, upper_bound, compared, first_columns, second_columns;
};

struct ScoSeen {
  std::int32_t table_id;
  std::int32_t join_side;
  std::int32_t cardinality;
};

struct SolutionSeen {
  std::int32_t statement_kind = 0;
  std::int32_t level = 0;
  std::vector<RecordSeen> records;
  std::vector<ScoSeen> scos;  // the whole SCO list so far
};

inline std::vector<SolutionSeen>& solutions() {
  static std::vector<SolutionSeen> s;
  return s;
}

inline std::vector<std::int32_t> members_of(CompileContext& c, const std::uint8_t* set) {
  std::vector<std::int32_t> out;
  optimizer::for_each_member(c, set, [&](std::int32_t m) { out.push_back(m); });
  return out;
}

inline void capture_solution(CompileContext& c, const optimizer::WorkArea& w) {
  SolutionSeen s;
  s.statement_kind = w.header.statement_kind;
  s.level = w.header.current_level;
  const optimizer::LevelRecord& level = w.levels[static_cast<std::size_t>(w.header.current_level)];
  for (std::int32_t i = level.first_record; i < w.filling; ++i) {
    const optimizer::PredicateRecord& r = w.records[static_cast<std::size_t>(i)];
    const optimizer::PredicateGroup& g = w.groups[static_cast<std::size_t>(r.group)];
    s.records.push_back({r.clause_state, r.outer_reference, r.simple_predicates, g.key1, g.key2,
                         g.key1 == optimizer::group_key_none ? g.lower : optimizer::bound_selectivity(g), g.cost, members_of(c, r.referenced.data()),
                         members_of(c, r.lower_bound.data()), members_of(c, r.upper_bound.data()),
                         members_of(c, r.compared.data()), members_of(c, r.first_columns.data()),
                         members_of(c, r.second_columns.data())});
  }
  for (std::int32_t i = 0; i < w.sco_count; ++i) {
    const optimizer::ScoEntry& e = w.scos[static_cast<std::size_t>(i)];
    s.scos.push_back({get_word(c, e.table_reference, table_ref::table_id), e.join_side,
                      get_word(c, e.table_reference, table_ref::cardinality)});
  }
  solutions().push_back(std::move(s));
}

// A column for the test catalog: its statistics as the catalog keeps them.
struct StatColumn {
  std::string name;
  std::string low;   // numeric text; empty: no range
  std::string high;
  std::int32_t distinct = -1;
  std::int32_t type = dict_type::integer;
};

inline fake::Table stat_table(std::string name, std::int32_t id, std::int32_t cardinality,
                              const std::vector<StatColumn>& columns) {
  fake::Table t;
  t.schema = "APP";
  t.name = std::move(name);
  t.owner = "ALICE";
  t.id = id;
  t.primary_key_id = id;
  t.cardinality = cardinality;
  std::int32_t offset = 0;
  for (const StatColumn& s : columns) {
    fake::Column col;
    col.name = s.name;
    col.type = s.type;
    col.size = s.type == dict_type::character ? 10 : 10;
    col.blen = s.type == dict_type::character ? 10 : 4;
    col.record_offset = offset;
    col.null_option = 1;
    col.cardinality = s.distinct;
    if (!s.low.empty()) col.low = fake::number16(s.low);
    if (!s.high.empty()) col.high = fake::number16(s.high);
    offset += col.blen;
    t.columns.push_back(col);
  }
  return t;
}

// The tables the parser's statement corpus names, in APP; every column an INTEGER ranging
// 0..1000.
inline fake::Catalog corpus_catalog() {
  fake::Catalog k;
  k.path = {"APP"};
  k.ident = "ALICE";
  std::int32_t id = 1500;
  for (const CorpusTable& corpus : corpus_tables()) {
    std::vector<StatColumn> stats;
    for (std::string_view c : corpus.columns) stats.push_back({std::string(c), "0", "1000", 100});
    k.tables.push_back(stat_table(std::string(corpus.name), ++id, -1, stats));
  }
  return k;
}

// Sizes a table reference for costing: 1000 rows of 100 bytes with 16-byte entries, data
// pages of 4000 bytes, index pages of 2000 bytes and the depth left to the estimate.
inline void set_costing_sizes(CompileContext& c, std::int32_t node) {
  set_word(c, node, table_ref::cardinality, 1000);
  set_word(c, node, table_ref::keylen, 16);
  set_word(c, node, table_ref::reclen, 100);
  set_word(c, node, table_ref::storage_statistics, 4000);
  set_word(c, node, table_ref::storage_statistics + 1, 2000);
  set_word(c, node, table_ref::storage_statistics + 2, -1);
}

class SolutionTest : public OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    solutions().clear();
    optimizer::solution_observer() = capture_solution;
  }

  // The records handed to the solution of the outermost block.
  std::vector<RecordSeen> outer_records(std::string_view sql) {
    solutions().clear();
    run(sql);
    if (solutions().empty()) return {};
    for (const SolutionSeen& s : solutions()) {
      if (s.level == 0) return s.records;
    }
    return {};
  }
};

}  // namespace tavik::compiler::testing
