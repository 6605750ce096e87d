// Compare-and-branch instructions, the compare routines and the length fields they read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exec/da2/handlers.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "types/collation/collation_interface.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::MaeRun;
using testing::put_number;

// Checks the compares at two levels. The branch tests assemble a tiny program, run it through the
// interpreter and read from the return code which END was reached; the others call a handler,
// compare routine or length-field function directly on a local word array. In both, operands are
// named by byte offsets, and a string value starts with its indicator byte, its text following one
// byte later. The data area has to be filled after the program is loaded and before it runs, which
// is why the branch helper takes the setup as a callback.
constexpr std::int32_t a_off = 400, b_off = 440;
// These are the relation numbers an instruction carries in its first operand; they index the
// relation table and are unrelated to the compare results 1 to 4.
constexpr std::int32_t eq = 1, ge = 2, le = 3, gt = 4, lt = 5, ne = 6;

// Gives the position of the branch word within an instruction, which differs between mnemonics
// because their operand lists differ in length.
std::int32_t ops_branch(const char* mnemonic) { return instruction_info(opcode_of(mnemonic)).branch; }

// Runs one compare whose branch leads to END 1 (falling through reaches END 0); returns
// whether it branched. `fill` prepares the data area.
template <typename Fill>
bool branches(const char* mnemonic, std::initializer_list<std::int32_t> operands, Fill fill) {
  MaeRun run;
  Assembler a;
  const std::int32_t at = a.add(mnemonic, operands);
  a.add("END", {0});
  const std::int32_t taken = a.add("END", {1});
  // The compare is added with a branch operand of 0, since the position of its target is known
  // once the second END has been added; this fills it in before loading.
  a.branch(at, ops_branch(mnemonic), taken);
  run.load(a);
  fill(run);
  run.run();
  // A run that stopped on an error would otherwise look like a compare that did not branch.
  EXPECT_EQ(run.status(rvec::action), action::end) << mnemonic << " rcode " << run.status(rvec::rcode);
  return run.status(rvec::rcode) == 1;
}

TEST(CompareAndBranch, RelationsHoldAsTheTableSays) {
  // Relation by compare result less, equal, greater.
  struct Row {
    std::int32_t relation;
    bool holds[3];
  };
  const Row rows[] = {{eq, {false, true, false}}, {ge, {false, true, true}}, {le, {true, true, false}},
                      {gt, {false, false, true}}, {lt, {true, false, false}}, {ne, {true, false, true}}};
  // Against the fixed "b" on the right, k = 0, 1, 2 yields less, equal and greater, the column
  // order of `holds`.
  const char* left[3] = {"a", "b", "c"};
  for (const Row& row : rows) {
    for (int k = 0; k < 3; ++k) {
      auto fill = [&](MaeRun& run) {
        run.put_text(a_off, left[k]);
        run.put_text(b_off, "b");
      };
      EXPECT_EQ(branches("CCT", {row.relation, a_off, 1, b_off, 1, 0}, fill), row.holds[k])
          << "relation " << row.relation << " on " << left[k];
      // Without a NULL side the F form must do the exact opposite of the T form.
      EXPECT_EQ(branches("CCF", {row.relation, a_off, 1, b_off, 1, 0}, fill), !row.holds[k])
          << "relation " << row.relation << " on " << left[k];
    }
  }
}

