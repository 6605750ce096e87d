// The REVOKE primitives (revokes.h): each runs its statement image in its own slot; a
// revoking image finds the grant, revokes it and delivers the facts of the revoked row.
//
// Choices:
// - A kind outside its code table is refused with -19089 before anything runs, where the
//   mode moves it (a grantee's every grant, D, names no kind).
// - A delivered row whose values cannot be read back (a text outside its code table) ends
//   the call with -19007: the catalog row is not what the catalog must hold.
#include "dictionary/primitives/revokes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dictionary/primitives/frame.h"
#include "rows_images.h"

// The helpers live in a namespace of this file's own: the module's sources are compiled
// together in batches.
namespace tavik::dictionary::primitives::revoking {
namespace {

constexpr std::int32_t tp_slot = 38;
constexpr std::int32_t cp_slot = 103;
constexpr std::int32_t pr_slot = 37;
constexpr std::int32_t tg_slot = 43;
constexpr std::int32_t or_slot = 75;
constexpr std::int32_t tr_slot = 97;
constexpr std::int32_t va_slot = 45;
constexpr std::int32_t uup_slot = 87;
constexpr std::int32_t tra_slot = 109;

// The mode letters the statements take, mode k the k-th.
constexpr std::string_view mode_letters = "ABCDE";

// A name argument as the moves take it (a length outside 0..128 clamped).
std::span<const std::uint8_t> name_of(const std::uint8_t* text, std::int32_t length) {
  return {text, static_cast<std::size_t>(std::clamp(length, 0, grant_name_bytes))};
}

// A caller's grantor: "SYSTEM" is stored as "_SYSTEM".
std::span<const std::uint8_t> stored_grantor(std::span<const std::uint8_t> grantor) {
  constexpr std::string_view caller_system = "SYSTEM";
  constexpr std::string_view system = "_SYSTEM";
  if (std::ranges::equal(grantor, as_bytes(caller_system))) return as_bytes(system);
  return grantor;
}

std::span<const std::uint8_t> mode_letter(std::int32_t mode) {
  return as_bytes(mode_letters.substr(static_cast<std::size_t>(mode - 1), 1));
}

// A shared code table (frame.h) read backwards: the code of a catalog text.
struct CodeTable {
  std::optional<std::string_view> (*text)(std::int32_t);
  std::int32_t last;  // codes run from 1 to last
};
constexpr CodeTable privileges{privilege_kind, 7};
constexpr CodeTable usages{usage_kind, 17};
constexpr CodeTable objects{object_kind, 22};
constexpr CodeTable idents{ident_kind, 4};

// The code of a delivered catalog text (trailing blanks ignored), nullopt outside the table.
std::optional<std::int32_t> code_of(const std::optional<std::vector<std::uint8_t>>& text, const CodeTable& table) {
  if (!text) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(text->data()), text->size());
  s = s.substr(0, s.find_last_not_of(' ') + 1);
  for (std::int32_t k = 1; k <= table.last; ++k) {
    if (table.text(k) == s) return k;
  }
  return std::nullopt;
}

// An owner argument: empty or blank for any owner.
bool any_owner(std::span<const std::uint8_t> owner) {
  return std::ranges::all_of(owner, [](std::uint8_t c) { return c == ' '; });
}

// A delivered name into the caller's buffer and length.
void put_name(const std::vector<std::uint8_t>& name, std::uint8_t* buffer, std::int32_t* length) {
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(grant_name_bytes));
  std::copy_n(name.begin(), n, buffer);
  *length = static_cast<std::int32_t>(n);
}

// A REVOKE call's arguments, checked before anything runs: -19089 for a mode (status word
// 0) outside 0..last, or for a kind outside its code table where the mode names one (a
// first call other than of a grantee's every grant, D and E).
bool refused(std::int32_t* status, std::int32_t last_mode, bool kind_known) {
  const std::int32_t mode = status[0];
  const bool names_kind = mode != revoke_mode::next && mode < revoke_mode::of_grantee;
  if (mode >= revoke_mode::next && mode <= last_mode && (kind_known || !names_kind)) return false;
  status[0] = code::invalid_parameter;
  return true;
}

