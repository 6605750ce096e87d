// Writes the generated catalog tables: system_catalog.h (declarations) and
// system_catalog.cpp (the data), both in namespace tavik::cat.
#pragma once

#include <string>

#include "buildtools/catgen/catalog_definition.h"

namespace tavik::catgen {

struct GeneratedFiles {
  std::string header;
  std::string source;
};

GeneratedFiles emit_catalog(const Catalog& cat, const std::string& source_name);

}  // namespace tavik::catgen
