// CREATE DOMAIN, its CHECK constraints, and COMMENT (domains_comments.h).
//
// Choices:
// - The DOMAINS row holds the type's sizes as a column's row holds them: the size of the
//   description as length, precision and interval precision, its decimals as scale and
//   datetime precision, so that the domain reader gives back the description ddtps2 made.
// - A domain of a character type without a collation of its own records its character set's
//   default collation, as a column does.
// - A collation named without a schema is looked for in the default schema, then in
//   INFORMATION_SCHEMA.
// - COMMENT ON a shadow finds the shadow by its name alone; a name that the master file of
//   its databank carries is no shadow.
#include "dictionary/executors/domains_comments.h"

#include <algorithm>
#include <array>
#include <span>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::dictionary::executors::domain_rows {

namespace wa = ddwork::work_area;
namespace pr = primitives;
namespace tc = typecodes;

// Privilege kind under which create_domain_rows records the creator's right on the new domain.
constexpr std::int32_t domain_usage = 6;
// Privilege kind comment_on_shadow asks for, with object id 0 because the right is not tied to one
// shadow's id.
constexpr std::int32_t shadow_usage = 11;
// The character sets of the character types and their default collations.
constexpr std::int32_t latin_charset = 135;
constexpr std::int32_t latin_collation = 136;
constexpr std::int32_t national_charset = 139;
constexpr std::int32_t national_collation = 140;
constexpr std::string_view odbc_schema = "ODBC";
// Longer texts than this go whole to SOURCE_DEFINITION besides their row.
constexpr std::int32_t in_row_characters = 400;
// The limit is used for default texts and check clauses alike. If it moved apart from the row's
// own limit, texts between the two would be cut in their row without a full copy, or copied
// needlessly.
static_assert(in_row_characters == pr::check_clause::max_characters);

// A national text handed over: its stored bytes and its length in characters.
struct Text {
  const std::uint8_t* bytes = nullptr;
  std::int32_t characters = 0;

  // Gives nothing for an absent or negative length, one above 16777216, or a positive length
  // without bytes. A length of 0 is a valid empty text even when `bytes` is null.
  static std::optional<Text> of(const std::uint8_t* bytes, const std::int32_t* characters) {
    // The byte count of the stored form must fit a word.
    constexpr std::int32_t longest = (1 << 24);
    const std::int32_t n = characters != nullptr ? *characters : -1;
    if (n < 0 || n > longest || (n > 0 && bytes == nullptr)) return std::nullopt;
    return Text{bytes, n};
  }
};

// --- CREATE DOMAIN -------------------------------------------------------------------------

struct DomainRequest {
  Name schema;
  Name name;
  // A view of the caller's words, not a copy, so a request must not outlive the call that built
  // it.
  std::span<const std::int32_t, domain_words::words> words;
  Text default_text;
  Name collation_schema;
  Name collation_name;
};

// The id ODBC's numbered domains have when their schema is named; 0 for any other domain.
std::int32_t fixed_id(const DomainRequest& rq) {
  // Only the schema as written counts: an unqualified TINYINT gets a fresh id even where the
  // default schema is ODBC.
  if (!rq.schema.is(odbc_schema)) return 0;
  if (rq.name.is("TINYINT")) return fixed_domain_id::tinyint;
  if (rq.name.is("BIT")) return fixed_domain_id::bit;
  if (rq.name.is("GUID")) return fixed_domain_id::guid;
  return 0;
}

// The character set of a type and its default collation; 0 and 0 for the other types.
std::array<std::int32_t, 2> charset_of(std::int32_t code) {
  // The national types are tested first, since any of them that takes_collation also accepts would
  // otherwise be recorded with the Latin set.
  if (code == tc::national_character || code == tc::national_character_varying ||
      code == tc::national_char_large_object)
    return {national_charset, national_collation};
  if (takes_collation(code)) return {latin_charset, latin_collation};
  return {0, 0};
}

