// The optimizer's records: the layout of the phase work area while qqopt runs (the
// optimizer work area), its bit sets, operand entries and predicate groups.
//
// The work area is memory of one compilation, never stored or exchanged; it holds 32-bit
// words and single floats only. qqopt constructs it in the compile context's phase work
// area at each call and sets every word it reads before reading it. Bit sets are a length
// byte N followed by N member bytes (bit_sets.h); the sets of one record lie packed one
// after another, as their fixed capacities leave them.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::optimizer {

// --- Capacities -----------------------------------------------------------------------------
inline constexpr std::int32_t level_limit = 32;        // nested query blocks
inline constexpr std::int32_t sco_limit = 256;         // table references of a statement
inline constexpr std::int32_t record_limit = 512;      // predicate records
inline constexpr std::int32_t operand_limit = 128;     // operand stack entries
inline constexpr std::int32_t group_limit = 532;       // predicate groups in use at one time

// Member bytes of the sets in use.
inline constexpr std::int32_t sco_set_bytes = 32;      // 256 SCO or column numbers
inline constexpr std::int32_t member_set_bytes = 64;   // 512 predicate record numbers
inline constexpr std::int32_t group_set_bytes = 67;    // 536 predicate group numbers

template <std::int32_t N>
using BitSet = std::array<std::uint8_t, N + 1>;
using ScoSet = BitSet<sco_set_bytes>;
using MemberSet = BitSet<member_set_bytes>;
using GroupSet = BitSet<group_set_bytes>;

// --- Codes ----------------------------------------------------------------------------------
namespace err {
inline constexpr std::int32_t query_stack = -11100;
inline constexpr std::int32_t traversal_stack = -11107;
inline constexpr std::int32_t too_many_tables = -11108;
inline constexpr std::int32_t too_many_records = -11109;
inline constexpr std::int32_t operand_stack_full = -11111;
inline constexpr std::int32_t too_many_groups = -11115;
inline constexpr std::int32_t negative_cost = -19203;
inline constexpr std::int32_t group_free = -19211;
inline constexpr std::int32_t factor_groups = -19222;
inline constexpr std::int32_t not_a_member = -19224;
inline constexpr std::int32_t operand_kind = -19236;
inline constexpr std::int32_t selectivity_range = -19239;
inline constexpr std::int32_t operand_stack_empty = -19240;
inline constexpr std::int32_t member_range = -19241;
inline constexpr std::int32_t set_sizes = -19242;
inline constexpr std::int32_t operator_kind = -19250;
inline constexpr std::int32_t expression_kind = -19251;
inline constexpr std::int32_t traversal_action = -19252;
inline constexpr std::int32_t node_kind = -19254;
inline constexpr std::int32_t rule_number = -19266;
inline constexpr std::int32_t order_by_collation = -12638;
}  // namespace err

// Statement kinds of the query block being solved.
namespace statement_kind {
inline constexpr std::int32_t select = 21;
inline constexpr std::int32_t delete_ = 22;
inline constexpr std::int32_t update = 24;
inline constexpr std::int32_t insert = 26;
}  // namespace statement_kind

// Clause states of a query level and of a predicate record.
namespace clause {
inline constexpr std::int32_t where = 0;
inline constexpr std::int32_t having = 1;
inline constexpr std::int32_t select_list = 2;
inline constexpr std::int32_t other = 3;
}  // namespace clause

// Operand kinds of an operand entry.
namespace operand_kind {
inline constexpr std::int32_t column = 0;
inline constexpr std::int32_t constant = 1;
inline constexpr std::int32_t unknown_value = 2;
inline constexpr std::int32_t subquery = 3;
inline constexpr std::int32_t predicate = 4;
inline constexpr std::int32_t case_result = 6;
}  // namespace operand_kind

// Key 1 of a predicate group.
inline constexpr std::int32_t group_key_free = -2;
inline constexpr std::int32_t group_key_none = -1;

// --- Records --------------------------------------------------------------------------------

// Header words of the work area, in their order.
struct Header {
  std::int32_t statement_kind;       // of the query block being solved
  std::int32_t keep_order;           // the query node's keep-table-order word while it is solved
  std::int32_t no_unique_rows;       // the query node's no-unique-rows word while it is solved
  std::int32_t union_flag;           // the SELECT statement carries a UNION result's select list
  std::int32_t union_query;          // the SELECT statement's query expression
  std::int32_t union_cleared;        // cleared when the UNION flag is set
  std::int32_t set_operation_first;  // set by the solution routines
  std::int32_t set_operation_second; // takes the first when a set operation entered twice ends
  std::array<std::int32_t, 3> solution_words;
  std::int32_t union_all_parent;     // a set operation with ALL above one without it
  std::int32_t nested_set_operation; // that operand without ALL
  std::int32_t recording_word;       // cleared by the recording, set by the UNION flag
  std::int32_t union_select_list;    // written back into the SELECT statement at its end
  std::int32_t temporary_tables;     // list of temporary-table nodes
  std::int32_t scalar_subquery;      // stored into the statement root at the end
  std::int32_t current_level;        // 0 the outermost
  std::int32_t select_statement;     // the SELECT statement node
  std::int32_t order_by_present;     // the SELECT statement has an ORDER BY list
};

