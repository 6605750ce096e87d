// Compound statements and diagnostics: the condition stack in the data area and the
// session's diagnostics words.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/datop2/program_check.h"
#include "exec/records/request_layout.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;

// Runs short assembled programs against a condition stack placed at a fixed word of the data area,
// then inspects the stack, the status words and the session words they leave behind. Starting
// states, such as a stack count, a placeholder entry or an old name, are written between load and
// run. BCS pushes an entry, SCA stores a position in the top one and JCA jumps to it, so the later
// tests build on that order. The last test covers the diagnostics words, which live in the session
// record and not in the data area.
constexpr std::int32_t stack = 300;  // 0-based word of the count

// Copies entry i, counted from 1: entry 1 is words 301 to 305, entry 2 starts at 306. Its words
// are condition, item pointer, SQLSTATE, atomic flag and SQL condition.
std::array<std::int32_t, 5> entry(MaeRun& run, std::int32_t i) {
  std::array<std::int32_t, 5> e{};
  std::memcpy(e.data(), run.data() + stack + 5 * (i - 1) + 1, sizeof e);
  return e;
}

TEST(ConditionStack, BeginPushesOrReplacesAPlaceholder) {
  struct Case {
    std::int32_t atomic_before;
    bool placeholder;
    std::int32_t count;
    std::array<std::int32_t, 5> top;
    std::int32_t atomic_after;
  };
  // The session's atomic word takes the flag 1 if it was 0, while an earlier 2 stays. In the
  // placeholder row the entry keeps its own 3 although the session word becomes 1.
  const Case cases[] = {
      {0, false, 1, {77, 0, 0, 1, 0}, 1},
      {2, false, 1, {77, 0, 0, 1, 0}, 2},
      {0, true, 1, {77, 55, 66, 3, 88}, 1},  // the placeholder's words stay
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    a.add("BCS", {stack, 77, 1});
    a.add("END", {0});
    run.load(a);
    run.records().usr(usr::atomic) = c.atomic_before;
    if (c.placeholder) {
      // A count of 1, then an entry whose condition -1 marks it as replaceable. It is popped
      // before the push, so the count stays 1.
      const std::int32_t placeholder[] = {1, -1, 55, 66, 3, 88};
      std::memcpy(run.data() + stack, placeholder, sizeof placeholder);
    }
    run.run();
    EXPECT_EQ(run.status(rvec::action), action::end);
    EXPECT_EQ(run.data()[stack], c.count);
    EXPECT_EQ(entry(run, c.count), c.top);
    EXPECT_EQ(run.records().usr(usr::atomic), c.atomic_after);
  }
}

TEST(ConditionStack, ContinueAtTheStoredItemPointer) {
  MaeRun run;
  Assembler a;
  a.add("IPR", {stack, 0, 0});
  a.add("BCS", {stack, 5, 0});
  // SCA stores its operand plus one, so 41 becomes 42, the position to which the second END is
  // padded. The END right after JCA would give 1 if the jump were not taken.
  a.add("SCA", {stack, 41});
  a.add("JCA", {stack});
  a.add("END", {1});
  a.pad_to(42);
  a.add("END", {2});
  run.load(a);
  // Were this count not reset, BCS would push entry 4 and the check of entry 1 would fail.
  run.data()[stack] = 3;  // IPR empties whatever was there
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), 2);
  EXPECT_EQ(entry(run, 1)[1], 42);
}

TEST(ConditionStack, AnyItemPointerIsStoredAndCheckedWhenTaken) {
  // Adding one to the largest value wraps to the smallest, written as a difference because
  // 2147483648 does not fit a 32-bit integer.
  constexpr std::int32_t largest = 2147483647, wrapped = -2147483647 - 1;
  MaeRun run;
  Assembler a;
  a.add("IPR", {stack, 0, 0});
  a.add("BCS", {stack, 5, 0});
  a.add("SCA", {stack, largest});
  const std::int32_t jca = a.add("JCA", {stack});
  a.add("END", {1});
  run.load(a);
  run.run();
  EXPECT_EQ(entry(run, 1)[1], wrapped);
  // SCA accepts the wrapped value; the run stops at JCA, since no instruction starts there.
  EXPECT_EQ(run.status(rvec::rcode), err_invalid_program);
  EXPECT_EQ(run.status(rvec::opcode), opcode_of("JCA"));
  EXPECT_EQ(run.status(rvec::pc), jca);
}

