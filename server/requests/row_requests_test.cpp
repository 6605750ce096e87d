#include "server/requests/row_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "server/requests/row_payload.h"
#include "server/requests/statement_open.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::row_requests {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;
namespace rp = row_payload;

constexpr std::int32_t data_words = 32;
constexpr std::int32_t value_byte = 40;  // where the statement keeps its values (storage word 10)

struct Op {
  const char* mnemonic;
  std::vector<std::int32_t> operands;
};

// A program image whose input and output lists are one value each of `in_bytes` and
// `out_bytes` at the same storage bytes (no input list when `in_bytes` is 0).
std::vector<std::int16_t> row_image(std::int32_t type, std::int32_t in_bytes, std::int32_t out_bytes,
                                    const std::vector<Op>& program) {
  std::vector<std::int16_t> w(sd::image_words, 0);
  w[sd::program_type] = static_cast<std::int16_t>(type);
  w[sd::compound_stack] = w[sd::compound_hierarchy] = w[sd::call_status] = -1;
  w[sd::input_start] = w[sd::output_start] = w[sd::read_set_offset] = -1;
  const auto list = [&](std::int32_t start_word, std::int32_t bytes) {
    if (bytes == 0) return;
    w[start_word] = static_cast<std::int16_t>(w.size());
    w[start_word + 1] = 1;
    for (const std::int32_t v : {value_byte, bytes, -1}) w.push_back(static_cast<std::int16_t>(v));
  };
  list(sd::input_start, in_bytes);
  list(sd::output_start, out_bytes);
  w[sd::program_start] = static_cast<std::int16_t>(w.size());
  for (const Op& op : program) {
    w.push_back(static_cast<std::int16_t>(exec::opcode_of(op.mnemonic)));
    for (const std::int32_t v : op.operands) w.push_back(static_cast<std::int16_t>(v));
  }
  return w;
}

const std::vector<Op> one_execution{{"BEG", {}}, {"END", {0}}};
const std::vector<Op> two_rows{{"BEG", {}}, {"EXI", {2}}, {"EXI", {2}}, {"END", {1}}};

// A request block from word 2 on: the execution record, then the row payload at word 8
// (record index 6).
struct Block {
  std::vector<std::int32_t> words;
  std::int32_t* record() { return words.data(); }
  std::int32_t* payload() { return words.data() + 6; }
  std::int32_t& p(std::int32_t k) { return payload()[k]; }
};

class RowRequestsTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  void TearDown() override {
    if (s_ != 0) {
      std::int32_t record[3] = {0, usr_, s_};
      dsrst3(record);
    }
    SharedPoolTest::TearDown();
  }

  // Loads the image as a closed statement of the session with the value sizes in words.
  void load(const std::vector<std::int16_t>& image, std::int32_t in_words, std::int32_t out_words) {
    const std::array<std::int32_t, 2> storage{-data_words, 0};
    std::int32_t record[6] = {-1, usr_, 0};
    dslmo3_c(record, --id_, image.data(), static_cast<std::int32_t>(image.size()), storage.data(), data_words);
    ASSERT_EQ(record[0], 0);
    s_ = record[2];
    word(s_, stm::com + com::iparsz_w) = in_words;
    word(s_, stm::com + com::oparsz_w) = out_words;
    word(s_, stm::status) = status::closed;
  }
  std::int32_t& value(std::int32_t k = 0) { return word(word(s_, stm::stg), value_byte / 4 + k); }

  // A block with payload {used, shape, capacity, data...} padded to the capacity.
  Block block(std::int32_t w2, std::int32_t w5, std::int32_t w6, std::vector<std::int32_t> payload) {
    Block b;
    b.words = {w2, usr_, s_, w5, w6, 0};
    const std::int32_t capacity = payload.size() > 2 ? payload[2] : 3;
    b.words.insert(b.words.end(), payload.begin(), payload.end());
    b.words.resize(6 + static_cast<std::size_t>(std::max<std::int32_t>(capacity, 3)) + 4, 0);
    return b;
  }

  std::int32_t usr_ = 0;
  std::int32_t s_ = 0;
  std::int32_t id_ = -600;
};

