// The databank requests through the real engine services and kernel, on an engine started
// normally over a booted SYSDB with its system databanks.
#include "server/requests/databank_requests.h"
#include "server/requests/information.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "dictionary/images/thread_images_fixture.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/sessions/sessions.h"

namespace tavik::testing {
namespace {

namespace rq = server::requests;
namespace df = services::dbfiles;
namespace fb = df::file_block;
namespace ub = exec::usr_block;
using FileBlock = std::array<std::int32_t, fb::words>;

constexpr std::int32_t bank = 10;
constexpr std::int32_t null_kind = 1;
constexpr std::int32_t bank_pages = 20;

class DatabankRequestsTest : public DictionaryWorkTest {
 protected:
  std::string path(const std::string& file) const { return sysdb_->folder() + "/" + file; }

  // A databank file block of `function` for databank `lid`: the databank named `name`, a
  // shadow also named `shadow`, its file `file` of the test's folder.
  FileBlock file_block(std::int32_t function, std::int32_t lid, const std::string& name, const std::string& file,
                       std::int32_t kind = null_kind, std::int32_t seqno = -1, const std::string& shadow = "") const {
    FileBlock b{};
    b[fb::function] = function;
    b[fb::session] = usr_;
    b[fb::lid] = lid;
    b[fb::seqno] = seqno;
    b[fb::kind] = kind;
    b[fb::size] = bank_pages;
    std::memset(&b[fb::dname], ' ', 4 * (fb::words - fb::dname));
    std::memcpy(&b[fb::dname], name.data(), name.size());
    std::memcpy(&b[fb::shadow_name], shadow.data(), shadow.size());
    const std::string full = path(file);
    std::memcpy(&b[fb::file_name], full.data(), full.size());
    return b;
  }
  std::int32_t create(FileBlock b) {
    dscrd3(b.data());
    return b[fb::function];
  }
  // A databank of the catalog with its file, made as CREATE DATABANK makes it: the file
  // created, its block discarded, the file opened again and that open released.
  void catalog_databank(std::int32_t lid, const std::string& name, const std::string& file) {
    ASSERT_EQ(create(file_block(3, lid, name, file)), 0);
    std::array<std::int32_t, services::databanks::close_block::words> discard{1, lid, -1};
    dscdb2(discard.data());
    ASSERT_EQ(discard[0], 0);
    ASSERT_EQ(create(file_block(1, lid, name, file)), 0);
    std::array<std::int32_t, services::databanks::close_block::words> release{0, lid, -1};
    dscdb2(release.data());
    ASSERT_EQ(release[0], 0);
    begin();
    databank_row({.sysid = lid, .name = name, .file = path(file), .type = "NULL"});
    end();
  }
  static std::int32_t dcb_of(std::int32_t lid) {
    std::array<std::int32_t, services::databanks::open_block::words> o{5, lid, 0, 0, -1, 0, 0, 0};
    dsodb2(o.data());
    return o[0] == 0 ? o[services::databanks::open_block::dcb] : 0;
  }
  std::int32_t& usr_word(std::int32_t k) const { return pw(usr_, k); }
  static std::int32_t& sys_word(std::int32_t k) { return pw(en::system_record(), k); }
};

// A failed file operation leaves its error with the databank and file in the session's error
// words, or in the system's when no session asks.
TEST_F(DatabankRequestsTest, AFailedCreationIsReportedToTheSessionOrTheSystem) {
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  EXPECT_TRUE(std::filesystem::exists(path("d.dbf")));
  struct Case {
    const char* what;
    bool with_session;
  };
  for (const Case c : {Case{"session", true}, Case{"system", false}}) {
    // Another databank in the same file: an exclusive creation never replaces a file.
    FileBlock b = file_block(3, bank + 1, "E", "d.dbf");
    if (!c.with_session) b[fb::session] = 0;
    usr_word(ub::rvec_rcode) = 0;
    sys_word(sys::rvec) = 0;
    dscrd3(b.data());
    const std::int32_t e = b[fb::function];
    EXPECT_LT(e, 0) << c.what;
    if (c.with_session) {
      EXPECT_EQ(usr_word(ub::rvec_rcode), e);
      EXPECT_EQ(usr_word(ub::rvec_lid), bank + 1);
      EXPECT_EQ(usr_word(ub::rvec_seqno), -1);
      EXPECT_EQ(usr_word(ub::rvec_bitvec), exec::dscsu2[exec::su::class_4]);
      EXPECT_EQ(sys_word(sys::rvec), 0);
    } else {
      EXPECT_EQ(sys_word(sys::rvec), e);
      EXPECT_EQ(sys_word(sys::rvec_lid), bank + 1);
      EXPECT_EQ(sys_word(sys::rvec_bitvec), exec::dscsu2[exec::su::class_4]);
      EXPECT_EQ(usr_word(ub::rvec_rcode), 0);
    }
    EXPECT_EQ(dcb_of(bank + 1), 0) << c.what;
  }
  EXPECT_EQ(std::filesystem::file_size(path("d.dbf")) / kernel::databank_page_bytes, bank_pages);
}

// A shadow file takes the master's pages; the copy needs the databank held exclusively,
// by the session or by the system's exclusive mode.
TEST_F(DatabankRequestsTest, ACopyNeedsItsTargetHeldExclusively) {
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  ASSERT_EQ(create(file_block(3, bank, "D", "d1.dbf", df::file_kind::shadow, 1, "DS")), 0);
  const std::int32_t d = dcb_of(bank);
  ASSERT_NE(d, 0);
  struct Case {
    const char* what;
    std::int32_t access_mode;
    bool system_exclusive;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"shared", services::databanks::open_mode::shared, false, services::databanks::code::exclusive_required},
      {"shared in exclusive mode", services::databanks::open_mode::shared, true, 0},
      {"exclusive", services::databanks::open_mode::exclusive, false, 0},
  };
  for (const Case& c : cases) {
    pw(d, dcb::access_mode) = c.access_mode;
    sys_word(sys::system_exclusive) = c.system_exclusive ? usr_ : 0;
    std::array<std::int32_t, rq::copy_record::words> r{-1, usr_, bank, 0, 0, bank, 1};
    dscpd3(r.data());
    EXPECT_EQ(r[rq::copy_record::status], c.expected) << c.what;
    if (c.expected != 0) {
      EXPECT_EQ(usr_word(ub::rvec_rcode), c.expected) << c.what;
    }
  }
  sys_word(sys::system_exclusive) = 0;
  pw(d, dcb::access_mode) = services::databanks::open_mode::exclusive;
  EXPECT_EQ(std::filesystem::file_size(path("d1.dbf")), std::filesystem::file_size(path("d.dbf")));
  // The copy's header names the shadow's own sequence number, not the master's.
  std::vector<std::uint8_t> header(kernel::databank_page_bytes);
  std::ifstream in(path("d1.dbf"), std::ios::binary);
  in.seekg(kernel::header_page_id * kernel::databank_page_bytes);
  in.read(reinterpret_cast<char*>(header.data()), kernel::databank_page_bytes);
  EXPECT_EQ(kernel::page_field(header, kernel::header::sequence), 1);
}

// Closing and deleting with a shadow's sequence number deletes that copy alone: the
// databank stays open on its master.
TEST_F(DatabankRequestsTest, CloseAndDeleteOfAShadowTakesThatCopyOnly) {
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  ASSERT_EQ(create(file_block(3, bank, "D", "d1.dbf", df::file_kind::shadow, 1, "DS")), 0);
  ASSERT_TRUE(std::filesystem::exists(path("d1.dbf")));
  std::array<std::int32_t, exec::databank_request::close_words> r{3, usr_, bank, 1};
  dscdb3(r.data());
  EXPECT_EQ(r[0], 0);
  EXPECT_FALSE(std::filesystem::exists(path("d1.dbf")));
  EXPECT_TRUE(std::filesystem::exists(path("d.dbf")));
  EXPECT_NE(dcb_of(bank), 0) << "the databank is still open";
}

// The name is looked for in the catalog first (the databank opened for the figures and
// closed again), then among the open databanks.
TEST_F(DatabankRequestsTest, SizeFindsTheDatabankInTheCatalogOrAmongTheOpenOnes) {
  ASSERT_NO_FATAL_FAILURE(catalog_databank(bank, "D", "d.dbf"));
  ASSERT_EQ(create(file_block(3, bank + 1, "OPEN", "open.dbf")), 0);
  struct Case {
    const char* name;
    std::int32_t expected;
    std::int32_t pages;
  };
  const Case cases[] = {{"D", 0, bank_pages}, {"OPEN", 0, bank_pages}, {"NONE", rq::code::no_such_name, 0}};
  for (const Case& c : cases) {
    std::array<std::int32_t, rq::size_record::words> r{};
    r[rq::size_record::session] = usr_;
    std::memset(&r[rq::size_record::name], ' ', rq::size_record::name_bytes);
    std::memcpy(&r[rq::size_record::name], c.name, std::strlen(c.name));
    r[rq::size_record::more_figures] = -1;
    dssize3(r.data());
    EXPECT_EQ(r[rq::size_record::status], c.expected) << c.name;
    EXPECT_EQ(r[rq::size_record::more_figures], c.pages) << c.name;
    if (c.expected == 0) {
      EXPECT_GT(r[rq::size_record::figures], 0) << c.name;
    }
  }
  EXPECT_EQ(dcb_of(bank), 0) << "the catalog's databank is closed again";
}

// Request 70's item 21 answers the same figures; a name longer than a name is none.
TEST_F(DatabankRequestsTest, InformationItemOfTheSizes) {
  namespace ir = tavik::server::requests::information::record;
  ASSERT_NO_FATAL_FAILURE(catalog_databank(bank, "D", "d.dbf"));
  struct Case {
    const char* what;
    std::string name;
    std::int32_t request_words, capacity;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"a catalog's databank", "D  ", 5, 40, 0},
      {"an unknown name", "NONE", 5, 40, rq::code::no_such_name},
      {"a name past 128 characters", std::string(129, 'D'), 37, 40, rq::code::no_such_name},
      {"no name", "", 5, 40, -19078},
      {"a name longer than the request", "DDDDD", 5, 40, -19078},
      {"a buffer below 35 words", "D", 5, 34, -19078},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<std::int32_t, 80> b{};
    b[ir::item] = 21;
    b[ir::session] = usr_;
    b[ir::reply_words] = c.request_words;
    b[ir::capacity] = c.capacity;
    b[ir::value] = static_cast<std::int32_t>(c.name.size());
    std::memcpy(&b[ir::text], c.name.data(), c.name.size());
    dsinf3(b.data());
    EXPECT_EQ(b[ir::item], c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(b[ir::reply_words], 3);
      continue;
    }
    EXPECT_EQ(b[ir::reply_words], 35);
    EXPECT_EQ(b[ir::form], 35);
    EXPECT_GT(b[ir::value], 0) << "pages in use";
    EXPECT_EQ(b[ir::value + 16], bank_pages) << "the file's pages";
  }
}

