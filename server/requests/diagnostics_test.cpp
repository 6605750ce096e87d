/*
 * Checks how a session's raised conditions are stored, reported to a client by request 100 and
 * read by a program's GET DIAGNOSTICS, and how request 53 formats a message. The request and GET
 * fixtures derive from the area fixture, so they share its session usr_ and raise conditions
 * through add(). Tests also read and set session words directly, and setting dia_added_flag to 1
 * makes the next add() start a new area, whatever its keep argument. The request tests build a raw
 * word buffer, pass the address of its status word and check the reply in the same buffer. The
 * message test needs no session and uses no fixture.
 */
#include "server/requests/diagnostics.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/records/request_layout.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/routine_conditions.h"
#include "services/stmtpool/pool_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::server::requests::diagnostics {
namespace {

namespace ub = exec::usr_block;
namespace dia = exec::dia;

// Holds one session of the shared pool for the length of a test, with room for ten conditions
// unless the test sets another size.
class DiagnosticsAreaTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so without this check the
    // writes below would go through a session that was never made.
    if (HasFatalFailure()) return;
    usr_ = session();
    word(usr_, ub::tran_diag_size) = 10;
  }
  void TearDown() override {
    // The allocated condition records go with the area.
    word(usr_, ub::dia_added_flag) = 1;
    add(-1, 0);
    SharedPoolTest::TearDown();
  }
  // Raises a condition the way the server does: keep 0 replaces the area, keep 1 puts the
  // condition in front of those already there.
  void add(std::int32_t error, std::int32_t keep, std::int32_t kind = 0) {
    std::int32_t record[6] = {error, usr_, 0};
    dssdi3_c(record, kind, keep, 0);
  }
  // The native errors of the area by condition number, 1 first.
  std::vector<std::int32_t> area() {
    // The count covers the conditions raised, not those kept, so a number whose record was dropped
    // stays 0 in the result.
    std::vector<std::int32_t> by_number(static_cast<std::size_t>(word(usr_, ub::total_error_count)), 0);
    // The first record lies inside USR, so the walk visits it even when the area is empty; the
    // error_number check below passes over a record whose number is outside the count.
    const std::int32_t first = usr_ + ub::dia_next;
    for (std::int32_t c = first; c != 0; c = word(c, dia::next)) {
      const std::int32_t n = word(c, dia::error_number);
      if (n > 0 && n <= static_cast<std::int32_t>(by_number.size())) {
        by_number[static_cast<std::size_t>(n - 1)] = word(c, dia::native_error);
      }
    }
    return by_number;
  }
  std::int32_t usr_ = 0;
};

TEST_F(DiagnosticsAreaTest, ConditionsAreNumberedNewestFirst) {
  add(-12200, 0);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12200}));
  add(-12201, 1);
  add(-12202, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12202, -12201, -12200}));
  add(-12202, 1);
  EXPECT_EQ(word(usr_, ub::total_error_count), 3) << "the newest condition again adds nothing";
  add(-12203, 0);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12203})) << "keep 0 replaces the area";
  // Kind 1 signals a user condition: the stored native error is -14044, not the 1 passed in.
  add(1, 1, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{code::user_condition, -12203}));
  word(usr_, ub::dia_added_flag) = 1;
  add(-12204, 1);
  EXPECT_EQ(area(), (std::vector<std::int32_t>{-12204})) << "a new request starts a new area";
  EXPECT_EQ(word(usr_, ub::dia_added_flag), 2);
}

TEST_F(DiagnosticsAreaTest, TheNewestConditionsStayWithinTheSize) {
  // With room for one record, the second add leaves a count of 2 but a single record, which holds
  // -12201 as number 1; the older -12200 is gone.
  word(usr_, ub::tran_diag_size) = 1;
  add(-12200, 0);
  add(-12201, 1);
  EXPECT_EQ(word(usr_, ub::total_error_count), 2);
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::next), 0) << "one record";
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::native_error), -12201);
  EXPECT_EQ(word(usr_ + ub::dia_next, dia::error_number), 1);
}

