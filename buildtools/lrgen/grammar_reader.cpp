// Reader of grammar files: directives, rules with action numbers and precedence, symbol
// resolution against the token description.
#include <cctype>
#include <map>

#include "buildtools/lrgen/readers.h"

namespace lrgen {
namespace {

// Turns grammar text into a Grammar in several passes. split cuts the text into lexemes;
// read_grammar scans them once to number the nonterminals, once to collect directives and raw
// alternatives, and then resolves the symbols of each alternative. A rule may therefore use names
// that are defined further down, and %prec may name a token whose precedence is declared later.
// Faults detected along the way are thrown as InputError with file and line.
struct Lexeme {
  enum class Kind { name, number, quoted, directive, colon, bar, semicolon, action, end };
  Kind kind;
  std::string text;
  int line;
};

// The list closes with an end lexeme, so read_grammar may look one lexeme past any other without a
// bounds check.
std::vector<Lexeme> split(const std::string& s, const std::string& file) {
  std::vector<Lexeme> out;
  int line = 1;
  std::size_t i = 0;
  auto fail = [&](const std::string& what) {
    throw InputError(file + ":" + std::to_string(line) + ": " + what);
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '%') {
      // The first character is stepped over untested because it may be %. A hyphen continues a
      // word, which keeps %expect-rr in one lexeme.
      const std::size_t start = i++;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-')) ++i;
      const std::string word = s.substr(start, i - start);
      out.push_back({c == '%' ? Lexeme::Kind::directive : Lexeme::Kind::name, word, line});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = i;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({Lexeme::Kind::number, s.substr(start, i - start), line});
    } else if (c == '\'' || c == '"') {
      // There are no escapes: the symbol runs to the next quote of the same kind on the same line,
      // so a double quote is written within single quotes.
      const std::size_t start = ++i;
      while (i < s.size() && s[i] != c && s[i] != '\n') ++i;
      if (i >= s.size() || s[i] != c) fail("unfinished quoted symbol");
      out.push_back({Lexeme::Kind::quoted, s.substr(start, i - start), line});
      ++i;
    } else if (c == ':') {
      out.push_back({Lexeme::Kind::colon, ":", line});
      ++i;
    } else if (c == '|') {
      out.push_back({Lexeme::Kind::bar, "|", line});
      ++i;
    } else if (c == ';') {
      out.push_back({Lexeme::Kind::semicolon, ";", line});
      ++i;
    } else if (c == '{') {
      const std::size_t start = ++i;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      // start == i rejects {}. Blanks inside the braces fail as well, since only digits are
      // skipped.
      if (i >= s.size() || s[i] != '}' || start == i) fail("an action is written {number}");
      out.push_back({Lexeme::Kind::action, s.substr(start, i - start), line});
      ++i;
    } else {
      fail(std::string("unexpected character '") + c + "'");
    }
  }
  out.push_back({Lexeme::Kind::end, "", line});
  return out;
}

}  // namespace