// Sets are taken from the top of the used part: the last stacked set runs first, so the
// first set is what the storage holds after the request.
TEST_F(RowRequestsTest, ExecuteRunsOncePerStackedSet) {
  load(row_image(3, 4, 0, one_execution), 1, 0);
  Block five = block(0, 0, 0, {8, 0, 12, 11, 22, 33, 44, 55});
  dsare3(five.record(), five.payload());
  EXPECT_EQ(five.record()[0], 0);
  EXPECT_EQ(five.p(rp::used), 3);
  EXPECT_EQ(value(), 11);
  EXPECT_EQ(word(s_, stm::status), status::closed);

  // Without input values the statement runs once on the bare header.
  Block bare = block(1, 0, 0, {3, 0, 3});
  word(word(s_, stm::sd), sd::input_start) = -1;
  value() = 7;
  dsare3(bare.record(), bare.payload());
  EXPECT_EQ(bare.record()[0], 0);
  EXPECT_EQ(value(), 7);
}

// A used part beyond the capacity is refused before any set is taken, with the words it
// needs; a used part shorter than the header is a bad descriptor.
TEST_F(RowRequestsTest, PayloadIsCheckedBeforeAnyCopy) {
  load(row_image(3, 4, 4, one_execution), 1, 1);
  value() = 5;
  Block over = block(0, 0, 0, {9, 0, 4, 11});
  dsare3(over.record(), over.payload());
  EXPECT_EQ(over.record()[0], rp::code::does_not_fit);
  EXPECT_EQ(over.p(rp::capacity), 9) << "the words needed";
  EXPECT_EQ(word(usr_, ub::rvec_rcode), rp::code::does_not_fit);
  EXPECT_EQ(value(), 5);

  Block short_header = block(0, 0, 0, {2, 0, 8});
  dsare3(short_header.record(), short_header.payload());
  EXPECT_EQ(short_header.record()[0], rp::code::bad_descriptor);

  // Request 93 announces three sets but only two arrived.
  Block missing = block(0, 3, 0, {5, 0, 8, 11, 22});
  dsarc3(missing.record(), missing.payload());
  EXPECT_EQ(missing.record()[0], rp::code::bad_descriptor);
  EXPECT_EQ(value(), 5) << "nothing ran";
}

// Whatever the sizes of input sets and output rows, the reply holds the row of set i at
// word 3 + i * row words.
TEST_F(RowRequestsTest, ArrayExecutionPlacesRowsInTheOrderOfTheSets) {
  const struct {
    std::int32_t in_words, out_words;
  } cases[] = {{1, 1}, {2, 1}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in_words << " " << c.out_words);
    load(row_image(3, 4 * c.in_words, 4 * c.out_words, one_execution), c.in_words, c.out_words);
    std::vector<std::int32_t> payload{0, 0, 16};
    for (std::int32_t set = 0; set < 3; ++set) {
      for (std::int32_t k = 0; k < c.in_words; ++k) payload.push_back(100 * (set + 1) + k);
    }
    payload[0] = static_cast<std::int32_t>(payload.size());
    Block b = block(0, 3, 0, payload);
    word(usr_, ub::transaction_autocommit) = 0;
    dsarc3(b.record(), b.payload());
    ASSERT_EQ(b.record()[0], 0);
    EXPECT_EQ(b.p(rp::used), 3 + 3 * c.out_words);
    for (std::int32_t set = 0; set < 3; ++set) EXPECT_EQ(b.p(3 + set * c.out_words), 100 * (set + 1)) << set;
    EXPECT_EQ(b.record()[5] % 100 / 10, 1) << "autocommit is on";
    std::int32_t record[3] = {0, usr_, s_};
    dsrst3(record);
    s_ = 0;
  }
}

