// Tests of the image loaders: the generated worked example, the placement of an image and
// its statement object in the SQL pool, the old-release adjustment and the failures, after
// which nothing stays allocated.
#include "dictionary/images/image_loaders.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "buildtools/imagegen/imagegen.h"
#include "dictionary/images/opener_seam.h"
#include "exec/rowlayer/engine_fixture.h"
#include "image_registry.h"
#include "rows_images.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "runtime/platform/thread_vars.h"
#include "services/lookups/tablex_test_support.h"
#include "services/databanks/databanks.h"
#include "services/images/image_expansion.h"
#include "services/images/image_layout.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::images {
namespace {

using Loader = void (*)(std::int32_t*, const std::int16_t*, std::int32_t, const std::int32_t*, std::int32_t);

// The worked example of the format, word for word.
const std::vector<std::int16_t> isy_section = {0,   1,  30, 38, 44, 44, 20, 1,  22, 0,  23, 0,   24,
                                               2,   29, 0,  0,  -1, -1, -1, 12, -1, -1, -1, 164, 7,
                                               171, 7,  -1, -1, 41, 10, 13, 5,  44, 0,  44, 2};
const std::vector<std::int32_t> isy_storage = {-12, -1, -3, 0,  1, 3, -17, 0,  8, 1,    1,
                                               0,   12, 7,  14, 0, 0, -3,  -1, 1, 65535};

// The context the opener received, as it stood at the call. The statement opener opens the
// tables an image names through the row layer and the kernel; these tests are about the
// placement of the image, so the opener that answers them only records its call.
std::array<std::int32_t, context::words> opened{};
void record_open(std::int32_t* block) {
  std::copy_n(block, context::words, opened.begin());
  block[context::code] = 0;
}

class ImageLoaders : public testing::LogCapture {
 protected:
  static constexpr std::int32_t system_words = 600;  // reaches past LVL_START

  void SetUp() override {
    LogCapture::SetUp();
    saved_pool_ = std::exchange(dbdyn2, pool_.p());
    system_record_ = pool_.alloc(system_words * word_bytes);
    set_sql_pool_system_record(pool_.p(), system_record_);
    session_ = pool_.alloc(16 * word_bytes);
    word(session_, usr_lvl) = 4242;
    pool_.p()[sql_pool::at_budget] = 0;  // a request beyond the pool's own areas fails
    opened = {};
    set_opener(record_open);
  }
  void TearDown() override {
    set_opener(nullptr);
    dbdyn2 = saved_pool_;
    LogCapture::TearDown();
  }

  std::int32_t& word(std::int32_t record, std::int32_t k) const { return pool_.p()[record - 1 + k]; }
  std::int64_t in_use() const { return dgsta2_c(pool_.p(), 48) - dgsta2_c(pool_.p(), 49); }

