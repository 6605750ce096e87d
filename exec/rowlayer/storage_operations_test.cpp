// Tests of the storage operations of the write set: the records' words at their places,
// the refusals that leave the write set as it was, creates made at once outside a
// transaction, the duplicate-key check of a new unique index, and creates applied by the
// kernel at commit and gone after a rollback.
#include "exec/rowlayer/storage_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dktras/table_calls_test_support.h"

namespace tavik::testing {
namespace {

namespace so = exec::storage_op;
namespace tda = exec::tda;
namespace kt = kernel::testing;
using Words = std::vector<std::int32_t>;

// The full-field file name case takes its text from word 0 on, so a parameter block must be at
// least as long as the record's text field.
constexpr std::int32_t parameter_words = 128;
constexpr std::int32_t unique_index_kind = 2;  // the kernel's kind of an index build
constexpr std::int32_t null_column = -1;       // a column whose first byte is the NULL indicator

// Fixture that drives dulpo1 and ducux0 with hand-built TDAs and parameter blocks. It reads the
// outcome from three places: the result word in the TDA, the records queued in the transaction,
// and the kernel's own tables.
class StorageOperationTest : public RowTest {
 protected:
  // Parameter words 500, 501, ... with `set` over the first ones.
  static Words parameters(const Words& set = {}) {
    Words p(parameter_words);
    // Each word holds 500 plus its index, so a word copied from the wrong parameter shows up in a
    // record: 504 can only have come from P4. Words that a case leaves unset are therefore not
    // zero, and a count or a list offset has to be set explicitly.
    for (std::int32_t k = 0; k < parameter_words; ++k) p[static_cast<std::size_t>(k)] = 500 + k;
    std::copy(set.begin(), set.end(), p.begin());
    return p;
  }
  // A TDA naming table `tname` of the test bank, kernel type `type`, lengths 4 and 8.
  static Words table_tda(std::int32_t tname, std::int32_t type) {
    // The rest stays zero, including word 3, the text length less 128, and the table's first
    // handle word.
    Words t(static_cast<std::size_t>(tda::key_area + 8), 0);
    t[tda::lid] = kt::bank;
    t[tda::table_kind] = type;
    t[tda::handle_second] = tname;
    t[tda::key_length] = 4;
    t[tda::record_length] = 8;
    return t;
  }
  std::int32_t write(std::int32_t* t, std::int32_t operation, Words& p) {
    // The status word carries the operation in and the result out. A TDA used for several writes
    // must have it set again before each one, or the last result would be taken as the operation.
    t[tda::status] = operation;
    dulpo1(t, s_, p.data());
    return t[tda::status];
  }
  // The table exists in the kernel with these lengths: it opens (and is closed again).
  static bool exists(std::int32_t tname, std::int32_t type_digit, std::int32_t key_length = 4,
                     std::int32_t record_length = 8) {
    // Any status other than 0 counts as absence, so a wrong type digit or wrong lengths also give
    // false. The default lengths 4 and 8 are those that table_tda asks for.
    const kt::TableCall o = kt::open_table(3, kt::bank, type_digit, tname, key_length, record_length);
    if (o.status != 0) return false;
    EXPECT_EQ(kt::close_table(o.entry, tname), 0);
    return true;
  }

