#include "server/requests/internal_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "exec/datop2/instruction_set.h"
#include "exec/datop2/program_check.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "server/requests/execution_driver.h"
#include "services/databanks/databanks.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::services::stmtobj {
namespace {

namespace stm = exec::stm;
namespace sd = exec::section_descriptor;

// An internal statement's image: the section descriptor and a program that delivers one
// row (EXI, resuming behind itself) and then ends with 1, as a lookup that finds one row
// does.
std::vector<std::int16_t> one_row_image() {
  std::vector<std::int16_t> image(sd::image_words, 0);
  image[sd::program_type] = 1;
  image[sd::program_start] = sd::image_words;
  image[sd::compound_stack] = image[sd::compound_hierarchy] = image[sd::call_status] = -1;
  for (const std::int32_t word : {exec::opcode_of("BEG"), exec::opcode_of("EXI"), 2, exec::opcode_of("END"), 1}) {
    image.push_back(static_cast<std::int16_t>(word));
  }
  return image;
}
constexpr std::int32_t data_words = 16;
constexpr std::array<std::int32_t, 2> data = {-data_words, 0};  // 16 words of 0

class InternalStatementTest : public testing::SharedPoolTest {};

TEST_F(InternalStatementTest, LoadedStatementRunsItsRowsAndIsReleased) {
  const std::int32_t usr = session();
  const std::int32_t statements = sys(exec::sys::st_statements);
  const auto image = one_row_image();
  const auto n = static_cast<std::int32_t>(image.size());
  std::int32_t request[6] = {-1, usr, 0};
  dslmo3_c(request, -252, image.data(), n, data.data(), data_words);
  ASSERT_EQ(request[0], 0);
  const std::int32_t s = request[2];
  ASSERT_NE(s, 0);
  EXPECT_EQ(word(s, stm::status), 5);
  EXPECT_EQ(sys(exec::sys::st_statements), statements + 1);
  EXPECT_EQ(word(word(s, stm::sd), sd::storage_offset), n) << "the data area follows the program";

  dsopi3_c(request, usr);
  EXPECT_EQ(word(s, stm::status), 2);
  word(s, stm::pc) = 2;
  dsexe3(request);
  EXPECT_EQ(request[0], 0) << "a row";
  dsexe3(request);
  EXPECT_EQ(request[0], 1) << "no further row";
  EXPECT_EQ(word(s, stm::pc), 0);
  EXPECT_EQ(word(s, stm::status), 5) << "an ended statement is closed";
  dsexe3(request);
  EXPECT_EQ(request[0], 0) << "a closed statement runs again from its start";

  dsrst3(request);
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  EXPECT_EQ(word(word(usr, exec::usr_block::lvl), exec::lvl::stm), 0);
  EXPECT_EQ(leaked(), 0);
}

// An open that fails (a temporary table without a definition) leaves nothing behind: the
// statement is released with its pool entry and the session's error record keeps the
// open's error.
TEST_F(InternalStatementTest, FailedOpenReleasesTheLoadedStatement) {
  const std::int32_t usr = session();
  const std::int32_t statements = sys(exec::sys::st_statements);
  auto image = one_row_image();
  const auto code_words = static_cast<std::int32_t>(image.size());
  image[sd::temporary_start] = static_cast<std::int16_t>(code_words);
  image[sd::temporary_size] = 1;
  image.push_back(0);  // the TDA at storage word 0
  image.push_back(-1);
  const auto n = static_cast<std::int32_t>(image.size());
  std::vector<std::int32_t> tda(static_cast<std::size_t>(exec::tda::key_area + 8), 0);
  tda[exec::tda::access_mode] = 4;
  tda[exec::tda::lid] = 3;
  tda[exec::tda::table_kind] = 1;
  tda[exec::tda::handle_second] = 777;
  std::vector<std::int32_t> storage = {static_cast<std::int32_t>(tda.size())};
  storage.insert(storage.end(), tda.begin(), tda.end());
  storage.push_back(-data_words);
  storage.push_back(0);
  const auto m = static_cast<std::int32_t>(tda.size()) + data_words;
  std::int32_t request[3] = {-1, usr, 99};
  dslmo3_c(request, -252, image.data(), n, storage.data(), m);
  EXPECT_EQ(request[0], databanks::code::dictionary_inconsistent);
  EXPECT_EQ(request[2], 0);
  EXPECT_EQ(word(usr, exec::usr_block::rvec_rcode), request[0]);
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  EXPECT_EQ(word(word(usr, exec::usr_block::lvl), exec::lvl::stm), 0);
  EXPECT_TRUE(entries(exec::sys::shp_psm_list).empty());
  EXPECT_EQ(leaked(), 0);
}

// A one-table statement takes its table over from a statement that has it open: it shares
// the TCB (one more use) and holds the table's databank like an open of its own.
TEST_F(InternalStatementTest, TakeoverOpensTheTableOfAnotherStatement) {
  constexpr std::int32_t table = 501;
  define_table(testing::TableSpec(table));
  testing::TableAccess source = access(table, 4);
  ASSERT_EQ(open(source), 0);
  const std::int32_t tcb = source.tda[exec::tda::control_record];
  const std::int32_t uses = word(tcb, exec::tcb::usecount);

  const std::int32_t usr = session();
  const std::int32_t d = alloc(sd::image_words + 2);
  const std::int32_t stg = alloc(static_cast<std::int32_t>(source.tda.size()));
  word(d, sd::program_type) = 1;
  word(d, sd::permanent_start) = sd::image_words;
  word(d, sd::permanent_size) = 1;
  word(d, sd::image_words) = 0;  // the TDA at storage word 0
  word(d, sd::image_words + 1) = -1;
  const testing::TableAccess blank = access(table, 4);
  std::copy(blank.tda.begin(), blank.tda.end(), &word(stg, 0));
  const std::int32_t s = alloc(stm::words);
  word(s, stm::sd) = d;
  word(s, stm::stg) = stg;
  word(s, stm::status) = stm::status_loaded;

  std::int32_t block[3] = {4, usr, s};
  dsostx3(block, source.t());
  ASSERT_EQ(block[0], 0);
  EXPECT_EQ(word(s, stm::status), 5);
  EXPECT_EQ(word(stg, exec::tda::control_record), tcb);
  EXPECT_EQ(word(tcb, exec::tcb::usecount), uses + 1);
  const std::int32_t list = word(s, stm::ltrs);
  ASSERT_NE(list, 0);
  EXPECT_EQ(word(word(list, 0), exec::trs::dcb), word(tcb, exec::tcb::dcb));
  EXPECT_EQ(word(list, 1), 1) << "read only";
  EXPECT_EQ(word(list, 2), -1);

  // Give the taken-over use back as a close of the row layer, then the source's own.
  std::array<std::int32_t, exec::ocr::words> control{};
  control[exec::ocr::state] = exec::ocr::close;
  do {
    duclt1(&word(stg, 0), control.data());
  } while (word(stg, exec::tda::status) > 0);
  EXPECT_EQ(word(tcb, exec::tcb::usecount), uses);
  EXPECT_EQ(close(source), 0);
}

}  // namespace
}  // namespace tavik::services::stmtobj
