// Reader of token descriptions: operators, token classes with their patterns, keywords,
// discarded text and named pattern parts; assigns the token codes.
#include <cctype>
#include <map>
#include <sstream>

#include "buildtools/lrgen/readers.h"

namespace lrgen {
namespace {

// Parses a token description line by line into a TokenDescription. read_tokens gives each line its
// own LineCursor, takes the first word as the line kind and lets further calls consume the rest
// from left to right, with patterns returned as Regex trees. Tokens and rules are collected first
// and rules refer to tokens by index, because free codes can be given out only after the fixed
// ones are known. The final loops then fill the per-code arrays and replace each index by its
// code.
constexpr int discard_code = -1;

// Reads one line through the position i_, which the methods share. Some methods skip blanks and
// comments first, while peek_raw and take see the very next character; which one is used decides
// where blanks are allowed.
class LineCursor {
 public:
  LineCursor(std::string line, std::string where) : s_(std::move(line)), where_(std::move(where)) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw InputError(where_ + ": " + what);
  }
  void skip_blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    // A '#' ends the line by moving to its end. Quoted texts and character sets are read without
    // this method, so a '#' inside them is an ordinary character.
    if (i_ < s_.size() && s_[i_] == '#') i_ = s_.size();
  }
  bool at_end() {
    skip_blanks();
    return i_ >= s_.size();
  }
  // Moves past blanks and comments as a side effect, and returns '\0' at the end of the line.
  char peek() { return at_end() ? '\0' : s_[i_]; }
  char peek_raw() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Has no end test, so the caller must know that a character is left.
  char take() { return s_[i_++]; }
  std::string word() {
    skip_blanks();
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    if (start == i_) fail("a name was expected");
    return s_.substr(start, i_ - start);
  }
  // Optional "=code" right after a name.
  int code_suffix() {
    // The '=' must touch the name: in "PLUS =5" no code is seen here, and the next read meets the
    // '='. The result -1 means that no code was given.
    if (peek_raw() != '=') return -1;
    ++i_;
    const std::size_t start = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (start == i_) fail("a token code was expected after '='");
    return std::stoi(s_.substr(start, i_ - start));
  }
  // Called after the backslash has been taken. \x41 gives 65, and a character without a special
  // meaning stands for itself, which covers \" and \\.
  int escape() {
    if (i_ >= s_.size()) fail("unfinished escape");
    const char c = take();
    switch (c) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'r': return '\r';
      case '0': return 0;
      case 'x': {
        if (i_ + 2 > s_.size()) fail("\\x needs two hex digits");
        const int v = std::stoi(s_.substr(i_, 2), nullptr, 16);
        i_ += 2;
        return v;
      }
      default: return static_cast<unsigned char>(c);
    }
  }
  std::string quoted() {
    skip_blanks();
    if (peek_raw() != '"') fail("a quoted text was expected");
    ++i_;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unfinished quoted text");
      char c = take();
      if (c == '"') break;
      // Decoded after the test for the closing quote, so \" adds a quote instead of ending the
      // text.
      if (c == '\\') c = static_cast<char>(escape());
      out.push_back(c);
    }
    return out;
  }

  // Pattern grammar: alt := concat ('|' concat)*; concat := postfix+;
  // postfix := atom ('*' | '+' | '?')*; atom := "text" | [set] | . | {NAME} | ( alt ).
  Regex pattern(const std::map<std::string, Regex>& defines) {
    Regex r = alternation(defines);
    // Catches a stray ')', at which concatenation stops without consuming it.
    if (!at_end()) fail(std::string("unexpected '") + peek() + "' in pattern");
    return r;
  }

 private:
  Regex alternation(const std::map<std::string, Regex>& defines) {
    Regex first = concatenation(defines);
    if (peek() != '|') return first;
    Regex alt;
    alt.kind = Regex::Kind::alt;
    alt.parts.push_back(std::move(first));
    while (peek() == '|') {
      take();
      alt.parts.push_back(concatenation(defines));
    }
    return alt;
  }
  Regex concatenation(const std::map<std::string, Regex>& defines) {
    Regex cat;
    cat.kind = Regex::Kind::concat;
    while (!at_end() && peek() != '|' && peek() != ')') cat.parts.push_back(postfix(defines));
    if (cat.parts.empty()) fail("empty pattern");
    // A single part is returned without a concat node around it, so a lone set stays a plain set.
    if (cat.parts.size() == 1) return std::move(cat.parts[0]);
    return cat;
  }
  Regex postfix(const std::map<std::string, Regex>& defines) {
    Regex r = atom(defines);
    for (;;) {
      // Read raw, so a repeat sign must directly follow its atom. After a blank it would be taken
      // as the start of a new atom, which rejects it.
      const char c = peek_raw();
      Regex::Kind kind;
      if (c == '*') {
        kind = Regex::Kind::star;
      } else if (c == '+') {
        kind = Regex::Kind::plus;
      } else if (c == '?') {
        kind = Regex::Kind::optional;
      } else {
        return r;
      }
      ++i_;
      Regex wrap;
      wrap.kind = kind;
      wrap.parts.push_back(std::move(r));
      // The result is wrapped again for each further sign, so "a"+? becomes optional around plus.
      // A sign after a quoted text applies to the whole text: "ab"* repeats ab, not just b.
      r = std::move(wrap);
    }
  }
  static Regex single(std::bitset<256> set) {
    Regex r;
    r.bytes = set;
    return r;
  }
  Regex atom(const std::map<std::string, Regex>& defines) {
    const char c = peek();
    if (c == '"') {
      const std::string text = quoted();
      if (text.empty()) fail("empty quoted text in a pattern");
      Regex cat;
      cat.kind = Regex::Kind::concat;
      for (char ch : text) {
        std::bitset<256> set;
        set.set(static_cast<unsigned char>(ch));
        cat.parts.push_back(single(set));
      }
      if (cat.parts.size() == 1) return std::move(cat.parts[0]);
      return cat;
    }
    // A character is sure to be left, since concatenation calls postfix only when the line is not
    // at its end.
    take();
    if (c == '(') {
      Regex inner = alternation(defines);
      if (peek() != ')') fail("')' expected");
      take();
      return inner;
    }
    if (c == '.') {
      std::bitset<256> set;
      set.set();
      // The dot matches all bytes except newline.
      set.reset('\n');
      return single(set);
    }
    if (c == '{') {
      std::string name;
      while (peek_raw() != '}' && peek_raw() != '\0') name.push_back(take());
      if (peek_raw() != '}') fail("'}' expected");
      take();
      const auto it = defines.find(name);
      if (it == defines.end()) fail("unknown pattern name {" + name + "}");
      // Returns a copy of the whole tree, so {NAME}+ repeats the complete named part without any
      // parentheses.
      return it->second;
    }
    if (c == '[') return single(char_set());
    fail(std::string("unexpected '") + c + "' in pattern");
  }
  int set_char() {
    const char c = take();
    return c == '\\' ? escape() : static_cast<unsigned char>(c);
  }
  std::bitset<256> char_set() {
    std::bitset<256> set;
    bool negate = false;
    if (peek_raw() == '^') {
      negate = true;
      ++i_;
    }
    bool first = true;
    // A ']' in first place, also after '^', is a member and not the end, so []a] holds ']' and
    // 'a'.
    while (i_ < s_.size() && (s_[i_] != ']' || first)) {
      first = false;
      const int from = set_char();
      int to = from;
      // A '-' just before the closing ']' is a member: [a-] holds 'a' and '-', while [a-c] sets
      // bytes 97 to 99.
      if (peek_raw() == '-' && i_ + 1 < s_.size() && s_[i_ + 1] != ']') {
        ++i_;
        to = set_char();
      }
      if (to < from) fail("reversed range in character set");
      for (int b = from; b <= to; ++b) set.set(static_cast<std::size_t>(b));
    }
    if (i_ >= s_.size()) fail("']' expected");
    ++i_;
    // Negation flips all 256 bits, so [^a] matches a newline, unlike the dot.
    return negate ? ~set : set;
  }

  std::string s_;
  std::string where_;
  std::size_t i_ = 0;
};

