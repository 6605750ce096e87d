// Event log and operator alerts.
//
// An event is a time-stamped header line ("yyyy-mm-dd hh:mm:ss.hh" and a severity
// header such as "   <Warning>") followed by the message wrapped into lines of at most
// 80 characters; the lines go to the process's log sink (standard output, a memory
// buffer, descriptor 1 or a registered routine). Internal errors, fatal errors and alerts
// also go to the operator (syslog and, when configured, mail); an internal error then
// ends the process with a dump, a fatal error with exit status 3. The line layout and
// the headers are read by operators and log scanners: keep them as they are.
// Any thread may log; lines that threads append to the memory buffer at once stay whole.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Severity codes of an event.
namespace tavik {
inline constexpr std::int32_t event_information = 1;
inline constexpr std::int32_t event_warning = 2;
inline constexpr std::int32_t event_error = 3;
inline constexpr std::int32_t event_internal_error = 4;
inline constexpr std::int32_t event_fatal_error = 5;
inline constexpr std::int32_t event_audit = 6;
inline constexpr std::int32_t event_trace = 7;
inline constexpr std::int32_t event_alert = 8;
// Bytes of one composed event, header line and line ends included.
inline constexpr std::int32_t event_text_size = 500;
}  // namespace tavik

// Routine that log mode 3 calls with (0, line, length) for each line.
using LogLineRoutine = void (*)(std::int32_t, const char* line, std::int32_t length);

// Composing events. Pieces: p > 0 takes the next p bytes of `text`, p < 0 the next -p
// integers of `integers`, p = 0 ends the line. Each returns the sink's result.
TAVIK_API std::int32_t dgevl1_c(std::int32_t ignored, std::int32_t severity, const char* text,
                                const std::int32_t* integers, const std::int32_t* pieces, std::int32_t count);
// An event with one text piece of `length` bytes.
TAVIK_API std::int32_t dgevl2_c(std::int32_t ignored, std::int32_t severity, const char* text,
                                const std::int32_t* integers, std::int32_t length);
// An internal-error event with one text piece; ends the process (fatal stop 4).
TAVIK_API [[noreturn]] void dgass1_c(std::int32_t ignored, const char* text, std::int32_t length);
// One log line of the n bytes (at most 80), without time stamp.
TAVIK_API void dgwol1_c(const char* text, std::int32_t n);

// The log sink. Lines of `buffer` are NUL-ended; |count| lines are written, and an empty
// line follows when count > 0.
TAVIK_API void mdrwol_c(std::int32_t* status, std::int32_t ignored, const char* buffer, std::int32_t count);
TAVIK_API void mdrwol(std::int32_t* status, std::int32_t ignored, const char* buffer, const std::int32_t* count);
// Log mode: 0 standard output, 1 memory buffer and descriptor 1, 2 descriptor 1,
// 3 the registered routine. The memory buffer is a word record: word 0 the used length,
// word 1 the size in bytes, the text from word 2 on.
TAVIK_API void mdrwol0(std::int32_t mode, std::int32_t* memory_buffer);
TAVIK_API void mdrwolr(LogLineRoutine routine);
TAVIK_API void mdrwol_ml(std::int32_t* memory_buffer, const char* line);
// Writes the bytes and a newline to standard output; -1 for a negative length, else 0.
TAVIK_API std::int32_t mdrwfm_c(const char* buffer, std::int32_t offset, std::int32_t length);
TAVIK_API std::int32_t mdrwfm(const char* buffer, const std::int32_t* offset, const std::int32_t* length);

// Operator alerts: mode 0 off, 1 syslog and mail. Recipients (blank-separated) and the
// database name are NUL-terminated texts kept by reference.
TAVIK_API void mdropr0(std::int32_t mode, const char* recipients, const char* database);
TAVIK_API void mdropr_c(std::int32_t* status, const char* buffer, std::int32_t count);
TAVIK_API void mdropr(std::int32_t* status, const char* buffer, const std::int32_t* count);
