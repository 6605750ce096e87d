// The descriptor caches end to end: a SYSDB made by the boot, the engine started on it by the
// generator's start, and catalog rows of two tables, a view and a domain written into the
// catalog tables. The packages are built by the real reader images on first lookup, shared
// by later lookups, given back by their holders, and freed by the engine's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/boot/generator_start_test_support.h"
#include "dictionary/images/internal_images.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/tablecache/table_cache.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/cacherelease/cache_release.h"

namespace tavik::testing {
namespace {

using namespace catalog_rows;
namespace pk = dictionary;
using services::cacherelease::pool_bytes;
using services::cacherelease::pool_word;
using services::cacherelease::release_use;

constexpr std::int32_t bytes_in_use = 31;  // dgsta2_c
constexpr std::int32_t orders = 1000, items = 1001, order_view = 1002, amount = 4000;

// ORDERS: a primary key of columns A and B, an index on NOTE, a 2,000-character default on
// NOTE and the domain AMOUNT on A. ITEMS: one key column. ORDER_VIEW: one column. The
// domain AMOUNT: CHARACTER VARYING(40) with one check constraint and a short default.
std::vector<Record> catalog() {
  Record amount_column = column(orders, "A", 1, 0, 7);
  amount_column.number("DOMAIN_SYSID", amount);
  Record note = column(orders, "NOTE", 3, 14, 7);
  note.national("COLUMN_DEFAULT", 0, 0);  // long: its text lies in SOURCE_DEFINITION
  Record bank(databanks);
  bank.number("DATABANK_SYSID", 5).number("DATABANK_SEQNO", 0).number("DATABANK_FILENO", 0);
  bank.text("DATABANK_NAME", "B5").text("DATABANK_FILENAME", "b5.dbf").text("DATABANK_TYPE", "TRANSACTIONAL");
  Record view(views);
  view.number("VIEW_SYSID", order_view).text("CHECK_OPTION", "NONE").text("IS_UPDATABLE", "NO");
  view.text("IS_INSTEAD_OF", "NO");
  Record domain(domains);
  domain.number("DOMAIN_SYSID", amount).text("DATA_TYPE", "CHARACTER VARYING").number("CHAR_MAX_LENGTH", 40);
  domain.number("INTERNAL_LENGTH", 41).text("ANY_CONSTRAINT", "YES").national("DOMAIN_DEFAULT", 3, 'd');
  Record domain_user(usage_privileges);
  domain_user.number("OBJECT_SYSID", amount).text("OBJECT_PRIVILEGE", "DOMAIN").text("GRANTEE", "OWNER");
  domain_user.text("GRANTOR", "_SYSTEM");
  return {
      bank,
      object(orders, "TABLE", "ORDERS"),
      table_row(orders, 3),
      schema_object(5000, "S1", "OWNER"),
      constraint(orders, "PRIMARY KEY", 2001, 2, 14),
      constraint(orders, "INDEX", 2002, 1, 21),
      key_column(orders, 2001, 1, "A", "PRIMARY KEY"),
      key_column(orders, 2001, 2, "B", "PRIMARY KEY"),
      key_column(orders, 2002, 1, "NOTE", "INDEX"),
      amount_column,
      column(orders, "B", 2, 7, 7),
      note,
      source(orders, "NOTE", "DEFAULT", 1, 2000, 800, 'a'),
      source(orders, "NOTE", "DEFAULT", 2, 2000, 800, 'b'),
      source(orders, "NOTE", "DEFAULT", 3, 2000, 400, 'z'),
      object(items, "TABLE", "ITEMS", "S2"),
      table_row(items, 1),
      constraint(items, "PRIMARY KEY", 2011, 1, 7),
      key_column(items, 2011, 1, "K", "PRIMARY KEY"),
      column(items, "K", 1, 0, 7),
      object(order_view, "VIEW", "ORDER_VIEW"),
      table_row(order_view, 1),
      view,
      column(order_view, "A", 1, 0, 7),
      object(amount, "DOMAIN", "AMOUNT"),
      domain,
      domain_user,
      Record(domain_constraints).number("DOMAIN_SYSID", amount).number("CONSTRAINT_SYSID", 3010),
      Record(check_constraints).number("CONSTRAINT_SYSID", 3010),
  };
}

class CacheEndToEnd : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    if (HasFatalFailure()) return;
    // The first set-up of the thread variables holds for the process, and the generator's
    // start would make them process-wide; the threaded cache tests of this program need one
    // set per thread, which serves a single thread as well.
    std::int32_t s[2] = {1, 0};
    mdrthi(s);
    ASSERT_TRUE(s[0] == 0 || s[0] == -2) << s[0];
    images::register_internal_images();
    level_ = dgsta2_c(dbdyn2, bytes_in_use);
    ASSERT_EQ(start_generator(), 0);
    running_ = true;
    ASSERT_EQ(open_thread_statements(), 0);
    ASSERT_NO_FATAL_FAILURE(insert_catalog_structure());
    ASSERT_NO_FATAL_FAILURE(insert(catalog()));
  }
  void TearDown() override {
    // The stop waits for every holder: a test that ended early gives its uses back here.
    while (!held_.empty()) give_back(held_.back().package);
    stop();
    BootTest::TearDown();
  }
  void stop() {
    if (running_) stop_engine();
    running_ = false;
  }

