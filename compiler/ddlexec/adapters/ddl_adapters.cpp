// The DDL adapters: conversions from the executors' terms into the catalog operations'.
#include "compiler/ddlexec/adapters/ddl_adapters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "compiler/ddlexec/adapters/dictionary_operations.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/encodings.h"

namespace tavik::compiler::ddl {

// Translates a compiler type code and its subcode to the dictionary's numbering. The code is tried
// first, and the subcode refines it only within codes 1, 2 and 3. For example (1, 202) gives 6,
// (1, 0) gives 3 and (12, 0) gives 14. A pair that nothing recognises gives -1, which callers
// receive as an ordinary value, not as a separate error.
std::int32_t dictionary_type_code(std::int32_t compiler_code, std::int32_t subcode) {
  // Last resort for codes outside the switch and both ranges below, where the subcode alone
  // decides. Its numbers must agree with those in the first three cases, so a change to one
  // subcode's result belongs in both places.
  const auto by_subcode = [&](std::int32_t otherwise) {
    switch (subcode) {
      case 201: return 7;
      case 202: return 6;
      case 203: return 9;
      case 204: return 8;
      case 205: return 10;
      case 207: return 11;
      case 208: return 28;
      default: return otherwise;
    }
  };
  // Within a family a foreign subcode is ignored: code 1 with subcode 204 gives 3, not 8. Codes 4
  // and 8 disregard the subcode altogether.
  switch (compiler_code) {
    case 1: return subcode == 202 ? 6 : subcode == 201 ? 7 : subcode == 208 ? 28 : 3;
    case 2: return subcode == 204 ? 8 : subcode == 203 ? 9 : subcode == 205 ? 10 : 4;
    case 3: return subcode == 207 ? 11 : 2;
    case 4: return 1;
    case 8: return 5;
    default: break;
  }
  // This range shifts by two, so 10 becomes 12 and 25 becomes 27. It stops just short of 28, the
  // result for subcode 208, and of 29, where the next range passes codes through unchanged. Codes
  // 26 to 28 belong to neither range and depend on their subcode.
  if (compiler_code >= 10 && compiler_code <= 25) return compiler_code + 2;
  if (compiler_code >= 29 && compiler_code <= 35) return compiler_code;
  return by_subcode(-1);
}

namespace {

// The call record of one operation: the status word (0 unless the adapter passes a mode)
// and the session of the compilation.
struct AdapterCall {
  // Two adjacent words that travel together: the operation receives the address of the first and
  // finds the session index right behind it. The order and adjacency of the two must therefore
  // stay as they are.
  std::array<std::int32_t, 2> record;
  // The first word serves in both directions. Adapters that pass a mode, state or counter put it
  // here, and the same word is read back as the status after the call. The context is dereferenced
  // at once, so it must not be null.
  AdapterCall(const CompileContext* context, std::int32_t first = 0) : record{first, context->session_index} {}
  // The pointer leads into this object, so the record has to live until the operation returns.
  // Each adapter keeps it as a local for that reason.
  std::int32_t* status() { return record.data(); }
  // Copies the first word alone; the session word stays private. Until this runs, the caller's
  // status still holds whatever it held on entry.
  void hand_back(std::int32_t* caller) const { *caller = record[0]; }
};

// A view of a terminated string as the address and length the catalog operations take. Nothing is
// copied, so the caller's buffer must outlive the operation. A null string becomes length 0 with a
// pointer that is still not null, unlike the empty pair below.
struct AdapterText {
  const std::uint8_t* bytes;
  std::int32_t length;
  explicit AdapterText(const char* text)
      : bytes(reinterpret_cast<const std::uint8_t*>(text != nullptr ? text : "")),
        length(text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0) {}
};

// A qualified name pair; both parts empty (null, length 0) when the executor gave none.
struct AdapterPair {
  // The defaults stand when the constructor returns early on a null pair. The lengths are full
  // members because the operations take their addresses.
  const std::uint8_t* schema = nullptr;
  std::int32_t schema_length = 0;
  const std::uint8_t* name = nullptr;
  std::int32_t name_length = 0;
  // A pair is one buffer with two terminated strings, the schema at its start and the name at the
  // fixed offset pair_name_offset. Both parts are views into that buffer, and either may be empty
  // on its own.
  explicit AdapterPair(const char* pair) {
    if (pair == nullptr) return;
    const AdapterText s(pair), n(pair + pair_name_offset);
    schema = s.bytes;
    schema_length = s.length;
    name = n.bytes;
    name_length = n.length;
  }
};

// A name list: the names concatenated without terminators and their byte lengths.
struct AdapterList {
  // Stays 0 when the list is refused, and is passed to the operation by address in place of the
  // caller's own count.
  std::int32_t count = 0;
  // An entry adds at most list_entry_bytes - 1 bytes, so list_capacity entries of full length
  // exactly fill this array. The copy loop relies on that bound and has no check of its own.
  std::array<std::uint8_t, list_capacity * (list_entry_bytes - 1)> text{};
  std::array<std::int32_t, list_capacity> lengths{};
  // Must be tested before the list is used. A refused list otherwise looks like an empty one,
  // since its count and lengths are all zero.
  bool fits = true;
  // Packs fixed-width slots of list_entry_bytes into one run of text. With the names AB and CDE,
  // text begins ABCDE, lengths holds 2 and 3, and count is 2. The names are copied, so the list
  // doesn't depend on the caller's buffer afterwards.
  AdapterList(const char* names, std::int32_t n) {
    // The check comes before any copying, because both arrays are sized for list_capacity entries.
    // Exactly list_capacity names are still accepted.
    if (n > list_capacity) {
      fits = false;
      return;
    }
    std::int32_t used = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      const char* entry = names + static_cast<std::ptrdiff_t>(k) * list_entry_bytes;
      // The bounded length stops at the slot's last byte even when no terminator is found, so an
      // entry can't run on into the next slot or exceed its share of the text array.
      const auto length = static_cast<std::int32_t>(strnlen(entry, list_entry_bytes - 1));
      std::memcpy(text.data() + used, entry, static_cast<std::size_t>(length));
      lengths[static_cast<std::size_t>(k)] = length;
      used += length;
    }
    // A negative count skips the loop and is recorded as 0, so the operation sees an empty list.
    // With a count of zero or less the names pointer is not read, and may be null.
    count = std::max(n, 0);
  }
};

// Dictionary data-type record of a data-type node: code, length, scale; zeros for none.
std::array<std::int32_t, 3> type_record(CompileContext* context, std::int32_t node) {
  // Node 0 means that no type was written. Returning zeros here also avoids reading tree words
  // through a node that doesn't exist.
  if (node == 0) return {0, 0, 0};
  // The code is already in the dictionary's numbering, so it may be -1 for a type that has no
  // counterpart. Length and scale are copied from the node as they are.
  return {dictionary_type_code(get_word(*context, node, data_type::code), get_word(*context, node, data_type::subcode)),
          get_word(*context, node, data_type::length), get_word(*context, node, data_type::scale)};
}

// Drops the cached column descriptions of a table, keeping the order of the others.
void purge_table(CompileContext* context, std::int32_t table_id) {
  // An id of zero or less leaves the cache untouched.
  if (table_id <= 0) return;
  auto& slots = context->column_cache;
  // Moves the slots of this table to the end and keeps the rest in their order. Slots that were
  // already free don't match the id, so they count as kept and may remain among the others.
  const auto kept = std::stable_partition(slots.begin(), slots.end(),
                                          [&](const ColumnCacheSlot& s) { return s.table_id != table_id; });
  // Marking the id is enough to release a slot; the rest of its contents stays behind and must not
  // be read while the slot is free.
  for (auto s = kept; s != slots.end(); ++s) s->table_id = column_slot_free;
}

const DictionaryOperations& ops() { return dictionary_operations(); }

// Catalog numberings of the grammar's kinds.
constexpr std::array<std::int32_t, 17> object_kinds = {6, 4, 8, 3, 1, 2, 7, 5, 9, 10, 11, 12, 13, 14, 15, 22, 18};
// The position is the grammar's number and the value is the catalog's, so the order carries
// meaning. These codes don't overlap those of object_privileges, although both kinds go through
// the same grant and revoke operations.
constexpr std::array<std::int32_t, 6> system_privileges = {2, 1, 12, 10, 11, 13};
constexpr std::array<std::int32_t, 8> object_privileges = {3, 4, 5, 6, 7, 8, 9, 17};
constexpr std::array<std::int32_t, 4> ident_kinds = {1, 3, 2, 4};

// Looks up a grammar number, with 0 for anything outside the table instead of an error. In
// object_kinds, 0 gives 6, 16 gives 18, and 17 or -1 gives 0. No adapter checks for that 0, so the
// catalog operation receives it as the code.
std::int32_t mapped(std::span<const std::int32_t> table, std::int32_t k) {
  return k >= 0 && k < static_cast<std::int32_t>(table.size()) ? table[static_cast<std::size_t>(k)] : 0;
}

// Node kinds 8 and 9 become 1 and 2, and any other kind becomes 0, so a condition without a
// connective needs no separate case in the callers.
std::int32_t logical_operator(std::int32_t node_kind) { return node_kind == 8 ? 1 : node_kind == 9 ? 2 : 0; }

// The relational operator of a comparison as written (views) or complemented (domains).
std::int32_t relational_operator(std::int32_t comparison, std::int32_t negated, std::int32_t escaped,
                                 bool complement) {
  // Both tables are indexed by comparison - 10 and must be changed together. They pair the
  // operators 1 with 2, 3 with 5 and 4 with 6: comparison 12 gives 3 as written and 5
  // complemented, while 15 gives 5 and 3.
  static constexpr std::array<std::int32_t, 6> as_written = {1, 2, 3, 6, 4, 5};
  static constexpr std::array<std::int32_t, 6> complemented = {2, 1, 5, 4, 6, 3};
  // For these six comparisons the negated and escaped arguments have no effect; only the
  // complement flag chooses between the tables.
  if (comparison >= 10 && comparison <= 15)
    return (complement ? complemented : as_written)[static_cast<std::size_t>(comparison - 10)];
  // Comparison 21 is the one remaining kind with an operator number. Everything else gives 0.
  if (comparison != 21) return 0;
  // A negation in the source and a requested complement cancel each other. With negated 1 and
  // complement true the result is the positive form, 9, or 7 when an escape is given. With negated
  // 0 and complement true it is 10, or 8 with an escape.
  const bool negative = (negated != 0) != complement;
  return negative ? (escaped != 0 ? 8 : 10) : (escaped != 0 ? 7 : 9);
}

// A password block: its length word and the text after it.
struct AdapterPassword {
  std::int32_t length = 0;
  const std::uint8_t* text;
  // The length is copied bytewise because a byte block need not be aligned for a 32-bit read. The
  // block must not be null and must hold at least its four length bytes. The text stays in the
  // caller's block, and its end is given by the length, not by a terminator.
  explicit AdapterPassword(const std::uint8_t* block) : text(block + 4) { std::memcpy(&length, block, 4); }
};

// Options 1 to 3 pass through; any other number becomes 0, so the catalog never sees a value
// outside 0 to 3.
std::int32_t option_word(std::int32_t option) { return option >= 1 && option <= 3 ? option : 0; }

// Bytes per character of national text. Adapters divide by it where the executor counts bytes and
// the catalog counts characters, and qqdcom multiplies by it to size a buffer.
constexpr std::int32_t national_bytes = 3;
// View columns with one of these collation ids are recorded with 0 instead of the id; see qqdcvc.
constexpr std::array<std::int32_t, 3> default_collations = {136, 138, 140};

}  // namespace
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;