  testing::Pool pool_{1 << 16};
  std::int32_t* saved_pool_ = nullptr;
  std::int32_t system_record_ = 0;
  std::int32_t session_ = 0;
};

TEST_F(ImageLoaders, GeneratedWorkedExampleLoadsAsTheSystemSession) {
  ASSERT_EQ(std::vector<std::int16_t>(img::rows::isysct, img::rows::isysct + img::rows::isy_n), isy_section);
  ASSERT_EQ(std::vector<std::int32_t>(std::begin(img::rows::isystg), std::end(img::rows::isystg)),
            isy_storage);
  ASSERT_EQ(img::rows::isy_m, 45);
  const auto registry = img::registered_images();
  const auto isy = std::ranges::find(registry, "isy", &img::RegisteredImage::name);
  ASSERT_NE(isy, registry.end());
  EXPECT_EQ(isy->group, "rows");
  EXPECT_EQ(isy->key_kind, img::ImageKey::slot);
  EXPECT_EQ(isy->key, 12);
  EXPECT_EQ(isy->section, img::rows::isysct);
  EXPECT_EQ(isy->m, 45);

  std::int32_t context[context::words] = {7, 0, 0};
  uglds3_c(context, img::rows::isysct, img::rows::isy_n, img::rows::isystg, img::rows::isy_m);
  ASSERT_EQ(context[context::code], 0);
  EXPECT_EQ(context[context::session], system_record_ + system_usr_start);
  const std::int32_t stm = context[context::statement];
  ASSERT_NE(stm, 0);
  // Opened without databank bookkeeping, as the system's own session.
  EXPECT_EQ(opened, (std::array<std::int32_t, context::words>{-1, system_record_ + system_usr_start, stm}));
  const std::int32_t start = word(stm, stm::sd);
  EXPECT_EQ(word(stm, stm::status), stm::status_loaded);
  EXPECT_EQ(word(stm, stm::pgm), start + 30);
  EXPECT_EQ(word(stm, stm::stg), start + 38);
  EXPECT_EQ(word(stm, stm::lvl), system_record_ + system_lvl_start);
  for (std::int32_t i = 0; i < 38; ++i)
    EXPECT_EQ(word(start, i), isy_section[static_cast<std::size_t>(i)]) << i;
  // The SYNONYMS entry at storage word 12 and its buffer of NULL bytes at 41.
  EXPECT_EQ(word(start, 38 + 11), -1);
  EXPECT_EQ(word(start, 38 + 12 + entry::table_id), 12);
  EXPECT_EQ(word(start, 38 + 12 + entry::record_length), 14);
  EXPECT_EQ(word(start, 38 + 44), 65535);
}

TEST_F(ImageLoaders, StorageRunsAreCutAtMAndSectionWordsSignExtended) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> runs;
    std::int32_t m;
    std::vector<std::int32_t> storage;
  };
  for (const Case& k : std::initializer_list<Case>{
           {"a run overshooting m is cut", {-50, 3, 2, 9, 9}, 4, {3, 3, 3, 3}},
           {"a count 0 produces nothing", {0, 2, 1, 2, 0, -1, -5}, 3, {1, 2, -5}},
       }) {
    std::int32_t context[context::words] = {0, 0, 0};
    uglds3_c(context, isy_section.data(), 38, k.runs.data(), k.m);
    ASSERT_EQ(context[context::code], 0) << k.what;
    const std::int32_t start = word(context[context::statement], stm::sd);
    std::vector<std::int32_t> storage;
    for (std::int32_t i = 0; i < k.m; ++i) storage.push_back(word(start, 38 + i));
    EXPECT_EQ(storage, k.storage) << k.what;
    EXPECT_EQ(word(start, 17), -1) << k.what;  // a 16-bit -1 is the word -1
    EXPECT_EQ(word(start, 3), 38) << k.what;
  }
}

// An image whose lists are empty but for one permanent table: end words at 21 to 25, the
// program at 26.
TEST_F(ImageLoaders, OneTableImageFromTheGenerator) {
  const imagegen::Catalog catalog = catgen::read_catalog(
      "table 12 SYNONYMS\n  A INTEGER\n  B INTEGER\n  primary key 61 (A)\nend\n", "t.cat");
  const imagegen::Image image = imagegen::compile_image(
      "image one group rows slot 1\ntable t SYNONYMS\nprogram\n  DEL t @gone\n  end 0\ngone:\n  end 1\n",
      "one.img", catalog);
  std::int32_t context[context::words] = {0, 0, 0};
  uglds3_c(context, image.section.data(), image.n, image.storage_runs.data(), image.m);
  ASSERT_EQ(context[context::code], 0);
  const std::int32_t stm = context[context::statement];
  const std::int32_t start = word(stm, stm::sd);
  for (std::int32_t i = 21; i <= 25; ++i) EXPECT_EQ(word(start, i), list_end) << i;
  EXPECT_EQ(word(stm, stm::pgm), start + 26);
  EXPECT_EQ(word(start, 26), 41);
}

