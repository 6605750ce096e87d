// The database generator's questions on the terminal: the databank files and sizes and the
// password of SYSADM, each answer checked before it is taken.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Read status of the terminal at end of input.
inline constexpr std::int32_t kEndOfInput = 4;

// On entry *flag is the mode (0 ask the questions, otherwise only the heading); on return
// 0 accepted, -1 cancelled. Files are 256-byte fields, sizes four words, the password an
// 18-byte field. A cancel in batch use ends the process with exit status 2.
TAVIK_API void ugpmt4(std::int32_t* flag, char* sysdb, char* transdb, char* logdb, char* sqldb, std::int32_t* sizes,
                      char* password);
// One file name question; the name is a 256-byte field. Status 0 accepted, -1 cancelled.
TAVIK_API void uggfn3_c(const char* prompt, std::int32_t prompt_length, char* file_name, std::int32_t* status);
// One size question. Status 0 accepted, -1 cancelled.
TAVIK_API void ugsiz3_c(const char* prompt, std::int32_t prompt_length, std::int32_t* size, std::int32_t* status);
