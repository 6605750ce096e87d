// Layout of the expression node: the one node of the syntax tree that carries every
// value, predicate and function call of a statement.
//
// A node is 40 words (160 bytes) of a work-space area, named here by 0-based word
// index. References to other nodes are byte offsets into the current area, 0 for none.
// View definitions and check constraints are kept in the catalog as area images, so
// every word position and kind code below is part of a stored format: none may move
// or change value.
//
// Words 0-21 are a header that every constructor initialises the same way; words 22
// onward hold the operands and attributes of the kind in word 6.
#pragma once

#include <cstdint>

namespace tavik::compiler::expr {

inline constexpr std::int32_t size_words = 40;
inline constexpr std::int32_t size_bytes = size_words * 4;

// --- Header ------------------------------------------------------------------------------
inline constexpr std::int32_t position = 0;         // words 0-1: source position
inline constexpr std::int32_t key_id = 2;           // analysis: PRIMARY_KEY_ID of an assignment target
inline constexpr std::int32_t replaced_column = 3;  // copy of the column reference a view expression replaced
inline constexpr std::int32_t table_expression = 4;  // owning table expression; a reference only when > 0
inline constexpr std::int32_t data_type = 5;         // result data type node
inline constexpr std::int32_t kind = 6;
inline constexpr std::int32_t eval_class = 7;  // 0 until analysis types the node
inline constexpr std::int32_t type_class = 8;  // literals: their type code
inline constexpr std::int32_t nullable = 9;
inline constexpr std::int32_t non_negative = 10;
inline constexpr std::int32_t copy_slot = 11;    // the node's copy while a tree is copied
inline constexpr std::int32_t analysis_12 = 12;  // 12-14 reserved for analysis
inline constexpr std::int32_t analysis_13 = 13;
inline constexpr std::int32_t analysis_14 = 14;
inline constexpr std::int32_t depends_on = 15;   // list of table references the value depends on
inline constexpr std::int32_t analysis_16 = 16;  // 16-17 reserved for analysis, -1 initially
inline constexpr std::int32_t analysis_17 = 17;
inline constexpr std::int32_t analysis_18 = 18;
inline constexpr std::int32_t linked = 19;        // linked expression sharing an operand
inline constexpr std::int32_t coercibility = 20;  // of the value's collation
inline constexpr std::int32_t collation = 21;     // collation identifier, 0 for none
inline constexpr std::int32_t operands = 22;      // first word of the kind's own part

// Initial values of the header words that do not start at 0.
inline constexpr std::int32_t initial_nullable = 1;
inline constexpr std::int32_t initial_analysis_16 = -1;
inline constexpr std::int32_t initial_analysis_17 = -1;

// --- Kinds (word 6); 1-15 are also the grammar's operator codes ---------------------------
namespace kind_code {
inline constexpr std::int32_t assignment = 0;
inline constexpr std::int32_t add = 1;
inline constexpr std::int32_t subtract = 2;
inline constexpr std::int32_t multiply = 3;
inline constexpr std::int32_t divide = 4;
inline constexpr std::int32_t concat = 5;
inline constexpr std::int32_t unary_plus = 6;
inline constexpr std::int32_t unary_minus = 7;
inline constexpr std::int32_t and_ = 8;
inline constexpr std::int32_t or_ = 9;
inline constexpr std::int32_t eq = 10;
inline constexpr std::int32_t ne = 11;
inline constexpr std::int32_t lt = 12;
inline constexpr std::int32_t gt = 13;
inline constexpr std::int32_t le = 14;
inline constexpr std::int32_t ge = 15;
inline constexpr std::int32_t count = 16;
inline constexpr std::int32_t avg = 17;
inline constexpr std::int32_t sum = 18;
inline constexpr std::int32_t max = 19;
inline constexpr std::int32_t min = 20;
inline constexpr std::int32_t like = 21;
inline constexpr std::int32_t exists = 22;
inline constexpr std::int32_t is_null = 23;
inline constexpr std::int32_t all = 24;
inline constexpr std::int32_t any = 25;
inline constexpr std::int32_t subquery = 26;
inline constexpr std::int32_t column = 27;
inline constexpr std::int32_t domain_value = 28;
inline constexpr std::int32_t literal = 29;
inline constexpr std::int32_t host_variable = 30;
inline constexpr std::int32_t session_value = 31;
inline constexpr std::int32_t null_value = 32;
inline constexpr std::int32_t union_column = 33;
inline constexpr std::int32_t holder = 34;
inline constexpr std::int32_t cast = 35;
inline constexpr std::int32_t case_ = 36;
inline constexpr std::int32_t when = 37;
inline constexpr std::int32_t current_date = 38;
inline constexpr std::int32_t current_time = 39;
inline constexpr std::int32_t current_timestamp = 40;
inline constexpr std::int32_t lower = 41;
inline constexpr std::int32_t upper = 42;
inline constexpr std::int32_t substring = 43;
inline constexpr std::int32_t trim = 44;
inline constexpr std::int32_t trim_both = 45;  // trim specifications of kind 44, never a node
inline constexpr std::int32_t trim_leading = 46;
inline constexpr std::int32_t trim_trailing = 47;
inline constexpr std::int32_t ascii_char = 48;
inline constexpr std::int32_t paste = 49;
inline constexpr std::int32_t repeat = 50;
inline constexpr std::int32_t replace = 51;
inline constexpr std::int32_t tail = 52;
inline constexpr std::int32_t soundex = 53;
inline constexpr std::int32_t unicode_char = 54;
inline constexpr std::int32_t char_length = 61;
inline constexpr std::int32_t extract = 62;
inline constexpr std::int32_t position_of = 63;
inline constexpr std::int32_t round = 64;
inline constexpr std::int32_t mod = 65;
inline constexpr std::int32_t abs = 66;
inline constexpr std::int32_t floor = 67;
inline constexpr std::int32_t ceiling = 68;
inline constexpr std::int32_t sign = 69;
inline constexpr std::int32_t truncate = 70;
inline constexpr std::int32_t ascii_code = 71;
inline constexpr std::int32_t dayofweek = 72;
inline constexpr std::int32_t dayofyear = 73;
inline constexpr std::int32_t week = 74;
inline constexpr std::int32_t sequence_value = 75;
inline constexpr std::int32_t octet_length = 76;
inline constexpr std::int32_t bit_length = 77;
inline constexpr std::int32_t unicode_code = 78;
inline constexpr std::int32_t irand = 80;
inline constexpr std::int32_t dacos = 81;
inline constexpr std::int32_t dasin = 82;
inline constexpr std::int32_t datan = 83;
inline constexpr std::int32_t datan2 = 84;
inline constexpr std::int32_t dcos = 85;
inline constexpr std::int32_t dcot = 86;
inline constexpr std::int32_t ddegrees = 87;
inline constexpr std::int32_t dexp = 88;
inline constexpr std::int32_t dlog = 89;
inline constexpr std::int32_t dlog10 = 90;
inline constexpr std::int32_t dpower = 91;
inline constexpr std::int32_t dradians = 92;
inline constexpr std::int32_t dsin = 93;
inline constexpr std::int32_t dsqrt = 94;
inline constexpr std::int32_t dtan = 95;
inline constexpr std::int32_t overlaps = 96;
inline constexpr std::int32_t default_value = 97;
inline constexpr std::int32_t function_call = 98;
inline constexpr std::int32_t normalize = 101;
inline constexpr std::int32_t below_prefix_bound = 102;  // comparison with a LIKE prefix's upper bound
inline constexpr std::int32_t not_below_prefix_bound = 103;
}  // namespace kind_code

// --- Operand words by kind ------------------------------------------------------------------

// Kind 0: assignment.
namespace assign {
inline constexpr std::int32_t target = 22;  // kind 27 column reference
inline constexpr std::int32_t value = 23;
inline constexpr std::int32_t domain_checks = 24;  // set by analysis
inline constexpr std::int32_t range_check = 25;    // set by analysis
inline constexpr std::int32_t key_null_test = 26;  // set by analysis
}  // namespace assign

// Kinds 1-5, 8-15, 102, 103: binary operators.
namespace binary {
inline constexpr std::int32_t left = 22;
inline constexpr std::int32_t right = 23;
inline constexpr std::int32_t third = 24;  // the LIKE node on the outer node of a LIKE prefix range
inline constexpr std::int32_t extra = 26;
}  // namespace binary

// Unary operators and the single-operand functions; kinds 24-26 hold a subquery or query.
inline constexpr std::int32_t operand = 22;

// Kinds 16-20: set functions.
namespace set_function {
inline constexpr std::int32_t quantifier = 22;   // 0 ALL, 1 DISTINCT, 2 none written
inline constexpr std::int32_t argument = 23;     // 0 for COUNT(*)
inline constexpr std::int32_t analysis_24 = 24;  // -1 initially
inline constexpr std::int32_t analysis_30 = 30;  // -1 initially
inline constexpr std::int32_t quantifier_all = 0;
inline constexpr std::int32_t quantifier_distinct = 1;
inline constexpr std::int32_t quantifier_none = 2;
}  // namespace set_function

// Kind 21: LIKE and LIKE4.
namespace like {
inline constexpr std::int32_t value = 22;
inline constexpr std::int32_t negated = 23;
inline constexpr std::int32_t like4 = 24;
inline constexpr std::int32_t pattern = 25;
inline constexpr std::int32_t escape = 26;
}  // namespace like

// Kinds 22 and 23: EXISTS and the null test.
namespace predicate {
inline constexpr std::int32_t operand = 22;  // subquery of EXISTS, operand of IS NULL
inline constexpr std::int32_t negated = 23;  // 1 for NOT EXISTS, IS NOT NULL
}  // namespace predicate

// Kind 27: column reference (words 23 onward are filled by name binding).
namespace column {
inline constexpr std::int32_t name = 22;
inline constexpr std::int32_t table_reference = 23;
inline constexpr std::int32_t record_offset = 24;
inline constexpr std::int32_t length_offset = 25;
inline constexpr std::int32_t ordinal = 26;
inline constexpr std::int32_t blen = 27;
inline constexpr std::int32_t view_expression = 28;
inline constexpr std::int32_t statistics = 29;
inline constexpr std::int32_t joined_column = 30;
inline constexpr std::int32_t outer_join_copy = 31;
inline constexpr std::int32_t null_value_option = 32;
inline constexpr std::int32_t updatable = 33;
inline constexpr std::int32_t internal_key = 34;
inline constexpr std::int32_t binding_failed = 35;
inline constexpr std::int32_t copy_of = 36;
inline constexpr std::int32_t table_id = 37;
inline constexpr std::int32_t default_value = 38;
inline constexpr std::int32_t merged = 39;
}  // namespace column

// Kind 29: literal.
namespace literal {
inline constexpr std::int32_t value = 22;  // data value node
inline constexpr std::int32_t mark = 23;
}  // namespace literal

// Kind 30: host variable or parameter marker.
namespace host {
inline constexpr std::int32_t name = 22;       // string; "?" for a parameter marker
inline constexpr std::int32_t indicator = 23;  // string or 0
inline constexpr std::int32_t number = 24;     // 1-based among the statement's host variables
inline constexpr std::int32_t analysis_25 = 25;
}  // namespace host

// Kind 31: session value.
namespace session {
inline constexpr std::int32_t which = 22;  // 0 USER ... 4 CURRENT_PROGRAM
}

// Kind 33: result column of a UNION.
namespace union_result {
inline constexpr std::int32_t type_unknown = 22;  // 1 while every operand so far was NULL
}

// Kind 35: CAST.
namespace cast {
inline constexpr std::int32_t operand = 22;
inline constexpr std::int32_t analysed = 23;
inline constexpr std::int32_t target_type = 24;
inline constexpr std::int32_t domain = 25;
inline constexpr std::int32_t analysis_26 = 26;
inline constexpr std::int32_t checks = 27;
inline constexpr std::int32_t check_expression = 28;
inline constexpr std::int32_t collation_name = 29;
}  // namespace cast

// Kind 36: CASE (its operand holder is in the header's linked word).
namespace case_ {
inline constexpr std::int32_t whens = 22;
inline constexpr std::int32_t operand = 23;
}  // namespace case_

// Kind 37: WHEN ... THEN, or ELSE.
namespace when {
inline constexpr std::int32_t condition = 22;  // 0 for ELSE
inline constexpr std::int32_t result = 23;
}  // namespace when

// Kind 43: SUBSTRING.
namespace substring {
inline constexpr std::int32_t string = 22;
inline constexpr std::int32_t start = 23;
inline constexpr std::int32_t length = 24;
}  // namespace substring

// Kind 44: TRIM.
namespace trim {
inline constexpr std::int32_t specification = 22;  // kind codes 45-47
inline constexpr std::int32_t character = 23;
inline constexpr std::int32_t source = 24;
}  // namespace trim

// Kinds 49-52: string functions of up to four arguments; 62: EXTRACT; 63-95, 101:
// POSITION and the numeric functions take their arguments from word 22 on.
inline constexpr std::int32_t argument_1 = 22;
inline constexpr std::int32_t argument_2 = 23;
inline constexpr std::int32_t argument_3 = 24;
inline constexpr std::int32_t argument_4 = 25;

namespace extract {
inline constexpr std::int32_t field = 22;  // 13 YEAR ... 18 SECOND
inline constexpr std::int32_t source = 23;
}  // namespace extract

// Kind 75: sequence value.
namespace sequence {
inline constexpr std::int32_t which = 22;  // 1 NEXT_VALUE, 2 CURRENT_VALUE
inline constexpr std::int32_t name = 23;
inline constexpr std::int32_t analysis_24 = 24;
inline constexpr std::int32_t type_class = 1;  // the word 8 a sequence value starts with
}  // namespace sequence

// Kind 96: OVERLAPS.
namespace overlaps {
inline constexpr std::int32_t negated = 22;
inline constexpr std::int32_t bounds = 23;  // words 23-26: start and end of the two periods
inline constexpr std::int32_t bound_count = 4;
}  // namespace overlaps

// Kind 98: call of a user-defined function.
namespace call {
inline constexpr std::int32_t name = 22;
inline constexpr std::int32_t arguments = 23;
inline constexpr std::int32_t argument_count = 24;
inline constexpr std::int32_t data_access = 25;
inline constexpr std::int32_t routine = 26;
}  // namespace call

}  // namespace tavik::compiler::expr
