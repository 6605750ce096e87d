// What every catalog-level executor shares: the session's dictionary work area, names as
// the executors hold them, a status record for one primitive call, the ownership test of a
// schema, new object ids, the OBJECTS row that makes a name unique, and the form of the
// names the system gives to unnamed objects.
//
// Internal to the module: the executors' C entries are the only exported routines.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/primitives.h"

namespace tavik::dictionary::executors {

inline constexpr std::int32_t name_bytes = ddwork::work_area::name_bytes;
// Texts in the national stored form take three bytes a character.
inline constexpr std::int32_t national_bytes = 3;
// The catalog row primitives' answers that the executors turn into refusals.
inline constexpr std::int32_t no_row = 1;
inline constexpr std::int32_t duplicate = 2;
// Status word 0 of a catalog cursor's first call.
inline constexpr std::int32_t first_call = 1;
// The grantor of the privileges the system grants by itself.
inline constexpr std::string_view system_grantor = "_SYSTEM";
inline constexpr std::string_view information_schema = "INFORMATION_SCHEMA";

// The kinds of catalog objects (OBJECTS' kind codes), and the kinds the removal cascade
// also gives one CHECK constraint and one stored statement.
namespace catalog_object {
inline constexpr std::int32_t databank = 1;
inline constexpr std::int32_t domain = 2;
inline constexpr std::int32_t ident = 3;
inline constexpr std::int32_t index = 4;
inline constexpr std::int32_t synonym = 5;
inline constexpr std::int32_t base_table = 6;
inline constexpr std::int32_t view = 7;
inline constexpr std::int32_t column = 8;
inline constexpr std::int32_t shadow = 9;
inline constexpr std::int32_t module = 10;
inline constexpr std::int32_t procedure = 11;
inline constexpr std::int32_t function = 12;
inline constexpr std::int32_t trigger = 13;
inline constexpr std::int32_t sequence = 14;
inline constexpr std::int32_t schema = 15;
inline constexpr std::int32_t constraint = 16;
inline constexpr std::int32_t collation = 18;
inline constexpr std::int32_t check_constraint = 21;
inline constexpr std::int32_t statement = 22;
}  // namespace catalog_object

// A catalog name held by the executor: up to 128 bytes and its length.
struct Name {
  std::array<std::uint8_t, name_bytes> bytes{};
  std::int32_t length = 0;

  static std::optional<Name> of(const std::uint8_t* text, const std::int32_t* length);
  static std::optional<Name> of(const std::uint8_t* text, std::int32_t length) { return of(text, &length); }
  static Name of(std::string_view text);
  bool empty() const { return length == 0; }
  std::span<const std::uint8_t> span() const { return {bytes.data(), static_cast<std::size_t>(length)}; }
  // Compared as blank-padded texts.
  bool is(std::string_view text) const;
  bool same_as(const Name& other) const;
};

// The session's dictionary work area, null when it has none.
std::int32_t* work_area_of(std::int32_t usr);

Name name_in(const std::int32_t* area, std::int32_t at, std::int32_t length_at);
void set_name(std::int32_t* area, std::int32_t at, std::int32_t length_at, const Name& name);
Name default_schema(const std::int32_t* area);
Name ident_name(const std::int32_t* area);
bool in_schema_definition(const std::int32_t* area);

inline const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// A catalog row primitive's refusal that the executor does not expect: -19007; an error
// stays what it is.
inline std::int32_t unexpected(std::int32_t r) { return r > 0 ? primitives::code::inconsistent : r; }

// A status record of the session for one primitive call.
struct Status {
  std::array<std::int32_t, 2> words;
  explicit Status(std::int32_t usr, std::int32_t entry = 0) : words{entry, usr} {}
  std::int32_t* data() { return words.data(); }
  std::int32_t result() const { return words[0]; }
};

// ddcso2 for an executor: 0 when the session may define objects in `schema`, a positive
// refusal or an error.
std::int32_t check_schema(std::int32_t usr, const Name& schema);
// The outside-CREATE-SCHEMA ownership test of an executor: 0, `refusal`, or an error.
std::int32_t owner_test(std::int32_t usr, const std::int32_t* area, const Name& schema, std::int32_t refusal);
// `count` consecutive new object ids, the first into *id.
std::int32_t new_ids(std::int32_t usr, std::int32_t count, std::int32_t* id);
inline std::int32_t new_id(std::int32_t usr, std::int32_t* id) { return new_ids(usr, 1, id); }
std::int32_t insert_object(std::int32_t usr, const Name& schema, const Name& name, std::int32_t kind,
                           std::int32_t id);
// The name the system gives an unnamed object: the prefix and the id in decimal.
Name system_name(std::string_view prefix, std::int32_t id);

// Collations of columns and domains. Only the character types take one; the built-in
// collations of INFORMATION_SCHEMA count as none.
bool takes_collation(std::int32_t type_code);
bool builtin_collation(std::int32_t id);
// The collation `name` of `schema` (empty: the default schema), else of INFORMATION_SCHEMA,
// into *id: 0, no_row when neither has it, or an error.
std::int32_t find_collation(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                            std::int32_t* id);

// Each column of table `table` in ordinal order, as ddgco1_c reads it:
// `each(facts, name bytes)` answers 0 to go on, anything else to stop with that answer. 0
// after the last column, or the catalog's error.
template <typename Each>
std::int32_t for_each_column(std::int32_t usr, std::int32_t table, Each each) {
  namespace cf = primitives::column_facts;
  for (std::int32_t ordinal = 1;; ++ordinal) {
    std::array<std::int32_t, cf::words> facts{};
    std::array<std::uint8_t, name_bytes> name{};
    facts[cf::ordinal] = ordinal;
    Status s(usr);
    ddgco1_c(s.data(), primitives::column_access::by_ordinal, table, facts.data(), name.data());
    if (s.result() == no_row) return 0;
    if (s.result() != 0) return s.result();
    if (const std::int32_t r = each(facts, name); r != 0) return r;
  }
}

// An executor's run: -19075 without a work area, -19089 for arguments that are not `valid`,
// else what `work` answers for the area.
template <typename Work>
void execute(std::int32_t* status, bool valid, Work work) {
  std::int32_t* area = work_area_of(status[1]);
  if (area == nullptr) {
    status[0] = primitives::code::no_work_area;
  } else {
    status[0] = valid ? work(area) : primitives::code::invalid_parameter;
  }
}

}  // namespace tavik::dictionary::executors
