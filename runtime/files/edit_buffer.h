// Edit buffer: a small text file held in one caller-supplied area as an array of
// fixed-width lines, so that a configuration file can be read, looked up by keyword,
// changed field by field and written back.
//
// The area holds a header and then as many line slots as fit. The buffer never allocates
// and never writes outside the area given to eb_init; problems are reported as a text in
// the header's message field (empty means success). The layout is shared with the layers
// built on the buffer (parameter files, the location-file writer), which read and set
// line states and argument descriptors directly. It lives only in memory.
//
// Every routine takes the area as given to eb_init; the header starts at the area's first
// 4-byte boundary, so an area of any alignment may be used. The area must hold at least
// tavik::eb_min_area bytes.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik {

inline constexpr std::int32_t eb_line_width = 1000;  // text bytes of every line, blank-padded
inline constexpr std::int32_t eb_arguments = 7;
inline constexpr std::int32_t eb_message_size = 256;
inline constexpr std::int32_t eb_absent = -1;  // start column of an argument that does not exist

// One argument of a line: a field of the line text.
struct EbArgument {
  std::int32_t start;   // column 0..1000, or eb_absent
  std::int32_t length;  // current length of the field
  std::int32_t width;   // minimum length of the field
};

struct EbLine {
  std::int32_t state;  // 0 ordinary; the parameter layer uses 1 and 2
  EbArgument args[eb_arguments];
  std::uint8_t text[eb_line_width];
};

struct EbHeader {
  char message[eb_message_size];  // C string; empty: the last operation succeeded
  char argument[eb_line_width + 4];  // C string: the result of eb_getarg
  std::int32_t capacity;          // line slots in the area
  std::int32_t count;             // lines in use
  std::int32_t changed;           // set by editors that modify the buffer
  std::int32_t first_line;        // byte offset of line slot 0 from the header (not an
                                  // address, so that the area may be moved)
};

// Header size plus the worst alignment loss: the smallest area eb_init accepts.
inline constexpr std::int32_t eb_min_area = static_cast<std::int32_t>(sizeof(EbHeader) + alignof(EbHeader) - 1);

// The header of an area given to eb_init.
EbHeader& eb_header(void* area);
// The lines in use.
std::span<EbLine> eb_lines(EbHeader& header);

// Inserts a line of the given bytes (cut at eb_line_width) before line n (0..count):
// eb_addline for text that may hold any byte.
void eb_insert(EbHeader& header, std::int32_t n, std::span<const std::uint8_t> text);
// Replaces argument k of the line by the bytes: eb_setarg for text that may hold any byte.
void eb_set_argument(EbLine& line, std::int32_t k, std::span<const std::uint8_t> text);
// Sets the message from a printf format (cut to the message field).
void eb_message(EbHeader& header, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tavik

// Empty message, no lines, changed flag 0, capacity = whole line slots that fit after the
// header. An area below tavik::eb_min_area bytes is left untouched.
TAVIK_API void eb_init(void* area, std::int32_t size);
// Appends the lines of the file (read through the channel layer, lines cut at 1000
// bytes; a last line without line feed is kept). A failed open is reported with report
// flag set ("Open failed: %s, code %d"), ignored otherwise.
TAVIK_API void eb_readfile(void* area, const char* file, std::int32_t report);
// Writes every line without its trailing blanks; the file is created or truncated.
TAVIK_API void eb_writefile(void* area, const char* file);
// Inserts the C string (cut at 1000 bytes) as line n (0..count): state 0, no arguments.
TAVIK_API void eb_addline(void* area, std::int32_t n, const char* text);
// Removes line n; numbers out of range are ignored.
TAVIK_API void eb_delline(void* area, std::int32_t n);
// Copies argument k of line n without trailing blanks into the argument field (empty when
// the line or the argument does not exist); clears the message.
TAVIK_API void eb_getarg(void* area, std::int32_t n, std::int32_t k);
// Replaces argument k of line n by the C string, widening or narrowing its field and
// shifting the rest of the line.
TAVIK_API void eb_setarg(void* area, std::int32_t n, std::int32_t k, const char* text);
// Compares a blank-padded field with a keyword: -1, 0 or 1; exact 0 ignores case.
TAVIK_API std::int32_t eb_spccmp(const char* field, std::int32_t length, const char* keyword, std::int32_t exact);
