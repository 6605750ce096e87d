/*
 * Runs the two entry points on records built by hand in the SQL pool. The reuse cases build small
 * chains of units and check whether the last one took over the earlier statement object. The reply
 * cases fill a work record, call dqecp2_c and read the outcome from the status, the reply area and
 * the session's words. Both fixtures care about pool space: units are freed after each case, and
 * the reply tests use the leak count or free by hand what the call leaves to its owner.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/pool/sql_pool_test_support.h"
#include "server/requests/compile_record.h"
#include "server/requests/compile_unit.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests::compile_unit {
namespace {

// The helpers are public because the case builders are plain functions that reach the fixture
// through a reference, where protected members would be closed to them.
class CompileUnitReuseTest : public testing::ProcessPoolTest {
 public:
  void TearDown() override {
    for (const auto u : units_) pool_free(u);
    ProcessPoolTest::TearDown();
  }

  // A unit appended to the chain: its caller (0 outermost), program id, the kind of the
  // reference that names it, and its own statement object.
  std::int32_t unit(std::int32_t calling, std::int32_t program, std::int32_t kind_of_reference, std::int32_t stm) {
    const std::int32_t u = pool_allocate(words);
    EXPECT_GT(u, 0);
    std::int32_t* r = pool_record(u);
    // Zeroed words matter: `next` at 0 ends the chain and `reuse` at 0 is the value the refused
    // cases expect to find.
    std::fill_n(r, words, 0);
    r[caller] = calling;
    r[program_id] = program;
    r[reference_kind] = kind_of_reference;
    r[statement] = stm;
    if (!units_.empty()) pool_record(units_.back())[next] = u;
    units_.push_back(u);
    return u;
  }
  // Needs at least one unit, since the front of an empty vector is undefined.
  std::int32_t chain() const { return units_.front(); }

  std::vector<std::int32_t> units_;
};

TEST_F(CompileUnitReuseTest, SharesAnEarlierStatementObjectOnlyWhereBothCannotRunAtOnce) {
  struct Case {
    std::string name;
    // Builds the chain and answers the sub-unit to check and the program id to look for.
    std::int32_t (*build)(CompileUnitReuseTest&);
    bool reused;
  };
  // A constexpr value can be used in the lambdas without a capture, and a lambda without captures
  // is what converts to the function pointer in Case.
  constexpr std::int32_t p = 700;
  const Case cases[] = {
      {"no earlier unit of the program",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         t.unit(top, 600, 3, 12);
         return t.unit(top, p, 3, 13);
       },
       false},
      {"a procedure called twice",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         t.unit(top, p, 3, 12);
         return t.unit(top, p, 3, 13);
       },
       true},
      {"a statement that calls itself",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto first = t.unit(top, p, 3, 12);
         // The chain search finds statement 12, but the walk up the callers meets program 700
         // again, so the inner call keeps 13.
         return t.unit(first, p, 3, 13);
       },
       false},
      {"two cursors opened under the same caller",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto routine = t.unit(top, 500, 3, 12);
         t.unit(routine, p, 1, 13);
         // Both cursors climb to `routine`, whose kind 3 is no cursor kind; equal results mean 14
         // is kept.
         return t.unit(routine, p, 6, 14);
       },
       false},
      {"a cursor of the outermost unit",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto routine = t.unit(top, 500, 3, 12);
         t.unit(routine, p, 3, 13);
         // The climb from `top` gives 0 and ends the sharing at once, although the earlier unit
         // under `routine` is not itself a cursor.
         return t.unit(top, p, 2, 14);
       },
       false},
      {"cursors under different callers",
       [](CompileUnitReuseTest& t) {
         const auto top = t.unit(0, 1, 0, 11);
         const auto one = t.unit(top, 500, 3, 12);
         const auto other = t.unit(top, 501, 3, 13);
         t.unit(one, p, 7, 14);
         // This cursor climbs to `other` and the earlier one to `one`; they differ, so statement
         // 14 replaces 15.
         return t.unit(other, p, 1, 15);
       },
       true},
  };
  for (const auto& c : cases) {
    const std::int32_t s = c.build(*this);
    // Read before the call, which may overwrite the word.
    const std::int32_t own = pool_record(s)[statement];
    std::int32_t earlier_stm = own;
    for (std::int32_t u = chain(); u != 0; u = pool_record(u)[next]) {
      if (u != s && pool_record(u)[program_id] == p) {
        earlier_stm = pool_record(u)[statement];
        break;
      }
    }
    dqcheckreuse3_c(p, chain(), s);
    EXPECT_EQ(pool_record(s)[reuse], c.reused ? 1 : 0) << c.name;
    EXPECT_EQ(pool_record(s)[statement], c.reused ? earlier_stm : own) << c.name;
    // The next case needs an empty chain, and clearing the list keeps TearDown from freeing the
    // same units again.
    for (const auto u : units_) pool_free(u);
    units_.clear();
  }
}

namespace sd = tavik::statement_descriptor;
namespace cr = compile_reply;
namespace cw = compile_work;
namespace ub = exec::usr_block;

class CompileReplyTest : public tavik::testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so the session must not be
    // asked for after one.
    if (HasFatalFailure()) return;
    usr_ = session();
  }
  // A descriptor in the SQL pool: one section of `statement_class` with one input entry of
  // type `type` whose label is the `data_words` words of data.
  static std::int32_t pooled_descriptor(std::int32_t statement_class, std::int32_t type, std::int32_t data_words) {
    // With 9 header words and 17 for the section header and entry, the data starts at word 26; two
    // data words make a size of 28.
    const std::int32_t head = sd::header_words + sd::section_header_words + sd::entry_words;
    const std::int32_t d = alloc(head + data_words);
    word(d, sd::at_size) = head + data_words;
    word(d, sd::at_names) = head;
    word(d, sd::at_size_again) = head + data_words;
    word(d, sd::at_sections) = 1;
    word(d, sd::at_first_section) = sd::header_words;
    word(d, sd::at_section_header_words) = sd::section_header_words;
    word(d, sd::at_entry_words) = sd::entry_words;
    word(d, sd::header_words + sd::at_type_code) = statement_class;
    word(d, sd::header_words + sd::at_inputs) = 1;
    const std::int32_t e = sd::header_words + sd::section_header_words;
    word(d, e + sd::at_type) = type;
    word(d, e + sd::at_length) = 10;
    // The label length counts bytes, four to a word, while the sizes and offsets above count
    // words.
    word(d, e + sd::at_label_length) = 4 * data_words;
    for (std::int32_t k = 0; k < data_words; ++k) word(d, head + k) = 500 + k;
    return d;
  }
  std::vector<std::int32_t> reply_area(std::int32_t capacity) {
    // The fill of -7 tells words the reply never touched from words it set to 0.
    std::vector<std::int32_t> r(static_cast<std::size_t>(capacity), -7);
    r[cr::capacity] = capacity;
    return r;
  }

  std::int32_t usr_ = 0;
};

TEST_F(CompileReplyTest, FailedCompileRepliesTheDefaultDescriptorAndEntersTheError) {
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t work[cw::words] = {};
  work[cw::status] = -12330;
  work[cw::statement_class] = 4;
  auto r = reply_area(40);
  // No descriptor and no statement object: the default descriptor is written, carrying class 4 and
  // the statement's range 2 to 19.
  dqecp2_c(status, work, r.data(), 2, 19);
  EXPECT_EQ(status[0], -12330);
  EXPECT_EQ(r[sd::at_size], cr::default_words);
  EXPECT_EQ(r[sd::header_words + sd::at_type_code], 4);
  EXPECT_EQ(r[sd::header_words + cr::section_start], 2);
  EXPECT_EQ(r[sd::header_words + cr::section_end], 19);
  EXPECT_EQ(word(usr_, ub::total_error_count), 1);
  EXPECT_EQ(word(usr_, ub::dia_native_error), -12330);
  EXPECT_EQ(word(usr_, ub::dia_error_number), 1);
  EXPECT_EQ(word(usr_, ub::dia_position), -1);

  // A condition the compiler already reported is the one answered.
  work[cw::status] = -1;
  // The session still holds the condition from the first call, so the new -1 gives way to its
  // -12330.
  dqecp2_c(status, work, r.data(), 2, 19);
  EXPECT_EQ(status[0], -12330);
}

TEST_F(CompileReplyTest, DescriptorIsSentOnceAndGivenUp) {
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t work[cw::words] = {};
  work[cw::descriptor] = pooled_descriptor(1, 2, 2);
  auto r = reply_area(60);
  dqecp2_c(status, work, r.data(), 0, 8);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(r[sd::at_size], 28);
  // The capacity word lies inside the area but survives the copy of the descriptor.
  EXPECT_EQ(r[cr::capacity], 60);
  EXPECT_EQ(r[cr::cleared_first], 0);
  // Word 27 is the last of the 28 and holds the second data word, 500 + 1, so the copy reached the
  // end.
  EXPECT_EQ(r[27], 501);
  EXPECT_EQ(work[cw::descriptor], 0);
  EXPECT_EQ(leaked(), 0) << "the descriptor area is freed once it is in the reply";
}

TEST_F(CompileReplyTest, TooSmallReplyAnswersOverflowWithTheWordsNeeded) {
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t work[cw::words] = {};
  work[cw::descriptor] = pooled_descriptor(1, 2, 2);
  auto r = reply_area(20);
  dqecp2_c(status, work, r.data(), 0, 8);
  EXPECT_EQ(status[0], -19053);
  EXPECT_EQ(work[cw::status], -19053);
  EXPECT_EQ(r[sd::at_size], 20);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), -19053);
  EXPECT_EQ(word(usr_, ub::rvec_pc), 28);
  // The descriptor is freed even though the reply could not hold it.
  EXPECT_EQ(leaked(), 0);
}

TEST_F(CompileReplyTest, StatementOfSeveralFramesRepliesOneJoinedDescriptor) {
  namespace stm = exec::stm;
  namespace com = exec::com;
  const std::int32_t s = alloc(stm::words);
  const std::int32_t second = alloc(com::words);
  const std::int32_t first_d = pooled_descriptor(1, 2, 2);
  const std::int32_t second_d = pooled_descriptor(2, 2, 3);
  word(s, stm::com + com::snd) = first_d;
  word(s, stm::com + com::next_com) = second;
  word(second, com::snd) = second_d;
  std::int32_t status[3] = {0, usr_, s};
  std::int32_t work[cw::words] = {};
  auto r = reply_area(100);
  dqecp2_c(status, work, r.data(), 0, 30);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(r[sd::at_sections], 2);
  // Headers of 26 words each, the second without its first nine; data of 2 and 3 words.
  EXPECT_EQ(r[sd::at_names], 26 + 17);
  EXPECT_EQ(r[sd::at_size], 26 + 17 + 5);
  // The second section follows straight after the first 26 words, since its own nine header words
  // are dropped in the join.
  EXPECT_EQ(r[26 + sd::at_type_code], 2);
  // Two data words of the first statement come before this label, and the offset counts bytes: 2
  // times 4.
  EXPECT_EQ(r[26 + sd::section_header_words + sd::at_label_offset], 8) << "past the first statement's data";
  // With several frames the descriptors stay with their frames, so the test frees them itself.
  for (const auto p : {first_d, second_d, second, s}) tavik::pool_free(p);
}

TEST_F(CompileReplyTest, FirstLevelClientCannotTakeAWideIntegerParameter) {
  const std::int32_t cha = alloc(exec::cha::words);
  word(cha, exec::cha::protocol_version) = 4;
  word(usr_, ub::cha) = cha;
  std::int32_t status[3] = {0, usr_, 0};
  std::int32_t work[cw::words] = {};
  work[cw::descriptor] = pooled_descriptor(1, -11, 1);
  auto r = reply_area(60);
  dqecp2_c(status, work, r.data(), 0, 8);
  EXPECT_EQ(status[0], -10250);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), -10250);
  EXPECT_EQ(r[sd::header_words + sd::section_header_words + sd::at_type], -1);
  // Unhooked before it is freed, so the session does not keep the number of a freed record.
  word(usr_, ub::cha) = 0;
  tavik::pool_free(cha);
}

}  // namespace
}  // namespace tavik::server::requests::compile_unit
