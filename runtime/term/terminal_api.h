// The terminal routines of the tools: a line-oriented terminal with a pending prompt,
// lines of at most 80 characters (read optionally without echo), the test monitor's
// record/playback behind them (see test_monitor.h), and a few process utilities.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

// Opens the terminal; the first call also takes one date-time reading (mdrpdt). Status 0,
// or -1 when there is no standard input.
TAVIK_API void mdrotf(std::int32_t* status);
// Reads one line into an 80-byte buffer, blank-padded; *status 11111 on entry reads
// without echo. Status: 0 read, -1 the line was cut at 80, 4 end of input, 1 end of the
// keyboard file in playback, -2 a terminal or file error.
TAVIK_API void mdrrft(char* buffer, std::int32_t* status);
// Mode 1 adds the text to the pending prompt (255 bytes in all); mode 0 writes the
// prompt, the text and a line feed; mode 2 as 0, flushing when the editor is not in use.
TAVIK_API void mdrwtt_c(std::int32_t mode, const char* text, std::int32_t length);
TAVIK_API void mdrwtt(const std::int32_t* mode, const char* text, const std::int32_t* length);
// n empty lines (recorded in record/playback); nothing for n below 1.
TAVIK_API void mdrlft_c(std::int32_t n);
TAVIK_API void mdrlft(const std::int32_t* n);
// Closes the terminal; the record/playback files stay open.
TAVIK_API void mdrctf();
// 0 when the process counts as interactive (a test mode, or standard input is a
// terminal), 1 otherwise.
TAVIK_API void mdrmod(std::int32_t* status);
TAVIK_API std::int32_t xtilr0_c();
TAVIK_API std::int32_t xtilr0();
// The window size of standard output: 24 and 80 when it cannot be read, otherwise at
// least 10 rows and 20 columns.
TAVIK_API void gshmd0(std::int32_t* rows, std::int32_t* columns);
// Starts the CPU-time counter; mdrctr gives the CPU time used since, in hundredths.
TAVIK_API void mdrcti();
TAVIK_API void mdrctr(std::int32_t* time);
// Sleeps the given milliseconds.
TAVIK_API void mdrslp_c(std::int32_t milliseconds);
TAVIK_API void mdrslp(const std::int32_t* milliseconds);
// Lines of 32-bit characters. When standard input is a terminal and TAVIK_NOEDIT is unset
// they are read through the line editor (UTF-8 keys in a UTF-8 locale, lines up to the
// capacity, at most 32,000; the editor's keys and history; the window's width; a silent
// read shows nothing and stays out of the history). Otherwise in a UTF-8 locale they are
// read with the C library's line reader and written as UTF-8, else through mdrrft and
// mdrwtt_c. Mode 1 writes set the prompt that the next read shows. Read status: the
// number of characters, -1 when they did not fit the capacity (or the line was cut), -2
// at end of input, -3 another error.
TAVIK_API void mdrrftu_c(std::int32_t* status, std::uint32_t* buffer, std::int32_t capacity);
TAVIK_API void mdrwttu_c(std::int32_t mode, const std::uint32_t* text, std::int32_t length);

namespace tavik::term {
// Printable ASCII is the code points 32 to 126. A character's test word has its top bit clear
// exactly when the character is printable ASCII, for any 32-bit value: below 32 the first
// difference wraps, above 126 the second (or, beyond 2^31 + 126, the first). A line is tested by
// or-ing its characters' words, with no compare per character, which a loop over many
// characters at once takes in the fewest steps.
constexpr std::uint32_t printable_ascii_test(std::uint32_t c) { return (c - 32u) | (126u - c); }
constexpr bool printable_ascii_passed(std::uint32_t tests) { return (tests >> 31) == 0; }
constexpr bool printable_ascii(std::span<const std::uint32_t> text) {
  std::uint32_t tests = 0;
  for (const std::uint32_t c : text) tests |= printable_ascii_test(c);
  return printable_ascii_passed(tests);
}

// Narrows a line to its bytes in `out` (room for the line) and tells whether every character
// was printable ASCII; when not, `out` holds nothing of use. It answers as the test words above
// do, sixteen characters a step, on the bytes the characters pack to.
bool narrow_printable_ascii(std::span<const std::uint32_t> text, std::uint8_t* out);

// mdrwttu_c's mode 0 for a line that may be all printable ASCII (code points 32 to 126): such a
// line is written as mode 0 writes it and true returned; any other line is not written at all
// and false returned. The test and the narrowing to bytes are one pass over the line, where a
// caller that tests first and then writes reads every line twice.
bool write_printable_line(std::span<const std::uint32_t> text);
}  // namespace tavik::term
