// Instruction handlers of the string functions, string assignments and casts, the
// national character functions and the collation-aware string operations and LIKE.
//
// Every handler is called by the interpreter with the address of its instruction's opcode
// word, the statement data area and the address of the program counter, and leaves the
// counter at the next instruction, at a branch target, or at 1 after recording an error or
// posting a warning (handlers.h). Values follow the conventions of string_values.h: an
// indicator byte (255 NULL) and the maximum number of characters, with a length field for
// varying values; a NULL input gives a NULL result and is never an error.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Character string functions (CHAR and VARCHAR; lengths and positions in bytes) -----------
// SUS  SUBSTRING(source FROM start [FOR length])
TAVIK_API void dasus2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// PST  the overlay of a stretch by another string
TAVIK_API void dapst2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// REP  REPEAT(source, count)
TAVIK_API void darep2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// TAL  RIGHT(source, count)
TAVIK_API void datal2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CHL  CHAR_LENGTH
TAVIK_API void dachl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// ASC  ASCII
TAVIK_API void daasc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CHR  CHAR(code)
TAVIK_API void dachr2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// SNX  SOUNDEX
TAVIK_API void dasnx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// TCH  bytes to hexadecimal text
TAVIK_API void datch2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// THC  hexadecimal text to bytes
TAVIK_API void dathc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// TRL  complement or case of bytes in place
TAVIK_API void datrl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// COC  character conversion of a fixed value
TAVIK_API void dacoc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// COV  character conversion of a varying value
TAVIK_API void dacov2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Assignments and casts -------------------------------------------------------------------
// MTV  CHAR to CHAR, cut blanks only
TAVIK_API void damtv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MVW  CHAR to CHAR, warning 54 on a cut
TAVIK_API void damvw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MPV  binary to binary, cut zero bytes only
TAVIK_API void dampv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MPW  binary to binary, warning 54 on a cut
TAVIK_API void dampw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MTP  fixed binary to fixed binary of another length: an error
TAVIK_API void damtp2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MTW  the same with warnings 54 and 58
TAVIK_API void damtw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CCU  CHAR to NCHAR
TAVIK_API void daccu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CCW  CHAR to NCHAR, warning 54 on a cut
TAVIK_API void daccw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CUC  NCHAR to CHAR
TAVIK_API void dacuc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CUW  NCHAR to CHAR, warning 54 on a cut
TAVIK_API void dacuw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MTU  NCHAR to NCHAR
TAVIK_API void damtu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MUV  NCHAR to NCHAR, warning 54 on a cut
TAVIK_API void damuv2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MUS  fixed NCHAR to fixed NCHAR
TAVIK_API void damus2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MUW  the same, warning 54 on a cut
TAVIK_API void damuw2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CCN  CAST(text AS DECIMAL)
TAVIK_API void daccn2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CNC  CAST(number AS CHAR)
TAVIK_API void dacnc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// IFU  code point of the first NCHAR character
TAVIK_API void daifu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// UFI  UNICODE_CHAR(code)
TAVIK_API void daufi2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- National character string functions (lengths and positions in characters) ---------------
// USU  SUBSTRING
TAVIK_API void dausu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// PSU  the overlay
TAVIK_API void dapsu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// REU  REPEAT
TAVIK_API void dareu2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// TAU  RIGHT
TAVIK_API void datau2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// UNL  CHAR_LENGTH
TAVIK_API void daunl2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// VDT  normalise a stored value in place
TAVIK_API void davdt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);

// --- Collation-aware string operations and LIKE ----------------------------------------------
// CXF  compare, branch when the relation does not hold
TAVIK_API void dacxf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// CXT  compare, branch when it holds
TAVIK_API void dacxt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MXF  LIKE, branch when the predicate does not hold
TAVIK_API void damxf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// MXT  LIKE, branch when it holds
TAVIK_API void damxt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// RMC  compile a run-time CHAR pattern. Its length prefix is data: the interpreter runs RMC
// and IMC through compile_prefixed_pattern (string_values.h), which holds the pattern to the
// data area; a direct caller of darmc2 or daimc2 vouches that the pattern lies in its area.
TAVIK_API void darmc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// RMX  compile a run-time pattern
TAVIK_API void darmx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// IMC  RMC unless the pattern slot is already set
TAVIK_API void daimc2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// IMX  RMX unless the pattern slot is already set
TAVIK_API void daimx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// POX  POSITION(search IN string)
TAVIK_API void dapox2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// RPX  REPLACE(source, search, replacement)
TAVIK_API void darpx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// TRX  TRIM in place
TAVIK_API void datrx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// ULX  complement, UPPER and LOWER in place
TAVIK_API void daulx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
// APX  concatenation in place
TAVIK_API void daapx2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc);
