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
inline constexpr std::int32_t words = 198;
inline constexpr std::int32_t bytes = words * 4;
inline constexpr std::int32_t name_bytes = 128;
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
