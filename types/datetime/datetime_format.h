// Datetime values as text: the regular form (the value alone, as the literal parser reads
// it back) or the auxiliary form (the SQL literal with its keyword and, for intervals, the
// qualifier), and the display width of each type.
//
// The mode is a type code: 1..16 writes the regular form of that type, 33..48 (code + 32)
// the auxiliary form. Status codes: datetime_form.h (-1: the room ran out, the characters
// written so far stay; 2: the room ended inside or just before the fraction).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/datetime/datetime_syntax.h"

// Writes the text at out + offset with at most `room` characters; `length` receives the
// number written.
TAVIK_API void mdrtcd2_c(std::int32_t* status, std::int32_t* length, std::uint8_t* out, std::int32_t offset,
                         std::int32_t room, const std::uint8_t* value, const std::int32_t* desc,
                         std::int32_t mode);
// The text in a blank-padded field of `field_length` characters (all blanks for NULL).
TAVIK_API void mdrtcd_c(std::int32_t* status, std::uint8_t* out, std::int32_t offset,
                        std::int32_t field_length, const std::uint8_t* value, const std::int32_t* desc,
                        std::int32_t mode);
TAVIK_API void mdrtcd(std::int32_t* status, std::uint8_t* out, const std::int32_t* offset,
                      const std::int32_t* field_length, const std::uint8_t* value, const std::int32_t* desc,
                      const std::int32_t* mode);
// The width in characters of the text of a type code (1..16 regular, 33..48 auxiliary)
// with leading precision L and fraction precision f.
TAVIK_API std::int32_t mdrdtw_c(std::int32_t* status, std::int32_t code, std::int32_t leading,
                                std::int32_t fraction);
TAVIK_API std::int32_t mdrdtw(std::int32_t* status, const std::int32_t* code, const std::int32_t* leading,
                              const std::int32_t* fraction);

namespace tavik {

// Runs a program in writing mode: 0, -1 (no room) or 2 (the room ended in the fraction).
std::int32_t mdrtcd_generate(SyntaxProgram program, const FieldSlots& slots, std::uint8_t*& out,
                             std::int32_t& room);
// The keyword, the quoted regular form and the qualifier: 0 or -1.
std::int32_t mdrtcd_generate_auxiliary(std::int32_t type, std::int32_t leading, std::int32_t fraction,
                                       SyntaxProgram program, const FieldSlots& slots, std::uint8_t*& out,
                                       std::int32_t& room);

}  // namespace tavik
