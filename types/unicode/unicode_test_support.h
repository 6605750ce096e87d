// Test helpers: reading the Unicode 4.0.0 data files the tables were generated from
// (folder given by the build as TAVIK_UNICODE_DATA_DIR), so the tests can hold the
// routines to the data line by line, and running the sequence routines separately and in
// place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tavik::unicode_test {

using Text = std::vector<std::uint32_t>;

inline std::string data_path(const std::string& file) { return std::string(TAVIK_UNICODE_DATA_DIR) + "/" + file; }

// "0041 030A" -> {0x41, 0x30A}.
inline Text parse_code_points(const std::string& field) {
  Text text;
  std::istringstream in(field);
  std::string word;
  while (in >> word) text.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
  return text;
}

// Calls each(fields, line) for every data line of the file (comment stripped, fields split
// at every ';', kept untrimmed, empty ones included); returns false when the file cannot be
// read.
inline bool for_each_record(const std::string& file,
                            const std::function<void(const std::vector<std::string>&, const std::string&)>& each) {
  std::ifstream in(data_path(file));
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    const auto data = line.substr(0, line.find('#'));
    if (data.find_first_not_of(" \t\r") == std::string::npos || data[0] == '@') continue;
    std::vector<std::string> fields;
    for (std::size_t begin = 0;;) {
      const auto end = data.find(';', begin);
      fields.push_back(data.substr(begin, end - begin));
      if (end == std::string::npos) break;
      begin = end + 1;
    }
    each(fields, line);
  }
  return true;
}

// A sequence routine: (output, capacity, input, length) -> length of the whole result.
using Rewrite = std::int32_t (*)(std::uint32_t*, std::int32_t, const std::uint32_t*, std::int32_t);

// The whole result, into an output of its own.
inline Text rewrite_separately(Rewrite rewrite, const Text& in) {
  Text out(in.size() * 4 + 4, 0xDEAD);
  const auto n = rewrite(out.data(), static_cast<std::int32_t>(out.size()), in.data(), static_cast<std::int32_t>(in.size()));
  EXPECT_GE(n, 0);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

// The result in place in an area of the larger of capacity and text length, cut to what
// was stored; *result gets the length returned. Fails the test on a write past the area.
inline Text rewrite_in_place(Rewrite rewrite, Text text, std::size_t capacity, std::int32_t* result) {
  const auto length = text.size();
  text.resize(std::max(capacity, length) + 1, 0xBEEF);  // one guard past the area
  *result = rewrite(text.data(), static_cast<std::int32_t>(capacity), text.data(), static_cast<std::int32_t>(length));
  EXPECT_EQ(text.back(), 0xBEEFu) << "wrote past the area";
  text.resize(std::min<std::size_t>(capacity, static_cast<std::size_t>(std::max(*result, 0))));
  return text;
}

// Random texts made of pieces that grow under the routine and pieces that do not; every
// other text puts its growing pieces first, the order that needs most room in place.
inline Text random_text(std::mt19937& random, const std::vector<Text>& growing, const std::vector<Text>& other) {
  const bool growth_first = random() % 2 == 0;
  Text head;
  Text tail;
  for (auto pieces = random() % 12; pieces > 0; --pieces) {
    const bool grows = random() % 2 == 0;
    const auto& pool = grows ? growing : other;
    const auto& piece = pool[random() % pool.size()];
    auto& into = growth_first && !grows ? tail : head;
    into.insert(into.end(), piece.begin(), piece.end());
  }
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// In place gives the separate result, cut at the capacity, for random texts and
// capacities from 0 to beyond the result.
inline void expect_in_place_matches_separate(Rewrite rewrite, const std::vector<Text>& growing,
                                             const std::vector<Text>& other) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    const auto text = random_text(random, growing, other);
    const auto expected = rewrite_separately(rewrite, text);
    const auto capacity = round % 2 == 0 ? text.size() : random() % (expected.size() + 4);
    std::int32_t n = 0;
    const auto got = rewrite_in_place(rewrite, text, capacity, &n);
    ASSERT_EQ(n, static_cast<std::int32_t>(expected.size())) << "round " << round;
    ASSERT_EQ(got, Text(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(got.size())))
        << "round " << round << " capacity " << capacity;
  }
}

}  // namespace tavik::unicode_test
