// The executors of CREATE SCHEMA, CREATE SYNONYM, CREATE COLLATION and ALTER SEQUENCE, and the
// schema-ownership test (catalog_executors.h).
//
// Choices:
// - Besides PUBLIC, SYSTEM and _SYSTEM, the schema names the engine maps to the rights of
//   SYSTEM (TAVIK, INFO_SCHEM, OLD_INFO_SCHEMA, INFORMATION_SCHEMA, FIPS_DOCUMENTATION) are
//   refused unless the current ident is SYSTEM, so that nobody else comes to own a schema whose
//   objects the engine trusts as its own. The database generator runs as SYSTEM.
// - ddcso2 returns the default schema's name for an empty name whether or not the test passes,
//   so that the caller always learns the schema it stands for.
// - A collation without a base name, and one based on _SYSTEM of INFORMATION_SCHEMA or of no
//   schema, has no base. A base named without a schema is looked for in the default schema,
//   then in INFORMATION_SCHEMA.
// - The definition is stored in pieces of 800 characters numbered from 1; each piece carries
//   its own offset, and its type word the length of the part taken from the base.
// - A failure of the definition rows or the grants is returned as the error it is: the
//   collation's id is new, so none of them can meet a row of its own.
// - ALTER SEQUENCE with an empty schema takes the current ident's schema; the catalog row gets
//   the value handed out just before the new start, which the running sequence gets at commit.
#include "dictionary/executors/catalog_executors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/primitives.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/sequences/sequences.h"
#include "types/collation/collation_pool.h"

