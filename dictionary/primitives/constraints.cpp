// Catalog row primitives of constraints and keys (constraints.h): the calls of the images
// itc, ikc, irf, ith, uxt, sic, gxt, gdi, cuk, gfk, cte, dtc, doc, cor,
// getobjectdependencies (dictionary/images/sources), each in its own statement slot.
//
// Choices:
// - Kinds are checked before anything runs; a name longer than a catalog name (128 bytes),
//   a negative length or a missing buffer is refused with -19089, as cutting it would name
//   another column.
// - ddith1_c refuses a clause with a negative length or no buffer with -19089; a clause of
//   length 0 is no clause (NULL).
// - A cursor's next call (status word 0 = 0) moves no argument, so its arguments are not
//   checked either.
// - dddtc1 releases the descriptor of a referenced table before the statement deletes a
//   trigger on it (the statement reports the table and waits), so that no stale descriptor
//   keeps the trigger.
// - ddcuk1_c runs its statement once per compared column and once more to see that the
//   constraint has no further column; a constraint that differs is left for the next id.
#include "dictionary/primitives/constraints.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "rows_images.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary::primitives::constraints {
namespace {

namespace rows = img::rows;

using primitives::Bytes;

constexpr std::int32_t name_limit = 128;  // bytes of a catalog name

// These numbers are distinct, and a slot goes to Call together with the image of the same stem
// declared below. A new statement needs a number of its own here and a matching image.
constexpr std::int32_t new_constraint_slot = 14;
constexpr std::int32_t key_column_slot = 7;
constexpr std::int32_t reference_slot = 8;
constexpr std::int32_t new_check_slot = 105;
constexpr std::int32_t key_figures_slot = 64;
constexpr std::int32_t consistent_slot = 95;
constexpr std::int32_t table_keys_slot = 65;
constexpr std::int32_t unbuilt_slot = 94;
constexpr std::int32_t unique_key_slot = 56;
constexpr std::int32_t foreign_keys_slot = 46;
constexpr std::int32_t triggered_slot = 128;
constexpr std::int32_t drop_slot = 32;
constexpr std::int32_t column_users_slot = 42;
constexpr std::int32_t column_use_slot = 106;
constexpr std::int32_t dependencies_slot = 118;
const Image new_constraint_image{rows::itcsct, rows::itc_n, rows::itcstg, rows::itc_m};
const Image key_column_image{rows::ikcsct, rows::ikc_n, rows::ikcstg, rows::ikc_m};
const Image reference_image{rows::irfsct, rows::irf_n, rows::irfstg, rows::irf_m};
const Image new_check_image{rows::ithsct, rows::ith_n, rows::ithstg, rows::ith_m};
const Image key_figures_image{rows::uxtsct, rows::uxt_n, rows::uxtstg, rows::uxt_m};
const Image consistent_image{rows::sicsct, rows::sic_n, rows::sicstg, rows::sic_m};
const Image table_keys_image{rows::gxtsct, rows::gxt_n, rows::gxtstg, rows::gxt_m};
const Image unbuilt_image{rows::gdisct, rows::gdi_n, rows::gdistg, rows::gdi_m};
const Image unique_key_image{rows::cuksct, rows::cuk_n, rows::cukstg, rows::cuk_m};
const Image foreign_keys_image{rows::gfksct, rows::gfk_n, rows::gfkstg, rows::gfk_m};
const Image triggered_image{rows::ctesct, rows::cte_n, rows::ctestg, rows::cte_m};
const Image drop_image{rows::dtcsct, rows::dtc_n, rows::dtcstg, rows::dtc_m};
const Image column_users_image{rows::docsct, rows::doc_n, rows::docstg, rows::doc_m};
const Image column_use_image{rows::corsct, rows::cor_n, rows::corstg, rows::cor_m};
const Image dependencies_image{rows::getobjectdependenciessct, rows::getobjectdependencies_n,
                               rows::getobjectdependenciesstg, rows::getobjectdependencies_m};

// Object kinds (the object kind code table) these primitives name.
constexpr std::int32_t domain_kind = 2;
constexpr std::int32_t view_kind = 7;
constexpr std::int32_t procedure_kind = 11;
constexpr std::int32_t function_kind = 12;
constexpr std::int32_t trigger_kind = 13;
constexpr std::int32_t sequence_kind = 14;
constexpr std::int32_t collation_kind = 18;

// Kind codes as callers pass and receive them. Their order matters: kind_code walks primary_key to
// unique (1 to 5), and ddikc1_c accepts primary_key to internal_key (1 to 6), so a code inserted
// in between would shift both ranges.
constexpr std::int32_t primary_key = 1;
constexpr std::int32_t index = 2;
constexpr std::int32_t foreign_key = 3;
constexpr std::int32_t index_unique = 4;
constexpr std::int32_t unique = 5;
constexpr std::int32_t internal_key = 6;
constexpr std::int32_t other_kind = 7;
// This is a result of the unique key statement, not a kind, although it has the same value as
// unique. It must stay apart from 1, which that statement gives when there is no further
// constraint.
constexpr std::int32_t no_column = 5;  // the unique key statement's constraint without that column  // CHECK
                                       // and INTERNAL KEY, as callers see them

using primitives::name_of;

// A nonzero flag counts as yes, negative values included.
std::string_view flag_text(std::int32_t flag) { return flag != 0 ? yes : no; }

// The kind code of a CONSTRAINT_TYPE text (blank padded).
std::int32_t kind_code(const std::optional<std::vector<std::uint8_t>>& type) {
  // A NULL type is reported as other_kind, not as an error.
  if (!type) return other_kind;
  std::string_view text(reinterpret_cast<const char*>(type->data()), type->size());
  // For a text of blanks, or an empty one, find_last_not_of gives npos, and npos + 1 wraps to 0,
  // so the result is the empty text.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  // The loop stops at unique, so the text of internal_key falls through to other_kind. A code for
  // which constraint_kind has no text compares unequal and is passed over.
  for (std::int32_t code = primary_key; code <= unique; ++code) {
    if (constraint_kind(code) == text) return code;
  }
  return other_kind;
}

// Cuts trailing blanks, so that blank padded and unpadded spellings of a name compare equal. The
// view points into the bytes passed in and owns nothing, so those bytes must outlive it.
std::string_view trimmed(std::span<const std::uint8_t> name) {
  std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// One run of the unique key statement: the key column at `position` of the table's
// constraint of `kind` with the smallest id from `from` on.
struct KeyColumnFound {
  // Result 0 means the column was found, no_column that the constraint exists but has no column at
  // that position, 1 that there is no such constraint; a negative value is an error. The
  // constraint id is set for 0 and no_column, the column for 0 alone.
  std::int32_t result;
  std::int32_t constraint = 0;
  std::vector<std::uint8_t> column;
};
KeyColumnFound key_column_at(std::int32_t session, std::int32_t table, std::string_view kind,
                             std::int32_t from, std::int32_t position) {
  // The run gets a status of its own, carrying the caller's session, so the many runs of one
  // search leave the caller's status word 0 alone until ddcuk1_c sets the final result.
  std::array<std::int32_t, 2> step = {0, session};
  Call call(step.data(), unique_key_slot, unique_key_image);
  call.integer(1, table).fixed(2, as_bytes(kind)).integer(3, from).integer(4, position);
  const std::int32_t result = call.run();
  KeyColumnFound found{result, 0, {}};
  // With other results the outputs are not read, and the constraint id stays 0.
  if (result != 0 && result != no_column) return found;
  const auto id = call.integer(1);
  if (!id) return {code::inconsistent, 0, {}};
  found.constraint = *id;
  // A NULL column becomes an empty name, which the caller then compares like other names. For
  // no_column the column output is not read at all.
  if (result == 0) found.column = call.varying(2).value_or(std::vector<std::uint8_t>{});
  return found;
}

// The object kind of a USED_BY_TYPE text: a view, procedure, function or trigger; else 0.
std::int32_t user_kind_code(const std::optional<std::vector<std::uint8_t>>& type) {
  // A NULL type and an unlisted text both give 0, so callers cannot tell the two apart.
  if (!type) return 0;
  const std::string_view text = trimmed(*type);
  for (const std::int32_t kind : {view_kind, procedure_kind, function_kind, trigger_kind}) {
    if (object_kind(kind) == text) return kind;
  }
  return 0;
}

// Name output k (k + 1 its length); nullopt when it is NULL or longer than a catalog name.
std::optional<std::vector<std::uint8_t>> name_output(const Call& call, std::int32_t k) {
  // The length check is what lets put_name copy without a limit of its own. A name of 128 bytes
  // passes, one of 129 gives nullopt, and the caller then treats the row as inconsistent.
  auto name = call.varying(k);
  if (!name || name->size() > static_cast<std::size_t>(name_limit)) return std::nullopt;
  return name;
}

// Copies the bytes without a terminator and without a bound, so the buffer must hold name_limit
// bytes and the caller has to use the length. Names come through name_output, which keeps them
// within that size.
void put_name(const std::vector<std::uint8_t>& name, std::uint8_t* buffer, std::int32_t* length) {
  std::ranges::copy(name, buffer);
  *length = static_cast<std::int32_t>(name.size());
}

// Sets status word 0 alone, so the session in word 1 stays usable for the caller's next call.
void refuse(std::int32_t* status) { status[0] = code::invalid_parameter; }

// Codes other than 2 and 3 give NONE, so an unknown match code is not refused.
std::string_view match_text(std::int32_t match) {
  switch (match) {
    case 2:
      return "PARTIAL";
    case 3:
      return "FULL";
    default:
      return "NONE";
  }
}

// Serves both the update and the delete rule. Codes without a case, 4 among them, give NO ACTION;
// note that RESTRICT is 5, not 4.
std::string_view rule_text(std::int32_t rule) {
  switch (rule) {
    case 1:
      return "CASCADE";
    case 2:
      return "SET NULL";
    case 3:
      return "SET DEFAULT";
    case 5:
      return "RESTRICT";
    default:
      return "NO ACTION";
  }
}

}  // namespace
}  // namespace tavik::dictionary::primitives::constraints

