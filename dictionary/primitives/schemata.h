// Catalog row primitives of databanks, synonyms and schemata: the DATABANKS rows of a
// databank's files (insert, changes of the master row), the SYNONYMS rows (insert, DROP SYNONYM
// with the removal of the name's cached entry), the SCHEMATA rows and the SCHEMA objects
// (insert, owner lookups, the schemas of an owner, DROP SCHEMA). Each runs its own
// precompiled statement in its statement slot (frame.h); results as in primitives.h.
//
// Names are a byte buffer and a byte length; a name returned into a caller's buffer needs
// room for 128 bytes.
#pragma once

#include <cstdint>

#include "dictionary/primitives/primitives.h"

// The callers' word records. They are exchanged with the DDL executors and utilities, so the
// word order is fixed.
namespace tavik::dictionary::primitives::records {

// ddidb1: a databank's file.
namespace databank_file {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t sequence = 1;
inline constexpr std::int32_t kind = 2;    // 1 "NULL", 2 "TRANS", 3 "LOG"
inline constexpr std::int32_t master = 3;  // nonzero: the master file
inline constexpr std::int32_t name_length = 4;
inline constexpr std::int32_t shadow_length = 5;  // 0: no shadow name
inline constexpr std::int32_t file_length = 6;
inline constexpr std::int32_t words = 7;
}  // namespace databank_file

// ddgdm1: a databank found, from its master row and its OBJECTS row.
namespace databank_description {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t sequence = 1;
inline constexpr std::int32_t name_length = 2;
inline constexpr std::int32_t shadow_length = 3;  // 0: no shadow name
inline constexpr std::int32_t file_length = 4;
inline constexpr std::int32_t kind = 5;    // 1 "NULL", 2 "TRANS", 3 "LOG"; 0 another text
inline constexpr std::int32_t online = 6;  // 1 online, 0 not
inline constexpr std::int32_t owner_length = 7;
inline constexpr std::int32_t words = 8;
}  // namespace databank_description

// ddgds1: a shadow or a file of a databank. The lengths of the names given stay as they are,
// so that a list's next call brings the same ones; a row found has its own.
namespace shadow_file {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t sequence = 1;
inline constexpr std::int32_t name_length = 2;    // in: the databank name, 0 none
inline constexpr std::int32_t shadow_length = 3;  // in: the shadow name, 0 none
inline constexpr std::int32_t found_name_length = 4;
inline constexpr std::int32_t found_shadow_length = 5;  // 0: the row has no shadow name
inline constexpr std::int32_t file_length = 6;
inline constexpr std::int32_t master = 7;  // a row found: 1 the databank's master file, else 0
inline constexpr std::int32_t online = 8;  // a row found: 1 online, else 0
inline constexpr std::int32_t words = 9;
}  // namespace shadow_file

// ddush1: the shadow row to change and the change.
namespace shadow_change {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t sequence = 1;
inline constexpr std::int32_t shadow_length = 2;
inline constexpr std::int32_t file_length = 3;  // 0: no new file name
inline constexpr std::int32_t words = 4;
// The online value.
inline constexpr std::int32_t online_unchanged = 0;
inline constexpr std::int32_t online = 1;
inline constexpr std::int32_t offline = 2;
}  // namespace shadow_change

}  // namespace tavik::dictionary::primitives::records

// --- Databanks -------------------------------------------------------------------------------------
// A new DATABANKS row (records::databank_file): file number 0, online, no LOB directory; -19089
// for a kind outside 1..3; 2 when its key, its shadow name or its file name exists.
TAVIK_API void ddidb1(std::int32_t* status, const std::int32_t* file_record, const std::uint8_t* name,
                      const std::uint8_t* shadow, const std::uint8_t* file);
// One change of the databank's master row: a kind (1..3) other than 0 its option, else a file
// name of length 1 or more its file name (both stamp the databank altered), else the LOB
// directory id (2 when it has one, 1 for an id of 0 or less). 1 when there is no databank.
TAVIK_API void ddudb1_c(std::int32_t* status, std::int32_t databank, std::int32_t kind,
                        const std::uint8_t* file, std::int32_t file_length, std::int32_t lob_directory);

