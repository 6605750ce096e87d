// CREATE and ALTER DATABANK, CREATE and ALTER SHADOW at catalog level and in the databank
// files. A file operation cannot be rolled back, so these executors commit the session's
// dictionary transaction before (and after) the operation and begin a new one in DDL scope
// before they return: the caller's end of the dictionary work then ends only what was done
// after the last commit.
//
// Status records are {result, session}. Results: 0 done; a small positive refusal (the
// namespaces below); a negative error passed on. Names are a byte buffer and a byte length
// (at most 128 bytes; a file name at most 256).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors {

namespace databank_code {
inline constexpr std::int32_t offline_shadow = -18232;    // "Shadow <%> is OFFLINE"
inline constexpr std::int32_t offline_databank = -18233;  // "Unable to access databank <%>, because it is OFFLINE"
inline constexpr std::int32_t system_shadow = -18014;     // "Alter shadow not allowed in SQL for system databanks. "
inline constexpr std::int32_t cannot_open = -16149;       // "Cannot open databank <%> in file <%>"
}  // namespace databank_code

namespace create_databank {
inline constexpr std::int32_t name_taken = 1;  // the name, or the file name, is in use
inline constexpr std::int32_t no_privilege = 2;
}  // namespace create_databank
namespace alter_databank {
inline constexpr std::int32_t no_databank = 1;  // not found, or not the ident's
inline constexpr std::int32_t cannot_be_null = 3;  // a table of it needs more than a NULL databank gives
}  // namespace alter_databank
namespace create_shadow {
inline constexpr std::int32_t name_taken = 1;
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t no_databank = 3;
inline constexpr std::int32_t not_logged = 4;  // the databank is neither TRANS nor LOG
inline constexpr std::int32_t lob_directory = 5;
}  // namespace create_shadow
namespace alter_shadow {
inline constexpr std::int32_t no_shadow = 1;
inline constexpr std::int32_t no_privilege = 2;
}  // namespace alter_shadow

}  // namespace tavik::dictionary::executors

// CREATE DATABANK name FILE file SIZE size of type 1 (NULL), 2 (TRANS) or 3 (LOG): the
// catalog rows, the creator's TABLE privilege on it and its file.
TAVIK_API void v82_ddcdb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size,
                          const std::int32_t* type);
// ALTER DATABANK by its owner: a new type (1..3; 0 none), else a new file name (length 0
// none), else a new size.
TAVIK_API void v82_ddadb3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size,
                          const std::int32_t* type);
// CREATE SHADOW shadow FOR databank FILE file: the shadow file, a copy of the databank's,
// and its catalog rows.
TAVIK_API void v82_ddcsh3(std::int32_t* status, const std::uint8_t* shadow, const std::int32_t* shadow_length,
                          const std::uint8_t* databank, const std::int32_t* databank_length,
                          const std::uint8_t* file, const std::int32_t* file_length);
// ALTER SHADOW: a new file name (length 0 none), else a new size (0 none), else the shadow
// becomes the master of its databank.
TAVIK_API void v82_ddash3(std::int32_t* status, const std::uint8_t* shadow, const std::int32_t* shadow_length,
                          const std::uint8_t* file, const std::int32_t* file_length, const std::int32_t* size);