// Request 100 from its status word, with `capacity` words of reply from word 4.
class DiagnosticsRequestTest : public DiagnosticsAreaTest {
 protected:
  // The request starts at b[2], so its word +n is b[n + 2]. The capacity counts from b[4], hence 4
  // + capacity words in all. The -7 filling makes a reply word that was never written show up in
  // the checks.
  std::vector<std::int32_t> request(std::int32_t condition, std::int32_t item, std::int32_t capacity = 200) {
    std::vector<std::int32_t> b(static_cast<std::size_t>(4 + capacity), -7);
    b[3] = usr_;
    b[6] = capacity;
    b[7] = condition;
    b[8] = item;
    dsddi3(&b[2]);
    return b;
  }
  // Text {offset, length} of record k (0-based) at record word `at`.
  static std::string text(const std::vector<std::int32_t>& b, std::int32_t k, std::int32_t at) {
    // Record k starts at b[12 + 46k], so the second one is at b[58]. The offsets in a record are
    // bytes from the start of the text area, whose own position b[5] counts words from b[4].
    const std::int32_t* record = &b[static_cast<std::size_t>(12 + 46 * k)];
    const auto* area = reinterpret_cast<const char*>(&b[static_cast<std::size_t>(4 + b[5])]);
    return {area + record[at], static_cast<std::size_t>(record[at + 1])};
  }
  // Writes the substitution text straight into a condition record, because add() passes none.
  void substitute(std::int32_t c, std::string_view text) {
    word(c, dia::substitution_length) = static_cast<std::int32_t>(text.size());
    std::memcpy(&word(c, dia::substitution), text.data(), text.size());
  }
};

TEST_F(DiagnosticsRequestTest, RefusalsLeaveAShortReply) {
  // A failing return code would itself be reported as a condition, as the next test shows, and the
  // case with nothing to report would then succeed.
  word(usr_, ub::rvec_rcode) = 0;
  struct Case {
    const char* name;
    bool condition_kept;
    std::int32_t condition;
    std::int32_t item;
    std::int32_t capacity;
    std::int32_t status;
  };
  // One record puts the text area at word 10 + 46 = 56. A capacity of 55 therefore cannot hold the
  // record, and 57 leaves one word, four bytes, for the texts, less than the five characters of
  // the SQLSTATE alone.
  for (const Case& c : {
           Case{"nothing to report", false, 0, 0, 200, -14651},
           Case{"a negative condition number", true, -1, 0, 200, -14651},
           Case{"a condition number beyond the area", true, 2, 0, 200, -14651},
           Case{"an item for routines only", true, 0, 27, 200, -16183},
           Case{"an item number beyond the items", true, 0, 39, 200, -16183},
           Case{"no room for the records", true, 0, 0, 55, -19053},
           Case{"no room for the texts", true, 0, 0, 57, -19053},
       }) {
    SCOPED_TRACE(c.name);
    word(usr_, ub::dia_added_flag) = 1;
    if (c.condition_kept) add(-16142, 0);
    const std::vector<std::int32_t> b = request(c.condition, c.item, c.capacity);
    EXPECT_EQ(b[2], c.status);
    // The reply length counts from b[4] itself, so a refusal ends with b[6], and a text area
    // position of 0 means there is none.
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[5], 0);
  }
}

TEST_F(DiagnosticsRequestTest, AFailureThatKeptNoConditionIsReportedFromItsReturnCode) {
  word(usr_, ub::rvec_rcode) = -12200;
  const std::vector<std::int32_t> b = request(0, 0);
  ASSERT_EQ(b[2], 0);
  EXPECT_EQ(b[9], 1);
  EXPECT_EQ(b[10], 46);
  EXPECT_EQ(b[11], 9);
  EXPECT_EQ(b[12], -12200);
  EXPECT_EQ(text(b, 0, 3), sqlstate_of(-12200).data());
  EXPECT_EQ(b[5], 10 + 46);
}