// One per nesting level of query blocks.
struct LevelRecord {
  ScoSet sco_set;                  // SCO numbers of the level's tables
  std::int32_t first_record;       // the level's first predicate record
  std::int32_t open_factor;        // condition node whose record is open (0 none)
  std::int32_t clause_state;
  std::int32_t query_node;
  std::int32_t grouping_columns;   // list of column references
  std::int32_t set_functions;      // list of set functions evaluated at this level
  float at_open_cost;              // of the constant subqueries evaluated at opening
  std::int32_t outer_level;        // nearest outer level referred to (-1 none)
};

struct ScoEntry {
  std::int32_t table_reference;
  std::int32_t join_side;  // 1 top-level item, left operand or single table; 0 right operand
};

// One per boolean factor of a WHERE, ON or HAVING clause.
struct PredicateRecord {
  std::int32_t clause_state;       // at the moment the record was opened
  std::int32_t outer_reference;    // evaluated at another level
  std::int32_t condition;          // the factor's condition node
  std::int32_t group;              // the factor's predicate group
  ScoSet referenced;               // tables whose columns the factor uses
  ScoSet lower_bound;              // tables the factor gives a lower bound (or equality)
  ScoSet upper_bound;              // tables the factor gives an upper bound (or equality)
  ScoSet compared;                 // tables compared with a value in every simple predicate
  ScoSet first_columns;            // columns compared of the first compared table
  ScoSet second_columns;           // columns compared of the second compared table
  ScoSet referenced_once;          // scratch of the operand being evaluated
  ScoSet referenced_again;
  std::int32_t simple_predicates;
  std::int32_t spare;
};

// The element of the operand stack. Words 3-19 are read by kind (accessors in operands.h).
struct OperandEntry {
  std::int32_t kind;
  float cost;
  std::array<std::int32_t, 17> words;
};

struct PredicateGroup {
  std::int32_t key1;               // group_key_free, group_key_none or the SCO number
  std::int32_t key2;               // column number of a keyed group, else -1
  MemberSet members;               // predicate record numbers
  float lower;                     // lower-bound selectivity
  float upper;                     // upper-bound selectivity
  float cost;
};

struct QuantifierRecord {
  std::int32_t comparison;  // whose right operand is being walked
  std::int32_t quantifier;  // the ALL or ANY node being walked
  std::int32_t subquery;    // the subquery node being walked
};

struct WorkArea {
  Header header;
  std::array<LevelRecord, level_limit> levels;
  std::int32_t sco_count;
  std::array<ScoEntry, sco_limit> scos;
  std::int32_t filling;  // index of the predicate record being filled; -1 before the first block
  std::array<PredicateRecord, record_limit> records;
  std::int32_t access_path_count;
  std::int32_t operand_depth;
  std::array<OperandEntry, operand_limit> operands;
  std::array<PredicateGroup, group_limit> groups;
  // Groups from this one on have not been handed out since qoingp and count as free: marking
  // every group free would touch all 532 of them, more than the first-level cache holds, for
  // a statement that uses a few.
  std::int32_t groups_reached;
  std::array<QuantifierRecord, level_limit> quantifiers;
  std::int32_t min_max_flag;
  // The ORDER BY direction that the grouping rewrite reads: 0 ascending, 1 descending, 2 not
  // decided by an ORDER BY that agrees with the GROUP BY.
  std::int32_t order_direction;
  // Join order search: the tables placed before the position being costed, the predicate
  // records not yet applied, and the join order groups with their two permutation arrays.
  ScoSet placed;
  MemberSet pending;
  std::int32_t order_group_count;
  std::array<std::uint16_t, 2 * sco_limit> order_groups;  // SCO lists, each ended by order_group_end
  std::array<std::uint16_t, sco_limit> group_position;    // of each group
  std::array<std::uint16_t, sco_limit> position_group;    // group at each position
  std::array<std::uint16_t, sco_limit + 1> group_start;  // of each group's list in order_groups, then its end
  // 1 when every join order group holds one table: sequence slot p is then list position p.
  std::uint8_t order_groups_single;  // in the padding after group_start
  // 1 while the plan of a block is found for a caller that reads no cost of it: the paths are
  // chosen alike, but a lone candidate is never costed.
  std::uint8_t costs_unused;
};

inline constexpr std::uint16_t order_group_end = 0xFFFF;

static_assert(sizeof(Header) == 20 * 4);
static_assert(sizeof(LevelRecord) == 17 * 4);
static_assert(sizeof(PredicateRecord) == 72 * 4);
static_assert(sizeof(OperandEntry) == 19 * 4);
static_assert(sizeof(PredicateGroup) == 22 * 4);
static_assert(std::is_trivially_copyable_v<WorkArea> && std::is_standard_layout_v<WorkArea>);
static_assert(sizeof(WorkArea) <= static_cast<std::size_t>(optimizer_phase_bytes));

// Words of one access path record.
inline constexpr std::int32_t access_path_words = 69;

inline WorkArea& work_area(CompileContext& c) { return *static_cast<WorkArea*>(c.phase_work_area); }

}  // namespace tavik::compiler::optimizer
