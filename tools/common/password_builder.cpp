// The run-time password of the dictionary ident (see password_builder.h).
#include "tools/common/password_builder.h"

#include <algorithm>
#include <string_view>

namespace tavik::tools {
namespace {

// Letters, digits and the underscore: no blank, so the built password is always accepted
// as an ident password.
constexpr std::string_view kPasswordTable = "Q7ZK3MB_X9PLW2RT5YHC0NVJ8DG4FS1EU6AOI";
static_assert(kPasswordTable.size() == kPasswordTableSize);

}  // namespace

void BuildPassword(std::int32_t start, std::span<char, kPasswordLength> password) {
  std::ranges::fill(password, ' ');
  const auto size = static_cast<std::int64_t>(kPasswordTableSize);
  // Positions and steps stay inside the table for any start index, negative ones too.
  const std::int64_t first = ((start % size) + size) % size;
  std::int64_t position = first;
  std::int64_t step = first;
  for (char& out : password) {
    out = kPasswordTable[static_cast<std::size_t>(position)];
    step = (step + first) % size;
    position = (position + step) % size;
  }
}

}  // namespace tavik::tools
