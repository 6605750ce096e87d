// CREATE IDENT and ALTER IDENT (idents.h).
//
// Choices:
// - Besides PUBLIC, TAVIK, SYSTEM, _SYSTEM and ODBC, the ident names to which the engine maps
//   the rights of SYSTEM (INFO_SCHEM, OLD_INFO_SCHEMA, INFORMATION_SCHEMA, FIPS_DOCUMENTATION)
//   are refused unless the current ident is SYSTEM, as CREATE SCHEMA refuses them: nobody else
//   may come to hold an ident the engine trusts as its own.
// - USER_PASSWORD holds the salted stored form of the password (runtime/text/stored_password.h).
//   A GROUP stores 18 blanks, an OS_USER without password NULL, and a PROGRAM or USER without
//   password also 18 blanks: an empty password is no password, and neither value ever
//   matches, so the ident cannot connect until ALTER IDENT gives it one.
// - A password of more than 18 characters (trailing blanks do not count) could never connect,
//   so it is refused with -19089 before an id is taken or a row is written.
// - The clear password is read in the caller's buffer and handed to the key derivation as a
//   view: the executors keep no copy of it.
// - An ident is created with a schema of its name only when it is no GROUP, so a GROUP takes
//   one id even with the schema flag.
#include "dictionary/executors/idents.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "dictionary/executors/executor_frame.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/primitives/idents.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privileges.h"
#include "dictionary/primitives/schemata.h"
#include "runtime/text/stored_password.h"

namespace tavik::dictionary::executors::ident_rows {

namespace pr = primitives;
namespace idp = primitives::idents;

// Usage kinds of the privilege test and of the creator's grants.
constexpr std::int32_t ident_usage = 2;
constexpr std::int32_t program_usage = 3;
constexpr std::int32_t member_usage = 4;
// The character set of a new schema's texts.
constexpr std::int32_t schema_charset = 139;
// The catalog keeps no minimum length of a new ident's password.
constexpr std::int32_t no_minimum_length = 0;

constexpr std::string_view system_ident = "SYSTEM";
constexpr std::array<std::string_view, 5> reserved_idents = {"PUBLIC", "TAVIK", "SYSTEM", "_SYSTEM", "ODBC"};
constexpr std::array<std::string_view, 4> system_idents = {"INFO_SCHEM", "OLD_INFO_SCHEMA", "INFORMATION_SCHEMA",
                                                           "FIPS_DOCUMENTATION"};

// The clear password as the caller hands it: a view of its buffer without trailing blanks.
std::optional<std::string_view> password_of(const std::uint8_t* bytes, const std::int32_t* length) {
  const std::int32_t n = length != nullptr ? *length : -1;
  if (n < 0 || (n > 0 && bytes == nullptr)) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  const std::size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
  if (text.size() > static_cast<std::size_t>(max_password_characters)) return std::nullopt;
  return text;
}

std::string_view text_of(const Name& name) {
  return {reinterpret_cast<const char*>(name.bytes.data()), static_cast<std::size_t>(name.length)};
}

// The USER_PASSWORD value: its 18 bytes, or NULL.
struct PasswordField {
  passwords::Stored bytes{};
  bool null = false;
  const std::uint8_t* data() const { return null ? nullptr : bytes.data(); }
};

// The value for an ident of `kind` (0: whatever kind the ident has), into *field: 0, or an
// error when the system gives no random bytes or the key derivation fails.
std::int32_t password_field(const Name& ident, std::string_view password, std::int32_t kind, PasswordField* field) {
  field->bytes.fill(' ');
  field->null = false;
  if (kind == ident_kind::group) return 0;
  if (password.empty()) {
    field->null = kind == ident_kind::os_user;
    return 0;
  }
  const std::optional<passwords::Stored> stored = passwords::derive(text_of(ident), password);
  if (!stored) return pr::code::inconsistent;
  field->bytes = *stored;
  return 0;
}

bool reserved_for(const Name& name, const Name& current) {
  const auto named = [&](std::string_view r) { return name.is(r); };
  return std::ranges::any_of(reserved_idents, named) ||
         (!current.is(system_ident) && std::ranges::any_of(system_idents, named));
}

std::int32_t grant_creator(std::int32_t usr, std::int32_t kind, std::int32_t ident, const Name& creator) {
  const std::int32_t usage = kind == ident_kind::group ? member_usage : program_usage;
  Status s(usr);
  ddipr1_c(s.data(), usage, ident, creator.bytes.data(), creator.length, bytes_of(system_grantor),
           length_of(system_grantor), 1);
  // 2: the creator holds that privilege already.
  return s.result() == duplicate ? 0 : s.result();
}

std::int32_t create_schema_of(std::int32_t usr, const Name& name, std::int32_t id) {
  namespace ci = create_ident;
  {
    Name found = name;
    Status s(usr);
    ddgsc1_c(s.data(), 0, found.bytes.data(), &found.length);
    if (s.result() == 0) return ci::schema_exists;
    if (s.result() != no_row) return s.result();
  }
  if (const std::int32_t r = insert_object(usr, name, name, catalog_object::schema, id); r != 0)
    return r == duplicate ? ci::schema_exists : r;
  Status s(usr);
  ddisc1_c(s.data(), id, schema_charset, nullptr, 0);
  return s.result() == duplicate ? ci::schema_exists : s.result();
}

std::int32_t create_ident_rows(std::int32_t usr, const std::int32_t* area, const Name& name, std::string_view password,
                               std::int32_t kind, bool with_schema) {
  namespace ci = create_ident;
  const Name creator = ident_name(area);
  if (reserved_for(name, creator)) return ci::name_taken;
  const bool schema = with_schema && kind != ident_kind::group;
  std::int32_t id = 0;
  if (const std::int32_t r = new_ids(usr, schema ? 2 : 1, &id); r != 0) return r;
  {
    std::int32_t held = 0;
    Status s(usr);
    ddcpr1_c(s.data(), ident_usage, 0, creator.bytes.data(), creator.length, &held);
    if (s.result() != 0) return s.result();
    if (held == pr::held::no) return ci::no_privilege;
  }
  PasswordField field;
  if (const std::int32_t r = password_field(name, password, kind, &field); r != 0) return r;
  {
    const std::string_view kind_text = *pr::ident_kind(kind);
    Status s(usr);
    ddiid1_c(s.data(), name.bytes.data(), name.length, id, bytes_of(kind_text), length_of(kind_text), field.data(),
             no_minimum_length);
    if (s.result() != 0) return s.result() == duplicate ? ci::name_taken : s.result();
  }
  if (kind == ident_kind::group || kind == ident_kind::program) {
    if (const std::int32_t r = grant_creator(usr, kind, id, creator); r != 0) return r;
  }
  if (const std::int32_t r = insert_object(usr, creator, name, catalog_object::ident, id); r != 0)
    return r == duplicate ? ci::name_taken : r;
  return schema ? create_schema_of(usr, name, id + 1) : 0;
}

std::int32_t alter_ident_rows(std::int32_t usr, const std::int32_t* area, std::int32_t operation, const Name& name,
                              std::string_view password) {
  namespace ai = alter_ident;
  PasswordField field;
  if (operation != ident_alteration::to_os_user) {
    if (const std::int32_t r = password_field(name, password, 0, &field); r != 0) return r;
  }
  const Name asking = ident_name(area);
  Status s(usr, operation);
  dduid1_c(s.data(), name.bytes.data(), name.length, asking.bytes.data(), asking.length, field.data());
  switch (s.result()) {
    case 0: return 0;
    case no_row: return ai::no_ident;
    case idp::answer::not_permitted: return ai::not_permitted;
    case idp::answer::group_password: return ai::group_password;
    case idp::answer::wrong_kind: return pr::code::invalid_parameter;
    default: return unexpected(s.result());
  }
}

}  // namespace tavik::dictionary::executors::ident_rows

