// ALTER TABLE in the row access layer: the record-conversion descriptor that describes how
// an old record becomes a record of the new layout, the conversion of every row into the
// new table, and the checks that ALTER TABLE runs against rows that already exist (a new
// foreign key against every row or against one default value), with the attaching and
// detaching of an index created in the same DDL transaction.
//
// Layout of the descriptor and of the ALTER block: exec/rowlayer/alter_descriptor_layout.h.
// The descriptor routines answer in their status word: 0, 1 when the descriptor has no room
// for what they add, or -19077 for a range no entry holds or an entry of the wrong kind.
// The routines on a TDA answer in its word 19. `session` is the row-layer record.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Descriptor builders: each but the two key-column steps starts with a reset ------------------
TAVIK_API void dualraddcolumn1(std::int32_t* status, std::int32_t* descriptor);
// `sequence`: the seven words of the sequence as its lock returns them.
TAVIK_API void dualraddcolseq1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t length,
                                 std::int32_t type, std::int32_t precision, std::int32_t scale,
                                 const std::int32_t* sequence);
TAVIK_API void dualrconvert1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                               std::int32_t length, std::int32_t prefix_at, std::int32_t old_type,
                               std::int32_t old_size, std::int32_t old_decimals, std::int32_t new_length,
                               std::int32_t new_type, std::int32_t new_size, std::int32_t new_decimals);
TAVIK_API void dualraddpkcon1(std::int32_t* status, std::int32_t* descriptor);
TAVIK_API void dualrsetpkcolumn1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                   std::int32_t length, std::int32_t prefix_at, std::int32_t prefix_length);
TAVIK_API void dualrsetpkcoll1(std::int32_t* status, std::int32_t* descriptor, const std::int32_t* key_description);
TAVIK_API void dualrdroppkcon1(std::int32_t* status, std::int32_t* descriptor);
TAVIK_API void dualraddpkcolumn1(std::int32_t* status, std::int32_t* descriptor);
TAVIK_API void dualrdropcolumn1_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                  std::int32_t length, std::int32_t prefix_at, std::int32_t prefix_length,
                                  std::int32_t type);
TAVIK_API void dualrloadgraft1(std::int32_t* status, std::int32_t* descriptor);

// --- Descriptor primitives: positions are word indexes into the descriptor ---------------------------
TAVIK_API void dualrlocatecolumn0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position,
                                    std::int32_t offset, std::int32_t length);
TAVIK_API void dusplitalrent0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position,
                                std::int32_t entry, std::int32_t offset, std::int32_t length);
TAVIK_API void duinsertalrent0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t entry);
TAVIK_API void dualrdropcolumn0_c(std::int32_t* status, std::int32_t* descriptor, std::int32_t offset,
                                  std::int32_t length);
TAVIK_API void dualrlocatekeyend0(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position);
TAVIK_API void dualrlocatevcl0(std::int32_t* status, std::int32_t* descriptor, std::int32_t* position);

// --- The conversion ---------------------------------------------------------------------------------
// Every row of the old table (the TDA's, open) built in the new layout of the ALTER block
// and bulk-loaded into the new table the block names.
// The block's running sequence words advance by one value per converted row.
TAVIK_API void dualrload0(std::int32_t* tda, std::int32_t* block, std::int32_t* session);
// Builds the ALTER block of the descriptor into `block` (room for its *words words, which it
// sets), lets the kernel prepare the new table and converts the rows; TDA word 19: 0 or the
// error. The block's word 0 holds the operation code again at the end.
TAVIK_API void dulpoalr0(std::int32_t* tda, std::int32_t* session, std::int32_t* block, std::int32_t* descriptor,
                         std::int32_t* words);

// --- Checks of existing rows -------------------------------------------------------------------------
// Every row of the referencing table (TDA `referencing`) against the referenced key: `key`
// is the referenced table's TDA, or the TDA of its unique index (TYPE 2 or 12) opened as a
// table, read through `referenced` (the referenced table) after the index is attached from
// the table definition record. The foreign key's columns come from the index build
// request. Referencing TDA word 19: 0, -10105 for a row without referenced row, or an error.
TAVIK_API void ducheckfk1_c(std::int32_t* referencing, std::int32_t* key, std::int32_t* referenced,
                            std::int32_t* session, const std::int32_t* request, const std::int32_t* definition);
// One value of `length` bytes (a default) against the referenced key; `key` TDA word 19 as
// above.
TAVIK_API void ducheckfkvalue1_c(std::int32_t* key, std::int32_t* referenced, std::int32_t* session,
                                 const std::int32_t* definition, const std::uint8_t* value, std::int32_t length);
// Attaches the index opened as a table (TDA `index`) to the exclusively opened base table as
// its only ICB, built from the definition's entry of that index; detaches it again. Status:
// 0, -19040 without the TCB hash table, or -19077.
TAVIK_API void dudduattachindex_c(std::int32_t* status, std::int32_t* table, std::int32_t* index,
                                  const std::int32_t* definition);
TAVIK_API void duddudetachindex(std::int32_t* status, std::int32_t* table, std::int32_t* index);
