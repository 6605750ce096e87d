// A statement from end to end: a hand-made image whose program reads a table with the row
// instructions is loaded into the shared pool by two sessions, opened as statement objects
// (its table by the table descriptor services, the table's databank by the databank open),
// run by the interpreter, closed and released; nothing stays behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_program.h"
#include "exec/da2/row_access_layer.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/install.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "services/databanks/databanks_test_support.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::testing {
namespace {

namespace sdl = exec::section_descriptor;
namespace stm = exec::stm;
namespace com = exec::com;

constexpr std::int32_t table = 101;
constexpr std::int32_t internal_id = -300;
constexpr std::int32_t table_entry = 12;                    // storage word of the TDA
constexpr std::int32_t table_operand = table_entry + 1;     // the program names it 1-based
constexpr std::int32_t storage_words = table_entry + exec::tda::header_words + 4;
constexpr std::int32_t lists_end = 26;                      // the program's first section word
constexpr std::array<std::int32_t, 3> keys = {10, 20, 30};

// The image: the section (descriptor, the five lists, a program that scans the table and
// counts its rows with SIC) and its storage as one literal run.
struct Image {
  std::vector<std::int16_t> section;
  std::vector<std::int32_t> runs;
};
Image scan_image() {
  namespace x = exec;
  std::vector<std::int32_t> program = {x::opcode_of("BEG"), x::opcode_of("IGN"), table_operand};
  const auto add = [&program](std::string_view mnemonic, std::vector<std::int32_t> operands) {
    const std::int32_t at = static_cast<std::int32_t>(program.size()) + 1;
    const std::int32_t op = x::opcode_of(mnemonic);
    if (const std::int32_t branch = x::instruction_info(op).branch; branch != 0) {
      operands.insert(operands.begin() + (branch - 1), 0);
    }
    program.push_back(op);
    program.insert(program.end(), operands.begin(), operands.end());
    return at;
  };
  const std::int32_t loop = add("GNR", {table_operand});
  add("SIC", {});
  const std::int32_t jump = add("JMP", {});
  program[static_cast<std::size_t>(jump)] = loop - jump;
  const std::int32_t end = add("END", {0});
  const std::int32_t branch = x::instruction_info(x::opcode_of("GNR")).branch;
  program[static_cast<std::size_t>(loop - 1 + branch)] = end - loop;

  Image image;
  const std::vector<std::int32_t> descriptor = {
      0, 1, lists_end, 0, storage_words, storage_words,  // id, type, program, storage, sizes
      20, 1, 22, 0, 23, 0, 24, 0, 25, 0,                 // the five lists
      0, -1, -1, -1,                                     // read set, no compound statements
      table_entry, -1, -1, -1, -1, -1};                  // the lists with their end words
  for (const std::int32_t v : descriptor) image.section.push_back(static_cast<std::int16_t>(v));
  for (const std::int32_t v : program) image.section.push_back(static_cast<std::int16_t>(v));
  std::vector<std::int32_t> storage(storage_words, 0);
  std::fill_n(storage.begin(), table_entry, -1);
  std::int32_t* tda = storage.data() + table_entry;
  tda[exec::tda::access_mode] = 4;
  tda[exec::tda::lid] = lid;
  tda[exec::tda::table_kind] = 1;
  tda[exec::tda::handle_second] = table;
  tda[exec::tda::key_length] = 4;
  tda[exec::tda::record_length] = 8;
  image.runs.push_back(storage_words);
  image.runs.insert(image.runs.end(), storage.begin(), storage.end());
  return image;
}

class EndToEndTest : public DatabanksTest {
 protected:
  void SetUp() override {
    DatabanksTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(open(db::open_mode::shared)[ob::mode], 0);
    define(table);
    ASSERT_NO_FATAL_FAILURE(fill());
    exec::rowlayer::install_row_layer();
  }
  void TearDown() override {
    exec::remove_row_access_layer();
    if (system_ != 0) close();
    DatabanksTest::TearDown();
  }

  // The table's rows, written straight through the kernel.
  static void fill() {
    namespace ob = kernel::open_block;
    std::array<std::int32_t, ob::words> o{3, 0, lid, 1, 0, table, 4, 8};
    dkopt1(o.data());
    ASSERT_EQ(o[ob::mode], 0);
    for (const std::int32_t key : keys) {
      namespace cb = kernel::change_block;
      std::array<std::int32_t, cb::record + 2> c{};
      c[cb::entry] = o[ob::entry];
      c[cb::check] = table;
      c[cb::record_length] = 8;
      const std::array<std::uint8_t, 8> row{0, 0, 0, static_cast<std::uint8_t>(key), 0, 0, 0, 1};
      std::memcpy(&c[cb::record], row.data(), row.size());
      dkins1(c.data());
      ASSERT_EQ(c[cb::mode], 0);
    }
    std::array<std::int32_t, kernel::close_block::words> c{};
    c[kernel::close_block::databank_id] = lid;
    c[kernel::close_block::entry] = o[ob::entry];
    c[kernel::close_block::check] = table;
    dkclt1(c.data());
    ASSERT_EQ(c[kernel::close_block::mode], 0);
  }

