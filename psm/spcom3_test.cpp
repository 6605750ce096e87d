#include "psm/spcom3.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psm/forward_stubs.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::psm {
namespace {

class ProgramHandOver : public testing::CompilePoolTest {
 protected:
  std::int32_t named(const std::string& name, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    spcsy2_c(&status, &pool_, &s, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
             static_cast<std::int32_t>(name.size()), 1, 1, type, 1);
    return s;
  }
  std::int32_t attach(std::int32_t owner, std::int32_t kind, std::int32_t value) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, 0, kind, &a, value);
    if (get(owner, symbol::attributes) == 0) {
      set(owner, symbol::attributes, a);
    } else {
      spale3_c(&pool_, get(owner, symbol::attributes), a);
    }
    return a;
  }
  std::vector<std::int32_t> block_words(std::int32_t block, std::int32_t from, std::int32_t n) {
    return {dbdyn2 + block - 1 + from, dbdyn2 + block - 1 + from + n};
  }
};

TEST_F(ProgramHandOver, CopiesProgramAndDataAreaIntoOneBlock) {
  set(ccb_, 145, 20);  // program bytes: 6 words
  set(ccb_, 143, 4);   // data-area bytes: 2 words
  const std::int32_t data = record(2, {21, 22});
  const std::int32_t program = record(6, {11, 12, 13, data, 15, 16});
  set(ccb_, ccb::program_list, record(7, {0, 0, 1, program, 0, 0, -1}));
  std::array<std::int32_t, result::words> out{};
  spcsd3_c(out.data(), &pool_, ccb_);
  ASSERT_EQ(out[result::status], 0);
  const std::int32_t block = out[result::program];
  EXPECT_EQ(block_words(block, 0, 8), (std::vector<std::int32_t>{11, 12, 13, 6, 15, 16, 21, 22}));
  EXPECT_EQ(out[result::data_area], block + 6);
  pool_free(block);
}

TEST_F(ProgramHandOver, DescribesResultsBeforeParametersWithTheirNamesAndModes) {
  const std::int32_t routine = named("_1", 24);
  const std::int32_t r = attach(routine, attribute::routine, 0);
  set(r, 4, 1);  // parameters
  set(r, 7, 6);  // name bytes
  set(r, 8, 1);  // result data types
  set(r, 9, 1);  // result columns
  const std::int32_t result_type = attach(routine, attribute::data_type, 4);
  set(result_type, attribute::type_length, 10);
  attach(routine, attribute::reference, named("RC", 38));
  const std::int32_t parameter = named("PARM", 16);
  const std::int32_t parameter_type = attach(parameter, attribute::data_type, 7);
  set(parameter_type, attribute::type_length, 5);
  attach(parameter, attribute::parameter_mode, 2);
  set(attach(routine, attribute::reference, parameter), attribute::ordinal, 1);
  set(ccb_, 184, 4711);

  struct Case {
    std::int32_t scroll;
    std::int32_t results;
    std::int32_t routine_class;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {{0, 1, 1, statement_type::select_cursor},
                                   {1, 1, 1, statement_type::scroll_select_cursor},
                                   {0, 0, 1, statement_type::call},
                                   {0, 0, 5, statement_type::routine_assignment}};
  for (const auto& c : cases) {
    set(r, 8, c.results);
    set(r, 3, c.routine_class);
    std::array<std::int32_t, result::words> out{};
    spnmd3_c(out.data(), &pool_, ccb_, routine, 30, c.scroll, &out[result::type]);
    ASSERT_EQ(out[result::status], 0);
    EXPECT_EQ(out[result::type], c.expected);
    const std::int32_t sd = out[result::descriptor];
    const std::int32_t entries = 1 + c.results;
    const std::int32_t names_word = entries * 9 + 17;
    EXPECT_EQ(block_words(sd, 0, 17),
              (std::vector<std::int32_t>{(names_word * 4 + 6 + 3) / 4, names_word, (names_word * 4 + 6 + 3) / 4, 1, 9, 8,
                                         9, 0, 0, c.expected, 0, 30, c.results, 1, 0, 0, 4711}));
    // The compiler's INTEGER (7) is described with the front end's code 6.
    if (c.results == 1) {
      EXPECT_EQ(block_words(sd, 17, 9), (std::vector<std::int32_t>{-4, 10, 0, 0, 2, 0, 0, 0, 0}));
      EXPECT_EQ(block_words(sd, 26, 9), (std::vector<std::int32_t>{6, 5, 0, 2, 4, 0, 1, 0, 1300}));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbdyn2 + sd - 1 + names_word), 6), "RCPARM");
    } else {
      EXPECT_EQ(block_words(sd, 17, 9), (std::vector<std::int32_t>{6, 5, 0, 0, 4, 0, 1, 0, 1300}));
    }
    pool_free(sd);
  }
}

TEST_F(ProgramHandOver, UnnamedResultsMarkEveryTypedEntry) {
  const std::int32_t routine = named("_1", 24);
  const std::int32_t r = attach(routine, attribute::routine, 0);
  set(r, 8, 1);
  attach(routine, attribute::data_type, 4);
  std::array<std::int32_t, result::words> out{};
  spnmd3_c(out.data(), &pool_, ccb_, routine, 30, 0, &out[result::type]);
  ASSERT_EQ(out[result::status], 0);
  EXPECT_EQ(block_words(out[result::descriptor], 17 + 8, 1), (std::vector<std::int32_t>{1}));
  pool_free(out[result::descriptor]);
}

}  // namespace
}  // namespace tavik::psm
