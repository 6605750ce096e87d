#include "services/stmtpool/shared_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "exec/rowlayer/control_blocks.h"
#include "runtime/platform/enqdeq.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_test_support.h"
#include "services/stmtpool/text_key.h"

namespace tavik::testing {
namespace {

using namespace tavik::exec;

std::int32_t key_of(std::string_view qualifier, std::string_view text) {
  std::int32_t key = 0;
  dshsh2_c(&key, reinterpret_cast<const std::uint8_t*>(qualifier.data()), 0,
           static_cast<std::int32_t>(qualifier.size()), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
  return key;
}

// --- Text key ----------------------------------------------------------------------------------

TEST(TextKey, FirstRowsAndLanesFollowTheTable) {
  // From four zero lanes a single byte b picks row b: rows 0 and 1 are fixed.
  EXPECT_EQ(key_of("", std::string(1, '\0')), 5 + 256 * 83 + 65536 * 94 + 16777216 * 105);
  EXPECT_EQ(key_of("", "\x01"), 154 + 256 * 95 + 65536 * 106 + 16777216 * 117);
  // Every lane is a permutation: the 256 single bytes give 256 different values per lane.
  std::array<std::set<std::uint32_t>, 4> lanes;
  bool negative = false;
  for (std::int32_t b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    const auto key = static_cast<std::uint32_t>(key_of("", text));
    negative = negative || key_of("", text) < 0;
    for (std::size_t i = 0; i < 4; ++i) lanes[i].insert((key >> (8 * i)) & 0xFF);
  }
  for (const auto& lane : lanes) EXPECT_EQ(lane.size(), 256U);
  EXPECT_TRUE(negative) << "a high lane of 128 or more gives a negative key";
}

TEST(TextKey, QualifierAndTextAreOneByteString) {
  const std::int32_t whole = key_of("", "QUALIFY1SELECT * FROM T");
  EXPECT_EQ(key_of("QUALIFY1", "SELECT * FROM T"), whole);
  EXPECT_EQ(key_of("QUALIFY1SELECT", " * FROM T"), whole);
  EXPECT_NE(key_of("QUALIFY2", "SELECT * FROM T"), whole);
  // Offsets select the bytes.
  const std::string buffer = "xxQUALIFY1yySELECT * FROM Tzz";
  std::int32_t key = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  dshsh2_c(&key, bytes, 2, 8, bytes, 12, 15);
  EXPECT_EQ(key, whole);
}

// Keys stepped one byte at a time, from the single-byte keys: from four zero lanes byte b
// picks row b, so a lane at h stepping byte b goes to its lane of the key of byte b ^ h.
std::int32_t key_by_single_bytes(std::string_view bytes) {
  std::array<std::uint32_t, 4> h{};
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto row = static_cast<std::uint32_t>(key_of("", std::string(1, static_cast<char>(b ^ h[i]))));
      h[i] = (row >> (8 * i)) & 0xFF;
    }
  }
  return static_cast<std::int32_t>(h[0] | h[1] << 8 | h[2] << 16 | h[3] << 24);
}

TEST(TextKey, RunsOfZeroBytesKeyAsEveryByteSteppedAlone) {
  // National-form texts carry two zero bytes before each character below U+0100; runs of
  // odd length, a run split between qualifier and text and a lone trailing zero as well.
  std::mt19937 random(75);
  std::vector<std::string> texts = {std::string("\0\0I\0\0N\0\0S", 9), std::string(1, '\0'),
                                    std::string(2, '\0'), std::string(5, '\0'), std::string("A\0", 2)};
  // A statement in the national form: its characters are taken two at a time.
  std::string national;
  for (const char c : std::string_view("INSERT INTO t VALUES (17, 'name 17', 17.17)"))
    national += std::string("\0\0", 2) + c;
  texts.push_back(national);
  texts.push_back("Q" + national);
  for (std::int32_t n = 0; n < 40; ++n) {
    std::string text;
    const std::int32_t length = static_cast<std::int32_t>(random() % 30);
    for (std::int32_t i = 0; i < length; ++i) {
      text.push_back(random() % 3 == 0 ? static_cast<char>(random() % 256) : '\0');
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::int32_t expected = key_by_single_bytes(text);
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(key_of(std::string_view(text).substr(0, split), std::string_view(text).substr(split)),
                expected)
          << "text of " << text.size() << " bytes split at " << split;
    }
  }
}

// --- SQL entries ------------------------------------------------------------------------------

using SharedPool = SharedPoolTest;

std::uint64_t fingerprint_of(std::string_view qualifier, std::string_view text) {
  const auto bytes = [](std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  return services::stmtpool::text_fingerprint(bytes(qualifier), bytes(text));
}

TEST_F(SharedPool, ARememberedKeyOfOtherBytesNeitherHidesNorMisplacesAnEntry) {
  using services::stmtpool::remember_key;
  using services::stmtpool::remembered_key;
  const std::int32_t s1 = session();
  const std::int32_t s2 = session();
  const std::int32_t key_a = tavik::testing::key_of("QUALIFY1", "SELECT A FROM T");
  const std::int32_t key_b = tavik::testing::key_of("QUALIFY1", "SELECT B FROM T");
  // B is published; A, of the same length, is remembered under B's key, whose bucket holds
  // B: the open must not take B, and A's new entry must carry A's own key.
  const Opened b = open_text(s1, "SELECT B FROM T");
  ASSERT_EQ(b.status, 1);
  const std::int32_t cb = publish(s1, b.entry, program(4));
  remember_key(fingerprint_of("QUALIFY1", "SELECT A FROM T"), key_b);
  const Opened a = open_text(s1, "SELECT A FROM T");
  ASSERT_EQ(a.status, 1);
  EXPECT_NE(a.entry, b.entry);
  EXPECT_EQ(shp(a.entry, shp::cbkey), key_a);
  EXPECT_EQ(remembered_key(fingerprint_of("QUALIFY1", "SELECT A FROM T")), key_a)
      << "the computed key replaces the wrong one";
  const std::int32_t ca = publish(s1, a.entry, program(4));
  // Published A under a wrong remembered key is still found, and so is B under the right one.
  remember_key(fingerprint_of("QUALIFY1", "SELECT A FROM T"), key_b + 1);
  const Opened again = open_text(s2, "SELECT A FROM T");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.entry, a.entry);
  const Opened b2 = open_text(s2, "SELECT B FROM T");
  EXPECT_EQ(b2.status, 0);
  EXPECT_EQ(b2.entry, b.entry);
  EXPECT_EQ(close_use(s2, again.entry, again.area), 1);
  EXPECT_EQ(close_use(s2, b2.entry, b2.area), 1);
  for (std::int32_t c : {ca, cb}) {
    EXPECT_EQ(close_use(s1, word(c, com::shp), word(c, com::stg)), 1);
    dgspc2_c(dbdyn2, &c, 0);
  }
  EXPECT_EQ(flush(s1), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(leaked(), 0);
}

TEST_F(SharedPool, SecondUserGetsPrivateCopyAndUnusedEntryIsTakenBackFromReuseList) {
  const std::int32_t s1 = session();
  const std::int32_t s2 = session();
  const Opened first = open_text(s1, "SELECT A FROM T");
  ASSERT_EQ(first.status, 1);
  EXPECT_EQ(shp(first.entry, shp::access_mode), shp::sql_compiling);
  EXPECT_EQ(shp(first.entry, shp::usr_locking), s1);
  const std::int32_t sd = program(40);
  const std::int32_t c = publish(s1, first.entry, sd);
  EXPECT_EQ(shp(first.entry, shp::access_mode), shp::sql_published);
  EXPECT_EQ(shp(first.entry, shp::usr_locking), 0);
  EXPECT_EQ(sys(sys::st_compiled_sql), 1);

  // s1 works in the template, so s2 gets a copy of it.
  const Opened second = open_text(s2, "SELECT A FROM T");
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.entry, first.entry);
  EXPECT_NE(second.area, storage_of(sd));
  EXPECT_EQ(word(second.area, 39), 1039);
  EXPECT_EQ(sys(sys::st_shared_sql), 1);
  // Another qualifier or text is another entry.
  const Opened other = open_text(s2, "SELECT A FROM T", "QUALIFY2");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.entry, first.entry);
  EXPECT_EQ(close_use(s2, other.entry, 0), 0) << "an unpublished entry goes at once";

