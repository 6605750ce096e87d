// The compilers' privilege, stored path, routine, sequence, index, domain user and collation
// readers (compiler_readers.h): each runs one of the thread's internal catalog statements.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/compreaders/reader_support.h"
#include "dictionary/readers/catalog_query.h"
#include "exec/records/request_layout.h"
#include "services/cacherelease/cache_release.h"
#include "services/moves/value_moves.h"

namespace tavik::dictionary::compreaders {
namespace {

using readers::CatalogQuery;

constexpr std::int32_t not_found = 1;
constexpr std::int32_t refused = 2;  // a privilege code the check does not know

// A code is its position here, and the size sets the range ddltp2_c accepts: codes 0 to 6. Entry 0
// only holds the place, since privilege() sends NULL for it.
constexpr std::array<std::string_view, 7> privilege_names = {"",       "SELECT",     "INSERT", "DELETE",
                                                             "UPDATE", "REFERENCES", "LOAD"};

// Takes a length as the caller gave it: a negative one gives an empty span, one over name_bytes is
// cut to name_bytes. The span is a view, so the bytes at p must outlast its use.
std::span<const std::uint8_t> span_of(const std::uint8_t* p, std::int32_t length) {
  return {p, static_cast<std::size_t>(std::clamp(length, 0, name_bytes))};
}

// Whether the name whose rights apply created the base table: then it holds every privilege
// and the catalog is not asked. Nothing with status[0] set when the name cannot be had.
std::optional<bool> owner_of(std::int32_t* status, std::int32_t table_id, const Ident& ident) {
  // The lookup works on a status pair of its own, with the caller's session, so status[0] stays as
  // it was. A table that Held does not give counts as not created by the name, and the caller goes
  // on to ask the catalog.
  std::int32_t st[2] = {0, status[1]};
  const Held p(st, Held::table, table_id);
  return p && p.base_table() && p.created_by(ident.text());
}

// A privilege code as the statement's parameter k: NULL for 0.
void privilege(CatalogQuery& q, std::int32_t k, std::int32_t code) {
  // The array access below is unchecked, so a code must have passed its caller's range test before
  // it gets here.
  if (code == 0) {
    q.null(k);
  } else {
    q.text(k, privilege_names[static_cast<std::size_t>(code)]);
  }
}

// A statement's run that asks whether any schema at all holds the name: the mode parameter,
// the value that asks it and the lookup's own value, which the parameter gets back.
struct AnySchema {
  // For a routine lookup by name these are 10, 3 and the statement's mode, 0 or 1 (ddlpr1_c).
  std::int32_t parameter;
  std::int32_t probe;
  std::int32_t mode;
};

// Runs the statement with each schema to search in parameter 2: the given one, else those of
// the search path and then `last`; the status of the first run that finds a row, or of the
// last run.
// With `wanted`, a schema known to lack the name is passed over, and one the statement
// finds lacking it is remembered (AbsenceCheck). With `any` too, a path with two or more
// schemas left to ask is first asked in one run whether any schema holds the name: when
// none does, no schema of the path does, and each is remembered as lacking it.
std::int32_t run_in_schemas(CatalogQuery& q, std::span<const std::uint8_t> schema,
                            std::span<const std::uint8_t> last = {}, const AbsenceKey* wanted = nullptr,
                            const AnySchema* any = nullptr) {
  // Without `wanted` neither known() nor found_absent() is reached, so the session 0 is never used
  // for a lookup.
  const AbsenceCheck absence(wanted != nullptr ? q.session() : 0);
  // Works on a copy, so the caller's key keeps its own schema. It dereferences `wanted` and may be
  // called only where that is set.
  const auto key_in = [&](std::span<const std::uint8_t> in) {
    AbsenceKey key = *wanted;
    key.schema = in;
    return key;
  };
  const auto run = [&](std::span<const std::uint8_t> in) {
    if (wanted != nullptr && absence.known(key_in(in))) return not_found;
    // Parameter 2 is the one thing that changes between the runs; the caller has set the others
    // beforehand and they have to hold from one open() to the next.
    q.varying(2, in);
    const std::int32_t s = q.open();
    // A failure proves nothing about the schema, so only not_found is remembered.
    if (s == not_found && wanted != nullptr) absence.found_absent(key_in(in));
    return s;
  };
  // A given schema is the only one asked: neither the path nor `last` is tried after it.
  if (!schema.empty()) return run(schema);
  const SearchPath path(q.session());
  // The shortcut below can return before `last` is reached, so it is taken only when there is
  // none.
  if (wanted != nullptr && any != nullptr && last.empty()) {
    // Schemas already known to lack the name cost no run. With S1 and S2 both unknown, one probe
    // can replace two runs; with S1 known to lack the name a single run is left, and a probe would
    // save nothing.
    std::int32_t to_ask = 0;
    for (std::int32_t k = 0; k < path.count(); ++k) {
      if (!absence.known(key_in(path.schema(k)))) ++to_ask;
    }
    if (to_ask >= 2) {
      q.integer(any->parameter, any->probe);
      // The probe names no schema: the value is empty, but the array gives it a real address where
      // a default span would carry a null pointer.
      constexpr std::array<std::uint8_t, 1> no_schema{};
      q.varying(2, std::span(no_schema.data(), 0));
      const std::int32_t held = q.open();
      // Put back before the result is looked at, because the runs along the path below need the
      // lookup's own mode.
      q.integer(any->parameter, any->mode);
      if (held < 0) return held;
      // A row found by the probe does not settle the lookup, as its schema may lie off the path.
      // With the path S1, S2 and the name only in S3, the probe finds a row, both schemas are then
      // asked, and the answer is still not_found.
      if (held == not_found) {
        for (std::int32_t k = 0; k < path.count(); ++k) absence.found_absent(key_in(path.schema(k)));
        return not_found;
      }
    }
  }
  // This is the answer when the path has no schemas and there is no `last`.
  std::int32_t s = not_found;
  for (std::int32_t k = 0; k < path.count(); ++k) {
    s = run(path.schema(k));
    // Zero is a row and a negative status a failure; both end the search. Any positive status
    // moves on to the next schema.
    if (s <= 0) return s;
  }
  if (!last.empty()) s = run(last);
  return s;
}

// The path of a schema alone: entry 1 the schema, blank-padded, then the end of the path.
void path_of_schema(std::span<const std::uint8_t> schema, std::uint8_t* path) {
  // Filling with the end mark first closes the path right behind entry 1. For S1 the bytes are the
  // present mark, S, 1, blanks up to byte name_bytes, and end marks in all the rest. The schema
  // may not be longer than name_bytes, which the callers ensure with span_of.
  std::fill_n(path, sql_path::bytes, sql_path::end);
  path[0] = sql_path::present;
  std::fill_n(path + 1, name_bytes, std::uint8_t{' '});
  std::copy(schema.begin(), schema.end(), path + 1);
}

// A stored path (output k, the bytes of its national text) into path: whether there was one.
bool stored_path(CatalogQuery& q, std::int32_t k, std::uint8_t* path) {
  const auto stored = q.varying(k, national_bytes);
  // A value too short to be a whole path counts as none and leaves `path` untouched, so the caller
  // can build one from the schema instead.
  if (!stored || stored->size() < static_cast<std::size_t>(sql_path::bytes)) return false;
  std::copy_n(stored->begin(), sql_path::bytes, path);
  return true;
}

// Whether a CHAR output begins with `prefix`.
bool begins(CatalogQuery& q, std::int32_t k, std::string_view prefix) {
  // An output without a value begins with nothing, so a chain of these tests falls through to its
  // last choice.
  const auto value = q.bytes(k);
  return value && readers::starts_with(*value, prefix);
}

// A resolution by name or id of a routine or sequence: the names back as the interface says;
// status[0] the query's status.
struct Named {
  std::uint8_t* schema;
  // Read and written: below 1 it asks for a search along the path, and the length of the schema
  // found comes back in it.
  std::int32_t* schema_length;
  std::uint8_t* name;
  std::int32_t* name_length;
};

// Sets parameters 2 and 4 (and 1, the path, which the statements leave to their readers) for
// a lookup by name or by id, runs it along the schemas to search and takes the names back.
std::int32_t run_named(CatalogQuery& q, bool by_id, const Named& n, std::int32_t id_parameter,
                       std::int32_t id, const AbsenceKey* wanted = nullptr, const AnySchema* any = nullptr) {
  q.null(1);
  std::int32_t s = 0;
  // Settled on entry, because it decides both which schemas are searched and whether the schema
  // found is handed back.
  const bool schema_given = *n.schema_length >= 1;
  if (by_id) {
    // One statement serves both kinds of lookup, and the key that is not asked for goes in as
    // NULL: here both names, in the other branch the id.
    q.null(2);
    q.null(4);
    q.integer(id_parameter, id);
    s = q.open();
  } else {
    q.null(id_parameter);
    q.varying(4, span_of(n.name, *n.name_length));
    AbsenceKey key;
    if (wanted != nullptr) {
      // The caller's key comes without name and schema. The name is filled in here, the schema by
      // run_in_schemas for each one it asks.
      key = *wanted;
      key.name = span_of(n.name, *n.name_length);
    }
    s = run_in_schemas(q,
                       schema_given ? span_of(n.schema, *n.schema_length) : std::span<const std::uint8_t>{},
                       {}, wanted != nullptr ? &key : nullptr, any);
  }
  // On any other outcome the caller's names and lengths stay as they were.
  if (s != 0) return s;
  // By id both names come back. By name the caller already has the name, and gets the schema only
  // if it gave none.
  if (by_id) *n.name_length = readers::take_name(q, 1, n.name);
  if (by_id || !schema_given) *n.schema_length = readers::take_name(q, 3, n.schema);
  return q.inconsistent() ? reader_code::inconsistent : 0;
}

}  // namespace
}  // namespace tavik::dictionary::compreaders