  // A committed table of 12-byte rows {key, column, 0}: the column NULL for null_column.
  TableAccess filled_table(std::int32_t tname, const std::vector<std::array<std::int32_t, 2>>& rows) {
    // The rows are inserted and committed in a transaction of their own, so a later rollback in
    // the test leaves them in place. The returned access is still open, and the caller has to
    // close it.
    define_table(TableSpec(tname).record(12));
    begin();
    TableAccess a = open_table(tname);
    for (const auto& [key, column] : rows) {
      // All rows are built in the access's one row buffer. The three 4-byte words fill the 12-byte
      // record completely, so nothing of the previous row remains in it.
      std::uint8_t* row = exec::rowlayer::row_of(a.t());
      put_key(row, key);
      put_key(row + 4, column);
      put_key(row + 8, 0);
      duins1_c(a.t(), s_, 1);
      EXPECT_EQ(a.tda[tda::status], 0) << key;
    }
    EXPECT_EQ(end(), 0);
    return a;
  }
  // The build request of a unique index of `kind` (5 a UNIQUE constraint, 6 a unique index)
  // over the column at byte 4, with the table key appended.
  static Words unique_request(std::int32_t index_tname, std::int32_t kind) {
    // P2 is the kind that decides whether dulpo1 runs the duplicate check. P8 is the part count 2,
    // followed by the parts {4, 4, 0} for the column and {0, 4, 1} for the table key, which
    // together make the 8-byte key of P5.
    return parameters({unique_index_kind, kt::bank, kind, 0, index_tname, 8, 8, 0, 2, 4, 4, 0, 0, 4, 1});
  }
};

// Writes one record of each listed form into a single transaction, then compares the whole queue
// with the expected words in the order of writing.
TEST_F(StorageOperationTest, RecordsHoldTheirWordsAtTheirPlaces) {
  // Needed before the writes: outside a transaction the creates and the drop mark would go
  // straight to the kernel and queue nothing.
  begin();
  const std::int32_t n = tp()[exec::tp::transaction_number];
  Words t(static_cast<std::size_t>(tda::key_area + 8));
  // The TDA words are 1000 plus their index, apart from the 500s of the parameters, so an expected
  // 1025 is TDA word 25 and 505 is P5.
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(t.size()); ++k) t[static_cast<std::size_t>(k)] = 1000 + k;
  // A create is refused unless its type is valid, so this word needs a real one: tens 1, units 1.
  t[tda::table_kind] = 11;
  const auto tda_words = [&](std::int32_t from, std::int32_t count) {
    return Words(t.begin() + from, t.begin() + from + count);
  };
  const auto join = [](std::initializer_list<Words> parts) {
    Words all;
    for (const Words& w : parts) all.insert(all.end(), w.begin(), w.end());
    return all;
  };
  const Words p = parameters();
  const auto pw = [&](std::int32_t from, std::int32_t count) { return Words(p.begin() + from, p.begin() + from + count); };
  // The bytes of a text field: `text`, then blanks up to the field's size.
  const auto field = [](const std::string& text) {
    std::string bytes = text;
    bytes.resize(so::text_bytes, ' ');
    Words w(so::text_words);
    std::memcpy(w.data(), bytes.data(), bytes.size());
    return w;
  };
  const Words key_list{2, 3, 1, 2, 0, 0, -1, 2, 0, 0, -10, 0};
  Words added_bytes{0, 0};
  // Five bytes from P4 on cover all of P4 and one byte of P5. The other three bytes of the second
  // word stay zero, as in the record, which starts out zeroed.
  std::memcpy(added_bytes.data(), p.data() + 4, 5);