namespace pr = tavik::dictionary::primitives;
namespace cstr = tavik::dictionary::primitives::constraints;

TAVIK_API void dditc1(std::int32_t* status, const std::int32_t* record) {
  namespace r = pr::new_constraint;
  // A kind code without a text is refused here, before the Call exists, so nothing has run yet.
  const auto kind = pr::constraint_kind(record[r::kind]);
  if (!kind) return cstr::refuse(status);
  pr::Call call(status, cstr::new_constraint_slot, cstr::new_constraint_image);
  call.integer(1, record[r::table])
      .fixed(2, pr::as_bytes(*kind))
      .integer(3, record[r::constraint])
      .integer(4, record[r::key_columns])
      .integer(5, record[r::key_length])
      .integer(6, record[r::record_columns])
      .integer(7, record[r::record_length])
      .integer(8, record[r::databank])
      .run();
}

TAVIK_API void ddikc1_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* column,
                        std::int32_t column_length) {
  namespace r = pr::new_key_column;
  const std::int32_t kind = record[r::kind];
  const auto name = cstr::name_of(column, column_length);
  // The range check also covers the later dereference of type, which is not tested again.
  if (kind < cstr::primary_key || kind > cstr::internal_key || !name) return cstr::refuse(status);
  // Primary key, unique index, unique and internal key (1, 4, 5, 6) count as unique; index and
  // foreign key (2, 3) do not.
  const bool unique = kind != cstr::index && kind != cstr::foreign_key;
  // A unique index is stored under the type text of a plain index, and parameter 7 tells them
  // apart: kind 4 gives the index text with yes, kind 2 the same text with no.
  const auto type = pr::constraint_kind(kind == cstr::index_unique ? cstr::index : kind);
  pr::Call call(status, cstr::key_column_slot, cstr::key_column_image);
  // The numbers jump from 4 to 6 because a varying name also takes the number after its own, for
  // its length. For the direction, a negative value gives no; zero and positive values give yes.
  call.integer(1, record[r::table])
      .integer(2, record[r::constraint])
      .integer(3, record[r::position])
      .varying(4, *name)
      .fixed(6, pr::as_bytes(*type))
      .fixed(7, pr::as_bytes(unique ? pr::yes : pr::no))
      .fixed(8, pr::as_bytes(record[r::direction] < 0 ? pr::no : pr::yes))
      .integer(9, record[r::collation])
      .run();
}