// --- The dictionary transaction --------------------------------------------------------------

void qqdbtr(CompileContext* context, std::int32_t* status) {
  // The pattern of the adapters here: build the call record, let the operation work on it, then
  // copy its first word to the caller. Names and counts are converted in between where an
  // operation needs them.
  AdapterCall call(context);
  ops().ddbtr3(call.status());
  call.hand_back(status);
}

// The rollback word goes in through the status position. The operation has to replace it with its
// result, because hand_back returns that same word.
void qqdetr(CompileContext* context, std::int32_t* status, std::int32_t rollback) {
  AdapterCall call(context, rollback);
  ops().ddetr3(call.status());
  call.hand_back(status);
}

void qqdesc(CompileContext* context, std::int32_t* status) {
  AdapterCall call(context);
  ops().ddesc3(call.status());
  call.hand_back(status);
}

// --- Object references and stored definitions ------------------------------------------------

void qqdior(CompileContext* context, std::int32_t referring_id, std::int32_t referring_kind,
            const char* referring_column, std::int32_t referenced_id, std::int32_t referenced_kind,
            const char* referenced_column, std::int32_t* status) {
  AdapterCall call(context);
  const AdapterText column(referring_column), used_column(referenced_column);
  // Passed by address like the other numbers, so the constant needs storage of its own that lasts
  // through the call.
  const std::int32_t no_privilege_mask = 0;
  ops().ddior3(call.status(), &referring_id, &referring_kind, column.bytes, &column.length, &referenced_id,
               &referenced_kind, used_column.bytes, &used_column.length, &no_privilege_mask);
  call.hand_back(status);
}

