// Compiled collations: creation and tailoring by rules (the rule compiler), comparison and
// prefix matching of code-point, NCHAR and CHAR strings under one collation, and the
// collation elements of code-point strings.
//
// A compiled collation lives in the SQL pool. The comparison, match and key entry points
// only read it: their iterators and match results live on their own stack (the elements
// of a value too long for the iterator's fixed buffer go to heap storage of the call's
// own), so any number of threads compare with one collation at once. Whatever writes the
// collation (compiling rules into it, setting the access table or match flag that
// `compare` reads) must not run while another thread uses it.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/unicode/unicode_string.h"

namespace tavik {

struct CollationTableSet {
  const std::uint32_t* expansion;
  const std::uint32_t* contraction;  // results
  const std::uint32_t* match;        // continuation code points
};

// The tailoring: a comb-packed sparse array over the code points below `limit`.
struct Tailoring {
  CollationTableSet set;
  std::uint32_t* expansion;
  std::int32_t expansion_used, expansion_allocated;
  std::uint32_t* contraction;
  std::uint32_t* match;
  std::int32_t contraction_used, contraction_allocated;
  std::int32_t* base;     // per block of 32 code points
  std::uint16_t* check;   // per slot: the owning block
  std::uint32_t* value;   // per slot: table value, kFreeSlot or kReservedSlot
  std::int32_t slots_used, slots_allocated;
  std::int32_t blocks;
  std::uint32_t limit;
};

// Access to the characters of one string form.
struct CollationMethod {
  std::uint32_t (*get_char)(const void* base, std::int32_t k);
  const void* (*get_ref)(const void* base, std::int32_t k);
  std::int32_t (*compare_binary)(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2);
};

struct CompiledCollation {
  MemoryHandle handle;
  const CollationMethod* method;  // of the exported `compare`
  Tailoring* tailoring;           // null when no rule tailors a string
  std::int32_t strength;          // 1..4
  std::int32_t accent_order;      // 0 forward, 1 backward
  std::int32_t case_first;        // 0 lower, 1 upper
  std::int32_t hiragana;          // 0 off, 1 on
  std::int32_t alternate;         // 0 non-ignorable, 1 shifted, 2 shift-trimmed
  std::int32_t numeric;           // 0 off, 1 on
  std::int32_t match_flag;        // of the exported `compare`: non-zero matches a pattern
  std::int32_t longest;           // longest tailored string length minus one, at least 2
  std::int32_t high_char;         // highest-sorting CHAR character
  // While compiling.
  std::int32_t success;
  std::int32_t differences;       // the count of differences in the rules
  std::uint32_t largest_first;    // largest first code point of a tailored string
  void* last_rule;
  void* last_difference;
  void* records;                  // chunk chains of work records and work strings
  void* strings;
};

struct CollationIterator;

}  // namespace tavik

// Rule compiler.
TAVIK_API tavik::CompiledCollation* collatorNew(tavik::MemoryHandle handle);
TAVIK_API std::int32_t collatorDelta(tavik::CompiledCollation* collation, const tavik::UnicodeString* rules);
TAVIK_API std::int32_t collatorDeltaNCHAR(tavik::CompiledCollation* collation, const std::uint8_t* text,
                                          std::int32_t length);
TAVIK_API void collatorDelete(tavik::CompiledCollation* collation);

// Comparison: -1, 0, 1. collatorCompareNCHAR and collatorCompareCHAR ignore trailing
// blanks; the others compare the lengths given. `compare` reads its strings with the
// collation's access table (code points when it has none); with the match flag set it
// matches string1 as a pattern at the beginning of string2, 0 meaning a match (the
// matched length is the collatorMatch forms' result).
TAVIK_API std::int32_t compare(tavik::CompiledCollation* collation, const void* string1, std::int32_t length1,
                               const void* string2, std::int32_t length2);
TAVIK_API std::int32_t collatorCompare(const tavik::CompiledCollation* collation, const tavik::UnicodeString* u1,
                                       const tavik::UnicodeString* u2);
TAVIK_API std::int32_t collatorCompareNCHAR(const tavik::CompiledCollation* collation, const std::uint8_t* s1,
                                            std::int32_t n1, const std::uint8_t* s2, std::int32_t n2);
TAVIK_API std::int32_t collatorCompareCHAR(const tavik::CompiledCollation* collation, const std::uint8_t* s1,
                                           std::int32_t n1, const std::uint8_t* s2, std::int32_t n2);
// Prefix matching, with the numeric attribute off and without dropping trailing blanks:
// the matched length of the subject (>= 0) when the pattern matches its beginning, else
// -k: the next possible start is k characters further.
TAVIK_API std::int32_t collatorMatch(const tavik::CompiledCollation* collation, const tavik::UnicodeString* pattern,
                                     const tavik::UnicodeString* subject);
TAVIK_API std::int32_t collatorMatchNCHAR(const tavik::CompiledCollation* collation, const std::uint8_t* pattern,
                                          std::int32_t pattern_length, const std::uint8_t* subject,
                                          std::int32_t subject_length);
TAVIK_API std::int32_t collatorMatchCHAR(const tavik::CompiledCollation* collation, const std::uint8_t* pattern,
                                         std::int32_t pattern_length, const std::uint8_t* subject,
                                         std::int32_t subject_length);
// The collation elements of a code-point string as the tables give them (before the
// comparison rewrites them for backward accents or alternate handling) into buffer, at
// most capacity of them; the result is the count stored.
TAVIK_API std::int32_t collatorGetKey(const tavik::CompiledCollation* collation, std::uint32_t* buffer,
                                      std::int32_t capacity, const tavik::UnicodeString* string);
TAVIK_API std::int32_t getKey(const tavik::CompiledCollation* collation, std::uint32_t* buffer, std::int32_t capacity,
                              const std::uint32_t* string, std::int32_t length);
// The CHAR character (byte 1..255) that sorts highest under the collation.
TAVIK_API std::int32_t collatorHighCHAR(const tavik::CompiledCollation* collation);

// Access tables' routines: character k, address of character k, first difference (-1 when
// equal, the shorter length when one is a prefix of the other).
TAVIK_API std::uint32_t getChar(const void* base, std::int32_t k);
TAVIK_API const void* getRef(const void* base, std::int32_t k);
TAVIK_API std::int32_t compareBinary(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2);
TAVIK_API std::uint32_t getCharNCHAR(const void* base, std::int32_t k);
TAVIK_API const void* getRefNCHAR(const void* base, std::int32_t k);
TAVIK_API std::int32_t compareBinaryNCHAR(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2);
TAVIK_API std::uint32_t getCharCHAR(const void* base, std::int32_t k);
TAVIK_API const void* getRefCHAR(const void* base, std::int32_t k);
TAVIK_API std::int32_t compareBinaryCHAR(const void* s1, std::int32_t n1, const void* s2, std::int32_t n2);

// Iterator steps (the iterator lives on the stack of one comparison or key).
TAVIK_API std::int32_t getNextCollationElement(tavik::CollationIterator* iterator);
TAVIK_API void processCollationElement(tavik::CollationIterator* iterator, std::uint32_t value);
TAVIK_API std::uint32_t getInput(tavik::CollationIterator* iterator, std::int32_t k);
TAVIK_API std::uint32_t getPrimaryOrder(tavik::CollationIterator* iterator, const tavik::CompiledCollation* collation);