namespace ex = tavik::dictionary::executors;
namespace exi = tavik::dictionary::executors::ident_rows;

TAVIK_API void v82_ddcid3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* password, const std::int32_t* password_length,
                          const std::int32_t* kind_words) {
  namespace w = ex::ident_words;
  const auto ident = ex::Name::of(name, name_length);
  const auto clear = exi::password_of(password, password_length);
  const std::int32_t kind = kind_words != nullptr ? kind_words[w::kind] : 0;
  const bool valid = ident && !ident->empty() && clear && kind >= ex::ident_kind::group && kind <= ex::ident_kind::os_user;
  ex::execute(status, valid, [&](std::int32_t* area) {
    return exi::create_ident_rows(status[1], area, *ident, *clear, kind, kind_words[w::with_schema] == 1);
  });
}

TAVIK_API void v82_ddaid3(std::int32_t* status, const std::uint8_t* name, const std::int32_t* name_length,
                          const std::uint8_t* password, const std::int32_t* password_length) {
  const std::int32_t operation = status[0];
  const auto ident = ex::Name::of(name, name_length);
  // The conversion to an OS_USER without password reads no password.
  const bool reads_password = operation != ex::ident_alteration::to_os_user;
  const auto clear = reads_password ? exi::password_of(password, password_length) : std::string_view{};
  const bool valid = ident && !ident->empty() && clear && operation >= ex::ident_alteration::new_password &&
                     operation <= ex::ident_alteration::to_user;
  ex::execute(status, valid,
              [&](std::int32_t* area) { return exi::alter_ident_rows(status[1], area, operation, *ident, *clear); });
}
