// Environment, user and machine names, mode and platform codes (see identity.h).
#include "runtime/platform/identity.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tavik {
namespace {

// The platform codes are stored with compiled trees and sent to the Level-2 layer.
constexpr std::int32_t platform_code = 14;
// Has the same value as platform_code but is delivered separately, by mdrcsl instead of mdrhw.
constexpr std::int32_t dictionary_platform_code = 14;
constexpr std::int32_t level2_locality = 1;

std::int32_t deliver(std::int32_t* out, std::int32_t value) {
  if (out != nullptr) *out = value;
  return value;
}

}  // namespace

// The field must have room for all 128 bytes, whatever the length of the name, and gets no
// terminator. A name of 130 characters fills it with its first 128 and gives 1.
std::int32_t fill_user_name_field(std::string_view name, char* field) {
  constexpr auto size = static_cast<std::size_t>(user_name_field_bytes);
  std::size_t n = std::min(name.size(), size);
  std::transform(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), field, [](char c) {
    // Only the letters a to z change, whatever the locale; digits, signs and the bytes of
    // multi-byte characters stay as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  std::fill(field + n, field + size, ' ');
  return name.size() > size ? 1 : 0;
}

}  // namespace tavik

TAVIK_API void mdrenv_c(char* buffer, std::int32_t* length, const char* name, std::int32_t name_length) {
  using namespace tavik;
  *length = 0;
  // This comes before the copy into key, whose size it protects. A refused name looks to the
  // caller like an unset variable: length 0.
  if (name_length < 1 || name_length > env_value_bytes) return;
  // The name arrives without a terminator, which getenv needs. The array starts as zeros and has
  // one byte more than the longest name, so even 64 bytes are followed by a zero.
  std::array<char, env_value_bytes + 1> key{};
  std::memcpy(key.data(), name, static_cast<std::size_t>(name_length));
  const char* value = std::getenv(key.data());
  if (value == nullptr) return;
  std::size_t n = strnlen(value, env_value_bytes);
  std::memcpy(buffer, value, n);
  *length = static_cast<std::int32_t>(n);
}

TAVIK_API void mdrenv(char* buffer, std::int32_t* length, const char* name, const std::int32_t* name_length) {
  mdrenv_c(buffer, length, name, *name_length);
}

TAVIK_API void mdrgun(std::int32_t* flag, char* buffer) {
  using namespace tavik;
  // The name in entry points into strings, so both must live until the field is filled.
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::array<char, 16384> strings;  // the entry's texts; the largest the C library asks for
  // A user without an entry is no error for getpwuid_r: it returns 0 and leaves found null, so
  // both are tested.
  if (getpwuid_r(geteuid(), &entry, strings.data(), strings.size(), &found) != 0 || found == nullptr) {
    std::fill(buffer, buffer + user_name_field_bytes, ' ');
    *flag = -1;
    return;
  }
  *flag = fill_user_name_field(entry.pw_name, buffer);
}

TAVIK_API void mdrnod_c(char* buffer, std::int32_t offset, std::int32_t* length) {
  struct utsname names {};
  // The length is the room on entry and the bytes stored on return. Values below 1 end here,
  // before the cast to size_t could make a negative one huge.
  if (*length < 1 || uname(&names) != 0) {
    *length = 0;
    return;
  }
  std::size_t n = std::min(strnlen(names.nodename, sizeof names.nodename), static_cast<std::size_t>(*length));
  std::memcpy(buffer + offset, names.nodename, n);
  *length = static_cast<std::int32_t>(n);
}

TAVIK_API void mdrnod(char* buffer, const std::int32_t* offset, std::int32_t* length) {
  mdrnod_c(buffer, *offset, length);
}

// isatty also gives 0 when it fails, for instance on a closed descriptor, and that counts as
// batch.
TAVIK_API std::int32_t modmd0(std::int32_t* mode) { return tavik::deliver(mode, isatty(STDIN_FILENO) ? 0 : 1); }

TAVIK_API std::int32_t mdrhw(std::int32_t* code) { return tavik::deliver(code, tavik::platform_code); }

TAVIK_API std::int32_t mdrcsl(std::int32_t* code) { return tavik::deliver(code, tavik::dictionary_platform_code); }

TAVIK_API std::int32_t lv2loc(std::int32_t* code) { return tavik::deliver(code, tavik::level2_locality); }
