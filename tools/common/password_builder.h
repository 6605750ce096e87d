// The run-time password of the dictionary ident TAVIK_DD. The password is stored nowhere:
// the database generator sets it when it makes a database and the SQL tool builds it again
// whenever it logs in as that ident, so both must take it from this one routine. The
// table, the start index and the stepping rule are therefore a fixed format: changing any
// of them locks the tools out of every database made before.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::tools {

// Characters of a built password: each is picked from this table.
inline constexpr std::size_t kPasswordTableSize = 37;
// Every caller passes this start index.
inline constexpr std::int32_t kDictionaryPasswordStart = 11;
// Characters of the password field and of a built password.
inline constexpr std::size_t kPasswordLength = 18;

// Fills `password` with blanks, then picks 18 characters from the table: the first at the
// start index; after each pick a step that begins at the start index grows by the start
// index and the position moves on by the step, modulo the table size.
void BuildPassword(std::int32_t start, std::span<char, kPasswordLength> password);

}  // namespace tavik::tools
