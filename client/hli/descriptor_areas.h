// SQL descriptor areas of the host-language interface: the named areas a program allocates to
// describe statements into and to pass values through, and the statements that manage them
// (ALLOCATE, DEALLOCATE, GET and SET DESCRIPTOR), the LOB buffers of their items, the check
// of an area against a statement, DESCRIBE into an area and the moves of values between the
// items and the statement's value area.
//
// An area's name record lies in DYNDE3 on the chains of the descriptor-name table (its layout
// in lookups.h); its fourth word is the handle of the item area. Item areas, their data areas
// and LOB buffers live in the process's memory outside DYNDE3: the handle is an index into a
// table of owned areas, so no address is kept in a 32-bit word. Every routine runs under the
// interface lock.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "client/hli/state_layout.h"
#include "runtime/platform/api.h"

namespace tavik::hli {

// Descriptor type codes (TYPE) of an item.
namespace item_type {
inline constexpr std::int32_t character = 1;
inline constexpr std::int32_t numeric = 2;
inline constexpr std::int32_t decimal = 3;
inline constexpr std::int32_t integer = 4;
inline constexpr std::int32_t smallint = 5;
inline constexpr std::int32_t float_type = 6;
inline constexpr std::int32_t real = 7;
inline constexpr std::int32_t double_type = 8;
inline constexpr std::int32_t datetime = 9;
inline constexpr std::int32_t interval = 10;
inline constexpr std::int32_t varchar = 12;
inline constexpr std::int32_t character_data = -13;
inline constexpr std::int32_t blob = 30;
inline constexpr std::int32_t clob = 40;
inline constexpr std::int32_t nclob = -40;
inline constexpr std::int32_t binary = -2;
inline constexpr std::int32_t varbinary = -3;
inline constexpr std::int32_t nchar = -8;
inline constexpr std::int32_t nvarchar = -9;
inline constexpr std::int32_t bigint = -5;
inline constexpr std::int32_t integer_precision = -11;
inline constexpr std::int32_t float_precision = -12;
}  // namespace item_type

constexpr bool lob_item(std::int32_t type) {
  return type == item_type::blob || type == item_type::clob || type == item_type::nclob;
}

// One item of a descriptor area.
struct DescriptorItem {
  std::int32_t type = 0;
  std::int32_t length = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  std::int32_t nullable = 1;
  std::int32_t indicator = -1;
  std::int32_t data_offset = 0;  // words from the data area's start
  std::int32_t returned_length = 0;
  std::int32_t unnamed = 1;
  std::int32_t datetime_code = 0;
  std::int32_t datetime_precision = 0;  // leading-field precision of an interval
  std::int32_t parameter_mode = 0;
  std::int32_t parameter_ordinal = 0;
  std::int32_t header_word = 0;  // a word of the statement descriptor, read by no operation
  std::int32_t name_length = 0;
  std::array<char, name_bytes> name{};
  // The LOB slot: the value in the fixed-length server form (a NULL indicator byte, then the
  // bytes or characters) and its length in bytes or characters; empty when none.
  std::vector<std::uint8_t> lob;
  std::int32_t lob_length = 0;
};

// The items of a descriptor area and their data area.
struct ItemArea {
  std::int32_t count = 0;
  std::int32_t max = 0;
  std::vector<std::int32_t> data;  // its size is the data area's size in words
  std::int32_t free_words = 0;
  std::vector<DescriptorItem> items;  // items 1..max
  // Items from this 0-based index on are known to be cleared (as a describe leaves the items it
  // does not fill), so the next describe need not clear them again; every change of an item
  // other than a describe's goes through `changed_item`, which moves the mark past it.
  std::int32_t cleared_from = 0;
};

// Item n (1-based, within 1..max) of the area, about to be changed.
inline DescriptorItem& changed_item(ItemArea& a, std::int32_t n) {
  a.cleared_from = std::max(a.cleared_from, n);
  return a.items[static_cast<std::size_t>(n - 1)];
}

// The server form in which an item's value is held.
struct ItemForm {
  std::int32_t server_type = 0;
  std::int32_t length = 0;  // characters, bytes or precision of the held value
  std::int32_t scale = 0;
};

// Status codes of the descriptor areas.
namespace descriptor_code {
inline constexpr std::int32_t not_found = -14641;
inline constexpr std::int32_t bad_number = -14642;
inline constexpr std::int32_t count_above_max = -14643;
inline constexpr std::int32_t input_count = -14611;
inline constexpr std::int32_t output_mismatch = -14612;
inline constexpr std::int32_t bad_operands = -18019;
inline constexpr std::int32_t unhandled_item = -19901;
inline constexpr std::int32_t bad_attribute = -10601;
inline constexpr std::int32_t not_datetime = -10602;
inline constexpr std::int32_t not_nullable = -10222;
inline constexpr std::int32_t null_without_indicator = -10221;
inline constexpr std::int32_t out_of_range = -10109;
inline constexpr std::int32_t conversion_failed = -10210;
inline constexpr std::int32_t no_conversion = -14321;
inline constexpr std::int32_t no_cast = -10208;
inline constexpr std::int32_t unknown_type = -10250;
inline constexpr std::int32_t too_many_items = 55;
inline constexpr std::int32_t no_data = 101;
}  // namespace descriptor_code

// The item area of a handle, null for an unknown handle.
ItemArea* item_area(std::int32_t handle);
// The held form of an item's TYPE; false when the TYPE has no value form.
bool item_form(const DescriptorItem& item, ItemForm& form);
// The bytes of an item's value: its place in the data area, or its LOB buffer.
std::span<std::uint8_t> item_value(ItemArea& area, DescriptorItem& item);
// Words an item's value takes in the data area.
std::int32_t item_words(const DescriptorItem& item);
// Replaces an area's data area by a zero-filled one of `words` words with `free_words` free.
void reset_data_area(ItemArea& area, std::int32_t words, std::int32_t free_words);
// Releases every descriptor area allocated on the channel (all of them for channel 0).
void release_channel_descriptors(std::int32_t channel);

}  // namespace tavik::hli

