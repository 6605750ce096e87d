// Helpers every DDL executor shares: reading names and lists from the statement's tree,
// name pairs as the adapters take them, message positions and the common ways of reporting
// a refusal, an unexpected catalog answer or a refused object reference.
//
// The executors' frames hold no object that needs freeing: an aborting catalog answer, an
// internal error or a full work space leaves them by a long jump. Lists are walked where
// they lie in the work space, name arrays live on the stack and big buffers in the
// compile's pool, which goes with the compile.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/ddlexec/adapters/ddl_adapters.h"
#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/analysis/type_classes.h"
#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/ddlexec/regen/literal_text.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"

namespace tavik::compiler::ddl::support {

// The status an executor returns for a refusal it reported itself.
inline constexpr std::int32_t refused = -1;
// The object-reference status of a definer who lacks a privilege on the referenced object.
inline constexpr std::int32_t no_privilege_refusal = 2;
inline constexpr std::array<std::int32_t, 2> no_position{};

using Pair = std::array<char, pair_bytes>;
// A name array as the adapters take it.
using NameArray = std::array<char, static_cast<std::size_t>(list_capacity) * list_entry_bytes>;
// A zero-terminated simple name as the adapters take it.
using SimpleName = std::array<char, name_field_bytes + 1>;

inline std::string_view text_of(CompileContext& c, std::int32_t offset) {
  if (offset == 0) return {};
  return reinterpret_cast<const char*>(qqwsad(&c, offset));
}

// The text of a name node (an identifier or a simple name).
inline std::string_view name_text(CompileContext& c, std::int32_t name) {
  return name != 0 ? text_of(c, get_word(c, name, simple_name::text)) : std::string_view{};
}

// The name of a simple name node, zero-terminated and cut to the longest name.
inline SimpleName simple_name_of(CompileContext& c, std::int32_t name) {
  SimpleName out{};
  name_text(c, name).substr(0, name_field_bytes - 1).copy(out.data(), name_field_bytes - 1);
  return out;
}

// The name pair of a qualified name node; empty for none.
inline Pair read_pair(CompileContext& c, std::int32_t name) {
  Pair pair{};
  if (name != 0) qqrrnm(&c, reinterpret_cast<std::uint8_t*>(pair.data()), name);
  pair[pair_name_offset - 1] = '\0';
  pair[pair_bytes - 1] = '\0';
  return pair;
}
inline std::string_view schema_of(const Pair& p) { return p.data(); }
inline std::string_view name_of(const Pair& p) { return p.data() + pair_name_offset; }
// "schema.name", or the name alone without a schema.
inline std::string shown(const Pair& p) {
  return schema_of(p).empty() ? std::string(name_of(p)) : std::string(schema_of(p)) + "." + std::string(name_of(p));
}

inline const std::int32_t* at(CompileContext& c, std::int32_t node, std::int32_t word = 0) {
  return node != 0 ? node_position(c, node, word) : no_position.data();
}
inline const std::int32_t* statement_start(CompileContext& c, std::int32_t root) {
  return at(c, root, stmt::position);
}

inline void refuse(CompileContext& c, const std::int32_t* position, std::int32_t message) {
  report(c, position, message, severity_refusal);
}
inline void refuse(CompileContext& c, const std::int32_t* position, std::int32_t message, char item,
                   std::string_view value) {
  ParameterList items;
  items.add(item, value);
  report(c, position, message, severity_refusal, items);
}

// A privilege message: the current ident, the privilege and the object (qrprem's items).
inline void privilege_refused(CompileContext& c, const std::int32_t* position, std::int32_t message,
                              const char* privilege, const std::string& object) {
  std::array<char, qrprem_bytes> items{};
  qrprem(&c, privilege, object.c_str(), items.data());
  qqlilo(&c, position, module_tag, message, severity_refusal, items.data(), 0,
         static_cast<std::int32_t>(std::strlen(items.data())));
}

// A status that the executor has no message for.
inline void unexpected(CompileContext& c, const std::int32_t* position, std::int32_t status) {
  if (status < 0) qqlabt(&c, status);
  qrlilo(&c, position, status);
}

// An object reference refused: the definer's missing privilege, or an unexpected status.
inline void reference_refused(CompileContext& c, const std::int32_t* start, std::int32_t status) {
  if (status == no_privilege_refusal) return refuse(c, start, msg::no_privilege);
  unexpected(c, start, status);
}

// Calls `f` with each element of a work-space list, in order.
template <typename F>
void for_each_element(CompileContext& c, std::int32_t list, F&& f) {
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) f(get_word(c, cell, ws::cell_element));
}
inline std::int32_t element_count(CompileContext& c, std::int32_t list) {
  std::int32_t n = 0;
  for_each_element(c, list, [&](std::int32_t) { ++n; });
  return n;
}
// The first element of a list; 0 for an empty one.
inline std::int32_t first_element(CompileContext& c, std::int32_t list) {
  return list != 0 ? get_word(c, list, ws::cell_element) : 0;
}

