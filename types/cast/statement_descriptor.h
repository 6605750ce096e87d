// Statement descriptors: how a prepared statement's result columns and parameters are
// described to the client, the accessors the client interfaces read them with, and the
// conversion of the older name descriptor.
//
// Layout (part of the exchanged format: the engine sends it with the compile reply).
// Runs of 32-bit words in a word space, named by the 1-based word index of word 0;
// offsets in words from word 0 unless stated.
//   Header:  0 size in words, 1 word offset of the name area, 2 size again, 3 number of
//            statement sections, 4 word offset of the first section (9), 5 header words
//            of a section (8), 6 words of an entry (9), 7 and 8 not used here.
//   Section: 0 statement type code, 1 0, 2 a second value, 3 output entries, 4 input
//            entries, 5 byte offset of the section's name text (the cursor of a positioned
//            statement) counted in the name area, as the engine writes it from protocol
//            level 25 on; older engines and a converted name descriptor count it from word
//            0 (the receiver subtracts 4 x word 1 when it keeps such a descriptor), 6 its
//            length in bytes, 7 the called routine's dictionary identifier in the
//            descriptor the routine compiler builds for a routine call (else not used);
//            then the output entries, then the input entries; the next section follows
//            the last input entry.
//   Entry:   0 host data-type code (the magnitude counts; a negative code is nullable),
//            1 length or precision n (a LOB's low maximum word), 2 scale (a LOB's high
//            maximum word), 3 byte offset of the label in the name area, 4 its length,
//            5..7 the engine's (6: a routine call's parameter ordinal), 8 flags as a
//            decimal number: hundreds the parameter mode (0 none, 1 in, 2 out, 3 in-out),
//            tens 1 for updatable, units 1 for unnamed; a routine call's parameter entry
//            also carries its ordinal in the thousands and above.
//   Name area: the label texts back to back, up to the descriptor's size.
// Name descriptor (the older form, converted only): 0 size, 1 word offset of the name
// area, 3 outputs, 4 inputs, 5 byte offset of the statement's name text, 6 its length,
// from 7 the entries of 5 words (entry words 0..4), the name area as above.
//
// A descriptor comes from the other side of a connection, so the accessors check every
// count and offset they follow against the descriptor's size: a section or entry outside
// it is not found (0), and the counting, label and row-layout routines report -1.
// Each `_c` routine takes its scalars by value; its twin without the suffix takes every
// argument by reference and only forwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::statement_descriptor {

inline constexpr std::int32_t header_words = 9;
inline constexpr std::int32_t section_header_words = 8;
inline constexpr std::int32_t entry_words = 9;

// Header words.
inline constexpr int at_size = 0;
inline constexpr int at_names = 1;
inline constexpr int at_size_again = 2;
inline constexpr int at_sections = 3;
inline constexpr int at_first_section = 4;
inline constexpr int at_section_header_words = 5;
inline constexpr int at_entry_words = 6;
// Section words.
inline constexpr int at_type_code = 0;
inline constexpr int at_zero = 1;
inline constexpr int at_second_value = 2;
inline constexpr int at_outputs = 3;
inline constexpr int at_inputs = 4;
inline constexpr int at_name_offset = 5;
inline constexpr int at_name_length = 6;
inline constexpr int at_routine = 7;
// Entry words.
inline constexpr int at_type = 0;
inline constexpr int at_length = 1;
inline constexpr int at_scale = 2;
inline constexpr int at_label_offset = 3;
inline constexpr int at_label_length = 4;
inline constexpr int at_ordinal = 6;
inline constexpr int at_flags = 8;
// Units of the flags' decimal digits.
inline constexpr std::int32_t flag_unnamed = 1;
inline constexpr std::int32_t flag_updatable = 10;
inline constexpr std::int32_t flag_mode_unit = 100;
inline constexpr std::int32_t flag_ordinal_unit = 1000;
// Parameter modes (the hundreds digit of the flags).
inline constexpr std::int32_t mode_none = 0;
inline constexpr std::int32_t mode_in = 1;
inline constexpr std::int32_t mode_out = 2;
inline constexpr std::int32_t mode_inout = 3;

// Name descriptor words and entry size.
inline constexpr int nmd_at_size = 0;
inline constexpr int nmd_at_names = 1;
inline constexpr int nmd_at_outputs = 3;
inline constexpr int nmd_at_inputs = 4;
inline constexpr int nmd_at_name_offset = 5;
inline constexpr int nmd_at_name_length = 6;
inline constexpr int nmd_at_entries = 7;
inline constexpr std::int32_t nmd_entry_words = 5;

}  // namespace tavik::statement_descriptor

// --- Conversion of a name descriptor ---------------------------------------------------------

// Words the converted descriptor needs: 17 + 9 x (outputs + inputs) + the name area's
// size; 0 for a malformed name descriptor.
TAVIK_API std::int32_t lrnmdtosndsize2_c(const std::int32_t* space, std::int32_t name_descriptor);
TAVIK_API std::int32_t lrnmdtosndsize2(const std::int32_t* space, const std::int32_t* name_descriptor);
// Writes the converted descriptor, one section, into an allocation of that size at
// target; a malformed name descriptor (or target 0) writes nothing.
TAVIK_API void lrnmdtosnd2_c(std::int32_t* space, std::int32_t name_descriptor, std::int32_t target,
                             std::int32_t type_code, std::int32_t second_value);
TAVIK_API void lrnmdtosnd2(std::int32_t* space, const std::int32_t* name_descriptor,
                           const std::int32_t* target, const std::int32_t* type_code,
                           const std::int32_t* second_value);

// --- Sections and entries ----------------------------------------------------------------------

