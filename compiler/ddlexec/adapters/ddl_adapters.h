// The DDL adapters: one plain routine per catalog operation (dictionary_operations.h),
// the one place where the DDL executors' terms meet the catalog's. Each builds the call
// record {status, session} from the compile context, converts its arguments, calls exactly
// one operation and hands the operation's status back unchanged; none reports, unwinds or
// retries (the restriction adapter qqdrst alone settles two statuses itself).
//
// Arguments as the executors hold them:
// - a name: a zero-terminated text (null for the empty text), passed on as (bytes, length);
// - a pair: one buffer with the schema's zero-terminated text in its first
//   pair_name_offset bytes and the object name's after them; null for none;
// - a list: a count and an array of list_entry_bytes entries, each a zero-terminated name;
//   at most list_capacity names (a longer list is refused before the call);
// - a type: the work-space offset of a data-type node, 0 for none;
// - a text in the NCHAR storage form (3 bytes a character) with its byte length.
// The compile context comes first, the caller's status word second (qqdior alone takes it
// last); words marked "ref" are the executor's own, handed on by pointer.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

namespace tavik::compiler::ddl {

inline constexpr std::int32_t pair_name_offset = 258;
inline constexpr std::int32_t pair_bytes = 2 * pair_name_offset;
inline constexpr std::int32_t list_entry_bytes = 129;
inline constexpr std::int32_t list_capacity = 32;
// The status of a list longer than the adapters' buffers: "Invalid construction".
inline constexpr std::int32_t list_refused = -12104;

// Code kind under which the dictionary keeps stored syntax trees.
inline constexpr std::int32_t tree_code_kind = 60;

// Compiler data-type node to the dictionary's data-type code.
std::int32_t dictionary_type_code(std::int32_t compiler_code, std::int32_t subcode);

}  // namespace tavik::compiler::ddl

using tavik::compiler::CompileContext;

// --- The dictionary transaction --------------------------------------------------------------

TAVIK_API void qqdbtr(CompileContext* context, std::int32_t* status);
// Ends the dictionary transaction: 0 commit, 1 roll back.
TAVIK_API void qqdetr(CompileContext* context, std::int32_t* status, std::int32_t rollback);
// Restores the session's default schema after CREATE SCHEMA.
TAVIK_API void qqdesc(CompileContext* context, std::int32_t* status);

// --- Object references and stored definitions ------------------------------------------------

TAVIK_API void qqdior(CompileContext* context, std::int32_t referring_id, std::int32_t referring_kind,
                      const char* referring_column, std::int32_t referenced_id, std::int32_t referenced_kind,
                      const char* referenced_column, std::int32_t* status);
TAVIK_API void qqdcod(CompileContext* context, std::int32_t* status, std::int32_t* object_id,
                      std::int32_t code_kind, std::int32_t text_chars, std::int32_t tree_bytes,
                      const std::uint8_t* text, const std::uint8_t* tree);

// --- CREATE TABLE ------------------------------------------------------------------------------

TAVIK_API void qqdctb(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
                      const char* key_name, const char* databank, std::int32_t no_check_list,
                      std::int32_t columns, std::int32_t key_columns, std::int32_t unique_count,
                      std::int32_t foreign_count, std::int32_t check_count);
TAVIK_API void qqdctc(CompileContext* context, std::int32_t* status, std::int32_t* table_id,
                      std::int32_t column_number, const char* column, std::int32_t type, const char* domain,
                      std::int32_t not_null, std::int32_t unused, std::int32_t* default_length,
                      const std::uint8_t* default_text, const char* collation);
TAVIK_API void qqdctu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      std::int32_t count, const char* columns);
TAVIK_API void qqdctf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      std::int32_t count, const char* referenced_table, const char* columns,
                      const char* referenced_columns, std::int32_t referenced_given, std::int32_t delete_rule,
                      std::int32_t* marks);
TAVIK_API void qqdcth(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* deferrable,
                      std::int32_t* initially_deferred, std::int32_t* constraint_id);
TAVIK_API void qqdcte(CompileContext* context, std::int32_t* status, std::int32_t* table_id);

// --- Indexes, views, domains, synonyms, sequences, collations -------------------------------

TAVIK_API void qqdcix(CompileContext* context, std::int32_t* status, std::int32_t* index_id, const char* index,
                      const char* table, std::int32_t* unique, std::int32_t count, const char* columns,
                      const std::int32_t* descending, const std::int32_t* collations, std::int32_t* words);
