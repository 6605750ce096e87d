// The prompt routine, its answer rules and the diagnostic printer.
#include "tools/sqlrun/utmisc.h"

#include <cstring>

#include "tools/common/password_builder.h"
#include "tools/sqlrun/sqlrun_test_support.h"

namespace tavik::sqlrun::testing {
namespace {

// Runs the prompt routine and the diagnostic printer against the scripted terminal of SqlrunTest.
// A test queues typed lines in term.input, calls utpmt2_c or uterr2_c, then compares the returned
// mode and answer field with what the terminal recorded in lines, prompts and silent_reads. The
// installed message line source outlives a single test, so TearDown removes it. The last test
// needs no terminal and checks the dictionary password field byte for byte.
class SqlrunPrompts : public SqlrunTest {
 protected:
  void TearDown() override {
    use_message_lines(nullptr);
    SqlrunTest::TearDown();
  }
  struct Answer {
    std::int32_t result;
    std::string text;  // trailing blanks removed
    std::int32_t length;
  };
  // Takes the mode by value because utpmt2_c overwrites it with the result; after the call the
  // same variable is returned as Answer::result.
  Answer prompt(std::int32_t mode, const std::string& typed) {
    term.input.push_back(wide(typed));
    std::array<std::uint8_t, answer_size> field;
    // The routine must pad the whole field with blanks. A byte it leaves alone stays '#', which
    // the trimming below does not remove, so the text comparison fails.
    field.fill('#');
    std::int32_t length = -1;
    const std::string label = "Name: ";
    utpmt2_c(&mode, reinterpret_cast<const std::uint8_t*>(label.data()), static_cast<std::int32_t>(label.size()),
             field.data(), &length);
    std::string text(field.begin(), field.end());
    // For an all-blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased and compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    return {mode, text, length};
  }
};

TEST_F(SqlrunPrompts, NameAnswerRules) {
  struct Case {
    std::string typed;
    std::int32_t result;
    std::string text;
    std::int32_t length;
  };
  // The length counts the characters kept, not those typed: a doubled quote inside quotes counts
  // once, so "Ab""c" gives 4. Refused and empty answers must also leave a blank field and length
  // 0.
  const std::vector<Case> cases = {
      {"my_name", answer_given, "MY_NAME", 7},
      {"  ab  ", answer_given, "AB", 2},
      {"\"Ab\"\"c\"", answer_given, "Ab\"c", 4},
      {"\"Ab\"y", answer_given, "AbY", 3},      // nothing before the quote: the rest upper-cased
      {"x\"Ab\"y", answer_given, "XAby", 4},    // something before it: the rest as typed
      {"a\"B\"c\"D\"e", answer_given, "aBcD", 4},  // two quoted parts: nothing upper-cased
      {"\"open", answer_malformed, "", 0},
      {"?", answer_help, "", 0},
      {"!stop", answer_interrupted, "", 0},
      {"   ", answer_empty, "", 0},
      {"", answer_empty, "", 0},
  };
  for (const Case& c : cases) {
    const Answer a = prompt(prompt_name, c.typed);
    EXPECT_EQ(a.result, c.result) << c.typed;
    EXPECT_EQ(a.text, c.text) << c.typed;
    EXPECT_EQ(a.length, c.length) << c.typed;
  }
}

TEST_F(SqlrunPrompts, TextSecretAndIntegerAnswers) {
  // 10 characters of directory plus 60 make 70, which still fits the 80-byte answer; the mixed
  // case shows that this mode does not upper-case.
  const std::string file_name = "/Some/Dir/" + std::string(60, 'f');
  Answer a = prompt(prompt_text, file_name);
  EXPECT_EQ(a.result, answer_given);
  EXPECT_EQ(a.text, file_name);
  EXPECT_EQ(a.length, 70);
  EXPECT_EQ(prompt(prompt_text, "!back").result, answer_interrupted);
  a = prompt(prompt_secret, "Pw");
  EXPECT_EQ(a.text, "Pw");
  EXPECT_TRUE(term.silent_reads.back());

  struct Case {
    std::string typed;
    std::int32_t result, value;
  };
  for (const Case& c : {Case{"42", answer_given, 42}, Case{" -7 ", answer_given, -7}, Case{"4x", answer_malformed, 0},
                        Case{"1.5", answer_malformed, 0}, Case{"!", answer_interrupted, 0},
                        Case{"", answer_empty, 0}}) {
    term.input.push_back(wide(c.typed));
    std::int32_t mode = prompt_integer;
    std::array<std::uint8_t, answer_size> field{};
    // Four 0xFF bytes read back as -1, so the 0 expected for an empty answer shows that the
    // routine wrote the integer itself.
    field.fill(0xFF);
    std::int32_t length = 0;
    utpmt2_c(&mode, reinterpret_cast<const std::uint8_t*>("N: "), 3, field.data(), &length);
    EXPECT_EQ(mode, c.result) << c.typed;
    // The integer is compared only for given and empty answers; the 0 in the other rows is never
    // looked at.
    if (c.result == answer_given || c.result == answer_empty) {
      std::int32_t value = -1;
      std::memcpy(&value, field.data(), sizeof value);
      EXPECT_EQ(value, c.value) << c.typed;
    }
  }
}

TEST_F(SqlrunPrompts, EmptyLineBeforeThePromptAndEndOfInput) {
  term.input.push_back(wide("x"));
  std::int32_t mode = prompt_text;
  std::array<std::uint8_t, answer_size> field{};
  std::int32_t length = 0;
  utpmt2_c(&mode, reinterpret_cast<const std::uint8_t*>("A: "), 3, field.data(), &length);
  EXPECT_EQ(term.lines, std::vector<std::string>{""});
  mode = -prompt_text;  // no empty line; the input has ended
  utpmt2_c(&mode, reinterpret_cast<const std::uint8_t*>("B: "), 3, field.data(), &length);
  EXPECT_EQ(mode, answer_interrupted);
  // Still the one empty line from the first call: the negative mode added none.
  EXPECT_EQ(term.lines.size(), 1u);
  EXPECT_EQ(term.prompts, (std::vector<std::string>{"A: ", "B: "}));
}

TEST_F(SqlrunPrompts, DiagnosticFallsBackToTheCodeLine) {
  const std::int32_t code = -18011;
  const std::string text = "Error opening backup copy f";
  uterr2_c(&code, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(term.lines, (std::vector<std::string>{text, "", "TAVIK/DB error -18011"}));
}

TEST_F(SqlrunPrompts, DiagnosticPrintsTheInterfaceLines) {
  // A lambda without captures converts to the plain function pointer, so its position has to live
  // in a static. Word 0 of the request is 1 on entry to restart; on return 0 means a line was
  // delivered and 1 that none is left.
  use_message_lines([](std::int32_t* request, std::uint8_t* line, std::int32_t* length) {
    static int next = 0;
    if (request[0] == 1) next = 0;  // restart at the first line
    constexpr std::array<std::string_view, 2> lines{"TAVIK/DB error -4711", "Table T not found"};
    if (next == static_cast<int>(lines.size())) {
      request[0] = 1;
      return;
    }
    std::memcpy(line, lines[static_cast<std::size_t>(next)].data(), lines[static_cast<std::size_t>(next)].size());
    *length = static_cast<std::int32_t>(lines[static_cast<std::size_t>(next)].size());
    ++next;
    request[0] = 0;
  });
  const std::int32_t code = -4711;
  uterr2_c(&code, nullptr, 0);
  EXPECT_EQ(term.lines, (std::vector<std::string>{"TAVIK/DB error -4711", "Table T not found"}));

  // A negative word 0 is a failed request, so the printer must fall back to the code line even
  // though a source is installed.
  use_message_lines([](std::int32_t* request, std::uint8_t*, std::int32_t*) { request[0] = -1; });
  const std::int32_t state = 3;
  term.lines.clear();
  uterr2_c(&state, nullptr, 0);
  // The code is right-aligned in six places: -18011 fills them in the test above, while 3 gets
  // five blanks in front besides the separating one.
  EXPECT_EQ(term.lines, (std::vector<std::string>{"", "TAVIK/DB error      3"}));
}

// The password the database generator gave the dictionary ident: any other value locks
// the tool out of every database.
TEST(SqlrunDictionaryPassword, MatchesTheGeneratorsPassword) {
  std::array<std::uint8_t, dictionary_password_field> field;
  field.fill('#');
  utspn3_c(tavik::tools::kDictionaryPasswordStart, field.data());
  EXPECT_EQ(std::string(field.begin(), field.end()),
            "L6SIY9WGR2J_ZXD5HE" + std::string(dictionary_password_field - 18, ' '));
}

}  // namespace
}  // namespace tavik::sqlrun::testing
