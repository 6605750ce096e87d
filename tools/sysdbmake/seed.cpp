// The catalog seed text (see seed.h).
#include "tools/sysdbmake/seed.h"

namespace tavik::sysdbmake {
namespace {

// The caller must ensure that four bytes exist at `offset`. Each byte is widened before its shift,
// so a high top byte cannot land in a sign bit.
std::uint32_t seed_length_word(std::span<const std::uint8_t> seed, std::size_t offset) {
  return static_cast<std::uint32_t>(seed[offset]) | static_cast<std::uint32_t>(seed[offset + 1]) << 8 |
         static_cast<std::uint32_t>(seed[offset + 2]) << 16 | static_cast<std::uint32_t>(seed[offset + 3]) << 24;
}

std::size_t seed_padded(std::size_t length) {
  // Rounds up by integer division: 5 gives 8 / 4 * 4 = 8, while 0 and 4 stay as they are.
  return (length + kSeedSectionAlignment - 1) / kSeedSectionAlignment * kSeedSectionAlignment;
}

}  // namespace

std::vector<std::uint8_t> AssembleSeed(std::span<const std::string_view, kSeedSections> sections) {
  std::vector<std::uint8_t> seed(kSeedHeaderSize, 0);
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const auto length = static_cast<std::uint32_t>(sections[k].size());
    for (std::size_t b = 0; b < 4; ++b) seed[4 * k + b] = static_cast<std::uint8_t>(length >> (8 * b));
    seed.insert(seed.end(), sections[k].begin(), sections[k].end());
    // Only the text grows by the blanks; the length word keeps the unpadded size, which lets the
    // reader drop them again.
    seed.resize(seed.size() + seed_padded(length) - length, ' ');
  }
  return seed;
}

std::optional<std::string_view> SeedSectionText(std::span<const std::uint8_t> seed, SeedSection section) {
  if (seed.size() < kSeedHeaderSize) return std::nullopt;
  std::size_t start = kSeedHeaderSize;
  const auto wanted = static_cast<std::size_t>(section);
  for (std::size_t k = 0; k <= wanted; ++k) {
    const std::size_t length = seed_length_word(seed, 4 * k);
    // `start` never passes the end of the seed, so this subtraction cannot wrap, whereas adding a
    // corrupt length to `start` might.
    if (length > seed.size() - start) return std::nullopt;
    // The view points into the seed's own bytes, so it is valid only as long as they are.
    if (k == wanted) return std::string_view(reinterpret_cast<const char*>(seed.data() + start), length);
    const std::size_t padded = seed_padded(length);
    if (padded > seed.size() - start) return std::nullopt;
    start += padded;
  }
  return std::nullopt;
}

bool SeedRows::Next(std::size_t fields, std::vector<std::string_view>& out) {
  out.clear();
  const std::size_t begin = rest_.find_first_not_of(" \r\n\t");
  if (begin == std::string_view::npos) {
    rest_ = {};
    return false;
  }
  rest_.remove_prefix(begin);
  const std::size_t end = rest_.find(';');
  std::string_view row = rest_.substr(0, end);
  rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
  // Stops one field short so the remainder stays whole: with `fields` 2, "a,b,c" gives "a" and
  // "b,c". A bare ";" gives one empty field.
  while (out.size() + 1 < fields) {
    const std::size_t cut = row.find(separator_);
    if (cut == std::string_view::npos) break;
    out.push_back(row.substr(0, cut));
    row.remove_prefix(cut + 1);
  }
  out.push_back(row);
  return true;
}

}  // namespace tavik::sysdbmake
