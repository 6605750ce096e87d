// The storage hand-offs of the DDL executors: the only places where the dictionary's
// executors create, open, check and close tables and indexes in storage, and record
// databanks and tables in the DDL transaction record. They fill the row access layer's
// blocks (exec/records/row_access_layout.h) from an object description that the executors
// build, so that the executors never see those blocks' words.
//
// Status records: word 0 the result (ddphe2 reads it on entry as its mode), word 1 the
// session (USR index). A table access block is named by its SQL-pool index, which the
// opening routine stores into the caller's word and the closing routine frees and clears.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::storage {

// The object description: eight or nine words built by the executor, the same record the
// catalog row primitives take for an index's TABLE_CONSTRAINTS row. Words 3, 5 and 7 are
// not read here.
namespace object {
inline constexpr std::int32_t table = 0;     // sysid of the table, of the base table for an index
inline constexpr std::int32_t index = 1;     // sysid of the index or key constraint
inline constexpr std::int32_t databank = 2;  // sysid of the databank
inline constexpr std::int32_t key_length = 4;
inline constexpr std::int32_t record_length = 6;
inline constexpr std::int32_t form = 8;      // a new table's form, below
inline constexpr std::int32_t words = 9;
// Word 0 (and word 1 with it) of a request for a new table.
inline constexpr std::int32_t new_table = -1;
// Table forms.
inline constexpr std::int32_t plain_form = 1;
inline constexpr std::int32_t compressed_form = 11;
}  // namespace object

// Storage object types of ddcrx2_c, and the compression method that goes with them.
namespace object_type {
inline constexpr std::int32_t base_table = 11;
inline constexpr std::int32_t compressed_base_table = 111;
inline constexpr std::int32_t index = 21;
inline constexpr std::int32_t compressed_index = 121;
inline constexpr std::int32_t lob_directory = 61;
inline constexpr std::int32_t plain_method = 0;
inline constexpr std::int32_t compressed_method = 2;
}  // namespace object_type

namespace code {
inline constexpr std::int32_t pool_exhausted = -11002;
inline constexpr std::int32_t locked_by_user = -16001;    // "Table locked by another user"
inline constexpr std::int32_t locked_by_cursor = -16002;  // "Table locked by another cursor"
inline constexpr std::int32_t no_work_area = -19075;      // "Invalid internal DDU identifier"
inline constexpr std::int32_t no_thread = -19080;         // "Thread initialization failure"
// ddctr2_c: the table holds a row.
inline constexpr std::int32_t has_rows = 99;
}  // namespace code

// USR RVEC_BITVEC after a failed index open: bit 3.
inline constexpr std::int32_t index_open_failed_bit = 8;

}  // namespace tavik::dictionary::storage

// Creates table, index or LOB directory `type` (with compression `method`) that the object
// description names, as a storage operation of the session's transaction; `key` is the key
// description the operation carries. The status of the operation when negative, else that
// of closing the databank again.
TAVIK_API void ddcrx2_c(std::int32_t* status, const std::int32_t* object, std::int32_t type, std::int32_t method,
                        std::int32_t* key);
// Opens the described table for the running DDL transaction (word 0 -1: a new table of
// word 8's form): its access block into *tda and the databank's control block into *dcb,
// `control` the open control record. 1 when the transaction holds that identity (word 1)
// already; nothing is opened then.
TAVIK_API void ddotx2(std::int32_t* status, std::int32_t* tda, std::int32_t* dcb, std::int32_t* control,
                      const std::int32_t* object);
// Opens the described index of an open table for reading: its access block into *tda (0 on
// failure). A failure is also written into the session's error words. The index is read
// through its open base table, unless `control` comes in with the state of an open at once:
// it then opens as a table of its own.
TAVIK_API void ddoix2(std::int32_t* status, std::int32_t* tda, std::int32_t* control, const std::int32_t* dcb,
                      const std::int32_t* index);
// Closes an index opened by ddoix2 and frees its block (*tda := 0): the close's status.
TAVIK_API void ddcix2(std::int32_t* status, std::int32_t* tda, std::int32_t* control);
// Closes a table the caller opened with its own block, frees the block (*tda := 0) and ends
// the session's use of its databank. A table that ddotx2 opened belongs to the DDL
// transaction, which closes it at its end.
TAVIK_API void ddctx2(std::int32_t* status, std::int32_t* tda, std::int32_t* control);
// Whether the table of access block `tda` (record length `record_length`) holds a row: 99
// when it does, 0 when it is empty, else the negative status of the read.
TAVIK_API void ddctr2_c(std::int32_t* status, std::int32_t tda, std::int32_t record_length);
// Records databank `databank` (its 32 name words at `entry`) for dropping in the DDL
// transaction; 1 when it is recorded already.
TAVIK_API void ddphd2_c(std::int32_t* status, std::int32_t databank, const std::int32_t* entry);
// Records the described table or index for dropping in the DDL transaction with `kind`; 1
// when it is recorded already.
TAVIK_API void ddpht2_c(std::int32_t* status, const std::int32_t* object, std::int32_t kind);
// Ends the list of recorded tables: with status 0 on entry they are dropped inside the DDL
// transaction, with a negative one the list is only emptied.
TAVIK_API void ddphe2(std::int32_t* status);
// An entry that does nothing.
TAVIK_API void ddtra2_c();