TEST_F(DiagnosticsRequestTest, ConditionsComeNewestFirstWithTheirTexts) {
  std::array<std::int32_t, 2> packed{};
  std::int32_t status[2] = {};
  lrsqlstateint2_c(status, packed.data(), "75001", 0);
  add(-16142, 0);
  // This must come before the second add, while -16142 is still the newest condition and so in the
  // record inside USR. The literal is split because B is a hexadecimal digit and would otherwise
  // become part of the \xFF escape.
  substitute(usr_ + ub::dia_next, "A\tS1.T1\xFF" "B\tC1");
  const std::string user = "OWNER";
  // The column value C1 comes without a schema, so the report takes the schema from the session's
  // current user, set here.
  word(usr_, ub::current_user_length) = static_cast<std::int32_t>(user.size());
  std::memcpy(&word(usr_, ub::current_user), user.data(), user.size());
  add(packed[0], 1);

  const std::vector<std::int32_t> b = request(0, 0);
  ASSERT_EQ(b[2], 0);
  ASSERT_EQ(b[9], 2);
  EXPECT_EQ(b[12], -14043) << "a condition stored as an SQLSTATE";
  EXPECT_EQ(text(b, 0, 3), "75001");
  EXPECT_TRUE(text(b, 0, 1).ends_with(": 75001")) << text(b, 0, 1);
  EXPECT_EQ(b[12 + 46], -16142);
  EXPECT_EQ(text(b, 1, 1), "Databank S1.T1, file C1 not found ");
  EXPECT_EQ(text(b, 1, 11), "S1");
  EXPECT_EQ(text(b, 1, 13), "T1");
  EXPECT_EQ(text(b, 1, 38), "OWNER") << "a name without a schema is the current user's";
  EXPECT_EQ(text(b, 1, 40), "C1");

  // One item of one condition: only its pair is written.
  const std::vector<std::int32_t> one = request(2, 13);
  ASSERT_EQ(one[2], 0);
  EXPECT_EQ(one[9], 1);
  // Here 13 is a word position in the record, while in the request it was the item table_name. The
  // two agree by chance: schema_name is item 12 but its pair starts at word 11.
  EXPECT_EQ(text(one, 0, 13), "T1");
  EXPECT_EQ(one[12], 0);
  EXPECT_EQ(one[4], one[5] + 1) << "two bytes of text take one word";

  // A catalog item is accepted and gives nothing.
  const std::vector<std::int32_t> none = request(1, 11);
  ASSERT_EQ(none[2], 0);
  EXPECT_TRUE(std::all_of(&none[12], &none[12 + 46], [](std::int32_t v) { return v == 0; }));
  // Without texts the reply ends where its text area begins.
  EXPECT_EQ(none[4], none[5]);
}

