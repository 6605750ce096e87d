// Catalog row primitives of idents (idents.h): the calls of the images iid, uid, did, gid,
// mem, gmg, gmp and gpr (dictionary/images/sources), each in its own statement slot.
//
// Choices:
// - Names longer than a catalog name (128 bytes), negative lengths and a missing buffer are
//   refused with -19089 before anything runs: cut to 128 bytes a name would address
//   another ident, which in ALTER IDENT's asker would be an access check on the wrong name.
// - ddiid1_c refuses a kind text outside the ident kinds with -19089: every reader of USERS
//   takes the kind from the text's first letter.
// - An ident kind is returned as the position of USER_TYPE's first letter in "GPUO" (1
//   GROUP, 2 PROGRAM, 3 USER, 4 OS_USER), 0 for any other text.
// - A cursor's next call (status word 0 = 0) moves no argument, so its arguments are not
//   checked either.
// - A password moves as a fixed value: its 18 bytes fill the BINARY(18) parameter exactly,
//   so nothing is padded or cut.
#include "dictionary/primitives/idents.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "rows_images.h"

namespace tavik::dictionary::primitives::idents {
namespace {

namespace rows = img::rows;

using primitives::Bytes;
using Text = std::vector<std::uint8_t>;

constexpr std::int32_t name_limit = 128;  // bytes of a catalog name

// The primitives' slots and images.
constexpr std::int32_t insert_slot = 6;
constexpr std::int32_t alter_slot = 39;
constexpr std::int32_t drop_slot = 31;
constexpr std::int32_t read_slot = 22;
constexpr std::int32_t membership_slot = 20;
constexpr std::int32_t members_slot = 50;
constexpr std::int32_t groups_slot = 51;
constexpr std::int32_t grants_slot = 44;
const Image insert_image{rows::iidsct, rows::iid_n, rows::iidstg, rows::iid_m};
const Image alter_image{rows::uidsct, rows::uid_n, rows::uidstg, rows::uid_m};
const Image drop_image{rows::didsct, rows::did_n, rows::didstg, rows::did_m};
const Image read_image{rows::gidsct, rows::gid_n, rows::gidstg, rows::gid_m};
const Image membership_image{rows::memsct, rows::mem_n, rows::memstg, rows::mem_m};
const Image members_image{rows::gmgsct, rows::gmg_n, rows::gmgstg, rows::gmg_m};
const Image groups_image{rows::gmpsct, rows::gmp_n, rows::gmpstg, rows::gmp_m};
const Image grants_image{rows::gprsct, rows::gpr_n, rows::gprstg, rows::gpr_m};

using primitives::name_of;

// The catalog text of an ident kind text (trailing blanks ignored); nullopt for another.
std::optional<std::string_view> kind_argument(const std::uint8_t* kind, std::int32_t length) {
  if (length < 0 || (kind == nullptr && length > 0)) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(kind), static_cast<std::size_t>(length));
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  for (std::int32_t code = 1; const auto known = ident_kind(code); ++code) {
    if (*known == text) return known;
  }
  return std::nullopt;
}

void refuse(std::int32_t* status) { status[0] = code::invalid_parameter; }

// The ident kind of a USER_TYPE text.
std::int32_t kind_code(const std::optional<Text>& type) {
  constexpr std::string_view first_letters = "GPUO";
  if (!type || type->empty()) return 0;
  const std::size_t at = first_letters.find(static_cast<char>(type->front()));
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at) + 1;
}

// The usage kind of an OBJECT_PRIVILEGE text (blank padded), 0 outside the code table.
std::int32_t usage_code(const std::optional<Text>& privilege) {
  if (!privilege) return 0;
  std::string_view text(reinterpret_cast<const char*>(privilege->data()), privilege->size());
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  constexpr std::int32_t last_usage_kind = 17;
  for (std::int32_t code = 1; code <= last_usage_kind; ++code) {
    if (usage_kind(code) == text) return code;
  }
  return 0;
}

// Name output k (k + 1 its length); nullopt when it is NULL or longer than a catalog name.
std::optional<Text> name_output(const Call& call, std::int32_t k) {
  auto name = call.varying(k);
  if (!name || name->size() > static_cast<std::size_t>(name_limit)) return std::nullopt;
  return name;
}

void put_name(const Text& name, std::uint8_t* buffer, std::int32_t* length) {
  std::ranges::copy(name, buffer);
  *length = static_cast<std::int32_t>(name.size());
}

}  // namespace
}  // namespace tavik::dictionary::primitives::idents

namespace pr = tavik::dictionary::primitives;
namespace idp = tavik::dictionary::primitives::idents;

TAVIK_API void ddiid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t ident_id, const std::uint8_t* kind, std::int32_t kind_length,
                        const std::uint8_t* password, std::int32_t minimum_password_length) {
  const auto ident = idp::name_of(name, name_length);
  const auto type = idp::kind_argument(kind, kind_length);
  if (!ident || !type) return idp::refuse(status);
  pr::Call call(status, idp::insert_slot, idp::insert_image);
  call.varying(1, *ident).integer(3, ident_id).fixed(4, pr::as_bytes(*type));
  if (password != nullptr) {
    call.fixed(5, {password, idp::password_bytes});
  } else {
    call.null(5);
  }
  call.integer(6, minimum_password_length).run();
}

