// Line I/O of the tools: lines read from the terminal or from command files (which may
// open further command files, ten inputs deep at most), lines written to the terminal,
// and three logs (input, output, input and output) plus a one-shot output file that
// receive what passes. One state per process, used by one thread at a time.
//
// File names are 64-character blank-padded fields (a NUL also ends them). Lines read are
// 80 characters, blank-padded.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Opens: all logs off, input from the terminal, logging on, the stop option and a pending
// open error cleared. *status -22 on entry: no terminal (no echo, no terminal output),
// status 0; otherwise the terminal is opened (mdrotf) and its status returned.
TAVIK_API void dgotf1(std::int32_t* status);
// Closes the logs and any command files, switches the one-shot file off and closes the
// terminal when it is open.
TAVIK_API void dgctf1();

// Reads one line; *status 11111 on entry asks for silent input. Status: 0 read, -1 cut,
// 4 end of input (also at the end of the outermost command file with the stop option),
// 1 a pending open error (or the end of a playback file), -2 an error.
TAVIK_API void dgrwp1_c(std::int32_t* status, const char* prompt, std::int32_t prompt_length, char* buffer);
TAVIK_API void dgrwp1(std::int32_t* status, const char* prompt, const std::int32_t* prompt_length,
                      char* buffer);

// Writes one line: to the terminal, the output and in/out logs and the one-shot file.
TAVIK_API void dgwtt1_c(const char* text, std::int32_t length);
TAVIK_API void dgwtt1(const char* text, const std::int32_t* length);
// Appends text + offset (at most 16,000 characters) to the line being assembled, which is
// written first when the piece would take it past 16,000; more = 0 writes the line.
TAVIK_API void dgwtt2_c(std::int32_t more, const char* text, std::int32_t offset, std::int32_t length);
TAVIK_API void dgwtt2(const std::int32_t* more, const char* text, const std::int32_t* offset,
                      const std::int32_t* length);

// 1, 2, 3 open the input, output or in/out log on the file; -1, -2, -3 close it; 4 makes
// the file the current input as a command file; 5 names the one-shot output file and
// switches it on, -5 off; 6 and -6 switch logging on and off.
TAVIK_API void dglog1_c(std::int32_t operation, const char* name);
TAVIK_API void dglog1(const std::int32_t* operation, const char* name);

// Options: 1 echo of command-file lines, 2 terminal output, 3 stop at the end of command
// files; on is non-zero.
TAVIK_API void dgopt1_c(std::int32_t option, std::int32_t on);
TAVIK_API void dgopt1(const std::int32_t* option, const std::int32_t* on);