// Stores a text and a tree for an object. The two lengths use different units, characters for the
// text and bytes for the tree. The text length arrives in characters already, so it is not divided
// as in the check constraint adapters.
void qqdcod(CompileContext* context, std::int32_t* status, std::int32_t* object_id, std::int32_t code_kind,
            std::int32_t text_chars, std::int32_t tree_bytes, const std::uint8_t* text, const std::uint8_t* tree) {
  AdapterCall call(context);
  const std::array<std::int32_t, 3> lengths = {code_kind, text_chars, tree_bytes};
  ops().ddcod3(call.status(), object_id, lengths.data(), text, tree);
  call.hand_back(status);
}

// --- CREATE TABLE ------------------------------------------------------------------------------

void qqdctb(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
            const char* key_name, const char* databank, std::int32_t no_check_list, std::int32_t columns,
            std::int32_t key_columns, std::int32_t unique_count, std::int32_t foreign_count,
            std::int32_t check_count) {
  // The table id is forwarded as the caller's own pointer, not through the call record. If the
  // operation writes an id, it reaches the executor directly, whatever the status turns out to be.
  AdapterCall call(context);
  const AdapterPair p(table);
  const AdapterText key(key_name), bank(databank);
  // The catalog's order differs from the parameter order: the foreign key count comes before the
  // unique count, and the no-check word comes last. All six are plain integers, so a swap here
  // would compile without complaint.
  const std::array<std::int32_t, 6> counts = {columns,     key_columns, foreign_count,
                                              unique_count, check_count, no_check_list};
  ops().v82_ddctb3(call.status(), table_id, p.schema, &p.schema_length, p.name, &p.name_length, key.bytes,
                   &key.length, bank.bytes, &bank.length, counts.data());
  call.hand_back(status);
}

// Records one column of a new table. The unnamed parameter is accepted to keep the signature but
// plays no part in the result.
void qqdctc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, std::int32_t column_number,
            const char* column, std::int32_t type, const char* domain, std::int32_t not_null, std::int32_t,
            std::int32_t* default_length, const std::uint8_t* default_text, const char* collation) {
  AdapterCall call(context);
  const AdapterText name(column);
  const auto t = type_record(context, type);
  // The flag is inverted on the way: the executor says whether the column is not null, the record
  // says whether nulls are allowed. A not_null of 0 is stored as 1, and any other value as 0.
  const std::array<std::int32_t, 5> record = {column_number, t[0], t[1], t[2], not_null == 0 ? 1 : 0};
  // The domain is passed only when no type node is given. With an explicit type the pair stays
  // empty even if the caller supplied a domain, so the record has one source for the column's
  // type.
  const AdapterPair d(type == 0 ? domain : nullptr), c(collation);
  ops().ddctc3(call.status(), table_id, name.bytes, &name.length, record.data(), default_text, default_length,
               d.schema, &d.schema_length, d.name, &d.name_length, c.schema, &c.schema_length, c.name,
               &c.name_length);
  call.hand_back(status);
}

void qqdctu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            std::int32_t count, const char* columns) {
  AdapterCall call(context);
  const AdapterText n(name);
  const AdapterList list(columns, count);
  // Too many columns for the list: the refusal goes straight to the caller's status and the
  // catalog is not called, so nothing is recorded for this constraint.
  if (!list.fits) {
    *status = list_refused;
    return;
  }
  ops().v82_ddctu3(call.status(), table_id, n.bytes, &n.length, &list.count, list.text.data(), list.lengths.data());
  call.hand_back(status);
}

void qqdctf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            std::int32_t count, const char* referenced_table, const char* columns, const char* referenced_columns,
            std::int32_t referenced_given, std::int32_t delete_rule, std::int32_t* marks) {
  AdapterCall call(context);
  const AdapterText n(name);
  const AdapterPair p(referenced_table);
  const AdapterList list(columns, count);
  // When the statement names no referenced columns, a count of 0 gives an empty list and leaves
  // the pointer unread. Otherwise the referenced list has the same count as the referencing one,
  // as the columns correspond one to one.
  const AdapterList referenced(referenced_columns, referenced_given != 0 ? count : 0);
  // Both lists are checked before the operation starts, so a refusal can't leave half a foreign
  // key behind.
  if (!list.fits || !referenced.fits) {
    *status = list_refused;
    return;
  }
  ops().v82_ddctf3(call.status(), table_id, n.bytes, &n.length, &list.count, list.text.data(), list.lengths.data(),
                   p.schema, &p.schema_length, p.name, &p.name_length, &referenced.count, referenced.text.data(),
                   referenced.lengths.data(), marks, &delete_rule);
  call.hand_back(status);
}

void qqdcth(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* deferrable,
            std::int32_t* initially_deferred, std::int32_t* constraint_id) {
  AdapterCall call(context);
  const AdapterText n(name);
  // The text length arrives in bytes and the catalog wants characters: 30 bytes become 10. The
  // division assumes whole three-byte characters.
  const std::int32_t chars = text_bytes / national_bytes;
  ops().v82_ddcth3(call.status(), table_id, n.bytes, &n.length, text, &chars, deferrable, initially_deferred,
                   constraint_id);
  call.hand_back(status);
}

void qqdcte(CompileContext* context, std::int32_t* status, std::int32_t* table_id) {
  AdapterCall call(context);
  ops().v82_ddcte3(call.status(), table_id);
  call.hand_back(status);
}

// --- Indexes, views, domains, synonyms, sequences, collations -------------------------------