// A fetch on a cursor that ends after two rows returns both, w5 0, and closes the cursor;
// with room for one row it leaves the cursor open for the next fetch.
TEST_F(RowRequestsTest, FetchReturnsRowsUntilTheCursorEnds) {
  load(row_image(1, 0, 4, two_rows), 0, 1);
  value() = 42;
  Block all = block(0, 0, 0, {3, 0, 10});
  dsarf3(all.record(), all.payload());
  EXPECT_EQ(all.record()[0], 0);
  EXPECT_EQ(all.record()[3], 0) << "w5: the cursor has ended";
  EXPECT_EQ(all.record()[4], -1) << "not scrollable";
  EXPECT_EQ(all.p(rp::used), 5);
  EXPECT_EQ(all.p(3), 42);
  EXPECT_EQ(all.p(4), 42);
  EXPECT_EQ(word(s_, stm::status), status::closed);

  Block one = block(0, 0, 0, {3, 0, 4});
  dsarf3(one.record(), one.payload());
  EXPECT_EQ(one.record()[0], 0);
  EXPECT_NE(one.record()[3], 0) << "more rows may come";
  EXPECT_EQ(one.p(rp::used), 4);
  EXPECT_EQ(word(s_, stm::status), status::cursor_open);
  Block second = block(0, 0, 0, {3, 0, 4});
  dsarf3(second.record(), second.payload());
  EXPECT_EQ(second.record()[0], 0);
  EXPECT_EQ(second.p(rp::used), 4);
  // The end shows as a batch without rows.
  Block end = block(0, 0, 0, {3, 0, 4});
  dsarf3(end.record(), end.payload());
  EXPECT_EQ(end.record()[0], 0);
  EXPECT_EQ(end.record()[3], 0);
  EXPECT_EQ(end.p(rp::used), 3);
  EXPECT_EQ(word(s_, stm::status), status::closed);
}