// ALLOCATE, DEALLOCATE, GET and SET DESCRIPTOR: control record, parameter list, addresses.
TAVIK_API void deasd3(std::int32_t* control, const std::int32_t* params, void* const* addresses);
TAVIK_API void dedsd3(std::int32_t* control, const std::int32_t* params, void* const* addresses);
TAVIK_API void degsd3(std::int32_t* control, const std::int32_t* params, void* const* addresses);
TAVIK_API void dessd3(std::int32_t* control, const std::int32_t* params, void* const* addresses);
// Frees item n's LOB buffer.
TAVIK_API void descrfreelob_c(std::int32_t area, std::int32_t n);
// Stores item n's LOB slot: the buffer's bytes (a NULL indicator byte, then the value in the
// form of the item's TYPE) are copied, and `length` is the value's length.
TAVIK_API void descrsetlob_c(std::int32_t area, std::int32_t n, const std::uint8_t* buffer, std::int32_t length);
// descrfreelob_c for an item of a LOB TYPE.
TAVIK_API void descrfreelobiflob_c(std::int32_t area, std::int32_t n);
// Checks the descriptor area a statement names against the statement's output values
// (mode 0 the kind-1 area, 1 the kind-54 area).
TAVIK_API void dechc2_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
                        std::int32_t mode);
// Fills items from the statement descriptor's entries from `first` on; filter 1 every entry,
// 2 those of mode none, IN or INOUT, 3 those of mode none, OUT or INOUT.
TAVIK_API void deedi3_c(std::int32_t* status, std::int32_t count, std::int32_t descriptor, std::int32_t first,
                        std::int32_t area, std::int32_t filter);
// DESCRIBE INPUT and OUTPUT ... USING SQL DESCRIPTOR.
TAVIK_API void dedip3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
TAVIK_API void dedop3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses);
// Input values from a descriptor area (flag 1 for EXECUTE ... INTO ... USING).
TAVIK_API void dewpv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses, std::int32_t flag);
// Output values into a descriptor area (flag 1: the kind-54 area).
TAVIK_API void derpv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                        void* const* addresses, std::int32_t flag);
// Items to input values and output values to items, with the conversion status.
TAVIK_API void decsd3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params,
                        void* const* addresses, std::int32_t module, std::int32_t flag);
TAVIK_API void decds3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params,
                        void* const* addresses, std::int32_t module, std::int32_t flag);
// A number (internal decimal of the precision and scale, server type `server_type`) as text
// into a character item of TYPE 1, 12, -8 or -9 of length `length` at `target` (its NULL
// indicator byte first); *returned_length receives the text's length.
TAVIK_API void descrcompletenumeric2_c(std::int32_t* status, std::int32_t* returned_length, std::uint8_t* target,
                                       std::int32_t length, std::int32_t item_type, std::int32_t scale_marker,
                                       const std::uint8_t* number, std::int32_t precision, std::int32_t scale,
                                       std::int32_t server_type);