// Writes the DOMAINS row and, for a long default, its SOURCE_DEFINITION rows. `collation` is 0
// when the statement named none. A duplicate from either insert is reported as a taken name.
std::int32_t insert_domain(std::int32_t usr, const DomainRequest& rq, std::int32_t id,
                           const std::array<std::int32_t, tc::desc::words>& desc, std::int32_t collation,
                           bool approved) {
  namespace nd = pr::records::new_domain;
  const std::int32_t code = desc[tc::desc::code];
  const auto [charset, default_collation] = charset_of(code);
  std::array<std::int32_t, nd::words> record{};
  record[nd::id] = id;
  // For types without a character set both values are 0, so the row then records neither set nor
  // collation.
  record[nd::collation] = collation != 0 ? collation : default_collation;
  record[nd::charset] = charset;
  record[nd::type] = code;
  // A description with size 10 and decimals 2 gives length and precision 10, and length_high,
  // scale and datetime precision 2, whatever the type. Only the interval precision is worked out
  // from the type code.
  record[nd::length] = record[nd::precision] = desc[tc::desc::size];
  record[nd::length_high] = record[nd::scale] = record[nd::datetime_precision] = desc[tc::desc::decimals];
  record[nd::interval_precision] =
      tc::interval_leading_precision(code, desc[tc::desc::size], desc[tc::desc::decimals]);
  record[nd::internal_length] = desc[tc::desc::storage];
  // Taken from the announced number of checks, because their own rows are added by later calls of
  // v82_ddcdh3.
  record[nd::any_constraint] = rq.words[domain_words::checks] > 0 ? 1 : 0;
  record[nd::level2_approved] = approved ? 1 : 0;
  {
    Status s(usr);
    ddido1_c(s.data(), record.data(), rq.default_text.bytes, rq.default_text.characters);
    if (s.result() != 0) return s.result() == duplicate ? create_domain::name_taken : unexpected(s.result());
  }
  // A default of 400 characters stays in the row alone; one of 401 is also stored whole under the
  // domain's id.
  if (rq.default_text.characters > in_row_characters) {
    Status s(usr);
    ddiso1_c(s.data(), id, pr::source_type::column_default, rq.default_text.bytes, 0, rq.default_text.characters,
             nullptr, 0);
    if (s.result() != 0) return s.result() == duplicate ? create_domain::name_taken : unexpected(s.result());
  }
  return 0;
}

