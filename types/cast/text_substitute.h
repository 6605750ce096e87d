// Filling the "%"-markers of a text with parameter values into output lines of at most
// 80 characters, broken at blanks, for messages built from several text pieces.
//
// The caller holds a two-word state: a position and a bitmap of the parameters used.
//   0    start a new text (bitmap cleared, the line from position 0);
//   -k   the line holds k characters: append the start of a new text piece;
//   +k   the line was full: go on with the same text at its 0-based position k on a new
//        line.
// After a call the state is +k when the line is full (call again with the same text), -k
// when the piece is used up with k characters on the line (0 when nothing is on it), and
// 0 after a call with an empty text, which ends the line. *line_length receives the
// characters on the line, written at output + offset.
//
// Each "%" and the character after it are replaced by a parameter: the table holds
// entries of three words (length, offset into the parameter data, code) ended by a length
// of 0; among the first 32 entries not used yet, the first whose code is the character
// minus 64 ("A" selects code 1) is taken, else the first unused one.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

TAVIK_API void lrsub0_c(std::int32_t* state, std::uint8_t* output, std::int32_t offset, std::int32_t* line_length,
                        const std::uint8_t* text, std::int32_t text_length, const std::int32_t* parameters,
                        const std::uint8_t* parameter_data);
TAVIK_API void lrsub0(std::int32_t* state, std::uint8_t* output, const std::int32_t* offset,
                      std::int32_t* line_length, const std::uint8_t* text, const std::int32_t* text_length,
                      const std::int32_t* parameters, const std::uint8_t* parameter_data);