namespace cr = tavik::dictionary::compreaders;
namespace pk = tavik::dictionary;

// Answers 0 when the privileges are held, not_found when they are not, and refused for an unknown
// code. The order of the tests matters: the creator passes first, even with a code such as 7, and
// then result and held are left unwritten.
TAVIK_API void ddltp2_c(std::int32_t* status, std::int32_t first, std::int32_t second, std::int32_t table_id,
                        std::int32_t* result, std::int32_t* held) {
  const auto ident = cr::rights_name(status);
  if (!ident) return;
  if (cr::owner_of(status, table_id, *ident).value_or(false)) {
    status[0] = 0;
    return;
  }
  const auto last = static_cast<std::int32_t>(cr::privilege_names.size()) - 1;
  if (first < 0 || first > last || second < 0 || second > last) {
    status[0] = cr::refused;
    return;
  }
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::table_privileges, 5, 3);
  if (!q) return;
  q->integer(1, table_id);
  cr::privilege(*q, 2, first);
  cr::privilege(*q, 3, second);
  // A varying value takes two parameter numbers, here 4 and 5, which is why the statement is
  // obtained with 5 parameters though four are set.
  q->varying(4, ident->text());
  status[0] = q->open();
  if (status[0] == 0) {
    *result = q->integer(1).value_or(0);
  } else if (status[0] == cr::not_found) {
    // The outputs are read although no row was found: they tell which of the two privileges is
    // held alone. For INSERT and UPDATE with only INSERT granted, held becomes 1, 0. The flags are
    // only ever set here, so the caller clears them beforehand.
    if (q->integer(2)) held[0] = 1;
    if (q->integer(3)) held[1] = 1;
  }
}