  EXPECT_EQ(close_use(s2, second.entry, second.area), 1);
  EXPECT_EQ(sys(sys::st_shared_sql), 0);
  EXPECT_EQ(close_use(s1, first.entry, word(c, com::stg)), 1);
  EXPECT_EQ(sys(sys::shslst_reuse_count), 1);
  EXPECT_EQ(sys(sys::shslst_reuse_head), first.entry);

  // Unused now: the next user takes it off the reuse list and works in the template.
  const Opened third = open_text(s2, "SELECT A FROM T");
  ASSERT_EQ(third.status, 0);
  EXPECT_EQ(third.area, storage_of(sd));
  EXPECT_EQ(sys(sys::shslst_reuse_count), 0);
  EXPECT_EQ(sys(sys::st_sql_reuse_free), 1);
  EXPECT_EQ(sys(sys::st_sql_reuse), 2);
  EXPECT_EQ(flush(s1), 0);
  EXPECT_EQ(shp(third.entry, shp::usecount), 1) << "a flush leaves an entry in use";
  EXPECT_EQ(entries(sys::shp_sql_list).size(), 1U);
  EXPECT_EQ(close_use(s2, third.entry, third.area), 1);

  // A new SHP_TIMESTAMP makes the old entry unmatchable.
  ++sys(sys::shp_timestamp);
  const Opened fresh = open_text(s2, "SELECT A FROM T");
  EXPECT_EQ(fresh.status, 1);
  EXPECT_NE(fresh.entry, first.entry);
  EXPECT_EQ(close_use(s2, fresh.entry, 0), 0);

  EXPECT_EQ(flush(s1), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_count), 0);
  dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  EXPECT_EQ(leaked(), 0);
}

TEST_F(SharedPool, OwnEntryStillCompilingMakesASecondEntry) {
  const std::int32_t s1 = session();
  const Opened first = open_text(s1, "VALUES 1");
  const Opened again = open_text(s1, "VALUES 1");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.entry, first.entry);
  EXPECT_EQ(close_use(s1, again.entry, 0), 0);
  EXPECT_EQ(close_use(s1, first.entry, 0), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(leaked(), 0);
}