// The grant a revoking statement starts from: parameter 1 the mode letter, 2 and 3 the
// object and the kind's text (NULL when the mode names no kind), 4 the grantee and 6 the
// grantor (5 and 7 their lengths).
void move_grant(Call& call, std::int32_t mode, std::int32_t object, std::optional<std::string_view> kind,
                std::span<const std::uint8_t> grantee, std::span<const std::uint8_t> grantor) {
  call.fixed(1, mode_letter(mode));
  if (kind && mode < revoke_mode::of_grantee) {
    call.integer(2, object).fixed(3, as_bytes(*kind));
  } else {
    call.null(2).null(3);
  }
  call.varying(4, grantee).varying(6, stored_grantor(grantor));
}

// Parameters a caller may leave open: NULL then.
void name_or_null(Call& call, std::int32_t k, std::span<const std::uint8_t> name, bool open) {
  if (open) {
    call.null(k);
  } else {
    call.varying(k, name);
  }
}
void kind_or_null(Call& call, std::int32_t k, std::optional<std::string_view> kind) {
  if (kind) {
    call.fixed(k, as_bytes(*kind));
  } else {
    call.null(k);
  }
}

// Every value of a delivered row, or none: the call ends with -19007 when one is missing.
template <typename... T>
bool all_read(Call& call, const std::optional<T>&... values) {
  if ((values.has_value() && ...)) return true;
  call.finish(code::inconsistent);
  return false;
}

}  // namespace
}  // namespace tavik::dictionary::primitives::revoking

namespace pr = tavik::dictionary::primitives;
namespace rv = tavik::dictionary::primitives::revoking;
namespace images = tavik::img::rows;

TAVIK_API void dddtp1(std::int32_t* status, std::int32_t* record, std::uint8_t* grantee, const std::uint8_t* grantor,
                      std::int32_t* ident_kind) {
  namespace r = pr::revoke_table;
  const std::int32_t mode = status[0];
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  if (rv::refused(status, pr::revoke_mode::of_grantee, privilege.has_value())) return;
  static const pr::Image image{images::dtpsct, images::dtp_n, images::dtpstg, images::dtp_m};
  pr::Call call(status, rv::tp_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    rv::move_grant(call, mode, record[r::table], privilege, rv::name_of(grantee, record[r::grantee_length]),
                   rv::name_of(grantor, record[r::grantor_length]));
  }
  if (call.run() != 0) return;
  const auto table = call.integer(1);
  const auto kind = rv::code_of(call.fixed(2), rv::privileges);
  const auto name = call.varying(3);
  const auto indicator = call.integer(5);
  const auto ident = rv::code_of(call.fixed(6), rv::idents);
  if (!rv::all_read(call, table, kind, name, indicator, ident)) return;
  record[r::table] = *table;
  record[r::privilege] = *kind;
  record[r::remaining] = *indicator;
  rv::put_name(*name, grantee, &record[r::grantee_length]);
  *ident_kind = *ident;
}

TAVIK_API void dddcp1(std::int32_t* status, std::int32_t* record, std::uint8_t* column, std::uint8_t* grantee,
                      const std::uint8_t* grantor, std::int32_t* remaining_out, std::int32_t* ident_kind) {
  namespace r = pr::revoke_column;
  const std::int32_t mode = status[0];
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  if (rv::refused(status, pr::revoke_mode::option_of_grantee, privilege.has_value())) return;
  static const pr::Image image{images::dcpsct, images::dcp_n, images::dcpstg, images::dcp_m};
  pr::Call call(status, rv::cp_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    // D and E name a privilege only for the table privilege they fall back on.
    call.fixed(1, rv::mode_letter(mode))
        .integer(2, record[r::table])
        .varying(3, rv::name_of(column, record[r::column_length]));
    rv::kind_or_null(call, 5, privilege);
    call.varying(6, rv::name_of(grantee, record[r::grantee_length]))
        .varying(8, rv::stored_grantor(rv::name_of(grantor, record[r::grantor_length])));
  }
  if (call.run() != 0) return;
  const auto table = call.integer(1);
  const auto column_name = call.varying(2);
  const auto kind = rv::code_of(call.fixed(4), rv::privileges);
  const auto name = call.varying(5);
  const auto indicator = call.integer(7);
  const auto ident = rv::code_of(call.fixed(8), rv::idents);
  if (!rv::all_read(call, table, column_name, kind, name, indicator, ident)) return;
  record[r::table] = *table;
  record[r::privilege] = *kind;
  rv::put_name(*column_name, column, &record[r::column_length]);
  rv::put_name(*name, grantee, &record[r::grantee_length]);
  *remaining_out = *indicator;
  *ident_kind = *ident;
}