// The answer is the status alone, and the statement has no outputs: 0 when a row shows the
// privilege, not_found when none does. As in ddltp2_c the creator passes before the code is
// tested.
TAVIK_API void ddlcp2_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                        std::int32_t column_length, std::int32_t privilege) {
  namespace pv = cr::privilege_code;
  const auto ident = cr::rights_name(status);
  if (!ident) return;
  if (cr::owner_of(status, table_id, *ident).value_or(false)) {
    status[0] = 0;
    return;
  }
  // Only these four are asked for a column; DELETE, LOAD and 0 are refused without a run.
  if (privilege != pv::select && privilege != pv::insert && privilege != pv::update &&
      privilege != pv::references) {
    status[0] = cr::refused;
    return;
  }
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::column_privilege, 6, 0);
  if (!q) return;
  q->integer(1, table_id);
  cr::privilege(*q, 2, privilege);
  // The name takes parameters 3 and 4, so the rights name follows at 5.
  q->varying(3, cr::span_of(column, column_length));
  q->varying(5, ident->text());
  status[0] = q->open();
}

TAVIK_API void ddlvc2_c(std::int32_t* status, std::int32_t object_id, std::uint8_t* schema, std::int32_t offset,
                        std::uint8_t* path, std::int32_t* path_length) {
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::stored_path, 1, 5);
  if (!q) return;
  q->integer(1, object_id);
  status[0] = q->open();
  if (status[0] != 0) return;
  // The name is read into a buffer of its own, because it is needed twice: blank-padded at the
  // caller's offset, and at its true length to build a path from.
  std::array<std::uint8_t, pk::name_bytes> name{};
  const std::int32_t length = pk::readers::take_name(*q, 1, name.data());
  std::fill_n(schema + offset, pk::name_bytes, std::uint8_t{' '});
  std::copy_n(name.begin(), length, schema + offset);
  // Output 5 says whether a stored path is to be used. If it is 0, or the stored value is too
  // short, the object's own schema becomes the whole path.
  const bool stored = q->integer(5).value_or(0) != 0 && cr::stored_path(*q, 3, path);
  if (!stored) cr::path_of_schema(cr::span_of(name.data(), length), path);
  *path_length = cr::sql_path::bytes;
  status[0] = q->inconsistent() ? pk::reader_code::inconsistent : 0;
}