// Waits until the entry has `users` users (an opener has raised the count and waits on S).
void wait_for_users(std::int32_t entry, std::int32_t users) {
  for (std::int32_t k = 0; k < 2000 && locked_shp(entry, shp::usecount) < users; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into mdrenq
}

TEST_F(SharedPool, WaiterSharesThePublishedProgramOrTakesOverAnAbandonedCompile) {
  struct Case {
    const char* name;
    bool publish;
    std::int32_t waiter_status;
  };
  for (const Case& k : {Case{"published", true, 0}, Case{"abandoned", false, 1}}) {
    SCOPED_TRACE(k.name);
    const std::int32_t s1 = session();
    const std::int32_t s2 = session();
    const Opened first = open_text(s1, "SELECT B FROM T");
    ASSERT_EQ(first.status, 1);
    Opened waiter;
    std::thread other([&] {
      attach_thread();
      waiter = open_text(s2, "SELECT B FROM T");
      detach_thread();
    });
    wait_for_users(first.entry, 2);
    std::int32_t c = 0;
    if (k.publish) {
      c = publish(s1, first.entry, program(8));
      EXPECT_EQ(close_use(s1, first.entry, word(c, com::stg)), 1);
    } else {
      EXPECT_EQ(close_use(s1, first.entry, 0), 1) << "the waiter keeps it";
    }
    other.join();
    EXPECT_EQ(waiter.status, k.waiter_status);
    EXPECT_EQ(waiter.entry, first.entry);
    if (!k.publish) {
      EXPECT_EQ(shp(waiter.entry, shp::usr_locking), s2);
      c = publish(s2, waiter.entry, program(8));
      waiter.area = word(c, com::stg);
    }
    EXPECT_EQ(close_use(s2, waiter.entry, waiter.area), 1);
    EXPECT_EQ(flush(s1), 0);
    EXPECT_TRUE(entries(sys::shp_sql_list).empty());
    dgspc2_c(dbdyn2, &c, 0);
  }
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  EXPECT_EQ(sys(sys::st_shared_sql), 0);
}

// A compiler that gives up closes with no data area; the waiter that takes over publishes
// and works in its template, so the next opener must get a private copy.
TEST_F(SharedPool, TakenOverCompileKeepsTheTemplateToItsNewCompiler) {
  struct Case {
    const char* name;
    std::function<Opened(std::int32_t)> open;
  };
  const std::array<Case, 2> cases = {
      {{"sql", [](std::int32_t usr) { return open_text(usr, "SELECT D FROM T"); }},
       {"numbered", [](std::int32_t usr) { return open_routine(usr, 11); }}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int32_t s1 = session();
    const std::int32_t s2 = session();
    const Opened first = k.open(s1);
    ASSERT_EQ(first.status, 1);
    Opened waiter;
    std::thread other([&] {
      attach_thread();
      waiter = k.open(s2);
      detach_thread();
    });
    wait_for_users(first.entry, 2);
    EXPECT_EQ(close_use(s1, first.entry, 0), 1);
    other.join();
    ASSERT_EQ(waiter.status, 1);
    const std::int32_t c = publish(s2, waiter.entry, program(8));
    const Opened third = k.open(s1);
    ASSERT_EQ(third.status, 0);
    EXPECT_NE(third.area, word(c, com::stg)) << "s2 works in the template";
    EXPECT_EQ(close_use(s1, third.entry, third.area), 1);
    EXPECT_EQ(close_use(s2, waiter.entry, word(c, com::stg)), 1);
    EXPECT_EQ(flush(s1), 0);
    EXPECT_TRUE(entries(sys::shp_sql_list).empty());
    EXPECT_TRUE(entries(sys::shp_psm_list).empty());
    dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  }
}

TEST_F(SharedPool, TextOfFewerThanTwoBytesIsRefused) {
  const std::int32_t s1 = session();
  for (const std::string_view text : {std::string_view(""), std::string_view("X")}) {
    const Opened o = open_text(s1, text);
    EXPECT_EQ(o.status, -19078) << '"' << text << '"';
    EXPECT_EQ(o.entry, 0);
    EXPECT_EQ(word(s1, usr_block::rvec_rcode), -19078);
  }
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(leaked(), 0);
}

// Publish and the storage fetch answer -19040 when the list of their entry is missing.
TEST_F(SharedPool, PublishAndStorageFetchNeedTheEntrysList) {
  const std::int32_t s1 = session();
  struct Case {
    const char* name;
    std::int32_t list_field;
    std::function<Opened(std::int32_t)> open;
  };
  const std::array<Case, 2> cases = {
      {{"sql", sys::shp_sql_list, [](std::int32_t usr) { return open_text(usr, "SELECT E FROM T"); }},
       {"numbered", sys::shp_psm_list, [](std::int32_t usr) { return open_routine(usr, 12); }}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Opened o = k.open(s1);
    ASSERT_EQ(o.status, 1);
    const std::int32_t list = sys(k.list_field);
    const std::int32_t sd = program(4);
    const std::int32_t c = alloc(com::words);
    word(c, com::sd) = sd;
    word(c, com::stg) = storage_of(sd);
    word(c, com::shp) = o.entry;
    sys(k.list_field) = 0;
    std::int32_t status[2] = {0, s1};
    dsbsh2_c(status, c);
    EXPECT_EQ(status[0], -19040);
    sys(k.list_field) = list;
    dsbsh2_c(status, c);
    ASSERT_EQ(status[0], 0);
    sys(k.list_field) = 0;
    std::array<std::int32_t, program_ref::words> ref{};
    dsgsp2_c(status, ref.data(), o.entry);
    EXPECT_EQ(status[0], -19040);
    EXPECT_EQ(ref[program_ref::stg], 0);
    sys(k.list_field) = list;
    EXPECT_EQ(close_use(s1, o.entry, storage_of(sd), 0), 0);
    dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  }
  EXPECT_EQ(leaked(), 0);
}

// An entry chosen by one close, taken back and chosen again by another: whichever context
// evicts it first removes it, the other finds nothing; a stale context that meets a new
// entry in the freed record's place evicts it only when it is chosen, and then for good.
TEST_F(SharedPool, AnEntryChosenTwiceIsEvictedOnce) {
  const std::int32_t s1 = session();
  sys(sys::shslst_reuse_limit) = 1;  // every close chooses
  using Context = std::array<std::int32_t, eviction::words>;
  std::vector<std::int32_t> coms;
  auto close_into = [&](std::int32_t entry, std::int32_t area, Context& context) {
    std::int32_t status[2] = {0, s1};
    std::int32_t sd = 0;
    std::int32_t snd = 0;
    std::int32_t dbginf = 0;
    dscsl2_c(status, 1, &entry, &sd, &snd, &area, &dbginf, context.data());
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(context[eviction::owed], 1);
  };
  auto publish_new = [&](std::string_view text) {
    const Opened o = open_text(s1, text);
    EXPECT_EQ(o.status, 1);
    coms.push_back(publish(s1, o.entry, program(4)));
    return o.entry;
  };
  Context first{};
  Context second{};
  Context third{};
  const std::int32_t e = publish_new("SELECT R FROM T");
  close_into(e, word(coms.back(), com::stg), first);
  const Opened back = open_text(s1, "SELECT R FROM T");
  ASSERT_EQ(back.entry, e);
  close_into(e, back.area, second);
  EXPECT_EQ(second[eviction::entry], e);
  evict(s1, first);  // no longer its choice, but chosen: removed
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  // The same text again, perhaps in the freed record.
  const std::int32_t again = publish_new("SELECT R FROM T");
  close_into(again, word(coms.back(), com::stg), third);
  evict(s1, second);
  evict(s1, third);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::shslst_reuse_head), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_tail), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_count), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  for (std::int32_t& c : coms) dgspc2_c(dbdyn2, &c, 0);
  EXPECT_EQ(leaked(), 0);
}