void qqdcix(CompileContext* context, std::int32_t* status, std::int32_t* index_id, const char* index,
            const char* table, std::int32_t* unique, std::int32_t count, const char* columns,
            const std::int32_t* descending, const std::int32_t* collations, std::int32_t* words) {
  // The words array belongs to the caller and is filled here, so it needs room for count entries,
  // as do the descending and collations arrays.
  AdapterCall call(context);
  const AdapterPair i(index), t(table);
  const AdapterList list(columns, count);
  if (!list.fits) {
    *status = list_refused;
    return;
  }
  // Runs after the capacity check and over the list's own count, so a refused list leaves the
  // caller's words unchanged and a negative count writes nothing.
  for (std::int32_t k = 0; k < list.count; ++k) {
    const std::int32_t id = collations[k];
    // One word holds both the collation and the direction, with the sign meaning descending.
    // Collation 138 gives 138 ascending and -138 descending. Zero has no negative, so a descending
    // column without a collation gets -1. Only a descending value of exactly 1 counts as
    // descending.
    words[k] = descending[k] != 1 ? id : id != 0 ? -id : -1;
  }
  ops().v82_ddcix3(call.status(), index_id, unique, i.schema, &i.schema_length, i.name, &i.name_length, t.schema,
                   &t.schema_length, t.name, &t.name_length, &list.count, list.text.data(), list.lengths.data(),
                   words);
  call.hand_back(status);
}

void qqdcvw(CompileContext* context, std::int32_t* status, std::int32_t* view_id, const char* view,
            std::int32_t word1, std::int32_t word2, std::int32_t level2) {
  AdapterCall call(context);
  const AdapterPair p(view);
  const std::array<std::int32_t, 3> flags = {word1, word2, level2};
  ops().ddcvb3(call.status(), view_id, p.schema, &p.schema_length, p.name, &p.name_length, flags.data());
  call.hand_back(status);
}

void qqdcvc(CompileContext* context, std::int32_t* status, std::int32_t* view_id, std::int32_t column_number,
            const char* column, std::int32_t type, std::int32_t attribute1, std::int32_t attribute2, std::int32_t,
            std::int32_t collation) {
  AdapterCall call(context);
  const AdapterText name(column);
  const auto t = type_record(context, type);
  // Compares the column's collation with the default ids so that the record can carry 0 in their
  // place. Collation 138 is therefore stored as 0, while an id outside the three is stored as it
  // is.
  const bool default_collation = std::ranges::find(default_collations, collation) != default_collations.end();
  // Seven words in the catalog's order. The second attribute comes before the first, the reverse
  // of the parameter list, and must stay that way.
  const std::array<std::int32_t, 7> record = {column_number, t[0],       t[1], t[2],
                                              attribute2,    attribute1, default_collation ? 0 : collation};
  ops().v82_ddcvc3(call.status(), view_id, name.bytes, &name.length, record.data());
  call.hand_back(status);
}

void qqdcvu(CompileContext* context, std::int32_t* status, std::int32_t* view_id, std::int32_t* word) {
  AdapterCall call(context);
  ops().ddcvu3(call.status(), view_id, word);
  call.hand_back(status);
}

void qqdvwc(CompileContext* context, std::int32_t* status, std::int32_t* view_id, std::int32_t* view_column,
            std::int32_t* table_id, std::int32_t* table_column) {
  // All four ids and column numbers are already in the catalog's terms and pass through as the
  // caller's pointers.
  AdapterCall call(context);
  ops().ddvwc3(call.status(), view_id, view_column, table_id, table_column);
  call.hand_back(status);
}

void qqdcve(CompileContext* context, std::int32_t* status, std::int32_t* view_id, const std::uint8_t* text,
            std::int32_t text_bytes) {
  AdapterCall call(context);
  // The view's text is measured in bytes by the executor and in characters by the catalog, hence
  // the division.
  const std::int32_t chars = text_bytes / national_bytes;
  ops().ddcve3(call.status(), view_id, text, &chars);
  call.hand_back(status);
}

void qqdvwr(CompileContext* context, std::int32_t* status, std::int32_t* view_id, std::int32_t* table_id,
            std::int32_t* column, std::int32_t logical, std::int32_t comparison, std::int32_t negated,
            std::int32_t escaped, std::int32_t* value_length, const std::uint8_t* value) {
  AdapterCall call(context);
  const std::int32_t l = logical_operator(logical);
  // A view's condition is recorded as it was written, so no complement is requested: comparison 12
  // becomes operator 3. The domain counterpart, qqdrst, passes true and gets 5.
  const std::int32_t r = relational_operator(comparison, negated, escaped, false);
  ops().ddvwr3(call.status(), view_id, &l, table_id, column, &r, value_length, value);
  call.hand_back(status);
}

void qqdcdo(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, const char* domain,
            std::int32_t type, std::int32_t check_count, std::int32_t, std::int32_t* default_length,
            const std::uint8_t* default_text, std::int32_t level2, const char* collation) {
  AdapterCall call(context);
  const AdapterPair d(domain), c(collation);
  const auto t = type_record(context, type);
  // Unlike a table column's record, this one has no column number and no null flag. It begins with
  // the type and ends with the number of checks and the level word.
  const std::array<std::int32_t, 5> record = {t[0], t[1], t[2], check_count, level2};
  ops().ddcdo3(call.status(), domain_id, d.schema, &d.schema_length, d.name, &d.name_length, record.data(),
               default_text, default_length, c.schema, &c.schema_length, c.name, &c.name_length);
  call.hand_back(status);
}

void qqdcdh(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, const char* name,
            const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* deferrable,
            std::int32_t* initially_deferred, std::int32_t* constraint_id) {
  AdapterCall call(context);
  const AdapterText n(name);
  const std::int32_t chars = text_bytes / national_bytes;
  ops().v82_ddcdh3(call.status(), domain_id, n.bytes, &n.length, text, &chars, deferrable, initially_deferred,
                   constraint_id);
  call.hand_back(status);
}

void qqdrst(CompileContext* context, std::int32_t* status, std::int32_t* domain_id, std::int32_t logical,
            std::int32_t comparison, std::int32_t negated, std::int32_t escaped, std::int32_t* value_length,
            const std::uint8_t* value) {
  // The range comparisons of a domain check keep no restriction row.
  if (comparison == 102 || comparison == 103) {
    *status = 0;
    // Leaves before a call record is built, so the session is not needed and the catalog is not
    // reached for these two comparisons.
    return;
  }
  AdapterCall call(context);
  const std::int32_t l = logical_operator(logical);
  // Domain restrictions are recorded complemented. Comparison 10 becomes operator 2 here, where
  // qqdvwr would record 1.
  const std::int32_t r = relational_operator(comparison, negated, escaped, true);
  // The result is not returned through hand_back, because one status value has to be translated to
  // success first. Every other nonzero status reaches the caller unchanged.
  ops().ddrst3(call.status(), domain_id, &l, &r, value_length, value);
  // A domain that keeps no restriction list is not an error of the statement.
  constexpr std::int32_t no_restriction_list = 3;
  *status = call.record[0] == no_restriction_list ? 0 : call.record[0];
}