// Runs from the owner test through the type, id, object row, collation and domain row to the work
// area and the creator's privilege. A failing step returns at once, and nothing here removes rows
// already inserted. `out` is set as soon as the id is known, so it can hold an id although the
// call fails.
std::int32_t create_domain_rows(std::int32_t usr, std::int32_t* area, const DomainRequest& rq, std::int32_t* out) {
  namespace cd = create_domain;
  namespace dw = domain_words;
  if (const std::int32_t r = owner_test(usr, area, rq.schema, cd::not_owner); r != 0) return r;
  const std::array<std::int32_t, tc::type_spec::words> spec = {rq.words[dw::type], rq.words[dw::length],
                                                               rq.words[dw::scale]};
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t level2 = 0;
  {
    // Every error of ddtps2 becomes bad_type, so its own code does not reach the caller.
    std::array<std::int32_t, 2> s{0, usr};
    ddtps2(s.data(), spec.data(), desc.data(), &level2);
    if (s[0] != 0) return cd::bad_type;
  }
  // Needs both the type's and the caller's approval; a collation that is not built in withdraws it
  // further down.
  bool approved = level2 != 0 && rq.words[dw::level2] != 0;
  const std::int32_t checks = rq.words[dw::checks];
  std::int32_t id = fixed_id(rq);
  if (id == 0) {
    // One id for the domain and one for each announced check, drawn together because
    // add_check_rows derives the check ids by counting on from the domain's. With two checks and
    // domain id 7000, the checks get 7001 and 7002.
    if (const std::int32_t r = new_ids(usr, 1 + checks, &id); r != 0) return r;
  }
  *out = id;
  const Name schema = rq.schema.empty() ? default_schema(area) : rq.schema;
  if (const std::int32_t r = insert_object(usr, schema, rq.name, catalog_object::domain, id); r != 0)
    return r == duplicate ? cd::name_taken : unexpected(r);
  std::int32_t collation = 0;
  if (!rq.collation_name.empty()) {
    // A collation on a type that takes none is refused before any lookup, so the answer is the
    // same whether or not that collation exists.
    if (!takes_collation(desc[tc::desc::code])) return cd::collation_not_allowed;
    const std::int32_t r = find_collation(usr, area, rq.collation_schema, rq.collation_name, &collation);
    if (r == no_row) return cd::no_collation;
    if (r != 0) return unexpected(r);
    // Only a collation that is not built in gets a dependency row linking the domain to it.
    if (!builtin_collation(collation)) {
      Status s(usr);
      ddior1_c(s.data(), id, catalog_object::domain, collation, catalog_object::collation);
      if (s.result() != 0) return unexpected(s.result());
      approved = false;
    }
  }
  if (const std::int32_t r = insert_domain(usr, rq, id, desc, collation, approved); r != 0) return r;
  // From here on the work area carries the state that add_check_rows relies on: the domain's id,
  // the announced number of checks, the count done, and the schema. It is filled only after the
  // domain row is in, so a failed insert does not leave this domain as the current one.
  area[wa::domain_id] = id;
  area[wa::domain_checks] = area[wa::domain_checks_announced] = checks;
  area[wa::domain_level2_approved] = approved ? 1 : 0;
  area[wa::domain_restrictions] = area[wa::domain_checks_done] = 0;
  set_name(area, wa::object_name, wa::object_name_length, rq.name);
  // Holds the resolved schema, which is the default one if the statement named none; the checks
  // are later created in it.
  set_name(area, wa::object_schema, wa::object_schema_length, schema);
  const Name ident = ident_name(area);
  Status s(usr);
  ddipr1_c(s.data(), domain_usage, id, ident.bytes.data(), ident.length, bytes_of(system_grantor),
           length_of(system_grantor), 1);
  // 2: the creator holds the privilege already.
  return s.result() == duplicate ? 0 : unexpected(s.result());
}

// --- Domain CHECK --------------------------------------------------------------------------

struct CheckRequest {
  std::int32_t domain = 0;
  Name name;
  Text text;
  std::int32_t deferrable = 0;
  std::int32_t initially_deferred = 0;
};

// Adds one check to the domain that create_domain_rows left in the work area. It must follow that
// call in the same session, at most once for each announced check.
std::int32_t add_check_rows(std::int32_t usr, std::int32_t* area, const CheckRequest& rq, std::int32_t* out) {
  // The test for 0 matters because a work area without a current domain may hold 0, which an id of
  // 0 would match.
  if (rq.domain != area[wa::domain_id] || rq.domain == 0) return pr::code::invalid_parameter;
  // The count rises before the comparison: with two checks announced, the third call makes it 3
  // and is refused. A call that fails further down has still used up its number, as nothing here
  // takes it back.
  if (++area[wa::domain_checks_done] > area[wa::domain_checks_announced]) return pr::code::invalid_parameter;
  const std::int32_t id = rq.domain + area[wa::domain_checks_done];
  *out = id;
  // An unnamed check gets a name made from its id, so two unnamed checks of a domain do not clash.
  const Name name = rq.name.empty() ? system_name("SQL_DOMAIN_CHECK_", id) : rq.name;
  const Name schema = name_in(area, wa::object_schema, wa::object_schema_length);
  if (const std::int32_t r = insert_object(usr, schema, name, catalog_object::constraint, id); r != 0)
    return r == duplicate ? add_domain_check::name_taken : unexpected(r);
  namespace dc = pr::records::domain_check;
  std::array<std::int32_t, dc::words> record{};
  record[dc::domain] = rq.domain;
  record[dc::constraint] = id;
  record[dc::deferrable] = rq.deferrable;
  record[dc::initially_deferred] = rq.initially_deferred;
  {
    // Unlike the object row above, a duplicate here is no name clash and goes out as an unexpected
    // error.
    Status s(usr);
    ddidh1_c(s.data(), record.data(), rq.text.bytes, rq.text.characters);
    if (s.result() != 0) return unexpected(s.result());
  }
  // The full text is stored under the constraint's id, not the domain's, so each long check of a
  // domain has its own source rows.
  if (rq.text.characters > in_row_characters) {
    Status s(usr);
    ddiso1_c(s.data(), id, pr::source_type::check, rq.text.bytes, 0, rq.text.characters, nullptr, 0);
    if (s.result() != 0) return unexpected(s.result());
  }
  return 0;
}