TEST_F(SharedPool, AtMost99UnusedEntriesWaitUnchosen) {
  const std::int32_t s1 = session();
  std::vector<std::int32_t> coms;
  auto text = [](std::int32_t k) { return "SELECT " + std::to_string(k) + " FROM T"; };
  for (std::int32_t k = 0; k < 150; ++k) {
    const Opened o = open_text(s1, text(k));
    ASSERT_EQ(o.status, 1);
    coms.push_back(publish(s1, o.entry, program(4)));
    close_use(s1, o.entry, word(coms.back(), com::stg));
    ASSERT_LE(sys(sys::shslst_reuse_count), 99);
  }
  EXPECT_EQ(sys(sys::shslst_reuse_count), 99);
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  EXPECT_EQ(sys(sys::st_compiled_sql), 99);
  EXPECT_EQ(static_cast<std::int32_t>(entries(sys::shp_sql_list).size()), 99);
  // The oldest 51 were evicted, the newest 99 are found.
  const Opened gone = open_text(s1, text(50));
  EXPECT_EQ(gone.status, 1);
  const Opened kept = open_text(s1, text(51));
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(sys(sys::shslst_reuse_count), 98);

  // A close at the limit chooses the oldest for eviction; an open takes it back before the
  // eviction runs, which then leaves it alone.
  std::array<std::int32_t, eviction::words> context{};
  const std::int32_t c = publish(s1, open_text(s1, "extra").entry, program(4));
  coms.push_back(c);
  std::int32_t status[2] = {0, s1};
  std::int32_t entry = kept.entry;
  std::int32_t sd = 0;
  std::int32_t snd = 0;
  std::int32_t stg = kept.area;
  std::int32_t dbginf = 0;
  dscsl2_c(status, 1, &entry, &sd, &snd, &stg, &dbginf, context.data());  // 99 again
  EXPECT_EQ(context[eviction::owed], 0);
  entry = word(c, com::shp);
  stg = word(c, com::stg);
  dscsl2_c(status, 1, &entry, &sd, &snd, &stg, &dbginf, context.data());  // 100: choose the oldest
  ASSERT_EQ(context[eviction::owed], 1);
  const std::int32_t chosen = context[eviction::entry];
  EXPECT_EQ(shp(chosen, shp::removal_flag), shp::chosen);
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 1);
  EXPECT_EQ(sys(sys::shslst_reuse_count), 99);
  const std::string chosen_text(reinterpret_cast<const char*>(&word(chosen, shp::text)),
                                static_cast<std::size_t>(shp(chosen, shp::sql_sqllen)));
  EXPECT_EQ(chosen_text, text(52));
  const Opened back = open_text(s1, chosen_text);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.entry, chosen);
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  evict(s1, context);
  EXPECT_EQ(shp(chosen, shp::usecount), 1) << "still in the pool";
  EXPECT_EQ(close_use(s1, back.entry, back.area), 1);
  EXPECT_EQ(close_use(s1, gone.entry, 0), 0);
  EXPECT_LE(sys(sys::shslst_reuse_count), 99);
  EXPECT_EQ(flush(s1), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_head), 0);
  EXPECT_EQ(sys(sys::shslst_reuse_tail), 0);
  for (std::int32_t& c : coms) dgspc2_c(dbdyn2, &c, 0);
  EXPECT_EQ(leaked(), 0);
}

