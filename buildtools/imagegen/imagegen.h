// imagegen: the precompiled statement image generator, a build tool (see README.md).
//
// It reads the catalog definition (dictionary/catalog/system.cat) and one source per image, assembles each
// image's MAE program and initial storage in the engine's image format (services/images/image_layout.h) and
// writes them as C++ tables. Opcodes, lengths and operand kinds come from the engine's instruction table, and
// every program passes the engine's own load-time check; an image that breaks a rule of the format stops the
// build with a message naming image and value.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "buildtools/catgen/catalog_definition.h"

namespace imagegen {

// Bad input, with the file and line (or image) it concerns in the message.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --- Catalog definition: read by the catalog generator's reader, one layout for both ----
using tavik::catgen::Catalog;
using tavik::catgen::Column;
using tavik::catgen::Table;

// --- Images ---------------------------------------------------------------------------------
enum class ImageKey { slot, id };

struct Image {
  std::string name;   // e.g. "isy": the tables are <name>sct and <name>stg
  std::string group;  // C++ namespace tavik::img::<group>
  ImageKey key_kind = ImageKey::slot;
  std::int32_t key = 0;
  std::vector<std::int16_t> section;
  std::vector<std::int32_t> storage_runs;
  std::int32_t n = 0;
  std::int32_t m = 0;
};

// Compiles one image source against the catalog.
Image compile_image(std::string_view text, const std::string& file, const Catalog& catalog);

// Run coding of the storage: three or more equal words make a repeat run, everything else
// literal runs.
std::vector<std::int32_t> run_code(const std::vector<std::int32_t>& words);

// --- Output ---------------------------------------------------------------------------------
struct Output {
  std::map<std::string, std::string> files;  // file name -> contents
};

// One header and one source per group, and the registry of every image. The groups are
// those the build compiles: an image of another group, or a group without images, is an
// error.
Output emit(const std::vector<Image>& images, const std::vector<std::string>& groups);

}  // namespace imagegen