TAVIK_API void dddpr1_c(std::int32_t* status, std::int32_t* kind, std::int32_t* object, std::uint8_t* grantee,
                        std::int32_t* grantee_length, const std::uint8_t* grantor, std::int32_t grantor_length,
                        std::int32_t* ident_kind) {
  const std::int32_t mode = status[0];
  const auto usage = pr::usage_kind(*kind);
  if (rv::refused(status, pr::revoke_mode::of_grantee, usage.has_value())) return;
  static const pr::Image image{images::dprsct, images::dpr_n, images::dprstg, images::dpr_m};
  pr::Call call(status, rv::pr_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    rv::move_grant(call, mode, *object, usage, rv::name_of(grantee, *grantee_length),
                   rv::name_of(grantor, grantor_length));
  }
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  const auto row_kind = rv::code_of(call.fixed(2), rv::usages);
  const auto name = call.varying(3);
  const auto ident = rv::code_of(call.fixed(5), rv::idents);
  if (!rv::all_read(call, id, row_kind, name, ident)) return;
  *object = *id;
  *kind = *row_kind;
  rv::put_name(*name, grantee, grantee_length);
  *ident_kind = *ident;
}

TAVIK_API void dddtg1(std::int32_t* status, std::int32_t* record, const std::uint8_t* grantee,
                      const std::int32_t* grantee_length, const std::uint8_t* grantor,
                      const std::int32_t* grantor_length) {
  namespace g = pr::granted_table;
  static const pr::Image image{images::dtgsct, images::dtg_n, images::dtgstg, images::dtg_m};
  pr::Call call(status, rv::tg_slot, image, pr::Start::cursor);
  call.varying(1, rv::name_of(grantee, *grantee_length))
      .varying(3, rv::stored_grantor(rv::name_of(grantor, *grantor_length)));
  if (call.run() != 0) return;
  const auto table = call.integer(1);
  const auto kind = rv::code_of(call.fixed(2), rv::privileges);
  if (!rv::all_read(call, table, kind)) return;
  record[g::table] = *table;
  record[g::privilege] = *kind;
}

TAVIK_API void ddgor1_c(std::int32_t* status, std::int32_t object, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t* user, std::int32_t* user_kind) {
  static const pr::Image image{images::gorsct, images::gor_n, images::gorstg, images::gor_m};
  pr::Call call(status, rv::or_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    const auto name = rv::name_of(owner, owner_length);
    call.integer(1, object);
    rv::name_or_null(call, 2, name, rv::any_owner(name));
  }
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  const auto kind = rv::code_of(call.fixed(2), rv::objects);
  if (!rv::all_read(call, id, kind)) return;
  *user = *id;
  *user_kind = *kind;
}

TAVIK_API void ddgtr1(std::int32_t* status, const std::int32_t* record, const std::uint8_t* owner,
                      const std::uint8_t* column, std::int32_t* user, std::int32_t* user_kind,
                      std::int32_t* indicator) {
  namespace r = pr::column_users;
  static const pr::Image image{images::gtrsct, images::gtr_n, images::gtrstg, images::gtr_m};
  const bool first = status[0] != 0;
  const auto privilege = pr::privilege_kind(record[r::privilege]);
  if (first && record[r::privilege] != 0 && !privilege) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rv::tr_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    const auto owner_name = rv::name_of(owner, record[r::owner_length]);
    const auto column_name = rv::name_of(column, record[r::column_length]);
    call.integer(1, record[r::table]);
    rv::kind_or_null(call, 2, privilege);
    rv::name_or_null(call, 3, owner_name, rv::any_owner(owner_name));
    rv::name_or_null(call, 5, column_name, column_name.empty());
  }
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  const auto kind = rv::code_of(call.fixed(2), rv::objects);
  const auto held = call.integer(3);
  if (!rv::all_read(call, id, kind, held)) return;
  *user = *id;
  *user_kind = *kind;
  *indicator = *held;
}

