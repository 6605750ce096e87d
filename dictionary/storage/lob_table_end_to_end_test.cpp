// A table with a BLOB column end to end, on a normal start: its catalog rows written by the
// catalog row primitives and its B-tree and the databank's LOB directory created by the
// storage hand-off, in one committed dictionary work; then rows with LOB values inserted,
// updated and deleted through the row layer in committed dictionary works, the table opened
// from its catalog rows by the engine's table open. The directory's reference counts follow
// the rows, an object's entries go with its last reference, and its pages come back to the
// databank once the kernel has applied the commit and discarded what it kept of it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/storage/lob_directory_test_support.h"
#include "dictionary/storage/storage_handoffs.h"
#include "exec/da2/function_handlers.h"
#include "exec/da2/row_access_layer.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_update.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dktcas/transaction_layout.h"
#include "services/databanks/databanks.h"
#include "services/ddlwork/ddl_record.h"
#include "server/requests/databank_requests.h"

namespace tavik::testing {
namespace {

namespace st = dictionary::storage;
namespace obj = st::object;
namespace rl = exec::rowlayer;
namespace le = exec::lob_entry;
namespace tda = exec::tda;

// DOCS (ID CHARACTER(4) NOT NULL PRIMARY KEY, BODY BINARY LARGE OBJECT) in SYSDB: the key,
// then the LOB value (a 12-byte id and a 4-byte length whose first byte is the NULL
// indicator).
constexpr std::int32_t docs = 5001;
constexpr std::int32_t docs_key = 5002;
constexpr std::int32_t directory = 5003;
constexpr std::int32_t key_bytes = 4;
constexpr std::int32_t lob_at = 4;
constexpr std::int32_t lob_bytes = 16;
constexpr std::int32_t record_bytes = lob_at + lob_bytes;
constexpr std::int32_t lob_id_bytes = 12;
constexpr std::uint8_t null_indicator = 0xFF;
// Type codes of the column primitive, and the key kind of the constraint primitives.
constexpr std::int32_t character_type = 1, blob_type = 31;
constexpr std::int32_t primary_key_kind = 1;
constexpr std::int32_t base_table_kind = 1;
constexpr std::int32_t shared_access = 3;
constexpr std::int32_t transactional_flag = 2;
constexpr std::int32_t plain_update = 51;
// A value longer than a page of the databank, and one that takes several LOB pages of
// the largest size and a smaller last one.
constexpr std::int32_t value_bytes = 9000;
constexpr std::int32_t long_value_bytes = 140000;
constexpr std::int32_t page_list_pages = 16;
// More scratch commits than a batch of applied commits can take.
constexpr int batch_limit = 16;

using LobId = std::array<std::int32_t, 3>;
using Entry = std::array<std::int32_t, le::words>;

class LobTableEndToEnd : public DictionaryWorkTest {
 protected:
  // The column primitive's statement also opens the table of columns' uses of objects.
  std::vector<std::int32_t> structures() const override { return {sysid_of("COLUMN_OBJECT_USE")}; }
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(create_docs());
    ASSERT_NO_FATAL_FAILURE(open_docs());
  }
  void TearDown() override {
    if (!tda_.empty() && tda_[tda::control_record] != 0) close_docs();
    DictionaryWorkTest::TearDown();
  }

  static const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
  static std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }
  std::int32_t* session() const { return &pw(usr_, usr_block::trv_cond); }

