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
// lookup's status goes to `status` (its second word the session). While the calling thread
// keeps table packages (TableKeep), a table's package is taken from the keep instead, and
// stays there when the holder ends.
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
  // The count of holders of the thread's keep when the keep lent the package (the keep gives
  // the use back), null otherwise: the end of the holder reaches it without a second look
  // for the thread's keep.
  std::int32_t* lent_ = nullptr;
};

// One compile asks the readers for the same table many times, and each call took the
// table's package from its cache and gave it back. Between open() and close() the calling
// thread keeps the last table package a reader took, with its one use, and lends it to the
// next readers of the same table; a reader of another table gives the kept one back before
// its lookup, so the thread still holds at most one table package at a time.
//
// A package is never refreshed: whoever changes the catalog frees it, and the free waits for
// its holders. So the keep must be closed before anything on this thread changes the
// catalog (a DDL statement's execution), and another session's change of the table waits
// for the close. close() is safe to call when nothing is open.
class TableKeep {
 public:
  // Opens the keep; false when it was open already (the opener closes it).
  static bool open();
  // Gives back the kept package, if any, and ends the keep.
  static void close();
  // The table whose package is kept, 0 when none is (for tests).
  static std::int32_t kept_table();
};

// The name whose rights apply to the session (ddlus2), trimmed; nothing with status[0] set
// when it cannot be had.
struct Ident {
  std::array<std::uint8_t, name_bytes> name{};
  std::int32_t length = 0;
  std::span<const std::uint8_t> text() const { return {name.data(), static_cast<std::size_t>(length)}; }
};
std::optional<Ident> rights_name(std::int32_t* status);

// Names a schema was found to lack, remembered for the process's threads until a commit is
// counted: any commit may have created the name. What was looked for: a name-index kind
// (positive), or a routine kind with the lookup's mode (negative, routine_absence_kind) and
// the rights name whose privileges the lookup checked (empty when it checked none).
struct AbsenceKey {
  std::int32_t kind = 0;
  std::span<const std::uint8_t> rights;
  std::span<const std::uint8_t> schema;
  std::span<const std::uint8_t> name;
};
constexpr std::int32_t routine_absence_kind(std::int32_t routine_kind, std::int32_t mode) {
  constexpr std::int32_t modes = 4;
  return -(1 + routine_kind * modes + mode);
}

// One lookup's use of the remembered absences, taken before it asks the catalog. Nothing is
// remembered for, nor answered to, a session whose own transaction may hold changes of the
// catalog that only it sees and that a rollback could take back: the catalog changes only
// in the dictionary work bracket, whose transaction has DDL scope (open, or kept after the
// bracket), and a transaction of DML scope may not change it. The database generator writes
// catalog rows straight into their tables, outside any commit: it never uses them either.
class AbsenceCheck {
 public:
  explicit AbsenceCheck(std::int32_t session);
  // Whether the schema is known to lack the name.
  bool known(const AbsenceKey& key) const;
  // The catalog answered that the schema lacks the name: remembered unless a commit was
  // validated or under way since the check was taken.
  void found_absent(const AbsenceKey& key) const;

  // The point of the catalog's history a lookup reads: the pools formatted in this process
  // (a new engine has a new catalog) and the kernel's commit count, and whether a validated
  // commit was not yet secured.
  struct Point {
    std::uint32_t pools = 0;
    std::int32_t commits = 0;
    bool under_way = true;
    bool operator==(const Point&) const = default;
  };

 private:
  bool usable_ = false;
  Point point_;
};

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
  // Read only where written: the session's whole path, or the created schema's name alone.
  std::array<std::uint8_t, sql_path::bytes> path_;
  std::array<std::span<const std::uint8_t>, sql_path::entries> schemas_{};
  std::int32_t count_ = 0;
};

// The length of a 128-byte field without its trailing blanks.
std::int32_t trimmed_length(std::span<const std::uint8_t> field);

}  // namespace tavik::dictionary::compreaders