TAVIK_API void dduid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* asking, std::int32_t asking_length,
                        const std::uint8_t* password) {
  const std::int32_t mode = status[0];
  const auto ident = idp::name_of(name, name_length);
  const auto asker = idp::name_of(asking, asking_length);
  const bool with_password = mode != idp::to_os_user;
  if (mode < idp::new_password || mode > idp::to_user || !ident || !asker ||
      (with_password && password == nullptr)) {
    return idp::refuse(status);
  }
  pr::Call call(status, idp::alter_slot, idp::alter_image);
  call.integer(1, mode).varying(2, *ident).varying(4, *asker);
  if (with_password) {
    call.fixed(6, {password, idp::password_bytes});
  } else {
    call.null(6);
  }
  call.run();
}

TAVIK_API void dddid1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        const std::uint8_t* schema, std::int32_t schema_length, std::int32_t* ident_id,
                        std::int32_t* kind, std::uint8_t* out_name, std::int32_t* out_name_length) {
  const bool by_schema = name == nullptr;
  const auto ident = idp::name_of(name, name_length);
  const auto creator = idp::name_of(schema, schema_length);
  const bool first = !by_schema || status[0] != 0;
  if (first && (by_schema ? !creator : !ident)) return idp::refuse(status);
  pr::Call call(status, idp::drop_slot, idp::drop_image, by_schema ? pr::Start::cursor : pr::Start::plain);
  if (by_schema) {
    call.null(1).varying(3, *creator);
  } else {
    call.varying(1, *ident).null(3);
  }
  if (call.run() != 0) return;
  const auto dropped = call.integer(1);
  const auto dropped_name = idp::name_output(call, 3);
  if (!dropped || !dropped_name) return call.finish(pr::code::inconsistent);
  *ident_id = *dropped;
  *kind = idp::kind_code(call.fixed(2));
  idp::put_name(*dropped_name, out_name, out_name_length);
}

TAVIK_API void ddgid1(std::int32_t* status, const std::int32_t* ident_id, const std::uint8_t* name,
                      const std::int32_t* name_length, std::int32_t* out_id, std::uint8_t* out_name,
                      std::int32_t* out_name_length, std::int32_t* kind) {
  const bool by_id = name == nullptr;
  const auto ident =
      by_id ? std::nullopt : idp::name_of(name, name_length != nullptr ? *name_length : -1);
  if (by_id ? ident_id == nullptr : !ident) return idp::refuse(status);
  pr::Call call(status, idp::read_slot, idp::read_image);
  if (by_id) {
    call.integer(1, *ident_id).null(2);
  } else {
    call.null(1).varying(2, *ident);
  }
  if (call.run() != 0) return;
  const auto found = call.integer(1);
  const auto found_name = idp::name_output(call, 2);
  if (!found || !found_name) return call.finish(pr::code::inconsistent);
  *out_id = *found;
  idp::put_name(*found_name, out_name, out_name_length);
  *kind = idp::kind_code(call.fixed(4));
}

TAVIK_API void ddmem1_c(std::int32_t* status, const std::uint8_t* member, std::int32_t member_length,
                        const std::uint8_t* group, std::int32_t group_length) {
  const auto new_member = idp::name_of(member, member_length);
  const auto its_group = idp::name_of(group, group_length);
  // A group as its own member would grant itself its own privileges.
  if (!new_member || !its_group || std::ranges::equal(*new_member, *its_group)) return idp::refuse(status);
  pr::Call call(status, idp::membership_slot, idp::membership_image);
  call.varying(1, *new_member).varying(3, *its_group).run();
}

TAVIK_API void ddgmg1_c(std::int32_t* status, std::int32_t group_id, std::uint8_t* member,
                        std::int32_t* member_length, std::int32_t* kind) {
  pr::Call call(status, idp::members_slot, idp::members_image, pr::Start::cursor);
  if (call.integer(1, group_id).run() != 0) return;
  const auto name = idp::name_output(call, 1);
  if (!name) return call.finish(pr::code::inconsistent);
  idp::put_name(*name, member, member_length);
  *kind = idp::kind_code(call.fixed(3));
}

TAVIK_API void ddgmp1_c(std::int32_t* status, const std::uint8_t* name, std::int32_t name_length,
                        std::int32_t* group_id, std::uint8_t* group, std::int32_t* group_length,
                        std::uint8_t* grant_option) {
  const auto ident = idp::name_of(name, name_length);
  if (status[0] != 0 && !ident) return idp::refuse(status);
  pr::Call call(status, idp::groups_slot, idp::groups_image, pr::Start::cursor);
  if (call.varying(1, ident.value_or(idp::Bytes{})).run() != 0) return;
  const auto found = call.integer(1);
  const auto found_name = idp::name_output(call, 2);
  const auto option = call.fixed(4);
  if (!found || !found_name || !option || option->size() != 1) return call.finish(pr::code::inconsistent);
  *group_id = *found;
  idp::put_name(*found_name, group, group_length);
  *grant_option = option->front();
}

TAVIK_API void ddgpr1_c(std::int32_t* status, std::int32_t* kind, std::int32_t* object_id,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* grantor,
                        std::int32_t grantor_length) {
  const auto to = idp::name_of(grantee, grantee_length);
  const auto from = idp::name_of(grantor, grantor_length);
  if (status[0] != 0 && (!to || !from)) return idp::refuse(status);
  pr::Call call(status, idp::grants_slot, idp::grants_image, pr::Start::cursor);
  call.varying(1, to.value_or(idp::Bytes{})).varying(3, from.value_or(idp::Bytes{}));
  if (call.run() != 0) return;
  const auto object = call.integer(2);
  if (!object) return call.finish(pr::code::inconsistent);
  *kind = idp::usage_code(call.fixed(1));
  *object_id = *object;
}