void qqdcsy(CompileContext* context, std::int32_t* status, const char* synonym, const char* target) {
  AdapterCall call(context);
  const AdapterPair s(synonym), t(target);
  ops().v82_ddcsy3(call.status(), s.schema, &s.schema_length, s.name, &s.name_length, t.schema, &t.schema_length,
                   t.name, &t.name_length);
  call.hand_back(status);
}

void qqdcse(CompileContext* context, std::int32_t* status, const char* sequence, std::int32_t word5,
            std::int32_t word6, std::int32_t word7, std::int32_t word8) {
  AdapterCall call(context);
  const AdapterPair s(sequence);
  // The catalog's sequence record: start, maximum, increment, the unique flag and the
  // cycles so far (none for a new sequence), from the root's unique flag (word5), start
  // value (word6), increment (word7) and maximum (word8).
  const std::array<std::int32_t, 5> record = {word6, word8, word7, word5, 0};
  ops().v82_ddcse3(call.status(), s.schema, &s.schema_length, s.name, &s.name_length, record.data());
  call.hand_back(status);
}

void qqdasq(CompileContext* context, std::int32_t* status, const char* sequence, std::int32_t* value) {
  AdapterCall call(context);
  const AdapterPair s(sequence);
  // The value word is the caller's own, so whatever the operation stores there is visible to the
  // executor without a copy.
  ops().ddase3(call.status(), s.schema, &s.schema_length, s.name, &s.name_length, value);
  call.hand_back(status);
}

void qqdccs(CompileContext* context, std::int32_t* status, const char* collation, const char* base,
            const std::uint8_t* text, std::int32_t* text_chars) {
  // The text length is already a character count and is passed on undivided. The base collation
  // may be null, which gives an empty pair.
  AdapterCall call(context);
  const AdapterPair c(collation), b(base);
  ops().ddccu3(call.status(), c.schema, &c.schema_length, c.name, &c.name_length, text, text_chars, b.schema,
               &b.schema_length, b.name, &b.name_length);
  call.hand_back(status);
}

// --- Schemas, paths, idents, databanks, shadows ---------------------------------------------

void qqdcsc(CompileContext* context, std::int32_t* status, const char* schema, std::int32_t* word,
            std::int32_t* schema_id) {
  AdapterCall call(context);
  const AdapterText s(schema);
  ops().v82_ddcsc3(call.status(), s.bytes, &s.length, word, schema_id);
  call.hand_back(status);
}

void qqdsph(CompileContext* context, std::int32_t* status, std::int32_t* count, const std::uint8_t* names,
            const std::int32_t* lengths) {
  // The caller supplies the names and lengths ready for the catalog, so no AdapterList is built
  // and the list_capacity limit doesn't apply to this adapter.
  AdapterCall call(context);
  ops().v82_ddsph3(call.status(), count, names, lengths);
  call.hand_back(status);
}

void qqdcid(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t kind,
            const std::uint8_t* password, std::int32_t flag) {
  AdapterCall call(context);
  const AdapterText n(ident);
  const AdapterPassword p(password);
  // The grammar's ident kind is renumbered here: 0 to 3 become 1, 3, 2 and 4, and anything else 0.
  // The flag is passed as given.
  const std::array<std::int32_t, 2> record = {mapped(ident_kinds, kind), flag};
  ops().v82_ddcid3(call.status(), n.bytes, &n.length, p.text, &p.length, record.data());
  call.hand_back(status);
}

void qqdaid(CompileContext* context, std::int32_t* status, const char* ident, const std::uint8_t* password) {
  // Goes in through the status word as the operation's mode, in the way qqdetr passes its rollback
  // word.
  constexpr std::int32_t set_password = 1;
  AdapterCall call(context, set_password);
  const AdapterText n(ident);
  const AdapterPassword p(password);
  ops().v82_ddaid3(call.status(), n.bytes, &n.length, p.text, &p.length);
  call.hand_back(status);
}

void qqdcdb(CompileContext* context, std::int32_t* status, const char* databank, std::int32_t option,
            std::int32_t* file_length, const std::uint8_t* file, std::int32_t* size) {
  AdapterCall call(context);
  const AdapterText n(databank);
  // Held in a local because the operation takes the option by address. An option outside 1 to 3
  // arrives as 0.
  const std::int32_t o = option_word(option);
  ops().v82_ddcdb3(call.status(), n.bytes, &n.length, file, file_length, size, &o);
  call.hand_back(status);
}

void qqdadb(CompileContext* context, std::int32_t* status, const char* databank, std::int32_t option,
            std::int32_t* file_length, const std::uint8_t* file, std::int32_t* pages) {
  AdapterCall call(context);
  const AdapterText n(databank);
  const std::int32_t o = option_word(option);
  ops().v82_ddadb3(call.status(), n.bytes, &n.length, file, file_length, pages, &o);
  call.hand_back(status);
}

void qqdcsh(CompileContext* context, std::int32_t* status, const char* shadow, const char* databank,
            std::int32_t* file_length, const std::uint8_t* file) {
  AdapterCall call(context);
  // Two single names rather than a schema pair, because neither a shadow nor a databank is given
  // with a schema here. The shadow goes first in the call.
  const AdapterText s(shadow), d(databank);
  ops().v82_ddcsh3(call.status(), s.bytes, &s.length, d.bytes, &d.length, file, file_length);
  call.hand_back(status);
}

void qqdash(CompileContext* context, std::int32_t* status, const char* shadow, std::int32_t* file_length,
            const std::uint8_t* file, std::int32_t* word) {
  AdapterCall call(context);
  const AdapterText s(shadow);
  ops().v82_ddash3(call.status(), s.bytes, &s.length, file, file_length, word);
  call.hand_back(status);
}

// --- DROP, COMMENT, GRANT, REVOKE -----------------------------------------------------------