Grammar read_grammar(const std::string& text, const std::string& file_name, const TokenDescription& tokens) {
  const std::vector<Lexeme> lex = split(text, file_name);
  auto fail = [&](int line, const std::string& what) -> void {
    throw InputError(file_name + ":" + std::to_string(line) + ": " + what);
  };

  Grammar g;
  g.terminals = tokens.count();
  g.names = tokens.names;
  g.precedence.assign(static_cast<std::size_t>(g.terminals), 0);
  g.assoc.assign(static_cast<std::size_t>(g.terminals), Assoc::none);
  std::map<std::string, int> terminal_by_name;
  std::map<std::string, int> terminal_by_text;
  for (int code = 0; code < g.terminals; ++code) {
    if (!tokens.names[static_cast<std::size_t>(code)].empty()) terminal_by_name[tokens.names[static_cast<std::size_t>(code)]] = code;
    // Codes 0 and 1 (error and end) and patternless tokens get no entry by text, so a grammar can
    // refer to them only by name.
    if (code >= 2 && !tokens.patternless[static_cast<std::size_t>(code)]) {
      terminal_by_text[tokens.texts[static_cast<std::size_t>(code)]] = code;
    }
  }
  auto terminal_of = [&](const Lexeme& l) -> int {
    const auto& table = l.kind == Lexeme::Kind::quoted ? terminal_by_text : terminal_by_name;
    const auto it = table.find(l.text);
    return it == table.end() ? -1 : it->second;
  };

  // Nonterminals in order of first definition; 0 is the generator's start symbol.
  std::map<std::string, int> nonterminal;
  std::vector<int> defined_line;
  // split accepts no $, so no name written in the grammar can collide with this one.
  g.names.push_back("$start");
  nonterminal["$start"] = 0;
  defined_line.push_back(0);
  // Any name directly before a colon is a definition. size() is taken before the insertion, so the
  // numbers are dense and follow the order in which names are appended to g.names. A name defined
  // again keeps its first number, and its alternatives are added to the same nonterminal.
  for (std::size_t i = 0; i + 1 < lex.size(); ++i) {
    if (lex[i].kind == Lexeme::Kind::name && lex[i + 1].kind == Lexeme::Kind::colon) {
      if (terminal_by_name.count(lex[i].text) != 0) fail(lex[i].line, lex[i].text + " is a token, not a nonterminal");
      if (nonterminal.emplace(lex[i].text, static_cast<int>(nonterminal.size())).second) {
        g.names.push_back(lex[i].text);
        defined_line.push_back(lex[i].line);
      }
    }
  }
  if (nonterminal.size() < 2) fail(1, "the grammar has no rules");

  struct RawRule {
    Rule rule;
    std::vector<Lexeme> symbols;
    int prec_symbol_line = 0;
    std::string prec_symbol;
  };
  std::vector<RawRule> raw;
  std::string start_name;
  int level = 0;
  std::size_t i = 0;
  while (lex[i].kind != Lexeme::Kind::end) {
    const Lexeme& l = lex[i];
    if (l.kind == Lexeme::Kind::directive) {
      const int line = l.line;
      ++i;
      std::vector<Lexeme> args;
      // A directive has no closing mark, so its arguments end with its line; without that test the
      // name that opens the next rule would be taken as an argument.
      while (lex[i].kind != Lexeme::Kind::end && lex[i].line == line &&
             (lex[i].kind == Lexeme::Kind::name || lex[i].kind == Lexeme::Kind::quoted ||
              lex[i].kind == Lexeme::Kind::number)) {
        args.push_back(lex[i++]);
      }
      if (l.text == "%start") {
        if (args.size() != 1) fail(line, "%start names one nonterminal");
        start_name = args[0].text;
      } else if (l.text == "%expect" || l.text == "%expect-rr") {
        if (args.size() != 1 || args[0].kind != Lexeme::Kind::number) fail(line, l.text + " takes a number");
        (l.text == "%expect" ? g.expect_shift_reduce : g.expect_reduce_reduce) = std::stoi(args[0].text);
      } else if (l.text == "%left" || l.text == "%right" || l.text == "%nonassoc") {
        if (l.text == "%nonassoc") fail(line, "%nonassoc is not supported; use %left or %right");
        // Each line opens a higher level, so later lines bind tighter: %left '+' followed by %left
        // '*' gives + level 1 and * level 2. Level 0 is left to mean no precedence.
        ++level;
        for (const Lexeme& a : args) {
          const int t = terminal_of(a);
          if (t < 0) fail(line, "unknown token " + a.text);
          g.precedence[static_cast<std::size_t>(t)] = level;
          g.assoc[static_cast<std::size_t>(t)] = l.text == "%left" ? Assoc::left : Assoc::right;
        }
      } else {
        fail(line, "unknown directive " + l.text);
      }
      continue;
    }
    if (l.kind != Lexeme::Kind::name || lex[i + 1].kind != Lexeme::Kind::colon) {
      fail(l.line, "a rule 'name :' or a directive was expected, found '" + l.text + "'");
    }
    const int lhs = nonterminal[l.text];
    i += 2;
    for (;;) {
      RawRule r;
      r.rule.lhs = lhs;
      r.rule.line = lex[i].line;
      while (lex[i].kind == Lexeme::Kind::name || lex[i].kind == Lexeme::Kind::quoted ||
             lex[i].kind == Lexeme::Kind::action || lex[i].kind == Lexeme::Kind::directive) {
        const Lexeme& s = lex[i];
        if (s.kind == Lexeme::Kind::action) {
          // An action is not a symbol of the rule. It may stand anywhere in the alternative, and
          // the last number given holds.
          r.rule.action = std::stoi(s.text);
          if (r.rule.action < 1 || r.rule.action > 32767) fail(s.line, "action numbers are 1..32767");
        } else if (s.kind == Lexeme::Kind::directive) {
          if (s.text == "%empty") {
            // an empty alternative, written for readability
          } else if (s.text == "%prec") {
            ++i;
            if (lex[i].kind != Lexeme::Kind::name && lex[i].kind != Lexeme::Kind::quoted) fail(s.line, "%prec needs a token");
            r.prec_symbol = lex[i].text;
            r.prec_symbol_line = lex[i].line;
            // The token is stored behind a marker instead of being looked up now, because its
            // precedence may be declared further down. The resolving pass consumes the two lexemes
            // as a pair.
            r.symbols.push_back({Lexeme::Kind::directive, "%prec", lex[i].line});
            r.symbols.push_back(lex[i]);
          } else {
            // Any other directive ends the alternative and is then refused below, being neither
            // '|' nor ';'.
            break;
          }
        } else {
          r.symbols.push_back(s);
        }
        ++i;
      }
      raw.push_back(std::move(r));
      if (lex[i].kind == Lexeme::Kind::bar) {
        ++i;
        continue;
      }
      if (lex[i].kind == Lexeme::Kind::semicolon) {
        ++i;
        break;
      }
      fail(lex[i].line, "'|' or ';' expected after a rule, found '" + lex[i].text + "'");
    }
  }

  // Resolve symbols.
  std::vector<bool> has_rule(nonterminal.size(), false);
  // Without %start the goal is nonterminal 1, the first one defined in the file.
  const int goal = start_name.empty() ? 1 : (nonterminal.count(start_name) ? nonterminal[start_name] : -1);
  if (goal < 1) fail(1, "unknown start symbol " + start_name);
  Rule start;
  start.lhs = 0;
  // Rule 0 reads $start : goal end, where 1 is the code of the end token. It must be the first
  // rule pushed, because build_automaton starts from it and resolve_actions recognizes the stop
  // state by its number.
  start.rhs = {g.terminals + goal, 1};
  g.rules.push_back(start);
  for (RawRule& r : raw) {
    int last_terminal_prec = 0;
    for (std::size_t k = 0; k < r.symbols.size(); ++k) {
      const Lexeme& s = r.symbols[k];
      if (s.kind == Lexeme::Kind::directive) {  // %prec TOKEN
        const int t = terminal_of(r.symbols[++k]);
        if (t < 0) fail(s.line, "unknown token after %prec: " + r.symbols[k].text);
        r.rule.precedence = g.precedence[static_cast<std::size_t>(t)];
        if (r.rule.precedence == 0) fail(s.line, "token after %prec has no precedence");
        continue;
      }
      const int t = terminal_of(s);
      if (t >= 0) {
        r.rule.rhs.push_back(t);
        // Terminals without a precedence do not reset the value. In '-' ID, with no level for ID,
        // the rule keeps the level of '-'.
        if (g.precedence[static_cast<std::size_t>(t)] != 0) last_terminal_prec = g.precedence[static_cast<std::size_t>(t)];
        continue;
      }
      const auto it = s.kind == Lexeme::Kind::name ? nonterminal.find(s.text) : nonterminal.end();
      if (it == nonterminal.end() || it->second == 0) fail(s.line, "unknown symbol " + s.text);
      // Terminals and nonterminals share one numbering, with nonterminals after the terminals:
      // with 10 terminals, nonterminal 2 is symbol 12, which is also its index in g.names.
      r.rule.rhs.push_back(g.terminals + it->second);
    }
    if (r.prec_symbol.empty()) r.rule.precedence = last_terminal_prec;
    has_rule[static_cast<std::size_t>(r.rule.lhs)] = true;
    // Rules are numbered in file order after rule 0. resolve_actions keeps the lower number in a
    // reduce/reduce conflict, so reordering alternatives can change the parser.
    g.rules.push_back(std::move(r.rule));
  }
  for (std::size_t n = 1; n < has_rule.size(); ++n) {
    if (!has_rule[n]) fail(defined_line[n], "nonterminal " + g.names[static_cast<std::size_t>(g.terminals) + n] + " has no rules");
  }
  return g;
}

}  // namespace lrgen
