// What a login carries between the client library and the engine: the password scrambled
// with the ident name, so that it never travels as typed, and the two words of the connect
// record that select a simulated clock. Client and engine share this one definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavik::login {

// Clock modes of the connect record: the normal clock is 0.
inline constexpr std::int32_t clock_mode_1 = 0x434C4B31;
inline constexpr std::int32_t clock_mode_100 = 0x434C4B64;

// Byte i of the password XOR byte (i mod n) of the name XOR 0xA5, where n is the name's
// length without trailing blanks (0xA5 alone for an empty name). Applied twice it gives the
// password back: the client scrambles with it, the engine unscrambles. `first` is the
// position of the span's first byte in the whole password, for a password taken in parts.
void scramble_password(std::span<std::uint8_t> password, std::span<const std::uint8_t> name,
                       std::size_t first = 0);

// Overwrites the bytes with zeros in a way the compiler keeps: for buffers that held a
// password.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace tavik::login
