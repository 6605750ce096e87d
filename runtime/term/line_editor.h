// The terminal line editor: reads one line from the terminal (at most 80 characters
// through these routines; the wide terminal lines of terminal_api.h read longer lines of
// code points through it) with Emacs-style editing keys, a kill buffer, a repeat count, a history of previous
// lines with search, and a single-line display that scrolls horizontally.
//
// It talks to the terminal directly: descriptor 0 for keys, descriptor 1 for output and
// for the terminal settings, which it switches to non-canonical mode without echo only
// for the duration of one read. One editor per process, used by one thread at a time.
// Modes of a read: 1 normal input with history, 2 silent input (nothing is echoed, no
// history; for passwords), 3 a nested prompt of the editor itself.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Starts the editor (its state and history on the first call), takes the terminal's
// settings and special characters and binds the keys. 0, or -1 when the settings of
// descriptor 1 cannot be read or a binding fails.
TAVIK_API std::int32_t mdeeb0();
// Reads one line into the buffer: its length, -2 for the end-of-file character on an
// empty line, -1 when the input ended, the capacity exceeds 80, the prompt 255 bytes, the
// mode is not 1 or 2, or the terminal cannot be set up (not a terminal, or echo off).
TAVIK_API std::int32_t mdeer0(const char* prompt, std::int32_t prompt_length, char* buffer,
                              std::int32_t capacity, std::int32_t mode);
// Ends the editor and restores the terminal settings taken at the start.
TAVIK_API void mdeee0();
// The editing loop of one read (modes 1 to 3) on a terminal that is already set up.
TAVIK_API std::int32_t ed_read(const char* prompt, std::int32_t prompt_length, char* buffer,
                               std::int32_t capacity, std::int32_t mode);