TEST_F(DatabankRequestsTest, AShadowStateChangeNeedsARunningTransaction) {
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  struct Case {
    std::int32_t mode;
    std::int32_t lid;
    std::int32_t expected;
  };
  const Case cases[] = {
      {4, bank, df::code::transaction_required},
      {rq::shadow_record::set_state, bank, df::code::transaction_required},
      {4, bank + 5, df::code::not_opened},
  };
  for (const Case& c : cases) {
    std::array<std::int32_t, rq::shadow_record::words> r{c.mode, usr_, c.lid, 0, 1};
    dsssd3(r.data());
    EXPECT_EQ(r[rq::shadow_record::mode], c.expected) << c.mode << " " << c.lid;
    EXPECT_EQ(usr_word(ub::rvec_rcode), c.expected);
    EXPECT_EQ(usr_word(ub::rvec_lid), c.lid);
    EXPECT_EQ(usr_word(ub::rvec_seqno), -1);
  }
}

// Inside a transaction the new state is only noted: the databank joins the transaction,
// whose type becomes that of a shadow change, and the commit carries the change out.
TEST_F(DatabankRequestsTest, AShadowStateChangeIsNotedInTheTransaction) {
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  const std::int32_t d = dcb_of(bank);
  ASSERT_NE(d, 0);
  begin();
  std::array<std::int32_t, rq::shadow_record::words> r{rq::shadow_record::set_state, usr_, bank, 0, 1, 0, 0, 7, 8, 9, 10, 11};
  dsssd3(r.data());
  EXPECT_EQ(r[rq::shadow_record::mode], 0);
  EXPECT_EQ(r[rq::shadow_record::lid], bank);
  EXPECT_EQ(pw(usr_word(ub::tp), tp::transaction_type), 129);
  bool used = false;
  for (std::int32_t t = usr_word(ub::trs); t != 0; t = pw(t, trs::next)) used = used || pw(t, trs::dcb) == d;
  EXPECT_TRUE(used);
  std::array<std::int32_t, 2> rollback{1, usr_};
  ddetr3(rollback.data());
}

