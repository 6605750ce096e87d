// unigen: generates the Unicode 4.0 tables of types/unicode and the default collation table
// of types/collation from the Unicode data files.
//
//   unigen [--collation] --data DIR --notice LICENSE_FILE --out FILE.cpp
//
// With --collation it writes the default collation table of types/collation (from
// allkeys.txt and the UCD), otherwise the character tables of types/unicode.
//
// Exits with status 1 and a message when a file cannot be read or the data break an
// assumption of the lookups (see derive.cpp).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "buildtools/unigen/tables.h"
#include "buildtools/unigen/uca.h"

namespace {

int usage() {
  std::cerr << "usage: unigen [--collation] --data DIR --notice LICENSE_FILE --out FILE\n";
  return 2;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw unigen::InputError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::string notice;
  std::string out;
  bool collation = false;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--collation") {
    collation = true;
    first = 2;
  }
  for (int i = first; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--data") {
      data = argv[i + 1];
    } else if (arg == "--notice") {
      notice = argv[i + 1];
    } else if (arg == "--out") {
      out = argv[i + 1];
    } else {
      return usage();
    }
  }
  if ((argc - first) % 2 != 0 || data.empty() || notice.empty() || out.empty()) return usage();
  try {
    const auto ucd = unigen::read_ucd(data);
    const auto text = collation
                          ? unigen::emit_collation(unigen::derive_collation(ucd, unigen::read_allkeys(data)), read_file(notice))
                          : unigen::emit_tables(unigen::derive_tables(ucd), read_file(notice));
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw unigen::InputError("cannot write " + out);
  } catch (const unigen::InputError& e) {
    std::remove(out.c_str());
    std::cerr << "unigen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
