// Readers of lrgen's two input files (formats in README.md).
#pragma once

#include <string>

#include "buildtools/lrgen/model.h"

namespace lrgen {

TokenDescription read_tokens(const std::string& text, const std::string& file_name);
Grammar read_grammar(const std::string& text, const std::string& file_name, const TokenDescription& tokens);

}  // namespace lrgen
