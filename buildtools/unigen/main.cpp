// unigen: generates the Unicode 4.0 tables of types/unicode from the UCD data files.
//
//   unigen --data DIR --notice LICENSE_FILE --out FILE.cpp
//
// Exits with status 1 and a message when a file cannot be read or the data break an
// assumption of the lookups (see derive.cpp).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "buildtools/unigen/tables.h"

namespace {

int usage() {
  std::cerr << "usage: unigen --data DIR --notice LICENSE_FILE --out FILE\n";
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
  for (int i = 1; i + 1 < argc; i += 2) {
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
  if (argc % 2 == 0 || data.empty() || notice.empty() || out.empty()) return usage();
  try {
    const auto tables = unigen::derive_tables(unigen::read_ucd(data));
    const auto text = unigen::emit_tables(tables, read_file(notice));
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