// Mode 1 takes the system for the session and notes it on the clean-up list; another mode
// gives it back. While another session is connected the mode is refused and nothing noted.
TEST_F(DatabankRequestsTest, ExclusiveModeIsNotedOnTheCleanUpList) {
  std::array<std::int32_t, 2> s{1, usr_};
  dsslm3(s.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(sys_word(sys::system_exclusive), usr_);
  const std::int32_t entry = usr_word(ub::cln);
  ASSERT_NE(entry, 0);
  EXPECT_EQ(pw(entry, 1), 5);
  s = {3, usr_};
  dsslm3(s.data());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(sys_word(sys::system_exclusive), 0);
  EXPECT_EQ(usr_word(ub::cln), 0);

  const std::int32_t connected = sys_word(sys::usecount);
  sys_word(sys::usecount) = 2;
  s = {1, usr_};
  dsslm3(s.data());
  sys_word(sys::usecount) = connected;
  EXPECT_EQ(s[0], services::sessions::code::not_exclusive);
  EXPECT_EQ(usr_word(ub::rvec_rcode), services::sessions::code::not_exclusive);
  EXPECT_EQ(usr_word(ub::cln), 0);
  EXPECT_EQ(sys_word(sys::system_exclusive), 0);
}

// The databank itself (shadow -1): its file record is made again and the databank is left
// as it was found, closed.
TEST_F(DatabankRequestsTest, ResynchronisingTheDatabankItselfAnswersOne) {
  ASSERT_NO_FATAL_FAILURE(catalog_databank(bank, "D", "d.dbf"));
  FileBlock b = file_block(1, bank, "D", "");
  b[fb::seqno] = -1;
  dsrsd3(b.data());
  EXPECT_EQ(b[fb::function], rq::resynchronised_master);
  const std::string file(reinterpret_cast<const char*>(&b[fb::file_name]), fb::file_name_bytes);
  EXPECT_EQ(file.substr(0, file.find(' ')), path("d.dbf"));
  EXPECT_EQ(dcb_of(bank), 0);
}

// The session's clean-up entries of kind 4 (a databank's use) for the databank.
std::int32_t databank_uses(std::int32_t usr, std::int32_t lid) {
  std::int32_t n = 0;
  for (std::int32_t e = pw(usr, ub::cln); e != 0; e = pw(e, exec::cln_record::next)) {
    if (pw(e, exec::cln_record::kind) == exec::cln_record::kind_databank_use &&
        pw(e, exec::cln_record::argument + 1) == lid)
      ++n;
  }
  return n;
}
std::int32_t transaction_uses(std::int32_t usr, std::int32_t dcb) {
  std::int32_t n = 0;
  for (std::int32_t t = pw(usr, ub::trs); t != 0; t = pw(t, trs::next)) n += pw(t, trs::dcb) == dcb ? 1 : 0;
  return n;
}

// A look-up answers the file id and DCB and leaves nothing to clean up; an open inside a
// transaction notes the databank once in the transaction, every open on the clean-up list,
// and each close takes one clean-up entry back.
TEST_F(DatabankRequestsTest, OpenForTheSessionNotesTheTransactionOnceAndEveryOpenForCleanUp) {
  namespace dr = exec::databank_request;
  ASSERT_NO_FATAL_FAILURE(catalog_databank(bank, "D", "d.dbf"));
  using Open = std::array<std::int32_t, dr::open_words>;
  Open first{3, usr_, bank, 0, 0};
  dsodb3(first.data());
  ASSERT_EQ(first[dr::mode], 0);
  const std::int32_t d = first[dr::dcb];
  EXPECT_EQ(d, dcb_of(bank));
  EXPECT_GT(first[dr::did], 0);
  EXPECT_EQ(databank_uses(usr_, bank), 1);
  EXPECT_EQ(transaction_uses(usr_, d), 0) << "no transaction runs";

  Open look{5, usr_, bank, 0, 0};
  dsodb3(look.data());
  EXPECT_EQ(look[dr::mode], 0);
  EXPECT_EQ(look[dr::did], first[dr::did]);
  EXPECT_EQ(look[dr::dcb], d);
  EXPECT_EQ(databank_uses(usr_, bank), 1) << "a look-up leaves nothing to clean up";

  begin();
  for (const std::int32_t opens : {2, 3}) {
    Open again{3, usr_, bank, 0, 0};
    dsodb3(again.data());
    EXPECT_EQ(again[dr::mode], 0);
    EXPECT_EQ(databank_uses(usr_, bank), opens);
    EXPECT_EQ(transaction_uses(usr_, d), 1);
  }
  std::array<std::int32_t, 2> rollback{1, usr_};
  ddetr3(rollback.data());
  for (const std::int32_t left : {2, 1, 0}) {
    std::array<std::int32_t, dr::close_words> close{0, usr_, bank, -1};
    dscdb3(close.data());
    EXPECT_EQ(close[dr::mode], 0);
    EXPECT_EQ(databank_uses(usr_, bank), left);
  }
  EXPECT_EQ(dcb_of(bank), 0);

  // A databank that cannot be opened takes no clean-up entry and reports itself.
  Open none{3, usr_, bank + 7, 0, 0};
  dsodb3(none.data());
  EXPECT_LT(none[dr::mode], 0);
  EXPECT_EQ(usr_word(ub::rvec_rcode), none[dr::mode]);
  EXPECT_EQ(usr_word(ub::rvec_lid), bank + 7);
  EXPECT_EQ(databank_uses(usr_, bank + 7), 0);
}

// Kind 8 only asks the kernel about a shadow: the shadow it names comes back in word 6.
TEST_F(DatabankRequestsTest, ShadowQueryAnswersTheKernelsShadow) {
  namespace dr = exec::databank_request;
  ASSERT_EQ(create(file_block(3, bank, "D", "d.dbf")), 0);
  ASSERT_EQ(create(file_block(3, bank, "D", "d1.dbf", df::file_kind::shadow, 1, "DS")), 0);
  std::array<std::int32_t, dr::open_words> r{8, usr_, bank, 0, 1};
  dsodb3(r.data());
  EXPECT_EQ(r[dr::mode], 0);
  EXPECT_EQ(r[dr::dcb], 1);
  EXPECT_EQ(usr_word(ub::cln), 0);
  std::array<std::int32_t, dr::open_words> unknown{8, usr_, bank + 3, 0, 1};
  dsodb3(unknown.data());
  EXPECT_LT(unknown[dr::mode], -16140) << "a kernel error, re-based";
  EXPECT_EQ(usr_word(ub::rvec_lid), bank + 3);
}

// The 18-byte name of code 61 finds the figures of the blank-padded 128-byte name.
TEST_F(DatabankRequestsTest, ShortNameSizeIsTheBlankPaddedName) {
  namespace ss = rq::short_size_record;
  ASSERT_NO_FATAL_FAILURE(catalog_databank(bank, "EIGHTEEN_BYTE_NAME", "d.dbf"));
  std::array<std::int32_t, ss::words> r{};
  r[ss::session] = usr_;
  std::memcpy(&r[ss::name], "EIGHTEEN_BYTE_NAME", ss::name_bytes);
  r[ss::name + 4] = 0x7F7F0000 | (r[ss::name + 4] & 0xFFFF);  // bytes 18 and 19 are not the name's
  dssiz3(r.data());
  ASSERT_EQ(r[ss::status], 0);
  EXPECT_GT(r[ss::figures], 0);
  EXPECT_EQ(r[ss::more_figures], bank_pages);
  std::array<std::int32_t, rq::size_record::words> full{};
  full[rq::size_record::session] = usr_;
  std::memset(&full[rq::size_record::name], ' ', rq::size_record::name_bytes);
  std::memcpy(&full[rq::size_record::name], "EIGHTEEN_BYTE_NAME", ss::name_bytes);
  dssize3(full.data());
  EXPECT_TRUE(std::equal(&r[ss::figures], &r[ss::figures] + 32, &full[rq::size_record::figures]));
}

}  // namespace
}  // namespace tavik::testing
