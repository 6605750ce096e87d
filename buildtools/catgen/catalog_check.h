// The build-time check of the catalog definition: the boot's 75 (key, record) length
// pairs, the six bootstrap definition records word for word, and the seed's COLUMNS
// loader run over the generated section-7 rows. Each failure names table and value.
#pragma once

#include <string>
#include <vector>

#include "buildtools/catgen/catalog_definition.h"

namespace tavik::catgen {

struct CheckResult {
  std::vector<std::string> failures;
  std::vector<std::string> missing;  // expected tables that the definition lacks
};

CheckResult check_catalog(const Catalog& cat);

}  // namespace tavik::catgen