TEST_F(ImageLoaders, OldReleaseEntriesMoveToThisReleasesIds) {
  struct Case {
    std::int32_t databank, table_id, moved_databank, moved_table_id;
  };
  for (const Case& k :
       {Case{-18111, -18099, 2147400001, 2147400013}, Case{0, -18099, 0, -18099}, Case{1, 12, 1, 12}}) {
    // The worked example with the entry's two words replaced, as one literal run.
    std::vector<std::int32_t> storage(45);
    expand_storage(isy_storage.data(), storage);
    storage[12 + entry::databank] = k.databank;
    storage[12 + entry::table_id] = k.table_id;
    std::vector<std::int32_t> runs = {45};
    runs.insert(runs.end(), storage.begin(), storage.end());

    std::int32_t context[context::words] = {-1, session_, 0};
    ucldu2_c(context, isy_section.data(), 38, runs.data(), 45);
    ASSERT_EQ(context[context::code], 0);
    EXPECT_EQ(context[context::session], session_);
    const std::int32_t stm = context[context::statement];
    EXPECT_EQ(opened, (std::array<std::int32_t, context::words>{-1, session_, stm}));  // the caller's code
    EXPECT_EQ(word(stm, stm::lvl), 4242);
    const std::int32_t entry = word(stm, stm::stg) + 12;
    EXPECT_EQ(word(entry, entry::databank), k.moved_databank);
    EXPECT_EQ(word(entry, entry::table_id), k.moved_table_id);
  }
}

// The image area is granted but the statement object is not (its size class is full; the
// image, 21 + 4 words, comes from the smaller class): the image goes back before -11002.
TEST_F(ImageLoaders, StatementObjectRefusedReleasesTheImage) {
  std::vector<std::int32_t> fillers;
  for (std::int32_t r = pool_.alloc(stm::bytes); r != 0; r = pool_.alloc(stm::bytes)) fillers.push_back(r);
  const std::int64_t before = in_use();
  const std::int32_t runs[] = {-4, 0};
  for (const Loader loader : {uglds3_c, ucldu2_c}) {
    std::int32_t context[context::words] = {0, session_, 0};
    loader(context, isy_section.data(), sd::words + 1, runs, 4);
    EXPECT_EQ(context[context::code], -11002);
    EXPECT_EQ(context[context::statement], 0);
    EXPECT_EQ(in_use(), before);
    EXPECT_TRUE(testing::consistent(pool_.p()));
  }
  for (const std::int32_t r : fillers) pool_.free(r);
}

TEST_F(ImageLoaders, FailuresLeaveNothingAllocated) {
  struct Case {
    const char* what;
    Loader loader;
    std::int32_t system_record;  // -1: keep the fixture's
    std::int32_t m;
    Opener opener;
    std::int32_t code;
    std::int32_t session_after;  // -1: the fixture's session
  };
  const Opener refuse = [](std::int32_t* block) { block[0] = -18027; };
  for (const Case& k : std::initializer_list<Case>{
           {"no system record", uglds3_c, 0, 45, nullptr, -19040, -1},
           {"system record below the pool", uglds3_c, 5, 45, nullptr, -19040, -1},
           {"system record at the pool's upper bound", uglds3_c, pool_.p()[sql_pool::at_upper], 45, nullptr,
            -19040, -1},
           {"pool exhausted", uglds3_c, -1, 1 << 22, nullptr, -11002, -1},
           {"pool exhausted, old release", ucldu2_c, -1, 1 << 22, nullptr, -11002, -1},
           {"a negative m asks for no area", uglds3_c, -1, -1, nullptr, -11002, -1},
           {"opener refuses", uglds3_c, -1, 45, refuse, -18027, 0},
           {"opener refuses, old release", ucldu2_c, -1, 45, refuse, -18027, -1},
       }) {
    const std::int64_t before = in_use();
    set_sql_pool_system_record(pool_.p(), k.system_record < 0 ? system_record_ : k.system_record);
    set_opener(k.opener);
    std::int32_t context[context::words] = {0, session_, 0};
    k.loader(context, isy_section.data(), 38, isy_storage.data(), k.m);
    EXPECT_EQ(context[context::code], k.code) << k.what;
    EXPECT_EQ(context[context::session], k.session_after < 0 ? session_ : k.session_after) << k.what;
    EXPECT_EQ(context[context::statement], 0) << k.what;
    EXPECT_EQ(in_use(), before) << k.what;
    EXPECT_TRUE(testing::consistent(pool_.p())) << k.what;
  }
  set_sql_pool_system_record(pool_.p(), system_record_);
}