  // Looks a table (or a domain) up: the package, of which the test then holds one use.
  std::int32_t take(std::int32_t id, bool domain = false) {
    auto s = session_status();
    const std::int32_t p = domain ? dddiplookup2_c(s.data(), id) : ddtiplookup2_c(s.data(), id);
    EXPECT_EQ(s[0], 0) << id;
    if (p != 0) held_.push_back({p, domain ? pk::dip::read_s : pk::tip::read_s});
    return p;
  }
  // Gives one use of the package back.
  void give_back(std::int32_t p) {
    const auto use = std::find_if(held_.begin(), held_.end(), [p](const Use& u) { return u.package == p; });
    ASSERT_NE(use, held_.end()) << p;
    release_use(use->package, use->read_s);
    held_.erase(use);
  }

  // The ids of a cache's entries, in order.
  static std::vector<std::int32_t> cached(std::int32_t field, std::int32_t id_word) {
    const services::cacherelease::ListHold hold(field);
    std::vector<std::int32_t> ids;
    for (std::int32_t b = 0; hold.exists() && b < hold.buckets(); ++b) {
      for (std::int32_t e = hold.head(b); e != 0; e = pool_word(e, 0)) ids.push_back(pool_word(e, id_word));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::string text(std::int32_t record, std::int32_t byte_offset, std::int32_t length) {
    const auto* b = reinterpret_cast<const char*>(pool_bytes(record, byte_offset));
    return {b, b + length};
  }
  // The schema, object and creator names of a package's name area.
  static std::string names(std::int32_t p, std::int32_t name_bo, std::int32_t first_cc) {
    return text(p, pool_word(p, name_bo),
                pool_word(p, first_cc) + pool_word(p, first_cc + 1) + pool_word(p, first_cc + 2));
  }
  // The name index entry of the package's schema and table name of that kind: its object id.
  static std::int32_t named(std::int32_t p, std::int32_t kind) {
    const std::uint8_t* n = pool_bytes(p, pool_word(p, pk::tip::name_bo));
    const std::int32_t schema_cc = pool_word(p, pk::tip::schema_cc);
    return ddtixlookup2_c(n, 0, schema_cc, n, schema_cc, pool_word(p, pk::tip::table_cc), kind);
  }
  // Enters the package's names as the table-name resolver does after its catalog lookup.
  static void enter(std::int32_t p) {
    const std::uint8_t* n = pool_bytes(p, pool_word(p, pk::tip::name_bo));
    const std::int32_t schema_cc = pool_word(p, pk::tip::schema_cc);
    auto s = session_status();
    ddtixload2_c(s.data(), pool_word(p, pk::tip::tabid), n, 0, schema_cc, n, schema_cc,
                 pool_word(p, pk::tip::table_cc), pk::tix::kind_table);
    EXPECT_EQ(s[0], 0);
  }

  struct Use {
    std::int32_t package, read_s;
  };
  std::vector<Use> held_;
  std::int64_t level_ = 0;
  bool running_ = false;
};

// The first lookups build each package from its catalog rows: the table packages with their
// keys, index, columns, long default and names; the view's; the domain's with its check.
TEST_F(CacheEndToEnd, FirstLookupsBuildThePackagesFromTheCatalog) {
  namespace tip = pk::tip;
  EXPECT_TRUE(cached(exec::sys::tip_list, tip::tabid).empty());
  EXPECT_TRUE(cached(exec::sys::dip_list, pk::dip::domid).empty());

  const std::int32_t p = take(orders);
  ASSERT_NE(p, 0);
  const auto w = [p](std::int32_t k) { return pool_word(p, k); };
  EXPECT_EQ(w(tip::read_s), 0) << "the caller is its one holder";
  EXPECT_EQ(w(tip::type), tip::type_base);
  EXPECT_EQ(names(p, tip::name_bo, tip::schema_cc), "S1ORDERSOWNER");
  const std::int32_t base = w(tip::tiptab_wo);
  EXPECT_EQ(w(base + pk::tiptab::primary_key_id), 2001);
  EXPECT_EQ(w(base + pk::tiptab::primary_key_cnt), 2);
  EXPECT_EQ(w(base + pk::tiptab::keylen), 14);
  EXPECT_EQ(w(base + pk::tiptab::lid), 5);
  EXPECT_EQ(w(base + pk::tiptab::attribute), 2) << "T of NTL";
  // Columns 1..3 (no internal key): A of the domain, and NOTE with its default of three
  // pieces, 6,000 bytes.
  ASSERT_EQ(w(tip::tipcol_cnt), 3);
  const std::int32_t a = w(tip::tipcol_wo);
  const std::int32_t note = a + 2 * pk::tipcol::words;
  EXPECT_EQ(w(a + pk::tipcol::domain_id), amount);
  EXPECT_EQ(text(p, w(note + pk::tipcol::name_bo), w(note + pk::tipcol::name_cc)), "NOTE");
  EXPECT_EQ(w(note + pk::tipcol::record_offset), 14);
  ASSERT_EQ(w(note + pk::tipcol::default_cc), 2000);
  const std::int32_t d = w(note + pk::tipcol::default_bo);
  EXPECT_EQ(text(p, d, 1) + text(p, d + 2399, 2) + text(p, d + 4799, 2) + text(p, d + 5999, 1), "aabbzz");
  // The primary key, then the index with the key's columns behind its own, their offsets
  // shifted by the index's key length less the primary key's.
  ASSERT_EQ(w(tip::tipind_cnt), 2);
  const std::int32_t primary = w(tip::tipind_wo);
  EXPECT_EQ(w(primary + pk::tipind::index_type), pk::tipind::primary_key);
  ASSERT_EQ(w(primary + pk::tipind::column_cnt), 2);
  const std::int32_t index = primary + pk::tipind::words + 2 * pk::tipindcol::words;
  EXPECT_EQ(w(index + pk::tipind::index_type), pk::tipind::index);
  EXPECT_EQ(w(index + pk::tipind::index_id), 2002);
  ASSERT_EQ(w(index + pk::tipind::column_cnt), 3);
  const std::array<std::array<std::int32_t, 2>, 3> index_columns = {
      {{3, 0}, {1, 7}, {2, 14}}};  // colno, offset
  for (std::size_t j = 0; j < index_columns.size(); ++j) {
    const std::int32_t c = index + pk::tipind::words + static_cast<std::int32_t>(j) * pk::tipindcol::words;
    EXPECT_EQ(w(c + pk::tipindcol::colno), index_columns[j][0]) << j;
    EXPECT_EQ(w(c + pk::tipindcol::col_offset), index_columns[j][1]) << j;
  }
  EXPECT_EQ(w(tip::tipchk_cnt), 0);
  EXPECT_EQ(w(tip::tiptrg_wo), 0);

  const std::int32_t other = take(items);
  ASSERT_NE(other, 0);
  EXPECT_EQ(pool_word(other, tip::tipcol_cnt), 1);
  EXPECT_EQ(pool_word(other, tip::tipind_cnt), 1);
  EXPECT_EQ(names(other, tip::name_bo, tip::schema_cc), "S2ITEMS");  // a schema without owner: no creator

  const std::int32_t view = take(order_view);
  ASSERT_NE(view, 0);
  EXPECT_EQ(pool_word(view, tip::type), tip::type_view);
  EXPECT_EQ(pool_word(view, tip::tiptab_wo), 0);
  EXPECT_EQ(pool_word(view, tip::tipcol_wo), tip::header_words + pk::tipvie::words);
  EXPECT_EQ(pool_word(view, tip::tipvie_wo), tip::header_words);
  EXPECT_EQ(pool_word(view, tip::header_words + pk::tipvie::view_updatable), 0);

  const std::int32_t dip = take(amount, true);
  ASSERT_NE(dip, 0);
  namespace dp = pk::dip;
  EXPECT_EQ(pool_word(dip, dp::read_s), 0);
  EXPECT_EQ(pool_word(dip, dp::description + pk::domain_desc::type), 5);
  EXPECT_EQ(pool_word(dip, dp::description + pk::domain_desc::size), 40);
  EXPECT_EQ(pool_word(dip, dp::description + pk::domain_desc::storage), 41);
  ASSERT_EQ(pool_word(dip, dp::dipdom_cnt), 1);
  EXPECT_EQ(pool_word(dip, dp::first_dipdom + pk::check_entry::id), 3010);
  EXPECT_EQ(names(dip, dp::name_bo, dp::schema_cc), "S1AMOUNTOWNER");
  EXPECT_EQ(pool_word(dip, dp::default_cc), 3);

  EXPECT_EQ(cached(exec::sys::tip_list, tip::tabid), (std::vector<std::int32_t>{orders, items, order_view}));
  EXPECT_EQ(cached(exec::sys::dip_list, dp::domid), std::vector<std::int32_t>{amount});
  for (const std::int32_t held : {p, other, view, dip}) give_back(held);
}

// Later lookups take a further use of the same package and build nothing; the holders give
// their uses back, the packages stay cached, and the engine's stop frees them with the name
// index, leaving the SQL pool's use where it was before the start.
TEST_F(CacheEndToEnd, LaterLookupsShareThePackagesAndTheStopFreesThem) {
  namespace tip = pk::tip;
  namespace dp = pk::dip;
  struct Cache {
    std::int32_t id, read_s;
    bool domain;
  };
  const std::array<Cache, 4> caches = {{{orders, tip::read_s, false},
                                        {items, tip::read_s, false},
                                        {order_view, tip::read_s, false},
                                        {amount, dp::read_s, true}}};
  std::array<std::int32_t, caches.size()> first{};
  for (std::size_t k = 0; k < caches.size(); ++k) {
    first[k] = take(caches[k].id, caches[k].domain);
    ASSERT_NE(first[k], 0) << caches[k].id;
  }
  const std::int64_t built = dgsta2_c(dbdyn2, bytes_in_use);
  for (std::size_t k = 0; k < caches.size(); ++k) {
    EXPECT_EQ(take(caches[k].id, caches[k].domain), first[k]) << caches[k].id;
    EXPECT_EQ(pool_word(first[k], caches[k].read_s), -1) << "two holders of " << caches[k].id;
  }
  EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), built) << "a hit builds nothing";