void qqddro(CompileContext* context, std::int32_t* status, std::int32_t kind, const char* name, const char* schema,
            std::int32_t* behaviour) {
  AdapterCall call(context);
  // The executor gives the name before the schema, while the catalog wants the schema first. The
  // call below swaps them, as the comment adapter does.
  const AdapterText n(name), s(schema);
  // The catalog numbers object kinds differently, so the grammar's 0 is sent as 6 and its 3 as 3.
  // An unknown kind is sent as 0.
  const std::int32_t k = mapped(object_kinds, kind);
  ops().v82_dddro3(call.status(), &k, s.bytes, &s.length, n.bytes, &n.length, behaviour);
  call.hand_back(status);
}

void qqdcom(CompileContext* context, std::int32_t* status, std::int32_t kind, const char* name, const char* schema,
            const char* column, std::int32_t* comment_chars, const std::uint8_t* comment, std::int32_t national) {
  AdapterCall call(context);
  const AdapterText n(name), s(schema), c(column);
  const std::int32_t k = mapped(object_kinds, kind);
  // Doubles as the ownership mark: it stays null while text points at the caller's comment, and is
  // set only when this adapter allocated a buffer that it must release.
  std::uint8_t* widened = nullptr;
  const std::uint8_t* text = comment;
  // Only eight-bit text with something in it needs widening. National text and an empty comment go
  // to the catalog from the caller's buffer.
  if (national == 0 && *comment_chars > 0) {
    // Each character takes three bytes in the national form, so a comment of 20 characters needs
    // 60.
    const std::int32_t bytes = national_bytes * *comment_chars;
    widened = static_cast<std::uint8_t*>(MemAlloc(&context->pool, nullptr, bytes));
    constexpr std::int32_t eight_bit_format = 1;
    // Converts from the caller's eight-bit comment into the new buffer. The character count is the
    // same in both forms, so comment_chars can be passed on unchanged afterwards.
    mdrmnt_c(widened, 0, bytes, comment, 0, *comment_chars, eight_bit_format);
    text = widened;
  }
  ops().v82_ddcmt3(call.status(), &k, s.bytes, &s.length, n.bytes, &n.length, c.bytes, &c.length, text,
                   comment_chars);
  // Released only after the operation has returned, since text points into this buffer during the
  // call. It goes back to the pool it was taken from.
  if (widened != nullptr) MemFree(&context->pool, widened);
  call.hand_back(status);
}

void qqdgsp(CompileContext* context, std::int32_t* status, const char* grantee, std::int32_t privilege,
            std::int32_t* grant_option, std::int32_t counter) {
  // The counter takes the first word of the call record, so the operation sees it on entry and the
  // caller reads the status from the same place.
  AdapterCall call(context, counter);
  // A system privilege applies to no particular object. The operation is shared with qqdgdp, so
  // the schema and name positions are filled with this one empty text.
  const AdapterText g(grantee), none(nullptr);
  const std::int32_t code = mapped(system_privileges, privilege);
  ops().v82_ddgdp3(call.status(), g.bytes, &g.length, &code, none.bytes, &none.length, none.bytes, &none.length,
                   grant_option);
  call.hand_back(status);
}

void qqdgdp(CompileContext* context, std::int32_t* status, const char* grantee, std::int32_t kind,
            const char* schema, const char* name, std::int32_t* grant_option, std::int32_t counter) {
  AdapterCall call(context, counter);
  const AdapterText g(grantee), s(schema), n(name);
  // The same operation as for system privileges, but with the object table: kind 0 becomes 3 and
  // kind 7 becomes 17. The two code tables are disjoint, so the code alone tells the operation
  // which sort of privilege is meant.
  const std::int32_t code = mapped(object_privileges, kind);
  ops().v82_ddgdp3(call.status(), g.bytes, &g.length, &code, s.bytes, &s.length, n.bytes, &n.length, grant_option);
  call.hand_back(status);
}

void qqdgtp(CompileContext* context, std::int32_t* status, const char* grantee, std::int32_t* privilege,
            const char* schema, const char* table, const char* column, std::int32_t* grant_option) {
  // The privilege word is passed through without a lookup, unlike in the two adapters above, so
  // the caller must supply it in the catalog's own numbering.
  AdapterCall call(context);
  const AdapterText g(grantee), s(schema), t(table), c(column);
  ops().v82_ddgtp3(call.status(), g.bytes, &g.length, privilege, s.bytes, &s.length, t.bytes, &t.length, c.bytes,
                   &c.length, grant_option);
  call.hand_back(status);
}

void qqdrsp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t* option_only,
            std::int32_t privilege, std::int32_t* behaviour) {
  AdapterCall call(context);
  const AdapterText i(ident), none(nullptr);
  // Uses the same table as qqdgsp, so a privilege is revoked under the code with which it was
  // granted. The two must keep sharing it.
  const std::int32_t code = mapped(system_privileges, privilege);
  // In the revoke operations the option word comes before the ident, whereas the grant operations
  // take theirs at the end.
  ops().v82_ddrdp3(call.status(), option_only, i.bytes, &i.length, &code, none.bytes, &none.length, none.bytes,
                   &none.length, behaviour);
  call.hand_back(status);
}

void qqdrdp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t kind, const char* schema,
            const char* name, std::int32_t* option_only, std::int32_t* behaviour) {
  AdapterCall call(context);
  const AdapterText i(ident), s(schema), n(name);
  // Matches the lookup in qqdgdp, so that granting and revoking an object privilege agree on its
  // code.
  const std::int32_t code = mapped(object_privileges, kind);
  ops().v82_ddrdp3(call.status(), option_only, i.bytes, &i.length, &code, s.bytes, &s.length, n.bytes, &n.length,
                   behaviour);
  call.hand_back(status);
}

void qqdrtp(CompileContext* context, std::int32_t* status, const char* ident, std::int32_t* privilege,
            const char* schema, const char* table, const char* column, std::int32_t* option_only,
            std::int32_t* behaviour) {
  // As in qqdgtp, the privilege is already the catalog's word and is not mapped.
  AdapterCall call(context);
  const AdapterText i(ident), s(schema), t(table), c(column);
  ops().v82_ddrtp3(call.status(), option_only, i.bytes, &i.length, privilege, s.bytes, &s.length, t.bytes,
                   &t.length, c.bytes, &c.length, behaviour);
  call.hand_back(status);
}

// --- ALTER TABLE -------------------------------------------------------------------------------

