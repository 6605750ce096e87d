// The information items that read a real catalog: request 70's names (an object that the
// catalog does not know answers the name service's own not-found result and an empty
// reply) and statement description, and request 112's list of names.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/images/thread_images_fixture.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "server/requests/information.h"

namespace tavik::testing {
namespace {

namespace ir = server::requests::information::record;
namespace stm = exec::stm;
namespace com = exec::com;

class InformationNamesTest : public DictionaryWorkTest {
 protected:
  std::int32_t ask(std::int32_t item, std::int32_t first, std::int32_t second = 0) {
    block_.fill(0);
    block_[ir::item] = item;
    block_[ir::session] = usr_;
    block_[ir::first_argument] = first;
    block_[ir::second_argument] = second;
    block_[ir::capacity] = 100;
    dsinf3(block_.data());
    return block_[ir::item];
  }
  std::array<std::int32_t, 110> block_{};
};

TEST_F(InformationNamesTest, UnknownTableAnswersTheServicesResult) {
  for (const std::int32_t item : {11, 12, 14, 20, 24}) {
    EXPECT_GT(ask(item, 987654), 0) << item;
    EXPECT_EQ(block_[ir::reply_words], 3) << item;
    EXPECT_EQ(block_[ir::form], 3) << item;
  }
}

// Request 112's list of names over the same catalog: the table SALES.ORDERS with the
// columns ID and NAME.
class BulkNamesTest : public ThreadImages {
 protected:
  void SetUp() override {
    ThreadImages::SetUp();
    if (HasFatalFailure()) return;
    structure_rows(table_named("COLUMNS").sysid);
    write("OBJECTS", {{"OBJECT_SYSID", orders},
                      {"OBJECT_TYPE", "BASE TABLE"},
                      {"OBJECT_SCHEMA", "SALES"},
                      {"OBJECT_NAME", "ORDERS"}});
    column_row(orders, 1, "ID", "INTEGER", 0, 7, Null{}, 10);
    column_row(orders, 3, "NAME", "CHARACTER VARYING", 30, 21, 51, 20);
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    databanks_of_the_session();
  }
  // Asks for the names of `list` with a buffer of `capacity` words from word 4.
  std::int32_t names(const std::vector<std::int32_t>& list, std::int32_t capacity) {
    block_.fill(0);
    block_[ir::item] = 26;
    block_[ir::session] = usr_;
    block_[ir::reply_words] = static_cast<std::int32_t>(list.size()) + 3;
    block_[ir::capacity] = capacity;
    std::copy(list.begin(), list.end(), &block_[ir::value]);
    dsinfo3(block_.data());
    return block_[ir::item];
  }
  static constexpr std::int32_t orders = 1001;
  std::array<std::int32_t, 4000> block_{};
};

TEST_F(BulkNamesTest, NamesFollowTheirSlotsBackToBack) {
  const std::vector<std::int32_t> list{
      0x11000, orders,          // ORDERS
      0x12002, orders,          // SALES, ORDERS
      0x11000, 987654,          // an unknown table
      0x23004, orders, 1,       // SALES, ORDERS, ID
      0x11abc, 5,               // an unknown kind: its slot is counted
      0x24008, orders, 3,       // "", SALES, ORDERS, NAME
  };
  ASSERT_EQ(names(list, 100), 0);
  const std::vector<std::int32_t> slots(&block_[ir::value], &block_[ir::value] + 12);
  EXPECT_EQ(slots, (std::vector<std::int32_t>{6, 11, 17, -1, 22, 28, 30, -1, 30, 35, 41, 45}));
  EXPECT_EQ(block_[ir::form], 3 + 12);
  EXPECT_EQ(block_[ir::reply_words], 3 + 12 + 12);
  const auto* text = reinterpret_cast<const char*>(&block_[ir::value + 12]);
  EXPECT_EQ(std::string(text, 45), "ORDERSSALESORDERSSALESORDERSIDSALESORDERSNAME");

  // The list must fit the buffer twice over.
  EXPECT_EQ(names(list, 17 + 14 - 1), -19053);
  EXPECT_EQ(block_[ir::capacity], 17 + 14);
}

TEST_F(BulkNamesTest, TooSmallForTheTextsTellsTheWordsNeeded) {
  const std::vector<std::int32_t> list{0x24008, orders, 3, 0x24008, orders, 3, 0x24008, orders, 3};
  EXPECT_EQ(names(list, 26), -19053);
  EXPECT_EQ(block_[ir::capacity], 3 + 12 + 12);
  EXPECT_EQ(block_[ir::reply_words], 3);
  EXPECT_EQ(names(list, 27), 0);
}

// Item 2 describes a statement of the session: the thread's ident statement here. Its
// copied descriptor names where each section lies from word 7, and each stage of the
// reply is checked against the buffer before it is written.
TEST_F(BulkNamesTest, StatementDescription) {
  namespace sd = exec::section_descriptor;
  const std::int32_t s = pw(thr_, thr::stm_mos_ident);
  const std::int32_t d = pw(pw(s, stm::active_com), com::sd);
  const auto ask = [&](std::int32_t capacity, std::int32_t statement) {
    block_.fill(-7);
    block_[ir::item] = 2;
    block_[ir::session] = usr_;
    block_[ir::capacity] = capacity;
    block_[ir::value] = statement;
    dsinf3(block_.data());
    return block_[ir::item];
  };
  ASSERT_EQ(ask(3990, s), 0) << block_[ir::capacity];
  const std::int32_t* out = &block_[ir::value];
  const std::int32_t program_words = out[sd::permanent_start] - out[sd::program_start];
  EXPECT_EQ(out[sd::program_start], 22);
  EXPECT_GT(program_words, 0);
  EXPECT_EQ(out[sd::section_id], pw(d, sd::section_id));
  EXPECT_EQ(out[sd::input_size], pw(d, sd::input_size));
  for (std::int32_t k = 0; k < program_words; ++k) {
    EXPECT_EQ(out[out[sd::program_start] + k], pw(d, pw(d, sd::program_start) + k)) << k;
  }
  for (std::int32_t k = 0; k < 2 * pw(d, sd::input_size) + 1; ++k) {
    EXPECT_EQ(out[out[sd::input_start] + k], pw(d, pw(d, sd::input_start) + k)) << k;
  }
  EXPECT_EQ(block_[ir::form], out[sd::storage_offset]);
  EXPECT_EQ(block_[ir::reply_words], 3 + out[sd::storage_offset] + pw(d, sd::storage_size));

  // The stages: the descriptor, then the program, then the rest.
  EXPECT_EQ(ask(24, s), -19053);
  EXPECT_EQ(block_[ir::capacity], 25);
  EXPECT_EQ(ask(25, s), -19053);
  EXPECT_EQ(block_[ir::capacity], 25 + program_words);
  EXPECT_EQ(block_[ir::reply_words], 3);

  // No statement: nothing. A word that names no statement of the session: refused.
  EXPECT_EQ(ask(3990, 0), 0);
  EXPECT_EQ(block_[ir::reply_words], 3);
  EXPECT_EQ(ask(3990, d), -19039);
  EXPECT_EQ(block_[ir::reply_words], 3);
}

}  // namespace
}  // namespace tavik::testing
