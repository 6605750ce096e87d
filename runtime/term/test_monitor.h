// The test monitor's record/playback layer between the public terminal routines and the
// terminal layer.
//
// TAVIK_TM_MODE selects it: RECORD (1) writes every line read into a keyboard file and
// every line shown into a screen file; PLAYBACK (2) reads the keyboard file instead of
// the terminal and writes the screen file of the replay under a name of its own; TIMMOD
// (3) only runs the simulated clock; NORMAL (4), or anything else, none of it. The files
// are opened by the first open in modes 1 and 2 and stay open until the process ends.
// Silent input (passwords) goes into the keyboard file, which playback needs, but never
// into a screen file; both files are created readable by their owner only.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::term {

// The test-monitor mode of the terminal record (1..4), taken from the environment on
// first use.
std::int32_t terminal_test_mode();

}  // namespace tavik::term

// 1 when the terminal record's mode is a test mode (1 to 3), else 0; stored and returned.
TAVIK_API std::int32_t begtm0(std::int32_t* mode);
// Opens the record/playback files (once, in modes 1 and 2), then the terminal layer.
// A file that cannot be opened ends the process (status 2) after a message.
TAVIK_API void bestm0(std::int32_t* status);
TAVIK_API void otfmd1(std::int32_t* status);
// Reads a line from the terminal (recording it) or from the keyboard file. Status as
// rftmd0_c, and 1 at the end of the keyboard file.
TAVIK_API void rftmd1(char* buffer, std::int32_t* status);
TAVIK_API void wttmd1_c(std::int32_t mode, const char* text, std::int32_t length);
TAVIK_API void lftmd1_c(std::int32_t n);
TAVIK_API void ctfmd1();
