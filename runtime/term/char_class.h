// Character classes and case mapping of ISO 8859-1 (Latin-1), as the line editor uses
// them for words, case commands and the display of control characters.
//
// Classes: blank (space, no-break space), digit, control (0..31 and 127..159), upper-case
// letter, lower-case letter, other printable. Values outside 0..255 are in no class and
// map to themselves.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

TAVIK_API std::int32_t Isdigit(std::int32_t c);
TAVIK_API std::int32_t Isalpha(std::int32_t c);
TAVIK_API std::int32_t Isalnum(std::int32_t c);
// Every class but control.
TAVIK_API std::int32_t Isprint(std::int32_t c);
// The letter pairs of Latin-1; sharp s and y with diaeresis have no upper-case form.
TAVIK_API std::int32_t Toupper(std::int32_t c);
TAVIK_API std::int32_t Tolower(std::int32_t c);
