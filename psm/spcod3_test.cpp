#include "psm/spcod3.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/da2/mae_program.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/services_test_support.h"

namespace tavik::psm {
namespace {

namespace cod_test_ub = exec::usr_block;
namespace cod_test_sd = exec::section_descriptor;

// Routine texts compiled for running (request kind 10) through the compile entry: the
// parse, the code generation pass and the hand-over of the program to the caller.
class GeneratedProgram : public tavik::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    if (HasFatalFailure()) return;
    stub_state() = StubState{};
    fake_.install();
    session_ = new_session();
    word(session_, cod_test_ub::tran_diag_size) = 10;
    const std::int32_t level = word(session_, cod_test_ub::lvl);
    auto* name = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::name));
    std::fill_n(name, 128, ' ');
    std::copy_n("ALICE", 5, name);
    auto* path = reinterpret_cast<std::uint8_t*>(&word(level, exec::lvl::path));
    std::fill_n(path, exec::lvl::path_bytes, 255);
    path[0] = 0;
    word(session_, cod_test_ub::next_read_write_mode) = 1;
  }
  void TearDown() override {
    for (const std::int32_t block : blocks_) pool_free(block);
    stub_state() = StubState{};
    ServicesTest::TearDown();
  }

  std::array<std::int32_t, result::words> generate(const std::string& text) {
    std::vector<std::uint8_t> national;
    for (const char c : text) national.insert(national.end(), {0, 0, static_cast<std::uint8_t>(c)});
    std::array<std::int32_t, request::words> req{};
    req[request::kind] = request::kind_generate;
    req[request::session] = session_;
    std::array<std::int32_t, result::words> out{};
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const std::array<std::int32_t, 1> no_types = {0};
    const std::int32_t no_name = 0;
    spdis5(out.data(), national.data(), &position, &length, no_types.data(), req.data(), nullptr, &no_name);
    if (out[result::program] != 0) blocks_.push_back(out[result::program]);
    return out;
  }
  static std::span<const std::int32_t> words_of(std::int32_t block, std::int32_t from, std::int32_t to) {
    return {&word(block, from), static_cast<std::size_t>(std::max(to - from, 0))};
  }

  // What a refused compile left: the session's diagnostics and the event log's lines.
  std::string diagnostics() {
    std::string text;
    for (std::int32_t p = word(session_, cod_test_ub::dia_next); p != 0; p = word(p, exec::dia::next)) {
      if (word(p, exec::dia::error_number) != 0) text += " " + std::to_string(word(p, exec::dia::native_error));
    }
    for (const std::string& line : text_lines()) text += "\n" + line;
    return text;
  }

  compiler::fake::FakeDictionary fake_{testing::procedures_catalog()};
  std::int32_t session_ = 0;
  std::vector<std::int32_t> blocks_;
};

// The program handed over is loaded as the request layer loads it: the words from the
// program start to the data area, against a data area of the program's storage size.
TEST_F(GeneratedProgram, AProcedurePassesTheMachinesLoadCheck) {
  const auto out = generate("CREATE PROCEDURE p(IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END");
  ASSERT_EQ(out[result::status], 0) << diagnostics();
  const std::int32_t block = out[result::program];
  ASSERT_NE(block, 0);
  const std::int32_t start = word(block, cod_test_sd::program_start);
  const std::int32_t end = word(block, cod_test_sd::storage_offset);
  EXPECT_EQ(out[result::data_area], block + end);
  ASSERT_GT(end, start);
  const std::int32_t data_words = word(block, cod_test_sd::storage_size);
  EXPECT_GT(data_words, 0);

  const auto code = words_of(block, start, end);
  const exec::ProgramCheck check = exec::load_program(code, {4 * data_words, 0}).check;
  EXPECT_EQ(check.code, 0) << "at " << check.position;
  EXPECT_EQ(code.front(), exec::op::beg);
  EXPECT_EQ(word(block, cod_test_sd::input_size), 1);
  EXPECT_EQ(word(block, cod_test_sd::output_size), 1);
  // The program's closing -1 lies outside the load span; inside it the load check fails.
  std::vector<std::int32_t> with_end(code.begin(), code.end());
  with_end.push_back(-1);
  EXPECT_NE(exec::load_program(with_end, {4 * data_words, 0}).check.code, 0);
}

}  // namespace
}  // namespace tavik::psm
