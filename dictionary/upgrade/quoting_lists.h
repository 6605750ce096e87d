// The words of each earlier release that it accepted as names but that are reserved now,
// so that a rewritten text writes them as delimited identifiers. Each grammar's quoted_word
// nonterminal lists the same words; the tests hold the two together.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tavik::dictionary::upgrade {

// release: 7, 8, 9 or 10 (7.1, 7.2, 7.3, 8.1); empty for any other code.
std::span<const std::string_view> quoting_list(std::int32_t release);

}  // namespace tavik::dictionary::upgrade