TAVIK_API void ddlpr1_c(std::int32_t* status, std::int32_t kind, std::uint8_t* schema, std::int32_t* schema_length,
                        std::uint8_t* name, std::int32_t* name_length, std::int32_t* description) {
  namespace rf = cr::routine_description;
  constexpr std::int32_t mode_by_id = 2;
  constexpr std::int32_t mode_any_schema = 3;
  constexpr std::int32_t mode_parameter = 10;
  // status[0] carries the mode in and the result out, so it is saved before any call can write to
  // it.
  const std::int32_t mode = status[0];
  const auto ident = cr::rights_name(status);
  if (!ident) return;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::routine, 10, 14);
  if (!q) return;
  q->text(7, kind == 0 ? "PROCEDURE" : "FUNCTION");
  q->varying(8, ident->text());
  // Whether the routine exists, and in mode 1 whether the rights name may use it. Every
  // other mode by name is the statement's mode 0: its mode 3 asks across all schemas.
  constexpr std::int32_t mode_checked = 1;
  const std::int32_t statement_mode = mode == mode_checked || mode == mode_by_id ? mode : 0;
  q->integer(mode_parameter, statement_mode);
  // The rights name is part of the key only in mode 1, where the answer depends on it: what one
  // name may not use says nothing about another. In the other modes all names share what is
  // remembered.
  const cr::AbsenceKey wanted{cr::routine_absence_kind(kind, mode),
                              mode == mode_checked ? ident->text() : std::span<const std::uint8_t>{},
                              {},
                              {}};
  const cr::AnySchema any{mode_parameter, mode_any_schema, statement_mode};
  // description[rf::id] is the id to look up in mode 2, and is overwritten with the id found once
  // the run has succeeded.
  status[0] = cr::run_named(*q, mode == mode_by_id, {schema, schema_length, name, name_length}, 6,
                            description[rf::id], &wanted, &any);
  if (status[0] != 0) return;
  description[rf::id] = q->integer(5).value_or(0);
  // Outputs from 6 on stand in the order of the description's words from module_id to
  // output_params, so a change to either order needs the same change in the other.
  for (std::int32_t k = 0; k < rf::output_params - rf::module_id + 1; ++k) {
    description[rf::module_id + k] = q->integer(6 + k).value_or(0);
  }
  // Only the beginning is compared, so READS SQL DATA gives 3. Any other text, or no value, gives
  // 4.
  description[rf::data_access] = cr::begins(*q, 13, "NO SQL")         ? 1
                                 : cr::begins(*q, 13, "CONTAINS SQL") ? 2
                                 : cr::begins(*q, 13, "READS SQL")    ? 3
                                                                      : 4;
  description[rf::deterministic] = cr::begins(*q, 14, "YES") ? 1 : 0;
}

