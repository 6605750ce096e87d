// Catalog row readers of the descriptor caches: each runs one of the calling thread's
// internal catalog statements and turns its rows into the words of a table or domain
// package (package_layout.h).
//
// Every reader takes the status record first: word 0 the result, word 1 the calling
// session (its USR index). Errors of obtaining, opening or running a statement come back
// as they are; a missing row is a positive status. Where a reader writes a variable amount
// into the caller's area, the caller names the area's capacity, and a catalog that
// delivers more than that answers reader_code::does_not_fit (3) and writes nothing past it:
// the catalog may have changed since the caller sized its package.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Obtains reader statement n (1..27) for the calling thread. record: +0 the result, +1 the
// session on entry (the thread's own session on return, which the statement runs for), +2
// the statement. A statement the thread has loaded already is reused; otherwise the image
// {section, section_length 16-bit words; storage, its expansion of storage_length words}
// is loaded under id n - 244 and kept in the thread record. -18515 (also in the caller's
// error record) when the thread has none; a failed load copies the thread session's error
// record into the caller's.
TAVIK_API void ddlld1_c(std::int32_t* record, std::int32_t n, const std::int16_t* section,
                        std::int32_t section_length, const std::int32_t* storage, std::int32_t storage_length);

// Type sizing: the catalog type name and interval qualifier (30 bytes each, blank-padded)
// and the six numbers of type_numbers give description words 0..2 (code, size, decimals).
TAVIK_API void ddlps1(const std::uint8_t* type_name, const std::uint8_t* qualifier, const std::int32_t* numbers,
                      std::int32_t* description);

// One column of a table: by number when *name_length < 1 on entry, else by the name (at
// most 128 bytes). Returns the name (128-byte buffer) and its length, the column number,
// column entry words +0..+11, the default at base + position with its length in
// characters (on entry: the characters that fit there), and the 32 bytes of low and high
// values. Status 0, or the statement's (positive: no such column).
TAVIK_API void ddlca1_c(std::int32_t* status, std::int32_t table_id, std::uint8_t* name, std::int32_t* name_length,
                        std::int32_t* column_number, std::int32_t* entry, std::uint8_t* base, std::int32_t position,
                        std::int32_t* default_length, std::uint8_t* low_high);

// A long default (of a column, or of a domain with an empty name), read in pieces, at
// base + position; *length: on entry the characters that fit, on return those written.
TAVIK_API void ddldf1_c(std::int32_t* status, std::int32_t object_id, const std::uint8_t* name,
                        std::int32_t name_length, std::uint8_t* base, std::int32_t position, std::int32_t* length);

// The table's index entries with their column entries into area[0..area_words). *count:
// on entry the indexes to read, on return those read. Status 0 when one or more were
// read, 1 when none, negative on error.
TAVIK_API void ddlci1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* count, std::int32_t* area,
                        std::int32_t area_words);

// The next trigger of the table for the event (1 INSERT, 2 UPDATE, 3 DELETE) into the 11
// words of a trigger entry from its +1. Status 0 on entry opens the query, non-zero
// continues it. Status 1 when a trigger came, 0 when there is none left.
TAVIK_API void ddltr1_c(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* entry);

// Whether the UPDATE trigger names the column (its name blank-padded or not) in its UPDATE OF
// list: status 0 when it does, 1 when it does not, negative on error.
TAVIK_API void ddltc1_c(std::int32_t* status, std::int32_t trigger_id, std::int32_t table_id,
                        const std::uint8_t* column, std::int32_t column_length);

// The check constraint after *id (0: the first) of a table (kind 1) or domain (kind 2).
// Status 0 with the id, positive when there is none.
TAVIK_API void ddlcc1_c(std::int32_t* status, std::int32_t kind, std::int32_t object_id, std::int32_t* id);

// The domain's row: creator, schema and domain names (128-byte buffers) with their
// lengths, the description (domain_desc), and the default with its length in characters
// (on entry: the characters that fit). Status 0; 2 when the domain has no row.
TAVIK_API void ddldi1_c(std::int32_t* status, std::int32_t domain_id, std::uint8_t* creator,
                        std::int32_t* creator_length, std::uint8_t* schema, std::int32_t* schema_length,
                        std::uint8_t* domain, std::int32_t* domain_length, std::int32_t* description,
                        std::uint8_t* default_text, std::int32_t* default_length);

// One piece of a stored syntax tree (kind non-zero) or source text (kind 0) into buffer
// (one piece: 2,400 bytes); *length the total length (bytes of a tree, characters of a
// text). A non-zero status on entry reads only the length.
TAVIK_API void ddlcd1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::int32_t piece, std::int32_t* length, std::uint8_t* buffer);
// The total length of a stored tree or text.
TAVIK_API void ddlla1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::int32_t* length);
// The whole tree or text into buffer; *length: on entry the capacity (bytes of a tree,
// characters of a text), on return the length delivered.
TAVIK_API void ddlra1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind, std::int32_t version,
                        std::uint8_t* buffer, std::int32_t* length);
