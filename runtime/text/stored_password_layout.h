// Byte layout of a stored password (the catalog's USER_PASSWORD, 18 bytes).
//
// Every value ever written stays in a catalog and is checked again by every later
// release, so the offsets, the format number and the cost range are part of the stored
// format. The cost byte holds c for 2^c iterations; the salt is the four random bytes
// followed by the ident name without trailing blanks; the digest is the first bytes of
// PBKDF2-HMAC-SHA-256 over the password without trailing blanks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavik::password_form {

inline constexpr std::size_t format = 0;        // 1 byte: the format number
inline constexpr std::size_t cost = 1;          // 1 byte: c, for 2^c iterations
inline constexpr std::size_t random = 2;        // the random part of the salt
inline constexpr std::size_t random_bytes = 4;
inline constexpr std::size_t digest = 6;        // the first bytes of the derived key
inline constexpr std::size_t digest_bytes = 12;
inline constexpr std::size_t length = 18;       // the width of USER_PASSWORD

inline constexpr std::uint8_t format_pbkdf2_sha256 = 1;
inline constexpr int min_cost = 10;
inline constexpr int max_cost = 20;
inline constexpr int default_cost = 16;

static_assert(random + random_bytes == digest && digest + digest_bytes == length);

}  // namespace tavik::password_form