TAVIK_API void ddlpr2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description) {
  ddlpr1_c(status, 0, schema, schema_length, name, name_length, description);
}

// Runs the common routine lookup with kind 1, the mode passing through in status[0], and then sets
// the counts to suit a function: one result, no outputs, every parameter an input. With a total of
// 1 the inputs are 1.
TAVIK_API void ddlfu2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description) {
  namespace rf = cr::routine_description;
  ddlpr1_c(status, 1, schema, schema_length, name, name_length, description);
  // Without a routine the description still holds the caller's words, which must not be altered.
  if (status[0] != 0) return;
  description[rf::result_params] = 1;
  description[rf::output_params] = 0;
  description[rf::input_params] = description[rf::total_params];
}

TAVIK_API void ddlpp2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number,
                        std::int32_t* description, std::uint8_t* name, std::int32_t* name_length) {
  namespace pd = cr::parameter_description;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::routine_parameter, 2, 11);
  if (!q) return;
  q->integer(1, routine_id);
  q->integer(2, number);
  status[0] = q->open();
  if (status[0] != 0) return;
  *name_length = pk::readers::take_name(*q, 1, name);
  // Any mode text other than INOUT or OUT, and a missing one, counts as 1.
  description[pd::mode] = cr::begins(*q, 3, "INOUT") ? 2 : cr::begins(*q, 3, "OUT") ? 3 : 1;
  description[pd::domain_id] = q->integer(4).value_or(0);
  pk::readers::size_type(*q, 5, description + pd::type);
  // Asked once the outputs are taken, so the caller's buffers are already filled when the status
  // turns to inconsistent; they count only with status 0.
  if (q->inconsistent()) status[0] = pk::reader_code::inconsistent;
}

TAVIK_API void ddlpc2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* type,
                        std::uint8_t* name, std::int32_t* name_length) {
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::routine_result, 2, 9);
  if (!q) return;
  q->integer(1, routine_id);
  q->integer(2, number);
  status[0] = q->open();
  if (status[0] != 0) return;
  *name_length = pk::readers::take_name(*q, 1, name);
  // The type words come from the outputs that start at 3, just behind the name's two.
  pk::readers::size_type(*q, 3, type);
  if (q->inconsistent()) status[0] = pk::reader_code::inconsistent;
}