// The n-th section (1-based) and the section after a given one; 0 when there is none.
TAVIK_API void lrsndsndstmnth2_c(std::int32_t* section, const std::int32_t* space, std::int32_t descriptor,
                                 std::int32_t n);
TAVIK_API void lrsndsndstmnth2(std::int32_t* section, const std::int32_t* space,
                               const std::int32_t* descriptor, const std::int32_t* n);
TAVIK_API void lrsndsndstmnext2_c(std::int32_t* section, const std::int32_t* space, std::int32_t descriptor);
TAVIK_API void lrsndsndstmnext2(std::int32_t* section, const std::int32_t* space,
                                const std::int32_t* descriptor);
// The n-th output and the n-th input entry (1-based) of a section; 0 when there is none.
TAVIK_API void lrsndsndentnth2_c(std::int32_t* entry, const std::int32_t* space, std::int32_t descriptor,
                                 std::int32_t section, std::int32_t n);
TAVIK_API void lrsndsndentnth2(std::int32_t* entry, const std::int32_t* space, const std::int32_t* descriptor,
                               const std::int32_t* section, const std::int32_t* n);
TAVIK_API void lrsndsndentinth2_c(std::int32_t* entry, const std::int32_t* space, std::int32_t descriptor,
                                  std::int32_t section, std::int32_t n);
TAVIK_API void lrsndsndentinth2(std::int32_t* entry, const std::int32_t* space,
                                const std::int32_t* descriptor, const std::int32_t* section,
                                const std::int32_t* n);

// --- Parameter modes and flags -----------------------------------------------------------------

// Input entries usable in a direction: those in-out, and those out when mode is 2, those
// in when mode is 1; -1 for a malformed section.
TAVIK_API std::int32_t lrsndcountparm2_c(const std::int32_t* space, std::int32_t descriptor,
                                         std::int32_t section, std::int32_t mode);
TAVIK_API std::int32_t lrsndcountparm2(const std::int32_t* space, const std::int32_t* descriptor,
                                       const std::int32_t* section, const std::int32_t* mode);
// The mode digit times 100.
TAVIK_API std::int32_t lrsndgetparmm2_c(const std::int32_t* space, std::int32_t entry);
TAVIK_API std::int32_t lrsndgetparmm2(const std::int32_t* space, const std::int32_t* entry);
// 1 when the entry is no parameter, or its mode answers the question (1 in or in-out,
// 2 out or in-out, 3 in, 4 out, 5 in-out); else 0.
TAVIK_API std::int32_t lrsndparmmode2_c(const std::int32_t* space, std::int32_t entry, std::int32_t question);
TAVIK_API std::int32_t lrsndparmmode2(const std::int32_t* space, const std::int32_t* entry,
                                      const std::int32_t* question);
// The tens (updatable) and the units (unnamed) digit of the flags.
TAVIK_API void lrsndentupdatable2_c(std::int32_t* result, const std::int32_t* space, std::int32_t entry);
TAVIK_API void lrsndentupdatable2(std::int32_t* result, const std::int32_t* space, const std::int32_t* entry);
TAVIK_API void lrsndentunnamed2_c(std::int32_t* result, const std::int32_t* space, std::int32_t entry);
TAVIK_API void lrsndentunnamed2(std::int32_t* result, const std::int32_t* space, const std::int32_t* entry);

// --- Labels ----------------------------------------------------------------------------------------

// *length receives the label's full length and min(room, length) bytes go to
// target + target_offset; a label outside the descriptor gives -1 and copies nothing.
TAVIK_API void lrsndentlabel2_c(std::int32_t target_offset, std::uint8_t* target, std::int32_t room,
                                std::int32_t* length, const std::int32_t* space, std::int32_t entry,
                                std::int32_t descriptor);
TAVIK_API void lrsndentlabel2(const std::int32_t* target_offset, std::uint8_t* target,
                              const std::int32_t* room, std::int32_t* length, const std::int32_t* space,
                              const std::int32_t* entry, const std::int32_t* descriptor);

// --- Storage sizes and the row of output values ------------------------------------------------

// Bytes of one value in a row by host data-type code; 0 for an invalid code (or a
// negative length, or a size beyond 32 bits).
TAVIK_API std::int32_t lrsndtypestoragesize1_c(std::int32_t code, std::int32_t length, std::int32_t scale);
TAVIK_API std::int32_t lrsndtypestoragesize1(const std::int32_t* code, const std::int32_t* length,
                                             const std::int32_t* scale);
// Bytes of the length number of a varying value of that maximum length.
TAVIK_API std::int32_t lrsndvarcharstoragesize1_c(std::int32_t length);
TAVIK_API std::int32_t lrsndvarcharstoragesize1(const std::int32_t* length);
TAVIK_API void lrsndentstoragesize2_c(std::int32_t* size, const std::int32_t* space, std::int32_t entry);
TAVIK_API void lrsndentstoragesize2(std::int32_t* size, const std::int32_t* space, const std::int32_t* entry);
// The row holds the output values back to back: its size rounded up to whole words, and
// the byte offset of the n-th output; -1 when an output's size is 0, n is out of range or
// the section is malformed.
TAVIK_API void lrsndentrowsize2_c(std::int32_t* size, const std::int32_t* space, std::int32_t descriptor,
                                  std::int32_t section);
TAVIK_API void lrsndentrowsize2(std::int32_t* size, const std::int32_t* space, const std::int32_t* descriptor,
                                const std::int32_t* section);
TAVIK_API void lrsndentoutputoffset2_c(std::int32_t* offset, const std::int32_t* space,
                                       std::int32_t descriptor, std::int32_t section, std::int32_t n);
TAVIK_API void lrsndentoutputoffset2(std::int32_t* offset, const std::int32_t* space,
                                     const std::int32_t* descriptor, const std::int32_t* section,
                                     const std::int32_t* n);