// A cursor with read-set ids keeps one entry per delivered row. A short batch after a long
// one in a list of the same size leaves the long batch's later entries empty, so that a
// positioned change of one of those rows finds none ("No matching record") instead of a
// row of the earlier batch; a fetch that finds the list restored by a pop clears it whole.
TEST_F(RowRequestsTest, ShortBatchLeavesTheLongBatchsLaterRowIdsEmpty) {
  namespace rl = exec::row_id_list;
  constexpr std::int32_t id_byte = 48;  // storage word 12
  std::vector<Op> nine_rows{{"BEG", {}}};
  for (int k = 0; k < 9; ++k) nine_rows.push_back({"EXI", {2}});
  nine_rows.push_back({"END", {1}});
  std::vector<std::int16_t> image = row_image(1, 0, 4, nine_rows);
  image[sd::read_set_offset] = id_byte;
  load(image, 0, 1);
  const std::int32_t databanks = alloc(exec::ltrs::pair_words);
  word(databanks, exec::ltrs::trs) = exec::ltrs::end;
  word(s_, stm::ltrs) = databanks;
  word(word(s_, stm::stg), id_byte / 4) = 7;
  word(word(s_, stm::stg), id_byte / 4 + 1) = 11;
  constexpr std::int32_t room = 7;  // rows of one word in a capacity of 10
  const auto filled_entries = [&] {
    std::vector<std::int32_t> rows;
    const std::int32_t list = word(s_, stm::lrid);
    for (std::int32_t k = 0; k < word(s_, stm::lridsz); ++k) {
      if (word(list, rl::filled(k)) != 0 || word(list, rl::filled(k) + 1) != 0) rows.push_back(k + 1);
    }
    return rows;
  };

  Block long_batch = block(0, 0, 0, {3, 0, 10});
  dsarf3(long_batch.record(), long_batch.payload());
  ASSERT_EQ(long_batch.record()[0], 0);
  EXPECT_EQ(long_batch.p(rp::used), 3 + room);
  ASSERT_EQ(word(s_, stm::lridsz), room);
  EXPECT_EQ(filled_entries(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(word(word(s_, stm::lrid), rl::filled(2)), 7);
  EXPECT_EQ(word(word(s_, stm::lrid), rl::filled(2) + 1), 11);

  // The cursor's state after the long batch is pushed, to come back after the short one.
  const std::int32_t list = word(s_, stm::lrid);
  std::int32_t push[3] = {0, usr_, s_};
  dspsh3(push);
  ASSERT_EQ(push[0], 0);
  const auto short_batch = [&] {
    Block b = block(0, 0, 0, {3, 0, 10});
    dsarf3(b.record(), b.payload());
    ASSERT_EQ(b.record()[0], 0);
    EXPECT_EQ(b.p(rp::used), 3 + 2);
    EXPECT_EQ(word(s_, stm::lrid), list) << "a list of the same size is kept";
    EXPECT_EQ(filled_entries(), (std::vector<std::int32_t>{1, 2}));
  };
  short_batch();

  // The pop brings back the long batch's entries: the next batch clears them all.
  std::int32_t pop[3] = {0, usr_, s_};
  dspop3(pop);
  ASSERT_EQ(pop[0], 0);
  EXPECT_EQ(filled_entries(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
  short_batch();
}

// The extended fetch refuses a malformed request before it touches the cursor; each
// refusal leaves the header alone and w6 -1. A fetch of a program that is no query is out
// of sequence.
TEST_F(RowRequestsTest, FetchRefusesMalformedRequests) {
  load(row_image(1, 0, 4, two_rows), 0, 1);
  const struct {
    std::int32_t w2, w5, w6, shape, error;
  } cases[] = {
      {0, 29, 0, 3, code::invalid_function_2},
      {0, 34, 0, 3, code::invalid_function_2},
      {0, 32, 1, 3, code::invalid_function_3},
      {0, 32, 0, 0, rp::code::bad_descriptor},
      {-1, 32, 0, 3, code::invalid_function},
  };
  for (const auto& c : cases) {
    Block b = block(c.w2, c.w5, c.w6, {3, c.shape, 10});
    dsaxf3(b.record(), b.payload());
    EXPECT_EQ(b.record()[0], c.error) << c.w5 << " " << c.w6;
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.error);
    EXPECT_EQ(b.record()[4], -1);
    EXPECT_EQ(b.p(rp::used), 3);
    EXPECT_EQ(word(s_, stm::status), status::closed);
  }
  word(s_, stm::status) = 8;
  Block refused = block(0, 32, 0, {3, 3, 10});
  dsaxf3(refused.record(), refused.payload());
  EXPECT_EQ(refused.record()[0], code::invalid_status);

  std::int32_t record[3] = {0, usr_, s_};
  dsrst3(record);
  load(row_image(3, 0, 4, one_execution), 0, 1);
  Block change = block(0, 0, 0, {3, 0, 10});
  dsarf3(change.record(), change.payload());
  EXPECT_EQ(change.record()[0], code::invalid_sequence);
  EXPECT_EQ(change.record()[4], -1);
}

// A statement index that is not one of the session's is answered as such.
TEST_F(RowRequestsTest, ForeignStatementIsRefused) {
  load(row_image(1, 0, 4, two_rows), 0, 1);
  const std::int32_t other = new_session();
  Block b = block(0, 0, 0, {3, 0, 10});
  b.words[1] = other;
  dsarf3(b.record(), b.payload());
  EXPECT_EQ(b.record()[0], -19039);
}

// The positioned statement per row refuses a bad count and a reply too small for its pairs
// before any row is touched; a read-only cursor answers with no pairs, its refusal naming the
// table.
TEST_F(RowRequestsTest, PositionedRowsCheckTheirCountAndCursor) {
  load(row_image(1, 0, 4, two_rows), 0, 1);
  const std::int32_t cursor = s_;
  s_ = 0;
  load(row_image(5, 0, 0, one_execution), 0, 0);
  const struct {
    std::int32_t n, capacity, error, needed;
  } cases[] = {
      {0, 20, code::invalid_function, 20},
      {4, 10, rp::code::does_not_fit, 11},
      {2, 20, services::sessions::code::update_read_only, 20},
  };
  for (const auto& c : cases) {
    Block b = block(0, cursor, c.n, {3, 0, c.capacity});
    dsaxc3(b.record(), b.payload());
    EXPECT_EQ(b.record()[0], c.error) << c.n;
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.error);
    EXPECT_EQ(b.p(rp::capacity), c.needed);
    if (c.error == services::sessions::code::update_read_only) {
      EXPECT_EQ(b.record()[4], 0) << "no execution done";
      EXPECT_EQ(b.p(rp::used), 3);
      EXPECT_EQ(b.p(rp::shape), 3);
      EXPECT_EQ(word(usr_, ub::rvec_bitvec), exec::dscsu2[exec::su::class_duplicate]) << "the table named";
    }
  }
  std::int32_t record[3] = {0, usr_, cursor};
  dsrst3(record);
}

// A chained batch of two statements whose second fails in the second of three executions
// returns the pairs of the first execution only, and the executions done.
class ChainedBatchTest : public RowRequestsTest {
 protected:
  void SetUp() override {
    RowRequestsTest::SetUp();
    if (HasFatalFailure()) return;
    load(row_image(3, 0, 0, one_execution), 0, 0);
    second_ = s_;
    // The second statement raises the value it gets: an error stops the execution.
    load(row_image(3, 4, 0, {{"BEG", {}}, {"SEE", {0, value_byte / 4}}, {"END", {0}}}), 1, 0);
    std::swap(second_, s_);
    word(s_ + stm::com, com::next_com) = second_ + stm::com;
  }
  void TearDown() override {
    word(s_ + stm::com, com::next_com) = 0;
    std::int32_t record[3] = {0, usr_, second_};
    dsrst3(record);
    RowRequestsTest::TearDown();
  }
  std::int32_t second_ = 0;
};

TEST_F(ChainedBatchTest, FailingExecutionKeepsTheEarlierPairs) {
  // Sets are taken from the top: the first execution gets 100, the second -12200.
  Block b = block(0, 0, 3, {6, 3, 20, 7, -12200, 100});
  b.words.erase(b.words.begin() + 5);  // the payload of 73 starts at w7
  std::int32_t* payload = b.words.data() + 5;
  dsarx3(b.record(), payload);
  EXPECT_EQ(b.record()[0], -12200);
  EXPECT_EQ(b.record()[4], 1) << "executions done";
  EXPECT_EQ(payload[rp::used], 7) << "two pairs of the first execution";
  EXPECT_EQ(payload[rp::shape], 7);
  EXPECT_EQ(word(s_, stm::active_com), s_ + stm::com) << "back at the first frame";

  Block shape = block(0, 0, 1, {3, 0, 20});
  shape.words.erase(shape.words.begin() + 5);
  dsarx3(shape.record(), shape.words.data() + 5);
  EXPECT_EQ(shape.record()[0], rp::code::bad_descriptor);
}

// A batch run early after a compile is inserted into the compile reply at its word 1,
// and words 7 and 8 of the reply say where and how long.
TEST_F(RowRequestsTest, EarlyBatchIsInsertedIntoTheCompileReply) {
  load(row_image(3, 0, 0, one_execution), 0, 0);
  std::vector<std::int32_t> reply(40, 0);
  reply[rp::used] = 12;
  reply[rp::shape] = 10;
  reply[rp::capacity] = 40;
  reply[10] = 1010;
  reply[11] = 1111;
  std::array<std::int32_t, 3> record{2, usr_, s_};
  dsearlyarx3(record.data(), reply.data());
  EXPECT_EQ(reply[early_result_at], 10);
  EXPECT_EQ(reply[early_result_words], 7) << "status, w5, w6 and two pairs";
  EXPECT_EQ(reply[10], 0);
  EXPECT_EQ(reply[12], 2) << "executions";
  EXPECT_EQ(reply[rp::used], 19);
  EXPECT_EQ(reply[rp::shape], 17);
  EXPECT_EQ(reply[17], 1010);
  EXPECT_EQ(reply[18], 1111);

  // A statement that needs input values is not run early.
  std::int32_t release[3] = {0, usr_, s_};
  dsrst3(release);
  load(row_image(3, 4, 0, one_execution), 1, 0);
  record[2] = s_;
  reply[rp::used] = 12;
  reply[rp::shape] = 10;
  reply[early_result_at] = 0;
  dsearlyarx3(record.data(), reply.data());
  EXPECT_EQ(reply[rp::used], 12);
  EXPECT_EQ(reply[early_result_at], 0);
}

}  // namespace
}  // namespace tavik::server::requests::row_requests
