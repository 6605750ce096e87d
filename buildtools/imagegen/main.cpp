// imagegen: reads the catalog definition and the image sources, writes the image tables
// (see README.md).
#include <iostream>

#include "buildtools/common/host_files.h"
#include "buildtools/imagegen/imagegen.h"

namespace {

// File failures are reported as the tool's input errors.
constexpr auto read_file = &tavik::buildtools::read_file<imagegen::InputError>;
constexpr auto write_file = &tavik::buildtools::write_file<imagegen::InputError>;

// Exit status 2 marks a wrong command line, while bad input ends with 1.
int usage() {
  std::cerr << "usage: imagegen --catalog FILE --out DIR --group NAME... SOURCE...\n";
  return 2;
}

}  // namespace

// Options and sources may come in any order. A repeated --catalog or --out overrides the earlier
// value, whereas each --group adds one name to the list.
int main(int argc, char** argv) {
  std::string catalog_file;
  std::string out_dir;
  std::vector<std::string> sources;
  std::vector<std::string> groups;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--catalog" || arg == "--out") {
      if (i + 1 >= argc) return usage();
      (arg == "--catalog" ? catalog_file : out_dir) = argv[++i];
    } else if (arg == "--group") {
      if (i + 1 >= argc) return usage();
      groups.emplace_back(argv[++i]);
    } else {
      sources.push_back(arg);
    }
  }
  // An option given an empty value counts as missing here.
  if (catalog_file.empty() || out_dir.empty() || sources.empty() || groups.empty()) return usage();
  try {
    const imagegen::Catalog catalog = tavik::catgen::read_catalog(read_file(catalog_file), catalog_file);
    std::vector<imagegen::Image> images;
    for (const std::string& source : sources)
      images.push_back(imagegen::compile_image(read_file(source), source, catalog));
    // emit has built every text in memory before the loop writes its first file, so a source or
    // group it refuses leaves the output directory untouched; a failed write can still leave
    // earlier files behind. The temporary Output lives until the loop ends, because the range
    // binds to its member.
    for (const auto& [name, text] : imagegen::emit(images, groups).files)
      write_file(out_dir + "/" + name, text);
  } catch (const imagegen::InputError& e) {
    std::cerr << "imagegen: " << e.what() << "\n";
    return 1;
  } catch (const tavik::catgen::DefinitionError& e) {
    std::cerr << "imagegen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
