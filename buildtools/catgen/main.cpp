// catgen: reads the catalog definition, checks it against the lengths and records that
// the engine's boot fixes, and writes the generated catalog tables (see
// dictionary/catalog/README.md). A failed check, or a table the boot creates that the
// definition lacks, ends with exit code 1 and one line per failure naming the table and
// the value; without --out only the check runs.
#include <iostream>
#include <stdexcept>
#include <string>

#include "buildtools/catgen/catalog_check.h"
#include "buildtools/catgen/catalog_definition.h"
#include "buildtools/catgen/emit.h"
#include "buildtools/common/host_files.h"

namespace {

int usage() {
  std::cerr << "usage: catgen --catalog FILE [--out DIR]\n";
  return 2;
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

  try {
    const tavik::catgen::Catalog cat = tavik::catgen::read_catalog(
        tavik::buildtools::read_file<std::runtime_error>(catalog_file), catalog_file);
    const tavik::catgen::CheckResult result = tavik::catgen::check_catalog(cat);
    for (const std::string& f : result.failures) std::cerr << "catgen: " << f << "\n";
    for (const std::string& m : result.missing) std::cerr << "catgen: " << m << " is not defined\n";
    if (!result.failures.empty() || !result.missing.empty()) return 1;
    if (out_dir.empty()) return 0;
    const tavik::catgen::GeneratedFiles files =
        tavik::catgen::emit_catalog(cat, "dictionary/catalog/system.cat");
    try {
      tavik::buildtools::write_file<std::runtime_error>(out_dir + "/system_catalog.h", files.header);
      tavik::buildtools::write_file<std::runtime_error>(out_dir + "/system_catalog.cpp", files.source);
    } catch (const std::runtime_error&) {
      std::cerr << "catgen: cannot write into " << out_dir << "\n";
      return 1;
    }
  } catch (const std::runtime_error& e) {  // a definition error, or the catalog unreadable
    std::cerr << "catgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
