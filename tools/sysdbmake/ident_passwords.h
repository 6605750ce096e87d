// Passwords of the built-in idents that the database generator sets when it makes a
// database, and the removal of the temporary ident SYSTEM at the end of creation.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Builds the dictionary ident's password from the start index into an 18-byte field; the
// SQL tool builds it by the same routine.
TAVIK_API void ugspn3_c(std::int32_t start, char* password);
