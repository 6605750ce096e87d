// Test support of the compilers' readers: a SYSDB made by the boot with the engine started
// on it, the catalog tables of the readers described by their structure rows, row makers
// of the catalog rows a table package is built from, and the session's ident and SQL path
// as a compilation sees them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/tablecache/table_cache.h"
#include "exec/records/request_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "kernel/dktras/transaction_internal.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"
#include "services/sessions/sessions.h"

namespace tavik::testing::compreaders {

using namespace catalog_rows;
using services::cacherelease::pool_word;

inline constexpr std::int32_t bank = 5;

// The SQL path of session `usr`: up to three schemas, then a NULL entry (the first entry
// NULL when `null_first`); dssph2's result.
inline std::int32_t set_path(std::int32_t usr, const std::vector<std::string>& schemas, bool null_first = false) {
  namespace sp = dictionary::compreaders::sql_path;
  std::array<std::uint8_t, sp::bytes> path{};
  path.fill(sp::end);
  for (std::size_t k = 0; k < schemas.size() && k < sp::entries; ++k) {
    std::uint8_t* entry = path.data() + sp::entry_bytes * k;
    entry[0] = null_first && k == 0 ? sp::end : sp::present;
    std::fill_n(entry + 1, dictionary::name_bytes, ' ');
    std::copy(schemas[k].begin(), schemas[k].end(), entry + 1);
  }
  std::int32_t s[2] = {0, usr};
  dssph2(s, path.data());
  return s[0];
}

// The current ident name of session `usr`.
inline void set_ident(std::int32_t usr, std::string_view name) {
  const std::int32_t level = pool_word(usr, exec::usr_block::lvl);
  auto* text = reinterpret_cast<std::uint8_t*>(&pool_word(level, exec::lvl::name));
  std::fill_n(text, dictionary::name_bytes, ' ');
  std::copy(name.begin(), name.end(), text);
}

// How many holders the table's cached package has besides this look-up (which builds the
// package if it is not cached yet); -1 when it cannot be had.
inline std::int32_t package_holders(std::int32_t usr, std::int32_t table_id) {
  std::int32_t s[2] = {0, usr};
  const std::int32_t package = ddtiplookup2_c(s, table_id);
  if (package == 0) return -1;
  // READ_S counts down from 1, the free semaphore, by one a use: this look-up's makes it 0.
  const std::int32_t holders = -pool_word(package, dictionary::tip::read_s + semaphore_word::count);
  services::cacherelease::release_use(package, dictionary::tip::read_s);
  return holders;
}

// The rows of a base table of INTEGER columns A, B, ... in `schema`: its object, table and
// column rows and its key constraint on databank 5 (a primary key on A, or an internal key
// column 0 when `primary` is false).
inline std::vector<Record> base_table(std::string_view schema, std::int32_t id, std::string_view name,
                                      std::int32_t columns_count, bool primary = true) {
  std::vector<Record> rows = {object(id, "BASE TABLE", name, schema)};
  const std::int32_t first = primary ? 1 : 0;
  rows.push_back(table_row(id, columns_count + 1 - first));
  for (std::int32_t k = first; k <= columns_count; ++k) {
    const std::string column_name = k == 0 ? std::string("SYSKEY") : std::string(1, static_cast<char>('A' + k - 1));
    rows.push_back(column(id, column_name, k, 7 * k, 7));
  }
  if (primary) {
    rows.push_back(constraint(id, "PRIMARY KEY", id + 1, 1, 7));
    rows.push_back(key_column(id, id + 1, 1, "A", "PRIMARY KEY"));
  } else {
    rows.push_back(constraint(id, "INTERNAL KEY", id + 1, 1, 7));
  }
  return rows;
}

// The DATABANKS row of databank 5.
inline Record databank_row() {
  Record r(databanks);
  r.number("DATABANK_SYSID", bank).number("DATABANK_SEQNO", 0).number("DATABANK_FILENO", 0);
  r.text("DATABANK_NAME", "B5").text("DATABANK_FILENAME", "b5.dbf").text("DATABANK_TYPE", "TRANSACTIONAL");
  return r;
}

// A SYSDB after the generator's start, with the thread's statements open and the structure
// rows of the readers' catalog tables written.
// The system record's mode for one test: the engine as a server runs it instead of the
// generator's, which the fixture starts.
class SystemModeForReaders {
 public:
  explicit SystemModeForReaders(std::int32_t mode)
      : word_(pool_word(sql_pool_system_record(dbdyn2), exec::sys::mode)), kept_(word_) {
    word_ = mode;
  }
  ~SystemModeForReaders() { word_ = kept_; }
  SystemModeForReaders(const SystemModeForReaders&) = delete;
  SystemModeForReaders& operator=(const SystemModeForReaders&) = delete;

 private:
  std::int32_t& word_;
  std::int32_t kept_;
};

// Counts a commit as a validation does, without changing anything: what the readers
// remember as absent is asked again.
inline void count_a_commit() { kernel::txn::detail::raise_counter(kernel::txn::area_txn::commit_counter); }

class CompilerReaders : public CatalogStructureTest {
 protected:
  void SetUp() override {
    CatalogStructureTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(insert_catalog_structure(compiler_reader_tables));
  }

  static std::array<std::int32_t, 2> status(std::int32_t option = 0) {
    auto s = session_status();
    s[0] = option;
    return s;
  }
  static std::int32_t session() { return session_status()[1]; }

  // The session's SQL path: up to three schemas, then a NULL entry.
  static void set_path(const std::vector<std::string>& schemas, bool null_first = false) {
    ASSERT_EQ(compreaders::set_path(session(), schemas, null_first), 0);
  }
  static void set_ident(std::string_view name) { compreaders::set_ident(session(), name); }
};

}  // namespace tavik::testing::compreaders