namespace tavik::dictionary::executors {
namespace {

namespace wa = ddwork::work_area;
namespace pr = primitives;

// Object kinds of the OBJECTS rows and usage kinds of the grants made here.
constexpr std::int32_t synonym_kind = 5;
constexpr std::int32_t schema_kind = 15;
constexpr std::int32_t collation_kind = 18;
constexpr std::int32_t schema_usage = 12;
constexpr std::int32_t ident_usage = 2;
constexpr std::int32_t collation_usage = 15;
// The character set of a new schema's texts.
constexpr std::int32_t default_charset = 139;
constexpr std::int32_t piece_characters = pr::records::collation_piece::piece_characters;
// The primitives' answer for an object of another kind.
constexpr std::int32_t other_kind = 3;
// ddise1_c: the new current value was refused.
constexpr std::int32_t value_refused = 5;

constexpr std::string_view public_grantee = "PUBLIC";
constexpr std::string_view system_ident = "SYSTEM";
constexpr std::array<std::string_view, 3> reserved_schemas = {"PUBLIC", "SYSTEM", "_SYSTEM"};
constexpr std::array<std::string_view, 5> system_schemas = {"TAVIK", "INFO_SCHEM", "OLD_INFO_SCHEMA",
                                                            "INFORMATION_SCHEMA", "FIPS_DOCUMENTATION"};

// --- CREATE SCHEMA -------------------------------------------------------------------------

std::int32_t create_schema_rows(std::int32_t usr, std::int32_t* area, const Name& name, std::int32_t* sysid) {
  namespace cs = create_schema;
  const Name ident = ident_name(area);
  if (std::ranges::any_of(reserved_schemas, [&](std::string_view r) { return name.is(r); }))
    return cs::name_taken;
  if (!ident.is(system_ident) &&
      std::ranges::any_of(system_schemas, [&](std::string_view r) { return name.is(r); }))
    return cs::name_taken;
  set_name(area, wa::object_schema, wa::object_schema_length, name);
  {
    Name found = name;
    Status s(usr);
    ddgsc1_c(s.data(), 0, found.bytes.data(), &found.length);
    if (s.result() == 0) return cs::name_taken;
    if (s.result() < 0) return s.result();
  }
  bool held = false;
  for (const std::int32_t kind : {schema_usage, ident_usage}) {
    Status s(usr);
    std::int32_t answer = 0;
    ddcpr1_c(s.data(), kind, 0, ident.bytes.data(), ident.length, &answer);
    if (s.result() != 0) return s.result();
    if (answer != 0) {
      held = true;
      break;
    }
  }
  if (!held) return cs::no_privilege;
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  area[wa::new_schema_id] = id;
  {
    Status s(usr);
    ddisc1_c(s.data(), id, default_charset, nullptr, 0);
    if (s.result() != 0) return s.result() == duplicate ? cs::name_taken : s.result();
  }
  if (const std::int32_t r = insert_object(usr, ident, name, schema_kind, id); r != 0)
    return r == duplicate ? cs::name_taken : r;
  area[wa::schema_definition] = 1;
  set_name(area, wa::default_schema, wa::default_schema_length, name);
  area[wa::defined_schema_id] = id;
  *sysid = id;
  return 0;
}

// --- CREATE SYNONYM ------------------------------------------------------------------------

std::int32_t create_synonym_rows(std::int32_t usr, const std::int32_t* area, const Name& schema,
                                 const Name& name, Name target_schema, Name target_name) {
  namespace cy = create_synonym;
  if (const std::int32_t r = owner_test(usr, area, schema, cy::not_owner); r != 0) return r;
  const auto outcome = [](std::int32_t r) {
    if (r == duplicate) return cy::name_taken;
    if (r == no_row || r == other_kind) return cy::no_target;
    return r;
  };
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return outcome(r);
  std::int32_t target = 0;
  std::int32_t kind = 0;
  {
    Status s(usr);
    ddgtb1(s.data(), target_schema.bytes.data(), &target_schema.length, target_name.bytes.data(),
           &target_name.length, &target, &kind);
    if (s.result() != 0) return outcome(s.result());
  }
  if (const std::int32_t r = insert_object(usr, schema, name, synonym_kind, id); r != 0) return outcome(r);
  Status s(usr);
  ddisy1_c(s.data(), id, target);
  return outcome(s.result());
}

// --- CREATE COLLATION ----------------------------------------------------------------------

// A national text of `characters` characters: in the SQL pool when it is long, else local.
class DefinitionText {
 public:
  explicit DefinitionText(std::int32_t characters) : characters_(characters) {
    if (characters_ > piece_characters) {
      dgspa2_c(dbdyn2, &record_, characters_ * national_bytes);
      data_ = reinterpret_cast<std::uint8_t*>(pool_record(record_));
    } else {
      data_ = local_.data();
    }
  }
  ~DefinitionText() {
    if (record_ != 0) dgspc2_c(dbdyn2, &record_, 0);
  }
  DefinitionText(const DefinitionText&) = delete;
  DefinitionText& operator=(const DefinitionText&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::uint8_t* at(std::int32_t character) {
    return data_ + static_cast<std::ptrdiff_t>(character) * national_bytes;
  }
  std::int32_t characters() const { return characters_; }

 private:
  std::int32_t characters_;
  std::int32_t record_ = 0;
  std::uint8_t* data_ = nullptr;
  std::array<std::uint8_t, piece_characters * national_bytes> local_{};
};

// The base collation's id into *base (0 for none): 0, or the refusal or error.
std::int32_t find_base(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                       std::int32_t* base) {
  *base = 0;
  if (name.empty()) return 0;
  if ((schema.empty() || schema.is(information_schema)) && name.is(system_grantor)) return 0;
  const Name first = schema.empty() ? default_schema(area) : schema;
  for (const Name& in : {first, Name::of(information_schema)}) {
    Status s(usr);
    ddgci1_c(s.data(), in.bytes.data(), in.length, name.bytes.data(), name.length, 1, base);
    if (s.result() == 0) return 0;
    if (s.result() < 0) return s.result();
  }
  *base = 0;
  return create_collation::no_base;
}

// The base's definition, `length` characters, into `text` from its start.
std::int32_t read_base(std::int32_t usr, std::int32_t base, DefinitionText& text, std::int32_t length) {
  std::array<std::uint8_t, piece_characters * national_bytes> piece{};
  std::int32_t held = 0;
  for (bool first = true; held < length; first = false) {
    Status s(usr, first ? first_call : 0);
    std::int32_t piece_length = 0;
    std::int32_t total = 0;
    ddgcd1_c(s.data(), base, piece.data(), &piece_length, &total);
    if (s.result() != 0) return s.result();
    if (piece_length <= 0) return pr::code::inconsistent;
    const std::int32_t n = std::min(piece_length, length - held);
    std::copy_n(piece.begin(), n * national_bytes, text.at(held));
    held += n;
  }
  return 0;
}

// The base definition's length in characters (its first piece tells).
std::int32_t base_length(std::int32_t usr, std::int32_t base, std::int32_t* length) {
  std::array<std::uint8_t, piece_characters * national_bytes> piece{};
  Status s(usr, first_call);
  std::int32_t piece_length = 0;
  ddgcd1_c(s.data(), base, piece.data(), &piece_length, length);
  return s.result();
}

std::int32_t store_definition(std::int32_t usr, std::int32_t id, std::int32_t base, std::int32_t base_part,
                              DefinitionText& text) {
  namespace cp = pr::records::collation_piece;
  std::array<std::int32_t, cp::words> piece{};
  piece[cp::collation] = id;
  piece[cp::type] = base_part;
  piece[cp::from_collation] = base;
  piece[cp::characters] = text.characters();
  for (std::int32_t offset = 0, k = 1; offset < text.characters() || k == 1;
       offset += piece_characters, ++k) {
    piece[cp::sequence] = k;
    piece[cp::offset] = offset;
    Status s(usr);
    ddics1_c(s.data(), piece.data(), text.at(offset), std::min(piece_characters, text.characters() - offset));
    if (s.result() != 0) return s.result();
  }
  return 0;
}

std::int32_t grant_usage(std::int32_t usr, std::int32_t id, const Name& grantee) {
  Status s(usr);
  ddipr1_c(s.data(), collation_usage, id, grantee.bytes.data(), grantee.length, bytes_of(system_grantor),
           length_of(system_grantor), 1);
  // 2: the grant adds nothing to a row the grantee holds.
  return s.result() == duplicate ? 0 : s.result();
}

std::int32_t create_collation_rows(std::int32_t usr, const std::int32_t* area, const Name& schema,
                                   const Name& name, const std::uint8_t* own_text, std::int32_t own_length,
                                   const Name& base_schema, const Name& base_name) {
  namespace cc = create_collation;
  if (const std::int32_t r = owner_test(usr, area, schema, cc::not_owner); r != 0) return r;
  std::int32_t id = 0;
  if (const std::int32_t r = new_id(usr, &id); r != 0) return r;
  std::int32_t base = 0;
  if (const std::int32_t r = find_base(usr, area, base_schema, base_name, &base); r != 0) return r;
  if (const std::int32_t r = insert_object(usr, schema, name, collation_kind, id); r != 0)
    return r == duplicate ? cc::name_taken : r;
  std::int32_t base_part = 0;
  if (base != 0) {
    Status s(usr);
    ddior1_c(s.data(), id, collation_kind, base, collation_kind);
    if (s.result() != 0) return s.result();
    if (const std::int32_t r = base_length(usr, base, &base_part); r != 0) return r;
  }
  DefinitionText text(base_part + own_length);
  if (!text.ok()) return code::pool_exhausted;
  if (base != 0) {
    if (const std::int32_t r = read_base(usr, base, text, base_part); r != 0) return r;
  }
  std::copy_n(own_text, static_cast<std::ptrdiff_t>(own_length) * national_bytes, text.at(base_part));
  if (const std::int32_t r = store_definition(usr, id, base, base_part, text); r != 0) return r;
  for (const Name& grantee : {ident_name(area), Name::of(public_grantee)}) {
    if (const std::int32_t r = grant_usage(usr, id, grantee); r != 0) return r;
  }
  return cspload2_c(id, text.at(0), text.characters()) != 0 ? cc::not_loadable : 0;
}

// --- ALTER SEQUENCE ------------------------------------------------------------------------

std::int32_t alter_sequence_rows(std::int32_t usr, const std::int32_t* area, const Name& schema,
                                 const Name& name, std::int32_t start) {
  namespace as = alter_sequence;
  if (const std::int32_t r = owner_test(usr, area, schema, as::not_owner); r != 0) return r;
  const Name in = schema.empty() ? ident_name(area) : schema;
  std::int32_t id = 0;
  {
    Status s(usr);
    ddgse1_c(s.data(), in.bytes.data(), in.length, name.bytes.data(), name.length, &id);
    if (s.result() == no_row) return as::no_sequence;
    if (s.result() != 0) return s.result();
  }
  std::int32_t entry = 0;
  std::int32_t before = start;
  {
    Status s(usr);
    dsseqalter3_c(s.data(), id, &entry, &before);
    if (s.result() == services::sequences::restart_out_of_range) return as::out_of_range;
    if (s.result() != 0) return s.result();
  }
  namespace sd = pr::records::sequence_definition;
  Status s(usr);
  ddise1_c(s.data(), sd::new_current_value, id, nullptr, before);
  if (s.result() == no_row) return as::no_sequence;
  if (s.result() == value_refused) return as::out_of_range;
  return s.result();
}

}  // namespace
}  // namespace tavik::dictionary::executors

namespace ex = tavik::dictionary::executors;

TAVIK_API void ddcso2(std::int32_t* status, std::uint8_t* name, std::int32_t* length) {
  const std::int32_t usr = status[1];
  const std::int32_t* area = ex::work_area_of(usr);
  if (area == nullptr) {
    status[0] = ex::code::no_work_area;
    return;
  }
  const auto schema = ex::Name::of(name, length);
  if (!schema) {
    status[0] = ex::code::invalid_parameter;
    return;
  }
  const ex::Name def = ex::default_schema(area);
  ex::Name owner;
  ex::Status s(usr);
  ddgso1_c(s.data(), schema->bytes.data(), schema->length, owner.bytes.data(), &owner.length);
  if (s.result() < 0) {
    status[0] = s.result();
    return;
  }
  const bool owns = s.result() == 0 && owner.span().size() == def.span().size() &&
                    std::ranges::equal(owner.span(), def.span());
  if (schema->empty()) {
    const std::int32_t n = std::min(def.length, ex::name_bytes - 1);
    std::copy_n(def.bytes.begin(), n, name);
    name[n] = 0;
    *length = n;
  }
  status[0] = owns ? 0 : 1;
}

TAVIK_API void v82_ddcsc3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* length,
                          const std::int32_t* /*unused*/, std::int32_t* sysid) {
  const auto schema = ex::Name::of(name, length);
  ex::execute(status, schema && !schema->empty(),
              [&](std::int32_t* area) { return ex::create_schema_rows(status[1], area, *schema, sysid); });
}