  // The name index: a miss until the names are entered; entering them again adds nothing,
  // and a domain of the same names is another kind.
  for (std::size_t k = 0; k < 3; ++k) {
    const std::int32_t p = first[k];
    EXPECT_EQ(named(p, pk::tix::kind_table), 0) << caches[k].id;
    enter(p);
    EXPECT_EQ(named(p, pk::tix::kind_table), caches[k].id);
    const std::int64_t entered = dgsta2_c(dbdyn2, bytes_in_use);
    enter(p);
    EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), entered) << caches[k].id;
    EXPECT_EQ(named(p, pk::tix::kind_domain), 0) << caches[k].id;
  }
  EXPECT_EQ(cached(exec::sys::tix_list, pk::tix::objid),
            (std::vector<std::int32_t>{orders, items, order_view}));

  for (std::size_t k = 0; k < caches.size(); ++k) {
    give_back(first[k]);
    give_back(first[k]);
    EXPECT_EQ(pool_word(first[k], caches[k].read_s), 1) << "no holder of " << caches[k].id;
  }
  EXPECT_EQ(cached(exec::sys::tip_list, tip::tabid), (std::vector<std::int32_t>{orders, items, order_view}));
  EXPECT_EQ(cached(exec::sys::dip_list, dp::domid), std::vector<std::int32_t>{amount});
  EXPECT_GT(dgsta2_c(dbdyn2, bytes_in_use), level_);
  ASSERT_TRUE(held_.empty()) << "the stop would wait for the holder";
  stop();
  EXPECT_EQ(dgsta2_c(dbdyn2, bytes_in_use), level_);
}

}  // namespace
}  // namespace tavik::testing
