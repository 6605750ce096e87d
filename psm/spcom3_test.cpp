/*
 * Checks how a compiled program is handed over and how a routine call's results and parameters are
 * described, using pool records built by hand instead of by a parse. Symbols are created first and
 * attributes are then chained to them, because spnmd3_c takes the call's results and parameters
 * from the routine's chain. spcsd3_c starts from words of the control block instead. Both return
 * block addresses in the result words, and the tests compare the blocks word by word, or read them
 * through the client accessors, before freeing them.
 */
#include "psm/spcom3.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psm/forward_stubs.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "types/cast/statement_descriptor.h"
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
  // The first attribute becomes the head of the owner's chain and later ones are added through
  // spale3_c, so the order of calls is the order in the chain. The tests attach a result's data
  // type before the reference that names it.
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
    // Block addresses count words from 1 while from counts from 0, hence the - 1: block 100 with
    // from 17 starts at dbdyn2[116]. The two pointers select the vector's range constructor, so
    // the words are copied and outlive pool_free.
    return {dbdyn2 + block - 1 + from, dbdyn2 + block - 1 + from + n};
  }
};

TEST_F(ProgramHandOver, CopiesProgramAndDataAreaIntoOneBlock) {
  set(ccb_, 145, 20);  // program bytes: 6 words
  set(ccb_, 143, 4);   // data-area bytes: 2 words
  const std::int32_t data = record(2, {21, 22});
  // Word 3 holds the data area's pool address. After the copy it must read 6, the data area's word
  // offset in the new block, where it follows six program words.
  const std::int32_t program = record(6, {11, 12, 13, data, 15, 16});
  set(ccb_, ccb::program_list, record(7, {0, 0, 1, program, 0, 0, -1}));
  std::array<std::int32_t, result::words> out{};
  spcsd3_c(out.data(), &pool_, ccb_);
  ASSERT_EQ(out[result::status], 0);
  const std::int32_t block = out[result::program];
  EXPECT_EQ(block_words(block, 0, 8), (std::vector<std::int32_t>{11, 12, 13, 6, 15, 16, 21, 22}));
  EXPECT_EQ(out[result::data_area], block + 6);
  // One free covers both parts, as the data area lies inside the program's block.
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
  // Mode 2 is INOUT and is described as 300. With ordinal 1, the last word of the parameter's
  // entry becomes 1 * 1000 + 300 = 1300.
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
  // The cases share one routine and change just its result count and class. Without results, class
  // 1 must give call and class 5 routine_assignment.
  for (const auto& c : cases) {
    set(r, 8, c.results);
    set(r, 3, c.routine_class);
    std::array<std::int32_t, result::words> out{};
    spnmd3_c(out.data(), &pool_, ccb_, routine, 30, c.scroll, &out[result::type]);
    ASSERT_EQ(out[result::status], 0);
    EXPECT_EQ(out[result::type], c.expected);
    const std::int32_t sd = out[result::descriptor];
    const std::int32_t entries = 1 + c.results;
    // The entries start at word 17, take 9 words each and are followed by the names. Two entries
    // put the names at word 35 and make the expected total (35 * 4 + 6 + 3) / 4 = 37 words; one
    // entry gives 26 and 28.
    const std::int32_t names_word = entries * 9 + 17;
    EXPECT_EQ(block_words(sd, 0, 17),
              (std::vector<std::int32_t>{(names_word * 4 + 6 + 3) / 4, names_word, (names_word * 4 + 6 + 3) / 4, 1, 9, 8,
                                         9, 0, 0, c.expected, 0, 30, c.results, 1, 0, 0, 4711}));
    // The compiler's INTEGER (7) is described with the front end's code 6.
    if (c.results == 1) {
      // The result's type is negated and its name has 2 bytes from byte 0; PARM follows with 4
      // bytes from byte 2.
      EXPECT_EQ(block_words(sd, 17, 9), (std::vector<std::int32_t>{-4, 10, 0, 0, 2, 0, 0, 0, 0}));
      EXPECT_EQ(block_words(sd, 26, 9), (std::vector<std::int32_t>{6, 5, 0, 2, 4, 0, 1, 0, 1300}));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbdyn2 + sd - 1 + names_word), 6), "RCPARM");
    } else {
      // Without a result entry the parameter moves up to word 17 and its name to byte 0. The name
      // area keeps its 6 bytes, because the routine's name byte count was not changed.
      EXPECT_EQ(block_words(sd, 17, 9), (std::vector<std::int32_t>{6, 5, 0, 0, 4, 0, 1, 0, 1300}));
    }
    pool_free(sd);
  }
}

TEST_F(ProgramHandOver, UnnamedResultsMarkEveryTypedEntry) {
  const std::int32_t routine = named("_1", 24);
  const std::int32_t r = attach(routine, attribute::routine, 0);
  set(r, 8, 1);
  // No reference follows the data type, so the result has no name. The entry's ninth word, at 17 +
  // 8, must then be 1, where a named result has 0.
  attach(routine, attribute::data_type, 4);
  std::array<std::int32_t, result::words> out{};
  spnmd3_c(out.data(), &pool_, ccb_, routine, 30, 0, &out[result::type]);
  ASSERT_EQ(out[result::status], 0);
  EXPECT_EQ(block_words(out[result::descriptor], 17 + 8, 1), (std::vector<std::int32_t>{1}));
  pool_free(out[result::descriptor]);
}

