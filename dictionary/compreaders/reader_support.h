// What the compilers' readers share: a package held for one call, the name whose rights
// apply, name lookups along the SQL path, and the path parameter of a catalog statement.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/readers/package_layout.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::dictionary::compreaders {

// A table or domain package taken by a lookup and given back when the holder ends. The
// lookup's status goes to `status` (its second word the session).
class Held {
 public:
  static constexpr std::int32_t table = 1;
  static constexpr std::int32_t domain = 2;
  Held(std::int32_t* status, std::int32_t kind, std::int32_t id);
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  explicit operator bool() const { return package_ != 0; }
  std::int32_t& word(std::int32_t k) const { return services::cacherelease::pool_word(package_, k); }
  const std::uint8_t* bytes(std::int32_t byte_offset) const {
    return services::cacherelease::pool_bytes(package_, byte_offset);
  }
  bool base_table() const { return word(tip::type) == tip::type_base; }
  // A base table's TIPTAB word.
  std::int32_t table_word(std::int32_t k) const { return word(word(tip::tiptab_wo) + k); }
  // Whether the bytes of `name` are the package's creator name.
  bool created_by(std::span<const std::uint8_t> name) const;

 private:
  std::int32_t package_ = 0;
  std::int32_t read_s_ = 0;
  std::int32_t kind_ = 0;
};

// The name whose rights apply to the session (ddlus2), trimmed; nothing with status[0] set
// when it cannot be had.
struct Ident {
  std::array<std::uint8_t, name_bytes> name{};
  std::int32_t length = 0;
  std::span<const std::uint8_t> text() const { return {name.data(), static_cast<std::size_t>(length)}; }
};
std::optional<Ident> rights_name(std::int32_t* status);

// The schemas an unqualified name is looked up in: during CREATE SCHEMA (a dictionary work
// area whose schema flag is set) the schema being created alone, otherwise the entries of
// the session's SQL path up to the first NULL or empty one.
class SearchPath {
 public:
  explicit SearchPath(std::int32_t session);
  std::int32_t count() const { return count_; }
  std::span<const std::uint8_t> schema(std::int32_t k) const { return schemas_[static_cast<std::size_t>(k)]; }
  // The schema being created during CREATE SCHEMA, empty otherwise.
  static std::span<const std::uint8_t> schema_being_defined(std::int32_t session);

 private:
  std::array<std::uint8_t, sql_path::bytes> path_{};
  std::array<std::span<const std::uint8_t>, sql_path::entries> schemas_{};
  std::int32_t count_ = 0;
};

// The length of a 128-byte field without its trailing blanks.
std::int32_t trimmed_length(std::span<const std::uint8_t> field);

}  // namespace tavik::dictionary::compreaders