// GET DIAGNOSTICS of a program: the GDC operands, the condition number at byte 40, the
// target at byte 100 (its indicator byte, then its characters) and a text's length field
// at byte 160.
class GetDiagnosticsTest : public DiagnosticsAreaTest {
 protected:
  static constexpr std::int32_t number_at = 40;
  static constexpr std::int32_t target_at = 100;
  static constexpr std::int32_t length_at = 160;
  struct Answer {
    std::int32_t status;
    std::int32_t number;
    std::string text;
  };
  // Runs one GET DIAGNOSTICS and reads its target back. A negative condition passes no condition
  // number, which asks for statement information. A nonzero precision makes the target a decimal
  // number; otherwise it is a text of the given length. Text lengths must stay at 59 or below,
  // since the characters start at byte 101 and the length field is at byte 160.
  Answer get(std::int32_t item, std::int32_t condition, std::int32_t length = 20, std::int32_t precision = 0) {
    std::vector<std::int32_t> storage(64, 0);
    auto* bytes = reinterpret_cast<std::uint8_t*>(storage.data());
    // Preset to a nonzero value so that the later check for 0 proves the call wrote the indicator.
    bytes[target_at] = 0xFF;
    std::int32_t status = 0;
    const std::array<std::int32_t, 3> number_desc{number_at, 10, 0};
    mdrcxi_c(&status, bytes, number_desc.data(), condition);
    const std::array<std::int32_t, 6> operands{item,      condition < 0 ? 0 : number_at,       10,
                                               target_at, precision != 0 ? precision : length, length_at};
    std::int32_t record[6] = {0, usr_, 0};
    get_diagnostics(record, operands.data(), storage.data());
    Answer a{record[0], 0, {}};
    if (a.status != 0) {
      // A failure must reach the session's return code as well as the request's status.
      EXPECT_EQ(word(usr_, ub::rvec_rcode), a.status);
      return a;
    }
    if (precision != 0) {
      const std::array<std::int32_t, 3> desc{target_at, precision, 0};
      mdrcix(&status, &a.number, bytes, desc.data());
    } else {
      EXPECT_EQ(bytes[target_at], 0) << "the indicator says: a value";
      const std::array<std::int32_t, 2> field{length, length_at};
      const std::int32_t n = dagcl1(storage.data(), field.data());
      a.text.assign(reinterpret_cast<const char*>(bytes + target_at + 1), static_cast<std::size_t>(n));
      // The bytes after the answer's length must be blanks up to the target's end; an empty
      // catalog name in a target of 10 leaves ten of them.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + target_at + 1 + n),
                            static_cast<std::size_t>(length - n)),
                std::string(static_cast<std::size_t>(length - n), ' '))
          << "blank-padded";
    }
    return a;
  }
};

TEST_F(GetDiagnosticsTest, ItemsOfTheStatementAndOfItsConditions) {
  std::array<std::int32_t, 2> packed{};
  std::int32_t status[2] = {};
  lrsqlstateint2_c(status, packed.data(), "75001", 0);
  add(-16142, 0);
  add(packed[0], 1);
  struct Case {
    const char* name;
    std::int32_t item;
    std::int32_t condition;  // -1: statement information
    std::int32_t length;
    std::int32_t precision;
    Answer answer;
  };
  // Condition 1 is the signalled 75001 and condition 2 the older -16142. Condition 0 is a number
  // that is passed and refused, while -1 passes none. The message ": 75001" gives the length 7,
  // and the five characters of the SQLSTATE do not fit a target of 4.
  for (const Case& c : {
           Case{"the SQLSTATE of a signalled state", 38, 1, 20, 0, {0, 0, "75001"}},
           Case{"a condition stored as an SQLSTATE", 33, 1, 0, 10, {0, -14043, ""}},
           Case{"an older condition's native error", 33, 2, 0, 10, {0, -16142, ""}},
           Case{"the message of a signalled state", 36, 1, 40, 0, {0, 0, ": 75001"}},
           Case{"its length", 37, 1, 0, 10, {0, 7, ""}},
           Case{"the number of conditions", 32, -1, 0, 10, {0, 2, ""}},
           Case{"nothing lost", 31, -1, 1, 0, {0, 0, "N"}},
           Case{"a statement without a program calls", 26, -1, 10, 0, {0, 0, "CALL"}},
           Case{"no active transaction", 30, -1, 0, 10, {0, 0, ""}},
           Case{"a catalog is empty", 11, 1, 10, 0, {0, 0, ""}},
           Case{"no condition 3", 38, 3, 20, 0, {-14651, 0, ""}},
           Case{"no condition 0", 13, 0, 20, 0, {-14651, 0, ""}},
           Case{"a condition item without a condition", 13, -1, 20, 0, {-14651, 0, ""}},
           Case{"an item below the items", 8, 1, 20, 0, {-16183, 0, ""}},
           Case{"an item above the items", 39, 1, 20, 0, {-16183, 0, ""}},
           Case{"a text longer than its target", 38, 1, 4, 0, {-10311, 0, ""}},
       }) {
    SCOPED_TRACE(c.name);
    const Answer a = get(c.item, c.condition, c.length, c.precision);
    EXPECT_EQ(a.status, c.answer.status);
    EXPECT_EQ(a.number, c.answer.number);
    EXPECT_EQ(a.text, c.answer.text);
  }
}