// A block of the compile's pool for the length of one executor step.
inline std::uint8_t* pool_buffer(CompileContext& c, std::int32_t bytes) {
  return static_cast<std::uint8_t*>(MemAlloc(&c.pool, nullptr, bytes));
}

inline bool same_name(std::string_view a, std::string_view b) {
  std::string x(a);
  std::string y(b);
  return qqstcm(reinterpret_cast<const std::uint8_t*>(x.c_str()), reinterpret_cast<const std::uint8_t*>(y.c_str())) == 0;
}

// The schema an object named by the pair belongs to: the one written, else the schema being
// created, else the current ident's.
inline std::string object_schema(CompileContext& c, const Pair& object) {
  if (!schema_of(object).empty()) return std::string(schema_of(object));
  if (c.schema_definition_open != 0) return c.schema_name.data();
  SimpleName ident{};
  qqddus(&c, reinterpret_cast<std::uint8_t*>(ident.data()));
  ident.back() = '\0';
  return ident.data();
}

// A constraint named with a schema must name its object's schema.
inline bool constraint_schema_ok(CompileContext& c, std::int32_t name_node, const Pair& name, const Pair& owner) {
  constexpr std::int32_t constraint_schema = -12851;
  if (schema_of(name).empty() || schema_of(name) == object_schema(c, owner)) return true;
  refuse(c, at(c, name_node), constraint_schema);
  return false;
}

// A counted text node of the tree: a length word, then the characters.
struct CountedText {
  const std::uint8_t* node = nullptr;  // the node itself, as the adapters that take it want
  const std::uint8_t* bytes = nullptr;
  std::int32_t length = 0;
};
inline CountedText counted_text_of(CompileContext& c, std::int32_t node) {
  if (node == 0) return {};
  const std::uint8_t* at = qqwsad(&c, node);
  std::int32_t length = 0;
  std::memcpy(&length, at + data_value::length, sizeof length);
  return {at, at + data_value::first_byte, length > 0 ? length : 0};
}

// A file name as messages show it: without its trailing blanks.
inline std::string_view file_item(const std::uint8_t* file, std::int32_t length) {
  if (file == nullptr || length <= 0) return {};
  constexpr std::uint8_t blank = ' ';
  std::int32_t kept = 0;
  mdrskc_c(file, 0, -length, &blank, &kept);
  return {reinterpret_cast<const char*>(file), static_cast<std::size_t>(kept)};
}

// A failure of the storage behind the catalog: its own code, naming the object and file.
inline void storage_refused(CompileContext& c, const std::int32_t* start, std::int32_t status,
                            std::string_view object, const std::uint8_t* file, std::int32_t file_length) {
  ParameterList items;
  items.add('J', object);
  items.add('K', file_item(file, file_length));
  report(c, start, status, severity_refusal, items);
}

// The text of a default value in the national form, into the buffer (text_buffer_bytes);
// its length in characters, or refused when it cannot be stored whole.
inline std::int32_t default_text(CompileContext& c, std::int32_t value, bool national, std::uint8_t* buffer) {
  constexpr std::int32_t national_bytes = 3;
  const std::int32_t room = national ? text_buffer_bytes : text_buffer_bytes / national_bytes;
  std::uint8_t* record = pool_buffer(c, text_record_text + room);
  const std::int32_t length = qrlval(&c, value, record, room);
  const std::uint8_t* text = record + text_record_text;
  std::int32_t characters = refused;
  if (length >= 0 && national) {
    std::memcpy(buffer, text, static_cast<std::size_t>(length));
    characters = length / national_bytes;
  } else if (length >= 0) {
    constexpr std::int32_t eight_bit_format = 1;
    mdrmnt_c(buffer, 0, national_bytes * length, text, 0, length, eight_bit_format);
    characters = length;
  }
  MemFree(&c.pool, record);
  return characters;
}

// --- Column definitions, defaults and check constraints of a table -------------------------