// Positions and lengths count characters of national_bytes bytes each, so `text` needs room for
// count times that. The text is stored in numbered pieces, and one run of the statement fetches
// one piece.
TAVIK_API void ddlps2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t first, std::int32_t count,
                        std::uint8_t* text, std::int32_t* text_length, std::uint8_t* path,
                        std::int32_t* path_length, std::uint8_t* schema, std::int32_t* schema_length) {
  *text_length = 0;
  if (!cr::rights_name(status)) return;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::routine_text, 2, 6);
  if (!q) return;
  first = std::max(first, 0);
  // Pieces are numbered from 1. With 800 characters to a piece, character 700 lies in piece 1 and
  // character 800 starts piece 2.
  const std::int32_t first_piece = first / pk::piece_characters + 1;
  std::int32_t read = 0;
  bool row = false;
  q->integer(1, routine_id);
  // Ends when enough has been read or a piece is missing. A count of 0 or less runs nothing and
  // ends as not_found.
  for (std::int32_t piece = first_piece; read < count; ++piece) {
    q->integer(2, piece);
    const std::int32_t s = q->open();
    if (s > 0) break;
    // A failure in a later piece leaves the text length at 0, even if earlier pieces have been
    // copied.
    if (s < 0) {
      status[0] = s;
      return;
    }
    row = true;
    const auto piece_text = q->varying(1, pk::national_bytes).value_or(std::vector<std::uint8_t>{});
    const auto held = static_cast<std::int32_t>(piece_text.size()) / pk::national_bytes;
    // Only the first piece is entered part way. For 200 characters from 700, piece 1 gives
    // min(200, 800 - 700) = 100 from position 700, and piece 2 the other 100 from its start.
    const std::int32_t from = piece == first_piece ? first - pk::piece_characters * (piece - 1) : 0;
    // A first piece that ends before the first character gives nothing.
    const std::int32_t take = std::clamp(std::min(count - read, held - from), 0, pk::piece_characters);
    // `from` can lie past the end of the piece, where no iterator may be formed. From character
    // 1100 of a text of 1000, piece 2 holds 200, `from` is 300, and 200 - 300 is clamped to 0.
    if (take > 0) {
      std::copy_n(piece_text.begin() + pk::national_bytes * from, pk::national_bytes * take,
                  text + pk::national_bytes * read);
    }
    read += take;
    *schema_length = pk::readers::take_name(*q, 5, schema);
    // Schema and path are taken anew with each piece, and the fallback relies on the schema having
    // just been read.
    if (!cr::stored_path(*q, 3, path)) cr::path_of_schema(cr::span_of(schema, *schema_length), path);
  }
  *text_length = read;
  if (row) *path_length = cr::sql_path::bytes;
  // A piece that gave no characters still ends as not_found, though schema and path are filled in
  // by then.
  status[0] = q->inconsistent() ? pk::reader_code::inconsistent : read == 0 ? cr::not_found : 0;
}

TAVIK_API void ddlse2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* description) {
  namespace sd = cr::sequence_description;
  // By id is mode 1 here, while ddlpr1_c uses 2 for it.
  constexpr std::int32_t mode_by_id = 1;
  const std::int32_t mode = status[0];
  const auto ident = cr::rights_name(status);
  if (!ident) return;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::sequence, 9, 11);
  if (!q) return;
  q->varying(7, ident->text());
  q->integer(9, mode);
  // No absence key is passed, so nothing is remembered and each schema of the path is asked until
  // one holds the sequence.
  status[0] = cr::run_named(*q, mode == mode_by_id, {schema, schema_length, name, name_length}, 6,
                            description[sd::id]);
  if (status[0] != 0) return;
  description[sd::id] = q->integer(5).value_or(0);
  description[sd::unique] = cr::begins(*q, 6, "Y") ? 1 : 0;
  description[sd::start] = q->integer(7).value_or(0);
  // Kept as an optional so that has_current can tell a current value of 0 from none at all.
  const auto current = q->integer(8);
  description[sd::current] = current.value_or(0);
  description[sd::maximum] = q->integer(9).value_or(0);
  description[sd::increment] = q->integer(10).value_or(0);
  description[sd::has_current] = current ? 1 : 0;
  description[sd::exhausted] = cr::begins(*q, 11, "Y") ? 1 : 0;
}

TAVIK_API void ddlin2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* name, std::int32_t name_length, std::int32_t table_id, std::int32_t* id) {
  constexpr std::int32_t check_constraint = 4;
  constexpr std::int32_t other_table = 5;
  *id = 0;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::index_name, 5, 1);
  if (!q) return;
  q->varying(1, cr::span_of(schema, schema_length));
  q->varying(3, cr::span_of(name, name_length));
  q->integer(5, table_id);
  const std::int32_t s = q->open();
  if (s == 0) {
    *id = q->integer(1).value_or(0);
    // A row without a usable id cannot be reported as found.
    status[0] = *id != 0 ? 0 : pk::reader_code::inconsistent;
    return;
  }
  // The statement's own codes are turned into this interface's: a check constraint's name counts
  // as not found, an index of another table as refused. Any other status goes back unchanged.
  status[0] = s == check_constraint ? cr::not_found : s == other_table ? cr::refused : s;
}

