// The SQLHOSTS file's maintenance: read the file into an edit buffer, query and change its
// entries, list them, create the commented template and write the file back. Administration
// tools call these; the lookup of a name at connect time reads the file elsewhere.
//
// The file holds three sections opened by the labels "DEFAULT:", "LOCAL:" and "REMOTE:":
// the default database name, the local databases with their homes and the remote ones with
// node, protocol, interface and service. Every entry line is laid out again at fixed
// columns; an absent field is written as '' (two apostrophes).
//
// A null or empty file name stands for the location file (runtime/files/location_lookup.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::server::comm {

// Kinds of a line (kept in the edit buffer's line state).
namespace sqlhosts_kind {
inline constexpr std::int32_t comment = 0;
inline constexpr std::int32_t default_entry = 1;
inline constexpr std::int32_t local_entry = 2;
inline constexpr std::int32_t remote_entry = 3;
inline constexpr std::int32_t label = 4;
}  // namespace sqlhosts_kind

inline constexpr std::int32_t sqlhosts_template_lines = 55;

}  // namespace tavik::server::comm

// Sets up the buffer and reads the file. A file that cannot be read: with `complain` set,
// "<file> does not exist!" on standard output and an empty buffer; else the template.
TAVIK_API std::int32_t sqlh_open(void* buffer, std::int32_t size, const char* file, std::int32_t complain);
// A fresh buffer holding the template.
TAVIK_API void sqlh_empty(void* buffer, std::int32_t size);
// Adds the template's lines and marks the buffer changed.
TAVIK_API void sqlh_create(void* buffer);
// The default database name (in the buffer's argument area), or null.
TAVIK_API const char* sqlh_defget(void* buffer);
// Makes the name the default: null when done, else the name back (refused).
TAVIK_API const char* sqlh_defstr(void* buffer, const char* name);
// Finds or adds a local entry; see the description of each outcome at the definition.
TAVIK_API const char* sqlh_locstr(void* buffer, const char* name, const char* path);
TAVIK_API const char* sqlh_remstr(void* buffer, const char* name, const char* node, const char* protocol,
                                  const char* interface, const char* service, const char* sixth);
// 0 when the entry was deleted.
TAVIK_API std::int32_t sqlh_delloc(void* buffer, const char* name);
TAVIK_API std::int32_t sqlh_delrem(void* buffer, const char* name);
// A copy of the default entry line of the name (the caller frees it with free), or null.
TAVIK_API char* sqlh_getdb(void* buffer, const char* name);
// The name of the n-th local entry (from 1) with its NUL into `out`: 0, or -1 when there
// are fewer entries.
TAVIK_API std::int32_t sqlh_retloc(void* buffer, char* out, std::int32_t n);
TAVIK_API void sqlh_listbuf(void* buffer);
TAVIK_API void sqlh_listloc(void* buffer);
TAVIK_API void sqlh_listrem(void* buffer);
TAVIK_API void sqlh_comment(void* buffer, std::int32_t n, const char* text);
TAVIK_API void sqlh_addline(void* buffer, std::int32_t n, const char* text);
// Writes a changed buffer through a temporary file renamed over the file, mode 0644: 0, or
// -1 when it could not be written (the file is then as it was).
TAVIK_API std::int32_t sqlh_write(void* buffer, const char* file);
TAVIK_API void sqlh_close(void* buffer);