TAVIK_API void ddirf1(std::int32_t* status, const std::int32_t* record) {
  namespace r = pr::reference;
  // Nothing is checked first: match_text and rule_text have a default for unknown codes, and the
  // ids go to the statement as they are.
  pr::Call call(status, cstr::reference_slot, cstr::reference_image);
  call.integer(1, record[r::table])
      .integer(2, record[r::constraint])
      .integer(3, record[r::referenced_table])
      .integer(4, record[r::referenced_constraint])
      .fixed(5, pr::as_bytes(cstr::match_text(record[r::match])))
      .fixed(6, pr::as_bytes(cstr::rule_text(record[r::update_rule])))
      .fixed(7, pr::as_bytes(cstr::rule_text(record[r::delete_rule])))
      .run();
}

TAVIK_API void ddith1_c(std::int32_t* status, const std::int32_t* record, const std::uint8_t* clause,
                        std::int32_t clause_length) {
  namespace r = pr::new_check;
  namespace cc = pr::check_clause;
  // A null buffer is accepted together with length 0, which stands for no clause.
  if (clause_length < 0 || (clause == nullptr && clause_length > 0)) return cstr::refuse(status);
  pr::Call call(status, cstr::new_check_slot, cstr::new_check_image);
  call.integer(1, record[r::table])
      .integer(2, record[r::constraint])
      .fixed(3, pr::as_bytes(cstr::flag_text(record[r::deferrable])))
      .fixed(4, pr::as_bytes(cstr::flag_text(record[r::initially_deferred])));
  // The length counts characters, not bytes. A clause longer than max_characters is sent as NULL
  // too, neither cut nor refused, so the product below stays within max_characters times
  // character_bytes.
  if (clause_length == 0 || clause_length > cc::max_characters) {
    call.null(5);
  } else {
    call.national(5, {clause, static_cast<std::size_t>(clause_length * cc::character_bytes)});
  }
  call.run();
}

