// Layout of the statement node: the statement root, the node of every statement kind
// and the query nodes (query expression, query specification, cursor specification).
//
// A node is 50 words (200 bytes) of a work-space area, named here by 0-based word index.
// Word 0 is the statement kind, words 1-2 the source position of the statement's first
// keyword, words 3 onward its parts. Node references are byte offsets into the current
// area, 0 for none. The statement kinds are the codes on which the DDL executor
// dispatches, and stored views keep a root and their query nodes in the catalog: every
// word position, kind code and the version text are part of a stored format.
//
// Words a constructor does not set are 0, so a stored image carries no stale bytes.
#pragma once

#include <cstdint>

namespace tavik::compiler::stmt {

inline constexpr std::int32_t size_words = 50;
inline constexpr std::int32_t size_bytes = size_words * 4;

inline constexpr std::int32_t kind = 0;
inline constexpr std::int32_t position = 1;  // words 1-2
inline constexpr std::int32_t parts = 3;     // first word of the kind's own part

// --- Kinds (word 0) ------------------------------------------------------------------------
namespace kind_code {
inline constexpr std::int32_t root = 0;
inline constexpr std::int32_t create_table = 1;
inline constexpr std::int32_t create_index = 2;
inline constexpr std::int32_t create_view = 3;
inline constexpr std::int32_t create_synonym = 4;
inline constexpr std::int32_t create_ident = 5;
inline constexpr std::int32_t create_databank = 6;
inline constexpr std::int32_t create_domain = 7;
inline constexpr std::int32_t create_shadow = 8;
inline constexpr std::int32_t drop = 9;
inline constexpr std::int32_t alter_table = 10;
inline constexpr std::int32_t alter_ident = 11;
inline constexpr std::int32_t alter_databank = 12;
inline constexpr std::int32_t alter_shadow = 13;
inline constexpr std::int32_t comment_on = 14;
inline constexpr std::int32_t grant_system = 15;
inline constexpr std::int32_t grant_object = 16;
inline constexpr std::int32_t grant_table = 17;
inline constexpr std::int32_t revoke_system = 18;
inline constexpr std::int32_t revoke_object = 19;
inline constexpr std::int32_t revoke_table = 20;
inline constexpr std::int32_t cursor_spec = 21;
inline constexpr std::int32_t delete_searched = 22;
inline constexpr std::int32_t delete_positioned = 23;
inline constexpr std::int32_t update_searched = 24;
inline constexpr std::int32_t update_positioned = 25;
inline constexpr std::int32_t insert = 26;
inline constexpr std::int32_t query_expression = 27;
inline constexpr std::int32_t query_spec = 28;
inline constexpr std::int32_t commit = 29;
inline constexpr std::int32_t rollback = 30;
inline constexpr std::int32_t start = 31;
inline constexpr std::int32_t set_path = 32;
inline constexpr std::int32_t enter = 33;
inline constexpr std::int32_t create_backup = 34;
inline constexpr std::int32_t restore = 35;
inline constexpr std::int32_t set_state = 36;
inline constexpr std::int32_t statistics = 37;
inline constexpr std::int32_t create_sequence = 38;
inline constexpr std::int32_t create_schema = 39;
inline constexpr std::int32_t start_load = 40;
inline constexpr std::int32_t commit_load = 41;
inline constexpr std::int32_t rollback_load = 42;
inline constexpr std::int32_t alter_constraint = 43;
inline constexpr std::int32_t start_backup = 44;
inline constexpr std::int32_t commit_backup = 45;
inline constexpr std::int32_t rollback_backup = 46;
inline constexpr std::int32_t create_collation = 47;
inline constexpr std::int32_t commit_backup_export = 48;
inline constexpr std::int32_t alter_sequence = 49;
}  // namespace kind_code

// --- Kind 0: statement root (words 4-15 are the statement summary of analysis) ------------
namespace root {
inline constexpr std::int32_t statement = 3;
inline constexpr std::int32_t table_references = 4;
inline constexpr std::int32_t host_variables = 5;
inline constexpr std::int32_t prepared = 6;
inline constexpr std::int32_t constant_area = 7;
inline constexpr std::int32_t user_mark = 8;
inline constexpr std::int32_t session_user_mark = 9;
inline constexpr std::int32_t system_user_mark = 10;
inline constexpr std::int32_t program_mark = 11;
inline constexpr std::int32_t date_needed = 12;
inline constexpr std::int32_t typed_null = 13;
inline constexpr std::int32_t typed_null_length = 14;
inline constexpr std::int32_t temporary_references = 15;
inline constexpr std::int32_t last = 49;
// The version text "V9.2" and its terminating zero at bytes 64-68; readers of stored
// views recognise their images by it.
inline constexpr std::int32_t version_byte = 64;
inline constexpr char version_text[] = "V9.2";
inline constexpr std::int32_t version_bytes = 5;  // with the terminator
inline constexpr std::int32_t initial_typed_null_length = 2;
}  // namespace root

// --- Kind 1: CREATE TABLE ------------------------------------------------------------------
namespace create_table {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t columns = 4;
inline constexpr std::int32_t key_name = 5;
inline constexpr std::int32_t key_columns = 6;
inline constexpr std::int32_t foreign_keys = 7;
inline constexpr std::int32_t uniques = 8;
inline constexpr std::int32_t checks = 9;
inline constexpr std::int32_t databank = 10;
}  // namespace create_table

// --- Kind 2: CREATE INDEX ------------------------------------------------------------------
namespace create_index {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t table = 4;
inline constexpr std::int32_t unique = 5;
inline constexpr std::int32_t columns = 6;
}  // namespace create_index

// --- Kind 3: CREATE VIEW -------------------------------------------------------------------
namespace create_view {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t columns = 4;
inline constexpr std::int32_t query = 5;
inline constexpr std::int32_t check_option = 6;
inline constexpr std::int32_t updatable = 7;         // set by analysis
inline constexpr std::int32_t table_references = 8;  // set by analysis
inline constexpr std::int32_t table_names = 9;
inline constexpr std::int32_t reserved_10 = 10;
}  // namespace create_view

// --- Kind 4: CREATE SYNONYM ----------------------------------------------------------------
namespace create_synonym {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t table = 4;
}  // namespace create_synonym

// --- Kind 5: CREATE IDENT ------------------------------------------------------------------
namespace create_ident {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t type = 4;  // 0 GROUP, 1 USER, 2 PROGRAM, 3 OS_USER
inline constexpr std::int32_t password = 5;
inline constexpr std::int32_t schema = 6;
}  // namespace create_ident

// --- Kind 6: CREATE DATABANK; kind 12: ALTER DATABANK --------------------------------------
namespace create_databank {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t location = 4;
inline constexpr std::int32_t option = 5;  // 3 LOG, 2 TRANS, 1 NULL
inline constexpr std::int32_t size = 6;
}  // namespace create_databank
namespace alter_databank {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t location = 4;
inline constexpr std::int32_t option = 5;
inline constexpr std::int32_t pages = 6;
}  // namespace alter_databank

// --- Kind 7: CREATE DOMAIN -----------------------------------------------------------------
namespace create_domain {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t type = 4;
inline constexpr std::int32_t default_value = 5;
inline constexpr std::int32_t checks = 6;
inline constexpr std::int32_t declared_type = 7;
inline constexpr std::int32_t collation = 8;
}  // namespace create_domain

// --- Kind 8: CREATE SHADOW; kind 13: ALTER SHADOW ------------------------------------------
namespace create_shadow {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t databank = 4;
inline constexpr std::int32_t location = 5;
}  // namespace create_shadow
namespace alter_shadow {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t pages = 4;
inline constexpr std::int32_t location = 5;
inline constexpr std::int32_t to_master = 6;
}  // namespace alter_shadow

// --- Kind 9: DROP --------------------------------------------------------------------------
namespace drop {
inline constexpr std::int32_t object = 3;
inline constexpr std::int32_t behaviour = 4;  // 0 CASCADE, 1 RESTRICT
}  // namespace drop

// --- Kind 10: ALTER TABLE (columns) --------------------------------------------------------
namespace alter_table {
inline constexpr std::int32_t table = 3;
inline constexpr std::int32_t added_columns = 4;
inline constexpr std::int32_t column = 5;
inline constexpr std::int32_t default_value = 6;
inline constexpr std::int32_t action = 7;  // -1 default or ADD, -2 type, 0/1 DROP behaviour
inline constexpr std::int32_t type = 8;
inline constexpr std::int32_t domain = 9;
inline constexpr std::int32_t collation = 10;
}  // namespace alter_table

// --- Kind 11: ALTER IDENT ------------------------------------------------------------------
namespace alter_ident {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t password = 4;
}  // namespace alter_ident

// --- Kind 14: COMMENT ON -------------------------------------------------------------------
namespace comment_on {
inline constexpr std::int32_t object = 3;
inline constexpr std::int32_t text_kind = 4;  // 0 character, 1 national
inline constexpr std::int32_t text = 5;
}  // namespace comment_on

// --- Kinds 15-20: GRANT and REVOKE ---------------------------------------------------------
// System privileges (15, 18): privileges, grantees, option, [behaviour].
namespace grant_system {
inline constexpr std::int32_t privileges = 3;
inline constexpr std::int32_t grantees = 4;
inline constexpr std::int32_t option = 5;
inline constexpr std::int32_t behaviour = 6;  // REVOKE only
}  // namespace grant_system
// Object and table privileges (16, 17, 19, 20): class or privileges, objects, grantees,
// option, [behaviour].
namespace grant_object {
inline constexpr std::int32_t what = 3;  // object class (16, 19) or privilege list (17, 20)
inline constexpr std::int32_t objects = 4;
inline constexpr std::int32_t grantees = 5;
inline constexpr std::int32_t option = 6;
inline constexpr std::int32_t behaviour = 7;  // REVOKE only
}  // namespace grant_object

// --- Kind 21: cursor specification ---------------------------------------------------------
namespace cursor_spec {
inline constexpr std::int32_t query = 3;
inline constexpr std::int32_t order_by = 4;
inline constexpr std::int32_t update_columns = 5;
inline constexpr std::int32_t select_items = 6;  // set by analysis
inline constexpr std::int32_t read_only = 7;
}  // namespace cursor_spec

// --- Kinds 22-25: DELETE and UPDATE --------------------------------------------------------
namespace change {
inline constexpr std::int32_t first_query = 3;  // set by view expansion
inline constexpr std::int32_t table = 4;
}  // namespace change
namespace delete_ {
inline constexpr std::int32_t condition = 5;  // searched
inline constexpr std::int32_t cursor = 6;     // positioned
}  // namespace delete_
namespace update {
inline constexpr std::int32_t assignments = 5;
inline constexpr std::int32_t condition = 6;   // searched
inline constexpr std::int32_t cursor = 7;      // positioned
inline constexpr std::int32_t checks = 8;      // set by analysis
inline constexpr std::int32_t view_check = 9;  // set by analysis
}  // namespace update

// --- Kind 26: INSERT -----------------------------------------------------------------------
namespace insert {
inline constexpr std::int32_t table = 3;
inline constexpr std::int32_t columns = 4;
inline constexpr std::int32_t source = 5;
inline constexpr std::int32_t assignments = 6;  // set by analysis
inline constexpr std::int32_t checks = 7;       // set by analysis
inline constexpr std::int32_t view_check = 8;   // set by analysis
inline constexpr std::int32_t source_flag = 9;  // 1 VALUES or DEFAULT VALUES, 0 subquery
}  // namespace insert

// --- Kind 27: query expression -------------------------------------------------------------
namespace query_expression {
inline constexpr std::int32_t operator_word = 3;  // 0 UNION
inline constexpr std::int32_t all = 4;
inline constexpr std::int32_t enclosing = 5;  // set by the optimizer: the enclosing set operation
inline constexpr std::int32_t left = 6;
inline constexpr std::int32_t right = 7;
}  // namespace query_expression

// --- Kind 28: query specification ----------------------------------------------------------
namespace query_spec {
inline constexpr std::int32_t quantifier = 3;  // 0 ALL, 1 DISTINCT, 2 none
inline constexpr std::int32_t select_list = 4;
inline constexpr std::int32_t select_flag = 5;
inline constexpr std::int32_t from = 6;
inline constexpr std::int32_t from_order = 7;
inline constexpr std::int32_t where = 8;
inline constexpr std::int32_t check_condition = 9;  // set by analysis
inline constexpr std::int32_t check_mark = 10;      // set by analysis
inline constexpr std::int32_t group_by = 11;
inline constexpr std::int32_t having = 12;
inline constexpr std::int32_t from_flag = 13;
inline constexpr std::int32_t distinct_seen = 14;  // 14-27 set by analysis
inline constexpr std::int32_t grouping_mark = 15;
inline constexpr std::int32_t uncorrelated = 16;
inline constexpr std::int32_t expressions_17 = 17;
inline constexpr std::int32_t expressions_18 = 18;
inline constexpr std::int32_t first_queries = 19;
inline constexpr std::int32_t temporary_pair = 21;
inline constexpr std::int32_t constant_subquery = 22;  // set by the optimizer: 1 chained, 2 evaluated
inline constexpr std::int32_t solved = 26;             // set by the optimizer
}  // namespace query_spec

// --- Kind 32: SET PATH; kind 33: ENTER -----------------------------------------------------
namespace set_path {
inline constexpr std::int32_t schemas = 3;
}
namespace enter {
inline constexpr std::int32_t ident = 3;
inline constexpr std::int32_t password = 4;
}  // namespace enter

// --- Kind 34: CREATE BACKUP; kind 35: RESTORE; kind 36: SET state --------------------------
namespace create_backup {
inline constexpr std::int32_t databank = 3;
inline constexpr std::int32_t location = 4;
inline constexpr std::int32_t incremental_location = 5;
inline constexpr std::int32_t online = 6;
}  // namespace create_backup
namespace restore {
inline constexpr std::int32_t databank = 3;
inline constexpr std::int32_t location = 4;
inline constexpr std::int32_t range = 5;
}  // namespace restore
namespace set_state {
inline constexpr std::int32_t state = 3;  // 1 PRESERVE LOG, 2 RESET LOG, 3 OFFLINE
inline constexpr std::int32_t databank = 4;
inline constexpr std::int32_t shadows = 5;
}  // namespace set_state

// --- Kind 37: UPDATE or DELETE STATISTICS --------------------------------------------------
namespace statistics {
inline constexpr std::int32_t delete_ = 3;
inline constexpr std::int32_t tables = 4;
inline constexpr std::int32_t idents = 5;
inline constexpr std::int32_t index_check = 6;
}  // namespace statistics

// --- Kind 38: CREATE SEQUENCE; kind 49: ALTER SEQUENCE -------------------------------------
namespace create_sequence {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t unique = 4;
inline constexpr std::int32_t initial = 5;
inline constexpr std::int32_t increment = 6;
inline constexpr std::int32_t maximum = 7;
}  // namespace create_sequence
namespace alter_sequence {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t restart = 4;
}  // namespace alter_sequence

// --- Kind 39: CREATE SCHEMA ----------------------------------------------------------------
namespace create_schema {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t authorization = 4;
inline constexpr std::int32_t elements = 5;  // each a statement root
inline constexpr std::int32_t element_count = 6;
}  // namespace create_schema

// --- Kinds 40-42: LOAD ---------------------------------------------------------------------
namespace load {
inline constexpr std::int32_t table = 3;
}

// --- Kind 43: ALTER TABLE ADD or DROP CONSTRAINT -------------------------------------------
namespace alter_constraint {
inline constexpr std::int32_t table = 3;
inline constexpr std::int32_t key_name = 4;  // DROP: the constraint name
inline constexpr std::int32_t key_columns = 5;
inline constexpr std::int32_t foreign_key = 6;
inline constexpr std::int32_t unique = 7;
inline constexpr std::int32_t check = 8;
inline constexpr std::int32_t caller_word = 9;  // ADD: -1 or 1; DROP: the behaviour
}  // namespace alter_constraint

// --- Kind 47: CREATE COLLATION -------------------------------------------------------------
namespace create_collation {
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t source = 4;
inline constexpr std::int32_t tailoring = 5;  // data value node of the USING text
inline constexpr std::int32_t character_text = 6;
}  // namespace create_collation

}  // namespace tavik::compiler::stmt
