// The catalog seed text that the system-table loaders read: 19 little-endian 32-bit
// section lengths, then the 19 sections in order, each padded with blanks to a multiple of
// 4 bytes. Rows end with ';' and their fields are separated by ',' (the SQL_CONFORMANCE
// section by '\'); an empty field is NULL where its loader allows it. The layout is built
// into the program at build time and read here; it is part of the generator's own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavik::sysdbmake {

// Sections in their order in the seed.
enum class SeedSection : std::int32_t {
  objects = 0,
  databanks = 1,
  schemata = 2,
  users = 3,
  tables = 4,
  table_constraints = 5,
  key_column_usage = 6,
  columns = 7,
  usage_privileges = 8,
  server_info = 9,
  fips_features = 10,
  fips_sizing = 11,
  sql_languages = 12,
  message = 13,
  function = 14,
  severity = 15,
  type_info = 16,
  table_types = 17,
  sql_conformance = 18,
};

inline constexpr std::int32_t kSeedSections = 19;
// Bytes of the length words in front of the first section.
inline constexpr std::size_t kSeedHeaderSize = 4 * kSeedSections;
// Sections are padded to this many bytes.
inline constexpr std::size_t kSeedSectionAlignment = 4;

// Assembles a seed from the texts of its sections, in section order.
std::vector<std::uint8_t> AssembleSeed(std::span<const std::string_view, kSeedSections> sections);

// The text of one section of `seed` (without its padding), or nothing when the lengths do
// not fit the seed.
std::optional<std::string_view> SeedSectionText(std::span<const std::uint8_t> seed, SeedSection section);

// The rows of one section, one at a time. Line breaks and blanks before a row are skipped;
// a row's last field runs to its ';', so a text in the last field may hold the separator.
class SeedRows {
 public:
  SeedRows(std::string_view text, char separator) : rest_(text), separator_(separator) {}

  // The next row split into at most `fields` fields (fewer when the row has fewer); false
  // when no row is left.
  bool Next(std::size_t fields, std::vector<std::string_view>& out);

 private:
  std::string_view rest_;
  char separator_;
};

}  // namespace tavik::sysdbmake