TEST(CompareAndBranch, EdgeCases) {
  auto null_side = [](MaeRun& run) {
    run.bytes()[a_off] = indicator_null;
    run.put_text(b_off, "ab");
  };
  auto padded = [](MaeRun& run) {
    run.put_text(a_off, "ab");
    run.put_text(b_off, "ab  ");
  };
  auto fives = [](MaeRun& run) {
    put_number(run.data(), a_off, 5, 5);
    put_number(run.data(), b_off, 5, 5);
  };
  // The 0xFF bytes make the left number NULL at precision 5.
  auto null_number = [](MaeRun& run) {
    std::memset(run.bytes() + a_off, 0xFF, 4);
    put_number(run.data(), b_off, 5, 5);
  };
  auto present = [](MaeRun& run) { run.bytes()[a_off] = 0; };
  auto null_value = [](MaeRun& run) { run.bytes()[a_off] = indicator_null; };
  // Raw bytes without an indicator, as the byte compares do not look for one. The values differ in
  // the third byte, so the length of 3 is needed to see it.
  auto texts = [](MaeRun& run) {
    std::memcpy(run.bytes() + a_off, "abc", 3);
    std::memcpy(run.bytes() + b_off, "abd", 3);
  };
  // The unknown result of a NULL side: F forms branch, T forms do not.
  EXPECT_TRUE(branches("CCF", {eq, a_off, 2, b_off, 2, 0}, null_side));
  EXPECT_FALSE(branches("CCT", {eq, a_off, 2, b_off, 2, 0}, null_side));
  EXPECT_TRUE(branches("CNF", {eq, a_off, 5, b_off, 5, 0}, null_number));
  // Relation `ne` is the telling one: if NULL merely counted as different, it would hold and CNT
  // would branch.
  EXPECT_FALSE(branches("CNT", {ne, a_off, 5, b_off, 5, 0}, null_number));
  // Character values are blank padded, bytes are not.
  EXPECT_TRUE(branches("CCT", {eq, a_off, 2, b_off, 4, 0}, padded));
  // The + 1 steps over the indicators, so text is compared with text and the trailing blanks on
  // the right make the difference.
  EXPECT_FALSE(branches("CBT", {eq, a_off + 1, b_off + 1, 4, 0}, padded));
  EXPECT_TRUE(branches("CBT", {lt, a_off, b_off, 3, 0}, texts));
  EXPECT_FALSE(branches("CBF", {lt, a_off, b_off, 3, 0}, texts));
  // Numbers.
  EXPECT_TRUE(branches("CNT", {le, a_off, 5, b_off, 5, 0}, fives));
  EXPECT_TRUE(branches("CNF", {ne, a_off, 5, b_off, 5, 0}, fives));
  EXPECT_FALSE(branches("CNT", {gt, a_off, 5, b_off, 5, 0}, fives));
  // NULL tests read the indicator byte only.
  EXPECT_FALSE(branches("TVT", {1, a_off, 0}, present));
  // Test 1 holds for NULL and test 2 for a present value; TVF branches when its test fails.
  EXPECT_TRUE(branches("TVF", {1, a_off, 0}, present));
  EXPECT_TRUE(branches("TVT", {2, a_off, 0}, present));
  EXPECT_TRUE(branches("TVT", {1, a_off, 0}, null_value));
}

TEST(CompareAndBranch, NumbersOfABadPrecisionStop) {
  std::int32_t data[128] = {};
  // The words are opcode, relation, offset and precision of each side, then the branch. The left
  // precision of 0 is the bad one.
  const std::int32_t instruction[] = {opcode_of("CNT"), eq, 400, 0, 440, 5, 3};
  // Starting at 9 shows that the error path sets the pc: a branch would have moved it to 9 + 3 =
  // 12, not 1.
  std::int32_t pc = 9;
  dacnt2(instruction, data, &pc);
  EXPECT_EQ(pc, 1);
  EXPECT_EQ(data[rvec::rcode], err::bad_decimal);
}

TEST(CompareAndBranch, TfnBranchesWhenASetFunctionLeftOutANull) {
  for (const std::int32_t condition : {0, 128}) {
    // MVB puts the condition class into RVEC_BITVEC as a set function would.
    MaeRun run;
    Assembler a;
    // MVB addresses bytes, so the word index of the status field is multiplied by 4.
    a.add("MVB", {4 * rvec::bitvec, 400, 4});
    const std::int32_t at = a.add("TFN", {0});
    a.add("END", {0});
    const std::int32_t taken = a.add("END", {1});
    a.branch(at, 1, taken);
    run.load(a);
    std::memcpy(run.bytes() + 400, &condition, 4);
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), condition == 128 ? 1 : 0);
  }
}

// A varying value: offset, maximum, length-field offset.
struct Varying {
  std::int32_t words[3];
};

