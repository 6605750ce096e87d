/*
 * Exercises the statement entry from the program's side: it sets up the records a program would
 * pass, runs a statement code or a single step of the call, and checks the status words, SQLSTATE
 * and SQLCA that come back. Separate tests cover the action lists, the connect parameters, the
 * statement names and the entries that end the process. The interface record is shared by the
 * whole process and outlives each test, so tests that depend on it prepare it first. Where a test
 * touches that record directly it holds an InterfaceEntry, and the calls to dbapi4 and dbget4 are
 * made with none held.
 */
#include "client/hli/dispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/hli/describe.h"
#include "client/hli/names.h"
#include "client/hli/positioned.h"
#include "client/hli/sqlca.h"
#include "client/hli/state.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::hli {
namespace {

// Renders an action list as decimal text, so that a mismatch prints readably; code 1 gives "72 71
// 25". A negative count becomes "none", while a count of zero gives an empty text, which keeps a
// code outside the range apart from a code without actions. The buffer has longest_list bytes, so
// a longer list in the table needs that constant raised too.
std::string list_of(std::int32_t code) {
  std::array<std::uint8_t, longest_list> list{};
  std::int32_t count = 0;
  dbapi4_getactions_c(&count, code, list.data());
  if (count < 0) return "none";
  std::string text;
  for (std::int32_t k = 0; k < count; ++k) {
    if (k != 0) text += ' ';
    text += std::to_string(list[static_cast<std::size_t>(k)]);
  }
  return text;
}

TEST(ActionLists, EveryCodeHasItsList) {
  // The lists as the statement codes' table gives them; codes not named have none.
  const std::map<std::int32_t, std::string> expected{
      {1, "72 71 25"}, {2, "72 71 25 31"}, {3, "72 71 31"}, {4, "72 71 32"}, {5, "72 71 2 18"},
      {6, "72 71 33 4 7 18"}, {7, "72 71 33 4 7 18"}, {8, "72 71 25 18"}, {11, "72 71 6 14"},
      {12, "72 71 5 6 7 14"}, {13, "72 71 14"}, {14, "72 71 7 14"}, {15, "72 71 7 14"}, {16, "72 71 6 15"},
      {17, "72 71 5 6 7 15"}, {18, "72 71 15"}, {19, "72 71 7 15"}, {20, "72 71 7 14"}, {21, "72 19 21"},
      {22, "72 19 38"}, {26, "72 71 34"}, {27, "72 71 35"}, {28, "72 71 5 29 7 18"}, {29, "72 71 29 18"},
      {30, "72 71 30 18"}, {31, "72 71 6 18"}, {32, "72 71 6 18"}, {33, "72 71 6 18"}, {34, "72 71 5 6 7 18"},
      {35, "72 71 5 6 7 18"}, {36, "72 71 5 6 7 18"}, {37, "72 71 25 18"}, {38, "72 71 73 6 13 20 21 34"},
      {39, "72 71 5 6 7"}, {40, "72 37 13 20 21 34"}, {41, "72 71 36"}, {51, "72 39 40 45"}, {52, "72 46 45"},
      {53, "72 71 39 53"}, {54, "72 71 54"}, {55, "72 71 55"}, {56, "72 39 41 45"}, {57, "72 47 45"},
      {58, "72 39 48 45"}, {59, "72 49 50"}, {61, "72 71 65"}, {62, "72 71 63"}, {63, "72 71 64"},
      {64, "72 71 66"}, {65, "72 71 67"}, {66, "72 71 68"}, {67, "72 71 69"}, {68, "72 71"}, {71, "72 71 25 18"},
      {72, "72 52"}, {73, "72 39 51"}, {75, "60 70"}, {76, "72 71 61"}, {77, "72 71 62"}, {80, "72 71 27"},
      {81, "72 71 28"}, {82, "72 71 33 4 9 18"}, {83, "72 71 56"}, {84, "72 71 57"}, {85, "72 71 58"},
      {86, "72 71 59"}, {87, "72 71 9 14"}, {88, "72 11 19 23"}, {90, "72 71 26"}, {91, "72 71 16"},
      {92, "72 71 7 16"}, {93, "72 71 17"}, {94, "72 71 7 17"}, {100, "72 19 21"}, {101, "72 71 34"},
      {102, "72 71 35"}, {103, "72 71 5 29 7 18"}, {104, "72 71 29 18"}, {105, "72 71 30 18"},
      {106, "72 71 25 18"}, {107, "72 71 5 6 7 13 20 21 34"}, {108, "72 71 25 18"},
      {110, "72 71 73 1 13 20 22 34"}, {111, "72 71 73 1 12 13 20 24 34"}, {112, "72 71 8 13 20 22 34"},
      {113, "72 71 8 12 13 20 24 34"}, {114, "72 71 10 13 20 22 34"}, {115, "72 71 10 12 13 20 24 34"},
      {116, "72 71 25 18"}, {117, "72 71 25"}, {118, "72 39 40 44"}, {119, "72 39 41 44"}, {120, "72 39 43 44"},
      {121, "72 71 5 6 7 13 20 21 34"}, {122, "72 71 74"}, {123, "72 71 4 7 13 20 21 34"},
      {124, "72 71 4 7 13 20 21 34"}, {125, "72 71 4 9 13 20 23 34"},
  };
  // Runs one code past each end of 1..125, so that both bounds of the range check are covered.
  for (std::int32_t code = 0; code <= 126; ++code) {
    // Codes 0 and 126 must answer "none". A code in range that the map leaves out, such as 9 or
    // 42, must have a list of length zero instead, so an entry dropped from the table by mistake
    // shows up here.
    std::string want = code < 1 || code > 125 ? "none" : "";
    if (auto it = expected.find(code); it != expected.end()) want = it->second;
    EXPECT_EQ(list_of(code), want) << code;
  }
}

// The records one program module passes, kept together so that a run and the copy of its outcome
// see the same control record. As the tests use the control words, 0 is the code, 1 the status, 2
// the warning mark, 3 the module number and 4 the SQLSTATE class. The state has no terminating
// null, so it must be read with its length of 5. The parameter list holds just a count of 0, which
// is why run can pass no addresses.
struct Statement {
  std::array<std::int32_t, 5> control{};
  std::array<char, 5> state{};
  std::array<std::int32_t, 4> area{};
  std::array<std::int32_t, 1> params{0};
  std::array<std::uint8_t, TAVIK_SQLCA_BYTES> sqlca{};
  std::int32_t run(std::int32_t code) {
    control[0] = code;
    dbapi4(control.data(), state.data(), area.data(), params.data(), nullptr);
    return control[1];
  }
  // The SQLCA is a plain byte array, so the code is copied out rather than read through a cast
  // pointer, which would break the aliasing rules.
  std::int32_t sqlcode() const {
    std::int32_t v = 0;
    std::memcpy(&v, sqlca.data() + TAVIK_SQLCA_SQLCODE, 4);
    return v;
  }
  // Copies the outcome as a program built with the given format would; a test passes another
  // format, such as 35, to provoke the mismatch.
  void get(std::int32_t format = TAVIK_SQLPCA_FORMAT) {
    const std::array<std::int32_t, 5> program{1, format, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
    dbget4(control.data(), state.data(), area.data(), program.data(), sqlca.data());
  }
};

TEST(Dispatcher, CodesWithoutActionsAndActionsNotYetServedAnswerNotBuilt) {
  std::int32_t module = 0;
  // Codes 9 and 42 lie in range with empty lists, and 0 and 126 lie outside it; both kinds must
  // end in the same status.
  for (const std::int32_t code : {9, 42, 0, 126}) {
    Statement s;
    EXPECT_EQ(s.run(code), -18009) << code;
    // A new Statement starts with module number 0, so the number seen here was assigned during the
    // run. Only growth is required, not steps of one.
    EXPECT_GT(s.control[3], module) << "each module gets the next number";
    module = s.control[3];
    s.get();
    EXPECT_EQ(s.sqlcode(), -18009) << code;
  }
}

// A tool's statement and the copy of its outcome under one hold of the interface lock answer
// as the two calls do: the same status words, SQLSTATE and SQLCA (the module number aside,
// which each new module takes afresh), for a program area of either format.
TEST(Dispatcher, AStatementWithItsOutcomeAnswersAsTheTwoCalls) {
  for (const std::int32_t code : {9, 42}) {
    for (const std::int32_t format : {std::int32_t{TAVIK_SQLPCA_FORMAT}, 35}) {
      SCOPED_TRACE(::testing::Message() << "code " << code << ", format " << format);
      Statement two;
      two.run(code);
      two.get(format);
      Statement one;
      one.control[0] = code;
      const std::array<std::int32_t, 5> program{1, format, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
      // Asked for, the shape of the area's statement comes along: none here, so the shape of no
      // statement, whatever the caller's record held.
      StatementShape shape{77, false};
      run_and_copy_outcome(one.control.data(), one.state.data(), one.area.data(), one.params.data(), nullptr,
                           program.data(), one.sqlca.data(), &shape);
      for (const std::size_t word : {0U, 1U, 2U, 4U}) EXPECT_EQ(one.control[word], two.control[word]) << word;
      EXPECT_EQ(one.state, two.state);
      EXPECT_EQ(one.area, two.area);
      EXPECT_EQ(one.sqlca, two.sqlca);
      // The record went in as 77 and false, the opposite of both expected values, so a call that
      // left it untouched would fail here.
      EXPECT_EQ(shape.type, 0);
      EXPECT_TRUE(shape.inputs);
    }
  }
}

TEST(Dispatcher, NoDataStatusComesBackAsOneHundred) {
  deini3_c(0, 0);
  std::array<std::int32_t, 5> control{};
  std::array<char, 5> state{};
  EXPECT_EQ(finish_call(21, 101, control.data(), state.data()), 100);
  EXPECT_EQ(std::string(state.data(), 5), "02000");
  // The class follows from the first two characters of the SQLSTATE: "02" gives 2.
  EXPECT_EQ(control[4], 2);
}

// A condition a routine raised with its own SQLSTATE arrives packed into the status: the
// client unpacks it into the state (under ASan a one-word status record overflowed here).
TEST(Dispatcher, APackedSqlstateStatusGivesItsState) {
  deini3_c(0, 0);
  std::int32_t packed = 0;
  std::int32_t status[2] = {0, -1};
  lrsqlstateint2_c(status, &packed, "45000", 0);
  // Stops the test if packing failed, since the packed value would then mean nothing to
  // finish_call.
  ASSERT_EQ(status[0], 0);
  std::array<std::int32_t, 5> control{};
  std::array<char, 5> state{};
  finish_call(21, packed, control.data(), state.data());
  EXPECT_EQ(std::string(state.data(), 5), "45000");
}

TEST(Dispatcher, ProgramAreaOfAnotherFormatTurnsSuccessIntoAnError) {
  Statement s;
  // No statement is run: the code is set by hand and the status stays 0, so the error can only
  // come from the copy.
  s.control[0] = 62;
  deini3_c(0, 0);
  s.get(35);
  EXPECT_EQ(s.control[1], -18019);
  // The mismatch is reported in the control record and the interface record, while the SQLCA still
  // carries the SQLCODE of the successful statement.
  EXPECT_EQ(s.sqlcode(), 0);
  const InterfaceEntry entry;
  EXPECT_EQ(interface_record()[iface::client_error], -18019);
}

TEST(Dispatcher, WarningBitsShowInTheSqlca) {
  struct Case {
    std::uint32_t bits;
    std::string flags;
  };
  const std::vector<Case> cases{
      {0, "        "},         {1u << 1, "WW      "}, {1u << 2, "W W     "},
      {1u << 3, "W  W    "},   {1u << 4, "W      W"}, {1u << 8, "W   W   "},
      {1u << 0, "W       "},  // bit 0 only marks the whole
  };
  // Bits 1, 2 and 3 set the flag at the same position, but bit 8 sets position 4 and bit 4 sets
  // position 7. Position 0 is set along with any of them.
  for (const Case& c : cases) {
    Statement s;
    s.control[0] = 62;
    {
      // The inner block ends the entry before get calls dbget4. The SQLCODE is zeroed as well, so
      // the outcome copied is a success with nothing but warnings.
      const InterfaceEntry entry;
      interface_record()[iface::warning_bits] = static_cast<std::int32_t>(c.bits);
      interface_record()[iface::sqlcode] = 0;
    }
    s.get();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.sqlca.data() + TAVIK_SQLCA_WARNINGS), 8), c.flags)
        << c.bits;
    EXPECT_EQ(s.control[2], c.bits != 0 ? 1 : 0);
  }
  // Clears the bits left by the last case, which would otherwise still stand in the shared record
  // for later tests.
  const InterfaceEntry entry;
  interface_record()[iface::warning_bits] = 0;
}

