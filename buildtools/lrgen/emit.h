// C++ sources of generated table sets.
#pragma once

#include <string>

#include "buildtools/lrgen/tables_out.h"

namespace lrgen {

struct GeneratedSources {
  std::string header;
  std::string source;
};

// parser and exact may be null; at most one of them is given.
GeneratedSources emit_sources(const std::string& prefix, const TokenDescription& tokens,
                              const ScannerTables& scanner, const ParserTables* parser,
                              const ExactTables* exact, const std::string& origin);

}  // namespace lrgen