TEST_F(SharedPool, FlushWaitsForAChosenEntryUntilAnOpenTakesItBack) {
  const std::int32_t s1 = session();
  auto text = [](std::int32_t k) { return "SELECT " + std::to_string(k) + " FROM U"; };
  std::vector<std::int32_t> coms;
  std::vector<std::int32_t> entries_made;
  // 99 unused entries, then two closes at the limit whose evictions are left owing.
  std::array<std::array<std::int32_t, eviction::words>, 2> owing{};
  for (std::int32_t k = 0; k < 101; ++k) {
    const Opened o = open_text(s1, text(k));
    ASSERT_EQ(o.status, 1);
    coms.push_back(publish(s1, o.entry, program(4)));
    entries_made.push_back(o.entry);
    std::int32_t status[2] = {0, s1};
    std::int32_t entry = o.entry;
    std::int32_t sd = 0;
    std::int32_t snd = 0;
    std::int32_t stg = word(coms.back(), com::stg);
    std::int32_t dbginf = 0;
    std::array<std::int32_t, eviction::words> context{};
    dscsl2_c(status, 1, &entry, &sd, &snd, &stg, &dbginf, k < 99 ? context.data() : owing[k - 99].data());
  }
  ASSERT_EQ(sys(sys::shslst_reuse_marked_count), 2);
  const std::int32_t oldest = entries_made[0];
  ASSERT_EQ(owing[0][eviction::entry], oldest);

  // The flush evicts every unchosen entry, then waits for the oldest chosen one.
  std::int32_t flushed = 1;
  std::thread flusher([&] {
    attach_thread();
    flushed = flush(s1);
    detach_thread();
  });
  // The flag changes under the reuse list's lock.
  const auto flag = [&] {
    rowlayer::Hold reuse(&sys(sys::shslst_reuse_s));
    return shp(oldest, shp::removal_flag);
  };
  for (std::int32_t k = 0; k < 5000 && flag() != shp::chosen_flush_waits; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(shp(oldest, shp::removal_flag), shp::chosen_flush_waits);
  const Opened back = open_text(s1, text(0));
  flusher.join();
  EXPECT_EQ(flushed, 0);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.entry, oldest);
  EXPECT_EQ(entries(sys::shp_sql_list).size(), 2U) << "the entry taken back and the one still chosen";
  evict(s1, owing[1]);
  EXPECT_EQ(entries(sys::shp_sql_list).size(), 1U);
  EXPECT_EQ(close_use(s1, back.entry, back.area), 1);
  EXPECT_EQ(flush(s1), 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::shslst_reuse_marked_count), 0);
  for (std::int32_t& c : coms) dgspc2_c(dbdyn2, &c, 0);
}

// --- Numbered programs and drop locks -----------------------------------------------------------