// Builds the pattern of an operator byte by byte, so characters such as '*' or '|' have no pattern
// meaning in it. The text must not be empty, which the op branch checks first.
Regex literal_pattern(const std::string& text) {
  Regex cat;
  cat.kind = Regex::Kind::concat;
  for (char ch : text) {
    Regex r;
    r.bytes.set(static_cast<unsigned char>(ch));
    cat.parts.push_back(std::move(r));
  }
  if (cat.parts.size() == 1) return std::move(cat.parts[0]);
  return cat;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A token before codes are settled: code is -1 when the line fixed none, and where is kept for
// errors found after the line has been read.
struct Pending {
  std::string name;
  std::string text;
  int code;
  bool keyword;
  int line;
  std::string where;
  bool patternless = false;
};

}  // namespace

TokenDescription read_tokens(const std::string& text, const std::string& file_name) {
  std::map<std::string, Regex> defines;
  std::vector<Pending> tokens;
  struct PendingRule {
    Regex pattern;
    std::size_t token;  // index into tokens, or npos for discarded text
    int line;
  };
  std::vector<PendingRule> rules;
  // The largest size_t value, which cannot be an index into tokens.
  constexpr std::size_t discard = static_cast<std::size_t>(-1);

  std::istringstream in(text);
  std::string line_text;
  int line = 0;
  while (std::getline(in, line_text)) {
    ++line;
    const std::string where = file_name + ":" + std::to_string(line);
    LineCursor cur(line_text, where);
    if (cur.at_end()) continue;
    const std::string kind = cur.word();
    if (kind == "define") {
      const std::string name = cur.word();
      // A pattern can use only names defined on earlier lines. Redefining a name affects later
      // lines only, since patterns already built hold copies.
      defines[name] = cur.pattern(defines);
    } else if (kind == "op") {
      const std::string name = cur.word();
      const int code = cur.code_suffix();
      const std::string literal = cur.quoted();
      if (literal.empty()) cur.fail("an operator needs a text");
      if (!cur.at_end()) cur.fail("unexpected text after the operator");
      tokens.push_back({name, literal, code, false, line, where});
      rules.push_back({literal_pattern(literal), tokens.size() - 1, line});
    } else if (kind == "class") {
      const std::string name = cur.word();
      const int code = cur.code_suffix();
      const std::string shown = cur.quoted();
      tokens.push_back({name, shown, code, false, line, where});
      rules.push_back({cur.pattern(defines), tokens.size() - 1, line});
    } else if (kind == "keyword") {
      while (!cur.at_end()) {
        const std::string word = cur.word();
        const int code = cur.code_suffix();
        if (word.size() > 32 || !std::isalpha(static_cast<unsigned char>(word[0]))) {
          cur.fail("keyword " + word + " must start with a letter and have at most 32 characters");
        }
        // Keywords add no scanner rule; build_scanner puts them into the keyword index by text.
        // That text is the upper-case form, while the name keeps its spelling: "select" is stored
        // with the text "SELECT".
        tokens.push_back({word, upper(word), code, true, line, where});
      }
    } else if (kind == "terminal") {
      // A terminal that no pattern produces: a token hook delivers it, or nothing does.
      const std::string name = cur.word();
      const int code = cur.code_suffix();
      if (code < 0) cur.fail("a terminal needs a fixed code (NAME=code)");
      const std::string shown = cur.quoted();
      if (!cur.at_end()) cur.fail("unexpected text after the terminal");
      tokens.push_back({name, shown, code, false, line, where, true});
    } else if (kind == "skip") {
      // Skip rules share one list with the token rules, so their place in the file counts when two
      // patterns match the same text.
      rules.push_back({cur.pattern(defines), discard, line});
    } else {
      cur.fail("unknown line kind '" + kind + "' (define, op, class, keyword, terminal, skip)");
    }
  }

  // Codes: 0 and 1 are fixed; explicit codes first, then the rest in order.
  TokenDescription desc;
  std::vector<int> code_of(tokens.size(), -1);
  std::map<int, std::size_t> taken;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].code < 0) continue;
    if (tokens[i].code < 2) throw InputError(tokens[i].where + ": codes 0 and 1 are reserved");
    // Codes index the arrays below, so a second token with the same code would overwrite the
    // first.
    if (!taken.emplace(tokens[i].code, i).second) {
      throw InputError(tokens[i].where + ": token code " + std::to_string(tokens[i].code) + " used twice");
    }
    code_of[i] = tokens[i].code;
  }
  // Free codes fill the holes from 2 upward in file order. With A=3, B and C, B gets 2, and C
  // passes 2 and 3 and gets 4.
  int next = 2;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (code_of[i] >= 0) continue;
    while (taken.count(next) != 0) ++next;
    code_of[i] = next;
    taken.emplace(next, i);
  }
  // One more than the highest code, so a single token with code 10 gives 11 entries, of which 2 to
  // 9 stay empty gaps. Without tokens the two reserved entries remain.
  const int count = taken.empty() ? 2 : std::max(2, taken.rbegin()->first + 1);
  desc.names.assign(static_cast<std::size_t>(count), "");
  desc.texts.assign(static_cast<std::size_t>(count), "");
  desc.is_keyword.assign(static_cast<std::size_t>(count), false);
  desc.patternless.assign(static_cast<std::size_t>(count), false);
  desc.names[0] = "error";
  desc.texts[0] = "<error>";
  desc.names[1] = "end";
  desc.texts[1] = "<end>";
  std::map<std::string, std::size_t> seen_names;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Names are compared exactly across all line kinds, and the names of codes 0 and 1 are refused
    // as well.
    if (!seen_names.emplace(tokens[i].name, i).second || tokens[i].name == "error" || tokens[i].name == "end") {
      throw InputError(tokens[i].where + ": token name " + tokens[i].name + " defined twice");
    }
    const auto c = static_cast<std::size_t>(code_of[i]);
    desc.names[c] = tokens[i].name;
    desc.texts[c] = tokens[i].text;
    desc.is_keyword[c] = tokens[i].keyword;
    desc.patternless[c] = tokens[i].patternless;
  }
  // File order is kept, because a rule's index is its priority in build_scanner. Discarded text
  // gets the code -1.
  for (PendingRule& r : rules) {
    desc.rules.push_back({std::move(r.pattern), r.token == discard ? discard_code : code_of[r.token], r.line});
  }
  return desc;
}

}  // namespace lrgen
