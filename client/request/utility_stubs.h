// The utility, backup and dump request stubs of the process-wide path. P is a 136-word
// caller record, T three value words, S an outgoing word buffer, B a result buffer of which
// only the header is sent; C128 and C256 fields are exactly that many bytes.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

TAVIK_API void dxcll4(std::int32_t* r);
// Six status words come back into `status_words`.
TAVIK_API void dxgbs4(std::int32_t* r, std::int32_t* status_words);
TAVIK_API void dxgds4(std::int32_t* r, std::int32_t* t);
TAVIK_API void dxopl4(std::int32_t* r, const std::int32_t* t);
TAVIK_API void dmparser4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dxwcrd4(std::int32_t* p);
// Two words come back into `words`.
TAVIK_API void dxwidb4(std::int32_t* r, const char* file, std::int32_t* words);
TAVIK_API void dxwrdb4(std::int32_t* r, const char* first, const char* second);
TAVIK_API void dxwrfn4(std::int32_t* r, std::int32_t* t, char* names);
TAVIK_API void dxwrsd4(std::int32_t* p);
TAVIK_API void dxwrlr4(std::int32_t* r, std::int32_t* b);
TAVIK_API void dxwrlt4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dxwsha4_c(std::int32_t* r, std::int32_t first, std::int32_t second, const char* name,
                         const char* path);
TAVIK_API void dxwudb4_c(std::int32_t* r, std::int32_t first, std::int32_t second, const std::int32_t* s);
TAVIK_API void dxwufn4_c(std::int32_t* r, std::int32_t value, const char* file);
