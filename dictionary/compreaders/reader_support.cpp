// What the compilers' readers share (reader_support.h).
#include "dictionary/compreaders/reader_support.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/tablecache/table_cache.h"
#include "exec/records/request_layout.h"
#include "kernel/dktras/transactions.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "services/cacherelease/cache_release.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::dictionary::compreaders {

using services::cacherelease::pool_bytes;
using services::cacherelease::pool_word;
namespace wa = ddwork::work_area;

namespace {

// The calling thread's kept table package (TableKeep).
struct KeptTablePackage {
  bool open = false;
  std::int32_t table_id = 0;
  std::int32_t package = 0;  // 0: none kept
  std::int32_t lent = 0;     // holders reading it now
};
// Each thread has its own keep, so no lock guards it. A holder stores a pointer to `lent` in here,
// so it must end on the thread that made it.
thread_local KeptTablePackage kept_table_package;

// Only the upper half of the pool stamp is used: a stamp of 0x0000000500000012 gives 5, so changes
// in the lower 32 bits leave the point equal.
AbsenceCheck::Point point_now() {
  constexpr int format_count_shift = 32;
  const kernel::CommitPosition commits = kernel::commit_position();
  return {static_cast<std::uint32_t>(sql_pool_stamp(dbdyn2) >> format_count_shift), commits.count,
          commits.under_way};
}

// Without a system record or a positive session the answer is no, and the lookup simply goes to
// the catalog. Scopes 2 (a kept DDL transaction) and 3 (an open one) fail the last test.
bool absences_usable(std::int32_t session) {
  constexpr std::int32_t scope_dml = 1;  // TRANSACTION_SCOPE of a transaction that changes data only
  constexpr std::int32_t generator_new = -242;
  constexpr std::int32_t generator = 242;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  if (system == 0 || session <= 0) return false;
  const std::int32_t mode = pool_word(system, exec::sys::mode);
  return mode != generator_new && mode != generator && dstpscope2_c(session) <= scope_dml;
}

// The remembered absences, each with the point it was read at.
class AbsentNames {
 public:
  // Entries are not cleared when a commit is counted; their point just stops matching. An unused
  // entry cannot match either: its point has `under_way` true, and `known` asks only with it
  // false.
  bool holds(const AbsenceKey& key, const AbsenceCheck::Point& now) {
    const std::scoped_lock lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.point == now && e.matches(key)) return true;
    }
    return false;
  }

  // The entries form a ring: after slot 63 the next is 0, so the oldest absence is overwritten.
  // Two threads that miss the same name may both store it, which costs a slot but changes no
  // answer.
  void keep(const AbsenceKey& key, const AbsenceCheck::Point& point) {
    const std::scoped_lock lock(mutex_);
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.kind = key.kind;
    e.point = point;
    e.rights.assign(key.rights);
    e.schema.assign(key.schema);
    e.name.assign(key.name);
  }

 private:
  struct Text {
    std::array<std::uint8_t, name_bytes> bytes{};
    std::size_t length = 0;
    // The bytes are copied because the key only views its caller's memory, while the entry
    // outlives the call.
    void assign(std::span<const std::uint8_t> t) {
      length = std::min(t.size(), bytes.size());
      std::copy_n(t.begin(), length, bytes.begin());
    }
    bool equals(std::span<const std::uint8_t> t) const {
      return t.size() == length && std::equal(t.begin(), t.end(), bytes.begin());
    }
  };
  struct Entry {
    std::int32_t kind = 0;  // 0: empty
    AbsenceCheck::Point point;
    Text rights, schema, name;
    bool matches(const AbsenceKey& key) const {
      return kind == key.kind && name.equals(key.name) && schema.equals(key.schema) &&
             rights.equals(key.rights);
    }
  };
  static constexpr std::size_t capacity = 64;
  std::mutex mutex_;
  std::array<Entry, capacity> entries_{};
  std::size_t next_ = 0;
};

AbsentNames& absent_names() {
  static AbsentNames names;
  return names;
}

}  // namespace

// The point must be taken before the catalog is asked. Taken afterwards, it could already count a
// commit that the lookup did not see.
AbsenceCheck::AbsenceCheck(std::int32_t session) : usable_(absences_usable(session)) {
  if (usable_) point_ = point_now();
}

bool AbsenceCheck::known(const AbsenceKey& key) const {
  return usable_ && !point_.under_way && absent_names().holds(key, point_);
}

// The point is read a second time to catch a commit during the lookup: with 7 commits at the start
// and 8 now, the name may exist by now, so nothing is stored.
void AbsenceCheck::found_absent(const AbsenceKey& key) const {
  if (usable_ && !point_.under_way && point_now() == point_) absent_names().keep(key, point_);
}

