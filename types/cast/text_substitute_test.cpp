// Tests of "%"-marker substitution into lines of at most 80 characters.
#include "types/cast/text_substitute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parameter {
  std::string value;
  std::int32_t code;
};

// Runs the substitution over text pieces the way a caller does and collects the lines.
class Substitution {
 public:
  explicit Substitution(const std::vector<Parameter>& params) {
    for (const Parameter& p : params) {
      table_.insert(table_.end(), {static_cast<std::int32_t>(p.value.size()),
                                   static_cast<std::int32_t>(data_.size()), p.code});
      data_ += p.value;
    }
    table_.push_back(0);
  }

  // One call; returns the line so far.
  std::string call(const std::string& text) {
    std::int32_t length = -1;
    lrsub0_c(state_, out_, 2, &length, reinterpret_cast<const std::uint8_t*>(text.data()),
             static_cast<std::int32_t>(text.size()), table_.data(),
             reinterpret_cast<const std::uint8_t*>(data_.data()));
    EXPECT_GE(length, 0);
    EXPECT_LE(length, 80);
    return std::string(reinterpret_cast<char*>(out_) + 2, static_cast<std::size_t>(length));
  }

  // Every line of the pieces, the last one ended by an empty call.
  std::vector<std::string> lines(const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
      std::string line = call(piece);
      for (int guard = 0; state_[0] > 0 && guard < 100; ++guard) {
        out.push_back(line);
        line = call(piece);
      }
    }
    out.push_back(call(""));
    EXPECT_EQ(state_[0], 0);
    return out;
  }

  std::int32_t state() const { return state_[0]; }

 private:
  std::vector<std::int32_t> table_;
  std::string data_;
  std::int32_t state_[2] = {0, 0};
  std::uint8_t out_[90] = {};
};

TEST(Substitute, ParametersByCodeThenFirstUnused) {
  Substitution s({{"x.dat", 2}, {"/tmp", 1}, {"7", 9}});
  EXPECT_EQ(s.call("File %B in %A"), "File x.dat in /tmp");
  EXPECT_EQ(s.state(), -18);
  // A second piece on the same line: code 2 is used, so %B takes the first unused one.
  EXPECT_EQ(s.call(" (%B) %A"), "File x.dat in /tmp (7) ");
  EXPECT_EQ(s.call(""), "File x.dat in /tmp (7) ");
  EXPECT_EQ(s.state(), 0);
  // A new text clears the used parameters; a trailing "%" is a plain character.
  EXPECT_EQ(s.call("%C%Z 100%"), "x.dat/tmp 100%");
}

TEST(Substitute, LinesBreakAtBlanksWithinEightyColumns) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? " word" : "word") + std::to_string(i);
  Substitution s({});
  const std::vector<std::string> lines = s.lines({text});
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80U);
    EXPECT_NE(line.back(), ' ') << "the break blank is dropped";
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(lines[0].size(), 74U);
}

TEST(Substitute, PiecesThatFitNowhereAreCut) {
  Substitution s({{std::string(90, 'p'), 1}});
  const std::vector<std::string> lines = s.lines({std::string(100, 'x'), "ab %A cd"});
  const std::vector<std::string> expected = {std::string(80, 'x'), std::string(20, 'x') + "ab ",
                                             std::string(80, 'p'), " cd"};
  EXPECT_EQ(lines, expected);
}

TEST(Substitute, ParameterMovesToTheNextLine) {
  Substitution s({{std::string(30, 'v'), 1}});
  const std::vector<std::string> lines = s.lines({std::string(60, 't') + "%A."});
  const std::vector<std::string> expected = {std::string(60, 't'), std::string(30, 'v') + "."};
  EXPECT_EQ(lines, expected);
}

}  // namespace
