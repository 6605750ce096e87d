// unigen's view of the Unicode Character Database: the per-code-point facts read from the
// data files, before any table is derived from them.
//
// Every array has one entry per code point 0..0x10FFFF. Only canonical decompositions are
// kept (compatibility ones, marked "<tag>" in the data, do not take part in NFC or NFD).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace unigen {

constexpr std::uint32_t kCodeSpace = 0x110000;
constexpr const char* kVersion = "4.0.0";

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Ucd {
  // Two-letter general category ("Lu", "Mn", ...); "Cn" for unassigned code points.
  std::vector<std::array<char, 2>> category = std::vector<std::array<char, 2>>(kCodeSpace, {'C', 'n'});
  std::vector<std::uint8_t> combining_class = std::vector<std::uint8_t>(kCodeSpace, 0);
  // One-step canonical decomposition: 0, 1 or 2 code points.
  struct Decomposition {
    std::uint8_t size = 0;
    std::array<std::uint32_t, 2> parts{};
  };
  std::vector<Decomposition> decomposition = std::vector<Decomposition>(kCodeSpace);
  std::vector<std::int8_t> decimal_digit = std::vector<std::int8_t>(kCodeSpace, -1);
  // Simple case mappings; 0 when the field is empty.
  std::vector<std::uint32_t> upper = std::vector<std::uint32_t>(kCodeSpace, 0);
  std::vector<std::uint32_t> lower = std::vector<std::uint32_t>(kCodeSpace, 0);
  std::vector<std::uint32_t> title = std::vector<std::uint32_t>(kCodeSpace, 0);

  std::vector<bool> white_space = std::vector<bool>(kCodeSpace, false);
  std::vector<bool> noncharacter = std::vector<bool>(kCodeSpace, false);
  std::vector<bool> default_ignorable = std::vector<bool>(kCodeSpace, false);
  std::vector<bool> nfc_no = std::vector<bool>(kCodeSpace, false);
  std::vector<bool> nfc_maybe = std::vector<bool>(kCodeSpace, false);
  // Full_Composition_Exclusion as published, used to check the exclusions derived here.
  std::vector<bool> full_composition_exclusion = std::vector<bool>(kCodeSpace, false);
  // The script-specific and post-composition exclusions (CompositionExclusions.txt).
  std::vector<bool> composition_exclusion = std::vector<bool>(kCodeSpace, false);

  // Unconditional special-casing entries whose uppercase mapping has several code points.
  struct Special {
    std::uint32_t code = 0;
    std::vector<std::uint32_t> upper;
  };
  std::vector<Special> special;  // ascending by code point
};

// Reads the data files of one UCD version from a folder; throws InputError naming the file
// and line of anything it cannot read.
Ucd read_ucd(const std::string& folder);

}  // namespace unigen