TAVIK_API void dddva1_c(std::int32_t* status, std::int32_t table, std::int32_t privilege, std::int32_t option_only,
                        const std::uint8_t* grantee, std::int32_t grantee_length, std::int32_t* user) {
  constexpr std::int32_t last_kind = 4;  // SELECT, INSERT, DELETE, UPDATE
  static const pr::Image image{images::dvasct, images::dva_n, images::dvastg, images::dva_m};
  const auto kind = pr::privilege_kind(privilege);
  if (status[0] != 0 && (!kind || privilege > last_kind)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rv::va_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    call.integer(1, table)
        .fixed(2, pr::as_bytes(*kind))
        .integer(3, option_only != 0 ? 1 : 0)
        .varying(4, rv::name_of(grantee, grantee_length));
  }
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  if (!rv::all_read(call, id)) return;
  *user = *id;
}

TAVIK_API void dduup1_c(std::int32_t* status, std::int32_t mode, std::int32_t view, const std::uint8_t* owner,
                        std::int32_t owner_length, std::int32_t event, std::int32_t* revoke) {
  // A trigger's event kinds: 1 INSERT, 2 UPDATE, 3 DELETE.
  static constexpr std::array<std::string_view, 3> events = {"INSERT", "UPDATE", "DELETE"};
  if (event < 1 || event > static_cast<std::int32_t>(events.size())) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  static const pr::Image image{images::uupsct, images::uup_n, images::uupstg, images::uup_m};
  pr::Call call(status, rv::uup_slot, image);
  call.integer(1, mode)
      .integer(2, view)
      .varying(3, rv::name_of(owner, owner_length))
      .fixed(5, pr::as_bytes(events[static_cast<std::size_t>(event - 1)]));
  if (call.run() != 0) return;
  const auto flag = call.integer(1);
  if (!rv::all_read(call, flag)) return;
  *revoke = *flag;
}

TAVIK_API void ddtra1_c(std::int32_t* status, std::int32_t object, std::int32_t privilege, std::int32_t grant_flag,
                        const std::uint8_t* grantee, std::int32_t grantee_length, const std::uint8_t* column,
                        std::int32_t column_length, const std::uint8_t* grantable, std::int32_t* user,
                        std::int32_t* user_kind, std::uint8_t* user_column, std::int32_t* user_column_length) {
  constexpr std::size_t grantable_bytes = 3;  // "YES" or "NO "
  static const pr::Image image{images::trasct, images::tra_n, images::trastg, images::tra_m};
  const auto kind = pr::privilege_kind(privilege);
  if (status[0] != 0 && !kind) {
    status[0] = pr::code::invalid_parameter;
    return;
  }
  pr::Call call(status, rv::tra_slot, image, pr::Start::cursor);
  if (!call.continuing()) {
    const auto column_name = rv::name_of(column, column_length);
    call.integer(1, object).fixed(2, pr::as_bytes(*kind)).integer(3, grant_flag);
    call.varying(4, rv::name_of(grantee, grantee_length));
    rv::name_or_null(call, 6, column_name, column_name.empty());
    call.fixed(8, {grantable, grantable_bytes});
  }
  if (call.run() != 0) return;
  const auto id = call.integer(1);
  if (!id) {  // the end: no further user
    *user = 0;
    return;
  }
  const auto type = rv::code_of(call.fixed(2), rv::objects);
  const auto name = call.varying(3);
  if (!rv::all_read(call, type, name)) return;
  *user = *id;
  *user_kind = *type;
  rv::put_name(*name, user_column, user_column_length);
}
