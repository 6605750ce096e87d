// Directory search lists and path composition for product and databank files.
//
// Two process-wide search lists: list 0 comes from TAVIK_PATH (read once, on first use),
// list 1 is set by mdrdsd_c for the databank files. Each holds up to 20 directories
// from its ':'-separated text, an empty entry standing for ".", and always "." last, so
// the current directory is searched after the listed ones. A list that was never set
// is empty. The lists are not locked: path resolution is serialised by its callers.
//
// Path fields are NUL-terminated texts in buffers of path_capacity bytes: no path of
// more than 255 characters is ever stored, a longer result is reported instead.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Bytes of a path field (mdrpth name, mdrcpt and mdrdbh results), terminator included.
inline constexpr std::int32_t path_capacity = 256;

// Forgets list 0, so that the next lookup reads TAVIK_PATH again.
void reset_search_path();

}  // namespace tavik

// Replaces a relative name (NUL-terminated, in a field of path_capacity bytes) by its
// path along list *list (0 or 1): an existing regular file first, else a place in a
// writable directory. 0, also when nothing is found (the name stays); -1 when the path
// would not fit in the field (the name stays).
TAVIK_API std::int32_t mdrpth(const std::int32_t* list, char* name);
// Sets list 1 from a ':'-separated text of at most 600 characters (longer text is cut).
TAVIK_API void mdrdsd_c(std::int32_t* status, const char* text, std::int32_t length);
TAVIK_API void mdrdsd(std::int32_t* status, const char* text, const std::int32_t* length);
// Composes a directory path ending in '/' from the first entry of a ':'-separated path
// list ("." or "./..." taken from the current directory) and a sub-directory (null or
// empty for none). Result 0, OS word -1; result -1 and an empty text when the path would
// not fit in the path_capacity bytes of buffer.
TAVIK_API void mdrcpt(std::int32_t* status, char* buffer, const char* path_list, const char* subdir);
// The database home of a location: its text before the first ':' (all of it when there
// is none), NUL-terminated in a field of path_capacity bytes. 0, or -1 and an empty text
// when the home does not fit.
TAVIK_API std::int32_t mdrdbh(const char* location, char* home);