TEST(Dispatcher, ConnectStringsAreCheckedForLength) {
  deini3_c(0, 0);
  std::string password(19, 'p');
  std::string user = "ADAM";
  // A count of 2, then four words for each parameter, the third being its length: 4 for the user
  // and 19 for the password, which is therefore params[7]. The addresses follow the same order.
  std::vector<std::int32_t> params{2, 38, 1, 4, 0, 39, 1, 19, 0};
  std::array<void*, 2> addresses{user.data(), password.data()};
  std::array<std::int32_t, 5> control{};
  std::array<std::array<char, 132>, 4> buffers{};
  std::array<std::int32_t, 4> lengths{};
  const InterfaceEntry entry;
  deccp3(control.data(), buffers[0].data(), &lengths[0], buffers[1].data(), &lengths[1], buffers[2].data(),
         &lengths[2], buffers[3].data(), &lengths[3], params.data(), addresses.data());
  // A password of 19 characters is refused and one of 18 accepted, which pins the limit from both
  // sides. The length word has to change together with the string.
  EXPECT_EQ(control[1], -14314);
  password.resize(18);
  params[7] = 18;
  deccp3(control.data(), buffers[0].data(), &lengths[0], buffers[1].data(), &lengths[1], buffers[2].data(),
         &lengths[2], buffers[3].data(), &lengths[3], params.data(), addresses.data());
  EXPECT_EQ(control[1], 0);
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(lengths[1], 18);
}