TAVIK_API void ddesc3(std::int32_t* status) {
  std::int32_t* area = ex::work_area_of(status[1]);
  if (area == nullptr) {
    status[0] = ex::code::no_work_area;
    return;
  }
  area[ex::wa::schema_definition] = 0;
  ex::set_name(area, ex::wa::default_schema, ex::wa::default_schema_length, ex::ident_name(area));
}

TAVIK_API void v82_ddcsy3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                          const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* target_schema, const std::int32_t* target_schema_length,
                          const std::uint8_t* target_name, const std::int32_t* target_name_length) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const auto ts = ex::Name::of(target_schema, target_schema_length);
  const auto tn = ex::Name::of(target_name, target_name_length);
  ex::execute(status, s && n && !n->empty() && ts && tn && !tn->empty(),
              [&](std::int32_t* area) { return ex::create_synonym_rows(status[1], area, *s, *n, *ts, *tn); });
}

TAVIK_API void ddccu3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                      const std::uint8_t* name, const std::int32_t* name_length, const std::uint8_t* text,
                      const std::int32_t* text_length, const std::uint8_t* base_schema,
                      const std::int32_t* base_schema_length, const std::uint8_t* base_name,
                      const std::int32_t* base_name_length) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  const auto bs = ex::Name::of(base_schema, base_schema_length);
  const auto bn = ex::Name::of(base_name, base_name_length);
  const std::int32_t characters = text_length != nullptr ? *text_length : -1;
  // The whole definition must fit the piece numbers and byte counts of 32-bit words.
  constexpr std::int32_t longest = (1 << 24);
  const bool text_valid = characters >= 0 && characters <= longest && (characters == 0 || text != nullptr);
  ex::execute(status, s && n && !n->empty() && bs && bn && text_valid, [&](std::int32_t* area) {
    return ex::create_collation_rows(status[1], area, *s, *n, text, characters, *bs, *bn);
  });
}

TAVIK_API void ddase3(std::int32_t* status, const std::uint8_t* schema, const std::int32_t* schema_length,
                      const std::uint8_t* name, const std::int32_t* name_length, const std::int32_t* value) {
  const auto s = ex::Name::of(schema, schema_length);
  const auto n = ex::Name::of(name, name_length);
  ex::execute(status, s && n && !n->empty() && value != nullptr,
              [&](std::int32_t* area) { return ex::alter_sequence_rows(status[1], area, *s, *n, *value); });
}
