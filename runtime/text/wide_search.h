// The search for one character in a text of four-byte characters (the UTF-32 lines of the
// tools and the statement texts they hand to the interface). Texts of wchar_t's width go to
// the C library's wide-character search, which compares several characters at a time; the
// texts are searched once per line or statement, so the plain loop was a cost of every one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <span>

namespace tavik {

// The first `c` in `text`, or its end.
inline std::span<const std::uint32_t>::iterator find_wide(std::span<const std::uint32_t> text,
                                                          std::uint32_t c) {
  if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
    if (text.empty()) return text.end();
    const auto* start = reinterpret_cast<const wchar_t*>(text.data());
    const wchar_t* at = std::wmemchr(start, static_cast<wchar_t>(c), text.size());
    return at == nullptr ? text.end() : text.begin() + (at - start);
  } else {
    return std::ranges::find(text, c);
  }
}

}  // namespace tavik