// The generated worked example opened by the statement opener for real: the table its
// storage names (SYNONYMS of SYSDB, storage word 12) is opened through the table
// descriptor services with its databank, and closed again with the statement.
class ImageOnEngine : public testing::EngineTest {
 protected:
  static constexpr std::int32_t sysdb = 1;
  static constexpr std::int32_t synonyms = 12;

  ImageOnEngine() { build_ = kernel::build_multi_user; }
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(create_bank(sysdb));
    testing::TableSpec spec(synonyms);
    spec.in(sysdb).record(14).keylen = 7;
    install_shared_pool_lists();  // the TABLEX stand-in loads through the shared pool
    ASSERT_NO_FATAL_FAILURE(tablex_.load(current_thread()));
    tablex_.define_pool_record(define_table(spec));
    ASSERT_NE(open_dcb(sysdb), 0);  // the databank is open, as it always is for the catalog
  }
  void TearDown() override {
    if (system_ != 0) {
      std::array<std::int32_t, services::databanks::close_block::words> all{2, 0, -1};
      dscdb2(all.data());
    }
    EngineTest::TearDown();
  }
  static std::int32_t databank_uses() {
    std::int32_t n = 0;
    dsdcbuc2_c(&n, sysdb);
    return n;
  }
  static std::int32_t current_thread() {
    std::int32_t s[2] = {};
    std::intptr_t thr = 0;
    mdrthg_c(s, &thr, 1);
    return static_cast<std::int32_t>(thr);
  }
  testing::TablexStandIn tablex_;
};

TEST_F(ImageOnEngine, TheWorkedExampleOpensItsTableAndClosesIt) {
  set_opener(nullptr);
  std::int32_t context[context::words] = {0, 0, 0};
  uglds3_c(context, img::rows::isysct, img::rows::isy_n, img::rows::isystg, img::rows::isy_m);
  ASSERT_EQ(context[context::code], 0);
  const std::int32_t stm = context[context::statement];
  EXPECT_EQ(word(stm, stm::status), 5);
  const std::int32_t* tda = &word(word(stm, stm::stg), 12);
  const std::int32_t tcb = tda[exec::tda::control_record];
  ASSERT_NE(tcb, 0);
  EXPECT_EQ(tcb, tcb_of(synonyms));
  EXPECT_EQ(word(tcb, exec::tcb::usecount), 1);
  EXPECT_EQ(databank_uses(), 2);  // the fixture's and the table's

  dscst3(context);
  EXPECT_EQ(context[context::code], 0);
  EXPECT_EQ(tda[exec::tda::control_record], 0);
  EXPECT_EQ(tcb_count(), 0);
  EXPECT_EQ(databank_uses(), 1);
  std::int32_t image = word(stm, stm::sd);
  std::int32_t statement = stm;
  dgspc2_c(dbdyn2, &statement, 0);
  dgspc2_c(dbdyn2, &image, 0);
}

// An open that fails after the image's table opened leaves the table as it found it: the
// loader gives the statement up without closing it.
TEST_F(ImageOnEngine, AFailedOpenLeavesNoTableOpen) {
  set_opener(nullptr);
  std::int32_t first[context::words] = {0, 0, 0};
  uglds3_c(first, img::rows::isysct, img::rows::isy_n, img::rows::isystg, img::rows::isy_m);
  ASSERT_EQ(first[context::code], 0);
  const std::int32_t tcb = tcb_of(synonyms);
  ASSERT_NE(tcb, 0);
  word(tcb, exec::tcb::locking_usr) = new_session();  // another session loads the table
  std::int32_t second[context::words] = {0, 0, 0};
  uglds3_c(second, img::rows::isysct, img::rows::isy_n, img::rows::isystg, img::rows::isy_m);
  EXPECT_EQ(second[context::code], services::databanks::code::locked_by_user);
  EXPECT_EQ(word(tcb, exec::tcb::usecount), 1);
  word(tcb, exec::tcb::locking_usr) = 0;

  dscst3(first);
  EXPECT_EQ(first[context::code], 0);
  EXPECT_EQ(tcb_count(), 0);
  EXPECT_EQ(databank_uses(), 1);
}

}  // namespace
}  // namespace tavik::images
