// Test support: the event log's lines while a test runs, for the tests of every module
// that logs events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/event_log.h"

namespace tavik::testing {

// The event log's lines while a test runs.
class LogCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    lines().clear();
    mdrwolr(capture);
    mdrwol0(3, nullptr);
  }
  void TearDown() override {
    mdrwol0(0, nullptr);
    mdrwolr(nullptr);
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }
  // The captured lines without the time-stamp lines of events, and without trailing
  // blanks.
  static std::vector<std::string> text_lines() {
    std::vector<std::string> text;
    for (const auto& line : lines()) {
      if (line.find("   <") == std::string::npos) text.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return text;
  }

 private:
  static void capture(std::int32_t, const char* line, std::int32_t length) { lines().emplace_back(line, length); }
};

}  // namespace tavik::testing
