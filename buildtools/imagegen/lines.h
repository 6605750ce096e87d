// imagegen: the line reader of both input languages. A line is split into words at blanks;
// '(', ')' and ',' are words of their own; '#' starts a comment that runs to the line end.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "buildtools/imagegen/imagegen.h"

namespace imagegen {

class LineReader {
 public:
  LineReader(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

  // Moves to the next line that has words; false at the end of the text.
  bool next() {
    while (at_ < text_.size()) {
      const std::size_t end = std::min(text_.find('\n', at_), text_.size());
      std::string_view line = text_.substr(at_, end - at_);
      at_ = end + 1;
      ++line_;
      if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
      current_ = line;
      split(line);
      if (!words_.empty()) return true;
    }
    return false;
  }

  const std::vector<std::string>& words() const { return words_; }
  // The current line as written, its comment cut off.
  std::string_view line_text() const { return current_; }
  std::int32_t line() const { return line_; }

  [[noreturn]] void fail(const std::string& message) const {
    throw InputError(file_ + ":" + std::to_string(line_) + ": " + message);
  }

  // A whole word read as a 32-bit number.
  std::int32_t number(std::string_view word) const {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
      fail("number expected: " + std::string(word));
    return value;
  }

 private:
  void split(std::string_view line) {
    words_.clear();
    std::string word;
    auto flush = [&] {
      if (!word.empty()) words_.push_back(std::move(word));
      word.clear();
    };
    for (const char c : line) {
      if (c == ' ' || c == '\t' || c == '\r') {
        flush();
      } else if (c == '(' || c == ')' || c == ',') {
        flush();
        words_.emplace_back(1, c);
      } else {
        word += c;
      }
    }
    flush();
  }

  std::string_view text_;
  std::string file_;
  std::size_t at_ = 0;
  std::int32_t line_ = 0;
  std::vector<std::string> words_;
  std::string_view current_;
};

}  // namespace imagegen