TEST(StatementNames, CodesAndTypesNameTheirStatements) {
  EXPECT_EQ(name_text().size(), 1760u);
  EXPECT_EQ(name_text().substr(0, 37), "!ALLOCATE CURSOR!ALLOCATE DESCRIPTOR!");
  // demaf3_c answers with a number whose meaning depends on the mode: a position in the name text
  // for the two name modes, a class or a type for the others. Position 0 is a valid name, so only
  // -1 may be taken as "no name".
  const auto name = [](std::int32_t mode, std::int32_t code, std::int32_t type) {
    std::int32_t out = 0;
    demaf3_c(&out, mode, code, type);
    return out;
  };
  EXPECT_EQ(name_at(name(maf_mode::code_name, 62, 0)), "COMMIT WORK");
  // For code 37 the type selects the name: 11 has one, 115 has none, and 118 gives position 290.
  EXPECT_EQ(name_at(name(maf_mode::code_name, 37, 11)), "DATA DEFINITION");
  EXPECT_EQ(name_at(name(maf_mode::code_name, 76, 0)), "ALLOCATE CURSOR") << "the name at position 0";
  EXPECT_EQ(name(maf_mode::code_name, 23, 0), -1);
  EXPECT_EQ(name(maf_mode::code_name, 9, 0), -1) << "an unused code names nothing";
  EXPECT_EQ(name(maf_mode::code_name, 37, 115), -1) << "a type without a name";
  EXPECT_EQ(name(maf_mode::code_name, 123, 0), -1);
  EXPECT_EQ(name(maf_mode::code_name, 37, 118), 290);
  EXPECT_EQ(name_at(name(maf_mode::dynamic_name, 1, 36)), "CREATE TABLE");
  EXPECT_EQ(name(maf_mode::dynamic_name, 62, 36), -1);
  EXPECT_EQ(name(maf_mode::type_class, 0, 58), 1);
  EXPECT_EQ(name(maf_mode::type_class, 0, 36), 3);
  EXPECT_EQ(name(maf_mode::type_class, 0, 115), 0);
  EXPECT_EQ(name(maf_mode::shown_type, 0, 77), 1);
  // Type 36 is shown as 11, the type that names "DATA DEFINITION" above, while 105 stands for
  // itself.
  EXPECT_EQ(name(maf_mode::shown_type, 0, 36), 11);
  EXPECT_EQ(name(maf_mode::shown_type, 0, 105), 105);
  // An unknown mode gives -2, distinct from the -1 of a missing name.
  EXPECT_EQ(name(7, 0, 1), -2);
}

// The entries of the older interface calls stop the process.
TEST(UnsupportedEntries, EndTheProcess) {
  for (void (*entry)() : {lande4, mesde4, qusde4, utlde4, verde4, dsndr4}) {
    // The death test makes the call in a child process, so the loop survives to try the next
    // entry.
    EXPECT_DEATH(entry(), "");
  }
}

}  // namespace
}  // namespace tavik::hli