TAVIK_API void ddldd2_c(std::int32_t* status, std::int32_t domain_id, std::int32_t* table_id, std::uint8_t* schema,
                        std::int32_t* schema_length, std::uint8_t* table, std::int32_t* table_length,
                        std::uint8_t* column, std::int32_t* column_length) {
  // A positive status[0] starts the list and 0 asks for the next column. Between calls the
  // position is held by the thread's statement, so the calls of one list belong together. It is
  // read before obtain() can write to the status.
  const bool start = status[0] > 0;
  *table_id = 0;
  *schema_length = *table_length = *column_length = 0;
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::domain_users, 1, 7);
  if (!q) return;
  // The domain counts only at the start; a following call goes on with the open list whatever it
  // passes.
  if (start) q->integer(1, domain_id);
  status[0] = start ? q->open() : q->next();
  if (status[0] != 0) return;
  *table_id = q->integer(1).value_or(0);
  *schema_length = pk::readers::take_name(*q, 2, schema);
  *table_length = pk::readers::take_name(*q, 4, table);
  *column_length = pk::readers::take_name(*q, 6, column);
  if (q->inconsistent()) status[0] = pk::reader_code::inconsistent;
}

TAVIK_API void ddlcs2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                      std::int32_t* name_length, std::int32_t* id) {
  constexpr std::string_view information_schema = "INFORMATION_SCHEMA";
  auto q = cr::CatalogQuery::obtain(status, pk::reader_statement::collation, 6, 5);
  if (!q) {
    *id = 0;
    return;
  }
  q->null(1);
  // A nonzero id asks for the names, zero asks for the id.
  if (*id != 0) {
    q->null(2);
    q->null(4);
    q->integer(6, *id);
    status[0] = q->open();
    if (status[0] == 0) {
      *schema_length = pk::readers::take_name(*q, 2, schema);
      *name_length = pk::readers::take_name(*q, 4, name);
    }
  } else {
    q->null(6);
    q->varying(4, cr::span_of(name, *name_length));
    // Tried last, so a collation in a schema of the path comes before one of the same name here.
    // With a given schema it is not tried at all.
    const auto fallback = std::span(reinterpret_cast<const std::uint8_t*>(information_schema.data()),
                                    information_schema.size());
    status[0] = cr::run_in_schemas(*q, *schema_length >= 1 ? cr::span_of(schema, *schema_length)
                                                           : std::span<const std::uint8_t>{},
                                   fallback);
    // By name only the id comes back; unlike run_named, this does not report the schema it was
    // found in.
    if (status[0] == 0) *id = q->integer(1).value_or(0);
  }
  if (status[0] == 0 && q->inconsistent()) status[0] = pk::reader_code::inconsistent;
  // The id is cleared on every failure, including a lookup by id, so the caller's own id is lost
  // then.
  if (status[0] != 0) *id = 0;
}

TAVIK_API void ddlph2_c(std::int32_t* move_status, std::int32_t stm, std::int32_t k, const std::int32_t* status) {
  using tavik::services::cacherelease::pool_bytes;
  using tavik::services::cacherelease::pool_word;
  namespace lv = tavik::exec::lvl;
  const std::int32_t session = status[1];
  const auto defined = cr::SearchPath::schema_being_defined(session);
  // Outside a schema definition the session's path is already the right one and is moved as it
  // stands.
  if (defined.empty()) {
    dslph2_c(move_status, stm, k, session);
    return;
  }
  // The move reads the level's path: the schema being created stands in it for the move.
  std::uint8_t* path = pool_bytes(pool_word(session, tavik::exec::usr_block::lvl), 4 * lv::path);
  // The whole path is saved, because the session's later name searches need it back exactly.
  std::array<std::uint8_t, lv::path_bytes> saved{};
  std::copy_n(path, lv::path_bytes, saved.begin());
  std::fill_n(path + 1, pk::name_bytes, std::uint8_t{' '});
  std::copy(defined.begin(), defined.end(), path + 1);
  // The end mark behind entry 1 hides the session's other schemas from the move. With S1, S2 in
  // the path and NEW being created, the move sees NEW alone.
  path[cr::sql_path::entry_bytes] = cr::sql_path::end;
  dslph2_c(move_status, stm, k, session);
  // Done whatever move_status says, so a failed move does not leave the new schema in the
  // session's path.
  std::copy(saved.begin(), saved.end(), path);
}
