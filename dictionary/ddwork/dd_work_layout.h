// The session's dictionary work area (USR DDUCOM) and its statement slot table.
//
// The work area is one zero-filled record of 198 words in the SQL pool. The fields the
// bracket and the backup and state operations keep lie at its start, in the order below;
// the executors of data-definition statements keep theirs from `executor_fields` on.
// The slot table is a record of 135 slots of six words; a slot is itself a status record
// of the slot's operations (result, session, statement object, three words of the
// statement executor). The catalog row operations, the backup and state operations and
// the executors address these words by these names; they keep their places.
#pragma once

#include <cstdint>

namespace tavik::dictionary::ddwork {

namespace work_area {
inline constexpr std::int32_t shadow_state = 0;  // requested by SET SHADOW
inline constexpr std::int32_t copy_list = 1;     // chain of copy descriptors, linked through word 0
inline constexpr std::int32_t slot_table = 2;
inline constexpr std::int32_t defined_object = 3;   // the object the current CREATE entered
inline constexpr std::int32_t executor_area_1 = 4;  // areas of the table-definition executors
inline constexpr std::int32_t executor_area_2 = 5;
inline constexpr std::int32_t schema_definition = 6;  // non-zero during CREATE SCHEMA
inline constexpr std::int32_t default_schema = 7;     // 128 bytes
inline constexpr std::int32_t default_schema_length = 39;
inline constexpr std::int32_t ident_name = 40;  // 128 bytes, blank-padded
inline constexpr std::int32_t ident_name_length = 72;
inline constexpr std::int32_t executor_fields = 73;

}  // namespace work_area

// A copy descriptor of the work area's copy list: one copy of a databank whose state a SET
// DATABANK, SET SHADOW or BACKUP statement changes (a pool record of 69 words).
namespace copy_descriptor {
inline constexpr std::int32_t link = 0;  // the next descriptor, 0 ends the list
inline constexpr std::int32_t databank = 1;
inline constexpr std::int32_t sequence = 2;  // the copy's number
inline constexpr std::int32_t copy_name_length = 3;
inline constexpr std::int32_t name_length = 4;
inline constexpr std::int32_t copy_name = 5;  // 128 bytes: a shadow's name, or the databank's
inline constexpr std::int32_t name = 37;      // 128 bytes: the databank's name
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t words = 69;
static_assert(copy_name + name_bytes / 4 == name && name + name_bytes / 4 == words);
}  // namespace copy_descriptor

namespace work_area {
// The executors' words, from executor_fields on. Table definition:
inline constexpr std::int32_t object_id = executor_fields + 0;  // the object being defined
inline constexpr std::int32_t key_constraint = executor_fields + 1;  // its primary or internal key
inline constexpr std::int32_t table_databank = executor_fields + 2;
inline constexpr std::int32_t key_columns_added = executor_fields + 3;  // 1 for the internal key
inline constexpr std::int32_t key_length = executor_fields + 4;  // bytes
inline constexpr std::int32_t column_count = executor_fields + 5;
inline constexpr std::int32_t record_length = executor_fields + 6;  // bytes
inline constexpr std::int32_t table_checks = executor_fields + 7;  // CHECK constraints announced
inline constexpr std::int32_t level2_approved = executor_fields + 8;
inline constexpr std::int32_t key_columns_to_come = executor_fields + 9;
inline constexpr std::int32_t average_key_length = executor_fields + 10;
inline constexpr std::int32_t average_record_length = executor_fields + 11;
inline constexpr std::int32_t column_offset = executor_fields + 12;  // the next column's offset
inline constexpr std::int32_t length_prefixes = executor_fields + 13;  // of the varying columns
inline constexpr std::int32_t national_columns = executor_fields + 14;
inline constexpr std::int32_t foreign_keys_announced = executor_fields + 15;
inline constexpr std::int32_t foreign_keys_done = executor_fields + 16;
inline constexpr std::int32_t uniques_announced = executor_fields + 17;
inline constexpr std::int32_t uniques_done = executor_fields + 18;
inline constexpr std::int32_t checks_announced = executor_fields + 19;
inline constexpr std::int32_t checks_done = executor_fields + 20;
inline constexpr std::int32_t internal_key = executor_fields + 21;  // 1 when the table got one
inline constexpr std::int32_t lob_columns = executor_fields + 22;
inline constexpr std::int32_t lob_directory = executor_fields + 23;  // made by CREATE TABLE's end
// ALTER TABLE: the altered table's access block and its databank block, and its work
// record (alter_record_layout.h), a pool record, 0 for none.
inline constexpr std::int32_t alter_table_block = executor_fields + 24;
inline constexpr std::int32_t alter_databank_block = executor_fields + 25;
inline constexpr std::int32_t alter_record = executor_fields + 26;
inline constexpr std::int32_t key_column_list = executor_fields + 27;  // its pool record, 0 for none
// Domain definition:
inline constexpr std::int32_t domain_id = executor_fields + 28;
inline constexpr std::int32_t domain_checks = executor_fields + 29;
inline constexpr std::int32_t domain_level2_approved = executor_fields + 30;
// The number of the domain's last Level-2 restriction row.
inline constexpr std::int32_t domain_restrictions = executor_fields + 31;
inline constexpr std::int32_t domain_checks_announced = executor_fields + 32;
inline constexpr std::int32_t domain_checks_done = executor_fields + 33;
// View definition:
inline constexpr std::int32_t view_id = executor_fields + 34;
inline constexpr std::int32_t view_columns = executor_fields + 35;
inline constexpr std::int32_t view_column_offset = executor_fields + 36;
inline constexpr std::int32_t view_record_length = executor_fields + 37;  // length prefixes included
inline constexpr std::int32_t view_in_definition = executor_fields + 38;
inline constexpr std::int32_t view_updatable = executor_fields + 39;
inline constexpr std::int32_t view_check_option = executor_fields + 40;
inline constexpr std::int32_t view_level2_approved = executor_fields + 41;
inline constexpr std::int32_t delete_examined = executor_fields + 42;
// The number of the view's last Level-2 restriction row.
inline constexpr std::int32_t view_restrictions = executor_fields + 43;
inline constexpr std::int32_t view_privileges = executor_fields + 44;  // 7 bytes, one a privilege
inline constexpr std::int32_t view_privilege_gaps = executor_fields + 46;  // 7 bytes
// -1 or the id of the module being dropped while a removal cascade or a module drop runs,
// else 0: a routine already gone is then no error.
inline constexpr std::int32_t removal_running = executor_fields + 48;
inline constexpr std::int32_t grantable_uses = executor_fields + 49;
// Schema definition: the sysid taken for the new schema, and the schema being defined.
inline constexpr std::int32_t new_schema_id = executor_fields + 50;
inline constexpr std::int32_t defined_schema_id = executor_fields + 51;
// The object being defined: its name and its schema, 128 bytes each, blank-padded.
inline constexpr std::int32_t object_name = executor_fields + 52;
inline constexpr std::int32_t object_name_length = executor_fields + 84;
inline constexpr std::int32_t object_schema = executor_fields + 85;
inline constexpr std::int32_t object_schema_length = executor_fields + 117;
// The head of the queue of pending revocations and removals (pending_queue_layout.h).
inline constexpr std::int32_t pending_queue = executor_fields + 118;
// The id of the routine or trigger registered last.
inline constexpr std::int32_t registered_routine = executor_fields + 119;
inline constexpr std::int32_t words = 198;
inline constexpr std::int32_t bytes = words * 4;
inline constexpr std::int32_t name_bytes = 128;
static_assert(registered_routine < words && object_name_length - object_name == name_bytes / 4);
}  // namespace work_area

namespace slot {
inline constexpr std::int32_t result = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t statement = 2;
inline constexpr std::int32_t words = 6;
inline constexpr std::int32_t count = 135;
inline constexpr std::int32_t table_bytes = count * words * 4;
// Slot word 0 on entry to the load: load without opening.
inline constexpr std::int32_t load_only = -3;
}  // namespace slot

// The slots of the stored-statement operations; the others belong to the row primitives.
namespace slot_number {
inline constexpr std::int32_t store_statement = 123;
inline constexpr std::int32_t store_routine_use = 124;
inline constexpr std::int32_t remove_statement = 125;
inline constexpr std::int32_t statement_length = 132;
inline constexpr std::int32_t statement_source = 133;
}  // namespace slot_number

}  // namespace tavik::dictionary::ddwork