  // Loads the image for the session: its statement.
  std::int32_t load(std::int32_t usr) {
    std::int32_t status[3] = {0, usr, 0};
    dslmp2_c(status, internal_id, image_.section.data(), static_cast<std::int32_t>(image_.section.size()),
             image_.runs.data(), storage_words);
    EXPECT_EQ(status[0], 0);
    return status[2];
  }
  // Runs the statement's program from its start: the rows it counted, or -1 when the run
  // did not end normally.
  std::int32_t run(std::int32_t usr, std::int32_t s) {
    const std::int32_t sd = word(s, stm::sd);
    const std::int32_t pgm = word(s, stm::pgm);
    const std::span<const std::int32_t> code(&word(pgm, 0), image_.section.size() - lists_end);
    auto loaded = exec::load_program(code, {4 * word(sd, sdl::storage_size), 0});
    EXPECT_EQ(loaded.check.code, 0) << "at " << loaded.check.position;
    if (loaded.program == nullptr) return -1;
    std::array<std::int32_t, exec::rvec::words> status{};
    std::array<std::uint8_t, 128> user{};
    user.fill(' ');
    std::int32_t pc = 2;
    std::int32_t* data = &word(word(s, stm::stg), 0);
    data[exec::rvec::counter] = 0;
    damae2(status.data(), loaded.program.get(), data, &pc, user.data(), trv(usr));
    EXPECT_EQ(status[exec::rvec::rcode], 0);
    EXPECT_EQ(status[exec::rvec::action], exec::action::end);
    return status[exec::rvec::action] == exec::action::end ? status[exec::rvec::counter] : -1;
  }

  // One round: both sessions load, open, run, close and release the statement.
  void round(std::int32_t a, std::int32_t b) {
    const std::int32_t sa = load(a);
    const std::int32_t sb = load(b);
    ASSERT_NE(sa, 0);
    ASSERT_NE(sb, 0);
    // One program, shared; the second session works in a data area of its own.
    const std::int32_t entry = word(sa, stm::com + com::shp);
    ASSERT_NE(entry, 0);
    EXPECT_EQ(word(sb, stm::com + com::shp), entry);
    EXPECT_EQ(word(sb, stm::sd), word(sa, stm::sd));
    EXPECT_NE(word(sb, stm::stg), word(sa, stm::stg));
    const std::int32_t template_area = word(entry, exec::shp::stg);
    EXPECT_TRUE(word(sa, stm::stg) == template_area || word(sb, stm::stg) == template_area);
    // The pool's publish opened the table in the shared template, its databank with it.
    const std::int32_t tcb = word(word(sa, stm::stg), table_entry + exec::tda::control_record);
    ASSERT_NE(tcb, 0);
    EXPECT_EQ(tcb_of(table), tcb);
    EXPECT_EQ(word(tcb, exec::tcb::dcb), open(db::open_mode::look_up)[ob::dcb]);
    EXPECT_EQ(uses(), 2);

    for (const auto& [usr, s] : {std::pair{a, sa}, {b, sb}}) {
      std::int32_t block[3] = {0, usr, s};
      dsost3(block);
      ASSERT_EQ(block[0], 0);
      EXPECT_EQ(word(s, stm::status), 5);
      EXPECT_EQ(run(usr, s), static_cast<std::int32_t>(keys.size()));
    }
    for (const auto& [usr, s] : {std::pair{a, sa}, {b, sb}}) {
      std::int32_t block[3] = {0, usr, s};
      dscst3(block);
      EXPECT_EQ(block[0], 0);
      block[0] = 0;
      dsrst3(block);
      EXPECT_EQ(block[0], 0);
    }
  }

  Image image_ = scan_image();
};

TEST_F(EndToEndTest, TwoSessionsShareAStatementThatReadsATableAndLeaveNothingBehind) {
  const std::int32_t a = new_session();
  const std::int32_t b = new_session();
  const std::int32_t statements = sys(exec::sys::st_statements);
  // A first round also makes what a thread keeps for later statements (its work areas), so
  // the pool's bytes are compared over a second one.
  ASSERT_NO_FATAL_FAILURE(round(a, b));
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  EXPECT_EQ(tcb_count(), 0);
  const std::int64_t bytes = dgsta2_c(dbdyn2, 31);
  ASSERT_NO_FATAL_FAILURE(round(a, b));
  EXPECT_EQ(sys(exec::sys::st_statements), statements);
  EXPECT_EQ(dgsta2_c(dbdyn2, 31), bytes);
  EXPECT_EQ(tcb_count(), 0);
  EXPECT_EQ(uses(), 1);  // the test's own
}

}  // namespace
}  // namespace tavik::testing
