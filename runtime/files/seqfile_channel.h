// Sequential files, channel layer: up to 25 files open at a time in a process-wide channel
// table, read or written record by record in a record format fixed at open.
//
// Every routine takes the caller's control record of three 32-bit words:
//   word 0  on entry the open code, carriage-control code or close code; the result
//   word 1  the channel number 1..25 (set by the open, read by the others)
//   word 2  on open the record length; after a read the bytes stored; for a write of a
//           text format the length of the record
// Open code: units digit the access (1 read, 2 write, 3 append), tens digit the record
// format (0 text lines, 1 and 3 carriage-control text, 2 fixed-length binary records),
// hundreds digit 1 asks for the results 4 (format 1) and 3 (format 3) on success.
//
// Opens and closes may run in any threads at once; each open gets a channel of its own.
// A channel is then used only by the thread that opened it (or one it hands the number to).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

// Word indexes of the control record.
inline constexpr int seq_code = 0;
inline constexpr int seq_channel = 1;
inline constexpr int seq_length = 2;

inline constexpr std::int32_t seq_channels = 25;

}  // namespace tavik

// --- Open and close --------------------------------------------------------------------------

// Opens the file (name ended by a blank or NUL, resolved along the search path) on the
// first free channel. 0 opened; 2 appended file created; 3 or 4 as above; -1 name too
// long, unresolvable or ENOTDIR; -2 not found; -3 protection; -5 no free channel or no
// descriptor; -6 disk full; -9 bad access digit or another failure.
TAVIK_API void mdrsan(std::int32_t* control, const char* name);
// As mdrsan for a blank-padded name (up to its first blank within 256 bytes).
TAVIK_API void mdrsao(std::int32_t* control, const char* name);
// Closes the channel. Close code: a last digit 1 deletes the file (1 when that fails);
// the code without it gives 0 when a multiple of 100, else 2. -3 when the close failed.
TAVIK_API void mdrsac(std::int32_t* control);
// Copies the channel's file name into the buffer (256 bytes) as a C string.
TAVIK_API void mdrsai(std::int32_t* control, char* name);

// --- Records ---------------------------------------------------------------------------------

// Reads one record into the buffer (at most the record length). 0 read; -1 the line was
// longer (the rest skipped); 100 end of file (bytes of a last line without line feed are
// stored); -3 read failed; -5 bad channel number; -9 channel not open.
TAVIK_API void mdrsar(std::int32_t* control, std::uint8_t* record);
// Writes one record, with the carriage-control separator for formats 1 and 3 (code 0 line
// feed, 1 line feed and form feed, 2 two line feeds, 3 carriage return and overstrike).
TAVIK_API void mdrsaw(std::int32_t* control, const std::uint8_t* record);