TEST(ConditionStack, FailedAccessesStopTheRun) {
  struct Case {
    const char* mnemonic;
    std::initializer_list<std::int32_t> operands;
    std::int32_t count;
    std::int32_t item_pointer;
    std::int32_t rcode, opcode;
  };
  const std::int32_t beg = opcode_of("BEG");
  // Two failures are told apart: an unusable stack is reported under BEG's opcode, a bad jump
  // target under JCA's. With 1000 entries the last word would be 300 + 5 * 1000 = 5300, past the
  // storage.
  const Case cases[] = {
      {"SCA", {stack, 1}, 0, 0, err::invalid_program, beg},      // empty
      {"JCA", {stack}, 0, 0, err::invalid_program, beg},         // empty
      {"JCA", {stack}, 1, 4, err_invalid_program, opcode_of("JCA")},  // its own operand word
      {"JCA", {stack}, 1, 500, err_invalid_program, opcode_of("JCA")},  // outside the program
      {"JCA", {stack}, 1000, 0, err::invalid_program, beg},      // entries beyond the data area
      {"BCS", {stack, 1, 1}, 1000, 0, err::invalid_program, beg},
      {"SCA", {stack, 1}, -2, 0, err::invalid_program, beg},
      {"BCS", {stack, 1, 1}, 2147483647, 0, err::invalid_program, beg},
      {"BCS", {stack, 1, 1}, -1, 0, err::invalid_program, beg},  // would push below the stack
  };
  for (const Case& c : cases) {
    MaeRun run;
    Assembler a;
    // Moves the tested instruction off the program's first position, so the pc check below shows
    // that the failing instruction is the one reported.
    a.add("SIC");
    const std::int32_t at = a.add(c.mnemonic, c.operands);
    a.add("END", {0});
    run.load(a);
    run.data()[stack] = c.count;
    // Word stack + 2 is the item pointer of entry 1, which is the top entry when the count is 1.
    run.data()[stack + 2] = c.item_pointer;
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode) << c.mnemonic << " " << c.count;
    EXPECT_EQ(run.status(rvec::opcode), c.opcode) << c.mnemonic << " " << c.count;
    EXPECT_EQ(run.status(rvec::pc), at) << c.mnemonic;
    EXPECT_EQ(run.status(rvec::action), action::error);
  }
}

TEST(Diagnostics, ItemsAndNames) {
  MaeRun run;
  Assembler a;
  for (std::int32_t item = 2; item <= 7; ++item) a.add("SDI", {item, 100 + item});
  // Item 8 is the first number past the six known items and must change nothing.
  a.add("SDI", {8, 999});
  a.add("SDC", {9, 400, 5});    // the condition name
  a.add("SDC", {10, 400, 0});   // the cursor name: length 0, nothing copied
  a.add("SDC", {9, 410, 129});  // too long: nothing
  a.add("SDC", {3, 410, 4});    // another kind: nothing
  a.add("END", {0});
  run.load(a);
  std::memcpy(run.bytes() + 400, "alpha", 5);
  auto& r = run.records();
  // An old name of length 3 lets the zero-length SDC show its effect: the length is cleared while
  // the old bytes stay.
  r.usr(usr::current_cursor_name_length) = 3;
  std::memcpy(&r.usr(usr::current_cursor_name), "cur", 3);
  run.run();
  ASSERT_EQ(run.status(rvec::action), action::end);
  const std::int32_t fields[] = {usr::current_table_sysid,      usr::current_routine_sysid, usr::current_trigger_sysid,
                                 usr::current_constraint_sysid, usr::current_column_number, usr::current_parameter_number};
  // Item k + 2 was given 100 + (k + 2), hence 102 + k.
  for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(r.usr(fields[k]), 102 + k);
  // The rejected SDC instructions ran after the accepted one, so 5 and "alpha" also show that they
  // left the condition name alone.
  EXPECT_EQ(r.usr(usr::current_condition_name_length), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.usr(usr::current_condition_name)), 5), "alpha");
  EXPECT_EQ(r.usr(usr::current_cursor_name_length), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.usr(usr::current_cursor_name)), 3), "cur");
}

}  // namespace
}  // namespace tavik::exec