// The type of a column definition: its data-type node, or the domain it names. A name
// that is a built-in type word, unqualified, with a data-type node of its own, is no
// domain: the definition forgets it.
struct ColumnType {
  std::int32_t type = 0;
  Pair domain{};
  bool of_domain = false;
};
inline ColumnType column_type_of(CompileContext& c, std::int32_t definition) {
  ColumnType out;
  out.type = get_word(c, definition, column_def::type);
  const std::int32_t domain_node = get_word(c, definition, column_def::domain);
  if (domain_node == 0) return out;
  out.domain = read_pair(c, domain_node);
  std::int32_t found = 0;
  std::int32_t domain_id = 0;
  std::array<std::int32_t, 4> domain_type{};
  std::int32_t interval = 0;
  std::int32_t collation = 0;
  const bool qualified = !schema_of(out.domain).empty();
  qqdgdo(&c, &found, &domain_id, domain_type.data(), reinterpret_cast<std::uint8_t*>(out.domain.data()), &interval,
         &collation);
  if (found > 0 && out.type != 0 && !qualified) {
    set_word(c, definition, column_def::domain, 0);
  } else {
    out.of_domain = true;
    out.type = 0;
  }
  return out;
}

inline constexpr std::int32_t national_type_code = 34;
inline constexpr std::int32_t reference_kind_table = 6;
inline constexpr std::int32_t reference_kind_sequence = 14;
inline constexpr std::int32_t reference_kind_check = 16;
// The word of a check condition's root that receives the constraint's object id.
inline constexpr std::int32_t condition_constraint_id = 2;

// The type code of a default value: the value's own, else its data type's.
inline std::int32_t value_type_code(CompileContext& c, std::int32_t value) {
  std::int32_t code = get_word(c, value, expr::type_class);
  if (code == 0 && get_word(c, value, expr::data_type) != 0)
    code = get_word(c, get_word(c, value, expr::data_type), data_type::code);
  return code;
}

// True when a value other than NULL may be the default of a column of the data-type node:
// the type classes agree (or the codes are equal) and the value lies in the type's range.
inline bool value_fits_type(CompileContext& c, std::int32_t type, std::int32_t value) {
  const std::int32_t value_code = value_type_code(c, value);
  const std::int32_t column_code = get_word(c, type, data_type::code);
  const bool agree = qrcoty(qrgbtp(value_code), qrgbtp(column_code)) != 0 || value_code == column_code;
  return agree && qrvrng(&c, type, value) != 0;
}

// A NEXT VALUE default: the sequence reference accepted by the analysis (which reports a
// refusal itself) and recorded as used by the table's column. 0, or nonzero after a refusal.
inline std::int32_t sequence_default(CompileContext& c, const std::int32_t* start, std::int32_t table_id,
                                     const char* column, std::int32_t value) {
  if (qmaseq(&c, value) == 0) return refused;
  std::int32_t answer = 0;
  qqdior(&c, table_id, reference_kind_table, column, get_word(c, value, expr::sequence::analysis_24),
         reference_kind_sequence, "", &answer);
  if (answer != 0) reference_refused(c, start, answer);
  return answer;
}

// After the catalog took a check's row: the id in the condition's root was written by the
// caller; the source "alter table ... add check(...)", the condition's tree and the objects
// the condition uses (a column of the table itself recorded under the table) are stored.
// 0, or nonzero after a refusal.
inline std::int32_t store_check(CompileContext& c, const std::int32_t* start, std::int32_t table_id,
                                const Pair& table, std::int32_t condition, std::int32_t check_id,
                                const std::uint8_t* text, std::int32_t text_bytes) {
  std::int32_t status = 0;
  Pair owner = table;
  qrcchk(&c, &status, &check_id, owner.data(), text, text_bytes);
  if (status != 0) return status;
  qrcast(&c, &status, &check_id, 1, condition);
  if (status != 0) return status;
  for (std::int32_t r = c.referenced_objects; r != 0; r = get_word(c, r, object_ref::next)) {
    if (get_word(c, r, object_ref::id) == 0) set_word(c, r, object_ref::id, table_id);
    const auto* name = reinterpret_cast<const char*>(qqwsad(&c, r + object_ref::name_byte));
    qqdior(&c, check_id, reference_kind_check, "", get_word(c, r, object_ref::id), get_word(c, r, object_ref::kind),
           name, &status);
    if (status != 0) {
      reference_refused(c, start, status);
      return status;
    }
  }
  return 0;
}

}  // namespace tavik::compiler::ddl::support