// The descriptor of a routine call as a client reads it: one section of the statement's
// type, the result entries before the parameter entries, each label in the name area, the
// parameter modes and ordinals, and the called routine's identifier.
TEST_F(ProgramHandOver, CallDescriptorReadsBackThroughTheClientAccessors) {
  namespace sd = statement_descriptor;
  const std::int32_t routine = named("_1", symbol_type::procedure);
  // The name byte count set below must cover the labels used here: RC 2, A 1, OUT 3 and IO 2,
  // together 8.
  const std::int32_t r = attach(routine, attribute::routine, 0);
  set(r, routine_attribute::parameters, 3);
  set(r, routine_attribute::name_bytes, 2 + 1 + 3 + 2);
  set(r, routine_attribute::result_items, 1);
  set(r, routine_attribute::result_names, 1);
  attach(routine, attribute::data_type, 4);
  attach(routine, attribute::reference, named("RC", symbol_type::result_column));
  struct Parameter {
    const char* name;
    std::int32_t type;
    std::int32_t mode;            // the compiler's: 1 IN, 2 INOUT, 3 OUT
    std::int32_t mode_times_100;  // as described
  };
  // The descriptor uses 1 for in, 2 for out and their sum 3 for both, times 100, so the compiler's
  // 3 becomes 200 and its 2 becomes 300. IO also checks that an assigned marker is described like
  // a parameter.
  const std::vector<Parameter> parameters = {{"A", symbol_type::parameter, 1, 100},
                                             {"OUT", symbol_type::parameter, 3, 200},
                                             {"IO", symbol_type::assigned_marker, 2, 300}};
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const std::int32_t p = named(parameters[k].name, parameters[k].type);
    attach(p, attribute::data_type, 7);
    attach(p, attribute::parameter_mode, parameters[k].mode);
    set(attach(routine, attribute::reference, p), attribute::ordinal, static_cast<std::int32_t>(k) + 1);
  }
  set(ccb_, 184, 4711);

  std::array<std::int32_t, result::words> out{};
  spnmd3_c(out.data(), &pool_, ccb_, routine, 40, 0, &out[result::type]);
  ASSERT_EQ(out[result::status], 0);
  const std::int32_t d = out[result::descriptor];
  std::int32_t section = 0;
  lrsndsndstmnth2_c(&section, dbdyn2, d, 1);
  ASSERT_NE(section, 0);
  std::int32_t none = -1;
  lrsndsndstmnext2_c(&none, dbdyn2, d);
  lrsndsndstmnth2_c(&none, dbdyn2, d, 2);
  EXPECT_EQ(none, 0) << "one section";
  const std::int32_t* s = dbdyn2 + section - 1;
  EXPECT_EQ(s[sd::at_type_code], statement_type::select_cursor);
  EXPECT_EQ(s[sd::at_second_value], 40);
  EXPECT_EQ(s[sd::at_routine], 4711);
  EXPECT_EQ(lrsndcountparm2_c(dbdyn2, d, section, sd::mode_in), 2) << "IN and INOUT";
  EXPECT_EQ(lrsndcountparm2_c(dbdyn2, d, section, sd::mode_out), 2) << "OUT and INOUT";

  // The length is raised to at least 0 before the cast, since a negative value would turn into a
  // huge size_t.
  auto label = [&](std::int32_t entry) {
    std::array<std::uint8_t, 16> text{};
    std::int32_t length = 0;
    lrsndentlabel2_c(0, text.data(), static_cast<std::int32_t>(text.size()), &length, dbdyn2, entry, d);
    return std::string(reinterpret_cast<const char*>(text.data()),
                       static_cast<std::size_t>(std::max(length, 0)));
  };
  // This lookup goes by position, so 1 finds the result that precedes the parameters. The loop
  // below looks up by ordinal, where 1 is parameter A.
  std::int32_t result_entry = 0;
  lrsndsndentnth2_c(&result_entry, dbdyn2, d, section, 1);
  ASSERT_NE(result_entry, 0);
  EXPECT_EQ(label(result_entry), "RC");
  EXPECT_LT(dbdyn2[result_entry - 1 + sd::at_type], 0) << "a result type is negated";
  EXPECT_EQ(lrsndgetparmm2_c(dbdyn2, result_entry), 0);
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    SCOPED_TRACE(parameters[k].name);
    const auto ordinal = static_cast<std::int32_t>(k) + 1;
    std::int32_t entry = 0;
    lrsndsndentinth2_c(&entry, dbdyn2, d, section, ordinal);
    ASSERT_NE(entry, 0);
    EXPECT_EQ(label(entry), parameters[k].name);
    EXPECT_EQ(lrsndgetparmm2_c(dbdyn2, entry), parameters[k].mode_times_100);
    EXPECT_EQ(dbdyn2[entry - 1 + sd::at_ordinal], ordinal);
    // The flag word combines ordinal and mode, so integer division by the ordinal's unit drops the
    // mode.
    EXPECT_EQ(dbdyn2[entry - 1 + sd::at_flags] / sd::flag_ordinal_unit, ordinal);
    std::int32_t unnamed = -1;
    lrsndentunnamed2_c(&unnamed, dbdyn2, entry);
    EXPECT_EQ(unnamed, 0);
  }
  // Three parameters were attached, so ordinal 4 must give 0; starting from -1 shows that the
  // accessor wrote it.
  std::int32_t past = -1;
  lrsndsndentinth2_c(&past, dbdyn2, d, section, 4);
  EXPECT_EQ(past, 0);
  pool_free(d);
}

}  // namespace
}  // namespace tavik::psm
