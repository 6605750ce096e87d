// The stored form of ident passwords: deriving it when a password is set, and checking a
// password against it at connect and ENTER.
//
// The engine, the client library and the tools carry this one implementation, so a value
// stored by any of them is checked alike by all. The layout is stored_password_layout.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/text/stored_password_layout.h"

namespace tavik::passwords {

using Stored = std::array<std::uint8_t, password_form::length>;

// The cost of the values derive makes from now on (c for 2^c iterations). A cost outside
// min_cost..max_cost is refused and leaves the setting unchanged. The default is
// default_cost; test suites lower it, since matches reads the cost from the stored value.
bool set_cost(int cost);
int cost();

// A new stored value of the password for the ident name, with four fresh random bytes:
// two idents, or two settings of one password, store different values. Trailing blanks
// of either text do not count (the catalog pads both). Nothing when the system gives no
// random bytes or the key derivation fails.
std::optional<Stored> derive(std::string_view name, std::string_view password);

// Whether the password is the one stored for the ident name. stored is the column's
// bytes, empty for NULL. NULL, a value of another length, an unknown format (18 blanks,
// a GROUP's value, among them) or a cost outside the range never match; the digests are
// compared in constant time.
bool matches(std::string_view name, std::string_view password, std::span<const std::uint8_t> stored);

// PBKDF2-HMAC-SHA-256 of secret and salt over the given iterations, filling out; false
// when the library refuses.
bool pbkdf2_sha256(std::span<const std::uint8_t> secret, std::span<const std::uint8_t> salt,
                   std::uint32_t iterations, std::span<std::uint8_t> out);

}  // namespace tavik::passwords
