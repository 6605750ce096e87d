// Tests of the command-line argument parser.
#include "runtime/parse/arg_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses the words after a program name; keeps the argument vector alive.
class Arguments {
 public:
  // The parser keeps pointers into these strings, so the object must outlive the queries and its
  // words must stay unchanged. Parsing resets the process-wide tables, which gives each new object
  // a fresh start. The program name fills argv[0], which the parser skips.
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    argv_.push_back(program_.data());
    for (std::string& w : words_) argv_.push_back(w.data());
    std::int32_t status = 99;
    lrargsparse_c(&status, static_cast<std::int32_t>(argv_.size()), argv_.data());
    EXPECT_EQ(status, 0);
  }

 private:
  std::string program_ = "prog";
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// A query's result: status and the text handed out ("" when none).
struct Answer {
  // Tells an option without a value (0 and "") from no match (-1 and "").
  std::int32_t status;
  std::string text;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << a.status << " '" << a.text << "'"; }

// The reported length is the full one even when the copy is cut, so values must fit the 32 bytes.
// Without a match the length stays -1, hence the status check before the text is built.
Answer query(const std::string& name, bool exact = false) {
  char buffer[32];
  std::int32_t status = 99, length = -1;
  lrargsquery_c(&status, buffer, sizeof buffer, &length, name.data(), static_cast<std::int32_t>(name.size()),
                exact ? 1 : 0);
  return {status, status == 0 ? std::string(buffer, length) : ""};
}

// Returns the key; the option's value is consumed unseen.
Answer next_option() {
  char buffer[32];
  std::int32_t status = 99, length = -1;
  lrargsnextoption_c(&status, buffer, sizeof buffer, &length);
  return {status, status == 0 ? std::string(buffer, length) : ""};
}

Answer param() {
  char buffer[32];
  std::int32_t status = 99, length = -1;
  lrargsparam_c(&status, buffer, sizeof buffer, &length);
  return {status, status == 0 ? std::string(buffer, length) : ""};
}

// "alice" and "db1" become option values, so no positional parameter exists. "-user" finds "-u"
// because the shorter word starts the longer.
TEST(ArgParser, OptionsWithValuesMatchedByPrefix) {
  Arguments args({"-u", "alice", "-v", "db1"});
  EXPECT_EQ(param(), (Answer{-1, ""}));
  EXPECT_EQ(query("-user"), (Answer{0, "alice"}));
  EXPECT_EQ(query("-u"), (Answer{-1, ""}));  // consumed
  EXPECT_EQ(query("-v", true), (Answer{0, "db1"}));
  EXPECT_EQ(next_option(), (Answer{-1, ""}));
}

// For "-usr" the first four characters are compared, and "-use" differs from "-usr".
TEST(ArgParser, PrefixAndExactMatching) {
  struct Case {
    std::string name;
    bool exact;
    Answer answer;
  } cases[] = {
      {"-u", false, {0, "x"}},      // the name starts the key
      {"-usr", false, {-1, ""}},    // the shorter one must start the longer one
      {"-", false, {-1, ""}},       // two characters at least
      {"-u", true, {-1, ""}},
      {"-user", true, {0, "x"}},
      {"", false, {-1, ""}},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, because a match consumes the option.
    Arguments args({"-user", "x"});
    EXPECT_EQ(query(c.name, c.exact), c.answer) << c.name << (c.exact ? " exact" : "");
  }
}

TEST(ArgParser, ValuesParametersAndLeftovers) {
  // An empty word does not begin with a dash, so it becomes the value of "-b", while "-v" has no
  // word after it.
  Arguments args({"db1", "-a", "-b", "", "p2", "-v"});
  EXPECT_EQ(query("-a"), (Answer{0, ""}));   // the next word begins with a dash
  EXPECT_EQ(param(), (Answer{0, "db1"}));
  EXPECT_EQ(next_option(), (Answer{0, "-b"}));  // its value "" is consumed with it
  EXPECT_EQ(param(), (Answer{0, "p2"}));
  EXPECT_EQ(param(), (Answer{-1, ""}));
  EXPECT_EQ(query("-v"), (Answer{0, ""}));
  EXPECT_EQ(next_option(), (Answer{-1, ""}));
}

TEST(ArgParser, LongValueIsCutWhileLengthIsFull) {
  Arguments args({"-name", "abcdefghij"});
  // The capacity passed is 4, so the "#" in the fifth byte shows that neither text nor a
  // terminator is written beyond it.
  char buffer[5] = {'.', '.', '.', '.', '#'};
  std::int32_t status = 99, length = 0;
  lrargsquery_c(&status, buffer, 4, &length, "-name", 5, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(buffer, 5), "abcd#");
}

TEST(ArgParser, KeepsAtMost250OptionsAndParameters) {
  std::vector<std::string> words;
  // Each round adds one option with value "v" and one parameter; the last ten of each find their
  // table full and are dropped, with the parse still returning status 0.
  for (int i = 0; i < 260; ++i) words.insert(words.end(), {"-o" + std::to_string(i), "v", "p" + std::to_string(i)});
  Arguments args(words);
  int options = 0, params = 0;
  while (next_option().status == 0) ++options;
  while (param().status == 0) ++params;
  EXPECT_EQ(options, 250);
  EXPECT_EQ(params, 250);
}

}  // namespace
