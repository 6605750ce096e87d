// Line breaking of message texts: a separator (for example a line mark and an indent)
// replaces the last blank that ends a line of the given width.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Breaks the *length bytes at buffer + offset into lines of `width` bytes, in place and
// within `capacity` bytes: the last blank in each window becomes the separator; a window
// without a blank, followed by more text, is broken after its last byte by inserting
// the separator. Breaking stops when the separator no longer fits. *length becomes the
// new length; the line count (0 for an empty text) is stored in *lines and returned.
TAVIK_API std::int32_t dgbrl1_c(char* buffer, std::int32_t offset, std::int32_t* length, std::int32_t capacity,
                                std::int32_t* lines, std::int32_t width, const char* separator,
                                std::int32_t separator_length);
TAVIK_API std::int32_t dgbrl1(char* buffer, const std::int32_t* offset, std::int32_t* length,
                              const std::int32_t* capacity, std::int32_t* lines, const std::int32_t* width,
                              const char* separator, const std::int32_t* separator_length);
