#include "services/cacherelease/cache_release.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dictionary/readers/package_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/engine_fixture.h"
#include "runtime/platform/enqdeq.h"

namespace tavik::services::cacherelease {
namespace {

namespace pk = dictionary;
namespace hl = exec::hash_list;
namespace sys = exec::sys;

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t length(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

TEST(NameHash, SignedBytesWrapAndConcatenate) {
  struct Case {
    std::string_view text;
    std::int32_t hash;
  };
  for (const Case& c : std::vector<Case>{{"", 0},
                                         {"A", 65},
                                         {"AB", 65 * 31 + 66},
                                         {"\x80", -128},
                                         {"A\xFF", 65 * 31 - 1},
                                         // 31^7 * 'z' overflows 32 bits: the wrapped value.
                                         {"zzzzzzzz", -1'910'022'912}}) {
    EXPECT_EQ(dstiphash1_c(bytes(c.text), 0, length(c.text)), c.hash) << c.text;
  }
  const std::string_view both = "SCHEMA\xC4TABLE";
  EXPECT_EQ(dstiphash2_c(bytes(both), 0, 7, bytes(both), 7, 5), dstiphash1_c(bytes(both), 0, length(both)));
  EXPECT_EQ(dstiphash1_c(bytes(both), 7, 5), dstiphash1_c(bytes("TABLE"), 0, 5)) << "the offset counts";
}

// The words that a table's and a domain's package share in meaning: the cache list, the
// id, the names and the use semaphore, and the kind of the package's name entry.
struct PackageKind {
  std::int32_t list, id, name_bo, schema_cc, name_cc, read_s, name_kind;
};
constexpr PackageKind table_package = {sys::tip_list,      pk::tip::tabid,    pk::tip::name_bo,
                                       pk::tip::schema_cc, pk::tip::table_cc, pk::tip::read_s,
                                       pk::tix::kind_table};
constexpr PackageKind domain_package = {sys::dip_list,       pk::dip::domid,     pk::dip::name_bo,
                                        pk::dip::schema_cc,  pk::dip::domain_cc, pk::dip::read_s,
                                        pk::tix::kind_domain};

// A case run for a table's package and for a domain's, with the release it calls.
struct PackageCase {
  const char* what;
  bool table;
  void (*release)(std::int32_t);
};

// Packages and name entries built by hand in the caches of the engine fixture's system record.
class CacheReleaseTest : public testing::EngineTest {
 protected:
  CacheReleaseTest() { build_ = kernel::build_multi_user; }
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    base_records_ = in_use();
  }

  static std::int64_t in_use() { return dgsta2_c(dbdyn2, 48) - dgsta2_c(dbdyn2, 49); }
  std::int64_t added() const { return in_use() - base_records_; }

  void link(std::int32_t field, std::int32_t key, std::int32_t entry) {
    const std::int32_t list = sys(field);
    std::int32_t& head = word(list, hl::head_of(1, hl::bucket_of(key, word(list, hl::bucket_count))));
    word(entry, 0) = head;
    head = entry;
  }
  static void put_names(std::int32_t record, std::int32_t byte_offset, std::string_view schema,
                        std::string_view name) {
    auto* at = reinterpret_cast<std::uint8_t*>(&word(record, 0)) + byte_offset;
    std::copy(schema.begin(), schema.end(), at);
    std::copy(name.begin(), name.end(), at + schema.size());
  }
  // A cached syntax tree record.
  static std::int32_t tree() { return alloc(4); }

  // A package of `kind` nobody holds whose `checks` check entries from word `check_at` on
  // each get a cached tree, and whose names "S1".`name` follow them; linked into its cache
  // with its own name entry. The caller fills in the words of its kind.
  std::int32_t package(const PackageKind& kind, std::int32_t id, std::string_view name, std::int32_t check_at,
                       std::int32_t checks) {
    const std::int32_t names = 4 * (check_at + pk::check_entry::words * checks);
    const std::int32_t p = alloc((names + 2 + length(name) + 3) / 4);
    word(p, kind.id) = id;
    for (std::int32_t k = 0; k < checks; ++k) {
      word(p, check_at + k * pk::check_entry::words + pk::check_entry::ast) = tree();
    }
    word(p, kind.name_bo) = names;
    word(p, kind.schema_cc) = 2;
    word(p, kind.name_cc) = length(name);
    word(p, kind.read_s) = 1;
    put_names(p, names, "S1", name);
    link(kind.list, id, p);
    tix(id, "S1", name, kind.name_kind);
    return p;
  }
  // A TIP: a view gets a cached tree, every check too.
  std::int32_t tip(std::int32_t id, std::string_view name, bool view = false, std::int32_t checks = 0) {
    const std::int32_t kind_words = view ? pk::tipvie::words : pk::tiptab::words;
    const std::int32_t check_at = pk::tip::header_words + kind_words;
    const std::int32_t p = package(table_package, id, name, check_at, checks);
    word(p, pk::tip::type) = view ? pk::tip::type_view : pk::tip::type_base;
    word(p, view ? pk::tip::tipvie_wo : pk::tip::tiptab_wo) = pk::tip::header_words;
    if (view) word(p, pk::tip::header_words + pk::tipvie::ast) = tree();
    if (checks > 0) {
      word(p, pk::tip::tipchk_wo) = check_at;
      word(p, pk::tip::tipchk_cnt) = checks;
    }
    return p;
  }
  std::int32_t dip(std::int32_t id, std::string_view name, std::int32_t checks) {
    const std::int32_t p = package(domain_package, id, name, pk::dip::first_dipdom, checks);
    word(p, pk::dip::dipdom_cnt) = checks;
    return p;
  }
  std::int32_t tix(std::int32_t id, std::string_view schema, std::string_view name, std::int32_t kind) {
    const std::int32_t p = alloc((pk::tix::fixed_bytes + length(schema) + length(name) + 3) / 4);
    const std::int32_t hash = dstiphash2_c(bytes(schema), 0, length(schema), bytes(name), 0, length(name));
    word(p, pk::tix::name_hash) = hash;
    word(p, pk::tix::objid) = id;
    word(p, pk::tix::type) = kind;
    word(p, pk::tix::schema_cc) = length(schema);
    word(p, pk::tix::object_cc) = length(name);
    put_names(p, 4 * pk::tix::name, schema, name);
    link(sys::tix_list, hash, p);
    return p;
  }

  // The ids of a cache's entries, sorted; the list is walked under its semaphore.
  std::vector<std::int32_t> ids(std::int32_t field, std::int32_t id_word) const {
    const ListHold list(field);
    std::vector<std::int32_t> found;
    for (std::int32_t b = 0; b < list.buckets(); ++b) {
      for (std::int32_t e = list.head(b); e != 0; e = word(e, 0)) found.push_back(word(e, id_word));
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<std::int32_t> tips() const { return ids(table_package.list, table_package.id); }
  std::vector<std::int32_t> dips() const { return ids(domain_package.list, domain_package.id); }
  std::vector<std::int32_t> names() const { return ids(sys::tix_list, pk::tix::objid); }

  std::int64_t base_records_ = 0;
};

using Ids = std::vector<std::int32_t>;

TEST_F(CacheReleaseTest, UnloadFreesThePackageWithItsNameEntryAndTrees) {
  tip(5, "T5");
  tip(42, "V42", true, 2);
  tip(79, "T79");  // the same bucket as 5 and 42
  tix(42, "S2", "SYN", pk::tix::kind_table);
  const std::int64_t before = added();
  dstipunload2_c(7);
  EXPECT_EQ(tips(), (Ids{5, 42, 79})) << "an id not cached changes nothing";
  EXPECT_EQ(added(), before);
  dstipunload2_c(42);
  EXPECT_EQ(tips(), (Ids{5, 79}));
  EXPECT_EQ(names(), (Ids{5, 42, 79})) << "the synonym's entry stays";
  EXPECT_EQ(added(), before - 5) << "package, its name entry, the view tree and two check trees";

  dip(3, "D3", 2);
  dsdipunload2_c(3);
  EXPECT_TRUE(dips().empty());
  EXPECT_EQ(added(), before - 5) << "the domain's package, name entry and check trees are gone";
  dstixunload2_c(bytes("S2"), 0, 2, bytes("SYN"), 0, 3, pk::tix::kind_domain);
  EXPECT_EQ(names(), (Ids{5, 42, 79})) << "kind 21 does not remove a kind-20 entry";
  dstixunload2_c(bytes("xS2"), 1, 2, bytes("SYN"), 0, 3, pk::tix::kind_table);
  EXPECT_EQ(names(), (Ids{5, 79}));
}

TEST_F(CacheReleaseTest, FreeAllFromZeroEmptiesTheCacheAndKeepsSynonyms) {
  for (std::int32_t id = 1; id <= 40; ++id) tip(id, "T" + std::to_string(id), id % 7 == 0, id % 3);
  tix(12, "S2", "SYN", pk::tix::kind_table);
  dip(9, "D9", 1);
  dstipfreeall2_c(0);
  EXPECT_TRUE(tips().empty());
  EXPECT_EQ(names(), (Ids{9, 12})) << "the domain's and the synonym's entries stay";
  dsdipfreeall2_c(0);
  EXPECT_EQ(names(), (Ids{12}));
  dstixfreeall2_c(0);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(added(), 0) << "every package, tree and name entry freed";
}

TEST_F(CacheReleaseTest, LowestIdKeepsSmallerIdsInEveryBucket) {
  Ids kept;
  for (std::int32_t k = 0; k < 45; ++k) {
    tip(960 + k * 2, "T" + std::to_string(k));  // 960..1048: both sides of 1000, every bucket
    dip(990 + k, "D" + std::to_string(k), 0);
  }
  dstipfreeall2_c(1000);
  dsdipfreeall2_c(1000);
  dstixfreeall2_c(1000);
  for (std::int32_t k = 0; k < 20; ++k) kept.push_back(960 + k * 2);
  EXPECT_EQ(tips(), kept);
  EXPECT_EQ(dips(), (Ids{990, 991, 992, 993, 994, 995, 996, 997, 998, 999}));
  Ids both = kept;
  both.insert(both.end(), {990, 991, 992, 993, 994, 995, 996, 997, 998, 999});
  std::sort(both.begin(), both.end());
  EXPECT_EQ(names(), both);
  dstipfreeall2_c(0);
  dsdipfreeall2_c(0);
  EXPECT_EQ(added(), 0);
}

TEST_F(CacheReleaseTest, WithoutListsNothingHappens) {
  for (const std::int32_t field : {sys::tip_list, sys::tix_list, sys::dip_list}) sys(field) = 0;
  dstipfreeall2_c(0);
  dsdipfreeall2_c(0);
  dstixfreeall2_c(0);
  dstipunload2_c(1);
  dstixunload2_c(bytes("S"), 0, 1, bytes("T"), 0, 1, pk::tix::kind_table);
  SUCCEED();
}

// A holder keeps the package alive: the free waits on READ_S until the holder releases.
TEST_F(CacheReleaseTest, UnloadWaitsForTheHolder) {
  const std::int32_t p = tip(8, "T8");
  ASSERT_EQ(mdrenc(&word(p, pk::tip::read_s)), 1);  // a lookup's use
  std::atomic<bool> released{false};
  std::atomic<bool> unloaded{false};
  std::thread remover([&] {
    attach_thread();
    dstipunload2_c(8);
    EXPECT_TRUE(released.load()) << "freed while held";
    unloaded = true;
    detach_thread();
  });
  // Unlinked at once: no new use can be taken meanwhile.
  for (int k = 0; k < 200 && !tips().empty(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(tips().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(unloaded.load());
  EXPECT_EQ(word(p, pk::tip::tabid), 8) << "the record is still the package";
  released = true;
  release_use(p, pk::tip::read_s);
  remover.join();
  EXPECT_TRUE(unloaded.load());
  EXPECT_TRUE(names().empty());
}

// A free-all waits for a package's holders without holding the cache list: a holder that
// looks up another entry of the list before it lets go of its package (a compile of two
// tables) must not wait for the free-all that waits for it. Should they wait for each other,
// the holder's use is given back from here after a bounded wait, so that the test ends.
TEST_F(CacheReleaseTest, FreeAllWaitsForAHolderWithoutHoldingTheList) {
  for (const PackageCase& c :
       {PackageCase{"table", true, dstipfreeall2_c}, PackageCase{"domain", false, dsdipfreeall2_c}}) {
    const PackageKind& kind = c.table ? table_package : domain_package;
    const std::int32_t p = c.table ? tip(8, "T8") : dip(8, "D8", 1);
    ASSERT_EQ(mdrenc(&word(p, kind.read_s)), 1) << c.what;  // the holder's use
    std::atomic<bool> freed{false};
    std::thread freer([&] {
      attach_thread();
      c.release(0);
      freed = true;
      detach_thread();
    });
    // The semaphore's second word names its first waiter: the free-all is then waiting.
    const std::atomic_ref<std::int32_t> waiters(word(p, kind.read_s + 1));
    for (int k = 0; k < 20'000 && waiters.load() == 0 && !freed.load(); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(freed.load()) << c.what << ": freed while held";

    std::promise<void> looked_up;
    std::future<void> lookup_done = looked_up.get_future();
    std::thread holder([&] {
      attach_thread();
      { const ListHold second_lookup(kind.list); }
      looked_up.set_value();
      detach_thread();
    });
    const bool looked_up_meanwhile =
        lookup_done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(looked_up_meanwhile) << c.what
                                     << ": the free-all holds the list while it waits for the holder";
    release_use(p, kind.read_s);
    holder.join();
    freer.join();
  }
  EXPECT_TRUE(tips().empty() && dips().empty() && names().empty());
}

// The last holder's release reads READ_S again after its count has let a waiting free go
// on. A release therefore runs under the name index's semaphore, and a package free takes
// that semaphore after READ_S and before it frees the record: the release waits while the
// name index is busy, and a release still under way keeps the record, of a table's package
// and of a domain's.
TEST_F(CacheReleaseTest, AReleaseUnderWayKeepsTheRecord) {
  for (const PackageCase& c :
       {PackageCase{"table", true, dstipunload2_c}, PackageCase{"domain", false, dsdipunload2_c}}) {
    const std::int32_t p = c.table ? tip(8, "T8") : dip(8, "D8", 1);
    const std::int32_t read_s = (c.table ? table_package : domain_package).read_s;
    const std::int32_t key = (c.table ? table_package : domain_package).id;
    const auto in_parallel = [this](auto&& work) {
      return std::thread([this, work] {
        attach_thread();
        work();
        detach_thread();
      });
    };
    std::atomic<bool> done{false};
    std::optional<ListHold> busy;

    ASSERT_EQ(mdrenc(&word(p, read_s)), 1) << c.what;  // a lookup's use
    busy.emplace(sys::tix_list);
    std::thread holder = in_parallel([&] {
      release_use(p, read_s);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << c.what << ": the release waits for the name index";
    EXPECT_EQ(word(p, read_s), 0) << c.what << ": the use is still held";
    busy.reset();
    holder.join();
    EXPECT_EQ(word(p, read_s), 1) << c.what;

    // A release caught after giving back the count, before its last look at READ_S.
    ASSERT_EQ(mdrenc(&word(p, read_s)), 1) << c.what;
    done = false;
    busy.emplace(sys::tix_list);
    mdrdeq(&word(p, read_s));
    std::thread remover = in_parallel([&] {
      c.release(8);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << c.what << ": freed while a release was under way";
    EXPECT_EQ(word(p, key), 8) << c.what;
    busy.reset();
    remover.join();
    EXPECT_TRUE(done.load()) << c.what;
  }
  EXPECT_TRUE(tips().empty() && dips().empty() && names().empty());
}

}  // namespace
}  // namespace tavik::services::cacherelease
