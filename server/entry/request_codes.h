// Request blocks: the header every request carries and the rules of each function code
// (which word names the session, how long the reply is, how large it can grow, whether the
// handler may ask to be called again). The dispatcher and the reply-size rule for hosts
// (dsmsg4_c) read the same table.
//
// A request block is a sequence of 32-bit words in the client's byte order. Header words:
// 0 the length (the dispatcher writes the reply's byte length), 1 the function code, 2 the
// status word (input of some codes; the result in the reply), 3 the session word of most
// codes, 4 the statement of most codes; parameters and data follow.
#pragma once

#include <array>
#include <cstdint>

namespace tavik::server::entry {

namespace block {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t code = 1;
inline constexpr std::int32_t status = 2;
inline constexpr std::int32_t session = 3;
inline constexpr std::int32_t statement = 4;
inline constexpr std::int32_t header_words = 3;  // the smallest reply: length, code, status
}  // namespace block

inline constexpr std::int32_t first_code = 1;
inline constexpr std::int32_t last_code = 119;
inline constexpr std::int32_t handshake_code = -32;
inline constexpr std::int32_t cancel_code = -184;  // the cancel block of a channel

namespace code {
inline constexpr std::int32_t call_again = -16234;       // "Execution interrupted by scheduler"
inline constexpr std::int32_t unknown_request = -18551;  // "Unknown request code in network package (<%>)"
inline constexpr std::int32_t invalid_session = -19041;  // "Invalid internal user identifier"
inline constexpr std::int32_t not_implemented = -19901;  // "Function not yet implemented"
}  // namespace code

namespace kind {
inline constexpr std::uint8_t request = 1;
inline constexpr std::uint8_t deprecated = 2;  // only logged
inline constexpr std::uint8_t unassigned = 3;  // answered as an unknown code
}  // namespace kind

namespace flag {
inline constexpr std::uint8_t again = 1;  // the handler may answer call_again
inline constexpr std::uint8_t cha = 2;    // the status word receives the channel's CHA index
}  // namespace flag

// One function code. Word numbers are 0-based; -1 means none.
struct RequestCode {
  std::int32_t code = 0;
  std::uint8_t kind = 0;
  std::int32_t session = -1;      // the word naming the session
  std::int32_t reply_words = 0;   // the reply's fixed words ...
  std::int32_t reply_count = -1;  // ... plus the value of this word after the handler
  std::int32_t area = -1;         // the reply area p: the largest reply is p + word p+2 words
  std::uint8_t flags = 0;
};

inline constexpr std::array<RequestCode, last_code> request_codes{{
    {1, kind::request, -1, 4, -1, -1, 0},
    {2, kind::request, 3, 6, -1, -1, 0},
    {3, kind::request, 23, 23, -1, -1, 0},
    {4, kind::request, 20, 20, -1, -1, 0},
    {5, kind::request, 26, 26, -1, -1, 0},
    {6, kind::request, 5, 4, -1, -1, 0},
    {7, kind::request, 3, 6, -1, -1, 0},
    {8, kind::request, -1, 6, -1, -1, 0},
    {9, kind::request, 14, 14, -1, -1, 0},
    {10, kind::request, 5, 4, -1, -1, 0},
    {11, kind::request, -1, 3, -1, -1, 0},
    {12, kind::request, 5, 8, 8, 8, 0},
    {13, kind::request, 4, 12, -1, -1, 0},
    {14, kind::request, 3, 20, -1, -1, 0},
    {15, kind::request, -1, 12, -1, -1, 0},
    {16, kind::request, 13, 13, -1, -1, 0},
    {17, kind::request, 3, 3, -1, -1, 0},
    {18, kind::request, 2, 10, -1, -1, 0},
    {19, kind::request, 5, 21, 21, 21, 0},
    {20, kind::request, 4, 12, -1, -1, 0},
    {21, kind::request, 3, 6, -1, -1, 0},
    {22, kind::request, 5, 10, 10, 10, 0},
    {23, kind::request, 5, 10, -1, -1, 0},
    {24, kind::request, 3, 5, -1, -1, 0},
    {25, kind::request, 9, 9, -1, -1, 0},
    {26, kind::request, 9, 9, -1, -1, 0},
    {27, kind::request, 3, 3, -1, -1, 0},
    {28, kind::request, 9, 9, -1, -1, 0},
    {29, kind::request, 2, 5, -1, -1, 0},
    {30, kind::request, 4, 7, -1, -1, 0},
    {31, kind::request, 6, 9, -1, -1, 0},
    {32, kind::request, 5, 4, -1, -1, 0},
    {33, kind::request, 4, 11, -1, -1, 0},
    {34, kind::request, 5, 8, -1, -1, 0},
    {35, kind::request, -1, 3, -1, -1, 0},
    {36, kind::request, -1, 3, -1, -1, 0},
    {37, kind::request, 3, 8, -1, -1, flag::again},
    {38, kind::request, 3, 8, 8, 8, flag::again},
    {39, kind::request, 3, 3, -1, -1, 0},
    {40, kind::request, -1, 10, -1, -1, flag::cha},
    {41, kind::request, 3, 3, -1, -1, 0},
    {42, kind::request, 3, 3, -1, -1, 0},
    {43, kind::deprecated},
    {44, kind::request, 3, 5, -1, -1, 0},
    {45, kind::request, 3, 10, -1, -1, 0},
    {46, kind::request, -1, 5, 5, 5, flag::cha},
    {47, kind::request, 3, 3, -1, -1, 0},
    {48, kind::request, 3, 3, -1, -1, 0},
    {49, kind::request, 3, 5, 5, 5, 0},
    {50, kind::request, 3, 17, -1, -1, 0},
    {51, kind::request, 3, 5, -1, -1, 0},
    {52, kind::request, 3, 5, -1, -1, 0},
    {53, kind::request, -1, 7, 7, 7, 0},
    {54, kind::request, 3, 7, -1, -1, 0},
    {55, kind::request, 3, 5, -1, -1, 0},
    {56, kind::request, 3, 5, 5, 5, 0},
    {57, kind::request, 3, 3, -1, -1, 0},
    {58, kind::request, 3, 3, -1, -1, 0},
    {59, kind::deprecated},
    {60, kind::request, 3, 5, -1, -1, 0},
    {61, kind::request, 3, 41, -1, -1, 0},
    {62, kind::request, 3, 3, -1, -1, 0},
    {63, kind::request, 3, 6, -1, -1, 0},
    {64, kind::request, 3, 3, -1, -1, 0},
    {65, kind::request, 3, 3, -1, -1, 0},
    {66, kind::request, 3, 9, 6, 6, 0},
    {67, kind::request, 3, 3, -1, -1, 0},
    {68, kind::request, 3, 6, -1, -1, flag::again},
    {69, kind::request, 3, 11, 8, 8, 0},
    {70, kind::request, -1, 4, 4, 4, 0},
    {71, kind::request, -1, 4, 4, 4, 0},
    {72, kind::request, 3, 8, 8, 8, flag::again},
    {73, kind::request, 3, 7, 7, 7, flag::again},
    {74, kind::request, 3, 5, -1, -1, 0},
    {75, kind::request, -1, 10, -1, -1, 0},
    {76, kind::request, 3, 7, -1, -1, 0},
    {77, kind::deprecated},
    {78, kind::request, 3, 5, -1, -1, 0},
    {79, kind::deprecated},
    {80, kind::deprecated},
    {81, kind::deprecated},
    {82, kind::deprecated},
    {83, kind::deprecated},
    {84, kind::deprecated},
    {85, kind::request, 3, 9, 6, 6, 0},
    {86, kind::request, -1, 5, 5, 5, flag::cha},
    {87, kind::request, 3, 4, -1, -1, 0},
    {88, kind::request, 3, 3, -1, -1, 0},
    {89, kind::request, -1, 3, -1, -1, 0},
    {90, kind::request, -1, 3, -1, -1, 0},
    {91, kind::request, -1, 7, 4, 4, 0},
    {92, kind::deprecated},
    {93, kind::request, 3, 8, 8, 8, flag::again},
    {94, kind::unassigned},
    {95, kind::request, -1, 8, 8, 8, flag::cha},
    {96, kind::request, 3, 8, 8, 8, flag::again},
    {97, kind::request, 3, 4, 4, 4, 0},
    {98, kind::request, 8, 11, 11, 11, 0},
    {99, kind::request, 3, 5, -1, -1, 0},
    {100, kind::request, 3, 4, 4, 4, 0},
    {101, kind::request, 3, 68, -1, -1, 0},
    {102, kind::request, 3, 7, -1, -1, 0},
    {103, kind::request, 3, 6, -1, -1, 0},
    {104, kind::request, 3, 37, -1, -1, 0},
    {105, kind::request, 3, 71, -1, -1, 0},
    {106, kind::request, 3, 3, -1, -1, 0},
    {107, kind::request, 3, 5, 5, 5, 0},
    {108, kind::request, 3, 8, 5, 5, 0},
    {109, kind::request, 3, 38, -1, -1, 0},
    {110, kind::request, 3, 6, -1, -1, 0},
    {111, kind::request, 3, 5, -1, -1, 0},
    {112, kind::request, 3, 4, 4, 4, 0},
    {113, kind::request, 3, 6, 6, 6, 0},
    {114, kind::request, 3, 6, -1, -1, 0},
    {115, kind::request, 3, 5, 5, 5, flag::again},
    {116, kind::request, 3, 5, 5, 5, flag::again},
    {117, kind::request, 3, 4, -1, -1, 0},
    {118, kind::request, 3, 9, 6, 6, 0},
    {119, kind::request, 3, 5, -1, -1, 0},

}};

// The rules of code c, nullptr outside first_code..last_code.
constexpr const RequestCode* request_code(std::int32_t c) {
  return c >= first_code && c <= last_code ? &request_codes[static_cast<std::size_t>(c - first_code)] : nullptr;
}

// The 1-based position of the session word of code c; 1 when the code names no session.
constexpr std::int32_t usrix(std::int32_t c) {
  const RequestCode* r = request_code(c);
  return r != nullptr && r->session >= 0 ? r->session + 1 : 1;
}

constexpr bool calls_again(std::int32_t c) {
  const RequestCode* r = request_code(c);
  return r != nullptr && (r->flags & flag::again) != 0;
}

static_assert([] {
  for (std::size_t k = 0; k < request_codes.size(); ++k) {
    if (request_codes[k].code != static_cast<std::int32_t>(k) + first_code) return false;
  }
  return true;
}());

}  // namespace tavik::server::entry
