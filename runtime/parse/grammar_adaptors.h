// By-reference adaptors through which generated grammar drivers (whose code passes every
// argument by address) reach the memory pool, scanner and parser; the program shell that
// runs a tool under a memory pool; and the SOUNDEX field adaptor.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

namespace tavik {

// Main routine of a tool run by CamExecute.
using CamMain = std::int32_t (*)(MemPool* pool, std::int32_t argc, char** argv);

// Longest message or repair text that gresl3/gresr3 copy.
inline constexpr std::int32_t error_text_copy_max = 80;

// A record of `bytes` (> 0) bytes from the pool, named by the 1-based word index from
// base, as grmem3_c makes it but with its contents left as they are: for a large record
// whose owner writes every word before reading it. An exhausted pool leaves through its
// trap.
std::int32_t uncleared_word_record(std::int32_t* base, MemPool* pool, std::int32_t bytes);

}  // namespace tavik

TAVIK_API void grpcr3(tavik::Parser** parser, tavik::MemPool* pool, const tavik::PrsTableSet* tables);
TAVIK_API void grscr3(tavik::Scanner** scanner, tavik::MemPool* pool, const tavik::ScnTableSet* tables);
TAVIK_API void grpde3(tavik::Parser** parser);
TAVIK_API void grsde3(tavik::Scanner** scanner);
TAVIK_API void grper3(tavik::Parser** parser, tavik::Scanner** scanner, tavik::ErrRecord** chain);
TAVIK_API void grene3(tavik::ErrRecord** record, tavik::ErrRecord** next);
TAVIK_API void greto3(tavik::ErrRecord** record, std::int32_t* offset, std::int32_t* length);
TAVIK_API void gresl3(tavik::ErrRecord** record, char* buffer, std::int32_t* length);
TAVIK_API void gresr3(tavik::ErrRecord** record, char* buffer, std::int32_t* length);
TAVIK_API void grsbu3(tavik::Scanner** scanner, const char* buffer);
TAVIK_API void grssi3(tavik::Scanner** scanner, const std::int32_t* length);
TAVIK_API void grsun3(tavik::Scanner** scanner);
TAVIK_API std::int32_t grppa3(tavik::Parser** parser, const std::int32_t* token, std::int32_t* result);
TAVIK_API std::int32_t grsca3(tavik::Scanner** scanner, std::int32_t* token);
TAVIK_API std::int32_t grsli3(tavik::Scanner** scanner, std::int32_t* line);
TAVIK_API std::int32_t grsof3(tavik::Scanner** scanner, std::int32_t* offset);
TAVIK_API std::int32_t grsle3(tavik::Scanner** scanner, std::int32_t* length);
TAVIK_API std::int32_t grhas3_c(const char* base, std::int32_t offset, std::int32_t length, std::int32_t n);
TAVIK_API void grpva3_c(tavik::Parser* parser, std::int32_t k, std::intptr_t value);
TAVIK_API std::intptr_t grgva3_c(tavik::Parser* parser, std::int32_t k);
TAVIK_API std::int32_t grpss3(tavik::Parser** parser);
TAVIK_API void grmem3_c(std::int32_t* base, tavik::MemPool* pool, std::int32_t* index, std::int32_t bytes);
// SOUNDEX code (six digits, no terminator) of source[source_offset..+length) written to
// target + target_offset.
TAVIK_API void grsdx3_c(char* target, std::int32_t target_offset, const char* source,
                        std::int32_t source_offset, std::int32_t length);

TAVIK_API std::int32_t CamExecute(tavik::CamMain main_routine, std::int32_t argc, char** argv);
TAVIK_API void CamHeader(const char* tool_name, const char* version);
