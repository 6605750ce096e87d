// Database location lookup: finds the home directory of a local database in the location
// file "/etc/sqlhosts" (the second field of the database's line in the local section),
// and picks one component of a colon-separated home.
//
// The reader relies only on these rules of the file: "--" starts a comment; fields are
// separated by blanks and tabs, and a field beginning with a single quote runs to the
// closing quote ('' inside stands for one quote); a first field "LOCAL:", "REMOTE:" or
// "DEFAULT:" switches the section, lines before the first header being local; names
// compare without regard to case.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Longest home delivered by dgllm1: its name buffer must hold this many bytes.
inline constexpr std::int32_t location_home_max = 500;

// Replaces the location file's path (null: back to the environment or the default) and
// returns the one set before (null when none was). The text must stay valid while it is in
// use. Lets tests read a file of their own instead of the machine's.
const char* set_location_file(const char* path);

// The location file every reader and writer uses: the path the test hook set, else the
// file that TAVIK_SQLHOSTS names when it is set and not empty, else "/etc/sqlhosts" (which
// only the administrator can write, so users name a file of their own).
const char* location_file_path();

}  // namespace tavik

// Looks the database name (`*length` bytes, lower-cased in place) up in the location file
// and on success replaces it in the buffer (which must hold 500 bytes) by the home, at most
// 500 characters, setting *length. Status word: 0 found; -21191 not found; -21180 + r
// when the file could not be opened with the channel open result r, -21180 for an
// unexpected open result.
TAVIK_API void dgllm1(std::int32_t* status, char* name, std::int32_t* length);
// Looks the name up with dgllm1 and delivers the home (k = 0) or its k-th colon-separated
// component (k >= 1) as a C string in the destination of `size` bytes. Status word: 0; the
// dgllm1 status; -1 when k is negative, there is no k-th component, it is empty or it
// does not fit with its terminator.
TAVIK_API void mdrdbp(std::int32_t* status, const char* name, std::int32_t k, std::int32_t size, char* destination);
