// Environment variables, the user's and the machine's names, the interactive/batch mode
// and the constant platform codes of this build.
//
// Values from outside (environment, user database, node name) are copied into the
// caller's fixed fields and cut to them; nothing is allocated and no state is kept.
// The platform codes are stored in the data dictionary with compiled trees: they are
// part of the stored format and must not change.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/platform/api.h"

namespace tavik {

// Bytes of the user-name field of mdrgun.
inline constexpr std::int32_t user_name_field_bytes = 128;
// Most bytes mdrenv_c copies of a value, and the longest name it looks up.
inline constexpr std::int32_t env_value_bytes = 64;

// Fills a user-name field: the name in upper case, blank-padded to 128 bytes. 0, or 1
// when the name was longer and cut.
std::int32_t fill_user_name_field(std::string_view name, char* field);

}  // namespace tavik

// Copies at most 64 bytes of the variable's value (unterminated) and sets *length to the
// bytes copied; 0 when it is not set or name_length is outside 1..64.
TAVIK_API void mdrenv_c(char* buffer, std::int32_t* length, const char* name, std::int32_t name_length);
TAVIK_API void mdrenv(char* buffer, std::int32_t* length, const char* name, const std::int32_t* name_length);
// The effective user's name in upper case, blank-padded to 128 bytes; *flag 0, 1 when
// cut to 128, or -1 (128 blanks) when the user has no entry.
TAVIK_API void mdrgun(std::int32_t* flag, char* buffer);
// The node name at buffer + offset, cut to *length; *length becomes the bytes stored
// (0 when the name cannot be read).
TAVIK_API void mdrnod_c(char* buffer, std::int32_t offset, std::int32_t* length);
TAVIK_API void mdrnod(char* buffer, const std::int32_t* offset, std::int32_t* length);
// 0 when standard input is a terminal (interactive), 1 otherwise (batch).
TAVIK_API std::int32_t modmd0(std::int32_t* mode);
// Platform code of this build (14), the code the data dictionary passes to its internal
// statements (14), and the locality code of the Level-2 interface (1). Each is stored
// through the pointer (when not null) and returned.
TAVIK_API std::int32_t mdrhw(std::int32_t* code);
TAVIK_API std::int32_t mdrcsl(std::int32_t* code);
TAVIK_API std::int32_t lv2loc(std::int32_t* code);
