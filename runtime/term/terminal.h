// The terminal layer: open, read a line of at most 80 characters, write, line feeds and
// close, through the line editor when standard input is a terminal and editing is not
// switched off (TAVIK_NOEDIT), otherwise through standard input in canonical mode.
//
// Texts written with mode 1 are collected as the pending prompt (at most 255 bytes),
// which is shown before the next line written or read. One terminal per process, used by
// one thread at a time.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::term {

// The status word that asks a read for silent input (no echo).
inline constexpr std::int32_t silent_request = 11111;
// Characters of a terminal line.
inline constexpr std::int32_t terminal_line = 80;

// Read statuses.
inline constexpr std::int32_t read_ok = 0;
inline constexpr std::int32_t read_cut = -1;
inline constexpr std::int32_t read_error = -2;
inline constexpr std::int32_t read_end_of_input = 4;

}  // namespace tavik::term

// Opens the terminal: 0, or -1 when there is no standard input.
TAVIK_API void otfmd0_c(std::int32_t* status);
TAVIK_API void otfmd0(std::int32_t* status);
// Reads a line into the 80-byte buffer, blank-padded; *status 11111 on entry asks for
// silent input. Status 0, -1 cut at 80, 4 end of input, -2 a terminal error.
TAVIK_API void rftmd0_c(char* buffer, std::int32_t* status);
TAVIK_API void rftmd0(char* buffer, std::int32_t* status);
// Mode 1 adds the text to the pending prompt; otherwise writes the prompt, the text and a
// line feed (with the editor a carriage return follows; without it mode 2 flushes).
TAVIK_API void wttmd0_c(std::int32_t mode, const char* text, std::int32_t length);
TAVIK_API void wttmd0(const std::int32_t* mode, const char* text, const std::int32_t* length);
// A carriage return and n line feeds (nothing for n below 1).
TAVIK_API void lftmd0_c(std::int32_t n);
TAVIK_API void lftmd0(const std::int32_t* n);
// Closes the terminal, ending the line editor when it was in use.
TAVIK_API void ctfmd0_c();
TAVIK_API void ctfmd0();