  // CREATE TABLE DOCS at catalog and storage level, with the databank's LOB directory, as
  // one committed dictionary work.
  void create_docs() {
    ASSERT_NO_FATAL_FAILURE(begin());
    namespace nt = pr::records::new_table;
    std::array<std::int32_t, nt::words> table{};
    table[nt::id] = docs;
    table[nt::kind] = base_table_kind;
    table[nt::columns] = 2;
    table[nt::record_length] = record_bytes;
    table[nt::databank] = sysdb;
    auto s = status();
    dditb1(s.data(), table.data());
    ASSERT_EQ(s[0], 0) << "TABLES";

    namespace nc = pr::new_column;
    const auto column = [&](std::int32_t ordinal, std::string_view name, std::int32_t type, std::int32_t offset,
                            std::int32_t length, bool nullable) {
      std::array<std::int32_t, nc::words> c{};
      c[nc::ordinal] = ordinal;
      c[nc::name_length] = length_of(name);
      c[nc::type] = type;
      c[nc::length] = type == blob_type ? 0 : length;
      c[nc::lob_length_low] = type == blob_type ? 1000000 : 0;
      c[nc::nullable] = nullable ? 1 : 0;
      c[nc::updatable] = 1;
      c[nc::internal_length] = length;
      c[nc::internal_offset] = offset;
      auto cs = status();
      ddico1_c(cs.data(), docs, c.data(), bytes_of(name), nullptr, 0);
      EXPECT_EQ(cs[0], 0) << name;
    };
    column(1, "ID", character_type, 0, key_bytes, false);
    column(2, "BODY", blob_type, lob_at, lob_bytes, true);

    namespace ncn = pr::new_constraint;
    std::array<std::int32_t, ncn::words> key{};
    key[ncn::table] = docs;
    key[ncn::constraint] = docs_key;
    key[ncn::databank] = sysdb;
    key[ncn::kind] = primary_key_kind;
    key[ncn::key_columns] = 1;
    key[ncn::key_length] = key_bytes;
    key[ncn::record_columns] = 2;
    key[ncn::record_length] = record_bytes;
    s = status();
    dditc1(s.data(), key.data());
    ASSERT_EQ(s[0], 0) << "TABLE_CONSTRAINTS";
    namespace nk = pr::new_key_column;
    std::array<std::int32_t, nk::words> key_column{};
    key_column[nk::table] = docs;
    key_column[nk::kind] = primary_key_kind;
    key_column[nk::constraint] = docs_key;
    key_column[nk::position] = 1;
    key_column[nk::direction] = 1;
    s = status();
    ddikc1_c(s.data(), key_column.data(), bytes_of("ID"), 2);
    ASSERT_EQ(s[0], 0) << "KEY_COLUMN_USAGE";

    std::array<std::int32_t, 8> no_key{};
    std::array<std::int32_t, obj::words> o{};
    o[obj::table] = o[obj::index] = docs;
    o[obj::databank] = sysdb;
    o[obj::key_length] = key_bytes;
    o[obj::record_length] = record_bytes;
    o[obj::form] = obj::plain_form;
    s = status();
    ddcrx2_c(s.data(), o.data(), st::object_type::base_table, st::object_type::plain_method, no_key.data());
    ASSERT_EQ(s[0], 0) << "the table's B-tree";
    o[obj::table] = o[obj::index] = directory;
    o[obj::key_length] = le::key_bytes;
    o[obj::record_length] = le::bytes;
    s = status();
    ddcrx2_c(s.data(), o.data(), st::object_type::lob_directory, st::object_type::plain_method, no_key.data());
    ASSERT_EQ(s[0], 0) << "the LOB directory";
    // As the databank's executor does: the databank's row names its directory, which the
    // commit opens with the databank.
    s = status();
    ddudb1_c(s.data(), sysdb, 0, nullptr, 0, directory);
    ASSERT_EQ(s[0], 0) << "DATABANKS";
    std::array<std::int32_t, 4> handler{0, usr_, 0, 0};
    dstpstacklobdir2_c(handler.data(), directory, sysdb);
    ASSERT_EQ(handler[0], 0);
    end();
  }