  struct Case {
    std::string name;
    std::int32_t code;
    Words set;               // over the parameters 500, 501, ...
    std::int32_t text_size;  // TDA word 3: the text's length less 128
    Words expected;
  };
  // The expected words are copied here, before the loop changes TDA word 3 and the status word. A
  // keyed create with count 0 is recorded as code 9, and with a list the count takes the place of
  // the 14th table word. Dropping columns gives the record length 1026 - 501 - 503 + 505 = 527.
  // The caller's list of an index build is 3 words starting at its zero count, {0, 3, 510}, with
  // one zero word after it because the record's fixed size already counts the part count.
  const std::vector<Case> cases{
      {"create", 9, {}, 0, join({{9, n}, tda_words(21, 14)})},
      {"create with an empty list", 6, {0}, 0, join({{9, n}, tda_words(21, 14)})},
      {"create with key collations", 6, key_list, 0, join({{6, n}, tda_words(21, 13), key_list})},
      {"drop columns", 7, {}, 0,
       join({{7, n, 1021, 504, 1023, 1024, 1025, 1026, 1, 505, 1026 - 501 - 503 + 505, 0, 0}, pw(0, 4)})},
      {"mark dropped", 8, {}, 0, join({{8, n}, tda_words(21, 8)})},
      {"add a column", 10, {500, 501, 5}, 0,
       join({{10, n, 1021, 503, 1023, 1024, 1025, 1026, 500, 1025 + 501, 1026 + 5, 0, 0}, added_bytes})},
      {"index with parts", 11, {500, 501, 502, 503, 504, 505, 506, 507, 2}, 0,
       join({{11, n, 1021, 500, 1023, 1024, 1025, 1026}, pw(4, 4), {2}, pw(9, 6)})},
      {"index with the caller's list", 11, {500, 501, 502, 503, 504, 505, 506, 507, 0, 3}, 0,
       join({{11, n, 1021, 500, 1023, 1024, 1025, 1026}, pw(4, 4), {0, 3, 510, 0}})},
      {"databank name", 12, {0x44434241, 0x48474645}, -120, join({{12, n}, tda_words(0, 3), field("ABCDEFGH")})},
      {"file name of the full field", 20, {}, so::text_bytes - so::text_base_bytes,
       join({{20, n, 1021, 1001}, pw(0, so::text_words)})},
      {"registry mark", 13, {}, 0, join({{13, n, 501, 502, 500}, pw(3, 5)})},
      {"index rebuild", 23, {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 1}, 0,
       join({{23, n, 1021, 500, 1023, 1024, 1025, 1026}, pw(4, 3), {0, 0}, pw(8, 2), {1}, pw(11, 3)})},
      {"code alone", 34, {}, 0, {34}},
      {"code without words", 27, {}, 0, {27, n}},
  };
  for (const Case& c : cases) {
    Words q = parameters(c.set);
    // The length used is this word plus 128: -120 gives the 8 bytes ABCDEFGH, and the field size
    // less 128 gives a name that leaves no room for blanks.
    t[3] = c.text_size;
    EXPECT_EQ(write(t.data(), c.code, q), 0) << c.name;
  }
  const auto records = queued_records(tp(), exec::tp::ws_queue);
  // Stops the test on a difference, since the loop below indexes both lists by the same position.
  ASSERT_EQ(records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(records[i], cases[i].expected) << cases[i].name;
}

// Each refusal comes before the append, so the queue stays empty and the transaction keeps state 1
// and could still commit, unlike after a failed append.
TEST_F(StorageOperationTest, RefusalsLeaveTheWriteSetAsItWas) {
  begin();
  struct Case {
    std::string name;
    std::int32_t code;
    std::int32_t type;
    std::int32_t text_size;
    std::int32_t result;
  };
  // Type 15 fails on its units digit 5, types 31 and 0 on their tens 3 and 0. The text lengths
  // come out one byte over the field and, for the negative case, as -128 - 1 + 128 = -1.
  for (const Case& c : {
           Case{"create of status 5", 9, 15, 0, -19037},
           Case{"create of type 3", 6, 31, 0, -19037},
           Case{"create of type 0", 9, 0, 0, -19037},
           Case{"databank name one byte too long", 12, 11, so::text_bytes - so::text_base_bytes + 1, -19078},
           Case{"file name one byte too long", 20, 11, so::text_bytes - so::text_base_bytes + 1, -19078},
           Case{"file name of a negative length", 20, 11, -so::text_base_bytes - 1, -19078},
           Case{"operation outside the range", 40, 11, 0, exec::rowlayer::code::invalid_function},
       }) {
    Words t = table_tda(850, c.type);
    t[3] = c.text_size;
    Words p = parameters();
    EXPECT_EQ(write(t.data(), c.code, p), c.result) << c.name;
  }
  EXPECT_TRUE(queued_records(tp(), exec::tp::ws_queue).empty());
  EXPECT_EQ(tp()[exec::tp::transaction_state], 1);
}

TEST_F(StorageOperationTest, CreatesOutsideATransactionAreMadeAtOnce) {
  struct Case {
    std::int32_t code;
    std::int32_t type;
    std::int32_t tname;
  };
  // Types above 100 keep their kind in the tens below the hundred: 111 opens with digit 1 and 121
  // with digit 2, which is what c.type % 100 / 10 works out.
  for (const Case& c : {Case{6, 11, 860}, Case{9, 111, 861}, Case{6, 121, 862}}) {
    Words t = table_tda(c.tname, c.type);
    Words p = parameters({1});
    EXPECT_EQ(write(t.data(), c.code, p), 0) << c.type;
    EXPECT_TRUE(exists(c.tname, c.type % 100 / 10)) << c.type;
  }
}

TEST_F(StorageOperationTest, AFailedAppendDoomsTheTransaction) {
  begin();
  // A reference into the live transaction record: changing it redirects the queue that dulpo1
  // appends to.
  std::int32_t& queue_tname = tp()[exec::tp::ws_queue + exec::tp::queue_tname];
  const std::int32_t kept = queue_tname;
  queue_tname = 987654;
  Words t = table_tda(870, 11);
  Words p = parameters();
  // A registry mark reaches the append with no type check or table read before it, so the error
  // can only come from the append.
  const std::int32_t r = write(t.data(), so::op::registry_mark, p);
  // Put back before the checks, so that whatever uses the queue afterwards finds its real table
  // again.
  queue_tname = kept;
  EXPECT_LT(r, exec::rowlayer::kernel_band);
  EXPECT_EQ(tp()[exec::tp::transaction_state], 2);
}

TEST_F(StorageOperationTest, ANewUniqueIndexIsCheckedForEqualKeysFirst) {
  struct Case {
    std::string name;
    std::vector<std::array<std::int32_t, 2>> rows;
    std::int32_t kind;
    std::int32_t result;
  };
  // The rows always differ in their table key, so two rows with column 7 have different 8-byte
  // index keys and must still be reported. The NULL cases differ only in kind: 5 lets equal NULLs
  // pass, 6 counts them as duplicates.
  const std::vector<Case> cases{
      {"equal keys, unique index", {{1, 7}, {2, 7}, {3, 9}}, 6, exec::rowlayer::code::unique_violation},
      {"equal keys, UNIQUE constraint", {{1, 7}, {2, 7}}, 5, exec::rowlayer::code::unique_violation},
      {"NULL keys, UNIQUE constraint", {{1, null_column}, {2, null_column}, {3, 7}}, 5, 0},
      {"NULL keys, unique index", {{1, null_column}, {2, null_column}}, 6, exec::rowlayer::code::unique_violation},
      {"distinct keys", {{1, 7}, {2, 8}, {3, 9}}, 6, 0},
      {"no rows", {}, 6, 0},
  };
  std::int32_t tname = 880;
  for (const Case& c : cases) {
    // Two names for each case: the table, and the next number for its index.
    tname += 2;
    TableAccess a = filled_table(tname, c.rows);
    begin();
    Words p = unique_request(tname + 1, c.kind);
    EXPECT_EQ(write(a.t(), so::op::create_index, p), c.result) << c.name;
    // The check runs before the record is built, so a violation leaves the queue empty and a pass
    // leaves exactly the one index record.
    EXPECT_EQ(queued_records(tp(), exec::tp::ws_queue).size(), c.result == 0 ? 1U : 0U) << c.name;
    // Rolled back even when the check passed, so the queued index build is not applied.
    EXPECT_EQ(end(1), 0) << c.name;
    EXPECT_EQ(close(a), 0) << c.name;
  }
}

// The request's other form: the extraction list and a key description found through
// words 10 and 12. The description is cut to the key's width before the check uses it.
TEST_F(StorageOperationTest, TheCheckReadsTheListFormAndRefusesBadDescriptions) {
  constexpr std::int32_t list_at = 12;         // word 20: the count, then the entries
  constexpr std::int32_t description_at = 22;  // word 30
  const auto request = [&](const Words& entries, const Words& description) {
    // Part count 0 at P8 selects this form. P10 and P12 are offsets counted from word 8: 12 leads
    // to word 20 and 22 to word 30, which leaves ten words for the entries, of which the longest
    // list here uses seven.
    Words p = parameters({unique_index_kind, kt::bank, 6, 0, 961, 8, 8, 0, 0, 0, list_at, 0, description_at});
    // The description of 253 segments is 1015 words long and ends far beyond the usual 128, so the
    // block grows to fit it.
    p.resize(std::max(p.size(), static_cast<std::size_t>(description_at + 8) + description.size()));
    std::copy(entries.begin(), entries.end(), p.begin() + list_at + 8);
    std::copy(description.begin(), description.end(), p.begin() + description_at + 8);
    return p;
  };
  const Words good_entries{2, 4, 4, 0, 0, 4, 1};
  Words too_many(static_cast<std::size_t>(2 + 4 * 253), 0);
  too_many[0] = 253;
  too_many.push_back(-10);
  struct Case {
    std::string name;
    Words entries;
    Words description;
    std::int32_t result;
  };
  // Each description ends in -10. A kind 1 segment of length 6 is cut to the 4-byte key and the
  // equal 7s are still found, while a kind 2 segment of length 4 is refused instead of cut.
  const std::vector<Case> cases{
      {"a segment wider than the key, cut", good_entries, {1, 0, 1, 6, 0, 0, -10}, exec::rowlayer::code::unique_violation},
      {"no description", good_entries, {0, 0, -10}, exec::rowlayer::code::unique_violation},
      {"a negative count", {-1}, {0, 0, -10}, -19035},
      {"a negative length", {2, 4, -4, 0, 0, 4, 1}, {0, 0, -10}, -19035},
      {"too many segments", good_entries, too_many, exec::rowlayer::code::du_inconsistent},
      {"a segment of an unknown kind", good_entries, {1, 0, 4, 4, 0, 0, -10}, exec::rowlayer::code::du_inconsistent},
      {"a character segment passing the key", good_entries, {1, 0, 2, 4, 0, 0, -10},
       exec::rowlayer::code::du_inconsistent},
  };
  TableAccess a = filled_table(960, {{1, 7}, {2, 7}});
  begin();
  for (const Case& c : cases) {
    Words p = request(c.entries, c.description);
    // Called directly rather than through dulpo1, so nothing is queued. All cases share one open
    // table, so a refused request must leave the access usable for the next.
    ducux0(a.t(), s_, p.data());
    EXPECT_EQ(a.tda[tda::status], c.result) << c.name;
  }
  EXPECT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// An index rebuild without a part list records its table's collation value raised by one.
TEST_F(StorageOperationTest, ARebuildRecordsTheRaisedCollationValue) {
  constexpr std::int32_t index = 970;
  const kt::TableCall made = kt::create_table(kt::bank, 21, index, 4, 8);
  ASSERT_EQ(made.status, 0);
  ASSERT_EQ(kt::close_table(made.entry, index), 0);
  begin();
  Words t = table_tda(971, 11);
  // P1 the bank, P4 the index, P8 and P9 its lengths, no parts, six words of the caller's
  // list, the value into word 12.
  Words p = parameters({0, kt::bank, 0, 0, index, 0, 0, 0, 4, 8, 0, 6, 0, 0, 1});
  ASSERT_EQ(write(t.data(), so::op::rebuild_index, p), 0);
  // No table 975 exists, so reading its collation value fails and the error returns before a
  // record is built. This is why one record is expected after two writes.
  Words missing = parameters({0, kt::bank, 0, 0, index + 5, 0, 0, 0, 4, 8, 0, 6, 0, 0, 1});
  EXPECT_LT(write(t.data(), so::op::rebuild_index, missing), 0);
  const auto records = queued_records(tp(), exec::tp::ws_queue);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(p[12], 1);
  // The list is copied from P10 after the read, so its third word is already the raised value 1.
  // The 515 is the untouched filler of P15, and the last 0 is the spare word after a caller's
  // list.
  EXPECT_EQ(Words(records[0].begin() + so::rebuild::part_count, records[0].end()), Words({0, 6, 1, 0, 1, 515, 0}));
}

TEST_F(StorageOperationTest, CreatesAreAppliedAtCommitAndGoneAfterARollback) {
  constexpr std::int32_t collation = 3;
  // Two byte segments over the 4-byte key, the second descending.
  const Words key_list{2, collation, 1, 2, 0, 0, -1, 2, 0, 0, -10, 0};
  std::int32_t tname = 900;
  for (const bool commit : {true, false}) {
    // Three fresh names for each pass, so the tables committed in the first cannot be mistaken for
    // those of the rollback pass.
    tname += 3;
    const std::int32_t created = tname;
    const std::int32_t base = tname + 1;
    const std::int32_t index = tname + 2;
    TableAccess a = filled_table(base, {{1, 7}, {2, 8}});
    begin();
    Words t = table_tda(created, 11);
    Words p = key_list;
    p.resize(parameter_words);
    ASSERT_EQ(write(t.data(), so::op::create_keyed_table, p), 0);
    Words q = unique_request(index, 6);
    ASSERT_EQ(write(a.t(), so::op::create_index, q), 0);
    // Within the transaction the create is only a queued record, so the kernel has no such table
    // yet.
    EXPECT_FALSE(exists(created, 1));
    EXPECT_EQ(end(commit ? 0 : 1), 0);
    EXPECT_EQ(exists(created, 1), commit);
    // The index opens with type digit 2 and both lengths 8, as requested in P5 and P6: the 4-byte
    // column followed by the 4-byte table key.
    EXPECT_EQ(exists(index, 2, 8, 8), commit);
    if (commit) {
      const kt::TableCall o = kt::open_table(3, kt::bank, 1, created, 4, 8);
      std::array<std::int32_t, kernel::compare_block::record> b{};
      b[kernel::compare_block::entry] = o.entry;
      b[kernel::compare_block::check] = created;
      // Starts at a value other than the expected 3, so a call that stored nothing would fail the
      // comparison.
      std::int32_t value = -1;
      dkgcv1(b.data(), &value);
      EXPECT_EQ(value, collation);
      EXPECT_EQ(kt::close_table(o.entry, created), 0);
    }
    EXPECT_EQ(close(a), 0);
  }
}

}  // namespace
}  // namespace tavik::testing