TAVIK_API void dduxt1(std::int32_t* status, const std::int32_t* record) {
  namespace r = pr::key_figures;
  // Takes the same kinds as dditc1 and the same figures, except for the databank, which is not
  // passed here.
  const auto kind = pr::constraint_kind(record[r::kind]);
  if (!kind) return cstr::refuse(status);
  pr::Call call(status, cstr::key_figures_slot, cstr::key_figures_image);
  call.integer(1, record[r::table])
      .fixed(2, pr::as_bytes(*kind))
      .integer(3, record[r::constraint])
      .integer(4, record[r::key_columns])
      .integer(5, record[r::key_length])
      .integer(6, record[r::record_columns])
      .integer(7, record[r::record_length])
      .run();
}

TAVIK_API void ddsic1_c(std::int32_t* status, std::int32_t constraint_id) {
  pr::Call call(status, cstr::consistent_slot, cstr::consistent_image);
  call.integer(1, constraint_id).run();
}

TAVIK_API void ddgxt1(std::int32_t* status, std::int32_t* record) {
  namespace r = pr::table_key;
  pr::Call call(status, cstr::table_keys_slot, cstr::table_keys_image, pr::Start::cursor);
  // The table is the one field of the record that is read and not overwritten below, so the caller
  // can hand in the same record again for the next row.
  call.integer(1, record[r::table]);
  // A nonzero result leaves the record as it was; its fields are valid only when status word 0 is
  // 0.
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  // A row without a constraint id is of no use to the caller, so the call ends as inconsistent
  // before the record is touched. The other figures may be NULL and then read as 0.
  if (!id) return call.finish(pr::code::inconsistent);
  record[r::constraint] = *id;
  record[r::kind] = cstr::kind_code(call.fixed(2));
  record[r::databank] = call.integer(3).value_or(0);
  record[r::key_columns] = call.integer(4).value_or(0);
  record[r::key_length] = call.integer(5).value_or(0);
  record[r::record_columns] = call.integer(6).value_or(0);
  record[r::record_length] = call.integer(7).value_or(0);
}

TAVIK_API void ddgdi1_c(std::int32_t* status, std::int32_t table_id, std::int32_t* constraint_id) {
  pr::Call call(status, cstr::unbuilt_slot, cstr::unbuilt_image, pr::Start::cursor);
  call.integer(1, table_id);
  // The caller's constraint_id is written only for a row that has an id; at the end or on an error
  // it keeps its old value.
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  if (!id) return call.finish(pr::code::inconsistent);
  *constraint_id = *id;
}

