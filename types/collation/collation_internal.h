// Pieces shared by the comparison and the rule compiler (internal to the module): the
// element format, table values, the element iterator and the access tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "types/collation/collation.h"

namespace tavik::collation {

// Element format: primary bits 16..31, secondary bits 6..15, tertiary field bits 0..5
// (bit 5 marks a lowercase-type element).
constexpr std::uint32_t kPrimaryMask = 0xFFFF0000;
constexpr std::uint32_t kSecondaryMask = 0xFFC0;
constexpr std::uint32_t kTertiaryMask = 0x3F;
constexpr std::uint32_t kLastVariablePrimary = 0x1FFF;

// Table values and tags (low byte).
constexpr std::uint32_t kIgnorable = 0, kImplicitCore = 1, kImplicitOther = 2, kNotInTable = 3;
constexpr std::uint32_t kTagPrevowel = 4, kTagContraction = 5, kTagExpansion = 6;
constexpr std::uint32_t kFreeSlot = 0xFFFFFFFF, kReservedSlot = 0xFFFFFFFE;
constexpr std::uint32_t kEndOfList = 0xFFFFFFFF;

constexpr std::uint32_t tag_of(std::uint32_t value) { return value & 0xFF; }
constexpr std::uint32_t list_start(std::uint32_t value) { return value >> 16; }
constexpr std::uint32_t list_count(std::uint32_t value) { return (value >> 8) & 0xFF; }
constexpr std::uint32_t list_value(std::uint32_t start, std::uint32_t count, std::uint32_t tag) {
  return start << 16 | count << 8 | tag;
}

constexpr std::int32_t kPendingSize = 128;
constexpr std::int32_t kElementSize = 1024;  // elements held without a heap allocation

// The collation elements of one string, kept whole because the lower levels are compared
// after level 1 has read them all. Ordinary values fit the fixed buffer on the
// comparison's stack; a longer one moves to heap storage that doubles as it fills.
// Copying is deleted: the data pointer may point into the object itself.
class ElementBuffer {
 public:
  ElementBuffer() = default;
  ElementBuffer(const ElementBuffer&) = delete;
  ElementBuffer& operator=(const ElementBuffer&) = delete;

  std::uint32_t& operator[](std::int32_t k) { return data_[k]; }
  std::uint32_t operator[](std::int32_t k) const { return data_[k]; }
  const std::uint32_t* data() const { return data_; }
  // Stores element k, where k is at most the count stored so far.
  void store(std::int32_t k, std::uint32_t element) {
    if (k == capacity_) grow();
    data_[k] = element;
  }

 private:
  void grow();

  std::array<std::uint32_t, kElementSize> fixed_;  // left uninitialised: written before read
  std::vector<std::uint32_t> heap_;
  std::uint32_t* data_ = fixed_.data();
  std::int32_t capacity_ = kElementSize;
};

struct CollationIteratorState {
  const CollationMethod* method;
  std::int32_t numeric;
  const Tailoring* tailoring;
  const CollationTableSet* set;  // of the value being processed
  const void* string;
  std::int32_t committed;  // characters whose elements are all produced
  std::int32_t read;       // characters read
  std::int32_t length;
  std::int32_t last_position;  // character of the code point taken last
  std::uint32_t pending[kPendingSize];
  std::int32_t pending_position[kPendingSize];  // character each pending code point came from
  std::int32_t pending_read, pending_end;
  ElementBuffer elements;
  std::int32_t element_read, element_write;
};

// The table value of a code point under the tailoring, then the default table; *set
// receives the table set the value indexes.
std::uint32_t table_value(const Tailoring* tailoring, std::uint32_t cp, const CollationTableSet** set);

const CollationTableSet& default_set();
extern const CollationMethod code_point_method;
extern const CollationMethod nchar_method;
extern const CollationMethod char_method;

// Sets up an iterator over string[start, length).
void start_iterator(CollationIteratorState& it, const CollationMethod* method, std::int32_t numeric,
                    const Tailoring* tailoring, const void* string, std::int32_t start, std::int32_t length);

// Comparison under a collation with an access table of the caller's; with match set, the
// match rules apply and *match receives the matched length or the skip (negative).
std::int32_t compare_strings(const CompiledCollation& collation, const CollationMethod* method, const void* s1,
                             std::int32_t n1, const void* s2, std::int32_t n2, std::int32_t* match);

// The highest CHAR character (byte 1..255 sorting greatest) under the collation.
std::int32_t highest_char(const CompiledCollation& collation);

}  // namespace tavik::collation

namespace tavik {
struct CollationIterator : collation::CollationIteratorState {};
}  // namespace tavik
