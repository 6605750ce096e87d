// catgen: reads the catalog definition, checks it against the lengths and records that
// the engine's boot fixes, and writes the generated catalog tables (see
// dictionary/catalog/README.md). A failed check, or a table the boot creates that the
// definition lacks, ends with exit code 1 and one line per failure naming the table and
// the value; without --out only the check runs.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "buildtools/catgen/catalog_check.h"
#include "buildtools/catgen/catalog_definition.h"
#include "buildtools/catgen/emit.h"

namespace {

int usage() {
  std::cerr << "usage: catgen --catalog FILE [--out DIR]\n";
  return 2;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string catalog_file;
  std::string out_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--catalog" && i + 1 < argc) {
      catalog_file = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else {
      return usage();
    }
  }
  if (catalog_file.empty()) return usage();

  std::ifstream in(catalog_file, std::ios::binary);
  if (!in) {
    std::cerr << "catgen: cannot read " << catalog_file << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const tavik::catgen::Catalog cat = tavik::catgen::read_catalog(text.str(), catalog_file);
    const tavik::catgen::CheckResult result = tavik::catgen::check_catalog(cat);
    for (const std::string& f : result.failures) std::cerr << "catgen: " << f << "\n";
    for (const std::string& m : result.missing) std::cerr << "catgen: " << m << " is not defined\n";
    if (!result.failures.empty() || !result.missing.empty()) return 1;
    if (out_dir.empty()) return 0;
    const tavik::catgen::GeneratedFiles files =
        tavik::catgen::emit_catalog(cat, "dictionary/catalog/system.cat");
    if (!write_file(out_dir + "/system_catalog.h", files.header) ||
        !write_file(out_dir + "/system_catalog.cpp", files.source)) {
      std::cerr << "catgen: cannot write into " << out_dir << "\n";
      return 1;
    }
  } catch (const tavik::catgen::DefinitionError& e) {
    std::cerr << "catgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
