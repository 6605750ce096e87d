// Test support for the system-table loaders: a statement that records the parameters of
// every execution, and seeds made of a few sections.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sysdbmake/loaders.h"
#include "tools/sysdbmake/seed.h"

namespace tavik::sysdbmake::testing {

// One execution: parameter number -> value as text ("NULL" for a NULL, "'...'" around a
// text, a VARCHAR under its first number).
using ExecutedRow = std::map<std::int32_t, std::string>;

class RecordingStatement : public LoadStatement {
 public:
  std::int32_t SetNumber(std::int32_t parameter, std::int32_t value) override {
    current_[parameter] = std::to_string(value);
    return 0;
  }
  std::int32_t SetChar(std::int32_t parameter, std::string_view text) override {
    current_[parameter] = "'" + std::string(text) + "'";
    return 0;
  }
  std::int32_t SetVarchar(std::int32_t parameter, std::string_view text) override {
    current_[parameter] = "'" + std::string(text) + "'";
    return 0;
  }
  std::int32_t SetNull(std::int32_t parameter, std::int32_t /*numbers*/) override {
    current_[parameter] = "NULL";
    return 0;
  }
  std::int32_t Execute() override {
    rows.push_back(current_);
    return 0;
  }

  std::vector<ExecutedRow> rows;

 private:
  ExecutedRow current_;
};

// A seed whose sections are empty except the given ones.
inline std::vector<std::uint8_t> SeedWith(std::initializer_list<std::pair<SeedSection, std::string_view>> texts) {
  std::array<std::string_view, kSeedSections> sections{};
  for (const auto& [section, text] : texts) sections[static_cast<std::size_t>(section)] = text;
  return AssembleSeed(sections);
}

}  // namespace tavik::sysdbmake::testing