TAVIK_API void qqdcvw(CompileContext* context, std::int32_t* status, std::int32_t* view_id, const char* view,
                      std::int32_t word1, std::int32_t word2, std::int32_t level2);
TAVIK_API void qqdcvc(CompileContext* context, std::int32_t* status, std::int32_t* view_id,
                      std::int32_t column_number, const char* column, std::int32_t type, std::int32_t attribute1,
                      std::int32_t attribute2, std::int32_t unused, std::int32_t collation);
TAVIK_API void qqdcvu(CompileContext* context, std::int32_t* status, std::int32_t* view_id, std::int32_t* word);
TAVIK_API void qqdvwc(CompileContext* context, std::int32_t* status, std::int32_t* view_id,
                      std::int32_t* view_column, std::int32_t* table_id, std::int32_t* table_column);
TAVIK_API void qqdcve(CompileContext* context, std::int32_t* status, std::int32_t* view_id,
                      const std::uint8_t* text, std::int32_t text_bytes);
TAVIK_API void qqdvwr(CompileContext* context, std::int32_t* status, std::int32_t* view_id,
                      std::int32_t* table_id, std::int32_t* column, std::int32_t logical, std::int32_t comparison,
                      std::int32_t negated, std::int32_t escaped, std::int32_t* value_length,
                      const std::uint8_t* value);
TAVIK_API void qqdcdo(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, const char* domain,
                      std::int32_t type, std::int32_t check_count, std::int32_t unused,
                      std::int32_t* default_length, const std::uint8_t* default_text, std::int32_t level2,
                      const char* collation);
TAVIK_API void qqdcdh(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, const char* name,
                      const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* deferrable,
                      std::int32_t* initially_deferred, std::int32_t* constraint_id);
TAVIK_API void qqdrst(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, std::int32_t logical,
                      std::int32_t comparison, std::int32_t negated, std::int32_t escaped,
                      std::int32_t* value_length, const std::uint8_t* value);
TAVIK_API void qqdcsy(CompileContext* context, std::int32_t* status, const char* synonym, const char* target);
TAVIK_API void qqdcse(CompileContext* context, std::int32_t* status, const char* sequence, std::int32_t word5,
                      std::int32_t word6, std::int32_t word7, std::int32_t word8);
TAVIK_API void qqdasq(CompileContext* context, std::int32_t* status, const char* sequence, std::int32_t* value);
TAVIK_API void qqdccs(CompileContext* context, std::int32_t* status, const char* collation, const char* base,
                      const std::uint8_t* text, std::int32_t* text_chars);

// --- Schemas, paths, idents, databanks, shadows ---------------------------------------------

TAVIK_API void qqdcsc(CompileContext* context, std::int32_t* status, const char* schema, std::int32_t* word,
                      std::int32_t* schema_id);
TAVIK_API void qqdsph(CompileContext* context, std::int32_t* status, std::int32_t* count,
                      const std::uint8_t* names, const std::int32_t* lengths);
// Passwords: a length word followed by the text.
TAVIK_API void qqdcid(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t kind,
                      const std::uint8_t* password, std::int32_t flag);
TAVIK_API void qqdaid(CompileContext* context, std::int32_t* status, const char* ident,
                      const std::uint8_t* password);
TAVIK_API void qqdcdb(CompileContext* context, std::int32_t* status, const char* databank, std::int32_t option,
                      std::int32_t* file_length, const std::uint8_t* file, std::int32_t* size);
TAVIK_API void qqdadb(CompileContext* context, std::int32_t* status, const char* databank, std::int32_t option,
                      std::int32_t* file_length, const std::uint8_t* file, std::int32_t* pages);
TAVIK_API void qqdcsh(CompileContext* context, std::int32_t* status, const char* shadow, const char* databank,
                      std::int32_t* file_length, const std::uint8_t* file);
TAVIK_API void qqdash(CompileContext* context, std::int32_t* status, const char* shadow,
                      std::int32_t* file_length, const std::uint8_t* file, std::int32_t* word);

// --- DROP, COMMENT, GRANT, REVOKE -----------------------------------------------------------

TAVIK_API void qqddro(CompileContext* context, std::int32_t* status, std::int32_t kind, const char* name,
                      const char* schema, std::int32_t* behaviour);
TAVIK_API void qqdcom(CompileContext* context, std::int32_t* status, std::int32_t kind, const char* name,
                      const char* schema, const char* column, std::int32_t* comment_chars,
                      const std::uint8_t* comment, std::int32_t national);
