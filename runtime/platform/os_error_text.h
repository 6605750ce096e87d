// Texts of OS error words: what operators read in logs and utilities print.
//
// The operation names (status.h), the condition texts of the platform layer and the
// errno mnemonics are fixed texts of the system's external face.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// One pair of the errno mnemonic table; the table ends with the pair (0, "").
struct ErrnoMnemonic {
  std::int32_t value;
  const char* text;  // "[ENAME] "
};

// Writes the text of OS error word `os_word` at buffer + offset, at most `capacity`
// bytes, unterminated; `used` receives the length. Result -2 when the text was cut,
// -1 when the capacity is outside 1..32767.
TAVIK_API void mdrerm_c(std::int32_t* status, char* buffer, std::int32_t offset, std::int32_t* used,
                        std::int32_t capacity, std::int32_t os_word);
TAVIK_API void mdrerm(std::int32_t* status, char* buffer, const std::int32_t* offset, std::int32_t* used,
                      const std::int32_t* capacity, const std::int32_t* os_word);

// The errno mnemonic table, for utilities that print errno names.
TAVIK_API const ErrnoMnemonic* get_errtxt();