// --- COMMENT -------------------------------------------------------------------------------

struct CommentRequest {
  std::int32_t kind = 0;
  Name schema;
  Name name;
  Name column;
  Text text;
};

// Shared end of both COMMENT paths. Remarks longer than max_comment_characters are cut to that
// length without an error, and a missing row becomes no_object.
std::int32_t set_remarks(std::int32_t usr, const Name& schema, const Name& name, const Name& column,
                         std::int32_t kind, const Text& text) {
  Status s(usr);
  ddicm1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, column.bytes.data(),
           column.length, kind, text.bytes, std::min(text.characters, max_comment_characters));
  return s.result() == no_row ? comment::no_object : unexpected(s.result());
}

// The remarks of a shadow, which lie on its OBJECTS row in the schema of its databank's owner.
std::int32_t comment_on_shadow(std::int32_t usr, const std::int32_t* area, const CommentRequest& rq) {
  {
    // A user without the shadow privilege gets no_object, the same answer as for a shadow that
    // does not exist.
    const Name ident = ident_name(area);
    std::int32_t held = 0;
    Status s(usr);
    ddcpr1_c(s.data(), shadow_usage, 0, ident.bytes.data(), ident.length, &held);
    if (s.result() != 0) return unexpected(s.result());
    if (held == pr::held::no) return comment::no_object;
  }
  namespace sf = pr::records::shadow_file;
  std::array<std::int32_t, sf::words> file{};
  std::array<std::uint8_t, name_bytes> databank{};
  Name shadow = rq.name;
  std::array<std::uint8_t, 2 * name_bytes> file_name{};
  // The record serves both ways: the name's length goes in through it, and the shadow's id and
  // sequence are read from it after the call.
  file[sf::shadow_length] = shadow.length;
  {
    Status s(usr);
    ddgds1(s.data(), file.data(), databank.data(), shadow.bytes.data(), file_name.data());
    if (s.result() == no_row) return comment::no_object;
    if (s.result() != 0) return unexpected(s.result());
  }
  namespace dd = pr::records::databank_description;
  std::array<std::int32_t, dd::words> master{};
  Name owner;
  {
    // The databank is looked up by the id found with the shadow; the name length of 0 leaves the
    // name out of the search.
    const std::int32_t id = file[sf::id];
    const std::int32_t no_name = 0;
    std::array<std::uint8_t, name_bytes> master_name{};
    std::array<std::uint8_t, name_bytes> master_shadow{};
    Status s(usr);
    ddgdm1(s.data(), &id, master_name.data(), &no_name, master.data(), master_name.data(), master_shadow.data(),
           file_name.data(), owner.bytes.data());
    if (s.result() == no_row) return comment::no_object;
    if (s.result() != 0) return unexpected(s.result());
    // Keeps the length within the name buffer, whatever the record holds; a negative value becomes
    // 0.
    owner.length = std::clamp(master[dd::owner_length], 0, name_bytes);
  }
  // Equal sequence numbers mean that the name found is the master file's own.
  if (master[dd::sequence] == file[sf::sequence]) return comment::no_object;
  // The schema is the databank owner's, not the one in the request, and the column is empty.
  return set_remarks(usr, owner, rq.name, Name{}, shadow_comment_kind, rq.text);
}