TAVIK_API void ddcuk1_c(std::int32_t* status, std::int32_t table_id, std::int32_t count,
                        const std::uint8_t* names, const std::int32_t* lengths, std::int32_t* constraint_id) {
  namespace kn = pr::key_names;
  // At least one column is required; with none, the first position compared would already be the
  // one beyond the key.
  if (count < 1 || names == nullptr || lengths == nullptr) return cstr::refuse(status);
  std::vector<std::string_view> wanted;
  for (std::int32_t i = 0; i < count; ++i) {
    // Names lie in the buffer at a fixed stride of name_bytes, whatever their lengths. The index
    // is widened before it is multiplied, so a large count does not overflow a 32 bit offset.
    const auto name =
        cstr::name_of(names + static_cast<std::ptrdiff_t>(i) * kn::name_bytes, lengths[i]);
    if (!name) return cstr::refuse(status);
    wanted.push_back(cstr::trimmed(*name));
  }
  // The primary key is tried first, so it wins over a unique constraint on the same columns.
  // Column order counts: a key on (B, A) does not match (A, B).
  for (const std::int32_t kind : {cstr::primary_key, cstr::unique}) {
    const std::string_view kind_text = *pr::constraint_kind(kind);
    // The search starts just above the table's own id, so a constraint with an id at or below it
    // is not seen. The start is reset for the second kind.
    std::int32_t from = table_id + 1;
    for (;;) {
      // Zero means no constraint chosen yet. Position 1 asks for the smallest id from `from` on;
      // later positions ask from the candidate itself, which keeps them on the same constraint.
      std::int32_t candidate = 0;
      bool differs = false;
      // Example: columns A, B wanted in table 100. Primary key 101 on (A, B, C) matches at
      // positions 1 and 2, but position 3 finds C, so it differs and the search goes on from 102.
      // If unique constraint 103 is on (A, B), position 3 gives no_column and 103 is returned.
      for (std::int32_t position = 1; position <= count + 1 && !differs; ++position) {
        const auto found =
            cstr::key_column_at(status[1], table_id, kind_text, candidate == 0 ? from : candidate, position);
        // Leaves differs false, which is how the code after the loop knows that this kind is
        // exhausted.
        if (found.result == 1) break;
        if (found.result < 0) {
          status[0] = found.result;
          return;
        }
        candidate = found.constraint;
        const bool beyond = position > count;
        // Beyond the wanted columns a found column is the mismatch; within them a missing column
        // or another name is. Both sides of the comparison are trimmed, so padding does not
        // matter.
        differs = beyond ? found.result == 0
                         : found.result != 0 ||
                               cstr::trimmed(found.column) != wanted[static_cast<std::size_t>(position - 1)];
        // Reached with the position after the last wanted column empty, so the match is exact and
        // not just a common prefix.
        if (beyond && !differs) {
          *constraint_id = candidate;
          status[0] = 0;
          return;
        }
      }
      if (!differs) break;  // no further constraint of the kind
      from = candidate + 1;
    }
  }
  // Neither kind has a matching constraint. This is reported as 1, not as an error, and
  // constraint_id is left alone.
  status[0] = 1;
}

TAVIK_API void ddgfk1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* schema, std::int32_t schema_length,
                        std::int32_t* constraint_id) {
  const auto name = cstr::name_of(column, column_length);
  const auto in_schema = cstr::name_of(schema, schema_length);
  // Word 0 is nonzero when the cursor is to be opened, and only then must the names be valid.
  if (status[0] != 0 && (!name || !in_schema)) return cstr::refuse(status);
  pr::Call call(status, cstr::foreign_keys_slot, cstr::foreign_keys_image, pr::Start::cursor);
  // This guard is needed for more than speed: on a next call the names may be empty optionals, and
  // dereferencing them would be undefined.
  if (!call.continuing()) call.integer(1, table_id).varying(2, *name).varying(4, *in_schema);
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  if (!id) return call.finish(pr::code::inconsistent);
  *constraint_id = *id;
}

TAVIK_API void ddcte1_c(std::int32_t* status, std::int32_t table_id) {
  pr::Call call(status, cstr::triggered_slot, cstr::triggered_image);
  call.integer(1, table_id).run();
}