TAVIK_API void qqdgsp(CompileContext* context, std::int32_t* status, const char* grantee, std::int32_t privilege,
                      std::int32_t* grant_option, std::int32_t counter);
TAVIK_API void qqdgdp(CompileContext* context, std::int32_t* status, const char* grantee, std::int32_t kind,
                      const char* schema, const char* name, std::int32_t* grant_option, std::int32_t counter);
TAVIK_API void qqdgtp(CompileContext* context, std::int32_t* status, const char* grantee,
                      std::int32_t* privilege, const char* schema, const char* table, const char* column,
                      std::int32_t* grant_option);
TAVIK_API void qqdrsp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t* option_only,
                      std::int32_t privilege, std::int32_t* behaviour);
TAVIK_API void qqdrdp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t kind,
                      const char* schema, const char* name, std::int32_t* option_only, std::int32_t* behaviour);
TAVIK_API void qqdrtp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t* privilege,
                      const char* schema, const char* table, const char* column, std::int32_t* option_only,
                      std::int32_t* behaviour);

// --- ALTER TABLE -------------------------------------------------------------------------------

TAVIK_API void qqdbat(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
                      std::int32_t columns_added, std::int32_t keys, std::int32_t uniques, std::int32_t foreigns,
                      std::int32_t checks);
TAVIK_API void qqdeat(CompileContext* context, std::int32_t* status, std::int32_t* table_id);
TAVIK_API void qqdacc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
                      std::int32_t type, const char* domain, std::int32_t* default_length,
                      const std::uint8_t* default_text, std::int32_t not_null, std::int32_t default_node,
                      const char* collation);
TAVIK_API void qqdacu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      const char* column, std::int32_t* kind);
TAVIK_API void qqdacf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      const char* column, const char* referenced_table, const char* referenced_column,
                      std::int32_t delete_rule);
TAVIK_API void qqdach(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
                      const char* name, const std::uint8_t* text, std::int32_t text_bytes,
                      std::int32_t* constraint_id);
// On success *type_node receives the work-space offset of a data-type node of the column.
TAVIK_API void qqdald(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
                      const std::uint8_t* default_text, std::int32_t* default_length, std::int32_t* type_node);
TAVIK_API void qqdalt(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
                      std::int32_t type, const char* domain, const char* collation);
TAVIK_API void qqddrc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
                      std::int32_t* behaviour);
TAVIK_API void qqdatu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      std::int32_t* kind, std::int32_t* count, const char* columns);
TAVIK_API void qqdatf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      std::int32_t* count, const char* columns, const char* referenced_table,
                      std::int32_t* referenced_count, const char* referenced_columns, std::int32_t delete_rule);
// The incoming status word is the mode.
TAVIK_API void qqdath(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* constraint_id);
TAVIK_API void qqddrt(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
                      std::int32_t* behaviour);

// --- Administration -----------------------------------------------------------------------------

// The incoming status word is the scope.
TAVIK_API void qqdust(CompileContext* context, std::int32_t* status, const char* first, const char* second,
                      std::int32_t* word);
TAVIK_API void qqdsbk(CompileContext* context, std::int32_t* status);
TAVIK_API void qqdcbk(CompileContext* context, std::int32_t* status);
TAVIK_API void qqdrbk(CompileContext* context, std::int32_t* status);
TAVIK_API void qqdcbx(CompileContext* context, std::int32_t* status);
TAVIK_API void qqdobk(CompileContext* context, std::int32_t* status, const char* databank, const std::uint8_t* file,
                      std::int32_t file_length);
TAVIK_API void qqdbck(CompileContext* context, std::int32_t* status, const char* databank,
                      const std::uint8_t* first, std::int32_t* first_length, const std::uint8_t* second,
                      std::int32_t* second_length);
TAVIK_API void qqdres(CompileContext* context, std::int32_t* status, const char* databank,
                      const std::uint8_t* first, std::int32_t* first_length, const std::uint8_t* second,
                      std::int32_t* second_length, const std::uint8_t* third, std::int32_t* third_length);
TAVIK_API void qqdsds(CompileContext* context, std::int32_t* status, std::int32_t mode);
TAVIK_API void qqdsdb(CompileContext* context, std::int32_t* status, std::int32_t state, const char* databank);
TAVIK_API void qqdssh(CompileContext* context, std::int32_t* status, std::int32_t state, const char* shadow);
