// Names of stored statements as the statement text gives them and the catalog keeps them.
#pragma once

#include <cstdint>
#include <string>

namespace tavik::server::requests::stored_statement_get {

// `length` national characters of `text` from character `offset` as the catalog keeps the
// name: narrowed to bytes, its quotes removed, folded to upper case unless it was quoted.
// Empty when it has no 8-bit form.
std::string catalog_name(const std::uint8_t* text, std::int32_t offset, std::int32_t length);

}  // namespace tavik::server::requests::stored_statement_get