void qqdbat(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
            std::int32_t columns_added, std::int32_t keys, std::int32_t uniques, std::int32_t foreigns,
            std::int32_t checks) {
  AdapterCall call(context);
  const AdapterPair p(table);
  // The foreign key count precedes the unique count here too, as in qqdctb, although the
  // parameters come the other way round. The sixth word is fixed at 0.
  const std::array<std::int32_t, 6> attributes = {columns_added, keys, foreigns, uniques, checks, 0};
  ops().ddatb3(call.status(), table_id, p.schema, &p.schema_length, p.name, &p.name_length, attributes.data());
  call.hand_back(status);
}

void qqdeat(CompileContext* context, std::int32_t* status, std::int32_t* table_id) {
  AdapterCall call(context);
  ops().ddatx3(call.status(), table_id);
  // The cached columns describe the table as it was before the change, so they are dropped and
  // later lookups can't use them. This happens whatever the status, and after the operation, when
  // the id is read from the caller's word.
  purge_table(context, *table_id);
  call.hand_back(status);
}

void qqdacc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
            std::int32_t type, const char* domain, std::int32_t* default_length, const std::uint8_t* default_text,
            std::int32_t not_null, std::int32_t default_node, const char* collation) {
  AdapterCall call(context);
  const AdapterText n(column);
  // The domain is passed whether or not a type node is present, which differs from qqdctc. Either
  // pair is empty when its pointer is null.
  const AdapterPair d(domain), c(collation);
  const auto t = type_record(context, type);
  std::int32_t sequence_id = 0;
  std::int32_t sequence_mode = 0;
  // The two sequence words exist only in a sequence value node, so the kind is checked before they
  // are read. For any other default, or none, both stay 0 and the default is carried by its text
  // alone.
  if (default_node != 0 && get_word(*context, default_node, expr::kind) == expr::kind_code::sequence_value) {
    sequence_id = get_word(*context, default_node, expr::sequence::analysis_24);
    sequence_mode = get_word(*context, default_node, expr::sequence::which);
  }
  // The null flag is inverted as in qqdctc: a not_null of 0 is stored as 1. There is no column
  // number, as the record starts with the type.
  const std::array<std::int32_t, 6> record = {t[0], t[1], t[2], not_null == 0 ? 1 : 0, sequence_id, sequence_mode};
  ops().v83_ddatacc3(call.status(), table_id, n.bytes, &n.length, record.data(), d.schema, &d.schema_length, d.name,
                     &d.name_length, default_text, default_length, c.schema, &c.schema_length, c.name,
                     &c.name_length);
  call.hand_back(status);
}

void qqdacu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            const char* column, std::int32_t* kind) {
  AdapterCall call(context);
  const AdapterText n(name), c(column);
  // Two zeroed words that the operation's signature requires. Nothing reads them after the call.
  std::array<std::int32_t, 2> scratch{};
  // The column goes before the constraint name in the call, the reverse of the parameters. Both
  // are plain texts, so the compiler would not notice a mix-up.
  ops().ddatacu3(call.status(), table_id, c.bytes, &c.length, n.bytes, &n.length, kind, scratch.data());
  call.hand_back(status);
}

void qqdacf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            const char* column, const char* referenced_table, const char* referenced_column,
            std::int32_t delete_rule) {
  AdapterCall call(context);
  const AdapterText n(name), c(column), rc(referenced_column);
  const AdapterPair p(referenced_table);
  std::array<std::int32_t, 2> scratch{};
  constexpr std::int32_t no_action = 4;
  // The operation takes a pair of rules. The first is the statement's delete rule and the second
  // is fixed at no_action, as this adapter has no parameter for it.
  const std::array<std::int32_t, 2> rules = {delete_rule, no_action};
  ops().ddatacf3(call.status(), table_id, c.bytes, &c.length, n.bytes, &n.length, p.schema, &p.schema_length, p.name,
                 &p.name_length, rc.bytes, &rc.length, scratch.data(), rules.data());
  call.hand_back(status);
}

void qqdach(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
            const char* name, const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* constraint_id) {
  AdapterCall call(context);
  const AdapterText c(column), n(name);
  // Converts the check text's byte length to characters, since the operation counts in characters.
  const std::int32_t chars = text_bytes / national_bytes;
  std::array<std::int32_t, 2> scratch{};
  ops().ddatach3(call.status(), table_id, c.bytes, &c.length, n.bytes, &n.length, text, &chars, scratch.data(),
                 constraint_id);
  call.hand_back(status);
}

void qqdald(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
            const std::uint8_t* default_text, std::int32_t* default_length, std::int32_t* type_node) {
  AdapterCall call(context);
  const AdapterText c(column);
  // Receives the column's type from the operation as dictionary code, length and scale, the same
  // layout that type_record produces in the other direction.
  std::array<std::int32_t, 3> type{};
  ops().ddatald3(call.status(), table_id, c.bytes, &c.length, default_text, default_length, type.data());
  // Dropped before the status is examined, so the cache is cleared after a failure as well as
  // after a success.
  purge_table(context, *table_id);
  // The type words mean something only after a status of 0. On failure the caller's type_node
  // keeps its earlier value. The code is in the dictionary's numbering, so it goes through qqctct
  // before the node is made.
  if (call.record[0] == 0) *type_node = qqctyp(context, qqctct(type[0]), type[1], type[2], 0);
  call.hand_back(status);
}

void qqdalt(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
            std::int32_t type, const char* domain, const char* collation) {
  AdapterCall call(context);
  const AdapterText c(column);
  const AdapterPair d(domain), k(collation);
  // The three type words are the whole record in this call, with no null flag or column number.
  // Type node 0 sends three zeros, and the domain pair is passed in either case.
  const auto t = type_record(context, type);
  ops().v83_ddatact3(call.status(), table_id, c.bytes, &c.length, t.data(), d.schema, &d.schema_length, d.name,
                     &d.name_length, k.schema, &k.schema_length, k.name, &k.name_length);
  call.hand_back(status);
}

void qqddrc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* column,
            std::int32_t* behaviour) {
  AdapterCall call(context);
  const AdapterText c(column);
  ops().ddatdrc3(call.status(), table_id, c.bytes, &c.length, behaviour);
  // A dropped column must not be found again through the cache, so the table's slots are freed
  // before control returns to the executor.
  purge_table(context, *table_id);
  call.hand_back(status);
}

