// Parameter files: small text files of named settings, one per line, with comments, read
// into an edit buffer, looked up with defaults and range checks, completed with missing
// parameters and written back without the parameters that nobody asked for.
//
// Every parameter line is kept in the canonical layout: the name at column 0 in a field of
// at least 18, the value at column 19 in a field of at least 20, the comment (with its
// mark "!", "#" or "--") at column 39. The layout is the file format that operators and
// the tools read and write; it must not change. Errors are texts in the edit buffer's
// message field; callers stop at the first non-empty message.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Line states of a parameter buffer.
inline constexpr std::int32_t param_not_parameter = 0;
inline constexpr std::int32_t param_unused = 1;  // read from the file, not asked for yet
inline constexpr std::int32_t param_used = 2;    // asked for or added

}  // namespace tavik

// Initialises the edit buffer in the area, reads the file (a missing file is an empty
// buffer without message unless `report` is set) and brings every parameter line into
// the canonical layout. The third argument is not used.
TAVIK_API void param_open(void* area, std::int32_t size, const char* unused, const char* file, std::int32_t report);
// The value of the named parameter (name without regard to case); the default for an
// empty or missing value. A missing parameter is appended with the default and the
// comment "# " + comment unless its name begins with "$". The text returned stays valid
// until the next call on the buffer.
TAVIK_API const char* param_str(void* area, const char* name, const char* default_value, const char* comment);
// An integer parameter; a negative minimum or maximum means no limit. The comment format
// receives the minimum and the maximum. A value that is not numeric or out of range is
// still returned and leaves a message in the buffer.
TAVIK_API std::int32_t param_int(void* area, const char* name, std::int32_t minimum, std::int32_t maximum,
                                 std::int32_t default_value, const char* comment_format);
// For a buffer without lines: inserts "-- " + text as line 0 and marks the buffer changed.
TAVIK_API void param_comment(void* area, const char* text);
// For a changed buffer: drops the parameters never asked for and writes the file. The
// second argument is not used.
TAVIK_API void param_write(void* area, const char* unused, const char* file);
// Nothing to release: the area belongs to the caller.
TAVIK_API void param_close(void* area);