// MORE tells the client that conditions were raised beyond those kept: beyond the area's
// size, or when no pool space was left for their records.
TEST_F(GetDiagnosticsTest, MoreWhenConditionsWereNotKept) {
  word(usr_, ub::tran_diag_size) = 1;
  add(-12200, 0);
  add(-12201, 1);
  EXPECT_EQ(get(31, -1, 1).text, "Y");
  // NUMBER counts the conditions that can still be read, not the two that were raised.
  EXPECT_EQ(get(32, -1, 0, 10).number, 1);

  word(usr_, ub::tran_diag_size) = 10;
  word(usr_, ub::dia_added_flag) = 1;
  add(-12200, 0);
  // The area now has room for ten but holds one record, so the raised count alone must make MORE
  // answer Y.
  word(usr_, ub::total_error_count) = 2;  // a second condition found no room in the pool
  EXPECT_EQ(get(31, -1, 1).text, "Y");
}

// Request 53 from its status word: the built-in texts answer while the message tables are
// not read, under the built-in heading "TAVIK/DB" of severity 4.
TEST(MessageRequestTest, FormatsTheHeadingAndTheLines) {
  std::array<std::int32_t, 2> packed{};
  std::int32_t status[2] = {};
  lrsqlstateint2_c(status, packed.data(), "75001", 0);
  ASSERT_EQ(status[0], 0);
  // Separates the heading from the message line below it: the 0xFF line end, then the indent.
  const std::string line = "\xFF         ";
  struct Case {
    const char* name;
    std::int32_t error;
    std::int32_t heading_part;
    std::int32_t capacity;  // word 9
    std::string text;
    std::int32_t cut;
  };
  // The text starts after the reply's header, so a capacity of 10 lets through one word, the four
  // characters TAVI, and 9 lets through none; both set the status to 1.
  for (const Case& c : {
           Case{"a text with its placeholders left for the caller", -16142, 0, 100,
                "TAVIK/DB fatal error -16142" + line + "Databank <%>, file <%> not found\xFF", 0},
           Case{"no text of its own, the fallback finds none either", -12345, -1, 100,
                "TAVIK/DB fatal error -12345\xFF", 0},
           Case{"an SQLSTATE value shows the SQLSTATE message's number", packed[0], 0, 100,
                "TAVIK/DB fatal error -14043\xFF", 0},
           Case{"one word of room", -16142, 0, 10, "TAVI", 1},
           Case{"no room", -16142, 0, 9, "", 1},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> b(120, 7);
    b[3] = 1;
    b[4] = c.error;
    b[5] = c.heading_part;
    b[6] = 1;
    b[9] = c.capacity;
    dsmes3(&b[2]);
    const auto length = static_cast<std::size_t>(b[12]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[15]), length), c.text);
    EXPECT_EQ(b[2], c.cut);
    // The reply's size is 8 header words plus the text rounded up to words: 28 bytes give 27 / 4 +
    // 9 = 15. An empty text still gives 9, because -1 / 4 truncates to 0.
    EXPECT_EQ(b[7], (b[12] - 1) / 4 + 9);
    EXPECT_EQ(b[8], 8);
    // The number comes back as it was sent, so an encoded SQLSTATE stays encoded here although the
    // heading shows -14043.
    EXPECT_EQ(b[10], c.error);
    EXPECT_EQ(b[11], -1);
    EXPECT_EQ(b[13], 4);
    EXPECT_EQ(b[14], -1);
  }
}

}  // namespace
}  // namespace tavik::server::requests::diagnostics