// A databank by *id (nonzero), else by the name (*name_length 1 or more), else every databank
// one a call: the record records::databank_description and its name, shadow name, owner (128
// bytes each) and file name (256 bytes). By id or name status word 0 is the open code; for
// every databank it is the cursor's mark (nonzero on the first call, 0 for the next; end 1).
// 1 when there is no such databank.
TAVIK_API void ddgdm1(std::int32_t* status, const std::int32_t* id, const std::uint8_t* name,
                      const std::int32_t* name_length, std::int32_t* description, std::uint8_t* out_name,
                      std::uint8_t* shadow, std::uint8_t* file, std::uint8_t* owner);
// Shadows (records::shadow_file with the databank name, the shadow name, 128 bytes each, and
// the file name, 256 bytes). With a shadow name: 0 and its row when no databank name is given,
// 2 when one is; when the name is free and the databank is given, 0 with its id and next free
// sequence number, else 1; status word 0 is the open code. Without a shadow name: every file
// of the named databank, one a call (a cursor as ddgdm1's; end 1).
TAVIK_API void ddgds1(std::int32_t* status, std::int32_t* file_record, std::uint8_t* name,
                      std::uint8_t* shadow, std::uint8_t* file);
// One change of a shadow's row (records::shadow_change): a new file name (the databank is
// stamped altered), else the online value (shadow_change::online or offline), else the shadow
// becomes the master and the master a shadow, whose name the SHADOW object then takes. 1 when
// the row does not exist; -19089 for an online value outside the table.
TAVIK_API void ddush1(std::int32_t* status, const std::int32_t* change_record, const std::uint8_t* shadow,
                      const std::int32_t* online, const std::uint8_t* file);
// DROP SHADOW: the shadow's DATABANKS row, its SHADOW object and that object's SYNONYMS row.
// 1 when the row does not exist, -19007 when the object or the synonym row is missing.
TAVIK_API void dddsh1_c(std::int32_t* status, std::int32_t databank, std::int32_t sequence,
                        const std::uint8_t* shadow, std::int32_t shadow_length);
// DROP DATABANK: its OBJECTS row, all its DATABANKS rows, the USAGE_PRIVILEGES rows on it and
// its shadows' SYNONYMS and OBJECTS rows. Status word 0 nonzero on entry begins: with *databank
// nonzero that databank (end 0, 1 when there is none), with 0 every databank of the owner, one
// a call (0 on entry for the next; end 1). Each call returns the databank id, 0 in *online when
// its master was online and 1 otherwise, and its name.
TAVIK_API void ddddb1_c(std::int32_t* status, std::int32_t* databank, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t* online, std::uint8_t* name,
                        std::int32_t* name_length);
// The databank test; status word 0 on entry the flag. With flag 1: 4 when the databank has a
// shadow, else 0. With another flag first 4 when a table of the databank has a trigger, 3 when
// one has a FOREIGN KEY, UNIQUE or INDEX UNIQUE constraint, then the shadow test.
TAVIK_API void ddcfk1_c(std::int32_t* status, std::int32_t databank);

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
TAVIK_API void ddisc1_c(std::int32_t* status, std::int32_t schema, std::int32_t charset,
                        const std::uint8_t* path, std::int32_t path_length);
// A schema by id, or by the name in the buffer when the id is 0 (any owner); the buffer and
// *length then hold its owner's name.
TAVIK_API void ddgsc1_c(std::int32_t* status, std::int32_t schema, std::uint8_t* name, std::int32_t* length);
// The owner of the named schema (length 0: the dictionary work's default schema).
TAVIK_API void ddgso1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t length,
                        std::uint8_t* owner, std::int32_t* owner_length);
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

namespace tavik::dictionary::primitives {

// The rights the body of a stored object is checked with when it is compiled again from its
// text (a view whose stored tree a change of its table took): those of the owner of the
// object's schema, who made it, as only a schema's owner creates objects in it. The schema is
// the name of the session's current level, where the object's naming was loaded; it is an
// ident only for a schema named after its owner. The owner goes into the session's
// alternate-user record, whose name the catalog readers check rights with (the system's own
// schemas act as SYSTEM there). 0, or the catalog's error or -11002 with nothing taken; a
// schema without an owner keeps its own name, and a session without a level its own rights.
std::int32_t take_owner_rights(std::int32_t usr);
// Gives the record back: the session's own naming decides its rights again.
void give_back_owner_rights(std::int32_t usr);

}  // namespace tavik::dictionary::primitives