TAVIK_API void dddtc1(std::int32_t* status, std::int32_t* record) {
  namespace r = pr::dropped_constraint;
  namespace dm = pr::drop_mode;
  // Word 0 carries the mode in and the result out, so the mode is saved before a run can overwrite
  // it.
  const std::int32_t mode = status[0];
  if (mode < dm::next || mode > dm::of_table) return cstr::refuse(status);
  constexpr std::int32_t report = 7;
  // Repeats until there is a row for the caller, an error or the end. Rows that merely name a
  // table to release are consumed here and not handed out.
  for (;;) {
    // Built anew on each pass, so that it starts from the status word 0 set by the pass before.
    pr::Call call(status, cstr::drop_slot, cstr::drop_image, pr::Start::cursor);
    call.integer(1, mode)
        .integer(2, record[r::table])
        .integer(3, record[r::constraint])
        .integer(4, record[r::databank]);
    if (call.run() != 0) return;
    // A nonzero table in output 7 marks a report row; its other outputs are not read. NULL and 0
    // both mean an ordinary row.
    if (const std::int32_t table = call.integer(report).value_or(0); table != 0) {
      // The release has to come before the loop runs the statement again, since that run goes on
      // to delete the trigger. Setting next makes it continue the open cursor, not start over.
      dstipunload2_c(table);
      status[0] = dm::next;
      continue;
    }
    const auto table = call.integer(1);
    const auto constraint = call.integer(2);
    if (!table || !constraint) return call.finish(pr::code::inconsistent);
    // The record is argument and result at once: table, constraint and databank are replaced by
    // those of the row. A caller that starts a new drop must fill them in again.
    record[r::table] = *table;
    record[r::constraint] = *constraint;
    record[r::databank] = call.integer(4).value_or(0);
    record[r::kind] = cstr::kind_code(call.fixed(3));
    record[r::key_length] = call.integer(5).value_or(0);
    record[r::record_length] = call.integer(6).value_or(0);
    record[r::other_table] = call.integer(8).value_or(0);
    return;
  }
}

TAVIK_API void dddoc1_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t* user_id, std::int32_t* user_kind) {
  const auto name = cstr::name_of(column, column_length);
  // As in ddgfk1_c, the name matters only when the cursor is opened; a next call may pass none.
  if (status[0] != 0 && !name) return cstr::refuse(status);
  pr::Call call(status, cstr::column_users_slot, cstr::column_users_image, pr::Start::cursor);
  if (!call.continuing()) call.integer(1, table_id).varying(2, *name);
  if (call.run() != 0) return;
  const auto user = call.integer(1);
  // The user's id is required, but its type is not: a NULL or unlisted type still returns the row,
  // with user_kind 0.
  if (!user) return call.finish(pr::code::inconsistent);
  *user_id = *user;
  *user_kind = cstr::user_kind_code(call.fixed(2));
}

TAVIK_API void ddcor1_c(std::int32_t* status, std::int32_t kind, std::int32_t object_id,
                        std::int32_t table_id, const std::uint8_t* column, std::int32_t column_length) {
  const auto name = cstr::name_of(column, column_length);
  // This is a single run and not a cursor, so the arguments are checked on each call, whatever
  // status word 0 holds. The kinds let through here are also what the dereference of object_kind
  // below relies on.
  if ((kind != cstr::domain_kind && kind != cstr::sequence_kind && kind != cstr::collation_kind) || !name) {
    return cstr::refuse(status);
  }
  pr::Call call(status, cstr::column_use_slot, cstr::column_use_image);
  call.fixed(1, pr::as_bytes(*pr::object_kind(kind)))
      .integer(2, object_id)
      .integer(3, table_id)
      .varying(4, *name)
      .run();
}

TAVIK_API void ddgetobjectdependencies1_c(std::int32_t* status, std::int32_t object_id, std::int32_t kind,
                                          std::int32_t* table_id, std::uint8_t* schema,
                                          std::int32_t* schema_length, std::uint8_t* name,
                                          std::int32_t* name_length, std::uint8_t* column,
                                          std::int32_t* column_length) {
  // Collations are refused here, although ddcor1_c takes them. On a next call the kind is neither
  // checked nor used.
  if (status[0] != 0 && kind != cstr::domain_kind && kind != cstr::sequence_kind) return cstr::refuse(status);
  pr::Call call(status, cstr::dependencies_slot, cstr::dependencies_image, pr::Start::cursor);
  if (!call.continuing()) call.fixed(1, pr::as_bytes(*pr::object_kind(kind))).integer(2, object_id);
  if (call.run() != 0) return;
  const auto table = call.integer(1);
  // The three names are outputs 2, 4 and 6, with their lengths at 3, 5 and 7.
  const auto its_schema = cstr::name_output(call, 2);
  const auto its_name = cstr::name_output(call, 4);
  const auto its_column = cstr::name_output(call, 6);
  // The whole row is checked before the first output is written, so a row with a NULL or overlong
  // name leaves the caller's buffers and lengths unchanged.
  if (!table || !its_schema || !its_name || !its_column) return call.finish(pr::code::inconsistent);
  *table_id = *table;
  // The schema, name and column buffers must each have room for 128 bytes, as no buffer size is
  // passed in.
  cstr::put_name(*its_schema, schema, schema_length);
  cstr::put_name(*its_name, name, name_length);
  cstr::put_name(*its_column, column, column_length);
}
