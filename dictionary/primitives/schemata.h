// Catalog row primitives of synonyms and schemata: the SYNONYMS rows (insert, DROP SYNONYM
// with the removal of the name's cached entry), the SCHEMATA rows and the SCHEMA objects
// (insert, owner lookups, the schemas of an owner, DROP SCHEMA). Each runs its own
// precompiled statement in its statement slot (frame.h); results as in primitives.h.
//
// Names are a byte buffer and a byte length; a name returned into a caller's buffer needs
// room for 128 bytes.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// --- Synonyms --------------------------------------------------------------------------------------
// A new SYNONYMS row: the synonym object stands for the object. 2 when the synonym has one.
TAVIK_API void ddisy1_c(std::int32_t* status, std::int32_t synonym, std::int32_t object);
// DROP SYNONYM; the mode in status word 0: 1 the synonym `subject`, 2 every synonym of the
// object `subject`, 3 every synonym of the schema, 0 the next of mode 2 or 3. Each call drops
// one synonym (its SYNONYMS and OBJECTS rows and its cached name entry) and returns its id in
// *synonym; modes 2 and 3 end with 0 and *synonym 0 after the last one. 1 when the synonym of
// mode 1 does not exist.
TAVIK_API void dddsy1_c(std::int32_t* status, std::int32_t subject, const std::uint8_t* schema,
                        std::int32_t schema_length, std::int32_t* synonym);

// --- Schemata --------------------------------------------------------------------------------------
// A new SCHEMATA row (the SQL path up to 1000 characters). 2 when the schema has one.
TAVIK_API void ddisc1_c(std::int32_t* status, std::int32_t schema, std::int32_t charset, const std::uint8_t* path,
                        std::int32_t path_length);
// A schema by id, or by the name in the buffer when the id is 0 (any owner); the buffer and
// *length then hold its owner's name.
TAVIK_API void ddgsc1_c(std::int32_t* status, std::int32_t schema, std::uint8_t* name, std::int32_t* length);
// The owner of the named schema (length 0: the dictionary work's default schema).
TAVIK_API void ddgso1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t length, std::uint8_t* owner,
                        std::int32_t* owner_length);
// The schemas an ident owns, one a call (a cursor: status word 0 nonzero on the first call, 0
// for the next); end 1.
TAVIK_API void ddgos1_c(std::int32_t* status, const std::uint8_t* owner, std::int32_t owner_length,
                        std::uint8_t* name, std::int32_t* name_length);
// DROP SCHEMA: the SCHEMA object and the SCHEMATA row of the owner's schema, or with a name
// of length 0 of every schema of the owner, one a call (a cursor as ddgos1_c; end 1). The
// name of the schema dropped into `dropped`. 1 when there is none.
TAVIK_API void dddsc1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t length,
                        const std::uint8_t* owner, std::int32_t owner_length, std::uint8_t* dropped,
                        std::int32_t* dropped_length);