  // SYSDB's control block, and its databank in the kernel.
  std::int32_t sysdb_dcb() const {
    std::array<std::int32_t, exec::databank_request::open_words> open{5, usr_, sysdb, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    return open[exec::databank_request::dcb];
  }
  std::int32_t sysdb_did() const { return pw(sysdb_dcb(), exec::dcb::did); }

  // With logging on the kernel applies committed write sets to the databanks in batches:
  // committed changes of a scratch row follow until every commit is applied. The next
  // reader of the directory then comes after a moment without any transaction, so what
  // the kernel kept of the directory's changes is no one's any more and is discarded.
  void apply_commits() {
    namespace at = kernel::txn::area_txn;
    for (int commits = 0; kernel::kw(at::applied_execution) != kernel::kw(at::execution_counter); ++commits) {
      ASSERT_LT(commits, batch_limit) << "the kernel applies the waiting commits";
      ASSERT_NO_FATAL_FAILURE(begin_rows());
      ASSERT_EQ(scratch_row_ ? erase("PAD0") : insert("PAD0", nullptr), 0);
      scratch_row_ = !scratch_row_;
      end_rows();
    }
  }

  // Opens DOCS for the session as a statement's table is opened: its definition from its
  // catalog rows, its changes under transaction control.
  void open_docs() {
    tda_.assign(static_cast<std::size_t>(tda::key_area + record_bytes / 4 + 8), 0);
    tda_[tda::access_mode] = shared_access;
    tda_[tda::table_kind] = base_table_kind;
    tda_[tda::lid] = sysdb;
    tda_[tda::handle_second] = docs;
    tda_[tda::key_length] = key_bytes;
    tda_[tda::record_length] = record_bytes;
    control_ = {};
    control_[exec::ocr::state] = exec::ocr::stepwise;
    control_[exec::ocr::tname] = docs;
    std::array<std::int32_t, 2> h{0, usr_};
    dsotd2(h.data(), tda_.data(), control_.data());
    ASSERT_EQ(h[0], 0);
    tda_[tda::transaction_flag] = transactional_flag;
    tda_[tda::row_buffer_words] = tda::row_buffer_size(record_bytes);
  }
  void close_docs() {
    control_ = {};
    tda_[tda::status] = 1;
    std::array<std::int32_t, 2> h{0, usr_};
    dsctd2(h.data(), tda_.data(), control_.data());
    EXPECT_EQ(h[0], 0);
    tda_[tda::control_record] = 0;
  }
  std::int32_t* t() { return tda_.data(); }

  // A new LOB of `bytes` bytes stored as the interpreter stores one: its id.
  LobId store_value(std::uint8_t fill, std::int32_t bytes = value_bytes) {
    const exec::RowAccessLayer& du = exec::row_access_layer();
    LobId id{};
    std::array<std::int32_t, 2> s{};
    du.dugetlobid1(s.data(), id.data(), t());
    EXPECT_EQ(s[0], 0);
    std::int32_t list = 0;
    dgspa2_c(dbdyn2, &list, 4 * kernel::page_list::words(page_list_pages));
    EXPECT_NE(list, 0);
    const std::vector<std::uint8_t> value(static_cast<std::size_t>(bytes), fill);
    dailb1_c(s.data(), t(), du.lob_databank(t(), 0), id.data(), value.data(), bytes, list, session(),
             rl::current_thread_record());
    EXPECT_EQ(s[0], 0);
    dgspa2_c(dbdyn2, &list, 0);
    return id;
  }
  void put_row(std::string_view key, const LobId* id) {
    std::uint8_t* r = rl::row_of(t());
    std::memset(r, 0, record_bytes);
    std::memcpy(r, key.data(), key_bytes);
    if (id != nullptr) {
      std::memcpy(r + lob_at, id->data(), lob_id_bytes);
    } else {
      r[lob_at + lob_id_bytes] = null_indicator;
    }
  }
  // A new statement of the session, its program started as the interpreter starts one: the
  // thread's touched-table entries are free for its scans.
  void start_statement() {
    next_statement();
    duitc1_c(rl::current_thread_record());
  }
  std::int32_t insert(std::string_view key, const LobId* id) {
    start_statement();
    put_row(key, id);
    duins1_c(t(), session(), 1);
    return tda_[tda::status];
  }
  // Reads the row under `key` as the executor's cursor does before UPD or DEL.
  std::int32_t read_row(std::string_view key) {
    start_statement();
    put_row(key, nullptr);
    dugur1(t(), session());
    return tda_[tda::status];
  }
  // UPD of the row under `key`: its LOB value becomes `id`.
  std::int32_t replace(std::string_view key, const LobId& id) {
    if (const std::int32_t r = read_row(key); r != 0) return r;
    tda_[tda::get_function] = 1;
    dupfu1(t(), session());
    if (tda_[tda::status] != 0) return tda_[tda::status];
    EXPECT_EQ(tda_[tda::get_function], plain_update);
    std::memcpy(rl::row_of(t()) + lob_at, id.data(), lob_id_bytes);
    tda_[tda::status] = 0;
    duupd1_c(t(), session(), rl::current_thread_record());
    return tda_[tda::status];
  }
  std::int32_t erase(std::string_view key) {
    if (const std::int32_t r = read_row(key); r != 0) return r;
    dudel1_c(t(), session(), 1);
    return tda_[tda::status];
  }

  // The committed entries of SYSDB's directory by object id, read through the row layer in
  // a transaction of their own (the kernel keeps committed changes in its transaction cache
  // for a while), each entry's words as the entry's byte orders give them.
  std::map<LobId, std::vector<Entry>> entries() {
    const std::int32_t tcb = pw(sysdb_dcb(), exec::dcb::lobdir_tcb);
    EXPECT_NE(tcb, 0) << "the directory is open with the databank";
    std::map<LobId, std::vector<Entry>> out;
    if (tcb == 0) return out;
    begin_rows();
    next_statement();
    scan_lob_directory(tcb, session(), [&](const std::uint8_t* entry) {
      Entry e{};
      for (std::int32_t w = 0; w < le::key_words; ++w) e[w] = le::key_word(entry, w);
      for (std::int32_t w = le::key_words; w < le::words; ++w) e[w] = le::field(entry, w);
      out[LobId{e[0], e[1], e[2]}].push_back(e);
    });
    end_rows();
    return out;
  }
  // Each object's reference count, the same in all its runs.
  std::map<LobId, std::int32_t> counts() {
    std::map<LobId, std::int32_t> out;
    for (const auto& [id, runs] : entries()) {
      out[id] = runs.front()[le::references];
      for (const Entry& e : runs) EXPECT_EQ(e[le::references], out[id]) << "part " << e[le::part];
    }
    return out;
  }
  static std::int32_t pieces_of(const std::vector<Entry>& runs) {
    std::int32_t pieces = 0;
    for (const Entry& e : runs) pieces += e[le::pieces];
    return pieces;
  }
  // How many of the runs' pieces SYSDB's first bitmap page has in use, each by its first page.
  std::int32_t pages_in_use(const std::vector<Entry>& runs) const {
    const kernel::testing::Bytes bitmap =
        kernel::testing::read_pool_page(sysdb_did(), 0, kernel::databank_page_bytes);
    std::int32_t used = 0;
    for (const Entry& e : runs) {
      for (std::int32_t k = 0; k < e[le::pieces]; ++k) {
        const std::int32_t page = e[le::first_page] + k * e[le::piece_bytes] / kernel::databank_page_bytes;
        if ((bitmap[kernel::bitmap_byte(page)] & kernel::bitmap_mask(page)) != 0) ++used;
      }
    }
    return used;
  }

  std::vector<std::int32_t> tda_;
  std::array<std::int32_t, exec::ocr::words> control_{};
  bool scratch_row_ = false;  // whether apply_commits left its row in DOCS
};

// The runs' pages are checked taken while rows refer to the objects, and the directory
// empty at the end; when the pages of an object without references come back is the
// next test's.
TEST_F(LobTableEndToEnd, CountsFollowTheRows) {
  // A first committed row without a value: NULL needs no directory work.
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  ASSERT_EQ(insert("NONE", nullptr), 0);
  end_rows();
  EXPECT_TRUE(entries().empty());

  // Three rows, two of them referring to the same object.
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  const LobId shared = store_value('s');
  const LobId own = store_value('o');
  ASSERT_EQ(insert("ROW1", &shared), 0);
  ASSERT_EQ(insert("ROW2", &own), 0);
  ASSERT_EQ(insert("ROW3", &shared), 0);
  end_rows();
  std::map<LobId, std::vector<Entry>> stored = entries();
  EXPECT_EQ(counts(), (std::map<LobId, std::int32_t>{{shared, 2}, {own, 1}}));
  for (const LobId& id : {shared, own}) {
    EXPECT_EQ(pages_in_use(stored[id]), pieces_of(stored[id])) << "the runs' pages are taken";
  }

  // ROW2's value is replaced and ROW3 goes: the replaced object loses its last reference,
  // the shared one a reference.
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  const LobId replacement = store_value('r');
  ASSERT_EQ(replace("ROW2", replacement), 0);
  ASSERT_EQ(erase("ROW3"), 0);
  end_rows();
  EXPECT_EQ(counts(), (std::map<LobId, std::int32_t>{{shared, 1}, {replacement, 1}}));

  // The last rows with values go, and with them the objects' entries.
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  ASSERT_EQ(erase("ROW1"), 0);
  ASSERT_EQ(erase("ROW2"), 0);
  end_rows();
  EXPECT_TRUE(entries().empty());
  ASSERT_NO_FATAL_FAILURE(begin_rows());
  EXPECT_EQ(read_row("NONE"), 0) << "the row without a value stays";
  end_rows();
}

// An object whose last reference goes in a transaction keeps its pages until the commit
// is applied, and gets them back once no transaction can need what the kernel kept of the
// change: the row is deleted, or its value replaced by another. A rolled-back change keeps
// the object whole.
TEST_F(LobTableEndToEnd, PagesOfAnObjectWithoutReferencesAreFreedAfterTheCommit) {
  enum class Change { erase, replace };
  struct Case {
    std::string_view key;
    Change change;
  };
  for (const Case& c : {Case{"DEL1", Change::erase}, Case{"UPD1", Change::replace}}) {
    SCOPED_TRACE(c.key);
    ASSERT_NO_FATAL_FAILURE(begin_rows());
    const LobId old_value = store_value('a', long_value_bytes);
    ASSERT_EQ(insert(c.key, &old_value), 0);
    end_rows();
    const std::vector<Entry> runs = entries()[old_value];
    const std::int32_t pieces = pieces_of(runs);
    ASSERT_GT(pieces, 1) << "the value takes several pages";
    ASSERT_EQ(pages_in_use(runs), pieces);

    // The change in a transaction: the new value, when there is one.
    const auto change = [&](std::uint8_t fill) -> std::optional<LobId> {
      if (c.change == Change::erase) {
        EXPECT_EQ(erase(c.key), 0);
        return std::nullopt;
      }
      const LobId new_value = store_value(fill, long_value_bytes);
      EXPECT_EQ(replace(c.key, new_value), 0);
      return new_value;
    };

    ASSERT_NO_FATAL_FAILURE(begin_rows());
    change('b');
    end_rows(true);
    ASSERT_NO_FATAL_FAILURE(apply_commits());
    EXPECT_EQ(counts()[old_value], 1) << "the rollback keeps the reference";
    EXPECT_EQ(pages_in_use(runs), pieces) << "the rollback keeps the pages";

    ASSERT_NO_FATAL_FAILURE(begin_rows());
    const std::optional<LobId> new_value = change('c');
    end_rows();
    ASSERT_NO_FATAL_FAILURE(apply_commits());
    std::map<LobId, std::vector<Entry>> now = entries();
    EXPECT_FALSE(now.contains(old_value)) << "the entries went with the last reference";
    EXPECT_EQ(pages_in_use(runs), 0) << "the pages are free again";
    if (new_value) {
      ASSERT_TRUE(now.contains(*new_value));
      const std::vector<Entry>& kept = now[*new_value];
      EXPECT_EQ(kept.front()[le::references], 1);
      EXPECT_EQ(pages_in_use(kept), pieces_of(kept)) << "the new value's pages stay taken";
    }
  }
}

}  // namespace
}  // namespace tavik::testing
