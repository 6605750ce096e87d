// lrgen: reads a token description and a grammar, writes the C++ table sets (see README.md).
#include <cstdio>
#include <iostream>

#include "buildtools/common/host_files.h"
#include "buildtools/lrgen/generator.h"

namespace {

// File failures are reported as the tool's input errors.
constexpr auto read_file = &tavik::buildtools::read_file<lrgen::InputError>;
constexpr auto write_file = &tavik::buildtools::write_file<lrgen::InputError>;

// Returns 2, so a caller can tell a wrong command line from a failed run, which returns 1.
int usage() {
  std::cerr << "usage: lrgen --tokens FILE [--grammar FILE] [--form toolkit|exact] --prefix NAME --out DIR "
               "[--report FILE]\n";
  return 2;
}

// Keeps what follows the last slash, so "a/b/x.txt" gives "x.txt"; a path without a slash is
// returned whole.
std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tokens_file;
  std::string grammar_file;
  std::string prefix;
  std::string out_dir;
  std::string report_file;
  lrgen::Form form = lrgen::Form::toolkit;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so a name in last place is a usage error even when the option is
    // known.
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--tokens") {
      tokens_file = value;
    } else if (arg == "--grammar") {
      grammar_file = value;
    } else if (arg == "--prefix") {
      prefix = value;
    } else if (arg == "--out") {
      out_dir = value;
    } else if (arg == "--form" && (value == "toolkit" || value == "exact")) {
      // Any other value of --form fails the condition above and ends in the usage error below.
      form = value == "exact" ? lrgen::Form::exact : lrgen::Form::toolkit;
    } else if (arg == "--report") {
      report_file = value;
    } else {
      return usage();
    }
  }
  // The grammar, the form and the report may be left out. A required option given as an empty
  // string counts as missing.
  if (tokens_file.empty() || prefix.empty() || out_dir.empty()) return usage();
  try {
    const std::string grammar_text = grammar_file.empty() ? "" : read_file(grammar_file);
    const lrgen::Generated g = lrgen::generate(read_file(tokens_file), base_name(tokens_file), grammar_text,
                                               base_name(grammar_file), form);
    // Tested before the first write, so unexpected conflicts leave existing output files as they
    // were.
    if (!g.unexpected_conflicts.empty()) {
      std::cerr << "lrgen: error: unexpected grammar conflicts\n" << g.unexpected_conflicts;
      return 1;
    }
    if (g.actions && !g.actions->conflicts.empty()) {
      std::cerr << "lrgen: " << g.actions->conflicts.size() << " expected conflicts in " << grammar_file << "\n";
    }
    // Only grammar is tested, so generate must fill automaton and actions whenever it fills
    // grammar. Without a grammar the report is skipped without a message.
    if (!report_file.empty() && g.grammar) {
      write_file(report_file, lrgen::describe_automaton(*g.grammar, *g.automaton, *g.actions));
    }
    const std::string origin =
        grammar_file.empty() ? base_name(tokens_file) : base_name(grammar_file) + " and " + base_name(tokens_file);
    const lrgen::GeneratedSources src =
        lrgen::emit_sources(prefix, g.tokens, g.scanner, g.parser ? &*g.parser : nullptr,
                            g.exact ? &*g.exact : nullptr, origin);
    write_file(out_dir + "/" + prefix + "_tables.h", src.header);
    write_file(out_dir + "/" + prefix + "_tables.cpp", src.source);
  } catch (const std::exception& e) {
    // Failures that are not InputError, such as a std::stoi range error, end here as well.
    std::cerr << "lrgen: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
