// The shared frame of the catalog-level executors (executor_frame.h).
#include "dictionary/executors/executor_frame.h"

#include <cstring>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::executors {

namespace wa = ddwork::work_area;

// The row layer's answer to a second row of a unique key.
constexpr std::int32_t unique_violation = -10110;

// Refuses a name that does not fit instead of cutting it: 128 bytes pass, 129 give nullopt.
std::optional<Name> Name::of(const std::uint8_t* text, const std::int32_t* length) {
  const std::int32_t n = length != nullptr ? *length : -1;
  // A null length has become -1 and fails here. Null text is accepted only with length 0, which
  // gives an empty name.
  if (n < 0 || n > name_bytes || (n > 0 && text == nullptr)) return std::nullopt;
  Name name;
  std::copy_n(text, n, name.bytes.begin());
  name.length = n;
  return name;
}

// Unlike the checked overload, this one cuts silently: a text of 130 bytes keeps its first 128.
// Bytes after the length stay zero, not blank.
Name Name::of(std::string_view text) {
  Name name;
  std::ranges::copy(text.substr(0, name_bytes), name.bytes.begin());
  name.length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), name_bytes));
  return name;
}

// Trailing blanks are dropped from the held name only, so `text` must come without them: a held
// "AB  " equals "AB" but never "AB ".
bool Name::is(std::string_view text) const {
  std::int32_t n = length;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), n) == text;
}

// Strips the other name here and leaves its own blanks to is(), so the comparison gives the same
// answer both ways round.
bool Name::same_as(const Name& other) const {
  std::int32_t n = other.length;
  while (n > 0 && other.bytes[n - 1] == ' ') --n;
  return is(std::string_view(reinterpret_cast<const char*>(other.bytes.data()), n));
}

// Goes in two steps, from the session's record to the pool number it keeps in dducom, and from
// that to the area.
std::int32_t* work_area_of(std::int32_t usr) {
  const std::int32_t* u = pool_record(usr);
  return u != nullptr ? pool_record(u[exec::usr_block::dducom]) : nullptr;
}

// `at` and `length_at` are word indexes into the area. The stored length is clamped, so 200 reads
// as 128 and -5 as 0, yet all 128 bytes are copied whatever the length.
Name name_in(const std::int32_t* area, std::int32_t at, std::int32_t length_at) {
  Name name;
  name.length = std::clamp(area[length_at], 0, name_bytes);
  std::memcpy(name.bytes.data(), &area[at], name_bytes);
  return name;
}

// Blanks the whole field first, so that a short name leaves no tail of a longer one before it. The
// name's length must lie within 0 to 128, as both of() functions ensure.
void set_name(std::int32_t* area, std::int32_t at, std::int32_t length_at, const Name& name) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&area[at]);
  std::fill_n(bytes, name_bytes, ' ');
  std::copy_n(name.bytes.begin(), name.length, bytes);
  area[length_at] = name.length;
}

Name default_schema(const std::int32_t* area) { return name_in(area, wa::default_schema, wa::default_schema_length); }
Name ident_name(const std::int32_t* area) { return name_in(area, wa::ident_name, wa::ident_name_length); }
bool in_schema_definition(const std::int32_t* area) { return area[wa::schema_definition] != 0; }

// ddcso2 takes writable pointers, so it gets a copy and the caller's name stays as it was.
std::int32_t check_schema(std::int32_t usr, const Name& schema) {
  Name copy = schema;
  Status s(usr);
  ddcso2(s.data(), copy.bytes.data(), &copy.length);
  return s.result();
}

// Inside CREATE SCHEMA the check is not made at all. Otherwise a positive answer turns into the
// caller's own refusal code, while 0 and negative errors pass through.
std::int32_t owner_test(std::int32_t usr, const std::int32_t* area, const Name& schema, std::int32_t refusal) {
  if (in_schema_definition(area)) return 0;
  const std::int32_t r = check_schema(usr, schema);
  return r > 0 ? refusal : r;
}

// Word 0 of the status goes in as 0 and comes back as the result; use *id only when that is 0. A
// count of 3 with first id 500 stands for 500, 501 and 502.
std::int32_t new_ids(std::int32_t usr, std::int32_t count, std::int32_t* id) {
  Status s(usr);
  ddsid1_c(s.data(), count, id);
  return s.result();
}

// Callers need to test only for `duplicate`, whichever way the clash was found; other answers pass
// unchanged.
std::int32_t insert_object(std::int32_t usr, const Name& schema, const Name& name, std::int32_t kind,
                           std::int32_t id) {
  Status s(usr);
  ddiob1_c(s.data(), schema.bytes.data(), schema.length, name.bytes.data(), name.length, kind, id);
  // OBJECTS' unique index on the name answers for the kinds the primitive does not look up.
  return s.result() == unique_violation ? duplicate : s.result();
}

// Name::of cuts at 128 bytes, so the prefix must leave room for the digits, up to ten for a
// positive id, or two ids could give the same name.
Name system_name(std::string_view prefix, std::int32_t id) {
  return Name::of(std::string(prefix) + std::to_string(id));
}

bool takes_collation(std::int32_t type_code) {
  namespace tc = typecodes;
  return type_code == tc::character || type_code == tc::character_varying ||
         type_code == tc::character_large_object || type_code == tc::national_char_large_object ||
         type_code == tc::national_character || type_code == tc::national_character_varying;
}

bool builtin_collation(std::int32_t id) {
  constexpr std::array<std::int32_t, 3> builtin = {136, 138, 140};
  return std::ranges::find(builtin, id) != builtin.end();
}

// When `schema` is empty the default schema is searched first, and *id is to be used only on a 0
// answer.
std::int32_t find_collation(std::int32_t usr, const std::int32_t* area, const Name& schema, const Name& name,
                            std::int32_t* id) {
  const Name first = schema.empty() ? default_schema(area) : schema;
  for (const Name& in : {first, Name::of(information_schema)}) {
    Status s(usr);
    ddgci1_c(s.data(), in.bytes.data(), in.length, name.bytes.data(), name.length, 1, id);
    // Only no_row moves on to INFORMATION_SCHEMA. A find ends the search, so the first schema
    // wins, and so does an error, which is thus not reported as a missing collation.
    if (s.result() != no_row) return s.result();
  }
  return no_row;
}

}  // namespace tavik::dictionary::executors