// Three ways to get a package: borrowed from the keep, looked up and put into the keep, or looked
// up for this holder alone. `lent_` is set in the first two and tells the destructor which way to
// give back.
Held::Held(std::int32_t* status, std::int32_t kind, std::int32_t id) : kind_(kind) {
  if (kind == domain) {
    package_ = dddiplookup2_c(status, id);
    read_s_ = dip::read_s;
    return;
  }
  // Any other kind leaves the holder empty and `status` untouched.
  if (kind != table) return;
  read_s_ = tip::read_s;
  KeptTablePackage& keep = kept_table_package;
  if (keep.open && keep.package != 0 && keep.table_id == id) {
    // Lent here, not on a path shared with the lookup below: after the lookup's call the
    // thread's keep is looked up again, which a lend would then pay for too.
    package_ = keep.package;
    // No lookup runs on this path, so the success status has to be set here.
    status[0] = 0;
    lent_ = &keep.lent;
    ++keep.lent;
    return;
  }
  // With table 10 lent out and table 20 asked for, 20 goes past the keep, since replacing 10 would
  // release a package that is still being read.
  if (!keep.open || keep.lent != 0) {
    // Another table's package is being read: this one is taken and given back alone.
    package_ = ddtiplookup2_c(status, id);
    return;
  }
  // The kept package goes back before another lookup: one table package at a time.
  if (keep.package != 0) services::cacherelease::release_use(std::exchange(keep.package, 0), tip::read_s);
  package_ = ddtiplookup2_c(status, id);
  // After a failed lookup the keep is already empty, because the exchange above zeroed its
  // package, so a stale `table_id` cannot match.
  if (package_ == 0) return;
  keep.package = package_;
  keep.table_id = id;
  lent_ = &keep.lent;
  ++keep.lent;
}

Held::~Held() {
  if (lent_ != nullptr) {
    // A close in between (never from inside a reader) has taken the use back already.
    if (*lent_ > 0) --*lent_;
  } else if (package_ != 0) {
    services::cacherelease::release_use(package_, read_s_);
  }
}

// A nested caller gets false and must leave the closing to the outer one.
bool TableKeep::open() {
  KeptTablePackage& keep = kept_table_package;
  if (keep.open) return false;
  keep.open = true;
  return true;
}

void TableKeep::close() {
  KeptTablePackage& keep = kept_table_package;
  if (keep.package != 0) services::cacherelease::release_use(keep.package, tip::read_s);
  // The reset also zeroes `lent`, which is why a holder's end checks the count before lowering it.
  keep = KeptTablePackage{};
}

std::int32_t TableKeep::kept_table() {
  const KeptTablePackage& keep = kept_table_package;
  return keep.package != 0 ? keep.table_id : 0;
}

// The creator's name lies directly behind the schema and object names: with names starting at byte
// 400, a schema of 3 bytes and a table of 5, it starts at 408. An empty creator name matches
// nothing.
bool Held::created_by(std::span<const std::uint8_t> name) const {
  const bool is_table = kind_ == table;
  const std::int32_t creator_cc = word(is_table ? tip::creator_cc : dip::creator_cc);
  if (creator_cc == 0 || creator_cc != static_cast<std::int32_t>(name.size())) return false;
  const std::int32_t at = word(is_table ? tip::name_bo : dip::name_bo) +
                          word(is_table ? tip::schema_cc : dip::schema_cc) +
                          word(is_table ? tip::table_cc : dip::domain_cc);
  return std::equal(name.begin(), name.end(), bytes(at));
}

std::int32_t trimmed_length(std::span<const std::uint8_t> field) {
  constexpr std::uint8_t blank = ' ';
  std::int32_t length = 0;
  mdrskc_c(field.data(), 0, -static_cast<std::int32_t>(field.size()), &blank, &length);
  return length;
}

std::optional<Ident> rights_name(std::int32_t* status) {
  Ident ident;
  // The call gets its own status pair, so the caller's `status[0]` changes only on failure.
  std::int32_t st[2] = {0, status[1]};
  ddlus2(st, ident.name.data(), &ident.length);
  if (st[0] != 0) {
    status[0] = st[0];
    return std::nullopt;
  }
  return ident;
}

// The result views the work area in the pool, so it must not be used after that area is freed; the
// constructor copies it.
std::span<const std::uint8_t> SearchPath::schema_being_defined(std::int32_t session) {
  const std::int32_t area = session > 0 ? pool_word(session, exec::usr_block::dducom) : 0;
  if (area == 0 || pool_word(area, wa::schema_definition) < 1) return {};
  const std::int32_t length = std::clamp(pool_word(area, wa::default_schema_length), 0, wa::name_bytes);
  return {pool_bytes(area, 4 * wa::default_schema), static_cast<std::size_t>(length)};
}

// The session's path comes whole into the search path's bytes.
static_assert(exec::lvl::path_bytes == sql_path::bytes);

// The schemas view `path_`, so they last only as long as this object. If the session's path cannot
// be read, the count stays 0 and no error is reported.
SearchPath::SearchPath(std::int32_t session) {
  if (const auto defined = schema_being_defined(session); !defined.empty()) {
    std::copy(defined.begin(), defined.end(), path_.begin());
    schemas_[0] = {path_.data(), defined.size()};
    count_ = 1;
    return;
  }
  std::int32_t st[2] = {0, session};
  dsgph2(st, path_.data());
  if (st[0] != 0) return;
  for (std::int32_t k = 0; k < sql_path::entries; ++k) {
    const std::span<const std::uint8_t> entry(path_.data() + k * sql_path::entry_bytes, sql_path::entry_bytes);
    if (entry[0] == sql_path::end) break;
    // Byte 0 of an entry is its mark and the name starts at byte 1. The first end mark or
    // all-blank name ends the path, even if later entries are filled.
    const std::span<const std::uint8_t> name = entry.subspan(1);
    const std::int32_t length = trimmed_length(name);
    if (length == 0) break;
    schemas_[static_cast<std::size_t>(count_++)] = name.first(static_cast<std::size_t>(length));
  }
}

}  // namespace tavik::dictionary::compreaders