TEST_F(SharedPool, DropLockRefusesRoutineInUseAndOpensUnderIt) {
  const std::int32_t s1 = session();
  std::array<std::int32_t, program_ref::words> ref{};
  std::int32_t status[2] = {0, s1};
  dsosp2_c(status, ref.data(), 7, 0);
  ASSERT_EQ(status[0], 1);
  const std::int32_t e = ref[program_ref::shp];
  const std::int32_t c = publish(s1, e, program(6));
  EXPECT_EQ(sys(sys::st_compiled_psm), 1);
  // In use: one flush does not free it.
  std::int32_t locked = 0;
  dsosx2_c(status, 7, &locked);
  EXPECT_EQ(status[0], -16401);
  EXPECT_EQ(word(s1, usr_block::rvec_rcode), -16401);
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(word(s1, usr_block::cln), 0);
  // Unused: the flush inside the drop lock removes the published entry.
  EXPECT_EQ(close_use(s1, e, word(c, com::stg)), 1);
  EXPECT_EQ(sys(sys::st_compiled_psm), 1) << "kept until a flush";
  dsosx2_c(status, 7, &locked);
  ASSERT_EQ(status[0], 0);
  EXPECT_EQ(sys(sys::st_compiled_psm), 0);
  EXPECT_EQ(shp(locked, shp::access_mode), shp::psm_drop_locked);
  const std::int32_t cleanup = word(s1, usr_block::cln);
  ASSERT_NE(cleanup, 0);
  EXPECT_EQ(word(cleanup, cln_record::kind), cln_record::kind_drop_lock);
  EXPECT_EQ(word(cleanup, cln_record::entry), locked);
  // Opens under the lock, whatever the second key.
  for (const std::int32_t second : {0, 3}) {
    dsosp2_c(status, ref.data(), 7, second);
    EXPECT_EQ(status[0], -16402);
  }
  dscsx2(status, &locked);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(word(s1, usr_block::cln), 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  dsosp2_c(status, ref.data(), 7, 0);
  EXPECT_EQ(status[0], 1);
  std::int32_t created = ref[program_ref::shp];
  dsdsh2(&created);
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  EXPECT_EQ(leaked(), 0);
}

// A routine that another session is compiling, or that another drop lock holds, is in use:
// the drop lock is refused and leaves the entry as it was, so that the compiler's close
// still gives S to the session waiting for the compile.
TEST_F(SharedPool, DropLockOfAnUnpublishedRoutineIsRefusedAndTheCompileGoesOn) {
  const std::int32_t s1 = session();
  const std::int32_t s2 = session();
  const std::int32_t s3 = session();
  {
    SCOPED_TRACE("held by another drop lock");
    std::int32_t status[2] = {0, s1};
    std::int32_t first = 0;
    dsosx2_c(status, 9, &first);
    ASSERT_EQ(status[0], 0);
    std::int32_t second = 0;
    status[1] = s2;
    dsosx2_c(status, 9, &second);
    EXPECT_EQ(status[0], -16401);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(word(s2, usr_block::cln), 0);
    status[1] = s1;
    dscsx2(status, &first);
    EXPECT_EQ(status[0], 0);
    EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  }
  for (const bool publish_it : {true, false}) {
    SCOPED_TRACE(publish_it ? "being compiled, then published" : "being compiled, then abandoned");
    const Opened compiler = open_routine(s1, 9);
    ASSERT_EQ(compiler.status, 1);
    Opened waiter;
    std::thread other([&] {
      attach_thread();
      waiter = open_routine(s2, 9);
      detach_thread();
    });
    wait_for_users(compiler.entry, 2);
    std::int32_t status[2] = {0, s3};
    std::int32_t locked = 0;
    dsosx2_c(status, 9, &locked);
    EXPECT_EQ(status[0], -16401);
    EXPECT_EQ(word(s3, usr_block::rvec_rcode), -16401);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(word(s3, usr_block::cln), 0);
    EXPECT_EQ(shp(compiler.entry, shp::access_mode), shp::psm_compiling);
    EXPECT_EQ(shp(compiler.entry, shp::usecount), 2);
    std::int32_t c = 0;
    if (publish_it) {
      c = publish(s1, compiler.entry, program(6));
      EXPECT_EQ(close_use(s1, compiler.entry, word(c, com::stg)), 1);
    } else {
      EXPECT_EQ(close_use(s1, compiler.entry, 0), 1) << "the waiter keeps it";
    }
    other.join();  // the compiler's close gave S back
    EXPECT_EQ(waiter.entry, compiler.entry);
    EXPECT_EQ(waiter.status, publish_it ? 0 : 1);
    if (!publish_it) {
      c = publish(s2, waiter.entry, program(6));
      waiter.area = word(c, com::stg);
    }
    EXPECT_EQ(close_use(s2, waiter.entry, waiter.area), 1);
    // Unused now: the drop lock flushes it away and takes the routine.
    dsosx2_c(status, 9, &locked);
    ASSERT_EQ(status[0], 0);
    dscsx2(status, &locked);
    EXPECT_TRUE(entries(sys::shp_psm_list).empty());
    dgspc2_c(dbdyn2, &c, 0);
  }
  EXPECT_EQ(sys(sys::st_compiled_psm), 0);
  EXPECT_EQ(leaked(), 2) << "only the waiters' THR records remain";
}

TEST_F(SharedPool, DetachedTemplateIsHandedOutAgainThenCopied) {
  const std::int32_t s1 = session();
  std::array<std::int32_t, program_ref::words> ref{};
  std::int32_t status[2] = {0, s1};
  dsosp2_c(status, ref.data(), 9, 0);
  const std::int32_t e = ref[program_ref::shp];
  const std::int32_t sd = program(5);
  const std::int32_t c = publish(s1, e, sd);
  dsusp2_c(status, c);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(shp(e, shp::stg_usecount), 0);
  EXPECT_EQ(shp(e, shp::usecount), 1) << "the use stays";
  for (const std::int32_t field : {com::sd, com::pgm, com::stg, com::shp})
    EXPECT_EQ(word(c, field), 0) << field;

  std::array<std::int32_t, program_ref::words> first{};
  std::array<std::int32_t, program_ref::words> second{};
  dsgsp2_c(status, first.data(), e);
  EXPECT_EQ(first[program_ref::stg], storage_of(sd));
  dsgsp2_c(status, second.data(), e);
  EXPECT_NE(second[program_ref::stg], storage_of(sd));
  EXPECT_EQ(word(second[program_ref::stg], 4), 1004);
  EXPECT_EQ(second[program_ref::sd], sd);
  EXPECT_EQ(second[program_ref::shp], e);

  // The one use ends in the template; the routine stays until a flush.
  std::int32_t copy = second[program_ref::stg];
  dgspc2_c(dbdyn2, &copy, 0);
  EXPECT_EQ(close_use(s1, e, first[program_ref::stg]), 1);
  EXPECT_EQ(shp(e, shp::usecount), 0);
  EXPECT_EQ(shp(e, shp::stg_usecount), 0);
  EXPECT_EQ(flush(s1), 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  EXPECT_EQ(leaked(), 0);
}

// A statement whose publish failed (or never came) holds the only reference to its program:
// its detach frees the program and its descriptor, and the release of the entry that never
// received them removes the entry alone.
TEST_F(SharedPool, DetachFromAnUnpublishedEntryFreesTheCommandsOwnProgram) {
  const std::int32_t usr = session();
  const Opened o = open_text(usr, "SELECT A FROM T");
  ASSERT_EQ(o.status, 1) << "compiled by this session";
  const std::int32_t sd = program(5);
  std::int32_t c = alloc(com::words);
  word(c, com::sd) = sd;
  word(c, com::pgm) = sd + word(sd, section_descriptor::program_start);
  word(c, com::stg) = storage_of(sd);
  word(c, com::snd) = alloc(4);
  word(c, com::shp) = o.entry;
  std::int32_t status[2] = {0, usr};
  dsusp2_c(status, c);
  EXPECT_EQ(status[0], 0);
  for (const std::int32_t field : {com::sd, com::pgm, com::stg, com::snd, com::shp})
    EXPECT_EQ(word(c, field), 0) << field;
  std::int32_t entry = o.entry;
  services::stmtpool::release_with_evictions(status, 1, &entry);
  EXPECT_EQ(entry, 0);
  EXPECT_TRUE(entries(sys::shp_sql_list).empty());
  EXPECT_EQ(sys(sys::st_compiled_sql), 0);
  dgspc2_c(dbdyn2, &c, 0);
  EXPECT_EQ(leaked(), 0) << "neither the program nor its descriptor stays behind";
}

TEST_F(SharedPool, ReleaseClosesTheCalledRoutinesDepthFirst) {
  const std::int32_t s1 = session();
  // Routine 20 calls routine 30; the top program calls 20 twice through one statement word,
  // 30 recursively, and 40.
  auto routine = [&](std::int32_t key, const std::vector<Call>& calls) {
    std::array<std::int32_t, program_ref::words> ref{};
    std::int32_t status[2] = {0, s1};
    dsosp2_c(status, ref.data(), key, 0);
    EXPECT_EQ(status[0], 1);
    const std::int32_t c = publish(s1, ref[program_ref::shp], program(4, calls));
    dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);  // the compiler's COM, not a user
    return ref[program_ref::shp];
  };
  const std::int32_t r30 = routine(30, {});
  const std::int32_t r20 = routine(20, {{12, r30}});
  const std::int32_t r40 = routine(40, {});
  std::array<std::int32_t, program_ref::words> ref{};
  std::int32_t status[2] = {0, s1};
  dsosp2_c(status, ref.data(), -300, 0);
  const std::int32_t top = ref[program_ref::shp];
  const std::int32_t c = publish(s1, top, program(30, {{20, r20}, {20, r20}, {22, r30, true}, {24, r40}}));
  EXPECT_EQ(entries(sys::shp_psm_list).size(), 4U);
  // The COM record holds the top program's use: release it with mode 0.
  std::int32_t entry = top;
  dsrsh2_c(status, 0, &entry, std::array<std::int32_t, eviction::words>{}.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(entry, 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  EXPECT_EQ(sys(sys::st_compiled_psm), 0);
  dgspc2_c(dbdyn2, const_cast<std::int32_t*>(&c), 0);
  EXPECT_EQ(leaked(), 0);
}

// --- Internal statements ---------------------------------------------------------------------------

// A hand-made image: the 20-word descriptor (program at 20, a call list that is empty)
// and two code words, and a storage of 9 words in two runs.
constexpr std::array<std::int16_t, 23> image_code = {0,  1, 20, 0, 0, 0, 0, 0,  0, 0, 0, 0,
                                                     -1, 0, -1, 0, 0, 0, 0, 22, 7, 8, -1};
constexpr std::array<std::int32_t, 7> image_storage = {-5, 0, 4, 10, 11, 12, 13};  // 5 zeros, then 4 words

TEST_F(SharedPool, LoadedInternalStatementIsSharedWithAPrivateDataArea) {
  const std::int32_t s1 = session();
  const std::int32_t s2 = session();
  auto load = [&](std::int32_t usr) {
    std::int32_t status[3] = {0, usr, 0};
    dslmp2_c(status, -252, image_code.data(), static_cast<std::int32_t>(image_code.size()),
             image_storage.data(), 9);
    EXPECT_EQ(status[0], 0);
    return status[2];
  };
  const std::int32_t a = load(s1);
  std::int32_t b = 0;
  std::thread second([&] {
    attach_thread();
    b = load(s2);
    detach_thread();
  });
  second.join();
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  const std::int32_t sd = word(a, stm::sd);
  EXPECT_EQ(word(b, stm::sd), sd) << "one program";
  EXPECT_EQ(word(a, stm::stg), sd + 23);
  EXPECT_NE(word(b, stm::stg), word(a, stm::stg)) << "a private data area";
  EXPECT_EQ(word(word(b, stm::stg), 8), 13);
  EXPECT_EQ(word(sd, section_descriptor::storage_size), 9);
  EXPECT_EQ(word(a, stm::pgm), sd + 20);
  EXPECT_EQ(word(a, stm::status), stm::status_loaded);
  EXPECT_EQ(word(word(s1, usr_block::lvl), lvl::stm), a);
  EXPECT_EQ(word(a, stm::lvl), word(s1, usr_block::lvl));
  EXPECT_EQ(sys(sys::st_statements), 2);
  EXPECT_EQ(word(a, stm::com + com::shp), word(b, stm::com + com::shp));

  // The first close keeps the entry; the last removes it (an internal statement is not
  // kept unused) and frees the program.
  std::int32_t status[2] = {0, s2};
  dscsh2_c(status, b + stm::com);
  EXPECT_EQ(status[0], 1);
  status[1] = s1;
  dscsh2_c(status, a + stm::com);
  EXPECT_EQ(status[0], 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  for (const std::int32_t usr : {s1, s2}) {
    std::int32_t s = word(word(usr, usr_block::lvl), lvl::stm);
    dgspc2_c(dbdyn2, &s, 0);
  }
  EXPECT_EQ(leaked(), 1) << "only the second thread's THR remains";
}

// An image whose permanent table has no definition: its tables cannot be opened, so its
// publish fails with the definition stand-in's answer.
constexpr std::int32_t no_definition = -19007;
struct UnopenableImage {
  std::vector<std::int16_t> code;
  std::vector<std::int32_t> storage;
  std::int32_t storage_words = 0;
  UnopenableImage() {
    code.assign(image_code.begin(), image_code.end());
    code[section_descriptor::permanent_start] = static_cast<std::int16_t>(code.size());
    code[section_descriptor::permanent_size] = 1;
    code.push_back(0);  // the TDA at storage word 0
    code.push_back(-1);
    std::vector<std::int32_t> t(static_cast<std::size_t>(tda::key_area + 8), 0);
    t[tda::access_mode] = 4;
    t[tda::lid] = 3;
    t[tda::table_kind] = 1;
    t[tda::handle_second] = 777;
    storage.push_back(static_cast<std::int32_t>(t.size()));
    storage.insert(storage.end(), t.begin(), t.end());
    storage_words = static_cast<std::int32_t>(t.size());
  }
  std::int32_t load(std::int32_t usr) const {
    std::int32_t status[3] = {0, usr, 0};
    dslmp2_c(status, -252, code.data(), static_cast<std::int32_t>(code.size()), storage.data(), storage_words);
    return status[0];
  }
};

TEST_F(SharedPool, FailedPublishOfAnInternalStatementLeavesNothing) {
  const std::int32_t usr = session();
  const UnopenableImage image;
  EXPECT_EQ(image.load(usr), no_definition);
  EXPECT_EQ(word(usr, usr_block::rvec_rcode), no_definition);
  EXPECT_EQ(sys(sys::st_statements), 0);
  EXPECT_EQ(word(word(usr, usr_block::lvl), lvl::stm), 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  EXPECT_EQ(leaked(), 0);
}

// The failed loader's program never reaches the entry: a waiter that takes the load over
// publishes its own, and the failed one is freed.
TEST_F(SharedPool, WaiterTakesOverAFailedPublishWithoutItsProgram) {
  const std::int32_t first = session();
  const std::int32_t failing = session();
  const std::int32_t waiter = session();
  const UnopenableImage image;
  const Opened created = open_routine(first, -252);
  ASSERT_EQ(created.status, 1);
  const std::int32_t e = created.entry;
  auto wait_until = [](const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // The failing loader stops inside its table open until a second waiter queues.
  std::int32_t* table_lock = rowlayer::bucket_lock_of_tname(777);
  mdrenq(table_lock);
  std::int32_t failed = 0;
  std::thread loader([&] {
    attach_thread();
    failed = image.load(failing);
    detach_thread();
  });
  wait_until([&] { return locked_shp(e, shp::usecount) == 2; });
  EXPECT_EQ(close_use(first, e, 0, 0), 1) << "the loader waits and takes the load over";
  wait_until([&] { return std::atomic_ref(table_lock[1]).load() != 0; });  // the loader queued
  Opened taken{};
  std::int32_t program_com = 0;
  std::thread second([&] {
    attach_thread();
    taken = open_routine(waiter, -252);
    if (taken.status == 1) program_com = publish(waiter, taken.entry, program(9));
    detach_thread();
  });
  wait_until([&] { return locked_shp(e, shp::usecount) == 2; });
  mdrdeq(table_lock);
  loader.join();
  second.join();
  EXPECT_EQ(failed, no_definition);
  ASSERT_EQ(taken.status, 1);
  ASSERT_NE(program_com, 0);
  EXPECT_EQ(shp(e, shp::sd), word(program_com, com::sd));
  EXPECT_EQ(sys(sys::st_statements), 0);
  std::int32_t status[2] = {0, waiter};
  dscsh2_c(status, program_com);
  EXPECT_EQ(status[0], 0);
  EXPECT_TRUE(entries(sys::shp_psm_list).empty());
  dgspc2_c(dbdyn2, &program_com, 0);
  EXPECT_EQ(leaked(), 2) << "only the two threads' THRs remain";
}

TEST_F(SharedPool, ThreadLoadsItsEightInternalStatements) {
  const std::int32_t thr = alloc(thr::words);
  const std::int32_t usr = thr + thr::usr_start;
  word(usr, usr_block::lvl) = thr + thr::lvl_start;
  std::array<std::int32_t, 8> ids = {-254, -255, -253, -252, -251, -250, -249, -244};
  std::int32_t status[2] = {0, usr};
  dsimp2_c(status, thr);
  EXPECT_EQ(status[0], -19078) << "no image registered";
  for (const std::int32_t id : ids) {
    services::stmtpool::seams::register_internal_image(id, {image_code, image_storage.data(), 9});
  }
  dsimp2_c(status, thr);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(sys(sys::st_statements), 8);
  for (std::int32_t f = thr::stm_mos_databank; f <= thr::stm_mos_sequence; ++f)
    EXPECT_NE(word(thr, f), 0) << f;
  EXPECT_EQ(word(word(word(thr, thr::stm_mos_tablex), stm::com + com::shp), shp::cbkey), -254);
  for (const std::int32_t id : ids) services::stmtpool::seams::register_internal_image(id, {});
}

// --- Per-use words --------------------------------------------------------------------------------

TEST_F(SharedPool, PerUseWordsOfADataAreaAreCleared) {
  namespace sd = section_descriptor;
  const std::int32_t p = program(50, {{40, 0}, {44, 0}});
  // A temporary table list {word 5} and a dynamic list {words 30, 31} written behind the
  // call list.
  const std::int32_t lists = sd::image_words + 2 * csd::words + 1;
  const std::int32_t q = alloc(lists + 5 + 50);
  std::copy_n(&word(p, 0), lists, &word(q, 0));
  word(q, sd::storage_offset) = lists + 5;
  word(q, sd::temporary_start) = lists;
  word(q, sd::temporary_size) = 1;
  word(q, lists) = 5;
  word(q, lists + 1) = -1;
  word(q, sd::dynamic_start) = lists + 2;
  word(q, sd::dynamic_size) = 2;
  word(q, lists + 2) = 30;
  word(q, lists + 3) = 31;
  word(q, lists + 4) = -1;
  const std::int32_t area = alloc(50);
  for (std::int32_t k = 0; k < 50; ++k) word(area, k) = 1;
  dsstg2_c(q, area);
  for (std::int32_t k = 0; k < 50; ++k) {
    const bool cleared = k == 5 + tda::control_record || k == 30 || k == 31 || k == 40 || k == 44;
    EXPECT_EQ(word(area, k), cleared ? 0 : 1) << k;
  }
}

}  // namespace
}  // namespace tavik::testing
