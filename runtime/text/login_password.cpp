/*
 * Both functions work in the caller's memory and allocate nothing: one XORs login password bytes
 * with the blank-trimmed name, the other clears buffers through OPENSSL_cleanse.
 */
#include "runtime/text/login_password.h"

#include <cstddef>

#include <openssl/crypto.h>

#include "runtime/text/bytes.h"

namespace tavik::login {

void scramble_password(std::span<std::uint8_t> password, std::span<const std::uint8_t> name, std::size_t first) {
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  const auto length = static_cast<std::int32_t>(password.size());
  if (n > 0) {
    for (std::int32_t i = 0; i < length; ++i) {
      // Adding `first` before the modulo keeps parts aligned: with a four-byte name, a part
      // starting at 5 begins at name byte 1.
      mdrxor_c(password.data(), i, 1, name.data(),
               static_cast<std::int32_t>((first + static_cast<std::size_t>(i)) % n));
    }
  }
  static constexpr std::uint8_t fixed = 0xA5;
  mdrxor_c(password.data(), 0, length, &fixed, 0);
}

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace tavik::login
