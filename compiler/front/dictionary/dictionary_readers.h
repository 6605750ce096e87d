// The catalog readers that the compile-time dictionary adapters call: one table of
// function pointers, the only way by which the SQL compiler reaches the catalog.
//
// The table starts with the catalog's compiler readers (dictionary/compreaders), which
// read a booted system databank through the calling engine thread's statements. Unit tests
// and the front-end benchmark's fake variant install a fake dictionary instead
// (dictionary_fake.h), which reset_readers takes back out.
//
// Each pointer has the reader's own signature: status record {code in/out, session}
// first, words by value in the _c readers and by pointer in the others, name texts as
// buffers of 128 characters with their lengths beside them. Record layouts:
// dictionary_layout.h (reader::).
#pragma once

#include <cstdint>

namespace tavik::compiler {

struct DictionaryReaders {
  // Table, view or synonym by name; kind and 18 table facts out.
  void (*ddlta2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* kind, std::int32_t* facts);
  // Column by name (name length above 0) or by ordinal.
  void (*ddlca2_c)(std::int32_t* status, std::int32_t table_id, std::uint8_t* name, std::int32_t* name_length,
                   std::int32_t* ordinal, std::int32_t* entry, std::uint8_t* default_text,
                   std::int32_t* default_chars, std::uint8_t* low_high);
  // Domain by name, or by identifier when the name length is below 1.
  void (*ddlda2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* domain_id, std::int32_t* facts,
                 std::uint8_t* default_text, std::int32_t* default_chars);
  // The n-th index of a table (status in: n).
  void (*ddlci2_c)(std::int32_t* status, std::int32_t table_id, std::int32_t* entry);
  // One index by identifier (status in: non-zero asks for statistics).
  void (*ddlia2_c)(std::int32_t* status, std::int32_t table_id, std::int32_t index_id, std::int32_t* mode,
                   std::int32_t* facts);
  // Index by schema and name.
  void (*ddlin2_c)(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                   const std::uint8_t* name, std::int32_t name_length, std::int32_t table_id,
                   std::int32_t* index_id);
  // Next check constraint of a table (domain 0) or of a domain.
  void (*ddlcc2_c)(std::int32_t* status, std::int32_t table_id, std::int32_t domain_id,
                   std::int32_t* constraint_id);
  // The n-th trigger of a table for an event (status in: n; out: n + 1 or 0).
  void (*ddltr2_c)(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* entry);
  // Sequence by name or identifier (status in: the lookup mode).
  void (*ddlse2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* facts);
  // Function by name (status in: the catalog statement's mode).
  void (*ddlfu2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* facts);
  // Result type of a routine; the name field and its length are further outputs.
  void (*ddlpc2_c)(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* type,
                   std::uint8_t* name, std::int32_t* name_length);
  // One parameter of a routine: the parameter record, name (128 bytes) and its length.
  void (*ddlpp2_c)(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* parameter,
                   std::uint8_t* name, std::int32_t* name_length);
  // Collation by name.
  void (*ddlcs2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* record);
  // Length of a stored syntax tree.
  void (*ddlla2_c)(std::int32_t* status, std::int32_t owner_id, std::int32_t object_id, std::int32_t kind,
                   std::int32_t fourth, std::int32_t* length);
  // Bytes of a stored syntax tree (length in: bytes to read; out: bytes read).
  void (*ddlra2_c)(std::int32_t* status, std::int32_t owner_id, std::int32_t object_id, std::int32_t kind,
                   std::int32_t fourth, std::uint8_t* buffer, std::int32_t* length);
  // The current ident's privileges on a table: column-privilege word and two held flags.
  void (*ddltp2_c)(std::int32_t* status, std::int32_t privilege_1, std::int32_t privilege_2,
                   std::int32_t table_id, std::int32_t* column_privileges, std::int32_t* held);
  // The current ident's privilege on one column.
  void (*ddlcp2_c)(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                   std::int32_t column_length, std::int32_t privilege);
  // Name of the ident whose rights apply (128 bytes), blank-trimmed length.
  void (*ddlus2)(std::int32_t* status, std::uint8_t* name, std::int32_t* length);
  // Names that belong to a domain identifier.
  void (*ddldd2_c)(std::int32_t* status, std::int32_t domain_id, std::int32_t* kind, std::uint8_t* schema,
                   std::int32_t* schema_length, std::uint8_t* name, std::int32_t* name_length,
                   std::uint8_t* third, std::int32_t* third_length);
  // Procedure by name (status in: the catalog statement's mode), as ddlfu2 for functions.
  void (*ddlpr2)(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                 std::int32_t* name_length, std::int32_t* facts);
  // The schema (128 bytes at schema + offset) and the SQL path (387 bytes, its length)
  // stored with a view or routine.
  void (*ddlvc2_c)(std::int32_t* status, std::int32_t object_id, std::uint8_t* schema, std::int32_t offset,
                   std::uint8_t* path, std::int32_t* path_length);
  // An installation parameter of the storage kernel; 2: the longest row a temporary table
  // may have, in bytes.
  std::int32_t (*ddipv1_c)(std::int32_t number);
  // Whether an UPDATE trigger names the column in its UPDATE OF list: status 0 when it
  // does, 1 when it does not, negative on error.
  void (*ddltc1_c)(std::int32_t* status, std::int32_t trigger_id, std::int32_t table_id,
                   const std::uint8_t* column, std::int32_t column_length);
};

// The readers in force.
const DictionaryReaders& dictionary_readers();
// Installs a complete table of readers (every entry set).
void install_readers(const DictionaryReaders& readers);
// Puts the catalog's readers back.
void reset_readers();
// The buffer a column or domain reader writes its default text into (default_buffer_bytes),
// one per thread: a caller holds it only across one reader call and its reading of the text,
// never across a compilation, so nothing on the thread writes it meanwhile.
std::uint8_t* reader_default_text();

}  // namespace tavik::compiler
