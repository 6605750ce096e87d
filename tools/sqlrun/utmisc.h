// The prompt routine with its answer rules and the diagnostic printer that the sign-on,
// the administration dialogs and the session share.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::sqlrun {

inline constexpr std::int32_t answer_size = 80;

// The password field of the dictionary ident: the built password, then blanks.
inline constexpr std::int32_t dictionary_password_field = 128;

// Prompt modes; the negative of a mode omits the empty line before the prompt.
inline constexpr std::int32_t prompt_name = 1;     // upper-cased unless quoted
inline constexpr std::int32_t prompt_text = 2;     // as typed
inline constexpr std::int32_t prompt_integer = 3;  // the field receives the 32-bit integer
inline constexpr std::int32_t prompt_secret = 4;   // as typed, without echo

// Prompt results besides a negative read error.
inline constexpr std::int32_t answer_given = 0;
inline constexpr std::int32_t answer_empty = 1;
inline constexpr std::int32_t answer_interrupted = 2;
inline constexpr std::int32_t answer_help = 3;
inline constexpr std::int32_t answer_malformed = -1;
inline constexpr std::int32_t answer_unbalanced_quote = 4;  // state of the answer rules

// The message lines of the interface's last failure, one per call (a request record of
// five words, an 80-byte line and its length); installed by the session once it has the
// interface. Without one every diagnostic falls back to its code line.
inline constexpr std::int32_t message_request_words = 5;
using MessageLineSource = void (*)(std::int32_t* request, std::uint8_t* line, std::int32_t* length);
void use_message_lines(MessageLineSource source);
MessageLineSource message_lines();

}  // namespace tavik::sqlrun

TAVIK_API void utpmt2_c(std::int32_t* mode, const std::uint8_t* prompt, std::int32_t prompt_length,
                        std::uint8_t* answer, std::int32_t* answer_length);
TAVIK_API void utans2(std::uint8_t* answer, std::int32_t* length, std::int32_t* state);
TAVIK_API void uterr2_c(const std::int32_t* status, const std::uint8_t* text, std::int32_t text_length);
// Builds the dictionary ident's password for the seed into a 128-byte field. It must be
// the password the database generator gave the ident, so both take it from the shared
// builder; every caller passes the builder's dictionary start index as the seed.
TAVIK_API void utspn3_c(std::int32_t seed, std::uint8_t* password);