void qqdatu(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            std::int32_t* kind, std::int32_t* count, const char* columns) {
  AdapterCall call(context);
  const AdapterText n(name);
  // The count is read through the caller's pointer once, and from then on the operation works with
  // the list's own copy, in which a negative count has become 0.
  const AdapterList list(columns, *count);
  if (!list.fits) {
    *status = list_refused;
    return;
  }
  ops().ddatatu3(call.status(), table_id, n.bytes, &n.length, kind, &list.count, list.text.data(),
                 list.lengths.data());
  call.hand_back(status);
}

void qqdatf(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            std::int32_t* count, const char* columns, const char* referenced_table, std::int32_t* referenced_count,
            const char* referenced_columns, std::int32_t delete_rule) {
  AdapterCall call(context);
  const AdapterText n(name);
  const AdapterPair p(referenced_table);
  // Each side has its own count here, whereas qqdctf uses one count for both. The two are not
  // compared in this adapter.
  const AdapterList list(columns, *count), referenced(referenced_columns, *referenced_count);
  if (!list.fits || !referenced.fits) {
    *status = list_refused;
    return;
  }
  std::array<std::int32_t, 2> scratch{};
  constexpr std::int32_t no_action = 4;
  // As in qqdacf, the second rule is fixed at no_action and the first comes from the statement.
  const std::array<std::int32_t, 2> rules = {delete_rule, no_action};
  ops().ddatatf3(call.status(), table_id, n.bytes, &n.length, &list.count, list.text.data(), list.lengths.data(),
                 p.schema, &p.schema_length, p.name, &p.name_length, &referenced.count, referenced.text.data(),
                 referenced.lengths.data(), scratch.data(), rules.data());
  call.hand_back(status);
}

void qqdath(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            const std::uint8_t* text, std::int32_t text_bytes, std::int32_t* constraint_id) {
  // The caller's status is an input here: its value on entry becomes the first word of the record.
  // It must be set before the call, unlike with adapters that start from 0.
  AdapterCall call(context, *status);
  const AdapterText n(name);
  const std::int32_t chars = text_bytes / national_bytes;
  const std::array<std::int32_t, 2> scratch{};
  ops().ddatath3(call.status(), table_id, n.bytes, &n.length, text, &chars, scratch.data(), constraint_id);
  call.hand_back(status);
}

void qqddrt(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* name,
            std::int32_t* behaviour) {
  AdapterCall call(context);
  const AdapterText n(name);
  ops().ddatdrt3(call.status(), table_id, n.bytes, &n.length, behaviour);
  call.hand_back(status);
}

// --- Administration -----------------------------------------------------------------------------

void qqdust(CompileContext* context, std::int32_t* status, const char* first, const char* second,
            std::int32_t* word) {
  // Reads the incoming status as the operation's first word, so the caller has to initialise it,
  // as for qqdath.
  AdapterCall call(context, *status);
  const AdapterText a(first), b(second);
  ops().v82_ddust3(call.status(), a.bytes, &a.length, b.bytes, &b.length, word);
  // The call names no single table id that purge_table could use, so every slot is freed,
  // regardless of the status.
  for (auto& slot : context->column_cache) slot.table_id = column_slot_free;
  call.hand_back(status);
}

void qqdsbk(CompileContext* context, std::int32_t* status) {
  AdapterCall call(context);
  ops().ddsba3(call.status());
  call.hand_back(status);
}

namespace {
// The shared ending of the three adapters below, which differ only in the word they send: 0, 1 or
// -1. The word goes in through the status position and the result comes back from it.
void end_backup(CompileContext* context, std::int32_t* status, std::int32_t how) {
  AdapterCall call(context, how);
  ops().ddeba3(call.status());
  call.hand_back(status);
}
}  // namespace

void qqdcbk(CompileContext* context, std::int32_t* status) { end_backup(context, status, 0); }
void qqdrbk(CompileContext* context, std::int32_t* status) { end_backup(context, status, 1); }
void qqdcbx(CompileContext* context, std::int32_t* status) { end_backup(context, status, -1); }

void qqdobk(CompileContext* context, std::int32_t* status, const char* databank, const std::uint8_t* file,
            std::int32_t file_length) {
  AdapterCall call(context);
  const AdapterText d(databank);
  // This operation takes its lengths by value, while the neighbouring ones take addresses. That is
  // why file_length is a plain integer in this adapter.
  ops().ddcob3_c(call.status(), d.bytes, d.length, file, file_length);
  call.hand_back(status);
}

void qqdbck(CompileContext* context, std::int32_t* status, const char* databank, const std::uint8_t* first,
            std::int32_t* first_length, const std::uint8_t* second, std::int32_t* second_length) {
  AdapterCall call(context);
  const AdapterText d(databank);
  // Both files are passed as address and length, with the caller's length pointers forwarded
  // untouched.
  ops().v82_ddbck3(call.status(), d.bytes, &d.length, first, first_length, second, second_length);
  call.hand_back(status);
}

void qqdres(CompileContext* context, std::int32_t* status, const char* databank, const std::uint8_t* first,
            std::int32_t* first_length, const std::uint8_t* second, std::int32_t* second_length,
            const std::uint8_t* third, std::int32_t* third_length) {
  AdapterCall call(context);
  const AdapterText d(databank);
  // The same shape as qqdbck with a third file added; the order of the three is kept from the
  // parameters.
  ops().v82_ddres3(call.status(), d.bytes, &d.length, first, first_length, second, second_length, third,
                   third_length);
  call.hand_back(status);
}

void qqdsds(CompileContext* context, std::int32_t* status, std::int32_t mode) {
  // The mode is the operation's only argument besides the session, and it is replaced by the
  // status on return.
  AdapterCall call(context, mode);
  ops().ddsds3(call.status());
  call.hand_back(status);
}

void qqdsdb(CompileContext* context, std::int32_t* status, std::int32_t state, const char* databank) {
  // The requested state enters through the status word, so the databank name is the only separate
  // argument.
  AdapterCall call(context, state);
  const AdapterText d(databank);
  ops().v82_ddsdb3(call.status(), d.bytes, &d.length);
  call.hand_back(status);
}

void qqdssh(CompileContext* context, std::int32_t* status, std::int32_t state, const char* shadow) {
  // Passes the state in the same way as qqdsdb, with a shadow's name in place of a databank's.
  AdapterCall call(context, state);
  const AdapterText s(shadow);
  ops().v82_ddssh3(call.status(), s.bytes, &s.length);
  call.hand_back(status);
}
