// The catalog operations that the DDL adapters call: one table of function pointers, the
// only way by which the DDL executors reach the data dictionary's catalog-level work.
//
// The table starts with the dictionary's own operations (dictionary/executors and the
// dictionary work bracket of dictionary/ddwork). An operation the dictionary does not
// export yet has a placeholder that answers -19075, as an operation does when no
// dictionary work is open. Unit tests install the recording fake (operations_fake.h),
// which records every call with its arguments and answers scripted statuses; a real
// catalog cannot produce every status that the executors map.
//
// Each pointer has the operation's own signature: call record {status in/out, session}
// first, every scalar by pointer, every text as a pointer and its byte length.
#pragma once

#include <cstdint>

namespace tavik::compiler::ddl {

using Text = const std::uint8_t*;
using Len = const std::int32_t*;
using Word = const std::int32_t*;
using Out = std::int32_t*;

// Gives the DDL adapters one replaceable set of entry points: a caller fetches the set in force,
// calls through a member and finds the outcome in the first word of the call record. Len and Word
// are the same pointer type, so the compiler does not notice a length and a scalar that have
// changed places. Member order matters outside this struct: the dictionary's table names the
// members in this order, and the recording fake fills them by position, where two members of the
// same signature could be swapped without a compile error.
struct DictionaryOperations {
  // --- Dictionary work ---
  void (*ddbtr3)(Out status);
  void (*ddetr3)(Out status);
  void (*ddesc3)(Out status);
  void (*ddior3)(Out status, Word user, Word user_kind, Text column, Len column_length, Word used, Word used_kind,
                 Text used_column, Len used_column_length, Word privilege);
  // lengths points to three words. No length follows text or tree, so the recording fake keeps
  // only a marker for each that is not null, not its bytes.
  void (*ddcod3)(Out status, Word object, Word lengths, Text text, Text tree);
  // --- Tables ---
  void (*v82_ddctb3)(Out status, Out table_id, Text schema, Len schema_length, Text name, Len name_length,
                     Text key_name, Len key_name_length, Text databank, Len databank_length, Word counts);
  // column points to five consecutive words, not to one number. The table id is an input here,
  // while v82_ddctb3 has it as an out word.
  void (*ddctc3)(Out status, Word table_id, Text name, Len name_length, Word column, Text default_text,
                 Len default_length, Text domain_schema, Len domain_schema_length, Text domain_name,
                 Len domain_name_length, Text collation_schema, Len collation_schema_length, Text collation_name,
                 Len collation_name_length);
  // A name list is passed as a count, the names joined without separators, and one length for each
  // name: AB and CDE go as count 2, bytes ABCDE and lengths 2 and 3.
  void (*v82_ddctu3)(Out status, Word table_id, Text name, Len name_length, Word count, Text names, Len lengths);
  // Carries two name lists, each with its own count and lengths, so the referencing and the
  // referenced columns are cut up independently.
  void (*v82_ddctf3)(Out status, Word table_id, Text name, Len name_length, Word count, Text names, Len lengths,
                     Text referenced_schema, Len referenced_schema_length, Text referenced_table,
                     Len referenced_table_length, Word referenced_count, Text referenced_names,
                     Len referenced_lengths, Out flags, Word delete_rule);
  // The two deferral words have a pointer each, unlike in ddatath3, where one pointer covers two
  // words.
  void (*v82_ddcth3)(Out status, Word table_id, Text name, Len name_length, Text text, Len text_length,
                     Word deferrable, Word initially_deferred, Out constraint_id);
  void (*v82_ddcte3)(Out status, Word table_id);
  // --- Indexes, views, domains, synonyms, sequences ---
  void (*v82_ddcix3)(Out status, Out index_id, Word unique, Text index_schema, Len index_schema_length,
                     Text index_name, Len index_name_length, Text table_schema, Len table_schema_length,
                     Text table_name, Len table_name_length, Word count, Text names, Len lengths, Out words);
  // flags points to three words.
  void (*ddcvb3)(Out status, Out view_id, Text schema, Len schema_length, Text name, Len name_length, Word flags);
  // column points to seven words, so the address of a single column number is not enough.
  void (*v82_ddcvc3)(Out status, Word view_id, Text name, Len name_length, Word column);
  void (*ddcvu3)(Out status, Word view_id, Word used_id);
  void (*ddvwc3)(Out status, Word view_id, Word view_column, Word under_id, Word under_column);
  void (*ddcve3)(Out status, Word view_id, Text text, Len text_length);
  // Here the length comes before the value, the reverse of the usual text and length pair; ddrst3
  // has the same order.
  void (*ddvwr3)(Out status, Word view_id, Word logical_kind, Word base_table, Word base_column,
                 Word relational_operator, Word value_length, Text value);
  // type_words points to five words, while the new domain's id comes back through domain_id.
  void (*ddcdo3)(Out status, Out domain_id, Text schema, Len schema_length, Text name, Len name_length,
                 Word type_words, Text default_text, Len default_length, Text collation_schema,
                 Len collation_schema_length, Text collation_name, Len collation_name_length);
  void (*v82_ddcdh3)(Out status, Word domain_id, Text name, Len name_length, Text text, Len text_length,
                     Word deferrable, Word initially_deferred, Out constraint_id);
  void (*ddrst3)(Out status, Word domain_id, Word logical_kind, Word relational_operator, Word value_length,
                 Text value);
  void (*v82_ddcsy3)(Out status, Text schema, Len schema_length, Text name, Len name_length, Text target_schema,
                     Len target_schema_length, Text target_name, Len target_name_length);
  // sequence points to five words; value in ddase3 is a single one.
  void (*v82_ddcse3)(Out status, Text schema, Len schema_length, Text name, Len name_length, Word sequence);
  void (*ddase3)(Out status, Text schema, Len schema_length, Text name, Len name_length, Word value);
  void (*ddccu3)(Out status, Text schema, Len schema_length, Text name, Len name_length, Text text,
                 Len text_length, Text base_schema, Len base_schema_length, Text base_name, Len base_name_length);
  // --- Schemas, paths, idents, databanks, shadows ---
  void (*v82_ddcsc3)(Out status, Text name, Len length, Word unused, Out sysid);
  void (*v82_ddsph3)(Out status, Word count, Text names, Len lengths);
  // kind_words points to two words. v82_ddaid3 takes the same name and password but no kind.
  void (*v82_ddcid3)(Out status, Text name, Len name_length, Text password, Len password_length, Word kind_words);
  void (*v82_ddaid3)(Out status, Text name, Len name_length, Text password, Len password_length);
  void (*v82_ddcdb3)(Out status, Text name, Len name_length, Text file, Len file_length, Word size, Word option);
  void (*v82_ddadb3)(Out status, Text name, Len name_length, Text file, Len file_length, Word size, Word option);
  void (*v82_ddcsh3)(Out status, Text shadow, Len shadow_length, Text databank, Len databank_length, Text file,
                     Len file_length);
  void (*v82_ddash3)(Out status, Text shadow, Len shadow_length, Text file, Len file_length, Word pages);
  // --- DROP, COMMENT, GRANT, REVOKE ---
  void (*v82_dddro3)(Out status, Word kind, Text schema, Len schema_length, Text name, Len name_length,
                     Word behaviour);
  void (*v82_ddcmt3)(Out status, Word kind, Text schema, Len schema_length, Text name, Len name_length,
                     Text column, Len column_length, Text text, Len text_length);
  void (*v82_ddgdp3)(Out status, Text grantee, Len grantee_length, Word privilege, Text schema, Len schema_length,
                     Text name, Len name_length, Word grant_option);
  void (*v82_ddgtp3)(Out status, Text grantee, Len grantee_length, Word privilege, Text schema, Len schema_length,
                     Text table, Len table_length, Text column, Len column_length, Word grant_option);
  // option_only comes before the grantee, whereas the grant operations put grant_option last, so
  // an argument list cannot be carried over from v82_ddgdp3 unchanged.
  void (*v82_ddrdp3)(Out status, Word option_only, Text grantee, Len grantee_length, Word privilege, Text schema,
                     Len schema_length, Text name, Len name_length, Word behaviour);
  void (*v82_ddrtp3)(Out status, Word option_only, Text grantee, Len grantee_length, Word privilege, Text schema,
                     Len schema_length, Text table, Len table_length, Text column, Len column_length,
                     Word behaviour);
  // --- ALTER TABLE ---
  void (*ddatb3)(Out status, Out table_id, Text schema, Len schema_length, Text name, Len name_length,
                 Word attributes);
  void (*ddatx3)(Out status, Word table_id);
  // record points to six words that describe the column, in contrast to the five of ddctc3.
  void (*v83_ddatacc3)(Out status, Word table_id, Text column, Len column_length, Word record, Text domain_schema,
                       Len domain_schema_length, Text domain_name, Len domain_name_length, Text default_text,
                       Len default_length, Text collation_schema, Len collation_schema_length,
                       Text collation_name, Len collation_name_length);
  // scratch must point to a readable word even though it is an out argument: the recording fake
  // notes the value it holds on entry before it writes any answer.
  void (*ddatacu3)(Out status, Word table_id, Text column, Len column_length, Text name, Len name_length,
                   Word kind, Out scratch);
  // rules points to two words, where v82_ddctf3 takes a single delete_rule.
  void (*ddatacf3)(Out status, Word table_id, Text column, Len column_length, Text name, Len name_length,
                   Text referenced_schema, Len referenced_schema_length, Text referenced_table,
                   Len referenced_table_length, Text referenced_column, Len referenced_column_length, Out scratch,
                   Word rules);
  // Two out words in a fixed order. With the recording fake, scripted out values 7 and 42 put 7 in
  // scratch and 42 in constraint_id; a third value would be written past constraint_id.
  void (*ddatach3)(Out status, Word table_id, Text column, Len column_length, Text name, Len name_length,
                   Text text, Len text_length, Out scratch, Out constraint_id);
  // type_words is an out argument here but an input of three words in v83_ddatact3, so the caller
  // must provide room for the words handed back.
  void (*ddatald3)(Out status, Word table_id, Text column, Len column_length, Text default_text,
                   Len default_length, Out type_words);
  void (*v83_ddatact3)(Out status, Word table_id, Text column, Len column_length, Word type_words,
                       Text domain_schema, Len domain_schema_length, Text domain_name, Len domain_name_length,
                       Text collation_schema, Len collation_schema_length, Text collation_name,
                       Len collation_name_length);
  void (*ddatdrc3)(Out status, Word table_id, Text column, Len column_length, Word behaviour);
  // kind stands before count, which puts names at argument 5, counted from 0 after the call
  // record, against 4 in v82_ddctu3. The recording fake finds this list by that position, so
  // moving a parameter means changing it there as well.
  void (*ddatatu3)(Out status, Word table_id, Text name, Len name_length, Word kind, Word count, Text names,
                   Len lengths);
  // The recording fake finds the two lists at arguments 4 and 11 and the two words of rules at
  // argument 14; keep these positions in step with it.
  void (*ddatatf3)(Out status, Word table_id, Text name, Len name_length, Word count, Text names, Len lengths,
                   Text referenced_schema, Len referenced_schema_length, Text referenced_table,
                   Len referenced_table_length, Word referenced_count, Text referenced_names,
                   Len referenced_lengths, Out scratch, Word rules);
  // scratch is an input of two words here, not the out word that the column constraint operations
  // take.
  void (*ddatath3)(Out status, Word table_id, Text name, Len name_length, Text text, Len text_length, Word scratch,
                   Out constraint_id);
  void (*ddatdrt3)(Out status, Word table_id, Text name, Len name_length, Word behaviour);
  // --- Administration ---
  void (*v82_ddust3)(Out status, Text first, Len first_length, Text second, Len second_length, Word word);
  void (*ddsba3)(Out status);
  void (*ddeba3)(Out status);
  // The exception to passing scalars by pointer: both lengths go by value, and the recording fake
  // has a separate argument kind for them.
  void (*ddcob3_c)(Out status, Text databank, std::int32_t databank_length, Text file, std::int32_t file_length);
  void (*v82_ddbck3)(Out status, Text databank, Len databank_length, Text first, Len first_length, Text second,
                     Len second_length);
  // Takes one more text than v82_ddbck3, with its length, after the same leading arguments.
  void (*v82_ddres3)(Out status, Text databank, Len databank_length, Text first, Len first_length, Text second,
                     Len second_length, Text third, Len third_length);
  void (*ddsds3)(Out status);
  // Has the same signature as v82_ddssh3, so the compiler would accept either function in either
  // member.
  void (*v82_ddsdb3)(Out status, Text name, Len name_length);
  void (*v82_ddssh3)(Out status, Text name, Len name_length);
};

// The operations in force.
const DictionaryOperations& dictionary_operations();
// Installs a complete table (every entry set).
void install_operations(const DictionaryOperations& operations);
// Puts the dictionary's operations back.
void reset_operations();

// The answer of an operation that the dictionary does not offer yet.
inline constexpr std::int32_t operation_missing = -19075;

}  // namespace tavik::compiler::ddl