// The owner test comes before the branch, so it applies to shadows too; its failure is reported as
// no_object.
std::int32_t comment_rows(std::int32_t usr, const std::int32_t* area, const CommentRequest& rq) {
  if (const std::int32_t r = owner_test(usr, area, rq.schema, comment::no_object); r != 0) return r;
  if (rq.kind == shadow_comment_kind) return comment_on_shadow(usr, area, rq);
  return set_remarks(usr, rq.schema, rq.name, rq.column, rq.kind, rq.text);
}

}  // namespace tavik::dictionary::executors::domain_rows

namespace ex = tavik::dictionary::executors;
namespace exd = tavik::dictionary::executors::domain_rows;

TAVIK_API void ddcdo3(std::int32_t* status, std::int32_t* domain_id, const std::uint8_t* schema,
                      const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                      const std::int32_t* type_words, const std::uint8_t* default_text,
                      const std::int32_t* default_length, const std::uint8_t* collation_schema,
                      const std::int32_t* collation_schema_length, const std::uint8_t* collation_name,
                      const std::int32_t* collation_name_length) {
  namespace dw = ex::domain_words;
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const auto cs = ex::Name::of(collation_schema, collation_schema_length);
  const auto cn = ex::Name::of(collation_name, collation_name_length);
  // An absent default is one of no characters.
  const std::int32_t no_default = 0;
  const auto text = exd::Text::of(default_text, default_length != nullptr ? default_length : &no_default);
  // The domain's name must not be empty, while both schemas and the collation name may be. The
  // pointer tests stand before the reads of type_words, and the number of checks must lie between
  // 0 and 65535.
  const bool valid = s && n && !n->empty() && cs && cn && text && type_words != nullptr && domain_id != nullptr &&
                     type_words[dw::checks] >= 0 && type_words[dw::checks] < (1 << 16);
  // The body dereferences the optionals and pointers unchecked, so it depends on `valid` covering
  // each of them; a new argument needs its test there too.
  ex::execute(status, valid, [&](std::int32_t* area) {
    const exd::DomainRequest rq{*s, *n, std::span<const std::int32_t, dw::words>(type_words, dw::words), *text, *cs,
                                *cn};
    return exd::create_domain_rows(status[1], area, rq, domain_id);
  });
}

TAVIK_API void v82_ddcdh3(std::int32_t* status, const std::int32_t* domain_id, const std::uint8_t* name,
                          const std::int32_t* name_length, const std::uint8_t* text, const std::int32_t* text_length,
                          const std::int32_t* deferrable, const std::int32_t* initially_deferred,
                          std::int32_t* constraint_id) {
  const auto n = ex::Name::of(name, name_length);
  const auto clause = exd::Text::of(text, text_length);
  // An empty name is accepted here, since add_check_rows then makes one up.
  const bool valid = n && clause && domain_id != nullptr && deferrable != nullptr && initially_deferred != nullptr &&
                     constraint_id != nullptr;
  ex::execute(status, valid, [&](std::int32_t* area) {
    const exd::CheckRequest rq{*domain_id, *n, *clause, *deferrable, *initially_deferred};
    return exd::add_check_rows(status[1], area, rq, constraint_id);
  });
}

TAVIK_API void v82_ddcmt3(std::int32_t* status, const std::int32_t* kind, const std::uint8_t* schema,
                          const std::int32_t* schema_length, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* column, const std::int32_t* column_length, const std::uint8_t* text,
                          const std::int32_t* text_length) {
  constexpr std::int32_t last_kind = 15;
  // An absent kind becomes 0, which the range test from 1 to 15 below refuses.
  const std::int32_t k = kind != nullptr ? *kind : 0;
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const std::int32_t no_column = 0;
  // The column length may be absent, for objects that are not columns; the other lengths must be
  // given.
  const auto c = ex::Name::of(column, column_length != nullptr ? column_length : &no_column);
  const auto remarks = exd::Text::of(text, text_length);
  // An empty text passes and is handed on as remarks of no characters.
  const bool valid = k >= 1 && k <= last_kind && s && n && !n->empty() && c && remarks;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exd::comment_rows(status[1], area, exd::CommentRequest{k, *s, *n, *c, *remarks});
  });
}