TEST(CompareRoutines, VaryingBinaryValues) {
  struct Case {
    std::string a, b;  // empty: NULL
    std::int32_t result;
  };
  // Explicit lengths keep the zero bytes, at which a plain C string would end.
  const Case cases[] = {
      {std::string("\x01\x02", 2), std::string("\x01\x02\x03", 3), 2},
      {std::string("\x01\x03", 2), std::string("\x01\x02\x03", 3), 4},
      {std::string("\x01\x02", 2), std::string("\x01\x02", 2), 3},
      {"", std::string("\x01", 1), 1},
      // Behind the shorter value only a non-zero byte of the longer decides, then the lengths.
      {std::string("\x01", 1), std::string("\x01\x00", 2), 2},
      {std::string("\x01\x00\x05", 3), std::string("\x01", 1), 4},
      {std::string("\x02", 1), std::string("\x01\x00\x00", 3), 4},
  };
  for (const Case& c : cases) {
    std::int32_t data[256] = {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(data);
    // A maximum of 4 has one digit, so each length field is written below as a number of precision
    // 1.
    const Varying a{{400, 4, 420}}, b{{440, 4, 460}};
    for (const auto& [v, s] : {std::pair{a, c.a}, std::pair{b, c.b}}) {
      bytes[v.words[0]] = s.empty() ? indicator_null : 0;
      std::memcpy(bytes + v.words[0] + 1, s.data(), s.size());
      put_number(data, v.words[2], 1, static_cast<std::int32_t>(s.size()));
    }
    EXPECT_EQ(dacmpvarbin1(a.words, b.words, data), c.result);
  }
}

TEST(CompareRoutines, VaryingStrings) {
  struct Case {
    std::int32_t kind, collation;
    const char* a;
    std::int32_t a_length;
    std::int32_t result;
  };
  const Case cases[] = {
      {1, 0, "ab  ", 4, 3},                       // blank padded
      {1, 0, "ac", 2, 4},
      {1, 0, nullptr, 0, 1},                      // NULL
      {1, 7, "ab", 2, 0},  // an unknown collation: the lookup status, passed on as it is
  };
  for (const Case& c : cases) {
    std::int32_t data[256] = {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(data);
    // The right side has no length field (-1), so its length is the maximum of 9: "ab" and seven
    // blanks.
    const Varying a{{400, 9, 420}}, b{{440, 9, -1}};
    bytes[400] = c.a == nullptr ? indicator_null : 0;
    if (c.a != nullptr) std::memcpy(bytes + 401, c.a, std::strlen(c.a));
    put_number(data, 420, 1, c.a_length);
    std::memcpy(bytes + 441, "ab       ", 9);
    const std::int32_t expected =
        c.collation == 0 ? c.result : cspcompchar_c(bytes, 401, c.a_length, bytes, 441, 9, c.collation);
    if (c.collation != 0) {
      // Makes sure the row really exercises a status and not an ordinary compare result.
      EXPECT_LT(expected, 0);
    }
    EXPECT_EQ(dacmpx1_c(data, a.words, b.words, c.kind, c.collation), expected) << (c.a ? c.a : "NULL");
  }
}

TEST(LengthFields, ReadAndStore) {
  std::int32_t data[64] = {};
  // With -1 for the field offset the length is fixed: reading gives the maximum, and storing
  // reports success.
  const std::int32_t fixed[2] = {20, -1};
  const std::int32_t field[2] = {500, 100};  // three digits at byte 100
  EXPECT_EQ(dagcl1(data, fixed), 20);
  EXPECT_EQ(dascl1_c(data, fixed, 7), 0);
  EXPECT_EQ(dascl1_c(data, field, 321), 0);
  EXPECT_EQ(dagcl1(data, field), 321);
  EXPECT_EQ(testing::number_at(data, 100, 3), 321);
  EXPECT_EQ(dascl1_c(data, field, 4321), err::length_field_band - 2);  // four digits overflow three
  put_number(data, 100, 3, -4);
  EXPECT_EQ(dagcl1(data, field), err::out_of_range);
  // 501 still fits the three digits, so it is the maximum of 500 that rejects it.
  put_number(data, 100, 3, 501);  // beyond the maximum
  EXPECT_EQ(dagcl1(data, field), err::out_of_range);
}

}  // namespace
}  // namespace tavik::exec
